// Reference delay and overdrive: tempo scaling, clamps, ping-pong timing,
// filter design limits, the clipper's curve and the drive law.
#include "engine/effects/ReferenceDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using tembra::DelayFxParameters;
using tembra::ReferenceDelay;
using tembra::ReferenceOverdrive;

// Checks ReferenceDelay and ReferenceOverdrive directly, without an effect slot around them. The
// delay tests follow one order, prepare() with the rate, set() with the parameters and the
// filter's two values, then process() per stereo sample, which overwrites its arguments with the
// output. The overdrive tests use prepare(), applyDrive() and process(), and read the public gain
// fields in between. All expected sample counts derive from this rate.
constexpr double fs = 48000.0;

struct ScaleCase
{
    double bpm;
    float ms;
    bool sync;
    float expectedMs;
};

class DelayTimes : public ::testing::TestWithParam<ScaleCase>
{
};

// Reads the delay straight after set() without processing a sample, so the target must be in place
// at once and not glide there. Expected milliseconds become samples at fs: 200 ms is 9600.
TEST_P(DelayTimes, ScaleAndClamp)
{
    const auto c = GetParam();
    ReferenceDelay d;
    d.prepare(fs);
    DelayFxParameters p;
    p.tempoSync = c.sync;
    p.tempoBpm = c.bpm;
    p.timeLeftMs = p.timeRightMs = c.ms;
    d.set(p, 1000.0f, 1.0f);
    EXPECT_NEAR(d.delayLeftSamples(), c.expectedMs * fs * 0.001, 1e-2);
}

// With sync on, the time is scaled by 120 / bpm: 60 bpm doubles 100 ms to 200 ms. The factor stops
// at 6 (10 bpm gives 600 ms, not 1200) and at 0.3 (1000 bpm gives 30 ms, not 12), and a NaN tempo
// counts as factor 1. With sync off the tempo is ignored, and the time itself is held within 1 to
// 3000 ms.
INSTANTIATE_TEST_SUITE_P(Cases, DelayTimes,
                         ::testing::Values(ScaleCase {60.0, 100.0f, true, 200.0f}, ScaleCase {10.0, 100.0f, true, 600.0f},
                                           ScaleCase {1000.0, 100.0f, true, 30.0f}, ScaleCase {60.0, 100.0f, false, 100.0f},
                                           ScaleCase {120.0, 0.0f, false, 1.0f}, ScaleCase {120.0, 5000.0f, false, 3000.0f},
                                           ScaleCase {std::numeric_limits<double>::quiet_NaN(), 100.0f, true, 100.0f}));

TEST(ReferenceDelay, FeedbackIsClamped)
{
    ReferenceDelay d;
    d.prepare(fs);
    DelayFxParameters p;
    p.feedback = 1.2f;
    d.set(p, 1000.0f, 1.0f);
    EXPECT_FLOAT_EQ(d.feedbackGain(), 0.94f);
    p.feedback = -0.1f;
    // Sets the same instance again, so the lower clamp also has to replace the gain left by the
    // first call.
    d.set(p, 1000.0f, 1.0f);
    EXPECT_FLOAT_EQ(d.feedbackGain(), 0.0f);
}

TEST(ReferenceDelay, PingPongBouncesBetweenChannels)
{
    ReferenceDelay d;
    d.prepare(fs);
    DelayFxParameters p;
    p.timeLeftMs = 10.0f;  // 480 samples
    p.timeRightMs = 5.0f;  // 240 samples
    p.feedback = 0.5f;
    p.routing = 1;
    d.set(p, 2000.0f, 0.05f); // broad band-pass
    std::vector<float> left, right;
    for (int i = 0; i < 3000; ++i)
    {
        float l = i == 0 ? 1.0f : 0.0f, r = 0.0f;
        d.process(l, r);
        left.push_back(l);
        right.push_back(r);
    }
    // Sums 40 samples from the expected arrival because the band-pass spreads the impulse; a
    // single sample would depend on the filter's shape.
    auto energyNear = [](const std::vector<float>& x, int at) {
        double e = 0.0;
        for (int i = at; i < at + 40; ++i)
            e += double(x[static_cast<std::size_t>(i)]) * x[static_cast<std::size_t>(i)];
        return e;
    };
    // Exact zeros, including sample 0 where the input was 1: process() returns only the delayed
    // signal, and the dry one is not mixed in.
    for (int i = 0; i < 480; ++i)
        ASSERT_EQ(left[static_cast<std::size_t>(i)], 0.0f);
    EXPECT_GT(energyNear(left, 480), 1e-3);            // left time
    EXPECT_LT(energyNear(right, 480), 1e-9);
    // The echo crosses over after each pass: left at 480, right at 480 + 240 = 720, left again at
    // 720 + 480 = 1200.
    EXPECT_GT(energyNear(right, 720), 1e-3);           // a right time later
    EXPECT_GT(energyNear(left, 1200), 1e-4);           // and a left time after that, scaled by the feedback
    EXPECT_LT(energyNear(left, 1200), energyNear(left, 480));
}

TEST(ReferenceDelay, UnpreparedPassesAndNonFiniteNeverSticks)
{
    ReferenceDelay fresh;
    float l = 0.3f, r = -0.3f;
    fresh.process(l, r);
    EXPECT_EQ(l, 0.3f);
    EXPECT_EQ(r, -0.3f);

    ReferenceDelay d;
    d.prepare(fs);
    DelayFxParameters p;
    p.feedback = 0.9f;
    d.set(p, 5.0f, 0.01f); // designs at 10 Hz, Q 0.05
    l = std::numeric_limits<float>::quiet_NaN();
    r = std::numeric_limits<float>::infinity();
    // The output of the broken sample itself is not checked. What counts is the following 2 s, in
    // which neither the filter states nor the feedback may bring the bad value back.
    d.process(l, r);
    for (int i = 0; i < 96000; ++i)
    {
        l = r = 0.1f;
        d.process(l, r);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
    }
}

TEST(ReferenceOverdrive, ClipperCurveAndDriveLaw)
{
    // Up to 0.9 the curve is a straight line of slope 1.0911 (0.9 x 1.0911 = 0.98199). At 1.0 it
    // already bends below that line, and at 2.0 it gives 1.0911 where the line would give 2.1822.
    // The last check pins the odd symmetry.
    EXPECT_NEAR(ReferenceOverdrive::clip(0.9f), 0.98199f, 1e-5f);
    EXPECT_NEAR(ReferenceOverdrive::clip(1.0f), 1.0653f, 1e-3f);
    EXPECT_NEAR(ReferenceOverdrive::clip(2.0f), 1.0911f, 1e-6f);
    EXPECT_NEAR(ReferenceOverdrive::clip(-2.0f), -1.0911f, 1e-6f);

    ReferenceOverdrive o;
    o.prepare(fs);
    o.applyDrive(0.5f);
    // For drive 0.5 this comes to about 3.198, and the threshold below to about 1.018. The divisor
    // is the clipper's slope from above, so a change to one constant affects both checks.
    EXPECT_NEAR(o.driveGain, std::pow(10.0f, 0.975f) * 0.369655f / 1.0911f, 1e-5f);
    EXPECT_NEAR(o.threshold, std::pow(std::pow(10.0f, 0.125f) * 0.75675f, 2.0f), 1e-5f);
    // Plants a value the law would not give; a recomputation would bring back about 3.198.
    o.driveGain = 7.0f;
    o.applyDrive(0.5f); // the same amount rewrites nothing
    EXPECT_EQ(o.driveGain, 7.0f);
}

TEST(ReferenceOverdrive, QuietSignalKeepsUnityGain)
{
    ReferenceOverdrive o;
    o.prepare(fs);
    o.applyDrive(0.0f);
    for (int i = 0; i < 48000; ++i)
    {
        // A sine of about 382 Hz at level 0.01 for one second, long enough for a gain that drifts
        // slowly to show at the end.
        float l = 0.01f * std::sin(0.05f * i), r = l;
        o.process(l, r);
    }
    EXPECT_FLOAT_EQ(o.gain, 1.0f);
}
} // namespace

// prepare() at the same rate keeps the lines without a pass over them: what a
// run wrote is never heard again, and a delay that never ran holds next to
// nothing resident.
TEST(ReferenceDelay, APrepareAgainForgetsWhatTheLinesHeld)
{
    // With impulse set, the input is one sample of 1 and -0.5 followed by silence, so any leftover
    // in the lines would stand out. Otherwise it is a steady sine that leaves something to forget.
    // Output is interleaved, so comparing two results covers both channels.
    auto run = [](ReferenceDelay& d, int n, bool impulse) {
        std::vector<float> out;
        for (int i = 0; i < n; ++i)
        {
            float l = impulse && i == 0 ? 1.0f : 0.0f, r = impulse && i == 0 ? -0.5f : 0.0f;
            if (!impulse)
                l = r = 0.25f * std::sin(0.01f * static_cast<float>(i));
            d.process(l, r);
            out.push_back(l);
            out.push_back(r);
        }
        return out;
    };
    DelayFxParameters p;
    p.timeLeftMs = 10.0f;
    p.timeRightMs = 15.0f;
    p.feedback = 0.6f;
    ReferenceDelay fresh, reused;
    fresh.prepare(fs);
    fresh.set(p, 2000.0f, 0.7f);
    reused.prepare(fs);
    reused.set(p, 2000.0f, 0.7f);
    run(reused, 20000, false); // fills both lines
    reused.prepare(fs);
    reused.set(p, 2000.0f, 0.7f);
    // Compares exactly, not within a tolerance. The delays are 480 and 720 samples, so 4000
    // samples let several repeats come round through the feedback.
    EXPECT_EQ(run(fresh, 4000, true), run(reused, 4000, true));
    // Each of the two lines holds 3.01 s plus 8 samples, a little more than the 3000 ms limit on
    // the delay time, and preparing twice must not add to that.
    EXPECT_EQ(reused.memoryBytes(), 2 * (static_cast<std::size_t>(std::floor(3.01 * fs)) + 8) * sizeof(float));
}
