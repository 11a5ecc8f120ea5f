// Helpers shared by the three character units (Vortrix, Ferrix, Glowmelt):
// bounded blends, input sanitising, clamped control reads (also used by the
// rack and the output finish for their settings) and the shapes with
// their antiderivatives for first-order antiderivative anti-aliasing (ADAA).
//
// ADAA replaces f(x[n]) by (F(x[n]) - F(x[n-1])) / (x[n] - x[n-1]), the mean
// of f over the segment between the two inputs, which removes most of the
// aliasing a memoryless shaper adds. When the two inputs nearly coincide the
// quotient is ill-conditioned, so the shape of the midpoint is used instead.
#pragma once

#include "engine/core/DspFlush.h"

#include <array>
#include <cmath>

namespace tembra::character
{
// a + t (b - a), never leaving the interval between a and b (t in 0..1).
template <typename T>
T blend(T a, T b, T t) noexcept
{
    if (t <= T(0))
        return a;
    if (t >= T(1))
        return b;
    const T r = a + t * (b - a);
    const T lo = a < b ? a : b, hi = a < b ? b : a;
    return r < lo ? lo : (r > hi ? hi : r);
}

template <typename T>
T clamp(T x, T lo, T hi) noexcept
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// Non-finite falls back, then clamp.
inline float clampOr(float x, float lo, float hi, float fallback) noexcept
{
    return isFiniteValue(x) ? clamp(x, lo, hi) : fallback;
}

// Non-finite and sub-normal samples become 0.
inline float sanitise(float x) noexcept
{
    return flush(x);
}

// Shape 0: x / sqrt(1 + x^2); shape 1: hard clip at +-1; shape 2: sin x.
inline double shape(double x, int n) noexcept
{
    switch (n)
    {
        case 0: return x / std::sqrt(1.0 + x * x);
        case 1: return clamp(x, -1.0, 1.0);
        default: return std::sin(x);
    }
}

inline double antiderivative(double x, int n) noexcept
{
    switch (n)
    {
        case 0: return std::sqrt(1.0 + x * x);
        case 1:
        {
            const double a = std::fabs(x);
            return a <= 1.0 ? 0.5 * x * x : a - 0.5;
        }
        default: return -std::cos(x);
    }
}

// ADAA value of shape n between the previous input x1 and the input x.
inline double adaa(double x, double x1, int n) noexcept
{
    const double d = x - x1;
    if (std::fabs(d) < (std::fabs(x) + std::fabs(x1) + 1.0) * 1.0e-7)
        return shape(0.5 * (x + x1), n);
    return (antiderivative(x, n) - antiderivative(x1, n)) / d;
}

// Blend of shapes 0 and 1 (character 0..1) or 1 and 2 (character 1..2).
inline double antialiasedShape(double x, double x1, double character) noexcept
{
    if (character < 1.0)
        return blend(adaa(x, x1, 0), adaa(x, x1, 1), clamp(character, 0.0, 1.0));
    return blend(adaa(x, x1, 1), adaa(x, x1, 2), clamp(character - 1.0, 0.0, 1.0));
}

// One-pole smoothing of a modulation offset toward its target.
inline float follow(float state, float target, float coefficient) noexcept
{
    return flush(state + coefficient * (target - state));
}

// Rate, shared coefficients, modulation offsets and the suspend and bypass
// latches of a character unit; each unit derives from it privately.
struct UnitCore
{
    // Non-finite rate -> 48000, then 8000..384000 Hz; sets the 180 Hz
    // keep-low split and the 5 ms modulation glide.
    void prepareCore(double newSampleRate) noexcept
    {
        if (!isFiniteValue(newSampleRate))
            newSampleRate = 48000.0;
        sampleRate = clamp(newSampleRate, 8000.0, 384000.0);
        keepLowCoefficient = static_cast<float>(1.0 - std::exp(-6.283185307179586 * 180.0 / sampleRate));
        modulationCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.005 * sampleRate)));
    }

    // Offsets jump to their targets; both latches open.
    void restartCore() noexcept
    {
        modulation = modulationTarget;
        bypassed = false;
        suspended = false;
    }

    void followModulation() noexcept
    {
        for (std::size_t i = 0; i < modulation.size(); ++i)
            modulation[i] = follow(modulation[i], modulationTarget[i], modulationCoefficient);
    }

    // True on entering suspension: the unit then clears its audio state once.
    bool latchSuspend() noexcept
    {
        if (suspended)
            return false;
        suspended = true;
        return true;
    }

    // True on entering bypass (clear once); restarts the coefficient countdown.
    bool latchBypass() noexcept
    {
        countdown = 0;
        if (bypassed)
            return false;
        bypassed = true;
        return true;
    }

    double sampleRate = 48000.0;
    float keepLowCoefficient = 0.0f, modulationCoefficient = 0.0f;
    std::array<float, 4> modulationTarget {}, modulation {};
    int countdown = 0;
    bool suspended = false, bypassed = false;
};
} // namespace tembra::character
