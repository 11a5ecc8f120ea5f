// The game's pictures as rules: the court picture's cache, armour shading and
// pips, ball trails, the impact and spark rings, the layout of court,
// sidebars, overlay and capsules, the texts of the sidebars and the TOP 10
// overlay, the rectangles a running frame repaints, and nothing painted
// without the editor's look-and-feel.
#include "tests/ui/game/GamePanelKit.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Tembra3SkinRegistry.h"

#include <algorithm>

using tembra::test::game::PanelFixture;
using tembra::ui::ViduduVozorModel;
using BrickKind = ViduduVozorModel::BrickKind;
using EventKind = ViduduVozorModel::EventKind;

namespace
{
Tembra3Palette skin()
{
    return Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
}

// A model with every brick gone but the listed glass ones.
ViduduVozorModel onlyBricks(std::initializer_list<int> bricks)
{
    // The seed is fixed, so the model's random parts start the same way on each run. Clearing
    // alive is enough to remove a brick: its old kind and hits stay in the arrays behind it.
    ViduduVozorModel m(7);
    m.alive.fill(0);
    for (int i : bricks)
    {
        const auto b = static_cast<size_t>(i);
        m.alive[b] = 1;
        m.kinds[b] = static_cast<std::uint8_t>(BrickKind::glass);
        // Equal hits and maxHits make the brick undamaged, so a test that wants wear must lower
        // hits afterwards and leave maxHits as the starting strength.
        m.hits[b] = m.maxHits[b] = 1;
    }
    return m;
}

// Puts an event into the model's ring as the game would. eventWrite counts on without wrapping and
// the modulo picks the slot, so the entry has to be stored before the counter moves. Pushing more
// than eventCount events between two reads would overwrite the oldest ones.
void push(ViduduVozorModel& m, EventKind kind, float x, float y, std::int32_t value = 0)
{
    m.events[m.eventWrite % static_cast<std::uint32_t>(ViduduVozorModel::eventCount)] = { static_cast<std::int32_t>(kind), x, y, value };
    ++m.eventWrite;
}
} // namespace

// courtRenders() is a running total, so the expected numbers 1 to 6 depend on the order of the
// paints below. Each step changes one input and leaves the others as they were; a step inserted in
// the middle shifts the totals after it.
TEST(GameCourtPicture, RendersAgainOnlyWhenBricksSizeOrPixelScaleChange)
{
    Tembra3ViduduVozorVisuals visuals;
    auto model = onlyBricks({ 0, 10, 20 });
    // Three hits let brick 10 lose one and stay alive, which separates a change of hits from a
    // change of alive.
    model.hits[10] = model.maxHits[10] = 3;
    const auto palette = skin();
    juce::Image image(juce::Image::ARGB, 700, 600, true);
    // The scale goes into the graphics transform while the court keeps its logical size. A width
    // of 300 therefore gives a cached picture 300 pixels wide at scale 1 and 600 at scale 2.
    const auto paint = [&](float scale, juce::Rectangle<float> court) {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        visuals.paintCourt(g, palette, court, model);
    };
    const juce::Rectangle<float> court(10.0f, 10.0f, 300.0f, 240.0f);
    paint(1.0f, court);
    EXPECT_EQ(visuals.courtRenders(), 1);
    EXPECT_EQ(visuals.courtImage.getWidth(), 300);
    paint(1.0f, court);
    EXPECT_EQ(visuals.courtRenders(), 1) << "an unchanged state reuses the picture";

    model.hits[10] = 2; // a hit that keeps the brick and its kind
    paint(1.0f, court);
    EXPECT_EQ(visuals.courtRenders(), 2);
    model.alive[0] = 0;
    paint(1.0f, court);
    EXPECT_EQ(visuals.courtRenders(), 3);

    paint(2.0f, court);
    EXPECT_EQ(visuals.courtRenders(), 4) << "a pixel-scale change";
    EXPECT_EQ(visuals.courtImage.getWidth(), 600);
    // 2.5 is cut to 2, the scale of the paint before, so the cached picture still matches and the
    // total stays at 4.
    paint(2.5f, court);
    EXPECT_EQ(visuals.courtRenders(), 4) << "the scale is held at 2";
    paint(2.0f, court.withWidth(250.0f));
    EXPECT_EQ(visuals.courtRenders(), 5) << "a resized court";

    // A single palette colour differs here. The scale of 2 and the width of 250 repeat the last
    // paint, so the sixth render can come from nothing but the colour.
    auto other = palette;
    other.roleAccent3 = juce::Colours::red;
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(2.0f));
    visuals.paintCourt(g, other, court.withWidth(250.0f), model);
    EXPECT_EQ(visuals.courtRenders(), 6) << "other world colours";
}

// The darkening follows 0.65 times the share of hits taken: 3 of 6 left gives 0.65 * 0.5 = 0.325,
// and 1 of 4 left gives 0.65 * 0.75 = 0.4875. A brick with 0 of 0 counts as undamaged, which must
// hold without dividing by its zero start.
TEST(GameCourtPicture, ArmourDarkensWithTheHitsTakenAndShowsAtMostFourPips)
{
    const auto palette = skin();
    auto model = onlyBricks({ 0 });
    model.kinds[0] = static_cast<std::uint8_t>(BrickKind::armour);
    // Undamaged armour is the brick's tone moved a quarter of the way to the text colour; the
    // cases below darken this mixture, not the plain tone.
    const auto fresh = Tembra3ViduduVozorVisuals::tone(palette, 0).interpolatedWith(palette.text, 0.25f);
    struct Case
    {
        int left, start;
        float darkening;
    };
    for (const auto& c : { Case { 6, 6, 0.0f }, Case { 3, 6, 0.325f }, Case { 1, 4, 0.4875f }, Case { 0, 0, 0.0f } })
    {
        model.hits[0] = c.left;
        model.maxHits[0] = c.start;
        EXPECT_EQ(Tembra3ViduduVozorVisuals::brickColour(palette, model, 0).getARGB(), fresh.darker(c.darkening).getARGB())
            << c.left << " of " << c.start;
    }

    // Brick 0 on a 1000 x 800 court centres at (74, 86.4): six hits left put
    // pips at x 62, 66, 70 and 74, each 2 units square, and none at 78.
    model.hits[0] = model.maxHits[0] = 6;
    Tembra3ViduduVozorVisuals visuals;
    juce::Image image(juce::Image::ARGB, 1000, 800, true);
    {
        juce::Graphics g(image);
        visuals.paintCourt(g, palette, { 0.0f, 0.0f, 1000.0f, 800.0f }, model);
    }
    // The samples at x 63, 67, 71 and 75 lie one pixel inside the pips that begin at 62, 66, 70
    // and 74. The one at 79 would lie inside a pip beginning at 78. The gap between the limits 180
    // and 160 leaves room for antialiasing.
    for (int k = 0; k < 4; ++k)
        EXPECT_GE(image.getPixelAt(63 + 4 * k, 86).getRed(), 180) << "pip " << k;
    EXPECT_LT(image.getPixelAt(79, 86).getRed(), 160) << "no fifth pip";
}

TEST(GameTrails, APortalJumpStartsANewTrailAndStillBallsHaveNone)
{
    Tembra3ViduduVozorVisuals visuals;
    ViduduVozorModel model(3);
    model.launched = true;
    model.ball.glued = false;
    // Moves the ball, records one frame and returns the length of the main ball's trail. Calls
    // build on each other, because a point is judged by its distance from the one recorded before.
    const auto at = [&](float x, float y) {
        model.ball.x = x;
        model.ball.y = y;
        visuals.record(model);
        return visuals.trails[0].count;
    };
    EXPECT_EQ(at(0.5f, 0.5f), 1);
    EXPECT_EQ(at(0.51f, 0.5f), 2);
    EXPECT_EQ(at(0.64f, 0.5f), 3) << "0.13 squared stays below 0.018";
    EXPECT_EQ(at(0.78f, 0.5f), 1) << "0.14 squared is a jump";
    // The steps of 0.001 are far below the jump limit, so without a cap the trail would go on past
    // its 32 points.
    for (int i = 0; i < 40; ++i)
        at(0.78f, 0.5f + 0.001f * static_cast<float>(i));
    EXPECT_EQ(visuals.trails[0].count, 32);

    model.ball.glued = true;
    EXPECT_EQ(at(0.5f, 0.9f), 0) << "glued to the paddle";
    model.ball.glued = false;
    model.launched = false;
    EXPECT_EQ(at(0.5f, 0.9f), 0) << "waiting for the serve";

    model.launched = true;
    // Trail 0 belongs to the main ball, so the extra ball with index 2 owns trail 3. Copying
    // model.ball also takes over its unglued state; alive has to be set separately.
    auto& extra = model.extraBalls[2];
    extra = model.ball;
    extra.alive = true;
    visuals.record(model);
    EXPECT_EQ(visuals.trails[3].count, 1);
    extra.alive = false;
    visuals.record(model);
    EXPECT_EQ(visuals.trails[3].count, 0) << "a lost extra ball";

    // includeMoving hands out the points that take part in the moving area. The extra ball's trail
    // is empty again and no impact was added, so the main ball's trail accounts for the whole
    // number.
    int points = 0;
    visuals.includeMoving([&](float, float) { ++points; });
    EXPECT_EQ(points, visuals.trails[0].count);
}

// There are 24 impact slots and impactCount is a running total, so the impact with k = 24 lands in
// slot 24 % 24 = 0 with x = 0.24. Being even it is strong and starts with a life of 0.65; slot 1
// still holds the weak impact k = 1 with 0.32.
TEST(GameTrails, The25thImpactOverwritesTheOldest)
{
    Tembra3ViduduVozorVisuals visuals;
    for (int k = 0; k < 25; ++k)
        visuals.addImpact(0.01f * static_cast<float>(k), 0.5f, k % 4, k % 2 == 0);
    EXPECT_EQ(visuals.impactCount, 25);
    EXPECT_FLOAT_EQ(visuals.impacts[0].x, 0.24f);
    EXPECT_TRUE(visuals.impacts[0].strong);
    EXPECT_FLOAT_EQ(visuals.impacts[0].life, 0.65f);
    EXPECT_FLOAT_EQ(visuals.impacts[1].x, 0.01f);
    EXPECT_FLOAT_EQ(visuals.impacts[1].life, 0.32f);
}

using GameEffects = PanelFixture;

// A broken brick throws 12 sparks, so 11 bursts make 132 for 128 slots. Sparks 129 to 132 belong
// to the last burst, at x = 0.05 * 11 = 0.55, and wrap into slots 0 to 3. Slot 4 keeps the fifth
// spark of the first burst, and slot 127 holds spark 128, also from the last burst.
TEST_F(GameEffects, The129thSparkOverwritesTheOldest)
{
    auto& m = panel->getModelForTest();
    for (int burst = 0; burst < 11; ++burst)
        push(m, EventKind::broken, 0.05f * static_cast<float>(burst + 1), 0.3f, burst % 4);
    panel->consumeEvents();
    EXPECT_EQ(panel->getSparkCount(), 132);
    const auto& sparks = panel->getSparks();
    EXPECT_FLOAT_EQ(sparks[0].x, 0.55f) << "spark 129 took the first slot";
    EXPECT_FLOAT_EQ(sparks[3].x, 0.55f);
    EXPECT_FLOAT_EQ(sparks[4].x, 0.05f) << "the first burst's fifth spark is still there";
    EXPECT_FLOAT_EQ(sparks[127].x, 0.55f);
}

// With no brick alive, one short advance is enough to clear the level. The model has moved on to
// level 2 by the time the effects are checked, so this covers the clean-up between two levels
// within a single step.
TEST_F(GameEffects, TheLevelClearingStepLeavesNoImpactsButKeepsItsSparks)
{
    auto& m = panel->getModelForTest();
    m = onlyBricks({});
    m.launched = true;
    m.ball.x = 0.5f;
    m.ball.y = 0.5f;
    m.ball.glued = false;
    panel->begin();
    panel->advance(1.0 / 120.0);
    ASSERT_EQ(m.level, 2);
    const auto& visuals = panel->getVisuals();
    // The running total shows that an impact was made; the zero lives below show that it was wiped
    // afterwards. Without this line the loop would also pass if no impact had ever been added.
    EXPECT_GT(visuals.impactCount, 0) << "the step made its impact";
    for (const auto& impact : visuals.impacts)
        EXPECT_EQ(impact.life, 0.0f);
    const auto live = std::count_if(panel->getSparks().begin(), panel->getSparks().end(), [](const auto& s) { return s.life > 0.0f; });
    // Twelve is one burst, the same number a broken brick gives in the test above.
    EXPECT_EQ(live, 12);
    EXPECT_EQ(visuals.trailLevel, 2);
}

// The sidebar widths fit 14 percent of the panel width, rounded: 640 gives 89.6 and so 90, 1110
// gives 155.4 and so 155, 1111 gives 155.54 and so 156. 496 gives 69.44 and is raised to the
// minimum of 70. Outside full screen the width stops at 124.
TEST(GameLayout, SidebarsCourtAndCapsulesFollowThePanelSize)
{
    using Panel = Tembra3ViduduVozorPanel;
    EXPECT_EQ(Panel::courtGeometry(496, 400, false).sidebar, 70.0f);
    EXPECT_EQ(Panel::courtGeometry(400, 400, true).sidebar, 70.0f);
    EXPECT_EQ(Panel::courtGeometry(640, 400, false).sidebar, 90.0f);
    EXPECT_EQ(Panel::courtGeometry(1111, 700, false).sidebar, 124.0f);
    EXPECT_EQ(Panel::courtGeometry(1111, 700, true).sidebar, 156.0f) << "full screen";
    EXPECT_EQ(Panel::courtGeometry(1110, 700, true).sidebar, 155.0f);

    // A height of 500 less a margin of 10 at top and bottom leaves 480, and 480 * 5 / 4 = 600. The
    // court is centred from x 1200 to 1800. With gaps of 10 the sidebars of 124 begin at 1200 - 10
    // - 124 = 1066 and at 1810.
    const auto wide = Panel::courtGeometry(3000, 500, false);
    EXPECT_FLOAT_EQ(wide.height, 480.0f) << "the usable height";
    EXPECT_FLOAT_EQ(wide.width, 600.0f) << "5 : 4";
    EXPECT_EQ(wide.leftSidebar(), juce::Rectangle<int>(1066, 10, 124, 480));
    EXPECT_EQ(wide.rightSidebar(), juce::Rectangle<int>(1810, 10, 124, 480));

    // The scale is the court width over 520, held between 0.9 and 1.3: 467 / 520 is 0.898 and is
    // raised, 677 / 520 is 1.302 and is cut.
    EXPECT_FLOAT_EQ(Tembra3ViduduVozorVisuals::capsuleScale(467.0f), 0.9f);
    EXPECT_FLOAT_EQ(Tembra3ViduduVozorVisuals::capsuleScale(520.0f), 1.0f);
    EXPECT_FLOAT_EQ(Tembra3ViduduVozorVisuals::capsuleScale(677.0f), 1.3f);
}

using GameOverlay = PanelFixture;

// The box has three natural heights: 136 for the plain message, 280 with a table and 184 for the
// nickname entry. Each applies while the court has room; otherwise the court height less 8 takes
// over, and the width falls to the court width less 16.
TEST_F(GameOverlay, TheBoxKeepsWithin440UnitsAndTheCourtHeight)
{
    panel->setBounds(0, 0, 2400, 1400);
    EXPECT_FLOAT_EQ(panel->overlayBounds().getWidth(), 440.0f);
    EXPECT_FLOAT_EQ(panel->overlayBounds().getHeight(), 136.0f);
    panel->setOverlayStateForTest(true, false, false);
    EXPECT_FLOAT_EQ(panel->overlayBounds().getHeight(), 280.0f);

    // A panel 150 high leaves a court of about 130, so the box gets about 122. That is below the
    // heights of the table and of the nickname entry, and both states end at the same limit.
    panel->setBounds(0, 0, 640, 150);
    const auto g = Tembra3ViduduVozorPanel::courtGeometry(640, 150, false);
    EXPECT_FLOAT_EQ(panel->overlayBounds().getHeight(), g.height - 8.0f);
    EXPECT_FLOAT_EQ(panel->overlayBounds().getWidth(), g.width - 16.0f);
    EXPECT_FLOAT_EQ(panel->overlayBounds().getCentreY(), g.y + g.height / 2.0f);
    panel->setOverlayStateForTest(false, false, true);
    EXPECT_FLOAT_EQ(panel->overlayBounds().getHeight(), g.height - 8.0f);
    panel->setBounds(0, 0, 800, 500);
    EXPECT_FLOAT_EQ(panel->overlayBounds().getHeight(), 184.0f) << "nickname entry";
}

// Two rules decide the title: a list with fewer than ten entries takes any of the scores tried
// here, and a full list asks for more than its tenth entry.
TEST_F(GameOverlay, AShortListAnnouncesANewHighScoreAndAFullOneNeedsABetterScore)
{
    auto& scores = panel->getScores();
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(scores.submit("P" + juce::String(k), 1000 * (k + 1), 1, 0));
    panel->begin();
    endRun(10);
    ASSERT_TRUE(panel->isNameEntry());
    EXPECT_EQ(panel->overlayText().first, "NEW HIGH SCORE") << "fewer than ten entries, lowest score";
    panel->saveScore();

    for (int k = 0; k < 7; ++k)
        ASSERT_TRUE(scores.submit("Q" + juce::String(k), 500 + k, 1, 1));
    // The scores 500 to 506 stand behind 3000, 2000 and 1000, so the tenth entry is 500 and the
    // first run's 10 has no place. 400 then misses the list, while 502 beats the tenth entry.
    ASSERT_EQ(scores.getEntries().size(), 10u);
    panel->begin();
    endRun(400);
    EXPECT_EQ(panel->overlayText().first, "RUN COMPLETE");
    // The title is worked out from the model's score on each call, so changing the score is enough
    // and no second run has to end.
    panel->getModelForTest().score = 502;
    EXPECT_EQ(panel->overlayText().first, "NEW HIGH SCORE") << "above the tenth entry";
}

TEST_F(GameOverlay, TablesShowAtMostTenRowsAndAnEmptyListItsInvitation)
{
    panel->setOverlayStateForTest(true, false, false);
    EXPECT_TRUE(panel->tableRows().empty());
    EXPECT_EQ(panel->emptyTableText(), "Your first record awaits");

    // Eleven world entries are one more than a table shows. The scores fall from 9000 by one per
    // entry, and k % 4 runs through the three real difficulties and the value 3, which has no
    // letter.
    auto& online = panel->getOnlineForTest();
    for (int k = 0; k < 11; ++k)
        online.snapshot.world.push_back({ "WORLD" + juce::String(k), {}, 9000 - k, 3, 60, k % 4 });
    online.snapshot.worldStatus = "World ranking unavailable.";
    panel->pollOnline();
    panel->setOverlayStateForTest(true, true, false);
    const auto rows = panel->tableRows();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].name, "1. WORLD0");
    EXPECT_EQ(rows[0].score, "9000");
    EXPECT_EQ(rows[9].name, "10. WORLD9");
    EXPECT_EQ(rows[1].difficulty, "N");
    EXPECT_EQ(rows[2].difficulty, "H");
    EXPECT_EQ(rows[3].difficulty, "") << "a difficulty outside 0 to 2";

    online.snapshot.world.clear();
    panel->pollOnline();
    EXPECT_EQ(panel->emptyTableText(), "World ranking unavailable.");
    // The status text is still set at this point, so the check also shows that the loading message
    // goes before it.
    online.snapshot.worldLoading = true;
    panel->pollOnline();
    EXPECT_EQ(panel->emptyTableText(), "Loading world scores...");
}

using GameSidebar = PanelFixture;

// An extra life comes with every twelfth brick: 5 broken leave 7, and 24 broken leave a full 12
// instead of 0. The later states are stacked on purpose: the banner wins over the full 9 lives,
// and a finished game hides even the banner.
TEST_F(GameSidebar, EasyShowsTheBricksToTheNextLifeAndBonusRowsTheirSeconds)
{
    auto& m = panel->getModelForTest();
    m.difficulty = 0;
    m.lives = 3;
    m.bricksBroken = 5;
    EXPECT_EQ(panel->easyLifeHint(), juce::String(juce::CharPointer_UTF8("7 \xe2\x96\xac \xe2\x86\x92 +1 \xe2\x99\xa5")));
    m.bricksBroken = 24;
    EXPECT_TRUE(panel->easyLifeHint().startsWith("12 "));
    m.lives = 9;
    EXPECT_EQ(panel->easyLifeHint(), juce::String(juce::CharPointer_UTF8("9/9 \xe2\x99\xa5")));
    panel->setLifeBannerForTest(1.0);
    EXPECT_EQ(panel->easyLifeHint(), juce::String(juce::CharPointer_UTF8("+1 \xe2\x99\xa5")));
    m.gameOver = true;
    EXPECT_EQ(panel->easyLifeHint(), "");
    m.gameOver = false;
    m.difficulty = 1;
    EXPECT_EQ(panel->easyLifeHint(), "") << "Normal";

    EXPECT_TRUE(panel->bonusRows().empty());
    // Seconds are rounded up, so 11.2 reads 12 and 0.5 still reads 1 instead of 0. The fraction is
    // the time left over the bonus's full time: 11.2 / 16 = 0.7 for the laser and 4 / 12 for the
    // paddle size, whose sign picks the word SHORT.
    m.laserTimer = 11.2f;
    m.sizeTimer = 4.0f;
    m.paddleSize = -1;
    m.ghostTimer = 0.5f;
    const auto rows = panel->bonusRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, "LASER 12s");
    EXPECT_FALSE(rows[0].warning);
    EXPECT_FLOAT_EQ(rows[0].fraction, 0.7f);
    EXPECT_EQ(rows[1].text, "SHORT 4s");
    EXPECT_TRUE(rows[1].warning);
    EXPECT_FLOAT_EQ(rows[1].fraction, 4.0f / 12.0f);
    EXPECT_EQ(rows[2].text, "GHOST 1s");
    EXPECT_TRUE(rows[2].warning);
}

TEST_F(GameSidebar, GhostPaintsBallsInSecondaryTextAndCutInTheWorldsThirdColour)
{
    auto& m = panel->getModelForTest();
    // Level 13 uses the theme at index 2, the same as level 3 would, so this also covers a level
    // beyond the first round of worlds.
    m.level = 13; // world 3
    const auto world = panel->worldPalette(skin());
    const auto& theme = tembra::ui::viduduVozorThemes[2];
    // Theme colours carry no alpha; without the 0xff000000 they would be fully transparent.
    EXPECT_EQ(world.accent, juce::Colour(0xff000000u | theme.colours[0]));
    EXPECT_EQ(world.roleAccent1, juce::Colour(0xff000000u | theme.colours[1]));
    EXPECT_EQ(world.roleAccent2, world.roleAccent1.interpolatedWith(world.accent, 0.35f));
    EXPECT_EQ(world.roleAccent3, juce::Colour(0xff000000u | theme.colours[2]));
    EXPECT_EQ(world.roleAccent4, skin().roleAccent4) << "source colours stay the skin's";

    EXPECT_EQ(panel->ballPalette(world).accent, world.accent);
    m.ghostTimer = 2.0f;
    EXPECT_EQ(panel->ballPalette(world).accent, world.textSecondary);
    // Ghost is switched off before the cut timer starts, so each of the two colours is checked
    // with one effect running alone.
    m.ghostTimer = 0.0f;
    m.cutTimer = 2.0f;
    EXPECT_EQ(panel->ballPalette(world).accent, world.roleAccent3);
}

using GameRepaint = PanelFixture;

TEST_F(GameRepaint, ARunningFrameRepaintsOnlyWhatMoves)
{
    // This width leaves free margins outside the sidebars. The court spans x 300 to 900, the left
    // sidebar 166 to 290 and the right one 910 to 1034, so both margins are 166 wide.
    panel->setBounds(0, 0, 1200, 500);
    const auto g = Tembra3ViduduVozorPanel::courtGeometry(1200, 500, false);
    const auto court = g.courtBounds();
    const auto left = g.leftSidebar(), right = g.rightSidebar();
    // The guard strip is 34 high around 98.5 percent of the court height: 10 + 472.8 rounds to
    // 483, which gives y 466 to 500. It reaches below the court's edge at 490 and so needs a
    // rectangle of its own.
    const juce::Rectangle<int> guard(court.getX(), static_cast<int>(std::lround(court.getY() + 0.985f * court.getHeight())) - 17,
                                     court.getWidth(), 34);
    const juce::Rectangle<int> leftMargin(0, court.getY(), left.getX(), court.getHeight());
    const juce::Rectangle<int> rightMargin(right.getRight(), court.getY(), 1200 - right.getRight(), court.getHeight());
    panel->begin();
    tick(0.0);

    int sidebarFrames = 0, marginFrames = 0, frames = 0;
    for (int i = 0; i < 40; ++i)
    {
        const auto scoreBefore = panel->getModel().score;
        // Taken before the tick, because the place the ball is leaving has to be repainted as well
        // as the place it reaches. The old area comes first in the list and the new one second.
        const auto movingBefore = panel->movingBounds();
        tick(16.0);
        // A frame that pauses the game or changes the score may repaint more than the moving
        // parts, so it is left out of the counts.
        if (panel->isPaused() || panel->getModel().score != scoreBefore)
            continue;
        ++frames;
        const auto& areas = panel->getRepaintAreas();
        ASSERT_GE(areas.size(), 2u);
        EXPECT_EQ(areas[0], movingBefore);
        EXPECT_EQ(areas[1], panel->movingBounds());
        for (const auto& area : areas)
        {
            EXPECT_NE(area, panel->getLocalBounds());
            const bool known = court.contains(area) || area == left || area == right || area == guard || area == leftMargin
                               || area == rightMargin || area.intersects(court);
            EXPECT_TRUE(known) << area.toString();
        }
        sidebarFrames += std::count(areas.begin(), areas.end(), right) > 0 ? 1 : 0;
        marginFrames += std::count(areas.begin(), areas.end(), leftMargin) > 0 ? 1 : 0;
        // The left sidebar and the guard strip share one slower rhythm: a frame holds both or
        // neither.
        const bool withSidebars = std::count(areas.begin(), areas.end(), left) > 0;
        EXPECT_EQ(withSidebars, std::count(areas.begin(), areas.end(), guard) > 0);
    }
    ASSERT_GE(frames, 30);
    // 40 ticks of 16 ms: sidebars at most every 65 ms, margins every 250 ms.
    EXPECT_GE(sidebarFrames, 8);
    // Four ticks make 64 ms, just short of 65, so the sidebars come round on every fifth tick: 640
    // / 80 = 8. The upper limit is 640 / 65, a little under 10.
    EXPECT_LE(sidebarFrames, 10);
    // 250 ms are first passed on the sixteenth tick, at 256 ms, which gives two rounds in 640 ms;
    // the third allows for one at the start.
    EXPECT_GE(marginFrames, 2);
    EXPECT_LE(marginFrames, 3);

    auto& m = panel->getModelForTest();
    m.launched = false;
    m.gameOver = true;
    tick(16.0);
    ASSERT_EQ(panel->getRepaintAreas().size(), 1u);
    EXPECT_EQ(panel->getRepaintAreas()[0], panel->getLocalBounds()) << "paused afterwards: everything";
}

TEST_F(GameRepaint, CubeCellsAndPortalRingsAreRepaintedEveryFrame)
{
    auto& m = panel->getModelForTest();
    m.level = 8; // Rose Mirage: portals
    m.buildLevel();
    int cubes = 0;
    for (int i = 0; i < ViduduVozorModel::brickCount; ++i)
        if (m.alive[static_cast<size_t>(i)] != 0 && m.kinds[static_cast<size_t>(i)] == static_cast<std::uint8_t>(BrickKind::cube))
            ++cubes;
    // The size has to be the one the fixture gives the panel, since the rectangles below are
    // compared for equality with the panel's own.
    const auto b = Tembra3ViduduVozorPanel::courtGeometry(800, 500, false).courtBounds();
    const auto bx = static_cast<float>(b.getX()), by = static_cast<float>(b.getY());
    const auto bw = static_cast<float>(b.getWidth()), bh = static_cast<float>(b.getHeight());
    // Each ring area is 0.09 of the court on a side, centred at (0.16, 0.61) for the first portal
    // and (0.84, 0.54) for the second. Rounding outwards to whole pixels is part of the
    // comparison; another rounding would miss by a pixel.
    const auto portalA = juce::Rectangle<float>(bx + 0.115f * bw, by + 0.565f * bh, 0.09f * bw, 0.09f * bh).getSmallestIntegerContainer();
    const auto portalB = juce::Rectangle<float>(bx + 0.795f * bw, by + 0.495f * bh, 0.09f * bw, 0.09f * bh).getSmallestIntegerContainer();

    m.level = 7; // Deep Current: cubes, no portals
    m.buildLevel();
    cubes = 0;
    int firstCube = -1;
    for (int i = 0; i < ViduduVozorModel::brickCount; ++i)
        if (m.alive[static_cast<size_t>(i)] != 0 && m.kinds[static_cast<size_t>(i)] == static_cast<std::uint8_t>(BrickKind::cube))
        {
            ++cubes;
            firstCube = firstCube < 0 ? i : firstCube;
        }
    ASSERT_GT(cubes, 0);
    panel->begin();
    tick(0.0);
    const auto scoreBefore = m.score;
    tick(16.0);
    ASSERT_FALSE(panel->isPaused());
    ASSERT_EQ(m.score, scoreBefore);
    const auto& areas = panel->getRepaintAreas();
    // Bricks are numbered row by row with nine to a row, so the remainder gives the column and the
    // quotient the row.
    const float column = static_cast<float>(firstCube % 9), row = static_cast<float>(firstCube / 9);
    // The brick begins at 0.025 + 0.106 * column. The cube sits 0.0346 further in and is 0.0288
    // wide, so in column 0 its centre is at 0.074, the middle of the brick. Six units are added on
    // each side for what is drawn around the cube.
    const auto cell = juce::Rectangle<float>(bx + (0.025f + 0.106f * column + 0.0346f) * bw - 6.0f,
                                             by + (0.09f + 0.052f * row) * bh - 6.0f, 0.0288f * bw + 12.0f, 0.036f * bh + 12.0f)
                          .getSmallestIntegerContainer();
    EXPECT_NE(std::find(areas.begin(), areas.end(), cell), areas.end());
    EXPECT_EQ(std::find(areas.begin(), areas.end(), portalA), areas.end()) << "world 7 has no portals";

    // Level 6 has its portals at the same two places. It is built while the game runs, and the
    // very next frame has to list both rings.
    m.level = 6;
    m.buildLevel();
    tick(16.0);
    ASSERT_FALSE(panel->isPaused());
    const auto& withPortals = panel->getRepaintAreas();
    EXPECT_NE(std::find(withPortals.begin(), withPortals.end(), portalA), withPortals.end());
    EXPECT_NE(std::find(withPortals.begin(), withPortals.end(), portalB), withPortals.end());
}

using GameLookAndFeel = PanelFixture;

TEST_F(GameLookAndFeel, NothingIsPaintedWithoutTheEditorsLookAndFeel)
{
    // Counts the sampled pixels that are no longer magenta after a paint. A step of 7 keeps it
    // quick: 800 x 500 gives 115 * 72 = 8280 samples, of which the painted panel must change more
    // than 1000.
    const auto paintOnto = [&] {
        juce::Image image(juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::magenta);
        panel->paint(g);
        int changed = 0;
        for (int y = 0; y < image.getHeight(); y += 7)
            for (int x = 0; x < image.getWidth(); x += 7)
                changed += image.getPixelAt(x, y) != juce::Colours::magenta ? 1 : 0;
        return changed;
    };
    EXPECT_EQ(paintOnto(), 0);
    Tembra3LookAndFeel lnf;
    host.setLookAndFeel(&lnf);
    EXPECT_GT(paintOnto(), 1000);
    // The look-and-feel is a local object, and JUCE components do not own theirs, so the host has
    // to let go of it before it is destroyed at the end of the test.
    host.setLookAndFeel(nullptr);
}
