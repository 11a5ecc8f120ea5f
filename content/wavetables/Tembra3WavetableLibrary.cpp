#include "content/wavetables/Tembra3WavetableLibrary.h"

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
    entries.push_back(core);
}
