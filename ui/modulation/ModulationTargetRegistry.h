// The modulation target registry: the editor's ordered list of overlays, one
// per modulatable control, with the rules that give a control its
// destination (from the parameter it edits), decide which route scopes a
// destination takes in the current sound, and name destinations whose
// meaning follows the HOME scene mode. Drag-to-assign and the range display
// walk the list. Message thread; parameters are read through their raw values.
#pragma once

#include "engine/modulation/ModSource.h"
#include "ui/modulation/Tembra3ModulationTargetOverlay.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace tembra::ui
{
// Destination of a parameter ID (0: none); first matching rule wins.
int parameterModulationTarget(const juce::String& parameterId);
// "tembraModulationParameterId", else "tembraParameterId", else the component name.
juce::String modulationSliderParameterId(const juce::Slider& slider);
// 0 for the amplifier envelope's amount or level, 1..3 for ENV 2 to 4, else -1.
int envelopeAmountParameterIndex(const juce::String& parameterId);
// Enabled, or marked as a read-only or inactive target that still takes routes.
bool modulationControlIsAvailable(const juce::Slider& slider);

// Whether `control` is on screen; without a window (no peer above `root`),
// whether it and its parents up to `root` are visible.
bool controlShownUnder(const juce::Component& control, const juce::Component& root);
// Whether `control` and its parents up to `root` are visible, for a caller
// that has checked once that `root` shows: a walk of the component tree that
// asks the window system nothing. A control outside `root`'s tree is
// controlShownUnder's answer.
bool controlVisibleUnder(const juce::Component& control, const juce::Component& root);

// LFO rate, phase and amount destinations whose LFO may run globally.
bool isLfoSharedDestination(int destination);
// "LFO n / SCOPE: Poly (HOME / MOD)" for those destinations.
juce::String lfoPolyScopeHint(int destination);

// FX destination under bank dial `dial` (0..15) of the type editor showing
// slot `slot` (0..15) holding effect type `type`; 0 when none.
int bankDialFxDestination(int slot, int type, int dial);

// Scope a source runs in now: its descriptor's, or for sources that may run
// either way, its generator's scope parameter (missing: global).
ModulationScope currentModSourceScope(const juce::AudioProcessorValueTreeState& state, int source);
// Whether a route of `scope` may reach synth destination `destination` now.
bool modulationTargetAcceptsScope(const juce::AudioProcessorValueTreeState& state, int destination, ModulationScope scope);
// Scope of a route from source (with via) to a destination, as the engine will run it.
ModulationScope modulationRouteScope(const juce::AudioProcessorValueTreeState& state, int source, int via,
                                     int destination, int fxDestination);
// Display name; the three vector destinations follow the HOME scene mode.
juce::String modulationTargetName(const juce::AudioProcessorValueTreeState& state, int destination);

class ModulationTargetRegistry
{
public:
    // The target action also gets the overlay's control (null once it died).
    using ControlAction = std::function<void(juce::Slider* control, int source, int destination, int fxDestination,
                                             bool toggle)>;
    struct Callbacks
    {
        ControlAction targetAction;
        Tembra3ModulationTargetOverlay::SourceGetter sourceGetter;
        Tembra3ModulationTargetOverlay::Completion completion;
    };

    // One target over `control`, added hidden to its parent above the other
    // children; null (nothing registered) when the control has no parent.
    Tembra3ModulationTargetOverlay* registerTarget(juce::Slider& control, int destination, const juce::String& caption,
                                                   int fxDestination);
    // Deletes overlays whose control died, keeping the order of the rest.
    void removeDeadTargets();
    bool covers(const juce::Slider& control) const;

    const std::vector<std::unique_ptr<Tembra3ModulationTargetOverlay>>& targets() const noexcept { return overlays; }
    std::size_t size() const noexcept { return overlays.size(); }

    Callbacks callbacks;
    // What drag-to-assign is doing: quick assignment armed (clicks assign), a
    // modulation drag running, unassign mode on.
    struct AssignMode
    {
        bool armed = false, dragging = false, removeMode = false;
        // Ctrl held at arming or since: the mode stays armed after each hit.
        bool multiAssign = false;
    } mode;
    // Set once the editor's set-up registered the fixed targets; additional
    // targets are found only from then on.
    bool ready = false;
    // When and on which tab the last scan for additional targets ran.
    double lastScanMs = 0.0;
    int lastScanTab = -1;

private:
    std::vector<std::unique_ptr<Tembra3ModulationTargetOverlay>> overlays;
};
} // namespace tembra::ui
