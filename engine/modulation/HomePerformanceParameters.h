// Every home-scene setting of a sound: the active bank and its amount, the
// layer depths and positions, the anchors of each bank, the TONE and FX corner
// values, the eight CUSTOM lanes and the TONE pitch offsets. Plain record of
// fixed size, copied by value; a default-constructed record holds the factory
// anchors and corner tables.
#pragma once

#include "engine/modulation/CustomSceneLane.h"

#include <array>
#include <cstdint>

namespace tembra
{
struct ScenePoint
{
    float x = 0.0f;   // 0..1, left to right
    float y = 0.0f;   // 0..1, bottom to top

    bool operator==(const ScenePoint&) const = default;
};

using SceneAnchors = std::array<ScenePoint, 4>;            // corners A..D
using SceneCornerValues = std::array<std::array<float, 4>, 4>; // [corner][value]

// A top left, B top right, C bottom left, D bottom right.
inline constexpr SceneAnchors defaultSceneAnchors { { { 0.0f, 1.0f }, { 1.0f, 1.0f }, { 0.0f, 0.0f }, { 1.0f, 0.0f } } };

// TONE per corner: wavetable position, filter 1 cutoff Hz, sculpt, filter 1 drive dB.
inline constexpr SceneCornerValues defaultToneScenes { { { 0.15f, 18000.0f, 0.0f, 0.0f },
                                                         { 0.65f, 8000.0f, 0.35f, 4.0f },
                                                         { 0.45f, 2000.0f, 0.6f, 8.0f },
                                                         { 0.9f, 12000.0f, 0.15f, 2.0f } } };

// FX per corner: distortion drive dB, delay mix, reverb mix, chorus mix.
inline constexpr SceneCornerValues defaultFxScenes { { { 0.0f, 0.08f, 0.12f, 0.1f },
                                                       { 9.0f, 0.12f, 0.06f, 0.25f },
                                                       { 14.0f, 0.28f, 0.16f, 0.1f },
                                                       { 2.0f, 0.35f, 0.48f, 0.55f } } };

struct HomePerformanceParameters
{
    static constexpr int bankCount = 4;        // 0 OSC MIX, 1 TONE, 2 FX, 3 CUSTOM
    static constexpr int customLaneCount = 8;

    float soundDnaMass = 0.0f;
    float soundDnaGrain = 0.0f;
    float soundDnaMotion = 0.0f;
    std::int32_t bank = 0;
    float amount = 0.0f;
    bool customRelativeControls = false;
    bool globalSculpt = false;
    bool layered = false;
    bool relativeTone = false;
    bool relativeFx = false;
    bool manualCustomPitch = false;
    bool laneModulation = false;
    std::array<float, bankCount> layerDepth {};
    std::array<ScenePoint, bankCount> layerPosition {};
    std::array<SceneAnchors, bankCount> layerAnchors { defaultSceneAnchors, defaultSceneAnchors, defaultSceneAnchors,
                                                       defaultSceneAnchors };
    SceneCornerValues toneCorners = defaultToneScenes;
    SceneCornerValues fxCorners = defaultFxScenes;
    SceneAnchors activeAnchors = defaultSceneAnchors;
    std::array<CustomSceneLane, customLaneCount> customLanes {};
    std::array<float, 4> tonePitch {};         // semitones per corner A..D

    // Field by field in declared order, floats with == (a NaN never compares equal).
    bool operator==(const HomePerformanceParameters&) const = default;
};
} // namespace tembra
