// The Ruvoro Vovo's cursor trail on its own: what a tick stores, dates and
// drops, the spline through the points, how many segments a paint strokes,
// and that ticking never allocates.
#include "tests/support/AllocationGuard.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/home/CursorTrail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tembra::ui::smoke::CursorTrail;

namespace
{
// A quarter of the 1/30 s append interval, so under a steady move a point is added on each fourth
// tick.
constexpr float tick = 1.0f / 120.0f;

// A trail that moved along x by `step` per tick for `ticks` ticks from 0.1.
CursorTrail moving(int ticks, float step, float dt = tick)
{
    CursorTrail trail;
    // Makes ticks + 1 calls, because the first one stores the cursor and does not count as a move.
    for (int i = 0; i <= ticks; ++i)
        trail.advance(dt, { 0.1f + step * static_cast<float>(i), 0.5f }, true);
    return trail;
}

// A trail holding exactly n points, one appended per 1/30 s.
CursorTrail withPoints(int n)
{
    CursorTrail trail;
    trail.advance(0.04f, { 0.1f, 0.3f }, true);
    // The second call writes two points at once, and each later 0.04 s step outlasts 1/30 s and
    // appends one, so n of 1 would give two points. All n must also fit in the 2 s a point lives:
    // 40 points span about 1.6 s, but for a count that 2 s cannot hold the loop would not end.
    for (int i = 1; trail.size() < n; ++i)
        trail.advance(0.04f, { 0.1f + 0.01f * static_cast<float>(i), 0.3f + 0.005f * static_cast<float>(i) }, true);
    return trail;
}

int paintedPixels(const CursorTrail& trail, int quality)
{
    juce::Image image(juce::Image::ARGB, 400, 300, true);
    juce::Graphics g(image);
    trail.draw(g, { 0, 0, 400, 300 }, Tembra3SkinRegistry::palette(Tembra3SkinId::spectral), quality);
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
    return n;
}
} // namespace

TEST(CursorTrail, TheFirstTickOnlyStoresAndTheFirstMoveWritesThePreviousPointBackDated)
{
    CursorTrail trail;
    trail.advance(0.016f, { 0.5f, 0.5f }, true);
    EXPECT_EQ(trail.size(), 0);
    EXPECT_EQ(trail.getEnergy(), 0.0f);
    // The small move still replaces the stored cursor, which is why the next point written is
    // 0.5005 and the next distance 0.0995 instead of 0.1.
    trail.advance(0.016f, { 0.5f + 5.0e-4f, 0.5f }, true);
    EXPECT_EQ(trail.size(), 0) << "a move of 6e-4 or less appends nothing";

    trail.advance(0.02f, { 0.6f, 0.5f }, true);
    ASSERT_EQ(trail.size(), 2);
    EXPECT_NEAR(trail[0].x, 0.5005f, 1e-6f) << "the previous cursor point";
    EXPECT_NEAR(trail[0].time, trail.getClock() - 0.02, 1e-9);
    EXPECT_NEAR(trail[1].x, 0.6f, 1e-6f);
    EXPECT_EQ(trail[1].time, trail.getClock());
    EXPECT_NEAR(trail.getEnergy(), 1.0f, 1e-6f) << "30 x 0.0995, at most 1";

    CursorTrail slow;
    slow.advance(0.1f, { 0.5f, 0.5f }, true);
    slow.advance(0.1f, { 0.51f, 0.5f }, true);
    EXPECT_NEAR(slow[0].time, slow.getClock() - 0.033, 1e-6) << "back-dated by at most 0.033 s";
    EXPECT_NEAR(slow.getEnergy(), 0.3f, 1e-5f);
}

TEST(CursorTrail, ClockStepsAppendsAndExpiry)
{
    struct Case
    {
        const char* what;
        int ticks;
        float dt;
        int expectedSize;
    };
    // Moving 0.002 per tick: appends at most every 1/30 s, points live 2 s.
    const Case cases[] = {
        { "one second at 120 ticks per second", 120, tick, 31 },
        { "three seconds: only the last two live", 360, tick, 60 },
        { "ten ticks of 0.3 s: clamped to 0.25 s, one append each", 10, 0.3f, 8 },
    };
    for (const auto& c : cases)
    {
        // First case: the first move writes two points and ticks 5, 9 and so on up to 117 add 29
        // more, 31 in all. Second: 2 s are 240 ticks, so 60 appends are alive. Third: the ages run
        // 0, 0.25 and so on up to 1.75 s, which is 8 points; one exactly 2 s old is already
        // dropped.
        const auto trail = moving(c.ticks, 0.002f, c.dt);
        EXPECT_EQ(trail.size(), c.expectedSize) << c.what;
        for (int i = 2; i < trail.size(); ++i) // the first two may be a back-dated pair
            ASSERT_GE(trail[i].time - trail[i - 1].time, 1.0 / 30.0 - 1e-9) << c.what;
    }

    CursorTrail stalled;
    stalled.advance(0.01f, { 0.2f, 0.2f }, true);
    const double before = stalled.getClock();
    stalled.advance(0.3f, { 0.3f, 0.2f }, true);
    EXPECT_NEAR(stalled.getClock() - before, 0.25, 1e-9) << "a 0.3 s stall adds 0.25 s";
    // A bad step with a finite cursor is not a reset: the clock keeps its value, whereas a bad
    // cursor position sends it back to zero.
    stalled.advance(std::numeric_limits<float>::quiet_NaN(), { 0.4f, 0.2f }, true);
    EXPECT_NEAR(stalled.getClock() - before, 0.25, 1e-9) << "a non-finite step adds nothing";
}

TEST(CursorTrail, TwoSecondsAtRestLeaveNothingToDraw)
{
    auto trail = moving(60, 0.004f);
    ASSERT_GT(trail.size(), 10);
    EXPECT_GT(paintedPixels(trail, 2), 0);
    // The cursor stays where moving() left it, 0.1 + 60 x 0.004 = 0.34, so no call counts as a
    // move, and the ten steps add 2.5 s, more than the newest point lives.
    for (int i = 0; i < 10; ++i)
        trail.advance(0.25f, { 0.34f, 0.5f }, true);
    EXPECT_TRUE(trail.empty());
    EXPECT_EQ(trail.segmentCount({ 0, 0, 400, 300 }, 4), 0);
    EXPECT_EQ(paintedPixels(trail, 4), 0);
    EXPECT_EQ(trail.oldest(), juce::Point<float>(0.34f, 0.5f)) << "the previous cursor point";
    EXPECT_LT(trail.getEnergy(), 0.001f);
}

TEST(CursorTrail, SegmentsPerPaint)
{
    struct Case
    {
        int points, quality, width, segments;
    };
    // The rows from quality 2 up fit points - 1 held to 8..24: 5 points give 8, 10 give 9, 40 give
    // 24. Quality 1 stops at 10, and an area 59 px wide gets nothing.
    const Case cases[] = {
        { 5, 2, 400, 8 },  { 9, 4, 400, 8 },  { 10, 2, 400, 9 }, { 40, 2, 400, 24 }, { 40, 4, 400, 24 },
        { 40, 1, 400, 10 }, { 40, 0, 400, 0 }, { 5, 2, 59, 0 },
    };
    for (const auto& c : cases)
    {
        const auto trail = withPoints(c.points);
        ASSERT_EQ(trail.size(), c.points);
        EXPECT_EQ(trail.segmentCount({ 0, 0, c.width, 300 }, c.quality), c.segments)
            << c.points << " points at quality " << c.quality;
    }
    EXPECT_EQ(paintedPixels(withPoints(5), 0), 0) << "nothing at quality 0";
    EXPECT_GT(paintedPixels(withPoints(5), 1), 0);
}

TEST(CursorTrail, ANonFiniteOrInactiveTickResetsEverything)
{
    for (const bool byNaN : { true, false })
    {
        auto trail = moving(30, 0.01f);
        ASSERT_GT(trail.size(), 2);
        if (byNaN)
            trail.advance(tick, { std::nanf(""), 0.3f }, true);
        else
            trail.advance(tick, { 0.3f, 0.3f }, false);
        EXPECT_TRUE(trail.empty());
        EXPECT_EQ(trail.getClock(), 0.0);
        EXPECT_EQ(trail.getEnergy(), 0.0f);
        // This lies far from both earlier positions, so a cursor kept through the reset would turn
        // the tick into a move and append points.
        trail.advance(tick, { 0.9f, 0.9f }, true);
        EXPECT_TRUE(trail.empty()) << "the next tick is a first tick again";
    }
    CursorTrail clamped;
    clamped.advance(tick, { -3.0f, 0.5f }, true);
    clamped.advance(0.05f, { 2.0f, 0.5f }, true);
    ASSERT_EQ(clamped.size(), 2);
    EXPECT_EQ(clamped[0].x, 0.0f);
    EXPECT_EQ(clamped[1].x, 1.0f) << "coordinates clamp to the unit square";
}

TEST(CursorTrail, TheSplinePassesEvenlySpacedPointsWithTheirSpacingAsTangent)
{
    const auto trail = withPoints(6);
    for (int i = 0; i < trail.size(); ++i)
    {
        const auto p = trail.curvePoint(static_cast<float>(i));
        EXPECT_NEAR(p.x, trail[i].x, 1e-5f) << i;
        EXPECT_NEAR(p.y, trail[i].y, 1e-5f) << i;
        if (i != 1) // the back-dated first pair is closer in time than the rest
        {
            EXPECT_NEAR(p.time, trail[i].time, 1e-6) << i;
        }
        // The tangent is per point index, not per second, and the end points have the full spacing
        // too, though each lacks a neighbour on one side.
        EXPECT_NEAR(p.dx, 0.01f, 1e-5f) << i;
        EXPECT_NEAR(p.dy, 0.005f, 1e-5f) << i;
    }
    CursorTrail empty;
    empty.advance(tick, { 0.25f, 0.75f }, true);
    const auto rest = empty.curvePoint(3.0f);
    EXPECT_EQ(rest.x, 0.25f);
    EXPECT_EQ(rest.y, 0.75f);
    EXPECT_EQ(rest.dx, 0.0f) << "a stationary point with no tangent";
}

TEST(CursorTrail, TickingNeverAllocates)
{
    CursorTrail trail;
    tembra::test::AllocationGuard guard;
    // Ticks 0, 500, 1000 and 1500 are inactive, so resets are covered. The 500 ticks between them
    // last about 4.2 s, longer than a point lives, so appending and expiry both run under the
    // guard.
    for (int i = 0; i < 2000; ++i)
        trail.advance(tick, { 0.5f + 0.4f * std::sin(0.01f * static_cast<float>(i)), 0.5f }, (i % 500) != 0);
    EXPECT_EQ(guard.allocations(), 0u);
}
