// Vector sample transport settings of one oscillator (loop, scan, key window,
// spectral band and mask), filled by the processor every block.
// Zero-initialised; the synth parameter constructors write the defaults.
#pragma once

#include <array>
#include <cstdint>

namespace tembra
{
struct VectorSampleParameters
{
    bool playbackOn = false;       // the vector transport plays
    std::int32_t loopMode = 0;     // 0 no loop, 1 forward loop, 2 ping-pong
    float loopStart = 0.0f;        // fraction of the sample
    float loopEnd = 0.0f;          // fraction, at least loopStart
    float loopFade = 0.0f;         // fraction, limited to half the loop
    float randomStart = 0.0f;      // fraction
    std::int32_t keyLow = 0;       // read by the voice
    std::int32_t keyHigh = 0;      // read by the voice
    bool spectralMode = false;     // phase-vocoder playback
    bool freeze = false;
    float scanRate = 0.0f;
    float spectralLowHz = 0.0f;
    float spectralHighHz = 0.0f;
    float spectralMix = 0.0f;
    bool maskOn = false;
    float maskShift = 0.0f;        // -100..100
    float maskMix = 0.0f;
    std::array<float, 16> maskLevels {};

    bool operator==(const VectorSampleParameters&) const = default;
};
} // namespace tembra
