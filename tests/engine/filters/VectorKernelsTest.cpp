// The Vector kernels' worked values: drive law, shelf end points, morph end
// points, the discrete filter's top resonance, circuit rows, the ladder's
// feedback above 0.9, the ring's start phase, magnitudes before any set.
#include "engine/filters/VectorCircuitFilter.h"
#include "engine/filters/VectorDiscreteFilter.h"
#include "engine/filters/VectorLadderFilter.h"
#include "engine/filters/VectorMorph24.h"
#include "engine/filters/VectorOnePole.h"
#include "engine/filters/VectorRing.h"
#include "engine/filters/VectorShelf.h"
#include "engine/filters/VectorStateFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

using namespace tembra;

// Pins the filter kernels to worked numbers, taken either from formulas written out in the tests
// or from the kernels' own static tables. A typical test calls prepare with the rate, then set
// with the cutoff and shape, and then either runs samples through process or reads magnitude,
// coefficients or feedback. The test of magnitudes before any set skips both calls on purpose.
// Every test owns its kernels, so the order of the tests does not matter.
TEST(VectorKernels, DriveLeavesUnityAloneAndSaturatesAtSixteenFromEightfold)
{
    EXPECT_EQ(VectorDrive::gainFor(1.0f), 1.0);
    EXPECT_EQ(VectorDrive::gainFor(0.3f), 1.0);
    // NaN falls back to unity gain, so a bad control value cannot spread into the gain.
    EXPECT_EQ(VectorDrive::gainFor(std::numeric_limits<float>::quiet_NaN()), 1.0);
    EXPECT_NEAR(VectorDrive::gainFor(8.0f), 16.0, 1.0e-12);
    EXPECT_EQ(VectorDrive::gainFor(100.0f), 16.0);
    // A drive of 1 passes the one-pole's input as the filter sees it; 8 bends it.
    VectorOnePole plain, driven;
    plain.prepare(48000.0);
    driven.prepare(48000.0);
    plain.set(FilterMode::lowPass, 20000.0f);
    driven.set(FilterMode::lowPass, 20000.0f);
    double plainPeak = 0.0, drivenPeak = 0.0;
    for (int n = 0; n < 4800; ++n)
    {
        // The tone has 480 samples per cycle, so sample 120 lands on the crest and the measured
        // peak is not lowered by sampling. At 100 Hz the 20 kHz low-pass hardly changes the level.
        const float x = 2.0f * std::sin(2.0f * std::numbers::pi_v<float> * 100.0f * static_cast<float>(n) / 48000.0f);
        plainPeak = std::max(plainPeak, std::fabs(static_cast<double>(plain.process(x, 1.0f))));
        drivenPeak = std::max(drivenPeak, std::fabs(static_cast<double>(driven.process(x, 8.0f))));
    }
    // Had the curve been applied at a drive of 1 too, 3 tanh(2 / 3) would give about 1.75 here
    // instead of 2.
    EXPECT_NEAR(plainPeak, 2.0, 0.01);
    EXPECT_NEAR(drivenPeak, 3.0, 0.01); // 3 tanh(16 x / 3) tops out at 3
}

TEST(VectorKernels, ShelfNeutralPassesTheInputExactlyAndEndsCutOrLift)
{
    VectorShelf k;
    k.prepare(48000.0);
    k.set(2000.0f, 0.3f);
    std::uint32_t state = 12345u;
    for (int n = 0; n < 2000; ++n)
    {
        // The unsigned product wraps at 32 bits, which makes a repeatable noise sequence. Read as
        // signed and scaled by about 2^-31, it covers roughly -1 to 1.
        state = state * 1664525u + 1013904223u;
        const float x = static_cast<float>(static_cast<std::int32_t>(state)) * 4.6566e-10f;
        ASSERT_EQ(k.process(x, 1.0f, 0.5f), x);
    }
    EXPECT_EQ(VectorShelf::shelfGain(0.0f), 0.0);
    EXPECT_EQ(VectorShelf::shelfGain(0.5f), 1.0);
    EXPECT_EQ(VectorShelf::shelfGain(1.0f), 9.0);
    // At 20 kHz, well above the 2 kHz setting, the full shelf gain shows; at 50 Hz even the
    // complete cut must leave the level at 1.
    EXPECT_NEAR(k.magnitude(20000.0, 1.0f), 9.0, 0.3);
    EXPECT_LT(k.magnitude(20000.0, 0.0f), 0.05);
    EXPECT_NEAR(k.magnitude(50.0, 0.0f), 1.0, 0.01);
}

TEST(VectorKernels, Morph24EndsAreLowPassAndHighPassAndItsMiddleANotch)
{
    VectorMorph24 k;
    k.prepare(48000.0);
    k.set(1000.0f, 0.0f);
    EXPECT_NEAR(k.magnitude(50.0, 0.0f), 1.0, 0.01);
    EXPECT_LT(k.magnitude(10000.0, 0.0f), 0.01);
    // This is a decade below the cutoff: a second-order slope would still pass about 0.01 and fail
    // the limit.
    EXPECT_LT(k.magnitude(100.0, 1.0f), 0.001);
    EXPECT_NEAR(k.magnitude(20000.0, 1.0f), 1.0, 0.05);
    EXPECT_LT(k.magnitude(1000.0, 0.5f), 1.0e-9);
}

TEST(VectorKernels, DiscreteFilterTopResonanceStaysStableAndVariationSetsItsLevel)
{
    VectorDiscreteFilter k;
    k.prepare(48000.0);
    k.set(FilterMode::lowPass, false, 1000.0f, 1.0f); // clamped to 0.995
    // The ratio is 1 / 4.98, about 0.2: the last argument at 1 makes up the level that the
    // resonance feedback takes away at 0.
    EXPECT_NEAR(k.magnitude(100.0, 0.0f) / k.magnitude(100.0, 1.0f), 1.0 / (1.0 + 4.0 * 0.995), 1.0e-6);
    double peak = 0.0;
    for (int n = 0; n < 96000; ++n)
    {
        const float y = k.process(n == 0 ? 1.0f : 0.0f, 1.0f, 1.0f);
        ASSERT_TRUE(std::isfinite(y));
        // Only the tail of the two seconds is measured, so the loud start of the impulse response
        // cannot hide or cause a failure.
        if (n > 90000)
            peak = std::max(peak, std::fabs(static_cast<double>(y)));
    }
    EXPECT_LT(peak, 1.0); // rings down, never grows
}

TEST(VectorKernels, CircuitRowsAtTheKnotsAreUsedUnchanged)
{
    for (int variant = 0; variant < 3; ++variant)
        for (int knot = 0; knot < VectorCircuitFilter::numKnots; ++knot)
        {
            VectorCircuitFilter k;
            k.prepare(48000.0);
            k.set(variant, 1000.0f, static_cast<float>(VectorCircuitFilter::resonanceKnots_[static_cast<std::size_t>(knot)]));
            // The knot passes through float on its way in, so the interpolated row may be off by
            // rounding. The tolerance scales with each coefficient, and the small constant covers
            // coefficients of zero.
            for (std::size_t j = 0; j < 6; ++j)
                EXPECT_NEAR(k.coefficients()[j],
                            VectorCircuitFilter::coefficients_[static_cast<std::size_t>(variant)][static_cast<std::size_t>(knot)][j],
                            1.0e-6 * std::fabs(VectorCircuitFilter::coefficients_[static_cast<std::size_t>(variant)][static_cast<std::size_t>(knot)][j]) + 1.0e-12)
                    << variant << " " << knot << " " << j;
        }
    VectorCircuitFilter a, b;
    a.prepare(48000.0);
    b.prepare(48000.0);
    // Equal coefficients at 0.96 and 1.0 show that the resonance stops rising at or before 0.96
    // for this variant.
    a.set(1, 1000.0f, 0.96f);
    b.set(1, 1000.0f, 1.0f);
    EXPECT_EQ(a.coefficients(), b.coefficients());
}

TEST(VectorKernels, LadderFeedbackRisesToItsTopAboveResonancePointNine)
{
    VectorLadderFilter k;
    k.prepare(48000.0);
    k.set(4, 1000.0f, 0.9f);
    // The first argument of 4 selects table index 3, and the second index 3 is the row for
    // resonance 0.9.
    const double k3 = VectorLadderFilter::curves_[3][3][1];
    EXPECT_NEAR(k.feedback(), k3, 1.0e-6);
    const double level = k.magnitude(10.0);
    k.set(4, 1000.0f, 0.95f);
    // Resonance 0.95 is halfway from 0.9 to 1, so the feedback must be the midpoint between the
    // table value and 3.995.
    EXPECT_NEAR(k.feedback(), k3 + 0.5 * (3.995 - k3), 1.0e-5);
    k.set(4, 1000.0f, 1.0f);
    EXPECT_EQ(k.feedback(), 3.995);
    // The 0.9 row's gain stays: the low-frequency level follows the feedback only.
    EXPECT_NEAR(k.magnitude(10.0) * (1.0 + 3.995), level * (1.0 + k3), 1.0e-3);
}

TEST(VectorKernels, RingStartsAtItsStartPhase)
{
    VectorRing k;
    k.prepare(48000.0);
    k.set(1000.0f);
    // The first sample is taken before the phase advances: 0.123 of a cycle gives about 0.36.
    EXPECT_FLOAT_EQ(k.process(0.5f, 1.0f), static_cast<float>(0.5 * 1.03175 * std::sin(2.0 * std::numbers::pi * 0.123)));
    // With the first call this makes 100 samples, or 2 1/12 cycles at 48 samples each. The phase
    // is therefore away from its start, and only reset can bring it back.
    for (int n = 0; n < 99; ++n)
        k.process(0.5f, 1.0f);
    k.reset();
    EXPECT_FLOAT_EQ(k.process(0.5f, 1.0f), static_cast<float>(0.5 * 1.03175 * std::sin(2.0 * std::numbers::pi * 0.123)));
}

TEST(VectorKernels, EveryMagnitudeIsOneBeforeTheFirstSet)
{
    VectorOnePole onePole;
    VectorDiscreteFilter discrete;
    VectorShelf shelf;
    VectorMorph24 morph;
    VectorCircuitFilter circuit;
    VectorLadderFilter ladder;
    VectorStateFilter state;
    for (double f : { 20.0, 1000.0, 15000.0 })
    {
        EXPECT_EQ(onePole.magnitude(f), 1.0);
        EXPECT_EQ(discrete.magnitude(f, 0.3f), 1.0);
        EXPECT_EQ(shelf.magnitude(f, 0.9f), 1.0);
        EXPECT_EQ(morph.magnitude(f, 0.2f), 1.0);
        EXPECT_EQ(circuit.magnitude(f), 1.0);
        EXPECT_EQ(ladder.magnitude(f), 1.0);
        EXPECT_EQ(state.magnitude(f), 1.0);
    }
}

TEST(VectorKernels, StateFilterTablesGiveTheirRowsAtTheKnots)
{
    for (int group = 0; group < 6; ++group)
        for (int knot = 0; knot < 4; ++knot)
        {
            // Odd groups are the 24 dB slope and each pair of groups is one mode, so group 3 is
            // the high-pass at 24 dB.
            const bool slope24 = (group & 1) != 0;
            const FilterMode mode = group >= 4 ? FilterMode::bandPass : group >= 2 ? FilterMode::highPass : FilterMode::lowPass;
            VectorStateFilter k;
            k.prepare(48000.0);
            // The knots lie at resonance 0, 0.3, 0.6 and 0.9.
            k.set(mode, slope24, 1000.0f, 0.3f * static_cast<float>(knot));
            const auto& row = VectorStateFilter::curves_[static_cast<std::size_t>(group)][static_cast<std::size_t>(knot)];
            EXPECT_NEAR(k.currentQ(), row[0], 1.0e-3 * row[0]) << group << " " << knot;
            // The table holds the output gain in dB while the kernel reports it as a linear
            // factor.
            EXPECT_NEAR(20.0 * std::log10(k.currentOutputGain()), row[1], 1.0e-3) << group << " " << knot;
        }
}
