// The arcade game inside the real editor: the logo menu's item switches to
// HOME and opens the game paused over the Ruvoro Vovo graph; the VECTOR / SCENES
// workspace keeps it shut; closing keeps the run for the next opening.
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/home/Tembra3Dashboard.h"

using tembra::test::editor::EditorFixture;
using Tab = Tembra3AudioProcessorEditor::Tab;

// Opens the editor first, because the game belongs to its dashboard, and then replaces the game's
// audio start with one that returns false, so starting a run here does not go through the real
// one.
class GameEntry : public EditorFixture
{
protected:
    void SetUp() override
    {
        open();
        game().startAudio = [] { return false; };
    }
    Tembra3ViduduVozorPanel& game() { return editor->getDashboard().getViduduVozor(); }
};

TEST_F(GameEntry, TheLogoMenuItemOpensTheGameOverHome)
{
    auto* logo = dynamic_cast<juce::Button*>(find("chrome.logo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_TRUE(logo->onClick != nullptr);
    EXPECT_EQ(logo->getTooltip(), "Right-click the Tembra3 logo for a little break.");

    // Starting from the FX page makes both outcomes visible: result 0, which a popup menu gives
    // when dismissed, must stay there, and item 1 must move to HOME.
    editor->showEditorPage(static_cast<int>(Tab::fx));
    editor->logoMenuChosen(0); // dismissed
    EXPECT_FALSE(editor->isViduduVozorShowing());
    EXPECT_EQ(editor->getPageTabs().getCurrentTabIndex(), static_cast<int>(Tab::fx));

    editor->logoMenuChosen(1);
    EXPECT_EQ(editor->getPageTabs().getCurrentTabIndex(), static_cast<int>(Tab::home));
    ASSERT_TRUE(editor->isViduduVozorShowing());
    EXPECT_TRUE(visible("home.vector.break"));
    EXPECT_TRUE(visible("home.vector.break.court"));
    EXPECT_TRUE(game().isPaused());
    EXPECT_TRUE(game().isTimerRunning()) << "the frame drivers run while the game shows";
    auto& home = editor->getDashboard();
    // The graph of the Ruvoro Vovo box {457, 72, 686, 561}: below the
    // navigation bar, which lies over the page's top strip.
    EXPECT_EQ(game().getBounds(), juce::Rectangle<int>(481, 132, 638, 379));
    EXPECT_EQ(game().getBounds(), home.vectorGraphBounds());
    auto* navigation = find("nav.detail");
    ASSERT_NE(navigation, nullptr);
    // The bar and the game have different parents, so both areas are converted to the editor's
    // coordinates before they are compared.
    EXPECT_FALSE(editor->getLocalArea(navigation->getParentComponent(), navigation->getBounds())
                     .intersects(editor->getLocalArea(&home, game().getBounds())));
    EXPECT_EQ(home.getChildren().getLast(), &game()) << "in front of the page";
    EXPECT_EQ(game().getProperties()["paused"], juce::var(true));
    EXPECT_EQ(game().getProperties()["level"], juce::var(1));
}

TEST_F(GameEntry, TheScenesWorkspaceKeepsTheGameShut)
{
    editor->showVectorWorkspace(true);
    ASSERT_TRUE(editor->getDashboard().isVectorWorkspace());
    // Opening the game directly is refused in this workspace, without an error and without leaving
    // the workspace.
    editor->getDashboard().openViduduVozor();
    EXPECT_FALSE(editor->isViduduVozorShowing());
    // The logo menu goes to HOME first, which leaves the workspace.
    editor->logoMenuChosen(1);
    EXPECT_FALSE(editor->getDashboard().isVectorWorkspace());
    EXPECT_TRUE(editor->isViduduVozorShowing());
}

TEST_F(GameEntry, ClosingHidesTheGameAndReopeningContinuesTheRun)
{
    editor->logoMenuChosen(1);
    game().begin();
    // Runs 40 steps of 1/120 s, a third of a second of play. The count must be above zero, or the
    // comparison after reopening could not tell a kept run from a new one.
    for (int i = 0; i < 40; ++i)
        game().advance(1.0 / 120.0);
    const int frames = game().getReplayFrames();
    ASSERT_GT(frames, 0);
    click("home.vector.break.close");
    EXPECT_FALSE(editor->isViduduVozorShowing());
    EXPECT_FALSE(game().isTimerRunning());
    editor->showEditorPage(static_cast<int>(Tab::synth));
    editor->logoMenuChosen(1);
    EXPECT_TRUE(editor->isViduduVozorShowing());
    EXPECT_TRUE(game().isPaused());
    EXPECT_EQ(game().getReplayFrames(), frames);
    EXPECT_EQ(game().overlayText().first, "PAUSED");
}

TEST_F(GameEntry, TheEditorsVisualTimerIsHeldAt15HzWhileTheGameRuns)
{
    editor->timerCallback();
    const int normal = editor->getTimerInterval();
    // 1000 / 15 is 66 ms in integer arithmetic. The normal interval must be shorter, or the
    // slowdown could not be seen.
    ASSERT_LT(normal, 1000 / 15);
    editor->logoMenuChosen(1);
    editor->timerCallback();
    EXPECT_EQ(editor->getTimerInterval(), normal) << "paused: the normal rate";
    game().begin();
    // The interval is chosen inside the editor's timer callback, so each change of the game's
    // state needs one call before it shows.
    editor->timerCallback();
    EXPECT_EQ(editor->getTimerInterval(), 1000 / 15);
    click("home.vector.break.close");
    editor->timerCallback();
    EXPECT_EQ(editor->getTimerInterval(), normal);
}

TEST_F(GameEntry, LeavingHomeMidRunPausesTheGameAtItsNextTick)
{
    editor->logoMenuChosen(1);
    game().begin();
    game().advance(1.0 / 120.0);
    ASSERT_FALSE(game().isPaused());
    editor->showEditorPage(static_cast<int>(Tab::synth));
    // Changing the page does not have to stop the game itself. Its own next tick notices that HOME
    // is gone, pauses the run and stops the timer, yet the game stays open for the return.
    game().timerCallback();
    EXPECT_TRUE(game().isPaused());
    EXPECT_FALSE(game().isTimerRunning());
    editor->showEditorPage(static_cast<int>(Tab::home));
    EXPECT_TRUE(editor->isViduduVozorShowing());
    EXPECT_EQ(game().overlayText().first, "PAUSED");
}
