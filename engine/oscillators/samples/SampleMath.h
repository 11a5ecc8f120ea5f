// Small helpers the sample players share: their xorshift32 random step,
// rounding half away from zero, and a modulo that never goes negative.
#pragma once

#include <cmath>
#include <cstdint>

namespace tembra::sampleMath
{
// One xorshift32 step of a state; returns the new state.
inline std::uint32_t xorshift32(std::uint32_t& state) noexcept
{
    std::uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return x;
}

inline double roundHalfAway(double x) noexcept
{
    return x < 0.0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5);
}

// x modulo period, in [0, period).
inline double wrapNonNegative(double x, double period) noexcept
{
    double w = std::fmod(x, period);
    if (w < 0.0)
        w += period;
    return w;
}

inline double finiteOr(double x, double fallback) noexcept
{
    return std::isfinite(x) ? x : fallback;
}
} // namespace tembra::sampleMath
