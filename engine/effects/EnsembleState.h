// Audio state of the FX slot's chorus / ensemble type (23) and its stack
// unison personality. The stack's three smoothers belong to the slot frame.
#pragma once

#include "engine/effects/FxSampleRules.h"
#include "engine/filters/StateVariableFilter.h"

#include <array>
#include <cstdint>

namespace tembra
{
struct EnsembleState
{
    // [message] Filters and the drift coefficient for the rate.
    void prepare(double sampleRate) noexcept;
    // [audio] Phases, drift, filter and drive states back to their start.
    void reset() noexcept;

    double chorusPhase = 0.0, secondPhase = 0.0; // cycles
    std::array<double, 6> voicePhases {};
    std::array<std::int32_t, 6> driftCountdown {};
    std::array<float, 6> driftTarget {}, drift {};
    float driftCoefficient = 0.0f;
    float toneCoefficient = 0.0f, lowCutCoefficient = 0.0f, driveGain = 1.0f;
    // TONE, LOW CUT and DRIVE (as bits) and the rate the three were worked out for.
    std::uint32_t toneBits = 0, lowCutBits = 0, driveBits = 0;
    double coefficientRate = 0.0;
    // The tri chorus's centre gain and the CENTER LEVEL it was worked out for.
    float centreLevel = 0.0f, centreGain = 1.6f;
    // The phase steps and the RATE, SECOND RATE (as bits) and sample rate they
    // were worked out for; the voices' offsets and spreads and their voice count.
    std::uint32_t stepRateBits = 0, secondRateBits = 0;
    double stepSampleRate = 0.0;
    double chorusStep = 0.0, secondStep = 0.0;
    std::array<double, 6> voiceSteps {};
    int offsetVoices = 0;
    std::array<double, 6> voiceOffset {};
    std::array<float, 6> voiceSpread {};
    std::array<AdaaTanhMemory, 2> drive {};
    std::array<std::array<float, 3>, 2> tone {}; // per channel: two tone states, the low-cut state
    // Stack unison
    double stackPhase = 0.0;
    std::array<StateVariableFilter, 2> stackHighPass, stackLowPass;
};
} // namespace tembra
