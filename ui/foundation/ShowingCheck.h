// Whether a component shows on screen, as juce::Component::isShowing answers,
// without a window-system round trip for every call. On X11 each isShowing
// asks the server whether the top-level window is minimised, and the editor's
// passes and the components' own timers ask that for hundreds of controls a
// second. A "not minimised" answer is believed for 100 ms after any call got
// it, so a window that shows is asked about ten times a second whatever asks;
// a minimised window is asked again at every call (once per ShowingPass), so
// a restored one shows at once. [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tembra::ui
{
bool showing(const juce::Component& component);

// The same answer as showing (the HOME frame clock's name for it).
bool showingRecently(const juce::Component& component);
inline constexpr double notMinimisedBelievedMs = 100.0;

// One pass of the editor's work (a timer tick): a window past its belief
// period, or minimised, is asked once.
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
