// The FX RACK page in a real window (Xvfb), driven by mouse events through the
// window's peer as a user's pointer would: a press that moves under 6 units
// selects its row, a drag of the first row onto the lower half of the third
// moves it to the end of the chain; the view buttons switch the type editor
// between MAIN and DETAIL. Screenshots of the page are saved.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/PeerPointer.h"
#include "tests/window/WindowTestKit.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "engine/effects/FxDetailControls.h"
#include "ui/fx/FxPageShell.h"
#include "ui/fx/FxPerformancePanel.h"
#include "tests/support/TestPaths.h"

using tembra::test::editor::EditorFixture;
using tembra::test::window::HostWindow;
using tembra::test::window::runLoopUntil;
using Tab = Tembra3AudioProcessorEditor::Tab;

namespace
{
class FxPageWindow : public EditorFixture
{
protected:
    std::vector<int> rackOrder()
    {
        std::vector<int> order;
        for (int i = 0; i < processor->getActiveFxSlotCount(); ++i)
            order.push_back(processor->getActiveFxSlotAtIndex(i));
        return order;
    }
};
} // namespace

TEST_F(FxPageWindow, PressesClickAndDragsReorderTheChain)
{
    auto& e = open();
    for (int type : { 15, 14, 19 })
        processor->addFxEffect(type, 0);
    HostWindow window;
    showInWindow(window, e);
    ASSERT_TRUE(e.isShowing());
    e.showEditorPage(static_cast<int>(Tab::fx));
    auto& shell = *e.getFxPageShell();
    shell.updateFxRackUi();
    e.resized();
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    // The window's focus first: the X server reports it in its own time, and
    // a focus change between a press and its release makes the row re-read
    // the real pointer (elsewhere on this screen) and drop the click.
    window.toFront(true);
    runLoopUntil([&] { return peer->isFocused(); });
    for (int turn = 0; turn < 10; ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);

    const auto start = rackOrder();
    auto& rows = e.getTabPageControls().fx.rows;
    auto& second = rows[static_cast<size_t>(start[1])].row;
    runLoopUntil([&] { return second.isShowing(); });
    ASSERT_TRUE(second.isShowing());

    // A press that moves 4 units is a click: it selects the row.
    tembra::test::window::peerPointer(*peer, second, { 150.0f, 20.0f }, false);
    tembra::test::window::peerPointer(*peer, second, { 150.0f, 20.0f }, true);
    tembra::test::window::peerPointer(*peer, second, { 154.0f, 20.0f }, true);
    tembra::test::window::peerPointer(*peer, second, { 154.0f, 20.0f }, false);
    EXPECT_EQ(shell.selectedSlot(), start[1]);
    EXPECT_EQ(rackOrder(), start);

    // The first row dragged onto the lower half of the third goes after it.
    auto& first = rows[static_cast<size_t>(start[0])].row;
    auto& third = rows[static_cast<size_t>(start[2])].row;
    tembra::test::window::peerPointer(*peer, first, { 150.0f, 20.0f }, false);
    tembra::test::window::peerPointer(*peer, first, { 150.0f, 20.0f }, true);
    for (float y = 24.0f; y < 30.0f; y += 2.0f)
        tembra::test::window::peerPointer(*peer, first, { 150.0f, y }, true);
    EXPECT_TRUE(first.isDragging());
    for (float y = 10.0f; y <= 40.0f; y += 10.0f)
        tembra::test::window::peerPointer(*peer, third, { 150.0f, y }, true);
    EXPECT_TRUE(third.isDropHighlighted());
    EXPECT_TRUE(third.isDropAfter());
    tembra::test::window::peerPointer(*peer, third, { 150.0f, 40.0f }, false);
    runLoopUntil([&] { return rackOrder() != start; });
    EXPECT_EQ(rackOrder(), (std::vector<int> { start[1], start[2], start[0] }));
    EXPECT_EQ(shell.statusLineText(), "FX ORDER UPDATED");
    runLoopUntil([] { return false; });

    const auto shot = tembra::screengrab::captureScreen();
    EXPECT_FALSE(shot.isNull());
    const juce::File file = juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("fx_page_window.png");
    EXPECT_TRUE(tembra::screengrab::savePng(shot, file)) << file.getFullPathName();

    window.clearContentComponent();
    runLoopUntil([] { return false; });
}

TEST_F(FxPageWindow, TheViewButtonsSwitchTheTypeEditor)
{
    auto& e = open();
    processor->addFxEffect(15, 0);
    const int space = processor->addFxEffect(14, 0);
    HostWindow window;
    showInWindow(window, e);
    e.showEditorPage(static_cast<int>(Tab::fx));
    auto& shell = *e.getFxPageShell();
    shell.selectFxSlot(space);
    auto& fx = e.getTabPageControls().fx;
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    runLoopUntil([&] { return fx.detailView.isShowing(); });
    ASSERT_TRUE(fx.detailView.isShowing());

    const juce::Point<float> middle { 20.0f, 12.0f };
    tembra::test::window::peerPointer(*peer, fx.detailView, middle, false);
    tembra::test::window::peerPointer(*peer, fx.detailView, middle, true);
    tembra::test::window::peerPointer(*peer, fx.detailView, middle, false);
    EXPECT_TRUE(fx.showDetail);
    EXPECT_TRUE(fx.knobs[15].knob.isShowing());
    EXPECT_EQ(fx.knobs[0].caption.getText(), juce::String(tembra::expandedFxDetailSpec(14).controls[0].label));
    runLoopUntil([] { return false; });

    const auto shot = tembra::screengrab::captureScreen();
    EXPECT_FALSE(shot.isNull());
    const juce::File file = juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("fx_type_editor_window.png");
    EXPECT_TRUE(tembra::screengrab::savePng(shot, file)) << file.getFullPathName();

    tembra::test::window::peerPointer(*peer, fx.mainView, middle, false);
    tembra::test::window::peerPointer(*peer, fx.mainView, middle, true);
    tembra::test::window::peerPointer(*peer, fx.mainView, middle, false);
    EXPECT_FALSE(fx.showDetail);
    EXPECT_EQ(fx.knobs[8].caption.getText(), "HIGH CUT");
    window.clearContentComponent();
    runLoopUntil([] { return false; });
}

TEST_F(FxPageWindow, AnEqBandIsDraggedInThePerformancePanel)
{
    auto& e = open();
    const int slot = processor->addFxEffect(26, 0);
    HostWindow window;
    showInWindow(window, e);
    e.showEditorPage(static_cast<int>(Tab::fx));
    auto& shell = *e.getFxPageShell();
    shell.selectFxSlot(slot);
    auto* panel = shell.performancePanel();
    ASSERT_NE(panel, nullptr);
    runLoopUntil([&] { return panel->isShowing(); });
    ASSERT_TRUE(panel->isShowing());
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);

    const auto handle = panel->bandPoint(0);
    tembra::test::window::peerPointer(*peer, *panel, handle, false);
    tembra::test::window::peerPointer(*peer, *panel, handle, true);
    EXPECT_EQ(panel->getDragBand(), 0);
    tembra::test::window::peerPointer(*peer, *panel, { handle.x + 40.0f, handle.y - 30.0f }, true);
    tembra::test::window::peerPointer(*peer, *panel, { handle.x + 40.0f, handle.y - 30.0f }, false);
    EXPECT_EQ(panel->getDragBand(), -1);
    const auto* gain = processor->getParameterState().getRawParameterValue("fxSlot" + juce::String(slot + 1) + "ParamEQP2");
    EXPECT_GT(gain->load(), 1.0f) << "dragged upwards: a boost";
    runLoopUntil([] { return false; });

    const auto shot = tembra::screengrab::captureScreen();
    EXPECT_FALSE(shot.isNull());
    const juce::File file = juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("fx_performance_eq_window.png");
    EXPECT_TRUE(tembra::screengrab::savePng(shot, file)) << file.getFullPathName();

    window.clearContentComponent();
    runLoopUntil([] { return false; });
}
