// The PRESET GENERATOR page in a real editor window (Xvfb): generating with
// a fixed seed, selecting a variation with a real button click through the
// message loop, the page's answer (card, artwork, SAVE PATCH, status) and a
// screenshot of the screen saved for review.
#include "tests/support/ScratchUserDataFolder.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/presets/Tembra3PresetGeneratorPanel.h"
#include "tests/support/TestPaths.h"

using tembra::test::window::HostWindow;
using tembra::test::window::runLoopUntil;

namespace
{
struct OwnUserData
{
    tembra::test::ScratchUserDataFolder scratch;
};
} // namespace

class PresetGeneratorWindow : private OwnUserData, public tembra::test::editor::EditorFixture
{
};

TEST_F(PresetGeneratorWindow, ClickingAVariationSelectsItAndShowsItsShape)
{
    auto& e = open();
    e.setHeadlessShowing(false);
    HostWindow window;
    ASSERT_TRUE(tembra::test::window::showInWindow(window, e));

    click("preset.init");
    click("preset.browse");
    click("preset.generator.open");
    auto& page = e.getPresetGenerator();
    runLoopUntil([&] { return page.isShowing(); });
    ASSERT_TRUE(page.isShowing());
    page.seed.setText("20261215", false);
    page.generateButton.triggerClick();
    runLoopUntil([&] { return page.hasGeneratedResults(); });
    ASSERT_TRUE(page.hasGeneratedResults());

    page.results[1].triggerClick();
    runLoopUntil([&] { return page.getSelectedVariation() == 1; });
    EXPECT_EQ(page.getSelectedVariation(), 1);
    EXPECT_TRUE(page.results[1].getToggleState());
    EXPECT_FALSE(page.results[0].getToggleState());
    EXPECT_TRUE(page.save.isEnabled());
    EXPECT_TRUE(page.artwork.hasPatchShown());
    EXPECT_EQ(page.status.getText(), "Audition unavailable while playing or with audio inactive.")
        << "no audio runs in this test";

    // The artwork drifts while the window shows it.
    const float phase = page.artwork.getMotionPhase();
    runLoopUntil([&] {
        clock.advance(64.0); // the fixture's clock moves only when told
        return page.artwork.getMotionPhase() > phase;
    });
    EXPECT_GT(page.artwork.getMotionPhase(), phase);

    const auto shot = tembra::screengrab::captureScreen();
    EXPECT_FALSE(shot.isNull());
    const juce::File file = juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("preset_generator_window.png");
    EXPECT_TRUE(tembra::screengrab::savePng(shot, file)) << file.getFullPathName();

    page.close.triggerClick();
    runLoopUntil([&] { return !e.getPresetBrowser().isVisible(); });
    EXPECT_FALSE(e.getPresetBrowser().isVisible());
    EXPECT_FALSE(page.isVisible());
    window.clearContentComponent();
    runLoopUntil([] { return false; });
}
