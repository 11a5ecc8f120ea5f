// What the window tests share: a host-like window that keeps its content and
// ignores its close button, and turns of the message loop until a condition
// holds (at most ten seconds: the X server and timers lag on a loaded machine),
// a component shown in such a window, and a count of pixels two pictures
// differ in.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>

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

// `count` turns of the message loop of 20 ms each, whatever happens in them.
inline void runLoopTurns(int count)
{
    for (int turn = 0; turn < count; ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

// Pixels of `area` whose colour differs by more than `tolerance` in a channel
// between the two pictures; `where` grows to cover them.
inline int differingPixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance,
                           juce::Rectangle<int>& where)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
                std::max({ std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                           std::abs(p.getBlue() - q.getBlue()) })
                > tolerance)
            {
                ++n;
                where = where.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : where.getUnion({ x, y, 1, 1 });
            }
    return n;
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
