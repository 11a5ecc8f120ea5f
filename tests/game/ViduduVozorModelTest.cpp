// The game model: seeds, input words, serves, paddle control, levels, bricks,
// capsules and the event ring, checked on the model's own fields.
#include "game/ViduduVozorModel.h"
#include "game/ViduduVozorReplay.h"
#include "tests/game/ScriptedPlayer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <type_traits>
#include <vector>

namespace
{
using tembra::ui::stepViduduVozor;
using tembra::ui::viduduVozorDigest;
using tembra::ui::ViduduVozorModel;
using Kind = ViduduVozorModel::BrickKind;
using Event = ViduduVozorModel::EventKind;

// Both counters run on without wrapping and are reduced modulo the ring size at each access. The
// ring is empty afterwards, so a later call returns just the events raised in between.
std::vector<ViduduVozorModel::Event> drain(ViduduVozorModel& m)
{
    std::vector<ViduduVozorModel::Event> out;
    for (; m.eventRead != m.eventWrite; ++m.eventRead)
        out.push_back(m.events[m.eventRead % ViduduVozorModel::eventCount]);
    return out;
}

int count(const std::vector<ViduduVozorModel::Event>& events, Event kind)
{
    int n = 0;
    for (const auto& e : events)
        n += e.kind == static_cast<int>(kind) ? 1 : 0;
    return n;
}

// alive holds 0 or 1 for each cell, so the sum is the number of standing bricks, diamonds
// included.
int standing(const ViduduVozorModel& m)
{
    int n = 0;
    for (auto a : m.alive)
        n += a;
    return n;
}

// The first n standing glass bricks, destroyed one by one.
void destroyGlass(ViduduVozorModel& m, int n)
{
    for (int i = 0; i < ViduduVozorModel::brickCount && n > 0; ++i)
    {
        if (m.alive[static_cast<std::size_t>(i)] != 0 && m.kinds[static_cast<std::size_t>(i)] == static_cast<std::uint8_t>(Kind::glass))
        {
            // One hit is taken to be enough for glass, so n falls by one per hit.
            m.hitBrick(i, 0);
            --n;
        }
    }
    // A failed ASSERT returns from this helper but not from the test that called it; the test goes
    // on with the failure recorded.
    ASSERT_EQ(n, 0) << "not enough glass bricks";
}

using tembra::test::scriptedViduduVozorWords;

// Starts from a fresh model each time, so two runs with equal arguments can be compared by digest.
ViduduVozorModel run(std::uint32_t seed, int difficulty, const std::vector<std::uint32_t>& words)
{
    ViduduVozorModel m(seed);
    m.difficulty = difficulty;
    for (auto w : words)
        stepViduduVozor(m, w);
    return m;
}
} // namespace

TEST(ViduduVozorModel, SeedsZeroAndOneRunAlikeAndOtherSeedsOnlyChangeCapsules)
{
    // Both runs replay the same words, recorded from a seed 1 game, so the seed is the one thing
    // that differs between them.
    const auto words = scriptedViduduVozorWords(6000, 1, 0);
    EXPECT_EQ(viduduVozorDigest(run(0, 0, words)), viduduVozorDigest(run(1, 0, words)));

    ViduduVozorModel one(1), other(77);
    EXPECT_EQ(one.alive, other.alive);
    EXPECT_EQ(one.kinds, other.kinds);
    EXPECT_EQ(one.hits, other.hits);
}

TEST(ViduduVozorModel, SeedOneDrawsTwoWideCapsulesOnLevelOne)
{
    ViduduVozorModel m(1);
    // Three broken bricks release nothing and the fourth releases a capsule, so eight bricks give
    // two.
    destroyGlass(m, 3);
    EXPECT_FALSE(m.capsules[0].active);
    destroyGlass(m, 1);
    // One draw per capsule. The value is one xorshift step with shifts 13, 17 and 5 from 1: 1 ^ (1
    // << 13) = 8193, the right shift adds nothing, and 8193 ^ (8193 << 5) = 270369. A second step
    // gives 67634689.
    EXPECT_EQ(m.rng, 270369u);
    destroyGlass(m, 4);
    EXPECT_EQ(m.rng, 67634689u);
    ASSERT_TRUE(m.capsules[0].active && m.capsules[1].active);
    EXPECT_EQ(m.capsules[0].kind, static_cast<int>(ViduduVozorModel::Bonus::wide));
    EXPECT_EQ(m.capsules[1].kind, static_cast<int>(ViduduVozorModel::Bonus::wide));
    // The capsule starts at the top of the brick that released it (the 4th: index 3).
    EXPECT_EQ(m.capsules[0].y, 0.09f);
}

TEST(ViduduVozorModel, RefusedWordsChangeNothing)
{
    ViduduVozorModel m(5);
    // The ball is served and in flight before the refused words arrive, so a word that still
    // advanced the game by a frame would show in the digest.
    ASSERT_TRUE(stepViduduVozor(m, 30000u | tembra::ui::viduduVozorServeBit));
    for (int f = 0; f < 20; ++f)
        stepViduduVozor(m, 30000u);
    // Each of bits 18 to 23 is tried alone. The low part 1234 asks for a place far to the left of
    // the paddle, which 30000 put near 0.458, so a position that slipped through would show too.
    for (std::uint32_t bit = 18; bit < 24; ++bit)
    {
        const auto before = viduduVozorDigest(m);
        EXPECT_FALSE(stepViduduVozor(m, (1u << bit) | 1234u));
        EXPECT_EQ(viduduVozorDigest(m), before) << "bit " << bit;
    }
    const float paddle = m.paddleX;
    EXPECT_FALSE(stepViduduVozor(m, (1u << 18) | 0u));
    EXPECT_EQ(m.paddleX, paddle);

    // The word 0 has no refused bit, so here the refusal comes from gameOver alone.
    m.gameOver = true;
    const auto over = viduduVozorDigest(m);
    EXPECT_FALSE(stepViduduVozor(m, 0u));
    EXPECT_EQ(viduduVozorDigest(m), over);
}

TEST(ViduduVozorModel, ServeStartsFromTheNewPaddlePositionAtTheLevelSpeed)
{
    struct Case
    {
        int level;
        float vy;
    };
    // The upward speed is 0.55 + 0.025 * (level - 1), held at 0.96. Level 17 gives 0.55 + 0.4 =
    // 0.95, just below the limit; level 18 would give 0.975 and is cut to 0.96.
    for (const Case c : { Case { 1, -0.55f }, Case { 17, -0.95f }, Case { 18, -0.96f }, Case { 40, -0.96f } })
    {
        ViduduVozorModel m(1);
        m.level = c.level;
        m.buildLevel();
        // Position 0 with the serve bit: the paddle stops at 0.1, and the ball must leave from
        // there and not from where the paddle stood before this word.
        ASSERT_TRUE(stepViduduVozor(m, 0u | tembra::ui::viduduVozorServeBit));
        EXPECT_TRUE(m.launched);
        EXPECT_EQ(m.paddleX, 0.1f);
        const auto events = drain(m);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0].kind, static_cast<int>(Event::serve));
        EXPECT_EQ(events[0].x, 0.1f);
        EXPECT_EQ(events[0].y, 0.9f);
        EXPECT_EQ(m.ball.vx, 0.22f) << "level " << c.level;
        // std::fma rounds once, so this exact comparison holds the model to the same rounding; the
        // looser check below compares with the plain decimals.
        EXPECT_EQ(m.ball.vy, std::fma(0.025f, static_cast<float>(c.level - 1), 0.55f) < 0.96f
                                 ? -std::fma(0.025f, static_cast<float>(c.level - 1), 0.55f) : -0.96f);
        EXPECT_NEAR(m.ball.vy, c.vy, 1e-6f) << "level " << c.level;
    }
}

TEST(ViduduVozorModel, PaddleFollowsTheWordAndMirrorReversesIt)
{
    ViduduVozorModel m(1);
    // The largest position stands for 1.0, and the paddle is held at 0.9, a margin of 0.1 from the
    // edge.
    stepViduduVozor(m, 65535u);
    EXPECT_EQ(m.paddleX, 0.9f);
    EXPECT_EQ(m.ball.x, 0.9f) << "the resting ball rides on the paddle";
    stepViduduVozor(m, 32768u);
    EXPECT_EQ(m.paddleX, 32768.0f / 65535.0f);

    // While the mirror timer runs the position is reversed: word 0 becomes 1.0 and is then held at
    // the right margin.
    m.mirrorTimer = 5.0f;
    stepViduduVozor(m, 0u);
    EXPECT_EQ(m.paddleX, 1.0f - 0.1f);
    // With paddle size 1 the margin grows from 0.1 to 0.15, so the same word stops the paddle at
    // 0.85.
    m.sizeTimer = 5.0f;
    m.paddleSize = 1;
    stepViduduVozor(m, 0u);
    EXPECT_EQ(m.paddleX, 1.0f - 0.15f);
}

TEST(ViduduVozorModel, LayoutsHoldTheirBrickCounts)
{
    const std::array<int, 12> expected { 45, 27, 39, 40, 45, 46, 20, 42, 43, 32, 35, 40 };
    const std::array<const char*, 12> names { "First contact", "Chevron", "Prism", "Twin towers", "Circuit", "Orbit",
                                              "Crossfire", "Cascade", "Fortress", "Pulse", "Labyrinth", "Final wave" };
    // Twenty-four levels go through the twelve layouts twice: level 13 has index 12 % 12 = 0 and
    // must match level 1 in count and name.
    for (int level = 1; level <= 24; ++level)
    {
        ViduduVozorModel m(1);
        m.level = level;
        m.buildLevel();
        EXPECT_EQ(standing(m), expected[static_cast<std::size_t>((level - 1) % 12)]) << "level " << level;
        EXPECT_STREQ(m.levelName(), names[static_cast<std::size_t>((level - 1) % 12)]);
        for (int i = 0; i < ViduduVozorModel::brickCount; ++i)
        {
            const auto k = static_cast<std::size_t>(i);
            // Checked for empty cells as well; together with the next check it means that an empty
            // cell has a maxHits of 0.
            EXPECT_EQ(m.hits[k], m.maxHits[k]);
            if (m.alive[k] == 0)
            {
                EXPECT_EQ(m.hits[k], 0);
            }
        }
    }
}

TEST(ViduduVozorModel, BrickKindsGrowWithTheLevel)
{
    const auto build = [](int level) {
        ViduduVozorModel m(1);
        m.level = level;
        m.buildLevel();
        return m;
    };
    // Gives the hits of the first standing armour brick, or 0 when the level has none.
    const auto armourHits = [](const ViduduVozorModel& m) {
        for (std::size_t i = 0; i < m.kinds.size(); ++i)
            if (m.alive[i] != 0 && m.kinds[i] == static_cast<std::uint8_t>(Kind::armour))
                return m.maxHits[i];
        return 0;
    };
    const auto has = [](const ViduduVozorModel& m, Kind kind) {
        for (std::size_t i = 0; i < m.kinds.size(); ++i)
            if (m.alive[i] != 0 && m.kinds[i] == static_cast<std::uint8_t>(kind))
                return true;
        return false;
    };
    // The levels sit on both sides of each step: none at 2, two hits from 3 to 12, three at 13,
    // four at 23, and still four at 60.
    EXPECT_EQ(armourHits(build(2)), 0);
    EXPECT_EQ(armourHits(build(3)), 2);
    EXPECT_EQ(armourHits(build(12)), 2);
    EXPECT_EQ(armourHits(build(13)), 3);
    EXPECT_EQ(armourHits(build(23)), 4);
    EXPECT_EQ(armourHits(build(60)), 4);
    for (int level : { 7, 17, 27 })
        EXPECT_TRUE(has(build(level), Kind::cube)) << level;
    for (int level : { 6, 8, 16, 18 })
        EXPECT_FALSE(has(build(level), Kind::cube)) << level;
    EXPECT_TRUE(has(build(8), Kind::swap));
    EXPECT_TRUE(has(build(9), Kind::bomb));
    EXPECT_FALSE(has(build(4), Kind::diamond));
    EXPECT_TRUE(has(build(5), Kind::diamond));
    // Any of the three worlds passes, so this shows which levels belong to the group, not which
    // world each one has.
    for (int level : { 6, 8, 10, 16, 18, 20 })
        EXPECT_TRUE(build(level).world() == 6 || build(level).world() == 8 || build(level).world() == 10) << level;
    for (int level : { 1, 5, 7, 9, 11, 17 })
        EXPECT_FALSE(build(level).world() == 6 || build(level).world() == 8 || build(level).world() == 10) << level;
}

TEST(ViduduVozorModel, CubeSitsNarrowAndCentredInItsCell)
{
    ViduduVozorModel m(1);
    m.level = 7;
    m.buildLevel();
    ASSERT_EQ(m.kinds[0], static_cast<std::uint8_t>(Kind::cube)); // r + 2c = 0
    const auto box = m.brickBox(0);
    EXPECT_EQ(box.width, 0.0288f);
    // The cube is centred in a cell 0.098 wide: the gap on each side is (0.098 - 0.0288) / 2 =
    // 0.0346, which puts the left edge near 0.0596.
    EXPECT_EQ(box.left, 0.025f + (0.098f - 0.0288f) * 0.5f);
    // In float the gap comes out just under 0.0346f, so the edge above is compared with the
    // computed expression and not with the rounded decimal.
    EXPECT_LT((0.098f - 0.0288f) * 0.5f, 0.0346f);
    // A cube takes three hits: it survives two and falls to the third.
    m.hitBrick(0, 0);
    m.hitBrick(0, 0);
    EXPECT_TRUE(m.alive[0]);
    m.hitBrick(0, 0);
    EXPECT_FALSE(m.alive[0]);
}

TEST(ViduduVozorModel, PortalCarriesTheBallToTheOtherPortal)
{
    ViduduVozorModel m(1);
    m.level = 6;
    m.buildLevel();
    m.launched = true;
    m.ball.x = 0.16f;
    m.ball.y = 0.61f;
    m.ball.vx = 0.0f;
    m.ball.vy = 0.5f;
    // Empties the ring, so that events[0] below is the first event of this step.
    drain(m);
    ASSERT_TRUE(m.stepBall(m.ball, tembra::ui::viduduVozorTickSeconds));
    const auto events = drain(m);
    ASSERT_EQ(count(events, Event::portal), 2);
    // One event for each portal, 0 first and then 1, both raised within a single step.
    EXPECT_EQ(events[0].value, 0);
    EXPECT_EQ(events[1].value, 1);
    EXPECT_EQ(m.ball.x, 0.84f);
    // The ball comes out at 0.52 + 0.02 + 0.044 = 0.584; fma gives the single rounding that the
    // exact comparison needs.
    EXPECT_EQ(m.ball.y, std::fma(0.044f, 1.0f, 0.52f + 0.02f));
    EXPECT_EQ(m.ball.portalCooldown, 0.35f);

    ViduduVozorModel plain(1); // level 1: no portals
    plain.ball = m.ball;
    plain.ball.x = 0.16f;
    plain.ball.y = 0.61f;
    // The copied ball brings its cooldown of 0.35 along. Clearing it makes the lack of portal
    // events a property of the level and not of the cooldown.
    plain.ball.portalCooldown = 0.0f;
    plain.stepBall(plain.ball, tembra::ui::viduduVozorTickSeconds);
    EXPECT_EQ(count(drain(plain), Event::portal), 0);
}

TEST(ViduduVozorModel, EasyGivesALifeEveryTwelveBricksUpToNine)
{
    ViduduVozorModel m(1);
    m.difficulty = 0;
    // The twelfth brick falls with nine lives held, so neither a life nor an event may come; the
    // next twelve start from eight and give one of each.
    m.lives = 9;
    destroyGlass(m, 12);
    EXPECT_EQ(m.lives, 9);
    EXPECT_EQ(count(drain(m), Event::extraLife), 0);
    m.lives = 8;
    destroyGlass(m, 12);
    EXPECT_EQ(m.lives, 9);
    EXPECT_EQ(count(drain(m), Event::extraLife), 1);

    ViduduVozorModel normal(1);
    normal.difficulty = 1;
    // The same twelve bricks at difficulty 1 leave the starting three lives as they are.
    destroyGlass(normal, 12);
    EXPECT_EQ(normal.lives, 3);
}

TEST(ViduduVozorModel, FullCapsuleSlotsStopTheGenerator)
{
    ViduduVozorModel m(9);
    // With every slot taken, the eight bricks below pass two release points without a draw. The
    // generator state must stand still then, or later capsules would depend on releases that never
    // happened.
    for (auto& c : m.capsules)
        c.active = true;
    const auto rng = m.rng;
    destroyGlass(m, 8);
    EXPECT_EQ(m.rng, rng);
    // Slot 5 is the one free place, and the brick count is a multiple of four, so four more bricks
    // reach the next release and must fill it.
    m.capsules[5].active = false;
    destroyGlass(m, 4);
    EXPECT_NE(m.rng, rng);
    EXPECT_TRUE(m.capsules[5].active);
}

TEST(ViduduVozorModel, SwapBrickChangesPlacesOnlyWithAPartner)
{
    ViduduVozorModel m(1);
    m.level = 8;
    m.buildLevel();
    // Row 1, column 1 of a grid nine cells wide: index 10.
    const int swapIndex = 1 * 9 + 1;
    ASSERT_EQ(m.kinds[static_cast<std::size_t>(swapIndex)], static_cast<std::uint8_t>(Kind::swap));
    int expected = -1; // the highest standing brick that is neither diamond nor cube
    // Repeats the partner rule independently of the model, walking down from 62, the last of the
    // 63 cells.
    for (int j = 62; j >= 0; --j)
    {
        const auto k = m.kinds[static_cast<std::size_t>(j)];
        if (j != swapIndex && m.alive[static_cast<std::size_t>(j)] && k != static_cast<std::uint8_t>(Kind::diamond)
            && k != static_cast<std::uint8_t>(Kind::cube))
        {
            expected = j;
            break;
        }
    }
    // Saved before the hit, because the swap overwrites the kind and hits of both cells.
    const auto partnerKind = m.kinds[static_cast<std::size_t>(expected)];
    const auto partnerHits = m.hits[static_cast<std::size_t>(expected)];
    m.hitBrick(swapIndex, 0);
    EXPECT_EQ(m.swapFrom, swapIndex);
    EXPECT_EQ(m.swapTo, expected);
    EXPECT_EQ(m.swapTimer, 0.5f);
    EXPECT_EQ(m.kinds[static_cast<std::size_t>(swapIndex)], partnerKind);
    EXPECT_EQ(m.hits[static_cast<std::size_t>(swapIndex)], partnerHits);
    EXPECT_EQ(m.kinds[static_cast<std::size_t>(expected)], static_cast<std::uint8_t>(Kind::swap));
    // The swap brick arrives in its new cell with one hit left, while its old cell holds the
    // partner's kind and hits.
    EXPECT_EQ(m.hits[static_cast<std::size_t>(expected)], 1);
    EXPECT_EQ(count(drain(m), Event::swap), 1);

    // Only diamonds beside it: the hit lands and the brick stays put.
    ViduduVozorModel lone(1);
    lone.level = 8;
    lone.buildLevel();
    // Clears alive directly instead of hitting bricks, which leaves the swap brick with no partner
    // and raises no events of its own.
    for (std::size_t i = 0; i < lone.alive.size(); ++i)
        if (static_cast<int>(i) != swapIndex && lone.kinds[i] != static_cast<std::uint8_t>(Kind::diamond))
            lone.alive[i] = 0;
    drain(lone);
    lone.hitBrick(swapIndex, 0);
    EXPECT_TRUE(lone.alive[static_cast<std::size_t>(swapIndex)]);
    EXPECT_EQ(lone.kinds[static_cast<std::size_t>(swapIndex)], static_cast<std::uint8_t>(Kind::swap));
    EXPECT_EQ(lone.hits[static_cast<std::size_t>(swapIndex)], 1);
    // -1 marks that no swap took place.
    EXPECT_EQ(lone.swapFrom, -1);
    // Kept in a variable because draining empties the ring, and two kinds are counted from it.
    const auto events = drain(lone);
    EXPECT_EQ(count(events, Event::armour), 1);
    EXPECT_EQ(count(events, Event::swap), 0);
}

TEST(ViduduVozorModel, ScoresByRowAndCapsAtOneBillion)
{
    ViduduVozorModel m(1);
    // A brick in row 0 gives 70 points and one in row 4 gives 30, which makes 100; that fits a
    // drop of 10 per row.
    m.hitBrick(0, 0);
    EXPECT_EQ(m.score, 70);
    m.hitBrick(4 * 9, 0);
    EXPECT_EQ(m.score, 100);
    // Ten points below the limit: the 70 of a row 0 brick would pass it, so the score must stop at
    // exactly one billion and stay there when a bonus follows.
    m.score = 999999990;
    m.hitBrick(1, 0);
    EXPECT_EQ(m.score, 1000000000);
    m.applyBonus(ViduduVozorModel::Bonus::slow);
    EXPECT_EQ(m.score, 1000000000);
}

TEST(ViduduVozorModel, BombClearsItsNeighboursButNotDiamonds)
{
    ViduduVozorModel m(1);
    m.level = 9;
    m.buildLevel();
    // Row 2, column 4: index 22. The second bomb goes into column 5 of the same row.
    const int bomb = 2 * 9 + 4;
    ASSERT_EQ(m.kinds[static_cast<std::size_t>(bomb)], static_cast<std::uint8_t>(Kind::bomb));
    // All glass, a second bomb beside the first: both neighbourhoods go.
    m.kinds.fill(static_cast<std::uint8_t>(Kind::glass));
    m.kinds[static_cast<std::size_t>(bomb)] = static_cast<std::uint8_t>(Kind::bomb);
    m.kinds[static_cast<std::size_t>(bomb + 1)] = static_cast<std::uint8_t>(Kind::bomb);
    // Cells that the level 9 layout leaves empty are filled too, so the count of broken bricks
    // depends on the bombs alone.
    m.alive.fill(1);
    m.hits.fill(1);
    m.kinds[static_cast<std::size_t>(bomb - 2)] = static_cast<std::uint8_t>(Kind::diamond);
    // One hit sets off both bombs. Their 3 by 3 neighbourhoods, columns 3 to 5 and 4 to 6, join to
    // rows 1 to 3 by columns 3 to 6.
    m.hitBrick(bomb, 0);
    for (int r = 1; r <= 3; ++r)
        for (int c = 3; c <= 6; ++c)
            EXPECT_FALSE(m.alive[static_cast<std::size_t>(r * 9 + c)]) << r << "," << c;
    EXPECT_TRUE(m.alive[static_cast<std::size_t>(bomb - 2)]);
    EXPECT_TRUE(m.alive[static_cast<std::size_t>(2 * 9 + 7 + 1)]);
    // Three rows of four cells, both bombs included, with no cell counted twice where the
    // neighbourhoods overlap.
    EXPECT_EQ(m.bricksBroken, 12);
    // Each bomb lies within reach of the other, yet each goes off once.
    EXPECT_EQ(count(drain(m), Event::bomb), 2);
}

TEST(ViduduVozorModel, LevelClearsWhenOnlyDiamondsStand)
{
    ViduduVozorModel m(1);
    m.level = 5;
    m.buildLevel();
    m.launched = true;
    // Bricks are switched off without hits, so they add no points and the 2500 below comes from
    // clearing level 5 alone.
    for (std::size_t i = 0; i < m.alive.size(); ++i)
        if (m.kinds[i] != static_cast<std::uint8_t>(Kind::diamond))
            m.alive[i] = 0;
    m.laserTimer = 3.0f;
    m.tick(tembra::ui::viduduVozorTickSeconds);
    EXPECT_EQ(m.level, 6);
    EXPECT_EQ(m.score, 2500);
    EXPECT_FALSE(m.launched);
    EXPECT_EQ(m.laserTimer, 0.0f);
    EXPECT_EQ(m.ball.y, 0.9f);
    // The tick has already built level 6, whose layout holds 46 bricks.
    EXPECT_EQ(standing(m), 46);
    EXPECT_EQ(count(drain(m), Event::levelClear), 1);
}

TEST(ViduduVozorModel, LosingTheMainBallToAnExtraBallCostsNoLife)
{
    ViduduVozorModel m(1);
    m.launched = true;
    // Placed so low and moving down that a single tick takes the ball out of play.
    m.ball.y = 1.039f;
    m.ball.vy = 0.5f;
    // Two extra balls live in slots 2 and 4. The lower slot must become the main ball and be
    // freed, while the other stays in play.
    m.extraBalls[2].alive = true;
    m.extraBalls[2].x = 0.3f;
    m.extraBalls[2].y = 0.5f;
    m.extraBalls[4].alive = true;
    m.tick(tembra::ui::viduduVozorTickSeconds);
    EXPECT_EQ(m.lives, 3);
    EXPECT_TRUE(m.launched);
    EXPECT_FALSE(m.extraBalls[2].alive);
    EXPECT_TRUE(m.extraBalls[4].alive);
    // The tolerance leaves room for movement within the same tick.
    EXPECT_NEAR(m.ball.x, 0.3f, 0.01f);

    // With no extra ball left, the same fall costs a life and puts the ball back to rest.
    m.extraBalls[4].alive = false;
    m.ball.y = 1.039f;
    m.ball.vy = 0.5f;
    m.tick(tembra::ui::viduduVozorTickSeconds);
    EXPECT_EQ(m.lives, 2);
    EXPECT_FALSE(m.launched);
    EXPECT_EQ(count(drain(m), Event::lifeLost), 1);
    m.lives = 1;
    // Losing a life ended the flight, so it has to be set again before the last life can be lost.
    m.launched = true;
    m.ball.y = 1.039f;
    m.tick(tembra::ui::viduduVozorTickSeconds);
    EXPECT_TRUE(m.gameOver);
    EXPECT_EQ(count(drain(m), Event::gameOver), 1);
}

TEST(ViduduVozorModel, CutAndGhostEndEachOtherAndWallsEndCut)
{
    ViduduVozorModel m(1);
    m.applyBonus(ViduduVozorModel::Bonus::cut);
    EXPECT_EQ(m.cutTimer, 10.0f);
    m.applyBonus(ViduduVozorModel::Bonus::ghost);
    EXPECT_EQ(m.cutTimer, 0.0f);
    EXPECT_EQ(m.ghostTimer, 6.0f);
    m.applyBonus(ViduduVozorModel::Bonus::cut);
    EXPECT_EQ(m.ghostTimer, 0.0f);
    m.launched = true;
    // Close to the left wall and moving left, so this step bounces. The timer stood at 10 seconds;
    // reaching 0 in one step shows that the wall ended it.
    m.ball.x = 0.013f;
    m.ball.y = 0.8f;
    m.ball.vx = -0.5f;
    m.ball.vy = -0.1f;
    m.stepBall(m.ball, tembra::ui::viduduVozorTickSeconds);
    EXPECT_EQ(m.cutTimer, 0.0f);
    EXPECT_GT(m.ball.vx, 0.0f);
}

TEST(ViduduVozorModel, GhostBallBouncesWithoutDamage)
{
    ViduduVozorModel m(1);
    m.applyBonus(ViduduVozorModel::Bonus::ghost);
    // Removes the events of the bonus itself, so the empty ring at the end speaks for the bounce
    // alone.
    drain(m);
    m.launched = true;
    m.ball.x = 0.074f; // centre of column 0
    // Row 4 starts at 0.09 + 4 * 0.052 = 0.298 and its bricks are 0.036 high, so the lower edge is
    // at 0.334; the ball starts 0.0125 below that and moves up into it.
    m.ball.y = 0.09f + 4 * 0.052f + 0.036f + 0.0125f;
    m.ball.vx = 0.0f;
    m.ball.vy = -0.5f;
    m.stepBall(m.ball, tembra::ui::viduduVozorTickSeconds);
    EXPECT_TRUE(m.alive[4 * 9]);
    EXPECT_GT(m.ball.vy, 0.0f);
    EXPECT_TRUE(drain(m).empty());
}

TEST(ViduduVozorModel, FullEventRingDropsTheOldest)
{
    ViduduVozorModel m(1);
    // Each bonus raises one event. After 70 the ring keeps the last 64, so the read counter has
    // been moved on to 6 while the write counter stays at 70.
    for (int i = 0; i < 70; ++i)
        m.applyBonus(ViduduVozorModel::Bonus::slow);
    EXPECT_EQ(m.eventWrite, 70u);
    EXPECT_EQ(m.pendingEvents(), 64u);
    EXPECT_EQ(m.eventRead, 6u);
}

TEST(ViduduVozorModel, MultiAddsTwoBallsAtTheMainBall)
{
    ViduduVozorModel m(1);
    m.ball.vx = 0.0f;
    m.ball.vy = -0.8f;
    // Slot 0 is taken, so the two new balls must go to slots 1 and 2 and leave slot 3 free.
    m.extraBalls[0].alive = true;
    m.applyBonus(ViduduVozorModel::Bonus::multi);
    EXPECT_TRUE(m.extraBalls[1].alive && m.extraBalls[2].alive);
    EXPECT_FALSE(m.extraBalls[3].alive);
    // The factors are the sine and cosine of 0.58 radians: the upward flight is turned by that
    // angle to either side and keeps its speed of 0.8.
    EXPECT_EQ(m.extraBalls[1].vx, 0.8f * -0.548023939f);
    EXPECT_EQ(m.extraBalls[2].vx, 0.8f * 0.548023939f);
    EXPECT_EQ(m.extraBalls[2].vy, 0.8f * -0.836462677f);
    EXPECT_EQ(m.extraBalls[1].x, m.ball.x);
}

TEST(ViduduVozorModel, ModelIsAPlainCopyableValue)
{
    // Checked at compile time: a member with its own copy logic, such as a std::vector, would stop
    // the build.
    static_assert(std::is_trivially_copyable_v<ViduduVozorModel>);
    const auto words = scriptedViduduVozorWords(2000, 3, 1);
    ViduduVozorModel a(3);
    a.difficulty = 1;
    // Needs a scripted game of at least 1000 words, since the list ends early when the game is
    // over.
    for (std::size_t i = 0; i < 1000; ++i)
        stepViduduVozor(a, words[i]);
    // The copy is taken in mid-game and both models get the same remaining words, so any state
    // left out of the copy that affects play could make the digests differ.
    ViduduVozorModel b = a;
    for (std::size_t i = 1000; i < words.size(); ++i)
    {
        stepViduduVozor(a, words[i]);
        stepViduduVozor(b, words[i]);
    }
    EXPECT_EQ(viduduVozorDigest(a), viduduVozorDigest(b));
}
