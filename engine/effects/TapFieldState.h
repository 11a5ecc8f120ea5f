// Audio state of the FX slot's tap field (type 31): the tap table (rebuilt
// every 64 samples), the input gate and the tone and feedback filters.
#pragma once

#include <array>
#include <cstdint>

namespace tembra
{
struct TapFieldState
{
    static constexpr int maxTaps = 64;

    // [audio] The table and swell coefficient are recomputed on the next sample.
    void reset() noexcept
    {
        countdown = 0;
        swellEnvelope = 0.0f;
        swellCoefficient = 1.0f;
        silence = 0;
        chopPhase = 0.0;
        tone = {};
        feedbackLowpass = {};
    }

    std::array<std::array<float, maxTaps>, 2> delay {}, gain {}; // per channel
    std::int32_t taps = 1;
    std::int32_t countdown = 0;
    float swellEnvelope = 0.0f, swellCoefficient = 1.0f;
    std::int32_t silence = 0;
    double chopPhase = 0.0; // cycles
    std::array<float, 2> tone {}, feedbackLowpass {};
};
} // namespace tembra
