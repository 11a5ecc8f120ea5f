// The wells' trace strokes: the outline built from the points is the
// framework stroker's, element for element, and fills the same pixels.
#include "ui/home/HomePaintKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
using tembra::ui::home::paint::strokeTrace;
using tembra::ui::home::paint::traceOutline;

// One row of the table below. The members stand in the order of the juce::PathStrokeType
// constructor's arguments, so a test can build a stroke type from a row as it is.
struct Style
{
    float thickness;
    juce::PathStrokeType::JointStyle joint;
    juce::PathStrokeType::EndCapStyle cap;
};

// Every style the traces use, and the others the routine handles.
const Style styles[] = {
    { 0.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt },
    { 0.65f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded },
    { 2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded },
    { 5.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded },
    { 15.35f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded },
    { 3.0f, juce::PathStrokeType::beveled, juce::PathStrokeType::square },
    { 0.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded },
};

// Flattens a path into floats so that two paths can be compared as plain arrays. The winding rule
// comes first, then seven floats per element: its type and six coordinates. A start and one line
// therefore give 1 + 2 * 7 = 15 floats.
std::vector<float> elements(const juce::Path& p)
{
    std::vector<float> out;
    out.push_back(p.isUsingNonZeroWinding() ? 1.0f : 0.0f);
    for (juce::Path::Iterator it(p); it.next();)
    {
        out.push_back(static_cast<float>(it.elementType));
        // All six coordinates are stored whatever the element type. Those a type doesn't use keep
        // what an earlier element left in the iterator, which is the same on both sides as long as
        // the paths agree up to there.
        for (const float v : { it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 })
            out.push_back(v);
    }
    return out;
}

// Compares bits, not values, so 0.0 and -0.0 count as different. The sizes are compared first
// because memcmp reads a.size() floats from both arrays, and the empty case skips memcmp because
// data() of an empty vector may be null.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Traces like the wells' (a wave over a width) and awkward ones: repeated
// and nearly repeated points, flat and vertical runs, reversals, spikes.
std::vector<juce::Path> polylines()
{
    std::vector<juce::Path> paths;
    // The constant seed gives the same 60 paths on every call. The tests rely on that: one of them
    // calls this function again for each style.
    std::mt19937 random(159);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int shape = 0; shape < 60; ++shape)
    {
        juce::Path p;
        // Shapes 0 to 3 have one to four points, the shortest inputs a stroker can get. The later
        // ones have from 2 to about 300.
        const int count = shape < 4 ? shape + 1 : 2 + static_cast<int>(unit(random) * 300.0f);
        float px = 10.0f, py = 50.0f;
        for (int m = 0; m < count; ++m)
        {
            // Runs from 10 to 190 over the points. The max keeps the division valid for the path
            // with a single point, where count - 1 is 0.
            float x = 10.0f + 180.0f * static_cast<float>(m) / static_cast<float>(std::max(count - 1, 1));
            float y = 50.0f + 30.0f * std::sin(0.37f * static_cast<float>(m * (shape + 1))) * unit(random);
            // Adding the shape number shifts the cycle of eleven, so the awkward points fall at
            // different places in each path. In shape 4 the repeated point comes at m = 7, since
            // (7 + 4) % 11 is 0.
            switch ((m + shape) % 11)
            {
                case 0: x = px; y = py; break;                                  // repeated
                case 3: x = px + 0.004f; y = py - 0.003f; break;                // nearly repeated
                case 5: y = py; break;                                          // flat
                case 7: x = px; break;                                          // vertical
                case 9: x = px - 6.0f * unit(random); y = py + 40.0f * (unit(random) - 0.5f); break; // back, spike
                default: break;
            }
            // Only the first point opens a subpath and nothing closes it, so each result is one
            // open polyline.
            m == 0 ? p.startNewSubPath(x, y) : p.lineTo(x, y);
            // Stored after the switch, so the next point's repeats and flat or vertical runs refer
            // to the point really placed, not to the wave.
            px = x;
            py = y;
        }
        paths.push_back(p);
    }
    return paths;
}

// Strokes each path in each style twice, once with JUCE and once with traceOutline, and wants the
// same floats in the same order. An outline that merely looks alike but has one element more
// fails.
TEST(HomeTraceStroke, TheOutlineOfAPolylineIsTheFrameworkStrokersElementForElement)
{
    int compared = 0;
    for (const auto& style : styles)
        for (const auto& path : polylines())
        {
            const juce::PathStrokeType type(style.thickness, style.joint, style.cap);
            juce::Path expected, built;
            type.createStrokedPath(expected, path);
            traceOutline(path, type, built);
            // An ASSERT ends the test at the first mismatch. The message carries the thickness and
            // the first 120 characters of the path, enough to find the case among 420.
            ASSERT_TRUE(sameBits(elements(expected), elements(built)))
                << "thickness " << style.thickness << ", " << path.toString().substring(0, 120);
            ++compared;
        }
    // Shows that the loops did run over 7 styles and 60 paths. Adding a style or a shape means
    // changing these numbers too.
    EXPECT_EQ(compared, 7 * 60);
}

// Covers a path with a curve, one with two subpaths and one that is closed. Only the result is
// observed: the outline must equal JUCE's bit for bit, whichever way traceOutline reaches it.
TEST(HomeTraceStroke, PathsThatAreNotOneOpenPolylineGoToTheFrameworkStroker)
{
    juce::Path curved, twoParts, closed;
    curved.startNewSubPath(0, 0);
    curved.quadraticTo(20, 30, 40, 0);
    twoParts.startNewSubPath(0, 0);
    twoParts.lineTo(10, 10);
    twoParts.startNewSubPath(20, 0);
    twoParts.lineTo(30, 12);
    closed.addTriangle(0, 0, 30, 5, 10, 25);
    for (const auto* path : { &curved, &twoParts, &closed })
    {
        const juce::PathStrokeType type(2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        juce::Path expected, built;
        type.createStrokedPath(expected, *path);
        traceOutline(*path, type, built);
        EXPECT_TRUE(sameBits(elements(expected), elements(built)));
    }
}

TEST(HomeTraceStroke, AStrokeFillsTheSamePixelsAsTheFrameworksAtScaleAndUnderAClip)
{
    const auto paths = polylines();
    // Starting at 4 leaves out the paths of one to four points. Steps of 7 then take paths 4, 11
    // and so on up to 53, eight for each scale.
    for (const float scale : { 1.0f, 1.7f, 2.0f })
        for (size_t k = 4; k < paths.size(); k += 7)
        {
            // Both images name the software type, so the two strokes go through the same renderer
            // on every platform and their bytes can be compared.
            juce::Image a(juce::Image::ARGB, 400, 200, true, juce::SoftwareImageType());
            juce::Image b(juce::Image::ARGB, 400, 200, true, juce::SoftwareImageType());
            for (auto* image : { &a, &b })
            {
                juce::Graphics g(*image);
                // The offset is applied after the scale, so it is in image pixels. Its fractions
                // keep edges off the pixel grid, and partly covered pixels are compared as well.
                g.addTransform(juce::AffineTransform::scale(scale).translated(0.37f, 0.5f));
                // Set after the transform, so these are path coordinates: x from 12 to 182, while
                // the traces run from about 10 to 190 and are cut at both ends.
                g.reduceClipRegion(12, 20, 170, 70);
                for (const auto& style : styles)
                {
                    const juce::PathStrokeType type(style.thickness, style.joint, style.cap);
                    // The alpha is 0x50, or 80 of 255, so the seven strokes laid over each other
                    // add up instead of hiding what lies below.
                    g.setColour(juce::Colour(0x50d08040));
                    if (image == &a)
                        g.strokePath(paths[k], type);
                    else
                        strokeTrace(g, paths[k], type);
                }
            }
            const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
            // Counts rows that differ, not pixels. Each row compares 400 * pixelStride bytes,
            // which leaves out any padding at the end of a line.
            int differing = 0;
            for (int y = 0; y < a.getHeight(); ++y)
                differing += std::memcmp(da.getLinePointer(y), db.getLinePointer(y),
                                         static_cast<size_t>(a.getWidth() * da.pixelStride))
                             != 0;
            EXPECT_EQ(differing, 0) << "scale " << scale << ", path " << k;
        }
}
} // namespace
