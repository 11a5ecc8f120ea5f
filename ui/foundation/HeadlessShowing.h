// Whether a component shows, counting a headless editor as a screen: without
// a window, a component shows while it and its ancestors up to the headless
// root are visible (the root itself is not asked).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/foundation/ShowingCheck.h"

namespace tembra::ui
{
inline bool isShowingOrUnderHeadlessRoot(const juce::Component& component, const juce::Component* headlessRoot)
{
    if (tembra::ui::showing(component))
        return true;
    for (const auto* c = &component; c != nullptr && headlessRoot != nullptr; c = c->getParentComponent())
    {
        if (c == headlessRoot)
            return true;
        if (!c->isVisible())
            return false;
    }
    return false;
}
} // namespace tembra::ui
