// The polyline outline is the framework stroker's outline, float for float:
// dense smooth curves, steps, spikes, short and repeated points and several
// sub-paths, turns either side of the curved joint's arc threshold, with the
// trace's three stroke types and the others; a path with
// a curve or a closed sub-path is left to the framework.
#include "ui/foundation/PolylineStroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace polyline_stroke_test
{
// Compares the project's own stroke outline for straight-line paths with the one
// juce::PathStrokeType builds, first as path data and then as pixels. Generators supply the input:
// named shapes that each stress one aspect, and seeded random traces full of repeated points and
// reversals. Every stroke is made twice, once by each routine, and the results must match exactly,
// not nearly. Paths with a curve or a closed sub-path must be refused by addPolylineStroke, while
// strokeLines must still draw them as the framework does.
juce::Path polyline(int count, const std::function<float(int)>& y, float x0 = 20.0f, float step = 0.26f)
{
    juce::Path path;
    for (int k = 0; k < count; ++k)
    {
        const juce::Point<float> point { x0 + step * static_cast<float>(k), y(k) };
        // The first point opens the sub-path and the others extend it, so count points give count
        // - 1 segments.
        k == 0 ? path.startNewSubPath(point) : path.lineTo(point);
    }
    return path;
}

std::vector<std::pair<const char*, juce::Path>> sources()
{
    std::vector<std::pair<const char*, juce::Path>> cases;
    // With the default step, 1024 points cover about 266 px, so each segment advances only about a
    // quarter of a pixel in x.
    cases.emplace_back("sine", polyline(1024, [](int k) { return 80.0f - 61.0f * std::sin(0.0123f * static_cast<float>(k)); }));
    // At 0.71 rad per point a wave has only about nine points, which makes the joints at its peaks
    // sharp.
    cases.emplace_back("fast sine", polyline(1024, [](int k) { return 80.0f - 61.0f * std::sin(0.71f * static_cast<float>(k)); }));
    // Each level holds for 100 points, then jumps 120 px within a single 0.26 px step.
    cases.emplace_back("square", polyline(1024, [](int k) { return (k / 100) % 2 == 0 ? 20.0f : 140.0f; }));
    // Every third point is at 10 and the others at 150, 2 px apart, so the line almost doubles
    // back at each spike.
    cases.emplace_back("spikes", polyline(300, [](int k) { return k % 3 == 0 ? 10.0f : 150.0f; }, 5.0f, 2.0f));
    // All 400 points fit in about 0.8 by 0.06 px: k / 7 is an integer division, so y rises by
    // 0.001 only at every seventh point. The segments are far shorter than the strokes are wide.
    cases.emplace_back("repeated and tiny steps",
        polyline(400, [](int k) { return 50.0f + static_cast<float>(k / 7) * 0.001f; }, 3.0f, 0.002f));
    cases.emplace_back("one segment", polyline(2, [](int k) { return 10.0f + 30.0f * static_cast<float>(k); }));
    // Step 0 puts both points at (4, 10), so the segment has no direction to derive an offset
    // from.
    cases.emplace_back("one zero-length segment", polyline(2, [](int) { return 10.0f; }, 4.0f, 0.0f));
    juce::Path several = polyline(50, [](int k) { return 30.0f + 9.0f * std::cos(0.4f * static_cast<float>(k)); });
    // A start point with no line after it, followed by a real sub-path. The one at (7, 7) further
    // down does the same at the end of the path, where no later element follows.
    several.startNewSubPath(3.0f, 3.0f);
    several.startNewSubPath(40.0f, 90.0f);
    for (int k = 1; k < 60; ++k)
        several.lineTo(40.0f + 1.5f * static_cast<float>(k), 90.0f + (k % 5 == 0 ? 25.0f : 0.0f));
    several.startNewSubPath(7.0f, 7.0f);
    cases.emplace_back("several sub-paths", several);
    juce::Path backwards;
    backwards.startNewSubPath(100.0f, 100.0f);
    // Different frequencies for x and y make the line cross its own track. The first segment also
    // jumps from the centre out to about (139.8, 105.2).
    for (int k = 1; k < 200; ++k)
        backwards.lineTo(100.0f + 40.0f * std::cos(0.09f * static_cast<float>(k)),
            100.0f + 40.0f * std::sin(0.13f * static_cast<float>(k)));
    cases.emplace_back("loops back on itself", backwards);
    // Turns from 0.08 to 0.12 rad a joint, in every direction: the joints on
    // either side of the arc's 0.1 rad threshold.
    juce::Path turning;
    float heading = 0.0f;
    juce::Point<float> at { 150.0f, 20.0f };
    turning.startNewSubPath(at);
    for (int k = 0; k < 400; ++k)
    {
        // k % 41 runs from 0 to 40, so the turn grows from 0.08 to 0.12 rad and passes 0.10 at 20.
        // The heading adds up to several full circles over 400 steps, so the joints face every
        // way.
        heading += 0.08f + 0.04f * static_cast<float>(k % 41) / 40.0f;
        at += { 3.0f * std::cos(heading), 3.0f * std::sin(heading) };
        turning.lineTo(at);
    }
    cases.emplace_back("turns near the arc threshold", turning);
    return cases;
}

TEST(PolylineStroke, TheOutlineIsTheFrameworkStrokersOutline)
{
    using Type = juce::PathStrokeType;
    // Covers all three joint styles and all three end caps. The last entry has no thickness and
    // must still be accepted and give the framework's result.
    const Type types[] = { Type(1.65f, Type::curved, Type::rounded), Type(8.65f, Type::mitered, Type::butt),
        Type(4.65f, Type::mitered, Type::butt), Type(1.1f, Type::curved, Type::rounded),
        Type(3.0f, Type::beveled, Type::square), Type(12.0f, Type::curved, Type::butt), Type(0.0f) };
    // Shared by all calls on purpose: each one has to replace the previous outline, since anything
    // left over would break the comparison.
    juce::Path outline;
    for (const auto& [name, source] : sources())
        for (const auto& type : types)
        {
            juce::Path expected;
            type.createStrokedPath(expected, source);
            // Stops the test on a refusal, as the comparisons below would then look at the wrong
            // outline.
            ASSERT_TRUE(tembra::ui::module::addPolylineStroke(outline, source, type)) << name;
            EXPECT_TRUE(outline == expected) << name << ", thickness " << type.getStrokeThickness();
            // The winding rule decides how overlapping parts of the outline fill, so equal points
            // alone would not ensure an equal picture.
            EXPECT_EQ(outline.isUsingNonZeroWinding(), expected.isUsingNonZeroWinding()) << name;
            EXPECT_EQ(outline.getBounds(), expected.getBounds()) << name;
        }
}

TEST(PolylineStroke, CurvesAndClosedSubPathsAreLeftToTheFramework)
{
    juce::Path curve;
    curve.startNewSubPath(0.0f, 0.0f);
    curve.lineTo(10.0f, 4.0f);
    // A single curve element after a straight line is enough for the whole path to be refused.
    curve.quadraticTo(20.0f, 0.0f, 30.0f, 9.0f);
    juce::Path closed;
    // Contains only straight lines, but addTriangle closes the sub-path, and a closed outline has
    // joints all round instead of end caps.
    closed.addTriangle(0.0f, 0.0f, 10.0f, 0.0f, 5.0f, 8.0f);
    juce::Path outline;
    EXPECT_FALSE(tembra::ui::module::addPolylineStroke(outline, curve, juce::PathStrokeType(2.0f)));
    EXPECT_FALSE(tembra::ui::module::addPolylineStroke(outline, closed, juce::PathStrokeType(2.0f)));

    // Drawn either way, the pixels are the framework's.
    const auto sine = sources().front().second;
    // Two refused paths and one accepted, so strokeLines is tested both with its own outline and
    // with the framework's.
    const juce::Path* const paths[] = { &curve, &closed, &sine };
    for (const auto* path : paths)
    {
        juce::Image mine(juce::Image::ARGB, 300, 160, true), theirs(juce::Image::ARGB, 300, 160, true);
        {
            // The inner block ends the Graphics object before the pixels are read.
            juce::Graphics g(mine);
            g.setColour(juce::Colours::white);
            tembra::ui::module::strokeLines(g, *path, juce::PathStrokeType(2.0f));
        }
        {
            juce::Graphics g(theirs);
            g.setColour(juce::Colours::white);
            g.strokePath(*path, juce::PathStrokeType(2.0f));
        }
        const juce::Image::BitmapData a(mine, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b(theirs, juce::Image::BitmapData::readOnly);
        int differing = 0;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 300; ++x)
                differing += a.getPixelColour(x, y) != b.getPixelColour(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0);
    }
}

// The three arguments of a juce::PathStrokeType, kept as plain data so that both tests below build
// the same strokes and can print the thickness on failure.
struct Style
{
    float thickness;
    juce::PathStrokeType::JointStyle joint;
    juce::PathStrokeType::EndCapStyle cap;
};

// Every style HOME's traces use, and the others the routine handles.
const Style styles[] = {
    { 0.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt },
    { 0.65f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded },
    { 2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded },
    { 5.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded },
    { 15.35f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded },
    { 3.0f, juce::PathStrokeType::beveled, juce::PathStrokeType::square },
    { 0.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded },
};

// Flattens a path into numbers: the winding rule first, then seven floats for each element, its
// type and six coordinates. A difference in any of them changes the list.
std::vector<float> elements(const juce::Path& p)
{
    std::vector<float> out;
    out.push_back(p.isUsingNonZeroWinding() ? 1.0f : 0.0f);
    for (juce::Path::Iterator it(p); it.next();)
    {
        out.push_back(static_cast<float>(it.elementType));
        // An element sets only the coordinates its type uses; the rest keep what the iterator held
        // before. Equal paths leave equal leftovers, so comparing all six is still correct.
        for (const float v : { it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 })
            out.push_back(v);
    }
    return out;
}

// Stricter than comparing with ==: 0.0 and -0.0 count as different, while NaNs with the same bits
// count as equal. Sizes are compared first so that memcmp stays within both lists, and empty lists
// skip it because data() may be null.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Traces like the wells' (a wave over a width) and awkward ones: repeated
// and nearly repeated points, flat and vertical runs, reversals, spikes.
std::vector<juce::Path> awkwardPolylines()
{
    std::vector<juce::Path> paths;
    // A fixed seed, so every call in a run returns the same 60 paths and a failure can be
    // repeated.
    std::mt19937 random(159);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int shape = 0; shape < 60; ++shape)
    {
        juce::Path p;
        // The first four shapes have 1, 2, 3 and 4 points, the smallest cases there are. The
        // others get a random count from 2 up to about 300.
        const int count = shape < 4 ? shape + 1 : 2 + static_cast<int>(unit(random) * 300.0f);
        float px = 10.0f, py = 50.0f;
        for (int m = 0; m < count; ++m)
        {
            // Spreads the points from x = 10 to 190. The maximum keeps the divisor at 1 for the
            // single-point shape, where count - 1 is 0.
            float x = 10.0f + 180.0f * static_cast<float>(m) / static_cast<float>(std::max(count - 1, 1));
            float y = 50.0f + 30.0f * std::sin(0.37f * static_cast<float>(m * (shape + 1))) * unit(random);
            // Adding the shape number shifts the pattern, so the special cases fall on different
            // points in each path, including the first and the last. In shape 0 the first point
            // meets case 0 and stays at the initial (10, 50).
            switch ((m + shape) % 11)
            {
                case 0: x = px; y = py; break;                                  // repeated
                case 3: x = px + 0.004f; y = py - 0.003f; break;                // nearly repeated
                case 5: y = py; break;                                          // flat
                case 7: x = px; break;                                          // vertical
                case 9: x = px - 6.0f * unit(random); y = py + 40.0f * (unit(random) - 0.5f); break; // back, spike
                default: break;
            }
            m == 0 ? p.startNewSubPath(x, y) : p.lineTo(x, y);
            // Remembers the point as finally placed, since the special cases are offsets from the
            // previous point, not from the wave.
            px = x;
            py = y;
        }
        paths.push_back(p);
    }
    return paths;
}

TEST(PolylineStroke, AwkwardPolylinesGiveTheFrameworkStrokersOutlineFromAPathOrFromPoints)
{
    int compared = 0;
    for (const auto& style : styles)
        for (const auto& path : awkwardPolylines())
        {
            const juce::PathStrokeType type(style.thickness, style.joint, style.cap);
            juce::Path expected, built;
            type.createStrokedPath(expected, path);
            ASSERT_TRUE(tembra::ui::module::addPolylineStroke(built, path, type));
            ASSERT_TRUE(sameBits(elements(expected), elements(built)))
                << "thickness " << style.thickness << ", " << path.toString().substring(0, 120);
            std::vector<juce::Point<float>> points;
            // These paths consist of one start point and lines, so x1 and y1 of each element are
            // exactly one point of the trace.
            for (juce::Path::Iterator it(path); it.next();)
                points.push_back({ it.x1, it.y1 });
            // Writes into the outline filled by the path version, so it too must replace the old
            // content. Both ways in have to give identical bits.
            tembra::ui::module::addPolylineStroke(built, points.data(), points.size(), type);
            ASSERT_TRUE(sameBits(elements(expected), elements(built))) << "from points, thickness " << style.thickness;
            ++compared;
        }
    // Seven styles times 60 shapes, 420 in all. An empty table or generator would otherwise let
    // the test pass without comparing anything.
    EXPECT_EQ(compared, 7 * 60);
}

TEST(PolylineStroke, AStrokeFillsTheFrameworksPixelsAtScaleAndUnderAClip)
{
    const auto paths = awkwardPolylines();
    for (const float scale : { 1.0f, 1.7f, 2.0f })
        for (size_t k = 4; k < paths.size(); k += 7)
        {
            // Both images ask for JUCE's software type, so the two drawings go through the same
            // renderer and their bytes can be compared.
            juce::Image a(juce::Image::ARGB, 400, 200, true, juce::SoftwareImageType());
            juce::Image b(juce::Image::ARGB, 400, 200, true, juce::SoftwareImageType());
            for (auto* image : { &a, &b })
            {
                juce::Graphics g(*image);
                // The fractional shift moves edges off the pixel grid, so small differences in the
                // outline show up as different antialiasing.
                g.addTransform(juce::AffineTransform::scale(scale).translated(0.37f, 0.5f));
                // Narrower than the traces, which run from x = 10 to 190, so strokes are cut at
                // the clip edge as well as drawn whole.
                g.reduceClipRegion(12, 20, 170, 70);
                for (const auto& style : styles)
                {
                    const juce::PathStrokeType type(style.thickness, style.joint, style.cap);
                    // Half-transparent, and all seven styles are drawn over one another: an area
                    // covered a different number of times would end up in a different colour.
                    g.setColour(juce::Colour(0x50d08040));
                    if (image == &a)
                        g.strokePath(paths[k], type);
                    else
                        tembra::ui::module::strokeLines(g, paths[k], type);
                }
            }
            const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
            int differing = 0;
            // Counts differing rows, not pixels. Only width times pixel stride bytes are compared,
            // which leaves out any padding at the end of a row.
            for (int y = 0; y < a.getHeight(); ++y)
                differing += std::memcmp(da.getLinePointer(y), db.getLinePointer(y),
                                         static_cast<size_t>(a.getWidth() * da.pixelStride))
                             != 0;
            EXPECT_EQ(differing, 0) << "scale " << scale << ", path " << k;
        }
}
} // namespace polyline_stroke_test
