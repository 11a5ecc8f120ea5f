/*
 * Keeps the rack's order, branches and routing mode in atomics and brings them in line with the
 * rack node of the parameter state. Restoring and refreshing both pass through readMembers, which
 * repairs and clamps what the node holds; only restoring writes the result back. Edits arrive
 * through setOrder and setRouting, which change the atomics alone and leave the node to the
 * caller. These paths call changed after the last store, so whoever rebuilds from it finds the new
 * values in place. Slot types are not kept here but decoded from the parameters on each query.
 */
#include "plugin/fxmodel/Tembra3FxRackModel.h"
#include "engine/core/EngineLimits.h"

#include <cmath>

// The limits 0..15 are also written as plain numbers in fxRackBranchProperty and clampSlot, so a
// new slot count has to be carried over there too.
static_assert(Tembra3FxRackModel::slotCount == tembra::limits::fxSlotCount);

namespace
{
const juce::Identifier rackType { "FxRackState" };
const juce::Identifier topologySchema { "topologySchema" };
const juce::Identifier bankSchema { "bankSchema" };
const juce::Identifier routingModeKey { "routingMode" };

juce::Identifier positionProperty(int position)
{
    return juce::Identifier("position" + juce::String(position + 1));
}

// Serves both routing modes and branches, as both run from 0 to 2.
int clampRoute(int value) noexcept
{
    return value < 0 ? 0 : (value > 2 ? 2 : value);
}
} // namespace

juce::String fxRackBranchProperty(int slot)
{
    return "slot" + juce::String(juce::jlimit(0, 15, slot) + 1) + "Branch";
}

Tembra3FxRackModel::Tembra3FxRackModel(juce::AudioProcessorValueTreeState& p, std::function<void()> onChange)
    : parameters(p), changed(std::move(onChange))
{
    for (int s = 0; s < slotCount; ++s)
    {
        // The pointer is looked up once, so the parameters must exist before the model is built. A
        // missing one stays null and its slot reads as Empty.
        typeCodes[(size_t) s] = parameters.getRawParameterValue("fxSlot" + juce::String(s + 1) + "TypeCode");
        // Starts as the identity; the zeros of the member initialiser would put slot 0 at every
        // position.
        order[(size_t) s].store(s, std::memory_order_relaxed);
    }
}

int Tembra3FxRackModel::decodeFxSlotType(float storedCode) noexcept
{
    const float rounded = std::round(storedCode); // halves away from zero; NaN fails both tests below
    // The range is tested while the value is still a float, so a huge number never reaches the int
    // cast. 11.5 rounds to 12 and gives type 11; 11.4 rounds to 11 and gives 0.
    if (!(rounded >= 12.0f && rounded <= 57.0f))
        return 0;
    return (int) rounded - 1;
}

// The result holds each slot exactly once. A stored order starting 3, 3, -1, 1 becomes 3, 1, 2, 0:
// the second 3 falls back to its position 1, -1 becomes 2, and the last entry finds both 1 and 3
// taken and gets the lowest free slot, 0.
Tembra3FxRackModel::Order Tembra3FxRackModel::repairOrder(const Order& stored) noexcept
{
    Order result {};
    std::array<bool, slotCount> taken {};
    for (int p = 0; p < slotCount; ++p)
    {
        int slot = stored[(size_t) p];
        if (slot < 0 || slot >= slotCount || taken[(size_t) slot])
        {
            slot = p;
            // The search ends inside the array, because at position p only p slots are taken,
            // fewer than 16.
            if (taken[(size_t) slot])
                for (slot = 0; taken[(size_t) slot]; ++slot)
                {
                }
        }
        taken[(size_t) slot] = true;
        result[(size_t) p] = slot;
    }
    return result;
}

juce::ValueTree Tembra3FxRackModel::rackNode() const
{
    return parameters.state.getChildWithName(rackType);
}

juce::ValueTree Tembra3FxRackModel::getOrCreateFxRackState()
{
    auto node = rackNode();
    if (node.isValid())
        return node;
    // The node is filled before it is attached, so listeners of the state see one complete child
    // appear. Its topologySchema of 1 makes readMembers accept its routing fields.
    node = juce::ValueTree(rackType);
    for (int p = 0; p < slotCount; ++p)
        node.setProperty(positionProperty(p), p, nullptr);
    node.setProperty(bankSchema, 1, nullptr);
    node.setProperty(topologySchema, 1, nullptr);
    node.setProperty(routingModeKey, 0, nullptr);
    for (int s = 0; s < slotCount; ++s)
        node.setProperty(fxRackBranchProperty(s), 0, nullptr);
    parameters.state.appendChild(node, nullptr);
    return node;
}

void Tembra3FxRackModel::readMembers(const juce::ValueTree& node, bool writeBack)
{
    // A property write would be wasted (and would notify listeners) when the value is already there.
    auto write = [&](const juce::Identifier& key, int value) {
        // The isInt test matters for states loaded from XML, where properties arrive as text: a
        // "3" is rewritten as the integer 3. The temporary ValueTree refers to the same node, so
        // the write reaches the state despite the const reference.
        if (writeBack && !(node.hasProperty(key) && node[key].isInt() && (int) node[key] == value))
            juce::ValueTree(node).setProperty(key, value, nullptr);
    };

    Order stored {};
    // A missing property stands for its own position, and an invalid node gives the identity.
    for (int p = 0; p < slotCount; ++p)
        stored[(size_t) p] = node.isValid() ? (int) node.getProperty(positionProperty(p), p) : p;
    const auto repaired = repairOrder(stored);
    for (int p = 0; p < slotCount; ++p)
    {
        order[(size_t) p].store(repaired[(size_t) p], std::memory_order_relaxed);
        write(positionProperty(p), repaired[(size_t) p]);
    }

    // A node from before routing and branches existed plays linear, all on lane A.
    const bool routed = node.isValid() && (int) node.getProperty(topologySchema, 0) >= 1;
    // routed was settled before this block, so raising topologySchema here does not change how
    // mode and branches are read below. When nothing may be written, the members still become 0
    // and the node keeps its old form.
    if (!routed && writeBack)
    {
        write(routingModeKey, 0);
        for (int s = 0; s < slotCount; ++s)
            write(fxRackBranchProperty(s), 0);
        write(topologySchema, 1);
    }

    // An out-of-range value goes to the nearest limit, so a stored 7 plays as 2.
    const int mode = routed ? clampRoute((int) node.getProperty(routingModeKey, 0)) : 0;
    routingMode.store(mode, std::memory_order_relaxed);
    write(routingModeKey, mode);
    for (int s = 0; s < slotCount; ++s)
    {
        const auto key = fxRackBranchProperty(s);
        const int branch = routed ? clampRoute((int) node.getProperty(key, 0)) : 0;
        branches[(size_t) s].store(branch, std::memory_order_relaxed);
        write(key, branch);
    }

    if (writeBack && (int) node.getProperty(bankSchema, 0) < 1)
        write(bankSchema, 1);
    if (changed)
        changed();
}

void Tembra3FxRackModel::restoreFxRackStateFromValueTree()
{
    // The node is created first if needed, so the write-back has a place to go.
    readMembers(getOrCreateFxRackState(), true);
    // The convolution impulses of the node are rebuilt by the impulse management once it exists.
}

void Tembra3FxRackModel::refreshFromValueTreeWithoutWriting()
{
    // Uses rackNode, which never creates: without a node the members take the defaults and the
    // state stays as it is.
    readMembers(rackNode(), false);
}

int Tembra3FxRackModel::getFxSlotType(int slot) const
{
    const auto* cell = typeCodes[(size_t) clampSlot(slot)];
    return cell == nullptr ? 0 : decodeFxSlotType(cell->load(std::memory_order_relaxed));
}

int Tembra3FxRackModel::getFxSlotBranch(int slot) const noexcept
{
    return clampRoute(branches[(size_t) clampSlot(slot)].load(std::memory_order_relaxed));
}

int Tembra3FxRackModel::getFxRackRoutingMode() const noexcept
{
    return clampRoute(routingMode.load(std::memory_order_relaxed));
}

int Tembra3FxRackModel::getFxSlotAtPosition(int position) const noexcept
{
    // Clamped going in and coming out, so the result can index a slot array directly.
    return clampSlot(order[(size_t) clampSlot(position)].load(std::memory_order_relaxed));
}

int Tembra3FxRackModel::getFxSlotPosition(int slot) const noexcept
{
    slot = clampSlot(slot);
    for (int p = 0; p < slotCount; ++p)
        if (getFxSlotAtPosition(p) == slot)
            return p;
    // Reached only if no position holds the slot, which a repaired order rules out once it is
    // fully stored.
    return slot;
}

int Tembra3FxRackModel::getActiveFxSlotCount() const
{
    int count = 0;
    for (int p = 0; p < slotCount; ++p)
        count += isFxSlotActive(getFxSlotAtPosition(p)) ? 1 : 0;
    return count;
}

int Tembra3FxRackModel::getActiveFxSlotAtIndex(int index) const
{
    index = clampSlot(index);
    for (int p = 0; p < slotCount; ++p)
    {
        const int slot = getFxSlotAtPosition(p);
        // The index drops only at active slots, as the && skips the decrement otherwise. With
        // slots 4, 2, 7 in order and 2 empty, index 1 passes 4, skips 2 and returns 7.
        if (isFxSlotActive(slot) && index-- == 0)
            return slot;
    }
    return -1;
}

// Replaces the mode and all branches together; to change one, pass the present values of the rest.
// Being noexcept, it ends the program if changed throws, and so does setOrder.
void Tembra3FxRackModel::setRouting(int mode, const std::array<int, slotCount>& newBranches) noexcept
{
    routingMode.store(clampRoute(mode), std::memory_order_relaxed);
    for (size_t i = 0; i < newBranches.size(); ++i)
        branches[i].store(clampRoute(newBranches[i]), std::memory_order_relaxed);
    if (changed)
        changed();
}

void Tembra3FxRackModel::setOrder(const Order& newOrder) noexcept
{
    const auto repaired = repairOrder(newOrder);
    for (int p = 0; p < slotCount; ++p)
        order[(size_t) p].store(repaired[(size_t) p], std::memory_order_relaxed);
    if (changed)
        changed();
}
