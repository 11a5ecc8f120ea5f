// Tembra3FxRackEditing: the operations with which the FX page changes the
// rack: add, remove, clear, reset, retype, move and route slots. Each opens
// one named undo transaction (none when it would change nothing; the drag
// reorder always opens its own), writes slot parameters through the
// processor's setter (unchanged values are skipped) and the "FxRackState"
// node through the undo manager, and sets the rack model's members directly.
// Slots, positions, modes and branches are clamped, never refused. [message]
#pragma once

#include "plugin/fxmodel/Tembra3FxRackModel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class Tembra3FxRackEditing
{
public:
    using Writer = std::function<void(juce::StringRef, float)>;

    struct Hooks
    {
        // The processor's plain-value setter (one change gesture per write).
        Writer write;
        // The curated starting point of a new effect (slot, type, variant,
        // send/return), written through the given writer.
        std::function<void(int, int, int, bool, const Writer&)> newEffectVoicing;
        // Rebuilds the convolution impulses from the rack node.
        std::function<void()> rebuildImpulses;
        // Diagnostics: added (true) or removed, slot, type.
        std::function<void(bool, int, int)> recordEffect;
        // The current tempo in beats per minute.
        std::function<double()> tempo;
    };

    Tembra3FxRackEditing(juce::AudioProcessorValueTreeState& parameters, Tembra3FxRackModel& model, Hooks hooks);

    // Sets the slot's type fields without a transaction (callers open one);
    // a type outside 11..56 means Empty.
    void writeFxSlotTypeParametersOnMessageThread(int slot, int type);

    // The slot that received the effect, or -1 for a type outside 11..56 or
    // a full rack. The new effect lands right after the last active one.
    int addFxEffect(int type, int variant);
    // Empties the slot in place: branch 0, no impulse, bank defaults.
    void removeFxSlot(int slot);
    // `alsoInside` writes more fields inside the same undo step.
    void clearFxSlotRack(const std::function<void()>& alsoInside = {});
    // Common fields and bank defaults, then the type's new-effect voicing;
    // type, branch, position and impulse stay.
    void resetFxSlot(int slot);
    void setFxSlotType(int slot, int type);
    // Swaps the slot with the one delta positions away (clamped to the rack).
    void moveFxSlot(int slot, int delta);
    // The FX page's drag: the active slot moves to that index among the
    // active slots; every empty slot gathers behind them.
    void moveFxSlotToActiveIndex(int slot, int activeIndex);
    void setFxRackRoutingMode(int mode);
    void setFxSlotBranch(int slot, int branch);
    // The branch member and node property without a transaction of its own.
    void writeFxSlotBranch(int slot, int branch);
    int routingMode() const noexcept { return model.getFxRackRoutingMode(); }
    int slotType(int slot) const { return model.getFxSlotType(slot); }
    int slotBranch(int slot) const noexcept { return model.getFxSlotBranch(slot); }
    juce::ValueTree rackState() { return model.getOrCreateFxRackState(); }

    // The reverb pre-delay in milliseconds, tempo-synced divisions from
    // "1/128" to "1/16" read at the current tempo.
    float getFxReverbPreDelayMs(int slot) const;

private:
    using Order = Tembra3FxRackModel::Order;

    juce::String slotPrefix(int slot) const;
    float raw(const juce::String& id, float fallback) const;
    juce::UndoManager* undo() const noexcept { return parameters.undoManager; }
    void writeCommonFields(int slot, const Writer& write);
    void writeOrder(const Order& order);
    void writeBranch(int slot, int branch);
    void removeImpulseSelection(int slot);
    // Active slots then inactive ones, each in rack order.
    void splitByActivity(std::vector<int>& active, std::vector<int>& inactive) const;

    juce::AudioProcessorValueTreeState& parameters;
    Tembra3FxRackModel& model;
    Hooks hooks;

    JUCE_DECLARE_NON_COPYABLE(Tembra3FxRackEditing)
};
