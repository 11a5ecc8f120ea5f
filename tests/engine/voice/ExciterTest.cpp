// Exciter: a disabled exciter adds exactly nothing (alone and in a voice),
// the level curve, the constant-power pan law, burst decay, the key-following
// noise low-pass, pitch of the FM tone, the anti-alias fade, the tone section
// and finite output for a sweep of extreme settings at 8 to 192 kHz.
#include "engine/oscillators/ExcitationControls.h"
#include "engine/oscillators/ExcitationSource.h"
#include "tests/engine/voice/VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tembra
{
namespace
{
// Every test starts from the control table's default values and then changes only the controls it
// examines. The record and the table share one index order, so entry i of one belongs to entry i
// of the other.
ExcitationParameters defaults(bool enabled = true)
{
    ExcitationParameters p;
    p.enabled = enabled;
    for (std::size_t i = 0; i < p.controls.size(); ++i)
        p.controls[i] = excitationControls[i].defaultValue;
    return p;
}

// Controls are numbered P1..P19 as on the panel.
void setControl(ExcitationParameters& p, int k, float v)
{
    // k counts from 1 while the array counts from 0, so P17 lands in controls[16]. k must stay
    // within 1..19, as nothing here checks it.
    p.controls[static_cast<std::size_t>(k - 1)] = v;
}

struct Rendered
{
    std::vector<float> left, right;
};

// Each call builds a fresh source, so a render depends on the arguments alone and two calls with
// equal arguments can be compared sample by sample. The seed is set after clear(), so the noise
// starts from the given state whatever clear() leaves behind.
Rendered run(const ExcitationParameters& p, double rate, int samples, double note = 60.0, std::uint32_t seed = 5u)
{
    ExcitationSource e;
    e.prepare(rate);
    e.setParameters(p);
    e.clear();
    e.seed(seed);
    Rendered r { std::vector<float>(static_cast<std::size_t>(samples)), std::vector<float>(static_cast<std::size_t>(samples)) };
    for (int i = 0; i < samples; ++i)
        e.process(note, r.left[static_cast<std::size_t>(i)], r.right[static_cast<std::size_t>(i)]);
    return r;
}

// Root mean square of x from index from to the end. from must be below x.size(), since an empty
// range would divide zero by zero.
double rms(const std::vector<float>& x, std::size_t from = 0)
{
    double s = 0.0;
    for (std::size_t i = from; i < x.size(); ++i)
        s += static_cast<double>(x[i]) * x[i];
    return std::sqrt(s / static_cast<double>(x.size() - from));
}

TEST(Exciter, DisabledGivesExactSilenceAndDoesNotAdvance)
{
    ExcitationSource e;
    e.prepare(48000.0);
    e.setParameters(defaults(false));
    e.seed(77u);
    for (int i = 0; i < 100; ++i)
    {
        // Both start at 1 so that process() must write the zeros itself; leaving the outputs
        // untouched would fail.
        float l = 1.0f, r = 1.0f;
        e.process(60.0, l, r);
        ASSERT_EQ(l, 0.0f);
        ASSERT_EQ(r, 0.0f);
    }
    // After 100 calls the clock still reads zero and the noise state is still the seed, so a
    // disabled source uses up no random numbers.
    EXPECT_EQ(e.time, 0.0);
    EXPECT_EQ(e.noiseState, 77u);
}

TEST(Exciter, DisabledExcitersLeaveTheVoiceOutputBitIdentical)
{
    SynthVoiceParameters a;
    SynthVoiceParameters b;
    for (auto& ex : b.excitations)
    {
        // defaults() replaces the whole record, so it must come before the controls below. They
        // ask for the FM tone at full level, panned hard left: any leak from a disabled exciter
        // would show in the comparison with voice a.
        ex = defaults(false);
        setControl(ex, 1, 4.0f);
        setControl(ex, 2, 1.0f);
        setControl(ex, 17, -100.0f);
    }
    auto va = test::makeVoice(48000.0, QualityMode::normal, a);
    auto vb = test::makeVoice(48000.0, QualityMode::normal, b);
    va->noteOn(57, 0.9f, 1, 3, -1.0, 0.0f, false, nullptr);
    vb->noteOn(57, 0.9f, 1, 3, -1.0, 0.0f, false, nullptr);
    const auto oa = test::render(*va, 4800);
    const auto ob = test::render(*vb, 4800);
    EXPECT_EQ(oa.left, ob.left);
    EXPECT_EQ(oa.right, ob.right);
}

struct LevelCase
{
    float level, trim, range;
    double expectedDb; // -inf: silence
};

TEST(Exciter, LevelCurveEndsAtTrimPlusRangeAndStartsSeventyDecibelsDown)
{
    // At full level the gain in dB is trim plus range, so -12 + 12 = 0 and 0 + 24 = 24. Just above
    // level zero it is the trim less 70 dB: -12 - 70 = -82. Level zero itself is left to the next
    // test, because its logarithm is not finite.
    const std::vector<LevelCase> cases = {
        { 1.0f, -12.0f, 12.0f, 0.0 },
        { 1.0f, 0.0f, 24.0f, 24.0 },
        { 0.66995054f, -12.0f, 12.0f, -12.0 }, // the default level position gives TRIM
        { 0.66995054f, -6.0f, 12.0f, -6.0 },
        { 1.0e-5f, -12.0f, 12.0f, -82.0 },
    };
    for (const auto& c : cases)
    {
        auto p = defaults();
        setControl(p, 2, c.level);
        setControl(p, 3, c.trim);
        setControl(p, 19, c.range);
        ExcitationSource e;
        e.prepare(48000.0);
        e.setParameters(p);
        EXPECT_NEAR(20.0 * std::log10(e.levelGain), c.expectedDb, 0.05) << c.level << " " << c.trim;
    }
}

TEST(Exciter, LevelZeroIsSilentInEveryMode)
{
    for (int mode = 0; mode <= 4; ++mode)
    {
        auto p = defaults();
        setControl(p, 1, static_cast<float>(mode));
        setControl(p, 2, 0.0f);
        const auto r = run(p, 48000.0, 2000);
        // Neither RMS can be negative, so the sum is zero only when both channels are exactly
        // silent.
        EXPECT_EQ(rms(r.left) + rms(r.right), 0.0) << mode;
    }
}

TEST(Exciter, PanIsConstantPower)
{
    auto p = defaults();
    setControl(p, 1, 4.0f); // steady FM tone
    setControl(p, 2, 1.0f);
    // With trim and range both 0 the full level gives 0 dB, so the gain is 1 and the pan law alone
    // sets the two channels.
    setControl(p, 3, 0.0f);
    setControl(p, 19, 0.0f);
    const auto centre = run(p, 48000.0, 4800);
    // At the centre each channel carries 0.7071 of the signal, so dividing by that recovers the
    // unpanned level. For every pan position the squares of left and right must then add up to its
    // square.
    const double mono = rms(centre.left) / 0.70710677;
    for (float pan : { -100.0f, -50.0f, 0.0f, 30.0f, 100.0f })
    {
        setControl(p, 17, pan);
        const auto r = run(p, 48000.0, 4800);
        const double l = rms(r.left), rr = rms(r.right);
        EXPECT_NEAR(l * l + rr * rr, mono * mono, 1.0e-4 * mono * mono) << pan;
        if (pan == -100.0f)
        {
            EXPECT_LT(rr, 1.0e-6);
        }
        if (pan == 100.0f)
        {
            EXPECT_LT(l, 1.0e-6);
        }
        if (pan == 0.0f)
        {
            EXPECT_NEAR(l, mono * 0.70710677, 1.0e-5);
            EXPECT_NEAR(rr, mono * 0.70710677, 1.0e-5);
        }
    }
}

TEST(Exciter, BurstFallsToOneOverEAfterItsDecayTime)
{
    // The burst is the sustained noise times the decay: same seed, same noise.
    auto sustained = defaults();
    setControl(sustained, 2, 1.0f);
    auto burst = sustained;
    setControl(burst, 1, 3.0f);
    setControl(burst, 7, 1.0f); // 1 ms
    for (double rate : { 48000.0, 192000.0 })
    {
        const auto a = run(sustained, rate, 400);
        const auto b = run(burst, rate, 400);
        // One decay time in samples: 48 at 48 kHz and 192 at 192 kHz. Testing both rates shows
        // that the decay is timed in seconds rather than samples.
        const auto n = static_cast<std::size_t>(rate * 0.001);
        // The next check divides by this sample, so it must not be zero.
        ASSERT_NE(a.left[n], 0.0f);
        EXPECT_NEAR(b.left[n] / a.left[n], std::exp(-1.0), 1.0e-4) << rate;
        // At sample 0 the decay has not begun, so its factor is still 1.
        EXPECT_FLOAT_EQ(b.left[0], a.left[0]);
    }
}

TEST(Exciter, NoiseLowpassFollowsTheKeyOnlyBelowIt)
{
    auto p = defaults();
    setControl(p, 2, 1.0f);
    // COARSE +12: no low-pass, the plain white noise at the level and pan.
    setControl(p, 4, 12.0f);
    const auto up = run(p, 48000.0, 1000, 60.0, 31u);
    // This copy of the seed steps beside the render, one draw per sample. The match holds only if
    // the source also draws exactly one number per sample, in the same order.
    std::uint32_t seed = 31u;
    // This source never renders; it only supplies the level and pan gains worked out from the same
    // parameters.
    ExcitationSource probe;
    probe.prepare(48000.0);
    probe.setParameters(p);
    for (std::size_t i = 0; i < 1000; ++i)
        ASSERT_FLOAT_EQ(up.left[i], nextWhiteNoise(seed) * probe.levelGain * probe.panLeft);

    // COARSE -24 at 48 kHz: low-pass at 6 kHz makes the noise darker.
    setControl(p, 4, -24.0f);
    const auto down = run(p, 48000.0, 48000, 60.0, 31u);
    // RMS of the sample-to-sample difference over the RMS of the signal. The level cancels out, so
    // renders at different levels can be compared. Independent samples give about 1.41, and a
    // low-pass lowers the figure.
    auto brightness = [](const std::vector<float>& x) {
        double d = 0.0, s = 0.0;
        for (std::size_t i = 1; i < x.size(); ++i)
        {
            d += (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
            s += x[i] * x[i];
        }
        return std::sqrt(d / s);
    };
    const auto white = run(defaults(), 48000.0, 48000, 60.0, 31u);
    EXPECT_LT(brightness(down.left), 0.8 * brightness(white.left));
}

TEST(Exciter, FmToneSoundsAtThePlayedPitch)
{
    auto p = defaults();
    setControl(p, 1, 4.0f);
    setControl(p, 2, 1.0f);
    setControl(p, 8, 0.0f); // index 0: a sine
    const auto r = run(p, 48000.0, 24000, 69.0);
    EXPECT_NEAR(test::measureFrequency(r.left, 0, 24000, 48000.0, 430.0, 450.0), 440.0, 0.05);
    // COARSE +12 and KEY FOLLOW 0: one octave above note 60 whatever the note.
    setControl(p, 4, 12.0f);
    setControl(p, 6, 0.0f);
    const auto q = run(p, 48000.0, 24000, 90.0);
    EXPECT_NEAR(test::measureFrequency(q.left, 0, 24000, 48000.0, 513.0, 533.0), 523.2511, 0.05);
}

TEST(Exciter, StrikeAndModalBarDecayAway)
{
    for (int mode : { 1, 2 })
    {
        auto p = defaults();
        setControl(p, 1, static_cast<float>(mode));
        setControl(p, 2, 1.0f);
        setControl(p, 7, 50.0f);
        setControl(p, 11, 12.0f);
        const auto r = run(p, 48000.0, 48000, 60.0);
        // The head is the first 2400 samples, 50 ms or one decay time. Its lower bound below keeps
        // a silent render from passing the tail check.
        const std::vector<float> head(r.left.begin(), r.left.begin() + 2400);
        const std::vector<float> tail(r.left.begin() + 24000, r.left.end());
        EXPECT_GT(rms(head), 0.05) << mode;
        EXPECT_LT(rms(tail), 1.0e-3 * rms(head)) << mode; // ten decay times later
    }
}

TEST(Exciter, FmEnergyNearNyquistFadesOutInsteadOfAliasing)
{
    auto p = defaults();
    setControl(p, 1, 4.0f);
    setControl(p, 2, 1.0f);
    setControl(p, 8, 12.0f);
    setControl(p, 9, 16.0f);
    const auto r = run(p, 48000.0, 4800, 100.0);
    // The check is for exact zero, so the fade must have closed fully, not merely become quiet.
    EXPECT_EQ(rms(r.left), 0.0);
    EXPECT_EQ(rms(r.right), 0.0);
}

TEST(Exciter, ToneLowpassDarkensTheNoise)
{
    auto p = defaults();
    setControl(p, 2, 1.0f);
    setControl(p, 16, 1.0f);
    setControl(p, 14, 500.0f);
    // Both renders use the same default seed, so the low-pass is what separates them. White noise
    // cut at 500 Hz out of 24000 Hz keeps about sqrt(500 / 24000) = 0.144 of its level, which the
    // two bounds enclose.
    const auto dark = run(p, 48000.0, 48000);
    auto q = defaults();
    setControl(q, 2, 1.0f);
    const auto open = run(q, 48000.0, 48000);
    // White noise through a 500 Hz low-pass keeps about a seventh of its level.
    EXPECT_LT(rms(dark.left), 0.25 * rms(open.left));
    EXPECT_GT(rms(dark.left), 0.05 * rms(open.left));
}

TEST(Exciter, StereoColoursAreTwoIndependentChannels)
{
    auto p = defaults();
    setControl(p, 2, 1.0f);
    for (float colour : { 15.0f, 16.0f })
    {
        setControl(p, 13, colour);
        const auto r = run(p, 48000.0, 48000);
        double lr = 0.0;
        for (std::size_t i = 0; i < r.left.size(); ++i)
            lr += static_cast<double>(r.left[i]) * r.right[i];
        // Normalised to 1 for identical channels and near 0 for independent ones, whatever their
        // levels.
        const double correlation = lr / (rms(r.left) * rms(r.right) * static_cast<double>(r.left.size()));
        EXPECT_LT(std::fabs(correlation), 0.05) << colour;
        EXPECT_GT(rms(r.left), 1.0e-3) << colour;
    }
}

TEST(Exciter, ExtremeSettingsStayFinite)
{
    // One random state runs through all rates and trials, so the trials draw different settings
    // while each run of the test repeats the same ones.
    std::uint32_t pick = 1234567u;
    for (double rate : { 1.0, 8000.0, 48000.0, 192000.0 })
        for (int trial = 0; trial < 60; ++trial)
        {
            auto p = defaults();
            for (std::size_t i = 0; i < p.controls.size(); ++i)
            {
                const auto& spec = excitationControls[i];
                const float u = (nextWhiteNoise(pick) + 1.0f) * 0.5f;
                // About 30 % of the draws take the minimum and 30 % the maximum. The rest, with u
                // from 0.3 to 0.7, fall in the middle part of the range, so most trials combine
                // several end values.
                p.controls[i] = u < 0.3f ? spec.minimum : (u > 0.7f ? spec.maximum : spec.minimum + u * (spec.maximum - spec.minimum));
            }
            // The index counts from 0 here, so trial 7 puts the NaN into P8. Trial 0 meets both
            // conditions, and the infinity then replaces the NaN.
            if (trial % 7 == 0)
                p.controls[static_cast<std::size_t>(trial % 19)] = std::nanf("");
            if (trial % 11 == 0)
                p.controls[static_cast<std::size_t>(trial % 19)] = INFINITY;
            const double note = trial % 3 == 0 ? 127.0 : (trial % 3 == 1 ? 0.0 : 64.0);
            const auto r = run(p, rate, 3000, note, static_cast<std::uint32_t>(trial));
            for (std::size_t i = 0; i < r.left.size(); ++i)
            {
                ASSERT_TRUE(std::isfinite(r.left[i])) << rate << " " << trial;
                ASSERT_TRUE(std::isfinite(r.right[i])) << rate << " " << trial;
                ASSERT_LT(std::fabs(r.left[i]), 1000.0f);
            }
        }
}
} // namespace
} // namespace tembra
