// Draws one frame of the Vuzov Ozoz ridge landscape into a line target and
// a glow target (the glow becomes a halo once the caller blurs it). The
// dashboard's surface and Live Wave Terrain views call it with their inputs.
#pragma once

#include "ui/home/dreamwave/DreamWaveGeometry.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <vector>

namespace tembra::ui::dreamwave
{
struct DreamWaveInputs
{
    int visualQuality = 2;
    bool terrainDriven = false; // the 24 band levels shape the ridges instead of the oscillators
    bool glow = false;          // the surface view's mist glow; off in the terrain form
    bool defaultSkin = true;
    float flow = 0.0f; // the dashboard's dream flow; 0 in the terrain form
    std::array<DreamWaveGeometry::Source, 4> sources {}; // oscillators A ... D
    std::array<float, 24> bands {};
    std::function<juce::Colour(float)> vectorColour; // the display's colour along the width

    // For tests: each row's 240 ridge values after the soft limits.
    std::function<void(int row, const std::array<float, DreamWaveGeometry::columns>&)> rowProbe;
};

// The ten-stop horizontal gradient of a ridge at depth z: alpha factor
// `alpha`, colours whitened by `whiten`.
juce::ColourGradient ridgeGradient(const DreamWaveInputs& inputs, float width, float z, float alpha, float whiten);

// Renders a frame at width x height logical pixels; `geometry` is the
// dashboard's ridge cache, replaced when the row count changes. The same
// target may be passed twice.
void renderDreamWave(juce::Graphics& lines, juce::Graphics& glow, int width, int height, const DreamWaveInputs& inputs,
                     std::vector<float>& geometry);
} // namespace tembra::ui::dreamwave
