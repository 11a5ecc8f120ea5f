// State of the FX slot's dynamics algorithms (dynamics tools, compressor,
// look-ahead limiter) and of their circuit variants, held by the slot effect.
// Every memory is sized by prepare; reset clears the audio state only.
#pragma once

#include "engine/effects/PeakDynamics.h"
#include "engine/effects/TransferMultiband.h"
#include "engine/effects/UpDownDynamics.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tembra
{
struct DynamicsToolsState
{
    // One pushed peak of the limiter's window maximum.
    struct WindowPeak
    {
        float value = 0.0f;
        std::uint64_t time = 0;
    };

    // [message] Rate already clamped by the slot.
    void prepare(double sampleRate);
    void reset() noexcept;

    // Follower coefficient 1 - exp(-1 / (rate x ms / 1000)), recomputed only
    // when the time changes.
    struct TimedCoefficient
    {
        float get(double sampleRate, float ms) noexcept
        {
            if (ms != cachedMs)
            {
                cachedMs = ms;
                value = static_cast<float>(1.0 - std::exp(-1.0 / (0.001 * sampleRate * static_cast<double>(ms))));
            }
            return value;
        }
        void forget() noexcept { cachedMs = -1.0f; }
        float cachedMs = -1.0f;
        float value = 0.0f;
    };

    // Dynamics tools: split one-poles per channel and three band followers.
    std::array<float, 2> splitLow {}, splitHigh {};
    std::array<float, 3> followers {};
    TimedCoefficient attack, release;
    // Compressor: sidechain low-pass per channel and its follower.
    std::array<float, 2> sidechain {};
    float compressorFollower = 0.0f;
    TimedCoefficient compressorAttack, compressorRelease;
    // Limiter: gain, the last four driven samples per channel (oldest first)
    // and the window maximum (monotonic deque in a ring).
    float limiterGain = 1.0f;
    std::array<std::array<float, 4>, 2> sampleHistory {};
    std::vector<WindowPeak> lookAheadPeaks;
    std::int32_t peaksHead = 0, peaksCount = 0;
    TimedCoefficient limiterRelease;
    // Circuits: mapped values and control-rate countdowns.
    std::array<float, 25> bandsValues {};
    std::int32_t bandsCountdown = 0;
    std::array<float, 7> peakValues {};
    std::int32_t peakCountdown = 0;
    UpDownDynamics bands;
    PeakDynamics peak;
    TransferMultiband transfer;
};
} // namespace tembra
