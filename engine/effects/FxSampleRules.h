// Small sample rules shared by the algorithms of the FX slot effect.
//
// sanitiseFxSample: the slot's sample rule, applied to what enters and leaves
// the algorithms and to what they keep in lines, filter states, feedback loops
// and histories (non-finite -> 0, else clamped to +-32), so that one bad
// sample can never poison a tail. adaaTanh: tanh saturation with first-order
// antiderivative antialiasing (in double precision) for the reverb drives.
// xorshiftBipolar: the slot's and the shimmer's random generator.
#pragma once

#include "engine/core/FiniteValue.h"

#include <cmath>
#include <cstdint>

namespace tembra
{
inline constexpr float fxSampleLimit = 32.0f;

// [any] Non-finite -> 0, otherwise clamped to -32..32.
inline float sanitiseFxSample(float x) noexcept
{
    if (!isFiniteValue(x))
        return 0.0f;
    return x < -fxSampleLimit ? -fxSampleLimit : (x > fxSampleLimit ? fxSampleLimit : x);
}

// [any] A phase in cycles wrapped into 0..1 by subtracting its floor. Inside
// (0, 2) the floor is known (0 or 1) and not taken: without SSE4.1 it is a
// dozen instructions.
inline double wrapFxPhase(double phase) noexcept
{
    if (phase > 0.0 && phase < 1.0)
        return phase;
    if (phase >= 1.0 && phase < 2.0)
        return phase - 1.0;
    return phase - std::floor(phase);
}

// [any] One xorshift32 step (13, 17, 5) of `state`; its low 24 bits mapped to -1..1.
inline float xorshiftBipolar(std::uint32_t& state) noexcept
{
    std::uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return static_cast<float>(x & 0xFFFFFFu) * (1.0f / 8388608.0f) - 1.0f;
}

// [any] ln cosh u, written to stay finite for large |u|.
inline double fxLogCosh(double u) noexcept
{
    const double a = std::fabs(u);
    return a + std::log1p(std::exp(-2.0 * a)) - 0.6931471805599453;
}

// [any] Antialiased tanh of value x drive, divided by drive again. `previous`
// is the previous undriven value of the same signal (the caller stores the
// current undriven value there afterwards).
inline float adaaTanh(float value, double previous, double drive) noexcept
{
    const double x = static_cast<double>(value) * drive;
    const double x0 = previous * drive;
    const double dx = x - x0;
    const double y = std::fabs(dx) < 1.0e-5 ? std::tanh(0.5 * (x + x0)) : (fxLogCosh(x) - fxLogCosh(x0)) / dx;
    return static_cast<float>(y / drive);
}

// adaaTanh with a memory that also keeps ln cosh of the previous driven value,
// so a steady drive costs one ln cosh per sample instead of two. Same result.
struct AdaaTanhMemory
{
    double previous = 0.0;  // previous undriven value
    double logCosh = 0.0;   // ln cosh(previous x drive) when valid
    double logCoshDrive = -1.0; // drive it was computed for; -1: not valid

    // [any] The memory follows an undriven value without driving it.
    void follow(float value) noexcept
    {
        previous = value;
        logCoshDrive = -1.0;
    }

    float process(float value, double drive) noexcept
    {
        const double x = static_cast<double>(value) * drive;
        const double x0 = previous * drive;
        const double dx = x - x0;
        previous = value;
        if (std::fabs(dx) < 1.0e-5)
        {
            logCoshDrive = -1.0;
            return static_cast<float>(std::tanh(0.5 * (x + x0)) / drive);
        }
        const double f0 = logCoshDrive == drive ? logCosh : fxLogCosh(x0);
        logCosh = fxLogCosh(x);
        logCoshDrive = drive;
        return static_cast<float>((logCosh - f0) / dx / drive);
    }
};
} // namespace tembra
