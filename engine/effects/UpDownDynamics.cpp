/*
 * Compresses and lifts up to three bands of a stereo signal around two thresholds per band.
 * fromControls() turns a control array into Parameters, set() limits them and derives the
 * crossover and coefficients, and process() splits each sample, follows one linked peak envelope
 * per band and sums the scaled bands. The limits applied in set() are what keep the divisions by
 * ratio and time in the other steps valid, so parameters must reach process() through it.
 */
#include "engine/effects/UpDownDynamics.h"

#include "engine/core/DspFlush.h"
#include "engine/core/SampleRateLimits.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
using P = UpDownDynamics::Parameters;

// One row of the table set() walks: the member to limit, the value that replaces a non-finite one,
// and the bounds for the rest.
struct FieldRange
{
    float P::*field;
    float fallback, minimum, maximum;
};

// Band fields repeat per band; the rest follow.
constexpr FieldRange fieldRanges[] = {
    {&P::lowBelowDb, -36.0f, -80.0f, 0.0f},   {&P::lowAboveDb, -6.0f, -80.0f, 0.0f},
    {&P::lowUpRatio, 1.0f, 0.25f, 101.0f},    {&P::lowDownRatio, 1.5f, 0.75f, 101.0f},
    {&P::lowOutDb, 0.0f, -24.0f, 24.0f},      {&P::midBelowDb, -36.0f, -80.0f, 0.0f},
    {&P::midAboveDb, -6.0f, -80.0f, 0.0f},    {&P::midUpRatio, 1.0f, 0.25f, 101.0f},
    {&P::midDownRatio, 1.5f, 0.75f, 101.0f},  {&P::midOutDb, 0.0f, -24.0f, 24.0f},
    {&P::highBelowDb, -36.0f, -80.0f, 0.0f},  {&P::highAboveDb, -6.0f, -80.0f, 0.0f},
    {&P::highUpRatio, 1.0f, 0.25f, 101.0f},   {&P::highDownRatio, 1.5f, 0.75f, 101.0f},
    {&P::highOutDb, 0.0f, -24.0f, 24.0f},     {&P::amount, 1.0f, 0.0f, 1.0f},
    {&P::lowMidHz, 150.0f, 30.0f, 3000.0f},   {&P::midHighHz, 2500.0f, 300.0f, 15000.0f},
    {&P::attackMs, 2.0f, 0.02f, 200.0f},      {&P::releaseMs, 45.0f, 1.0f, 5000.0f},
    {&P::inputDb, 0.0f, -24.0f, 24.0f},       {&P::outputDb, 0.0f, -24.0f, 24.0f},
    {&P::kneeDb, 20.0f, 0.0f, 40.0f},
};

// One band's five settings, so that the gain computation in process() is the same for each band.
struct BandLaw
{
    float belowDb, aboveDb, upRatio, downRatio, outDb;
};

BandLaw bandLaw(const P& p, int band) noexcept
{
    if (band == 0)
        return {p.lowBelowDb, p.lowAboveDb, p.lowUpRatio, p.lowDownRatio, p.lowOutDb};
    if (band == 1)
        return {p.midBelowDb, p.midAboveDb, p.midUpRatio, p.midDownRatio, p.midOutDb};
    return {p.highBelowDb, p.highAboveDb, p.highUpRatio, p.highDownRatio, p.highOutDb};
}

// Soft knee of width k around 0: 0 below -k/2, the quadratic blend inside, v above.
float knee(float v, float k) noexcept
{
    // A hard corner for a near-zero width, which also keeps the division below away from zero.
    if (k < 1.0e-6f)
        return std::max(v, 0.0f);
    if (v <= -0.5f * k)
        return 0.0f;
    if (v >= 0.5f * k)
        return v;
    // The blend meets both straight parts: with k = 20, v = -10 gives 0, v = 0 gives 100 / 40 =
    // 2.5 and v = 10 gives 400 / 40 = 10.
    const float u = v + 0.5f * k;
    return u * u / (2.0f * k);
}
} // namespace

void UpDownDynamics::prepare(double newSampleRate) noexcept
{
    sampleRate = clampSampleRate(newSampleRate);
    // Zero is outside the range set() allows, so the call below redesigns the crossover for the
    // new rate even when the frequencies are unchanged.
    appliedLowMidHz = 0.0f;
    appliedMidHighHz = 0.0f;
    set(parameters);
    reset();
}

UpDownDynamics::Parameters UpDownDynamics::fromControls(const float* v, float amountScale, bool topology) noexcept
{
    Parameters p;
    // The order must match the first fifteen controls. The array needs at least 25 values, as the
    // knee is read from index 24, after the two band switches.
    float* const laws[15] = {&p.lowBelowDb,  &p.lowAboveDb,  &p.lowUpRatio,  &p.lowDownRatio,  &p.lowOutDb,
                             &p.midBelowDb,  &p.midAboveDb,  &p.midUpRatio,  &p.midDownRatio,  &p.midOutDb,
                             &p.highBelowDb, &p.highAboveDb, &p.highUpRatio, &p.highDownRatio, &p.highOutDb};
    for (std::size_t i = 0; i < 15; ++i)
        *laws[i] = v[i];
    p.amount = v[15] * 0.01f * amountScale;
    p.lowMidHz = v[16];
    p.midHighHz = v[17];
    p.attackMs = v[18];
    p.releaseMs = v[19];
    p.inputDb = v[20];
    p.outputDb = v[21];
    p.kneeDb = v[24];
    p.lowBand = v[22] >= 0.5f;
    p.highBand = v[23] >= 0.5f;
    p.topology = topology;
    return p;
}

void UpDownDynamics::set(Parameters p) noexcept
{
    for (const FieldRange& f : fieldRanges)
    {
        float& v = p.*(f.field);
        v = isFiniteValue(v) ? std::clamp(v, f.minimum, f.maximum) : f.fallback;
    }
    // Runs after the clamps, which treat each field alone: a low split of 3000 Hz lifts a high
    // split of 300 Hz to 3150 Hz.
    p.midHighHz = std::max(p.midHighHz, 1.05f * p.lowMidHz);

    if (p.lowMidHz != appliedLowMidHz || p.midHighHz != appliedMidHighHz)
    {
        appliedLowMidHz = p.lowMidHz;
        appliedMidHighHz = p.midHighHz;
        crossover.design(sampleRate, p.lowMidHz, p.midHighHz);
    }
    // Samples per millisecond: at 48000 Hz this is 48, so a 2 ms attack has a time constant of 96
    // samples.
    const float perMs = static_cast<float>(0.001 * sampleRate);
    attackCoefficient = std::exp(-1.0f / (perMs * p.attackMs));
    releaseCoefficient = std::exp(-1.0f / (perMs * p.releaseMs));
    // Amount scales the decibels, not the gain, so at 0 both gains are exactly 1.
    inputGain = std::pow(10.0f, p.inputDb * p.amount / 20.0f);
    outputGain = std::pow(10.0f, p.outputDb * p.amount / 20.0f);
    parameters = p;
}

void UpDownDynamics::reset() noexcept
{
    crossover.clear();
    envelopes = {};
    maxReductionDb = 0.0f;
}

void UpDownDynamics::process(float& left, float& right) noexcept
{
    const P& p = parameters;
    // bands[b][c]: band b of channel c; used[b] whether the split formed it.
    float bands[3][2] = {};
    const bool used[3] = {p.lowBand, true, p.highBand};
    const float in[2] = {left * inputGain, right * inputGain};
    for (int c = 0; c < 2; ++c)
    {
        const float x = in[c];
        if (p.lowBand)
        {
            const float low = crossover.pair(CrossoverBank::lowLowpass, x, c);
            const float rest = crossover.pair(CrossoverBank::lowHighpass, x, c);
            // With no upper split there is no extra phase shift for the low band to match.
            if (!p.highBand)
            {
                bands[0][c] = low;
                bands[1][c] = rest;
                continue;
            }
            // With topology set, the low band stays without phase compensation and the high band
            // is filtered from the full input instead of the remainder.
            bands[0][c] = p.topology ? low
                                     : crossover.pair(CrossoverBank::allpassLowpass, low, c)
                                           + crossover.pair(CrossoverBank::allpassHighpass, low, c);
            bands[1][c] = crossover.pair(CrossoverBank::highLowpass, rest, c);
            bands[2][c] = crossover.pair(CrossoverBank::highHighpass, p.topology ? x : rest, c);
        }
        else if (p.highBand)
        {
            bands[1][c] = crossover.pair(CrossoverBank::highLowpass, x, c);
            bands[2][c] = crossover.pair(CrossoverBank::highHighpass, x, c);
        }
        else
        {
            // With both switches off, the middle band carries the full range and no filter runs.
            bands[1][c] = x;
        }
    }

    float outL = 0.0f, outR = 0.0f;
    maxReductionDb = 0.0f;
    for (int b = 0; b < 3; ++b)
    {
        if (!used[b])
            continue;
        const float L = bands[b][0], R = bands[b][1];
        // The louder channel drives both. The factor of 0.1 lowers the reading by 20 dB, so a peak
        // of 1.0 is compared with the thresholds as -20 dB.
        const float level = 0.1f * std::max(std::fabs(L), std::fabs(R));
        float& e = envelopes[static_cast<std::size_t>(b)];
        const float k = level > e ? attackCoefficient : releaseCoefficient;
        e = k * e + (1.0f - k) * level;
        // Zeroing the envelope stops it decaying through ever smaller values, and the band is left
        // out of the sum.
        if (level < 1.0e-20f && e < 1.0e-20f)
        {
            e = 0.0f;
            continue;
        }
        float D = 20.0f * std::log10(std::max(e, 1.0e-12f));
        if (p.topology)
            D = std::max(D, -100.0f);
        const BandLaw law = bandLaw(p, b);
        const float over = knee(D - law.aboveDb, p.kneeDb);
        const float under = knee(law.belowDb - D, p.kneeDb);
        // Ratios from 100 up act as infinite, removing the whole excess. At ratio 4, 10 dB over
        // gives 10 * (0.25 - 1) = -7.5 dB; a ratio below 1 raises the level instead.
        const float upper = law.downRatio >= 100.0f ? -over : over * (1.0f / law.downRatio - 1.0f);
        // The mirror case below the lower threshold: 10 dB under at ratio 2 adds 5 dB, and from
        // ratio 100 the full 10 dB.
        const float lower = law.upRatio >= 100.0f ? under : under * (1.0f - 1.0f / law.upRatio);
        // With topology set, the upward part is capped on its own after scaling by amount, so the
        // cap does not limit the band's output setting.
        float G = p.topology ? p.amount * (upper + law.outDb) + std::min(p.amount * lower, 36.15f)
                             : p.amount * (lower + upper + law.outDb);
        G = std::clamp(G, -80.0f, 60.0f);
        // Keeps the largest drop below the band's output setting among this sample's bands; gains
        // above that setting count as 0.
        maxReductionDb = std::max(maxReductionDb, std::max(law.outDb - G, 0.0f));
        const float g = outputGain * std::pow(10.0f, G / 20.0f);
        outL += L * g;
        outR += R * g;
    }
    left = flush(outL);
    right = flush(outR);
}
} // namespace tembra
