// Tembra3FxRackModel: how the 16 effect slots are arranged. The rack order
// (which slot sits at each of the 16 positions), each slot's branch (0 lane
// A, 1 lane B, 2 after the rack) and the routing mode (0 linear, 1 parallel
// A/B, 2 send/return) live twice: as relaxed atomics that every audio block
// copies into the engine's record, and as properties of the "FxRackState"
// child of the parameter state, which travels with host states, presets and
// snapshots. What a slot does lives in its "fxSlot<N>..." parameters; its
// type only in "fxSlot<N>TypeCode" as type + 1.
//
// Slots and positions are 0..15 in every call (clamped, never refused);
// property names carry the number + 1. [message] unless marked.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>

// "slot<N>Branch" for slot 0..15 (clamped).
juce::String fxRackBranchProperty(int slot);

class Tembra3FxRackModel
{
public:
    static constexpr int slotCount = 16;
    using Order = std::array<int, slotCount>;

    // `changed` runs after every change of the members (the processor marks
    // its parameter record for a rebuild there).
    Tembra3FxRackModel(juce::AudioProcessorValueTreeState& parameters, std::function<void()> changed);

    // The slot type a stored "TypeCode" value stands for: nearest whole number
    // (halves away from zero), 12..57 give 11..56, everything else 0 (Empty). [any]
    static int decodeFxSlotType(float storedCode) noexcept;
    // Earlier positions win: an entry outside 0..15 or already taken becomes
    // its own position when that slot is free, else the lowest free slot. [any]
    static Order repairOrder(const Order& stored) noexcept;

    // The "FxRackState" child, created with the defaults (identity order,
    // linear, all branches 0) outside the undo history when missing.
    juce::ValueTree getOrCreateFxRackState();
    // Members from the stored node; the repaired and clamped values are
    // written back (no undo). Runs after every applied sound.
    void restoreFxRackStateFromValueTree();
    // After undo or redo: the members follow the node, nothing is written.
    void refreshFromValueTreeWithoutWriting();

    int getFxSlotType(int slot) const;
    bool isFxSlotActive(int slot) const { return getFxSlotType(slot) != 0; }
    int getFxSlotBranch(int slot) const noexcept;
    int getFxRackRoutingMode() const noexcept;
    int getFxSlotAtPosition(int position) const noexcept;
    int getFxSlotPosition(int slot) const noexcept;
    int getActiveFxSlotCount() const;
    // The slot of the index-th active slot in rack order, -1 when fewer are active.
    int getActiveFxSlotAtIndex(int index) const;

    // Member writes of the editing operations (the node is theirs to write).
    void setRouting(int mode, const std::array<int, slotCount>& branches) noexcept;
    void setOrder(const Order& order) noexcept;

    // The members as the audio thread reads them (relaxed; readers clamp). [audio]
    const std::array<std::atomic<int>, slotCount>& orderMembers() const noexcept { return order; }
    const std::array<std::atomic<int>, slotCount>& branchMembers() const noexcept { return branches; }
    int routingModeMember() const noexcept { return routingMode.load(std::memory_order_relaxed); }

private:
    static int clampSlot(int slot) noexcept { return slot < 0 ? 0 : (slot > 15 ? 15 : slot); }
    juce::ValueTree rackNode() const;
    void readMembers(const juce::ValueTree& node, bool writeBack);

    juce::AudioProcessorValueTreeState& parameters;
    std::function<void()> changed;
    std::array<std::atomic<float>*, slotCount> typeCodes {};
    std::array<std::atomic<int>, slotCount> order {};
    std::array<std::atomic<int>, slotCount> branches {};
    std::atomic<int> routingMode { 0 };

    JUCE_DECLARE_NON_COPYABLE(Tembra3FxRackModel)
};
