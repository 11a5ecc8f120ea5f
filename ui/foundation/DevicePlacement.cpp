/*
 * Combines the graphics context's scale with the component's position in its top-level component
 * to find the sub-pixel origin. An unusable context scale falls back to 1.
 */
#include "ui/foundation/DevicePlacement.h"

#include <cmath>

namespace tembra::ui
{
namespace
{
// Sub-pixel origins are kept to 1/256 of a pixel, the renderer's own step.
float placementFraction(float v, bool toRenderer)
{
    if (!toRenderer)
        return v - std::floor(v);
    const float f = std::round((v - std::floor(v)) * 256.0f) / 256.0f;
    // Rounding can reach a full pixel: 3.999 gives 256/256, which wraps to 0 to keep the fraction
    // below 1.
    return f >= 1.0f ? 0.0f : f;
}
} // namespace

DevicePlacement devicePlacement(juce::Graphics& g, const juce::Component& component, bool toRenderer)
{
    DevicePlacement p;
    p.scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (!(p.scale > 0.0f) || !std::isfinite(p.scale))
        p.scale = 1.0f;
    const auto* top = component.getTopLevelComponent();
    const auto unitSquare = top->getLocalArea(&component, juce::Rectangle<float>(0.0f, 0.0f, 100.0f, 100.0f));
    // If 100 units span 150 at the top level, a context scale of 3 leaves 2 device pixels per
    // top-level unit.
    const float toTop = unitSquare.getWidth() / 100.0f;
    const float deviceScale = toTop > 0.0f ? p.scale / toTop : p.scale;
    const auto origin = top->getLocalPoint(&component, juce::Point<float>()) * deviceScale;
    p.origin = { placementFraction(origin.x, toRenderer), placementFraction(origin.y, toRenderer) };
    return p;
}
} // namespace tembra::ui
