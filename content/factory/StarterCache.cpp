// The starter cache: the embedded starter archive unpacked once below the
// library root, in a folder named after the archive's digest, verified against
// the archive's manifest on every refresh and rebuilt when anything differs.
// A damaged copy is moved aside, never edited in place.
#include "content/factory/FactoryContentSources.h"

#include "content/factory/FactoryFileRules.h"
#include "content/resources/Tembra3StarterData.h"
#include "services/platform/ImagePages.h"
#include "services/platform/InterProcessFileLock.h"
#include "services/platform/SafeJsonReader.h"
#include "services/platform/RegularFileInput.h"
#include "services/platform/ZipEntryNames.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace tembra::content
{
namespace
{
// An entry of 4194303 bytes passes and one of 4194304 is refused, in readManifest and unpack
// alike. The bound also keeps the later casts of entry sizes to int lossless.
constexpr std::int64_t maxEntryBytes = 4194304; // exclusive
// Once the memo holds this many folders, verify empties it before adding another. That costs no
// correctness: a forgotten folder is simply hashed again at its next check.
constexpr int memoFolders = 64;

// How a listed file looked when its hash matched the manifest. While path, size and time still
// agree, verify accepts the file without hashing it again.
struct Stamp
{
    juce::String path;
    std::int64_t size = 0;
    juce::Time modified;
};

// Guards the memo and the kept manifest between threads of this process. Where both locks are
// needed, run takes the interprocess lock first and this one inside it; keep that order.
juce::CriticalSection cacheLock;
// Keyed by the folder's full path. The stamps cover the files the manifest lists, not
// manifest.json itself, which verify compares byte for byte on each call.
std::map<juce::String, std::vector<Stamp>> verifiedFiles; // guarded by cacheLock

struct Manifest
{
    // Held exactly as stored, because verify compares them with the folder's own manifest.json.
    juce::MemoryBlock bytes;
    // An object that maps each relative path to the SHA-256 text expected from files::fileSha256.
    juce::var files;
};

// The manifest bytes of an archive that never changes in the process, read
// from it once it passed its checks (guarded by cacheLock).
struct KeptManifest
{
    std::vector<char> bytes;
    // Counts manifest.json too. Zero means that nothing has been kept yet, which is how run tells
    // a first call from later ones.
    int archiveEntries = 0;
};

// One call of ensureEmbeddedLibrary: its archive, manifest and messages.
class CacheBuild
{
public:
    // The first 24 characters of the digest name the folder, so an archive with another digest
    // gets a folder of its own beside this one.
    CacheBuild(const juce::File& libraryRoot, const juce::String& archiveSha256)
        : parent(libraryRoot.getChildFile("FactoryContent"))
        , cache(parent.getChildFile(archiveSha256.substring(0, 24)))
        , digest(archiveSha256)
    {
        const auto* value = std::getenv("TEMBRA3_FACTORY_CACHE_DIAGNOSTICS");
        diagnostics = value != nullptr && std::string(value) == "1";
    }

    // Returns the empty File that callers take as failure. The message is printed when diagnostics
    // are on and is otherwise dropped.
    juce::File fail(const juce::String& message) const
    {
        if (diagnostics)
            std::fprintf(stderr, "Factory cache %s: %s\n", digest.substring(0, 12).toRawUTF8(), message.toRawUTF8());
        return {};
    }

    juce::File run(const void* archive, std::size_t archiveSize, KeptManifest* kept);

private:
    bool readManifest(juce::ZipFile& zip, juce::String& error);
    bool parseManifest(int archiveEntries, juce::String& error);
    bool verify(const juce::File& folder);
    bool unpack(juce::ZipFile& zip, const juce::File& staging);
    juce::File publish(const juce::File& staging);
    // True for direct children of the parent, not for anything deeper. Renames and recursive
    // deletes are allowed on nothing else.
    bool insideParent(const juce::File& folder) const
    {
        return folder.isAChildOf(parent) && folder.getParentDirectory() == parent;
    }
    // Deletes a staging folder that did not become the cache. Its memo entry goes as well, since
    // verify may have recorded stamps before publish failed.
    void removeStaging(const juce::File& staging) const
    {
        if (insideParent(staging) && !staging.isSymbolicLink())
            staging.deleteRecursively();
        const juce::ScopedLock hold(cacheLock);
        verifiedFiles.erase(staging.getFullPathName());
    }
    juce::String uniqueName(const juce::String& prefix) const
    {
        return prefix + juce::Uuid().toString().substring(0, 16);
    }

    juce::File parent, cache;
    juce::String digest;
    bool diagnostics = false;
    Manifest manifest;
    // The reason noted by verify or unpack. When it is empty, run falls back to a general text.
    juce::String lastMessage;
};

bool CacheBuild::readManifest(juce::ZipFile& zip, juce::String& error)
{
    const int index = zip.getIndexOfFileName("manifest.json", false);
    const auto* entry = index >= 0 ? zip.getEntry(index) : nullptr;
    if (entry == nullptr || entry->filename != "manifest.json")
    {
        error = "Manifest entry missing";
        return false;
    }
    std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(index));
    // The size is bounded before the buffer is allocated from it, so a false size in the archive's
    // directory cannot ask for a huge block.
    if (in == nullptr || entry->uncompressedSize <= 0 || entry->uncompressedSize >= maxEntryBytes)
    {
        error = "Manifest stream unavailable";
        return false;
    }
    const auto size = static_cast<std::size_t>(entry->uncompressedSize);
    manifest.bytes.setSize(size);
    if (in->read(manifest.bytes.getData(), static_cast<int>(size)) != static_cast<int>(size))
    {
        error = "Manifest stream unavailable";
        return false;
    }
    return parseManifest(zip.getNumEntries(), error);
}

// Checks manifest.bytes, whether they came from the archive or from the kept copy. The manifest
// does not list itself, so an archive of 11 entries must list exactly 10 files.
bool CacheBuild::parseManifest(int archiveEntries, juce::String& error)
{
    platform::JsonReadLimits limits;
    limits.maxBytes = static_cast<std::size_t>(maxEntryBytes);
    const auto json = platform::parseJsonBytes(manifest.bytes.getData(), manifest.bytes.getSize(), limits);
    manifest.files = json.getProperty("files", {});
    auto* files = manifest.files.getDynamicObject();
    if (!json.isObject() || !json.getProperty("schema", {}).isInt() || static_cast<int>(json["schema"]) != 1
        || files == nullptr || files->getProperties().size() != archiveEntries - 1)
    {
        error = "Manifest schema or entry count mismatch";
        return false;
    }
    return true;
}

// Three stages, cheapest first: the folder's manifest must equal ours, then remembered stamps may
// settle the matter, and otherwise every listed file is hashed. Files in the folder that the
// manifest does not list are not looked for.
bool CacheBuild::verify(const juce::File& folder)
{
    juce::MemoryBlock cached;
    const auto cachedManifest = folder.getChildFile("manifest.json");
    // The size is compared first, so a manifest of another length is refused without being read.
    // This stage sets no lastMessage; run supplies one for the staging folder.
    if (!folder.isDirectory() || cachedManifest.isSymbolicLink()
        || cachedManifest.getSize() != static_cast<std::int64_t>(manifest.bytes.getSize())
        || platform::readRegularFile(cachedManifest, manifest.bytes.getSize(), cached) != platform::FileOpenError::none
        || cached != manifest.bytes)
        return false;

    const auto key = folder.getFullPathName();
    // Held through the hashing below, so a second thread waits here and can then use the stamps
    // the first one recorded.
    const juce::ScopedLock hold(cacheLock);
    if (const auto found = verifiedFiles.find(key); found != verifiedFiles.end())
    {
        bool same = true;
        for (const auto& stamp : found->second)
        {
            const auto file = folder.getChildFile(stamp.path);
            same = same && files::safeInside(folder, stamp.path) && file.existsAsFile() && file.getSize() == stamp.size
                && file.getLastModificationTime() == stamp.modified;
        }
        if (same)
            return true;
        // A stamp mismatch alone does not condemn the folder. A file with a new time but the same
        // contents passes the hashing below and gets a new stamp.
        verifiedFiles.erase(found);
    }

    // Collected locally and stored after the last file has passed, so a folder that fails halfway
    // leaves no memo entry.
    std::vector<Stamp> stamps;
    for (const auto& property : manifest.files.getDynamicObject()->getProperties())
    {
        const auto path = property.name.toString();
        if (!files::safeInside(folder, path))
        {
            lastMessage = "Unsafe manifest path: " + path;
            return false;
        }
        const auto file = folder.getChildFile(path);
        if (!file.existsAsFile() || files::fileSha256(file) != property.value.toString())
        {
            lastMessage = "Missing or changed file: " + path;
            return false;
        }
        stamps.push_back({ path, file.getSize(), file.getLastModificationTime() });
    }
    if (static_cast<int>(verifiedFiles.size()) >= memoFolders)
        verifiedFiles.clear();
    verifiedFiles[key] = std::move(stamps);
    return true;
}

// Writes the archive's entries, manifest.json included, below staging. An entry may be refused
// after earlier ones were written; the caller then removes the whole folder.
bool CacheBuild::unpack(juce::ZipFile& zip, const juce::File& staging)
{
    const auto* listed = manifest.files.getDynamicObject();
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry(i);
        if (entry == nullptr)
        {
            lastMessage = "Invalid archive entry: null";
            return false;
        }
        const auto path = entry->filename;
        // A link entry would be unpacked as a link that leads anywhere.
        const bool safe = !entry->isSymbolicLink && files::safeInside(staging, path);
        // manifest.json is named separately because it is not in its own list. The empty path is
        // stopped before it is used as a property name.
        const bool isListed = path == "manifest.json" || (path.isNotEmpty() && listed->hasProperty(path));
        const bool sized = entry->uncompressedSize >= 1 && entry->uncompressedSize < maxEntryBytes;
        if (!safe || !isListed || !sized)
        {
            lastMessage = "Invalid archive entry: " + path + " safe=" + (safe ? "1" : "0")
                + " listed=" + (isListed ? "1" : "0") + " bytes=" + juce::String(entry->uncompressedSize);
            return false;
        }
        const auto target = staging.getChildFile(path);
        std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(i));
        juce::MemoryBlock bytes(static_cast<std::size_t>(entry->uncompressedSize));
        const auto size = static_cast<int>(entry->uncompressedSize);
        if (in == nullptr || in->read(bytes.getData(), size) != size)
        {
            lastMessage = "Cannot unpack archive entry: " + path;
            return false;
        }
        // Creating the parent here lets entries come in any order, with no directory entries
        // needed.
        if (!target.getParentDirectory().createDirectory() || !target.replaceWithData(bytes.getData(), bytes.getSize()))
        {
            lastMessage = "Cannot write archive entry: " + path;
            return false;
        }
    }
    return true;
}

// Swaps the verified staging folder into place by renaming, so a half-written folder never carries
// the cache's name. If the second rename fails, the cache name stays free and a later run builds
// it again.
juce::File CacheBuild::publish(const juce::File& staging)
{
    if (cache.exists())
    {
        const auto damaged = parent.getNonexistentChildFile(uniqueName("damaged-"), "", false);
        if (!insideParent(cache) || !insideParent(damaged) || cache.isSymbolicLink()
            || !files::renameFile(cache, damaged))
            return {};
        const juce::ScopedLock hold(cacheLock);
        // verify returns before touching the memo when the manifest differs, so old stamps may
        // still be here. They must go, because the insert below does not replace an existing key.
        verifiedFiles.erase(cache.getFullPathName());
    }
    if (!files::renameFile(staging, cache))
        return {};
    // A rename keeps sizes and times: the staged stamps now stand for the cache.
    const juce::ScopedLock hold(cacheLock);
    // The node may be gone if another thread emptied the memo in between. Then nothing moves and
    // the next check hashes the files.
    if (auto staged = verifiedFiles.extract(staging.getFullPathName()); !staged.empty())
    {
        staged.key() = cache.getFullPathName();
        verifiedFiles.insert(std::move(staged));
    }
    return cache;
}

// Tries the kept manifest first, then the archive's own, and rebuilds when the cache passes
// neither check. The caller's archive memory must stay valid throughout, since the streams read it
// in place.
juce::File CacheBuild::run(const void* archive, std::size_t archiveSize, KeptManifest* kept)
{
    // Held until the function returns, so check, rebuild and renames below one library root are
    // not interleaved with those of another process.
    platform::ScopedInterProcessFileLock lock(
        files::rootLockName("Tembra3Starter-", parent.getParentDirectory()), files::lockTimeoutMs);
    if (!lock.isHeld())
        return fail("Cache lock unavailable");

    // With the manifest kept from these very bytes, an intact cache needs
    // neither the archive's directory nor its manifest decompressed again.
    int keptEntries = 0;
    if (kept != nullptr)
    {
        const juce::ScopedLock hold(cacheLock);
        keptEntries = kept->archiveEntries;
        // Copied under the lock, so parsing and verifying work on bytes that belong to this call.
        if (keptEntries > 0)
            manifest.bytes.replaceAll(kept->bytes.data(), kept->bytes.size());
    }
    juce::String error;
    bool cacheChecked = false;
    if (keptEntries > 0 && parseManifest(keptEntries, error))
    {
        if (verify(cache))
            return cache;
        // Remembers that the cache has failed already, which spares a second round of hashing
        // after the archive is opened.
        cacheChecked = true;
    }

    juce::MemoryInputStream names(archive, archiveSize, false);
    if (!platform::zipEntryNamesAreUtf8(names))
        return fail("Archive entry name is not UTF-8");
    juce::ZipFile zip(new juce::MemoryInputStream(archive, archiveSize, false), true);
    error = {};
    if (!readManifest(zip, error))
        return fail(error);
    // Reached after readManifest has accepted the bytes, so a manifest that failed its checks is
    // not kept.
    if (kept != nullptr && keptEntries == 0)
    {
        const auto* bytes = static_cast<const char*>(manifest.bytes.getData());
        const juce::ScopedLock hold(cacheLock);
        kept->bytes.assign(bytes, bytes + manifest.bytes.getSize());
        kept->archiveEntries = zip.getNumEntries();
    }

    if (!cacheChecked && verify(cache))
        return cache;

    if (!parent.createDirectory() || parent.isSymbolicLink())
        return fail("Unsafe cache parent");

    // A sibling of the cache folder, which lets publish rename it instead of copying.
    const auto staging = parent.getNonexistentChildFile(uniqueName("staging-"), "", false);
    if (!insideParent(staging) || !staging.createDirectory())
        return fail("Cannot create staging directory");

    const auto failAfterStaging = [&]
    {
        removeStaging(staging);
        return fail(lastMessage.isNotEmpty() ? lastMessage : juce::String("Cache publication failed"));
    };
    if (!unpack(zip, staging))
        return failAfterStaging();
    // Reads back from disk what unpack wrote, so the cache name goes to files whose hashes match.
    // It also records the stamps that publish hands on.
    if (!verify(staging))
    {
        if (lastMessage.isEmpty())
            lastMessage = "Missing or changed file: manifest.json";
        return failAfterStaging();
    }
    if (const auto published = publish(staging); published != juce::File())
        return published;
    return failAfterStaging();
}
} // namespace

// The digest picks the folder, so it must belong to this archive. No manifest is kept between
// calls, because each call may bring another archive.
juce::File ensureEmbeddedLibrary(
    const juce::File& libraryRoot, const void* archive, std::size_t archiveSize, const juce::String& archiveSha256)
{
    return CacheBuild(libraryRoot, archiveSha256).run(archive, archiveSize, nullptr);
}

// Returns an empty File when the resource is missing or the cache cannot be built.
juce::File ensureStarterLibrary(const juce::File& libraryRoot)
{
    int size = 0;
    const char* data = Tembra3StarterData::getNamedResource("Tembra3Starter_zip", size);
    if (data == nullptr || size <= 0)
        return {};
    // The build takes the digest from the file it embeds (NamedResources.cmake).
    static const juce::String digest(TEMBRA_STARTER_ARCHIVE_SHA256);
    // The embedded archive is the same for the whole process: its manifest
    // is read once (guarded by cacheLock).
    static KeptManifest keptManifest;
    auto folder = CacheBuild(libraryRoot, digest).run(data, static_cast<std::size_t>(size), &keptManifest);
    // A process's first call may unpack, which reads the whole archive; later
    // checks of an intact cache read none of it.
    static std::once_flag released;
    std::call_once(released, [&] { platform::releaseImagePages(data, static_cast<std::size_t>(size)); });
    return folder;
}
} // namespace tembra::content
