// Runs of phase additions taken at once: addWithinBinade gives the bits of
// the same number of rounded additions, every sum below the limit, over
// phases of every size, binade edges, clock increments, ties and zero.
#include "engine/modulation/LfoPhaseSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using tembra::addWithinBinade;

namespace
{
double ulpOf(double p)
{
    return std::nextafter(p, 2.0 * p + 1.0) - p;
}

// Checks one call against plain additions; returns the steps taken.
int expectPlainAdditions(double p, double increment, int maxSteps, double limit)
{
    double fast = p;
    const int k = addWithinBinade(fast, increment, maxSteps, limit);
    EXPECT_GE(k, 0);
    EXPECT_LE(k, std::max(maxSteps, 0));
    double plain = p;
    for (int i = 0; i < k; ++i)
    {
        plain += increment;
        EXPECT_LT(plain, limit) << "step " << i;
    }
    EXPECT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(plain))
        << "phase " << p << " increment " << increment << " steps " << k;
    return k;
}
} // namespace

TEST(LfoPhaseSteps, RunsEqualRoundedAdditions)
{
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double increments[] = { 1.0 / 48000.0, 0.35 / 48000.0, 200.0 / 44100.0, 0.001 / 768000.0, 40.0 / 1.0,
                                  173.0 / 60.0 / 0.0416667 / 96000.0, 0.5, 0.0 };
    int taken = 0;
    for (double increment : increments)
        for (int trial = 0; trial < 400; ++trial)
        {
            // Phases spread over the binades below 1, some right at their edges.
            double p = unit(random) * std::exp2(-static_cast<double>(trial % 30));
            if (trial % 5 == 1)
                p = std::exp2(-static_cast<double>(trial % 20)) - ulpOf(0.25) * (trial % 7); // just below an edge
            if (trial % 5 == 2)
                p = std::exp2(-static_cast<double>(trial % 20)); // on an edge
            const double limit = trial % 3 == 0 ? 1.0 : p + unit(random) * 0.01;
            for (int maxSteps : { 0, 1, 2, 16, 17, 1000, 40000 })
                taken += expectPlainAdditions(p, increment, maxSteps, limit);
            if (HasFailure())
                return;
        }
    EXPECT_GT(taken, 100000); // the shortcut is taken, not only declined
}

TEST(LfoPhaseSteps, TiesZeroNonFinitePhasesBinadeEdgesAndLimits)
{
    const double p = 0.75;
    const double u = ulpOf(p);
    // Increments exactly half-way between two multiples of the phase's ulp.
    for (double increment : { 0.5 * u, 1.5 * u, 2.5 * u, 1001.5 * u })
    {
        double q = p;
        EXPECT_EQ(addWithinBinade(q, increment, 16, 1.0), 0);
        EXPECT_EQ(q, p);
    }
    // Just off the half-way points the shortcut holds.
    for (double increment : { 0.75 * u, 1.25 * u, 3.0 * u, 1001.0 * u })
        EXPECT_EQ(expectPlainAdditions(p, increment, 16, 1.0), 16);
    for (double start : { 0.0, -0.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e-310 })
    {
        double q = start;
        EXPECT_EQ(addWithinBinade(q, 1.0 / 48000.0, 16, 1.0), 0);
    }
    // The last double of a binade and a phase at its limit take plain additions.
    expectPlainAdditions(std::nextafter(0.5, 0.0), 1.0 / 48000.0, 16, 1.0);
    double atLimit = 0.3;
    EXPECT_EQ(addWithinBinade(atLimit, 1.0 / 48000.0, 16, 0.3), 0);
    // A run stops before a sum that lands exactly on the limit (a wrap is due there).
    double exact = 0.5;
    EXPECT_EQ(addWithinBinade(exact, 0x1p-10, 1000, 1.0), 511);
    EXPECT_EQ(exact, 1.0 - 0x1p-10);
    for (int maxSteps : { 512, 1000 })
    {
        double exactLoopEnd = 0.25;
        EXPECT_EQ(addWithinBinade(exactLoopEnd, 0x1p-12, maxSteps, 0.375), 511);
        EXPECT_EQ(exactLoopEnd, 0.375 - 0x1p-12);
    }
}

TEST(LfoPhaseSteps, AWholeCycleOfRunsEqualsAPlainClock)
{
    // A free-running clock advanced in runs (with plain additions and wraps
    // between them) matches the plain clock bit for bit over several cycles.
    for (double increment : { 1.0 / 48000.0, 3.7 / 44100.0, 0.01 / 96000.0 })
    {
        double plain = 0.0, fast = 0.0;
        const int samples = 300000;
        for (int i = 0; i < samples;)
        {
            const int block = 1 + (i % 61);
            for (int j = 0; j < block; ++j)
            {
                double next = plain + increment;
                if (next >= 1.0)
                    next -= std::floor(next);
                plain = next;
            }
            for (int j = 0; j < block;)
            {
                const int run = addWithinBinade(fast, increment, block - j, 1.0);
                if (run > 0)
                {
                    j += run;
                    continue;
                }
                double next = fast + increment;
                if (next >= 1.0)
                    next -= std::floor(next);
                fast = next;
                ++j;
            }
            ASSERT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(plain)) << "sample " << i;
            i += block;
        }
    }
}
