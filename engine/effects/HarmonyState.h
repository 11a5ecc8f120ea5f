// Audio state of the FX slot's pitch and harmony type (16): the pitch
// shifter's head phases (shared with the stereo doubler), the pitch tracker,
// the detune filters and the crystal echo's reverse pitch cloud and reverb
// settings. The crystal echo's reverb network itself is the space type's
// second late network (only the type the slot runs uses it).
#pragma once

#include "engine/effects/ReversePitchCloud.h"

#include <array>
#include <cstdint>

namespace tembra
{
struct HarmonyState
{
    // [message] Decimation for the rate, the cloud's lines and the reverb settings.
    void prepare(double sampleRate);
    // [audio] Clears everything but the prepared sizes; `detunePhases` picks the
    // staggered head phases of Micro Detune and Doubler.
    void reset(bool detunePhases) noexcept;

    // Head phases of the four voices (cycles), shared by both channels
    std::array<double, 4> headPhase {};
    double motionPhase = 0.0; // micro motion, cycles
    // Pitch tracker
    std::array<float, 256> trackerRing {};
    std::int32_t trackerWrite = 0;
    std::int32_t trackerCount = 0;
    std::int32_t decimation = 1;
    float trackedNote = 57.0f;
    // Micro Detune / Doubler filters per channel: two tone low-passes, the low-cut low-pass
    std::array<std::array<float, 3>, 2> filter {};
    float toneCoefficient = 0.0f, lowCutCoefficient = 0.0f;
    // Crystal echo
    ReversePitchCloud cloud;
    std::array<float, 16> reverbControls {};
    std::array<float, 24> reverbDetails {};
};
} // namespace tembra
