// The modulation range display: for every shown target slider, the band over
// which the enabled matrix routes can move it, handed to the look-and-feel as
// "tembraModRangeMin" / "tembraModRangeMax" (positions 0..1 along the slider)
// and "tembraModRouteCount". Route field pointers are looked up once; a
// slider repaints only when one of its three properties changed. Message thread.
#pragma once

#include "ui/modulation/ModulationTargetRegistry.h"

#include <array>
#include <atomic>
#include <functional>
#include <utility>

class Tembra3AudioProcessor;

namespace tembra::ui
{
// The value an offset (normalised travel) gives on an independent FX control
// of 0-based slot `slot`; handled false (value 0) when the slider is no such
// control or its circuit is off.
std::pair<double, bool> independentFxDisplayValue(Tembra3AudioProcessor& processor, int slot, const juce::Slider& slider,
                                                  double offset);

class ModulationRangeDisplay
{
public:
    struct Pass
    {
        Tembra3AudioProcessor& processor;
        const ModulationTargetRegistry& registry;
        int selectedSource = -1; // the DRAG MOD source, -1 none
        int selectedFxSlot = 0;  // the FX page's selected slot
        std::function<bool(const juce::Component&)> shown;
    };

    // One pass over all routes and targets; true when some route of the
    // selected source has a destination (enabled or not).
    bool refresh(const Pass& pass);
    bool cacheFilled() const noexcept { return filled; }

private:
    struct Route
    {
        bool counted = false, fxScopeAccepted = false;
        int source = 0, destination = 0, fxDestination = 0, polarity = 0;
        float amount = 0.0f;
        bool macroRangeEnabled = false;
        float macroMinimum = 0.0f, macroMaximum = 0.0f;
    };

    void fillCache(const juce::AudioProcessorValueTreeState& state);
    void readRoutes(const Pass& pass, bool& linked);
    void showRange(const Pass& pass, const Tembra3ModulationTargetOverlay& target, juce::Slider& slider);

    std::array<std::array<std::atomic<float>*, 20>, 64> fields {};
    bool filled = false;
    std::array<Route, 64> routes {};
};
} // namespace tembra::ui
