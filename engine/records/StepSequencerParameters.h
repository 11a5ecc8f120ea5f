// Settings of the 32-step sequencer inside the performance parameters.
//
// Plain record; the performance engine clamps every value when it takes a
// copy (pitch -24..24, velocity 0..1, gate 0.05..1, probability 0..1,
// ratchet 1..4, mod 0..1, length 1..maxSteps).
#pragma once

#include <array>
#include <cstdint>

namespace tembra
{
// Step lengths of the arpeggiator and sequencer rates; values above
// sixteenthTriplet read as sixteenth.
enum class SyncRate : std::int32_t
{
    quarter = 0,
    eighth = 1,
    sixteenth = 2,
    thirtySecond = 3,
    eighthTriplet = 4,
    sixteenthTriplet = 5,
};

struct StepSequencerParameters
{
    static constexpr int maxSteps = 32;

    struct Step
    {
        std::int32_t pitch = 0;     // semitones added to the played note
        float velocity = 1.0f;      // scales the played note's velocity
        float gate = 0.8f;          // fraction of the (ratchet) step
        float probability = 1.0f;
        std::int32_t ratchet = 1;   // note-ons per step, 1..4
        float mod = 0.0f;           // sent as macro 8 at every step
    };

    std::int32_t seqEnabled = 0;    // flag
    std::int32_t seqRate = static_cast<std::int32_t>(SyncRate::sixteenth);
    std::int32_t seqLength = 16;
    std::array<Step, maxSteps> steps {};
};

} // namespace tembra
