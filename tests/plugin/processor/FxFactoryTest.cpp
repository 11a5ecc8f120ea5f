// Factory FX voicings, presets, independent modes and racks through the real
// processor: what a new effect's voicing writes, the character-unit presets,
// the convolution preset's impulse, the curated core extras, the undo steps
// (and none for a mode switch that changes nothing) and the factory racks.
#include "plugin/fxmodel/FxFactoryTables.h"
#include "plugin/fxmodel/Tembra3FxFactory.h"
#include "plugin/fxmodel/FxVoicingTables.h"
#include "tests/plugin/processor/FxRackFixture.h"

#include "engine/effects/CoreFxControls.h"
#include "engine/effects/FxCatalogue.h"
#include "engine/fxrack/FactoryImpulses.h"

#include <gtest/gtest.h>

namespace
{
// Joins the googletest base to the rack fixture whose helpers the tests call. googletest builds a
// new object for each TEST_F, so slot edits in one test do not reach the next.
struct FxFactory : ::testing::Test, tembra::test::FxRackFixture
{
};

// Turns a control's plain value into the normalised position its parameter holds, using the spec
// of that exact mode. control is 0-based and indexes the spec unchecked, while parameter names
// count from 1, so control 2 pairs with "P3".
float position(int type, int mode, int control, float value)
{
    const auto spec = tembra::coreFxSpec(type, mode);
    return tembra::coreFxNormalizeValue(spec.controls[(size_t) control], value);
}
} // namespace

TEST_F(FxFactory, EchoVariantVoicingLeavesTheEchoModeAlone)
{
    set("fxSlot10EchoMode", 3.0f);
    // Slot arguments are 0-based and parameter names 1-based, so slot 9 is read back as fxSlot10.
    // Variant 9 lands as 2 in EchoVariant, and the mode set to 3 beforehand would expose any write
    // to EchoMode.
    p.applyNewFxVoicing(9, 15, 9, false);
    EXPECT_EQ(plain("fxSlot10EchoVariant"), 2.0f);
    EXPECT_EQ(plain("fxSlot10EchoMode"), 3.0f);
    EXPECT_EQ(plain("fxSlot10Mix"), 52.0f);
    EXPECT_EQ(plain("fxSlot10OutputDb"), 4.0f);
    EXPECT_NEAR(plain("fxSlot10EchoP1"), 680.0f, 1.0e-3f);

    p.applyNewFxVoicing(9, 15, 2, false); // a shared mode writes the mode and no variant
    // The variant was 2 after the first voicing, so reading 0 shows that a shared mode clears the
    // old variant.
    EXPECT_EQ(plain("fxSlot10EchoVariant"), 0.0f);
    EXPECT_EQ(plain("fxSlot10EchoMode"), 2.0f);
}

TEST_F(FxFactory, SendReturnForcesFullMixAndTheConvolutionOnlyGetsItsMix)
{
    // The same type and variant give a Mix of 52 in the test above; only the last argument
    // differs, and it lifts the Mix to 100.
    p.applyNewFxVoicing(0, 15, 9, true);
    EXPECT_EQ(plain("fxSlot1Mix"), 100.0f);
    set("fxSlot2OutputDb", 3.0f);
    p.applyNewFxVoicing(1, 32, 0, false);
    EXPECT_EQ(plain("fxSlot2Mix"), 25.0f);
    EXPECT_EQ(plain("fxSlot2OutputDb"), 3.0f); // nothing else
    // Same slot, type and variant as the call before, so the step from 25 to 100 comes from the
    // flag alone.
    p.applyNewFxVoicing(1, 32, 0, true);
    EXPECT_EQ(plain("fxSlot2Mix"), 100.0f);
    set("fxSlot3Mix", 40.0f);
    p.applyNewFxVoicing(2, 13, 0, false); // character units have no voicing
    EXPECT_EQ(plain("fxSlot3Mix"), 40.0f);
}

TEST_F(FxFactory, AVariantPastTheModesActsAsTheLastMode)
{
    // Slots are compared in pairs: 99 against the last mode, and -4 against mode 0. A variant
    // outside the range is clamped at both ends, not rejected.
    const auto& space = tembra::expandedFxSpec(14);
    p.applyNewFxVoicing(0, 14, 99, false);
    p.applyNewFxVoicing(1, 14, space.modeCount - 1, false);
    p.applyNewFxVoicing(2, 14, -4, false);
    p.applyNewFxVoicing(3, 14, 0, false);
    for (const juce::String suffix : { "SpaceMode", "SpaceP1", "SpaceP3", "SpaceD21", "Mix", "OutputDb" })
    {
        EXPECT_EQ(plain("fxSlot1" + suffix), plain("fxSlot2" + suffix)) << suffix;
        EXPECT_EQ(plain("fxSlot3" + suffix), plain("fxSlot4" + suffix)) << suffix;
    }
    EXPECT_EQ(plain("fxSlot1SpaceMode"), (float) (space.modeCount - 1));
    EXPECT_EQ(plain("fxSlot1ShimmerTails"), 1.0f);
}

TEST_F(FxFactory, CoreTypesGetThePositionsOfTheirModeDefaults)
{
    // One logarithmic, one skewed and one linear control among the core types.
    for (const int type : { 34, 39, 45, 53 })
    {
        const auto& entry = tembra::expandedFxSpec(type);
        // Taking the last mode, not mode 0, catches a voicing that ignores its variant wherever a
        // type has several modes.
        const int mode = entry.modeCount - 1;
        p.applyNewFxVoicing(4, type, mode, false);
        const auto spec = tembra::coreFxSpec(type, mode);
        const juce::String bank = "fxSlot5" + juce::String(entry.id);
        EXPECT_EQ(plain(bank + "Mode"), (float) mode);
        for (int k = 0; k < entry.controlCount; ++k)
        {
            // A bank can have more parameters than the chosen mode has controls. Those past
            // spec.controlCount are expected at 0, and the condition keeps the test from reading
            // defaults the mode does not define.
            const float expected = k < spec.controlCount ? position(type, mode, k, spec.controls[(size_t) k].defaultValue) : 0.0f;
            EXPECT_NEAR(plain(bank + "P" + juce::String(k + 1)), expected, 1.0e-3f) << type << " P" << k + 1;
        }
        EXPECT_EQ(plain("fxSlot5Mix"), 100.0f);
    }
}

TEST_F(FxFactory, CharacterUnitPresetClampsItsVariant)
{
    startHistory();
    // Unlike applyNewFxVoicing, which leaves a character unit alone, a preset writes its controls
    // and Mix. Variant 7 is beyond the unit's presets and is clamped.
    p.loadFactoryFxPreset(2, 12, 7, false, false);
    EXPECT_EQ(p.getFxSlotType(2), 12);
    EXPECT_EQ(plain("fxSlot3FerrixMetal"), 89.0f);
    EXPECT_EQ(plain("fxSlot3FerrixToneHz"), 2900.0f);
    EXPECT_EQ(plain("fxSlot3FerrixAttack"), 78.0f);
    EXPECT_EQ(plain("fxSlot3FerrixRaw"), 62.0f);
    EXPECT_EQ(plain("fxSlot3Mix"), 76.0f);
    EXPECT_EQ(p.getUndoManager().getUndoDescription(), "Factory FX FERRIX");
    // The type change, the four controls and the Mix share one transaction, so a single undo takes
    // back the whole preset.
    EXPECT_EQ(history().size(), 1);
}

TEST_F(FxFactory, ConvolutionPresetSelectsTheFactoryImpulseOfItsVariant)
{
    p.loadFactoryFxPreset(5, 32, 4, false, false);
    EXPECT_EQ(p.getFxSlotType(5), 32);
    EXPECT_EQ(p.getFxImpulseId(5), "factory:ir:v1:scoring-stage");
    EXPECT_EQ(plain("fxSlot6Mix"), 25.0f);
    // Variant 40 is clamped to the response at index 9, so an excessive variant still selects an
    // impulse.
    p.loadFactoryFxPreset(6, 32, 40, false, false);
    EXPECT_EQ(p.getFxImpulseId(6), juce::String(tembra::factoryIr::responses[9].id));
}

TEST_F(FxFactory, OutOfRangeSlotsAndTypesDoNothing)
{
    startHistory();
    // Slots and types are rejected when out of range, whereas variants are clamped. A rejected
    // call must return before it opens a transaction, or canUndo would be true below.
    p.loadFactoryFxPreset(16, 14, 0, false, false);
    p.loadFactoryFxPreset(-1, 14, 0, false, false);
    p.loadFactoryFxPreset(0, 10, 0, false, false);
    p.loadFactoryFxPreset(0, 57, 0, false, false);
    EXPECT_FALSE(p.getUndoManager().canUndo());
    EXPECT_EQ(p.getFxSlotType(0), 0);
}

TEST_F(FxFactory, ExtrasWriteTheCuratedControlsOfTheVariant)
{
    struct Case
    {
        int type, variant;
        juce::String field; // after the bank key
        // Must name the same control as field, one lower: "P13" goes with 12. The field picks the
        // parameter read and this index picks the range used to convert the value.
        int control;        // 0-based
        float value;
    };
    const Case cases[] {
        { 34, 1, "P3", 2, 60.0f },     // "Long Bounce"
        { 34, 40, "P13", 12, 4.0f },   // clamped to "Midrange Lift"
        { 35, 6, "P1", 0, 35.0f },     // "Soft Contour" names control 0 twice
        { 36, 1, "P2", 1, 160.0f },    // the variant's own row
        { 36, 0, "P3", 2, 0.23f },     // "Wide Motion"
        { 47, 13, "P1", 0, 75.0f },    // the variant's own row
        { 47, 2, "P1", 0, 740.0f },    // "Narrow Resonance"
        { 56, 2, "P1", 0, 200.0f },    // "Octave Shout"
    };
    for (const auto& c : cases)
    {
        p.loadFactoryFxPreset(7, c.type, c.variant, true, false);
        const juce::String bank = "fxSlot8" + juce::String(tembra::expandedFxSpec(c.type).id);
        // The expected position needs the mode actually loaded, because ranges come from the spec
        // of a type and mode. Variant 40 of type 34 therefore converts with its last mode.
        const int mode = juce::jlimit(0, tembra::expandedFxSpec(c.type).modeCount - 1, c.variant);
        EXPECT_NEAR(plain(bank + c.field), position(c.type, mode, c.control, c.value), 1.0e-3f) << c.type << " " << c.variant;
    }
    // Without extras the same preset keeps the mode default.
    p.loadFactoryFxPreset(8, 34, 1, false, false);
    const auto spec = tembra::coreFxSpec(34, 1);
    EXPECT_NEAR(plain("fxSlot9VectorSetP3"), position(34, 1, 2, spec.controls[2].defaultValue), 1.0e-3f);
}

TEST(FxFactoryTables, FortyOneCoreExtraRowsKeepTheRepeatedControl)
{
    namespace tables = tembra::fxfactory::tables;
    EXPECT_EQ(tables::coreExtras.size(), 41u);
    int softContour = 0;
    for (const auto& row : tables::coreExtras)
        if (juce::String(row.name) == "Soft Contour")
        {
            ++softContour;
            // Both entries name control 0 with the value 35, so applying them in either order ends
            // at the same setting.
            EXPECT_EQ(row.controls, (std::array<int, 2> { 0, 0 }));
            EXPECT_EQ(row.values, (std::array<float, 2> { 35.0f, 35.0f }));
        }
    // Without this count, a renamed or missing row would skip the checks in the loop and the test
    // would still pass.
    EXPECT_EQ(softContour, 1);
}

TEST_F(FxFactory, IndependentModeOpensNoStepForAnotherTypeOrTheSameMode)
{
    setType(3, 47);
    set("fxSlot4" + juce::String(tembra::expandedFxSpec(47).id) + "Mode", 1.0f);
    // Comes after the type and mode are set up, because the canUndo check below must see only what
    // the three ignored calls do.
    startHistory();
    p.selectIndependentFxMode(3, 46, 2); // the slot holds another type
    p.selectIndependentFxMode(3, 47, 1); // its current mode
    p.selectIndependentFxMode(16, 47, 2);
    EXPECT_FALSE(p.getUndoManager().canUndo());

    const auto& entry = tembra::expandedFxSpec(47);
    const int last = entry.modeCount - 1;
    // 99 is clamped to the last mode. That mode has to differ from the 1 set above, since choosing
    // the current mode opens no step.
    p.selectIndependentFxMode(3, 47, 99);
    const juce::String bank = "fxSlot4" + juce::String(entry.id);
    EXPECT_EQ(plain(bank + "Mode"), (float) last);
    EXPECT_EQ(p.getUndoManager().getUndoDescription(), "Select " + juce::String(entry.modeNames[(size_t) last]));
    const auto spec = tembra::coreFxSpec(47, last);
    // Selecting a mode also moves the controls to that mode's defaults, and the single history
    // entry below shows both changes undo together.
    EXPECT_NEAR(plain(bank + "P1"), position(47, last, 0, spec.controls[0].defaultValue), 1.0e-3f);
    EXPECT_EQ(history().size(), 1);
}

TEST_F(FxFactory, RackFiveBuildsParallelTexture)
{
    set("fxSlot9Mix", 10.0f);
    // Slot 8 lies outside the five slots this rack fills, so only the initial clear can empty it.
    setType(8, 19);
    p.loadFactoryFxRack(5);
    const int types[] { 21, 16, 15, 14, 29 };
    // Indexed by slot alongside types: slots 0 and 1 share branch 0, slots 2 and 3 share branch 1,
    // and slot 4 is alone on branch 2.
    const int branches[] { 0, 0, 1, 1, 2 };
    for (int s = 0; s < 5; ++s)
    {
        EXPECT_EQ(p.getFxSlotType(s), types[s]) << s;
        EXPECT_EQ(p.getFxSlotBranch(s), branches[s]) << s;
        EXPECT_EQ(plain("fxSlot" + juce::String(s + 1) + "Mix"), 100.0f) << s; // send/return voicing
        EXPECT_EQ(p.getFxSlotAtPosition(s), s);
    }
    EXPECT_EQ(p.getFxSlotType(8), 0); // the rack was cleared first
    EXPECT_EQ(p.getFxRackRoutingMode(), 1);
    EXPECT_EQ(plain("fxSlot2PitchMode"), 6.0f);
    EXPECT_EQ(plain("fxReturnDb"), -12.0f);
    EXPECT_EQ(plain("fxRackParallelMix"), 50.0f);
    EXPECT_EQ(Tembra3FxFactory::factoryRackName(5), "Parallel Texture");
}

TEST_F(FxFactory, AmbientSendAndDriveRacks)
{
    startHistory();
    p.loadFactoryFxRack(0);
    EXPECT_EQ(p.getFxSlotType(0), 17);
    EXPECT_EQ(p.getFxSlotType(1), 14);
    EXPECT_EQ(plain("fxSlot2SpaceMode"), 5.0f);
    EXPECT_EQ(p.getFxSlotBranch(1), 1);
    EXPECT_EQ(p.getFxSlotBranch(2), 2);
    EXPECT_EQ(p.getFxRackRoutingMode(), 2);
    const auto names = history();
    // Stops the test on an empty history, where the first and last entries read below would not
    // exist.
    ASSERT_GE(names.size(), 1);
    // A rack is recorded as several steps, unlike a single preset. Clearing comes first and the
    // routing change last, with the effects in between.
    EXPECT_EQ(names[0], "Clear FX rack");
    EXPECT_TRUE(names.contains("Factory FX " + juce::String(tembra::fxTypeDisplayName(14))));
    EXPECT_EQ(names[names.size() - 1], "Change FX routing topology");

    // Loaded over the first rack without a reset, so the values below must replace what that rack
    // left: slot 1 goes from branch 1 to 2, and routing from 2 to 0.
    p.loadFactoryFxRack(1);
    EXPECT_EQ(p.getFxSlotType(3), 29);
    EXPECT_EQ(p.getFxSlotBranch(0), 0);
    for (int s = 1; s < 4; ++s)
        EXPECT_EQ(p.getFxSlotBranch(s), 2);
    EXPECT_EQ(p.getFxRackRoutingMode(), 0);
    EXPECT_EQ(plain("fxSlot1Quality"), 1.0f);
}

TEST_F(FxFactory, AddedEffectStartsFromItsVoicing)
{
    const int slot = p.addFxEffect(15, 9);
    // The processor picks the slot, and a negative result would build a parameter name that does
    // not exist, so the test stops here.
    ASSERT_GE(slot, 0);
    const juce::String prefix = "fxSlot" + juce::String(slot + 1);
    EXPECT_EQ(plain(prefix + "EchoVariant"), 2.0f);
    EXPECT_EQ(plain(prefix + "Mix"), 52.0f);
}

TEST(FxFactoryTables, EveryVoicedTypeHasOneRowPerCatalogueMode)
{
    namespace tables = tembra::fxfactory::tables;
    for (int type = 14; type <= 33; ++type)
    {
        int rows = 0;
        for (const auto& row : tables::voicingOverrides)
            if (row.type == type)
            {
                // rows counts the rows already seen for this type, so modes must run 0, 1, 2 in
                // table order. A sequence 0, 1, 3 fails at the third row, where 3 meets 2; a
                // repeated mode fails likewise.
                EXPECT_EQ(row.mode, rows) << type;
                ++rows;
            }
        // Type 32 must have no rows; its voicing sets only the Mix, as the convolution checks
        // above show. For the other types the total catches modes missing from the end, which the
        // order check cannot see.
        EXPECT_EQ(rows, type == 32 ? 0 : tembra::expandedFxSpec(type).modeCount) << type;
    }
}
