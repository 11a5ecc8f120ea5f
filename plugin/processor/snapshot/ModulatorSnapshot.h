// ModulatorSnapshot: fills LFOs, envelopes 2 to 8, MSEGs, generator levels and the 64 matrix routes of the engine's parameter record from the cached
// host parameter values, once per block.
#pragma once

#include "plugin/processor/snapshot/SnapshotInputs.h"

#include "engine/synth/SynthParameters.h"

namespace tembra::snapshot
{
class ModulatorSnapshot
{
public:
    // [message] Resolves every parameter ID this family reads.
    void bind(RawParameterCache& cache);
    // [audio] Writes this family's fields; allocation-free.
    void fill(const SnapshotInputs& in, SynthParameters& p) const noexcept;
};
} // namespace tembra::snapshot
