// Core filter effects: the values the slot writes into its kernel pairs
// (limits of cutoff and resonance, drive law, modes), the shared ring
// carrier, and the magnitude measured through the FX slot against each
// kernel's response.
#include "engine/effects/CoreFilterEffects.h"
#include "engine/effects/ExpandedFx.h"

#include "tests/engine/effects/CoreFxTestValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace
{
using namespace tembra;

using test::coreValues;

// Checks the core filters at two levels. Some tests call set on CoreFilterEffects with plain
// control values and read back the cutoff, drive and coefficients it derived, or the magnitudes it
// reports. Others push samples through it, or through a whole ExpandedFx slot fed with normalised
// controls, and compare the output with the reported response. The sample rate is given through
// prepare before any parameters are set, since the cutoff limits and coefficients depend on it.
TEST(CoreFilterEffects, CutoffAndResonanceLimits)
{
    CoreFilterEffects f;
    f.prepare(48000.0);
    f.set(41, 0, coreValues({5.0f, 100.0f, 0.0f}));
    EXPECT_FLOAT_EQ(f.tapCutoffHz(), 8.0f);
    // The upper limit follows the sample rate: 0.48 * 48000 = 23040 Hz.
    f.set(41, 1, coreValues({30000.0f, 100.0f, 6.0f}));
    EXPECT_FLOAT_EQ(f.tapCutoffHz(), 23040.0f);
    EXPECT_FLOAT_EQ(f.linearDrive(41), std::pow(10.0f, 6.0f / 20.0f));

    // All three values are out of range here. Without a cutoff limit, tan(pi * 30000 / 48000)
    // would be about -2.41 and slip under the pi / 2 cap, giving a coefficient of about 3.41
    // instead of -0.57.
    f.set(42, 0, coreValues({30000.0f, 100.0f, 40.0f}));
    const ResonantPhaseFilter& p = f.resonantPhase()[0];
    // Full resonance stops just short of 1, which keeps the feedback loop from sustaining itself;
    // the mix is 1 / (1 + feedback).
    EXPECT_DOUBLE_EQ(p.feedback, 0.9995);
    EXPECT_DOUBLE_EQ(p.mix, 1.0 / 1.9995);
    EXPECT_DOUBLE_EQ(p.allpassCoefficient, 1.0 - std::numbers::pi / 2.0); // tan(0.45 pi) is past the limit
    // The 40 dB drive is held to 32 dB, a gain of about 39.8.
    EXPECT_DOUBLE_EQ(p.inputGain, std::pow(10.0, 32.0 / 20.0));
    f.set(42, 0, coreValues({1000.0f, 50.0f, -3.0f}));
    // Negative drive doesn't attenuate: -3 dB gives a gain of 1. Reading index 1 here, after index
    // 0 above, shows that both filters of the pair are written.
    EXPECT_DOUBLE_EQ(f.resonantPhase()[1].inputGain, 1.0);
    EXPECT_DOUBLE_EQ(f.resonantPhase()[1].allpassCoefficient, 1.0 - std::tan(std::numbers::pi * 1000.0 / 48000.0));
}

TEST(CoreFilterEffects, DriveInPercentIsTheLinearLaw)
{
    EXPECT_FLOAT_EQ(CoreFilterEffects::driveGain(0.0f), 1.0f);
    // 100 percent is 18 dB, a gain of about 7.94.
    EXPECT_FLOAT_EQ(CoreFilterEffects::driveGain(100.0f), std::pow(10.0f, 0.9f));
    CoreFilterEffects f;
    f.prepare(48000.0);
    for (const FxType type : {49, 51, 52, 55})
    {
        // Type 49 takes its drive as the second control, the other three as the third.
        f.set(type, 0, type == 49 ? coreValues({1000.0f, 100.0f}) : coreValues({1000.0f, 10.0f, 100.0f, 50.0f}));
        EXPECT_FLOAT_EQ(f.linearDrive(type), std::pow(10.0f, 0.9f)) << type;
    }
}

TEST(CoreFilterEffects, RingChannelsShareOneCarrierClock)
{
    CoreFilterEffects f;
    f.prepare(48000.0);
    f.set(49, 0, coreValues({30000.0f, 0.0f}));
    // The second pass repeats everything after a reset, to show that reset leaves nothing behind
    // from the 500 samples.
    for (int pass = 0; pass < 2; ++pass)
    {
        float first = 0.0f;
        for (int i = 0; i < 500; ++i)
        {
            float l = 0.5f, r = 0.5f;
            f.process(49, l, r);
            // Equal inputs give equal outputs only while both channels see the same carrier phase;
            // a carrier one sample ahead on one side would break this.
            ASSERT_EQ(l, r) << i;
            if (i == 0)
                first = l;
        }
        EXPECT_DOUBLE_EQ(f.ring()[0].phase, f.ring()[1].phase);
        // After reset both restart from the same phase: the same first sample.
        f.reset();
        float l = 0.5f, r = 0.5f;
        f.process(49, l, r);
        EXPECT_EQ(l, first);
        // Drops the extra sample just processed, so the next pass starts from the initial phase
        // again.
        f.reset();
    }
}

// Normalised control for a value of a core control with a geometric (-1) curve.
float geometric(float value, float lo, float hi)
{
    // Gives 0 at lo and 1 at hi, and needs all three values above zero. For 1000 Hz between 8.1758
    // and 22093.889 it is 4.807 / 7.902, about 0.608.
    return std::log(value / lo) / std::log(hi / lo);
}

// Holds slot settings: unlike the plain values given to coreValues, these controls run from 0 to
// 1.
struct MagnitudeCase
{
    FxType type;
    int mode;
    std::array<float, 4> controls; // normalised
};

TEST(CoreFilterEffects, SlotMagnitudeMatchesTheKernelResponse)
{
    const float c1k = geometric(1000.0f, 8.175799f, 22093.889f);
    const float c1k42 = geometric(1000.0f, 8.1758f, 22093.889f);
    const MagnitudeCase cases[] = {
        {42, 0, {c1k42, 0.35f, 0.0f, 0.0f}}, {42, 0, {c1k42, 0.9f, 0.0f, 0.0f}},
        {50, 0, {0.3f, 0.2f, 0.0f, 0.6f}},   {51, 0, {c1k, 0.5f, 0.0f, 0.0f}},
        {51, 0, {c1k, 0.1f, 0.0f, 0.5f}},    {51, 0, {c1k, 0.3f, 0.0f, 1.0f}},
        {52, 0, {c1k, 0.3f, 0.0f, 0.9f}},    {52, 0, {c1k, 0.3f, 0.0f, 0.1f}},
        {55, 0, {c1k, 0.5f, 0.0f, 0.0f}},    {55, 3, {c1k, 0.5f, 0.0f, 1.0f}},
        {55, 4, {c1k, 0.7f, 0.0f, 0.5f}},
    };
    for (const double rate : {48000.0, 96000.0})
        for (const MagnitudeCase& c : cases)
        {
            ExpandedFxParameters p = expandedFxDefaults(c.type);
            p.mode = c.mode;
            for (std::size_t i = 0; i < 4; ++i)
                p.controls[i] = c.controls[i];
            auto fx = std::make_unique<ExpandedFx>();
            fx->prepare(rate);
            fx->setParameters(c.type, p);
            for (const double hz : {100.0, 1000.0, 5000.0})
            {
                // Clears the ringing left by the previous frequency, which would otherwise leak
                // into this measurement.
                fx->reset();
                // One second of audio; the measured half holds 50 cycles even at 100 Hz.
                const int n = static_cast<int>(rate);
                double in = 0.0, out = 0.0;
                for (int i = 0; i < n; ++i)
                {
                    // The level is kept low so that saturation stays close to linear, as the
                    // computed response assumes.
                    const float x = 0.01f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
                    float l = x, r = x;
                    fx->processSample(l, r);
                    if (i >= n / 2)
                    {
                        in += static_cast<double>(x) * x;
                        out += static_cast<double>(l) * l;
                    }
                }
                const double measured = 10.0 * std::log10(out / in);
                // The response is read from the slot's own filters, so it reflects the values the
                // slot derived from the normalised controls.
                const double expected = 20.0 * std::log10(fx->coreFilterEffects().magnitude(c.type, hz));
                // A notch's depth is beyond single precision: deep is enough there.
                if (expected < -60.0)
                {
                    EXPECT_LT(measured, -60.0) << c.type << " mode " << c.mode << " at " << hz << " Hz, " << rate;
                }
                else
                {
                    EXPECT_NEAR(measured, expected, 0.5) << c.type << " mode " << c.mode << " at " << hz << " Hz, " << rate;
                }
            }
        }
}

TEST(CoreFilterEffects, DiscreteModesPickResponseAndSlope)
{
    // High 12 against High 24 at an octave below the cutoff: the 24 dB slope cuts more.
    CoreFilterEffects f;
    f.prepare(48000.0);
    f.set(55, 2, coreValues({1000.0f, 0.0f, 0.0f, 100.0f}));
    const double high12 = f.magnitude(55, 500.0);
    f.set(55, 3, coreValues({1000.0f, 0.0f, 0.0f, 100.0f}));
    const double high24 = f.magnitude(55, 500.0);
    // An octave below the cutoff the two slopes ideally differ by about 12 dB; asking for 6 leaves
    // room for the shape near the cutoff.
    EXPECT_LT(20.0 * std::log10(high24), 20.0 * std::log10(high12) - 6.0);
    EXPECT_LT(high12, 0.5);
    f.set(55, 4, coreValues({1000.0f, 0.0f, 0.0f, 100.0f})); // Band 12
    // A band response must be lower a decade to either side than at its 1000 Hz cutoff.
    EXPECT_LT(f.magnitude(55, 100.0), f.magnitude(55, 1000.0));
    EXPECT_LT(f.magnitude(55, 10000.0), f.magnitude(55, 1000.0));
}
} // namespace
