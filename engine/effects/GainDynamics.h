// Spectrum gain dynamics (type 43): a stereo-linked peak compressor with a
// hard knee whose level detector and gain each have their own attack and
// release. Processes the signal itself (no dry path); `reductionDb` feeds the
// slot's meter. The slot sets the rate and clears the state (prepare/reset).
#pragma once

#include <array>

namespace tembra
{
class GainDynamics
{
public:
    // [message] Rate at least 8000; state cleared.
    void prepare(double newSampleRate) noexcept;
    // [audio] Follower and reduction to 0.
    void reset() noexcept
    {
        envelope = 0.0f;
        reductionDb = 0.0f;
    }
    // [audio] Threshold, ratio, detect attack / release, gain attack / release
    // (ms), detector trim and output (dB): values 1 to 8.
    void set(const std::array<float, 32>& values) noexcept;
    // [audio] One stereo sample in place.
    void process(float& left, float& right) noexcept;

    // Settings
    double sampleRate = 48000.0;
    float thresholdDb = -18.0f, ratioSlope = 0.0f;
    float detectAttack = 0.0f, detectRelease = 0.0f, gainAttack = 0.0f, gainRelease = 0.0f;
    float trimDb = 0.0f, outputDb = 0.0f;
    // Audio state
    float envelope = 0.0f;
    float reductionDb = 0.0f;
};
} // namespace tembra
