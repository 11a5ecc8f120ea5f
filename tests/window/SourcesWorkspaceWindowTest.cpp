// The SOURCES workspace in a real window (Xvfb): the source rack on the
// first visit, the oscillator lab's FM view from the sources bar and its
// engine view from SYNTH's ENGINES / FM; a screenshot of each.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/SaveScreen.h"
#include "tests/window/WindowTestKit.h"
#include "ui/shell/NavigationBars.h"
#include "ui/sources/Tembra3OscillatorLabPanel.h"
#include "ui/sources/Tembra3SourceArchitecturePanel.h"

using tembra::test::editor::EditorFixture;
using tembra::test::window::HostWindow;
using tembra::test::window::runLoopUntil;
using tembra::test::window::saveScreen;
using Tab = Tembra3AudioProcessorEditor::Tab;

class SourcesWorkspaceWindow : public EditorFixture
{
};

TEST_F(SourcesWorkspaceWindow, RackFmAndEngineViews)
{
    auto& e = open();
    processor->setParameterActualValueOnMessageThread(processor->getOscillatorSourceParameterId(1, "Drift"), 8.0f);
    HostWindow window;
    showInWindow(window, e);
    ASSERT_TRUE(e.isShowing());

    e.showEditorPage(static_cast<int>(Tab::character));
    runLoopUntil([&] { return e.getSourcePanel()->isShowing(); });
    EXPECT_TRUE(e.getSourcePanel()->isShowing());
    runLoopUntil([] { return false; });
    saveScreen("sources_rack_window.png");

    e.showSourceWorkspace(static_cast<int>(tembra::ui::SourceView::fm), false);
    runLoopUntil([&] { return e.getOscillatorLab()->isShowing(); });
    EXPECT_TRUE(e.getOscillatorLab()->isFmMode());
    runLoopUntil([] { return false; });
    saveScreen("sources_fm_window.png");

    e.showEditorPage(static_cast<int>(Tab::synth));
    click("synth.sourceEngines");
    runLoopUntil([&] { return e.getOscillatorLab()->isShowing() && !e.getOscillatorLab()->isFmMode(); });
    EXPECT_FALSE(e.getOscillatorLab()->isFmMode());
    runLoopUntil([] { return false; });
    saveScreen("sources_engines_window.png");

    window.clearContentComponent();
    runLoopUntil([] { return false; });
}
