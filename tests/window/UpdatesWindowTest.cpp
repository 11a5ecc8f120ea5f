// The updates dialog opened from the header of an editor in a real window:
// a screenshot of the X screen shows the dialog's frame where the editor
// placed it (the picture is saved to the build folder to be looked at).
#include "tests/ui/editor/EditorTestKit.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "tests/support/TestPaths.h"

using tembra::test::editor::EditorFixture;

namespace
{
class ButtonlessHostWindow : public juce::DocumentWindow
{
public:
    ButtonlessHostWindow() : juce::DocumentWindow("Tembra3", juce::Colours::black, 0) {}
    void closeButtonPressed() override {}
};
} // namespace

using UpdatesWindow = EditorFixture;

TEST_F(UpdatesWindow, TheUpdatesDialogAppearsOnScreen)
{
    auto& e = open();
    e.applyUiScale(0.75f);
    ButtonlessHostWindow window;
    window.setUsingNativeTitleBar(false);
    window.setTitleBarHeight(0);
    window.setContentNonOwned(&e, true);
    window.setTopLeftPosition(0, 0);
    window.setVisible(true);
    for (int turn = 0; turn < 500 && !e.isShowing(); ++turn) // at most ten seconds
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    click("updates.open");

    // The dialog (canvas 460, 150, 680 x 590 at scale 0.75) is filled with the
    // skin's dialog colour inside its frame. The X server shows it when it gets
    // to it: look again until it does (a loaded machine takes longer).
    auto* panel = find("updates.panel");
    ASSERT_NE(panel, nullptr);
    const auto fill = e.getTembraLookAndFeel().getPalette().panelRaised;
    juce::Image screen;
    juce::Colour probe;
    auto distance = [&] {
        return std::abs(probe.getRed() - fill.getRed()) + std::abs(probe.getGreen() - fill.getGreen())
               + std::abs(probe.getBlue() - fill.getBlue());
    };
    for (int look = 0; look < 50; ++look)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        screen = tembra::screengrab::captureScreen();
        ASSERT_TRUE(screen.isValid());
        const auto onScreen = panel->getScreenBounds();
        probe = screen.getPixelAt(onScreen.getX() + 8, onScreen.getBottom() - 30);
        if (distance() <= 12)
            break;
    }
    tembra::screengrab::savePng(screen, juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("updates_window.png"));
    EXPECT_LE(distance(), 12) << probe.toDisplayString(false).toStdString();
    window.clearContentComponent();
    close();
}
