// The Vuzov Ozoz frame: silent oscillators leave exactly the built-in
// ridges, the glow target stays empty without the glow flag, the terrain
// form reads the bands, and a frame is fully determined by its inputs.
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/home/dreamwave/DreamWaveRenderer.h"
#include "ui/home/artwork/MistSoftening.h"

#include <gtest/gtest.h>

#include <cmath>

using tembra::ui::DreamWaveGeometry;
using tembra::ui::dreamwave::DreamWaveInputs;
using tembra::ui::dreamwave::renderDreamWave;

namespace
{
// Both sizes divide by four, so the glow target in Targets is exactly 120 by 60 and its scale
// exactly 0.25 on both axes.
constexpr int waveWidth = 480, waveHeight = 240;

// Two linear pieces that meet at p = 0.5, where the second one starts at pure middle. For example,
// p = 0.25 is half way from left to middle.
juce::Colour testRamp(float p)
{
    const juce::Colour left { 0xff2ad4ff }, middle { 0xff56f0b0 }, right { 0xffff7a3c };
    return p < 0.5f ? left.interpolatedWith(middle, 2.0f * p) : middle.interpolatedWith(right, 2.0f * p - 1.0f);
}

// The divisor is a literal 256, so the table holds exactly the given number of sine cycles only
// while cycleLength is 256.
DreamWaveGeometry::Source harmonicSource(int harmonic, float amplitude)
{
    std::array<float, DreamWaveGeometry::cycleLength> s {};
    for (int l = 0; l < DreamWaveGeometry::cycleLength; ++l)
        s[static_cast<std::size_t>(l)] = amplitude * std::sin(6.2831855f * static_cast<float>(harmonic * l) / 256.0f);
    return DreamWaveGeometry::analyse(s);
}

// Four sources with different harmonics and amplitudes. The terrain form and the bands stay at
// their defaults, so a test that needs them sets them on the returned copy.
DreamWaveInputs playing(int quality, bool glow)
{
    DreamWaveInputs in;
    in.visualQuality = quality;
    in.glow = glow;
    in.flow = 0.4f;
    in.vectorColour = testRamp;
    in.sources = { harmonicSource(1, 0.8f), harmonicSource(2, 0.5f), harmonicSource(3, 0.3f), harmonicSource(5, 0.6f) };
    return in;
}

// A pair of cleared software images. render() does not clear them again, so a test that counts or
// compares pixels takes a new pair for each frame.
struct Targets
{
    juce::Image lines { juce::Image::ARGB, waveWidth, waveHeight, true, juce::SoftwareImageType() };
    juce::Image glow { juce::Image::ARGB, waveWidth / 4, waveHeight / 4, true, juce::SoftwareImageType() };

    // The renderer gets one coordinate space for both layers. The transform maps the point (480,
    // 240) to (120, 60) on the quarter-size glow image. Both contexts end with this call, before a
    // test reads pixels.
    void render(const DreamWaveInputs& inputs, std::vector<float>& geometry)
    {
        juce::Graphics l(lines), g(glow);
        g.addTransform(juce::AffineTransform::scale(static_cast<float>(glow.getWidth()) / waveWidth,
                                                    static_cast<float>(glow.getHeight()) / waveHeight));
        renderDreamWave(l, g, waveWidth, waveHeight, inputs, geometry);
    }
};

// A pixel counts as lit from the smallest alpha above 0, so a result of 0 means that the image is
// fully transparent.
int litPixels(const juce::Image& image)
{
    int lit = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            lit += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
    return lit;
}
} // namespace

TEST(DreamWaveRenderer, SilentOscillatorsAndNoFlowDrawExactlyTheCachedRidges)
{
    DreamWaveInputs in;
    in.vectorColour = testRamp;
    std::vector<float> geometry;
    int rowsSeen = 0;
    // The probe reads geometry while the frame is still being drawn, so the renderer must have
    // filled the buffer before it reports a row. The ASSERT leaves only this call of the lambda;
    // later rows are still checked.
    in.rowProbe = [&](int row, const std::array<float, DreamWaveGeometry::columns>& values) {
        ++rowsSeen;
        for (int k = 0; k < DreamWaveGeometry::columns; ++k)
            ASSERT_EQ(values[static_cast<std::size_t>(k)],
                      DreamWaveGeometry::softLimit(geometry[static_cast<std::size_t>(row * DreamWaveGeometry::columns + k)]))
                << row << " " << k;
    };
    Targets targets;
    targets.render(in, geometry);
    EXPECT_EQ(rowsSeen, 64);
    // The ridges are stored row after row, 240 columns each, which is the layout the probe's index
    // relies on.
    EXPECT_EQ(geometry.size(), 64u * 240u);
}

TEST(DreamWaveRenderer, WithoutTheGlowFlagNothingReachesTheGlowTarget)
{
    std::vector<float> geometry;
    Targets off;
    off.render(playing(4, false), geometry);
    EXPECT_EQ(litPixels(off.glow), 0);
    EXPECT_GT(litPixels(off.lines), 1000);

    Targets on;
    on.render(playing(4, true), geometry);
    EXPECT_GT(litPixels(on.glow), 100);

    auto terrain = playing(2, true); // the terrain form has no glow layer
    terrain.terrainDriven = true;
    Targets terrainTargets;
    // The buffer still holds the ridges of the two frames before, so the size below must be that
    // of this frame: 40 rows of 240 columns.
    terrainTargets.render(terrain, geometry);
    EXPECT_EQ(litPixels(terrainTargets.glow), 0);
    EXPECT_EQ(geometry.size(), 40u * 240u);
}

TEST(DreamWaveRenderer, TheTerrainFormLiftsTheRidgesWithTheBands)
{
    auto in = playing(2, false);
    in.terrainDriven = true;
    std::vector<float> geometry;
    std::vector<float> flat, lifted;
    // Quality 2 gives 40 rows, so row 20 exists and lies in the middle of the terrain.
    in.rowProbe = [&](int row, const std::array<float, DreamWaveGeometry::columns>& values) {
        if (row == 20)
            flat.assign(values.begin(), values.end());
    };
    Targets a;
    a.render(in, geometry); // no bands: oscillators ignored, only the ridges
    for (int k = 0; k < DreamWaveGeometry::columns; ++k)
        EXPECT_EQ(flat[static_cast<std::size_t>(k)], DreamWaveGeometry::softLimit(geometry[static_cast<std::size_t>(20 * 240 + k)]));

    // Only the bands change between the two frames, so a higher row can come from nothing else.
    // The probe is replaced to keep the first frame's row for the comparison at the middle column,
    // 120.
    in.bands.fill(0.5f);
    in.rowProbe = [&](int row, const std::array<float, DreamWaveGeometry::columns>& values) {
        if (row == 20)
            lifted.assign(values.begin(), values.end());
    };
    Targets b;
    b.render(in, geometry);
    EXPECT_GT(lifted[120], flat[120] + 0.05f);
}

TEST(DreamWaveRenderer, IdenticalInputsGiveIdenticalPixels)
{
    // Separate buffers and targets, so neither frame can pick up anything the other one left
    // behind.
    std::vector<float> g1, g2;
    Targets first, second;
    first.render(playing(2, true), g1);
    second.render(playing(2, true), g2);
    EXPECT_TRUE(tembra::test::lookandfeel::sameImage(first.lines, second.lines));
    EXPECT_TRUE(tembra::test::lookandfeel::sameImage(first.glow, second.glow));
}

TEST(DreamWaveRenderer, FramesAtEachTierMatchTheirPictures)
{
    for (int quality : { 1, 2, 4 })
    {
        std::vector<float> geometry;
        Targets targets;
        targets.render(playing(quality, true), geometry);
        juce::Image picture(juce::Image::ARGB, waveWidth, waveHeight, true, juce::SoftwareImageType());
        {
            // Composed from back to front: background, the softened glow stretched from quarter
            // size to the full picture, then the sharp lines. The inner scope ends the drawing
            // context before the picture is compared.
            juce::Graphics g(picture);
            g.fillAll(juce::Colour(0xff0b0d14));
            g.drawImage(tembra::ui::artwork::softenMist(targets.glow), picture.getBounds().toFloat());
            g.drawImageAt(targets.lines, 0, 0);
        }
        tembra::test::lookandfeel::expectMatchesGolden(picture, "dream_wave_quality_" + juce::String(quality));
    }
}
