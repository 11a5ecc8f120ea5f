// What the window tests share: a host-like window that keeps its content and
// ignores its close button, and turns of the message loop until a condition
// holds (at most ten seconds: the X server and timers lag on a loaded machine),
// and a component shown in such a window.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tembra::test::window
{
class HostWindow : public juce::DocumentWindow
{
public:
    HostWindow() : juce::DocumentWindow("Tembra3", juce::Colours::black, juce::DocumentWindow::closeButton) {}
    void closeButtonPressed() override {}
};

template <typename Condition>
void runLoopUntil(Condition done)
{
    for (int turn = 0; turn < 500 && !done(); ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

// Shows the content in the window at the screen's top left, as a host does,
// and waits until it is on screen.
inline bool showInWindow(HostWindow& window, juce::Component& content)
{
    window.setUsingNativeTitleBar(true);
    window.setContentNonOwned(&content, true);
    window.setTopLeftPosition(0, 0);
    window.setVisible(true);
    runLoopUntil([&] { return content.isShowing(); });
    return content.isShowing();
}

// The same, kept open for the scope; the window lets go of the content at the end.
struct ShownInHostWindow
{
    explicit ShownInHostWindow(juce::Component& content) { showInWindow(window, content); }
    ~ShownInHostWindow() { window.clearContentComponent(); }

    HostWindow window;
};
} // namespace tembra::test::window
