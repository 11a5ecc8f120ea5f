// The surface of the service dialogs: a rounded panel (corner radius 8) in
// the skin's panel colour, outlined in its first category accent. Nothing is
// drawn under another look-and-feel. [message]
#pragma once

#include "ui/foundation/Tembra3LookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tembra::ui
{
// The outline runs `inset` inside the left and top edges and is `shrink`
// narrower and lower than the bounds (never below 0).
inline void paintDialogSurface(juce::Graphics& g, const juce::Component& dialog, float inset, float shrink, float thickness)
{
    const auto* skin = dynamic_cast<const Tembra3LookAndFeel*>(&dialog.getLookAndFeel());
    if (skin == nullptr)
        return;
    const auto& palette = skin->getPalette();
    g.setColour(palette.panelRaised);
    g.fillRoundedRectangle(dialog.getLocalBounds().toFloat(), 8.0f);
    g.setColour(palette.accent);
    g.drawRoundedRectangle(inset, inset, juce::jmax(0.0f, (float) dialog.getWidth() - shrink),
                           juce::jmax(0.0f, (float) dialog.getHeight() - shrink), 8.0f, thickness);
}
} // namespace tembra::ui
