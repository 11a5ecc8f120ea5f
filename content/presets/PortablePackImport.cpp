// Installs a verified portable pack into the user library, all at once or not
// at all: every new file is written into a private staging folder, read back,
// then published as a hard link that fails rather than replace a file. On any
// failure the Cleanup deletes what this import created and nobody changed since.
#include "content/presets/PortablePack.h"
#include "services/platform/XmlTreeAccess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tembra::portable
{
namespace detail
{
// Reached through probe() with "stage-write" between the two halves of a staged file and with
// "publish" before each publish, plus the index into the plan. An exception from it takes the same
// path as a real failure.
std::function<void(const char* step, int index)> importProbe;
}

namespace
{
constexpr int maxWavetableAttempts = 100;
constexpr int maxPresetNumber = 1000;
constexpr int maxPresetNameLength = 120;
constexpr int maxBaseLength = 80;
constexpr int stagingBufferBytes = 32768;

// One file to install, with its own copy of the bytes. The preset flag tells the publish loop
// which folder the destination has to resolve into.
struct Planned
{
    juce::File destination;
    juce::MemoryBlock data;
    bool preset = false;
};

void probe(const char* step, int index)
{
    if (detail::importProbe)
        detail::importProbe(step, index);
}

// Deletes the file when it still holds the bytes this import wrote. [any]
void removeOwned(const Cleanup::Owned& owned) noexcept
{
    try
    {
        // The digest spares a file that was replaced or edited since. A read error counts as no
        // match, and no exception may get out because the Cleanup destructor calls this.
        if (owned.file.existsAsFile() && sha(readFile(owned.file, maxWavBytes)) == owned.digest)
            owned.file.deleteFile();
    }
    catch (...)
    {
    }
}

// A symbolic link to an empty folder does not count, so the rollback removes real directories
// only.
bool emptyFolder(const juce::File& folder)
{
    return folder.isDirectory() && !folder.isSymbolicLink()
           && folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*") == 0;
}

const Item* findItem(const Bundle& bundle, const juce::String& path)
{
    for (const auto& item : bundle.items)
        if (item.path == path)
            return &item;
    return nullptr;
}

// Accepts just the layout Presets/User beside Wavetables under one common parent, names in any
// letter case. Both arguments must already be canonical, or a link could make folders in different
// places look like neighbours.
bool isLibrary(const juce::File& presetRoot, const juce::File& wavetableRoot)
{
    const auto presets = presetRoot.getParentDirectory();
    return presetRoot.getFileName().equalsIgnoreCase("User") && presets.getFileName().equalsIgnoreCase("Presets")
           && wavetableRoot.getFileName().equalsIgnoreCase("Wavetables")
           && presets.getParentDirectory() == wavetableRoot.getParentDirectory() && presets != presets.getParentDirectory();
}

// Writes one staged file; on an error the recorded digest follows the bytes
// that reached the disk when they are a leading part of the intended bytes,
// so the rollback still recognises (and removes) the partial file.
void stageFile(const juce::File& staged, const juce::MemoryBlock& data, Cleanup::Owned& record, int index)
{
    try
    {
        juce::FileOutputStream out(staged, stagingBufferBytes);
        if (!out.openedOk())
            throw Failure("Cannot write portable staging file.");
        const auto* bytes = static_cast<const char*>(data.getData());
        // Written in two halves with a flush between them, so the probe meets a file that is
        // really half there: 1001 bytes go out as 500 and then 501.
        const std::size_t half = data.getSize() / 2;
        if (!out.write(bytes, half))
            throw Failure("Cannot write portable staging file.");
        out.flush();
        probe("stage-write", index);
        if (!out.write(bytes + half, data.getSize() - half))
            throw Failure("Cannot write portable staging file.");
        out.flush();
        if (out.getStatus().failed())
            throw Failure("Portable staging write failed.");
    }
    catch (...)
    {
        try
        {
            // Unwinding has already closed the stream, so the size on disk is final. If 500 of
            // 1000 bytes arrived, the digest of those 500 replaces the planned one and removeOwned
            // will match the file; longer or different content keeps the planned digest and is
            // left alone.
            if (staged.existsAsFile() && staged.getSize() <= (juce::int64) data.getSize())
            {
                const auto onDisk = readFile(staged, maxWavBytes);
                if (onDisk.getSize() == 0 || std::memcmp(onDisk.getData(), data.getData(), onDisk.getSize()) == 0)
                    record.digest = sha(onDisk);
            }
        }
        catch (...)
        {
        }
        throw;
    }
    // Reads the staged file back, so a short or altered write stops the import while nothing has
    // been published yet.
    if (!equalFile(staged, data))
        throw Failure("Portable staging verification failed.");
}

juce::MemoryBlock utf8(const juce::String& s) { return juce::MemoryBlock(s.toRawUTF8(), s.getNumBytesAsUTF8()); }
} // namespace

// Undoes in reverse order of creation: published files unless committed, then staged files, then
// folders, children before parents. After a commit the staging folder is empty by this point and
// goes, while folders that hold installed files stay.
Cleanup::~Cleanup()
{
    if (!committed)
        for (auto it = published.rbegin(); it != published.rend(); ++it)
            removeOwned(*it);
    for (auto it = staged.rbegin(); it != staged.rend(); ++it)
        removeOwned(*it);
    for (auto it = createdDirectories.rbegin(); it != createdDirectories.rend(); ++it)
        if (emptyFolder(*it))
            ::rmdir(it->getFullPathName().toRawUTF8());
}

// Finds an existing entry whatever its letter case, so on a case-sensitive file system "pad.wav"
// still counts as taken when "Pad.wav" is wanted. With no match, or no folder yet, it returns the
// path as spelled and creates nothing.
juce::File caseFile(const juce::File& folder, const juce::String& name)
{
    if (folder.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
            if (entry.getFile().getFileName().equalsIgnoreCase(name))
                return entry.getFile();
    return folder.getChildFile(name);
}

// Parents are made and recorded first, which lets the Cleanup destructor remove them last. A
// folder that was already there is not recorded and so not removed.
void ensureDirectory(const juce::File& folder, Cleanup& cleanup)
{
    if (folder.isDirectory())
        return;
    if (folder.exists() || folder.isSymbolicLink())
        throw Failure("A file blocks a portable destination directory.");
    const auto parent = folder.getParentDirectory();
    if (parent != folder)
        ensureDirectory(parent, cleanup);
    // mkdir fails when the name has appeared in the meantime, so a recorded folder is one that
    // this call made.
    const int made = ::mkdir(folder.getFullPathName().toRawUTF8(), 0755);
    if (made != 0 || !folder.isDirectory())
        throw Failure("Cannot create portable destination directory.");
    cleanup.createdDirectories.push_back(folder);
}

// The size is compared first to save hashing files that cannot match. A missing file gives false,
// just like different content.
bool equalFile(const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (!file.existsAsFile() || file.getSize() != (juce::int64) bytes.getSize())
        return false;
    try
    {
        return sha(readFile(file, maxWavBytes)) == sha(bytes);
    }
    catch (const Failure&)
    {
        return false; // unreadable: treated as other content, never overwritten
    }
}

// link() refuses an existing destination in one step, so there is no separate existence test that
// could go stale. Both names then share one file until Cleanup or TemporaryArchive drops the
// staged one.
void publishNewFile(const juce::File& staged, const juce::File& destination)
{
    if (::link(staged.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) == 0)
        return;
    // Where the file system has no hard links, a rename that refuses an existing name.
    const int error = errno;
    // With these errors linking is not possible here, for instance across file systems (EXDEV),
    // and the rename is tried. EEXIST is not among them, so an occupied name fails at once.
    if (error != EPERM && error != EXDEV && error != ENOTSUP && error != EOPNOTSUPP && error != EMLINK && error != ENOSYS)
        throw Failure("Cannot publish a new package file without overwriting data: " + destination.getFileName());
    publishByRename(staged, destination);
}

// RENAME_NOREPLACE makes the kernel refuse an existing destination, where a plain rename would
// replace it silently. The staged name is gone afterwards, and removeOwned passes over a missing
// file.
void publishByRename(const juce::File& staged, const juce::File& destination)
{
    if (::renameat2(AT_FDCWD, staged.getFullPathName().toRawUTF8(), AT_FDCWD, destination.getFullPathName().toRawUTF8(),
                    RENAME_NOREPLACE) != 0)
        throw Failure("Cannot publish a new package file without overwriting data: " + destination.getFileName());
}

// The order carries the all-or-nothing rule: the pack is verified before any folder is made, all
// files are staged before the first is published, and the preset is last in the plan, so it does
// not appear before its wavetables. The rollback runs before the catch block builds the failed
// Result.
Result importBundle(const juce::File& pack, const juce::File& presetFolder, const juce::File& wavetableFolder,
                    const juce::String& bank)
{
    Result result;
    try
    {
        if (!safeName(bank))
            throw Failure("Choose a short bank name without path or reserved characters.");
        const auto presetRoot = canonical(presetFolder);
        const auto wavetableRoot = canonical(wavetableFolder);
        if (!isLibrary(presetRoot, wavetableRoot))
            throw Failure("Portable presets can be installed only into the Tembra3 User library, never Factory.");
        const auto libraryRoot = presetRoot.getParentDirectory().getParentDirectory();

        Lock lock(libraryRoot);
        Cleanup cleanup; // runs before the lock is released
        auto bundle = readBundle(pack);
        const auto ids = dependencies(*bundle.preset, false);

        const auto bankFolder = caseFile(presetRoot, bank);
        // The parent test catches a bank folder that is a link to elsewhere. It is repeated once
        // the folder exists, because this answer may be outdated by then.
        if (canonical(bankFolder).getParentDirectory() != presetRoot || (bankFolder.exists() && !bankFolder.isDirectory()))
            throw Failure("Unsafe portable bank destination.");
        ensureDirectory(presetRoot, cleanup);
        ensureDirectory(bankFolder, cleanup);
        const auto bankCanonical = canonical(bankFolder);
        if (bankCanonical.getParentDirectory() != presetRoot)
            throw Failure("Portable bank changed before file planning.");

        // Wavetables: reuse identical files, never take a name holding other content.
        std::vector<Planned> plan;
        // mapped leads from the id in the pack to the installed id; taken holds the lower-case WAV
        // names this import has claimed, whether reused or still to be written.
        std::map<juce::String, juce::String> mapped;
        std::set<juce::String> taken;
        for (const auto& id : ids)
        {
            if (!id.startsWith("user:") || mapped.count(id) != 0)
                continue;
            const auto fileName = id.substring(5);
            const auto* wav = findItem(bundle, "Wavetables/" + fileName);
            const auto* settings = wav == nullptr ? nullptr
                                                  : findItem(bundle, wav->path.upToLastOccurrenceOf(".", false, false) + ".tembra3wt");
            if (wav == nullptr || settings == nullptr)
                throw Failure("Missing verified wavetable.");
            // The tag comes from the content, so importing the same pack again reaches the same
            // name and reuses the file. The longest tagged name has 80 + 1 + 21 + 3 + 4 = 109
            // characters, below the 160 that safeName allows.
            const auto tag = sha(wav->data).substring(0, 12) + "-" + sha(settings->data).substring(0, 8);
            const auto base = fileName.upToLastOccurrenceOf(".", false, false).substring(0, maxBaseLength);

            juce::File wavFile, settingsFile;
            bool chosen = false, write = false, allReserved = true;
            // For "Pad.wav" the tries are "Pad.wav", then "Pad-" with the tag, then the same with
            // "-2" up to "-99". A try succeeds if both files equal the pack's or if neither
            // exists; an equal WAV with other settings is a conflict.
            for (int attempt = 0; attempt < maxWavetableAttempts && !chosen; ++attempt)
            {
                const auto name = attempt == 0   ? fileName
                                  : attempt == 1 ? base + "-" + tag + ".wav"
                                                 : base + "-" + tag + "-" + juce::String(attempt) + ".wav";
                wavFile = caseFile(wavetableRoot, name);
                // Built from the spelling found on disk, so the WAV and its settings keep the same
                // stem.
                settingsFile = caseFile(wavetableRoot, wavFile.getFileNameWithoutExtension() + ".tembra3wt");
                if (canonical(wavFile).getParentDirectory() != wavetableRoot
                    || canonical(settingsFile).getParentDirectory() != wavetableRoot)
                    throw Failure("An existing wavetable alias escapes the user directory.");
                // Claimed by another id of this import and perhaps not on disk yet, in which case
                // the checks below could not see it.
                if (taken.count(wavFile.getFileName().toLowerCase()) != 0)
                    continue;
                allReserved = false;
                if (equalFile(wavFile, wav->data) && equalFile(settingsFile, settings->data))
                    chosen = true;
                else if (!wavFile.exists() && !wavFile.isSymbolicLink() && !settingsFile.exists()
                         && !settingsFile.isSymbolicLink())
                    chosen = write = true;
                else if (attempt == maxWavetableAttempts - 1)
                    throw Failure("Too many conflicting wavetable filenames.");
            }
            if (!chosen)
                throw Failure(allReserved ? "Too many reserved wavetable filenames." : "Too many conflicting wavetable filenames.");
            taken.insert(wavFile.getFileName().toLowerCase());
            const auto newId = "user:" + wavFile.getFileName();
            mapped[id] = newId;
            // Also true when just the letter case differs, because caseFile returned the spelling
            // found on disk.
            if (newId != id)
                result.renamedAssets.add(id + " -> " + newId);
            if (write)
            {
                plan.push_back({ wavFile, wav->data, false });
                plan.push_back({ settingsFile, settings->data, false });
            }
        }

        // The preset, pointing at the installed wavetables, with a new identity.
        auto& document = *bundle.preset;
        auto* dependencyList = tembra::platform::childElement(document, "Dependencies");
        for (const char letter : { 'A', 'B', 'C', 'D' })
        {
            const juce::String oscillator = juce::String::charToString(letter);
            const auto attribute = "osc" + oscillator + "WavetableId";
            auto id = document.getStringAttribute(attribute);
            // Ids without the "user:" prefix are not in mapped and stay as they are.
            if (const auto found = mapped.find(id); found != mapped.end())
                id = found->second;
            document.setAttribute(attribute, id);
            for (auto* child : dependencyList->getChildIterator())
                if (child->getStringAttribute("oscillator") == oscillator)
                    child->setAttribute("id", id);
        }
        document.setAttribute("presetId", "user:" + juce::Uuid().toString().toLowerCase());
        document.setAttribute("modifiedUtc", juce::Time::getCurrentTime().toISO8601(true));
        if (auto* metadata = tembra::platform::childElement(document, "Metadata"))
            metadata->setAttribute("bank", bank);

        // Trimmed after the cut, since cutting at 120 characters may leave a space at the end.
        // What safeName still refuses, such as an empty name or "CON", becomes "Imported Preset".
        auto name = juce::File::createLegalFileName(document.getStringAttribute("name", "Imported Preset"))
                        .substring(0, maxPresetNameLength)
                        .trim();
        if (!safeName(name))
            name = "Imported Preset";
        auto presetFile = caseFile(bankFolder, name + ".tembra3preset");
        // With "Lead" taken the next names are "Lead 2", "Lead 3" and so on up to "Lead 1000". An
        // existing preset is not reused, even if its content is equal.
        for (int n = 2; presetFile.exists() || presetFile.isSymbolicLink(); ++n)
        {
            if (n > maxPresetNumber)
                throw Failure("Too many existing presets with this filename.");
            presetFile = caseFile(bankFolder, name + " " + juce::String(n) + ".tembra3preset");
        }
        if (canonical(presetFile).getParentDirectory() != bankCanonical)
            throw Failure("Unsafe preset destination.");
        plan.push_back({ presetFile, utf8(document.toString()), true });

        // The wavetable folder may be missing until here. The other folders exist already, unless
        // they vanished since, and are then made again.
        ensureDirectory(libraryRoot, cleanup);
        ensureDirectory(wavetableRoot, cleanup);
        ensureDirectory(presetRoot, cleanup);
        ensureDirectory(bankFolder, cleanup);

        // Lies inside the library so that publishing can normally link within one file system.
        // Mode 0700 keeps other users out, and mkdir fails if the name exists.
        const auto stage = libraryRoot.getChildFile(".portable-stage-" + juce::Uuid().toString().toLowerCase());
        if (::mkdir(stage.getFullPathName().toRawUTF8(), 0700) != 0)
            throw Failure("Cannot reserve a new private portable staging directory.");
        cleanup.createdDirectories.push_back(stage);

        std::vector<juce::File> stagedFiles;
        for (std::size_t i = 0; i < plan.size(); ++i)
        {
            const auto staged = stage.getChildFile(juce::String((int) i) + ".part");
            // Recorded before the first byte is written, so an interrupted write is covered too;
            // stageFile corrects the digest for a partial file.
            cleanup.staged.push_back({ staged, sha(plan[i].data) });
            if (staged.exists() || staged.isSymbolicLink())
                throw Failure("Package staging filename already exists.");
            stageFile(staged, plan[i].data, cleanup.staged.back(), (int) i);
            stagedFiles.push_back(staged);
        }

        for (std::size_t i = 0; i < plan.size(); ++i)
        {
            const auto& destination = plan[i].destination;
            // Resolved again, because a folder could have been swapped for a link since the
            // planning.
            const auto expectedParent = plan[i].preset ? bankCanonical : wavetableRoot;
            if (canonical(destination).getParentDirectory() != expectedParent)
                throw Failure("Destination changed during portable commit.");
            probe("publish", (int) i);
            publishNewFile(stagedFiles[i], destination);
            // Recorded only after success: an occupied destination belongs to someone else and
            // must not enter the rollback.
            cleanup.published.push_back({ destination, sha(plan[i].data) });
        }

        // Set after the last publish; until then a single failure takes back all files published
        // so far.
        cleanup.committed = true;
        result.success = true;
        result.message = "Imported into User / " + bank
                         + ". Current sound is unchanged; load the imported preset to audition.";
        if (!result.renamedAssets.isEmpty())
            result.message += " Conflicting custom assets were safely renamed.";
        result.presetFile = presetFile.getFullPathName();
        result.archiveBytes = pack.getSize();
        result.expandedBytes = bundle.totalBytes;
        // Counts reused wavetables as well as newly written ones.
        result.wavetableCount = (int) mapped.size();
    }
    catch (const std::exception& error)
    {
        result = Result {};
        result.message = juce::String::fromUTF8(error.what());
    }
    return result;
}
} // namespace tembra::portable
