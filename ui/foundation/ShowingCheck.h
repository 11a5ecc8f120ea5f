// Whether a component shows on screen, as juce::Component::isShowing answers,
// without a window-system round trip for every call. On X11 each isShowing
// asks the server whether the top-level window is minimised, and the editor's
// passes ask that for hundreds of controls a tick: while a ShowingPass lives,
// each window is asked once. The editor's tick and the HOME page's frame
// clock ask showingRecently instead, which believes a "not minimised" answer
// any call got in the last 100 ms (and gives it to the rest of the pass); a
// minimised window is asked again at every call, so a restored one shows at
// once. [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tembra::ui
{
bool showing(const juce::Component& component);

// As showing, with a window's "not minimised" answer believed for
// notMinimisedBelievedMs after any call got it.
bool showingRecently(const juce::Component& component);
inline constexpr double notMinimisedBelievedMs = 100.0;

// One pass of the editor's work (a timer tick): windows are asked once.
class ShowingPass
{
public:
    ShowingPass();
    ~ShowingPass();
    ShowingPass(const ShowingPass&) = delete;
    ShowingPass& operator=(const ShowingPass&) = delete;
};

// The millisecond clock the answers are timed by (tests set their own; null
// restores the high-resolution counter). Forgets the answers kept so far.
using ShowingClock = double (*)();
void setShowingClock(ShowingClock clock);
} // namespace tembra::ui
