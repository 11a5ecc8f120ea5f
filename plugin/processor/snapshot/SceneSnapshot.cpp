#include "plugin/processor/snapshot/SceneSnapshot.h"

namespace tembra::snapshot
{
void SceneSnapshot::bind(RawParameterCache&) {}

void SceneSnapshot::fill(const SnapshotInputs&, SynthParameters&) const noexcept {}
} // namespace tembra::snapshot
