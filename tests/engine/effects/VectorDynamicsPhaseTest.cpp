// Vector dynamics (level and power readings, the gain computer's cases,
// crossover limits, the flat split), Vector phase (centre law, spread,
// feedback, inverse), Vector equalizer (Q laws, band types) and the
// Contour peak filter (compensation, limits, NaN).
#include "engine/effects/VectorDynamics.h"
#include "engine/effects/VectorEqualizer.h"
#include "engine/effects/VectorPeakFilter.h"
#include "engine/effects/VectorPhase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace
{
using namespace tembra;

// Dynamics defaults: every band at the fallbacks, crossovers 128 / 2500 Hz.
std::array<float, 32> dynamicsControls()
{
    // Zero-filled first, so the slots left unset below, such as each band's upward amount (5b + 2)
    // and gain (5b + 4), start at 0. The neutral-settings test depends on that.
    std::array<float, 32> c {};
    // Two per-band groups: five slots from 5b and three from 18 + 3b. Band 1, for example, fills
    // 5, 6 and 8, then 21 to 23.
    for (int b = 0; b < 3; ++b)
    {
        c[static_cast<std::size_t>(5 * b)] = -24.0f;
        c[static_cast<std::size_t>(5 * b + 1)] = -6.0f;
        c[static_cast<std::size_t>(5 * b + 3)] = 1.0f;
        c[static_cast<std::size_t>(18 + 3 * b)] = 3.0f;
        c[static_cast<std::size_t>(19 + 3 * b)] = 5.0f;
        c[static_cast<std::size_t>(20 + 3 * b)] = 20.0f;
    }
    c[15] = 100.0f;
    c[16] = 128.0f;
    c[17] = 2500.0f;
    c[27] = 0.01f;
    c[30] = 40.0f;
    c[31] = 40.0f;
    return c;
}

TEST(VectorDynamics, LevelAndPowerReadingsOfAConstant)
{
    // The same constant is read both ways. With 1.0 on both channels the level reading is 0 dB,
    // while the power reading adds the channels, 1 + 1 = 2, or 3.01 dB.
    for (const bool level : {true, false})
    {
        auto d = std::make_unique<VectorDynamics>();
        d->prepare(48000.0);
        d->levelDetector = level;
        d->set(dynamicsControls());
        // One second of input lets the detector settle to within the 0.01 dB tolerance.
        for (int i = 0; i < 48000; ++i)
        {
            float l = 1.0f, r = 1.0f;
            d->process(l, r);
        }
        EXPECT_NEAR(d->bandLevelDb(0), level ? 0.0 : 10.0 * std::log10(2.0), 0.01) << level;
    }
}

TEST(VectorDynamics, EveryGainAtItsTopStaysWithinTheSlotSampleLimit)
{
    // Input, makeup and output gains at +48 dB with upward gain everywhere:
    // without the output rule this reached about 3e7.
    auto d = std::make_unique<VectorDynamics>();
    d->prepare(48000.0);
    auto c = dynamicsControls();
    // Both thresholds sit at 40 dB and the upward amount is 100 %, so the input stays below the
    // lower threshold and asks for boost in all three bands.
    for (int b = 0; b < 3; ++b)
    {
        c[static_cast<std::size_t>(5 * b)] = 40.0f;
        c[static_cast<std::size_t>(5 * b + 1)] = 40.0f;
        c[static_cast<std::size_t>(5 * b + 2)] = 100.0f;
        c[static_cast<std::size_t>(5 * b + 4)] = 48.0f;
    }
    c[28] = 48.0f;
    c[29] = 48.0f;
    c[30] = 60.0f;
    d->set(c);
    float peak = 0.0f;
    for (int i = 0; i < 4800; ++i)
    {
        // The left channel alternates sign at half the sample rate and the right is constant, so
        // both ends of the split are driven at once.
        float l = (i % 2 == 0) ? 0.5f : -0.5f, r = 0.25f;
        d->process(l, r);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
        peak = std::max(peak, std::max(std::fabs(l), std::fabs(r)));
    }
    EXPECT_LE(peak, 32.0f);
    // The lower bound keeps the test from passing on a silent or heavily attenuated output.
    EXPECT_GT(peak, 1.0f);
}

TEST(VectorDynamics, GainComputerCases)
{
    struct Case
    {
        // Selects the five control slots to overwrite and the band whose target is read.
        int band;
        float below, above, up, ratio, maxBoost, maxCut;
        // One bit per band: mask 1 turns the boost of band 0 into a cut but leaves the compression
        // of band 1 as it is.
        int mask;
        double levelDb, expected;
    };
    // Upward: -30 is 6 dB under -24, and 50 % of that is +3. Compression: 0 is 6 dB over -6, and 6
    // x (1 - 1/4) is a 4.5 dB cut. Ratio 1000 would cut nearly 26 dB at level 20, so the 6 dB
    // limit decides. With the upper threshold raised from -40 to -24, level -20 is 4 dB over, and
    // ratio 2 cuts 2.
    const Case cases[] = {
        {0, -24.0f, -6.0f, 50.0f, 1.0f, 40.0f, 40.0f, 0, -30.0, 3.0},   // upward
        {0, -24.0f, -6.0f, 50.0f, 1.0f, 40.0f, 40.0f, 1, -30.0, -3.0},  // the band's direction bit
        {1, -24.0f, -6.0f, 50.0f, 4.0f, 40.0f, 40.0f, 1, 0.0, -4.5},    // ratio 4, 6 dB above
        {2, -24.0f, -6.0f, 0.0f, 0.5f, 40.0f, 40.0f, 0, 20.0, 0.0},     // ratio below 1: no compression
        {2, -24.0f, -6.0f, 0.0f, 1000.0f, 40.0f, 6.0f, 0, 20.0, -6.0},  // max cut
        {0, -24.0f, -6.0f, 100.0f, 1.0f, 0.0f, 40.0f, 0, -60.0, 0.0},   // no boost allowed
        {0, -24.0f, -40.0f, 0.0f, 2.0f, 40.0f, 40.0f, 0, -20.0, -2.0},  // upper threshold raised to the lower
        {0, -24.0f, -6.0f, 50.0f, 4.0f, 40.0f, 40.0f, 0, -10.0, 0.0},   // between the thresholds
    };
    for (const Case& c : cases)
    {
        auto d = std::make_unique<VectorDynamics>();
        d->prepare(48000.0);
        auto controls = dynamicsControls();
        const auto b = static_cast<std::size_t>(5 * c.band);
        controls[b] = c.below;
        controls[b + 1] = c.above;
        controls[b + 2] = c.up;
        controls[b + 3] = c.ratio;
        controls[30] = c.maxBoost;
        controls[31] = c.maxCut;
        d->directionMask = c.mask;
        d->set(controls);
        // The level is passed in directly, so the static curve is tested without detector timing
        // or audio.
        EXPECT_NEAR(d->bandTargetDb(c.band, c.levelDb), c.expected, 1.0e-9) << c.band << " " << c.levelDb;
    }
}

TEST(VectorDynamics, CrossoverLimits)
{
    auto d = std::make_unique<VectorDynamics>();
    d->prepare(48000.0);
    auto c = dynamicsControls();
    // The requested 1100 Hz is too close to the low crossover, so the high one moves up to 1200
    // and the low one stays.
    c[16] = 1000.0f;
    c[17] = 1100.0f;
    d->set(c);
    EXPECT_FLOAT_EQ(d->highCrossover(), 1200.0f);
    // At 48 kHz the low crossover stops at a tenth of the rate and the high one at 0.4 of it.
    c[16] = 10000.0f;
    c[17] = 30000.0f;
    d->set(c);
    EXPECT_FLOAT_EQ(d->lowCrossover(), 4800.0f);
    EXPECT_FLOAT_EQ(d->highCrossover(), 19200.0f);
}

TEST(VectorDynamics, NeutralSettingsGiveAFlatSplit)
{
    // Up 0, ratio 1, gain 0: once the initial 40 dB have fallen away the
    // three bands sum to the input (allpass-phased), past the 12 Hz blocker.
    auto d = std::make_unique<VectorDynamics>();
    d->prepare(48000.0);
    d->set(dynamicsControls());
    // One tone for each band of the 128 / 2500 Hz split.
    for (const double hz : {60.0, 700.0, 8000.0})
    {
        double in = 0.0, out = 0.0;
        for (int i = 0; i < 48000; ++i)
        {
            const float x = 0.25f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / 48000.0));
            float l = x, r = x;
            d->process(l, r);
            // Only the second half is measured, after the start-up gain has decayed. Its 24000
            // samples hold whole cycles of each tone (30 at 60 Hz), so the phase shift of the
            // split does not bias the energy ratio.
            if (i >= 24000)
            {
                in += static_cast<double>(x) * x;
                out += static_cast<double>(l) * l;
            }
        }
        // First-order high-pass loss. At 60 Hz it is 0.17 dB, more than the 0.05 dB tolerance, so
        // it has to be part of the expected value.
        const double blocker = -10.0 * std::log10(1.0 + (12.0 / hz) * (12.0 / hz));
        EXPECT_NEAR(10.0 * std::log10(out / in), blocker, 0.05) << hz;
    }
    EXPECT_EQ(d->reduction(), 0.0f);
}

TEST(VectorPhase, CentreLawSpreadAndFeedback)
{
    // The returned centre differs from the requested one: 800 gives 750.59. NaN gives that same
    // value, so it acts like a request for 800.
    EXPECT_NEAR(VectorPhase::centreHz(800.0f), 750.59, 0.01);
    EXPECT_NEAR(VectorPhase::centreHz(20000.0f), 10001.146, 0.001);
    EXPECT_DOUBLE_EQ(VectorPhase::centreHz(5.0f), 20.00232334090625);
    EXPECT_NEAR(VectorPhase::centreHz(std::numeric_limits<float>::quiet_NaN()), 750.59, 0.01);

    auto p = std::make_unique<VectorPhase>();
    p->prepare(48000.0);
    // With spread 0 all eight stages share one coefficient. Feedback of 100 % is held at 0.99,
    // just under unity.
    p->set(1000.0f, 0.0f, 100.0f, false);
    for (int k = 1; k < 8; ++k)
        EXPECT_EQ(p->coefficient(k), p->coefficient(0));
    EXPECT_DOUBLE_EQ(p->feedbackGain(), 0.99);
    p->set(1000.0f, 100.0f, 0.0f, false);
    const double h = std::numbers::pi * VectorPhase::centreHz(1000.0f);
    // At full spread the four stage pairs sit two and one octaves below the centre, then one and
    // two above.
    const double factors[4] = {0.25, 0.5, 2.0, 4.0};
    for (int pair = 0; pair < 4; ++pair)
    {
        const double u = std::sin(h * factors[pair] / 48000.0);
        EXPECT_DOUBLE_EQ(p->coefficient(2 * pair + 1), (2.0 * u - 1.0) / (2.0 * u + 1.0));
    }
    // At 8 kHz the 20 kHz centre is held at 0.249 x rate.
    p->prepare(8000.0);
    p->set(20000.0f, 0.0f, 0.0f, false);
    // The rate cancels out, leaving u = sin(0.249 pi), about 0.705, and a coefficient near 0.170.
    const double u = std::sin(std::numbers::pi * 0.249 * 8000.0 / 8000.0);
    EXPECT_DOUBLE_EQ(p->coefficient(0), (2.0 * u - 1.0) / (2.0 * u + 1.0));
}

TEST(VectorPhase, InverseNegatesAndNanCountsAsSilence)
{
    auto a = std::make_unique<VectorPhase>();
    auto b = std::make_unique<VectorPhase>();
    a->prepare(48000.0);
    b->prepare(48000.0);
    a->set(800.0f, 50.0f, 60.0f, false);
    b->set(800.0f, 50.0f, 60.0f, true);
    // With 60 % feedback the outputs stay exact opposites only if the inversion leaves the sign of
    // the loop unchanged.
    for (int i = 0; i < 2000; ++i)
    {
        float l1 = static_cast<float>(std::sin(0.1 * i)), r1 = 0.5f * l1, l2 = l1, r2 = r1;
        a->process(l1, r1);
        b->process(l2, r2);
        ASSERT_EQ(l1, -l2);
        ASSERT_EQ(r1, -r2);
    }
    // Clears the ringing of the sine run, which would otherwise keep the output from being exactly
    // 0.
    a->reset();
    float l = std::numeric_limits<float>::quiet_NaN(), r = 0.0f;
    a->process(l, r);
    EXPECT_EQ(l, 0.0f);
}

TEST(VectorEqualizer, ResonanceToQLaws)
{
    // The flag selects the law: resonance 100 gives a Q of about 2.14 with true and 19 with false.
    EXPECT_NEAR(VectorEqualizer::qFor(100.0f, true), std::numbers::pi - 1.0, 1.0e-6);
    EXPECT_NEAR(VectorEqualizer::qFor(100.0f, false), 19.0, 1.0e-5);
    EXPECT_NEAR(VectorEqualizer::qFor(0.0f, true), 0.4, 1.0e-7);
    EXPECT_NEAR(VectorEqualizer::qFor(-20.0f, false), 0.1, 1.0e-7);

    // High type 2 is a low-pass: the high band's coefficients match a low-pass design.
    auto eq = std::make_unique<VectorEqualizer>();
    eq->prepare(48000.0);
    std::array<float, 32> c {};
    // Low band at 100 Hz with type 1, a peak; high band at 5000 Hz with resonance 30 and type 2.
    // Gains and the low resonance stay 0, as in the reference designs.
    c[0] = 100.0f;
    c[3] = 5000.0f;
    c[5] = 30.0f;
    c[6] = 1.0f;
    c[7] = 2.0f;
    eq->set(c);
    ParametricSection reference;
    reference.set(48000.0, ParametricSection::lowPass, 5000.0f, 0.0f, VectorEqualizer::qFor(30.0f, false));
    EXPECT_EQ(eq->high().b0, reference.b0);
    EXPECT_EQ(eq->high().a2, reference.a2);
    reference.set(48000.0, ParametricSection::peak, 100.0f, 0.0f, VectorEqualizer::qFor(0.0f, false));
    EXPECT_EQ(eq->low().a1, reference.a1);
}

TEST(VectorPeakFilter, CompensationLimitsAndNan)
{
    auto p = std::make_unique<VectorPeakFilter>();
    p->prepare(48000.0);
    // The last argument is the compensation: at 1 the output gain is unity, at 0 it falls to 1 /
    // 4.98, about 0.2, for full resonance.
    p->set(1000.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_DOUBLE_EQ(p->outputGainValue(), 1.0);
    p->set(1000.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(p->outputGainValue(), 1.0 / (1.0 + 4.0 * 0.995), 1.0e-7); // resonance held at 0.995
    p->set(40000.0f, 0.0f, 0.0f, 0.0f);
    // The 40 kHz cutoff is held at 0.44 x 48000 = 21120 Hz, and g is computed for twice the sample
    // rate, giving about 1.275. The inner cast rounds the limit to float before it is used.
    EXPECT_DOUBLE_EQ(p->gValue(), 2.0 * std::sin(std::numbers::pi * static_cast<double>(static_cast<float>(0.44 * 48000.0)) / 96000.0));

    // High resonance: a peak at the cutoff; resonance 0 at a low cutoff: a dip.
    const auto gainAt = [&](float resonance, double hz) {
        // Each measurement starts from cleared state, so the ringing of an earlier resonant run
        // cannot leak into it.
        p->reset();
        p->set(1000.0f, resonance, 0.0f, 1.0f);
        double in = 0.0, out = 0.0;
        for (int i = 0; i < 9600; ++i)
        {
            const float x = 0.1f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / 48000.0));
            const float y = p->process(x);
            // The first half is left to settle; the rest holds whole cycles, 100 at 1 kHz and 10
            // at 100 Hz.
            if (i >= 4800)
            {
                in += static_cast<double>(x) * x;
                out += static_cast<double>(y) * y;
            }
        }
        return 10.0 * std::log10(out / in);
    };
    EXPECT_GT(gainAt(0.9f, 1000.0), 6.0);
    EXPECT_LT(gainAt(0.0f, 1000.0), -6.0);
    // A decade below the cutoff, even high resonance leaves the level within 1 dB.
    EXPECT_NEAR(gainAt(0.9f, 100.0), 0.0, 1.0);

    // The filter still holds state from the 100 Hz run here, so the zero returned by the next call
    // shows that the infinite input cleared it.
    EXPECT_EQ(p->process(std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(p->process(0.0f), 0.0f); // cleared
}
} // namespace
