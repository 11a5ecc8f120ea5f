// Vector grain playback settings of one oscillator, filled by the processor
// every block.
// Zero-initialised; the synth parameter constructors write the defaults.
#pragma once

#include <cstdint>

namespace tembra
{
struct VectorGrainParameters
{
    bool enabled = false;
    bool grainsPerSecondMode = false; // density in grains per second, else expected overlap
    bool keyTrackScan = false;
    float lengthSeconds = 0.0f;
    float density = 0.0f;
    float pitchRandom = 0.0f;         // semitones
    std::int32_t window = 0;          // 0 Hann, 1 skewed triangle
    float skew = 0.0f;                // -100..100
    bool prime = false;               // start with a full cloud
    float outputGain = 0.0f;          // linear

    bool operator==(const VectorGrainParameters&) const = default;
};
} // namespace tembra
