// Up/down bands: a three-band dynamics processor. Each band has a lower and an
// upper threshold with a ratio below the lower one (above 1: upward
// compression, below 1: downward expansion) and one above the upper one
// (above 1: downward compression, below 1: upward expansion), and a static
// gain; the knee and the depth (`amount`, which also scales the input and
// output gains) are common. Bands are split by Linkwitz-Riley pairs
// (CrossoverBank); either split can be switched off. The alternative
// topology feeds the high band from the input instead of the low split's
// remainder, skips the low band's phase match and caps the upward gain.
//
// Level per band: a peak follower of 0.1 x max(|L|, |R|), so a full-scale
// band reads -20 dB.
#pragma once

#include "engine/effects/CrossoverBank.h"

#include <array>

namespace tembra
{
class UpDownDynamics
{
public:
    // Passed by value; every float is validated by set (non-finite: default, then clamp).
    struct Parameters
    {
        float lowBelowDb = -36.0f, lowAboveDb = -6.0f, lowUpRatio = 1.0f, lowDownRatio = 1.5f, lowOutDb = 0.0f;
        float midBelowDb = -36.0f, midAboveDb = -6.0f, midUpRatio = 1.0f, midDownRatio = 1.5f, midOutDb = 0.0f;
        float highBelowDb = -36.0f, highAboveDb = -6.0f, highUpRatio = 1.0f, highDownRatio = 1.5f, highOutDb = 0.0f;
        float amount = 1.0f;
        float lowMidHz = 150.0f;
        float midHighHz = 2500.0f;
        float attackMs = 2.0f;
        float releaseMs = 45.0f;
        float inputDb = 0.0f;
        float outputDb = 0.0f;
        float kneeDb = 20.0f;
        bool lowBand = true;
        bool highBand = true;
        bool topology = false;
    };

    // [message] Stores the rate (8000..384000), forces new crossovers, re-applies
    // the stored record and clears the audio state.
    void prepare(double newSampleRate) noexcept;
    // [audio] Validates and stores the record; crossovers only when a split moved.
    void set(Parameters parameters) noexcept;
    // [any] The record from the 25 band controls in display units (five per
    // band, amount %, the two splits, attack, release, input, output, the two
    // band switches, knee); amountScale scales the amount (the slot's mix).
    static Parameters fromControls(const float* values, float amountScale, bool topology) noexcept;
    // [audio] Sections, followers and the meter to 0; the record stays.
    void reset() noexcept;
    // [audio] One stereo sample in place.
    void process(float& left, float& right) noexcept;

    const Parameters& storedParameters() const noexcept { return parameters; }
    float attackCoefficientValue() const noexcept { return attackCoefficient; }

    // Largest band reduction of the last sample (dB, 0 or more).
    float maxReductionDb = 0.0f;

private:
    // Settings
    Parameters parameters;
    double sampleRate = 48000.0;
    // Coefficients
    float appliedLowMidHz = 0.0f, appliedMidHighHz = 0.0f;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    float inputGain = 1.0f, outputGain = 1.0f;
    // Audio state
    CrossoverBank crossover;
    std::array<float, 3> envelopes {};
};
} // namespace tembra
