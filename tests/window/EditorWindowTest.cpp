// The editor in a real window on a 1440 x 900 X screen (Xvfb): a full-size
// canvas does not fit, so it opens scaled down to the screen and the scale
// chooser shows the fitted size; closing the window leaves no window behind.
// The scale chooser's options for what the usable area allows, once the
// window allowance is taken off, on that screen and (a second run) on a
// 1920 x 1080 one.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"

using tembra::test::editor::EditorFixture;
using tembra::test::editor::itemIds;

using tembra::test::window::HostWindow;
using tembra::test::window::runLoopUntil;

using EditorWindow = EditorFixture;

TEST_F(EditorWindow, OpensFittedToASmallScreenAndClosesCleanly)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(display->userArea.getWidth(), 1440);
    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();

    auto& e = open();
    // 1600 x 1000 does not fit 1440 x 900 less the window's allowance: the
    // editor takes the fit scale.
    EXPECT_FLOAT_EQ(e.getAppliedScale(), 0.868f);
    EXPECT_EQ(e.getWidth(), 1389);
    EXPECT_EQ(e.getHeight(), 868);
    auto* chooser = dynamic_cast<juce::ComboBox*>(find("chrome.scale"));
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->getSelectedId(), 100);
    EXPECT_DOUBLE_EQ(static_cast<double>(uiState().getProperty("uiScale")), 1.0) << "the stored choice stays 1.0";

    {
        HostWindow window;
        showInWindow(window, e);
        EXPECT_TRUE(e.isShowing());
        e.applyUiScale(0.75f);
        EXPECT_EQ(window.getContentComponent()->getWidth(), 1200);
        runLoopUntil([] { return false; });
        window.clearContentComponent();
    }
    close();
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), windowsBefore);
}

using EditorScaleWindow = EditorFixture;

TEST_F(EditorScaleWindow, On1440By900ScreenOnly75FitsAndTheEditorTakesTheFitScale)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(display->userArea.getWidth(), 1440);
    auto& e = open();
    // Not in a window yet: 16 x 32 for the window around it leaves 1424 x 868.
    EXPECT_EQ(e.availableUiArea(false), juce::Rectangle<int>(0, 0, 1424, 868));
    auto* chooser = dynamic_cast<juce::ComboBox*>(find("chrome.scale"));
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(itemIds(*chooser), juce::Array<int>({ 1, 100 }));
    EXPECT_EQ(chooser->getSelectedId(), 100);
    EXPECT_EQ(chooser->getText(), "FIT 87%");
    EXPECT_EQ(e.getWidth(), 1389);
    EXPECT_EQ(e.getHeight(), 868);
}

TEST_F(EditorScaleWindow, On1920By1080ScreenThreeOptionsFitAndFitReads105Percent)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(display->userArea.getWidth(), 1920);
    auto& e = open();
    EXPECT_EQ(e.availableUiArea(false), juce::Rectangle<int>(0, 0, 1904, 1048));
    auto* chooser = dynamic_cast<juce::ComboBox*>(find("chrome.scale"));
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(itemIds(*chooser), juce::Array<int>({ 1, 2, 3, 100 }));
    EXPECT_EQ(chooser->getSelectedId(), 3);
    EXPECT_EQ(e.getWidth(), 1600);

    e.setUiFitToScreen();
    EXPECT_EQ(chooser->getText(), "FIT 105%");
    EXPECT_EQ(e.getWidth(), 1677);
    EXPECT_EQ(e.getHeight(), 1048);

    // In a window the fit check takes the real frame into account and the
    // editor still fits the screen.
    {
        HostWindow window;
        showInWindow(window, e);
        ASSERT_TRUE(e.isShowing());
        clock.advance(500.0);
        e.timerCallback();
        EXPECT_LE(window.getHeight(), 1080);
        EXPECT_LE(window.getWidth(), 1920);
        EXPECT_EQ(chooser->getSelectedId(), 100);
        window.clearContentComponent();
    }
    close();
}
