// Audio state of the FX slot's phaser (24) and flanger (25).
#pragma once

#include "engine/effects/FxSampleRules.h"

#include <array>

namespace tembra
{
struct SweepState
{
    static constexpr int maxStages = 16;

    // [audio] Phases, all-pass states, coefficient ramps, filters and drive memories cleared.
    void reset() noexcept { *this = SweepState {}; }

    double sweepPhase = 0.0, motionPhase = 0.0; // cycles
    // Phaser, per channel
    std::array<std::array<float, maxStages>, 2> allpass {}, coefficient {}, coefficientStep {};
    std::array<float, 2> feedback {};
    // Both
    std::array<AdaaTanhMemory, 2> drive {};
    std::array<std::array<float, 2>, 2> feedbackFilter {}; // per channel: tone and low-cut states
    float feedbackToneCoefficient = 0.0f, lowCutCoefficient = 0.0f, driveGain = 1.0f;
};
} // namespace tembra
