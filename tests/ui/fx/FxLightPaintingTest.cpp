// The lit painting primitives: the flare's intensity limits, the trace's glow
// strokes under the neutral light and at reduced quality, the haze's empty
// areas and its energy threshold for flare and motes, and one reviewed sheet.
#include "tests/ui/fx/FxPictureTestKit.h"
#include "ui/fx/pictures/FxLightPainting.h"

#include <limits>

namespace lf = tembra::test::lookandfeel;
using namespace tembra::test::fxpictures;
using tembra::ui::FxResponseLight;

namespace
{
// The helpers draw one primitive on a small blank image, and the tests probe single pixels or
// compare whole images. Where a pixel cannot show a number clearly, the tests ask fxTraceStrokes
// and fxHazeLights for the widths, layers and counts derived from a light. withEnergy builds
// lights of a chosen energy, which lets the haze threshold be tested from both sides. A larger
// sheet at the end draws the haze, trace and flare together and compares them with a stored
// picture.
juce::Image flare(float intensity)
{
    auto image = blank(60, 60);
    juce::Graphics g(image);
    tembra::ui::fxFlare(g, { 30.0f, 30.0f }, 24.0f, juce::Colour(0xff66ccff), intensity);
    return image;
}

// A horizontal trace across a 200 x 40 area at y = 20, thickness 2.
juce::Image trace(const FxResponseLight& light, bool fill = false, bool empty = false)
{
    auto image = blank(200, 40);
    juce::Graphics g(image);
    juce::Path path;
    if (!empty)
    {
        path.startNewSubPath(10.0f, 20.0f);
        path.lineTo(190.0f, 20.0f);
    }
    tembra::ui::paintFxLightTrace(g, path, { 0.0f, 0.0f, 200.0f, 40.0f }, juce::Colour(0xff3060e0),
                                  juce::Colour(0xffe06030), light, 2.0f, fill);
    return image;
}

// With mix at 1, the energy is taken to be about 0.62 times the output, so the division gives a
// first guess. The loop then steps the output down one float at a time until the energy no longer
// exceeds e; without it, a case meant to sit on the threshold could round to just above it and
// light the flare.
FxResponseLight withEnergy(float e, int quality)
{
    FxResponseLight light;
    light.output = e / 0.62f;
    light.mix = 1.0f;
    light.quality = quality;
    // Exactly at or just under e, whatever the float rounding.
    while (tembra::ui::fxLightEnergy(light) > e)
        light.output = std::nextafter(light.output, 0.0f);
    return light;
}
} // namespace

TEST(FxFlare, IntensityAboveOneDrawsAsOneAndAtOrBelowZeroNotAtAll)
{
    EXPECT_TRUE(lf::sameImage(flare(7.5f), flare(1.0f)));
    EXPECT_FALSE(untouched(flare(1.0f)));
    // NaN belongs with the values that draw nothing, so the intensity check has to reject it along
    // with zero and negatives.
    for (float none : { 0.0f, -0.4f, std::numeric_limits<float>::quiet_NaN() })
        EXPECT_TRUE(untouched(flare(none))) << none;
    // The spot fades outwards: brighter in the middle than near its rim.
    const auto spot = flare(1.0f);
    // The centre is at 30 and the radius is 24: row 50 lies 20 pixels out, inside the spot, and
    // row 56 lies 26 pixels out, beyond it.
    EXPECT_GT(spot.getPixelAt(30, 30).getAlpha(), spot.getPixelAt(30, 50).getAlpha());
    EXPECT_EQ(spot.getPixelAt(30, 56).getAlpha(), 0) << "nothing beyond the radius";
}

TEST(FxLightTrace, NeutralLightGlowsAtThicknessPlusSevenAndTwoAndAHalf)
{
    const FxResponseLight neutral;
    const auto strokes = tembra::ui::fxTraceStrokes(neutral, 2.0f);
    EXPECT_FLOAT_EQ(strokes.glowWidth, 9.0f);
    EXPECT_FLOAT_EQ(strokes.mateWidth, 4.5f);
    EXPECT_FLOAT_EQ(strokes.coreWidth, 2.0f);
    EXPECT_FLOAT_EQ(strokes.highlightMix, 0.19f);

    // The wide glow reaches 4.5 pixels from the curve, the mate glow 2.25.
    const auto full = trace(neutral);
    // A stroke reaches half its width to either side, so the 9 pixel glow ends at 24.5 and still
    // touches row 24, but not row 26.
    EXPECT_GT(full.getPixelAt(100, 24).getAlpha(), 0);
    EXPECT_EQ(full.getPixelAt(100, 26).getAlpha(), 0);
    // Over the middle of the area the core is the colour 19 % towards white.
    lf::expectNear(full.getPixelAt(100, 20), juce::Colour(0xff3060e0).interpolatedWith(juce::Colours::white, 0.19f), 4);

    // Quality 1 leaves the widest stroke out.
    auto reduced = neutral;
    reduced.quality = 1;
    EXPECT_EQ(tembra::ui::fxTraceStrokes(reduced, 2.0f).glowWidth, 0.0f);
    const auto lean = trace(reduced);
    // Without the wide stroke, the 4.5 pixel mate glow ends at 22.25, which just touches row 22
    // and leaves row 24 empty.
    EXPECT_GT(lean.getPixelAt(100, 22).getAlpha(), 0);
    EXPECT_EQ(lean.getPixelAt(100, 24).getAlpha(), 0);

    // Energy widens the glow and lifts the highlight.
    const auto lit = tembra::ui::fxTraceStrokes(withEnergy(0.5f, 2), 2.0f);
    // Energy 0.5 adds 3 pixels to the neutral glow width of 9 and 0.15 to the neutral highlight of
    // 0.19.
    EXPECT_FLOAT_EQ(lit.glowWidth, 12.0f);
    EXPECT_FLOAT_EQ(lit.highlightMix, 0.34f);
}

TEST(FxLightTrace, FillReachesTheAreaBottomButNeverForAnEmptyPath)
{
    const FxResponseLight neutral;
    // An empty path has no curve from which a fill could be closed down to the bottom edge, so the
    // whole image must stay blank.
    EXPECT_TRUE(untouched(trace(neutral, true, true)));
    const auto filled = trace(neutral, true);
    // Row 30 is 10 pixels below the curve, well past the glow's reach of 4.5, so colour there can
    // come from the fill alone; the unfilled trace is the counter-check.
    EXPECT_GT(filled.getPixelAt(100, 30).getAlpha(), 0) << "under the curve";
    EXPECT_EQ(trace(neutral, false).getPixelAt(100, 30).getAlpha(), 0);
}

TEST(FxHaze, AnEmptyAreaDrawsNothing)
{
    const auto palette = skin();
    // Zero width, zero height and a negative width are tried with a lit light at quality 2, so it
    // is the area that stops the painting and not a lack of energy.
    for (auto area : { juce::Rectangle<float>(5.0f, 5.0f, 0.0f, 40.0f), juce::Rectangle<float>(5.0f, 5.0f, 40.0f, 0.0f),
                       juce::Rectangle<float>(5.0f, 5.0f, -3.0f, 40.0f) })
    {
        auto image = blank(60, 60);
        juce::Graphics g(image);
        tembra::ui::paintFxHaze(g, area, palette, juce::Colours::red, juce::Colours::blue, litLight(2), 0.5f, 0.5f);
        EXPECT_TRUE(untouched(image)) << area.toString();
    }
}

TEST(FxHaze, FlareAndMotesOnlyAboveTheEnergyThreshold)
{
    struct Case
    {
        float energy;
        int quality;
        int layers;
        bool flare;
        int motes;
    };
    // The threshold is exclusive: 0.012 gives no flare and 0.02 does. Quality does not act as a
    // simple scale, since quality 1 drops to three layers while 0 and 2 both keep five, and the
    // motes appear at quality 2.
    const Case cases[] = {
        { 0.012f, 2, 5, false, 0 }, // at the threshold: neither
        { 0.0f, 2, 5, false, 0 },   { 0.02f, 2, 5, true, 12 },
        { 0.02f, 1, 3, true, 0 }, // reduced quality: three layers, no motes
        { 0.02f, 0, 5, true, 0 },
    };
    for (const auto& c : cases)
    {
        const auto light = withEnergy(c.energy, c.quality);
        // withEnergy promises at most the wanted energy; this check makes sure it did not end
        // noticeably below, which would make the threshold rows meaningless.
        ASSERT_GT(tembra::ui::fxLightEnergy(light), c.energy - 1.0e-6f);
        const auto lights = tembra::ui::fxHazeLights(light);
        EXPECT_EQ(lights.layers, c.layers) << c.energy << " q" << c.quality;
        EXPECT_EQ(lights.flareIntensity > 0.0f, c.flare) << c.energy << " q" << c.quality;
        EXPECT_EQ(lights.motes, c.motes) << c.energy << " q" << c.quality;
    }
}

TEST(FxHaze, LeavesTheGraphicsStateAsItFoundIt)
{
    const auto palette = skin();
    // The callback paints a lit haze at quality 2 with flare and motes, so a clip, transform or
    // similar setting left behind by those steps would be noticed.
    expectStateKept([&](juce::Graphics& g) {
        tembra::ui::paintFxHaze(g, { 0.0f, 0.0f, 240.0f, 120.0f }, palette, juce::Colours::orange, juce::Colours::cyan,
                                litLight(2), 0.7f, 0.4f);
    });
}

TEST(FxLightPicture, PrimitivesSheetMatchesTheReviewedPicture)
{
    // The font scope lives until the end of the test, so it covers the drawing as well as the
    // comparison.
    lf::PinnedFontScope fonts;
    const auto palette = skin();
    auto image = blank(720, 300);
    juce::Graphics g(image);
    g.fillAll(palette.background);
    const auto ink = tembra::ui::fxLightInk(palette.roleAccent4);
    const auto second = tembra::ui::fxLightInk(palette.roleAccent1);
    const FxResponseLight neutral;
    const FxResponseLight lights[] = { neutral, litLight(1), litLight(2) };
    for (int q = 0; q < 3; ++q)
    {
        // The columns are 235 pixels apart and 225 wide, so the last one ends at 705, inside the
        // 720 pixel sheet.
        const juce::Rectangle<float> cell { 10.0f + 235.0f * static_cast<float>(q), 10.0f, 225.0f, 130.0f };
        tembra::ui::paintFxHaze(g, cell, palette, ink, second, lights[q], 0.3f + 0.3f * static_cast<float>(q), 0.4f);
        juce::Path wave;
        for (int i = 0; i <= 60; ++i)
        {
            const float u = static_cast<float>(i) / 60.0f;
            // The sine swings by up to 40 pixels and decays along the cell, so it stays within the
            // 65 pixels on either side of the centre line.
            const juce::Point<float> p { cell.getX() + u * cell.getWidth(),
                                         cell.getCentreY() - 40.0f * std::sin(6.0f * u) * std::exp(-1.5f * u) };
            if (i == 0)
                wave.startNewSubPath(p);
            else
                wave.lineTo(p);
        }
        // The middle column leaves the fill out, so the one sheet shows filled and unfilled
        // traces.
        tembra::ui::paintFxLightTrace(g, wave, cell, ink, second, lights[q], 1.8f, q != 1);
        // The radii are 20, 35 and 50 around row 220, so even the largest spot stays between rows
        // 170 and 270, clear of the cells that end at row 140. The intensity climbs from 0.3
        // through 0.65 to 1.
        tembra::ui::fxFlare(g, { cell.getCentreX(), 220.0f }, 20.0f + 15.0f * static_cast<float>(q), ink,
                            0.3f + 0.35f * static_cast<float>(q));
    }
    lf::expectMatchesGolden(image, "fx_light_primitives");
}
