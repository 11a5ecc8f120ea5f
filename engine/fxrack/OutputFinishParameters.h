// Settings of the output FINISH stage: body and air shelves, parallel density
// saturation, mono bass, width, trim, mix and automatic gain matching.
// Light header: part of the engine's parameter snapshot, no DSP code.
#pragma once

#include <cstdint>

namespace tembra
{
struct OutputFinishParameters
{
    bool enabled = false;          // "finishEnabled"
    float body = 0.0f;             // dB, -6..6, low shelf around 180 Hz
    float air = 0.0f;              // dB, -6..6, upper shelf around 6 kHz
    float density = 0.0f;          // 0..1, parallel saturation amount
    float width = 1.0f;            // 0..2, 1 leaves the stereo image unchanged
    float monoBassHz = 0.0f;       // 0..300 Hz, 0 is off
    std::int32_t gainMatch = 1;    // low byte read: on when non-zero
    float mix = 1.0f;              // 0..1
    float trim = 0.0f;             // dB, -12..12
};
} // namespace tembra
