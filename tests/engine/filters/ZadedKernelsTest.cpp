// The Zaded reverb filter and resonant high-pass: settings laws, the short
// diffusers, the drive's small-signal gain, bounded self-oscillation, state
// lifecycle.
#include "engine/filters/ZadedResonantHighpass.h"
#include "engine/filters/ZadedReverbFilter.h"
#include "tests/engine/filters/ToneProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

using namespace tembra;

// Above about 1 kHz at 48 kHz the diffusers' delays fall below 1.5 samples,
// where the all-pass read would need the sample being written. They stop at
// 1.5 samples, in process and response alike: the measured phase (not only
// the level) matches the response.
TEST(ZadedReverbFilter, ShortDiffusersKeepOneWholeSampleInProcessAndResponse)
{
    for (double cutoff : { 1500.0, 4000.0, 12000.0 })
    {
        ZadedReverbFilter k;
        k.prepare(48000.0);
        k.set(cutoff, 0.4, 0.2, 0.0);
        for (int d = 0; d < ZadedReverbFilter::numDiffusers; ++d)
        {
            const double natural = 48000.0 * ZadedReverbFilter::diffuserTimes[static_cast<std::size_t>(d)] / cutoff;
            EXPECT_DOUBLE_EQ(k.diffuser(d).delaySamples, std::max(natural, 1.5)) << cutoff << " Hz, diffuser " << d;
        }
        for (double f : { 100.0, 1000.0, 5000.0 })
        {
            ZadedReverbFilter run;
            run.prepare(48000.0);
            run.set(cutoff, 0.4, 0.2, 0.0);
            const std::complex<double> measured
                = test::measureResponse([&](float x) { return run.process(x); }, f, 48000.0, 0.01);
            const std::complex<double> expected = k.response(f);
            EXPECT_LT(std::abs(measured - expected), 0.02 * std::abs(expected) + 1.0e-6)
                << cutoff << " Hz cutoff at " << f << " Hz: " << measured << " vs " << expected;
        }
    }
}

TEST(ZadedReverbFilter, SettingsFollowTheirLaws)
{
    ZadedReverbFilter k;
    k.prepare(48000.0);
    k.set(440.0, 1.0, 0.0, 0.0);
    EXPECT_NEAR(k.lineGainValue(), 0.99814, 1.0e-5); // loop gain per pass at full resonance
    EXPECT_NEAR(k.dampingCoefficientValue(), std::exp(-2.0 * std::numbers::pi * 20000.0 / 48000.0), 1.0e-12);
    k.set(440.0, 0.0, 1.0, 0.0);
    EXPECT_NEAR(k.lineGainValue(), 0.5385, 1.0e-4);
    EXPECT_NEAR(k.dampingCoefficientValue(), std::exp(-2.0 * std::numbers::pi * 400.0 / 48000.0), 1.0e-9);

    // High cutoffs rest the loop delays at 2 samples; 20 Hz stays inside the lines.
    k.set(20000.0, 0.5, 0.0, 0.0);
    for (int i = 0; i < ZadedReverbFilter::numLines; ++i)
        EXPECT_EQ(k.line(i).delaySamples,
                  std::max(2.0, 48000.0 * ZadedReverbFilter::lineRatios[static_cast<std::size_t>(i)] / 20000.0));
    k.set(19600.0, 0.5, 0.0, 0.0);
    EXPECT_EQ(k.line(0).delaySamples, 2.0);
    k.set(20.0, 0.5, 0.0, 0.0);
    EXPECT_NEAR(k.line(7).delaySamples, 0.08095 * 48000.0, 0.01);
    EXPECT_LT(k.line(7).delaySamples, k.line(7).length - 1.0);

    // NaN acts as 160 Hz and 10 Hz as 20 Hz.
    ZadedReverbFilter a, b;
    a.set(std::numeric_limits<double>::quiet_NaN(), 0.3, 0.1, 0.0);
    b.set(160.0, 0.3, 0.1, 0.0);
    EXPECT_EQ(a.response(700.0), b.response(700.0));
    a.set(10.0, 0.3, 0.1, 0.0);
    b.set(20.0, 0.3, 0.1, 0.0);
    EXPECT_EQ(a.response(700.0), b.response(700.0));
}

TEST(ZadedReverbFilter, DriveSmallSignalGainAndPassThroughBeforePrepare)
{
    ZadedReverbFilter unprepared;
    EXPECT_EQ(unprepared.process(0.25f), 0.25f);
    EXPECT_TRUE(std::isnan(unprepared.process(std::numeric_limits<float>::quiet_NaN())));

    ZadedReverbFilter clean, driven;
    clean.set(300.0, 0.3, 0.2, 0.0);
    driven.set(300.0, 0.3, 0.2, 18.0);
    EXPECT_NEAR(std::abs(driven.response(500.0)) / std::abs(clean.response(500.0)),
                std::pow(std::pow(10.0, 18.0 / 20.0), 0.7), 1.0e-9);
    // Loud input saturates: the output stays bounded.
    driven.prepare(48000.0);
    double peak = 0.0;
    for (int n = 0; n < 48000; ++n)
        peak = std::max(peak, std::fabs(static_cast<double>(driven.process(n % 100 < 50 ? 8.0f : -8.0f))));
    EXPECT_LT(peak, 32.0);
}

TEST(ZadedReverbFilter, ResetClearsTheTailButKeepsTheSettings)
{
    ZadedReverbFilter k;
    k.prepare(48000.0);
    k.set(220.0, 0.9, 0.1, 0.0);
    for (int n = 0; n < 2000; ++n)
        k.process(n == 0 ? 1.0f : 0.0f);
    const double gain = k.lineGainValue();
    k.reset();
    EXPECT_EQ(k.lineGainValue(), gain);
    for (int n = 0; n < 4000; ++n)
        ASSERT_EQ(k.process(0.0f), 0.0f);
}

TEST(ZadedResonantHighpass, CoefficientLawsAndPlainHighpassAtZeroResonance)
{
    ZadedResonantHighpass k;
    k.prepare(48000.0);
    k.setCutoffAndResonance(126.6 / 1.013, 0.0);
    EXPECT_NEAR(k.dampingBaseValue(), 2.28, 1.0e-3);
    EXPECT_NEAR(k.bandMixValue(), 1.84, 1.0e-3);
    k.setCutoffAndResonance(4988.6 / 1.013, 0.0);
    EXPECT_NEAR(k.dampingBaseValue(), 2.81, 1.0e-3);
    EXPECT_NEAR(k.bandMixValue(), 0.939, 1.0e-3);
    // Far below the cutoff a high-pass; far above it passes.
    k.setCutoffAndResonance(1000.0, 0.0);
    EXPECT_LT(std::abs(k.response(20.0)), 0.05);
    EXPECT_NEAR(std::abs(k.response(20000.0)), 1.0, 0.1);
    // At full resonance the preview stays finite.
    k.setCutoffAndResonance(1000.0, 1.0);
    EXPECT_TRUE(std::isfinite(std::abs(k.response(1013.0))));
}

TEST(ZadedResonantHighpass, FullResonanceOscillatesAtABoundedLevel)
{
    ZadedResonantHighpass k;
    k.prepare(48000.0);
    k.setCutoffAndResonance(800.0, 1.0);
    double early = 0.0, late = 0.0;
    int crossings = 0;
    float previous = 0.0f;
    for (int n = 0; n < 96000; ++n)
    {
        const float y = k.process(n == 0 ? 0.01f : 0.0f);
        ASSERT_TRUE(std::isfinite(y));
        if (n >= 48000)
        {
            late = std::max(late, std::fabs(static_cast<double>(y)));
            crossings += (previous < 0.0f) != (y < 0.0f);
        }
        else if (n >= 24000)
            early = std::max(early, std::fabs(static_cast<double>(y)));
        previous = y;
    }
    EXPECT_GT(late, 0.05);        // it rings on by itself
    EXPECT_LT(late, 10.0);        // at a bounded level
    EXPECT_NEAR(late, early, 0.1 * early);
    EXPECT_NEAR(crossings / 2.0, 800.0 * 1.013, 120.0); // near the cutoff
}
