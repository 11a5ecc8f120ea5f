// Tells its owner when a component or any of its parents is shown, hidden or
// moved to another parent, so that a component's own timer can run only while
// it is on its page's view. Asks the window system nothing. [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

namespace tembra::ui
{
class VisibilityWatch : private juce::ComponentMovementWatcher
{
public:
    VisibilityWatch(juce::Component& watched, std::function<void()> changed)
        : juce::ComponentMovementWatcher(&watched), onChange(std::move(changed))
    {
    }

    // The component and every parent are visible (whether the window is
    // minimised is not asked).
    static bool visibleInTree(const juce::Component& target)
    {
        for (const auto* c = &target; c != nullptr; c = c->getParentComponent())
            if (!c->isVisible())
                return false;
        return true;
    }

private:
    void componentVisibilityChanged(juce::Component&) override
    {
        if (onChange)
            onChange();
    }
    void componentMovedOrResized(bool, bool) override {}
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override {}

    std::function<void()> onChange;
};
} // namespace tembra::ui
