// Animated "smoke": three soft strands that drift with time, each drawn as a
// fading trail of older copies (filled bands and thin strokes) under a sharp
// core line. Used by the header's OLED panel and the preset artwork.
#pragma once

#include "ui/foundation/Tembra3Palette.h"

#include <juce_graphics/juce_graphics.h>

namespace tembra::ui::smoke
{
enum class Orientation
{
    horizontal = 0, // strands run left to right
    vertical = 1 // strands rise from the bottom
};

enum class Layer
{
    everything = 0,
    softTrails = 1, // the trail copies only
    coreLines = 2 // the three sharp core lines only
};

// Strand colours: accent, accent blended 65 % toward roleAccent4, and
// roleAccent1. Detail 1 draws 10 trail copies of 40 segments, detail 2 20 of
// 64, above 2 28 of 64; the core-lines layer draws one copy. A level of 0..1
// swells the strands by up to 32 % (a negative level leaves them as they are).
// Nothing is drawn over an empty area; a time or level that is not finite
// counts as 0.
void drawAmbient(juce::Graphics& g, juce::Rectangle<float> area, double timeSeconds, const Tembra3Palette& palette,
    Orientation orientation, int detail, Layer layer, float level);
} // namespace tembra::ui::smoke
