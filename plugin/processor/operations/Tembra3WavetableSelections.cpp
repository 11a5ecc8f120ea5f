/*
 * Keeps four oscillator slots in step with three records: the bank being played, the id it was
 * loaded under, and the id in the state tree. Selecting loads first, then stores bank and id, then
 * writes the state. Restoring and history changes run from the state towards the slots, and fall
 * back to the factory table when an id cannot be used. A difference between the loaded id and the
 * stored one is what triggers a reload after undo.
 */
#include "plugin/processor/operations/Tembra3WavetableSelections.h"

namespace
{
constexpr const char* factoryId = Tembra3WavetableLibrary::factoryCoreId;
constexpr int zonedInstrumentMode = 4;
} // namespace

juce::String Tembra3WavetableSelections::idProperty(int osc)
{
    // Slots are lettered here, so oscillator 1 uses "oscBWavetableId".
    return "osc" + juce::String::charToString((juce::juce_wchar) ('A' + clampSlot(osc))) + "WavetableId";
}

bool Tembra3WavetableSelections::playsInstrument(const tembra::WavetableBank* bank) noexcept
{
    return bank != nullptr && bank->sample() != nullptr && bank->sample()->sampleMode == zonedInstrumentMode;
}

bool Tembra3WavetableSelections::hasSpectralFrames(const tembra::WavetableBank* bank) noexcept
{
    return bank != nullptr && bank->sample() != nullptr && bank->sample()->spectralFrames != nullptr;
}

void Tembra3WavetableSelections::publishFactoryBanks()
{
    // A failed load leaves the slots empty, which the engine plays as the factory bank.
    juce::String error;
    const auto factory = library.loadBank(factoryId, error, true);
    for (int i = 0; i < 4; ++i)
    {
        slots[(size_t) i].store(factory);
        ids[(size_t) i] = factoryId;
        // A null undo manager keeps this start-up value out of the history.
        state.setProperty(idProperty(i), factoryId, nullptr);
    }
}

juce::String Tembra3WavetableSelections::storedId(int osc) const
{
    return state.getProperty(idProperty(osc), factoryId).toString();
}

void Tembra3WavetableSelections::store(int osc, Bank bank, const juce::String& newId)
{
    // Playback state is reserved before the audio thread can see the bank.
    if (sampleReserve && bank != nullptr && bank->sample() != nullptr)
        sampleReserve(osc, *bank);
    slots[(size_t) osc].store(std::move(bank));
    ids[(size_t) osc] = newId;
}

bool Tembra3WavetableSelections::select(int osc, juce::StringRef id, juce::String& error, bool undoable)
{
    osc = clampSlot(osc);
    // Loading comes before any change, so a failure leaves slot, id and state as they were.
    auto loaded = library.loadBank(id, error, true);
    if (loaded == nullptr)
        return false;
    const auto* entry = library.findEntry(id);
    const juce::String stored = entry != nullptr ? entry->id : juce::String(id);
    // The undoable write must come first: once the plain write below had stored the same id, there
    // would be no change left to record.
    if (undoable)
        state.setProperty(idProperty(osc), stored, &undo);
    store(osc, std::move(loaded), stored);
    state.setProperty(idProperty(osc), stored, nullptr);
    return true;
}

void Tembra3WavetableSelections::publish(int osc, Bank b)
{
    // Neither the loaded id nor the state is changed here, so this bank plays without becoming the
    // stored selection.
    if (b == nullptr)
        b = Tembra3WavetableLibrary::factoryBank();
    if (sampleReserve && b != nullptr && b->sample() != nullptr)
        sampleReserve(clampSlot(osc), *b);
    slots[(size_t) clampSlot(osc)].store(std::move(b));
}

juce::String Tembra3WavetableSelections::name(int osc) const
{
    const auto* entry = library.findEntry(id(osc));
    return entry != nullptr ? entry->name : juce::String("Factory Core");
}

void Tembra3WavetableSelections::restoreFromState()
{
    library.refresh();
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto s = storedId(slot);
        juce::String error;
        if (library.findEntry(s) != nullptr && select(slot, s, error, false))
            continue;
        // The fallback select writes the factory id into the state, so the original id is put back
        // afterwards. A table that is missing now is thus still named there and can be found by a
        // later restore.
        select(slot, factoryId, error, false);
        if (s.isNotEmpty())
            state.setProperty(idProperty(slot), s, nullptr);
    }
}

void Tembra3WavetableSelections::refreshAfterHistoryChange()
{
    bool refreshed = false;
    for (int slot = 0; slot < 4; ++slot)
    {
        auto s = storedId(slot);
        if (s == ids[(size_t) slot])
            continue;
        // The library is rescanned at most once per call, and not at all when no id has changed.
        if (!refreshed)
        {
            library.refresh();
            refreshed = true;
        }
        // The state keeps the id it holds; only the local one is replaced, so the restored history
        // entry is not rewritten.
        if (library.findEntry(s) == nullptr)
            s = factoryId;
        juce::String error;
        auto loaded = library.loadBank(s, error, true);
        if (loaded == nullptr)
        {
            s = factoryId;
            loaded = library.loadBank(s, error, true);
        }
        // If even the factory table fails to load, the slot goes on with its previous bank and id.
        if (loaded != nullptr)
            store(slot, std::move(loaded), s);
    }
}
