// The Vector formant filter: the designed grid meets its stated properties
// (ranges, section counts, the measured rows), the FIR follows the running
// rate, set caches, controls clamp, drive saturates.
#include "engine/filters/VectorFormants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tembra;

// Checks the formant filter from two sides: the designed tables early_ and poles_ are read
// directly, and live filters are run and read back through magnitude, tap, tapCount and process.
// Live filters get prepare with the sample rate first and set with the four controls after it,
// because the tap count depends on the rate. One test leaves set out to pin what process returns
// until then. Each test builds its own filters, so none relies on another having run.
TEST(VectorFormants, DesignedGridMeetsItsProperties)
{
    // Minima start above and maxima below the extremes expected, so the checks after the loops see
    // table values only.
    double earlyMin = 1.0, earlyMax = -1.0, fMin = 1.0e9, fMax = 0.0, dMin = 1.0e9, dMax = 0.0;
    int eightPairPoints = 0, points = 0;
    for (std::size_t v = 0; v < std::size_t {VectorFormants::vowelKnots}; ++v)
        for (std::size_t s = 0; s < std::size_t {VectorFormants::structureKnots}; ++s)
            for (std::size_t r = 0; r < std::size_t {VectorFormants::resonanceKnots}; ++r)
            {
                ++points;
                for (double e : VectorFormants::early_[v][s][r])
                {
                    earlyMin = std::min(earlyMin, e);
                    earlyMax = std::max(earlyMax, e);
                }
                int active = 0, pairs = 0;
                for (const auto& m : VectorFormants::poles_[v][s][r])
                {
                    const double w = m[VectorFormants::weight];
                    ASSERT_TRUE(w == 0.0 || w == 1.0 || w == 2.0);
                    // Empty rows can sit between used ones, as sections 7 and 8 of the first grid
                    // point show further down, so the scan skips them instead of stopping.
                    // Skipping also keeps their 14000 decay out of dMax, which should end near
                    // 12470.
                    if (w == 0.0)
                    {
                        EXPECT_EQ(m[VectorFormants::frequency], 0.0);
                        EXPECT_EQ(m[VectorFormants::decay], 14000.0);
                        EXPECT_EQ(m[VectorFormants::residueA], 0.0);
                        EXPECT_EQ(m[VectorFormants::residueB], 0.0);
                        continue;
                    }
                    ++active;
                    dMin = std::min(dMin, m[VectorFormants::decay]);
                    dMax = std::max(dMax, m[VectorFormants::decay]);
                    // A real pole counts as active and its decay is already in the range, but its
                    // zero frequency must not reach fMin.
                    if (w == 1.0)
                    {
                        EXPECT_EQ(m[VectorFormants::frequency], 0.0); // a real pole
                        continue;
                    }
                    ++pairs;
                    fMin = std::min(fMin, m[VectorFormants::frequency]);
                    fMax = std::max(fMax, m[VectorFormants::frequency]);
                }
                EXPECT_GE(active, 7);
                EXPECT_LE(active, 9);
                eightPairPoints += pairs == 8;
            }
    EXPECT_GT(2 * eightPairPoints, points); // mostly eight pairs
    EXPECT_NEAR(earlyMin, -0.0586, 0.002);
    EXPECT_NEAR(earlyMax, 0.0333, 0.002);
    EXPECT_NEAR(fMin, 53.0, 3.0);
    EXPECT_NEAR(fMax, 5550.0, 50.0);
    EXPECT_NEAR(dMin, 76.0, 4.0);
    EXPECT_NEAR(dMax, 12470.0, 50.0);

    // The measured rows.
    using Row = std::array<double, 5>;
    EXPECT_EQ(VectorFormants::poles_[0][0][0][0], (Row { 263.23863, 375.66999, 0.00793, 0.00191, 2.0 }));
    EXPECT_EQ(VectorFormants::poles_[0][0][0][1], (Row { 2297.92036, 617.52046, 0.01309, 0.00042, 2.0 }));
    EXPECT_EQ(VectorFormants::poles_[0][0][0][7], (Row { 0.0, 14000.0, 0.0, 0.0, 0.0 }));
    EXPECT_EQ(VectorFormants::poles_[0][0][0][8], (Row { 0.0, 2636.58335, -0.00873, 0.0, 1.0 }));
    EXPECT_EQ(VectorFormants::poles_[4][1][2][0], (Row { 837.67057, 169.56998, 0.00362, 0.00013, 2.0 }));
    EXPECT_EQ(VectorFormants::poles_[8][2][3][2], (Row { 4799.85872, 250.56036, 0.00529, 0.00003, 2.0 }));
}

TEST(VectorFormants, ResponseHasFormantPeaksAtAboutUnity)
{
    // Vowel "A" at structure 0, resonance 0: peaks near its first formants,
    // none far above 0 dB, a valley between F2 and F3.
    VectorFormants f;
    f.prepare(48000.0);
    f.set(0.5f, 0.0f, 0.0f, 0.0f);
    double peak = 0.0;
    // Steps of 1 % give about 600 points spaced evenly in pitch, so low, narrow peaks are sampled
    // as densely as high ones.
    for (double hz = 50.0; hz < 20000.0; hz *= 1.01)
        peak = std::max(peak, f.magnitude(hz));
    EXPECT_GT(peak, 0.7);
    EXPECT_LT(peak, 4.0);
    EXPECT_GT(f.magnitude(729.24), 2.0 * f.magnitude(1800.0));
}

TEST(VectorFormants, FirFollowsTheRunningRate)
{
    VectorFormants a, b;
    a.prepare(48000.0);
    b.prepare(96000.0);
    a.set(0.3f, 0.6f, 0.5f, 0.0f);
    b.set(0.3f, 0.6f, 0.5f, 0.0f);
    ASSERT_EQ(a.tapCount(), 24);
    ASSERT_EQ(b.tapCount(), 48);
    for (int i = 0; i < 48; ++i)
    {
        // Doubling the rate puts a new tap midway between each two old ones, and the factor 0.5
        // keeps the summed gain about the same. Tap 4 is half of old tap 2, tap 5 is a quarter of
        // old taps 2 and 3 together, and tap 47 has no right neighbour, so it fades towards zero.
        const int k = i / 2;
        const double e0 = a.tap(k), e1 = k + 1 < 24 ? a.tap(k + 1) : 0.0;
        const double expected = 0.5 * (i % 2 == 0 ? e0 : 0.5 * (e0 + e1));
        EXPECT_NEAR(b.tap(i), expected, 1.0e-15) << i;
    }
    VectorFormants c;
    c.prepare(384000.0);
    c.set(0.3f, 0.6f, 0.5f, 0.0f);
    EXPECT_EQ(c.tapCount(), 128); // cut to the line at high rates
}

TEST(VectorFormants, SetCachesClampsAndRebuildsAfterPrepare)
{
    VectorFormants f;
    f.prepare(48000.0);
    f.set(1.0f, 0.5f, 0.9f, 0.0f);
    const double m = f.magnitude(1234.0);
    f.set(1.0f, 0.5f, 0.95f, 0.0f); // resonance above 0.9 acts as 0.9
    EXPECT_EQ(f.magnitude(1234.0), m);
    f.set(1.0f, 0.5f, 0.9f, 0.0f);
    // A cache that compared the controls alone would skip the next set and leave 24 taps at the
    // new rate.
    f.prepare(96000.0);
    f.set(1.0f, 0.5f, 0.9f, 0.0f); // same controls, new rate: rebuilt
    EXPECT_EQ(f.tapCount(), 48);
    EXPECT_EQ(f.driveGainValue(), 1.0f);
    f.set(1.0f, 0.5f, 0.9f, 1.0f);
    EXPECT_EQ(f.driveGainValue(), 16.0f);
}

TEST(VectorFormants, EmptySectionsStaySilentBeforeTheFirstSet)
{
    VectorFormants f;
    f.prepare(48000.0);
    // A loud first sample and a steady level after it must both give exact zero, not a
    // pass-through.
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ(f.process(n == 0 ? 1.0f : 0.3f), 0.0f);
}
