// Multi-segment envelope: cycle lengths, time normalisation, segment types and modes.
#include "engine/modulation/Mseg.h"
#include "engine/modulation/LfoSyncLengths.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tembra::MSEG;
using tembra::MsegParameters;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Start from the constructor's record so only the fields of interest change.
MsegParameters defaults()
{
    return MSEG().getParameters();
}

// Levels alternate 0, 1, 0, 1, so even segments rise and odd ones fall. Filling the full 32 points
// and 31 segments, whatever the point count, keeps default levels and curves out of the result.
MsegParameters ramp(int points, int type, float curve)
{
    MsegParameters p = defaults();
    p.pointCount = points;
    for (int i = 0; i < 32; ++i)
        p.levels[static_cast<size_t>(i)] = i % 2 == 0 ? 0.0f : 1.0f;
    for (int i = 0; i < 31; ++i)
    {
        p.segmentTypes[static_cast<size_t>(i)] = type;
        p.curves[static_cast<size_t>(i)] = curve;
    }
    return p;
}
} // namespace

TEST(Mseg, DefaultObject)
{
    MSEG m;
    m.prepare(44100.0);
    // The default cycle is 2 s, which is 88200 samples at 44.1 kHz; the increment is the phase
    // added per sample.
    EXPECT_DOUBLE_EQ(m.getPhaseIncrement(), 1.0 / 88200.0);
    EXPECT_DOUBLE_EQ(m.durationSeconds(), 2.0);
    const float levels[] = {0.0f, 1.0f, 0.6f, 0.2f, 0.75f, 0.35f, 0.55f, 0.0f};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_DOUBLE_EQ(m.pointTime(i), i / 7.0);
        EXPECT_NEAR(m.valueAtPhase(i / 7.0), levels[i], 1e-6f) << i;
    }
    // Default segments are power-law curves with curve 0: linear.
    EXPECT_NEAR(m.valueAtPhase(0.5 / 7.0), 0.5f, 1e-6f);
}

TEST(Mseg, IncrementFollowsSampleRate)
{
    for (double rate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0})
    {
        MSEG m;
        m.prepare(rate);
        EXPECT_DOUBLE_EQ(m.getPhaseIncrement(), 1.0 / (rate * 2.0)) << rate;
        int samples = 0;
        // The cap ends the loop if the phase never reaches 1. The longest real run is 384000
        // samples, at 192 kHz.
        while (m.phase01() < 1.0 && samples < 1000000)
        {
            m.processSample();
            ++samples;
        }
        // Summing a rounded increment thousands of times can reach 1.0 a step early or late, hence
        // the tolerance of one sample.
        EXPECT_NEAR(samples, rate * 2.0, 1.0) << rate;
    }
    MSEG m;
    // Finite rates are limited to 1 to 768000 Hz. A non-finite rate falls back to 44100, not to
    // the rate set before it, which was 1 here.
    m.prepare(0.0);
    EXPECT_EQ(m.getSampleRate(), 1.0);
    m.prepare(std::numeric_limits<double>::infinity());
    EXPECT_EQ(m.getSampleRate(), 44100.0);
    m.prepare(1.0e9);
    EXPECT_EQ(m.getSampleRate(), 768000.0);
}

TEST(Mseg, CycleLengths)
{
    // A contour of -1 is switched off, leaving the length to seconds, or to division when
    // tempoSync is on. From 0 up, rate replaces seconds and sync replaces division. The grid
    // matters only while the sync contour is in use.
    struct Case { int tempoSync; int division; float rate; float sync; int grid; float seconds; double bpm; double expected; };
    // Without sync the rate contour r gives a frequency of 0.01 + 19.99 * r^5 Hz and the length is
    // its inverse: r = 1 gives 20 Hz or 0.05 s, r = 0 gives 0.01 Hz or 100 s. With sync the length
    // is quarter notes * 60 / bpm, so 64 quarter notes at 60 bpm last 64 s. At contour 0.5, grids
    // 1, 2 and 3 give 2, 4/3 and 3 quarter notes: the plain length, two thirds of it and one and a
    // half times it.
    const Case cases[] = {
        {0, 2, -1.0f, -1.0f, 1, 3.5f, 120.0, 3.5},
        {0, 2, 1.0f, -1.0f, 1, 3.5f, 120.0, 0.05},
        {0, 2, 0.0f, -1.0f, 1, 3.5f, 120.0, 100.0},
        {0, 2, 0.5f, -1.0f, 1, 3.5f, 120.0, 1.0 / (0.01 + 19.99 * std::pow(0.5, 5.0))},
        {1, 2, -1.0f, -1.0f, 1, 3.5f, 120.0, 2.0},   // four quarter notes
        {1, 20, -1.0f, -1.0f, 1, 3.5f, 120.0, 2.0},  // above 12: one bar
        {1, 10, -1.0f, -1.0f, 1, 3.5f, 60.0, 64.0},
        {1, 7, -1.0f, -1.0f, 1, 3.5f, 120.0, 1.0 / 6.0},
        {1, 12, -1.0f, -1.0f, 1, 3.5f, 120.0, 0.03125},
        {1, 2, -1.0f, 0.0f, 0, 3.5f, 120.0, 24.0},          // note table entry 0: 48 quarter notes
        {1, 2, -1.0f, 1.0f, 0, 3.5f, 120.0, 0.125 * 2.0 / 3.0 * 0.5},
        {1, 2, -1.0f, 0.5f, 0, 3.5f, 120.0, 1.0},           // entry 13: L = 2 quarter notes
        {1, 2, -1.0f, 0.5f, 1, 3.5f, 120.0, 1.0},           // 32 / 2^4 = 2 quarter notes
        {1, 2, -1.0f, 0.5f, 2, 3.5f, 120.0, 2.0 / 3.0},
        {1, 2, -1.0f, 0.5f, 3, 3.5f, 120.0, 1.5},
    };
    for (const auto& c : cases)
    {
        MSEG m;
        m.prepare(48000.0);
        m.setTempoBpm(c.bpm);
        MsegParameters p = defaults();
        p.tempoSync = c.tempoSync;
        p.syncDivision = c.division;
        p.rateContour = c.rate;
        p.syncContour = c.sync;
        p.syncGrid = c.grid;
        p.cycleSeconds = c.seconds;
        m.setParameters(p);
        // The tolerance scales with the expected length, because the cases run from 0.03125 s to
        // 100 s.
        EXPECT_NEAR(m.durationSeconds(), c.expected, 1e-9 * c.expected)
            << "sync " << c.tempoSync << " div " << c.division << " rate " << c.rate << " contour " << c.sync << " grid " << c.grid;
        // The increment has a floor of 1 ms on the cycle length; the shortest case here, 0.03125
        // s, stays above it.
        EXPECT_DOUBLE_EQ(m.getPhaseIncrement(), 1.0 / (48000.0 * std::max(c.expected, 0.001)));
    }
}

TEST(Mseg, NoteTableHas27Entries)
{
    // Entries come in threes: 1.5, 1 and 2/3 times a plain length. 48, 32 and 64/3 belong to 32,
    // the next three to 16, and the last three of the table to 0.125.
    const double expected[] = {48, 32, 64.0 / 3, 24, 16, 32.0 / 3, 12, 8, 16.0 / 3};
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(tembra::syncNoteTableQuarterNotes(i), expected[i]);
    EXPECT_DOUBLE_EQ(tembra::syncNoteTableQuarterNotes(24), 0.1875);
    EXPECT_DOUBLE_EQ(tembra::syncNoteTableQuarterNotes(25), 0.125);
    EXPECT_DOUBLE_EQ(tembra::syncNoteTableQuarterNotes(26), 0.125 * 2.0 / 3.0);
    // Steps of 1/26 map the contour range onto the 27 entries, so 0 selects the longest note and 1
    // the shortest.
    for (int i = 0; i < 27; ++i)
        EXPECT_DOUBLE_EQ(tembra::syncContourQuarterNotes(static_cast<float>(i) / 26.0f, 0), tembra::syncNoteTableQuarterNotes(i));
}

TEST(Mseg, PointCountAndIndexClamps)
{
    MSEG m;
    MsegParameters p = defaults();
    // The point count is raised to 2 first and the indices are then fitted to it. Two points leave
    // a single segment, so the loop can only run from point 0 to point 1, and a sustain point of
    // 50 drops to 0, the point before the last.
    p.pointCount = 1;
    p.loopStart = 9;
    p.loopEnd = -4;
    p.sustainPoint = 50;
    m.setParameters(p);
    EXPECT_EQ(m.getParameters().pointCount, 2);
    EXPECT_EQ(m.getParameters().loopStart, 0);
    EXPECT_EQ(m.getParameters().loopEnd, 1);
    EXPECT_EQ(m.getParameters().sustainPoint, 0);
    EXPECT_DOUBLE_EQ(m.pointTime(1), 1.0);
    // p is the test's own record and still holds the raw values, so the second call clamps afresh:
    // 40 points become 32 and loopEnd 100 becomes 31, the last index.
    p.pointCount = 40;
    p.loopStart = 3;
    p.loopEnd = 100;
    m.setParameters(p);
    EXPECT_EQ(m.getParameters().pointCount, 32);
    EXPECT_EQ(m.getParameters().loopEnd, 31);
    EXPECT_DOUBLE_EQ(m.pointTime(31), 1.0);
    // An index past the last point reads the last point's time.
    EXPECT_DOUBLE_EQ(m.pointTime(99), 1.0);
}

TEST(Mseg, CustomTimesAreNormalised)
{
    // The first time is forced to 0 and the last to 1. Points between them must rise by at least
    // 0.0005 unless equal times are allowed. In the third case 0.2 follows 0.6, so it is lifted to
    // 0.6005. In the fourth, the two inner times of 1 are pulled down to 0.999 and 0.9995 to leave
    // room for the gaps before the end. A NaN takes the evenly spaced position, 1/3 for point 1 of
    // four.
    struct Case { bool allowEqual; float in[4]; float out[4]; };
    const Case cases[] = {
        {false, {0, 0, 0, 1}, {0, 0.0005f, 0.001f, 1}},
        {true, {0, 0, 0, 1}, {0, 0, 0, 1}},
        {false, {0.3f, 0.6f, 0.2f, 0.4f}, {0, 0.6f, 0.6005f, 1}},
        {false, {0, 1, 1, 0}, {0, 0.999f, 0.9995f, 1}},
        {false, {0, kNaN, 0.5f, 1}, {0, 1.0f / 3.0f, 0.5f, 1}},
        {false, {0, 0.9f, kNaN, 1}, {0, 0.9f, 0.9005f, 1}}, // fallback kept increasing
    };
    for (const auto& c : cases)
    {
        MSEG m;
        MsegParameters p = defaults();
        p.pointCount = 4;
        p.customTimes = true;
        p.allowEqualTimes = c.allowEqual;
        for (int i = 0; i < 4; ++i)
            p.times[static_cast<size_t>(i)] = c.in[i];
        m.setParameters(p);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(m.getParameters().times[static_cast<size_t>(i)], c.out[i], 1e-6f) << i;
            EXPECT_NEAR(m.pointTime(i), c.out[i], 1e-6) << i;
        }
    }
}

TEST(Mseg, CustomTimesPlaceSegments)
{
    MSEG m;
    // Levels are 0, 1, 0, so the peak sits at the custom time 0.25. Phases 0.125 and 0.625 are the
    // midpoints of the two segments, and both read 0.5 although the segments differ in length.
    MsegParameters p = ramp(3, 1, 0.0f);
    p.customTimes = true;
    p.times[0] = 0.0f;
    p.times[1] = 0.25f;
    p.times[2] = 1.0f;
    m.setParameters(p);
    EXPECT_EQ(m.segmentForPhase(0.1), 0);
    // A phase exactly on a point belongs to the segment that starts there.
    EXPECT_EQ(m.segmentForPhase(0.25), 1);
    EXPECT_NEAR(m.valueAtPhase(0.125), 0.5f, 1e-6f);
    EXPECT_NEAR(m.valueAtPhase(0.625), 0.5f, 1e-6f);
    EXPECT_EQ(m.valueAtPhase(1.0), 0.0f);
}

TEST(Mseg, SegmentTypesAndCurveLaws)
{
    struct Case { int type; float curve; bool exponential; double t; double expected; };
    // The power law uses the exponent 1 + 5 * |curve|, so 0.2 squares t and 0.5 becomes 0.25; a
    // negative curve mirrors the shape. The exponential law is expm1(k * t) / expm1(k) with k =
    // 1000 * curve, so 0.002 gives k = 2. At k = 1000 the plain quotient would overflow a double,
    // so the expected value is its limit, exp(k * (t - 1)), which is exp(-10) at t = 0.99.
    const Case cases[] = {
        {2, 0.0f, false, 0.7, 0.0},                         // step holds the first level
        {1, 0.9f, false, 0.3, 0.3},                         // line ignores the curve
        {0, 0.0f, false, 0.3, 0.3},
        {0, 1.0f, false, 0.5, std::pow(0.5, 6.0)},          // t^6
        {0, -1.0f, false, 0.5, 1.0 - std::pow(0.5, 6.0)},   // 1 - (1 - t)^6
        {0, 0.2f, false, 0.5, 0.25},
        {0, 0.002f, true, 0.5, std::expm1(1.0) / std::expm1(2.0)},
        {0, -0.002f, true, 0.5, std::expm1(-1.0) / std::expm1(-2.0)},
        {0, 1.0f, true, 0.99, std::exp(-0.01 * 1000.0)},   // overflow-free large k
        {0, -1.0f, true, 0.01, 1.0 - std::exp(-10.0)},
    };
    for (const auto& c : cases)
    {
        MSEG m;
        // Two points give one segment from 0 to 1, so the value read is the curve shape itself.
        MsegParameters p = ramp(2, c.type, c.curve);
        p.exponentialCurves = c.exponential;
        m.setParameters(p);
        EXPECT_NEAR(m.valueAtPhase(c.t), c.expected, 1e-5) << "type " << c.type << " curve " << c.curve;
        EXPECT_TRUE(std::isfinite(m.valueAtPhase(c.t)));
    }
}

TEST(Mseg, OneShotRunsToTheEndAndHolds)
{
    MSEG m;
    m.prepare(1000.0);
    MsegParameters p = ramp(2, 1, 0.0f);
    p.cycleSeconds = 0.1f;
    m.setParameters(p);
    // At 1000 Hz a 0.1 s cycle takes 100 samples. processSample returns the value before it
    // advances, so the first result is 0 and the end level first appears on call 101.
    for (int i = 0; i < 100; ++i)
        EXPECT_NEAR(m.processSample(), i / 100.0f, 1e-5f);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(m.processSample(), 1.0f);
    EXPECT_EQ(m.phase01(), 1.0);
    m.noteOn(); // retrigger mode 1 restarts
    EXPECT_EQ(m.phase01(), 0.0);
}

TEST(Mseg, LoopWrapsByOvershoot)
{
    MSEG m;
    m.prepare(1000.0);
    MsegParameters p = ramp(8, 1, 0.0f);
    p.mode = 1;
    p.loopStart = 2;
    p.loopEnd = 5;
    p.cycleSeconds = 0.7f; // 7 segments of 100 samples
    m.setParameters(p);
    // Eight points make seven equal segments, so loop points 2 and 5 lie at 2/7 and 5/7. One pass
    // of the loop is 300 samples, after a lead-in of 200 that plays once.
    const double s = 2.0 / 7.0;
    const double e = 5.0 / 7.0;
    double previous = 0.0;
    bool wrapped = false;
    for (int i = 0; i < 2000; ++i)
    {
        m.processSample();
        const double ph = m.phase01();
        if (ph < previous)
        {
            wrapped = true;
            // previous + 1/700 is where the phase would have gone without the loop. What exceeds
            // the loop end is carried past the loop start, so wrapping does not stretch or shorten
            // the loop over time.
            EXPECT_NEAR(ph, s + (previous + 1.0 / 700.0 - e), 1e-9);
        }
        // The loop end is exclusive: a phase that reaches it has already been moved back by the
        // time the call returns.
        EXPECT_LT(ph, e);
        previous = ph;
    }
    EXPECT_TRUE(wrapped);
    m.noteOff(); // the loop never ends
    for (int i = 0; i < 1000; ++i)
        m.processSample();
    EXPECT_GE(m.phase01(), s);
    EXPECT_LT(m.phase01(), e);
}

TEST(Mseg, SustainWaitsForNoteOff)
{
    MSEG m;
    m.prepare(1000.0);
    MsegParameters p = ramp(5, 1, 0.0f);
    p.levels = {0.0f, 1.0f, 0.3f, 0.8f, 0.0f};
    p.mode = 2;
    p.sustainPoint = 2;
    p.cycleSeconds = 0.4f;
    m.setParameters(p);
    m.noteOn();
    // Point 2 of five lies at phase 0.5, which is sample 200 of 400. The other 800 calls show that
    // the phase stays there while the note is held.
    for (int i = 0; i < 1000; ++i)
        m.processSample();
    EXPECT_DOUBLE_EQ(m.phase01(), 0.5);
    EXPECT_NEAR(m.processSample(), 0.3f, 1e-6f);
    m.noteOff();
    // From 0.5 there are 200 steps of 1/400 left, so 199 of them stop at about 0.9975. The five
    // calls after that cover the last step with some to spare and show that the phase stops at
    // exactly 1.
    for (int i = 0; i < 199; ++i)
        m.processSample();
    EXPECT_LT(m.phase01(), 1.0);
    for (int i = 0; i < 5; ++i)
        m.processSample();
    EXPECT_EQ(m.phase01(), 1.0);
    EXPECT_EQ(m.processSample(), 0.0f);
    // A later sustain point snaps a phase beyond it back on the next sample.
    m.noteOn();
    // With the note held again the phase waits at 0.5, which is past the new sustain point 1 at
    // 0.25.
    for (int i = 0; i < 400; ++i)
        m.processSample();
    p.sustainPoint = 1;
    m.setParameters(p);
    m.processSample();
    EXPECT_DOUBLE_EQ(m.phase01(), 0.25);
}

TEST(Mseg, RetriggerModes)
{
    // Mode 0 runs freely, mode 1 restarts on a note and mode 2 on transport start.
    struct Case { int mode; bool noteRestarts; bool transportRestarts; };
    for (const auto& c : {Case {0, false, false}, Case {1, true, false}, Case {2, false, true}})
    {
        MSEG m;
        m.prepare(1000.0);
        MsegParameters p = defaults();
        p.retriggerMode = c.mode;
        m.setParameters(p);
        // noteRetrigger is not set by the test, so its value here shows that setParameters derives
        // it from retriggerMode.
        EXPECT_EQ(m.getParameters().noteRetrigger, c.mode == 1);
        // The phase has to leave 0 first, otherwise a restart could not be told from no restart.
        // 100 samples are a twentieth of the 2000-sample cycle.
        for (int i = 0; i < 100; ++i)
            m.processSample();
        m.noteOn();
        EXPECT_EQ(m.phase01() == 0.0, c.noteRestarts);
        for (int i = 0; i < 100; ++i)
            m.processSample();
        m.transportStart();
        EXPECT_EQ(m.phase01() == 0.0, c.transportRestarts);
    }
}

TEST(Mseg, UnipolarAndUnobservedAdvance)
{
    MSEG a;
    MSEG b;
    a.prepare(48000.0);
    b.prepare(48000.0);
    MsegParameters p = defaults();
    p.unipolar = true;
    p.mode = 1;
    // A level of -1 checks the lower edge: in unipolar mode it must come out as 0.
    p.levels[0] = -1.0f;
    a.setParameters(p);
    b.setParameters(p);
    EXPECT_EQ(a.currentValue(), 0.0f);
    // The cycle is 96000 samples, so 150000 calls carry both envelopes through at least one loop
    // wrap.
    for (int i = 0; i < 150000; ++i)
    {
        const float v = a.processSample();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        b.advanceUnobservedSample();
    }
    // Both ways of advancing must take the same arithmetic steps, so phase and value are compared
    // exactly. Code that skips reading the output can then switch between them without a jump.
    EXPECT_EQ(a.phase01(), b.phase01());
    EXPECT_EQ(a.currentValue(), b.currentValue());
}

TEST(Mseg, NonFiniteParametersKeepPreviousValues)
{
    MSEG m;
    MsegParameters p = defaults();
    p.cycleSeconds = kNaN;
    p.rateContour = kNaN;
    p.levels[1] = kNaN;
    p.curves[0] = std::numeric_limits<float>::infinity();
    // Non-finite fields are rejected one by one and keep what the object held, here the
    // constructor's values.
    m.setParameters(p);
    EXPECT_EQ(m.getParameters().cycleSeconds, 2.0f);
    EXPECT_EQ(m.getParameters().rateContour, -1.0f);
    EXPECT_EQ(m.getParameters().levels[1], 1.0f);
    EXPECT_EQ(m.getParameters().curves[0], 0.0f);
    m.setTempoBpm(kNaN);
    EXPECT_EQ(m.getTempoBpm(), 120.0);
    // A finite tempo out of range is clamped, while NaN leaves the previous tempo in place.
    m.setTempoBpm(1000.0);
    EXPECT_EQ(m.getTempoBpm(), 400.0);
    // Finite values out of range are limited instead of ignored: 1000 s becomes 60, mode 9 becomes
    // 2 and grid -2 becomes 0. The NaN fields still in p do not stop these from being applied.
    p.cycleSeconds = 1000.0f;
    p.mode = 9;
    p.syncGrid = -2;
    m.setParameters(p);
    EXPECT_EQ(m.getParameters().cycleSeconds, 60.0f);
    EXPECT_EQ(m.getParameters().mode, 2);
    EXPECT_EQ(m.getParameters().syncGrid, 0);
    // A NaN phase must still give a finite level, since a NaN here would spread into whatever the
    // envelope modulates.
    EXPECT_TRUE(std::isfinite(m.valueAtPhase(std::numeric_limits<double>::quiet_NaN())));
}

TEST(Mseg, ProcessingDoesNotAllocate)
{
    MSEG m;
    m.prepare(48000.0);
    MsegParameters p = defaults();
    p.mode = 1;
    p.customTimes = true;
    p.exponentialCurves = true;
    p.curves[2] = 0.3f;
    m.setParameters(p);
    // Created after prepare and setParameters, so the check concerns the per-sample path and not
    // the setup.
    tembra::test::AllocationGuard guard;
    float sum = 0.0f;
    for (int i = 0; i < 20000; ++i)
        sum += m.processSample();
    EXPECT_EQ(guard.allocations(), 0u);
    // Using the sum keeps the loop's results needed and also checks that no sample was NaN or
    // infinite.
    EXPECT_TRUE(std::isfinite(sum));
}
