// Path fills draw what the framework's own edge table drew before the patched
// table building (ui/foundation/framework/juce_EdgeTable.diff): every fill of
// traces, their stroke outlines, steep, flat and nearly horizontal edges,
// self-overlapping and many-crossing paths, both winding rules, under several
// transforms and clips, hashes to what the unpatched framework drew (recorded
// in tests/ui/golden/edge-table-fills.txt). Set TEMBRA_RECORD_EDGE_TABLE_FILLS=1
// to write the file again.
#include "tests/support/TestPaths.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
// Built from the TEMBRA_SOURCE_DIR macro, so the test reads the file, and writes it when
// recording, in the source tree whatever the working directory is.
juce::File goldenFile()
{
    return juce::File(TEMBRA_SOURCE_DIR).getChildFile("tests/ui/golden/edge-table-fills.txt");
}

// The sub-path stays open, so a stroke gets two ends while a fill joins the last point to the
// first. `points` must not be empty, since front() is read unchecked.
juce::Path polyline(const std::vector<juce::Point<float>>& points)
{
    juce::Path p;
    p.startNewSubPath(points.front());
    for (size_t k = 1; k < points.size(); ++k)
        p.lineTo(points[k]);
    return p;
}

// A path's place in the returned list is the first number of its lines in the golden file, so a
// path added anywhere but at the end renumbers the recorded ones after it. Nine sources come
// first, then 35 stroke outlines.
std::vector<juce::Path> sources()
{
    std::vector<juce::Path> all;
    // The fixed seed gives the same paths in every run. The walk draws from it before the zigzag,
    // so one more draw in the walk changes both.
    juce::Random random(1597);
    // Samples shape(t) with t from 0 to 1 inclusive, so count must be at least 2. A shape value of
    // 1 lands at y = 20, 0 at 60 and -1 at 100.
    const auto wave = [](int count, auto&& shape) {
        std::vector<juce::Point<float>> points;
        for (int m = 0; m < count; ++m)
        {
            const float t = static_cast<float>(m) / static_cast<float>(count - 1);
            points.push_back({ 8.0f + 180.0f * t, 60.0f - 40.0f * shape(t) });
        }
        return points;
    };
    const float twoPi = juce::MathConstants<float>::twoPi;
    all.push_back(polyline(wave(192, [&](float t) { return std::sin(twoPi * t); })));
    // A sawtooth of two periods: between samples 95 and 96 the line drops from about y = 20.4 to
    // 99.6 in less than one pixel of x, a very steep edge.
    all.push_back(polyline(wave(192, [&](float t) { return 2.0f * (t * 2.0f - std::floor(t * 2.0f)) - 1.0f; })));
    all.push_back(polyline(wave(192, [&](float t) { return t < 0.5f ? 0.9f : -0.9f; })));
    // The swing is 0.02 * 40 = 0.8 pixels either side of y = 60, so all edges are nearly
    // horizontal.
    all.push_back(polyline(wave(256, [&](float t) { return 0.02f * std::sin(twoPi * 3.0f * t); })));
    // 1024 points over 180 pixels put several short edges in each pixel column.
    all.push_back(polyline(wave(1024, [&](float t) { return std::sin(twoPi * 5.0f * t) * std::cos(twoPi * t); })));
    std::vector<juce::Point<float>> walk { { 20.0f, 60.0f } };
    for (int m = 0; m < 300; ++m)
        walk.push_back(walk.back() + juce::Point<float>(random.nextFloat() * 2.0f - 0.5f, random.nextFloat() * 6.0f - 3.0f));
    all.push_back(polyline(walk));
    // Many crossings a line: more points than a line holds at first and
    // more runs than are merged.
    std::vector<juce::Point<float>> zigzag;
    // The points alternate between y = 5 and y = 110, so a scanline between them is crossed by all
    // 239 segments. The random part can exceed the 0.7 step, so neighbouring points may swap their
    // order in x.
    for (int m = 0; m < 240; ++m)
        zigzag.push_back({ 10.0f + 0.7f * static_cast<float>(m) + random.nextFloat(), m % 2 == 0 ? 5.0f : 110.0f });
    all.push_back(polyline(zigzag));
    juce::Path shapes;
    shapes.addEllipse(30.3f, 20.7f, 90.0f, 60.0f);
    shapes.addRoundedRectangle(60.5f, 40.25f, 100.0f, 50.0f, 9.0f);
    shapes.addStar({ 120.0f, 60.0f }, 9, 20.0f, 50.0f, 0.3f);
    all.push_back(shapes);
    // Same geometry as `shapes`; only the winding rule differs, which shows where the ellipse,
    // rectangle and star overlap.
    auto evenOdd = shapes;
    evenOdd.setUsingNonZeroWinding(false);
    all.push_back(evenOdd);

    std::vector<juce::Path> outlines;
    const juce::PathStrokeType types[] = {
        juce::PathStrokeType(0.8f),
        juce::PathStrokeType(1.35f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
        juce::PathStrokeType(4.55f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
        juce::PathStrokeType(13.35f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
        juce::PathStrokeType(2.0f, juce::PathStrokeType::beveled, juce::PathStrokeType::square),
    };
    // The first seven sources are the open lines, the zigzag last; the closed shapes after them
    // are not stroked. Outline j of source k ends up at index 9 + 5k + j, so source 2 with type 3
    // is path 22.
    for (size_t k = 0; k < 7; ++k)
        for (const auto& type : types)
        {
            juce::Path outline;
            type.createStrokedPath(outline, all[k]);
            outlines.push_back(outline);
        }
    all.insert(all.end(), outlines.begin(), outlines.end());
    return all;
}

// Mixes the pixel bytes in row order, so both a changed value and a moved one alter the result.
// Going through getPixelPointer keeps padding at the end of a row out of it. The size is not mixed
// in, so compare only images of equal dimensions.
std::uint64_t hashOf(const juce::Image& image)
{
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
        {
            const auto* p = data.getPixelPointer(x, y);
            for (int b = 0; b < data.pixelStride; ++b)
            {
                h ^= p[b];
                h *= 1099511628211ull;
            }
        }
    return h;
}

// Gives one line per path, transform and clip, 44 * 5 * 3 = 660 in all. The nesting of the loops
// fixes their order, which the comparison with the golden file relies on.
juce::StringArray fillHashes()
{
    juce::StringArray lines;
    const auto paths = sources();
    const juce::AffineTransform transforms[] = {
        {},
        juce::AffineTransform::translation(0.37f, 0.61f),
        juce::AffineTransform::scale(0.898f).translated(0.25f, 0.5f),
        juce::AffineTransform::scale(1.37f).translated(0.13f, 0.83f),
        juce::AffineTransform::rotation(0.3f).translated(30.0f, -10.0f),
    };
    juce::RectangleList<int> holed(juce::Rectangle<int>(4, 3, 250, 160));
    holed.subtract(juce::Rectangle<int>(60, 30, 40, 50));
    // Starts left of the outer rectangle, so it cuts the band from y = 100 to 107 open from x = 4
    // to 140, while the first hole is enclosed on all sides.
    holed.subtract(juce::Rectangle<int>(0, 100, 140, 7));
    for (size_t p = 0; p < paths.size(); ++p)
        for (size_t t = 0; t < std::size(transforms); ++t)
            for (int clip = 0; clip < 3; ++clip)
            {
                juce::Image image(juce::Image::ARGB, 260, 170, true);
                {
                    // The inner block ends the Graphics before the pixels are hashed, so no
                    // drawing can still be pending.
                    juce::Graphics g(image);
                    if (clip == 1)
                        g.reduceClipRegion(17, 11, 150, 90);
                    else if (clip == 2)
                        g.reduceClipRegion(holed);
                    // With a translucent colour, a pixel painted twice by overlapping runs would
                    // differ from one painted once.
                    g.setColour(juce::Colour(0xc04a9bff));
                    // The transform goes to the fill and not to the context, so the clips stay in
                    // whole device pixels under every transform.
                    g.fillPath(paths[p], transforms[t]);
                }
                lines.add(juce::String(static_cast<int>(p)) + " " + juce::String(static_cast<int>(t)) + " "
                          + juce::String(clip) + " " + juce::String::toHexString(static_cast<juce::int64>(hashOf(image))));
            }
    return lines;
}
} // namespace

TEST(EdgeTableFill, EveryFillDrawsWhatTheFrameworksTableDrew)
{
    const auto lines = fillHashes();
    // Only the exact value "1" records; unset or anything else compares. A recording run returns
    // before any comparison.
    if (const char* record = std::getenv("TEMBRA_RECORD_EDGE_TABLE_FILLS"); record != nullptr && juce::String(record) == "1")
    {
        ASSERT_TRUE(goldenFile().replaceWithText(lines.joinIntoString("\n") + "\n"));
        return;
    }
    juce::StringArray recorded;
    recorded.addLines(goldenFile().loadFileAsString());
    recorded.removeEmptyStrings();
    // A missing golden file loads as an empty string and stops here with a size of 0. The loop
    // below indexes both lists, so their sizes must agree first.
    ASSERT_EQ(recorded.size(), lines.size());
    int differing = 0;
    for (int k = 0; k < lines.size(); ++k)
        if (lines[k] != recorded[k] && ++differing <= 10)
            ADD_FAILURE() << "path, transform, clip and hash: " << lines[k] << ", recorded " << recorded[k];
    EXPECT_EQ(differing, 0);
}

namespace
{
// The path the framework's flattening gives `path` under `transform`: its
// segments, in device space, as straight lines.
juce::Path flattened(const juce::Path& path, const juce::AffineTransform& transform)
{
    juce::Path lines;
    // A new path starts with non-zero winding, so without this an even-odd path would be compared
    // under the wrong rule.
    lines.setUsingNonZeroWinding(path.isUsingNonZeroWinding());
    juce::Point<float> last;
    bool started = false;
    for (juce::PathFlatteningIterator i(path, transform); i.next();)
    {
        // A segment that does not begin where the last one ended opens a new sub-path. `started`
        // covers the first segment, which could begin at (0, 0) and so equal the default value of
        // `last`.
        if (!started || juce::Point<float>(i.x1, i.y1) != last)
            lines.startNewSubPath(i.x1, i.y1);
        lines.lineTo(i.x2, i.y2);
        last = { i.x2, i.y2 };
        started = true;
    }
    return lines;
}

juce::Image filled(const juce::Path& path, const juce::AffineTransform& transform)
{
    juce::Image image(juce::Image::ARGB, 260, 170, true);
    juce::Graphics g(image);
    g.setColour(juce::Colour(0xc04a9bff));
    g.fillPath(path, transform);
    return image;
}
} // namespace

// The table reads a path's lines straight from its data and splits its curves
// itself: quadratic and cubic curves, round stroke ends, closed and open
// sub-paths fill as the straight segments the framework's flattening gives them.
TEST(EdgeTableFill, CurvesFillAsTheFrameworksFlatteningSplitsThem)
{
    std::vector<juce::Path> paths;
    juce::Path quads;
    quads.startNewSubPath(10.0f, 150.0f);
    quads.quadraticTo(60.0f, -40.0f, 120.0f, 120.0f);
    quads.quadraticTo(170.0f, 160.5f, 240.25f, 20.0f);
    quads.lineTo(230.0f, 160.0f);
    quads.closeSubPath();
    quads.startNewSubPath(40.0f, 40.0f);
    quads.quadraticTo(41.0f, 40.5f, 42.0f, 40.0f); // nearly straight: not split
    quads.quadraticTo(200.0f, 300.0f, 40.0f, 40.0f);
    paths.push_back(quads);
    juce::Path cubics;
    cubics.startNewSubPath(5.0f, 5.0f);
    cubics.cubicTo(250.0f, 0.0f, 0.0f, 170.0f, 250.0f, 165.0f);
    cubics.cubicTo(120.0f, 165.0f, 120.0f, 165.0f, 5.0f, 5.0f);
    cubics.addEllipse(100.5f, 30.25f, 60.0f, 90.0f);
    paths.push_back(cubics);
    auto evenOdd = cubics;
    evenOdd.setUsingNonZeroWinding(false);
    paths.push_back(evenOdd);
    juce::Path rounded;
    rounded.addRoundedRectangle(20.3f, 15.7f, 200.0f, 120.0f, 30.0f);
    rounded.addPieSegment(60.0f, 50.0f, 90.0f, 70.0f, 0.3f, 4.0f, 0.4f);
    paths.push_back(rounded);
    juce::Path wave;
    wave.startNewSubPath(12.0f, 80.0f);
    for (int m = 1; m < 192; ++m)
        wave.lineTo(12.0f + static_cast<float>(m), 80.0f - 50.0f * std::sin(static_cast<float>(m) * 0.05f));
    for (const float width : { 0.65f, 2.0f, 14.0f })
    {
        juce::Path outline;
        juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath(outline, wave);
        paths.push_back(outline);
    }
    const juce::AffineTransform transforms[] = {
        {},
        juce::AffineTransform::scale(0.898f).translated(0.25f, 0.5f),
        juce::AffineTransform::scale(1.37f).translated(0.13f, 0.83f),
        juce::AffineTransform::rotation(0.3f).translated(30.0f, -10.0f),
    };
    // Both sides are drawn in the same run, so no golden file is needed. The flattened path is
    // already in device space and takes the identity transform; passing the transform again would
    // apply it twice.
    for (size_t p = 0; p < paths.size(); ++p)
        for (size_t t = 0; t < std::size(transforms); ++t)
            EXPECT_EQ(hashOf(filled(paths[p], transforms[t])), hashOf(filled(flattened(paths[p], transforms[t]), {})))
                << "path " << p << ", transform " << t;
}
