// The wavetable mesh style of the HOME surface picture: 32 wave lines one
// behind the other, each three cycles of a bilinear blend of the four
// oscillators (A back left, B back right, C front left, D front right).
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace tembra::ui::dreamwave
{
struct SurfaceMeshInputs
{
    int visualQuality = 2;
    bool mist = false; // the mist layer (atmosphere bit 0 at quality 1 or more)
    // Oscillator i (0..3) at phase u, already shaped by the vector sculpt.
    std::function<float(int oscillator, float phase)> oscillatorSample;
    std::function<juce::Colour(float)> vectorColour; // the display's colour along the width
    juce::Colour depthLineColour;                    // the palette's primary text colour
};

// The surface gradient: vectorColour at 0, 0.27, 0.49, 0.72 and 1 across
// 8 % to 92 % of the width, all at `alpha`.
juce::ColourGradient surfaceGradient(const SurfaceMeshInputs& inputs, float width, float alpha);

// Draws the mesh at width x height logical pixels into the surface target
// and, with the mist on, its wide strokes, bands and sprays into the mist target.
void renderSurfaceMesh(juce::Graphics& surface, juce::Graphics& mist, int width, int height, const SurfaceMeshInputs& inputs);
} // namespace tembra::ui::dreamwave
