// The per-thread panel image cache: which transforms it caches, hits that
// blit without painting, least-recently-used eviction by count and by bytes,
// the single-image size limit, the bypass, and one cache per thread. Panel
// surfaces drawn from the cache match the direct drawing.
#include "ui/foundation/PanelImageCache.h"
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/macframe/Recorder.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <thread>

namespace lf = tembra::test::lookandfeel;
using tembra::ui::PanelImageCache;

namespace
{
// Draws into a picture whose context carries a pixel scale, counting how
// often the cache asks for the surface to be painted.
struct ScaledCanvas
{
    explicit ScaledCanvas(float scale, int size = 64)
        : image(juce::Image::ARGB, size, size, true)
        , g(image)
    {
        g.addTransform(juce::AffineTransform::scale(scale));
    }

    // Passes on the cache's answer: true when the surface has been drawn, false when the cache
    // declined it and the caller would have to paint it. A refusal runs no painter, so paints
    // stays unchanged.
    bool draw(juce::Rectangle<float> rect, const juce::String& key)
    {
        return PanelImageCache::draw(g, rect, key,
            [this, rect](juce::Graphics& target)
            {
                ++paints;
                target.setColour(juce::Colours::orange);
                target.fillRect(rect);
            });
    }

    // Declared before g, which draws into it: members are initialised in the order of declaration,
    // so swapping them would hand g an image not yet built.
    juce::Image image;
    juce::Graphics g;
    int paints = 0;
};

// Empties this thread's cache on entry and on exit, so that tests which count entries don't see
// each other's images, even when an ASSERT returns early.
struct FreshCache
{
    FreshCache() { PanelImageCache::clear(); }
    ~FreshCache() { PanelImageCache::clear(); }
};
} // namespace

TEST(PanelImageCache, CachesAtScalesFromAQuarterToFourOnAnAxisAlignedEvenTransform)
{
    struct Row
    {
        juce::AffineTransform transform;
        bool cached;
    };
    using T = juce::AffineTransform;
    // Scales 0.25 and 4 are accepted and 0.2 and 5 are not; unequal scales, a rotation and a
    // mirroring are refused too. A translation by part of a pixel is accepted.
    const Row rows[] = { { T::scale(1.0f), true }, { T::scale(1.5f), true }, { T::scale(2.0f), true },
        { T::scale(0.83f), true }, { T::scale(1.37f).translated(0.4f, 0.7f), true }, { T::scale(3.0f), true },
        { T::scale(4.0f), true }, { T::scale(0.25f), true }, { T::scale(0.2f), false }, { T::scale(5.0f), false },
        { T::scale(1.2f, 1.3f), false }, { T::rotation(0.3f).scaled(1.5f), false }, { T::scale(-1.0f, 1.0f), false } };
    for (const auto& row : rows)
    {
        const FreshCache fresh;
        ScaledCanvas canvas(1.0f);
        canvas.g.addTransform(row.transform);
        const juce::Rectangle<float> rect(2.5f, 3.0f, 20.0f, 12.0f);
        const auto name = juce::String(row.transform.mat00) + " " + juce::String(row.transform.mat01) + " "
            + juce::String(row.transform.mat11);
        EXPECT_EQ(canvas.draw(rect, "surface"), row.cached) << name;
        EXPECT_EQ(canvas.draw(rect, "surface"), row.cached) << name;
        EXPECT_EQ(canvas.paints, row.cached ? 1 : 0) << "the second paint of a cached surface is a blit, at " << name;
        EXPECT_EQ(PanelImageCache::entryCount(), row.cached ? 1 : 0) << name;
    }
}

// Compares a direct paint with a blit at the same place; a paint in between fills the cache. The
// direct one doesn't touch the cache because it is bypassed, so the entry count rises by one for
// each row.
TEST(PanelImageCache, AtTheFitScaleACachedCardHasTheDirectPaintsPixelsWhereverItFalls)
{
    const FreshCache fresh;
    Tembra3LookAndFeel lnf;
    const auto& palette = lnf.getPalette();
    const juce::Rectangle<float> rect(6.5f, 4.5f, 60.0f, 44.0f);
    enum class Art
    {
        surface,
        card
    };
    struct Row
    {
        float scale;
        juce::Point<int> component; // where the card's component sits under the scale
        Art art;
    };
    const Row rows[] = { { 0.83f, { 0, 0 }, Art::surface }, { 0.83f, { 7, 3 }, Art::surface },
        { 0.83f, { 7, 3 }, Art::card }, { 1.37f, { 0, 0 }, Art::card }, { 1.37f, { 5, 11 }, Art::surface },
        { 1.37f, { 5, 11 }, Art::card }, { 2.0f, { 3, 1 }, Art::card } };
    for (const auto& row : rows)
    {
        const auto paint = [&](bool bypass)
        {
            juce::Image image(juce::Image::ARGB, 140, 110, true);
            juce::Graphics g(image);
            g.fillAll(palette.background); // compared opaque: faint edge pixels round differently
            g.setOrigin({ 3, 2 }); // the window's content inside its frame
            g.addTransform(juce::AffineTransform::scale(row.scale));
            // Set after the scale, so a component at (7, 3) under 0.83 sits 5.81 and 2.49 device
            // pixels further on. The fractions differ from those at (0, 0), which is why the same
            // surface needs another image.
            g.setOrigin(row.component);
            // The optional keeps the bypass alive until the lambda returns; a bypass made inside
            // an if block would end before the drawing.
            const std::optional<PanelImageCache::ScopedBypass> direct
                = bypass ? std::make_optional<PanelImageCache::ScopedBypass>() : std::nullopt;
            if (row.art == Art::card)
                tembra::ui::module::panel(g, rect, palette, palette.roleAccent2, true, true);
            else
                tembra::ui::style::panelSurface(g, rect, palette, palette.roleAccent1, false, true);
            return image;
        };
        const int before = PanelImageCache::entryCount();
        const auto reference = paint(true);
        paint(false);
        const int after = PanelImageCache::entryCount();
        const auto blitted = paint(false);
        // The cache is not cleared between rows, so this counts against the number before; seven
        // rows stay well below the 48 entries at which eviction starts.
        EXPECT_EQ(after, before + 1) << "a new scale or sub-pixel origin is a new image";
        EXPECT_EQ(PanelImageCache::entryCount(), after) << "the repeat is a blit";
        int worst = 0;
        for (int y = 0; y < reference.getHeight(); ++y)
            for (int x = 0; x < reference.getWidth(); ++x)
                worst = std::max(worst, lf::colourDistance(reference.getPixelAt(x, y), blitted.getPixelAt(x, y)));
        const auto name = juce::String(row.scale) + " at " + row.component.toString() + " "
            + (row.art == Art::card ? "card" : "surface");
        EXPECT_LE(worst, 3) << name << ": a card off its sub-pixel origin differs at its outlines";
    }
}

TEST(PanelImageCache, OneImageServesTheSurfaceMovedByWholeDevicePixels)
{
    const FreshCache fresh;
    Tembra3LookAndFeel lnf;
    const auto& palette = lnf.getPalette();
    // Both origins put the card's corner at a half pixel, (74.5, 45.5) and (4.5, 5.5), so the
    // image's sub-pixel position is the same and one entry serves both.
    const juce::Rectangle<float> rect(374.5f, 645.5f, 60.0f, 44.0f);
    // The page, then a snapshot of the card's part of it.
    for (const auto origin : { juce::Point<int>(-300, -600), juce::Point<int>(-370, -640) })
    {
        const auto paint = [&](bool bypass)
        {
            juce::Image image(juce::Image::ARGB, 140, 110, true);
            juce::Graphics g(image);
            g.fillAll(palette.background);
            g.setOrigin(origin);
            const std::optional<PanelImageCache::ScopedBypass> direct
                = bypass ? std::make_optional<PanelImageCache::ScopedBypass>() : std::nullopt;
            tembra::ui::style::panelSurface(g, rect, palette, palette.roleAccent1, false, true);
            return image;
        };
        const auto reference = paint(true);
        // In the first pass this renders the image; in the second it must reuse that image, so the
        // comparison then tests a copy placed 70 pixels further left and 40 further up.
        const auto blitted = paint(false);
        EXPECT_EQ(PanelImageCache::entryCount(), 1);
        int worst = 0;
        for (int y = 0; y < reference.getHeight(); ++y)
            for (int x = 0; x < reference.getWidth(); ++x)
                worst = std::max(worst, lf::colourDistance(reference.getPixelAt(x, y), blitted.getPixelAt(x, y)));
        EXPECT_LE(worst, 3) << "drawn at " << origin.toString();
    }
}

TEST(PanelImageCache, ASurfaceFromTheCacheLooksLikeTheDirectDrawing)
{
    const FreshCache fresh;
    Tembra3LookAndFeel lnf;
    const auto& palette = lnf.getPalette();
    for (const bool headerStrip : { false, true })
    {
        const juce::Rectangle<float> rect(6.5f, 4.5f, 60.0f, 44.0f);
        const auto paint = [&](bool bypass)
        {
            juce::Image image(juce::Image::ARGB, 160, 130, true);
            juce::Graphics g(image);
            g.addTransform(juce::AffineTransform::scale(2.0f));
            const std::optional<PanelImageCache::ScopedBypass> direct
                = bypass ? std::make_optional<PanelImageCache::ScopedBypass>() : std::nullopt;
            tembra::ui::style::panelSurface(g, rect, palette, palette.roleAccent2, true, headerStrip);
            return image;
        };
        const int before = PanelImageCache::entryCount();
        const auto reference = paint(true);
        EXPECT_EQ(PanelImageCache::entryCount(), before) << "painted directly while bypassed";
        paint(false);
        const auto blitted = paint(false);
        // The count grows to 2 with the strip, so the strip is part of what tells cached images
        // apart; ignoring it would show the surface without its strip.
        EXPECT_EQ(PanelImageCache::entryCount(), headerStrip ? 2 : 1);
        int worst = 0;
        for (int y = 0; y < reference.getHeight(); ++y)
            for (int x = 0; x < reference.getWidth(); ++x)
                worst = std::max(worst, lf::colourDistance(reference.getPixelAt(x, y), blitted.getPixelAt(x, y)));
        EXPECT_LE(worst, 3) << "header strip " << headerStrip;
    }
}

TEST(PanelImageCache, SurfacesRecordedForTheAsynchronousRendererReplayAsDrawn)
{
    const FreshCache fresh;
    Tembra3LookAndFeel lnf;
    lnf.setSkin(Tembra3SkinId::gold);
    const auto& palette = lnf.getPalette();
    const juce::Rectangle<float> rect(4.5f, 6.5f, 70.0f, 40.0f);
    const auto paintTwice = [&](juce::Graphics& g)
    {
        g.fillAll(palette.background); // compared opaque: faint edge pixels round differently
        g.addTransform(juce::AffineTransform::scale(2.0f));
        // The surface is drawn twice so that in the recorded run the second draw comes from the
        // cache while the first fills it.
        tembra::ui::style::panelSurface(g, rect, palette, palette.roleAccent3, false, true);
        tembra::ui::style::panelSurface(g, rect, palette, palette.roleAccent3, false, true);
    };

    juce::Image direct(juce::Image::ARGB, 170, 120, true);
    {
        juce::Graphics g(direct);
        const PanelImageCache::ScopedBypass bypass;
        paintTwice(g);
    }
    tembra::ui::macframe::Frame frame;
    frame.width = 170;
    frame.height = 120;
    {
        tembra::ui::macframe::Recorder recorder(frame);
        juce::Graphics g(recorder);
        paintTwice(g);
    }
    EXPECT_EQ(PanelImageCache::entryCount(), 1) << "recorded through the cache";
    const auto replayed = frame.render();
    int worst = 0;
    for (int y = 0; y < direct.getHeight(); ++y)
        for (int x = 0; x < direct.getWidth(); ++x)
            worst = std::max(worst, lf::colourDistance(direct.getPixelAt(x, y), replayed.getPixelAt(x, y)));
    EXPECT_LE(worst, 4);
}

// Fills the cache to its limit, touches the oldest entry and then adds one more. Paint counts show
// what was evicted: a surface still held adds no paint, an evicted one adds one.
TEST(PanelImageCache, TheFortyNinthSurfaceEvictsTheLeastRecentlyUsed)
{
    const FreshCache fresh;
    ScaledCanvas canvas(1.0f);
    // Small surfaces keep the total far below the byte limit, so the number of entries decides the
    // eviction.
    const auto rect = juce::Rectangle<float>(0.0f, 0.0f, 4.0f, 4.0f);
    for (int i = 0; i < PanelImageCache::maxEntries; ++i)
        ASSERT_TRUE(canvas.draw(rect, "surface " + juce::String(i)));
    EXPECT_EQ(PanelImageCache::entryCount(), 48);
    EXPECT_EQ(canvas.paints, 48);

    canvas.draw(rect, "surface 0"); // now the most recently used
    EXPECT_EQ(canvas.paints, 48);
    // The 49th surface. Number 0 has just been used, so number 1 is now the oldest and has to go.
    canvas.draw(rect, "surface 48");
    EXPECT_EQ(PanelImageCache::entryCount(), 48);
    EXPECT_EQ(canvas.paints, 49);

    canvas.draw(rect, "surface 0");
    EXPECT_EQ(canvas.paints, 49) << "the touched entry stays";
    canvas.draw(rect, "surface 1");
    EXPECT_EQ(canvas.paints, 50) << "the least recently used entry went";
}

TEST(PanelImageCache, NoSingleImageAboveFourMegapixelsAndAtMostSixtyFourMebibytes)
{
    const FreshCache fresh;
    struct Row
    {
        float scale;
        juce::Rectangle<float> rect; // the image gains 4 logical pixels across and 10 down
        bool cached;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The limit is inclusive: 2044 + 4 by 2038 + 10 gives exactly 2048 x 2048. At scale 2 the sum
    // is doubled, so (1014.5 + 10) * 2 gives 2049 rows and is refused. A negative width, a NaN and
    // a position far out of range must be refused as well.
    const Row rows[] = {
        { 1.0f, { 0.0f, 0.0f, 2044.0f, 2038.0f }, true }, // 2048 x 2048 pixels
        { 1.0f, { 0.0f, 0.0f, 2045.0f, 2038.0f }, false }, // one column more
        { 2.0f, { 0.0f, 0.0f, 1020.0f, 1014.0f }, true },
        { 2.0f, { 0.0f, 0.0f, 1020.0f, 1014.5f }, false },
        { 1.0f, { 0.0f, 0.0f, -30.0f, 10.0f }, false },
        { 1.0f, { 0.0f, 0.0f, nan, 10.0f }, false },
        { 1.0f, { 1.0e30f, 0.0f, 10.0f, 10.0f }, false },
    };
    for (const auto& row : rows)
    {
        ScaledCanvas canvas(row.scale, 8);
        EXPECT_EQ(canvas.draw(row.rect, "large"), row.cached) << row.rect.toString() << " at " << row.scale;
    }

    // Four images of the largest size fill the 64 MiB; a fifth evicts one.
    PanelImageCache::clear();
    ScaledCanvas canvas(1.0f, 8);
    // At 4 bytes a pixel each image takes 16 MiB, so four reach the limit of 64 MiB exactly, and
    // the total may equal the maximum.
    const juce::Rectangle<float> largest(0.0f, 0.0f, 2044.0f, 2038.0f);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(canvas.draw(largest, "large " + juce::String(i)));
    // Four entries are far from the count limit of 48, so here the bytes caused the eviction;
    // "large 0", the oldest, went.
    EXPECT_EQ(PanelImageCache::entryCount(), 4);
    EXPECT_EQ(PanelImageCache::totalBytes(), PanelImageCache::maxTotalBytes);
    canvas.draw(largest, "large 4");
    canvas.draw(largest, "large 1");
    EXPECT_EQ(canvas.paints, 5) << "entries 1 to 4 stayed";
    canvas.draw(largest, "large 0");
    EXPECT_EQ(canvas.paints, 6);
}

TEST(PanelImageCache, TheBypassAndNestedSurfacesPaintDirectly)
{
    const FreshCache fresh;
    ScaledCanvas canvas(2.0f);
    const juce::Rectangle<float> rect(0.0f, 0.0f, 10.0f, 10.0f);
    {
        const PanelImageCache::ScopedBypass outer;
        {
            // The inner bypass ends first. If its end simply switched the bypass off, the draw
            // below would be cached although the outer one is still in force.
            const PanelImageCache::ScopedBypass inner;
        }
        EXPECT_FALSE(canvas.draw(rect, "outer")) << "the inner bypass restored the outer one";
    }
    EXPECT_EQ(canvas.paints, 0);

    bool nestedDrew = true;
    // While an image is being rendered the cache declines surfaces drawn inside it, so a nested
    // surface has to be painted straight into the outer image and gets no entry of its own.
    EXPECT_TRUE(PanelImageCache::draw(canvas.g, rect, "outer",
        [&](juce::Graphics& g)
        { nestedDrew = PanelImageCache::draw(g, rect.reduced(2.0f), "nested", [](juce::Graphics&) {}); }));
    EXPECT_FALSE(nestedDrew);
    EXPECT_EQ(PanelImageCache::entryCount(), 1);
    EXPECT_TRUE(canvas.draw(rect.translated(20.0f, 0.0f), "after")) << "the bypass ends with the render";
}

// Uses the same key, rectangle and scale on two threads, so a shared cache would show at once: the
// worker's first draw would then find this thread's image and paint nothing.
TEST(PanelImageCache, EachThreadHasItsOwnCache)
{
    const FreshCache fresh;
    const juce::Rectangle<float> rect(1.0f, 1.0f, 16.0f, 16.0f);
    ScaledCanvas here(2.0f);
    here.draw(rect, "shared key");

    int paintsThere = 0, entriesThere = -1;
    std::thread worker(
        [&]
        {
            ScaledCanvas there(2.0f);
            there.draw(rect, "shared key");
            there.draw(rect, "shared key");
            paintsThere = there.paints;
            entriesThere = PanelImageCache::entryCount();
            PanelImageCache::clear();
        });
    worker.join();

    EXPECT_EQ(paintsThere, 1) << "the worker rendered its own copy once";
    EXPECT_EQ(entriesThere, 1);
    // A hit, so paints stays at 1; had the worker's clear reached this cache, the surface would be
    // painted again.
    here.draw(rect, "shared key");
    EXPECT_EQ(here.paints, 1);
    EXPECT_EQ(PanelImageCache::entryCount(), 1) << "clearing the worker's cache left this one";
}

TEST(PanelImageCache, ARepaintOfPartOfACachedCardDrawsThatPartAsADirectPaint)
{
    const FreshCache fresh;
    Tembra3LookAndFeel lnf;
    const auto& palette = lnf.getPalette();
    const juce::Rectangle<float> rect(6.5f, 4.5f, 100.0f, 80.0f);
    const auto paint = [&](bool bypass, juce::Rectangle<int> damaged)
    {
        juce::Image image(juce::Image::ARGB, 120, 100, true);
        juce::Graphics g(image);
        g.fillAll(palette.background);
        g.addTransform(juce::AffineTransform::scale(0.86f));
        g.setOrigin({ 5, 3 });
        // The clip is set after the scale and origin, so the damaged area is given in the card's
        // own units: 17 by 9 there is about 14.6 by 7.7 device pixels.
        g.reduceClipRegion(damaged);
        const std::optional<PanelImageCache::ScopedBypass> direct
            = bypass ? std::make_optional<PanelImageCache::ScopedBypass>() : std::nullopt;
        tembra::ui::module::panel(g, rect, palette, palette.roleAccent2, false, true);
        return image;
    };
    // A first paint with the card fully inside the clip stores the image that the partial repaints
    // are then copied from.
    paint(false, { 0, 0, 200, 200 });
    // The areas are one inside the card, a strip over its left edge and a corner piece reaching
    // past its bottom right.
    for (const auto damaged : { juce::Rectangle<int>(20, 10, 17, 9), juce::Rectangle<int>(0, 0, 9, 120),
             juce::Rectangle<int>(90, 70, 40, 40) })
    {
        const auto reference = paint(true, damaged);
        const auto blitted = paint(false, damaged);
        int worst = 0;
        for (int y = 0; y < reference.getHeight(); ++y)
            for (int x = 0; x < reference.getWidth(); ++x)
                worst = std::max(worst, lf::colourDistance(reference.getPixelAt(x, y), blitted.getPixelAt(x, y)));
        EXPECT_LE(worst, 3) << damaged.toString();
    }
    // Still one entry: the clip must not count as part of the image's identity, or each partial
    // repaint would store another.
    EXPECT_EQ(PanelImageCache::entryCount(), 1);
}
