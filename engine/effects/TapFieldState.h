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
        planLength = 0;
        toneRate = feedbackRate = 0.0;
    }

    std::array<std::array<float, maxTaps>, 2> delay {}, gain {}; // per channel
    std::int32_t taps = 1;
    std::int32_t countdown = 0;
    float swellEnvelope = 0.0f, swellCoefficient = 1.0f;
    std::int32_t silence = 0;
    double chopPhase = 0.0; // cycles
    std::array<float, 2> tone {}, feedbackLowpass {};
    // The taps' reads split as FxHistoryView::read splits them, made with the
    // table for a history of `planLength` (0: none); `deepest` is the largest
    // whole delay plus 2 (-1 with a non-finite delay).
    std::array<std::array<std::int32_t, maxTaps>, 2> whole {};
    std::array<std::array<float, maxTaps>, 2> fraction {};
    std::int32_t planLength = 0, deepest = -1;
    // The tone's pole for the TONE bits at `toneRate`, the feedback low-pass's at `feedbackRate` (0: none).
    std::uint32_t toneBits = 0;
    float tonePole = 0.0f, feedbackCoefficient = 0.0f;
    double toneRate = 0.0, feedbackRate = 0.0;
};
} // namespace tembra
