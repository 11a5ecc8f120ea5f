// Tembra3HistoryRefresh: after an undo or redo step the state tree holds the
// restored sound, but several copies of it outside the parameters do not
// follow by themselves. The refresh re-reads them in a fixed order: pending
// controller values, preset identity, note clip, macro route ranges, the FX
// rack's order, routing and branches, and the four oscillator banks. [message]
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>

class Tembra3AudioProcessor;

namespace tembra::history
{
// The rack topology a "FxRackState" node describes.
struct FxRackTopology
{
    std::array<int, 16> order {};    // slot order: each of 0..15 exactly once
    int routingMode = 0;             // 0 serial, 1 parallel A/B, 2 send/return
    std::array<int, 16> branches {}; // 0..2 per slot
};

// [any] Reads a rack node (an invalid one gives the plain serial rack). The
// order is repaired so every slot appears once; a node written before the
// topology schema has routing mode and branches 0.
FxRackTopology readFxRackTopology(const juce::ValueTree& fxRackState);

// The editor's undo and redo buttons call this after a step was taken.
void refreshSoundCachesAfterHistoryChange(Tembra3AudioProcessor& processor);
} // namespace tembra::history
