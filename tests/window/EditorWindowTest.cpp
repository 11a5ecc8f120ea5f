// The editor in a real window on a 1440 x 900 X screen (Xvfb): a full-size
// canvas does not fit, so it opens scaled down to the screen and the scale
// chooser shows the fitted size; closing the window leaves no window behind.
#include "tests/ui/editor/EditorTestKit.h"

using tembra::test::editor::EditorFixture;

namespace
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
    for (int turn = 0; turn < 100 && !done(); ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}
} // namespace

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
