// The polyline outline is the framework stroker's outline, float for float:
// dense smooth curves, steps, spikes, short and repeated points and several
// sub-paths, turns either side of the curved joint's arc threshold, with the
// trace's three stroke types and the others; a path with
// a curve or a closed sub-path is left to the framework.
#include "ui/foundation/PolylineStroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace polyline_stroke_test
{
juce::Path polyline(int count, const std::function<float(int)>& y, float x0 = 20.0f, float step = 0.26f)
{
    juce::Path path;
    for (int k = 0; k < count; ++k)
    {
        const juce::Point<float> point { x0 + step * static_cast<float>(k), y(k) };
        k == 0 ? path.startNewSubPath(point) : path.lineTo(point);
    }
    return path;
}

std::vector<std::pair<const char*, juce::Path>> sources()
{
    std::vector<std::pair<const char*, juce::Path>> cases;
    cases.emplace_back("sine", polyline(1024, [](int k) { return 80.0f - 61.0f * std::sin(0.0123f * static_cast<float>(k)); }));
    cases.emplace_back("fast sine", polyline(1024, [](int k) { return 80.0f - 61.0f * std::sin(0.71f * static_cast<float>(k)); }));
    cases.emplace_back("square", polyline(1024, [](int k) { return (k / 100) % 2 == 0 ? 20.0f : 140.0f; }));
    cases.emplace_back("spikes", polyline(300, [](int k) { return k % 3 == 0 ? 10.0f : 150.0f; }, 5.0f, 2.0f));
    cases.emplace_back("repeated and tiny steps",
        polyline(400, [](int k) { return 50.0f + static_cast<float>(k / 7) * 0.001f; }, 3.0f, 0.002f));
    cases.emplace_back("one segment", polyline(2, [](int k) { return 10.0f + 30.0f * static_cast<float>(k); }));
    cases.emplace_back("one zero-length segment", polyline(2, [](int) { return 10.0f; }, 4.0f, 0.0f));
    juce::Path several = polyline(50, [](int k) { return 30.0f + 9.0f * std::cos(0.4f * static_cast<float>(k)); });
    several.startNewSubPath(3.0f, 3.0f);
    several.startNewSubPath(40.0f, 90.0f);
    for (int k = 1; k < 60; ++k)
        several.lineTo(40.0f + 1.5f * static_cast<float>(k), 90.0f + (k % 5 == 0 ? 25.0f : 0.0f));
    several.startNewSubPath(7.0f, 7.0f);
    cases.emplace_back("several sub-paths", several);
    juce::Path backwards;
    backwards.startNewSubPath(100.0f, 100.0f);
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
    const Type types[] = { Type(1.65f, Type::curved, Type::rounded), Type(8.65f, Type::mitered, Type::butt),
        Type(4.65f, Type::mitered, Type::butt), Type(1.1f, Type::curved, Type::rounded),
        Type(3.0f, Type::beveled, Type::square), Type(12.0f, Type::curved, Type::butt), Type(0.0f) };
    juce::Path outline;
    for (const auto& [name, source] : sources())
        for (const auto& type : types)
        {
            juce::Path expected;
            type.createStrokedPath(expected, source);
            ASSERT_TRUE(tembra::ui::module::addPolylineStroke(outline, source, type)) << name;
            EXPECT_TRUE(outline == expected) << name << ", thickness " << type.getStrokeThickness();
            EXPECT_EQ(outline.isUsingNonZeroWinding(), expected.isUsingNonZeroWinding()) << name;
            EXPECT_EQ(outline.getBounds(), expected.getBounds()) << name;
        }
}

TEST(PolylineStroke, CurvesAndClosedSubPathsAreLeftToTheFramework)
{
    juce::Path curve;
    curve.startNewSubPath(0.0f, 0.0f);
    curve.lineTo(10.0f, 4.0f);
    curve.quadraticTo(20.0f, 0.0f, 30.0f, 9.0f);
    juce::Path closed;
    closed.addTriangle(0.0f, 0.0f, 10.0f, 0.0f, 5.0f, 8.0f);
    juce::Path outline;
    EXPECT_FALSE(tembra::ui::module::addPolylineStroke(outline, curve, juce::PathStrokeType(2.0f)));
    EXPECT_FALSE(tembra::ui::module::addPolylineStroke(outline, closed, juce::PathStrokeType(2.0f)));

    // Drawn either way, the pixels are the framework's.
    const auto sine = sources().front().second;
    const juce::Path* const paths[] = { &curve, &closed, &sine };
    for (const auto* path : paths)
    {
        juce::Image mine(juce::Image::ARGB, 300, 160, true), theirs(juce::Image::ARGB, 300, 160, true);
        {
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
} // namespace polyline_stroke_test
