// Contour equalizer, resonant phase filter and characteristic drive: the
// warped band modulation, flatness at depth 0, band gains at their centres
// (also through the FX slot's parametric EQ), process against response,
// the drive curves' anchor values, limits and compensation.
#include "engine/effects/CharacteristicDrive.h"
#include "engine/effects/ContourEqualizer.h"
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/ResonantPhaseFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace
{
using namespace tembra;

// Checks the contour equalizer, the resonant phase filter and the drive curves, both directly and
// through the FX slot. Where audio is processed, a sine is run through the processor and its RMS
// gain is compared with a requested gain or with the filter's computed response. The drive tests
// call the transfer and compensation functions without any state and compare them with recorded
// values. NaN and out-of-range arguments are passed on purpose, because the functions must give
// defined results for them.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Expects an amplitude ratio, hence the factor 20; sineGainDb uses 10 because it divides energies.
double toDb(double gain)
{
    return 20.0 * std::log10(gain);
}

// Gain in dB of a sine of hz through a stereo processor, measured by RMS over
// the last half of n samples.
template <typename Process>
double sineGainDb(Process&& process, double hz, double rate, int n = 48000, float amplitude = 0.1f)
{
    // Sums of squares for input and output. Both cover the same samples, so their ratio needs no
    // division by the count.
    double in = 0.0, out = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const float x = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
        float l = x, r = x;
        process(l, r);
        // Skips the first half, so that the filter's start-up transient doesn't count towards the
        // gain.
        if (i >= n / 2)
        {
            in += static_cast<double>(x) * x;
            // Only the left output is measured; a processor that differs on the right would go
            // unnoticed here.
            out += static_cast<double>(l) * l;
        }
    }
    return 10.0 * std::log10(out / in);
}

TEST(ContourEqualizer, ModulatedFrequencyFollowsTheWarpedBandAxis)
{
    EXPECT_EQ(ContourEqualizer::modulatedFrequency(1000.0f, 0.0f, 2), 1000.0f);
    // A NaN modulation acts like zero and leaves the frequency as it was.
    EXPECT_EQ(ContourEqualizer::modulatedFrequency(1000.0f, nan, 2), 1000.0f);
    // 30 Hz lies below band 0's lower limit of 50 Hz, so even a tiny modulation starts from that
    // limit and ends just above 50, not near 30.
    const float pulled = ContourEqualizer::modulatedFrequency(30.0f, 0.0001f, 0);
    EXPECT_GT(pulled, 50.0f);
    EXPECT_LT(pulled, 50.1f);
    // Lower and upper limit in Hz for each band; the first and last bands have narrower ranges
    // than the middle three.
    const float limits[5][2] = {{50, 500}, {40, 20000}, {40, 20000}, {40, 20000}, {1000, 10000}};
    for (int band = 0; band < 5; ++band)
        for (const float f : {20.0f, 700.0f, 9000.0f})
        {
            // Full modulation lands on the limit wherever the band started: for band 0, both 20 Hz
            // and 9000 Hz go to 500 Hz.
            EXPECT_FLOAT_EQ(ContourEqualizer::modulatedFrequency(f, 1.0f, band), limits[band][1]) << band << " " << f;
            EXPECT_FLOAT_EQ(ContourEqualizer::modulatedFrequency(f, -1.0f, band), limits[band][0]) << band << " " << f;
        }
}

TEST(ContourEqualizer, DepthZeroIsFlatAndGainsAreLimited)
{
    // Five bands of three values each, starting with frequency and gain in dB. The gains are large
    // so that a depth that failed to cancel them would show clearly.
    const std::array<float, 15> loud {100, 18, 0.7f, 500, -12, 2, 1000, 50, 1, 5000, 9, 4, 8000, -18, 0.7f};
    for (const float depth : {0.0f, nan})
    {
        ContourEqualizer eq;
        eq.set(48000.0, loud, depth);
        for (const double f : {20.0, 100.0, 1000.0, 5000.0, 15000.0})
            EXPECT_NEAR(eq.magnitude(f, 48000.0), 1.0, 1e-6) << f;
    }
    // Only the third band has a gain, so the magnitude at 1000 Hz is that band's alone: the 50 dB
    // asked for is held to 36 dB.
    std::array<float, 15> one {100, 0, 0.7f, 500, 0, 1, 1000, 50, 2, 5000, 0, 1, 8000, 0, 0.7f};
    ContourEqualizer eq;
    eq.set(48000.0, one, 1.0f);
    EXPECT_NEAR(toDb(eq.magnitude(1000.0, 48000.0)), 36.0, 0.01);
}

TEST(ParametricEq, BandAtTwelveDbMeasuresTwelveAtItsCentre)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
        for (const bool contour : {false, true})
        {
            ExpandedFxParameters p = expandedFxDefaults(26);
            p.contourEq = contour;
            // Clears the gains at indices 1, 4, 7 and 10. The fifth band's gain lives apart, in
            // contourEqGain, and is cleared below.
            for (int k = 0; k < 4; ++k)
                p.controls[static_cast<std::size_t>(3 * k + 1)] = 0.0f;
            // Band 3 starts at index 3 * 2 = 6: frequency, then gain, then its third value.
            p.controls[6] = 2000.0f; // band 3
            p.controls[7] = 12.0f;
            p.controls[8] = 1.0f;
            p.contourEqGain = 0.0f;
            auto fx = std::make_unique<ExpandedFx>();
            fx->prepare(rate);
            fx->setParameters(26, p);
            fx->reset();
            const double g = sineGainDb([&](float& l, float& r) { fx->processSample(l, r); }, 2000.0, rate);
            EXPECT_NEAR(g, 12.0, 0.1) << rate << " contour " << contour;
            // Far from every band: flat.
            fx->reset();
            // Twice the default length: at 96 kHz the measured half then lasts 0.5 s, which is 15
            // cycles of 30 Hz instead of 7.5.
            EXPECT_NEAR(sineGainDb([&](float& l, float& r) { fx->processSample(l, r); }, 30.0, rate, 96000), 0.0, 0.1);
        }
}

TEST(ParametricEq, ContourModeIgnoresSwitchesAndModeAndIsFlatAtDepthZero)
{
    ExpandedFxParameters a = expandedFxDefaults(26);
    a.contourEq = true;
    a.controls[1] = 9.0f;
    a.contourEqGain = 6.0f;
    // The copy differs from a only in mode and in controls 12 and 13, so any difference in output
    // comes from those.
    ExpandedFxParameters b = a;
    b.mode = 2;
    b.controls[12] = b.controls[13] = 0.0f;
    auto fa = std::make_unique<ExpandedFx>();
    auto fb = std::make_unique<ExpandedFx>();
    for (auto* f : {fa.get(), fb.get()})
        f->prepare(48000.0);
    fa->setParameters(26, a);
    fb->setParameters(26, b);
    for (int i = 0; i < 4000; ++i)
    {
        const float x = 0.3f * static_cast<float>(std::sin(0.05 * i));
        float l1 = x, r1 = x, l2 = x, r2 = x;
        fa->processSample(l1, r1);
        fb->processSample(l2, r2);
        // Exact equality holds only if the ignored settings reach no part of the contour
        // calculation.
        ASSERT_EQ(l1, l2) << i;
    }

    // With a scale of 0 the 9 dB and 6 dB gains set above must vanish entirely.
    a.contourEqScale = 0.0f;
    fa->setParameters(26, a);
    fa->reset();
    for (const double hz : {60.0, 1000.0, 8000.0})
        EXPECT_NEAR(sineGainDb([&](float& l, float& r) { fa->processSample(l, r); }, hz, 48000.0), 0.0, 0.01) << hz;
}

TEST(ResonantPhaseFilter, ProcessMatchesItsResponse)
{
    ResonantPhaseFilter f;
    f.prepare(48000.0);
    const double w = std::numbers::pi * 1000.0 / 48000.0;
    // At 1000 Hz and 48 kHz the tangent is about 0.0655, giving a coefficient near 0.934; the
    // limit of pi / 2 matters only for high cutoffs.
    f.allpassCoefficient = 1.0 - std::min(std::tan(w), std::numbers::pi / 2.0);
    f.feedback = 0.7;
    // This is 1 / (1 + feedback), so it has to change along with the feedback above.
    f.mix = 1.0 / 1.7;
    f.inputGain = 2.0;
    for (const double hz : {100.0, 700.0, 1000.0, 3000.0, 12000.0})
    {
        f.reset();
        // The filter handles one channel, so its result is copied to both; sineGainDb reads the
        // left one.
        const double measured = sineGainDb([&](float& l, float& r) { l = r = f.process(l); }, hz, 48000.0);
        EXPECT_NEAR(measured, toDb(std::abs(f.response(hz))), 0.1) << hz;
    }
    // A NaN frequency must carry through to the response instead of being replaced by a number.
    EXPECT_TRUE(std::isnan(std::abs(f.response(nan))));
}

TEST(CharacteristicDrive, TabulatedCurvesPassTheirAnchorValues)
{
    struct Anchor
    {
        int curve;
        float drive, input, output;
    };
    const Anchor anchors[] = {{5, 0, 1, 1.24402f},    {5, 0, 4, 2.50610f},    {5, 24, 0.25f, 2.50561f},
                              {6, 0, 2.25f, 2.73211f}, {6, 6, 2.25f, 0.68318f}, {7, 0, 1, 0.73361f},
                              {7, 6, 4, 2.97651f},     {7, 48, 0.25f, 2.97099f}};
    for (const Anchor& a : anchors)
    {
        EXPECT_NEAR(characteristicDriveTransfer(a.input, a.drive, a.curve), a.output, 2e-5f)
            << a.curve << " " << a.drive << " " << a.input;
        // The curves are odd: negating the input negates the output.
        EXPECT_NEAR(characteristicDriveTransfer(-a.input, a.drive, a.curve), -a.output, 2e-5f);
    }
}

TEST(CharacteristicDrive, LimitsAndSpecialInputs)
{
    EXPECT_EQ(characteristicDriveTransfer(nan, 10.0f, 3), 0.0f);
    // Silence must stay silent for every curve number tried, including ones outside 1 to 7, and
    // for a NaN drive.
    for (int curve = -2; curve <= 9; ++curve)
        for (const float drive : {0.0f, 13.0f, 48.0f, nan})
            EXPECT_EQ(characteristicDriveTransfer(0.0f, drive, curve), 0.0f) << curve << " " << drive;
    // Curve 3 holds one end value for inputs past 10, so even 1e9 gives the same output as 10.01.
    for (const float x : {10.01f, 50.0f, 1e9f})
        EXPECT_FLOAT_EQ(characteristicDriveTransfer(x, 0.0f, 3), 2.5160119f) << x;
    // Curve numbers below 1 act as 1 and those above 7 act as 7.
    for (const float x : {-3.0f, 0.3f, 2.0f})
    {
        EXPECT_EQ(characteristicDriveTransfer(x, 12.0f, 0), characteristicDriveTransfer(x, 12.0f, 1));
        EXPECT_EQ(characteristicDriveTransfer(x, 12.0f, -5), characteristicDriveTransfer(x, 12.0f, 1));
        EXPECT_EQ(characteristicDriveTransfer(x, 12.0f, 12), characteristicDriveTransfer(x, 12.0f, 7));
    }
    for (int curve = 5; curve <= 7; ++curve)
    {
        // Beyond +-4 the end values; drive 48 reads level 8 only.
        EXPECT_EQ(characteristicDriveTransfer(9.0f, 20.0f, curve), characteristicDriveTransfer(4.0f, 20.0f, curve));
        EXPECT_EQ(characteristicDriveTransfer(-9.0f, 20.0f, curve), characteristicDriveTransfer(-4.0f, 20.0f, curve));
        // Input 1 falls exactly on table point 1536, so the result equals the stored value with no
        // interpolation.
        EXPECT_EQ(characteristicDriveTransfer(1.0f, 48.0f, curve), characteristicDrivePoint(curve, 8, 1536));
        // Drive above 48 dB stays on level 8 and doesn't read past it.
        EXPECT_EQ(characteristicDriveTransfer(1.0f, 60.0f, curve), characteristicDrivePoint(curve, 8, 1536));
    }
}

TEST(CharacteristicDrive, CompensationInterpolatesTheTable)
{
    EXPECT_FLOAT_EQ(characteristicDriveCompensationGain(3, 12.0f), std::pow(10.0f, -9.166303f / 20.0f));
    // 45 dB lies midway between the two entries, so the mean is taken in dB, about -15.59, and
    // only then turned into a gain of about 0.166. Averaging the gains would be a different rule.
    const float half = 0.5f * (-15.508305f - 15.674745f); // 42 and 48 dB
    EXPECT_NEAR(characteristicDriveCompensationGain(4, 45.0f), std::pow(10.0f, half / 20.0f), 1e-6f);
    // A NaN drive must still give a usable gain, here about -5.63 dB.
    EXPECT_FLOAT_EQ(characteristicDriveCompensationGain(7, nan), std::pow(10.0f, -5.6331725f / 20.0f));
    EXPECT_FLOAT_EQ(characteristicDriveCompensationGain(1, 100.0f), std::pow(10.0f, -16.651735f / 20.0f));
}
} // namespace
