// The preset browser drawer in a real editor window (Xvfb): its artwork
// animates only while the drawer shows, its type filter's pop-over opens
// once above the editor and filters the list at once, and screenshots of the
// screen are saved for review.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/foundation/PopOverHost.h"
#include "tests/support/TestPaths.h"

using tembra::test::window::HostWindow;
using tembra::test::window::runLoopUntil;

using PresetPartsWindow = tembra::test::editor::EditorFixture;

TEST_F(PresetPartsWindow, ArtworkAnimatesWhileTheBrowserShowsAndTheFilterOpensOnce)
{
    auto& e = open();
    // The real window is attached before the first click, since everything below relies on
    // components showing in it and on the screen capture having something to capture.
    e.setHeadlessShowing(false);
    HostWindow window;
    ASSERT_TRUE(tembra::test::window::showInWindow(window, e));

    click("preset.init");
    auto& drawer = e.getPresetBrowser();
    auto& artwork = drawer.artwork;
    auto& filter = drawer.type;

    click("preset.browse");
    ASSERT_TRUE(drawer.isShowing());
    runLoopUntil([&] { return artwork.isAnimating(); });
    EXPECT_TRUE(artwork.isAnimating());
    const double phase = artwork.getPhase();
    // The wait asks for more than 0.1 of drift but the check below accepts any advance. Starting
    // at 0.40, a slow run that times out at 0.45 still passes, and a frozen artwork fails.
    runLoopUntil([&] { return artwork.getPhase() > phase + 0.1; });
    EXPECT_GT(artwork.getPhase(), phase);

    // The drawer's screenshot: expanded, a row selected, details filled.
    runLoopUntil([] { return false; });
    const auto drawerShot = tembra::screengrab::captureScreen();
    EXPECT_FALSE(drawerShot.isNull());
    const juce::File drawerFile = juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("preset_browser_window.png");
    EXPECT_TRUE(tembra::screengrab::savePng(drawerShot, drawerFile)) << drawerFile.getFullPathName();
    EXPECT_GE(drawer.list.getSelectedRow(), 0);

    filter.showPopup();
    // The second call must not stack another pop-over, so the count below stays at 1.
    filter.showPopup();
    EXPECT_EQ(e.getInspectorHost().openCount(), 1u);
    ASSERT_NE(filter.getPanel(), nullptr);
    runLoopUntil([&] { return filter.getPanel()->isShowing(); });
    // Index 1 is read next, so at least two toggles have to exist.
    ASSERT_GE(filter.getPanel()->typeToggles.size(), 2);
    const auto chosen = filter.getPanel()->typeToggles[1]->getButtonText();
    filter.getPanel()->typeToggles[1]->triggerClick();
    e.showActionStatus("Enter a preset name first.", true);
    // triggerClick only posts a message; the filter text can change once the loop runs, so it is
    // waited for here. The label was read before the click to have a value to compare with.
    runLoopUntil([&] { return filter.getText() == chosen; });

    const auto shot = tembra::screengrab::captureScreen();
    EXPECT_FALSE(shot.isNull());
    const juce::File file = juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("preset_parts_window.png");
    EXPECT_TRUE(tembra::screengrab::savePng(shot, file)) << file.getFullPathName();
    EXPECT_EQ(filter.getText(), chosen);
    // An empty list passes too: the loop proves only that no row of another type is left.
    for (const auto& row : drawer.listModel.rows)
        EXPECT_EQ(row.type, chosen) << "the list follows the type filter at once";

    filter.getPanel()->done.triggerClick();
    runLoopUntil([&] { return !filter.isPopupOpen(); });
    click("preset.browse"); // closes the browser
    runLoopUntil([&] { return !artwork.isAnimating(); });
    EXPECT_FALSE(artwork.isAnimating());

    // The window is local while the editor belongs to the fixture, so the editor is taken out
    // before the window is destroyed.
    window.clearContentComponent();
    runLoopUntil([] { return false; });
}
