// The flow and warp tiles in a real window (Xvfb): the FX page's SIGNAL FLOW
// pop-over opens over the page with the rack's diagram and closes on a second
// click; screenshots of the pop-over and of the ROUTING, CHARACTER and OUTPUT
// pages are saved.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/SaveScreen.h"
#include "tests/window/WindowTestKit.h"
#include "ui/fx/FxPageShell.h"

using tembra::test::editor::EditorFixture;
using tembra::test::window::HostWindow;
using tembra::test::window::runLoopUntil;
using tembra::test::window::saveScreen;
using Tab = Tembra3AudioProcessorEditor::Tab;

class FlowTilesWindow : public EditorFixture
{
};

TEST_F(FlowTilesWindow, SignalFlowPopOverAndTheFlowAndWarpPages)
{
    auto& e = open();
    for (int type : { 36, 14, 19 })
        processor->addFxEffect(type, 0);
    processor->setParameterActualValueOnMessageThread("osc2WarpMode", 1.0f);
    processor->setParameterActualValueOnMessageThread("osc2WarpAmount", 70.0f);
    processor->setParameterActualValueOnMessageThread("unisonVoices", 6.0f);
    processor->setParameterActualValueOnMessageThread("detuneCents", 20.0f);
    HostWindow window;
    showInWindow(window, e);
    ASSERT_TRUE(e.isShowing());

    e.showEditorPage(static_cast<int>(Tab::fx));
    auto& shell = *e.getFxPageShell();
    shell.updateFxRackUi();
    e.resized();
    click("fx.signalFlow");
    auto* diagram = shell.signalFlowDiagram();
    ASSERT_NE(diagram, nullptr);
    runLoopUntil([&] { return diagram->isShowing(); });
    EXPECT_TRUE(diagram->isShowing());
    runLoopUntil([] { return false; });
    saveScreen("fx_signal_flow_popover_window.png");
    click("fx.signalFlow");
    runLoopUntil([&] { return shell.signalFlowDiagram() == nullptr; });
    EXPECT_EQ(shell.signalFlowDiagram(), nullptr) << "a second click closes the pop-over";

    for (const auto& [tab, name] : { std::pair { Tab::routing, "routing_page_window.png" },
             std::pair { Tab::character, "character_page_window.png" },
             std::pair { Tab::output, "output_page_window.png" } })
    {
        e.showEditorPage(static_cast<int>(tab));
        e.resized();
        runLoopUntil([] { return false; });
        saveScreen(name);
    }

    window.clearContentComponent();
    runLoopUntil([] { return false; });
}
