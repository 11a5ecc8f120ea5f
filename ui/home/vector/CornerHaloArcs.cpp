/*
 * Draws slowly turning arcs around a centre from an integer animation step. clockStep turns the
 * clock into that step, arcAngle and arcBrightness derive each arc's rotation and strength from
 * it, and draw fills two cached outlines per arc. The outlines are stroked around the origin, so
 * turning an arc takes only a transform; they are rebuilt when the radius or the pixel scale
 * differs from the last call.
 */
#include "ui/home/vector/CornerHaloArcs.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float haloArcSpan = 0.62f, haloArcSpacing = 2.15f, haloCornerSpacing = 1.7f;
constexpr double haloStepAngle = juce::MathConstants<double>::twoPi / tembra::ui::home::CornerHaloArcs::steps;
} // namespace

namespace tembra::ui::home
{
std::int64_t CornerHaloArcs::clockStep(double visualClock) noexcept
{
    // llround has no usable result for NaN, infinity or values beyond its integer type, so such
    // clocks become step 0.
    if (!std::isfinite(visualClock) || std::abs(visualClock) > 1.0e12)
        return 0;
    return static_cast<std::int64_t>(std::llround(visualClock / haloStepAngle));
}

float CornerHaloArcs::arcAngle(int corner, std::int64_t step, int k) noexcept
{
    const std::int64_t p = period(corner);
    // The remainder keeps the sign of the step; adding p and reducing again maps step -1 to p - 1,
    // so a clock running below 0 still turns evenly.
    const auto entry = ((step % p) + p) % p;
    return static_cast<float>(static_cast<double>(entry) * haloStepAngle * static_cast<double>(direction(corner)))
           + haloCornerSpacing * static_cast<float>(corner) + haloArcSpacing * static_cast<float>(k);
}

float CornerHaloArcs::arcBrightness(int corner, std::int64_t step, int k) noexcept
{
    // The step stays unwrapped here: 0.6 theta covers only 0.6 of a sine cycle per turn, so
    // wrapping at one turn would make the brightness jump. The result lies between 0.12 and 0.72.
    const float theta = static_cast<float>(static_cast<double>(step) * haloStepAngle) * direction(corner)
                        + haloCornerSpacing * static_cast<float>(corner) + haloArcSpacing * static_cast<float>(k);
    return 0.42f + 0.3f * std::sin(0.6f * theta + static_cast<float>(k));
}

void CornerHaloArcs::draw(juce::Graphics& g, int corner, juce::Point<float> centre, float radius, juce::Colour colour,
                          juce::Colour text, std::int64_t step)
{
    corner = std::clamp(corner, 0, corners - 1);
    const float arcRadius = radius + 0.7f;
    const float accuracy = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (outlineRadius != arcRadius || outlineAccuracy != accuracy)
    {
        juce::Path arc;
        arc.addCentredArc(0.0f, 0.0f, arcRadius, arcRadius, 0.0f, 0.0f, haloArcSpan, true);
        glowOutline.clear();
        lineOutline.clear();
        juce::PathStrokeType(7.0f).createStrokedPath(glowOutline, arc, {}, accuracy);
        juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath(lineOutline, arc, {}, accuracy);
        outlineRadius = arcRadius;
        outlineAccuracy = accuracy;
    }
    for (int k = 0; k < arcs; ++k)
    {
        const float b = arcBrightness(corner, step, k);
        // Rotation comes first, while the outline is still centred on the origin; after the
        // translation it would swing the arc away from its centre.
        const auto turned = juce::AffineTransform::rotation(arcAngle(corner, step, k)).translated(centre);
        g.setColour(colour.withAlpha(std::clamp(0.22f * b, 0.0f, 1.0f)));
        g.fillPath(glowOutline, turned);
        g.setColour(colour.interpolatedWith(text, 0.75f).withAlpha(std::clamp(b, 0.0f, 1.0f)));
        g.fillPath(lineOutline, turned);
    }
}
} // namespace tembra::ui::home
