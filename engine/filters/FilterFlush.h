// Two forms of flush() (DspFlush.h) for the block loops of the filters; both
// give exactly flush()'s result.
//  - flushLanes: a bit mask instead of a branch, so a loop over it vectorises.
//  - flushState: for recurrences; the test is a branch that is practically
//    never taken, so the next step does not wait for it.
// Both test the exponent field with one compare: adding one to it carries
// all ones (infinity, NaN) into the sign bit, so only the exponents 1..254
// (finite normal numbers) end up above 0x00ffffff as signed numbers.
#pragma once

#include <bit>
#include <cstdint>

namespace tembra
{
namespace filterFlushDetail
{
[[gnu::always_inline]] inline bool keeps(std::uint32_t bits) noexcept
{
    return static_cast<std::int32_t>((bits & 0x7f800000u) + 0x00800000u) > 0x00ffffff;
}
} // namespace filterFlushDetail

// [any]
[[gnu::always_inline]] inline float flushLanes(float x) noexcept
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const std::uint32_t keep = 0u - static_cast<std::uint32_t>(filterFlushDetail::keeps(bits));
    return std::bit_cast<float>(bits & keep);
}

// [any]
[[gnu::always_inline]] inline float flushState(float x) noexcept
{
    if (!filterFlushDetail::keeps(std::bit_cast<std::uint32_t>(x))) [[unlikely]]
        return 0.0f;
    return x;
}
} // namespace tembra
