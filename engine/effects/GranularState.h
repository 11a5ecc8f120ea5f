// Audio state of the FX slot's granular and glitch buffer (type 21): grain
// records, the slice cycle and the hold detector that freezes the slot's
// shared history.
#pragma once

#include <array>
#include <cstdint>

namespace tembra
{
struct GranularState
{
    struct Grain
    {
        double position = 0.0;    // samples behind the history write position
        std::int32_t age = 0;     // samples since start
        std::int32_t length = 1;  // samples
        float pan = 0.0f;         // -0.8..0.8
        bool active = false;
    };

    // [audio] Grains idle, slice phase and hold detector cleared; the slice
    // cycle and the grain countdown keep running.
    void reset() noexcept
    {
        for (auto& g : grains)
            g = Grain {};
        slicePosition = 0.0;
        holdActive = -1;
        holdSilence = 0;
    }

    std::array<Grain, 8> grains {};
    std::int32_t grainCountdown = 0;
    std::int32_t sliceLength = 0;
    std::int32_t sliceCounter = 0;
    double slicePosition = 0.0;
    std::int32_t holdActive = -1;  // samples since signal appeared, -1 when invalid
    std::int32_t holdSilence = 0;  // samples of continuous silence
};
} // namespace tembra
