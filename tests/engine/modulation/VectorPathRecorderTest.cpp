// The vector pad's recorder (events, holds, gestures, reduction to 256
// points), the point edits remapTime and movedPoint, and vectorExtent.
#include "engine/modulation/VectorPathRecorder.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tembra::RecordedVectorPath;
using tembra::VectorBoundaryMode;
using tembra::VectorPathPoint;
using tembra::VectorPathRecorder;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The path takes its count from pts alone, so times must be just as long: a shorter list would
// leave default times on the last points. The flags keep their default state, and a test that
// needs them sets them afterwards.
RecordedVectorPath timedPath(std::initializer_list<VectorPathPoint> pts, std::initializer_list<float> times)
{
    RecordedVectorPath p;
    p.count = static_cast<int>(pts.size());
    p.timed = true;
    int i = 0;
    for (const auto& pt : pts)
        p.points[static_cast<size_t>(i++)] = pt;
    // Starting again from zero pairs times[k] with points[k].
    i = 0;
    for (float t : times)
        p.times[static_cast<size_t>(i++)] = t;
    return p;
}

// A failed ASSERT leaves this helper but not the test that called it, so the caller's later checks
// still run.
void expectTimesWellFormed(const RecordedVectorPath& p)
{
    // The lower bound comes before the indexing below: with a count of 0, count - 1 would be cast
    // from -1 to a huge index.
    ASSERT_GE(p.count, 2);
    ASSERT_LE(p.count, 256);
    EXPECT_EQ(p.times[0], 0.0f);
    EXPECT_EQ(p.times[static_cast<size_t>(p.count - 1)], 1.0f);
    // The comparison is strict because two points at one time would form a segment of zero length,
    // with no defined position inside it.
    for (int i = 1; i < p.count; ++i)
        EXPECT_GT(p.times[static_cast<size_t>(i)], p.times[static_cast<size_t>(i - 1)]) << "point " << i;
}
} // namespace

TEST(VectorPathRecorder, BeginAndFinishAtZeroGiveTwoPointsOverTheShortestCycle)
{
    for (const bool gestures : {false, true})
    {
        VectorPathRecorder r;
        r.begin({0.25f, -0.5f}, gestures);
        // Begin and finish both fall on time 0, so the recording has no length of its own. The
        // cycle is raised to 0.05 s, which lets the start and the closing hold sit at the distinct
        // times 0 and 1.
        const auto path = r.finish(0.0f);
        ASSERT_EQ(path.count, 2);
        EXPECT_TRUE(path.timed);
        EXPECT_TRUE(path.hasFlags);
        EXPECT_EQ(path.times[0], 0.0f);
        EXPECT_EQ(path.times[1], 1.0f);
        // The value 4 marks the start of a gesture and appears here just in gesture mode. The
        // closing point carries 2, the hold, in both modes.
        EXPECT_EQ(path.flags[0], gestures ? 4 : 0);
        EXPECT_EQ(path.flags[1], 2);
        EXPECT_FLOAT_EQ(path.cycleSeconds, 0.05f);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(path.points[static_cast<size_t>(i)].x, 0.25f);
            EXPECT_EQ(path.points[static_cast<size_t>(i)].y, -0.5f);
        }
        EXPECT_EQ(path.revision, 0u);
    }
}

TEST(VectorPathRecorder, AnEmptyRecorderFinishesWithTheEmptyPathAndIgnoresInput)
{
    VectorPathRecorder r;
    // The times rise from call to call, so none of these can be turned down for being late. What
    // they lack is a begin, and without it no call may store an event.
    r.drag(0.5f, {0.1f, 0.1f});
    r.press(0.6f, {0.1f, 0.1f});
    r.append(0.7f, {0.1f, 0.1f}, 0);
    r.tick(0.8f);
    r.release(0.9f, {0.1f, 0.1f});
    EXPECT_EQ(r.eventCount(), 0);
    const auto path = r.finish(1.0f);
    EXPECT_EQ(path, RecordedVectorPath {});
}

TEST(VectorPathRecorder, HoldingStillWhileTickingMakesOneHoldThatMovesForward)
{
    VectorPathRecorder r;
    r.begin({0.1f, 0.2f}, false);
    for (int k = 1; k <= 21; ++k) // 60 Hz ticks up to 0.35 s
        r.tick(static_cast<float>(k) / 60.0f);
    // The 21 ticks leave two events, the start and one hold. The first tick that counts as a pause
    // adds the hold and later ones push its time on, so a long rest doesn't use up the event
    // capacity.
    ASSERT_EQ(r.eventCount(), 2);
    EXPECT_EQ(r.events()[1].flags, 2);
    EXPECT_FLOAT_EQ(r.events()[1].time, 21.0f / 60.0f);
    // Same while the pointer is still pressed and a drag repeats the spot.
    r.drag(0.5f, {0.1f, 0.2f});
    EXPECT_EQ(r.eventCount(), 2);
    EXPECT_FLOAT_EQ(r.events()[1].time, 0.5f);
}

TEST(VectorPathRecorder, TicksSoonAfterAMovingSampleAddNothing)
{
    VectorPathRecorder r;
    r.begin({0.0f, 0.0f}, false);
    r.drag(0.20f, {0.3f, 0.0f});
    r.tick(0.25f); // 0.05 s after the sample, pointer down: still moving
    EXPECT_EQ(r.eventCount(), 2);
    r.tick(0.31f);
    // At 0.31 s the last sample is 0.11 s old, and the tick now adds a hold. With the tick at 0.25
    // s this places the limit for a pressed pointer between 0.05 s and 0.11 s.
    ASSERT_EQ(r.eventCount(), 3);
    EXPECT_EQ(r.events()[2].flags, 2);
}

TEST(VectorPathRecorder, GestureModeCarriesEachPauseOnTheNewGestureStart)
{
    VectorPathRecorder r;
    r.begin({0.0f, 0.0f}, true);
    r.drag(0.1f, {0.2f, 0.0f});
    r.release(0.2f, {0.2f, 0.0f});
    // Ten ticks from 0.25 s to 0.7 s fall in the pause between two gestures. In gesture mode they
    // must leave no hold of their own behind once the next press arrives.
    for (int k = 1; k <= 10; ++k)
        r.tick(0.2f + 0.05f * static_cast<float>(k));
    r.press(0.8f, {-0.4f, 0.4f});
    r.drag(0.9f, {-0.3f, 0.4f});
    r.release(1.0f, {-0.2f, 0.4f});
    r.press(1.5f, {0.5f, -0.5f});
    r.release(1.6f, {0.5f, -0.5f});

    struct Expected
    {
        float time;
        std::uint8_t flags;
    };
    // The release at 0.2 s repeats the spot of the drag at 0.1 s, and its hold is gone after the
    // press at 0.8 s, which carries the pause in its flags (7 contains 4 and 2). The release at
    // 1.0 s is at a new spot and stays as a plain sample. The press at 1.5 s gets 7 as well,
    // although no tick ran before it. The last release has no press after it, so its hold stays at
    // 1.6 s.
    const Expected expected[] = {{0.0f, 4}, {0.1f, 0}, {0.8f, 7}, {0.9f, 0}, {1.0f, 0}, {1.5f, 7}, {1.6f, 2}};
    ASSERT_EQ(r.eventCount(), static_cast<int>(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_FLOAT_EQ(r.events()[i].time, expected[i].time) << "event " << i;
        EXPECT_EQ(r.events()[i].flags, expected[i].flags) << "event " << i;
    }
}

TEST(VectorPathRecorder, ContinuousPressRestsOnTheLastPointUntilTenMillisecondsBefore)
{
    VectorPathRecorder r;
    r.begin({0.0f, 0.0f}, false);
    r.release(0.1f, {0.2f, 0.0f});
    r.press(1.0f, {0.6f, 0.6f});
    // One press adds two events here: a hold on the old spot at 0.99 s and the new spot at 1.0 s.
    // Without the hold, the path would drift from 0.2 to 0.6 over the whole 0.9 s in which the
    // pointer was up.
    ASSERT_EQ(r.eventCount(), 4);
    EXPECT_FLOAT_EQ(r.events()[2].time, 0.99f);
    EXPECT_EQ(r.events()[2].flags, 2);
    EXPECT_EQ(r.events()[2].x, 0.2f);
    EXPECT_EQ(r.events()[3].flags, 0);
    EXPECT_EQ(r.events()[3].x, 0.6f);
    EXPECT_TRUE(r.isPressed());
}

TEST(VectorPathRecorder, TimesAreCleanedAndEventsAreCapped)
{
    VectorPathRecorder r;
    r.begin({0.0f, 0.0f}, false);
    r.drag(kNaN, {0.5f, 0.5f}); // becomes time 0: not later than the first event
    EXPECT_EQ(r.eventCount(), 1);
    // Infinity is also taken as time 0, not as the upper limit. Had it been clamped to 30 s, a
    // second event would have appeared.
    r.drag(kInf, {0.5f, 0.5f});
    EXPECT_EQ(r.eventCount(), 1);
    // A finite time past the end is clamped to 30 s and kept, since that is still later than the
    // first event.
    r.drag(45.0f, {0.5f, 0.5f});
    ASSERT_EQ(r.eventCount(), 2);
    EXPECT_EQ(r.events()[1].time, 30.0f);

    VectorPathRecorder full;
    full.begin({0.0f, 0.0f}, false);
    // The last of the 4999 drags is at 24.995 s, below the 30 s limit, so the event cap is what
    // stops the growth. The x value alternates between 0.1 and 0, because a repeated position
    // would merge into a hold and not fill the buffer.
    for (int k = 1; k < 5000; ++k)
        full.drag(static_cast<float>(k) * 0.005f, {static_cast<float>(k % 2) * 0.1f, 0.0f});
    EXPECT_EQ(full.eventCount(), VectorPathRecorder::maximumEvents);
    expectTimesWellFormed(full.finish(30.0f));
}

TEST(VectorPathRecorder, AStraightDragAtConstantSpeedReducesToItsEnds)
{
    VectorPathRecorder r;
    r.begin({0.0f, 0.0f}, false);
    for (int k = 1; k <= 120; ++k)
    {
        const float t = static_cast<float>(k) / 60.0f;
        // Position is linear in time, so the samples between the ends lie on the line both in
        // space and in time and can be dropped without changing the motion.
        r.drag(t, {0.25f * t, -0.125f * t});
    }
    EXPECT_EQ(r.eventCount(), 121);
    const auto path = r.finish(2.0f);
    // First, the last moving sample (where the closing hold begins) and the hold.
    ASSERT_EQ(path.count, 3);
    expectTimesWellFormed(path);
    EXPECT_FLOAT_EQ(path.points[1].x, 0.5f);
    EXPECT_FLOAT_EQ(path.points[1].y, -0.25f);
    EXPECT_EQ(path.flags[2], 2);
    // The last drag is already at 2.0 s, the moment of finishing. The closing hold has to come
    // later than it, so it's placed 0.0001 s on and the cycle grows by the same amount.
    EXPECT_FLOAT_EQ(path.cycleSeconds, 2.0f + 1.0e-4f);
}

TEST(VectorPathRecorder, TheReductionKeepsTheCornerOfABentDrag)
{
    VectorPathRecorder r;
    r.begin({0.0f, 0.0f}, false);
    for (int k = 1; k <= 60; ++k)
    {
        const float t = static_cast<float>(k) / 60.0f;
        // The drag runs along x to (0.5, 0) at 0.5 s, then along y to (0.5, 0.5) at 1 s.
        r.drag(t, k <= 30 ? VectorPathPoint {t, 0.0f} : VectorPathPoint {0.5f, t - 0.5f});
    }
    const auto path = r.finish(3.0f);
    // The four points are the start, the corner, the last moving sample at 1 s and the closing
    // hold at 3 s. The corner's time is divided by the 3 s cycle, which gives about 0.167.
    ASSERT_EQ(path.count, 4);
    EXPECT_FLOAT_EQ(path.points[1].x, 0.5f);
    EXPECT_FLOAT_EQ(path.points[1].y, 0.0f);
    EXPECT_FLOAT_EQ(path.times[1], 0.5f / 3.0f);
}

TEST(VectorPathRecorder, ThreeHundredStructuralPointsKeepTheFirst254)
{
    VectorPathRecorder r;
    r.begin({0.0f, 0.0f}, true);
    for (int g = 1; g <= 300; ++g)
    {
        const float t = 0.05f * static_cast<float>(g);
        // The x value changes with each step of g, so no gesture starts on the spot of the one
        // before it.
        const VectorPathPoint p {static_cast<float>(g % 17) * 0.05f, static_cast<float>(g % 5) * 0.1f};
        // The release repeats the spot of its press and makes a hold, which the next press takes
        // over. Each pair therefore leaves one event, apart from the last.
        r.press(t, p);
        r.release(t + 0.01f, p);
    }
    ASSERT_EQ(r.eventCount(), 302); // begin, 300 gesture starts, the last release's hold
    EXPECT_EQ(r.structuralPointCount(), 302);
    const auto path = r.finish(20.0f);
    ASSERT_EQ(path.count, 256);
    expectTimesWellFormed(path);
    // The 256 slots go to the start, events 1 to 254 and the closing hold, so the 46 gesture
    // starts from event 255 to 300 are dropped. The loop begins at 1 because the start carries 4
    // and not 7.
    for (int i = 1; i <= 254; ++i)
    {
        const auto& e = r.events()[static_cast<size_t>(i)];
        EXPECT_EQ(path.points[static_cast<size_t>(i)].x, e.x) << "point " << i;
        EXPECT_EQ(path.flags[static_cast<size_t>(i)], 7) << "point " << i;
    }
    EXPECT_EQ(path.flags[255], 2);
    EXPECT_FLOAT_EQ(path.cycleSeconds, 20.0f);
}

TEST(VectorPathRecorder, StructuralCountFollowsJumpsGesturesAndHoldEdges)
{
    VectorPathRecorder r;
    r.begin({0.0f, 0.0f}, false);
    EXPECT_EQ(r.structuralPointCount(), 1);
    r.drag(0.1f, {0.1f, 0.0f});
    r.drag(0.2f, {0.2f, 0.0f});
    EXPECT_EQ(r.structuralPointCount(), 2); // plain interior samples are not structural
    r.tick(0.4f);                          // hold: the sample before it marks the edge
    // Counted are the start, the sample at 0.2 s and the hold at 0.4 s. The sample at 0.1 s is
    // still a plain interior one.
    EXPECT_EQ(r.structuralPointCount(), 3);
    r.drag(0.5f, {0.4f, 0.0f}); // the hold now ends before a moving sample
    EXPECT_EQ(r.structuralPointCount(), 4);
}

TEST(VectorPathRecorder, RecordingAndFinishingDoNotAllocate)
{
    VectorPathRecorder r;
    // The guard is created after the recorder, so it counts the recording and finishing calls but
    // not the construction.
    tembra::test::AllocationGuard guard;
    r.begin({0.0f, 0.0f}, true);
    // The drags end at 27.993 s, before the finish at 29 s. The sine bends the path enough for the
    // reduction to fill the 256 points.
    for (int k = 1; k < 4000; ++k)
        r.drag(static_cast<float>(k) * 0.007f, {std::sin(static_cast<float>(k) * 0.05f) * 0.8f, 0.0f});
    const auto path = r.finish(29.0f);
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_EQ(path.count, 256);
}

TEST(RecordedVectorPathEdits, RemapTimeMapsThePhaseSegmentBySegment)
{
    const auto a = timedPath({{0, 0}, {0.5f, 0}, {1, 0}}, {0.0f, 0.2f, 1.0f});
    const auto b = timedPath({{0, 0}, {0.5f, 0}, {1, 0}}, {0.0f, 0.6f, 1.0f});
    RecordedVectorPath untimed = a;
    untimed.timed = false; // implied times 0, 0.5, 1
    const auto four = timedPath({{0, 0}, {0.2f, 0}, {0.4f, 0}, {1, 0}}, {0.0f, 0.1f, 0.2f, 1.0f});

    struct Row
    {
        const RecordedVectorPath* from;
        const RecordedVectorPath* to;
        float phase, expected;
    };
    // The phase keeps its fraction within its segment. From a to b, 0.1 is halfway through 0 to
    // 0.2 and becomes halfway through 0 to 0.6, so 0.3; 0.6 is halfway through 0.2 to 1 and
    // becomes 0.8. Phases outside 0 to 1 are clamped. Paths with different counts have no matching
    // segments, so the phase comes back as it was, NaN included.
    const Row rows[] = {
        {&a, &a, 0.37f, 0.37f},    {&a, &a, 1.7f, 1.0f},     {&a, &a, -0.2f, 0.0f},
        {&a, &b, 0.1f, 0.3f},      {&a, &b, 0.2f, 0.6f},     {&a, &b, 0.6f, 0.8f},
        {&b, &a, 0.8f, 0.6f},      {&a, &untimed, 0.1f, 0.25f}, {&untimed, &b, 0.75f, 0.8f},
        {&a, &four, 0.5f, 0.5f},   {&four, &a, 0.15f, 0.15f}, {&a, &four, kNaN, kNaN},
    };
    for (const auto& row : rows)
    {
        const float got = row.from->remapTime(row.phase, *row.to);
        // NaN compares unequal to itself, so this row needs its own check.
        if (std::isnan(row.expected))
            EXPECT_TRUE(std::isnan(got));
        else
            EXPECT_NEAR(got, row.expected, 1.0e-6f) << "phase " << row.phase;
    }
}

TEST(RecordedVectorPathEdits, MovedPointWithRadiusOneMovesOnlyItsRun)
{
    auto path = timedPath({{0, 0}, {0.2f, 0.2f}, {0.2f, 0.2f}, {0.2f, 0.2f}, {0.6f, 0.0f}, {0.8f, -0.2f}},
                          {0.0f, 0.2f, 0.3f, 0.4f, 0.7f, 1.0f});
    path.hasFlags = true;
    path.flags = {};
    path.cycleSeconds = 2.5f;
    // Points 1 to 3 share one position and form a run, so moving point 2 takes the two others
    // along. The flags are all zero, which leaves the equal positions as the sign that they belong
    // together.
    const auto moved = path.movedPoint(2, {0.5f, -0.3f}, 0.0f, 1);
    for (int h = 0; h < path.count; ++h)
    {
        const auto k = static_cast<size_t>(h);
        const bool inRun = h >= 1 && h <= 3;
        EXPECT_FLOAT_EQ(moved.points[k].x, inRun ? 0.5f : path.points[k].x) << "point " << h;
        EXPECT_FLOAT_EQ(moved.points[k].y, inRun ? -0.3f : path.points[k].y) << "point " << h;
        EXPECT_EQ(moved.times[k], path.times[k]);
    }
    EXPECT_EQ(moved.cycleSeconds, 2.5f);
    EXPECT_EQ(moved.count, path.count);

    // Radius 3: one point either side of the run at 2/3, the next at 1/3.
    const auto wide = path.movedPoint(4, {0.6f, 0.3f}, 0.0f, 3);
    EXPECT_NEAR(wide.points[4].y, 0.3f, 1.0e-6f);
    // Point 4 moves up by 0.3, so this neighbour gains 0.2 and ends at 0.4. Points 1 to 3 are no
    // longer equal afterwards: a run stays together when it is the one being moved, not when it
    // lies in the falloff.
    EXPECT_NEAR(wide.points[3].y, 0.2f + 0.3f * 2.0f / 3.0f, 1.0e-6f);
    EXPECT_NEAR(wide.points[5].y, -0.2f + 0.3f * 2.0f / 3.0f, 1.0e-6f);
    EXPECT_NEAR(wide.points[2].y, 0.2f + 0.3f * 1.0f / 3.0f, 1.0e-6f);
    // Point 1 is three steps away, where the weight for radius 3 has reached zero, so it must be
    // exactly unchanged.
    EXPECT_EQ(wide.points[1].y, 0.2f);
    EXPECT_EQ(wide.points[0].y, 0.0f);

    // Targets beyond the pad are clamped; an invalid path comes back unchanged.
    const auto far = path.movedPoint(0, {3.0f, -7.0f}, 0.0f, 1);
    EXPECT_EQ(far.points[0].x, 1.0f);
    EXPECT_EQ(far.points[0].y, -1.0f);
    RecordedVectorPath single;
    single.count = 1;
    EXPECT_EQ(single.movedPoint(0, {0.5f, 0.5f}, 0.0f, 1), single);
}

TEST(RecordedVectorPathEdits, MovedPointLandsOnTheTargetThroughSmoothing)
{
    RecordedVectorPath path;
    path.count = 40;
    // The 40 points nearly close a circle of radius 0.6, since 39 steps of 0.16 are 6.24 radians.
    // Smoothing therefore shifts the points, and point 17 lies well away from both ends.
    for (int i = 0; i < path.count; ++i)
    {
        const float a = static_cast<float>(i) * 0.16f;
        path.points[static_cast<size_t>(i)] = {0.6f * std::cos(a), 0.6f * std::sin(a)};
    }
    for (const float smoothing : {0.3f, 1.0f})
        for (const int radius : {1, 4})
        {
            // The target is set relative to the smoothed position, because that is the curve on
            // which the point has to land. Radius 4 also moves the neighbours, which changes how
            // much of the shift survives the smoothing.
            const auto before = path.smoothed(smoothing).points[17];
            const VectorPathPoint target {before.x + 0.05f, before.y - 0.05f};
            const auto moved = path.movedPoint(17, target, smoothing, radius);
            const auto heard = moved.smoothed(smoothing).points[17];
            EXPECT_NEAR(heard.x, target.x, 1.0e-5f) << smoothing << " radius " << radius;
            EXPECT_NEAR(heard.y, target.y, 1.0e-5f) << smoothing << " radius " << radius;
            // Without the compensation the raw point would be moved by the offset alone.
            EXPECT_GT(std::abs(moved.points[17].x - path.points[17].x), 0.05f + 1.0e-4f);
        }
}

TEST(VectorExtent, ClampAndMirrorRanges)
{
    struct Row
    {
        float centre, depth;
        VectorBoundaryMode mode;
        float lo, hi;
    };
    const auto clamp = VectorBoundaryMode::clamp;
    const auto mirror = VectorBoundaryMode::mirror;
    // The result is the range swept between centre - depth and centre + depth, not the two folded
    // ends. With mirror, 0.9 + 0.3 folds back to 0.8, but the sweep touched 1.0 on the way, so hi
    // is 1.0. Likewise 0.2 - 0.5 folds to 0.3 and lo is 0. An infinite depth counts as no depth,
    // while 1e30 is finite and covers the full range. A NaN centre gives 0.5 for both ends.
    const Row rows[] = {
        {0.9f, 0.3f, mirror, 0.6f, 1.0f}, {0.9f, 0.3f, clamp, 0.6f, 1.0f},  {0.2f, 0.5f, mirror, 0.0f, 0.7f},
        {0.2f, 0.5f, clamp, 0.0f, 0.7f},  {0.5f, 0.2f, mirror, 0.3f, 0.7f}, {0.5f, 0.0f, clamp, 0.5f, 0.5f},
        {0.5f, 5.0f, mirror, 0.0f, 1.0f}, {0.5f, 1e30f, mirror, 0.0f, 1.0f}, {0.3f, 1.2f, mirror, 0.0f, 1.0f},
        {0.5f, kInf, clamp, 0.5f, 0.5f},  {0.5f, kInf, mirror, 0.5f, 0.5f}, {kNaN, 0.2f, clamp, 0.5f, 0.5f},
    };
    for (const auto& row : rows)
    {
        const auto [lo, hi] = tembra::vectorExtent(row.centre, row.depth, row.mode);
        EXPECT_NEAR(lo, row.lo, 1.0e-5f) << row.centre << " +- " << row.depth << " mode " << static_cast<int>(row.mode);
        EXPECT_NEAR(hi, row.hi, 1.0e-5f) << row.centre << " +- " << row.depth << " mode " << static_cast<int>(row.mode);
    }
}
