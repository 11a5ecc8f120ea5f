// FINISH stage: hand-computed tone, width and gain-match values, the off/on
// behaviour and non-finite settings.
#include "engine/fxrack/OutputFinish.h"

#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace
{
using tembra::OutputFinish;
using tembra::OutputFinishParameters;

constexpr double fs = 48000.0;

// Everything but the switch keeps its default, so each test changes only the setting it is about.
// Gain matching stays on unless a test clears it.
OutputFinishParameters neutralOn()
{
    OutputFinishParameters p;
    p.enabled = true;
    return p;
}

// The order matters: the rate comes first, then the settings, and reset last so that the stage
// starts at those settings. WidthZeroIsMono relies on this by checking from the very first sample.
OutputFinish makeFinish(const OutputFinishParameters& p)
{
    OutputFinish f;
    f.prepare(fs);
    f.setParameters(p);
    f.reset();
    return f;
}

// Gain in dB of a sine fed to both channels (mid) or in opposite phase (side).
double sineGainDb(OutputFinish& f, double hz, bool side, int settle = 48000, int measure = 48000)
{
    // The phase step per sample in radians.
    const double w = 2.0 * std::numbers::pi * hz / fs;
    double in = 0.0, out = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        const float x = static_cast<float>(0.25 * std::sin(w * n));
        // Opposite phase makes left plus right zero, so only the side signal carries anything.
        // Equal channels do the reverse.
        float l = x, r = side ? -x : x;
        f.processSample(l, r);
        // The settling samples are processed but not measured, which keeps filter and match-gain
        // transients out of the result. The default one-second window holds whole cycles of any
        // whole-number frequency.
        if (n >= settle)
        {
            in += 2.0 * double(x) * x;
            out += double(l) * l + double(r) * r;
        }
    }
    return 10.0 * std::log10(out / in);
}

TEST(OutputFinish, NeutralSettingsPassAudioBitExact)
{
    auto f = makeFinish(neutralOn());
    for (int n = 0; n < 20000; ++n)
    {
        // The channels carry unrelated signals, so mid and side are both present. Exact equality
        // then demands that neutral settings add no rounding at all.
        const float x = static_cast<float>(0.5 * std::sin(0.01 * n)), y = static_cast<float>(0.3 * std::cos(0.037 * n));
        float l = x, r = y;
        f.processSample(l, r);
        ASSERT_EQ(l, x);
        ASSERT_EQ(r, y);
    }
    EXPECT_FLOAT_EQ(f.matchingGainDb(), 0.0f);
}

// One probe of the tone controls: the two shelf settings in dB, the sine frequency, and the gain
// expected there.
struct ToneCase
{
    float body, air;
    double hz, expectedDb, tolerance;
};

class FinishTone : public ::testing::TestWithParam<ToneCase>
{
};

TEST_P(FinishTone, ShelfGainAtFrequency)
{
    const auto c = GetParam();
    auto p = neutralOn();
    p.body = c.body;
    p.air = c.air;
    // Gain matching would pull the level back towards the input and hide the shelf gain being
    // measured.
    p.gainMatch = 0;
    auto f = makeFinish(p);
    EXPECT_NEAR(sineGainDb(f, c.hz, false), c.expectedDb, c.tolerance) << c.hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Worked, FinishTone,
                         ::testing::Values(ToneCase {6.0f, 0.0f, 50.0, 5.8, 0.25},
                                           ToneCase {6.0f, 0.0f, 10000.0, 0.1, 0.1},
                                           ToneCase {0.0f, 6.0f, 16000.0, 4.09, 0.1}, // the one-pole 6 kHz split at 48 kHz
                                           ToneCase {0.0f, 6.0f, 20000.0, 4.18, 0.1},
                                           ToneCase {0.0f, 6.0f, 100.0, 0.0, 0.1},
                                           ToneCase {-6.0f, 0.0f, 30.0, -5.8, 0.3}));

TEST(OutputFinish, MonoBassRemovesLowSideOnly)
{
    auto p = neutralOn();
    p.monoBassHz = 150.0f;
    p.gainMatch = 0;
    // Each measurement gets its own stage, so no filter state carries over from the previous sine.
    auto low = makeFinish(p);
    // A first-order high-pass at 150 Hz passes 40 / sqrt(40² + 150²) = 0.26 of a 40 Hz tone, about
    // -11.8 dB, so the side is strongly reduced but not removed.
    EXPECT_NEAR(sineGainDb(low, 40.0, true), -12.0, 0.6);
    auto high = makeFinish(p);
    EXPECT_NEAR(sineGainDb(high, 2000.0, true), 0.0, 0.15);
    auto mid = makeFinish(p);
    EXPECT_NEAR(sineGainDb(mid, 40.0, false), 0.0, 0.01); // the mid signal is untouched
}

TEST(OutputFinish, WidthZeroIsMono)
{
    auto p = neutralOn();
    p.width = 0.0f;
    auto f = makeFinish(p);
    for (int n = 0; n < 4800; ++n)
    {
        float l = static_cast<float>(std::sin(0.05 * n)), r = static_cast<float>(0.2 * std::cos(0.11 * n));
        f.processSample(l, r);
        // With no side signal left, both outputs are the mid and may differ only by rounding.
        ASSERT_NEAR(l, r, 1e-6f);
    }
}

TEST(OutputFinish, GainMatchPullsBackWithinASecondAndAtMost12Db)
{
    auto p = neutralOn();
    p.body = 6.0f;
    auto f = makeFinish(p);
    // 50 Hz is raised by about 5.8 dB; after a second the match gain has undone most of it.
    const double settled = sineGainDb(f, 50.0, false, 48000, 24000);
    EXPECT_LT(std::fabs(settled), 2.0);
    EXPECT_LT(f.matchingGainDb(), -3.0);

    // A processed signal 20 dB quieter than the dry one is raised by at most 12 dB.
    auto narrow = neutralOn();
    // The input is pure side signal, so a width of 0.1 leaves a tenth of it, which is 20 dB down.
    // Full matching would need +20 dB and must stop at +12.
    narrow.width = 0.1f;
    auto g = makeFinish(narrow);
    // The measured gain is not used. The call only runs the stage for three seconds so that the
    // match gain can settle.
    sineGainDb(g, 440.0, true, 48000 * 3, 4800);
    EXPECT_NEAR(g.matchingGainDb(), 12.0, 0.05);
}

TEST(OutputFinish, SwitchingOffFadesToDryAndOnStartsClean)
{
    auto p = neutralOn();
    // A trim of 6 dB is a factor of about 1.995, so the input of 0.5 comes out near 0.998. The
    // fade can then be followed from there down to the dry level.
    p.trim = 6.0f;
    p.gainMatch = 0;
    auto f = makeFinish(p);
    for (int n = 0; n < 4800; ++n)
    {
        float l = 0.5f, r = 0.5f;
        f.processSample(l, r);
    }
    p.enabled = false;
    f.setParameters(p);
    // 25 ms is 1,200 samples at 48 kHz.
    const int fade = static_cast<int>(0.025 * fs);
    float previous = 1.0f;
    for (int n = 0; n < fade + 10; ++n)
    {
        float l = 0.5f, r = 0.5f;
        f.processSample(l, r);
        // Samples 0 to 1198 must fall steadily and stay above the dry level. From sample 1199 on
        // the output must be exactly dry, not just close to it.
        if (n < fade - 1)
        {
            EXPECT_LE(l, previous + 1e-6f);
            EXPECT_GT(l, 0.5f);
        }
        else
            EXPECT_EQ(l, 0.5f) << n;
        previous = l;
    }
    EXPECT_FLOAT_EQ(f.matchingGainDb(), 0.0f);

    // Back on: the stage runs exactly like a fresh one switched on from off,
    // so filters, powers and the match gain started cleared.
    OutputFinish fresh;
    fresh.prepare(fs);
    // At this point p has the stage switched off, so the fresh stage resets in the off state. Both
    // are then switched on together and go through the same start.
    fresh.setParameters(p);
    fresh.reset();
    p.enabled = true;
    f.setParameters(p);
    fresh.setParameters(p);
    for (int n = 0; n < 4800; ++n)
    {
        const float x = static_cast<float>(0.4 * std::sin(0.03 * n));
        float l1 = x, r1 = -x, l2 = x, r2 = -x;
        f.processSample(l1, r1);
        fresh.processSample(l2, r2);
        ASSERT_EQ(l1, l2) << n;
        ASSERT_EQ(r1, r2) << n;
    }
}

TEST(OutputFinish, NonFiniteSettingsNeverReachTheAudio)
{
    const float bad[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
    for (float v : bad)
    {
        OutputFinishParameters p;
        p.enabled = true;
        p.body = p.air = p.density = p.width = p.monoBassHz = p.mix = p.trim = v;
        OutputFinish f;
        f.prepare(fs);
        f.setParameters(p);
        const auto& stored = f.parameters();
        // Each bad value is replaced by that setting's neutral value, not by the nearest limit. An
        // infinite width is stored as 1, although a finite width that is too large is held at 2.
        EXPECT_EQ(stored.body, 0.0f);
        EXPECT_EQ(stored.air, 0.0f);
        EXPECT_EQ(stored.density, 0.0f);
        EXPECT_EQ(stored.width, 1.0f);
        EXPECT_EQ(stored.monoBassHz, 0.0f);
        EXPECT_EQ(stored.mix, 1.0f);
        EXPECT_EQ(stored.trim, 0.0f);
        for (int n = 0; n < 4800; ++n)
        {
            float l = 0.3f, r = -0.2f;
            f.processSample(l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
        }
    }
    OutputFinishParameters clamp;
    clamp.monoBassHz = -50.0f;
    clamp.width = 5.0f;
    clamp.trim = 40.0f;
    OutputFinish f;
    // Limits are applied when settings are stored, so this works without prepare. The three values
    // are held at the bottom or top of their ranges.
    f.setParameters(clamp);
    EXPECT_EQ(f.parameters().monoBassHz, 0.0f);
    EXPECT_EQ(f.parameters().width, 2.0f);
    EXPECT_EQ(f.parameters().trim, 12.0f);
}

TEST(OutputFinish, DensitySaturatesWithoutAllocationOrNaN)
{
    auto p = neutralOn();
    p.density = 1.0f;
    auto f = makeFinish(p);
    // Started after the stage is built, so that only processing is counted.
    tembra::test::AllocationGuard guard;
    double peak = 0.0;
    for (int n = 0; n < 48000; ++n)
    {
        // The input swings to three times full scale, far enough to drive the saturation hard.
        float l = static_cast<float>(3.0 * std::sin(0.02 * n)), r = l;
        f.processSample(l, r);
        ASSERT_TRUE(std::isfinite(l));
        peak = std::max(peak, double(std::fabs(l)));
    }
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_LT(peak, 3.0); // the clipper holds the driven signal inside +-1 before the blend
}
} // namespace
