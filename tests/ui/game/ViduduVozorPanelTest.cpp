// The game panel's runs and states: seeds, pausing, game over and nickname
// entry, saving, the sound switch, help and the Escape order, and the
// difficulty box.
#include "services/platform/InterProcessFileLock.h"
#include "tests/ui/game/GamePanelKit.h"

using tembra::test::game::PanelFixture;
using tembra::ui::ViduduVozorModel;

using GamePanel = PanelFixture;

// The fixed seed is in place before begin() is called. Comparing the model's rng with that of a
// model freshly built from the same seed keeps this check independent of how a seed becomes rng
// state.
TEST_F(GamePanel, TheFirstRunUsesTmb3AndARunAfterGameOverARandomOddSeed)
{
    EXPECT_EQ(Tembra3ViduduVozorPanel::firstSeed, 0x544D4233u);
    EXPECT_EQ(panel->getReplaySeed(), 0x544D4233u);
    EXPECT_EQ(panel->getModel().rng, ViduduVozorModel(0x544D4233u).rng);

    std::set<std::uint32_t> seeds;
    for (int run = 0; run < 4; ++run)
    {
        // Box ids start at 1 and difficulties at 0, so id 3 gives difficulty 2. The choice is
        // still open here: the first pass has recorded no frame, and each later pass works on the
        // run its predecessor has just begun.
        panel->getDifficultyBox().setSelectedId(3, juce::sendNotificationSync);
        panel->begin();
        panel->advance(1.0 / 120.0);
        // A score of 0 skips the nickname entry, so the next begin() starts a new run at once.
        endRun(0);
        ASSERT_TRUE(panel->getModel().gameOver);
        panel->begin();
        const auto seed = panel->getReplaySeed();
        EXPECT_EQ(seed & 1u, 1u);
        // The fixed seed ends in hex digit 3 and is odd itself, so the parity check alone would
        // not notice it coming back.
        EXPECT_NE(seed, Tembra3ViduduVozorPanel::firstSeed);
        EXPECT_EQ(panel->getModel().rng, ViduduVozorModel(seed).rng);
        EXPECT_EQ(panel->getModel().difficulty, 2) << "a new run keeps the difficulty";
        EXPECT_FALSE(panel->isPaused());
        EXPECT_EQ(panel->getReplayFrames(), 0);
        seeds.insert(seed);
    }
    // The set drops repeated seeds. Asking for 3 different ones out of 4 leaves room for one
    // chance repeat, while a seed that stays the same still fails.
    EXPECT_GE(seeds.size(), 3u);
}

TEST_F(GamePanel, ClosingMidRunAndReopeningResumesTheSameRunPaused)
{
    int closes = 0;
    panel->onClose = [&] { ++closes; };
    panel->begin();
    // Thirty steps of 1/120 s make a quarter of a second, enough for the ball to be launched.
    for (int i = 0; i < 30; ++i)
        panel->advance(1.0 / 120.0);
    ASSERT_TRUE(panel->getModel().launched);
    // This is a copy, so it keeps the position at closing time whatever the model does later.
    const auto ball = panel->getModel().ball;
    click("home.vector.break.close");
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(panel->isTimerRunning());

    panel->open();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isPaused());
    EXPECT_EQ(panel->overlayText().first, "PAUSED");
    // The comparison is exact on purpose: a single step between closing and reopening would move
    // the ball.
    EXPECT_EQ(panel->getModel().ball.x, ball.x);
    EXPECT_EQ(panel->getModel().ball.y, ball.y);
    EXPECT_TRUE(press(juce::KeyPress::spaceKey));
    EXPECT_FALSE(panel->isPaused());
    // A new run would have drawn another seed, so the unchanged one shows that Space resumed the
    // old run.
    EXPECT_EQ(panel->getReplaySeed(), Tembra3ViduduVozorPanel::firstSeed);
}

TEST_F(GamePanel, ALostBallPausesTheGameOnTheLevelScreen)
{
    panel->begin();
    panel->movePaddle(0.0f);
    const int lives = panel->getModel().lives;
    // The limit of 20000 steps at 1/60 s, about 333 s of play, ends the loop even if the ball is
    // never lost. The assertion after it then reports that case.
    for (int i = 0; i < 20000 && !panel->isPaused(); ++i)
    {
        const auto g = Tembra3ViduduVozorPanel::courtGeometry(panel->getWidth(), panel->getHeight(), false);
        // Keep the paddle on the far side of the ball.
        panel->movePaddle(panel->getModel().ball.x < 0.5f ? g.x + g.width : g.x);
        panel->advance(1.0 / 60.0);
    }
    ASSERT_TRUE(panel->isPaused());
    EXPECT_EQ(panel->getModel().lives, lives - 1);
    // No part of a step is carried over the pause, so the next serve starts with an empty
    // accumulator.
    EXPECT_EQ(panel->getAccumulator(), 0.0);
    EXPECT_EQ(panel->overlayText().first, "LEVEL 1");
    EXPECT_EQ(panel->overlayText().second, juce::String(panel->getModel().levelName()));
    EXPECT_EQ(panel->getProperties()["balls"], juce::var(0));
}

TEST_F(GamePanel, WhileWaitingToServeThePaddleFollowsTheMouseAtOnce)
{
    // begin() is not called in this test, so the model is still waiting to serve. movePaddle()
    // takes panel pixels, while paddleX is a fraction of the court width; a fifth of the way
    // across gives 0.2.
    const auto g = Tembra3ViduduVozorPanel::courtGeometry(panel->getWidth(), panel->getHeight(), false);
    panel->movePaddle(g.x + 0.2f * g.width);
    EXPECT_NEAR(panel->getModel().paddleX, 0.2f, 0.05f);
    // A position 100 pixels left of the court would put the paddle outside. Its centre stops at
    // half a paddle width, where the left end touches the wall.
    panel->movePaddle(g.x - 100.0f);
    EXPECT_NEAR(panel->getModel().paddleX, panel->getModel().paddleHalfWidth(), 0.05f) << "clamped to the court";
}

TEST_F(GamePanel, GameOverWithoutScoreOffersANewGameAndWithScoreAsksForANickname)
{
    panel->begin();
    endRun(0);
    EXPECT_EQ(panel->overlayText().first, "GAME OVER");
    EXPECT_EQ(panel->overlayText().second, "Space / click for a new game");
    EXPECT_FALSE(panel->isNameEntry());
    EXPECT_FALSE(panel->getNickField().isVisible());
    EXPECT_TRUE(panel->getDifficultyBox().isEnabled());

    // With no nickname entry open, begin() at game over starts a fresh run. The step after it
    // records a frame before this run ends with a score.
    panel->begin();
    panel->advance(1.0 / 120.0);
    endRun(1234);
    const auto seed = panel->getReplaySeed();
    EXPECT_TRUE(panel->isNameEntry());
    EXPECT_TRUE(panel->getNickField().isVisible());
    EXPECT_EQ(panel->getNickField().getText(), "PLAYER");
    EXPECT_EQ(panel->overlayText().first, "NEW HIGH SCORE");
    EXPECT_EQ(panel->overlayText().second, "SCORE 1234  /  Enter your nickname");
    EXPECT_FALSE(panel->getDifficultyBox().isEnabled());
    // Space only moves the focus: no new run until the score is saved.
    EXPECT_TRUE(press(juce::KeyPress::spaceKey));
    click("home.vector.break.pause");
    EXPECT_TRUE(panel->getModel().gameOver);
    // Each new run draws a new seed, so an equal seed shows that neither Space nor the pause
    // button started one.
    EXPECT_EQ(panel->getReplaySeed(), seed);
    EXPECT_TRUE(panel->isNameEntry());
}

TEST_F(GamePanel, AFailedSaveKeepsTheEntryAndASavedOneEndsIt)
{
    panel->begin();
    panel->advance(1.0 / 120.0);
    endRun(500);
    // The text is set without a change message. Cleaning later drops the slash and trims the outer
    // spaces, which gives AcePilot.
    panel->getNickField().setText("  Ace/Pilot ", false);
    {
        // The test takes the very lock a save needs, with no waiting time. The inner block
        // releases it again, so the second attempt below can succeed.
        tembra::platform::ScopedInterProcessFileLock busy(
            tembra::ui::ViduduVozorScores::lockName(tembra::ui::ViduduVozorScores::defaultFile()), 0);
        ASSERT_TRUE(busy.isHeld());
        click("home.vector.break.save");
    }
    EXPECT_TRUE(panel->isNameEntry());
    EXPECT_EQ(panel->getNote(), "Could not save. Try again.");
    EXPECT_EQ(panel->getNickField().getTooltip(), "Could not save. Try again.");
    EXPECT_EQ(panel->overlayText().second, "Could not save. Try again.");

    // The field's return callback is called directly, which covers the second way to save without
    // needing keyboard focus.
    panel->getNickField().onReturnKey();
    EXPECT_FALSE(panel->isNameEntry());
    EXPECT_EQ(panel->getNote(), "Saved locally as AcePilot");
    EXPECT_FALSE(panel->getNickField().isVisible());
    // A new store reads the file from disk, so these checks cover what was written and not what
    // the panel holds in memory.
    tembra::ui::ViduduVozorScores file(tembra::ui::ViduduVozorScores::defaultFile());
    ASSERT_EQ(file.getEntries().size(), 1u);
    EXPECT_EQ(file.getEntries()[0].score, 500);
    EXPECT_EQ(file.getNick(), "AcePilot");
    // Now Space starts a new run.
    press(juce::KeyPress::spaceKey);
    EXPECT_FALSE(panel->getModel().gameOver);
}

TEST_F(GamePanel, TheSoundButtonReadsSoundOnNoAudioOrMuted)
{
    struct Case
    {
        bool available;
        const char* afterBegin;
    };
    EXPECT_EQ(text("home.vector.break.sound"), "SOUND ON") << "not started yet";
    // The unavailable case has to come last, because the tooltip checked after the loop belongs to
    // the state it leaves behind.
    for (const Case c : { Case { true, "SOUND ON" }, Case { false, "NO AUDIO" } })
    {
        audioAvailable = c.available;
        panel->open(); // clears the started flag
        panel->begin();
        EXPECT_EQ(text("home.vector.break.sound"), c.afterBegin);
        press(juce::KeyPress::spaceKey);
    }
    EXPECT_EQ(panel->getSoundButton().getTooltip(), "Shared system output unavailable. Toggle sound to retry.");
    // Starts are counted from here, so the checks below do not depend on how many the loop caused.
    const int starts = audioStarts;
    click("home.vector.break.sound");
    EXPECT_EQ(text("home.vector.break.sound"), "MUTED");
    EXPECT_EQ(panel->getSoundButton().getTooltip(), "Enable game sounds");
    EXPECT_FALSE(tembra::ui::ViduduVozorScores(tembra::ui::ViduduVozorScores::defaultFile()).getSound())
        << "the switch is stored";
    panel->begin();
    EXPECT_EQ(audioStarts, starts) << "muted: no output is opened";
    audioAvailable = true;
    click("home.vector.break.sound"); // on while playing: retried at once
    EXPECT_EQ(audioStarts, starts + 1);
    EXPECT_EQ(text("home.vector.break.sound"), "SOUND ON");
    EXPECT_EQ(panel->getSoundButton().getTooltip(), "Game sounds through shared system output. Click to mute.");
}

TEST_F(GamePanel, EscapeClosesTheHelpThenTheGame)
{
    int closes = 0;
    panel->onClose = [&] { ++closes; };
    panel->begin();
    EXPECT_TRUE(press('H'));
    EXPECT_TRUE(panel->isHelpShown());
    EXPECT_TRUE(panel->getHelpText().isVisible());
    EXPECT_TRUE(panel->isPaused());
    EXPECT_TRUE(panel->getHelpText().getText().startsWith("VIDUDU VOZOR / HOW TO PLAY\n\nMove: mouse"));
    // Space closes the help too, leaving the game paused.
    EXPECT_TRUE(press(juce::KeyPress::spaceKey));
    EXPECT_FALSE(panel->isHelpShown());
    EXPECT_TRUE(panel->isPaused());

    // The help is opened again, this time by its button. The first Escape must close only the help
    // and leave onClose uncalled; the second closes the panel.
    click("home.vector.break.help");
    EXPECT_TRUE(press(juce::KeyPress::escapeKey));
    EXPECT_FALSE(panel->isHelpShown());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(press(juce::KeyPress::escapeKey));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(press('Q'));
}

TEST_F(GamePanel, TheDifficultyBoxIsDisabledOnceAFrameWasRecorded)
{
    auto& box = panel->getDifficultyBox();
    EXPECT_TRUE(box.isEnabled());
    box.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(panel->getModel().difficulty, 1);
    panel->begin();
    EXPECT_TRUE(box.isEnabled()) << "no frame recorded yet";
    panel->advance(1.0 / 120.0);
    EXPECT_FALSE(box.isEnabled());
    // Disabling a box stops the user but not setSelectedId(), so the change still arrives. The run
    // keeps difficulty 1 and the box goes back to id 2, keeping the two in step.
    box.setSelectedId(3, juce::sendNotificationSync); // a choice that still reaches the box
    EXPECT_EQ(panel->getModel().difficulty, 1) << "a run keeps the difficulty it started with";
    EXPECT_EQ(box.getSelectedId(), 2);
    press(juce::KeyPress::spaceKey);
    EXPECT_FALSE(box.isEnabled()) << "paused mid-run";
    endRun(0);
    EXPECT_TRUE(box.isEnabled()) << "enabled again at game over";
}

TEST_F(GamePanel, TheTopTenOverlayPausesAndSpaceClosesIt)
{
    panel->begin();
    click("home.vector.break.scores");
    EXPECT_TRUE(panel->areScoresShown());
    EXPECT_TRUE(panel->isPaused());
    EXPECT_EQ(panel->overlayText().first, "LOCAL TOP 10");
    EXPECT_TRUE(find("home.vector.break.local")->isVisible());
    EXPECT_FALSE(find("home.vector.break.online-run")->isVisible());
    click("home.vector.break.world");
    EXPECT_EQ(panel->overlayText().first, "WORLD TOP 10");
    EXPECT_TRUE(find("home.vector.break.online-run")->isVisible());
    // Space acts on the overlay first; it does not resume the run behind it.
    press(juce::KeyPress::spaceKey);
    EXPECT_FALSE(panel->areScoresShown());
    EXPECT_TRUE(panel->isPaused());
}

TEST_F(GamePanel, OpeningRereadsTheSoundSwitchAnotherInstanceStored)
{
    EXPECT_EQ(text("home.vector.break.sound"), "SOUND ON");
    // A second store on the same file plays the other instance. Its change reaches the button only
    // because open() reads the file again.
    tembra::ui::ViduduVozorScores other(tembra::ui::ViduduVozorScores::defaultFile());
    ASSERT_TRUE(other.setSound(false));
    panel->open();
    EXPECT_EQ(text("home.vector.break.sound"), "MUTED");
}

TEST_F(GamePanel, AHiddenPageStopsTheDriversAndLeavesTheRunPaused)
{
    panel->begin();
    panel->advance(1.0 / 120.0);
    ASSERT_TRUE(panel->isTimerRunning());
    panel->setHeadlessRoot(nullptr); // no longer on screen (its page or window went away)
    tick(16.0);
    EXPECT_TRUE(panel->isPaused());
    EXPECT_FALSE(panel->isTimerRunning());
    // The count at the pause is the baseline: growth after Space shows that the same run goes on
    // recording once the panel is back on screen.
    const int frames = panel->getReplayFrames();
    panel->setHeadlessRoot(&host);
    press(juce::KeyPress::spaceKey);
    EXPECT_TRUE(panel->isTimerRunning());
    tick(16.0);
    EXPECT_GT(panel->getReplayFrames(), frames);
}
