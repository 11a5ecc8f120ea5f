// Two forms of flush() (DspFlush.h) for the block loops of the filters; both
// give exactly flush()'s result.
//  - flushLanes: a bit mask instead of a branch, so a loop over it vectorises.
//  - flushState: for recurrences; the test is a branch that is practically
//    never taken, so the next step does not wait for it.
#pragma once

#include <bit>
#include <cstdint>

namespace tembra
{
// [any]
[[gnu::always_inline]] inline float flushLanes(float x) noexcept
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const std::uint32_t exponent = bits & 0x7f800000u;
    const std::uint32_t keep = 0u - static_cast<std::uint32_t>(exponent != 0u && exponent != 0x7f800000u);
    return std::bit_cast<float>(bits & keep);
}

// [any]
[[gnu::always_inline]] inline float flushState(float x) noexcept
{
    const std::uint32_t exponent = std::bit_cast<std::uint32_t>(x) & 0x7f800000u;
    if (exponent == 0u || exponent == 0x7f800000u) [[unlikely]]
        return 0.0f;
    return x;
}
} // namespace tembra
