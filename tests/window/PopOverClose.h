// A pop-over panel in a real window: waits until it shows, checks its size,
// saves a screenshot of the screen for review, clicks its close button and
// waits until the call-out box around it has gone.
#pragma once

#include "tests/window/SaveScreen.h"
#include "tests/window/WindowTestKit.h"

#include <gtest/gtest.h>

namespace tembra::test::window
{
inline void expectShowsAtSizeAndCloses(juce::Component& panel, juce::Component& box, int width, int height,
                                       const char* screenshot, juce::Button& close)
{
    juce::Component::SafePointer<juce::Component> boxAlive(&box);
    runLoopUntil([&] { return panel.isShowing(); });
    EXPECT_TRUE(panel.isShowing());
    EXPECT_EQ(panel.getWidth(), width);
    EXPECT_EQ(panel.getHeight(), height);
    runLoopUntil([] { return false; }); // let it paint
    saveScreen(screenshot);

    close.triggerClick();
    runLoopUntil([&] { return boxAlive == nullptr || !boxAlive->isVisible(); });
    EXPECT_TRUE(boxAlive == nullptr || !boxAlive->isVisible());
}
} // namespace tembra::test::window
