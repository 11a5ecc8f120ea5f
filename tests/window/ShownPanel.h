// Waits until the component with a component ID shows below root (an
// inspector pop-over opening, for example) and returns it, or null.
#pragma once

#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"

namespace tembra::test::window
{
inline juce::Component* shownPanel(juce::Component& root, const juce::String& id)
{
    juce::Component* found = nullptr;
    runLoopUntil([&] {
        if (auto* c = editor::findById(root, id); c != nullptr && c->isShowing())
            found = c;
        return found != nullptr;
    });
    return found;
}
} // namespace tembra::test::window
