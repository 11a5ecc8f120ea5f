// The comb design pop-over of filter 3 opened from the editor in a real
// window (Xvfb): it shows above the editor at its size, a screenshot of the
// screen is saved for review, and its close button closes it.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/PopOverClose.h"
#include "tests/window/WindowTestKit.h"
#include "ui/filters/FilterDesignPanels.h"
#include "ui/foundation/PopOverHost.h"

#include <optional>

using tembra::test::editor::EditorFixture;
using tembra::test::editor::findById;
using tembra::test::window::expectShowsAtSizeAndCloses;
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
    auto* panel = findById(*box, "filter.comb.design");
    ASSERT_NE(panel, nullptr);
    auto* close = dynamic_cast<juce::Button*>(findById(*panel, "filter.comb.close"));
    ASSERT_NE(close, nullptr);
    expectShowsAtSizeAndCloses(*panel, *box, 620, 264, "filter_comb_design_window.png", *close);

    shown.reset();
    runLoopUntil([] { return false; });
}
