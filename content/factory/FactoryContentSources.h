// The factory content the wavetable library indexes besides the compiled
// collection: the starter cache, the installation soundbanks, the installed
// factory bank folder, the content-pack index and the archiving of legacy
// collection copies. This build ships none of that content, so each function
// here gives the empty answer (no folder, no files, no bank text) and the
// library lists only what exists. [message]
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tembra::factoryCollection
{
class ImmutableAssetStore;
}

namespace tembra::factoryContent
{
// Copies the bundled soundbanks below `soundbanks` into the application
// folder once per bank; nothing to copy in this build.
void seedBundledSoundbanks(const juce::File& soundbanks, const juce::File& applicationFolder);

// The starter cache folder under the application folder, or none.
juce::File ensureStarterLibrary(const juce::File& applicationFolder);

// The installed factory bank folder, or none.
juce::File installedFactoryBanks(const juce::File& applicationFolder);

// The files of `folder`/`subfolder` matching the pattern that the folder's
// manifest lists, in manifest order.
juce::Array<juce::File> listedFactoryFiles(const juce::File& folder, const juce::String& subfolder,
                                           const juce::String& pattern, bool recursive);

// Moves byte-exact user-folder copies of collection tables into an archive
// folder once per application folder; true when nothing is left to do.
bool archiveLegacyCollectionTables(const juce::File& applicationFolder,
                                   const factoryCollection::ImmutableAssetStore& store);

// Which content pack installed a user file.
class PresetPackIndex
{
public:
    explicit PresetPackIndex(const juce::File& applicationFolder);
    // The pack bank text of a file (comma-separated), empty when none.
    juce::String bankFor(const juce::File& file) const;

private:
    juce::File root;
};
} // namespace tembra::factoryContent
