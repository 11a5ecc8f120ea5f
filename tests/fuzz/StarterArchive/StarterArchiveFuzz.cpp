// Any bytes as an embedded content archive: the cache is either refused (an
// empty file) or a folder inside the scratch root that holds the manifest;
// never a crash, a hang, a file outside the root or a staging folder left over.
#include "content/factory/FactoryContentSources.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    struct Scratch
    {
        juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                              .getChildFile("tembra3-fuzz-starter-" + juce::Uuid().toString());
        Scratch()
        {
            root.getChildFile("Library").createDirectory();
            // Locks go below the scratch folder, never into the user's own.
            setenv("TEMBRA3_USER_DATA_ROOT", root.getChildFile("UserData").getFullPathName().toRawUTF8(), 1);
        }
        ~Scratch() { root.deleteRecursively(); }
    };
    static const Scratch scratch;
    const auto library = scratch.root.getChildFile("Library");
    const auto parent = library.getChildFile("FactoryContent");

    const auto digest = juce::SHA256(data, size).toHexString();
    const auto cache = tembra::content::ensureEmbeddedLibrary(library, data, size, digest);
    if (cache != juce::File()
        && (!cache.isDirectory() || cache.getParentDirectory() != parent
            || !cache.getChildFile("manifest.json").existsAsFile()))
        std::abort();
    for (const auto& child : parent.findChildFiles(juce::File::findFilesAndDirectories, false))
        if (child.getFileName().startsWith("staging-"))
            std::abort();
    if (scratch.root.findChildFiles(juce::File::findFilesAndDirectories, false).size() > 2)
        std::abort();
    parent.deleteRecursively();
    return 0;
}
