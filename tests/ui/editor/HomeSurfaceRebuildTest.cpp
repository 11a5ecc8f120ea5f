// The Ruvoro Vovo's surface picture as the real editor rebuilds it: image
// scale and mist per style and visual quality, image reuse, the Vuzov Ozoz
// row tiers and flow, the captured vector position, determinism, and the two
// styles as pictures.
#include "tests/ui/editor/HomePictureFixture.h"

#include "ui/home/vector/VectorDisplayPainter.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::HomePictureFixture;

namespace
{
// Scans row by row and stops at the first pixel whose alpha is above 0, so a fully transparent
// image gives false. Colour plays no part.
bool anyVisiblePixel(const juce::Image& image)
{
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (data.getPixelColour(x, y).getAlpha() > 0)
                return true;
    return false;
}

class HomeSurfaceRebuild : public HomePictureFixture
{
protected:
    void SetUp() override
    {
        HomePictureFixture::SetUp();
        // The stored vector position shown as it is, without a factory map.
        set("sceneFactoryMap", 0);
        set("sceneCustomEnabled", 0);
        set("sceneLayered", 0);
        set("sceneOwnXY", 0);
        set("homeSceneBank", 0);
        uiState().removeProperty("uiSceneEditorBank", nullptr);
        home().selectVectorDisplay(3); // the Surface view
    }
    juce::Rectangle<int> vectorArea() { return Tembra3Dashboard::rect(home().sectionBoxes()[4]); }
    juce::Image paintVector() { return home().createComponentSnapshot(vectorArea(), true, 1.0f); }
    // Sets the three options, then ticks the page after 16 ms. The 1000 ms jump passes the longest
    // rebuild throttle (200 ms), so the paint that follows is free to rebuild and tests can read
    // cache() straight after. The painted picture itself is dropped.
    void show(int style, int quality, int atmosphere)
    {
        auto& options = processor->getProjectOptions();
        options.setUiVectorSurfaceStyle(style);
        options.setUiVisualQuality(quality);
        options.setUiVectorAtmosphere(atmosphere);
        clock.advance(16.0);
        home().timerCallback();
        clock.advance(1000.0);
        (void) paintVector();
    }
    const tembra::ui::home::SurfaceCache& cache() { return home().getSurfaceCache(); }
};
} // namespace

TEST_F(HomeSurfaceRebuild, ScaleAndMistFollowTheStyleQualityAndMistBit)
{
    struct Case
    {
        int style, quality, atmosphere;
        int scale;
        bool mist;
    };
    // Style 1 stays at scale 1, while style 0 uses 2 up to quality 2 and drops to 1 at quality 3.
    // Atmosphere 7 and 6 differ in the lowest bit alone, which switches the mist; quality 0 turns
    // the mist off even with that bit set.
    const Case cases[] = {
        { 1, 2, 7, 1, true },  { 1, 4, 7, 1, true },  { 1, 1, 7, 1, true },  { 0, 2, 7, 2, true },
        { 0, 1, 7, 2, true },  { 0, 3, 7, 1, true },  { 0, 2, 6, 2, false }, { 1, 2, 6, 1, false },
        { 0, 0, 7, 2, false }, { 1, 0, 7, 1, false },
    };
    const auto G = home().vectorGraphBounds();
    for (const auto& c : cases)
    {
        SCOPED_TRACE("style " + std::to_string(c.style) + " quality " + std::to_string(c.quality) + " atmosphere "
                     + std::to_string(c.atmosphere));
        show(c.style, c.quality, c.atmosphere);
        ASSERT_TRUE(cache().surfaceImage.isValid());
        EXPECT_EQ(cache().surfaceImage.getWidth(), c.scale * G.getWidth());
        EXPECT_EQ(cache().surfaceImage.getHeight(), c.scale * G.getHeight());
        EXPECT_EQ(cache().surfaceStyleBuilt, c.style == 1);
        EXPECT_EQ(cache().mistGlow, c.mist);
        EXPECT_EQ(cache().softMistImage.isValid(), c.mist);
        if (c.mist)
        {
            // The mist is a quarter of the graph in integer division, whatever the surface scale:
            // a graph 403 wide gives a mist 100 wide beside a scale 2 surface of 806.
            EXPECT_EQ(cache().softMistImage.getWidth(), G.getWidth() / 4);
            EXPECT_EQ(cache().softMistImage.getHeight(), G.getHeight() / 4);
            EXPECT_TRUE(anyVisiblePixel(cache().softMistImage)) << "the mist glows";
        }
        EXPECT_TRUE(anyVisiblePixel(cache().surfaceImage)) << "the surface draws";
    }
}

TEST_F(HomeSurfaceRebuild, TheVuzovOzozKeepsItsGeometryWhileTheRowCountHoldsAndRecordsItsFlow)
{
    const auto G = home().vectorGraphBounds();
    // The geometry holds 240 entries per row: 64 rows make 15360, 44 make 10560 and 28 make 6720.
    // More quality does not mean more rows, as quality 2 has the most.
    for (const auto& [quality, rows] : { std::pair { 2, 64 }, std::pair { 3, 44 }, std::pair { 1, 28 } })
    {
        show(1, quality, 7);
        home().rebuildSurface(G.getWidth(), G.getHeight()); // a quality change alone does not force one
        EXPECT_EQ(home().getDreamGeometry().size(), static_cast<size_t>(rows * 240)) << "quality " << quality;
    }
    // Taken after the last pass, so at 28 rows. An unchanged address after the next rebuild shows
    // that the storage was not replaced.
    const float* cells = home().getDreamGeometry().data();
    home().rebuildSurface(G.getWidth(), G.getHeight());
    EXPECT_EQ(home().getDreamGeometry().data(), cells) << "the same row count leaves the cache alone";
    EXPECT_EQ(cache().lastDreamFlow, home().dreamFlow());

    // Without live telemetry the picture follows the stored vector position.
    set("vectorX", 25.0f);
    set("vectorY", 80.0f);
    // The parameters are percentages and the cached position runs from 0 to 1, so 25 and 80 must
    // come back as 0.25 and 0.8.
    home().rebuildSurface(G.getWidth(), G.getHeight());
    EXPECT_FLOAT_EQ(cache().surfaceVectorPosition.x, 0.25f);
    EXPECT_FLOAT_EQ(cache().surfaceVectorPosition.y, 0.8f);
}

TEST_F(HomeSurfaceRebuild, ARebuildAtTheSameSizeReusesTheImageAndRepeatsItsPixels)
{
    const auto G = home().vectorGraphBounds();
    for (const int style : { 0, 1 })
    {
        show(style, 2, 7);
        // A juce::Image is a shared handle, so a plain assignment would follow the pixels the
        // rebuild writes and the comparison would prove nothing. createCopy keeps the old pixels
        // apart.
        const auto first = cache().surfaceImage.createCopy();
        const auto firstMist = cache().softMistImage.createCopy();
        const auto* pixels = cache().surfaceImage.getPixelData();
        const auto built = cache().surfaceBuildCount;
        // Calling the rebuild directly skips the caching rule, so the counter must rise by one
        // although no input changed.
        home().rebuildSurface(G.getWidth(), G.getHeight());
        EXPECT_EQ(cache().surfaceBuildCount, built + 1);
        EXPECT_EQ(cache().surfaceImage.getPixelData(), pixels) << "style " << style << ": reused";
        EXPECT_TRUE(lf::sameImage(cache().surfaceImage, first)) << "style " << style;
        EXPECT_TRUE(lf::sameImage(cache().softMistImage, firstMist)) << "style " << style;
    }
}

TEST_F(HomeSurfaceRebuild, BothStylesAsPictures)
{
    show(0, 2, 7);
    lf::expectMatchesGolden(paintVector(), "home_surface_mesh");
    show(1, 2, 7);
    lf::expectMatchesGolden(paintVector(), "home_surface_vuzov_ozoz");
}
