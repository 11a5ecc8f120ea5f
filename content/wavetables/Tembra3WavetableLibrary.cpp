/*
 * Gathers built-in, factory and user wavetables and instruments into one sorted `entries` vector,
 * without building a bank. A new library first compares file stamps with those of the last kept
 * refresh; on a match it copies that index, otherwise it runs refresh(). refresh() lists factory
 * content, then the user folder, then banks registered through addBank, and after labelling and
 * sorting offers the result to the process-wide memo under its lock. The built-in bank stays at
 * index 0, and both the sort and removeBank rely on that.
 */
#include "content/wavetables/Tembra3WavetableLibrary.h"

#include "content/factory/CollectionAssetStore.h"
#include "content/factory/FactoryContentSources.h"
#include "content/wavetables/InstrumentFiles.h"
#include "content/wavetables/KeptWavetableIndex.h"
#include "services/platform/SafeJsonReader.h"
#include "services/platform/RegularFileInput.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <span>
#include <string>

#include <sys/stat.h>

namespace
{
using Entry = Tembra3WavetableLibrary::Entry;

constexpr std::int64_t maxManifestBytes = 16384;
// Matches the zoned-instrument value of Entry::sampleMode. Instruments also carry an
// instrumentSource, which loadBank tests before the mode.
constexpr int instrumentMode = 4;

// Pairs a full library ID with its label. The match is on the exact ID, so a shipped file that is
// renamed loses its label and shows its file stem.
struct Label
{
    const char* id;
    const char* label;
};

// Labels of shipped content whose file names are not the names users see.
constexpr Label labels[] = {
    { "factory:starter:v1:TB WT 01 - Velvet Prism.wav", "Velvet Prism" },
    { "factory:starter:v1:TB WT 02 - Copper Reed.wav", "Copper Reed" },
    { "factory:starter:v1:TB WT 03 - Glass Harmonics.wav", "Glass Harmonics" },
    { "factory:starter:v1:TB WT 04 - Pulse Garden.wav", "Pulse Garden" },
    { "factory:starter:v1:TB WT 05 - Hollow Bell.wav", "Hollow Bell" },
    { "factory:starter:v1:TB WT 06 - Saw Horizon.wav", "Saw Horizon" },
    { "factory:starter:v1:TB WT 07 - Folded Ember.wav", "Folded Ember" },
    { "factory:starter:v1:TB WT 08 - Vowel Lattice.wav", "Vowel Lattice" },
};

// The span owns nothing, so the asset array has to outlive the local `pack`.
std::span<const tembra::factoryCollection::Asset> collectionAssets()
{
    const auto pack = tembra::factoryCollection::embeddedAssetPack();
    return { pack.assets, static_cast<std::size_t>(pack.assetCount) };
}

// An empty result from instrumentGroupName falls back to the ungrouped name, so manifest and
// reference instruments follow one rule.
juce::String groupOrUngrouped(const juce::String& group)
{
    const auto canonical = tembra::instruments::instrumentGroupName(group);
    return canonical.isNotEmpty() ? canonical : juce::String(tembra::instruments::ungroupedName);
}

// A missing folder counts as an empty one. The listing is not recursive.
juce::Array<juce::File> sortedFiles(const juce::File& folder, const juce::String& pattern)
{
    if (!folder.isDirectory())
        return {};
    auto files = folder.findChildFiles(juce::File::findFiles, false, pattern, juce::File::FollowSymlinks::yes);
    // The pattern looks at names alone; this drops matches that isRegularFile rejects before their
    // sidecar or contents are read.
    files.removeIf([](const juce::File& file) { return !tembra::platform::isRegularFile(file); });
    // Directory listings have no guaranteed order. Sorting here keeps entries with equal names in
    // a repeatable order, because the later sort in refresh() is stable.
    files.sort();
    return files;
}

// The ID keeps the extension and the name drops it: "Pad.wav" with prefix "user:" becomes ID
// "user:Pad.wav" and name "Pad".
Entry wavEntry(const juce::String& prefix, const juce::File& wav, Tembra3WavetableLibrary::Kind kind)
{
    Entry e;
    e.id = prefix + wav.getFileName();
    e.name = wav.getFileNameWithoutExtension();
    e.kind = kind;
    e.file = wav;
    // Entry defaults to analysed with full confidence, which suits factory files. A user WAV
    // starts unanalysed, and an accepted sidecar then marks it analysed.
    if (kind == Tembra3WavetableLibrary::User)
    {
        e.analysed = false;
        e.confidence = 0.0f;
    }
    // The result can be ignored: a missing or rejected sidecar leaves the values set above in
    // place.
    Tembra3WavetableLibrary::readMetadata(wav, e);
    return e;
}

// `file` is what the library lists and `sfz` is what gets played. They are the same for factory
// instruments; for user instruments `file` is the reference file that points to the SFZ.
Entry instrumentEntry(const juce::String& id, const juce::String& name, const juce::File& file, const juce::File& sfz,
                      const juce::String& group, Tembra3WavetableLibrary::Kind kind)
{
    Entry e;
    e.id = id;
    e.name = name;
    e.kind = kind;
    e.file = file;
    e.instrumentSource = sfz;
    e.group = group;
    e.sampleMode = instrumentMode;
    return e;
}

// The index of the process's last full refresh, for the next library built
// while none of the folders and files it came from changed. A folder's
// modification time moves when a child is added, removed or renamed; a
// file's change time, size or inode when it is written or replaced. A stamp
// younger than the clock's coarse tick could hide a change within that tick,
// so such an index is not kept.
struct PathStampWt
{
    std::string path;
    // A path that cannot be read by stat keeps false and zeros. Two such stamps are equal, and the
    // file appearing later breaks the match.
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNs = 0, changedNs = 0;

    // The path takes part in the comparison, so stamps of different files differ even when both
    // are missing.
    bool operator==(const PathStampWt&) const = default;
};

// A stat time (seconds and nanoseconds) in nanoseconds.
template <typename StatTime>
std::int64_t nanosecondsOf(const StatTime& t)
{
    // Widening before the multiplication keeps a 32-bit seconds type from overflowing. 2 s and 5
    // ns give 2000000005.
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// stat follows symbolic links, so a link is stamped by its target, and retargeting it shows up as
// another inode or device.
PathStampWt stampOfPath(const juce::File& file)
{
    PathStampWt stamp;
    stamp.path = file.getFullPathName().toStdString();
    struct stat info {};
    if (stamp.path.empty() || ::stat(stamp.path.c_str(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedNs = nanosecondsOf(info.st_mtim);
    stamp.changedNs = nanosecondsOf(info.st_ctim);
    return stamp;
}

// One process-wide slot holding the last index that qualified. The lock guards the other members,
// which several libraries may reach from different threads.
struct LibraryIndexMemo
{
    std::mutex lock;
    // The stamps, entries, store and starter folder may be used only while this is true; clearing
    // it is enough to discard them.
    bool kept = false;
    std::vector<PathStampWt> stamps;
    std::vector<Entry> entries;
    std::shared_ptr<tembra::factoryCollection::ImmutableAssetStore> store;
    // Kept so that a later constructor can stamp the starter folder without calling
    // ensureStarterLibrary.
    juce::File starter;
    // Counts the libraries that were filled from the memo instead of by a refresh.
    int takes = 0;
};

LibraryIndexMemo& libraryIndexMemo()
{
    // A function-local static is created once on first use, even when two threads arrive together.
    static LibraryIndexMemo memo;
    return memo;
}

constexpr std::int64_t racyStampNs = 100000000; // well above a file system's time tick
constexpr auto followLinks = juce::File::FollowSymlinks::yes;

juce::Array<juce::File> subfolders(const juce::File& folder)
{
    return folder.findChildFiles(juce::File::findDirectories, false, "*", followLinks);
}

// Every folder a refresh lists or creates and every file it reads, as they
// are now. `starter` and `banks` as the refresh found them.
std::vector<PathStampWt> libraryIndexStamps(const juce::File& userFolder, const juce::File& instrumentFolder,
                                            const juce::File& starter, const juce::File& banks,
                                            const std::vector<Entry>& entries)
{
    // The stamp vectors are compared element by element, so the paths must be built in the same
    // order each time. A folder listing that comes back in another order costs an extra refresh,
    // not a stale index. A folder or file that refresh() newly depends on has to be added here, or
    // changes to it go unnoticed.
    const auto root = userFolder.getParentDirectory();
    std::vector<juce::File> paths { root,
                                    userFolder,
                                    tembra::instruments::instrumentsFolder(userFolder),
                                    root.getChildFile("RUD Irurud"),
                                    root.getChildFile("BundledSoundbanks"),
                                    root.getChildFile("Presets").getChildFile("User"),
                                    instrumentFolder,
                                    instrumentFolder.getChildFile("manifest.json"),
                                    instrumentFolder.getSiblingFile("Factory Banks"),
                                    starter.getParentDirectory(),
                                    starter,
                                    starter.getChildFile("manifest.json"),
                                    starter.getChildFile("Wavetables") };
    // If a banks folder turns up later, these three paths make the vector longer and the
    // comparison fails, which forces a refresh.
    if (banks != juce::File())
        for (const char* name : { "manifest.json", "Wavetables", "Instruments" })
            paths.push_back(banks.getChildFile(name));
    const auto soundbanks = instrumentFolder.getSiblingFile("Soundbanks");
    paths.push_back(soundbanks);
    // Rewriting a bank.json in place does not move its folder's modification time, so each one is
    // stamped by itself.
    if (instrumentFolder != juce::File() && soundbanks.isDirectory())
        for (const auto& folder : subfolders(soundbanks))
            paths.push_back(folder.getChildFile("bank.json"));
    // A factory instrument's folder, listed or not: its SFZ may appear later.
    if (instrumentFolder != juce::File() && instrumentFolder.isDirectory())
        for (const auto& folder : subfolders(instrumentFolder))
            paths.push_back(folder);
    // Files directly inside these two folders are stamped one by one, since an in-place edit
    // leaves the folder's own time alone.
    for (const auto& folder : { root.getChildFile("RUD Irurud"), root.getChildFile("BundledSoundbanks") })
        if (folder.isDirectory())
            for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*", followLinks))
                paths.push_back(file);
    for (const auto& e : entries)
    {
        // The built-in bank and collection tables have no file and add no path.
        if (e.file != juce::File())
        {
            paths.push_back(e.file);
            paths.push_back(e.file.getParentDirectory());
            // The sidecar path is added even when no sidecar exists, so creating one later
            // invalidates the index.
            if (e.file.hasFileExtension(".wav"))
                paths.push_back(Tembra3WavetableLibrary::metadataFileFor(e.file));
        }
        // Applies to user instruments, whose SFZ lies apart from the reference file. For factory
        // instruments the SFZ was already added as `file`.
        if (e.instrumentSource != juce::File() && e.instrumentSource != e.file)
            paths.push_back(e.instrumentSource);
    }
    std::vector<PathStampWt> stamps;
    stamps.reserve(paths.size());
    for (const auto& p : paths)
        stamps.push_back(stampOfPath(p));
    return stamps;
}

// Requires each stamp to be older than 0.1 s. With the clock at 10.00 s the limit is 9.90 s, so a
// file changed at 9.95 s blocks keeping the index, as does a time in the future. Missing paths
// have zero times and pass.
bool stampsSettled(const std::vector<PathStampWt>& stamps)
{
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    const auto limit = static_cast<std::int64_t>(now.count()) - racyStampNs;
    return std::all_of(stamps.begin(), stamps.end(),
                       [limit](const PathStampWt& s) { return std::max(s.modifiedNs, s.changedNs) < limit; });
}
} // namespace

namespace tembra::content
{
int keptWavetableIndexTakes() noexcept
{
    // The counter is read under the lock because a constructor on another thread may be raising
    // it.
    auto& memo = libraryIndexMemo();
    const std::lock_guard<std::mutex> hold(memo.lock);
    return memo.takes;
}

juce::String wavetableDisplayName(const juce::String& id, const juce::String& fallback)
{
    for (const auto& row : labels)
        if (id == juce::String(row.id))
            return row.label;
    return fallback;
}

juce::String legacyCollectionFileName(const char* displayName)
{
    return juce::String(displayName).replaceCharacter(' ', '-') + ".wav";
}

// A missing, oversized or non-array manifest yields an empty list, while a bad item is skipped and
// the rest still load. Results keep the manifest's order; refresh() sorts them later.
std::vector<Entry> factoryInstrumentEntries(const juce::File& folder)
{
    std::vector<Entry> result;
    const auto manifestFile = folder.getChildFile("manifest.json");
    if (!manifestFile.existsAsFile() || manifestFile.getSize() > maxManifestBytes)
        return result;
    tembra::platform::JsonReadLimits limits;
    limits.maxBytes = static_cast<std::size_t>(maxManifestBytes);
    const auto manifest = tembra::platform::readJsonFile(manifestFile, limits);
    const auto* items = manifest.getArray();
    if (items == nullptr)
        return result;
    juce::StringArray taken;
    for (const auto& item : *items)
    {
        // An object without "name" gives an empty string, which the next check rejects.
        const juce::String name = item.isString() ? item.toString() : item.getProperty("name", {}).toString();
        // The name becomes a folder and a file name, so "." and ".." and names that
        // createLegalFileName would alter are refused. Duplicates are compared ignoring case:
        // after "Piano", "piano" is skipped.
        if (name.isEmpty() || name == "." || name == ".." || juce::File::createLegalFileName(name) != name
            || taken.contains(name, true))
            continue;
        // The SFZ must carry its folder's name: "Grand" is looked up as Grand/Grand.sfz.
        const auto sfz = folder.getChildFile(name).getChildFile(name + ".sfz");
        if (!sfz.existsAsFile())
            continue;
        const juce::String group = item.isObject() ? item.getProperty("group", {}).toString() : juce::String();
        result.push_back(instrumentEntry("factory:instrument:v1:" + name + instruments::referenceExtension, name, sfz,
                                         sfz, groupOrUngrouped(group), Tembra3WavetableLibrary::Factory));
        // Recorded only once accepted, so an item whose SFZ is missing does not block a later item
        // of the same name in other letter case.
        taken.add(name);
    }
    return result;
}
} // namespace tembra::content

Tembra3WavetableLibrary::Tembra3WavetableLibrary()
{
    // A further instance takes the index of the last refresh while nothing
    // it came from changed: the refresh checks the starter cache, reads
    // every sidecar and manifest and lists the folders again.
    auto& memo = libraryIndexMemo();
    {
        // The inner scope releases the lock before refresh() is called. refresh() takes the same
        // non-recursive mutex and would deadlock if it were still held.
        const std::lock_guard<std::mutex> hold(memo.lock);
        if (memo.kept)
        {
            const auto userFolder = userDirectory();
            const auto instrumentFolder = tembra::content::factoryInstrumentFolder();
            const auto banks = tembra::content::installedFactoryBanks(instrumentFolder);
            // The stamps are rebuilt from the memo's own entries and starter folder, so an
            // unchanged disk gives the same list of paths.
            if (libraryIndexStamps(userFolder, instrumentFolder, memo.starter, banks, memo.entries) == memo.stamps)
            {
                entries = memo.entries;
                assetStore = memo.store;
                ++memo.takes;
                // Counted like a refresh, so a new library reports 1 whichever way it was filled.
                ++refreshCount;
                return;
            }
            memo.kept = false;
        }
    }
    refresh();
}

// Starts from an empty index, so a layout that loadWavetable stored in `entries` is lost unless a
// sidecar holds it. The order of the steps matters: the built-in bank goes first, and changes to
// folders come before the listings that should see them.
void Tembra3WavetableLibrary::refresh()
{
    namespace fc = tembra::content;
    entries.clear();
    const auto userFolder = userDirectory();
    const auto applicationFolder = userFolder.getParentDirectory();
    const auto instrumentFolder = fc::factoryInstrumentFolder();
    juce::File starterFolder, banksFolder;

    // Runs before the listings and the pack index below, so they see whatever the seeding changed.
    if (instrumentFolder.isDirectory())
        fc::seedBundledSoundbanks(instrumentFolder.getSiblingFile("Soundbanks"), applicationFolder);

    Entry core;
    core.id = factoryCoreId;
    core.name = "Factory Core";
    core.frames = 4;
    core.sourceFrames = 4;
    entries.push_back(core);

    juce::String storeError;
    // A null store leaves the collection tables out, skips the archiving step and keeps this index
    // out of the memo.
    assetStore = tembra::factoryCollection::sharedAssetStore(storeError);
    if (assetStore != nullptr)
        for (const auto& asset : collectionAssets())
        {
            // Only the description is copied here. With no `file` set, the bank is reached through
            // the ID prefix, which loadBank passes to the asset store.
            Entry e;
            e.id = asset.id;
            e.name = asset.name;
            e.frameSize = asset.frameSize;
            e.frames = asset.frames;
            e.sourceFrames = asset.frames;
            e.sampleRate = asset.sampleRate;
            e.confidence = asset.confidence;
            e.sampledAudio = asset.sampledAudio;
            entries.push_back(e);
        }

    // The assignment inside the condition also keeps the folder for the stamps taken at the end.
    if (const auto starter = starterFolder = fc::ensureStarterLibrary(applicationFolder); starter.isDirectory())
        for (const auto& wav : fc::listedFactoryFiles(starter, "Wavetables", "*.wav", false))
            entries.push_back(wavEntry("factory:starter:v1:", wav, Factory));

    if (const auto banks = banksFolder = fc::installedFactoryBanks(instrumentFolder); banks.isDirectory())
    {
        for (const auto& wav : fc::listedFactoryFiles(banks, "Wavetables", "*.wav", false))
            entries.push_back(wavEntry("factory:banks:v1:", wav, Factory));
        for (const auto& sfz : fc::listedFactoryFiles(banks, "Instruments", "*.sfz", false))
            entries.push_back(instrumentEntry("factory:banks:v1:" + sfz.getFileNameWithoutExtension()
                                                  + tembra::instruments::referenceExtension,
                                              sfz.getFileNameWithoutExtension(), sfz, sfz, "Factory Banks", Factory));
    }

    if (instrumentFolder.isDirectory())
        for (auto& e : tembra::content::factoryInstrumentEntries(instrumentFolder))
            entries.push_back(std::move(e));

    if (!userFolder.isDirectory())
        userFolder.createDirectory();

    // Comes before the user folder is listed, so the listing reflects the result. findEntry maps
    // the old file IDs to the collection entries.
    if (assetStore != nullptr)
        fc::archiveLegacyCollectionTables(userFolder, tembra::factoryCollection::embeddedAssetPack());

    for (const auto& wav : sortedFiles(userFolder, "*.wav"))
        entries.push_back(wavEntry("user:", wav, User));

    for (const auto& file : sortedFiles(tembra::instruments::instrumentsFolder(userFolder),
                                        juce::String("*") + tembra::instruments::referenceExtension))
    {
        // An unreadable reference is left out and the others still load. Whether the SFZ it names
        // exists is not checked here.
        const auto reference = tembra::instruments::readInstrumentReference(file);
        if (reference == nullptr)
            continue;
        entries.push_back(instrumentEntry("user:" + file.getFileName(), file.getFileNameWithoutExtension(), file,
                                          juce::File(reference->getStringAttribute("source")),
                                          groupOrUngrouped(reference->getStringAttribute("group")), User));
    }

    for (const auto& a : added)
        entries.push_back(a.entry);

    const fc::PresetPackIndex packs(applicationFolder);
    // Labels are applied before sorting, so the order follows the names users see and not the file
    // names.
    for (auto& e : entries)
    {
        e.name = tembra::content::wavetableDisplayName(e.id, e.name);
        if (e.kind == User && e.file != juce::File())
            e.bank = packs.bankFor(e.file);
    }

    // Skips index 0 to keep the built-in bank first. Natural order puts "Pad 2" before "Pad 10",
    // and equal names stay in the order they were gathered, factory before user.
    std::stable_sort(entries.begin() + 1, entries.end(),
                     [](const Entry& a, const Entry& b) { return a.name.compareNatural(b.name, false) < 0; });
    ++refreshCount;

    // Kept for the next library when every part was found and nothing of
    // this library's own is listed.
    auto& memo = libraryIndexMemo();
    const std::lock_guard<std::mutex> hold(memo.lock);
    // Cleared first, so a refresh that does not qualify leaves no older index behind.
    memo.kept = false;
    if (added.empty() && assetStore != nullptr && starterFolder.isDirectory())
    {
        auto stamps = libraryIndexStamps(userFolder, instrumentFolder, starterFolder, banksFolder, entries);
        if (stampsSettled(stamps))
        {
            memo.stamps = std::move(stamps);
            memo.entries = entries;
            memo.store = assetStore;
            memo.starter = starterFolder;
            memo.kept = true;
        }
    }
}

// An exact ID wins, so a user file still present under a legacy name is found before the
// collection asset. Otherwise "user:Warm-Saw.wav" would lead to the asset named "Warm Saw". The
// pointer goes into `entries`, so addBank and removeBank can invalidate it too.
const Tembra3WavetableLibrary::Entry* Tembra3WavetableLibrary::findEntry(juce::StringRef id) const
{
    for (const auto& e : entries)
        if (e.id == id)
            return &e;
    if (assetStore != nullptr && juce::String(id).startsWith("user:"))
        for (const auto& asset : collectionAssets())
            if ("user:" + tembra::content::legacyCollectionFileName(asset.name) == juce::String(id))
            {
                for (const auto& e : entries)
                    if (e.id == asset.id)
                        return &e;
                return nullptr;
            }
    return nullptr;
}

// Removing first makes a second call with the same ID a replacement. `added` holds the bank
// strongly, while the cache does not. The entry goes to the end of the index and is sorted in at
// the next refresh().
bool Tembra3WavetableLibrary::addBank(const Entry& entry, std::shared_ptr<const tembra::WavetableBank> bank)
{
    if (entry.id.isEmpty() || entry.id == factoryCoreId || bank == nullptr)
        return false;
    removeBank(entry.id);
    added.push_back({ entry, bank });
    entries.push_back(entry);
    cacheBank(entry.id, bank);
    return true;
}

void Tembra3WavetableLibrary::removeBank(juce::StringRef id)
{
    // The caller's text may belong to an entry erased below, so the key is copied first.
    const juce::String key(id);
    added.erase(std::remove_if(added.begin(), added.end(), [&](const AddedBank& a) { return a.entry.id == key; }),
                added.end());
    // Starting at the second element protects the built-in entry and relies on the index never
    // being empty. An entry that came from disk is dropped as well, until the next refresh() lists
    // it again.
    entries.erase(std::remove_if(entries.begin() + 1, entries.end(), [&](const Entry& e) { return e.id == key; }),
                  entries.end());
    // Without this a bank that is still playing would be handed out again under the removed ID.
    forgetCachedBank(key);
}
