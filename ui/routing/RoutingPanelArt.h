// What the bus routing and source balance pop-overs share: the emphasised
// module panel behind the whole pop-over (one pixel in, three more off the
// foot) and the dial set-up. [message]
#pragma once

#include "ui/foundation/PanelArt.h"
#include "ui/foundation/Tembra3Dial.h"

#include <algorithm>

namespace tembra::ui::routing
{
inline void paintPopOverFrame(juce::Graphics& g, const juce::Component& panel, const Tembra3Palette& palette,
                              juce::Colour accent)
{
    const auto b = panel.getLocalBounds().toFloat();
    module::panel(g, { b.getX() + 1.0f, b.getY() + 1.0f, std::max(b.getWidth() - 2.0f, 0.0f),
                       std::max(b.getHeight() - 5.0f, 0.0f) },
                  palette, accent, true, false);
}

// A percent dial in the stacked layout (knob lower, taller value box).
inline void bindPercentDial(juce::Component& owner, Tembra3Dial& dial, juce::AudioProcessorValueTreeState& state,
                            const juce::String& componentId, const juce::String& parameterId, const juce::String& caption,
                            int accentRole)
{
    dial.setComponentID(componentId);
    dial.bind(state, parameterId, caption, "%", accentRole);
    dial.compactReadout = true;
    owner.addAndMakeVisible(dial);
}
} // namespace tembra::ui::routing
