// The glowing curve every preview draws (envelopes, LFOs, responses, waves).
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tembra::ui::module
{
// Two soft strokes (width + 7 at alpha 0.07, width + 3 at alpha 0.18) under
// the path in the full colour.
void trace(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width);
} // namespace tembra::ui::module
