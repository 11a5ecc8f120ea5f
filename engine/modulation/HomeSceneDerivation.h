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
// [any] Changes `out` (which holds the input's synth values) from the scene
// settings, base point, motion flag and boundary mode of `in`. The motion
// offsets are added to the point only while `in.motionEnabled` is set.
void deriveHomePerformance(HomeSceneAudioState& out, const HomeSceneAudioState& in, float motionX,
                           float motionY) noexcept;

class HomeSceneModulationCache
{
public:
    // The scene input with the frame's Vector X / Y / Morph sums applied,
    // derived; reused while those and the motion offsets are unchanged. The
    // owner clears `valid` whenever the input snapshot changes.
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

// Scene layer fields of the visual telemetry, all 0..1.
struct HomeSceneTelemetry
{
    float activeLayerDepth = 0.0f;
    std::array<float, 4> layerDepths {};
    std::array<ScenePoint, 4> layerPositions {};
};

// [any] Layer depths and moved positions of the four banks; without layers
// the active bank's entry shows the vector amount / bank amount and the base XY.
void writeHomeSceneTelemetry(HomeSceneTelemetry& telemetry, const HomeSceneAudioState& params, float motionX,
                             float motionY) noexcept;
} // namespace tembra
