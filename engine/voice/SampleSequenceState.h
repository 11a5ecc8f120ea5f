// Round-robin and choke-group counting of one oscillator's sampled instrument.
//
// The synth engine owns four of these (one per oscillator) and every voice
// points at the same four, so consecutive notes walk through the round-robin
// positions whichever voice plays them. next() runs once per note start: it
// advances each matching sequence group once, counts the choke groups the
// note triggers and returns the selection the oscillator's sample playback
// applies. The counters restart when the instrument changes.
//
// Groups are numbered from 1 (sequence groups 1..1024, choke groups 1..128);
// entry g - 1 of a table counts group g, so the top group stays inside it.
// Audio thread only; no allocation.
#pragma once

#include "engine/oscillators/SampleSequenceSelection.h"
#include "engine/oscillators/SamplePlaybackData.h"

#include <array>
#include <cstdint>

namespace tembra
{
struct SampleSequenceState
{
    const SamplePlaybackData* instrument = nullptr;
    std::array<std::uint64_t, SampleSequenceSelection::sequenceGroupCount> sequenceCounters {};
    std::array<std::uint64_t, SampleSequenceSelection::chokeGroupCount> groupCounters {};

    // [audio] The selection of one note; frequencyHz is the oscillator's
    // current frequency (used when regions are chosen by pitch).
    SampleSequenceSelection next(const SamplePlaybackData& data, int note, float velocity, double frequencyHz) noexcept;

    // [audio] Forgets the instrument and its counters.
    void clear() noexcept
    {
        instrument = nullptr;
        sequenceCounters.fill(0u);
        groupCounters.fill(0u);
    }
};
} // namespace tembra
