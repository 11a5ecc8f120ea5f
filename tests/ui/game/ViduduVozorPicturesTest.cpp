// Golden pictures of the arcade game inside the real editor: the court of all
// ten worlds, bricks of every kind with the moving parts around them, each
// state of the overlay box, the local and world TOP 10 tables, and the whole
// panel with normal and compact sidebars. Every scene is a scripted model.
#include "tests/support/ScratchUserDataFolder.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/home/Tembra3Dashboard.h"

using tembra::test::editor::EditorFixture;
using tembra::test::lookandfeel::expectMatchesGolden;
using tembra::test::lookandfeel::PinnedFontScope;
using tembra::ui::ViduduVozorModel;
using BrickKind = ViduduVozorModel::BrickKind;
using EventKind = ViduduVozorModel::EventKind;

// Tests write a scripted model straight into the panel, let the panel react through begin() or
// advance(), and compare a snapshot with a stored picture. Pinned fonts, a clock set to zero and a
// fixed model seed make the pictures repeatable.
class GamePictures : public EditorFixture
{
protected:
    void SetUp() override
    {
        // Text drawn in another font would not match the stored pictures, so the set-up stops here
        // if the pinned fonts did not load.
        ASSERT_TRUE(fonts.loaded());
        open();
        // The audio start is replaced before the game is shown, so no test opens a sound device.
        // The game sees a failed start.
        game().startAudio = [] { return false; };
        editor->logoMenuChosen(1);
        ASSERT_TRUE(editor->isViduduVozorShowing());
        resize(640, 400);
    }
    Tembra3ViduduVozorPanel& game() { return editor->getDashboard().getViduduVozor(); }
    // This is a reference to the panel's own model, so assigning to it replaces the state of the
    // running game.
    ViduduVozorModel& model() { return game().getModelForTest(); }
    void resize(int w, int h)
    {
        // Setting the clock to zero along with the size makes time-dependent drawing start from
        // the same moment in each picture.
        game().setBounds(0, 0, w, h);
        game().setClockSecondsForTest(0.0);
    }
    Tembra3ViduduVozorPanel::CourtGeometry geometry()
    {
        return Tembra3ViduduVozorPanel::courtGeometry(game().getWidth(), game().getHeight(), false);
    }
    // The scale of 1 gives one image pixel per panel unit whatever the display, and the area is
    // clipped to the panel.
    juce::Image picture(juce::Rectangle<int> area) { return game().createComponentSnapshot(area, true, 1.0f); }
    // A running (not paused) game on a scripted model.
    void play(const ViduduVozorModel& scripted)
    {
        model() = scripted;
        // The ball counts as launched before begin(), so the scripted scene goes on as a run in
        // play and does not wait for a serve.
        model().launched = true;
        game().begin();
        ASSERT_FALSE(game().isPaused());
    }
    // A model at a level, its ball mid-court and the paddle left of centre.
    static ViduduVozorModel atLevel(int level)
    {
        ViduduVozorModel m(20261214u);
        m.level = level;
        // The level has to be set before the bricks are built from it. Ball and paddle are placed
        // afterwards, so building cannot move them.
        m.buildLevel();
        m.ball.x = 0.62f;
        m.ball.y = 0.72f;
        m.paddleX = 0.42f;
        return m;
    }
    // Ends a run on the scripted level-1 court (a new run starts on a random seed).
    void endRun(int score, float ghostSeconds = 0.0f)
    {
        // The court is built anew from the fixed seed, because the bricks of the live run come
        // from a random one and would differ between pictures.
        auto m = atLevel(1);
        m.score = score;
        m.ghostTimer = ghostSeconds;
        m.launched = false;
        m.gameOver = true;
        model() = m;
        // One step lets the panel notice the game over and open the nickname entry if there is a
        // score.
        game().advance(1.0 / 120.0);
    }
    juce::Image overlay()
    {
        // Rounding outwards keeps edges that fall between pixels, and two more pixels on each side
        // keep the whole border in the picture.
        return picture(game().overlayBounds().getSmallestIntegerContainer().expanded(2));
    }

    tembra::test::ScratchUserDataFolder scratch;
    PinnedFontScope fonts;
};

TEST_F(GamePictures, TheCourtOfEveryWorld)
{
    for (int world = 1; world <= 10; ++world)
    {
        play(atLevel(world));
        expectMatchesGolden(picture(geometry().courtBounds()), "game_court_world_" + juce::String(world));
    }
}

TEST_F(GamePictures, BricksOfEveryKindAndTheMovingParts)
{
    resize(800, 500);
    auto m = atLevel(1);
    // All bricks are cleared first, so only those in the table below appear.
    m.alive.fill(0);
    struct Brick
    {
        int index;
        BrickKind kind;
        // hits is what the brick has left and start goes into maxHits. Armour with 2 of 5 is
        // therefore a damaged brick, and 5 of 5 an untouched one.
        int hits, start;
    };
    const Brick bricks[] = { { 0, BrickKind::glass, 1, 1 },     { 1, BrickKind::glass, 3, 3 },     { 2, BrickKind::armour, 5, 5 },
                             { 3, BrickKind::armour, 2, 5 },    { 4, BrickKind::armour, 1, 3 },    { 5, BrickKind::diamond, 1, 1 },
                             { 6, BrickKind::resonance, 1, 1 }, { 7, BrickKind::swap, 1, 1 },      { 8, BrickKind::bomb, 1, 1 },
                             { 10, BrickKind::cube, 3, 3 },     { 12, BrickKind::cube, 1, 3 },     { 19, BrickKind::glass, 1, 1 },
                             { 28, BrickKind::armour, 6, 6 },   { 37, BrickKind::bomb, 1, 1 },     { 46, BrickKind::resonance, 1, 1 } };
    for (const auto& b : bricks)
    {
        const auto i = static_cast<size_t>(b.index);
        m.alive[i] = 1;
        m.kinds[i] = static_cast<std::uint8_t>(b.kind);
        m.hits[i] = b.hits;
        m.maxHits[i] = b.start;
    }
    m.swapTimer = 0.3f;
    // Slots 19 and 37 are both in the table above, so the swap runs between two bricks that exist.
    m.swapFrom = 19;
    m.swapTo = 37;
    const std::pair<int, float> capsules[] = { { 0, 0.12f }, { 2, 0.3f }, { 6, 0.5f }, { 10, 0.7f }, { 11, 0.88f } };
    // Each capsule sits 0.04 lower than the one before, from 0.55 down to 0.71, so the five do not
    // form one row.
    for (size_t k = 0; k < std::size(capsules); ++k)
        m.capsules[k] = { capsules[k].second, 0.55f + 0.04f * static_cast<float>(k), capsules[k].first, true };
    m.shots[0] = { 0.3f, 0.6f, true, false, 0 };
    m.shots[1] = { 0.7f, 0.5f, true, true, 0 };
    m.laserTimer = 5.0f;
    m.pulseTimer = 5.0f;
    m.guardTimer = 5.0f;
    m.twinTimer = 5.0f;
    m.paddleX = 0.3f;
    // Copying the main ball fills the fields that are not set here; only the position and the
    // alive flag are then changed.
    m.extraBalls[0] = m.ball;
    m.extraBalls[0].alive = true;
    m.extraBalls[0].x = 0.2f;
    m.extraBalls[0].y = 0.45f;
    // play() copies m into the panel. Changes from here on must go through model(), as m no longer
    // has any effect.
    play(m);

    // A trail for the main ball, two impacts and a burst of sparks.
    auto& visuals = game().getVisualsForTest();
    // record() reads the ball from the model, so each pass moves it first. After 14 passes it
    // stands at x 0.604 and y 0.73, at the end of its trail.
    for (int k = 0; k < 14; ++k)
    {
        model().ball.x = 0.5f + 0.008f * static_cast<float>(k);
        model().ball.y = 0.86f - 0.01f * static_cast<float>(k);
        visuals.record(model());
    }
    visuals.addImpact(0.45f, 0.3f, 1, false);
    visuals.addImpact(0.8f, 0.35f, 3, true);
    visuals.impacts[1].life = 0.3f;
    auto& events = model();
    // The events form a ring of 64 slots while eventWrite keeps counting, so the slot is the
    // remainder. The entry is filled in before the counter moves past it.
    events.events[events.eventWrite % 64] = { static_cast<std::int32_t>(EventKind::broken), 0.6f, 0.25f, 2 };
    ++events.eventWrite;
    // The event is consumed directly, since a call to advance() would also move the objects placed
    // above.
    game().consumeEvents();

    expectMatchesGolden(picture(geometry().courtBounds()), "game_court_bricks_and_objects");
}

TEST_F(GamePictures, EachStateOfTheOverlayBox)
{
    model() = atLevel(1);
    game().setOverlayStateForTest(false, false, false);
    game().repaint();
    expectMatchesGolden(overlay(), "game_overlay_level");

    play(atLevel(1));
    game().togglePause();
    ASSERT_TRUE(game().isPaused());
    expectMatchesGolden(overlay(), "game_overlay_paused");

    game().begin();
    endRun(0);
    ASSERT_TRUE(model().gameOver);
    expectMatchesGolden(overlay(), "game_overlay_game_over");

    game().begin();
    endRun(4321);
    ASSERT_TRUE(game().isNameEntry());
    expectMatchesGolden(overlay(), "game_overlay_new_high_score");
    // Saving ends the nickname entry; while it is open, no new run starts.
    game().saveScore();

    // Ten runs from 90000 down to 81000 fill the table and push out the 4321 saved above. The 80
    // points that follow cannot enter it, yet the nickname is still asked for.
    for (int k = 0; k < 10; ++k)
        ASSERT_TRUE(game().getScores().submit("ACE" + juce::String(k), 90000 - 1000 * k, 12 - k, k % 3));
    game().begin();
    endRun(80, 3.0f);
    ASSERT_TRUE(game().isNameEntry());
    expectMatchesGolden(overlay(), "game_overlay_run_complete");
}

TEST_F(GamePictures, TheTop10Tables)
{
    game().setOverlayStateForTest(true, false, false);
    game().refreshControls();
    expectMatchesGolden(overlay(), "game_top10_local_empty");

    const char* names[] = { "NOVA", "PIXEL", "ORBIT", "KESTREL" };
    for (int k = 0; k < 4; ++k)
        ASSERT_TRUE(game().getScores().submit(names[k], 12000 - 2500 * k, 9 - k, k % 3));
    game().getScores().reload();
    expectMatchesGolden(overlay(), "game_top10_local");

    auto& online = game().getOnlineForTest();
    // Eleven rows are supplied for a table of ten, with scores from 250000 down to 80000, so the
    // picture also shows where the list ends.
    for (int k = 0; k < 11; ++k)
        online.snapshot.world.push_back({ "WORLD-" + juce::String(k + 1), {}, 250000 - 17000 * k, 20 - k, 300, k % 3 });
    game().pollOnline();
    game().setOverlayStateForTest(true, true, false);
    game().refreshControls();
    expectMatchesGolden(overlay(), "game_top10_world");
}

TEST_F(GamePictures, ThePanelWithNormalAndCompactSidebars)
{
    ASSERT_TRUE(game().getScores().submit("NOVA", 31337, 7, 0));
    game().getScores().reload();
    auto m = atLevel(4);
    m.difficulty = 0;
    m.score = 18250;
    m.lives = 3;
    m.bricksBroken = 5;
    m.laserTimer = 11.2f;
    m.sizeTimer = 7.5f;
    m.paddleSize = -1;
    m.mirrorTimer = 3.0f;
    m.cutTimer = 6.0f;
    // Both sizes share the width of 1000; only the height, 420 or 280, makes the difference
    // between normal and compact.
    for (const auto& [w, h, name] : { std::tuple { 1000, 420, "game_panel_sidebars_normal" },
                                      std::tuple { 1000, 280, "game_panel_sidebars_compact" } })
    {
        resize(w, h);
        // The scripted model is copied in again on each pass, so nothing the first picture changed
        // reaches the second.
        play(m);
        expectMatchesGolden(picture(game().getLocalBounds()), name);
    }
}
