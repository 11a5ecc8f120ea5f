// The editor in a real window on a 1440 x 900 X screen (Xvfb): a full-size
// canvas does not fit, so it opens scaled down to the screen and the scale
// chooser shows the fitted size; closing the window leaves no window behind.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"

using tembra::test::editor::EditorFixture;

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
    // 1600 x 1000 does not fit 1440 x 900: the editor takes the fit scale.
    EXPECT_FLOAT_EQ(e.getAppliedScale(), 0.9f);
    EXPECT_EQ(e.getWidth(), 1440);
    EXPECT_EQ(e.getHeight(), 900);
    auto* chooser = dynamic_cast<juce::ComboBox*>(find("chrome.scale"));
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->getSelectedId(), 100);
    EXPECT_DOUBLE_EQ(static_cast<double>(uiState().getProperty("uiScale")), 1.0) << "the stored choice stays 1.0";

    {
        HostWindow window;
        window.setUsingNativeTitleBar(true);
        window.setContentNonOwned(&e, true);
        window.setTopLeftPosition(0, 0);
        window.setVisible(true);
        runLoopUntil([&] { return e.isShowing(); });
        EXPECT_TRUE(e.isShowing());
        e.applyUiScale(0.75f);
        EXPECT_EQ(window.getContentComponent()->getWidth(), 1200);
        runLoopUntil([] { return false; });
        window.clearContentComponent();
    }
    close();
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), windowsBefore);
}
