// Recorded vector paths: evaluation, cycle, crop, pause removal, smoothing,
// transform, and the invariants (2..256 points, times 0..1) on edge cases.
#include "engine/modulation/RecordedVectorPath.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tembra::RecordedVectorPath;
using tembra::VectorPathPoint;
using tembra::VectorPathTools;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Takes count from the list and leaves timed, hasFlags and the marks at their defaults, so a test
// that needs them sets them afterwards. The list must hold at most 256 points, because nothing
// here limits it.
RecordedVectorPath untimed(std::initializer_list<VectorPathPoint> pts)
{
    RecordedVectorPath p;
    p.count = static_cast<int>(pts.size());
    int i = 0;
    for (const auto& pt : pts)
        p.points[static_cast<size_t>(i++)] = pt;
    return p;
}

// The two lists should have the same length: count comes from pts alone, so a shorter times list
// would leave the remaining points with default times.
RecordedVectorPath timedPath(std::initializer_list<VectorPathPoint> pts, std::initializer_list<float> times)
{
    RecordedVectorPath p = untimed(pts);
    p.timed = true;
    int i = 0;
    for (float t : times)
        p.times[static_cast<size_t>(i++)] = t;
    return p;
}

// Circle of n untimed points.
RecordedVectorPath circle(int n)
{
    RecordedVectorPath p;
    p.count = n;
    for (int i = 0; i < n; ++i)
    {
        // Dividing by n, not n - 1, leaves the last point one step short of the first, so the ends
        // differ. With n = 4 the path runs from (1, 0) to (0, -1).
        const double a = 6.283185307179586 * i / n;
        p.points[static_cast<size_t>(i)] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
    }
    return p;
}

// Checks the invariants that each operation must hand on. The count is asserted first because the
// loops below index with it. A failed ASSERT leaves only this helper, so the calling test carries
// on.
void expectValid(const RecordedVectorPath& p)
{
    ASSERT_GE(p.count, 2);
    ASSERT_LE(p.count, 256);
    if (p.timed)
    {
        // The ends must be exactly 0 and 1, with no tolerance. In between, equal neighbours are
        // allowed but a step backwards is not, and a NaN time fails too because its comparisons
        // are false.
        EXPECT_EQ(p.times[0], 0.0f);
        EXPECT_EQ(p.times[static_cast<size_t>(p.count - 1)], 1.0f);
        for (int i = 1; i < p.count; ++i)
        {
            EXPECT_GE(p.times[static_cast<size_t>(i)], 0.0f);
            EXPECT_LE(p.times[static_cast<size_t>(i)], 1.0f);
            EXPECT_GE(p.times[static_cast<size_t>(i)], p.times[static_cast<size_t>(i - 1)]);
        }
    }
    for (int i = 0; i < p.count; ++i)
    {
        EXPECT_TRUE(std::isfinite(p.points[static_cast<size_t>(i)].x));
        EXPECT_TRUE(std::isfinite(p.points[static_cast<size_t>(i)].y));
    }
}

void expectPoint(VectorPathPoint p, float x, float y, float tol = 1e-5f)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}
} // namespace

TEST(RecordedVectorPath, InvalidPathsAreLeftAlone)
{
    // The counts lie just outside the range 2..256 and far beyond it. The points stay those of a
    // real circle, so an exact (0, 0) shows that evaluation gave up and did not read them.
    for (int count : {-5, 0, 1, 257, 100000})
    {
        RecordedVectorPath p = circle(8);
        p.count = count;
        expectPoint(p.stroke(0.3f, false, false, 8), 0.0f, 0.0f, 0.0f);
        expectPoint(p.cycle(0.3f, 0.2f, false), 0.0f, 0.0f, 0.0f);
        // An operation on an invalid path returns it as it came in and does not try to repair the
        // count.
        EXPECT_TRUE(p.cropped(0.2f, 0.6f, false) == p);
        EXPECT_TRUE(p.withoutPauses(true) == p);
        EXPECT_TRUE(p.smoothed(1.0f) == p);
        EXPECT_TRUE(p.transformed({0.5f, 45.0f, true, true}) == p);
    }
}

TEST(RecordedVectorPath, TwoUntimedPointsEaseAlongAStraightLine)
{
    const auto p = untimed({{-1.0f, 0.0f}, {1.0f, 1.0f}});
    expectPoint(p.stroke(0.0f, false, false, 8), -1.0f, 0.0f);
    expectPoint(p.stroke(1.0f, false, false, 8), 1.0f, 1.0f);
    expectPoint(p.stroke(0.5f, false, false, 8), 0.0f, 0.5f);
    // Tangents 0 at both ends: smoothstep 3t^2 - 2t^3.
    const float t = 0.25f;
    // At t = 0.25, h = 3 x 0.0625 - 2 x 0.015625 = 0.15625, so the expected point is (-0.6875,
    // 0.15625). Plain linear travel would give (-0.5, 0.25).
    const float h = 3.0f * t * t - 2.0f * t * t * t;
    expectPoint(p.stroke(t, false, false, 8), -1.0f + 2.0f * h, h);
    expectPoint(p.stroke(0.0f, true, false, 8), 1.0f, 1.0f); // reverse at 0: last point
    // A NaN position counts as 0 and gives the first point.
    expectPoint(p.stroke(kNaN, false, false, 8), -1.0f, 0.0f);
    // Quantised: floor(q s) / s with s = max(steps, 2).
    expectPoint(p.stroke(0.7f, false, true, 1), 0.0f, 0.5f);
}

TEST(RecordedVectorPath, UntimedCurveNeverOvershoots)
{
    // The y values swing up and down and x turns back at the end. A spline with free tangents
    // would shoot past its points on such data.
    const auto p = untimed({{0.0f, 0.0f}, {0.5f, 1.0f}, {0.6f, -1.0f}, {1.0f, 0.9f}, {0.2f, 0.95f}});
    for (int i = 0; i <= 1000; ++i)
    {
        const float q = static_cast<float>(i) / 1000.0f;
        const auto v = p.stroke(q, false, false, 8);
        const float u = q * 4.0f;
        // Four segments share 0..1 equally, so q = 0.3 gives u = 1.2 and segment 1. The limit of 3
        // keeps q = 1 in the last segment, where f + 1 is still a real point.
        const int f = std::min(static_cast<int>(u), 3);
        const auto& a = p.points[static_cast<size_t>(f)];
        const auto& b = p.points[static_cast<size_t>(f + 1)];
        // No tolerance is used: a value that leaves the box of its two neighbouring points by one
        // rounding step already fails.
        ASSERT_GE(v.x, std::min(a.x, b.x));
        ASSERT_LE(v.x, std::max(a.x, b.x));
        ASSERT_GE(v.y, std::min(a.y, b.y));
        ASSERT_LE(v.y, std::max(a.y, b.y));
    }
}

TEST(RecordedVectorPath, TimedStrokeWithJumpMark)
{
    auto p = timedPath({{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}, {0.0f, 0.5f, 1.0f});
    p.hasFlags = true;
    // The mark sits on the point that is jumped to. The segment before it does not interpolate:
    // point 0 holds until time 0.5, then point 1 appears at once.
    p.flags[1] = RecordedVectorPath::jumpMark;
    expectPoint(p.stroke(0.49f, false, false, 8), 0.0f, 0.0f);
    expectPoint(p.stroke(0.5f, false, false, 8), 1.0f, 0.0f);
    // The segment from point 1 to point 2 has no mark, so it interpolates by time: (0.75 - 0.5) /
    // 0.5 = 0.5 gives y = 0.5.
    expectPoint(p.stroke(0.75f, false, false, 8), 1.0f, 0.5f);
    expectPoint(p.stroke(1.0f, false, false, 8), 1.0f, 1.0f);
    // Eight steps leave 0.75 where it is, as 0.75 x 8 = 6 exactly. The different result comes from
    // holding point 1 until the next point's time.
    expectPoint(p.stroke(0.75f, false, true, 8), 1.0f, 0.0f); // quantised holds
    p.hasFlags = false;
    // With hasFlags off, the mark still stored in flags[1] is ignored, and 0.25 is again halfway
    // to point 1.
    expectPoint(p.stroke(0.25f, false, false, 8), 0.5f, 0.0f);
    // Before the first time: the first point.
    p.times[0] = 0.2f;
    expectPoint(p.stroke(0.1f, false, false, 8), 0.0f, 0.0f);
}

TEST(RecordedVectorPath, CycleReturnsSmoothly)
{
    const auto p = untimed({{-1.0f, -1.0f}, {1.0f, 1.0f}});
    // A return fraction of 0.2 leaves 0.8 of the cycle for the forward pass. Phase 0.9 gives w =
    // (0.9 - 0.8) / 0.2 = 0.5 on the way from the last point to the first.
    expectPoint(p.cycle(0.9f, 0.2f, false), 0.0f, 0.0f); // w = 0.5 halfway back
    // The forward pass is stretched over 0.8 of the cycle, so phase 0.4 reads the stroke at 0.4 /
    // 0.8 = 0.5.
    expectPoint(p.cycle(0.4f, 0.2f, false), p.stroke(0.5f, false, false, 8).x, p.stroke(0.5f, false, false, 8).y);
    expectPoint(p.cycle(0.8f, 0.2f, false), 1.0f, 1.0f);
    expectPoint(p.cycle(1.0f, 0.2f, false), -1.0f, -1.0f);
    // The phase wraps, so 1.3 reads as 0.3. A fraction of 0 has no return part and the stroke
    // fills the whole cycle.
    expectPoint(p.cycle(1.3f, 0.0f, false), p.stroke(0.3f, false, false, 8).x, p.stroke(0.3f, false, false, 8).y);
    // With the fraction at its limit of 0.5 the return starts at phase 0.5, so 0.75 is halfway
    // back.
    expectPoint(p.cycle(0.75f, 0.9f, false), 0.0f, 0.0f); // fraction clamped to 0.5
}

TEST(RecordedVectorPath, CropUntimedGives256Points)
{
    auto p = untimed({{-1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}});
    p.cycleSeconds = 4.0f;
    // An untimed path has no times to cut at, so the crop samples the stroke afresh. The length
    // shrinks with the range: half of 4 s is 2 s.
    const auto c = p.cropped(0.25f, 0.75f, false);
    expectValid(c);
    EXPECT_EQ(c.count, 256);
    EXPECT_FALSE(c.timed);
    EXPECT_FLOAT_EQ(c.cycleSeconds, 2.0f);
    expectPoint(c.stroke(0.0f, false, false, 8), p.stroke(0.25f, false, false, 8).x, p.stroke(0.25f, false, false, 8).y);
    expectPoint(c.stroke(1.0f, false, false, 8), p.stroke(0.75f, false, false, 8).x, p.stroke(0.75f, false, false, 8).y);
    // Full range and clamped bounds.
    EXPECT_TRUE(p.cropped(0.0f, 1.0f, false) == p);
    EXPECT_TRUE(p.cropped(-3.0f, 7.0f, false) == p);
    // NaN bounds fall back to the full range, so the path comes back unchanged.
    EXPECT_TRUE(p.cropped(kNaN, kNaN, false) == p);
    // The end is raised to at least 0.01 and the start then pulled below it. What remains is 0.01
    // of 4 s, or 0.04 s.
    const auto narrow = p.cropped(0.9f, 0.0f, false); // end 0.01, start 0
    EXPECT_NEAR(narrow.cycleSeconds, 0.04f, 1e-6f);
}

TEST(RecordedVectorPath, CropTimedKeepsInteriorPointsAndMarks)
{
    auto p = timedPath({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, {0.0f, 0.2f, 0.5f, 0.8f, 1.0f});
    p.hasFlags = true;
    p.flags[2] = RecordedVectorPath::holdMark;
    p.flags[3] = RecordedVectorPath::jumpMark;
    p.revision = 42;
    p.cycleSeconds = 10.0f;
    // The crop keeps the points at 0.2 and 0.5 and adds one at each cut, which makes four. The
    // length becomes 0.6 x 10 s = 6 s, while the revision is carried over.
    const auto c = p.cropped(0.1f, 0.7f, false);
    expectValid(c);
    EXPECT_EQ(c.count, 4);
    EXPECT_TRUE(c.hasFlags);
    EXPECT_EQ(c.revision, 42u);
    EXPECT_FLOAT_EQ(c.cycleSeconds, 6.0f);
    // The cut at 0.1 lies halfway between the times 0 and 0.2, so the new first point is
    // interpolated to (0.5, 0). It starts without a mark.
    expectPoint(c.points[0], 0.5f, 0.0f);
    EXPECT_EQ(c.flags[0], 0);
    // Interior times are shifted and stretched so that the crop fills 0..1: 0.2 becomes about
    // 0.167 and 0.5 about 0.667.
    EXPECT_NEAR(c.times[1], (0.2f - 0.1f) / 0.6f, 1e-6f);
    EXPECT_NEAR(c.times[2], (0.5f - 0.1f) / 0.6f, 1e-6f);
    EXPECT_EQ(c.flags[2], RecordedVectorPath::holdMark);
    // End point: stroke(0.7) is held at point 2 because point 3 has a jump mark; it takes that mark.
    expectPoint(c.points[3], 1.0f, 1.0f);
    EXPECT_EQ(c.flags[3], RecordedVectorPath::jumpMark);
}

TEST(RecordedVectorPath, CropTimedNeverExceeds256Points)
{
    // All 256 times inside the crop: the result still fits.
    RecordedVectorPath p = circle(256);
    p.timed = true;
    for (int i = 0; i < 256; ++i)
        p.times[static_cast<size_t>(i)] = 0.1f + 0.8f * static_cast<float>(i) / 255.0f;
    // The times run from 0.1 to 0.9, inside both cuts. Keeping them all and adding two end points
    // would give 258, so the crop has to make room while its ends still land on exactly 0 and 1.
    const auto c = p.cropped(0.05f, 0.95f, false);
    expectValid(c);
    EXPECT_EQ(c.count, 256);
}

TEST(RecordedVectorPath, WithoutPausesHalvesAStillPath)
{
    // Moves during the first half, stands still during the second.
    auto p = untimed({{0, 0}, {0.5f, 0}, {1, 0}, {1, 0}, {1, 0}});
    // Five untimed points over 4 s make four segments of 1 s each. Two of them move and two stand
    // still, so 2 s remain.
    p.cycleSeconds = 4.0f;
    const auto r = p.withoutPauses(false);
    expectValid(r);
    EXPECT_TRUE(r.timed);
    EXPECT_NEAR(r.cycleSeconds, 2.0f, 1e-5f);
    // Two moving segments of equal length are left, so the first ends at half the new length.
    EXPECT_NEAR(r.times[1], 0.5f, 1e-5f);
    // A still segment keeps a tiny share of time instead of none, so the times go on rising
    // through the pause.
    EXPECT_GT(r.times[3], r.times[2]);
    EXPECT_GT(r.times[4], r.times[3]);

    // Equal steps on a timed path: every moving segment lasts 0.125 s.
    auto t = timedPath({{0, 0}, {1, 0}, {1, 1}, {1, 1}}, {0.0f, 0.1f, 0.9f, 1.0f});
    t.hasFlags = true;
    const auto e = t.withoutPauses(true);
    expectValid(e);
    // The two moving segments give 2 x 0.125 s and the still one adds 0.000001 s. Their original
    // shares of 0.1 and 0.8 no longer count, so point 1 lands in the middle.
    EXPECT_NEAR(e.cycleSeconds, 0.25f + 1e-6f, 1e-6f);
    EXPECT_NEAR(e.times[1], 0.5f, 1e-5f);
    // A jump mark counts 0.125 s even when still; a gesture start before a still end too.
    t.flags[3] = RecordedVectorPath::gestureStartMark;
    // Now all three segments count: 3 x 0.125 s = 0.375 s.
    EXPECT_NEAR(t.withoutPauses(true).cycleSeconds, 0.375f, 1e-6f);
    // Damaged times still give increasing times.
    auto bad = timedPath({{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {0.0f, kNaN, 0.2f, 1.0f});
    expectValid(bad.withoutPauses(false));
}

TEST(RecordedVectorPath, SmoothingRadiusAndInvariants)
{
    // 256 points: radius 8; 3 points: about 1.05. First and last never move.
    for (int n : {3, 4, 17, 256})
    {
        auto p = circle(n);
        // Index n / 2 is an inner point for each n used here, 1 for n = 3 and 128 for n = 256, so
        // the spike never lands on a fixed end.
        p.points[static_cast<size_t>(n / 2)] = {0.0f, 0.0f}; // a spike to smooth out
        const auto s = p.smoothed(1.0f);
        expectValid(s);
        EXPECT_TRUE(s.points[0] == p.points[0]);
        EXPECT_TRUE(s.points[static_cast<size_t>(n - 1)] == p.points[static_cast<size_t>(n - 1)]);
        if (n > 3)
        {
            EXPECT_FALSE(s.points[static_cast<size_t>(n / 2)] == p.points[static_cast<size_t>(n / 2)]);
        }
    }
    // Hand-check a 3-point path: one pass moves the middle by k (A + B - 2P).
    auto three = untimed({{0, 0}, {0, 1}, {0, 0}});
    // Each pass halves y, so 1 becomes 0.5, 0.25 and then 0.125: full strength means three passes.
    const auto s = three.smoothed(1.0f);
    // R = 1 + 7 x 2 / 255 > 1: A and B clamp to the ends, so each pass moves y by 0.25 (0 + 0 - 2y).
    EXPECT_NEAR(s.points[1].y, 0.125f, 1e-6f);
    EXPECT_TRUE(three.smoothed(0.0f) == three);
    // A NaN or negative amount counts as no smoothing.
    EXPECT_TRUE(three.smoothed(kNaN) == three);
    EXPECT_TRUE(three.smoothed(-1.0f) == three);
}

TEST(RecordedVectorPath, SmoothingNeverCrossesMarks)
{
    auto p = untimed({{0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 0}});
    p.hasFlags = true;
    p.flags[3] = RecordedVectorPath::gestureStartMark; // pinned
    // A jump at point 5 breaks the line between points 4 and 5. Both must stay put, or smoothing
    // would blend positions from the two sides of the jump.
    p.flags[5] = RecordedVectorPath::jumpMark;         // pins point 4 (its next carries a jump)
    const auto s = p.smoothed(1.0f);
    EXPECT_TRUE(s.points[3] == p.points[3]);
    EXPECT_TRUE(s.points[4] == p.points[4]);
    EXPECT_TRUE(s.points[5] == p.points[5]);
    // Point 1 lies away from the marks, so its movement shows that smoothing did run on this path.
    EXPECT_FALSE(s.points[1] == p.points[1]);
}

TEST(RecordedVectorPath, TransformRotatesAndFlips)
{
    const auto p = untimed({{1.0f, 0.0f}, {0.5f, 0.5f}});
    // A positive angle turns counterclockwise: 90 degrees take (1, 0) to (0, 1) and (0.5, 0.5) to
    // (-0.5, 0.5).
    const auto r = p.transformed({0.0f, 90.0f, false, false});
    expectPoint(r.points[0], 0.0f, 1.0f);
    expectPoint(r.points[1], -0.5f, 0.5f);
    const auto f = p.transformed({0.0f, 0.0f, true, false});
    expectPoint(f.points[0], -1.0f, 0.0f);
    // A NaN angle means no rotation, but the vertical flip in the same call still applies.
    const auto g = p.transformed({0.0f, kNaN, false, true});
    expectPoint(g.points[1], 0.5f, -0.5f);
    // Results are not clamped.
    const auto big = untimed({{1.0f, 1.0f}, {0, 0}}).transformed({0.0f, 45.0f, false, false});
    // The corner (1, 1) lies sqrt(2) from the centre, so turning it by 45 degrees puts y at about
    // 1.414, beyond the usual range of 1.
    expectPoint(big.points[0], 0.0f, std::sqrt(2.0f));
}

TEST(RecordedVectorPath, OperationsDoNotAllocate)
{
    auto p = circle(256);
    p.cycleSeconds = 3.0f;
    // Created after the path is set up, so that only the operations and the playback below are
    // counted.
    tembra::test::AllocationGuard guard;
    auto q = p.transformed({0.7f, 30.0f, true, false}).cropped(0.1f, 0.9f, false).withoutPauses(false);
    // Summing the outputs gives the loop a result to check: one NaN or infinite value would make
    // the sum non-finite.
    float sum = 0.0f;
    for (int i = 0; i < 1000; ++i)
        sum += q.cycle(static_cast<float>(i) / 1000.0f, 0.2f, false).x;
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}
