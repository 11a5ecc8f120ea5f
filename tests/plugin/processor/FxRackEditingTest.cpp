// The FX rack editing operations through the real processor: where an added
// effect lands, what one undo step restores, the exact undo names (and none
// for an edit that changes nothing), moves, routing and branches, removal in
// place, the diagnostics they record and the reverb pre-delay readout.
#include "tests/plugin/processor/FxRackFixture.h"
#include "plugin/fxmodel/Tembra3FxImpulses.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using tembra::services::diagnostics::Event;

using Rack = tembra::test::FxRackFixture;

// Runs each rack edit on a real processor and checks slot types, chain order, the stored state
// node and the undo history together. Slots and positions are separate: a slot keeps its index and
// parameters while the order array says which slot stands at each position. Tests start a fresh
// history just before the edit they examine, so that set-up steps are not mistaken for its own.
// The fixture is a base class apart from the test class, so edits can be written as functions on a
// rack and a test can create a second one.
struct FxRackEditing : ::testing::Test, Rack
{
};

// The order of an untouched rack, with slot n at position n.
std::array<int, 16> identity()
{
    std::array<int, 16> o {};
    for (int i = 0; i < 16; ++i)
        o[(size_t) i] = i;
    return o;
}
} // namespace

TEST_F(FxRackEditing, AddedEffectLandsAfterTheActiveOnesAndOneUndoRestoresIt)
{
    // Slots 0 and 2 are in use, which leaves slot 1 as a gap between them.
    setType(0, 14);
    setType(2, 15);
    startHistory();

    const int slot = p.addFxEffect(19, 0);
    EXPECT_EQ(slot, 1); // the first empty slot in rack order
    EXPECT_EQ(p.getFxSlotType(1), 19);
    // The new effect takes slot 1 but must sound after slot 2, so the order becomes 0, 2, 1 and
    // the empty slots follow.
    const std::array<int, 16> expected { 0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    EXPECT_EQ(order(), expected);
    // Property names count positions from 1 while the stored slot indices count from 0:
    // "position2" holds 2 here.
    for (int position = 0; position < 16; ++position)
        EXPECT_EQ((int) node()["position" + juce::String(position + 1)], expected[(size_t) position]);
    EXPECT_EQ(p.getUndoManager().getUndoDescription(), "Add FX effect");
    const auto records = p.getDiagnostics().recentRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().event, Event::effectAdded);
    // The record carries the slot in a and the effect type in b.
    EXPECT_EQ(records.back().a, 1.0);
    EXPECT_EQ(records.back().b, 19.0);

    undo();
    EXPECT_EQ(p.getFxSlotType(1), 0);
    EXPECT_EQ(order(), identity());
    for (int position = 0; position < 16; ++position)
        EXPECT_EQ((int) node()["position" + juce::String(position + 1)], position);
    EXPECT_EQ(p.getFxSlotType(0), 14);
    EXPECT_EQ(p.getFxSlotType(2), 15);
}

TEST_F(FxRackEditing, InvalidTypesAndAFullRackAddNothing)
{
    startHistory();
    // Refused types return -1 and must not open an undo step either.
    EXPECT_EQ(p.addFxEffect(57, 0), -1);
    EXPECT_EQ(p.addFxEffect(10, 0), -1);
    EXPECT_FALSE(p.getUndoManager().canUndo());

    // Types 20 to 35 occupy every slot, so the valid type 14 finds no room.
    for (int s = 0; s < 16; ++s)
        setType(s, 20 + s);
    startHistory();
    EXPECT_EQ(p.addFxEffect(14, 0), -1);
    EXPECT_FALSE(p.getUndoManager().canUndo());
    EXPECT_EQ(p.getFxSlotType(0), 20);
}

TEST_F(FxRackEditing, CharacterUnitsAndStackedEnsembleVariants)
{
    ASSERT_EQ(p.addFxEffect(11, 3), 0);
    EXPECT_EQ(plain("fxSlot1Enabled"), 1.0f);
    // TypeCode is the type plus one: 11 is stored as 12, and an empty slot, type 0, as 1.
    EXPECT_EQ(plain("fxSlot1TypeCode"), 12.0f);
    EXPECT_EQ(plain("fxSlot1TypeV2"), 1.0f);

    // The second argument picks a variant of the same type: 6 switches the unison field on, 2
    // leaves it at 0.
    ASSERT_EQ(p.addFxEffect(23, 6), 1);
    EXPECT_EQ(plain("fxSlot2StackUnisonV218"), 1.0f);
    ASSERT_EQ(p.addFxEffect(23, 2), 2);
    EXPECT_EQ(plain("fxSlot3StackUnisonV218"), 0.0f);
}

TEST_F(FxRackEditing, RemovingLeavesAnEmptySlotInPlace)
{
    setType(0, 14);
    setType(1, 32);
    setType(2, 15);
    p.setFxSlotBranch(1, 1);
    // Written straight into the state node so that the removal has impulse data to erase. The
    // properties must be gone afterwards, not merely emptied.
    node().setProperty("impulseId2", "factory:ir:v1:live-room", nullptr);
    node().setProperty("impulseScale2", 0.5, nullptr);
    p.setParameterActualValueOnMessageThread("fxSlot2Mix", 40.0f);
    // Removal must not close the gap, so the order is compared with this copy.
    const auto before = order();

    p.removeFxSlot(1);
    EXPECT_EQ(p.getFxSlotType(1), 0);
    EXPECT_EQ(plain("fxSlot2TypeCode"), 1.0f);
    EXPECT_EQ(plain("fxSlot2Mix"), 100.0f);
    EXPECT_EQ(order(), before);
    EXPECT_EQ(p.getFxSlotBranch(1), 0);
    EXPECT_EQ((int) node()["slot2Branch"], 0);
    EXPECT_FALSE(node().hasProperty("impulseId2"));
    EXPECT_FALSE(node().hasProperty("impulseScale2"));
    EXPECT_EQ(p.getFxImpulses().publishedImpulse(1), nullptr);
    EXPECT_EQ(p.getUndoManager().getUndoDescription(), "Remove FX slot");
    const auto records = p.getDiagnostics().recentRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().event, Event::effectRemoved);
    EXPECT_EQ(records.back().a, 1.0);
    EXPECT_EQ(records.back().b, 0.0);
}

TEST_F(FxRackEditing, EveryOperationLeavesItsUndoName)
{
    // One rack edited step by step; each step is checked on a fresh history.
    const struct
    {
        const char* name;
        // The sequence of the steps matters, as each builds on the rack the previous ones left:
        // the second add returns slot 1 because slot 0 is still in use, and the reorder then needs
        // both effects.
        std::function<void(Rack&)> edit;
    } steps[] = {
        { "Add FX effect", [](Rack& f) { EXPECT_EQ(f.p.addFxEffect(14, 0), 0); } },
        { "Change FX type", [](Rack& f) { f.p.setFxSlotType(0, 40); } },
        { "Reset FX slot parameters", [](Rack& f) { f.p.resetFxSlot(0); } },
        { "Move FX slot", [](Rack& f) { f.p.moveFxSlot(3, 3); } },
        { "Add FX effect", [](Rack& f) { EXPECT_EQ(f.p.addFxEffect(15, 0), 1); } },
        { "Reorder FX chain", [](Rack& f) { f.p.moveFxSlotToActiveIndex(1, 0); } },
        { "Change FX routing topology", [](Rack& f) { f.p.setFxRackRoutingMode(1); } },
        { "Change FX branch", [](Rack& f) { f.p.setFxSlotBranch(3, 2); } },
        { "Remove FX slot", [](Rack& f) { f.p.removeFxSlot(0); } },
        { "Clear FX rack", [](Rack& f) { f.p.clearFxSlotRack(); } },
    };
    for (const auto& step : steps)
    {
        // Each step gets its own history, so an edit that recorded nothing cannot borrow the name
        // of the one before.
        startHistory();
        step.edit(*this);
        EXPECT_EQ(p.getUndoManager().getUndoDescription(), step.name);
    }
    EXPECT_EQ(p.getActiveFxSlotAtIndex(0), -1);
}

TEST_F(FxRackEditing, AnEditThatChangesNothingLeavesNoStep)
{
    // These calls run before the history starts and bring the slots to a settled state. The resets
    // repeated below then find nothing left to change, on an empty slot and on slot 5, which holds
    // type 40.
    p.setFxSlotType(3, 0);
    p.resetFxSlot(6);
    p.setParameterActualValueOnMessageThread("fxSlot6TypeCode", 41.0f);
    p.resetFxSlot(5);
    // Includes out-of-range arguments whose result equals the current state: moving slot 15 past
    // the end or slot 0 before the start, and routing mode -3, which ends up as 0.
    const std::function<void(Rack&)> edits[] = {
        [](Rack& f) { f.p.setFxSlotType(3, 0); },
        [](Rack& f) { f.p.moveFxSlot(15, 1); },
        [](Rack& f) { f.p.moveFxSlot(0, -4); },
        [](Rack& f) { f.p.setFxRackRoutingMode(0); },
        [](Rack& f) { f.p.setFxRackRoutingMode(-3); },
        [](Rack& f) { f.p.setFxSlotBranch(3, 0); },
        [](Rack& f) { f.p.moveFxSlotToActiveIndex(4, 0); }, // not active
        [](Rack& f) { f.p.resetFxSlot(6); },                // already at its defaults
        [](Rack& f) { f.p.resetFxSlot(5); },
    };
    startHistory();
    for (const auto& edit : edits)
    {
        edit(*this);
        EXPECT_FALSE(p.getUndoManager().canUndo()) << p.getUndoManager().getUndoDescription();
    }
}

TEST_F(FxRackEditing, TheDragGathersEmptySlotsEvenWhenTheActiveOrderStays)
{
    setType(0, 14);
    setType(2, 15);
    startHistory();
    // Slot 0 is already first among the active slots, yet the drag rewrites the order with the
    // active slots in front. Empty slot 1 moves behind slot 2, and that is a real change with its
    // own undo step.
    p.moveFxSlotToActiveIndex(0, 0);
    const std::array<int, 16> gathered { 0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    EXPECT_EQ(order(), gathered);
    EXPECT_EQ(p.getUndoManager().getUndoDescription(), "Reorder FX chain");
}

TEST_F(FxRackEditing, MovesSwapAndDragsClampToTheActiveList)
{
    // The second argument is a distance, not a target: slot 2 moves three places and swaps with
    // slot 5, while the slots between them stay put.
    p.moveFxSlot(2, 3);
    std::array<int, 16> swapped = identity();
    std::swap(swapped[2], swapped[5]);
    EXPECT_EQ(order(), swapped);
    for (int position = 0; position < 16; ++position)
        EXPECT_EQ((int) node()["position" + juce::String(position + 1)], swapped[(size_t) position]);

    // A second, independent rack, so the swap above does not affect the drag checks.
    Rack f;
    for (int s : { 1, 4, 7 })
        f.setType(s, 14 + s);
    // Index 99 is cut to the last active place, turning 1, 4, 7 into 4, 7, 1; -5 later brings slot
    // 1 back to the front.
    f.p.moveFxSlotToActiveIndex(1, 99);
    EXPECT_EQ(f.p.getActiveFxSlotAtIndex(0), 4);
    EXPECT_EQ(f.p.getActiveFxSlotAtIndex(1), 7);
    EXPECT_EQ(f.p.getActiveFxSlotAtIndex(2), 1);
    EXPECT_EQ(f.p.getFxSlotAtPosition(2), 1);
    f.p.moveFxSlotToActiveIndex(1, -5);
    EXPECT_EQ(f.p.getActiveFxSlotAtIndex(0), 1);
}

TEST_F(FxRackEditing, RoutingAndBranchesAreClampedAndUndoable)
{
    p.setFxRackRoutingMode(9);
    EXPECT_EQ(p.getFxRackRoutingMode(), 2);
    EXPECT_EQ((int) node()["routingMode"], 2);
    // Slot 20 is limited to 15 and branch -4 to 0. The branch is 0 already, so no step is left and
    // the two undos below meet the branch change first and the routing change second.
    p.setFxSlotBranch(20, -4);
    EXPECT_EQ(p.getFxSlotBranch(15), 0);
    p.setFxSlotBranch(20, 1);
    EXPECT_EQ(p.getFxSlotBranch(15), 1);
    EXPECT_EQ((int) node()["slot16Branch"], 1);
    undo();
    EXPECT_EQ(p.getFxSlotBranch(15), 0);
    undo();
    EXPECT_EQ(p.getFxRackRoutingMode(), 0);
}

TEST_F(FxRackEditing, SettingTheSameTypeKeepsTheLaterFields)
{
    setType(4, 40);
    p.setParameterActualValueOnMessageThread("fxSlot5VectorMixV88", 2.0f);
    // Choosing the type already in place must not reset the slot, so the value 2 survives; the
    // change to 41 below does reset it.
    p.setFxSlotType(4, 40);
    EXPECT_EQ(plain("fxSlot5VectorMixV88"), 2.0f);
    p.setFxSlotType(4, 41);
    EXPECT_EQ(plain("fxSlot5VectorMixV88"), 0.0f);
    // An unknown type empties the slot here, whereas addFxEffect refuses it and leaves the rack
    // alone.
    p.setFxSlotType(4, 99);
    EXPECT_EQ(p.getFxSlotType(4), 0);
    EXPECT_EQ(plain("fxSlot5TypeCode"), 1.0f);
}

TEST_F(FxRackEditing, ClearRestoresTheIdentityOrderAndKeepsTheRouting)
{
    setType(0, 14);
    setType(2, 15);
    // Makes the order differ from identity, so the clear has something to restore.
    p.moveFxSlot(0, 5);
    p.setFxRackRoutingMode(1);
    p.setFxSlotBranch(2, 1);
    p.clearFxSlotRack();
    EXPECT_EQ(order(), identity());
    EXPECT_EQ(p.getActiveFxSlotCount(), 0);
    EXPECT_EQ(p.getFxSlotBranch(2), 0);
    EXPECT_EQ(p.getFxRackRoutingMode(), 1);
}

TEST_F(FxRackEditing, ReverbPreDelayFollowsTheTempoDivision)
{
    // With sync off the readout is the stored time itself; once sync is on, the 33 ms no longer
    // count and the division decides.
    p.setParameterActualValueOnMessageThread("fxSlot3ReverbPreDelayMs", 33.0f);
    EXPECT_FLOAT_EQ(p.getFxReverbPreDelayMs(2), 33.0f);
    p.setParameterActualValueOnMessageThread("fxSlot3ReverbPreDelaySync", 1.0f);
    const struct
    {
        int division;
        float ms;
    } cases[] = { { 4, 46.875f }, { 9, 125.0f }, { 0, 15.625f }, { 8, 41.666668f }, { 6, 62.5f } };
    for (const auto& c : cases)
    {
        p.setParameterActualValueOnMessageThread("fxSlot3ReverbPreDelayDivision", (float) c.division);
        EXPECT_NEAR(p.getFxReverbPreDelayMs(2), c.ms, 1.0e-3f) << c.division; // 120 BPM before any block
    }
}
