// Whether keyboard-focus rings are shown. The look-and-feel answers it: rings
// appear only after focus moved by the Tab key and disappear on the next
// mouse press, so clicking a control never leaves a ring behind. Controls ask
// through their own look-and-feel; one that does not implement the interface
// shows rings whenever the control has focus. [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tembra::ui::style
{
class KeyboardFocusVisibility
{
public:
    virtual ~KeyboardFocusVisibility() = default;
    virtual bool keyboardFocusVisible() const = 0;
};

// The component (itself or a child) has keyboard focus and its look-and-feel
// allows the ring.
inline bool focusRingVisible(const juce::Component& component)
{
    if (!component.hasKeyboardFocus(true))
        return false;
    const auto* visibility = dynamic_cast<const KeyboardFocusVisibility*>(&component.getLookAndFeel());
    return visibility == nullptr || visibility->keyboardFocusVisible();
}
} // namespace tembra::ui::style
