// The factory content the wavetable library and the preset manager index
// besides the compiled collection: the starter cache unpacked from the
// embedded archive, the installation soundbanks imported once into the user
// library, the installed factory bank folder, the content-pack index of the
// companion app, and the archiving of legacy collection copies. [message]
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>

namespace tembra::factoryCollection
{
struct AssetPack;
}

namespace tembra::content
{
// ---- starter cache (StarterCache.cpp) -------------------------------------

// The verified starter cache folder below the library root (unpacked from the
// embedded archive when missing or damaged), or an empty file.
juce::File ensureStarterLibrary(const juce::File& libraryRoot);

// The same for any archive: "FactoryContent"/<first 24 hex of the digest>,
// verified against the archive's manifest, or an empty file.
juce::File ensureEmbeddedLibrary(
    const juce::File& libraryRoot, const void* archive, std::size_t archiveSize, const juce::String& archiveSha256);

// ---- installation soundbanks (BundledSoundbanks.cpp) ------------------------

struct SeedResult
{
    std::int32_t imported = 0;
    std::int32_t skipped = 0;
    std::int32_t failures = 0;
    juce::String message; // the last failure
};

// Seeds every subfolder of `soundbanks` that holds "bank.json"; failures go to
// the log.
void seedBundledSoundbanks(const juce::File& soundbanks, const juce::File& libraryRoot);
SeedResult seedBundledSoundbank(const juce::File& soundbank, const juce::File& libraryRoot);

// ---- factory banks (FactoryBanks.cpp) -----------------------------------------

// The "Factory Instruments" folder shipped beside the plug-in binary, or none.
juce::File factoryInstrumentFolder();
// The "Factory Banks" sibling of the factory instrument folder when it holds
// "manifest.json", else an empty file.
juce::File installedFactoryBanks();
juce::File installedFactoryBanks(const juce::File& instrumentFolder);

// The files of root/subfolder matching the wildcard that the root's
// "manifest.json" lists under "files".
juce::Array<juce::File> listedFactoryFiles(
    const juce::File& root, const juce::String& subfolder, const juce::String& wildcard, bool recursive);

// ---- content packs and legacy copies (ContentPackIndex.cpp, LegacyWavetableArchive.cpp)

// Which content pack (or packs) installed a user file, from the companion
// app's index files "RUD Irurud"/"tembra3-*.json" of the library root.
class PresetPackIndex
{
public:
    explicit PresetPackIndex(const juce::File& libraryRoot);

    // The pack names joined with ", ", or empty.
    juce::String bankFor(const juce::File& file) const;

    static bool safe(const juce::String& relativePath);

private:
    juce::File root;
    std::map<juce::String, juce::StringArray> packs;
};

// Once per library root, moves user-folder copies of the collection wavetables
// that still match it byte for byte into "Archive-Wavetables-Collection-v1".
void archiveLegacyCollectionTables(const juce::File& userWavetables, const factoryCollection::AssetPack& pack);
} // namespace tembra::content
