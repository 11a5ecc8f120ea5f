/*
 * Judges a modulation route from its live parameter values and words the verdict.
 * checkModulationRoute() fills a MatrixRouteCheck with clamped values, flags and a scope; the text
 * functions and MatrixCheckTotals::add() work from results already gathered and read no
 * parameters. Several flags can be set at once, so routeState() picks the one that counts, and its
 * enum value indexes the word and tooltip tables. routeStatusText() ranks the flags in its own
 * order. Nothing is kept between calls.
 */
#include "ui/modulation/MatrixRouteValidation.h"

#include "engine/modulation/ModDestination.h"
#include "ui/modulation/MatrixRouteSnapshot.h"
#include "ui/modulation/ModulationRouteEncoding.h"
#include "ui/modulation/ModulationTargetRegistry.h"
#include "ui/foundation/I18n.h"

#include <cmath>

namespace tembra::ui
{
namespace
{
constexpr int firstMacroSource = 8, lastMacroSource = 15;
constexpr float zeroDepth = 0.001f;
constexpr float zeroRange = 1.0e-5f;

// The order is the index into words[] and tips[] below, so a state added or moved here needs the
// same change in both tables.
enum class RouteState
{
    empty,
    conflictSynth,
    conflictFx,
    off,
    zeroMacro,
    zero,
    poly,
    global
};

// The first match wins: a bypassed route in conflict reads CONFLICT, not OFF. A check whose
// present is false would come out as off, so the matrix rows test present first.
RouteState routeState(const MatrixRouteCheck& c)
{
    if (c.empty)
        return RouteState::empty;
    if (c.conflict)
        return c.fxPath ? RouteState::conflictFx : RouteState::conflictSynth;
    if (!c.enabled)
        return RouteState::off;
    if (c.zero)
        return c.macroMode ? RouteState::zeroMacro : RouteState::zero;
    return c.scope == ModulationScope::perVoice ? RouteState::poly : RouteState::global;
}
} // namespace

MatrixRouteCheck checkModulationRoute(const juce::AudioProcessorValueTreeState& state, int route,
                                      const MacroRouteRange& macroRange)
{
    MatrixRouteCheck c;
    const auto prefix = modulationRoutePrefix(route);
    if (prefix.isEmpty())
        return c;
    // All six must exist before raw() may dereference its pointer; one missing leaves present
    // false and the defaults.
    for (const char* field : { "Enabled", "Source", "Via", "Destination", "FxTarget", "Amount" })
        if (state.getRawParameterValue(prefix + field) == nullptr)
            return c;
    const auto raw = [&state, &prefix](const char* field) {
        const float v = state.getRawParameterValue(prefix + field)->load(std::memory_order_relaxed);
        // NaN or infinity counts as 0.
        return std::isfinite(v) ? v : 0.0f;
    };

    c.present = true;
    c.enabled = raw("Enabled") >= 0.5f;
    c.source = readRouteSource(state, prefix, false);
    c.via = readRouteSource(state, prefix, true);
    c.destination = juce::jlimit(0, highestSynthTarget, readSynthTarget(state, prefix));
    c.fxTarget = std::max(0, readFxTarget(state, prefix));
    c.depth = std::abs(raw("Amount"));
    // A range left enabled on a route whose source is now, say, 3 is ignored, and Amount decides
    // the depth again.
    c.macroMode = macroRange.enabled && c.source >= firstMacroSource && c.source <= lastMacroSource;
    // In macro mode Amount plays no part: a range of 0 to 0.85 is not zero even with Amount 0.
    c.zero = c.macroMode ? std::abs(macroRange.minimum) <= zeroRange && std::abs(macroRange.maximum) <= zeroRange
                         : c.depth < zeroDepth;

    using Scope = ModulationScope;
    const auto source = static_cast<ModSource>(c.source), via = static_cast<ModSource>(c.via);
    // An FX target takes precedence over a synth destination. Source and via enter as global here,
    // and pitchWarning stays false.
    if (c.fxTarget >= 1)
    {
        c.fxPath = true;
        c.scope = combinedModRouteScope(source, Scope::global, via, Scope::global);
        c.empty = c.source == 0;
        c.conflict = !c.empty && !fxModDestinationAcceptsScope(static_cast<FxModDestination>(c.fxTarget), c.scope);
        return c;
    }
    const bool noDestination = c.destination < 1 || c.source == 0;
    // The current scopes of source and via matter where the target can take per-voice modulation;
    // elsewhere both enter as global.
    c.scope = modulationTargetAcceptsScope(state, c.destination, Scope::perVoice)
                  ? combinedModRouteScope(source, currentModSourceScope(state, c.source), via,
                                          currentModSourceScope(state, c.via))
                  : combinedModRouteScope(source, Scope::global, via, Scope::global);
    c.empty = noDestination;
    c.conflict = !noDestination && !modulationTargetAcceptsScope(state, c.destination, c.scope);
    c.pitchWarning = isPitchBendPitchRoute(c.source, c.destination, c.fxTarget);
    return c;
}

// A conflict counts as a warning but not as active, and a bypassed conflict still counts. A pitch
// warning can count in both totals.
void MatrixCheckTotals::add(const MatrixRouteCheck& check)
{
    if (check.active())
    {
        ++active;
        ++(check.scope == ModulationScope::perVoice ? poly : global);
    }
    if (check.present && check.warning())
        ++warnings;
}

juce::String matrixSummaryText(const MatrixCheckTotals& t)
{
    namespace i18n = tembra::ui::i18n;
    return t.warnings >= 1 ? i18n::format("ACTIVE %1   G %2   P %3   WARN %4", { juce::String(t.active), juce::String(t.global),
                                                                             juce::String(t.poly), juce::String(t.warnings) })
                           : i18n::format("ACTIVE %1   G %2   P %3   VALID",
                                          { juce::String(t.active), juce::String(t.global), juce::String(t.poly) });
}

juce::String routeStateText(const MatrixRouteCheck& c)
{
    static constexpr const char* words[] = { "EMPTY", "CONFLICT", "CONFLICT", "OFF", "ZERO", "ZERO", "P", "G" };
    return words[static_cast<int>(routeState(c))];
}

juce::String routeStateTooltip(const MatrixRouteCheck& c)
{
    static constexpr const char* tips[] = {
        "Incomplete route: choose both Source and Destination.",
        "Poly route cannot target a Global-only destination. Change Source/Via scope or destination.",
        "FX rack targets are Global-only. Change Source/Via scope to Global.",
        "Route is bypassed; its settings are preserved.",
        "Macro route is configured but both Min and Max are 0%.",
        "Route is configured but Amount is 0%.",
        "Poly route: evaluated independently for each voice.",
        "Global route: the same modulation signal is shared by all voices."
    };
    return tips[static_cast<int>(routeState(c))];
}

juce::String routeShortCode(const MatrixRouteCheck& c)
{
    switch (routeState(c))
    {
        case RouteState::empty: return "--";
        case RouteState::conflictSynth:
        case RouteState::conflictFx: return "!";
        case RouteState::zeroMacro:
        case RouteState::zero: return "0";
        // Leaves OFF, P and G, which are already short.
        default: return routeStateText(c);
    }
}

// Here the pitch warning outranks bypass, so a switched-off pitch bend route shows the warning
// while routeStateText() says OFF.
juce::String routeStatusText(const MatrixRouteCheck& c)
{
    if (c.empty)
        return "Choose Source and Destination";
    if (c.conflict)
        return "Conflict: target needs Global Source / Via";
    if (c.pitchWarning)
        return "Warning: extra Pitch Bend contribution";
    if (!c.enabled)
        return "Bypassed";
    if (c.zero)
        return "Zero depth";
    return c.scope == ModulationScope::perVoice ? "Poly" : "Global";
}
} // namespace tembra::ui
