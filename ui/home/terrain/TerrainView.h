// The Terrain view of the Ruvoro Vovo display: a perspective stack of glowing
// wave lines shaped by the bilinear blend of the four oscillators, lifted
// into a ridge around the vector cursor and moved by the output energy.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tembra::ui::terrain
{
constexpr int wavePoints = 128;
using Wave = std::array<float, wavePoints>;

struct TerrainInputs
{
    int visualQuality = 2;
    float energy = 0.0f; // the smoothed output activity; ignored at quality 0
    double clock = 0.0;  // the visual clock
    int atmosphereBits = 0;
    std::array<float, 3> bands {};
    juce::Point<float> cursor { 0.5f, 0.5f }; // 0..1 each
    std::array<Wave, 4> waves {};             // one cycle of A ... D, sculpted
    std::array<float, 4> warps {};            // each oscillator's "Wave" control 0..1
    juce::Colour background, accent1, source1, accent2, accent3;
};

// Removes the mean and scales the largest deviation to 0.95 (gain at most 12;
// 0 for a flat wave), clamped to -1..1.
void normaliseWave(Wave& wave);

// Rows of the stack: 18 below quality 2, else 36.
int rowCount(int visualQuality);

// Where the ridge peaks along each row for a cursor x.
float ridgeCentre(float cursorX);

// The 128 heights (fractions of the area height from the top) of row r with
// normalised waves.
Wave rowHeights(const TerrainInputs& inputs, const std::array<Wave, 4>& normalised, int row, int rows);

// Paints the view into the area; `mistImage` is the dashboard's shared mist buffer.
void renderTerrain(juce::Graphics& g, juce::Rectangle<int> area, const TerrainInputs& inputs, juce::Image& mistImage);
} // namespace tembra::ui::terrain
