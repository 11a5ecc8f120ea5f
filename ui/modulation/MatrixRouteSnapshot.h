// One modulation route as a plain value: every field the matrix copies,
// pastes and duplicates, read through the route encoding, with the route's
// transfer shapes and macro range. Also the pieces a paste needs: shape
// comparison and the choice of transfer-shape slots for a pasted route.
// Message thread.
#pragma once

#include "engine/modulation/BreakpointCurve.h"
#include "plugin/state/MacroRouteRange.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tembra::ui
{
struct MatrixRouteSnapshot
{
    bool valid = false;
    float enabled = 0.0f;
    float source = 0.0f; // 0..48
    float polarity = 0.0f;
    float via = 0.0f; // 0..48
    float synthTarget = 0.0f; // 0..2026
    float fxTarget = 0.0f; // 0..496
    float amount = 0.0f;
    float curveMode = 0.0f;
    float curve = 0.0f;
    float smoothingMs = 0.0f;
    float sourceCurve = 0.0f;
    float viaCurve = 0.0f;
    float squaredFxOutput = 0.0f;
    float rateTarget = 0.0f;
    float viaInverted = 0.0f;
    int sourceTransfer = 0; // shape 1..16, 0 none
    int viaTransfer = 0;
    BreakpointCurve sourceShape {}; // only when captured with shapes
    BreakpointCurve viaShape {};
    bool macroRangeEnabled = false;
    float macroRangeMin = 0.0f;
    float macroRangeMax = 0.0f;

    bool hasConnection() const noexcept { return source != 0.0f || synthTarget != 0.0f || fxTarget != 0.0f; }
    // Valid and connecting something.
    bool configured() const noexcept { return valid && hasConnection(); }
    // Valid with no source and no destination.
    bool empty() const noexcept { return valid && !hasConnection(); }
};

// Route `route` (0..63) as the parameters hold it; invalid for any other
// index or when one of its core parameters is missing. `macroRange` is the
// processor's range of that route.
MatrixRouteSnapshot readMatrixRouteSnapshot(const juce::AudioProcessorValueTreeState& state, int route, bool withShapes,
                                            const MacroRouteRange& macroRange);

// Same point count, x and y within 1e-6, segment shape within 1e-4.
bool transferShapesEqual(const BreakpointCurve& a, const BreakpointCurve& b);

// Shape slots for pasting `snapshot` into route `route`: a slot that already
// holds the same curve is reused, else the lowest slot no other route uses.
struct TransferSlotPlan
{
    bool blocked = false; // every free slot is taken
    int sourceSlot = 0, viaSlot = 0;
    bool rewriteSource = false, rewriteVia = false; // the slot's stored curve differs
};
TransferSlotPlan planTransferSlots(const juce::AudioProcessorValueTreeState& state, int route,
                                   const MatrixRouteSnapshot& snapshot);

// Pitch Bend routed to one of the pitch destinations: it already bends pitch directly.
bool isPitchBendPitchRoute(int source, int synthTarget, int fxTarget);
} // namespace tembra::ui
