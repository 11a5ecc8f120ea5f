// The home-scene functions on the engine's parameter record: capture of a
// scene snapshot from SynthParameters, the derivation and the custom lanes
// applied to it in place, its display values and its scene telemetry. Each
// runs the same steps as the snapshot version: the record's scene fields are
// captured, changed as a snapshot and written back.
#pragma once

#include "engine/modulation/HomeScene.h"
#include "engine/modulation/HomeSceneDerivation.h"

namespace tembra
{
struct SynthParameters;

// [any] Every scene field of the record, the 16 slots' type, mix and
// distortion drive, and the vector motion's enabled flag and boundary mode.
HomeSceneAudioState captureHomeSceneAudioState(const SynthParameters& parameters) noexcept;

// [any] Writes the scene fields that the derivation may change back into the record.
void applyHomeSceneAudioState(SynthParameters& parameters, const HomeSceneAudioState& state) noexcept;

// [any] The derivation on the engine's working copy, from the record itself or a snapshot.
void deriveHomePerformance(SynthParameters& out, const SynthParameters& in, float motionX, float motionY) noexcept;
void deriveHomePerformance(SynthParameters& out, const HomeSceneAudioState& in, float motionX,
                           float motionY) noexcept;

// [any] The CUSTOM lanes applied to the record.
void applyCustomScene(SynthParameters& out, const HomePerformanceParameters& perf, float x, float y, float amount,
                      const SceneWeights* manualWeights) noexcept;

// [any]
float readSceneDisplayValue(const SynthParameters& parameters, int target) noexcept;
void writeHomeSceneTelemetry(HomeSceneTelemetry& telemetry, const SynthParameters& parameters, float motionX,
                             float motionY) noexcept;
} // namespace tembra
