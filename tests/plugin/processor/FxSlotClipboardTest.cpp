// The FX slot clipboard and the per-slot A/B comparison through the real
// processor: a paste before any copy, what a paste carries (type, every bank,
// impulse fields, branch) and what it keeps (the rack position), one undo for
// the whole paste, legacy type codes, and store/swap leaving the clipboard alone.
#include "tests/plugin/processor/FxRackFixture.h"
#include "plugin/fxmodel/Tembra3FxSlotClipboard.h"

#include "engine/effects/FxCatalogue.h"

#include <gtest/gtest.h>

namespace
{
struct FxSlotClipboard : ::testing::Test, tembra::test::FxRackFixture
{
    // Slot 3 (index 2): a space reverb with settings in several banks, an
    // impulse, branch 2; slot 7 (index 6): an echo in branch 1.
    void prepareSlots()
    {
        setType(2, 14);
        set("fxSlot3Mix", 33.0f);
        set("fxSlot3SpaceP1", 7.5f);
        set("fxSlot3EchoP1", 900.0f);   // another type's bank
        set("fxSlot3VectorSetP2", 0.8f); // a core bank
        set("fxSlot3StackUnisonV218", 1.0f);
        node().setProperty("impulseId3", "factory:ir:v1:small-studio", nullptr);
        node().setProperty("impulseScale3", 0.5, nullptr);
        node().setProperty("impulseDecayV913", 2.5, nullptr);
        p.setFxSlotBranch(2, 2);
        setType(6, 15);
        set("fxSlot7EchoP1", 300.0f);
        p.setFxSlotBranch(6, 1);
        p.moveFxSlot(6, -4); // slot 7 sits at position 2
    }
};
} // namespace

TEST_F(FxSlotClipboard, PasteBeforeAnyCopyChangesNothing)
{
    startHistory();
    EXPECT_FALSE(p.pasteFxSlot(3));
    EXPECT_FALSE(p.getUndoManager().canUndo());
    EXPECT_FALSE(p.getFxSlotClipboard().clipboard().holdsCopy);
}

TEST_F(FxSlotClipboard, PasteCarriesEveryBankImpulseAndBranchAndKeepsThePosition)
{
    prepareSlots();
    const int position = p.getFxSlotPosition(6);
    ASSERT_EQ(position, 2);
    startHistory();
    p.copyFxSlot(2);
    ASSERT_TRUE(p.pasteFxSlot(6));
    EXPECT_EQ(p.getUndoManager().getUndoDescription(), "Paste FX slot");

    EXPECT_EQ(p.getFxSlotType(6), 14);
    for (const juce::String suffix : { "Mix", "SpaceP1", "EchoP1", "VectorSetP2", "StackUnisonV218" })
        EXPECT_EQ(plain("fxSlot7" + suffix), plain("fxSlot3" + suffix)) << suffix;
    EXPECT_EQ(node()["impulseId7"].toString(), "factory:ir:v1:small-studio");
    EXPECT_EQ((double) node()["impulseScale7"], 0.5);
    EXPECT_EQ((double) node()["impulseDecayV917"], 2.5);
    EXPECT_EQ(p.getFxSlotBranch(6), 2);
    EXPECT_EQ((int) node()["slot7Branch"], 2);
    EXPECT_EQ(p.getFxSlotPosition(6), position);

    // The record holds every bank of types 14..31 and 33..56.
    juce::StringArray names;
    for (const auto& field : p.getFxSlotClipboard().clipboard().fields)
        names.add(field.first);
    int banks = 0;
    for (int type = 14; type <= 56; ++type)
        banks += type != 32 && names.contains(juce::String(tembra::expandedFxSpec(type).id) + "Mode") ? 1 : 0;
    EXPECT_EQ(banks, 42);

    undo(); // one step restores everything
    EXPECT_EQ(p.getFxSlotType(6), 15);
    EXPECT_EQ(plain("fxSlot7EchoP1"), 300.0f);
    EXPECT_EQ(plain("fxSlot7Mix"), 100.0f);
    EXPECT_FALSE(node().hasProperty("impulseId7"));
    EXPECT_EQ(p.getFxSlotBranch(6), 1);
    EXPECT_FALSE(p.getUndoManager().canUndo());
}

TEST_F(FxSlotClipboard, LegacyTypeCodesCopyAsEmptyAndStillCarryTheFields)
{
    set("fxSlot1TypeCode", 5.0f); // a legacy type
    set("fxSlot1SpaceP1", 6.0f);
    setType(1, 14);
    p.copyFxSlot(0);
    EXPECT_EQ(p.getFxSlotClipboard().clipboard().effectType, 0);
    ASSERT_TRUE(p.pasteFxSlot(1));
    EXPECT_EQ(plain("fxSlot2TypeCode"), 1.0f);
    EXPECT_EQ(plain("fxSlot2SpaceP1"), 6.0f);
}

TEST_F(FxSlotClipboard, StoreSwapSwapRestoresSlotAndComparisonAndKeepsTheClipboard)
{
    prepareSlots();
    p.copyFxSlot(6); // the clipboard holds the echo
    const auto clipboard = p.getFxSlotClipboard().clipboard();

    EXPECT_FALSE(p.hasFxSlotComparison(2));
    p.swapFxSlotComparison(2); // nothing stored: nothing happens
    EXPECT_EQ(p.getFxSlotType(2), 14);

    p.storeFxSlotComparison(2);
    EXPECT_TRUE(p.hasFxSlotComparison(2));
    const auto stored = p.getFxSlotClipboard().comparison(2);
    set("fxSlot3SpaceP1", 2.0f);
    set("fxSlot3Mix", 80.0f);
    p.setFxSlotBranch(2, 0);

    p.swapFxSlotComparison(2); // back to the stored settings
    EXPECT_NEAR(plain("fxSlot3SpaceP1"), 7.5f, 1.0e-3f);
    EXPECT_EQ(plain("fxSlot3Mix"), 33.0f);
    EXPECT_EQ(p.getFxSlotBranch(2), 2);
    EXPECT_NEAR(plain("fxSlot3SpaceP1"), 7.5f, 1.0e-3f);

    p.swapFxSlotComparison(2); // and to the edited ones again
    EXPECT_NEAR(plain("fxSlot3SpaceP1"), 2.0f, 1.0e-3f);
    EXPECT_EQ(plain("fxSlot3Mix"), 80.0f);
    EXPECT_EQ(p.getFxSlotBranch(2), 0);
    EXPECT_EQ(p.getFxSlotClipboard().comparison(2).fields, stored.fields);

    EXPECT_EQ(p.getFxSlotClipboard().clipboard().fields, clipboard.fields);
    EXPECT_EQ(p.getFxSlotClipboard().clipboard().effectType, 15);
}

TEST_F(FxSlotClipboard, ComparisonSlotsOutsideTheRack)
{
    EXPECT_FALSE(p.hasFxSlotComparison(-1));
    EXPECT_FALSE(p.hasFxSlotComparison(16));
    p.storeFxSlotComparison(-1);
    EXPECT_TRUE(p.hasFxSlotComparison(0));
    startHistory();
    p.swapFxSlotComparison(16);
    EXPECT_FALSE(p.getUndoManager().canUndo());
}
