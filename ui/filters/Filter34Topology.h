// Which topology choices of a filter pair act with the stored routing: the
// filters 3 + 4 boxes (FILTER ROUTING, SPLIT OVERRIDE, SERIAL INPUTS) and the
// filters 1 + 2 column with the "Both (1 + 2)" item of the oscillator route
// boxes. A control that cannot act is disabled, never hidden. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class Tembra3AudioProcessor;

namespace tembra::ui
{
// FILTER ROUTING, SPLIT OVERRIDE and SERIAL INPUTS of filters 3 + 4, from
// "filter34Input", "filter34SplitMode" and "filter34Routing".
void refreshFilter34Topology(Tembra3AudioProcessor& processor, std::array<juce::ComboBox, 3>& boxes);

// The filters 1 + 2 column from "filterSplitMode" and "filterRouting": FILTER
// ROUTING and SERIAL INPUTS, and item 5 "Both (1 + 2)" of each oscillator
// route box (SUB and NOISE keep theirs). Nothing changes while the split
// parameter is missing.
void refreshFilter12Topology(Tembra3AudioProcessor& processor, juce::ComboBox& routing, juce::ComboBox& serialInputs,
                             const std::array<juce::ComboBox*, 4>& oscillatorRoutes);
} // namespace tembra::ui
