// The default values of an FX slot's own fields: the common fields, the
// character units, the fixed-algorithm controls, one algorithm bank per
// effect type 14..31 and 33..56 (keyed by the type's catalogue ID) and the
// per-type extras. A reset writes them whatever type the slot holds, so a
// slot switched back to an earlier type finds that type's defaults too.
// Each value is the default the parameter layout declares, so a reset field
// holds what it holds in a new instance.
//
// Not part of the set: the type fields, "Enabled", "InputDb", "OutputDb" and
// "Mix" (the callers write those), "OverdriveStagesV160",
// "BelowExpansionV161", "MovingSpaceV186", "UtilityWidthScaleV162",
// "OutputPositionV2", and the hold controller fields.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace tembra::fxslot
{
struct SlotField
{
    juce::String suffix; // the ID after "fxSlot" + N
    float value = 0.0f;  // in the parameter's own unit
};

// Every field of the reset in write order. Built once. [message]
const std::vector<SlotField>& slotDefaultFields();

// Writes every field of slot 0..15 (clamped) through `write` (ID, plain
// value). The writer skips unchanged values, so a slot already at its
// defaults sends nothing to the host. [message]
void resetFxSlotBanksToDefaults(int slot, const std::function<void(juce::StringRef, float)>& write);
} // namespace tembra::fxslot
