// Pending MIDI XY values in the scene family of the parameter snapshot: each
// stands in for its parameter until the message thread has written it.
#include "plugin/processor/snapshot/SceneSnapshot.h"
#include "tests/plugin/processor/SnapshotFamilyFixture.h"

namespace
{
using Slots = Tembra3MidiXYValueSlots;

// Own positions and layers start switched off, so a test that needs either has to set it.
struct SceneMidiXY : SnapshotFamilyFixture<tembra::snapshot::SceneSnapshot>
{
    SceneMidiXY()
    {
        setLayoutDefaults({ "scene", "vector" });
        set({ { "sceneOwnXY", 0.0f }, { "sceneLayered", 0.0f } });
    }

    // Rebuilds the record in place before filling it, so no value from an earlier fill can pass
    // for a new one. The address stays the same: a reference from an earlier call then shows the
    // new contents.
    const tembra::SynthParameters& fillHeld()
    {
        record->~SynthParameters();
        new (record.get()) tembra::SynthParameters();
        tembra::snapshot::SnapshotInputs in { cache, 120.0, false };
        in.midiXY = &slots;
        family.fill(in, *record);
        return *record;
    }
    // Each store gets a higher sequence number than the one before, starting at 1.
    void hold(int target, int component, float value) { slots.store(Slots::slot(target, component), value, ++sequence); }

    Slots slots;
    std::uint32_t sequence = 0;
};
} // namespace

TEST_F(SceneMidiXY, VectorPositionFollowsThePendingValueUntilItIsWritten)
{
    set({ { "vectorX", 150.0f }, { "vectorY", 40.0f } });
    // Held values are fractions, not percent: 0.25 replaces the parameter's 150, while vectorY has
    // no held value and still comes from its parameter as 40 / 100.
    hold(Slots::vectorTarget, 0, 0.25f);
    EXPECT_FLOAT_EQ(fillHeld().vectorX, 0.25f);
    EXPECT_FLOAT_EQ(record->vectorY, 0.4f);
    slots.discard();
    // With the slot discarded the parameter counts again, and its 150 is limited to 1.
    EXPECT_FLOAT_EQ(fillHeld().vectorX, 1.0f);
}

TEST_F(SceneMidiXY, CustomBankAmountAndOtherLayerDepthsFollowTheirSlots)
{
    set({ { "homeSceneBank", 1.0f }, { "sceneCustomEnabled", 1.0f }, { "vectorAmount", 20.0f }, { "sceneLayerDepth1", 30.0f } });
    // Component 2 is the depth. Bank 3 is current through the custom switch, so its value also
    // becomes the vector amount; bank 1's value reaches only its own layer.
    hold(3, 2, 0.6f);
    hold(1, 2, 0.9f);
    const auto& p = fillHeld();
    EXPECT_EQ(p.homePerformance.bank, 3);
    EXPECT_FLOAT_EQ(p.vectorAmount, 0.6f);
    EXPECT_FLOAT_EQ(p.homePerformance.layerDepth[3], 0.6f);
    EXPECT_FLOAT_EQ(p.homePerformance.layerDepth[1], 0.9f);
}

TEST_F(SceneMidiXY, OwnPositionsAndFactoryScenesFollowTheirSlots)
{
    set({ { "homeSceneBank", 2.0f }, { "sceneOwnXY", 1.0f }, { "scenePosition2X", 10.0f }, { "scenePosition0Y", 70.0f } });
    // Bank 2 is current, so its held x also becomes vectorX.
    hold(2, 0, 0.8f);
    hold(0, 1, 0.05f);
    hold(Slots::vectorTarget, 0, 0.3f); // the vector is not what plays with own positions
    {
        const auto& p = fillHeld();
        EXPECT_FLOAT_EQ(p.vectorX, 0.8f);
        EXPECT_FLOAT_EQ(p.homePerformance.layerPosition[2].x, 0.8f);
        EXPECT_FLOAT_EQ(p.homePerformance.layerPosition[0].y, 0.05f);
    }

    set({ { "sceneFactoryMap", 2.0f }, { "sceneFactory2Depth", 0.0f } });
    // With factory map 2 chosen, target 6 supplies the position and depth, and the held depth of 1
    // wins over the parameter's 0.
    hold(6, 1, 0.7f);
    hold(6, 2, 1.0f);
    const auto& p = fillHeld();
    EXPECT_FLOAT_EQ(p.vectorY, 0.7f);
    EXPECT_FLOAT_EQ(p.vectorAmount, 1.0f);
    EXPECT_FLOAT_EQ(p.homePerformance.layerDepth[3], 1.0f);
}
