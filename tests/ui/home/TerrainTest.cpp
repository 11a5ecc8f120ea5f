// The Terrain view and its output bands: band tuning and response times,
// the wave normalisation, the ridge around the cursor, rows that start and
// end on their baselines, and pictures at two tiers.
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/home/artwork/Artwork.h"
#include "ui/home/terrain/TerrainBands.h"
#include "ui/home/terrain/TerrainView.h"

#include <gtest/gtest.h>

#include <cmath>

using tembra::ui::TerrainBands;
namespace terrain = tembra::ui::terrain;

namespace
{
// A quiet sine with a peak of 0.02 over 128 samples. The cycle count may be fractional, in which
// case the tone stops in the middle of a cycle.
std::array<float, 128> toneOf(double cycles)
{
    std::array<float, 128> scope {};
    for (int n = 0; n < 128; ++n)
        scope[static_cast<std::size_t>(n)] = static_cast<float>(0.02 * std::sin(6.283185307179586 * cycles * n / 128.0));
    return scope;
}

// Constant inputs for the view, so its pictures repeat. The tests vary the quality, the energy and
// the bits, and change single fields afterwards.
terrain::TerrainInputs inputs(int quality, float energy, int bits)
{
    terrain::TerrainInputs in;
    in.visualQuality = quality;
    in.energy = energy;
    in.clock = 4.2;
    in.atmosphereBits = bits;
    in.bands = { 0.7f, 0.4f, 0.2f };
    in.cursor = { 0.6f, 0.4f };
    // Wave k makes k + 1 cycles over 128 points. The third is also raised by 0.4, which gives the
    // normalisation an offset to take out.
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < terrain::wavePoints; ++i)
            in.waves[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] =
                std::sin(6.2831855f * static_cast<float>((k + 1) * i) / 128.0f) + (k == 2 ? 0.4f : 0.0f);
    in.warps = { 0.2f, 0.0f, 0.5f, 0.1f };
    in.background = juce::Colour(0xff0b0d14);
    in.accent1 = juce::Colour(0xff2ad4ff);
    in.source1 = juce::Colour(0xff56f0b0);
    in.accent2 = juce::Colour(0xffb46cff);
    in.accent3 = juce::Colour(0xffff7a3c);
    return in;
}
} // namespace

// Feeds a tone tuned to a band and looks for the loudest level. The bands run from 1 cycle at band
// 0 to 55 at band 23.
TEST(TerrainBands, EachBandAnswersMostToItsOwnCycleCount)
{
    EXPECT_DOUBLE_EQ(TerrainBands::bandCycles(0), 1.0);
    EXPECT_NEAR(TerrainBands::bandCycles(23), 55.0, 1.0e-9);
    for (int band : { 0, 5, 12, 18, 23 })
    {
        const auto scope = toneOf(TerrainBands::bandCycles(band));
        const auto levels = TerrainBands::analyse(&scope);
        const auto loudest = std::max_element(levels.begin(), levels.end()) - levels.begin();
        // Band 0 may lose to its neighbour by one place; the other tested bands must win exactly.
        EXPECT_LE(std::abs(static_cast<int>(loudest) - band), band == 0 ? 1 : 0) << band;
    }
    for (float level : TerrainBands::analyse(nullptr))
        EXPECT_EQ(level, 0.0f);
}

TEST(TerrainBands, ResponseRatesSettleToSixtyThreePercentInTheirTime)
{
    const auto scope = toneOf(TerrainBands::bandCycles(12));
    const float target = TerrainBands::analyse(&scope)[12];
    // The target is a divisor below, so the test stops if the tone hardly moves its own band.
    ASSERT_GT(target, 0.2f);
    struct Case
    {
        float rate, seconds;
    };
    // Rate times seconds is 1 in both cases, so both must end at 1 - 1/e, about 0.632 of the
    // target.
    for (const auto& c : { Case { 0.5f, 2.0f }, Case { 8.0f, 0.125f } })
    {
        TerrainBands bands;
        const float dt = 1.0f / 120.0f;
        // Gives 240 and 15 ticks. Rounding matters because the float quotient may fall just below
        // the whole number, and a cast alone would lose a tick.
        const int ticks = static_cast<int>(std::lround(c.seconds / dt));
        for (int t = 0; t < ticks; ++t)
            bands.update(&scope, dt, c.rate);
        // The tolerance is tight enough to tell an exponential step from a linear one: 15 steps
        // that each close 8 / 120 of the gap would reach 0.645, outside the 0.01 allowed.
        EXPECT_NEAR(bands.levels()[12] / target, 1.0f - std::exp(-1.0f), 0.01f) << c.rate;
    }
}

TEST(TerrainBands, ASmallStepIsNotDirtyAndSilenceDecays)
{
    const auto scope = toneOf(4.0);
    TerrainBands bands;
    EXPECT_TRUE(bands.update(&scope, 0.1f, 2.0f));
    // Two thousand ticks are far more than the levels need, so what remains of the first rise
    // can't mark the next update as a change.
    for (int t = 0; t < 2000; ++t)
        bands.update(&scope, 0.1f, 8.0f);
    EXPECT_FALSE(bands.update(&scope, 0.1f, 8.0f)); // settled: every step below 1.4e-4
    const float before = *std::max_element(bands.levels().begin(), bands.levels().end());
    // Silence for 0.05 s at rate 2 leaves exp(-0.1), about 0.905 of each level, so comparing the
    // loudest level before and after is enough.
    EXPECT_TRUE(bands.update(nullptr, 0.05f, 2.0f));
    const float after = *std::max_element(bands.levels().begin(), bands.levels().end());
    EXPECT_NEAR(after, before * std::exp(-0.1f), 1.0e-4f);
}

TEST(TerrainView, FlatWavesGetGainZeroAndGainsStopAtTwelve)
{
    terrain::Wave flat;
    flat.fill(0.3f);
    // A constant wave has no deviation left once its mean is removed. The gain must be zero there,
    // as dividing 0.95 by the deviation isn't possible.
    terrain::normaliseWave(flat);
    for (float s : flat)
        EXPECT_EQ(s, 0.0f);

    terrain::Wave quiet {};
    quiet[10] = 0.01f; // deviation about 0.01: 0.95 / 0.01 would be 95
    terrain::normaliseWave(quiet);
    // The single sample shifts the mean by 0.01 / 128, which is taken off before the gain of 12
    // applies; the result is about 0.119.
    EXPECT_NEAR(quiet[10], (0.01f - 0.01f / 128.0f) * 12.0f, 1.0e-5f);

    terrain::Wave loud {};
    for (int i = 0; i < terrain::wavePoints; ++i)
        loud[static_cast<std::size_t>(i)] = 3.0f * std::sin(6.2831855f * static_cast<float>(i) / 128.0f);
    terrain::normaliseWave(loud);
    // A peak of 3 is brought down to 0.95, so the gain also works below 1.
    EXPECT_NEAR(*std::max_element(loud.begin(), loud.end()), 0.95f, 1.0e-3f);
}

TEST(TerrainView, TheCursorMovesTheRidgeAndRowsEndOnTheirBaselines)
{
    EXPECT_FLOAT_EQ(terrain::ridgeCentre(1.0f), 0.6f);
    EXPECT_FLOAT_EQ(terrain::ridgeCentre(0.0f), 0.34f);
    EXPECT_EQ(terrain::rowCount(1), 18);
    EXPECT_EQ(terrain::rowCount(2), 36);

    auto in = inputs(2, 0.8f, 7);
    auto waves = in.waves;
    // rowHeights takes the waves as an argument of their own. The test normalises a copy and
    // leaves those in the inputs as they were.
    for (auto& w : waves)
        terrain::normaliseWave(w);
    for (int r : { 0, 17, 35 })
    {
        const auto heights = terrain::rowHeights(in, waves, r, 36);
        // Baselines go from 0.46 for the first row to 0.80 for the last, as fractions of the
        // height; row 17 lies at about 0.625.
        const float baseline = 0.46f + 0.34f * static_cast<float>(r) / 35.0f;
        EXPECT_FLOAT_EQ(heights.front(), baseline) << r;
        EXPECT_NEAR(heights.back(), baseline, 1.0e-5f) << r; // sin(pi) is not exactly 0 in floats
        for (float y : heights)
        {
            EXPECT_GE(y, 0.08f);
            EXPECT_LE(y, 0.9f);
        }
    }
    // With silent waves and no warp, the ridge rises most near the cursor's centre.
    in.waves = {};
    in.warps = {};
    in.cursor = { 1.0f, 0.5f };
    const auto heights = terrain::rowHeights(in, {}, 16, 36); // depth 0.457, the ridge row
    // Heights grow downwards, so the highest point of the row is the smallest value. Dividing its
    // index by 127 turns it into a position from 0 to 1.
    const auto highest = std::min_element(heights.begin(), heights.end()) - heights.begin();
    EXPECT_NEAR(static_cast<float>(highest) / 127.0f, 0.57f, 0.04f); // the bump at 0.6 pulled toward the envelope's middle
}

TEST(TerrainView, AtQualityZeroTheLinesStandStillWithoutMistHalosOrSparks)
{
    juce::Image mistImage;
    // Everything but the clock is the same for both renders, and both share the mist image, so one
    // check after them covers the two.
    const auto render = [&](double clock) {
        auto in = inputs(0, 0.9f, 7);
        in.clock = clock;
        juce::Image image(juce::Image::ARGB, 320, 200, true, juce::SoftwareImageType());
        juce::Graphics g(image);
        terrain::renderTerrain(g, image.getBounds(), in, mistImage);
        return image;
    };
    EXPECT_TRUE(tembra::test::lookandfeel::sameImage(render(1.0), render(9.0))); // no scroll, no sparks
    EXPECT_FALSE(mistImage.isValid());
}

TEST(TerrainView, PicturesAtQualityOneAndFour)
{
    for (int quality : { 1, 4 })
    {
        juce::Image mistImage;
        juce::Image image(juce::Image::ARGB, 480, 280, true, juce::SoftwareImageType());
        {
            // The graphics context ends with this block, before the image is compared.
            juce::Graphics g(image);
            terrain::renderTerrain(g, image.getBounds(), inputs(quality, 0.7f, 7), mistImage);
        }
        tembra::test::lookandfeel::expectMatchesGolden(image, "terrain_quality_" + juce::String(quality));
    }
}

TEST(Artwork, TheMistLayerNeedsEnergyAndItsSwitch)
{
    juce::Image buffer;
    juce::Image image(juce::Image::ARGB, 100, 60, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    // These two calls must come first: each lacks one condition, and the buffer stays null only as
    // long as no other call has created it.
    tembra::ui::artwork::mist(g, image.getBounds(), buffer, { 1.0f, 1.0f, 1.0f }, 1.0f, 0.0029f, true);
    tembra::ui::artwork::mist(g, image.getBounds(), buffer, { 1.0f, 1.0f, 1.0f }, 1.0f, 1.0f, false);
    EXPECT_FALSE(buffer.isValid());
    tembra::ui::artwork::mist(g, { 0, 0, 9, 9 }, buffer, { 1.0f, 1.0f, 1.0f }, 1.0f, 1.0f, true);
    EXPECT_EQ(buffer.getWidth(), 2); // tiny areas still get 2 x 2
    EXPECT_EQ(buffer.getHeight(), 2);
    tembra::ui::artwork::mist(g, image.getBounds(), buffer, { 1.0f, 1.0f, 1.0f }, 1.0f, 1.0f, true);
    // A quarter of 100 x 60. The 2 x 2 buffer from the call before is replaced, not kept.
    EXPECT_EQ(buffer.getWidth(), 25);
    EXPECT_EQ(buffer.getHeight(), 15);
}
