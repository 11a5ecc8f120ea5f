// The Vector distortion comb: delays per pitch, re-tuning to the internal
// rate, the delay cross-fade, rate modes, the comb's pitch, drive and
// headroom.
#include "engine/filters/VectorDistCombFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tembra;

TEST(VectorDistCombFilter, DelaysForPitchesAtNinetySixKilohertz)
{
    struct Case
    {
        float pitch;
        int delay;
    } cases[] { { 0.5f, 292 }, { 1.0f, 8 }, { 0.0f, 3550 }, { 0.75f, 47 }, { 0.25f, 1850 }, { 0.01f, 2714 } };
    for (const Case& c : cases)
        EXPECT_EQ(VectorDistCombFilter::delayForPitch(c.pitch, 96000.0), c.delay) << c.pitch;
    // A period of 8192 samples or more wraps.
    EXPECT_EQ(VectorDistCombFilter::delayForPitch(0.0f, 192000.0), (23484 % 8192) - 1 + 1);
}

TEST(VectorDistCombFilter, RetuningIsIdentityAtTheDesignRate)
{
    VectorDistCombFilter a, b;
    a.prepare(96000.0, 48000.0);
    b.prepare(88200.0, 44100.0);
    EXPECT_EQ(a.retuneAlpha(), 0.0);
    EXPECT_DOUBLE_EQ(b.retuneAlpha(), 7800.0 / 184200.0);
    // At a resonance knot with character 0 the coefficients are the node row
    // itself (stable rows pass the stabiliser, the safety scale is 1 there).
    a.set(1000.0f, 0.25f, 0.5f, 0.0f, true);
    for (std::size_t i = 0; i < 29; ++i)
        EXPECT_NEAR(a.coefficients()[i], VectorDistCombFilter::nodes_[0][1][i], 1.0e-9) << i;
    a.set(1000.0f, 0.6f, 0.5f, 0.5f, true);
    b.set(1000.0f, 0.6f, 0.5f, 0.5f, true);
    EXPECT_NE(a.coefficients(), b.coefficients());
    // The feedback polynomial is normalised: its retuned constant term is 1,
    // so a static gain of the core stays what the 96 kHz design gives.
    auto dcGain = [](const std::array<double, 29>& k) {
        double den = 1.0, num = 0.0;
        for (int i = 0; i < 4; ++i)
            den -= k[static_cast<std::size_t>(i)];
        for (int i = 4; i < 29; ++i)
            num += k[static_cast<std::size_t>(i)];
        for (int i = 9; i < 14; ++i)
            den -= k[static_cast<std::size_t>(i)];
        for (int i = 19; i < 24; ++i)
            den -= k[static_cast<std::size_t>(i)];
        for (int i = 9; i < 14; ++i)
            num -= k[static_cast<std::size_t>(i)];
        for (int i = 19; i < 24; ++i)
            num -= k[static_cast<std::size_t>(i)];
        return num / den;
    };
    EXPECT_NEAR(dcGain(b.coefficients()), dcGain(a.coefficients()), 1.0e-9 * std::fabs(dcGain(a.coefficients())) + 1.0e-9);
}

TEST(VectorDistCombFilter, DelayChangeFadesOnlyWithHistory)
{
    VectorDistCombFilter f;
    f.prepare(96000.0, 48000.0);
    f.set(2000.0f, 0.5f, 0.5f, 0.0f, true);
    EXPECT_EQ(f.activeDelay(), 292); // no history yet: at once
    f.set(2000.0f, 0.5f, 1.0f, 0.0f, true);
    EXPECT_EQ(f.activeDelay(), 8);
    for (int n = 0; n < 100; ++n)
        f.process(0.1f);
    f.set(2000.0f, 0.5f, 0.5f, 0.0f, true);
    EXPECT_EQ(f.activeDelay(), 8);
    int steps = 0;
    f.process(0.1f);
    while (f.fading())
    {
        f.process(0.1f);
        ++steps;
    }
    EXPECT_EQ(steps + 1, 480);
    EXPECT_EQ(f.activeDelay(), 292);
    EXPECT_EQ(f.fadeLength(), 480);
    VectorDistCombFilter slow;
    slow.prepare(8000.0, 1000.0); // internal rate 16000: 80 samples
    EXPECT_EQ(slow.fadeLength(), 80);
}

TEST(VectorDistCombFilter, RateModesAndStepsPerSample)
{
    struct Case
    {
        double rate, base;
        int mode;
    } cases[] { { 48000.0, 48000.0, -1 }, { 96000.0, 48000.0, 0 }, { 192000.0, 48000.0, 1 }, { 44100.0, 22050.0, 0 } };
    for (const Case& c : cases)
    {
        VectorDistCombFilter f;
        f.prepare(c.rate, c.base);
        EXPECT_EQ(f.rateMode(), c.mode) << c.rate;
    }
}

TEST(VectorDistCombFilter, CombRingsAtItsPitch)
{
    // An impulse through a resonant comb at 1 kHz (a delay of 97 samples at
    // 96 kHz): the output repeats every 97 samples.
    VectorDistCombFilter f;
    f.prepare(96000.0, 48000.0);
    const float pitch = static_cast<float>((69.0 + 12.0 * std::log2(1000.0 / 440.0)) / 128.0);
    f.set(8000.0f, 0.8f, pitch, 0.0f, true);
    ASSERT_EQ(f.activeDelay(), 97);
    std::vector<double> y(9600);
    for (std::size_t n = 0; n < y.size(); ++n)
        y[n] = f.process(n == 0 ? 0.5f : 0.0f);
    auto correlation = [&](std::size_t lag) {
        double s = 0.0;
        for (std::size_t n = 1000; n + lag < y.size(); ++n)
            s += y[n] * y[n + lag];
        return s;
    };
    const double atPeriod = correlation(97);
    for (std::size_t lag : { 30u, 48u, 70u })
        EXPECT_GT(atPeriod, 2.0 * std::fabs(correlation(lag))) << lag;
    EXPECT_GT(atPeriod, 0.0);
}

TEST(VectorDistCombFilter, CharacterDrivesAndHeadroomLiftsTheSaturation)
{
    VectorDistCombFilter f;
    f.prepare(96000.0, 48000.0);
    f.set(2000.0f, 0.5f, 0.5f, 0.2f, true);
    EXPECT_EQ(f.driveGainValue(), 1.0);
    f.set(2000.0f, 0.5f, 0.5f, 1.0f, true);
    EXPECT_NEAR(f.driveGainValue(), std::exp(5.0 * (1.0 - 0.2865497)), 1.0e-9);

    // The same loud input, with and without headroom: with it the stage
    // stays nearly linear, without it it clips to +-3.
    auto peakOut = [](bool headroom) {
        VectorDistCombFilter g;
        g.prepare(96000.0, 48000.0);
        g.set(20000.0f, 0.0f, 0.5f, 1.0f, headroom);
        double peak = 0.0;
        for (int n = 0; n < 9600; ++n)
            peak = std::max(peak, std::fabs(static_cast<double>(g.step(n % 200 < 100 ? 0.5f : -0.5f))));
        return peak;
    };
    EXPECT_GT(peakOut(true), 1.5 * peakOut(false));
}
