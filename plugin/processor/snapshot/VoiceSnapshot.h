// VoiceSnapshot: fills the routing graph, the amplitude envelope, velocity, voice mode, glide, retrigger, pitch-bend range, MPE, voice limit and quality of the engine's parameter record from the cached
// host parameter values, once per block.
#pragma once

#include "plugin/processor/snapshot/SnapshotInputs.h"

#include "engine/synth/SynthParameters.h"

namespace tembra::snapshot
{
class VoiceSnapshot
{
public:
    // [message] Resolves every parameter ID this family reads.
    void bind(RawParameterCache& cache);
    // [audio] Writes this family's fields; allocation-free.
    void fill(const SnapshotInputs& in, SynthParameters& p) const noexcept;
};
} // namespace tembra::snapshot
