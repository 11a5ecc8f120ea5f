// Dynamics building blocks: the up/down bands' gain laws, validation and
// transparency, the transfer multiband's flat split and silent restart, and
// the peak compressor's makeup and reduction readings.
#include "engine/effects/PeakDynamics.h"
#include "engine/effects/TransferMultiband.h"
#include "engine/effects/UpDownDynamics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace
{
using namespace tembra;

constexpr double fs = 48000.0;

float sine(double hz, int i, float amplitude)
{
    return amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / fs));
}

// Amplitude (sqrt 2 x RMS) of the left output over the last quarter of n
// samples of a sine.
template <typename Process>
float settledPeak(Process&& process, double hz, float amplitude, int n = 48000)
{
    double power = 0.0;
    for (int i = 0; i < n; ++i)
    {
        float l = sine(hz, i, amplitude), r = l;
        process(l, r);
        if (i >= 3 * n / 4)
            power += static_cast<double>(l) * l;
    }
    return static_cast<float>(std::sqrt(2.0 * power / (n / 4)));
}

TEST(UpDownDynamics, DepthZeroAndUnitRatiosApplyNoGain)
{
    UpDownDynamics::Parameters neutral;
    neutral.amount = 0.0f;
    neutral.lowDownRatio = neutral.midDownRatio = neutral.highDownRatio = 4.0f;
    neutral.inputDb = 12.0f;
    UpDownDynamics::Parameters unit;
    unit.lowDownRatio = unit.midDownRatio = unit.highDownRatio = 1.0f;

    UpDownDynamics a, b;
    a.prepare(fs);
    b.prepare(fs);
    a.set(neutral);
    b.set(unit);
    for (const double hz : {60.0, 1000.0, 9000.0})
    {
        // Loud (every band over its upper threshold) and quiet (under the lower one).
        for (const float amp : {0.9f, 0.001f})
        {
            a.reset();
            b.reset();
            const float pa = settledPeak([&](float& l, float& r) { a.process(l, r); }, hz, amp);
            const float peakB = settledPeak([&](float& l, float& r) { b.process(l, r); }, hz, amp);
            // The split sums to an all-pass: the level is kept.
            EXPECT_NEAR(20.0 * std::log10(pa / amp), 0.0, 0.05) << hz << " " << amp;
            EXPECT_NEAR(20.0 * std::log10(peakB / amp), 0.0, 0.05) << hz << " " << amp;
            EXPECT_EQ(a.maxReductionDb, 0.0f);
        }
    }
}

TEST(UpDownDynamics, LimitingRatioTakesTheWholeOvershoot)
{
    // One full band: level = 0.1 x peak, so a sine of 1 reads -20 dB.
    UpDownDynamics::Parameters p;
    p.lowBand = p.highBand = false;
    p.midAboveDb = -30.0f;
    p.midDownRatio = 101.0f;
    p.kneeDb = 0.0f;
    p.attackMs = 0.02f;
    p.releaseMs = 5000.0f;
    UpDownDynamics d;
    d.prepare(fs);
    d.set(p);
    const float peak = settledPeak([&](float& l, float& r) { d.process(l, r); }, 1000.0, 1.0f);
    EXPECT_NEAR(20.0 * std::log10(peak), -10.0, 0.2);
    EXPECT_NEAR(d.maxReductionDb, 10.0f, 0.2f);

    // Upward: a ratio of 100 or more lifts by the whole undershoot.
    p = {};
    p.lowBand = p.highBand = false;
    p.midAboveDb = 0.0f;
    p.midBelowDb = -40.0f;
    p.midUpRatio = 101.0f;
    p.kneeDb = 0.0f;
    p.attackMs = 0.02f;
    p.releaseMs = 5000.0f;
    d.set(p);
    d.reset();
    const float lifted = settledPeak([&](float& l, float& r) { d.process(l, r); }, 1000.0, 0.01f); // reads -60 dB
    EXPECT_NEAR(20.0 * std::log10(lifted / 0.01f), 20.0, 0.3);
}

TEST(UpDownDynamics, SetValidatesEveryField)
{
    UpDownDynamics d;
    d.prepare(fs);
    UpDownDynamics::Parameters p;
    p.lowMidHz = 2000.0f;
    p.midHighHz = 1000.0f;
    p.attackMs = std::numeric_limits<float>::quiet_NaN();
    p.lowUpRatio = 1000.0f;
    p.kneeDb = -std::numeric_limits<float>::infinity();
    d.set(p);
    EXPECT_FLOAT_EQ(d.storedParameters().midHighHz, 2100.0f);
    EXPECT_FLOAT_EQ(d.storedParameters().attackMs, 2.0f);
    EXPECT_FLOAT_EQ(d.storedParameters().lowUpRatio, 101.0f);
    EXPECT_FLOAT_EQ(d.storedParameters().kneeDb, 20.0f);
}

TEST(UpDownDynamics, SilentBandStaysAtRestAndNonFiniteInputDoesNotStick)
{
    UpDownDynamics d;
    d.prepare(fs);
    for (int i = 0; i < 100; ++i)
    {
        float l = 0.0f, r = 0.0f;
        d.process(l, r);
        ASSERT_EQ(l, 0.0f);
        ASSERT_EQ(r, 0.0f);
    }
    float l = std::numeric_limits<float>::quiet_NaN(), r = std::numeric_limits<float>::infinity();
    d.process(l, r);
    for (int i = 0; i < 2000; ++i)
    {
        l = sine(440.0, i, 0.5f);
        r = l;
        d.process(l, r);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << i;
    }
}

TEST(TransferMultiband, FlatCurvesAreAFlatSplitAndSplitsAreLimited)
{
    TransferMultiband t;
    t.prepare(fs);
    t.set(10.0f, 15.0f, 5.0f, 50.0f, {});
    EXPECT_FLOAT_EQ(t.appliedLowHz(), 20.0f);
    EXPECT_FLOAT_EQ(t.appliedHighHz(), 24.0f);
    t.set(200.0f, 3000.0f, 5.0f, 50.0f, {});
    for (const double hz : {50.0, 1000.0, 8000.0})
    {
        t.reset();
        const float peak = settledPeak([&](float& l, float& r) { t.process(l, r); }, hz, 0.5f);
        EXPECT_NEAR(20.0 * std::log10(peak / 0.5f), 0.0, 0.05) << hz;
    }
}

TEST(TransferMultiband, CurveSetsTheBandGainAtItsLevel)
{
    // Mid band: -12 dB at every level.
    TransferMultiband::Curves curves {};
    curves[1].fill(-12.0f);
    TransferMultiband t;
    t.prepare(fs);
    t.set(200.0f, 4000.0f, 1.0f, 10.0f, curves);
    const float peak = settledPeak([&](float& l, float& r) { t.process(l, r); }, 1000.0, 0.5f);
    EXPECT_NEAR(20.0 * std::log10(peak / 0.5f), -12.0, 0.3);

    // With silent start a band that falls silent restarts at 0 dB.
    t.silentStart = true;
    for (int i = 0; i < 48000; ++i)
    {
        float l = 0.0f, r = 0.0f;
        t.process(l, r);
    }
    EXPECT_EQ(t.bandGainDb(1), 0.0f);
}

TEST(PeakDynamics, AutomaticMakeupAndReductionReading)
{
    PeakDynamics p;
    p.prepare(fs);
    p.set(-20.0f, 4.0f, 1.0f, 100.0f, 0.0f, 0.0f, true);
    EXPECT_NEAR(20.0 * std::log10(p.makeupGain), 10.6066, 1e-3);

    // A constant level 12 dB over the threshold: 9 dB of reduction at ratio 4.
    p.set(-20.0f, 4.0f, 1.0f, 100.0f, 0.0f, 0.0f, false);
    const float level = std::pow(10.0f, -8.0f / 20.0f);
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        l = (i % 2 == 0) ? level : -level;
        r = l;
        p.process(l, r);
    }
    EXPECT_NEAR(p.reductionDb, 9.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(l), level * std::pow(10.0f, -9.0f / 20.0f), 1e-5f);

    // Soft knee of 12 dB at the threshold: a quarter of the knee's width.
    p.set(-8.0f, 4.0f, 1.0f, 100.0f, 12.0f, 0.0f, false);
    for (int i = 0; i < 4800; ++i)
    {
        l = level;
        r = -level;
        p.process(l, r);
    }
    EXPECT_NEAR(p.reductionDb, 0.75f * 36.0f / 24.0f, 1e-3f);
}
} // namespace
