// The two flow tiles outside the 24 page tiles: the OUTPUT / FINISH page's
// signal-flow tile and the FX page's SIGNAL FLOW pop-over, on a real editor.
#include "tests/ui/editor/EditorTestKit.h"

#include "ui/fx/FxPageShell.h"
#include "ui/tiles/Tembra3ModuleVisual.h"

using tembra::test::editor::EditorFixture;
using Kind = Tembra3ModuleVisual::Kind;

class FlowTilePlaces : public EditorFixture
{
};

TEST_F(FlowTilePlaces, TheOutputPageShowsAFlowTileBelowItsControls)
{
    auto& e = open();
    e.showEditorPage(static_cast<int>(Tembra3AudioProcessorEditor::Tab::output));
    // The cast gives null for a missing component as well as for one of another type, so the
    // assertion covers both.
    auto* tile = dynamic_cast<Tembra3ModuleVisual*>(find("output.signalFlow"));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->getKind(), Kind::flow);
    EXPECT_EQ(tile->getBounds(), juce::Rectangle<int>(20, 749, 1560, 156));
    ASSERT_NE(tile->getParentComponent(), nullptr);
    EXPECT_EQ(tile->getParentComponent()->getComponentID(), "output.page");

    // Refreshed by the editor's visual pass while the page shows.
    e.setHeadlessShowing(true);
    // The work count is compared with its earlier value because showing the page may already have
    // added to it.
    const int before = tile->getRefreshWork();
    // Time is moved by hand and the timer callback called directly, so the pass does not depend on
    // real waiting.
    clock.advance(200.0);
    e.timerCallback();
    EXPECT_GT(tile->getRefreshWork(), before);
}

TEST_F(FlowTilePlaces, SignalFlowOpensTheRackDiagramInAPopOverAndClosesIt)
{
    auto& e = open();
    processor->addFxEffect(36, 0);
    processor->addFxEffect(14, 0);
    e.showEditorPage(static_cast<int>(Tembra3AudioProcessorEditor::Tab::fx));
    auto& shell = *e.getFxPageShell();
    // Brings the page's controls in line with the two effects just added before looking for the
    // button.
    shell.updateFxRackUi();
    ASSERT_TRUE(visible("fx.signalFlow"));

    click("fx.signalFlow");
    // Fetched after the click, while the pop-over is open, and asserted before its size and kind
    // are read.
    auto* diagram = shell.signalFlowDiagram();
    ASSERT_NE(diagram, nullptr);
    EXPECT_EQ(diagram->getComponentID(), "fx.signalFlow.diagram");
    EXPECT_EQ(diagram->getKind(), Kind::fxFlow);
    EXPECT_EQ(diagram->getWidth(), 930);
    EXPECT_EQ(diagram->getHeight(), 270);
    auto* button = dynamic_cast<juce::Button*>(find("fx.signalFlow"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->getToggleState());
    // A refresh sets the button's toggle again, so it must take the open pop-over into account or
    // the button would go dark.
    shell.updateFxRackUi();
    EXPECT_TRUE(button->getToggleState()) << "each refresh shows whether the pop-over is open";

    e.setHeadlessShowing(true);
    const int before = diagram->getRefreshWork();
    clock.advance(200.0);
    e.timerCallback();
    EXPECT_GT(diagram->getRefreshWork(), before) << "the visual pass refreshes the open diagram";

    // The same button closes the pop-over. The result is read from its toggle, not through the
    // diagram pointer taken while it was open.
    click("fx.signalFlow");
    EXPECT_FALSE(button->getToggleState());
}
