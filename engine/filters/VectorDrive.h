// The saturating input stage in front of every Vector kernel.
//
// The drive value is a linear factor (1 = none). Its gain law:
// d = 20 log10(max(drive, 1)) / 18, G = (1 + min(d, 1))^4, so G runs from 1
// (drive 1 or less) to 16 (18 dB or more); above G = 1.000001 the input
// becomes 3 tanh(G x / 3). The gain is recomputed only when the drive value
// changes.
#pragma once

#include "engine/core/DspFlush.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
struct VectorDrive
{
    float lastDrive = -1.0f;
    double gain = 1.0;

    // [any] The gain for a drive value; a non-finite drive counts as no drive.
    static double gainFor(float drive) noexcept
    {
        if (!isFiniteValue(drive) || drive <= 1.0f)
            return 1.0;
        const double d = 20.0 * std::log10(static_cast<double>(drive)) / 18.0;
        const double base = 1.0 + std::min(d, 1.0);
        return base * base * base * base;
    }

    // [audio] The driven input.
    double apply(double x, float drive) noexcept
    {
        if (drive != lastDrive)
        {
            lastDrive = drive;
            gain = gainFor(drive);
        }
        return gain > 1.000001 ? 3.0 * std::tanh(gain * x / 3.0) : x;
    }

    // Forgets the drive value (the next apply recomputes).
    void forget() noexcept { lastDrive = -1.0f; }
};

// Shared helpers of the Vector kernels.
namespace vector
{
constexpr double pi = 3.14159265358979323846;

// [any] A double state kept when finite and at least 1e-30 in magnitude.
inline double keepState(double v) noexcept
{
    return flushBelow(v, 1.0e-30);
}

// [any] A cutoff clamped to 1 Hz .. 0.44 fs (non-finite: 1000 Hz).
inline float clampCutoff(float cutoff, double sampleRate) noexcept
{
    const float c = isFiniteValue(cutoff) ? cutoff : 1000.0f;
    return std::clamp(c, 1.0f, static_cast<float>(0.44 * sampleRate));
}

// [any] A resonance clamped to 0 .. top (non-finite: 0).
inline float clampResonance(float resonance, float top) noexcept
{
    return isFiniteValue(resonance) ? std::clamp(resonance, 0.0f, top) : 0.0f;
}

// [any] Clamps a cutoff (1 Hz .. 0.44 fs) and a resonance (0..top) and
// keeps them as the remembered ones; false when both repeat.
inline bool takeSetting(float& lastCutoff, float& lastResonance, float cutoffHz, float resonance, double sampleRate,
                        float top) noexcept
{
    const float cut = clampCutoff(cutoffHz, sampleRate);
    const float r = clampResonance(resonance, top);
    if (cut == lastCutoff && r == lastResonance)
        return false;
    lastCutoff = cut;
    lastResonance = r;
    return true;
}

// [any] The Q of a resonance 0..0.995: 0.5 / (1 - r^(1/4)), 0.5 at 0,
// about 399 at 0.995.
inline double resonanceQ(float resonance) noexcept
{
    return 0.5 / (1.0 - std::pow(static_cast<double>(resonance), 0.25));
}

// [any] The trapezoidal state-variable section coefficients for a cutoff
// tangent g and damping k.
struct SvfCoefficients
{
    double a1 = 1.0, a2 = 0.0, a3 = 0.0, k = 2.0;

    void set(double g, double damping) noexcept
    {
        k = damping;
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
};

// One trapezoidal step on states ic1, ic2; false (states cleared) when a
// new state is not finite. Tiny states become 0.
inline bool svfStep(const SvfCoefficients& c, double x, double& ic1, double& ic2, double& band, double& low) noexcept
{
    const double e = x - ic2;
    band = c.a1 * ic1 + c.a2 * e;
    low = ic2 + c.a2 * ic1 + c.a3 * e;
    const double n1 = 2.0 * band - ic1;
    const double n2 = 2.0 * low - ic2;
    if (!isFiniteValue(n1) || !isFiniteValue(n2))
    {
        ic1 = 0.0;
        ic2 = 0.0;
        return false;
    }
    ic1 = keepState(n1);
    ic2 = keepState(n2);
    return true;
}
} // namespace vector
} // namespace tembra
