// The comb design pop-over of filter 3 opened from the editor in a real
// window (Xvfb): it shows above the editor at its size, a screenshot of the
// screen is saved for review, and its close button closes it.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"

#include <optional>
#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/filters/FilterDesignPanels.h"
#include "ui/foundation/PopOverHost.h"

using tembra::test::editor::EditorFixture;
using tembra::test::editor::findById;

using tembra::test::window::ShownInHostWindow;
using tembra::test::window::runLoopUntil;

using FilterDesignPopOverWindow = EditorFixture;

TEST_F(FilterDesignPopOverWindow, OpensAboveTheEditorAndClosesFromItsButton)
{
    auto& e = open();
    std::optional<ShownInHostWindow> shown(std::in_place, e);
    ASSERT_TRUE(e.isShowing());

    auto* anchor = find("chrome.scale");
    ASSERT_NE(anchor, nullptr);
    auto* box = tembra::ui::inspector::open(*anchor, std::make_unique<Tembra3SpectrumCombPanel>(*processor, 2));
    ASSERT_NE(box, nullptr);
    juce::Component::SafePointer<juce::Component> boxAlive(box);
    auto* panel = findById(*box, "filter.comb.design");
    ASSERT_NE(panel, nullptr);
    runLoopUntil([&] { return panel->isShowing(); });
    EXPECT_TRUE(panel->isShowing());
    EXPECT_EQ(panel->getWidth(), 620);
    EXPECT_EQ(panel->getHeight(), 264);
    runLoopUntil([] { return false; });

    const auto shot = tembra::screengrab::captureScreen();
    EXPECT_FALSE(shot.isNull());
    const juce::File file = juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("filter_comb_design_window.png");
    EXPECT_TRUE(tembra::screengrab::savePng(shot, file)) << file.getFullPathName();

    auto* close = dynamic_cast<juce::Button*>(findById(*panel, "filter.comb.close"));
    ASSERT_NE(close, nullptr);
    close->triggerClick();
    runLoopUntil([&] { return boxAlive == nullptr || !boxAlive->isVisible(); });
    EXPECT_TRUE(boxAlive == nullptr || !boxAlive->isVisible());

    shown.reset();
    runLoopUntil([] { return false; });
}
