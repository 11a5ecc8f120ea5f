// Whole-route operations of the editor: capture a route as a snapshot, decide
// whether a snapshot may be placed (scope rules), write one into a route with
// its transfer shapes, clear a route, find an empty one, and the matrix's
// transient status message.
#include "ui/PluginEditor.h"

#include "engine/modulation/ModDestination.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/modulation/ModulationRouteEncoding.h"
#include "ui/modulation/ModulationTargetRegistry.h"

#include <cmath>

namespace
{
// Added to clock() to give the time at which the status expires.
constexpr double matrixStatusShownMs = 3000.0;

// Snapshot fields are floats; truncating and clamping makes them fit for the enum casts below.
// With a highest value of 48, 48.7 gives 48 and -2 gives 0.
int code(float value, int highest)
{
    return juce::jlimit(0, highest, static_cast<int>(std::trunc(value)));
}

// Shape `slot` rewritten point by point: the count drops to 0 first, so no
// reader sees a mix of old and new points under the full count.
void writeTransferShape(tembra::ui::ModulationRouteEdit& edit, int slot, const tembra::BreakpointCurve& shape)
{
    const auto id = "modTransfer" + juce::String(slot);
    edit.set(id + "CountV89", 0.0f);
    const int count = juce::jlimit(0, tembra::BreakpointCurve::maximumPoints, shape.pointCount);
    // Parameter names number the points from 1, the arrays from 0. X and Y are stored in percent,
    // so 0.25 is written as 25, while the segment shape is written unscaled.
    for (int k = 1; k <= count; ++k)
    {
        const auto i = static_cast<size_t>(k - 1);
        edit.set(id + "X" + juce::String(k) + "V89", shape.pointX[i] * 100.0f);
        edit.set(id + "Y" + juce::String(k) + "V89", shape.pointY[i] * 100.0f);
        edit.set(id + "Curve" + juce::String(k) + "V89", shape.pointShape[i]);
    }
    edit.set(id + "CountV89", static_cast<float>(count));
}
} // namespace

// The index is checked before the processor is asked for the route's macro range. A bad index
// gives a default snapshot, whose valid flag is false.
Tembra3AudioProcessorEditor::MatrixRouteSnapshot Tembra3AudioProcessorEditor::captureMatrixRoute(int route,
                                                                                                 bool withShapes) const
{
    if (route < 0 || route >= tembra::ui::modulationRouteCount)
        return {};
    return tembra::ui::readMatrixRouteSnapshot(processor.getParameterState(), route, withShapes,
                                               processor.getMacroRouteRange(route));
}

// Judges the snapshot by scope and writes no parameter. On refusal, reason holds the text that
// applyMatrixRoute puts into its status message; on success it is left empty.
bool Tembra3AudioProcessorEditor::validateMatrixRoute(const MatrixRouteSnapshot& snapshot, juce::String& reason) const
{
    reason.clear();
    if (!snapshot.valid)
    {
        reason = "Route data is unavailable.";
        return false;
    }
    if (snapshot.source <= 0.0f || (snapshot.synthTarget <= 0.0f && snapshot.fxTarget <= 0.0f))
        return true; // an incomplete route is not refused here

    using Scope = tembra::ModulationScope;
    const int source = code(snapshot.source, tembra::ui::highestRouteSource);
    const int via = code(snapshot.via, tembra::ui::highestRouteSource);
    const auto s = static_cast<tembra::ModSource>(source), v = static_cast<tembra::ModSource>(via);
    if (snapshot.fxTarget <= 0.0f)
    {
        const int destination = code(snapshot.synthTarget, tembra::ui::highestSynthTarget);
        // Source and via count with their current scope only if the destination accepts per-voice
        // modulation. Otherwise Global is passed for both, and combinedModRouteScope decides from
        // the sources themselves what scope results.
        const bool poly = modulationTargetAcceptsScope(destination, Scope::perVoice);
        const auto scope = tembra::combinedModRouteScope(s, poly ? currentModSourceScope(source) : Scope::global, v,
                                                         poly ? currentModSourceScope(via) : Scope::global);
        if (modulationTargetAcceptsScope(destination, scope))
            return true;
        reason = tembra::ui::isLfoSharedDestination(destination)
                     ? tembra::ui::lfoPolyScopeHint(destination)
                     : juce::String("Poly Source/Via cannot target a Global-only destination.");
        return false;
    }
    // For effect targets the current scope settings are not consulted: Global is passed for both,
    // and the route is refused only if the combined scope is still one the target does not accept.
    const auto scope = tembra::combinedModRouteScope(s, Scope::global, v, Scope::global);
    const int fx = std::min(code(snapshot.fxTarget, tembra::ui::highestFxTarget), tembra::ui::highestFxTarget);
    if (tembra::fxModDestinationAcceptsScope(static_cast<tembra::FxModDestination>(fx), scope))
        return true;
    reason = "FX rack targets are Global-only. Change Source/Via scope to Global.";
    return false;
}

// Validation and slot planning both finish before the first write, so a refused paste leaves the
// route and the shapes as they were. The two refusals that follow the index and validity check
// also show a status message.
bool Tembra3AudioProcessorEditor::applyMatrixRoute(int route, const MatrixRouteSnapshot& snapshot)
{
    if (route < 0 || route >= tembra::ui::modulationRouteCount || !snapshot.valid)
        return false;
    juce::String reason;
    if (!validateMatrixRoute(snapshot, reason))
    {
        showMatrixTransientStatus("PASTE BLOCKED: " + reason, true);
        return false;
    }
    auto& state = processor.getParameterState();
    // The plan compares the curves inside the snapshot, so a snapshot that names a transfer shape
    // must have been captured with withShapes true.
    const auto plan = tembra::ui::planTransferSlots(state, route, snapshot);
    if (plan.blocked)
    {
        showMatrixTransientStatus("PASTE BLOCKED: all 16 transfer shapes are in use.", true);
        return false;
    }

    // "Enabled" goes off first and takes its final value last, so the audio
    // thread never runs a half-written route.
    return tembra::ui::editModulationRoute(
        state, route, "Paste modulation route", [&](tembra::ui::ModulationRouteEdit& edit, const juce::String& prefix) {
            edit.set(prefix + "Enabled", 0.0f);
            // The curve is written before the field that refers to it. Only a slot that no other
            // route names is rewritten, since a shared slot is chosen only if it already holds the
            // curve. This route may have named the slot itself, but it is switched off by now.
            if (plan.sourceSlot > 0 && plan.rewriteSource)
                writeTransferShape(edit, plan.sourceSlot, snapshot.sourceShape);
            edit.set(prefix + "SourceTransferV89", static_cast<float>(plan.sourceSlot));
            if (plan.viaSlot > 0 && plan.rewriteVia)
                writeTransferShape(edit, plan.viaSlot, snapshot.viaShape);
            edit.set(prefix + "ViaTransferV89", static_cast<float>(plan.viaSlot));
            tembra::ui::writeRouteSource(edit, prefix, code(snapshot.source, tembra::ui::highestRouteSource), false);
            edit.set(prefix + "Polarity", snapshot.polarity);
            tembra::ui::writeRouteSource(edit, prefix, code(snapshot.via, tembra::ui::highestRouteSource), true);
            // An effect target displaces the synth destination, so only one of the two is stored:
            // a snapshot with synth target 5 and effect target 12 is written as 0 and 12.
            edit.set(prefix + "Destination", snapshot.fxTarget > 0.0f ? 0.0f : snapshot.synthTarget);
            edit.set(prefix + "FxTarget", snapshot.fxTarget);
            for (const auto& [field, value] : { std::pair { "Amount", snapshot.amount },
                                                { "CurveMode", snapshot.curveMode },
                                                { "Curve", snapshot.curve },
                                                { "SmoothingMs", snapshot.smoothingMs },
                                                { "SourceCurveV2", snapshot.sourceCurve },
                                                { "ViaCurveV2", snapshot.viaCurve },
                                                { "ViaInvertedV90", snapshot.viaInverted },
                                                { "SquaredFxOutputV2", snapshot.squaredFxOutput },
                                                { "RateTargetV6", snapshot.rateTarget } })
                edit.set(prefix + field, value);
            // The macro range is held by the processor and not written through the edit, so it is
            // set separately, while the route is still off.
            processor.setMacroRouteRange(route, snapshot.macroRangeMin, snapshot.macroRangeMax, snapshot.macroRangeEnabled);
            edit.set(prefix + "Enabled", snapshot.enabled);
        });
}

// Clears one route under its own undo title. Code that already has an edit open calls
// writeClearedMatrixRoute instead, as clearMacro20Assignments does to keep many routes in one
// step.
void Tembra3AudioProcessorEditor::clearMatrixRoute(int route)
{
    tembra::ui::editModulationRoute(processor.getParameterState(), route, "Remove modulation route",
                                    [this, route](tembra::ui::ModulationRouteEdit& edit, const juce::String&) {
                                        writeClearedMatrixRoute(edit, route);
                                    });
}

void Tembra3AudioProcessorEditor::writeClearedMatrixRoute(tembra::ui::ModulationRouteEdit& edit, int route)
{
    // Enabled goes first. The shared transfer shapes the route named stay as they are.
    const auto prefix = tembra::ui::modulationRoutePrefix(route);
    if (prefix.isEmpty())
        return;
    // Source and via are each spread over several fields, and all of them go to 0 so that no
    // leftover value can still be decoded as a source. A field added to the route has to be added
    // here as well as to the snapshot's reading and pasting.
    for (const char* field :
         { "Enabled", "Source", "SourceV6", "ViaV6", "RateTargetV6", "SourceV47", "ViaV47", "SourceNoteEventV151",
           "ViaNoteEventV151", "SourceLorenzZV167", "ViaLorenzZV167", "Polarity", "Via", "Destination", "FxTarget",
           "Amount", "CurveMode", "Curve", "SmoothingMs", "SourceCurveV2", "ViaCurveV2", "SquaredFxOutputV2",
           "SourceTransferV89", "ViaTransferV89", "ViaInvertedV90" })
        edit.set(prefix + field, 0.0f);
    // The range is not one of the parameters above, so it needs its own reset; otherwise the next
    // user of this route would inherit it.
    processor.getMacroState().clearMacroRouteRange(route);
}

// Returns the lowest route with no source, synth target or effect target, or -1 if there is none.
// An invalid snapshot is not taken for a free route. Shapes are not captured, because the test
// does not look at them.
int Tembra3AudioProcessorEditor::findFreeMatrixRoute(int except) const
{
    for (int route = 0; route < tembra::ui::modulationRouteCount; ++route)
        if (route != except && captureMatrixRoute(route, false).empty())
            return route;
    return -1;
}

void Tembra3AudioProcessorEditor::showMatrixTransientStatus(const juce::String& text, bool isError)
{
    setupModulationMatrix(); // the status line shows it when the view opens
    // matrixViewState is dereferenced without a test, so the setup call has to stay ahead of this
    // line. The middle value is an expiry time: a message set at 10000 lasts until 13000.
    matrixViewState->status = { text, clock() + matrixStatusShownMs, isError };
    showActionStatus(text, isError);
    refreshModulationRouteValidation();
}
