// The PERFORMANCE / OPTIONS and HELP / DIAGNOSTICS dialogs in a real window
// on the X screen (Xvfb): both show, paint their panel where they stand, and
// a screenshot of the screen is saved for review.
#include "plugin/processor/PluginProcessor.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/dialogs/Tembra3DiagnosticsPanel.h"
#include "ui/dialogs/Tembra3PerformanceOptionsPanel.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

namespace
{
class DialogWindow : public juce::DocumentWindow
{
public:
    DialogWindow() : juce::DocumentWindow("Tembra3", juce::Colours::black, 0) {}
    void closeButtonPressed() override {}
};
} // namespace

TEST(OptionsDialogWindow, BothDialogsShowOnTheScreen)
{
    Tembra3AudioProcessor processor;
    Tembra3LookAndFeel lookAndFeel;
    juce::Component content;
    content.setLookAndFeel(&lookAndFeel);
    content.setSize(1400, 480);
    Tembra3PerformanceOptionsPanel options(processor);
    Tembra3DiagnosticsPanel diagnostics(processor);
    options.setBounds(10, 10, 690, 435);
    diagnostics.setBounds(720, 10, 660, 450);
    content.addAndMakeVisible(options);
    content.addAndMakeVisible(diagnostics);

    juce::Image screen;
    {
        DialogWindow window;
        window.setUsingNativeTitleBar(false);
        window.setTitleBarHeight(0);
        window.setContentNonOwned(&content, true);
        window.setTopLeftPosition(0, 0);
        window.setVisible(true);
        for (int turn = 0; turn < 500 && !(options.isShowing() && diagnostics.isShowing()); ++turn) // at most ten seconds
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        EXPECT_TRUE(options.isShowing());
        EXPECT_TRUE(diagnostics.isShowing());
        for (int turn = 0; turn < 10; ++turn) // let the window paint
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        screen = tembra::screengrab::captureScreen();
        window.clearContentComponent();
    }
    content.setLookAndFeel(nullptr);

    ASSERT_TRUE(screen.isValid());
    const auto file = juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("options-dialogs-screen.png");
    ASSERT_TRUE(tembra::screengrab::savePng(screen, file));

    // Inside each panel, away from text: the skin's panel colour.
    const auto panel = lookAndFeel.getPalette().panelRaised;
    const auto origin = screen.getBounds().getTopLeft();
    for (const auto point : { juce::Point<int>(10 + 600, 10 + 110), juce::Point<int>(720 + 600, 10 + 300) })
    {
        const auto pixel = screen.getPixelAt(origin.x + point.x, origin.y + point.y);
        EXPECT_LE(std::abs(pixel.getRed() - panel.getRed()) + std::abs(pixel.getGreen() - panel.getGreen())
                      + std::abs(pixel.getBlue() - panel.getBlue()),
                  12)
            << point.toString() << " " << pixel.toDisplayString(false).toStdString();
    }
}
