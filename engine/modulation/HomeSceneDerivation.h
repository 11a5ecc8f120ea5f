// Home performance derivation: turns the scene settings of a sound and an XY
// point into changed synth values. DEZUV EDU first (mass adds sub and trims
// the oscillators, grain adds FM and ring), then the active bank (TONE, FX or
// CUSTOM) at its morph amount, or with layers on TONE, CUSTOM and FX one
// after the other at their own depths and positions. OSC MIX (bank 0) is the
// vector mixer's and is only passed on.
//
// HomeSceneModulationCache re-derives a snapshot when the matrix moves the
// scene point or amount and keeps the result while those inputs stay put.
// Everything works on fixed-size snapshots: no allocation, no locks.
#pragma once

#include "engine/modulation/HomeScene.h"
#include "engine/modulation/ModulationFrame.h"

namespace tembra
{
struct SynthParameters;

// [any] Changes `out` (which holds the input's synth values) from the scene
// settings, base point, motion flag and boundary mode of `in`. The motion
// offsets are added to the point only while `in.motionEnabled` is set.
// Instances: snapshot from snapshot (cache, voice, editor), engine record
// from engine record, engine record from snapshot.
template <class Target, class Input>
void deriveHomePerformance(Target& out, const Input& in, float motionX, float motionY) noexcept;
template <>
void deriveHomePerformance(HomeSceneAudioState& out, const HomeSceneAudioState& in, float motionX,
                           float motionY) noexcept;
template <>
void deriveHomePerformance(SynthParameters& out, const SynthParameters& in, float motionX, float motionY) noexcept;
template <>
void deriveHomePerformance(SynthParameters& out, const HomeSceneAudioState& in, float motionX,
                           float motionY) noexcept;

class HomeSceneModulationCache
{
public:
    // [audio] The scene input with the frame's Vector X / Y / Morph sums
    // applied, derived; reused while those and the motion offsets are
    // unchanged. The owner clears `valid` whenever the input snapshot changes.
    // A non-finite modulation sum counts as 0.
    const HomeSceneAudioState& evaluate(const HomeSceneAudioState& input, const VoiceModulationFrame& frame,
                                        float motionX, float motionY) noexcept;

    float lastVectorX = 0.0f;
    float lastVectorY = 0.0f;
    float lastVectorMorph = 0.0f;
    float lastMotionX = 0.0f;
    float lastMotionY = 0.0f;
    bool valid = false;
    HomeSceneAudioState derived {};
};

// The scene fields of the visual telemetry, all 0..1, under the telemetry
// record's own names: the active bank's amount, each bank's amount and each
// bank's XY with vector motion applied.
struct HomeSceneTelemetry
{
    float sceneAmount = 0.0f;
    std::array<float, 4> sceneBankAmounts {};
    std::array<ScenePoint, 4> sceneBankPositions {};
};

// [any] The scene fields for a snapshot: the stored depth and position of
// each bank; without layers the active bank shows the vector amount (OSC MIX)
// or the bank amount and the base XY. Every position is moved by the motion
// offsets under the snapshot's boundary mode.
HomeSceneTelemetry homeSceneTelemetry(const HomeSceneAudioState& state, float motionX, float motionY) noexcept;

// [any] Writes the scene fields into a telemetry record (the visual
// telemetry, or a HomeSceneTelemetry) from the engine's parameter record or a
// snapshot.
template <class Telemetry, class Parameters>
void writeHomeSceneTelemetry(Telemetry& telemetry, const Parameters& params, float motionX, float motionY) noexcept
{
    const HomeSceneTelemetry fields = homeSceneTelemetry(captureHomeSceneAudioState(params), motionX, motionY);
    telemetry.sceneAmount = fields.sceneAmount;
    for (std::size_t b = 0; b < fields.sceneBankAmounts.size(); ++b)
    {
        telemetry.sceneBankAmounts[b] = fields.sceneBankAmounts[b];
        telemetry.sceneBankPositions[b].x = fields.sceneBankPositions[b].x;
        telemetry.sceneBankPositions[b].y = fields.sceneBankPositions[b].y;
    }
}
} // namespace tembra
