// The turning corner halos from kept scans: every pixel the same as the
// three arcs stroked and filled in place at the ring's angle, across scales,
// sub-pixel origins, phases, corners and skins; the angle within half a turn
// of the ring's step; a ring at rest scans nothing more.
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/home/vector/CornerHaloRing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
using tembra::ui::home::CornerHaloRing;

struct Placement
{
    float scale;
    juce::Point<float> origin;
};

juce::Image canvas(juce::Colour under)
{
    juce::Image image(juce::Image::ARGB, 220, 160, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(under);
    return image;
}

void place(juce::Graphics& g, const Placement& p)
{
    g.addTransform(juce::AffineTransform::scale(p.scale).translated(p.origin.x, p.origin.y));
}

// The halo as the picture defines it: for each of the three arcs an arc of
// radius r + 0.7 over 0.62 rad at the arc's angle, stroked 7 px in the
// colour at 0.22 of its brightness, then 2 px, curved and rounded, in the
// colour 0.75 of the way to the text colour at its brightness.
void drawInPlace(juce::Graphics& g, juce::Point<float> centre, float r, juce::Colour c, juce::Colour text, float theta0)
{
    const float accuracy = g.getInternalContext().getPhysicalPixelScaleFactor();
    juce::Path arc, glow, line;
    arc.addCentredArc(0.0f, 0.0f, r + 0.7f, r + 0.7f, 0.0f, 0.0f, 0.62f, true);
    juce::PathStrokeType(7.0f).createStrokedPath(glow, arc, {}, accuracy);
    juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath(line, arc, {}, accuracy);
    for (int k = 0; k < 3; ++k)
    {
        const float theta = theta0 + 2.15f * static_cast<float>(k);
        const float b = 0.42f + 0.3f * std::sin(0.6f * theta + static_cast<float>(k));
        const auto turned = juce::AffineTransform::rotation(CornerHaloRing::angleOf(CornerHaloRing::turnOf(theta))).translated(centre);
        g.setColour(c.withAlpha(juce::jlimit(0.0f, 1.0f, 0.22f * b)));
        g.fillPath(glow, turned);
        g.setColour(c.interpolatedWith(text, 0.75f).withAlpha(juce::jlimit(0.0f, 1.0f, b)));
        g.fillPath(line, turned);
    }
}

int differingPixels(const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y).getARGB() != b.getPixelAt(x, y).getARGB())
                ++count;
    return count;
}

int paintedPixels(const juce::Image& picture, juce::Colour under)
{
    int count = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (picture.getPixelAt(x, y).getARGB() != under.getARGB())
                ++count;
    return count;
}
} // namespace

TEST(CornerHaloRing, KeptScansDrawThePixelsOfTheArcsFilledInPlace)
{
    const Placement placements[] = { { 1.0f, { 0.0f, 0.0f } }, { 1.0f, { 3.0f, 7.0f } },
                                     { 0.9f, { 0.35f, 0.1f } }, { 1.25f, { 0.4f, 0.7f } }, { 2.0f, { 0.5f, 0.25f } } };
    const float phases[] = { 0.0f, 1.3f, -2.7f, 123.45f, -987.6f };
    const Tembra3SkinId skins[] = { Tembra3SkinRegistry::fromIndex(0), Tembra3SkinRegistry::fromIndex(3),
                                    Tembra3SkinRegistry::fromIndex(9) };
    const juce::Point<float> centres[] = { { 40.0f, 36.0f }, { 61.37f, 44.81f } };
    for (const auto& placement : placements)
        for (const auto skin : skins)
        {
            const auto palette = Tembra3SkinRegistry::palette(skin);
            CornerHaloRing ring;
            for (int corner = 0; corner < 2; ++corner)
                for (const float radius : { 18.0f, 22.0f })
                    for (const float theta0 : phases)
                    {
                        const auto centre = centres[corner];
                        const auto colour = corner == 0 ? palette.accentSoft.withAlpha(1.0f) : palette.outline.withAlpha(1.0f);
                        auto expected = canvas(palette.well);
                        {
                            juce::Graphics g(expected);
                            place(g, placement);
                            drawInPlace(g, centre, radius, colour, palette.text, theta0);
                        }
                        ASSERT_GT(paintedPixels(expected, palette.well), 60);
                        for (int pass = 0; pass < 2; ++pass) // scanned, then kept
                        {
                            auto drawn = canvas(palette.well);
                            {
                                juce::Graphics g(drawn);
                                place(g, placement);
                                ring.draw(g, corner, centre, radius, colour, palette.text, theta0);
                            }
                            EXPECT_EQ(differingPixels(drawn, expected), 0)
                                << "scale " << placement.scale << " origin " << placement.origin.x << "," << placement.origin.y
                                << " skin " << static_cast<int>(skin) << " corner " << corner << " radius " << radius
                                << " phase " << theta0 << " pass " << pass;
                        }
                    }
            EXPECT_EQ(ring.fillsInPlace(), 0);
        }
}

TEST(CornerHaloRing, ArcsUnderAClipDrawOnlyThereAndAsInPlace)
{
    const auto palette = Tembra3SkinRegistry::palette(Tembra3SkinRegistry::fromIndex(0));
    const auto colour = palette.accentSoft.withAlpha(1.0f);
    struct Case
    {
        juce::Rectangle<int> clip;
        Placement placement;
    };
    // Through the middle of the halo, and the square that holds it (the
    // page's clip for a corner), at whole and fractional scales.
    const Case cases[] = { { { 30, 20, 17, 40 }, { 1.5f, { 0.3f, 0.6f } } },
                           { { 30, 20, 17, 40 }, { 1.0f, { 0.0f, 0.0f } } },
                           { { 16, 12, 48, 48 }, { 1.0f, { 2.0f, 1.0f } } },
                           { { 16, 12, 48, 48 }, { 2.0f, { 0.0f, 0.0f } } },
                           { { 16, 12, 48, 48 }, { 1.25f, { 0.5f, 0.5f } } },
                           { { 16, 12, 48, 48 }, { 0.9f, { 0.35f, 0.1f } } } };
    CornerHaloRing ring;
    for (const auto& c : cases)
        for (const float theta0 : { 0.4f, 2.0f, 4.1f })
        {
            const int inPlaceBefore = ring.fillsInPlace();
            auto expected = canvas(palette.well), drawn = canvas(palette.well);
            {
                juce::Graphics g(expected);
                place(g, c.placement);
                g.reduceClipRegion(c.clip);
                drawInPlace(g, { 40.0f, 36.0f }, 18.0f, colour, palette.text, theta0);
            }
            {
                juce::Graphics g(drawn);
                place(g, c.placement);
                g.reduceClipRegion(c.clip);
                ring.draw(g, 0, { 40.0f, 36.0f }, 18.0f, colour, palette.text, theta0);
            }
            EXPECT_EQ(differingPixels(drawn, expected), 0) << c.clip.toString() << " scale " << c.placement.scale << " " << theta0;
            // The square that holds the halo holds every kept scan.
            if (c.clip.getWidth() == 48)
            {
                EXPECT_EQ(ring.fillsInPlace(), inPlaceBefore) << c.placement.scale << " " << theta0;
            }
        }
    EXPECT_GT(ring.fillsInPlace(), 0); // the clip through the middle cuts some
}

TEST(CornerHaloRing, TheRingsAngleIsWithinHalfAStepOfTheArcs)
{
    const double step = juce::MathConstants<double>::twoPi / CornerHaloRing::steps;
    for (const float theta : { 0.0f, 0.001f, 0.0031f, 1.7f, 3.14159f, 6.2831f, -0.002f, -4.9f, 411.3f, -5000.25f })
    {
        const int turn = CornerHaloRing::turnOf(theta);
        ASSERT_GE(turn, 0);
        ASSERT_LT(turn, CornerHaloRing::steps);
        const double apart = std::remainder(static_cast<double>(theta) - CornerHaloRing::angleOf(turn),
                                            juce::MathConstants<double>::twoPi);
        EXPECT_LE(std::abs(apart), 0.5 * step + 1.0e-3 * step) << theta;
    }
    EXPECT_EQ(CornerHaloRing::turnOf(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(CornerHaloRing, ARingAtRestScansNothingMoreUntilItsPlacementMoves)
{
    const auto palette = Tembra3SkinRegistry::palette(Tembra3SkinRegistry::fromIndex(0));
    const auto colour = palette.accentSoft.withAlpha(1.0f);
    CornerHaloRing ring;
    auto picture = canvas(palette.well);
    const auto frame = [&](float theta0, float scale) {
        juce::Graphics g(picture);
        place(g, { scale, { 0.0f, 0.0f } });
        for (int corner = 0; corner < CornerHaloRing::corners; ++corner)
            ring.draw(g, corner, { 40.0f + 30.0f * static_cast<float>(corner), 36.0f }, 18.0f, colour, palette.text, theta0);
    };
    float theta0 = 0.0f;
    for (int n = 0; n < CornerHaloRing::steps / CornerHaloRing::scansAheadPerPaint + 2; ++n, theta0 += 0.0053f)
        frame(theta0, 1.0f);
    const int scanned = ring.scans();
    EXPECT_EQ(scanned, 2 * CornerHaloRing::steps * CornerHaloRing::corners);
    for (int n = 0; n < 50; ++n, theta0 += 0.37f)
        frame(theta0, 1.0f);
    EXPECT_EQ(ring.scans(), scanned);
    frame(theta0, 1.5f); // another scale: the turns needed now, and a few ahead
    EXPECT_GT(ring.scans(), scanned);
    EXPECT_LE(ring.scans(), scanned + CornerHaloRing::corners * 2 * (3 + CornerHaloRing::scansAheadPerPaint));
}
