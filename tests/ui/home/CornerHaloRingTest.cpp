// The turning corner halos from kept scans: the pixels of the three arcs
// stroked and filled in place, across scales, sub-pixel origins,
// clock steps, corners and skins; the arcs' angles and brightness those of
// the clock's step; a ring at rest scans nothing more.
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/home/vector/CornerHaloRing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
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
void drawInPlace(juce::Graphics& g, int corner, juce::Point<float> centre, float r, juce::Colour c, juce::Colour text,
                 std::int64_t step)
{
    const float accuracy = g.getInternalContext().getPhysicalPixelScaleFactor();
    juce::Path arc, glow, line;
    arc.addCentredArc(0.0f, 0.0f, r + 0.7f, r + 0.7f, 0.0f, 0.0f, 0.62f, true);
    juce::PathStrokeType(7.0f).createStrokedPath(glow, arc, {}, accuracy);
    juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath(line, arc, {}, accuracy);
    for (int k = 0; k < 3; ++k)
    {
        const float b = CornerHaloRing::arcBrightness(corner, step, k);
        const auto turned = juce::AffineTransform::rotation(CornerHaloRing::arcAngle(corner, step, k)).translated(centre);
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

// The largest channel difference between two pictures.
int largestDifference(const juce::Image& a, const juce::Image& b)
{
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            largest = std::max({ largest, std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                                 std::abs(p.getBlue() - q.getBlue()), std::abs(p.getAlpha() - q.getAlpha()) });
        }
    return largest;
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
    const std::int64_t clockSteps[] = { 0, 1, 37, 511, 640, 100003, -7 };
    const Tembra3SkinId skins[] = { Tembra3SkinRegistry::fromIndex(0), Tembra3SkinRegistry::fromIndex(3),
                                    Tembra3SkinRegistry::fromIndex(9) };
    const juce::Point<float> centres[] = { { 40.0f, 36.0f }, { 61.37f, 44.81f } };
    for (const auto& placement : placements)
        for (const auto skin : skins)
        {
            const auto palette = Tembra3SkinRegistry::palette(skin);
            CornerHaloRing ring;
            for (int corner = 0; corner < CornerHaloRing::corners; ++corner)
                for (const float radius : { 18.0f, 22.0f })
                    for (const auto step : clockSteps)
                    {
                        const auto centre = centres[corner % 2];
                        const auto colour = corner % 2 == 0 ? palette.accentSoft.withAlpha(1.0f) : palette.outline.withAlpha(1.0f);
                        auto expected = canvas(palette.well);
                        {
                            juce::Graphics g(expected);
                            place(g, placement);
                            drawInPlace(g, corner, centre, radius, colour, palette.text, step);
                        }
                        ASSERT_GT(paintedPixels(expected, palette.well), 60);
                        for (int pass = 0; pass < 2; ++pass) // scanned, then kept
                        {
                            auto drawn = canvas(palette.well);
                            {
                                juce::Graphics g(drawn);
                                place(g, placement);
                                ring.draw(g, corner, centre, radius, colour, palette.text, step);
                            }
                            // A scan rounds a few edge points against the rows of
                            // the bounds it is built for (the fill's are the clip's):
                            // a level at a pixel or two, as between two clips in place.
                            EXPECT_LE(differingPixels(drawn, expected), 2)
                                << "scale " << placement.scale << " corner " << corner << " step " << step;
                            EXPECT_LE(largestDifference(drawn, expected), 1)
                                << "scale " << placement.scale << " origin " << placement.origin.x << "," << placement.origin.y
                                << " skin " << static_cast<int>(skin) << " corner " << corner << " radius " << radius
                                << " step " << step << " pass " << pass;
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
        for (const std::int64_t step : { 16, 82, 171 })
        {
            const int inPlaceBefore = ring.fillsInPlace();
            auto expected = canvas(palette.well), drawn = canvas(palette.well);
            {
                juce::Graphics g(expected);
                place(g, c.placement);
                g.reduceClipRegion(c.clip);
                drawInPlace(g, 0, { 40.0f, 36.0f }, 18.0f, colour, palette.text, step);
            }
            {
                juce::Graphics g(drawn);
                place(g, c.placement);
                g.reduceClipRegion(c.clip);
                ring.draw(g, 0, { 40.0f, 36.0f }, 18.0f, colour, palette.text, step);
            }
            EXPECT_LE(differingPixels(drawn, expected), 2) << c.clip.toString() << " scale " << c.placement.scale << " " << step;
            EXPECT_LE(largestDifference(drawn, expected), 1) << c.clip.toString() << " scale " << c.placement.scale << " " << step;
            // The square that holds the halo holds every kept scan.
            if (c.clip.getWidth() == 48)
            {
                EXPECT_EQ(ring.fillsInPlace(), inPlaceBefore) << c.placement.scale << " " << step;
            }
        }
    EXPECT_GT(ring.fillsInPlace(), 0); // the clip through the middle cuts some
}

TEST(CornerHaloRing, TheArcsFollowTheClocksStep)
{
    // theta = clock * d + 1.7 corner + 2.15 k, d = 1 for A and C, -0.8 for
    // B and D; brightness 0.42 + 0.3 sin(0.6 theta + k); the clock taken to
    // its nearest step.
    const double step = juce::MathConstants<double>::twoPi / CornerHaloRing::steps;
    for (const double clock : { 0.0, 0.0061, 0.0062, 1.0, 2.71828, 31.4, 100.0, 3600.0 * 0.32 })
    {
        const auto n = CornerHaloRing::clockStep(clock);
        EXPECT_LE(std::abs(static_cast<double>(n) * step - clock), 0.5 * step + 1.0e-9) << clock;
        for (int corner = 0; corner < CornerHaloRing::corners; ++corner)
            for (int k = 0; k < 3; ++k)
            {
                const double d = corner == 1 || corner == 3 ? -0.8 : 1.0;
                const double theta = static_cast<double>(n) * step * d + 1.7 * corner + 2.15 * k;
                const double apart = std::remainder(CornerHaloRing::arcAngle(corner, n, k) - theta, juce::MathConstants<double>::twoPi);
                EXPECT_LT(std::abs(apart), 2.0e-4) << clock << " corner " << corner << " arc " << k;
                EXPECT_NEAR(CornerHaloRing::arcBrightness(corner, n, k), 0.42 + 0.3 * std::sin(0.6 * theta + k), 2.0e-4)
                    << clock << " corner " << corner << " arc " << k;
            }
    }
    EXPECT_EQ(CornerHaloRing::clockStep(std::numeric_limits<double>::quiet_NaN()), 0);
    // A corner's arcs stand where they stood a period of steps earlier.
    for (int corner = 0; corner < CornerHaloRing::corners; ++corner)
        for (int k = 0; k < 3; ++k)
        {
            const double apart = std::remainder(
                CornerHaloRing::arcAngle(corner, 5, k)
                    - static_cast<double>(5 + CornerHaloRing::period(corner)) * step * (corner % 2 == 1 ? -0.8 : 1.0)
                    - 1.7 * corner - 2.15 * k,
                juce::MathConstants<double>::twoPi);
            EXPECT_LT(std::abs(apart), 2.0e-4) << corner;
        }
}

TEST(CornerHaloRing, ARingAtRestScansNothingMoreUntilItsPlacementMoves)
{
    const auto palette = Tembra3SkinRegistry::palette(Tembra3SkinRegistry::fromIndex(0));
    const auto colour = palette.accentSoft.withAlpha(1.0f);
    CornerHaloRing ring;
    auto picture = canvas(palette.well);
    const auto frame = [&](std::int64_t step, float scale) {
        juce::Graphics g(picture);
        place(g, { scale, { 0.0f, 0.0f } });
        for (int corner = 0; corner < CornerHaloRing::corners; ++corner)
            ring.draw(g, corner, { 40.0f + 30.0f * static_cast<float>(corner), 36.0f }, 18.0f, colour, palette.text, step);
    };
    std::int64_t step = 0;
    const int longest = CornerHaloRing::period(1);
    for (int n = 0; n < longest / CornerHaloRing::scansAheadPerPaint + 2; ++n)
        frame(step++, 1.0f);
    int entries = 0;
    for (int corner = 0; corner < CornerHaloRing::corners; ++corner)
        entries += CornerHaloRing::period(corner);
    const int scanned = ring.scans();
    EXPECT_EQ(scanned, 2 * 3 * entries);
    for (int n = 0; n < 50; ++n, step += 37)
        frame(step, 1.0f);
    EXPECT_EQ(ring.scans(), scanned);
    frame(step, 1.5f); // another scale: the step needed now, and a few ahead
    EXPECT_GT(ring.scans(), scanned);
    EXPECT_LE(ring.scans(), scanned + CornerHaloRing::corners * 2 * 3 * (1 + CornerHaloRing::scansAheadPerPaint));
}
