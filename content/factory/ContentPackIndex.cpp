// The content-pack index: the companion app leaves one "tembra3-*.json" per
// installed pack in "RUD Irurud"; each lists the library files it installed.
// The index answers which pack (or packs) a user file came from.
#include "content/factory/FactoryContentSources.h"

#include "services/platform/SafeJsonReader.h"

namespace tembra::content
{
namespace
{
constexpr std::int64_t maxIndexBytes = 2097152;
constexpr int maxItems = 10000;
const juce::String presetPrefix = "Presets/User/";

// The pack name: the folder below "Presets/User/" of the first safe item there.
juce::String packName(const juce::Array<juce::var>& items)
{
    for (const auto& item : items)
    {
        const auto path = item.toString();
        if (!PresetPackIndex::safe(path) || !path.startsWith(presetPrefix))
            continue;
        // "Presets/User/Foo/a.json" gives "Foo". With no further slash the whole remainder is
        // taken as the name.
        const auto name = path.substring(presetPrefix.length()).upToFirstOccurrenceOf("/", false, false);
        if (name.isNotEmpty())
            return name;
    }
    return {};
}
} // namespace

// The folder is read once, here; packs installed later show up only in a newly built index.
// Without the folder the index stays empty and bankFor finds nothing.
PresetPackIndex::PresetPackIndex(const juce::File& libraryRoot)
    : root(libraryRoot)
{
    const auto folder = root.getChildFile("RUD Irurud");
    if (!folder.isDirectory())
        return;
    platform::JsonReadLimits limits;
    limits.maxBytes = static_cast<std::size_t>(maxIndexBytes);
    for (const auto& file :
        folder.findChildFiles(juce::File::findFiles, false, "tembra3-*.json", juce::File::FollowSymlinks::yes))
    {
        // Skips an oversized file before any of it is read; the reader gets the same limit.
        if (file.getSize() > maxIndexBytes)
            continue;
        const auto index = platform::readJsonFile(file, limits);
        // A missing "files" property, or one that is not an array, gives null and the file is
        // skipped.
        const auto* items = index.getProperty("files", {}).getArray();
        if (items == nullptr || items->size() > maxItems)
            continue;
        const auto name = packName(*items);
        if (name.isEmpty())
            continue;
        // The closing slash keeps pack "Foo" from claiming files of "Foobar".
        const auto ownPresets = presetPrefix + name + "/";
        for (const auto& item : *items)
        {
            const auto path = item.toString();
            // Presets count only inside the pack's own folder, while wavetables and impulses lie
            // in shared folders. Two packs may therefore list the same file, and both names are
            // kept, once each.
            if (safe(path)
                && (path.startsWith(ownPresets) || path.startsWith("Wavetables/") || path.startsWith("Impulses/")))
                packs[path].addIfNotAlreadyThere(name);
        }
    }
}

juce::String PresetPackIndex::bankFor(const juce::File& file) const
{
    if (!file.isAChildOf(root))
        return {};
    // Index paths use forward slashes, so a Windows path must be converted before the lookup.
    const auto found = packs.find(file.getRelativePathFrom(root).replaceCharacter('\\', '/'));
    return found != packs.end() ? found->second.joinIntoString(", ") : juce::String();
}

bool PresetPackIndex::safe(const juce::String& relativePath)
{
    // Refuses absolute paths, drive letters and backslashes, leaving "/" as the only separator for
    // the split below.
    if (relativePath.isEmpty() || relativePath.containsAnyOf("\\:\r\n") || relativePath.startsWithChar('/'))
        return false;
    // Parts are compared whole: "a/../b" and "a//b" are refused, while "a/..b" passes.
    for (const auto& part : juce::StringArray::fromTokens(relativePath, "/", ""))
        if (part.isEmpty() || part == "." || part == "..")
            return false;
    return true;
}
} // namespace tembra::content
