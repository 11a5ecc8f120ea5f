/*
 * Versions of the factory content steps that do no work: no file is read, created or moved.
 * Callers get an empty file, an empty list or an empty pack name, and the archive step answers
 * true.
 */
#include "content/factory/FactoryContentSources.h"

namespace tembra::factoryContent
{
void seedBundledSoundbanks(const juce::File&, const juce::File&)
{
}

juce::File ensureStarterLibrary(const juce::File&)
{
    return {};
}

juce::File installedFactoryBanks(const juce::File&)
{
    return {};
}

juce::Array<juce::File> listedFactoryFiles(const juce::File&, const juce::String&, const juce::String&, bool)
{
    return {};
}

bool archiveLegacyCollectionTables(const juce::File&, const factoryCollection::ImmutableAssetStore&)
{
    return true;
}

PresetPackIndex::PresetPackIndex(const juce::File& applicationFolder) : root(applicationFolder)
{
}

juce::String PresetPackIndex::bankFor(const juce::File&) const
{
    return {};
}
} // namespace tembra::factoryContent
