// The in-place outline fill draws exactly what the framework's path fill
// draws into the same image: stroked traces (dense, steep, flat, nearly
// horizontal, looping over themselves), hand-made polygons under both
// winding rules, sub-pixel offsets, scales 1, 1.5, 1.75 and 0.898, clips
// that cut the outline or leave holes in it, faint and opaque colours, ARGB
// and RGB images; and it hands what it cannot take to the framework.
#include "ui/foundation/OutlineFill.h"
#include "ui/foundation/PolylineStroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace outline_fill_test
{
std::vector<juce::Point<float>> polyline(int count, float x0, float step, const std::function<float(int)>& y)
{
    std::vector<juce::Point<float>> points;
    for (int k = 0; k < count; ++k)
        points.push_back({ x0 + step * static_cast<float>(k), y(k) });
    return points;
}

struct Outline
{
    std::string name;
    juce::Path path;
};

// Builds 33 outlines: six traces stroked in five ways make 30, then the star under two winding
// rules and a pair of loose triangles. The main test multiplies this number into its expected
// total, so adding a trace or a stroke type means changing that total too.
std::vector<Outline> outlines()
{
    std::vector<std::pair<std::string, std::vector<juce::Point<float>>>> lines;
    lines.emplace_back("sine trace", polyline(192, 6.0f, 0.95f,
        [](int k) { return 60.0f - 38.0f * std::sin(0.0327f * static_cast<float>(k)); }));
    // About five points fall within each pixel, and y climbs from 20 to 55.91 before k % 400 drops
    // it back at k = 400 and 800, giving two near-vertical falls.
    lines.emplace_back("dense saw", polyline(1024, 4.0f, 0.19f,
        [](int k) { return 20.0f + 0.09f * static_cast<float>(k % 400); }));
    lines.emplace_back("steep spikes", polyline(60, 10.0f, 3.0f,
        [](int k) { return k % 2 == 0 ? 8.0f : 112.0f; }));
    lines.emplace_back("nearly horizontal", polyline(40, 2.0f, 4.7f,
        [](int k) { return 50.3f + 0.013f * static_cast<float>(k); }));
    lines.emplace_back("flat", polyline(3, 5.0f, 80.0f, [](int) { return 40.5f; }));
    std::vector<juce::Point<float>> loop;
    for (int k = 0; k < 240; ++k)
        loop.push_back({ 90.0f + 55.0f * std::cos(0.061f * static_cast<float>(k)),
            64.0f + 45.0f * std::sin(0.113f * static_cast<float>(k)) });
    lines.emplace_back("loops over itself", loop);

    // The widths run from below one pixel to 13.5, and between them the five types use each join
    // and each cap style the framework has.
    const juce::PathStrokeType types[] = {
        { 0.65f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded },
        { 3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded },
        { 13.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded },
        { 8.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt },
        { 2.0f, juce::PathStrokeType::beveled, juce::PathStrokeType::square },
    };
    std::vector<Outline> cases;
    for (const auto& [name, points] : lines)
        for (const auto& type : types)
        {
            juce::Path outline;
            tembra::ui::module::addPolylineStroke(outline, points.data(), points.size(), type);
            cases.push_back({ name + " w" + std::to_string(type.getStrokeThickness()), outline });
        }

    juce::Path star;
    for (int k = 0; k < 5; ++k)
    {
        // 2.513274 is four fifths of pi, or 144 degrees: each vertex lies two points further round
        // the circle, which draws the star in one self-crossing line starting at the top, (100,
        // 10).
        const float a = 2.513274f * static_cast<float>(k);
        const juce::Point<float> p { 100.0f + 60.0f * std::sin(a), 70.0f - 60.0f * std::cos(a) };
        k == 0 ? star.startNewSubPath(p) : star.lineTo(p);
    }
    star.closeSubPath();
    cases.push_back({ "star non-zero", star });
    // The case above holds its own copy of the path, so switching the rule here leaves it
    // non-zero. The inner pentagon is wound twice: filled there, empty under even-odd.
    star.setUsingNonZeroWinding(false);
    cases.push_back({ "star even-odd", star });
    // The first triangle gets no closing line before the next sub-path starts, so the comparison
    // also covers how a fill deals with an end left open.
    juce::Path open;
    open.startNewSubPath(20.3f, 10.7f);
    open.lineTo(150.2f, 30.1f);
    open.lineTo(60.6f, 118.9f);
    open.startNewSubPath(160.0f, 20.0f);
    open.lineTo(190.0f, 120.0f);
    open.lineTo(140.0f, 110.0f);
    open.closeSubPath();
    cases.push_back({ "open and closed sub-paths", open });
    return cases;
}

juce::Image background(juce::Image::PixelFormat format, int width, int height)
{
    juce::Image image(format, width, height, false);
    // The fixed seed gives the same noise on each run, so a failure can be repeated. Noise also
    // exposes blending errors that a flat background could hide.
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto v = random();
            // The top seven bits of the 32-bit value give 0 to 127, so ARGB alphas run from 128 to
            // 255: partly transparent pixels are covered, empty ones are not. RGB has no alpha to
            // vary.
            const auto alpha = format == juce::Image::ARGB ? static_cast<juce::uint8>(128 + (v >> 25)) : 255;
            image.setPixelAt(x, y, juce::Colour::fromRGBA(static_cast<juce::uint8>(v), static_cast<juce::uint8>(v >> 8),
                static_cast<juce::uint8>(v >> 16), alpha));
        }
    return image;
}

struct Setting
{
    const char* name;
    std::function<void(juce::Graphics&)> apply;
};

std::vector<Setting> settings()
{
    return {
        { "plain", [](juce::Graphics&) {} },
        { "origin", [](juce::Graphics& g) { g.setOrigin(13, -7); } },
        { "sub-pixel offset", [](juce::Graphics& g) { g.addTransform(juce::AffineTransform::translation(0.37f, 0.71f)); } },
        { "scale 1.5", [](juce::Graphics& g) { g.addTransform(juce::AffineTransform::scale(1.5f)); } },
        { "scale 1.75 and offset", [](juce::Graphics& g) {
             g.addTransform(juce::AffineTransform::scale(1.75f));
             // The origin moves in already scaled units, so this shifts the drawing by -15.75 and
             // 7 device pixels: a fraction across, a whole number down.
             g.setOrigin(-9, 4);
         } },
        { "scale 0.898", [](juce::Graphics& g) { g.addTransform(juce::AffineTransform::scale(0.898f).translated(3.3f, 1.1f)); } },
        { "clipped", [](juce::Graphics& g) {
             g.addTransform(juce::AffineTransform::scale(1.5f));
             // In device pixels the clip runs from (55.5, 33) to (207, 127.5) before rounding, so
             // two of its edges fall in the middle of a pixel.
             g.reduceClipRegion(37, 22, 101, 63);
         } },
        { "two rectangles", [](juce::Graphics& g) {
             juce::RectangleList<int> list;
             list.add({ 10, 5, 120, 40 });
             list.add({ 70, 60, 150, 90 });
             g.reduceClipRegion(list);
         } },
        { "hole", [](juce::Graphics& g) {
             g.addTransform(juce::AffineTransform::scale(1.75f));
             g.excludeClipRegion({ 60, 40, 50, 30 });
             // This hole reaches y 350 in device pixels, past the 250 rows of the image, while the
             // first lies wholly inside it, from (105, 70) to (192.5, 122.5).
             g.excludeClipRegion({ 20, 80, 9, 120 });
         } },
    };
}

// Counts pixels in which any stored byte differs, alpha included, and sets largest to the greatest
// difference of one byte. The loops take their limits and the pixel stride from the first image,
// so the second must have the same size and format.
int differingPixels(const juce::Image& a, const juce::Image& b, int& largest)
{
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly), db(b, juce::Image::BitmapData::readOnly);
    int count = 0;
    largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto* pa = da.getPixelPointer(x, y);
            const auto* pb = db.getPixelPointer(x, y);
            bool differs = false;
            for (int c = 0; c < da.pixelStride; ++c)
                if (pa[c] != pb[c])
                {
                    differs = true;
                    largest = std::max(largest, std::abs(static_cast<int>(pa[c]) - static_cast<int>(pb[c])));
                }
            count += differs ? 1 : 0;
        }
    return count;
}

// Draws each combination twice over copies of the same noise, once with the framework and once in
// place, and demands identical bytes. No tolerance is given, so a rounding difference of one level
// in one channel fails.
TEST(OutlineFill, DrawsExactlyWhatTheFrameworksPathFillDraws)
{
    const juce::Colour colours[] = { juce::Colour(0x1266e0ff), juce::Colour(0x52ff9a30), juce::Colour(0xfff4f8ff) };
    const auto cases = outlines();
    int compared = 0;
    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        const auto base = background(format, 330, 250);
        for (const auto& setting : settings())
            for (const auto& outline : cases)
                for (const auto colour : colours)
                {
                    auto expected = base.createCopy();
                    auto actual = base.createCopy();
                    {
                        juce::Graphics g(expected);
                        setting.apply(g);
                        g.setColour(colour);
                        g.fillPath(outline.path);
                    }
                    bool inPlace = false;
                    {
                        juce::Graphics g(actual);
                        setting.apply(g);
                        g.setColour(colour);
                        tembra::ui::module::fillOutline(g, outline.path);
                        // The flag describes the latest fill, so it is read before anything else
                        // can fill.
                        inPlace = tembra::ui::module::lastFillWasInPlace();
                    }
                    int largest = 0;
                    const int differing = differingPixels(expected, actual, largest);
                    // Without this check a fill handed to the framework would match trivially and
                    // the pixel comparison would prove nothing.
                    EXPECT_TRUE(inPlace) << outline.name << ", " << setting.name;
                    EXPECT_EQ(differing, 0) << outline.name << ", " << setting.name << ", colour "
                                            << colour.toDisplayString(true) << ", format " << format
                                            << ": largest difference " << largest;
                    ++compared;
                }
    }
    // Two formats, nine settings, 33 outlines and three colours make 1782 comparisons; a list that
    // came out short would otherwise pass unnoticed.
    EXPECT_EQ(compared, 2 * 9 * 33 * 3);
}

// Each case has one feature the in-place fill refuses. The flag must report the refusal and the
// pixels must still equal the framework's, so a fallback that drew nothing would fail.
TEST(OutlineFill, HandsWhatItCannotTakeToTheFramework)
{
    juce::Path curved;
    curved.startNewSubPath(10.0f, 10.0f);
    curved.quadraticTo(80.0f, 5.0f, 90.0f, 70.0f);
    curved.closeSubPath();
    juce::Path star;
    star.addStar({ 60.0f, 50.0f }, 5, 15.0f, 40.0f);
    // A plain triangle, the kind of path the test above expects to be filled in place, so in the
    // cases that use it the fill or the clip is what causes the refusal.
    juce::Path lines;
    lines.startNewSubPath(10.0f, 10.0f);
    lines.lineTo(100.0f, 30.0f);
    lines.lineTo(30.0f, 90.0f);
    lines.closeSubPath();

    struct Case
    {
        const char* name;
        const juce::Path& path;
        std::function<void(juce::Graphics&)> apply;
    };
    const Case cases[] = {
        { "a curve", curved, [](juce::Graphics& g) { g.setColour(juce::Colours::orange); } },
        { "a gradient", lines, [](juce::Graphics& g) {
             g.setGradientFill(juce::ColourGradient(juce::Colours::red, 0, 0, juce::Colours::blue, 100, 100, false));
         } },
        { "a path clip", lines, [&star](juce::Graphics& g) {
             g.reduceClipRegion(star);
             g.setColour(juce::Colours::orange);
         } },
    };
    for (const auto& c : cases)
    {
        const auto base = background(juce::Image::ARGB, 120, 110);
        auto expected = base.createCopy();
        auto actual = base.createCopy();
        {
            juce::Graphics g(expected);
            c.apply(g);
            g.fillPath(c.path);
        }
        {
            juce::Graphics g(actual);
            c.apply(g);
            tembra::ui::module::fillOutline(g, c.path);
            EXPECT_FALSE(tembra::ui::module::lastFillWasInPlace()) << c.name;
        }
        int largest = 0;
        EXPECT_EQ(differingPixels(expected, actual, largest), 0) << c.name;
    }

    // A single-channel image also goes to the framework.
    juce::Image mask(juce::Image::SingleChannel, 120, 110, true);
    {
        juce::Graphics g(mask);
        g.setColour(juce::Colours::white);
        tembra::ui::module::fillOutline(g, lines);
        EXPECT_FALSE(tembra::ui::module::lastFillWasInPlace());
    }
    // (45, 40) lies well inside the triangle and the mask started cleared, so a nearly full alpha
    // can only come from the fill.
    EXPECT_GT(mask.getPixelAt(45, 40).getAlpha(), 250);
}
} // namespace outline_fill_test
