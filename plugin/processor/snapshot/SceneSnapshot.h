// SceneSnapshot: fills the vector position and sculpt, DEZUV EDU, dorazi, the
// home performance scenes (bank, layers, anchors, tone and FX scenes, custom
// lanes, factory scene maps), the eight custom-lane modulation slots, the
// vector motion settings and the vector-core patch switches of the engine's
// parameter record from the cached host parameter values, once per block.
//
// The recorded vector path, the pad's preview and the path's restart and
// seek requests come from the processor's path state (SnapshotInputs).
// A MIDI XY value still waiting for the message thread stands in for its
// parameter (the sound follows the hardware at once). The home share
// (home record, vector X, Y and amount, filter 1 and 2 scene-cutoff switches)
// is guarded by the parameter edit batch: a block that saw batch activity
// plays the last quiet block's copy.
#pragma once

#include "plugin/processor/snapshot/SnapshotInputs.h"

#include "engine/records/SynthParameters.h"

#include <array>

namespace tembra::snapshot
{
class SceneSnapshot
{
public:
    // [message] Resolves every parameter ID this family reads.
    void bind(RawParameterCache& cache);
    // [audio] Writes this family's fields; allocation-free.
    void fill(const SnapshotInputs& in, SynthParameters& p) const noexcept;

    // [any] Vector motion shape 0..13 from the layered shape fields.
    static int motionShape(float recorded, float shape, float shapeV84, float shapeV86) noexcept;

    // First custom-lane modulation slot (slots 65..72 hold lanes 1..8).
    static constexpr int laneSlotBase = 64;

private:
    void bindEach(RawParameterCache& cache);
    static constexpr int bankCount = HomePerformanceParameters::bankCount;
    static constexpr int laneCount = HomePerformanceParameters::customLaneCount;

    struct XY
    {
        int x = -1, y = -1;
    };
    struct LaneIndices
    {
        int target = -1, curve = -1, modTarget = -1;
        std::array<int, 4> corners {};
    };

    // Vector position and sculpt
    int vectorX = -1, vectorY = -1, vectorAmount = -1, sculptMode = -1, sculptAmount = -1;

    // DEZUV EDU, dorazi and scene switches
    int dnaMass = -1, dnaGrain = -1, dnaMotion = -1;
    int doraziAmount = -1, doraziSize = -1, doraziSpread = -1, doraziTravel = -1;
    int homeSceneBank = -1, customEnabled = -1, manualCustomPitch = -1, customRelative = -1, globalSculpt = -1,
        layered = -1, relativeTone = -1, relativeFx = -1, ownXY = -1;

    // Banks and layers
    std::array<XY, bankCount> bankPosition {};
    std::array<int, bankCount> layerDepth {};
    std::array<std::array<XY, 4>, bankCount> anchors {};
    std::array<LaneIndices, laneCount> lanes {};

    // Tone and FX scenes per corner
    std::array<int, 4> tonePitch {};
    std::array<std::array<int, 4>, 4> tone {};
    std::array<std::array<int, 4>, 4> fxScene {};

    // Factory scene maps 1..4
    int factoryMap = -1;
    std::array<XY, 4> factoryPosition {};
    std::array<int, 4> factoryDepth {};

    // Vector motion
    int motionEnabled = -1, motionRecorded = -1, motionShape0 = -1, motionShapeV84 = -1, motionShapeV86 = -1,
        motionInterpolation = -1, motionPauses = -1, motionSteps = -1, motionPathPlay = -1, motionReturn = -1,
        motionSmooth = -1, motionRotate = -1, motionFlipX = -1, motionFlipY = -1, motionPlayback = -1,
        motionAmount = -1, motionBoundary = -1, motionStart = -1, motionEnd = -1, motionRateMode = -1,
        motionRateHz = -1, motionSyncRate = -1, motionDepthX = -1, motionDepthY = -1, motionPhase = -1,
        motionRetrigger = -1, motionDirection = -1;

    // Vector-core patch switches
    int outputLimit = -1, noteRandom = -1, pitchOffset = -1, wheelStart = -1;
};
} // namespace tembra::snapshot
