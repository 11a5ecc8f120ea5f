// A value worked out from one float control, kept until the control's bits
// change: the same call on the same input gives the same value, so a caller
// skips it while the control holds. The key is 64 bits wide, so no control's
// 32 bits match it before the first take.
#pragma once

#include <bit>
#include <cstdint>

namespace tembra
{
template <typename Value>
struct KeptByBits
{
    static constexpr std::uint64_t notTaken = ~0ull;

    // [any] The value at `control`, taken again by make(control) when its bits moved.
    template <typename Make>
    const Value& at(float control, Make&& make) noexcept
    {
        const std::uint64_t bits = std::bit_cast<std::uint32_t>(control);
        if (bits != key)
        {
            key = bits;
            value = make(control);
        }
        return value;
    }

    std::uint64_t key = notTaken;
    Value value {};
};
} // namespace tembra
