// VIZER: tiers and flags, nested rings, the bar body threshold, the Live
// Wave Terrain redraw rule, and a picture of every mode.
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/home/dreamwave/DreamWaveRenderer.h"
#include "ui/home/vizer/ColourOrgan.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lf = tembra::test::lookandfeel;
using namespace tembra::ui::vizer;

namespace
{
constexpr int organWidth = 480, organHeight = 300;

// Builds a complete set of inputs with fixed clocks and signals, so two calls with the same mode
// and quality give the same picture. Tests change single fields afterwards.
ColourOrganInputs playing(int mode, int quality)
{
    static const std::array<juce::String, 7> texts { "Colour organ", "Waveform", "Energy rings", "Energy bars", "Spectral mist", "Prism Rain",
                                                     "Live Wave Terrain" };
    ColourOrganInputs in;
    in.modeId = mode;
    // Mode ids start at 1 and the array at 0. The clamp keeps an id outside 1 to 7 from reading
    // past the ends.
    in.modeText = texts[static_cast<std::size_t>(std::clamp(mode, 1, 7) - 1)];
    in.visualQuality = quality;
    in.energy = 0.7f;
    in.clock = 12.5;
    in.prismClock = 86400.0 + 8.25;
    in.atmosphereBits = 7;
    in.bands = { 0.8f, 0.45f, 0.25f };
    in.peaks = { 0.9f, 0.6f, 0.4f };
    in.onsetImpulse = 0.35f;
    in.texture = 0.4f;
    in.brightness = 0.6f;
    in.telemetryLive = true;
    in.outputPeak = 0.5f;
    for (int k = 0; k < 128; ++k)
        in.scope[static_cast<std::size_t>(k)] = 0.5f * std::sin(0.147f * static_cast<float>(k)) * std::sin(0.031f * static_cast<float>(k) + 0.4f);
    // The six stored waves are shifted by half a radian from one to the next, so they stay
    // distinguishable when drawn over each other.
    for (int n = 0; n < 6; ++n)
    {
        for (int k = 0; k < 128; ++k)
            in.scopeHistory[static_cast<std::size_t>(n)][static_cast<std::size_t>(k)] =
                0.4f * std::sin(0.1f * static_cast<float>(k) + 0.5f * static_cast<float>(n));
        in.scopePeaks[static_cast<std::size_t>(n)] = 0.4f;
    }
    in.scopeHistoryNext = 2;
    in.background = juce::Colour(0xff0b0d14);
    in.textSecondary = juce::Colour(0xff9aa4b8);
    return in;
}

// Owns what the renderer keeps between frames. refs() hands out references to these members, so
// the object has to outlive the paint that uses them. The very early lastBuild makes the first
// terrain build due at any clock value.
struct Caches
{
    juce::Image mist, atlas, terrain;
    double lastBuild = -1.0e9;
    bool dirty = true;
    ColourOrganCaches refs() { return { mist, atlas, terrain, lastBuild, dirty }; }
};

juce::Image paint(const ColourOrganInputs& in, Caches& caches, const LiveTerrainRedraw& terrain = {})
{
    juce::Image image(juce::Image::ARGB, organWidth, organHeight, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    renderColourOrgan(g, image.getBounds(), in, caches.refs(), terrain);
    return image;
}

// Counts clearly different pixels inside the area; a colour distance up to 3 is treated as
// rounding.
int differingPixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += lf::colourDistance(a.getPixelAt(x, y), b.getPixelAt(x, y)) > 3 ? 1 : 0;
    return count;
}
} // namespace

// Ids outside the range fall to the nearest mode, 0 to the first and 9 to the last. Quality then
// limits what the bits ask for: with 7 set, quality 1 keeps the trail but no halos or history, and
// quality 2 allows both and a depth of 5.
TEST(ColourOrgan, FlagsAndTiersFollowTheQuality)
{
    EXPECT_EQ(modeFromId(0), VizerMode::colourOrgan);
    EXPECT_EQ(modeFromId(9), VizerMode::liveWaveTerrain);
    const auto off = flagsFor(0, 7);
    EXPECT_FALSE(off.halos);
    EXPECT_FALSE(off.trail);
    const auto eco = flagsFor(1, 7);
    EXPECT_FALSE(eco.halos);
    EXPECT_TRUE(eco.trail);
    EXPECT_EQ(eco.historyDepth, 0);
    EXPECT_TRUE(flagsFor(2, 7).halos);
    EXPECT_EQ(flagsFor(2, 7).historyDepth, 5);

    auto waveform = playing(2, 1);
    EXPECT_EQ(waveformTraces(waveform), 1); // TRAIL at quality 1: no history
    waveform.visualQuality = 2;
    // One current trace plus five from the history. Bits 3 lack the bit of value 4, and the
    // history goes with it.
    EXPECT_EQ(waveformTraces(waveform), 6);
    waveform.atmosphereBits = 3;
    EXPECT_EQ(waveformTraces(waveform), 1);

    EXPECT_FLOAT_EQ(ringFactor(0), 0.12f);
    EXPECT_FLOAT_EQ(ringFactor(2), 0.27f);
}

TEST(ColourOrgan, ABandAtExactly0002DrawsNoBarBody)
{
    lf::PinnedFontScope fonts;
    Caches caches;
    auto in = playing(4, 2);
    // With the extra effects off and the peaks unchanged, the three paints differ in the low band
    // alone.
    in.atmosphereBits = 0;
    in.bands = { 0.0f, 0.0f, 0.0f };
    const auto empty = paint(in, caches);
    in.bands[0] = 0.002f;
    const auto threshold = paint(in, caches);
    in.bands[0] = 0.05f;
    const auto filled = paint(in, caches);
    // The low bar: x 58 to 128; its bottom at y 222 (track 60 + 162), 5 % of it filled from 214.
    const juce::Rectangle<int> barFoot { 60, 215, 66, 6 };
    EXPECT_EQ(differingPixels(empty, threshold, barFoot), 0);
    EXPECT_GT(differingPixels(empty, filled, barFoot), 100);
}

// At 30 Hz a rebuild is allowed after 33.3 ms. The request at 1020 is too early but stays pending,
// so 1034 draws without dirty being set again. A cached image of the wrong size skips the wait: it
// is replaced at 1035, 1 ms after the last build.
TEST(ColourOrgan, TheLiveWaveTerrainRedrawsOnResizeOrWhenDirtyAtTheRefreshRate)
{
    Caches caches;
    int draws = 0;
    LiveTerrainRedraw terrain;
    terrain.refreshHz = 30;
    terrain.draw = [&draws](juce::Graphics& g, int, int) {
        ++draws;
        g.fillAll(juce::Colours::red);
    };
    const auto in = playing(7, 2);
    terrain.nowMs = 1000.0;
    paint(in, caches, terrain);
    EXPECT_EQ(draws, 1); // a new size
    EXPECT_FALSE(caches.dirty);
    terrain.nowMs = 1001.0;
    paint(in, caches, terrain);
    EXPECT_EQ(draws, 1); // still, not dirty
    caches.dirty = true;
    terrain.nowMs = 1020.0;
    paint(in, caches, terrain);
    EXPECT_EQ(draws, 1); // dirty, but within 1000 / 30 ms
    terrain.nowMs = 1034.0;
    paint(in, caches, terrain);
    EXPECT_EQ(draws, 2);
    caches.terrain = juce::Image(juce::Image::ARGB, 10, 10, true); // another area size
    terrain.nowMs = 1035.0;
    paint(in, caches, terrain);
    EXPECT_EQ(draws, 3);
    EXPECT_EQ(caches.terrain.getWidth(), organWidth);
}

TEST(ColourOrgan, PicturesOfEveryMode)
{
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    for (int mode = 1; mode <= 7; ++mode)
    {
        // Fresh caches per mode keep one picture from depending on the modes before it, and an
        // empty terrain image makes mode 7 build at once.
        Caches caches;
        std::vector<float> geometry;
        LiveTerrainRedraw terrain;
        // The callback keeps references to geometry, which is why that buffer is declared outside
        // it and lives until the paint is done.
        terrain.draw = [&geometry](juce::Graphics& g, int w, int h) {
            tembra::ui::dreamwave::DreamWaveInputs dream;
            dream.visualQuality = 2;
            dream.terrainDriven = true;
            dream.vectorColour = [](float p) { return juce::Colour(0xff2ad4ff).interpolatedWith(juce::Colour(0xffff7a3c), p); };
            for (std::size_t b = 0; b < dream.bands.size(); ++b)
                dream.bands[b] = 0.35f + 0.3f * std::sin(0.6f * static_cast<float>(b));
            tembra::ui::dreamwave::renderDreamWave(g, g, w, h, dream, geometry);
        };
        lf::expectMatchesGolden(paint(playing(mode, 2), caches, terrain), "vizer_mode_" + juce::String(mode));
    }
    Caches caches;
    lf::expectMatchesGolden(paint(playing(1, 0), caches), "vizer_visuals_off");
}
