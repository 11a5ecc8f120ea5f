// Audio state of the FX slot's phaser (24) and flanger (25).
#pragma once

#include "engine/effects/FxSampleRules.h"

#include <array>
#include <limits>

namespace tembra
{
struct SweepState
{
    static constexpr int maxStages = 16;

    // [audio] Phases, all-pass states, coefficient ramps, filters and drive memories cleared.
    void reset() noexcept { *this = SweepState {}; }

    double sweepPhase = 0.0, motionPhase = 0.0; // cycles
    // Phaser, stage by stage: left, right and two idle lanes side by side, so
    // both channels' chains step as one vector.
    std::array<std::array<float, 4>, maxStages> allpass {}, coefficient {}, coefficientStep {};
    std::array<float, 2> feedback {};
    // Both
    std::array<AdaaTanhMemory, 2> drive {};
    std::array<std::array<float, 2>, 2> feedbackFilter {}; // per channel: tone and low-cut states
    float feedbackToneCoefficient = 0.0f, lowCutCoefficient = 0.0f, driveGain = 1.0f;
    // The phaser's output gain and the OUTPUT it was worked out for (NaN: none yet).
    float outputGain = 1.0f, outputGainFor = std::numeric_limits<float>::quiet_NaN();
    // Each stage's spread factor and the stage count and SPREAD it was worked out for.
    std::array<double, maxStages> spreadFactor {};
    int spreadStages = 0;
    float spreadFor = std::numeric_limits<float>::quiet_NaN();
};
} // namespace tembra
