// Tembra3WavetableLibrary: the wavetable and instrument library the processor
// loads oscillator banks from. This build knows the built-in "factory:core"
// bank only; the factory collection, starter content, bank folders and user
// imports join it later behind the same calls. [message]
#pragma once

#include "engine/oscillators/WavetableBank.h"

#include <juce_core/juce_core.h>

#include <functional>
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
        juce::String group; // instrument group name
        int frames = 1;     // frames the bank uses (at most 256)
    };

    static constexpr const char* factoryCoreId = "factory:core";

    Tembra3WavetableLibrary();

    // A shared immutable bank for an ID, or null with a user-facing reason.
    std::shared_ptr<const tembra::WavetableBank> loadBank(juce::StringRef id, juce::String& error, bool allowBuild);
    const Entry* findEntry(juce::StringRef id) const;
    void refresh();
    const std::vector<Entry>& getEntries() const noexcept { return entries; }

    // The user wavetable folder: "Wavetables" in the user data folder, or in
    // TEMBRA3_REFERENCE_LIBRARY_ROOT when that names an existing absolute
    // folder. Only composes the path. [any]
    static juce::File userDirectory();

    // The instrument bank of an SFZ file (InstrumentFiles.cpp), or null with
    // the reason; a cancelled load leaves `error` untouched. Touches no
    // library state. [any]
    static std::shared_ptr<const tembra::WavetableBank> loadInstrumentFile(const juce::File& sfzFile, juce::String& error,
                                                                           const std::function<bool()>& cancelled);

    // The index, read directly by the browser and the preset generator; the
    // first entry is always "factory:core".
    std::vector<Entry> entries;

    // The process-wide factory bank as a shared pointer (never freed).
    static std::shared_ptr<const tembra::WavetableBank> factoryBank();

    // Adds (or replaces) a bank built elsewhere under an entry; it stays
    // through refreshes until removed. False for an empty ID or a null bank.
    bool addBank(const Entry& entry, std::shared_ptr<const tembra::WavetableBank> bank);
    void removeBank(juce::StringRef id);
    // How many times the index was rebuilt. [message]
    int getRefreshCount() const noexcept { return refreshCount; }

private:
    struct AddedBank
    {
        Entry entry;
        std::shared_ptr<const tembra::WavetableBank> bank;
    };

    std::vector<AddedBank> added;
    int refreshCount = 0;

    JUCE_DECLARE_NON_COPYABLE(Tembra3WavetableLibrary)
};
