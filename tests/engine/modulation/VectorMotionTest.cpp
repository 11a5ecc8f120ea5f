// Vector motion (shapes, random targets, recorded playback) and the vector mixer.
#include "engine/modulation/VectorMotion.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tembra::RecordedVectorPath;
using tembra::VectorMixer;
using tembra::VectorMotion;
using tembra::VectorMotionParameters;
using tembra::VectorMotionShape;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Full depth at 1 Hz: with makeMotion's default rate of 1000, one sample is 0.001 of a cycle, so
// the sample counts in the tests read directly as phase.
VectorMotionParameters baseParams(VectorMotionShape shape)
{
    VectorMotionParameters p {};
    p.enabled = true;
    p.shape = shape;
    p.rateHz = 1.0f;
    p.depthX = 1.0f;
    p.depthY = 1.0f;
    p.returnFraction = 0.2f;
    p.amount = 1.0f;
    p.cropEnd = 1.0f;
    p.steps = 8;
    return p;
}

// The rate is set before the parameters. No sample has run yet, so the amount is taken over
// directly and does not glide.
VectorMotion makeMotion(const VectorMotionParameters& p, double rate = 1000.0)
{
    VectorMotion m;
    m.prepare(rate);
    m.setParameters(p);
    return m;
}

// A two-point untimed path from (-1, 0) to (1, 0).
RecordedVectorPath line()
{
    RecordedVectorPath path;
    path.count = 2;
    path.points[0] = {-1.0f, 0.0f};
    path.points[1] = {1.0f, 0.0f};
    path.cycleSeconds = 1.0f;
    path.revision = 1;
    return path;
}
} // namespace

TEST(VectorMotion, ShapePointsAtWorkedPhases)
{
    struct Case { VectorMotionShape shape; double phase; float x, y; };
    // The phases are chosen so that the points can be worked out by hand. Figure 8 at 0.125, for
    // example, gives x = cos 45 degrees = 0.7071 and y = sin 90 degrees = 1.
    const Case cases[] = {
        {VectorMotionShape::orbit, 0.25, 0.0f, 1.0f},
        {VectorMotionShape::figure8, 0.125, std::sqrt(0.5f), 1.0f},
        {VectorMotionShape::diamond, 0.0, -1.0f, 0.0f},
        {VectorMotionShape::diamond, 0.25, 0.0f, 1.0f},
        {VectorMotionShape::square, 0.0, 1.0f, 1.0f},
        {VectorMotionShape::square, 0.125, 0.0f, 1.0f},
        {VectorMotionShape::triangle, 1.0 / 3.0, -0.95f, -0.8f},
        {VectorMotionShape::horizontal, 0.5, -1.0f, 0.0f},
        {VectorMotionShape::vertical, 0.0, 0.0f, 1.0f},
        {VectorMotionShape::doubleOrbit, 0.0, 1.0f, 0.0f},
        {VectorMotionShape::butterfly, 0.0, 0.0f, 1.0f},
        {VectorMotionShape::rose, 0.0, 1.0f, 0.0f},
        {VectorMotionShape::zigzag, 0.0, -1.0f, -1.0f},
        {VectorMotionShape::zigzag, 1.5 / 6.0, -0.425f, 0.0f},
        {VectorMotionShape::atom, 0.0, 1.0f, 0.0f},
        {VectorMotionShape::randomSmooth, 0.3, 0.0f, 0.0f},
        {VectorMotionShape::recorded, 0.3, 0.0f, 0.0f},
        {static_cast<VectorMotionShape>(99), 0.3, 0.0f, 0.0f},
    };
    // The random and recorded shapes have no fixed outline to look up by phase, so they give the
    // centre, as does the unknown value 99.
    for (const auto& c : cases)
    {
        const auto p = tembra::vectorMotionShapePoint(c.shape, c.phase);
        EXPECT_NEAR(p.x, c.x, 1e-5f) << static_cast<int>(c.shape) << " @ " << c.phase;
        EXPECT_NEAR(p.y, c.y, 1e-5f) << static_cast<int>(c.shape) << " @ " << c.phase;
    }
    // Zigzag at 0.999 lies on the closing segment from (1, 1) to (-1, -1).
    const auto z = tembra::vectorMotionShapePoint(VectorMotionShape::zigzag, 0.999);
    EXPECT_NEAR(z.x, z.y, 1e-5f);
    // The closing segment is the last sixth of the cycle. At 0.999 it is (0.999 - 5/6) x 6 = 0.994
    // done, so x = 1 - 2 x 0.994 = -0.988.
    EXPECT_NEAR(z.x, -0.988f, 1e-4f);
    EXPECT_STREQ(tembra::vectorMotionShapeNames[13], "Atom");
    EXPECT_EQ(tembra::vectorMotionStepCounts[5], 32);
}

TEST(VectorMotion, AtomPathProperties)
{
    const auto& atom = tembra::atomMotionPath();
    // The start point is exact, while the next ones are compared with a tolerance because they
    // come from a calculated curve.
    EXPECT_EQ(atom[0].x, 1.0f);
    EXPECT_EQ(atom[0].y, 0.0f);
    EXPECT_NEAR(atom[1].x, 0.99839f, 5e-4f);
    EXPECT_NEAR(atom[1].y, 0.018146f, 5e-4f);
    EXPECT_NEAR(atom[2].x, 0.99374f, 5e-4f);
    EXPECT_NEAR(atom[2].y, 0.035762f, 5e-4f);
    float maxStep = 0.0f;
    for (size_t k = 0; k < atom.size(); ++k)
    {
        EXPECT_LE(std::fabs(atom[k].x), 1.0f);
        EXPECT_LE(std::fabs(atom[k].y), 1.0f);
        // The remainder pairs the last point with the first, so the closing step counts towards
        // maxStep as well.
        const auto& next = atom[(k + 1) % atom.size()];
        maxStep = std::max(maxStep, std::hypot(next.x - atom[k].x, next.y - atom[k].y));
    }
    // Closed: the step from the last point back to the first is an ordinary step.
    const float closing = std::hypot(atom[0].x - atom[1023].x, atom[0].y - atom[1023].y);
    EXPECT_LE(closing, maxStep);
    // This limit is what rules out a visible jump between two neighbouring points of the path.
    EXPECT_LT(maxStep, 0.06f);
}

TEST(VectorMotion, OrbitRunsAroundACircleOfRadiusHalf)
{
    VectorMotion m = makeMotion(baseParams(VectorMotionShape::orbit));
    // 2000 samples are two full cycles, so the phase has wrapped twice and is back at 0 within
    // rounding.
    for (int i = 0; i < 2000; ++i)
    {
        const auto out = m.processSample();
        // At full depth a shape point of length 1 comes out at 0.5: the motion scales fixed shapes
        // by half.
        ASSERT_NEAR(std::hypot(out.x, out.y), 0.5f, 1e-5f);
    }
    // One cycle per second at 1 Hz.
    EXPECT_NEAR(m.getPhase(), 0.0, 1e-9);
}

TEST(VectorMotion, StepsQuantiseThePhase)
{
    auto p = baseParams(VectorMotionShape::orbit);
    p.quantizeSteps = true;
    p.steps = 4;
    VectorMotion m = makeMotion(p);
    // Four steps round the phase down to 0, 0.25, 0.5 or 0.75, so the orbit rests on these four
    // points for a quarter of the cycle each.
    const float expected[4][2] = {{0.5f, 0.0f}, {0.0f, 0.5f}, {-0.5f, 0.0f}, {0.0f, -0.5f}};
    for (int i = 0; i < 1000; ++i)
    {
        const auto out = m.processSample();
        // The reported phase picks the row. A phase of 0.3 gives 1.2 and so row 1.
        const int quarter = static_cast<int>(out.phase * 4.0f);
        ASSERT_NEAR(out.x, expected[quarter][0], 1e-5f);
        ASSERT_NEAR(out.y, expected[quarter][1], 1e-5f);
    }
    p.steps = 1;
    m.setParameters(p);
    // The step count is limited to 2..64, and getParameters returns the limited value, not the one
    // passed in.
    EXPECT_EQ(m.getParameters().steps, 2);
    p.steps = 100;
    m.setParameters(p);
    EXPECT_EQ(m.getParameters().steps, 64);
}

TEST(VectorMotion, ReverseRunsBackwardsExceptForRandom)
{
    auto p = baseParams(VectorMotionShape::horizontal);
    p.reverse = 1;
    VectorMotion m = makeMotion(p);
    m.processSample();
    // One backward step from 0 wraps to 0.999 instead of going negative.
    EXPECT_NEAR(m.getPhase(), 1.0 - 0.001, 1e-12);

    auto r = baseParams(VectorMotionShape::randomSmooth);
    VectorMotion forward = makeMotion(r);
    r.reverse = 1;
    VectorMotion backward = makeMotion(r);
    // 3000 samples are three cycles, enough to pass several changes of target. The outputs must be
    // equal without any tolerance, so reverse may not touch the random motion at all.
    for (int i = 0; i < 3000; ++i)
    {
        const auto a = forward.processSample();
        const auto b = backward.processSample();
        ASSERT_EQ(a.x, b.x);
        ASSERT_EQ(a.y, b.y);
    }
}

TEST(VectorMotion, RandomSmoothMovesBetweenTargets)
{
    // The first target is the first draw of the generator's seed.
    std::uint32_t s = 0x5d1f2dc7u;
    // Repeats the generator's step. The upper 24 bits divided by 2^24 give a value from 0 to just
    // below 1, which the test later spreads over -1..1.
    auto unit = [&] { s = s * 1664525u + 1013904223u; return static_cast<float>((s >> 8) * (1.0 / 16777216.0)); };
    // The reset target (-0.9477327, -0.2724861) comes before these draws; the next ones follow.
    VectorMotion m = makeMotion(baseParams(VectorMotionShape::randomSmooth));
    // First cycle: from (0, 0) to the reset target, smoothstep in between.
    tembra::VectorMotion::Output out {};
    for (int i = 0; i < 500; ++i)
        out = m.processSample();
    EXPECT_NEAR(out.x, 0.5f * 0.5f * -0.9477327f, 1e-5f); // u = 0.5: smoothstep 0.5, times 0.5
    for (int i = 0; i < 500; ++i)
        out = m.processSample();
    // Wrapped: now from the old target towards a new draw.
    const float nx = 2.0f * unit() - 1.0f;
    // The x value is drawn before the y value. Swapping the two lines would compare each axis with
    // the wrong draw.
    const float ny = 2.0f * unit() - 1.0f;
    EXPECT_NEAR(out.x, 0.5f * -0.9477327f, 1e-5f);
    // One sample fewer than a cycle: at u = 0.999 the smoothstep is within 0.00001 of the target,
    // while one more sample would wrap and start towards the next.
    for (int i = 0; i < 999; ++i)
        out = m.processSample();
    EXPECT_NEAR(out.x, 0.5f * nx, 1e-4f);
    EXPECT_NEAR(out.y, 0.5f * ny, 1e-4f);
    // The phase offset does not move the random motion; retrigger restarts from the centre.
    auto p = baseParams(VectorMotionShape::randomSmooth);
    p.retrigger = 1;
    p.phaseOffset = 0.4f;
    VectorMotion r = makeMotion(p);
    for (int i = 0; i < 300; ++i)
        r.processSample();
    r.noteOn();
    // The phase goes to 0 and not to the offset of 0.4, because the random shape ignores the
    // offset.
    EXPECT_EQ(r.getPhase(), 0.0);
    const auto first = r.processSample();
    EXPECT_NEAR(first.x, 0.0f, 1e-3f);
    EXPECT_NEAR(first.y, 0.0f, 1e-3f);
}

TEST(VectorMotion, TempoSyncLengths)
{
    // Cycle lengths in quarter notes by sync index. At 120 BPM two quarters pass per second, so a
    // length of 16 gives 0.125 cycles per second and one of 1/3 gives 6.
    const double quarterNotes[] = {16, 8, 4, 2, 1, 0.5, 0.25, 1.0 / 3.0, 1.0 / 6.0, 4, 4};
    for (std::uint32_t i = 0; i < 11; ++i)
    {
        auto p = baseParams(VectorMotionShape::orbit);
        p.tempoSync = 1;
        p.syncIndex = i;
        VectorMotion m = makeMotion(p);
        m.setTempoBpm(120.0);
        EXPECT_DOUBLE_EQ(m.cyclesPerSecond(), 2.0 / quarterNotes[i]) << i;
    }
    VectorMotion m;
    m.setTempoBpm(kNaN);
    // A NaN tempo becomes 120, while a number that is too low is raised to 20.
    EXPECT_EQ(m.getTempoBpm(), 120.0);
    m.setTempoBpm(1.0);
    EXPECT_EQ(m.getTempoBpm(), 20.0);
}

TEST(VectorMotion, ParameterClamps)
{
    auto p = baseParams(VectorMotionShape::orbit);
    p.rateHz = kNaN;
    p.depthX = -1.0f;
    p.depthY = kNaN;
    p.phaseOffset = -0.25f;
    p.returnFraction = kNaN;
    p.seekPosition = 7.0f;
    p.amount = kNaN;
    p.cropStart = 0.995f;
    p.cropEnd = kNaN;
    VectorMotion m = makeMotion(p);
    const auto& s = m.getParameters();
    // A NaN rate falls back to 0.2 Hz, whereas a number above the range, as tested below, is cut
    // to 20.
    EXPECT_EQ(s.rateHz, 0.2f);
    EXPECT_EQ(s.depthX, 0.0f);
    EXPECT_EQ(s.depthY, 0.0f);
    // The offset wraps around the cycle instead of being clamped: -0.25 is the same place as 0.75.
    EXPECT_FLOAT_EQ(s.phaseOffset, 0.75f);
    EXPECT_EQ(s.returnFraction, 0.2f);
    EXPECT_EQ(s.seekPosition, 1.0f);
    EXPECT_EQ(s.amount, 1.0f);
    EXPECT_EQ(s.cropEnd, 1.0f);
    // The crop end is settled first, with NaN becoming 1. The start must then stay 0.01 below it,
    // so 0.995 drops to 0.99.
    EXPECT_FLOAT_EQ(s.cropStart, 0.99f);
    p.rateHz = 100.0f;
    m.setParameters(p);
    EXPECT_EQ(m.getParameters().rateHz, 20.0f);
    VectorMotion z;
    z.prepare(0.0);
    // A sample rate of 0 is replaced by 1, so a zero rate is never stored.
    EXPECT_EQ(z.getSampleRate(), 1.0);
}

TEST(VectorMotion, AmountGlidesOver5msAfterTheFirstSample)
{
    auto p = baseParams(VectorMotionShape::horizontal);
    p.amount = 0.0f;
    VectorMotion m = makeMotion(p, 48000.0);
    p.amount = 1.0f;
    m.setParameters(p); // before the first sample: direct
    EXPECT_EQ(m.getSmoothedAmount(), 1.0f);
    // Once a sample has been processed, amount changes glide; before that they apply directly.
    m.processSample();
    p.amount = 0.0f;
    m.setParameters(p);
    // 5 ms at 48 kHz are 240 samples. After 239 of them the amount is still above 0, and the next
    // one finishes the glide.
    for (int i = 0; i < 239; ++i)
        m.processSample();
    EXPECT_GT(m.getSmoothedAmount(), 0.0f);
    m.processSample();
    EXPECT_NEAR(m.getSmoothedAmount(), 0.0f, 1e-5f);
    // Disabled: the output is (0, 0).
    p.amount = 1.0f;
    // The amount is set back to 1 so that the zero output can only come from the motion being
    // switched off.
    p.enabled = false;
    m.setParameters(p);
    const auto out = m.processSample();
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
}

TEST(VectorMotion, RecordedRestsAtTheEndThenGlidesToTheStart)
{
    auto p = baseParams(VectorMotionShape::recorded);
    p.path = line();
    p.playing = false;
    VectorMotion m = makeMotion(p);
    auto out = m.processSample();
    // Unlike the fixed shapes, a recorded path is not scaled by half, so the end point at x = 1
    // comes out as 1.
    EXPECT_NEAR(out.x, 1.0f, 1e-6f); // resting at the path's end, absolute position
    // The forward pass ends at 1 - 0.2 = 0.8 of the cycle, and that is the phase reported while
    // resting.
    EXPECT_NEAR(out.phase, 0.8f, 1e-6f);

    p.playing = true;
    m.setParameters(p);
    // Glide over 0.2 cycles (200 samples at 1 Hz) from the end to the start.
    out = m.processSample();
    EXPECT_NEAR(out.x, 1.0f, 1e-6f);
    float previous = out.x;
    for (int i = 1; i < 200; ++i)
    {
        out = m.processSample();
        // The glide goes from x = 1 to x = -1 and may stand still for a sample but never turn
        // back.
        ASSERT_LE(out.x, previous);
        previous = out.x;
    }
    out = m.processSample();
    EXPECT_NEAR(out.x, -1.0f, 1e-5f);
    // Then it plays: at 0.4 of the cycle the loop is halfway along the path.
    for (int i = 0; i < 400; ++i)
        out = m.processSample();
    EXPECT_NEAR(out.phase, 0.4f, 2e-3f);
    // The forward pass takes 0.8 of the cycle, so phase 0.4 is 0.4 / 0.8 = 0.5 of the path, where
    // x = 0.
    EXPECT_NEAR(out.x, 0.0f, 2e-2f);
}

TEST(VectorMotion, RecordedOnceModeFinishesAndHoldsUntilRestart)
{
    auto p = baseParams(VectorMotionShape::recorded);
    p.path = line();
    p.playing = true;
    // Mode 2 plays the path a single time and then reports finished.
    p.playbackMode = 2;
    VectorMotion m = makeMotion(p);
    // Just enabled: a glide from the centre to the start over 0.2 cycles first.
    auto out = m.processSample();
    EXPECT_NEAR(out.x, 0.0f, 1e-6f);
    for (int i = 0; i < 200; ++i)
        out = m.processSample();
    EXPECT_NEAR(out.x, -1.0f, 1e-5f);
    int played = 0;
    // The limit of 5000 ends the loop even if finished is never reported. The check on played then
    // fails instead of the test hanging.
    while (!out.finished && played < 5000)
    {
        out = m.processSample();
        ++played;
    }
    // The pass takes the whole cycle of 1000 samples, as this mode keeps no part of it for a
    // return.
    EXPECT_NEAR(played, 1000, 2); // one pass at 1 Hz
    EXPECT_NEAR(out.x, 1.0f, 1e-6f);
    for (int i = 0; i < 500; ++i)
        out = m.processSample();
    EXPECT_TRUE(out.finished);
    EXPECT_NEAR(out.x, 1.0f, 1e-6f);
    // A restart serial glides back to the start and plays again.
    p.restartSerial = 1;
    m.setParameters(p);
    out = m.processSample();
    EXPECT_FALSE(out.finished);
    // The glide back uses 200 of these samples. About 50 remain for playing, too few to reach the
    // middle of the path, so x is still negative.
    for (int i = 0; i < 250; ++i)
        out = m.processSample();
    EXPECT_LT(out.x, 0.0f);
    // A seek jumps.
    p.seekSerial = 3;
    // The very next sample is at the new position, without a glide: 0.5 is the middle of the line,
    // where x = 0.
    p.seekPosition = 0.5f;
    m.setParameters(p);
    out = m.processSample();
    EXPECT_NEAR(out.x, 0.0f, 1e-5f);
    EXPECT_NEAR(out.phase, 0.5f, 1e-6f);
}

TEST(VectorMotion, RecordedPingPongAndHold)
{
    auto p = baseParams(VectorMotionShape::recorded);
    p.path = line();
    p.playing = true;
    // Mode 1 runs forwards in the first half of the cycle and backwards in the second.
    p.playbackMode = 1;
    VectorMotion m = makeMotion(p);
    tembra::VectorMotion::Output out {};
    for (int i = 0; i < 200 + 501; ++i) // glide from the centre, then half a cycle
        out = m.processSample();
    EXPECT_NEAR(out.x, 1.0f, 1e-3f); // the far end at half a cycle
    for (int i = 0; i < 500; ++i)
        out = m.processSample();
    EXPECT_NEAR(out.x, -1.0f, 1e-3f);

    // Holding overrides playback and takes effect at the next sample.
    p.holdPosition = true;
    p.holdX = 5.0f;
    p.holdY = kNaN;
    m.setParameters(p);
    out = m.processSample();
    // The held position is limited to 2, so 5 becomes 2, and a NaN coordinate becomes 0.
    EXPECT_EQ(out.x, 2.0f);
    EXPECT_EQ(out.y, 0.0f);
}

TEST(VectorMotion, InvalidRecordedPathsRest)
{
    for (int count : {0, 1, 300})
    {
        auto p = baseParams(VectorMotionShape::recorded);
        p.path = line();
        // The points themselves stay valid, so only the count makes the path unusable. Even while
        // playing, the output must rest at the centre.
        p.path.count = count;
        p.playing = true;
        VectorMotion m = makeMotion(p);
        for (int i = 0; i < 100; ++i)
        {
            const auto out = m.processSample();
            ASSERT_TRUE(std::isfinite(out.x) && std::isfinite(out.y));
            ASSERT_EQ(out.x, 0.0f);
        }
    }
}

TEST(VectorMotion, CropChangesCrossfadeAndPausesKeepSpeed)
{
    auto p = baseParams(VectorMotionShape::recorded);
    p.path = line();
    p.playing = true;
    VectorMotion m = makeMotion(p, 48000.0);
    tembra::VectorMotion::Output out {};
    // About 0.42 s: 9600 samples of glide to the start, then 10400 of playing. That leaves x at
    // about -0.6, far from anything the cropped path offers.
    for (int i = 0; i < 20000; ++i)
        out = m.processSample();
    const float before = out.x;
    // The crop keeps only the half with x from 0 to 1, so switching paths at once would make the
    // output jump by more than 0.5.
    p.cropStart = 0.5f;
    m.setParameters(p);
    out = m.processSample();
    EXPECT_NEAR(out.x, before, 1e-3f); // no jump: a 5 ms crossfade starts
    // The path is untimed, so its crop is resampled to 256 points.
    EXPECT_EQ(m.getProcessedPath().count, 256);

    // A path still for its second half: removing pauses doubles the path speed factor.
    auto q = baseParams(VectorMotionShape::recorded);
    q.path.count = 4;
    q.path.points[0] = {-1, 0};
    q.path.points[1] = {1, 0};
    q.path.points[2] = {1, 0};
    q.path.points[3] = {1, 0};
    // Three segments of 1 s each, of which only the first moves. Without the pauses about 1 s
    // remains, so the time scale is 3 / 1 = 3.
    q.path.cycleSeconds = 3.0f;
    q.removePauses = true;
    VectorMotion n = makeMotion(q);
    EXPECT_TRUE(n.getProcessedPath().timed);
    EXPECT_NEAR(n.getPathTimeScale(), 3.0f, 1e-3f);
}

TEST(VectorMixer, GainsForPositions)
{
    struct Case { float x, y, depth; float a, b, c, d; };
    const float h = 0.5f;
    // The corners belong to a at (0, 1), b at (1, 1), c at (0, 0) and d at (1, 0). Depth blends
    // from 1 towards the corner gain, so a gain of 0 becomes 0.5 at depth 0.5. Values out of range
    // are clamped, and NaN for all three gives 1 everywhere, as depth 0 does.
    const Case cases[] = {
        {0.5f, 0.5f, 1.0f, h, h, h, h},
        {0.0f, 1.0f, 1.0f, 1, 0, 0, 0},
        {1.0f, 1.0f, 1.0f, 0, 1, 0, 0},
        {0.0f, 0.0f, 1.0f, 0, 0, 1, 0},
        {1.0f, 0.0f, 1.0f, 0, 0, 0, 1},
        {0.3f, 0.8f, 0.0f, 1, 1, 1, 1},
        {0.0f, 1.0f, 0.5f, 1, 0.5f, 0.5f, 0.5f},
        {-4.0f, 9.0f, 2.0f, 1, 0, 0, 0},
        {kNaN, kNaN, kNaN, 1, 1, 1, 1},
    };
    for (const auto& c : cases)
    {
        const auto g = VectorMixer::calculate(c.x, c.y, c.depth);
        EXPECT_NEAR(g[0], c.a, 1e-6f);
        EXPECT_NEAR(g[1], c.b, 1e-6f);
        EXPECT_NEAR(g[2], c.c, 1e-6f);
        EXPECT_NEAR(g[3], c.d, 1e-6f);
    }
    // Equal power at depth 1 anywhere.
    for (float x = 0.0f; x <= 1.0f; x += 0.125f)
        for (float y = 0.0f; y <= 1.0f; y += 0.125f)
        {
            // The step 0.125 is exact in binary, so both loops reach 1.0 itself and include the
            // edges.
            const auto g = VectorMixer::calculate(x, y, 1.0f);
            EXPECT_NEAR(g[0] * g[0] + g[1] * g[1] + g[2] * g[2] + g[3] * g[3], 1.0f, 1e-5f);
        }
}

TEST(VectorMotion, ProcessingDoesNotAllocate)
{
    auto p = baseParams(VectorMotionShape::recorded);
    p.path = line();
    p.playing = true;
    VectorMotion m = makeMotion(p, 48000.0);
    // Starts after the motion is set up, so only playback and the later parameter changes are
    // counted.
    tembra::test::AllocationGuard guard;
    float sum = 0.0f;
    for (int i = 0; i < 5000; ++i)
        sum += m.processSample().x;
    p.cropEnd = 0.8f;
    p.tools.smooth = 0.5f;
    // Changing the crop and smoothing makes setParameters work out a new processed path. That must
    // happen without the heap, because parameters can change while sound is running.
    m.setParameters(p);
    p.shape = VectorMotionShape::atom;
    // The shape changes straight after the path, with no sample in between, so both updates must
    // be free of allocations on their own.
    m.setParameters(p);
    for (int i = 0; i < 5000; ++i)
        sum += m.processSample().x;
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}
