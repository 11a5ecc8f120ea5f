// The FX rack model over the real parameter layout: type decoding, the
// repair of stored orders, routing and branches, and the active-slot queries.
#include "plugin/fxmodel/Tembra3FxRackModel.h"
#include "tests/plugin/processor/LayoutOnlyHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Order = Tembra3FxRackModel::Order;

// Runs the model on a host's state tree. Tests prepare the FxRackState node or the type parameters
// first, then call restore or refresh, because the model takes a changed node in only through
// those calls.
struct FxRack : ::testing::Test
{
    juce::ValueTree node() { return host.state.state.getChildWithName("FxRackState"); }
    // Replaces the node so no property of an earlier case survives. On the first call there may be
    // no node, and removing an invalid child does nothing. The returned handle shares the node in
    // the tree, so it also shows what the model writes later.
    juce::ValueTree freshNode()
    {
        host.state.state.removeChild(node(), nullptr);
        juce::ValueTree n("FxRackState");
        host.state.state.appendChild(n, nullptr);
        return n;
    }
    Order members() const
    {
        Order o {};
        for (int p = 0; p < 16; ++p)
            o[(size_t) p] = model.getFxSlotAtPosition(p);
        return o;
    }
    // The parameter holds the type plus one: Echo, type 15, is stored as 16, and Empty as 1.
    void setType(int slot, int type) { host.set("fxSlot" + juce::String(slot + 1) + "TypeCode", (float) (type + 1)); }

    // Members are built in this order: the model's constructor takes host.state and its callback
    // increments changes, so both must come before it.
    tembra::test::LayoutOnlyHost host;
    int changes = 0;
    Tembra3FxRackModel model { host.state, [this] { ++changes; } };
};

Order slotsInOrder()
{
    Order o {};
    for (int i = 0; i < 16; ++i)
        o[(size_t) i] = i;
    return o;
}
} // namespace

TEST(FxRackTypeCode, StoredCodesDecodeToTypes)
{
    // The expected results match rounding the code and then subtracting one: 11.5 becomes 12, type
    // 11, while 11.4 becomes 11, type 10, which reads as Empty. Codes that round above 57,
    // negative ones, NaN and infinity give Empty too.
    const struct
    {
        float code;
        int type;
    } cases[] = { { 11.4f, 0 },  { 11.5f, 11 }, { 57.49f, 56 }, { 57.5f, 0 }, { 0.4f, 0 },   { 1.0f, 0 },
                  { 2.0f, 0 },   { 12.0f, 11 }, { 33.0f, 32 },  { 57.0f, 56 }, { 58.0f, 0 },  { 255.0f, 0 },
                  { -12.0f, 0 }, { std::numeric_limits<float>::quiet_NaN(), 0 }, { std::numeric_limits<float>::infinity(), 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(Tembra3FxRackModel::decodeFxSlotType(c.code), c.type) << c.code;
}

TEST(FxRackOrder, RepairKeepsEarlierPositionsAndFillsTheRest)
{
    Order doubled {};
    doubled.fill(3);
    // Position 0 keeps 3. Each later 3 is a duplicate, so positions 1 and 2 take their own
    // numbers; position 3 finds its own number taken and gets the slot left over, 0.
    const Order expectedDoubled { 3, 1, 2, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    EXPECT_EQ(Tembra3FxRackModel::repairOrder(doubled), expectedDoubled);

    // An empty Order is all zeros: position 0 keeps slot 0 and the other fifteen fall back to
    // their own numbers.
    EXPECT_EQ(Tembra3FxRackModel::repairOrder(Order {}), slotsInOrder());

    Order outside = slotsInOrder();
    outside[0] = 16;
    outside[1] = -1;
    outside[2] = 0; // slot 0 is free again once position 0 gave it up
    // Position 0 falls back to its own number before position 2 is considered, so the 0 stored at
    // position 2 counts as a duplicate and becomes 2.
    const Order expectedOutside { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    EXPECT_EQ(Tembra3FxRackModel::repairOrder(outside)[0], 0);
    EXPECT_EQ(Tembra3FxRackModel::repairOrder(outside), expectedOutside);

    const Order reversed { 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 };
    EXPECT_EQ(Tembra3FxRackModel::repairOrder(reversed), reversed);
}

TEST_F(FxRack, AMissingNodeIsCreatedWithTheDefaults)
{
    ASSERT_FALSE(node().isValid());
    model.restoreFxRackStateFromValueTree();
    const auto n = node();
    ASSERT_TRUE(n.isValid());
    EXPECT_EQ(members(), slotsInOrder());
    EXPECT_EQ((int) n["topologySchema"], 1);
    EXPECT_EQ((int) n["bankSchema"], 1);
    EXPECT_EQ((int) n["routingMode"], 0);
    for (int s = 0; s < 16; ++s)
    {
        // Property names count from 1, while the slot numbers they store count from 0.
        EXPECT_EQ((int) n["position" + juce::String(s + 1)], s);
        EXPECT_EQ((int) n[juce::Identifier(fxRackBranchProperty(s))], 0);
    }
    EXPECT_EQ(fxRackBranchProperty(4), "slot5Branch");
    // A negative index is clamped to the first slot.
    EXPECT_EQ(fxRackBranchProperty(-2), "slot1Branch");
}

TEST_F(FxRack, StoredNodesAreRepairedAndWrittenBack)
{
    struct Case
    {
        const char* name;
        std::function<void(juce::ValueTree&)> store;
        Order order;
        int mode;
        std::array<int, 16> branches;
    };
    const std::array<int, 16> none {};
    std::array<int, 16> someBranches {};
    someBranches[2] = 1;
    someBranches[7] = 2;

    // Routing and branches are honoured only when topologySchema is present, so cases that are not
    // about its absence store it first.
    auto routed = [](juce::ValueTree& n) {
        n.setProperty("topologySchema", 1, nullptr);
        n.setProperty("bankSchema", 1, nullptr);
    };
    const Case cases[] = {
        { "all positions 0",
          [&](juce::ValueTree& n) {
              routed(n);
              for (int p = 1; p <= 16; ++p)
                  n.setProperty("position" + juce::String(p), 0, nullptr);
          },
          slotsInOrder(), 0, none },
        { "all positions 3",
          [&](juce::ValueTree& n) {
              routed(n);
              for (int p = 1; p <= 16; ++p)
                  n.setProperty("position" + juce::String(p), 3, nullptr);
          },
          { 3, 1, 2, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }, 0, none },
        { "out of range and text positions",
          [&](juce::ValueTree& n) {
              routed(n);
              n.setProperty("position1", 16, nullptr);
              n.setProperty("position2", -1, nullptr);
              n.setProperty("position3", "abc", nullptr); // reads as 0
              // Slot 9 is claimed here, so position 9 cannot fall back to its own number and
              // receives the unused slot 3.
              n.setProperty("position4", 9, nullptr);
          },
          { 0, 1, 2, 9, 4, 5, 6, 7, 8, 3, 10, 11, 12, 13, 14, 15 }, 0, none },
        { "no topology schema: linear, all on lane A",
          [&](juce::ValueTree& n) {
              n.setProperty("routingMode", 2, nullptr);
              n.setProperty("slot3Branch", 1, nullptr);
          },
          slotsInOrder(), 0, none },
        { "routing and branches clamped",
          [&](juce::ValueTree& n) {
              routed(n);
              // Modes and branches are limited to 0..2: mode 7 becomes 2, branch -3 becomes 0,
              // branch 9 becomes 2, and branch 1 stays.
              n.setProperty("routingMode", 7, nullptr);
              n.setProperty("slot1Branch", -3, nullptr);
              n.setProperty("slot3Branch", 1, nullptr);
              n.setProperty("slot8Branch", 9, nullptr);
          },
          slotsInOrder(), 2, someBranches },
    };

    // One model serves all the cases, so each restore must fully replace the order, mode and
    // branches left by the case before.
    for (const auto& c : cases)
    {
        auto n = freshNode();
        c.store(n);
        const int before = changes;
        model.restoreFxRackStateFromValueTree();
        EXPECT_EQ(members(), c.order) << c.name;
        EXPECT_EQ(model.getFxRackRoutingMode(), c.mode) << c.name;
        EXPECT_GT(changes, before) << c.name; // the record is marked for a rebuild
        for (int s = 0; s < 16; ++s)
        {
            EXPECT_EQ(model.getFxSlotBranch(s), c.branches[(size_t) s]) << c.name << " slot " << s;
            // Compared as text, because a missing or non-numeric property would also read as 0
            // when cast to int.
            EXPECT_EQ(n["position" + juce::String(s + 1)].toString(), juce::String(c.order[(size_t) s])) << c.name;
            EXPECT_EQ((int) n[juce::Identifier(fxRackBranchProperty(s))], c.branches[(size_t) s]) << c.name;
        }
        EXPECT_EQ((int) n["routingMode"], c.mode) << c.name;
        EXPECT_EQ((int) n["topologySchema"], 1) << c.name;
        EXPECT_EQ((int) n["bankSchema"], 1) << c.name;
    }
}

TEST_F(FxRack, HistoryRefreshFollowsTheNodeWithoutWriting)
{
    auto n = freshNode();
    n.setProperty("topologySchema", 1, nullptr);
    for (int p = 1; p <= 16; ++p)
        n.setProperty("position" + juce::String(p), 0, nullptr);
    n.setProperty("routingMode", 1, nullptr);
    n.setProperty("slot2Branch", 2, nullptr);
    // A deep copy is needed: a plain ValueTree copy would share the node and change along with it.
    const auto before = n.createCopy();

    model.refreshFromValueTreeWithoutWriting();
    EXPECT_EQ(members(), slotsInOrder());
    EXPECT_EQ(model.getFxRackRoutingMode(), 1);
    EXPECT_EQ(model.getFxSlotBranch(1), 2);
    EXPECT_TRUE(n.isEquivalentTo(before));

    // The stored mode 1 and branch 2 are still in the node, but without the schema the refresh
    // must report linear routing and lane A.
    n.removeProperty("topologySchema", nullptr);
    model.refreshFromValueTreeWithoutWriting();
    EXPECT_EQ(model.getFxRackRoutingMode(), 0);
    EXPECT_EQ(model.getFxSlotBranch(1), 0);
}

TEST_F(FxRack, ActiveSlotsFollowTheRackOrder)
{
    model.restoreFxRackStateFromValueTree();
    setType(2, 15);  // Echo
    setType(9, 22);  // Spectral
    setType(12, 10); // a legacy type: reads as Empty
    Order order = slotsInOrder();
    // The swap leaves slot 0 at position 9, so slot 9, then slot 2, are the active slots in
    // playing order.
    std::swap(order[0], order[9]); // slot 9 plays first
    model.setOrder(order);

    EXPECT_EQ(model.getFxSlotType(2), 15);
    EXPECT_EQ(model.getFxSlotType(12), 0);
    EXPECT_EQ(model.getFxSlotType(99), model.getFxSlotType(15));
    EXPECT_EQ(model.getActiveFxSlotCount(), 2);
    EXPECT_EQ(model.getActiveFxSlotAtIndex(0), 9);
    // A negative index is clamped to the first active slot, but one past the last active slot
    // gives -1 rather than the last slot.
    EXPECT_EQ(model.getActiveFxSlotAtIndex(-5), 9);
    EXPECT_EQ(model.getActiveFxSlotAtIndex(1), 2);
    EXPECT_EQ(model.getActiveFxSlotAtIndex(3), -1);
    EXPECT_EQ(model.getFxSlotPosition(9), 0);
    EXPECT_EQ(model.getFxSlotPosition(0), 9);
    // Position queries clamp at the top as well: 40 reads as position 15.
    EXPECT_EQ(model.getFxSlotAtPosition(40), model.getFxSlotAtPosition(15));
}
