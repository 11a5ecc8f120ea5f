// The installed factory content beside the plug-in: the "Factory Instruments"
// folder and its sibling "Factory Banks", whose manifest names the files it
// offers. Both are only read.
#include "content/factory/FactoryContentSources.h"

#include "services/platform/SafeJsonReader.h"

namespace tembra::content
{
namespace
{
// Passed to the JSON reader as its byte limit for a manifest: 8 MiB, or 8,388,608 bytes.
constexpr std::size_t maxManifestBytes = 8u * 1024u * 1024u;
}

juce::File factoryInstrumentFolder()
{
    // Inside a plug-in JUCE gives the module's own binary here, not the host's, so the search
    // starts from where the plug-in is installed.
    const auto binary = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    const auto a = binary.getParentDirectory();
    const auto b = a.getParentDirectory();
    // In a bundle such as X.vst3/Contents/x86_64-linux/X.so, b is "Contents" and the content sits
    // in its Resources folder. Without a manifest there, the search goes on beside the binary.
    if (b.getFileName() == "Contents")
    {
        const auto resources = b.getChildFile("Resources/Factory Instruments");
        if (resources.getChildFile("manifest.json").existsAsFile())
            return resources;
    }
    const auto beside = a.getChildFile("Factory Instruments");
    if (beside.getChildFile("manifest.json").existsAsFile())
        return beside;
    return {};
}

juce::File installedFactoryBanks(const juce::File& instrumentFolder)
{
    // An empty File means that no instrument folder was found, so no sibling path may be built
    // from it.
    if (instrumentFolder == juce::File())
        return {};
    const auto banks = instrumentFolder.getSiblingFile("Factory Banks");
    return banks.getChildFile("manifest.json").existsAsFile() ? banks : juce::File();
}

juce::File installedFactoryBanks()
{
    return installedFactoryBanks(factoryInstrumentFolder());
}

juce::Array<juce::File> listedFactoryFiles(
    const juce::File& root, const juce::String& subfolder, const juce::String& wildcard, bool recursive)
{
    platform::JsonReadLimits limits;
    limits.maxBytes = maxManifestBytes;
    const auto manifest = platform::readJsonFile(root.getChildFile("manifest.json"), limits);
    // Null when "files" is missing or is not an object; the list is then empty.
    const auto* listed = manifest.getProperty("files", {}).getDynamicObject();
    juce::Array<juce::File> result;
    const auto folder = root.getChildFile(subfolder);
    if (listed == nullptr || !folder.isDirectory())
        return result;
    // The keys of "files" are paths relative to root with forward slashes, so root/Tables/A.wav is
    // looked up as "Tables/A.wav".
    for (const auto& file :
        folder.findChildFiles(juce::File::findFiles, recursive, wildcard, juce::File::FollowSymlinks::yes))
        if (listed->hasProperty(file.getRelativePathFrom(root).replaceCharacter('\\', '/')))
            result.add(file);
    return result;
}
} // namespace tembra::content
