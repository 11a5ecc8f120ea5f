// Live validation of the 64 modulation routes: each route's effective scope
// (global or per voice) and whether it is incomplete, bypassed, without depth,
// in conflict with its destination or a second Pitch Bend path to pitch;
// totals for the matrix's summary line. Reads parameters only. Message thread.
#pragma once

#include "engine/modulation/ModSource.h"
#include "plugin/state/MacroRouteRange.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tembra::ui
{
struct MatrixRouteCheck
{
    bool present = false; // the route's parameters exist
    bool enabled = false;
    int source = 0, via = 0;
    int destination = 0; // 0..2026
    int fxTarget = 0;    // 0..496
    float depth = 0.0f;  // |Amount|
    bool macroMode = false;
    bool fxPath = false;
    bool empty = false, conflict = false, zero = false, pitchWarning = false;
    ModulationScope scope = ModulationScope::global;

    bool warning() const noexcept { return conflict || pitchWarning; }
    bool active() const noexcept { return present && enabled && !empty && !zero && !conflict; }
};

MatrixRouteCheck checkModulationRoute(const juce::AudioProcessorValueTreeState& state, int route,
                                      const MacroRouteRange& macroRange);

struct MatrixCheckTotals
{
    int active = 0, global = 0, poly = 0, warnings = 0;
    void add(const MatrixRouteCheck& check);
};

// "ACTIVE 5   G 3   P 2   VALID" (or "   WARN n").
juce::String matrixSummaryText(const MatrixCheckTotals& totals);

// The row's state word ("EMPTY", "CONFLICT", "OFF", "ZERO", "P", "G"), its
// tooltip sentence, the number label's short code and the status label's text
// before its detail suffixes.
juce::String routeStateText(const MatrixRouteCheck& check);
juce::String routeStateTooltip(const MatrixRouteCheck& check);
juce::String routeShortCode(const MatrixRouteCheck& check);
juce::String routeStatusText(const MatrixRouteCheck& check);
} // namespace tembra::ui
