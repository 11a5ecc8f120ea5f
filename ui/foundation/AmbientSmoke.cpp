/*
 * Draws three wavy strands from sines of position and time, so a frame depends only on the
 * arguments and nothing is kept between calls. For each strand the copies run from the oldest age
 * to the newest. Each copy is sampled into a point list, filled as a band against the copy before
 * it and stroked thinly. The newest copy, at age 0, takes the gradient core line on top, and the
 * layer decides which of these strokes are made.
 */
#include "ui/foundation/AmbientSmoke.h"

#include <array>
#include <cmath>
#include <vector>

namespace tembra::ui::smoke
{
namespace
{
// Also the length of the colour array in drawAmbient, whose entries are written out by hand: a
// higher count needs more colours there.
constexpr int strandCount = 3;
// Age in seconds of the oldest trail copy; it is subtracted from the time passed in.
constexpr double maximumAge = 4.6;

int trailCopies(int detail, Layer layer)
{
    if (layer == Layer::coreLines)
        return 1;
    if (detail == 1)
        return 10;
    // Detail 0 and below also end here and get 20 copies, like detail 2.
    return detail > 2 ? 28 : 20;
}

// Needs at least one point, since it reads the front without a check.
juce::Path polyline(const std::vector<juce::Point<float>>& points)
{
    juce::Path path;
    path.preallocateSpace(static_cast<int>(points.size()) * 3 + 1);
    path.startNewSubPath(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    return path;
}

// The band between two polylines: along one, back along the other.
juce::Path band(const std::vector<juce::Point<float>>& newer, const std::vector<juce::Point<float>>& older)
{
    juce::Path path = polyline(newer);
    for (auto it = older.rbegin(); it != older.rend(); ++it)
        path.lineTo(*it);
    path.closeSubPath();
    return path;
}
} // namespace

void drawAmbient(juce::Graphics& g, juce::Rectangle<float> area, double timeSeconds, const Tembra3Palette& palette,
    Orientation orientation, int detail, Layer layer, float level)
{
    // Written as "not greater than" so that a NaN width or height is turned away too.
    if (!(area.getWidth() > 0.0f) || !(area.getHeight() > 0.0f) || !area.isFinite())
        return;
    const double time = std::isfinite(timeSeconds) ? timeSeconds : 0.0;
    const double drive = std::isfinite(level) ? static_cast<double>(level) : 0.0;

    const juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(area.toNearestInt());

    const bool vertical = orientation == Orientation::vertical;
    const double x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const double longAxis = vertical ? h : w;
    const double shortAxis = vertical ? w : h;
    // The shorter side limits the swing unless the strand is short. A horizontal area of 200 by 50
    // gives min(172, 50) = 50; level 0.5 multiplies that by 1.16 to 58, and levels above 1 stop at
    // 1.32.
    const double size = std::min(0.86 * longAxis, shortAxis) * (drive < 0.0 ? 1.0 : 1.0 + 0.32 * std::min(drive, 1.0));
    const double amp = 0.224 * size;
    const double cx = x + 0.5 * w, cy = y + 0.5 * h;

    const int copies = trailCopies(detail, layer);
    const int segments = detail == 1 ? 40 : 64;
    const std::array<juce::Colour, strandCount> colours { palette.accent,
        palette.accent.interpolatedWith(palette.roleAccent4, 0.65f), palette.roleAccent1 };
    const auto twoPi = juce::MathConstants<double>::twoPi;
    const auto pi = juce::MathConstants<double>::pi;
    const juce::PathStrokeType::JointStyle curved = juce::PathStrokeType::curved;
    const juce::PathStrokeType::EndCapStyle rounded = juce::PathStrokeType::rounded;

    std::vector<juce::Point<float>> points(static_cast<std::size_t>(segments) + 1);
    std::vector<juce::Point<float>> older;
    for (int k = 0; k < strandCount; ++k)
    {
        const auto colour = colours[static_cast<std::size_t>(k)];
        // Without this, the first band of a strand would join it to the newest copy of the strand
        // before.
        older.clear();
        // Oldest first, so that newer copies and finally the core line paint over the fainter
        // ones.
        for (int j = copies - 1; j >= 0; --j)
        {
            // A single copy would divide zero by zero here. With 10 copies, j = 9 gives 4.6 and j
            // = 0 gives 0.
            const double age = copies == 1 ? 0.0 : maximumAge * j / (copies - 1);
            // Falls from 1 at age 0 to about 0.022 at the maximum age.
            const auto fade = static_cast<float>(std::exp(-3.8 * age / maximumAge));
            const double tj = 0.66 * (time - age);
            const double breath = 0.92 + 0.08 * std::sin(0.47 * tj);
            const double swing = amp * (1.0 + 0.052 * age);
            const double phase = 0.52 * tj + 2.08 * k;

            for (int i = 0; i <= segments; ++i)
            {
                const double u = static_cast<double>(i) / segments;
                // Pinches the strand at both ends. The clamp matters because a negative base with
                // a fractional exponent gives NaN.
                const double envelope = std::pow(std::max(std::sin(pi * u), 0.0), 0.77);
                // The second term is zero at age 0 and lies outside the envelope, so old copies
                // drift even at their ends while the core line ends exactly on the axis.
                const double displacement
                    = (std::sin(1.16 * twoPi * u - phase) + 0.25 * std::sin(2.15 * twoPi * u + 0.72 * phase + 0.6 * k))
                        * swing * envelope * breath
                    + size * age * 0.004 * std::sin(4.4 * u + 0.29 * tj + k);
                const double rise = -0.007 * age * h * envelope;
                points[static_cast<std::size_t>(i)] = vertical
                    ? juce::Point<float>(
                        static_cast<float>(cx + displacement), static_cast<float>(y + h * (0.91 - 0.81 * u) + rise))
                    : juce::Point<float>(
                        static_cast<float>(x + w * (0.04 + 0.92 * u)), static_cast<float>(cy + displacement + rise));
            }

            if (!older.empty())
            {
                g.setColour(colour.withAlpha(0.014f * fade));
                g.fillPath(band(points, older));
            }

            const auto line = polyline(points);
            const auto a = static_cast<float>(age);
            if (layer != Layer::coreLines)
            {
                // With 10 copies the wide, faint stroke falls on j = 9, 6, 3 and 0.
                if (j % 3 == 0)
                {
                    g.setColour(colour.withAlpha(0.012f * fade));
                    g.strokePath(line, juce::PathStrokeType(7.0f + 0.45f * a, curved, rounded));
                }
                g.setColour(colour.withAlpha(0.05f * fade));
                g.strokePath(line, juce::PathStrokeType(1.1f + 0.32f * a, curved, rounded));
            }
            if (layer != Layer::softTrails && j == 0)
            {
                const float q = k == 0 ? 0.55f : 0.29f;
                const auto from
                    = vertical ? juce::Point<double>(cx, y + 0.91 * h) : juce::Point<double>(x + 0.04 * w, cy);
                const auto to = vertical ? juce::Point<double>(cx, y + 0.1 * h) : juce::Point<double>(x + 0.96 * w, cy);
                // The gradient's ends are the strand's own ends at u = 0 and u = 1, so they must
                // change together with the point formula above.
                juce::ColourGradient gradient(
                    colour.withAlpha(0.02f), from.toFloat(), colour.withAlpha(0.02f), to.toFloat(), false);
                gradient.addColour(0.22, colour.withAlpha(q));
                gradient.addColour(0.68, colour.withAlpha(0.8f * q));
                g.setGradientFill(gradient);
                g.strokePath(line, juce::PathStrokeType(k == 0 ? 1.1f : 0.8f, curved, rounded));
            }
            older = points;
        }
    }
}
} // namespace tembra::ui::smoke
