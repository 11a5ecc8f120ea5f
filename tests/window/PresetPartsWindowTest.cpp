// The preset toolbar's status line, the preset artwork and the type filter's
// pop-over in a real editor window (Xvfb): the artwork animates only while
// the browser drawer shows, the pop-over opens once above the editor, and a
// screenshot of the screen is saved for review.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/presets/Tembra3BrowserTypeFilter.h"
#include "ui/presets/Tembra3PresetArtwork.h"

using tembra::test::window::HostWindow;
using tembra::test::window::runLoopUntil;

using PresetPartsWindow = tembra::test::editor::EditorFixture;

TEST_F(PresetPartsWindow, ArtworkAnimatesWhileTheBrowserShowsAndTheFilterOpensOnce)
{
    auto& e = open();
    e.setHeadlessShowing(false);
    HostWindow window;
    ASSERT_TRUE(tembra::test::window::showInWindow(window, e));

    click("preset.init");
    auto* drawer = find("preset.browser.drawer");
    ASSERT_NE(drawer, nullptr);
    Tembra3PresetArtwork artwork(Tembra3PresetArtwork::Kind::preset);
    Tembra3BrowserTypeFilter filter;
    drawer->addAndMakeVisible(artwork);
    drawer->addAndMakeVisible(filter);
    artwork.setBounds(20, 20, 446, 90);
    filter.setBounds(20, 130, 135, 33);
    artwork.setArtwork(true, "Factory", "Sequence", Tembra3PresetArtwork::glyphFor("Sequence"));
    filter.setAvailableTypes({ "Bass", "Lead", "Pad", "Keys", "Pluck", "Sequence" });

    click("preset.browse");
    runLoopUntil([&] { return artwork.isAnimating(); });
    EXPECT_TRUE(artwork.isAnimating());
    const double phase = artwork.getPhase();
    runLoopUntil([&] { return artwork.getPhase() > phase + 0.1; });
    EXPECT_GT(artwork.getPhase(), phase);

    filter.showPopup();
    filter.showPopup();
    EXPECT_EQ(e.getInspectorHost().openCount(), 1u);
    ASSERT_NE(filter.getPanel(), nullptr);
    runLoopUntil([&] { return filter.getPanel()->isShowing(); });
    filter.getPanel()->typeToggles[2]->triggerClick();
    e.showActionStatus("Enter a preset name first.", true);
    runLoopUntil([] { return false; });

    const auto shot = tembra::screengrab::captureScreen();
    EXPECT_FALSE(shot.isNull());
    const juce::File file = juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("preset_parts_window.png");
    EXPECT_TRUE(tembra::screengrab::savePng(shot, file)) << file.getFullPathName();
    EXPECT_EQ(filter.getText(), "Lead");

    filter.getPanel()->done.triggerClick();
    runLoopUntil([&] { return !filter.isPopupOpen(); });
    click("preset.browse"); // closes the browser
    runLoopUntil([&] { return !artwork.isAnimating(); });
    EXPECT_FALSE(artwork.isAnimating());

    drawer->removeChildComponent(&artwork);
    drawer->removeChildComponent(&filter);
    window.clearContentComponent();
    runLoopUntil([] { return false; });
}
