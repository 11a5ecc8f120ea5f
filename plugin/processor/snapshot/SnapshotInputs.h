// What every family of the parameter snapshot fill reads besides the cached
// parameter values: the block's tempo and transport facts, the FX rack
// model's routing and the pending FX holds, and the processor's own state
// (engine overrides, the vector pad's hand-overs and recorded path, the macro
// route ranges). [audio]
#pragma once

#include "plugin/processor/RawParameterCache.h"
#include "plugin/processor/snapshot/FxRackInputs.h"
#include "plugin/state/MacroRouteRange.h"

#include "engine/modulation/RecordedVectorPath.h"

#include <array>
#include <cstdint>

namespace tembra::snapshot
{
// Processor state read once per block. Two equal values give the same record,
// so the processor rebuilds the record only when this changed.
struct ProcessorStateInputs
{
    // Engine overrides: -1 none; quality 0..2, polyphony 4..64.
    int engineQualityOverride = -1;
    int renderQualityOverride = -1;
    int polyphonyOverride = -1;
    bool offline = false; // the host renders offline
    // The vector pad's live preview and its restart and seek requests.
    bool previewActive = false;
    float previewX = 0.0f, previewY = 0.0f;
    std::uint64_t restartRequests = 0, seekRequests = 0;
    float seekPhase = 0.0f;
    // Revision of the recorded path the block copied.
    std::uint64_t pathRevision = 0;

    bool operator==(const ProcessorStateInputs&) const = default;
};

using MacroRouteRanges = std::array<MacroRouteRange, 64>;

struct SnapshotInputs
{
    const RawParameterCache& cache;
    double tempoBpm = 120.0; // the block tempo, unclamped (the engine clamps it)
    bool hostPlaying = false;
    FxRackInputs fxRack {};
    ProcessorStateInputs state {};
    const RecordedVectorPath* vectorPath = nullptr; // null: no recorded path
    const MacroRouteRanges* macroRanges = nullptr;  // null: every range off
};
} // namespace tembra::snapshot
