#include "plugin/processor/snapshot/FilterSnapshot.h"

namespace tembra::snapshot
{
void FilterSnapshot::bind(RawParameterCache&) {}

void FilterSnapshot::fill(const SnapshotInputs&, SynthParameters&) const noexcept {}
} // namespace tembra::snapshot
