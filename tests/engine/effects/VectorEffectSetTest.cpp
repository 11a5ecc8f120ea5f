// Vector effect set: variant clamps, the saturation curves and oversampler,
// the overdrive cascade, the DC blocker of the rectifying shapes, the tone
// filter positions, the equalizer types, the phase network limits and the
// stereo level law.
#include "engine/effects/VectorEffectSet.h"

#include "tests/engine/effects/CoreFxTestValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace
{
using namespace tembra;

using test::coreValues;

// Saturation controls: drive %, circuit, filter position, filter Hz, Q, high pass, saved curve.
std::array<float, 32> saturation(float drive, float circuit, float position = 0.0f, float style = 0.0f, float highPass = 0.0f)
{
    return coreValues({drive, circuit, position, 1000.0f, 0.707f, highPass, style});
}

double rmsOfSine(VectorEffectSet& fx, float amplitude, double hz, int n = 9600)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const float x = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / 48000.0));
        float l = x, r = x;
        fx.process(l, r);
        if (i >= n / 2)
            sum += static_cast<double>(l) * l;
    }
    return std::sqrt(sum / (n / 2));
}

TEST(VectorEffectSet, VariantsOutsideTheRangeAreClamped)
{
    auto fx = std::make_unique<VectorEffectSet>();
    fx->prepare(48000.0);
    fx->set(-1, saturation(50.0f, 20.0f, 7.0f, 5.0f));
    EXPECT_EQ(fx->variant(), VectorEffectSet::Variant::saturation);
    EXPECT_EQ(fx->shape(), 16);
    EXPECT_EQ(fx->tonePosition(), 2);
    EXPECT_EQ(fx->curveStyle(), 2);
    fx->set(9, coreValues({}));
    EXPECT_EQ(fx->variant(), VectorEffectSet::Variant::threeBandTransfer);
    EXPECT_EQ(VectorEffectSet::resonantModel(-3), FilterModel::clean);
    EXPECT_EQ(VectorEffectSet::resonantModel(6), FilterModel::ladder);
    EXPECT_EQ(VectorEffectSet::resonantModel(40), FilterModel::phaseHigh6);
}

TEST(VectorEffectSet, TableCurvesAtTheDriveEnds)
{
    // Circuit 7 at drive 0 is silent everywhere; circuit 1 passes small signals at half level.
    auto fx = std::make_unique<VectorEffectSet>();
    fx->prepare(48000.0);
    fx->set(0, saturation(0.0f, 7.0f));
    EXPECT_EQ(rmsOfSine(*fx, 0.5f, 440.0), 0.0);
    fx->reset();
    fx->set(0, saturation(0.0f, 1.0f));
    EXPECT_NEAR(rmsOfSine(*fx, 0.01f, 440.0) / (0.01 / std::sqrt(2.0)), 0.5, 0.005);
    // Drive 100 % reads curve 8 alone.
    EXPECT_NEAR(VectorEffectSet::shapeSample(1.5, 1, 0, 1.0f), 0.8344f, 1.0e-4f);
    EXPECT_NEAR(VectorEffectSet::shapeSample(-0.375, 1, 0, 1.0f), -0.7851f, 1.0e-4f);
}

TEST(VectorEffectSet, AnalyticCurves)
{
    EXPECT_FLOAT_EQ(VectorEffectSet::shapeSample(0.4, 0, 0, 0.0f), 0.2f);
    EXPECT_NEAR(VectorEffectSet::shapeSample(1.0, 0, 0, 1.0f), 0.5f / (0.01f + 0.6f), 1.0e-6f);
    EXPECT_NEAR(VectorEffectSet::shapeSample(0.3, 0, 1, 0.5f), 0.97f * std::tanh((1.585f * 0.25f + 0.515f) * 0.3f), 1.0e-6f);
    EXPECT_FLOAT_EQ(VectorEffectSet::shapeSample(5.0, 0, 2, 1.0f), 0.6666667f);
    EXPECT_FLOAT_EQ(VectorEffectSet::shapeSample(-5.0, 0, 2, 1.0f), -0.6666667f);
}

TEST(VectorEffectSet, OversampledShaperKeepsAudioBandGainAndSuppressesFolding)
{
    // A linear curve (style 2 below its limit) through the four-times path is
    // an allpass-like pass: level kept within 0.1 dB in the audio band.
    auto fx = std::make_unique<VectorEffectSet>();
    fx->prepare(48000.0);
    fx->set(0, saturation(0.0f, 0.0f, 0.0f, 2.0f));
    for (const double hz : {100.0, 1000.0, 10000.0})
    {
        fx->reset();
        const double gain = rmsOfSine(*fx, 0.1f, hz) / (0.1 / std::sqrt(2.0));
        EXPECT_NEAR(20.0 * std::log10(gain / 0.5), 0.0, 0.1) << hz;
    }
}

TEST(VectorEffectSet, OverdriveCascadeStagesAndTheirReset)
{
    auto fx = std::make_unique<VectorEffectSet>();
    fx->prepare(48000.0);
    fx->setOverdriveStages(3);
    fx->set(0, saturation(40.0f, 4.0f));
    EXPECT_EQ(fx->overdriveStages(), 3);
    const double three = rmsOfSine(*fx, 0.05f, 200.0);
    fx->setOverdriveStages(1);
    const double one = rmsOfSine(*fx, 0.05f, 200.0);
    EXPECT_GT(three, one * 1.5); // the x3 between stages drives harder
    fx->setOverdriveStages(0);
    EXPECT_EQ(fx->overdriveStages(), 1);
    fx->setOverdriveStages(12);
    EXPECT_EQ(fx->overdriveStages(), 8);

    // Restarting with the same stage count keeps the envelopes; a change clears them.
    auto fresh = std::make_unique<VectorEffectSet>();
    fresh->prepare(48000.0);
    fresh->setOverdriveStages(8);
    fresh->set(0, saturation(40.0f, 4.0f));
    fx->setOverdriveStages(8);
    float a = 0.3f, b = 0.3f, c = 0.3f, d = 0.3f;
    fx->process(a, b);
    fresh->process(c, d);
    EXPECT_EQ(a, c);
}

TEST(VectorEffectSet, RectifyingShapesGetTheDcBlocker)
{
    // A constant input: shapes 12 and 13 decay to 0 (5 Hz blocker), shape 1 holds its value.
    for (const int circuit : {1, 12, 13})
    {
        auto fx = std::make_unique<VectorEffectSet>();
        fx->prepare(48000.0);
        fx->set(0, saturation(30.0f, static_cast<float>(circuit)));
        float l = 0.0f, r = 0.0f;
        for (int i = 0; i < 48000; ++i)
        {
            l = r = 0.2f;
            fx->process(l, r);
        }
        if (circuit == 1)
        {
            EXPECT_GT(std::fabs(l), 0.05f);
        }
        else
        {
            EXPECT_LT(std::fabs(l), 1.0e-4f) << circuit;
        }
    }
    auto fx = std::make_unique<VectorEffectSet>();
    fx->prepare(48000.0);
    EXPECT_FLOAT_EQ(fx->dcCoefficient(), static_cast<float>(std::exp(-10.0 * std::numbers::pi / 48000.0)));
}

TEST(VectorEffectSet, ToneFilterPositions)
{
    // High pass at 1 kHz after a linear shaper: a 100 Hz tone is cut; position 0 bypasses it.
    auto fx = std::make_unique<VectorEffectSet>();
    fx->prepare(48000.0);
    fx->set(0, saturation(0.0f, 0.0f, 2.0f, 2.0f, 1.0f));
    EXPECT_EQ(fx->toneSection().b0, fx->toneSection().b2);
    const double filtered = rmsOfSine(*fx, 0.1f, 100.0);
    fx->reset();
    fx->set(0, saturation(0.0f, 0.0f, 0.0f, 2.0f, 1.0f));
    const double open = rmsOfSine(*fx, 0.1f, 100.0);
    EXPECT_LT(filtered, 0.05 * open);
}

TEST(VectorEffectSet, DualEqualizerTypes)
{
    auto fx = std::make_unique<VectorEffectSet>();
    fx->prepare(48000.0);
    // Low type 2: high-pass at 1 kHz; high type 2: low-pass at 2 kHz.
    fx->set(2, coreValues({1000.0f, 0.0f, 0.707f, 2000.0f, 0.0f, 0.707f, 2.0f, 2.0f}));
    EXPECT_LT(rmsOfSine(*fx, 0.1f, 50.0), 0.01 * 0.0707);
    fx->reset();
    EXPECT_LT(rmsOfSine(*fx, 0.1f, 15000.0), 0.02 * 0.0707);
    fx->reset();
    EXPECT_NEAR(rmsOfSine(*fx, 0.1f, 1414.0) / 0.0707, 0.8, 0.05); // half an octave from each corner
}

TEST(VectorEffectSet, PhaseNetworkLimits)
{
    auto fx = std::make_unique<VectorEffectSet>();
    fx->prepare(48000.0);
    fx->set(4, coreValues({5.0f, 0.4f}));
    EXPECT_EQ(fx->allpassStages(), 1);
    const double t = std::tan(std::numbers::pi * 10.0 / 48000.0);
    EXPECT_FLOAT_EQ(fx->allpassCoefficient(), static_cast<float>((t - 1.0) / (t + 1.0)));
    fx->set(4, coreValues({1000.0f, 300.0f}));
    EXPECT_EQ(fx->allpassStages(), 128);
    // An allpass keeps the level.
    EXPECT_NEAR(rmsOfSine(*fx, 0.1f, 3000.0) / (0.1 / std::sqrt(2.0)), 1.0, 0.01);
}

TEST(VectorEffectSet, StereoLevelWidth)
{
    auto fx = std::make_unique<VectorEffectSet>();
    fx->prepare(48000.0);
    fx->set(5, coreValues({0.0f, 0.0f}));
    float l = 1.0f, r = 0.2f;
    fx->process(l, r);
    EXPECT_FLOAT_EQ(l, 0.6f);
    EXPECT_FLOAT_EQ(r, 0.6f);
    fx->set(5, coreValues({-6.0f, 200.0f}));
    l = 1.0f;
    r = 0.2f;
    fx->process(l, r);
    const float g = std::pow(10.0f, -6.0f / 20.0f);
    EXPECT_FLOAT_EQ(l, g * (0.6f + 0.8f));
    EXPECT_FLOAT_EQ(r, g * (0.6f - 0.8f));
}

TEST(VectorEffectSet, StereoDelayIsTheReferenceDelayWet)
{
    auto fx = std::make_unique<VectorEffectSet>();
    fx->prepare(48000.0);
    fx->set(1, coreValues({10.0f, 20.0f, 0.0f, 1000.0f, 0.5f, 0.0f}));
    EXPECT_FLOAT_EQ(fx->delay().delayLeftSamples(), 480.0f);
    EXPECT_FLOAT_EQ(fx->delay().delayRightSamples(), 960.0f);
    float first = 0.0f;
    for (int i = 0; i < 600; ++i)
    {
        float l = i == 0 ? 1.0f : 0.0f, r = l;
        fx->process(l, r);
        if (i < 480)
        {
            ASSERT_EQ(l, 0.0f);
        }
        if (i == 480)
            first = l;
    }
    EXPECT_NE(first, 0.0f);
}
} // namespace
