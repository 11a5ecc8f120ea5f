// The stages after the engine: patch-trim ramp, the seam after a sound
// change, the audition level guard, the mono monitor and the analysis tap.
#include "plugin/processor/output/Tembra3OutputChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// The sample counts written out in the tests hold at this rate only: 192 samples are 4 ms, 720 are
// 15 ms and 5760 are 120 ms.
constexpr double rate = 48000.0;

// Takes the sample before x as well, so a jump at the boundary between two blocks counts too. x
// must not be empty, because x[0] is read unchecked.
float largestStep(const std::vector<float>& x, float before)
{
    float worst = std::abs(x[0] - before);
    for (size_t i = 1; i < x.size(); ++i)
        worst = std::max(worst, std::abs(x[i] - x[i - 1]));
    return worst;
}
} // namespace

TEST(PatchTrimRamp, AChangeGlidesOver15MsWithoutAStep)
{
    Tembra3OutputChain chain;
    chain.prepare(rate, 1.0f, false);
    Tembra3OutputChain::Block b;
    std::vector<float> l(256, 1.0f), r(256, 1.0f);
    // A first block at the default trim gives the later ramp a settled starting gain of exactly 1.
    chain.processBeforeAudition(l.data(), r.data(), 256, b);
    EXPECT_EQ(l.back(), 1.0f);

    // -12 dB: a constant signal falls in even steps to the new gain.
    b.trim = Tembra3OutputChain::linearGain(-12.0f);
    std::vector<float> out;
    // Four blocks make 1024 samples, so the 720-sample ramp has to carry on across block
    // boundaries and ends inside the third block.
    for (int block = 0; block < 4; ++block)
    {
        // The chain works in place, so the input is refilled; otherwise the trim would be applied
        // again to its own output.
        std::fill(l.begin(), l.end(), 1.0f);
        std::fill(r.begin(), r.end(), 1.0f);
        chain.processBeforeAudition(l.data(), r.data(), 256, b);
        out.insert(out.end(), l.begin(), l.end());
    }
    // The trim is about 0.2512, so each even step is 0.7488 / 720, about 0.00104. An unsmoothed
    // change would show up as one step of 0.7488. The 1 % slack below covers float rounding.
    const float step = (1.0f - b.trim) / 720.0f; // 15 ms at 48 kHz
    EXPECT_LE(largestStep(out, 1.0f), step * 1.01f);
    // Index 719 is the 720th ramped sample, so the target is reached on the ramp's last sample and
    // not one later.
    EXPECT_NEAR(out[719], b.trim, 1.0e-6f);
    EXPECT_NEAR(out.back(), b.trim, 1.0e-6f);
    // The plain formula would give 0.00001 at -100 dB; exactly zero shows that very low trims
    // mute. A NaN trim mutes as well instead of spreading into the audio.
    EXPECT_EQ(Tembra3OutputChain::linearGain(-100.0f), 0.0f);
    EXPECT_EQ(Tembra3OutputChain::linearGain(std::nanf("")), 0.0f);
}

TEST(PresetOutputHandoff, TheSeamStartsAtTheLastSampleAndHoldsPeaks)
{
    Tembra3PresetOutputHandoff h;
    h.prepare(rate);
    std::vector<float> l(64, 0.9f), r(64, -0.9f);
    // Even with no seam running, the call has to remember its last samples, 0.9 and -0.9, because
    // the seam below starts from them.
    h.process(l.data(), r.data(), 64); // nothing running: untouched
    EXPECT_EQ(l[10], 0.9f);

    h.restart();
    // The new sound is loud and of the other sign.
    const int n = (int) (rate * 0.3);
    std::vector<float> nl(n, -1.0f), nr(n, 1.0f);
    h.process(nl.data(), nr.data(), n);
    EXPECT_EQ(nl[0], 0.9f) << "the first sample is the previous block's last";
    EXPECT_EQ(nr[0], -0.9f);
    // The window must fit into the 14400 samples of nl, which the loop indexes directly.
    for (int i = 0; i < h.windowSamples(); ++i)
    {
        const float c = std::min((float) i / 192.0f, 1.0f);
        // The old peak fades out of the bound over 192 samples until 0.84 takes over: 0.9 at i =
        // 0, 0.84375 at i = 12, and 0.84 from i = 13, where the faded value is only about 0.839.
        const float bound = std::max((1.0f - c) * 0.9f, 0.84f);
        ASSERT_LE(std::abs(nl[(size_t) i]), bound + 1.0e-5f) << i;
    }
    EXPECT_NEAR(nl.back(), -1.0f, 1.0e-3f) << "after the window the gain recovers";
}

TEST(PresetOutputHandoff, ASilentPreviousSoundAllowsAbout032)
{
    Tembra3PresetOutputHandoff h;
    h.prepare(rate);
    // Nothing was processed before the restart, so the remembered last sample is zero and the seam
    // has to begin at 0.
    h.restart();
    std::vector<float> l(400, 1.0f);
    // A null right channel is the mono case.
    h.process(l.data(), nullptr, 400);
    EXPECT_EQ(l[0], 0.0f);
    EXPECT_NEAR(l[192], 0.32f, 1.0e-4f) << "once blended in, 0.32 is the floor of the allowed peak";
    for (float v : l)
        EXPECT_LE(v, 0.84f + 1.0e-6f);
}

TEST(PresetOutputHandoff, LerpIsExactAndMonotonic)
{
    using H = Tembra3PresetOutputHandoff;
    EXPECT_EQ(H::lerp(0.3f, 0.7f, 0.0f), 0.3f);
    // The end point is compared exactly because the common form a + t * (b - a) can miss b by a
    // rounding error at t = 1.
    EXPECT_EQ(H::lerp(0.3f, 0.7f, 1.0f), 0.7f);
    EXPECT_EQ(H::lerp(-0.5f, 0.5f, 0.5f), 0.0f);
    float previous = H::lerp(0.1f, 0.9f, 0.0f);
    for (int i = 1; i <= 1000; ++i)
    {
        const float v = H::lerp(0.1f, 0.9f, (float) i / 1000.0f);
        ASSERT_GE(v, previous);
        ASSERT_LE(v, 0.9f);
        previous = v;
    }
}

TEST(AuditionLevelGuard, LevelsToMinus24DbfsAfterTheLookAhead)
{
    Tembra3AuditionLevelGuard g;
    g.prepare(rate, true);
    ASSERT_EQ(g.lookAheadSamples(), 5760);
    // While the look-ahead fills, process returns false and outputs silence, although the input is
    // already at full scale.
    for (int i = 0; i < 5760; ++i)
    {
        float l = 1.0f, r = 1.0f;
        ASSERT_FALSE(g.process(l, r));
        ASSERT_EQ(l, 0.0f);
    }
    float l = 1.0f, r = 1.0f;
    EXPECT_TRUE(g.process(l, r));
    EXPECT_GT(l, 0.0f);
    // 0.0630957 is 10^(-24/20), the level that a constant 1.0 has to come down to.
    EXPECT_LE(l, 0.0630957f);
    // The limiter's gain from the still-unlevelled look-ahead releases over 350 ms.
    for (int i = 0; i < 192000; ++i)
    {
        l = r = 1.0f;
        // The 192000 samples are 4 s, more than eleven release times, so what remains of the
        // limiter's gain reduction is negligible.
        g.process(l, r);
    }
    EXPECT_NEAR(l, 0.0630957f, 1.0e-4f) << "the float release settles within 0.1 %";
    EXPECT_NEAR(r, 0.0630957f, 1.0e-4f);
}

TEST(AuditionLevelGuard, QuietSoundsGetAtMost18DbAndNothingPassesTheCeiling)
{
    Tembra3AuditionLevelGuard g;
    g.prepare(rate, true);
    const double w = 2.0 * 3.14159265358979 * 220.0 / rate;
    // A sine's RMS is its peak divided by the square root of 2. RMS 0.001 is -60 dBFS, so reaching
    // -24 would take +36 dB, twice the permitted boost.
    const float amplitude = 0.001f * std::sqrt(2.0f); // RMS 0.001
    // 6000 samples run past the 5760 of the look-ahead, so the gain has been measured by the time
    // it is read.
    for (int i = 0; i < 6000; ++i)
    {
        float l = amplitude * (float) std::sin(w * i), r = l;
        g.process(l, r);
    }
    // 7.943282 is 10^(18/20), the cap itself.
    EXPECT_NEAR(g.normalisationGain(), 7.943282f, 1.0e-5f);

    // A loud burst later on never leaves the ceiling, NaN counts as silence.
    float worst = 0.0f;
    for (int i = 0; i < 20000; ++i)
    {
        // At the gain of 7.94 found above, a peak of 0.9 would reach about 7.1, so the limiter has
        // to act. Every 97th sample, starting with the first, is NaN on both sides.
        float l = i % 97 == 0 ? std::nanf("") : 0.9f * (float) std::sin(w * i), r = -l;
        g.process(l, r);
        ASSERT_TRUE(std::isfinite(l));
        worst = std::max({ worst, std::abs(l), std::abs(r) });
    }
    EXPECT_LE(worst, Tembra3AuditionLevelGuard::ceiling + 1.0e-6f);
}

TEST(MonoMonitor, SumsToMonoExceptOffline)
{
    Tembra3OutputChain chain;
    chain.prepare(rate, 1.0f, false);
    Tembra3OutputChain::Block b;
    b.monoMonitor = true;
    // Opposite signs cancel in a mono sum, so zero proves the summing. The 25 ms ramp takes 1200
    // of the 2048 samples.
    std::vector<float> l(2048, 1.0f), r(2048, -1.0f);
    chain.processAfterAudition(l.data(), r.data(), 2048, b); // the 25 ms ramp lands in this block
    EXPECT_EQ(l.back(), 0.0f);
    EXPECT_EQ(r.back(), 0.0f);
    EXPECT_LT(l[100], 1.0f);
    EXPECT_GT(l[100], 0.0f) << "the switch glides";

    // The monitor stays switched on here; offline alone must bypass it, and from the first sample,
    // without a glide back.
    b.offline = true;
    std::fill(l.begin(), l.end(), 1.0f);
    std::fill(r.begin(), r.end(), -1.0f);
    chain.processAfterAudition(l.data(), r.data(), 2048, b);
    EXPECT_EQ(l[0], 1.0f);
    EXPECT_EQ(r.back(), -1.0f);
}

TEST(OutputAnalysisTap, CorrelationAndMonoLevel)
{
    struct Case
    {
        float rightSign;
        float correlation, monoDb;
    };
    // Equal sides read 0 dB although a 0.5 sine has an RMS near -9 dBFS, so the mono level is
    // relative to the stereo level. Opposite sides cancel completely, and the reading stops at -60
    // dB instead of minus infinity.
    for (const Case c : { Case { 1.0f, 1.0f, 0.0f }, Case { -1.0f, -1.0f, -60.0f } })
    {
        Tembra3OutputAnalysisTap tap;
        tap.prepare(rate);
        tap.setEnabled(true);
        std::vector<float> l(48000), r(48000);
        for (size_t i = 0; i < l.size(); ++i)
        {
            l[i] = 0.5f * (float) std::sin(0.05 * (double) i);
            r[i] = c.rightSign * l[i];
        }
        tap.process(l.data(), r.data(), (int) l.size());
        const auto reading = tap.read();
        EXPECT_NEAR(reading.correlation, c.correlation, 1.0e-5f);
        EXPECT_NEAR(reading.monoLevelDb, c.monoDb, 1.0e-3f);
        EXPECT_NEAR(reading.leftRms, reading.rightRms, 1.0e-6f);
        EXPECT_GT(reading.sequence, 0u);
    }
}

TEST(OutputAnalysisTap, AReaderNeverSeesAHalfWrite)
{
    Tembra3OutputAnalysisTap tap;
    tap.prepare(rate);
    tap.setEnabled(true);
    std::vector<float> l(64, 0.25f);
    tap.process(l.data(), nullptr, 64);
    EXPECT_GT(tap.read().leftRms, 0.0f);
    // Holding the write open on the same thread reproduces a read in the middle of a write without
    // a race. Such a read yields sequence 0 and zeroed values, which callers can tell from a real
    // reading.
    tap.beginWrite();
    const auto torn = tap.read();
    EXPECT_EQ(torn.sequence, 0u);
    EXPECT_EQ(torn.leftRms, 0.0f);
    tap.endWrite();
    EXPECT_GT(tap.read().leftRms, 0.0f);

    tap.setEnabled(false);
    // An unchanged sequence shows that the disabled tap published nothing for this block.
    const auto before = tap.read().sequence;
    tap.process(l.data(), nullptr, 64);
    EXPECT_EQ(tap.read().sequence, before) << "a hidden page costs nothing";
}
