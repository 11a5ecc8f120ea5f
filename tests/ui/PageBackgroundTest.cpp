// Page and drawer backgrounds: the header wave's width by title, the colours
// of section accent roles and of page identities, blank pages under another
// look-and-feel, and reviewed golden pictures in three skins.
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/foundation/PageBackgrounds.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/PanelImageCache.h"

#include <gtest/gtest.h>

namespace lf = tembra::test::lookandfeel;

namespace
{
// Paints the page off screen at its own size, so a size must be set first. The look-and-feel is
// attached just for the paint and detached again, which lets a caller destroy either object first;
// a page that keeps its picture must keep it across this detaching, as the render counts below
// require.
juce::Image paintPage(Tembra3LookAndFeel& lnf, Tembra3PageBackground& page)
{
    page.setLookAndFeel(&lnf);
    juce::Image image(juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
    {
        juce::Graphics g(image);
        page.paintEntireComponent(g, true);
    }
    page.setLookAndFeel(nullptr);
    return image;
}

// The columns of one row where two pictures differ: first and last.
juce::Range<int> differingColumns(const juce::Image& a, const juce::Image& b, int row)
{
    // Both stay -1 when the row has no difference, so the result is then the empty range at -1. A
    // colour distance of 2 or less counts as equal.
    int first = -1, last = -1;
    for (int x = 0; x < a.getWidth(); ++x)
        if (lf::colourDistance(a.getPixelAt(x, row), b.getPixelAt(x, row)) > 2)
        {
            first = first < 0 ? x : first;
            last = x;
        }
    // The end is the last differing column itself, not one past it as juce::Range usually means,
    // and the callers' expected values rely on that.
    return { first, last };
}
} // namespace

// Paints each page without and with the wave and looks at the difference, so the title and the
// rest of the header cancel out and what remains is the wave with its ruler.
TEST(PageBackground, FxAndMacroPagesGetTheCompactWave)
{
    struct Row
    {
        const char* title;
        float waveWidth;
    };
    const Row rows[] = { { "FX RACK", 95.0f }, { "SYNTH", 405.0f }, { "Macro lanes", 95.0f }, { "fx", 95.0f },
        { "EFFECTS", 405.0f }, { "MOD MATRIX", 405.0f } };
    Tembra3LookAndFeel lnf;
    for (const auto& row : rows)
    {
        Tembra3PageBackground page;
        page.setSize(1600, 70);
        page.title = row.title;
        const auto plain = paintPage(lnf, page);
        page.showWave = true;
        const auto waved = paintPage(lnf, page);

        // Row 50 crosses the ruler under the wave: 16 ticks, 2 pixels wide,
        // the last at 15/16 of the wave's width.
        const auto ruler = differingColumns(plain, waved, 50);
        EXPECT_EQ(ruler.getStart(), 1170) << row.title;
        // For a width of 95 the last tick starts at 1170 + 89.06, about 1259, and the added 1 is
        // its second column: 1260. For 405 the end is about 1551.
        EXPECT_NEAR(ruler.getEnd(), 1170.0f + row.waveWidth * 15.0f / 16.0f + 1.0f, 1.0f) << row.title;
        // The wave itself ends at the same width, at its midline.
        const auto wave = differingColumns(plain, waved, 30);
        EXPECT_NEAR(wave.getEnd(), 1170.0f + row.waveWidth + 6.0f, 2.0f) << row.title;
        EXPECT_EQ(Tembra3PageBackground::compactHeader(row.title), row.waveWidth < 100.0f) << row.title;
    }
}

TEST(PageBackground, SectionsTakeTheColourOfTheirAccentRole)
{
    using Pick = juce::Colour (*)(const Tembra3Palette&);
    struct Row
    {
        int role;
        Pick expected;
    };
    // Roles 8 and 9 are blends: 8 lies 67% of the way from accent 4 to accent 5, and 9 goes 30%
    // from accent 7 towards the text colour. The values 12 and -1 name no role and must fall back
    // to the main accent.
    const Row rows[] = {
        { 0, [](const Tembra3Palette& p) { return p.accent; } },
        { 3, [](const Tembra3Palette& p) { return p.roleAccent3; } },
        { 7, [](const Tembra3Palette& p) { return p.roleAccent7; } },
        { 8, [](const Tembra3Palette& p) { return p.roleAccent4.interpolatedWith(p.roleAccent5, 0.67f); } },
        { 9, [](const Tembra3Palette& p) { return p.roleAccent7.interpolatedWith(p.text, 0.3f); } },
        { 12, [](const Tembra3Palette& p) { return p.accent; } },
        { -1, [](const Tembra3Palette& p) { return p.accent; } },
    };
    for (const auto skin : { Tembra3SkinId::spectral, Tembra3SkinId::pearl, Tembra3SkinId::gold })
    {
        Tembra3LookAndFeel lnf;
        lnf.setSkin(skin);
        Tembra3PageBackground page;
        page.setSize(400, 200);
        for (const auto& row : rows)
        {
            page.sections = { { { 40, 90, 300, 80 }, "Section", "", row.role, true } };
            // The pixel sampled below, (58, 106), lies fully inside the disc: the centre is at
            // (58.5, 107), and the pixel's farthest corner is about 1.12 from it, within the
            // radius of 2.
            const auto image = paintPage(lnf, page);
            // The section's dot: a 4-pixel disc centred 18 right and 16.5 down
            // from the section's corner (plus the half-pixel inset).
            lf::expectNear(image.getPixelAt(40 + 18, 90 + 16), row.expected(lnf.getPalette()), 3);
        }
    }
}

TEST(PageBackground, PageIdentityFollowsTheTitle)
{
    using Pick = juce::Colour (*)(const Tembra3Palette&);
    struct Row
    {
        const char* title;
        Pick expected;
    };
    // The first matching rule decides, so "ARP MOD" takes the arp colour although "mod matrix"
    // shows that mod has a rule of its own. A title that matches no rule gets the main accent.
    const Row rows[] = {
        { "CHARACTER", [](const Tembra3Palette& p) { return p.roleAccent3; } },
        { "Arp", [](const Tembra3Palette& p) { return p.roleAccent3; } },
        { "ARP MOD", [](const Tembra3Palette& p) { return p.roleAccent3; } }, // first rule wins
        { "MSEG", [](const Tembra3Palette& p) { return p.roleAccent6; } },
        { "mod matrix", [](const Tembra3Palette& p) { return p.roleAccent1; } },
        { "MACRO", [](const Tembra3Palette& p) { return p.roleAccent5; } },
        { "SYNTH", [](const Tembra3Palette& p) { return p.accent; } },
    };
    const auto palette = Tembra3SkinRegistry::palette(Tembra3SkinId::neonViolet);
    for (const auto& row : rows)
        EXPECT_EQ(tembra::ui::module::identity(palette, row.title), row.expected(palette)) << row.title;
}

// No Tembra3LookAndFeel is attached here, and the page must then draw nothing at all. Title and
// section are set to make sure that the blank result isn't due to missing content.
TEST(PageBackground, BlankUnderAnotherLookAndFeel)
{
    Tembra3PageBackground page;
    page.setBounds(0, 0, 300, 160);
    page.title = "SYNTH";
    page.sections = { { { 20, 70, 200, 60 }, "Oscillators", "", 1, true } };
    bool clicks = true, childClicks = true;
    page.getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks);
    EXPECT_FALSE(page.isAccessible());
    const auto image = lf::snapshot(page);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0);
}

// Compares whole pages with stored pictures, so everything that varies between machines or runs
// must be fixed first: the fonts are pinned and the panel cache is emptied of images drawn by
// earlier tests.
TEST(PageBackground, PagesMatchTheirReviewedPictures)
{
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded()) << "fonts-noto-core (scripts/common.sh) provides the pinned fonts";
    tembra::ui::PanelImageCache::clear();
    struct Row
    {
        Tembra3SkinId skin;
        const char* title;
        int width;
        bool wave;
        const char* golden;
    };
    const Row rows[] = {
        { Tembra3SkinId::spectral, "SYNTH", 1600, true, "page_background_default_skin" },
        { Tembra3SkinId::pearl, "MOD MATRIX", 720, false, "page_background_pearl" },
        { Tembra3SkinId::red, "FX RACK", 720, false, "page_background_red" },
    };
    for (const auto& row : rows)
    {
        Tembra3LookAndFeel lnf;
        lnf.setSkin(row.skin);
        Tembra3PageBackground page;
        page.setSize(row.width, 250);
        page.title = row.title;
        page.subtitle = "Oscillators, filters and envelopes of the voice";
        page.showWave = row.wave;
        page.sections = {
            { { 20, 72, 660, 80 }, "Oscillator A", "Wavetable, position and unison", 1, true },
            { { 20, 160, 200, 80 }, "Filter", "Cutoff and drive", 8, false },
            { { 230, 160, 120, 80 }, "Amp", "", 9, false },
            { { 360, 160, 320, 80 }, "Envelope", "", 4, true },
        };
        lf::expectMatchesGolden(paintPage(lnf, page), row.golden);
    }
    tembra::ui::PanelImageCache::clear();
}

// Draws three drawers side by side in 240-pixel columns, each 200 wide with 20 pixels to its left,
// over opaque grey so that translucent parts blend to a definite colour.
TEST(DrawerBackground, DrawersMatchTheirReviewedPicture)
{
    const Tembra3SkinId skins[] = { Tembra3SkinId::spectral, Tembra3SkinId::pearl, Tembra3SkinId::atelier };
    juce::Image image(juce::Image::ARGB, 3 * 240, 180, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff202020));
    for (int i = 0; i < 3; ++i)
    {
        Tembra3LookAndFeel lnf;
        lnf.setSkin(skins[i]);
        Tembra3DrawerBackground drawer;
        drawer.setLookAndFeel(&lnf);
        drawer.setSize(200, 140);
        // Restores the origin after each drawer. Without it the offsets 20, 260 and 500 would add
        // up, and the third drawer would start at 780, outside the 720-pixel image.
        const juce::Graphics::ScopedSaveState saved(g);
        g.setOrigin(20 + 240 * i, 14);
        drawer.paintEntireComponent(g, true);
        drawer.setLookAndFeel(nullptr);
    }
    lf::expectMatchesGolden(image, "drawer_backgrounds");
}

TEST(PanelArt, BloomFadesFromItsAlphaAtTheCentreToNothingAtTheRadius)
{
    struct Row
    {
        int x; // along the middle row, centre at 50, radius 40
        float alpha; // expected
    };
    // The expected alpha falls in a straight line: pixel 70 has its centre 20 from the bloom's,
    // half the radius, so 0.6 becomes 0.3. Pixel 89 is 39 away and would have 0.015, which the
    // tolerance of 0.03 takes as zero.
    const Row rows[] = { { 50, 0.6f }, { 70, 0.3f }, { 89, 0.0f }, { 95, 0.0f } };
    juce::Image image(juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g(image);
        tembra::ui::workspaceArt::bloom(g, { 50.5f, 50.5f }, 40.0f, juce::Colours::orange, 0.6f);
        // A radius of zero must leave the image alone; an opaque blue spot here would break both
        // the alpha and the blue check at the centre.
        tembra::ui::workspaceArt::bloom(g, { 50.5f, 50.5f }, 0.0f, juce::Colours::blue, 1.0f); // nothing
    }
    for (const auto& row : rows)
    {
        const auto pixel = image.getPixelAt(row.x, 50);
        EXPECT_NEAR(pixel.getFloatAlpha(), row.alpha, 0.03f) << row.x;
        if (row.alpha > 0.0f)
        {
            EXPECT_EQ(pixel.withAlpha(1.0f).getBlue(), juce::Colours::orange.getBlue()) << row.x;
        }
    }
}

// The picture is kept while what it draws from stays the same, and each
// change of its inputs shows at the next paint exactly as a new background
// with the same inputs draws it.
TEST(PageBackground, KeptPictureFollowsEveryInputItDrawsFrom)
{
    using Change = void (*)(Tembra3PageBackground&, Tembra3LookAndFeel&);
    struct Row
    {
        const char* what;
        Change change;
    };
    // The changes pile up on one page, so their order matters: each row starts from the state all
    // the rows before it left.
    const Row rows[] = {
        { "title", [](Tembra3PageBackground& p, Tembra3LookAndFeel&) { p.title = "MOD MATRIX"; } },
        { "subtitle", [](Tembra3PageBackground& p, Tembra3LookAndFeel&) { p.subtitle = "Routes and depths."; } },
        { "wave", [](Tembra3PageBackground& p, Tembra3LookAndFeel&) { p.showWave = true; } },
        { "section moved", [](Tembra3PageBackground& p, Tembra3LookAndFeel&) { p.sections[0].bounds.translate(40, 8); } },
        { "section accent", [](Tembra3PageBackground& p, Tembra3LookAndFeel&) { p.sections[1].accentRole = 6; } },
        { "section title", [](Tembra3PageBackground& p, Tembra3LookAndFeel&) { p.sections[1].title = "FILTER B"; } },
        { "emphasis", [](Tembra3PageBackground& p, Tembra3LookAndFeel&) { p.sections[0].emphasised = true; } },
        { "section added",
          [](Tembra3PageBackground& p, Tembra3LookAndFeel&) {
              p.sections.push_back({ { 40, 560, 500, 200 }, "ENVELOPES", "", 4, false });
          } },
        { "skin", [](Tembra3PageBackground&, Tembra3LookAndFeel& lnf) { lnf.setSkin(Tembra3SkinId::pearl); } },
        { "size", [](Tembra3PageBackground& p, Tembra3LookAndFeel&) { p.setSize(1200, 700); } },
    };
    auto configure = [](Tembra3PageBackground& p) {
        p.setSize(1600, 900);
        p.title = "SYNTH";
        p.subtitle = "Oscillators, filters and envelopes.";
        p.sections = { { { 24, 80, 760, 420 }, "OSCILLATORS", "A / B", 0, false },
                       { { 800, 80, 760, 420 }, "FILTER A", "", 2, false } };
    };

    Tembra3LookAndFeel kept;
    Tembra3PageBackground page;
    configure(page);
    const auto first = paintPage(kept, page);
    EXPECT_EQ(page.pictureRenders(), 1);
    EXPECT_TRUE(lf::sameImage(paintPage(kept, page), first));
    EXPECT_EQ(page.pictureRenders(), 1) << "an unchanged page paints from its picture";

    for (size_t n = 0; n < std::size(rows); ++n)
    {
        const int rendersBefore = page.pictureRenders();
        rows[n].change(page, kept);
        const auto shown = paintPage(kept, page);
        // Exactly one more render: none would mean the change went unnoticed, and two that the
        // picture was drawn twice for one paint.
        EXPECT_EQ(page.pictureRenders(), rendersBefore + 1) << rows[n].what;

        // A new background given every change so far.
        Tembra3LookAndFeel fresh;
        Tembra3PageBackground reference;
        configure(reference);
        // Replays rows 0 to n in order. For "wave", n = 2, the reference gets the new title, the
        // new subtitle and the wave, which is the state the kept page has by then.
        for (size_t k = 0; k <= n; ++k)
            rows[k].change(reference, fresh);
        EXPECT_TRUE(lf::sameImage(shown, paintPage(fresh, reference))) << rows[n].what;
    }
}

// Under a rectangle-list clip (a window's repaint of a few areas) the kept
// picture is copied rectangle by rectangle: the pixels are those the
// renderer's blit of the whole picture gives, and the device pixels wholly
// inside an area the page says something later covers are left as they
// were. Rows: a fractional scale, and a whole-pixel offset alone (the
// renderer then keeps no transform but the offset, as at scale 1 in a window).
TEST(PageBackground, ABlitThroughTheClipsRectanglesCopiesWhatAWholeBlitCopiesOutsideTheCoveredAreas)
{
    Tembra3LookAndFeel lnf;
    Tembra3PageBackground page;
    page.setSize(700, 500);
    page.title = "MODULATION";
    page.sections = { { { 24, 80, 320, 380 }, "LFO 1", "", 1, false },
                      { { 356, 80, 320, 380 }, "LFO 2", "", 2, false } };
    page.setLookAndFeel(&lnf);
    // A marker put in every pixel before painting: a pixel that still has it afterwards counts as
    // not written.
    const juce::Colour untouched(0xffff00ffu);
    juce::RectangleList<int> repainted;
    // The four areas do not overlap, which adding them without merging depends on, and they are in
    // device pixels because they become the renderer's initial clip.
    for (const auto r : { juce::Rectangle<int>(9, 11, 131, 77), juce::Rectangle<int>(150, 120, 260, 140),
                          juce::Rectangle<int>(333, 300, 181, 97), juce::Rectangle<int>(520, 20, 77, 400) })
        repainted.addWithoutMerging(r);
    // The fractions make the covered area end inside device pixels under both transforms, and it
    // overlaps the second repainted area, so copying has to be cut within a rectangle.
    const juce::Rectangle<float> coveredArea(180.3f, 150.7f, 300.0f, 160.0f);

    const struct
    {
        const char* what;
        juce::AffineTransform toDevice;
    } rows[] = {
        { "scaled", juce::AffineTransform::scale(0.898f) },
        { "offset", juce::AffineTransform::translation(1.0f, 61.0f) },
    };
    for (const auto& row : rows)
    {
        auto paint = [&](bool throughRectangles) {
            juce::Image image(juce::Image::ARGB, 640, 460, false);
            image.clear(image.getBounds(), untouched);
            juce::LowLevelGraphicsSoftwareRenderer context(image, {}, throughRectangles ? repainted
                                                                                        : juce::RectangleList<int>(image.getBounds()));
            juce::Graphics g(context);
            g.addTransform(row.toDevice);
            if (!throughRectangles)
            {
                // An edge-table clip covering everything: the renderer's own blit.
                juce::Path all;
                all.addRectangle(-100.0f, -100.0f, 2000.0f, 2000.0f);
                g.reduceClipRegion(all);
            }
            page.paintEntireComponent(g, true);
            return image;
        };
        page.coveredAreas = nullptr;
        const auto whole = paint(false);
        for (const bool covering : { false, true })
        {
            page.coveredAreas = nullptr;
            if (covering)
                page.coveredAreas = [&](std::vector<juce::Rectangle<float>>& areas) { areas.push_back(coveredArea); };
            const auto shown = paint(true);
            const auto device = coveredArea.transformedBy(row.toDevice);
            // Rounds inwards, so a device pixel partly under the covered area still has to be
            // drawn. In the scaled row the area spans 161.9 to 431.3 across, and columns 162 to
            // 430 are left out.
            const auto inside = juce::Rectangle<int>::leftTopRightBottom(static_cast<int>(std::ceil(device.getX())),
                static_cast<int>(std::ceil(device.getY())), static_cast<int>(std::floor(device.getRight())),
                static_cast<int>(std::floor(device.getBottom())));
            int wrong = 0, left = 0;
            for (int y = 0; y < shown.getHeight(); ++y)
                for (int x = 0; x < shown.getWidth(); ++x)
                {
                    const auto got = shown.getPixelAt(x, y);
                    // Pixels outside the clip, or wholly covered when covering is on, must keep
                    // the marker; all the others must equal the whole blit.
                    const bool leftOut = !repainted.containsPoint(juce::Point<int>(x, y)) || (covering && inside.contains(x, y));
                    if (leftOut)
                        left += got == untouched ? 1 : 0;
                    wrong += (leftOut ? got != untouched : got != whole.getPixelAt(x, y)) ? 1 : 0;
                }
            EXPECT_EQ(wrong, 0) << row.what << (covering ? ", with" : ", without") << " a covered area";
            EXPECT_GT(left, 0) << row.what;
        }
    }
    // One render for each transform. The three paints within a row share a picture, so neither the
    // kind of clip nor the covered areas may cause a new one.
    EXPECT_EQ(page.pictureRenders(), 2);
    page.setLookAndFeel(nullptr);
}
