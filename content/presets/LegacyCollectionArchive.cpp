/*
 * Moves known, unmodified preset files out of the old collection folders under "User" into one
 * archive folder, once per preset root. A file qualifies only when both its name and its SHA-256
 * match a table row, so edited presets stay where they are. Two marker files carry the progress
 * between runs, and a lock between processes keeps two instances from moving files at once. A run
 * that fails midway leaves the final marker unwritten, and the next one carries on with what
 * remains.
 */
#include "content/presets/LegacyCollectionArchive.h"
#include "content/presets/PresetIdentityHelpers.h"
#include "content/presets/PresetUserFile.h"
#include "services/platform/InterProcessFileLock.h"
#include "services/platform/RegularFileInput.h"

#include <cstdio>
#include <filesystem>

namespace tembra::content
{
std::span<const LegacyCollectionPreset> legacyCollectionPresets()
{
    return {};
}
} // namespace tembra::content

namespace tembra::preset
{
namespace
{
constexpr const char* seedMarker = "Tembra3CollectionSeed-v1.txt";
constexpr const char* archivedMarker = "Tembra3CollectionArchived-v1.txt";
constexpr const char* archiveFolder = "Archive-User-Collection-1.0.59";
constexpr const char* collectionPrefix = "Tembra3 Collection";
constexpr int lockTimeoutMs = 10000;

// Both paths resolve, and the child's resolved path is the parent's resolved
// path plus the child's own name: no link leads outside the parent.
bool isDirectChild(const juce::File& parent, const juce::File& child)
{
    // canonical needs an existing path, so a missing parent or child gives false; the error_code
    // form reports this without throwing.
    std::error_code error;
    const auto resolvedParent = std::filesystem::canonical(parent.getFullPathName().toStdString(), error);
    if (error)
        return false;
    const auto resolvedChild = std::filesystem::canonical(child.getFullPathName().toStdString(), error);
    if (error)
        return false;
    return resolvedChild == resolvedParent / child.getFileName().toStdString();
}

bool isCollectionFolderName(const juce::String& name)
{
    if (!name.startsWith(collectionPrefix))
        return false;
    const auto rest = name.substring((int) std::char_traits<char>::length(collectionPrefix));
    // An empty rest passes too: "Tembra3 Collection" and "Tembra3 Collection2" match, while
    // "Tembra3 Collection 2" fails on the space.
    return rest.containsOnly("0123456789");
}

// The file's SHA-256 as lower-case hex, empty when it cannot be read or is
// larger than any preset file may be.
std::string fileDigest(const juce::File& file)
{
    tembra::platform::RegularFileInputStream stream(file);
    if (!stream.openedOk() || stream.getTotalLength() > (juce::int64) maxPresetFileBytes)
        return {};
    Sha256 digest;
    char chunk[16384];
    for (;;)
    {
        const int got = stream.read(chunk, (int) sizeof(chunk));
        if (got < 0)
            return {};
        if (got == 0)
            break;
        digest.update(chunk, (std::size_t) got);
    }
    return digest.finishHex();
}

juce::String lockName(const juce::File& presetRoot)
{
    // Hashing the path gives a name of fixed length without separators, and a separate lock for
    // each preset root.
    return "Tembra3UserCollection-" + juce::String(sha256Hex(presetRoot.getFullPathName().toStdString()));
}
} // namespace

bool archiveLegacyCollection(const juce::File& presetRoot, std::span<const content::LegacyCollectionPreset> table)
{
    const auto user = presetRoot.getChildFile("User");
    const auto marker = presetRoot.getChildFile(archivedMarker);
    // Answers without taking the lock when there is nothing to do; the result is true only if
    // archiving has already finished.
    if (!presetRoot.getChildFile(seedMarker).existsAsFile() || marker.exists() || presetRoot.isSymbolicLink()
        || user.isSymbolicLink())
        return marker.exists();

    platform::ScopedInterProcessFileLock lock(lockName(presetRoot), lockTimeoutMs);
    if (!lock.isHeld())
        return false; // a later refresh tries again
    // Checked again because another process may have finished while this one waited for the lock.
    if (marker.exists())
        return true;
    if (!isDirectChild(presetRoot, user))
        return false;

    juce::Array<juce::File> folders;
    for (const auto& folder : user.findChildFiles(juce::File::findDirectories, false, juce::String(collectionPrefix) + "*",
                                                  juce::File::FollowSymlinks::no))
        if (isCollectionFolderName(folder.getFileName()) && !folder.isSymbolicLink() && isDirectChild(user, folder))
            folders.add(folder);
    folders.sort();

    const auto archive = presetRoot.getChildFile(archiveFolder);
    bool failedMove = false;
    for (const auto& folder : folders)
        for (const auto& row : table)
        {
            // The digest comes last because it reads the whole file. An unreadable or oversized
            // file yields an empty digest, which equals no real one, and so stays in place.
            const auto file = folder.getChildFile(row.fileName);
            if (!file.existsAsFile() || file.isSymbolicLink() || !isDirectChild(folder, file)
                || juce::String(fileDigest(file)) != juce::String(row.sha256).toLowerCase())
                continue;
            // The archive folder is created only once a file qualifies, and is checked again
            // before each move.
            if (archive.isSymbolicLink() || !archive.createDirectory().wasOk() || !isDirectChild(presetRoot, archive))
                return false;
            // A free name is needed because rename can replace an existing file; equal names from
            // two folders get a number in brackets.
            const auto destination = archive.getNonexistentChildFile(file.getFileNameWithoutExtension(), file.getFileExtension(), true);
            // One failed move does not stop the others, but it holds back the marker, so a later
            // run tries again.
            if (std::rename(file.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
                failedMove = true;
        }

    // The marker is also written when no file matched, which ends the search for good.
    return !failedMove && marker.create().wasOk();
}
} // namespace tembra::preset
