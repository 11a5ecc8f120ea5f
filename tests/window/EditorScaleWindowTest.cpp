// The scale chooser and editor size on real X screens (Xvfb): what the
// usable area allows once the window allowance is taken off, and fit to
// screen. Runs once on a 1440 x 900 screen and once on a 1920 x 1080 one.
#include "tests/ui/editor/EditorTestKit.h"

using tembra::test::editor::EditorFixture;

namespace
{
juce::Array<int> itemIds(const juce::ComboBox& combo)
{
    juce::Array<int> ids;
    for (int item = 0; item < combo.getNumItems(); ++item)
        ids.add(combo.getItemId(item));
    return ids;
}

class HostWindow : public juce::DocumentWindow
{
public:
    HostWindow() : juce::DocumentWindow("Tembra3", juce::Colours::black, juce::DocumentWindow::closeButton) {}
    void closeButtonPressed() override {}
};
} // namespace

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
        window.setUsingNativeTitleBar(true);
        window.setContentNonOwned(&e, true);
        window.setTopLeftPosition(0, 0);
        window.setVisible(true);
        for (int turn = 0; turn < 50 && !e.isShowing(); ++turn)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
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
