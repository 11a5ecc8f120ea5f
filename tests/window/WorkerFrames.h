// What the worker-frame window tests share: a chord to animate the page, the
// first pixel where two pictures differ, and the LFO tiles showing.
#pragma once

#include "ui/tiles/Tembra3ModuleVisual.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tembra::test::window
{
// Eight notes held from the block's start.
inline juce::MidiBuffer chordOfEightOn()
{
    juce::MidiBuffer midi;
    for (int k = 0; k < 8; ++k)
        midi.addEvent(juce::MidiMessage::noteOn(1, 36 + (k * 7) % 60, static_cast<juce::uint8>(100)), 0);
    return midi;
}

// The first pixel where two pictures differ in a rectangle, or "".
inline juce::String firstDifference(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return juce::String(x) + "," + juce::String(y) + ": " + a.getPixelAt(x, y).toDisplayString(true) + " / "
                       + b.getPixelAt(x, y).toDisplayString(true);
    return {};
}

// The LFO tiles showing under root, in child order.
inline void collectLfoTiles(juce::Component& root, std::vector<Tembra3ModuleVisual*>& tiles)
{
    for (auto* child : root.getChildren())
    {
        if (auto* tile = dynamic_cast<Tembra3ModuleVisual*>(child);
            tile != nullptr && tile->isShowing() && tile->getKind() == Tembra3ModuleVisual::Kind::lfo)
            tiles.push_back(tile);
        collectLfoTiles(*child, tiles);
    }
}
} // namespace tembra::test::window
