// A modulation target laid over a control: it names the synth modulation
// destination and the FX modulation destination that a route dropped on the
// control would use (0 = none). Transparent to the mouse until drag-to-assign
// arrives; it follows its control's bounds and visibility. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class Tembra3ModulationTargetOverlay : public juce::Component
{
public:
    explicit Tembra3ModulationTargetOverlay(juce::Component& target);

    // Synth destination (0..2026) and its display name; 0 with an empty name is none.
    void setTarget(int destination, const juce::String& name);
    // FX destination (0..496); also written to the "fxModDestination" property.
    void setFxTarget(int destination);

    int getTarget() const noexcept { return destination; }
    const juce::String& getTargetName() const noexcept { return destinationName; }
    int getFxTarget() const noexcept { return fxDestination; }
    const juce::String& getFxTargetName() const noexcept { return fxDestinationName; }
    juce::Component& getTargetControl() const noexcept { return *control; }

private:
    juce::Component* control;
    int destination = 0, fxDestination = 0;
    juce::String destinationName, fxDestinationName;
};

namespace tembra::ui
{
// Shows each overlay exactly over its control while the control shows.
void updateModulationTargetVisibility(const std::vector<Tembra3ModulationTargetOverlay*>& overlays);
// Drops range properties ("tembraModRangeMin", "tembraModRangeMax",
// "tembraModRouteCount") of targets that no longer name a destination.
void refreshModulationTargetRanges(const std::vector<Tembra3ModulationTargetOverlay*>& overlays);
} // namespace tembra::ui
