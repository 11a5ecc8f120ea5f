#include "ui/foundation/ModuleTrace.h"

#include "ui/foundation/PolylineStroke.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tembra::ui::module
{
void trace(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width)
{
    trace(g, path, path, colour, width);
}

void trace(juce::Graphics& g, const juce::Path& glow, const juce::Path& line, juce::Colour colour, float width)
{
    g.setColour(colour.withMultipliedAlpha(0.07f));
    strokeLines(g, glow, juce::PathStrokeType(width + 7.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour(colour.withMultipliedAlpha(0.18f));
    strokeLines(g, glow, juce::PathStrokeType(width + 3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour(colour);
    strokeLines(g, line, juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void traceOutlines(const juce::Path& glow, const juce::Path& line, float width, juce::Path (&outlines)[3])
{
    const juce::PathStrokeType types[3] = {
        { width + 7.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt },
        { width + 3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt },
        { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded },
    };
    for (int k = 0; k < 3; ++k)
    {
        const auto& source = k < 2 ? glow : line;
        if (!addPolylineStroke(outlines[k], source, types[k]))
            types[k].createStrokedPath(outlines[k], source);
    }
}

void fillTrace(juce::Graphics& g, const juce::Path (&outlines)[3], juce::Colour colour)
{
    g.setColour(colour.withMultipliedAlpha(0.07f));
    g.fillPath(outlines[0]);
    g.setColour(colour.withMultipliedAlpha(0.18f));
    g.fillPath(outlines[1]);
    g.setColour(colour);
    g.fillPath(outlines[2]);
}

void addThinnedPolyline(juce::Path& path, const juce::Point<float>* points, std::size_t count, float tolerance,
    float reach)
{
    if (count == 0)
        return;
    // A point where the curve bends tighter than the reach (its curvature
    // times the reach above 1) is kept: there the strokes' inner edges fold,
    // and how they fold follows the vertices. The two end segments stay as
    // they are, so the caps keep their direction.
    const auto bendsTight = [&](std::size_t i)
    {
        if (i <= 1 || i + 2 >= count)
            return true;
        const auto a = points[i] - points[i - 1], b = points[i + 1] - points[i];
        const float lengthA = a.getDistanceFromOrigin(), lengthB = b.getDistanceFromOrigin();
        if (a.x * b.x + a.y * b.y <= 0.0f || lengthA <= 0.0f || lengthB <= 0.0f)
            return true;
        // The sine of the turn over the mean segment length.
        return reach * 2.0f * std::abs(a.x * b.y - a.y * b.x) > lengthA * lengthB * (lengthA + lengthB);
    };
    constexpr float unbounded = std::numeric_limits<float>::infinity();
    path.startNewSubPath(points[0]);
    // From the last kept point (the anchor), every slope in [low, high] ends
    // a line that passes within the tolerance of each point skipped so far;
    // `end` is the furthest point such a line may end on.
    std::size_t anchor = 0, end = 0;
    float low = -unbounded, high = unbounded;
    const auto keep = [&](std::size_t i)
    {
        path.lineTo(points[i]);
        anchor = end = i;
        low = -unbounded;
        high = unbounded;
    };
    for (std::size_t i = 1; i < count; ++i)
    {
        float dx = points[i].x - points[anchor].x;
        bool fits = dx > 0.0f;
        if (fits)
        {
            const float slope = (points[i].y - points[anchor].y) / dx;
            fits = slope >= low && slope <= high;
        }
        if (!fits && end != anchor)
        {
            keep(end);
            dx = points[i].x - points[anchor].x;
            fits = dx > 0.0f;
        }
        if (!fits || i + 1 == count || bendsTight(i))
        {
            keep(i);
            continue;
        }
        end = i;
        const float rise = points[i].y - points[anchor].y;
        low = std::max(low, (rise - tolerance) / dx);
        high = std::min(high, (rise + tolerance) / dx);
    }
}

float deviceTolerance(const juce::Graphics& g, float devicePixels)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    return scale > 0.0f ? devicePixels / scale : devicePixels;
}
} // namespace tembra::ui::module
