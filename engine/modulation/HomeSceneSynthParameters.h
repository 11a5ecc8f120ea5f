// The home-scene functions on the engine's parameter record. The capture,
// derivation, custom lane, display and telemetry instances for
// SynthParameters are declared next to their snapshot versions; each runs the
// same steps: the record's scene fields are captured, changed as a snapshot
// and written back with applyHomeSceneAudioState.
#pragma once

#include "engine/modulation/CustomScene.h"
#include "engine/modulation/HomeScene.h"
#include "engine/modulation/HomeSceneDerivation.h"

namespace tembra
{
struct SynthParameters;

// [any] Writes the scene fields that the derivation may change back into the
// record (FX slot types are only read, never written).
void applyHomeSceneAudioState(SynthParameters& parameters, const HomeSceneAudioState& state) noexcept;
} // namespace tembra
