// Audio state of the FX slot's tuned resonance (type 30): four resonant
// delay loops with their damping and dispersion states and the cached
// control-rate values.
#pragma once

#include "engine/effects/FxDelayLine.h"

#include <array>
#include <cstdint>

namespace tembra
{
struct ResonanceState
{
    static constexpr int voices = 4;
    static constexpr int dispersionStages = 4;

    // [message] Four lines of floor(0.14 fs) + 32 samples.
    void prepare(double sampleRate)
    {
        for (auto& line : lines)
            line.prepare(static_cast<std::size_t>(0.14 * sampleRate) + 32u);
        reset();
    }
    // [audio] Lines emptied, states cleared; the next sample recomputes the loops.
    void reset() noexcept
    {
        for (auto& line : lines)
            line.clear();
        damping = {};
        dispersion = {};
        feedbackLowpass = {};
        countdown = 0;
    }

    std::array<FxDelayLine, voices> lines;
    std::array<float, voices> damping {};
    std::array<std::array<float, dispersionStages>, voices> dispersion {};
    // Cached at control rate
    std::array<float, voices> loopDelay {}, loopGain {}, inputGain {}, level {}, placement {};
    float dampingCoefficient = 0.0f;
    float normalisation = 1.0f;
    std::int32_t countdown = 0;
    std::array<float, 2> feedbackLowpass {};
};
} // namespace tembra
