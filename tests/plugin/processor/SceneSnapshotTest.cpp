// The scene family of the parameter snapshot: vector pad, home scenes and
// factory scene maps, custom-lane modulation slots, dorazi, vector motion and
// the vector-core switches as the engine receives them.
#include "plugin/processor/snapshot/SceneSnapshot.h"
#include "tests/plugin/processor/SnapshotFamilyFixture.h"
#include "tests/support/AllocationGuard.h"

#include "engine/modulation/PowerScene.h"

#include <vector>

namespace
{
using tembra::ModDestination;
using tembra::ModSource;
using tembra::SynthParameters;
using tembra::snapshot::SceneSnapshot;

// The tests write parameters in their own units, mostly percent, and compare the record that one
// fill of the scene family produces.
struct SceneFamily : SnapshotFamilyFixture<SceneSnapshot>
{
    // Layout defaults for every scene and vector setting the start-up sound
    // and its performance controls change, so each test states the scene
    // mode it needs.
    SceneFamily() { setLayoutDefaults({ "scene", "vector" }); }

    // Lanes count from 1 here, as in the parameter names, while customLanes in the record counts
    // from 0. Lane 2 is therefore slot laneSlotBase + 1 and customLanes[1].
    const tembra::ModulationSlot& laneSlot(const SynthParameters& p, int lane)
    {
        return p.modulationSlots[(size_t) (SceneSnapshot::laneSlotBase + lane - 1)];
    }
    // A reset slot is still enabled. It has no effect because its source, destinations, rate
    // target and amount are empty, so testing the enabled flag alone would not tell it from a slot
    // in use.
    static bool isReset(const tembra::ModulationSlot& s)
    {
        return s.enabled && s.source == ModSource::none && s.destination == ModDestination::none
               && s.fxDestination == tembra::FxModDestination::none && s.amount == 0.0f && s.lfoRateTarget == 0;
    }
};
using SceneSnapshotProcessor = PreparedProcessorFixture<64>;
} // namespace

TEST_F(SceneFamily, VectorPositionClampsAndAmountDrivesTheCurrentBank)
{
    set({ { "vectorX", 150.0f }, { "vectorY", 25.0f }, { "vectorAmount", 40.0f }, { "homeSceneBank", 1.0f } });
    // Percent becomes a fraction limited to 1: 150 gives 1 and 25 gives 0.25. The single amount of
    // 40 has to appear in three places, as the vector amount, the scene amount and the depth of
    // bank 1.
    const auto& p = fill();
    EXPECT_FLOAT_EQ(p.vectorX, 1.0f);
    EXPECT_FLOAT_EQ(p.vectorY, 0.25f);
    EXPECT_FLOAT_EQ(p.vectorAmount, 0.4f);
    EXPECT_EQ(p.homePerformance.bank, 1);
    EXPECT_FLOAT_EQ(p.homePerformance.amount, 0.4f);
    EXPECT_FLOAT_EQ(p.homePerformance.layerDepth[1], 0.4f) << "the current bank's layer depth is the vector amount";
}

TEST_F(SceneFamily, CustomSwitchSelectsBankThree)
{
    set({ { "homeSceneBank", 1.0f }, { "sceneCustomEnabled", 1.0f }, { "vectorAmount", 70.0f },
          { "sceneLayerDepth1", 30.0f }, { "sceneAnchor31X", 20.0f }, { "sceneAnchor31Y", 80.0f } });
    // The custom switch overrides homeSceneBank, so bank 3 takes its depth from the vector amount.
    // Bank 1 is no longer current and falls back on its own sceneLayerDepth1, 30 / 100.
    const auto& p = fill();
    EXPECT_EQ(p.homePerformance.bank, 3);
    EXPECT_FLOAT_EQ(p.homePerformance.layerDepth[3], 0.7f);
    EXPECT_FLOAT_EQ(p.homePerformance.layerDepth[1], 0.3f);
    // The digits in sceneAnchor31X are bank 3 and anchor 1. The current bank's anchors appear
    // twice, as the active set and in the table for each layer.
    EXPECT_FLOAT_EQ(p.homePerformance.activeAnchors[1].x, 0.2f) << "the current bank's anchors";
    EXPECT_FLOAT_EQ(p.homePerformance.activeAnchors[1].y, 0.8f);
    EXPECT_FLOAT_EQ(p.homePerformance.layerAnchors[3][1].x, 0.2f);
}

TEST_F(SceneFamily, LayerPositionsFollowTheOwnPositionSwitch)
{
    set({ { "vectorX", 30.0f }, { "vectorY", 60.0f }, { "homeSceneBank", 2.0f }, { "scenePosition2X", 10.0f },
          { "scenePosition2Y", 90.0f }, { "scenePosition0X", 70.0f } });
    {
        const auto& p = fill();
        // With own positions off, the layers share the vector position, and the stored
        // scenePosition values have no effect even for the current bank 2.
        for (const auto& pos : p.homePerformance.layerPosition)
        {
            EXPECT_FLOAT_EQ(pos.x, 0.3f);
            EXPECT_FLOAT_EQ(pos.y, 0.6f);
        }
    }
    set("sceneOwnXY", 1.0f);
    const auto& p = fill();
    // With the switch on, bank 2's stored 10 and 90 replace the vector pad's 30 and 60, so vectorX
    // and vectorY no longer follow the parameters of the same name.
    EXPECT_FLOAT_EQ(p.vectorX, 0.1f) << "the current bank's own position";
    EXPECT_FLOAT_EQ(p.vectorY, 0.9f);
    EXPECT_FLOAT_EQ(p.homePerformance.layerPosition[0].x, 0.7f);
    EXPECT_FLOAT_EQ(p.homePerformance.layerPosition[2].y, 0.9f);
}

TEST_F(SceneFamily, ToneAndFxScenesAndSwitches)
{
    set({ { "sceneToneB1", 40.0f }, { "sceneToneB2", 5000.0f }, { "sceneToneB3", 20.0f }, { "sceneToneB4", 6.0f },
          { "sceneFxD1", 12.0f }, { "sceneFxD2", 30.0f }, { "sceneFxD4", 90.0f }, { "sceneTonePitchC", -7.0f },
          { "soundDnaGrain", 130.0f }, { "sceneRelativeFx", 1.0f }, { "sceneGlobalSculpt", 1.0f },
          { "sceneManualCustomPitchV93", 1.0f } });
    // The corner letter gives the first index, so B is 1 and D is 3. The scale depends on the
    // field: tone fields 1 and 3 are percent, while 2 and 4 pass through unchanged.
    const auto& hp = fill().homePerformance;
    EXPECT_FLOAT_EQ(hp.toneCorners[1][0], 0.4f);
    EXPECT_FLOAT_EQ(hp.toneCorners[1][1], 5000.0f);
    EXPECT_FLOAT_EQ(hp.toneCorners[1][2], 0.2f);
    EXPECT_FLOAT_EQ(hp.toneCorners[1][3], 6.0f);
    // Among the effect fields checked, the first passes through as 12, while the second and fourth
    // are percent.
    EXPECT_FLOAT_EQ(hp.fxCorners[3][0], 12.0f);
    EXPECT_FLOAT_EQ(hp.fxCorners[3][1], 0.3f);
    EXPECT_FLOAT_EQ(hp.fxCorners[3][3], 0.9f);
    EXPECT_FLOAT_EQ(hp.tonePitch[2], -7.0f);
    // 130 is limited to 1.
    EXPECT_FLOAT_EQ(hp.soundDnaGrain, 1.0f);
    EXPECT_TRUE(hp.relativeFx);
    EXPECT_FALSE(hp.relativeTone);
    EXPECT_TRUE(hp.globalSculpt);
    EXPECT_TRUE(hp.manualCustomPitch);
}

TEST_F(SceneFamily, FactorySceneMapReplacesLanesAnchorsAndPosition)
{
    // Map 2 is an ordinary choice and map 7 lies past the last one, which tests the upper limit.
    for (float map : { 2.0f, 7.0f })
    {
        SCOPED_TRACE(map);
        // Maps count from 1 and the table from 0: map 2 is entry 1, and 7 is held to the fourth
        // map, entry 3.
        const size_t m = map > 4.0f ? 3 : (size_t) map - 1;
        set({ { "sceneFactoryMap", map }, { "sceneFactory2X", 20.0f }, { "sceneFactory2Y", 30.0f },
              { "sceneFactory2Depth", 60.0f }, { "sceneFactory4X", 80.0f }, { "sceneFactory4Y", 10.0f },
              { "sceneFactory4Depth", 50.0f }, { "sceneAnchor30X", 40.0f }, { "sceneCustom1Curve", 3.0f } });
        const auto& p = fill();
        const auto& hp = p.homePerformance;
        // The two maps have different positions and depths, so reading the wrong map's settings
        // fails. Map 7 must use the sceneFactory4 values.
        const float x = m == 1 ? 0.2f : 0.8f, y = m == 1 ? 0.3f : 0.1f, depth = m == 1 ? 0.6f : 0.5f;
        // A factory map selects bank 3 without the custom switch. It also fixes the control
        // switches checked below, whatever the parameters say.
        EXPECT_EQ(hp.bank, 3);
        EXPECT_TRUE(hp.customRelativeControls);
        EXPECT_TRUE(hp.globalSculpt);
        EXPECT_FALSE(hp.manualCustomPitch);
        // sceneAnchor30X was set to 40 to show that a factory map ignores the user's anchors.
        EXPECT_EQ(hp.activeAnchors, tembra::defaultSceneAnchors);
        EXPECT_EQ(hp.layerAnchors[3], tembra::defaultSceneAnchors);
        EXPECT_FLOAT_EQ(p.vectorX, x);
        EXPECT_FLOAT_EQ(p.vectorY, y);
        EXPECT_FLOAT_EQ(p.vectorAmount, depth);
        EXPECT_FLOAT_EQ(hp.amount, depth);
        EXPECT_FLOAT_EQ(hp.layerDepth[3], depth);
        EXPECT_FLOAT_EQ(hp.layerPosition[3].x, x);
        // The lanes come from the built-in table, so the curve of 3 set for lane 1 must not come
        // through.
        const auto& factory = tembra::factorySceneMaps[m].customLanes;
        for (size_t l = 0; l < 8; ++l)
        {
            EXPECT_EQ(hp.customLanes[l].modTarget, factory[l].modTarget);
            EXPECT_EQ(hp.customLanes[l].corners, factory[l].corners);
            EXPECT_EQ(hp.customLanes[l].curve, factory[l].curve);
        }
    }
}

TEST_F(SceneFamily, CustomLanesBecomeModulationSlots)
{
    set({ { "sceneCustomEnabled", 1.0f }, { "sceneCustom2Target", 5.0f }, { "sceneCustom2ModTarget", 16390.0f },
          { "sceneCustom3Target", 7.0f }, { "sceneCustom3ModTarget", 1735.0f }, { "sceneCustom4ModTarget", 1737.0f },
          { "sceneCustom5ModTarget", 12.0f }, { "sceneCustom6ModTarget", 1805.0f }, { "sceneCustom7ModTarget", 30000.0f },
          { "sceneCustom8Target", 9.0f }, { "sceneCustom8A", 25.0f } });
    // The filter pair's scene cutoff switches are supplied directly in the record, the first off
    // and the second on, because lane 3's result depends on them.
    const auto& p = fill([](SynthParameters& r) { r.filterPair34.sceneCutoffEnabled = { false, true }; });
    const auto& lanes = p.homePerformance.customLanes;
    EXPECT_TRUE(p.homePerformance.laneModulation);

    const auto& fxLane = laneSlot(p, 2);
    // Targets from 16384 up address effects: 16390 - 16384 = 6. The ordinary destination must then
    // stay none, or the lane would act on two targets.
    EXPECT_EQ((int) fxLane.fxDestination, 6);
    EXPECT_EQ(fxLane.destination, ModDestination::none);
    // The source number is 48 plus the lane, counted from 1, so each lane's slot reads its own
    // lane.
    EXPECT_EQ((int) fxLane.source, 48 + 2);
    EXPECT_FLOAT_EQ(fxLane.amount, 1.0f);
    // The lane's direct target of 5 is cleared once the slot takes over; leaving it would apply
    // the lane twice.
    EXPECT_EQ(lanes[1].target, 0) << "the lane acts through the matrix";

    // Target 1735 depends on the first cutoff switch, which is off. The slot is reset and the lane
    // keeps its direct target 7, unlike lane 2.
    EXPECT_TRUE(isReset(laneSlot(p, 3))) << "filter 3 cutoff while its scene cutoff is off";
    EXPECT_EQ(lanes[2].target, 7);
    EXPECT_EQ((int) laneSlot(p, 4).destination, 1737);
    EXPECT_EQ((int) laneSlot(p, 5).destination, 12);
    EXPECT_EQ((int) laneSlot(p, 5).source, 48 + 5);

    const auto& rate = laneSlot(p, 6);
    EXPECT_EQ(rate.destination, ModDestination::none) << "rate position becomes an LFO-rate target";
    // 1805 is not passed on as a destination. It is translated to rate target 3, and the amount
    // stays 1.
    EXPECT_EQ(rate.lfoRateTarget, 3);
    EXPECT_FLOAT_EQ(rate.amount, 1.0f);

    // 30000 must not reach the matrix as a number. Lane 1 has no modulation target and ends in the
    // same reset state.
    EXPECT_TRUE(isReset(laneSlot(p, 7))) << "an out-of-range target leaves the slot reset";
    EXPECT_TRUE(isReset(laneSlot(p, 1)));
    // Lane 8 has only a direct target, so that target survives, and its first corner of 25 becomes
    // 0.25.
    EXPECT_EQ(lanes[7].target, 9);
    EXPECT_FLOAT_EQ(lanes[7].corners[0], 0.25f);
}

TEST_F(SceneFamily, LanesStayInactiveOutsideTheCustomBank)
{
    set({ { "homeSceneBank", 1.0f }, { "sceneCustom1ModTarget", 12.0f }, { "sceneCustom1Target", 4.0f } });
    {
        // Bank 1 is current and layers are off, so the lane settings are still copied to the
        // record but produce no modulation slots.
        const auto& p = fill();
        EXPECT_FALSE(p.homePerformance.laneModulation);
        for (int l = 1; l <= 8; ++l)
            EXPECT_TRUE(isReset(laneSlot(p, l))) << l;
        EXPECT_EQ(p.homePerformance.customLanes[0].target, 4);
    }
    set("sceneLayered", 1.0f);
    // Layering alone is enough to activate the lanes; the bank setting has not changed.
    const auto& p = fill();
    EXPECT_TRUE(p.homePerformance.laneModulation) << "layers make the lanes act";
    EXPECT_EQ((int) laneSlot(p, 1).destination, 12);
}

TEST_F(SceneFamily, VectorMotionFields)
{
    // Each case pairs settings with a check and must start from the defaults: the last one expects
    // an unset wheel after another case set it to 40. Shape sources rank recorded (4), atom (13),
    // extended, then saved. Extended 3 becomes 7 and 20 stops at 12; saved values stop at 3.
    const SnapshotCase cases[] = {
        { "defaults", {},
          [](const SynthParameters& p) {
              const auto& m = p.vectorMotion;
              EXPECT_FALSE(m.enabled);
              EXPECT_EQ(m.shape, tembra::VectorMotionShape::orbit);
              EXPECT_EQ(m.syncIndex, 2u);
              EXPECT_FLOAT_EQ(m.rateHz, 0.2f);
              EXPECT_FLOAT_EQ(m.depthX, 1.0f);
              EXPECT_FLOAT_EQ(m.returnFraction, 0.2f);
              EXPECT_FLOAT_EQ(m.amount, 1.0f);
              EXPECT_FLOAT_EQ(m.cropEnd, 1.0f);
              EXPECT_FLOAT_EQ(m.cropStart, 0.0f);
              // Eight steps is the default. The two steps cases below test the limits: a setting
              // of 9 gives 32, and -3 gives 4.
              EXPECT_EQ(m.steps, 8);
              EXPECT_TRUE(m.playing);
              EXPECT_FALSE(m.holdPosition);
              EXPECT_EQ(m.path.count, 0) << "the recorded path keeps its default";
          } },
        { "extended shape 3 is 7", { { "vectorMotionShapeV84", 3.0f } },
          [](const SynthParameters& p) { EXPECT_EQ((int) p.vectorMotion.shape, 7); } },
        { "extended shape 20 is 12", { { "vectorMotionShapeV84", 20.0f } },
          [](const SynthParameters& p) { EXPECT_EQ((int) p.vectorMotion.shape, 12); } },
        { "atom wins over the extended shape", { { "vectorMotionShapeV84", 3.0f }, { "vectorMotionShapeV86", 1.0f } },
          [](const SynthParameters& p) { EXPECT_EQ((int) p.vectorMotion.shape, 13); } },
        { "recorded wins over everything", { { "vectorMotionShapeV86", 1.0f }, { "vectorMotionRecorded", 1.0f } },
          [](const SynthParameters& p) { EXPECT_EQ((int) p.vectorMotion.shape, 4); } },
        { "saved shape clamps to 0..3", { { "vectorMotionShape", 6.0f } },
          [](const SynthParameters& p) { EXPECT_EQ((int) p.vectorMotion.shape, 3); } },
        { "steps 9 gives 32", { { "vectorMotionStepsV84", 9.0f } },
          [](const SynthParameters& p) { EXPECT_EQ(p.vectorMotion.steps, 32); } },
        { "steps -3 gives 4", { { "vectorMotionStepsV84", -3.0f } },
          [](const SynthParameters& p) { EXPECT_EQ(p.vectorMotion.steps, 4); } },
        { "end 0.5 gives end 0.01 and start 0", { { "vectorMotionEnd", 0.5f } },
          [](const SynthParameters& p) {
              // 0.5 % would be 0.005, so the end is raised to its minimum of 0.01. The start then
              // has room only at 0.
              EXPECT_FLOAT_EQ(p.vectorMotion.cropEnd, 0.01f);
              EXPECT_FLOAT_EQ(p.vectorMotion.cropStart, 0.0f);
          } },
        { "start 80 with end 50", { { "vectorMotionStart", 80.0f }, { "vectorMotionEnd", 50.0f } },
          [](const SynthParameters& p) {
              // The end wins over a later start: 80 is pulled back to 0.49, which is 0.01 below
              // the end, so the cropped range never becomes empty.
              EXPECT_FLOAT_EQ(p.vectorMotion.cropEnd, 0.5f);
              EXPECT_FLOAT_EQ(p.vectorMotion.cropStart, 0.49f);
          } },
        { "negative start gives 0", { { "vectorMotionStart", -10.0f } },
          [](const SynthParameters& p) { EXPECT_FLOAT_EQ(p.vectorMotion.cropStart, 0.0f); } },
        { "step interpolation drops the smoothing",
          { { "vectorMotionInterpolationV84", 1.0f }, { "vectorMotionSmooth", 60.0f } },
          [](const SynthParameters& p) {
              EXPECT_TRUE(p.vectorMotion.quantizeSteps);
              // The smoothing of 60 is dropped because of step interpolation; the next case sets
              // the same 60 without it and gets 0.6.
              EXPECT_FLOAT_EQ(p.vectorMotion.tools.smooth, 0.0f);
          } },
        { "smoothing, tools and playback",
          { { "vectorMotionSmooth", 60.0f }, { "vectorMotionRotate", -45.0f }, { "vectorMotionFlipY", 1.0f },
            { "vectorMotionPlayback", 2.0f }, { "vectorMotionPausesV87", 1.0f }, { "vectorMotionBoundary", 1.0f },
            { "vectorMotionPathPlay", 0.0f }, { "vectorMotionReturn", 35.0f }, { "vectorMotionAmount", 25.0f } },
          [](const SynthParameters& p) {
              const auto& m = p.vectorMotion;
              EXPECT_FLOAT_EQ(m.tools.smooth, 0.6f);
              // Rotation stays in signed degrees, while smoothing, return and amount are percent.
              EXPECT_FLOAT_EQ(m.tools.rotationDegrees, -45.0f);
              EXPECT_FALSE(m.tools.flipX);
              EXPECT_TRUE(m.tools.flipY);
              EXPECT_EQ(m.playbackMode, 2);
              EXPECT_TRUE(m.removePauses);
              EXPECT_EQ(m.boundaryMode, 1);
              EXPECT_FALSE(m.playing);
              EXPECT_FLOAT_EQ(m.returnFraction, 0.35f);
              EXPECT_FLOAT_EQ(m.amount, 0.25f);
          } },
        { "rate and direction",
          { { "vectorMotionEnabled", 1.0f }, { "vectorMotionRateMode", 1.0f }, { "vectorMotionRateHz", 3.5f },
            { "vectorMotionSyncRate", 12.0f }, { "vectorMotionDepthX", 120.0f }, { "vectorMotionDepthY", 30.0f },
            { "vectorMotionPhaseDegrees", 90.0f }, { "vectorMotionRetrigger", 1.0f }, { "vectorMotionDirection", 1.0f } },
          [](const SynthParameters& p) {
              const auto& m = p.vectorMotion;
              EXPECT_TRUE(m.enabled);
              EXPECT_EQ(m.tempoSync, 1);
              EXPECT_FLOAT_EQ(m.rateHz, 3.5f);
              // A sync rate of 12 is past the end of the list and is held to index 8.
              EXPECT_EQ(m.syncIndex, 8u);
              EXPECT_FLOAT_EQ(m.depthX, 1.0f);
              EXPECT_FLOAT_EQ(m.depthY, 0.3f);
              // The phase becomes a fraction of a turn: 90 / 360 = 0.25.
              EXPECT_FLOAT_EQ(m.phaseOffset, 0.25f);
              EXPECT_EQ(m.retrigger, 1);
              EXPECT_EQ(m.reverse, 1);
          } },
        { "sculpt, dorazi and vector-core switches",
          { { "vectorSculptMode", 9.0f }, { "vectorSculptAmount", 30.0f }, { "doraziSize", 5.0f },
            { "doraziAmount", 50.0f }, { "doraziTravel", 140.0f }, { "vectorOutputLimitV88", 1.0f },
            { "vectorNoteRandomV171", 1.0f }, { "vectorPitchOffsetV88", -12.0f }, { "vectorWheelStartV88", 40.0f } },
          [](const SynthParameters& p) {
              // Mode 9 is limited to 4. doraziSize has a lower limit and keeps its scale, so 5 is
              // raised to 15, while a travel of 140 is limited to 1.
              EXPECT_EQ(p.vectorSculptMode, 4);
              EXPECT_FLOAT_EQ(p.vectorSculptAmount, 0.3f);
              EXPECT_FLOAT_EQ(p.doraziSize, 15.0f);
              EXPECT_FLOAT_EQ(p.doraziAmount, 0.5f);
              EXPECT_FLOAT_EQ(p.doraziTravel, 1.0f);
              EXPECT_TRUE(p.vectorOutputLimit);
              EXPECT_TRUE(p.noteRandom);
              EXPECT_FLOAT_EQ(p.vectorPitchOffset, -12.0f);
              // A set wheel start is a fraction from 0 up, which leaves negative values free to
              // mean that none was set.
              EXPECT_FLOAT_EQ(p.vectorWheelStart, 0.4f);
          } },
        { "initial mod wheel unset", {},
          [](const SynthParameters& p) { EXPECT_LT(p.vectorWheelStart, 0.0f) << "the wheel follows MIDI"; } },
    };
    check(cases);
}

TEST_F(SceneSnapshotProcessor, HostParametersReachTheEngineRecordWithoutAllocating)
{
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    // The start-up sound layers the OSC MIX scene at full depth.
    EXPECT_TRUE(processor.getSnapshot().homePerformance.layered);
    EXPECT_FLOAT_EQ(processor.getSnapshot().homePerformance.layerDepth[0], 1.0f);

    // Own positions are switched off so that vectorX can show up in the snapshot once the factory
    // map is off again.
    processor.setParameterActualValueOnMessageThread("sceneOwnXY", 0.0f);
    processor.setParameterActualValueOnMessageThread("vectorX", 25.0f);
    processor.setParameterActualValueOnMessageThread("sceneFactoryMap", 3.0f);
    processor.setParameterActualValueOnMessageThread("sceneFactory3Depth", 40.0f);
    {
        // The guard covers the block that takes in the changed parameters. The parameter writes
        // stay outside it, since the limit of zero allocations applies to the audio callback.
        tembra::test::AllocationGuard guard;
        processor.processBlock(buffer, midi);
        EXPECT_EQ(guard.allocations(), 0u);
    }
    const auto& p = processor.getSnapshot();
    // Map 3 selects bank 3, and its depth of 40 becomes the vector amount of 0.4.
    EXPECT_EQ(p.homePerformance.bank, 3);
    EXPECT_FLOAT_EQ(p.vectorAmount, 0.4f);

    processor.setParameterActualValueOnMessageThread("sceneFactoryMap", 0.0f);
    processor.processBlock(buffer, midi);
    // With the map back at 0, the position comes from vectorX again, 25 / 100, so the factory map
    // has not overwritten the parameter.
    EXPECT_FLOAT_EQ(processor.getSnapshot().vectorX, 0.25f);
    // An id that the cache could not find among the processor's parameters would be listed here.
    EXPECT_TRUE(processor.getRawParameterCache().missingIds().isEmpty());
}
