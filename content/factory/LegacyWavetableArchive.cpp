// An earlier release copied the collection wavetables into the user wavetable
// folder. Once per library root, copies that still match the collection byte
// for byte move into "Archive-Wavetables-Collection-v1" so they are not listed
// twice; a marker file ends the step for good. Nothing is ever deleted.
#include "content/factory/FactoryContentSources.h"

#include "content/factory/CollectionAssetStore.h"
#include "content/factory/FactoryFileRules.h"
#include "services/platform/InterProcessFileLock.h"

namespace tembra::content
{
namespace
{
// The size is compared first, so a file of another length is not hashed.
bool matches(const juce::File& file, std::uint64_t size, const char* sha256)
{
    return file.existsAsFile() && static_cast<std::uint64_t>(file.getSize()) == size
        && files::fileSha256(file) == juce::String(sha256);
}
} // namespace

void archiveLegacyCollectionTables(const juce::File& userWavetables, const factoryCollection::AssetPack& pack)
{
    const auto root = userWavetables.getParentDirectory();
    const auto marker = root.getChildFile("Tembra3CollectionWavetablesArchived-v1.txt");
    // Tested before the lock is taken, so once the marker exists a call costs very little.
    if (marker.existsAsFile() || root.isSymbolicLink() || userWavetables.isSymbolicLink())
        return;

    platform::ScopedInterProcessFileLock lock(
        files::rootLockName("Tembra3CollectionWavetables-", root), files::lockTimeoutMs);
    // The marker is tested again because another process may have finished the step while this one
    // waited for the lock.
    if (!lock.isHeld() || marker.existsAsFile() || !files::directChild(root, userWavetables))
        return;

    const auto archive = root.getChildFile("Archive-Wavetables-Collection-v1");
    bool allMoved = true;
    for (std::uint64_t i = 0; i < pack.assetCount; ++i)
    {
        const auto& asset = pack.assets[i];
        // An asset named "Warm Saw" is looked for as "Warm-Saw.wav" and "Warm-Saw.tembra3wt".
        const auto wav = userWavetables.getChildFile(juce::String(asset.name).replaceCharacter(' ', '-') + ".wav");
        const auto sidecar = wav.withFileExtension(".tembra3wt");
        // Both files must be unchanged, or the pair stays where it is. A missing or edited pair
        // leaves allMoved alone, so it does not hold back the marker.
        if (!files::directChild(userWavetables, wav) || !files::directChild(userWavetables, sidecar)
            || !matches(wav, asset.wavSize, asset.wavSha256)
            || !matches(sidecar, asset.sidecarSize, asset.sidecarSha256))
            continue;

        // The archive folder is made only when there is a pair to move. Returning here writes no
        // marker, so a later call tries again and passes over the pairs already moved.
        if (archive.isSymbolicLink() || !archive.createDirectory() || !files::directChild(root, archive))
            return;
        // Each pair gets a new folder, so an earlier archive of the same name is left alone.
        const auto folder = archive.getNonexistentChildFile(wav.getFileNameWithoutExtension(), "", false);
        if (!folder.createDirectory() || !files::directChild(archive, folder))
            return;

        const auto movedWav = folder.getChildFile(wav.getFileName());
        if (!files::renameFile(wav, movedWav))
        {
            allMoved = false;
            continue;
        }
        // The pair must stay together: when the sidecar cannot follow, the wav goes back to its
        // old name unless that name has been taken meanwhile.
        if (!files::renameFile(sidecar, folder.getChildFile(sidecar.getFileName())))
        {
            allMoved = false;
            if (!wav.exists())
                files::renameFile(movedWav, wav);
        }
    }
    // One failed move withholds the marker, so the whole step runs again on the next call.
    if (allMoved)
        marker.create();
}
} // namespace tembra::content
