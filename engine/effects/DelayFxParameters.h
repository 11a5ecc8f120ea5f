// Input record of the reference delay (and the fixed-chain delay section of
// the FX records). Light header: plain data only.
#pragma once

#include <cstdint>

namespace tembra
{
struct DelayFxParameters
{
    bool enabled = false;          // section switch of the writers; the delay ignores it
    float timeLeftMs = 360.0f;     // at 120 BPM when tempoSync is set
    float timeRightMs = 520.0f;
    float feedback = 0.34f;        // 0..0.94 once set
    float crossFeedback = 0.12f;   // not read by the delay
    float lowpassHz = 8500.0f;     // not read by the delay
    float mix = 0.24f;             // applied by the writers
    bool divisionSync = false;     // writers' division switch; not read by the delay
    float syncDivisionLeft = 0.75f;  // whole notes; not read by the delay
    float syncDivisionRight = 1.0f;  // whole notes; not read by the delay
    double tempoBpm = 120.0;
    std::int32_t routing = 0;      // 0 stereo, 1 ping-pong
    bool tempoSync = false;        // scale the times by 120 / tempo

    bool operator==(const DelayFxParameters&) const = default;
};
} // namespace tembra
