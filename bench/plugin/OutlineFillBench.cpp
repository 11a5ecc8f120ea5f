// Filling stroked trace outlines: the framework's path fill against the
// in-place outline fill (ui/foundation/OutlineFill), the same outlines into
// the same image. A HOME well's five glow strokes of a sine at scale 1 and
// 1.5, a dense LFO line at 0.898, and the faint 0.8 px neighbours. Medians
// of 15 runs of 40 fills each. With `framework` or `inplace` it only runs
// that route, 15 x 40 fills of each case (for instruction counts).
#include "bench/plugin/BenchSupport.h"
#include "ui/foundation/OutlineFill.h"
#include "ui/foundation/PolylineStroke.h"

#include <cmath>
#include <cstdio>
#include <vector>

using namespace tembra::bench;

namespace
{
struct Case
{
    const char* name;
    float scale;
    std::vector<juce::Path> outlines;
};

std::vector<juce::Point<float>> trace(int count, float width, float height, float cycles)
{
    std::vector<juce::Point<float>> points;
    for (int k = 0; k < count; ++k)
    {
        const float t = static_cast<float>(k) / static_cast<float>(count - 1);
        points.push_back({ 8.0f + width * t, 10.0f + height * (0.5f - 0.45f * std::sin(6.2831853f * cycles * t)) });
    }
    return points;
}

juce::Path stroke(const std::vector<juce::Point<float>>& points, float width)
{
    juce::Path outline;
    tembra::ui::module::addPolylineStroke(outline, points.data(), points.size(),
        juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return outline;
}
} // namespace

int main(int argc, char** argv)
{
    const juce::String only = argc > 1 ? argv[1] : "";
    const auto well = trace(192, 220.0f, 90.0f, 1.0f);
    const auto lfo = trace(1024, 240.0f, 80.0f, 2.0f);
    std::vector<Case> cases;
    cases.push_back({ "well glow strokes, scale 1", 1.0f,
        { stroke(well, 13.5f), stroke(well, 8.5f), stroke(well, 4.7f), stroke(well, 1.5f), stroke(well, 0.65f) } });
    cases.push_back({ "well glow strokes, scale 1.5", 1.5f, cases.front().outlines });
    cases.push_back({ "LFO line, scale 0.898", 0.898f, { stroke(lfo, 1.6f), stroke(lfo, 4.6f), stroke(lfo, 8.6f) } });
    std::vector<juce::Path> faint;
    for (int m = 0; m < 6; ++m)
        faint.push_back(stroke(trace(192, 220.0f, 90.0f, 1.0f + 0.05f * static_cast<float>(m)), 0.8f));
    cases.push_back({ "six faint traces, scale 1", 1.0f, faint });

    juce::Image image(juce::Image::ARGB, 420, 220, true);
    constexpr int batch = 40;
    for (const auto& c : cases)
    {
        const auto run = [&](bool inPlace) {
            for (int i = 0; i < batch; ++i)
            {
                juce::Graphics g(image);
                g.addTransform(juce::AffineTransform::scale(c.scale));
                g.setColour(juce::Colour(0x3060c0ff));
                for (const auto& outline : c.outlines)
                    inPlace ? tembra::ui::module::fillOutline(g, outline) : g.fillPath(outline);
            }
        };
        if (only.isNotEmpty())
        {
            for (int i = 0; i < 15; ++i)
                run(only == "inplace");
            continue;
        }
        run(false);
        run(true);
        char label[96];
        std::snprintf(label, sizeof label, "%s, framework (x%d)", c.name, batch);
        const double framework = measure(label, 15, [&] { run(false); });
        std::snprintf(label, sizeof label, "%s, in place (x%d)", c.name, batch);
        const double inPlace = measure(label, 15, [&] { run(true); });
        std::printf("  in place / framework: %.3f\n", inPlace / framework);
    }
    return 0;
}
