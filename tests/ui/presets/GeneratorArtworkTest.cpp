// The generator page's sound-shape artwork and the audition strip as bare
// components: the numbers read from a patch (defaults of missing IDs, last
// write wins, tempo-synced drift), the animation step's rate limit, step cap
// and level follower, visual feedback off, and golden pictures of both
// (artwork still and live; strip still and animated).
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/presets/Tembra3PresetAuditionStrip.h"
#include "ui/presets/Tembra3PresetGeneratorArtwork.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lf = tembra::test::lookandfeel;
using Patch = tembra::preset::generator::Patch;

namespace
{
// The values stay a list of pairs, not a map, so a repeated ID reaches setPatch twice, which the
// last-write test needs. Name and summary are fixed because the hue is derived from them.
Patch patch(int kind, std::vector<std::pair<juce::String, float>> values)
{
    Patch p;
    p.name = "Velvet Bloom";
    p.summary = "Wavetable  /  Ladder";
    p.kind = kind;
    p.values = std::move(values);
    return p;
}

// An artwork that counts as showing without a window.
struct Shown
{
    Shown() { art.setHeadlessRoot(&art); art.setBounds(0, 0, 406, 108); }
    Tembra3PresetGeneratorArtwork art;
};
} // namespace

TEST(GeneratorArtwork, ReadsThePatchWithDefaultsForMissingIdsAndTheLastWriteOfAnId)
{
    Shown s;
    const auto p = patch(3, { { "attackMs", 10000.0f }, { "sustainPercent", 50.0f }, { "osc2Pan", -40.0f },
                              { "lfo1RateHz", 4.0f }, { "lfo1RateHz", 1.0f } });
    s.art.setPatch(&p);
    EXPECT_TRUE(s.art.hasPatchShown());
    EXPECT_EQ(s.art.getKind(), 3);
    EXPECT_NEAR(s.art.getBrightness(), std::log2(5.0f) / 5.0f, 1.0e-6f) << "no filterCutoffHz reads 2000 Hz";
    EXPECT_NEAR(s.art.getAttack(), 0.035f + 0.28f, 1.0e-6f) << "attack clamps at 850 ms";
    EXPECT_NEAR(s.art.getMotionRate(), 0.22f + 0.55f, 1.0e-6f) << "the last lfo1RateHz counts";
    // Pan enters by its size, 40 and not -40: 0.65 + 0.52 = 1.17.
    EXPECT_NEAR(s.art.getWidthFactor(), 0.65f + 0.013f * 40.0f, 1.0e-6f);
    // Masking to ten bits turns even a negative hash into 0..1023, so the hue runs from 0 to just
    // under two pi.
    const auto hash = (p.name + p.summary).hashCode() & 0x3ff;
    EXPECT_NEAR(s.art.getHue(), hash * juce::MathConstants<float>::twoPi / 1024.0f, 1.0e-6f);

    s.art.setPatch(nullptr);
    EXPECT_FALSE(s.art.hasPatchShown());
}

TEST(GeneratorArtwork, ATempoSyncedLfoDriftsAt1Point4PerSecond)
{
    Shown s;
    // With tempo sync on, the 9 Hz rate must have no effect.
    const auto p = patch(2, { { "lfo1TempoSync", 1.0f }, { "lfo1RateHz", 9.0f } });
    s.art.setPatch(&p);
    EXPECT_FLOAT_EQ(s.art.getMotionRate(), 1.4f);
    // This call only sets the time from which the next step is measured; 50 ms later the phase is
    // 0.07.
    s.art.advance(1000.0, 2, 0.0f);
    EXPECT_EQ(s.art.getMotionPhase(), 0.0f) << "the first step has no length";
    s.art.advance(1050.0, 2, 0.0f);
    EXPECT_NEAR(s.art.getMotionPhase(), 0.05f * 1.4f, 1.0e-6f);
}

TEST(GeneratorArtwork, StepsAreRateLimitedCappedAt100MsAndLevelZeroStillsTheCurves)
{
    Shown s;
    const auto p = patch(2, { { "lfo1TempoSync", 1.0f } });
    s.art.setPatch(&p);
    struct Step
    {
        double atMs;
        int visualLevel;
        float expectedPhase;
    };
    // 1.4 phase units per second; level 1 steps at most every 64 ms (about
    // 15.6 Hz), higher levels every 31 ms (about 32 Hz); a step is at most 100 ms.
    const Step steps[] = {
        { 1000.0, 1, 0.0f },          { 1063.0, 1, 0.0f },          { 1064.0, 1, 0.064f * 1.4f },
        { 1094.0, 2, 0.064f * 1.4f }, { 1095.0, 2, 0.095f * 1.4f }, { 3000.0, 2, 0.195f * 1.4f },
    };
    // A refused call leaves the reference time alone: 1063 is one millisecond too early, yet 1064
    // counts the full 64 ms since 1000. At level 2, 1094 is 30 ms after that and waits, while 1095
    // moves. The 1905 ms gap before 3000 adds only 100 ms, or 0.14 of phase.
    for (const auto& step : steps)
    {
        s.art.advance(step.atMs, step.visualLevel, 0.0f);
        EXPECT_NEAR(s.art.getMotionPhase(), step.expectedPhase, 1.0e-5f) << step.atMs;
    }

    // The level follows 2.4 x the output by 28 % a step.
    s.art.advance(3031.0, 2, 0.25f);
    EXPECT_NEAR(s.art.getLevel(), 0.28f * 0.6f, 1.0e-6f);
    // The target 2.4 x 1.0 is held at 1, so the level covers 28 % of the remaining 0.832 and
    // reaches about 0.401. These calls sit exactly 31 ms apart, the shortest gap that passes the
    // limit.
    s.art.advance(3062.0, 2, 1.0f);
    EXPECT_NEAR(s.art.getLevel(), 0.168f + 0.28f * (1.0f - 0.168f), 1.0e-6f);

    // Visual level 0 does not freeze the last frame: it puts phase and level back to zero, even at
    // full output.
    s.art.advance(3093.0, 0, 1.0f);
    EXPECT_EQ(s.art.getMotionPhase(), 0.0f);
    EXPECT_EQ(s.art.getLevel(), 0.0f);
    s.art.advance(3200.0, 0, 1.0f);
    EXPECT_EQ(s.art.getMotionPhase(), 0.0f);

    // A hidden artwork does not move.
    Tembra3PresetGeneratorArtwork hidden;
    // Without a headless root this artwork does not count as showing, so the 50 ms gap that moves
    // a shown one by 0.07 leaves it at 0.
    hidden.setPatch(&p);
    hidden.advance(1000.0, 2, 0.0f);
    hidden.advance(1050.0, 2, 0.0f);
    EXPECT_EQ(hidden.getMotionPhase(), 0.0f);
}

TEST(GeneratorArtwork, StillAndLiveShapesMatchTheirGoldenPictures)
{
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    Tembra3LookAndFeel lnf;
    const auto background = lnf.getPalette().panel;
    const auto pad = patch(2, { { "attackMs", 520.0f }, { "decayMs", 1150.0f }, { "sustainPercent", 82.0f },
                                { "releaseMs", 1850.0f }, { "filterCutoffHz", 4500.0f }, { "lfo1RateHz", 0.4f },
                                { "osc2Pan", 20.0f } });
    const auto arpeggio = patch(6, { { "attackMs", 4.0f }, { "decayMs", 210.0f }, { "sustainPercent", 33.0f },
                                     { "releaseMs", 175.0f }, { "filterCutoffHz", 1200.0f }, { "lfo1TempoSync", 1.0f } });
    Shown s;
    s.art.setLookAndFeel(&lnf);
    s.art.setPatch(&pad);
    // No step has run yet, so this picture has phase 0 and level 0.
    lf::expectMatchesGolden(lf::paintOver(s.art, background), "generator_artwork_pad_still");

    s.art.setBounds(0, 0, 836, 200);
    s.art.setPatch(&arpeggio);
    // The first call has no length and the other twelve add 100 ms each, exactly the cap, so the
    // phase ends at 12 * 0.14 = 1.68. The level climbs towards 2.4 * 0.3 = 0.72.
    for (int k = 0; k <= 12; ++k)
        s.art.advance(1000.0 + 100.0 * k, 2, 0.3f);
    lf::expectMatchesGolden(lf::paintOver(s.art, background), "generator_artwork_arpeggio_live");

    // Only the bounds change here; patch, phase and level carry over from the live picture.
    s.art.setBounds(0, 0, 300, 30);
    lf::expectMatchesGolden(lf::paintOver(s.art, background), "generator_artwork_too_small");
    s.art.setLookAndFeel(nullptr);
}

TEST(AuditionStrip, StillAndAnimatedStripsMatchTheirGoldenPictures)
{
    Tembra3LookAndFeel lnf;
    Tembra3PresetAuditionStrip strip;
    strip.setLookAndFeel(&lnf);
    strip.setBounds(0, 0, 790, 86);
    // The test places the wave itself and moves it whenever the bounds change, so that it stays
    // inside the strip: here it ends at x = 487 of 790, and in the docked layout at y = 105 of
    // 113.
    strip.waveArea = { 312, 4, 175, 25 };
    strip.update(0.35f, 0.0f, false);
    lf::expectMatchesGolden(lf::paintOver(strip, lnf.getPalette().panel), "audition_strip_still");
    strip.update(0.6f, 2.4f, true);
    EXPECT_TRUE(strip.isAnimating());
    lf::expectMatchesGolden(lf::paintOver(strip, lnf.getPalette().panel), "audition_strip_animated");

    // No update comes in between, so the docked picture keeps the animated state and differs from
    // the previous one only in layout.
    strip.setBounds(0, 0, 414, 113);
    strip.waveArea = { 12, 94, 390, 11 };
    lf::expectMatchesGolden(lf::paintOver(strip, lnf.getPalette().panel), "audition_strip_docked");
    strip.setLookAndFeel(nullptr);
}
