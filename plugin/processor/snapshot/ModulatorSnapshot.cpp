#include "plugin/processor/snapshot/ModulatorSnapshot.h"

namespace tembra::snapshot
{
void ModulatorSnapshot::bind(RawParameterCache&) {}

void ModulatorSnapshot::fill(const SnapshotInputs&, SynthParameters&) const noexcept {}
} // namespace tembra::snapshot
