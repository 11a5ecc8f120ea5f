// Flushing helpers shared by every filter, smoother and kernel.
//
// A single-precision value is flushed by replacing it with 0 when its exponent
// field is all zeros (zero or sub-normal) or all ones (infinite or NaN); every
// other value passes unchanged. Filter states and outputs go through flush()
// so that one bad sample never poisons later ones and sub-normal tails never
// slow the CPU down. Kernels that keep double-precision state use flushBelow()
// with their own small threshold.
#pragma once

#include "engine/core/FiniteValue.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace tembra
{
// [any] 0 for zero, sub-normal, infinite and NaN; x otherwise.
inline float flush(float x) noexcept
{
    const auto exponent = std::bit_cast<std::uint32_t>(x) & 0x7f800000u;
    return (exponent == 0u || exponent == 0x7f800000u) ? 0.0f : x;
}

// [any] Double-precision state flush: 0 when |x| is below the threshold or x is
// not finite (a non-finite state must not stick).
inline double flushBelow(double x, double threshold) noexcept
{
    return (isFiniteValue(x) && std::fabs(x) >= threshold) ? x : 0.0;
}
} // namespace tembra
