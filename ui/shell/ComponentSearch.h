// Finding an editor control by component ID, pages that are not shown
// included (the tab container keeps them outside the component tree).
// [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tembra::ui
{
inline juce::Component* findDescendant(juce::Component& root, const juce::String& componentId)
{
    if (root.getComponentID() == componentId)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findDescendant(*child, componentId))
            return found;
    return nullptr;
}

inline juce::Component* findInPages(juce::Component& host, juce::TabbedComponent& tabs, const juce::String& componentId)
{
    if (auto* found = findDescendant(host, componentId))
        return found;
    for (int tab = 0; tab < tabs.getNumTabs(); ++tab)
        if (auto* content = tabs.getTabContentComponent(tab); content != nullptr && content->getParentComponent() == nullptr)
            if (auto* found = findDescendant(*content, componentId))
                return found;
    return nullptr;
}
} // namespace tembra::ui
