// Vector peak filter: coefficient caching and the two half steps.
#include "engine/effects/VectorPeakFilter.h"

#include "engine/core/FiniteValue.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
void VectorPeakFilter::prepare(double rate) noexcept
{
    sampleRate = std::clamp(isFiniteValue(rate) ? rate : 48000.0, 8000.0, 384000.0);
    // The clamps in set() can't produce -1, so its next call recomputes the coefficients and the
    // drive gain for the new rate.
    cachedCutoff = cachedResonance = cachedDrive = -1.0f;
    reset();
}

void VectorPeakFilter::reset() noexcept
{
    low = band = previous = 0.0;
}

void VectorPeakFilter::set(float cutoffHz, float resonance, float drive, float variation) noexcept
{
    const float cutoff = std::clamp(isFiniteValue(cutoffHz) ? cutoffHz : 1000.0f, 1.0f, static_cast<float>(0.44 * sampleRate));
    const float res = std::clamp(isFiniteValue(resonance) ? resonance : 0.0f, 0.0f, 0.995f);
    if (cutoff != cachedCutoff || res != cachedResonance)
    {
        cachedCutoff = cutoff;
        cachedResonance = res;
        g = 2.0 * std::sin(3.141592653589793 * cutoff / (2.0 * sampleRate));
        // The first term is the stability limit of this filter form and takes over at high
        // cutoffs: at 0.44 fs g is 1.275 and the limit 0.93. The second falls from 2 at zero
        // resonance to about 0.0025 at 0.995.
        damping = std::min(2.0 / g - g / 2.0, 2.0 * (1.0 - std::pow(static_cast<double>(res), 0.25)));
    }
    const float d = std::clamp(isFiniteValue(drive) ? drive : 0.0f, 0.0f, 1.0f);
    if (d != cachedDrive)
    {
        cachedDrive = d;
        const double d1 = 1.0 + d;
        driveGain = d1 * d1 * d1 * d1;
    }
    const double v = std::clamp(isFiniteValue(variation) ? static_cast<double>(variation) : 0.0, 0.0, 1.0);
    // With variation 1 the gain stays 1. With variation 0 it is 1 / (1 + 4 res), about 0.2 at full
    // resonance.
    outputGain = (1.0 + 4.0 * res * v) / (1.0 + 4.0 * res);
}

float VectorPeakFilter::process(float input) noexcept
{
    if (!isFiniteValue(input))
    {
        reset();
        return 0.0f;
    }
    double x = input;
    if (driveGain > 1.000001)
        x = 3.0 * std::tanh(driveGain * x / 3.0);
    // The first half step takes the midpoint between the previous and current driven input, the
    // second takes x itself.
    const double m = 0.5 * (x + previous);
    const double low1 = low + g * band;
    const double high1 = m - low1 - damping * band;
    const double band1 = band + g * high1;
    const double low2 = low1 + g * band1;
    const double high2 = x - low2 - damping * band1;
    const double band2 = band1 + g * high2;
    const double out = outputGain * ((low1 + high1 + band1) + (low2 + high2 + band2)) * 0.5;
    // Checked before the states are stored, because a non-finite value would otherwise circulate
    // in them and spoil later samples.
    if (!isFiniteValue(low2) || !isFiniteValue(band2) || !isFiniteValue(out))
    {
        reset();
        return 0.0f;
    }
    low = std::fabs(low2) < 1.0e-30 ? 0.0 : low2;
    band = std::fabs(band2) < 1.0e-30 ? 0.0 : band2;
    previous = x;
    return static_cast<float>(out);
}
} // namespace tembra
