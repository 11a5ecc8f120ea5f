// What every family of the parameter snapshot fill reads besides the cached
// parameter values: the block's tempo and transport facts, and the FX rack
// model's routing and the pending FX holds. [audio]
#pragma once

#include "plugin/processor/RawParameterCache.h"
#include "plugin/processor/snapshot/FxRackInputs.h"

namespace tembra::snapshot
{
struct SnapshotInputs
{
    const RawParameterCache& cache;
    double tempoBpm = 120.0; // the block tempo, unclamped (the engine clamps it)
    bool hostPlaying = false;
    FxRackInputs fxRack {};
};
} // namespace tembra::snapshot
