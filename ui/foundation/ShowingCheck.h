// Whether a component shows on screen, as juce::Component::isShowing answers,
// without a window-system round trip for every call. On X11 each isShowing
// asks the server whether the top-level window is minimised, and the editor's
// passes ask that for hundreds of controls a tick: while a ShowingPass lives,
// each window is asked once. [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tembra::ui
{
bool showing(const juce::Component& component);

// One pass of the editor's work (a timer tick): windows are asked once.
class ShowingPass
{
public:
    ShowingPass();
    ~ShowingPass();
    ShowingPass(const ShowingPass&) = delete;
    ShowingPass& operator=(const ShowingPass&) = delete;
};
} // namespace tembra::ui
