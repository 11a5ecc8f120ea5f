/*
 * Runs a two-integrator filter whose damping depends on the level of its own band-pass signal.
 * setCutoffAndResonance derives the coefficients, and process estimates the band-pass, picks the
 * damping and then solves the step. response is the linear view for small signals.
 */
#include "engine/filters/ZadedResonantHighpass.h"

#include "engine/core/FiniteValue.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
constexpr double pi = 3.14159265358979323846;
}

void ZadedResonantHighpass::prepare(double newSampleRate) noexcept
{
    sampleRate = std::max(newSampleRate, 8000.0);
    cachedFrequency = -1.0;
    state1 = 0.0;
    state2 = 0.0;
}

void ZadedResonantHighpass::setCutoffAndResonance(double cutoffHz, double resonance) noexcept
{
    const double raised = cutoffHz * 1.013;
    // The upper limit keeps the tangent below its pole at half the sample rate.
    const double f = raised < 10.0 ? 10.0 : std::min(raised, 0.45 * sampleRate);
    if (f != cachedFrequency)
    {
        cachedFrequency = f;
        g = std::tan(pi * f / sampleRate);
        // Cutoff 1000 gives f = 1013 and w = 0, hence damping 2.58 and mix 1.33; an octave higher
        // gives 2.68 and 1.16.
        const double w = std::clamp(std::log2(f / 1013.0), -3.0, 2.3);
        dampingBase = 2.58 + 0.1 * w;
        bandMix = 1.33 - 0.17 * w;
    }
    // At resonance 0.637 this equals dampingBase, so the small-signal damping reaches zero.
    resonanceGain = std::clamp(resonance, 0.0, 1.0) * dampingBase / 0.637;
}

float ZadedResonantHighpass::process(float input) noexcept
{
    const double x = input;
    const double a = state1 + g * (x - state2);
    // The estimate uses the full damping, which avoids an equation where k and bp depend on each
    // other.
    const double e = 2.4 * a / (1.0 + g * (g + dampingBase));
    const double k = dampingBase - resonanceGain / std::sqrt(1.0 + e * e);
    // k never falls below about -1.6, and the divisor stays positive for every g as long as k is
    // above -2.
    const double bp = a / (1.0 + g * (g + k));
    const double lp = state2 + g * bp;
    const double n1 = 2.0 * bp - state1;
    const double n2 = 2.0 * lp - state2;
    const double y = (x - lp) + (bandMix - k) * bp;
    // A non-finite input would stay in the integrators for good.
    if (!isFiniteValue(n1) || !isFiniteValue(n2) || !isFiniteValue(y))
    {
        state1 = 0.0;
        state2 = 0.0;
        return 0.0f;
    }
    state1 = n1;
    state2 = n2;
    return static_cast<float>(y);
}

std::complex<double> ZadedResonantHighpass::response(double frequencyHz) const noexcept
{
    const std::complex<double> s(0.0, std::tan(pi * frequencyHz / sampleRate) / g);
    return (s * s + bandMix * s) / (s * s + std::max(dampingBase - resonanceGain, 0.04) * s + 1.0);
}
} // namespace tembra
