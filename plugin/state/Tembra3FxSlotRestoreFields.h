// The per-effect fields of the 16 FX slots that a host state saved before
// they existed lacks: every algorithm bank's mode, sync, division, main and
// detail controls (types 14..31 and 33..56, from the FX type catalogue) and
// the per-slot fields that belong to one type (tank, mixer, bands, peak,
// fold, drive and flanger circuits). A restore gives each of them that the
// state does not mention its default.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tembra
{
// The IDs for slot numbers 1..16 in slot, type and field order, built once
// on first use and kept for the process. [any]
const std::vector<juce::String>& fxSlotRestoreFieldIds();

// The IDs of one slot (1..16). [any]
std::vector<juce::String> buildFxSlotRestoreFieldIds(int slotNumber);
} // namespace tembra
