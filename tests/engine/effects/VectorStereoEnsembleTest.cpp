// Vector stereo spread, output stage and ensemble: tap times, the side
// injection, rotation limits; output stage width, level and mono bass; the
// ensemble's voice counts, mix laws, still phases in silence and restart on
// a NaN sample.
#include "engine/effects/VectorEnsemble.h"
#include "engine/effects/VectorOutputStage.h"
#include "engine/effects/VectorStereoSpread.h"

#include "tests/engine/effects/CoreFxTestValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace
{
using namespace tembra;

using test::coreValues;

// Holds three stereo effects at 48 kHz to fixed numbers, read from their getters and from their
// output. In these tests prepare comes first, set gives the controls, and process overwrites a
// sample pair in place. State carries on within a test, so later checks lean on earlier ones: the
// delay lines are still full when amount 0 is tried, and the phases have moved before the NaN
// sample arrives.
TEST(VectorStereoSpread, TapTimesAndRotation)
{
    auto spread = std::make_unique<VectorStereoSpread>();
    spread->prepare(48000.0);
    // Before the first set the size is already the smallest: tap 3 is 15 ms x 1.18^3 = 24.64548
    // ms, at 48 samples a millisecond, plus one sample.
    EXPECT_NEAR(spread->tapSamples(3), 1.0 + 48.0 * 24.64548, 1.0e-6);
    spread->set(100.0f, 50.0f, 0.0f, 90.0f);
    // Size 100 puts the first tap at 115 ms, and each later tap is 1.18 times the one before: 115
    // x 1.18 = 135.7, then 160.126, then 188.949.
    const double ms[] = {115.0, 135.7, 160.126, 188.949};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR((spread->tapSamples(k) - 1.0) / 48.0, ms[k], 1.0e-3) << k;
    // The increment is in radians per sample. A rate of 0 is held at 0.01 Hz, so the rotation
    // keeps creeping; the 9 set below is held at 4 Hz.
    EXPECT_DOUBLE_EQ(spread->phaseIncrement(), 2.0 * std::numbers::pi * 0.01 / 48000.0);
    spread->set(-5.0f, 50.0f, 9.0f, 0.0f);
    EXPECT_NEAR((spread->tapSamples(0) - 1.0) / 48.0, 15.0, 1.0e-9);
    EXPECT_DOUBLE_EQ(spread->phaseIncrement(), 2.0 * std::numbers::pi * 4.0 / 48000.0);
}

TEST(VectorStereoSpread, MonoInputGainsPureSide)
{
    auto spread = std::make_unique<VectorStereoSpread>();
    spread->prepare(48000.0);
    spread->set(20.0f, 100.0f, 1.0f, 45.0f);
    double side = 0.0;
    for (int i = 0; i < 24000; ++i)
    {
        const float x = static_cast<float>(std::sin(0.05 * i));
        float l = x, r = x;
        spread->process(l, r);
        ASSERT_NEAR(0.5f * (l + r), x, 1.0e-6f); // the mid is the input
        side += std::fabs(l - r);
    }
    EXPECT_GT(side, 100.0);
    // Amount 0 leaves both channels as they are.
    spread->set(20.0f, 0.0f, 1.0f, 45.0f);
    // The lines still hold the sine from the loop above, so exact equality shows that amount 0
    // lets none of it through.
    float l = 0.3f, r = -0.2f;
    spread->process(l, r);
    EXPECT_EQ(l, 0.3f);
    EXPECT_EQ(r, -0.2f);
}

TEST(VectorOutputStage, WidthLevelAndMonoBass)
{
    auto stage = std::make_unique<VectorOutputStage>();
    stage->prepare(48000.0);
    // -60 dB is a gain of 0.001 and width 0 leaves the mid alone: (1 + 0) / 2 x 0.001 = 0.0005 in
    // both channels.
    stage->set(coreValues({-60.0f, 0.0f, 0.0f, 120.0f, 20.0f, 0.0f}));
    float l = 1.0f, r = 0.0f;
    stage->process(l, r);
    EXPECT_FLOAT_EQ(l, 0.0005f);
    EXPECT_FLOAT_EQ(r, 0.0005f);
    // The factor multiplies the width control: 4 x 200 percent = 8. Mid 0.375 and side 0.125 then
    // give 1.375 and -0.625.
    stage->widthFactor = 4.0f;
    stage->set(coreValues({0.0f, 200.0f, 0.0f, 120.0f, 20.0f, 0.0f}));
    l = 0.5f;
    r = 0.25f;
    stage->process(l, r);
    EXPECT_FLOAT_EQ(l, 0.375f + 8.0f * 0.125f);
    EXPECT_FLOAT_EQ(r, 0.375f - 8.0f * 0.125f);

    // Mono bass: side content at 30 Hz is removed, at 1 kHz kept.
    stage->widthFactor = 1.0f;
    stage->set(coreValues({0.0f, 100.0f, 1.0f, 120.0f, 20.0f, 0.0f}));
    // Gives the RMS of the side, (a - b) / 2, over the second half second, once the filter has
    // settled. An untouched sine gives 0.707, so 0.69 allows a loss of about 0.2 dB.
    const auto sideLevel = [&](double hz) {
        stage->reset();
        double sum = 0.0;
        for (int i = 0; i < 48000; ++i)
        {
            const float x = static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / 48000.0));
            float a = x, b = -x;
            stage->process(a, b);
            if (i >= 24000)
                sum += 0.25 * static_cast<double>(a - b) * (a - b);
        }
        return std::sqrt(sum / 24000.0);
    };
    EXPECT_LT(sideLevel(30.0), 0.01);
    EXPECT_GT(sideLevel(1000.0), 0.69);
}

TEST(VectorEnsemble, VoiceCountsAndMixLaws)
{
    auto e = std::make_unique<VectorEnsemble>();
    e->prepare(48000.0);
    // The control is rounded and held to 1 to 8, and 5 and 7 go up to 6 and 8. NaN falls back to 4
    // voices.
    const std::pair<float, int> voices[] = {{0.0f, 1}, {1.0f, 1}, {2.0f, 2}, {4.4f, 4}, {5.0f, 6}, {6.0f, 6}, {7.0f, 8}, {12.0f, 8},
                                            {std::numeric_limits<float>::quiet_NaN(), 4}};
    for (const auto& [control, expected] : voices)
    {
        e->set(coreValues({control, 50.0f, 50.0f, 50.0f, 50.0f, 50.0f}));
        EXPECT_EQ(e->voices(), expected) << control;
    }
    EXPECT_FLOAT_EQ(e->ensembleMix(), 0.5f);
    EXPECT_FLOAT_EQ(e->dimensionMix(), 0.5f);
    e->set(coreValues({4.0f, 50.0f, 100.0f, 100.0f, 50.0f, -3.0f}));
    EXPECT_FLOAT_EQ(e->ensembleMix(), 1.0f);
    EXPECT_EQ(e->dimensionMix(), 0.0f);
    EXPECT_NEAR(e->depthSeconds(), 0.0101, 1.0e-12);
    e->setReferenceDimension(true);
    e->set(coreValues({4.0f, 50.0f, 100.0f, 100.0f, 50.0f, 30.0f}));
    EXPECT_FLOAT_EQ(e->dimensionMix(), 0.3f);
    EXPECT_DOUBLE_EQ(e->dimensionStage().phaseIncrement(), 2.846324009597019 / 48000.0);
}

TEST(VectorEnsemble, PhasesStayStillInSilenceAndRestartAfterNan)
{
    auto e = std::make_unique<VectorEnsemble>();
    e->prepare(48000.0);
    e->set(coreValues({8.0f, 100.0f, 50.0f, 100.0f, 50.0f, 50.0f}));
    for (int i = 0; i < 1000; ++i)
    {
        float l = 0.0f, r = 0.0f;
        e->process(l, r);
        ASSERT_EQ(l, 0.0f);
        ASSERT_EQ(r, 0.0f);
    }
    for (int i = 0; i < VectorEnsemble::phaseCount; ++i)
        EXPECT_EQ(e->currentPhase(i), VectorEnsemble::initialPhases_[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 1000; ++i)
    {
        float l = 0.5f, r = 0.25f;
        e->process(l, r);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
    }
    EXPECT_NE(e->currentPhase(0), VectorEnsemble::initialPhases_[0]);
    // One bad channel clears the whole ensemble: the good right input of 0.5 gives 0 as well, and
    // the phases return to their start values.
    float l = std::numeric_limits<float>::quiet_NaN(), r = 0.5f;
    e->process(l, r);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(e->currentPhase(0), VectorEnsemble::initialPhases_[0]);
    l = r = 0.0f;
    e->process(l, r);
    EXPECT_EQ(l, 0.0f); // the lines were cleared too
}

TEST(VectorEnsemble, StoredPhasesAreShiftedByHalfACycle)
{
    auto e = std::make_unique<VectorEnsemble>();
    e->prepare(48000.0);
    std::array<float, 24> d {};
    // Entry k + 1 of the stored values feeds phase k, shifted by 0.5 and wrapped to one cycle: 0
    // gives 0.5, and 0.75 gives 1.25, so 0.25. The NaN entry leaves phase 1 at its built-in start.
    d[1] = 0.0f;
    d[14] = 0.75f;
    d[2] = std::numeric_limits<float>::quiet_NaN();
    e->setInitialPhaseState(true, d);
    EXPECT_EQ(e->currentPhase(0), VectorEnsemble::initialPhases_[0]); // until the next clear
    e->reset();
    EXPECT_DOUBLE_EQ(e->currentPhase(0), 0.5);
    EXPECT_DOUBLE_EQ(e->currentPhase(13), 0.25);
    EXPECT_DOUBLE_EQ(e->currentPhase(1), VectorEnsemble::initialPhases_[1]);
}

TEST(VectorEnsemble, OneVoiceLeavesOnlyTheDimension)
{
    auto e = std::make_unique<VectorEnsemble>();
    e->prepare(48000.0);
    // One voice adds nothing even at full ensemble mix, and neither does dimension mix 0.
    e->set(coreValues({1.0f, 50.0f, 50.0f, 100.0f, 50.0f, 0.0f}));
    for (int i = 0; i < 3000; ++i)
    {
        const float x = static_cast<float>(std::sin(0.03 * i));
        float l = x, r = 0.5f * x;
        e->process(l, r);
        ASSERT_EQ(l, x);
        ASSERT_EQ(r, 0.5f * x);
    }
}
} // namespace
