/*
 * Splits a stereo sample into three bands, scales each by a gain read from its own curve and sums
 * them back. After prepare(), set() must run before audio does, because it designs the crossover
 * and computes the attack and release coefficients. process() carries a mean-square envelope and a
 * smoothed dB gain per band from sample to sample, shared by both channels so the stereo image
 * does not shift.
 */
#include "engine/effects/TransferMultiband.h"

#include "engine/core/DspFlush.h"
#include "engine/core/SampleRateLimits.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
void TransferMultiband::prepare(double newSampleRate) noexcept
{
    sampleRate = clampSampleRate(newSampleRate, 8000.0);
    detectorCoefficient = static_cast<float>(std::exp(-1.0 / (0.01 * sampleRate)));
    silentDetectorCoefficient = static_cast<float>(std::exp(-1.0 / (0.001 * sampleRate)));
    // Zero lies below the 20 Hz floor in set(), so the next set() sees a change and redesigns the
    // crossover for the new rate.
    appliedLowMidHz = 0.0f;
    appliedMidHighHz = 0.0f;
    reset();
}

void TransferMultiband::set(float lowHz, float highHz, float attackMs, float releaseMs, const Curves& newCurves) noexcept
{
    // With low at most 0.1 of the rate, 1.2 times low stays under the 0.4 cap on high, so the
    // splits keep their order.
    const float low = lowHz < 20.0f ? 20.0f : std::min(lowHz, static_cast<float>(0.1 * sampleRate));
    const float high = highHz < 1.2f * low ? 1.2f * low : std::min(highHz, static_cast<float>(0.4 * sampleRate));
    if (low != appliedLowMidHz || high != appliedMidHighHz)
    {
        appliedLowMidHz = low;
        appliedMidHighHz = high;
        crossover.design(sampleRate, low, high);
    }
    const double a = 0.001 * sampleRate * std::max(static_cast<double>(attackMs), 0.1);
    const double r = 0.001 * sampleRate * std::max(static_cast<double>(releaseMs), 0.1);
    attackCoefficient = static_cast<float>(std::exp(-1.0 / a));
    releaseCoefficient = static_cast<float>(std::exp(-1.0 / r));
    fastAttackCoefficient = static_cast<float>(std::exp(-6.0 / a));
    slowReleaseCoefficient = static_cast<float>(std::exp(-0.5 / r));
    curves = newCurves;
}

void TransferMultiband::reset() noexcept
{
    crossover.clear();
    powerEnvelopes = {};
    bandGainsDb = {};
}

void TransferMultiband::process(float& left, float& right) noexcept
{
    float bands[3][2];
    const float in[2] = {left, right};
    for (int c = 0; c < 2; ++c)
    {
        const float low = crossover.pair(CrossoverBank::lowLowpass, in[c], c);
        const float rest = crossover.pair(CrossoverBank::lowHighpass, in[c], c);
        // The low band skips the upper split, so it passes through both all-pass halves to pick up
        // the matching phase shift; without it the bands would not sum flat.
        bands[0][c] = crossover.pair(CrossoverBank::allpassLowpass, low, c)
                      + crossover.pair(CrossoverBank::allpassHighpass, low, c);
        bands[1][c] = crossover.pair(CrossoverBank::highLowpass, rest, c);
        bands[2][c] = crossover.pair(CrossoverBank::highHighpass, rest, c);
    }

    const float f = silentStart ? silentDetectorCoefficient : detectorCoefficient;
    const float attack = silentStart ? fastAttackCoefficient : attackCoefficient;
    const float release = silentStart ? slowReleaseCoefficient : releaseCoefficient;
    float outL = 0.0f, outR = 0.0f;
    for (std::size_t b = 0; b < 3; ++b)
    {
        const float L = bands[b][0], R = bands[b][1];
        const float power = 0.5f * (L * L + R * R);
        float& envelope = powerEnvelopes[b];
        envelope = f * envelope + (1.0f - f) * power;
        // A silent band adds nothing and restarts at 0 dB; otherwise the -200 dB floor below would
        // pull its gain along the extrapolated first segment.
        if (silentStart && power < 1.0e-18f && envelope < 1.0e-18f)
        {
            bandGainsDb[b] = 0.0f;
            continue;
        }
        const float level = 10.0f * std::log10(std::max(2.0f * envelope, 1.0e-20f));
        // Levels above the last knot stay in segment 6 and those below -80 dB in segment 0, both
        // extrapolated and then clamped. A level of -50 dB gives segment 2 and t of about 0.04.
        int s = 6;
        for (int k = 1; k < 7; ++k)
            if (level <= transferKnots[static_cast<std::size_t>(k)])
            {
                s = k - 1;
                break;
            }
        const auto i = static_cast<std::size_t>(s);
        const auto& curve = curves[b];
        const float t = (level - transferKnots[i]) / (transferKnots[i + 1] - transferKnots[i]);
        const float target = std::clamp(curve[i] + t * (curve[i + 1] - curve[i]), -60.0f, 48.0f);
        float& g = bandGainsDb[b];
        const float k = target < g ? attack : release;
        g = k * g + (1.0f - k) * target;
        const float gain = std::pow(10.0f, g / 20.0f);
        outL += L * gain;
        outR += R * gain;
    }
    left = flush(outL);
    right = flush(outR);
}
} // namespace tembra
