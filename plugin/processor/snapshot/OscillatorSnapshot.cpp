#include "plugin/processor/snapshot/OscillatorSnapshot.h"

namespace tembra::snapshot
{
void OscillatorSnapshot::bind(RawParameterCache&) {}

void OscillatorSnapshot::fill(const SnapshotInputs&, SynthParameters&) const noexcept {}
} // namespace tembra::snapshot
