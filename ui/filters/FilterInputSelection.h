// Which filters a sound source feeds, as one seven-item choice: filter 1,
// filter 2, filter 3, filter 4, both 1 + 2, direct, both 3 + 4. Three host
// parameters per source hold it (the filter 1/2 route, the filter 3/4 choice
// and the both-3-and-4 switch); filters 3 and 4 take source routes only while
// "filter34Input" is "Source routes". Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Tembra3AudioProcessor;

namespace tembra::ui
{
enum class FilterInputChoice
{
    filter1 = 1,
    filter2 = 2,
    filter3 = 3,
    filter4 = 4,
    both12 = 5,
    direct = 6,
    both34 = 7,
};

// Item ID 1..7 the parameters of `source` ("osc1" .. "osc4", "sub", "noise")
// select. A missing parameter reads 0.
int selectedFilterInput(Tembra3AudioProcessor& processor, const juce::String& source);

// Fills `box` with the seven items, enables the filter 3/4 items only while
// they are possible, selects the current choice and installs the box's
// onChange handler, which writes a choice as the undo step "Route source to
// filters" (a missing parameter is skipped, never written). The box and the
// processor must outlive the handler.
void bindFilterInput(Tembra3AudioProcessor& processor, juce::ComboBox& box, const juce::String& source);
} // namespace tembra::ui
