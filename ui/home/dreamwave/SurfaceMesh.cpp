/*
 * Strokes a height field as polylines from the back row to the front. Each row's points come from
 * four blended oscillator samples and form one path, which serves the optional mist, the main line
 * and the wide strokes in turn. The previous row's points are kept so that short lines can tie
 * neighbouring rows together. Later strokes lie over earlier ones, so the order of the steps sets
 * the layering.
 */
#include "ui/home/dreamwave/SurfaceMesh.h"

#include "ui/home/dreamwave/SurfaceTiers.h"

#include <array>
#include <cmath>

namespace tembra::ui::dreamwave
{
namespace
{
constexpr int meshRows = 32;
constexpr int meshPoints = 128;
constexpr float pi = 3.14159265f;
constexpr std::array<float, 5> gradientStops { 0.0f, 0.27f, 0.49f, 0.72f, 1.0f };

using Row = std::array<juce::Point<float>, meshPoints>;
} // namespace

juce::ColourGradient surfaceGradient(const SurfaceMeshInputs& inputs, float width, float alpha)
{
    juce::ColourGradient gradient;
    gradient.point1 = { 0.08f * width, 0.0f };
    gradient.point2 = { 0.92f * width, 0.0f };
    gradient.isRadial = false;
    for (float p : gradientStops)
        gradient.addColour(p, (inputs.vectorColour ? inputs.vectorColour(p) : juce::Colours::white).withAlpha(alpha));
    return gradient;
}

void renderSurfaceMesh(juce::Graphics& surface, juce::Graphics& mist, int width, int height, const SurfaceMeshInputs& inputs)
{
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const int quality = inputs.visualQuality;
    // A missing callback yields flat rows; calling an empty std::function would throw.
    const auto sample = [&inputs](int i, float u) { return inputs.oscillatorSample ? inputs.oscillatorSample(i, u) : 0.0f; };
    Row current {}, previous {};
    for (int r = 0; r < meshRows; ++r)
    {
        const float z = static_cast<float>(r) / static_cast<float>(meshRows - 1);
        for (int j = 0; j < meshPoints; ++j)
        {
            const float x = static_cast<float>(j) / static_cast<float>(meshPoints - 1);
            // The phase runs past 3, so the sampler must accept values outside 0..1. The small z
            // term slides each row a little against the one behind.
            const float u = 3.0f * x + 0.035f * z;
            const float blend = (sample(0, u) * (1.0f - x) + sample(1, u) * x) * (1.0f - z) + (sample(2, u) * (1.0f - x) + sample(3, u) * x) * z;
            // The 0.1 term shears the stack: the back row spans 0.12 to 0.98 of the width, the
            // front row 0.02 to 0.88. A positive blend moves the point up, since y grows downward,
            // and the sine raises the gain from 0.75 at the first and last rows to 1 halfway in
            // depth.
            current[static_cast<std::size_t>(j)] = { w * (0.07f + 0.86f * x + 0.1f * (0.5f - z)),
                                                     h * (0.24f + 0.58f * z + 0.17f * blend * (-0.75f - 0.25f * std::sin(pi * z))) };
        }
        juce::Path row;
        row.preallocateSpace(3 * meshPoints);
        row.startNewSubPath(current[0]);
        for (int j = 1; j < meshPoints; ++j)
            row.lineTo(current[static_cast<std::size_t>(j)]);

        if (inputs.mist)
        {
            if (meshMistRow(r, quality))
            {
                mist.setGradientFill(surfaceGradient(inputs, w, 0.19f));
                mist.strokePath(row, juce::PathStrokeType(13.0f));
                mist.setGradientFill(surfaceGradient(inputs, w, 0.05f));
                mist.strokePath(row, juce::PathStrokeType(30.0f));
                juce::Path band(row);
                // The lower edge lies 0.05 h below the row's rest height of (0.24 + 0.58 z) h, so
                // the band follows the wave above and is straight below.
                const float bottom = (0.29f + 0.58f * z) * h;
                band.lineTo(current[meshPoints - 1].x, bottom);
                band.lineTo(current[0].x, bottom);
                band.closeSubPath();
                mist.setGradientFill(surfaceGradient(inputs, w, 0.018f));
                mist.fillPath(band);
                // At quality 2 the sprays fall on rows 0, 6, 12, 18, 24 and 30; at quality 1 on
                // rows 0, 12 and 24.
                if (meshSprayRow(r, quality))
                    for (int j = 3; j <= 122; j += 7)
                    {
                        const auto p = current[static_cast<std::size_t>(j)];
                        juce::Path spray;
                        spray.startNewSubPath(p);
                        spray.cubicTo(p.x - 4.0f, p.y - 8.0f, p.x + 8.0f, p.y - 14.0f, p.x + 1.0f, p.y - 24.0f);
                        const auto colour = inputs.vectorColour ? inputs.vectorColour(static_cast<float>(j) / 127.0f) : juce::Colours::white;
                        mist.setColour(colour.withAlpha(0.28f));
                        mist.strokePath(spray, juce::PathStrokeType(2.0f));
                        surface.setColour(colour.withAlpha(0.3f));
                        surface.fillEllipse(p.x + 2.0f, p.y - 6.0f, 1.3f, 1.3f);
                    }
            }
            surface.setGradientFill(surfaceGradient(inputs, w, 0.1f));
            surface.strokePath(row, juce::PathStrokeType(3.0f));
        }

        surface.setGradientFill(surfaceGradient(inputs, w, 0.42f + 0.3f * z));
        surface.strokePath(row, juce::PathStrokeType(1.05f));

        if (inputs.mist && meshWideRow(r, quality))
        {
            surface.setGradientFill(surfaceGradient(inputs, w, 0.1f));
            surface.strokePath(row, juce::PathStrokeType(6.5f));
            surface.setGradientFill(surfaceGradient(inputs, w, 0.04f));
            surface.strokePath(row, juce::PathStrokeType(10.5f));
        }

        // Row 0 has nothing behind it: previous still holds zeros, and the lines would run to the
        // top left corner.
        if (r > 0)
        {
            surface.setColour(inputs.depthLineColour.withAlpha(0.065f));
            for (int j = 0; j <= 125; j += 5)
                surface.drawLine({ previous[static_cast<std::size_t>(j)], current[static_cast<std::size_t>(j)] }, 0.5f);
        }
        // This must follow the depth lines, which need the row behind and the current one at the
        // same time.
        previous = current;
    }
}
} // namespace tembra::ui::dreamwave
