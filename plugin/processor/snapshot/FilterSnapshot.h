// FilterSnapshot: fills filters 1 and 2, the filter routing, models, circuits and kernels, and filters 3 and 4 through their bindings of the engine's parameter record from the cached
// host parameter values, once per block.
#pragma once

#include "plugin/processor/snapshot/SnapshotInputs.h"

#include "engine/synth/SynthParameters.h"

namespace tembra::snapshot
{
class FilterSnapshot
{
public:
    // [message] Resolves every parameter ID this family reads.
    void bind(RawParameterCache& cache);
    // [audio] Writes this family's fields; allocation-free.
    void fill(const SnapshotInputs& in, SynthParameters& p) const noexcept;
};
} // namespace tembra::snapshot
