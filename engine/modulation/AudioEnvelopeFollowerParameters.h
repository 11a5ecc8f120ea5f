// Settings of the audio envelope follower of one extra envelope (ENV 5..8):
// which voice tap it hears, its input gain, attack, release and threshold.
// Plain record inside the voice-level synth parameters.
#pragma once

#include <cstdint>

namespace tembra
{
struct AudioEnvelopeFollowerParameters
{
    std::uint8_t enabled = 0;
    std::int32_t input = 0;        // tap point of the voice the follower hears
    float gain = 0.0f;             // dB
    float attackMs = 5.0f;
    float releaseMs = 300.0f;
    float thresholdDb = -50.0f;
};
} // namespace tembra
