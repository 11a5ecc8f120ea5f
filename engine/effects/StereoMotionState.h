// Audio state of the FX slot's stereo tools (17, with its level utility
// circuit) and motion / ring type (18). The stereo doubler uses the pitch
// shifter's head phases of voices 0 and 1 (HarmonyState).
#pragma once

#include "engine/core/KeptByBits.h"

#include <array>
#include <cstdint>

namespace tembra
{
struct StereoMotionState
{
    static constexpr int hilbertLength = 63;

    // [message] Hilbert taps and the rotor slew for the rate.
    void prepare(double sampleRate) noexcept;
    // [audio] Clears phases, filters and the Hilbert history; the mixer gain is recomputed next sample.
    void reset() noexcept;

    // Stereo tools
    float sideLowpass = 0.0f;
    std::int32_t mixerCountdown = 0;
    float mixerGain = 1.0f;
    // The rotation's terms and the output gain, with the bits of the control
    // each was taken at.
    struct Rotation
    {
        float cos = 1.0f, sin = 0.0f;
    };
    KeptByBits<Rotation> rotation;
    KeptByBits<float> outputGain;
    // Motion
    double lfoPhase = 0.0, carrierPhase = 0.0; // cycles
    double rotorSpeed = 0.0;                   // Hz, slewed
    double rotorSlew = 0.0;
    std::array<std::array<float, 4>, 2> state {}; // per channel filter states
    std::array<std::array<float, hilbertLength>, 2> hilbertHistory {};
    std::array<float, hilbertLength> hilbertTaps {}; // windowed coefficient (0 at the even offsets)
};
} // namespace tembra
