// The range of sample rates the engine accepts. Every prepare() brings its
// rate into range with clampSampleRate, so coefficient maths never sees a
// zero, negative, non-finite or absurdly high rate.
#pragma once

namespace tembra
{
inline constexpr double maxSampleRate = 768000.0;

// [any] rate limited to lowest..maxSampleRate; NaN gives lowest, +inf the maximum.
constexpr double clampSampleRate(double rate, double lowest = 1.0) noexcept
{
    return rate >= lowest ? (rate < maxSampleRate ? rate : maxSampleRate) : lowest;
}
} // namespace tembra
