// Page content the editor builds when a page is first shown, not in its
// constructor: it is given what the constructor gives the pages it builds.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tembra::ui
{
// The skin's text colours (labels follow the look-and-feel, text editors the
// primary text) and the drag value popups as the tooltip option sets them.
void adoptLatePageContent(juce::Component& content, juce::Colour primaryText, bool valuePopups);
} // namespace tembra::ui
