// Settings of the performance engine: chord memory, arpeggiator and the step
// sequencer. Part of the synth parameter snapshot; the processor fills it
// from the "arp*", "chord*", "seq*" and "performanceTempoBpm" parameters.
//
// Flags are 32-bit words so the record has no padding; arpEnabled is read by
// its low byte, the other flags as non-zero.
#pragma once

#include "engine/records/StepSequencerParameters.h"

#include <array>
#include <cstdint>

namespace tembra
{
enum class ArpMode : std::int32_t
{
    up = 0,
    down = 1,
    upDown = 2,
    random = 3,
    order = 4,
};

struct PerformanceParameters
{
    float tempo = 120.0f;           // bpm, used clamped to 20..400
    std::int32_t arpEnabled = 0;
    std::int32_t arpMode = static_cast<std::int32_t>(ArpMode::up);
    std::int32_t arpRate = static_cast<std::int32_t>(SyncRate::sixteenth);
    std::int32_t arpOctaves = 1;    // 1..4
    float arpGate = 0.75f;          // fraction of the step, 0.05..1
    float arpSwing = 0.0f;          // 0..0.75
    std::int32_t arpHoldSingle = 0;
    std::int32_t chordEnabled = 0;
    std::int32_t chordTranspose = 0;                     // semitones, -24..24
    std::array<std::int32_t, 4> chordIntervals { 0, 4, 7, 12 }; // semitones, -24..24
    StepSequencerParameters sequencer {};
};

} // namespace tembra
