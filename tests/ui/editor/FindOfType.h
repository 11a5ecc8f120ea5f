// The last component of a type below root, depth first (root included), or null.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tembra::test::editor
{
template <typename T>
T* findOfType(juce::Component& root)
{
    T* found = dynamic_cast<T*>(&root);
    for (auto* child : root.getChildren())
        if (auto* inChild = findOfType<T>(*child))
            found = inChild;
    return found;
}
} // namespace tembra::test::editor
