// The atmosphere painters: the same arguments give the same pixels, their
// tiers and thresholds, the prism atlas built once, and the pictures.
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/foundation/macframe/Frame.h"
#include "ui/home/artwork/Artwork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace tembra::ui::artwork;

namespace
{
constexpr int artworkWidth = 320, artworkHeight = 200;

// Runs a painter over an opaque dark ground and returns the result. The software image type keeps
// the drawing in JUCE's own renderer, so the pixels do not depend on a platform's native one.
juce::Image paint(const std::function<void(juce::Graphics&)>& painter)
{
    juce::Image image(juce::Image::ARGB, artworkWidth, artworkHeight, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff0b0d14));
    painter(g);
    return image;
}

// Two sines with fixed steps stand in for a live signal. Their amplitudes add up to 0.5 at most,
// and nothing random enters, so the pictures can be repeated.
std::array<float, 128> testScope()
{
    std::array<float, 128> scope {};
    for (std::size_t i = 0; i < scope.size(); ++i)
        scope[i] = 0.4f * std::sin(0.2f * static_cast<float>(i)) + 0.1f * std::sin(1.3f * static_cast<float>(i));
    return scope;
}

// Compares against the top left pixel instead of the known ground colour, so an image filled
// evenly with any colour also counts as blank.
bool blank(const juce::Image& image)
{
    const auto background = image.getPixelAt(0, 0);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y) != background)
                return false;
    return true;
}

const std::array<float, 3> bands { 0.6f, 0.4f, 0.3f };
} // namespace

TEST(Artwork, IdenticalArgumentsGiveIdenticalPixels)
{
    // Two caches per painter, so the second paint starts from an empty image as the first did.
    // With a shared one, equal pixels could come from reuse and would say less about the painter.
    juce::Image mist1, mist2, atlas1, atlas2;
    const auto scope = testScope();
    const auto mistPainter = [&](juce::Image& mist) {
        return [&](juce::Graphics& g) { spectralMist(g, { 0, 0, artworkWidth, artworkHeight }, mist, bands, scope, 3.7f, 0.6f, 0.3f, 0.5f, 0.4f, 4, 7); };
    };
    EXPECT_TRUE(tembra::test::lookandfeel::sameImage(paint(mistPainter(mist1)), paint(mistPainter(mist2))));
    const auto rainPainter = [&](juce::Image& atlas) {
        return [&](juce::Graphics& g) { prismRain(g, { 0, 0, artworkWidth, artworkHeight }, atlas, bands, 5.2f, 0.7f, 0.5f, true, 4); };
    };
    EXPECT_TRUE(tembra::test::lookandfeel::sameImage(paint(rainPainter(atlas1)), paint(rainPainter(atlas2))));
    // The sparks take no cache, so the same painter can simply run twice.
    const auto sparkPainter = [](juce::Graphics& g) { sparks(g, { 20.0f, 20.0f, 280.0f, 160.0f }, juce::Colours::cyan, 2.5f, 0.8f, 3, true, 2); };
    EXPECT_TRUE(tembra::test::lookandfeel::sameImage(paint(sparkPainter), paint(sparkPainter)));
}

TEST(Artwork, SparkAndParticleThresholds)
{
    EXPECT_EQ(sparkCount(2, 0.0099f), 0);
    EXPECT_EQ(sparkCount(0, 1.0f), 0);
    EXPECT_EQ(sparkCount(1, 0.01f), 7);
    EXPECT_EQ(sparkCount(2, 0.5f), 18);
    EXPECT_EQ(sparkCount(4, 0.5f), 18);
    EXPECT_TRUE(blank(paint([](juce::Graphics& g) { sparks(g, { 0.0f, 0.0f, 300.0f, 180.0f }, juce::Colours::white, 1.0f, 0.009f, 0, true, 4); })));

    for (int j = 0; j < 200; ++j)
        EXPECT_EQ(mistParticleVisibility(j, 0.0f), 0.0f) << j;
    // At half level roughly half of the 200 particles should show. The limits 80 and 120 leave
    // room for the scatter between particles, and 0.002 is the visibility from which one counts as
    // lit.
    int lit = 0;
    for (int j = 0; j < 200; ++j)
        lit += mistParticleVisibility(j, 0.5f) >= 0.002f ? 1 : 0;
    EXPECT_GT(lit, 80);
    EXPECT_LT(lit, 120);

    juce::Image mist;
    const auto scope = testScope();
    // Two separate reasons to draw nothing: here the level of 0.0029 is too low at full quality,
    // and below the level is high but the quality is 0.
    EXPECT_TRUE(blank(paint([&](juce::Graphics& g) {
        spectralMist(g, { 0, 0, artworkWidth, artworkHeight }, mist, bands, scope, 1.0f, 0.0029f, 0.5f, 0.5f, 0.5f, 4, 7);
    })));
    EXPECT_TRUE(blank(paint([&](juce::Graphics& g) {
        spectralMist(g, { 0, 0, artworkWidth, artworkHeight }, mist, bands, scope, 1.0f, 0.8f, 0.5f, 0.5f, 0.5f, 0, 7);
    })));
}

TEST(Artwork, OrganRampRunsCyanMagentaOrange)
{
    // The expected colours go through the same steps as the ramp, HSV at saturation 0.82 and then
    // withSaturation. Colours are stored in 8 bits per channel, so building them directly with the
    // final saturation could round differently and fail the exact comparison.
    const auto cyan = juce::Colour::fromHSV(0.54f, 0.82f, 1.0f, 1.0f);
    EXPECT_EQ(organRamp(0.1f, 0.82f), cyan.withSaturation(0.82f));
    EXPECT_EQ(organRamp(0.5f, 0.6f), juce::Colour::fromHSV(0.84f, 0.82f, 1.0f, 1.0f).withSaturation(0.6f));
    EXPECT_EQ(organRamp(0.95f, 0.5f), juce::Colour::fromHSV(0.10f, 0.82f, 1.0f, 1.0f).withSaturation(0.5f));
}

TEST(PrismRain, QualityZeroDrawsNothingAndQualityOneUsesAnElevenPixelPitch)
{
    juce::Image atlas;
    EXPECT_TRUE(blank(paint([&](juce::Graphics& g) { prismRain(g, { 0, 0, artworkWidth, artworkHeight }, atlas, bands, 5.0f, 0.7f, 0.0f, false, 0); })));
    // Quality 0 returns before the atlas is built, so switched-off visuals do not pay for it. The
    // zero width in the next check must be harmless as well, this time at a quality that would
    // draw.
    EXPECT_FALSE(atlas.isValid());
    EXPECT_TRUE(blank(paint([&](juce::Graphics& g) { prismRain(g, { 0, 0, 0, artworkHeight }, atlas, bands, 5.0f, 0.7f, 0.0f, false, 2); })));

    for (int quality : { 1, 2 })
    {
        const int pitch = prismPitch(quality);
        EXPECT_EQ(pitch, quality == 1 ? 11 : 9);
        const auto image = paint([&](juce::Graphics& g) { prismRain(g, { 0, 0, artworkWidth, artworkHeight }, atlas, bands, 5.0f, 0.7f, 0.0f, false, quality); });
        const auto background = image.getPixelAt(0, 0);
        int litColumns = 0;
        for (int x = 0; x < artworkWidth; ++x)
        {
            bool lit = false;
            for (int y = 0; y < artworkHeight; ++y)
                lit = lit || image.getPixelAt(x, y) != background;
            // A cell starts at each multiple of the pitch and its glyph fills prismCellWidth
            // pixels. What remains up to the next cell is a gap that has to keep the ground
            // colour.
            if (x % pitch >= prismCellWidth)
            {
                EXPECT_FALSE(lit) << "quality " << quality << " x " << x;
            }
            litColumns += lit ? 1 : 0;
        }
        // The limit asks for more than four lit columns per cell on average: 320 / 11 * 4 = 116 at
        // quality 1 and 320 / 9 * 4 = 140 at quality 2, with whole-number division.
        EXPECT_GT(litColumns, artworkWidth / pitch * 4); // glyph strokes in most cells
    }
}

// The flashing columns lie 23 apart, beginning with 3, which gives 3, 26 and 49 below 60. The
// impulse has to exceed 0.08; that value itself does not flash.
TEST(PrismRain, FlashRingsOnlyOnColumnsThreeTwentySixFortyNineWhileTheImpulseIsStrong)
{
    std::vector<int> flashing;
    for (int c = 0; c < 60; ++c)
        if (prismFlashColumn(c, 0.09f))
            flashing.push_back(c);
    EXPECT_EQ(flashing, (std::vector<int> { 3, 26, 49 }));
    EXPECT_FALSE(prismFlashColumn(3, 0.08f));
}

TEST(PrismRain, TheAtlasIsBuiltOnceAndRecordedCellsDrawTheSamePixels)
{
    juce::Image atlas;
    const auto plain = paint([&](juce::Graphics& g) { prismRain(g, { 0, 0, artworkWidth, artworkHeight }, atlas, bands, 7.5f, 0.5f, 0.3f, true, 3); });
    ASSERT_TRUE(atlas.isValid());
    EXPECT_EQ(atlas.getWidth(), 160);
    EXPECT_EQ(atlas.getHeight(), 528);
    // Remembers where the atlas keeps its pixels. A second build would put a new image in its
    // place, so the same address after the next paint shows that the first atlas was reused.
    const auto* pixels = atlas.getPixelData();

    // The recording flag is shared by the whole program. Its old value is put back straight after
    // the paint and before the checks, so the following tests do not run in recording mode.
    const bool before = tembra::ui::macframe::recording;
    tembra::ui::macframe::recording = true;
    const auto recorded = paint([&](juce::Graphics& g) { prismRain(g, { 0, 0, artworkWidth, artworkHeight }, atlas, bands, 7.5f, 0.5f, 0.3f, true, 3); });
    tembra::ui::macframe::recording = before;
    EXPECT_EQ(atlas.getPixelData(), pixels);
    EXPECT_TRUE(tembra::test::lookandfeel::sameImage(plain, recorded));
}

TEST(Artwork, PicturesOfTheMistRainSparksAndStroke)
{
    using tembra::test::lookandfeel::expectMatchesGolden;
    // The stored pictures depend on the exact arguments below. Changing a clock, a level or the
    // size means that the reference image has to be made anew.
    const auto scope = testScope();
    juce::Image mist, atlas;
    expectMatchesGolden(paint([&](juce::Graphics& g) {
                            spectralMist(g, { 0, 0, artworkWidth, artworkHeight }, mist, bands, scope, 3.7f, 0.6f, 0.3f, 0.5f, 0.4f, 4, 7);
                        }),
                        "artwork_mist_ribbons");
    expectMatchesGolden(paint([&](juce::Graphics& g) { prismRain(g, { 0, 0, artworkWidth, artworkHeight }, atlas, bands, 5.2f, 0.7f, 0.5f, true, 4); }),
                        "artwork_prism_rain");
    expectMatchesGolden(paint([](juce::Graphics& g) {
                            juce::Path wave;
                            // Steps of 4 from 0 to 280 put 71 points between x 20 and 300. The
                            // first one has to open the sub-path; the others continue it as one
                            // unbroken line.
                            for (int x = 0; x <= 280; x += 4)
                            {
                                const float y = 100.0f + 50.0f * std::sin(0.03f * static_cast<float>(x));
                                if (x == 0)
                                    wave.startNewSubPath(20.0f, y);
                                else
                                    wave.lineTo(20.0f + static_cast<float>(x), y);
                            }
                            luminousStroke(g, wave, juce::Colour(0xffff4fd8), 1.6f, true);
                            sparks(g, { 20.0f, 20.0f, 280.0f, 160.0f }, juce::Colour(0xff56f0b0), 2.5f, 0.8f, 3, true, 2);
                        }),
                        "artwork_stroke_sparks");
}
