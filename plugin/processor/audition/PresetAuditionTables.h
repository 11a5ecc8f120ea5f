// What the editor's auditions read of the processor's phrase tables, and how
// they withdraw a request. [message] unless said.
#pragma once

#include "plugin/processor/audition/Tembra3PresetAudition.h"

// The table a pattern ID plays ("Chord" 1, "3 Notes" 2, "1 Note" 3,
// "2 Octaves" 4, "3 Octaves" 5, "Melody" 6); any other ID plays chords. [any]
struct Tembra3PresetAuditionTable
{
    const Tembra3PresetAudition::Pattern* entries = nullptr;
    int count = 0;
    // Entry `voicing` (1-based), clamped into the table.
    const Tembra3PresetAudition::Pattern& entry(int voicing) const noexcept;
};
Tembra3PresetAuditionTable presetAuditionTable(int pattern) noexcept;

// Ends the phrase and any preparation: no request (the sequence stays), state idle.
inline void endPresetAuditionRequest(Tembra3PresetAudition& audition) noexcept
{
    audition.cancel();
    audition.state.store(Tembra3PresetAudition::idle, std::memory_order_release);
}
