// The thinned curve path: 1024 samples of smooth, stepped and very fast
// shapes over an LFO tile's plot, drawn as the tile draws them (area and soft
// strokes from the thinned path, the line through every sample), differ from
// the drawing through every sample by at most 4/255 a channel (the renderer's
// own coverage of a dense path varies that much with its vertices), at one
// and two device pixels a point, from far fewer vertices where it is smooth.
#include "ui/foundation/ModuleTrace.h"
#include "ui/home/HomePaintKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace thinned_polyline_test
{
using Shape = std::function<float(float)>; // phase 0..1 over the window -> -1..1

constexpr float twoPi = juce::MathConstants<float>::twoPi;

struct Plot
{
    // In points: 1024 samples over a width of 150 lie about 0.147 apart.
    float x = 34.0f, y = 31.0f, w = 150.0f, h = 80.0f;
};

// The position divides by 1023, so the last sample lands on the right edge, while the phase
// divides by 1024 and stops one step short of 1, where a periodic shape would repeat its first
// sample. The y axis points down: in the default plot, shape value 1 lies at y = 31, 0 at 71 and
// -1 at 111.
std::vector<juce::Point<float>> samplePoints(const Shape& shape, const Plot& plot)
{
    std::vector<juce::Point<float>> points(1024);
    const float middle = plot.y + plot.h / 2.0f;
    for (size_t k = 0; k < points.size(); ++k)
        points[k] = { plot.x + plot.w * static_cast<float>(k) / 1023.0f,
            middle - 0.5f * plot.h * shape(static_cast<float>(k) / 1024.0f) };
    return points;
}

juce::Path fullPath(const std::vector<juce::Point<float>>& points)
{
    juce::Path path;
    for (size_t k = 0; k < points.size(); ++k)
        k == 0 ? path.startNewSubPath(points[k]) : path.lineTo(points[k]);
    return path;
}

// Counts path elements, the opening move included, so a polyline through four points counts 4.
int vertices(const juce::Path& path)
{
    int count = 0;
    for (juce::Path::Iterator it(path); it.next();)
        ++count;
    return count;
}

// The LFO tile's curve: the area under it, then the trace.
juce::Image draw(const juce::Path& curve, const juce::Path& line, const Plot& plot, float scale)
{
    // The image grows with the scale and the transform enlarges the drawing to match: 346 x 160 at
    // scale 1, 692 x 320 at scale 2.
    juce::Image image(juce::Image::ARGB, juce::roundToInt(346 * scale), juce::roundToInt(160 * scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    g.fillAll(juce::Colour(3, 10, 17));
    const auto colour = juce::Colour(189, 125, 240);
    // A copy, because the outline is closed along the plot's middle line for the fill, while the
    // trace below needs the open curve.
    auto area = curve;
    area.lineTo(plot.x + plot.w, plot.y + plot.h / 2.0f);
    area.lineTo(plot.x, plot.y + plot.h / 2.0f);
    area.closeSubPath();
    g.setColour(colour.withAlpha(0.07f));
    g.fillPath(area);
    // The curve and the line are separate arguments, so a caller can thin the one and keep every
    // sample in the other.
    tembra::ui::module::trace(g, curve, line, colour.withAlpha(0.95f), 1.65f);
    return image;
}

// Both images must have the same size, as the loop takes its limits from the first. One bad
// channel in one pixel decides the result, so small local errors are not averaged away.
int largestChannelDifference(const juce::Image& a, const juce::Image& b)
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
} // namespace thinned_polyline_test

using namespace thinned_polyline_test;

TEST(ThinnedPolyline, DenseCurvesDrawWhatThePathThroughEverySampleDraws)
{
    struct Case
    {
        const char* name;
        Shape shape;
        bool smooth; // expect far fewer vertices
    };
    // Each shape maps the phase to a height within about -1..1. The triangle, for example, gives 1
    // - 4 * 0.5 = -1 at t = 0 and 1 - 0 = 1 at t = 0.25, so it runs through two cycles. "steps"
    // holds each of its 16 levels for 64 samples. Cases marked false must still look the same but
    // have no limit on their vertices.
    const Case cases[] = {
        { "sine, one cycle", [](float t) { return std::sin(twoPi * t); }, true },
        { "sine, eight cycles", [](float t) { return std::sin(8.0f * twoPi * t); }, false },
        { "sine, eighty cycles", [](float t) { return std::sin(80.0f * twoPi * t); }, false },
        { "triangle", [](float t) { return 1.0f - 4.0f * std::abs(std::fmod(2.0f * t, 1.0f) - 0.5f); }, true },
        { "square", [](float t) { return std::fmod(4.0f * t, 1.0f) < 0.5f ? 1.0f : -1.0f; }, true },
        { "saw", [](float t) { return 2.0f * std::fmod(3.0f * t, 1.0f) - 1.0f; }, true },
        { "steps", [](float t) { return std::sin(37.0f * std::floor(t * 16.0f)); }, true },
        { "skewed unipolar", [](float t) { return 0.5f + 0.5f * std::sin(twoPi * (t + 0.3f * std::sin(twoPi * t))); }, true },
        { "wobble", [](float t) { return 0.6f * std::sin(twoPi * t) + 0.02f * std::sin(300.0f * t); }, false },
    };
    for (const float scale : { 1.0f, 2.0f })
        for (const auto& c : cases)
        {
            // Names the shape and scale in a failure message, since every case runs through the
            // same checks.
            SCOPED_TRACE(juce::String(c.name) + " at scale " + juce::String(scale));
            const Plot plot;
            const auto points = samplePoints(c.shape, plot);
            const auto full = fullPath(points);
            juce::Path thinned;
            // Dividing by the scale keeps the tolerance at 0.03 device pixels: 0.03 points at
            // scale 1, 0.015 at scale 2. The reach is asked for the stroke width 1.65 that draw()
            // uses, and the two must change together.
            tembra::ui::module::addThinnedPolyline(thinned, points.data(), points.size(), 0.03f / scale,
                tembra::ui::module::traceReach(1.65f));
            // Both pictures draw the line through every sample, so a difference can come only from
            // the thinned path in the area and the soft strokes.
            const auto fullImage = draw(full, full, plot, scale), thinnedImage = draw(thinned, full, plot, scale);
            EXPECT_LE(largestChannelDifference(fullImage, thinnedImage), 4);
            // The area is closed from the curve's last point, so a path that stopped early would
            // change the shape of the fill.
            EXPECT_EQ(thinned.getCurrentPosition(), points.back()) << "ends on the last sample";
            if (c.smooth)
            {
                // Of 1024 vertices at most 341 may remain, as 341 * 3 = 1023.
                EXPECT_LT(vertices(thinned) * 3, vertices(full)) << vertices(thinned) << " of " << vertices(full);
            }
        }
}

TEST(ThinnedPolyline, KeepsEveryPointAtZeroToleranceOffALineAndAnyThatDoNotRise)
{
    // A zigzag: no inner point lies on the line between its neighbours, so a tolerance of 0 must
    // keep all four.
    const std::vector<juce::Point<float>> bent { { 0, 0 }, { 1, 1 }, { 2, 0 }, { 3, 1 } };
    juce::Path path;
    tembra::ui::module::addThinnedPolyline(path, bent.data(), bent.size(), 0.0f, 1.0f);
    EXPECT_EQ(vertices(path), 4);

    // Ten points on the line y = 2x, where every inner point could go without changing the shape.
    std::vector<juce::Point<float>> straight;
    for (int k = 0; k < 10; ++k)
        straight.push_back({ static_cast<float>(k), 2.0f * static_cast<float>(k) });
    path.clear();
    tembra::ui::module::addThinnedPolyline(path, straight.data(), straight.size(), 0.001f, 1.0f);
    EXPECT_EQ(vertices(path), 4) << "the two points at either end";

    // The x values run 0, 1, 1, 0.5, 2: one repeats and one goes back, the two ways in which x can
    // fail to rise.
    const std::vector<juce::Point<float>> backwards { { 0, 0 }, { 1, 0 }, { 1, 5 }, { 0.5f, 5 }, { 2, 5 } };
    path.clear();
    tembra::ui::module::addThinnedPolyline(path, backwards.data(), backwards.size(), 0.01f, 1.0f);
    EXPECT_EQ(vertices(path), 5) << "a jump straight up and a step back are kept";

    // A count of 0 must add nothing, even though the pointer is valid. The path is therefore still
    // empty for the single point that follows, which adds just its opening move.
    path.clear();
    tembra::ui::module::addThinnedPolyline(path, straight.data(), 0, 0.01f, 1.0f);
    EXPECT_TRUE(path.isEmpty());
    tembra::ui::module::addThinnedPolyline(path, straight.data(), 1, 0.01f, 1.0f);
    EXPECT_EQ(vertices(path), 1);
}

// HOME's oscillator wells: 192 or 256 points over about 130 px (under a
// pixel apart, where the LFO tiles' are a seventh of one), stroked round,
// the two broad halos from the thinned copy and the soft stroke, the line and
// its core through every point.
TEST(ThinnedPolyline, AnOscillatorWellsTraceDrawsWhatThePathThroughEverySampleDraws)
{
    struct Case
    {
        const char* name;
        Shape shape;
        int points;
        // Off unless a row sets it, so the last two shapes are checked for their look and their
        // end point but not for their vertices.
        bool smooth = false; // expect under half the vertices
    };
    const Case cases[] = {
        { "sine", [](float t) { return std::sin(twoPi * t); }, 192, true },
        { "saw, wrapped inside the well", [](float t) { return 2.0f * std::fmod(t + 0.3f, 1.0f) - 1.0f; }, 192, true },
        { "square", [](float t) { return std::fmod(t + 0.1f, 1.0f) < 0.5f ? 0.9f : -0.9f; }, 192, true },
        { "band-limited saw", [](float t)
            {
                // Sums 24 harmonics with amplitudes 1/k. At 192 points the highest has only about
                // eight points a cycle, so the curve carries fine ripples that thinning must not
                // flatten visibly.
                float v = 0.0f;
                for (int k = 1; k <= 24; ++k)
                    v += std::sin(twoPi * static_cast<float>(k) * t) / static_cast<float>(k);
                return 0.55f * v;
            }, 192 },
        { "two designed cycles", [](float t) { return std::tanh(3.0f * std::sin(2.0f * twoPi * t)); }, 256 },
    };
    const juce::Colour well(7, 14, 22), accent(90, 200, 255);
    for (const float scale : { 1.0f, 1.5f, 2.0f })
        for (const float width : { 1.35f, 2.0f })
            for (const auto& c : cases)
            {
                SCOPED_TRACE(juce::String(c.name) + " at scale " + juce::String(scale) + ", width " + juce::String(width));
                const Plot plot { 20.0f, 18.0f, 130.0f, 64.0f };
                std::vector<juce::Point<float>> points(static_cast<size_t>(c.points));
                for (size_t k = 0; k < points.size(); ++k)
                {
                    // Here the phase reaches 1 together with x, unlike in samplePoints(). The
                    // shape is scaled by 0.36 of the height, so value 1 lies 23.04 points above
                    // the middle at y = 50.
                    const float t = static_cast<float>(k) / static_cast<float>(points.size() - 1);
                    points[k] = { plot.x + plot.w * t, plot.y + plot.h / 2.0f - 0.36f * plot.h * c.shape(t) };
                }
                const auto full = fullPath(points);
                juce::Path thinned;
                // The reach depends on the stroke width, so it is worked out for the same width
                // that oscillatorTrace() is given below.
                tembra::ui::module::addThinnedPolyline(thinned, points.data(), points.size(), 0.03f / scale,
                    tembra::ui::home::paint::oscillatorHaloReach(width));
                // Only the glow path varies between the two calls; the points passed on are the
                // full set both times. The name hides the draw() of the LFO tests inside this
                // loop.
                const auto draw = [&](const juce::Path& glow)
                {
                    juce::Image image(juce::Image::ARGB, juce::roundToInt(170 * scale),
                        juce::roundToInt(100 * scale), true);
                    juce::Graphics g(image);
                    g.addTransform(juce::AffineTransform::scale(scale));
                    g.fillAll(well);
                    tembra::ui::home::paint::oscillatorTrace(g, glow, points.data(), points.size(),
                        accent.withAlpha(0.92f), width, true);
                    return image;
                };
                EXPECT_LE(largestChannelDifference(draw(full), draw(thinned)), 4);
                EXPECT_EQ(thinned.getCurrentPosition(), points.back());
                if (c.smooth)
                {
                    // Of 192 vertices at most 95 may remain.
                    EXPECT_LT(vertices(thinned) * 2, vertices(full)) << vertices(thinned) << " of " << vertices(full);
                }
            }
}
