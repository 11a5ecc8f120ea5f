// Saves the whole Xvfb screen into the test output folder, to look at after a run.
#pragma once

#include "tests/window/WindowTestKit.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace tembra::test::window
{
inline void saveScreen(const char* name)
{
    const auto shot = tembra::screengrab::captureScreen();
    EXPECT_FALSE(shot.isNull());
    const juce::File file = juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile(name);
    EXPECT_TRUE(tembra::screengrab::savePng(shot, file)) << file.getFullPathName();
}

// Lets what just opened paint first.
inline void saveScreenOncePainted(const char* name)
{
    runLoopUntil([] { return false; });
    saveScreen(name);
}
} // namespace tembra::test::window
