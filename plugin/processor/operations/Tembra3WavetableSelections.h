// Tembra3WavetableSelections: the bank each oscillator plays. A bank is an
// immutable library object chosen by a string ID; the four slots are the one
// hand-over point to the audio thread (atomic shared pointers, the block takes
// a copy), and the IDs travel in the state tree ("oscAWavetableId" ..
// "oscDWavetableId") so they are saved, loaded with presets and undone.
// [message] unless marked.
#pragma once

#include "content/wavetables/Tembra3WavetableLibrary.h"

#include "engine/core/NativeAtomicSharedPtr.h"
#include "engine/oscillators/WavetableBank.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <functional>
#include <memory>

class Tembra3WavetableSelections
{
public:
    using Bank = std::shared_ptr<const tembra::WavetableBank>;
    // Called with the slot and the bank before a bank with a recording is published.
    using SampleReserve = std::function<void(int, const tembra::WavetableBank&)>;

    Tembra3WavetableSelections(Tembra3WavetableLibrary& wavetableLibrary, juce::ValueTree& stateTree, juce::UndoManager& undoManager)
        : library(wavetableLibrary), state(stateTree), undo(undoManager)
    {
    }

    void setSampleReserve(SampleReserve reserve) { sampleReserve = std::move(reserve); }

    // Start-up: the factory bank into every slot and every ID property.
    void publishFactoryBanks();

    // Loads and publishes a library bank. undoable: the ID property change
    // joins the caller's open transaction. False with the library's reason
    // when it cannot load; then nothing changed.
    bool select(int osc, juce::StringRef id, juce::String& error, bool undoable);
    // Publishes a bank built elsewhere (null: the factory bank); the ID stays.
    void publish(int osc, Bank bank);

    // [any] Atomic load of a slot.
    Bank bank(int osc) const { return slots[(size_t) clampSlot(osc)].load(); }
    juce::String id(int osc) const { return ids[(size_t) clampSlot(osc)]; }
    // The library entry's display name, "Factory Core" without one.
    juce::String name(int osc) const;

    // Re-selects the four slots from their ID properties; an ID the library
    // lacks stays in the property while the slot plays the factory bank.
    void restoreFromState();
    // After an undo or redo step: reloads only the slots whose property no
    // longer names what they play. The properties are not written.
    void refreshAfterHistoryChange();

    // [audio] The four banks for one block.
    void copyForBlock(std::array<Bank, 4>& out) const
    {
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = slots[i].load();
    }

    static juce::String idProperty(int osc);
    // [any] The bank holds a sampled multi-region instrument.
    static bool playsInstrument(const tembra::WavetableBank* bank) noexcept;
    static bool hasSpectralFrames(const tembra::WavetableBank* bank) noexcept;

private:
    static int clampSlot(int osc) noexcept { return osc < 0 ? 0 : (osc > 3 ? 3 : osc); }
    juce::String storedId(int osc) const;
    void store(int osc, Bank bank, const juce::String& newId);

    Tembra3WavetableLibrary& library;
    juce::ValueTree& state;
    juce::UndoManager& undo;
    SampleReserve sampleReserve;
    std::array<tembra::platform::NativeAtomicSharedPtr<const tembra::WavetableBank>, 4> slots;
    std::array<juce::String, 4> ids { "factory:core", "factory:core", "factory:core", "factory:core" };
};
