#include "plugin/processor/snapshot/VoiceSnapshot.h"

namespace tembra::snapshot
{
void VoiceSnapshot::bind(RawParameterCache&) {}

void VoiceSnapshot::fill(const SnapshotInputs&, SynthParameters&) const noexcept {}
} // namespace tembra::snapshot
