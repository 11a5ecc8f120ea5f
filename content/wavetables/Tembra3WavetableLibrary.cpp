#include "content/wavetables/Tembra3WavetableLibrary.h"

#include <algorithm>

Tembra3WavetableLibrary::Tembra3WavetableLibrary()
{
    refresh();
}

std::shared_ptr<const tembra::WavetableBank> Tembra3WavetableLibrary::factoryBank()
{
    static const std::shared_ptr<const tembra::WavetableBank> bank(&tembra::WavetableBank::factory(),
                                                                   [](const tembra::WavetableBank*) {});
    return bank;
}

std::shared_ptr<const tembra::WavetableBank> Tembra3WavetableLibrary::loadBank(juce::StringRef id, juce::String& error, bool)
{
    if (juce::String(id) == factoryCoreId)
        return factoryBank();
    for (const auto& a : added)
        if (a.entry.id == juce::String(id))
            return a.bank;
    error = "Wavetable is not present in the library.";
    return nullptr;
}

const Tembra3WavetableLibrary::Entry* Tembra3WavetableLibrary::findEntry(juce::StringRef id) const
{
    for (const auto& e : entries)
        if (e.id == juce::String(id))
            return &e;
    return nullptr;
}

void Tembra3WavetableLibrary::refresh()
{
    entries.clear();
    Entry core;
    core.id = factoryCoreId;
    core.name = "Factory Core";
    core.frames = 4;
    entries.push_back(core);
    for (const auto& a : added)
        entries.push_back(a.entry);
    ++refreshCount;
}

bool Tembra3WavetableLibrary::addBank(const Entry& entry, std::shared_ptr<const tembra::WavetableBank> bank)
{
    if (entry.id.isEmpty() || entry.id == factoryCoreId || bank == nullptr)
        return false;
    removeBank(entry.id);
    added.push_back({ entry, std::move(bank) });
    entries.push_back(entry);
    return true;
}

void Tembra3WavetableLibrary::removeBank(juce::StringRef id)
{
    const juce::String key(id);
    added.erase(std::remove_if(added.begin(), added.end(), [&](const AddedBank& a) { return a.entry.id == key; }), added.end());
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == key; }), entries.end());
}
