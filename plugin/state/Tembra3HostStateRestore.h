// Makes a host state chunk the instrument's state. An unreadable chunk is
// refused with the diagnostics event "state_rejected" and a readable chunk of
// another kind is ignored; either way nothing changes. Otherwise, in this
// order: what plays from the previous state stops (audition, mono monitor,
// keyboard latch, held FX), the chunk's MIDI mappings replace the current
// ones (none when it has none), its MIDI XY set-up is taken when present,
// older states are brought up to date (see Tembra3StateMigration), the tree
// replaces the parameter state, the note clip, project options and engine
// override follow it, "state_loaded" records the chunk size, the undo history
// is cleared and the preset manager hands the sound over (identity, macros,
// wavetables, FX rack). [message]
#pragma once

#include "plugin/state/Tembra3StateMigration.h"

#include <memory>

class Tembra3AudioProcessor;

class Tembra3HostStateRestore
{
public:
    explicit Tembra3HostStateRestore(Tembra3AudioProcessor& owner) : processor(owner) {}

    enum class Outcome
    {
        rejected,  // unreadable: "state_rejected", nothing changed
        ignored,   // another root type: nothing changed
        restored
    };
    Outcome restore(const void* data, int sizeInBytes);

private:
    const Tembra3StateMigration& migration();

    Tembra3AudioProcessor& processor;
    std::unique_ptr<Tembra3StateMigration> migrationTables; // built at the first restore
};
