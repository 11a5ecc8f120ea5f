#include "plugin/processor/snapshot/FxPerformanceSnapshot.h"

namespace tembra::snapshot
{
void FxPerformanceSnapshot::bind(RawParameterCache&) {}

void FxPerformanceSnapshot::fill(const SnapshotInputs&, SynthParameters&) const noexcept {}
} // namespace tembra::snapshot
