// Tembra3WavetableLibrary: the wavetable and instrument library the processor
// loads oscillator banks from. This build knows the built-in "factory:core"
// bank only; the factory collection, starter content, bank folders and user
// imports join it later behind the same calls. [message]
#pragma once

#include "engine/oscillators/WavetableBank.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class Tembra3WavetableLibrary
{
public:
    struct Entry
    {
        juce::String id;
        juce::String name;
        int kind = 0;
        juce::File file;
        int sampleMode = 0;
        juce::File instrumentSource;
    };

    static constexpr const char* factoryCoreId = "factory:core";

    Tembra3WavetableLibrary();

    // A shared immutable bank for an ID, or null with a user-facing reason.
    std::shared_ptr<const tembra::WavetableBank> loadBank(juce::StringRef id, juce::String& error, bool allowBuild);
    const Entry* findEntry(juce::StringRef id) const;
    void refresh();
    const std::vector<Entry>& getEntries() const noexcept { return entries; }

    // The process-wide factory bank as a shared pointer (never freed).
    static std::shared_ptr<const tembra::WavetableBank> factoryBank();

private:
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE(Tembra3WavetableLibrary)
};
