// Installation soundbanks: each subfolder of "Soundbanks" with a "bank.json"
// lists portable preset packs that are imported once into the user library.
// A receipt per soundbank ("BundledSoundbanks"/<id>.json) records every
// handled preset, so a refresh after a complete import does nothing and an
// interrupted import resumes after its last handled preset.
#include "content/factory/FactoryContentSources.h"

#include "content/factory/FactoryFileRules.h"
#include "content/presets/PortablePack.h"
#include "services/platform/AtomicFileWrite.h"
#include "services/platform/InterProcessFileLock.h"
#include "services/platform/SafeJsonReader.h"
#include "services/platform/SafeXmlReader.h"
#include "services/platform/RegularFileInput.h"

#include <map>

namespace tembra::content
{
namespace
{
// Brings preset packs from soundbank folders into a user's library. The folder walk hands each
// soundbank to a seeding function that checks the manifest, takes a lock tied to the library root,
// reads the receipt, verifies every listed archive and only then imports one by one, saving the
// receipt after each. Results travel back as counts plus a message, and the walk turns failures
// into log lines and in-memory entries. Those entries are the only state shared between calls in
// the process; progress that must outlive it is in the receipt.
constexpr std::int64_t maxManifestBytes = 262144;
constexpr std::int64_t maxArchiveBytes = 8388608;
// Equals sixteen archives of the full 8388608 bytes, so a soundbank can hit this limit well before
// it reaches 64 presets.
constexpr std::int64_t maxTotalBytes = 134217728;
constexpr std::int64_t maxPresetFileBytes = 4194304; // exclusive
constexpr std::size_t maxReceiptBytes = 4u * 1024u * 1024u;
constexpr int maxPresets = 64;
constexpr int maxBankNameLength = 80;

// The id becomes the receipt's file name, so dots, separators and capitals are excluded.
bool validId(const juce::String& id)
{
    return id.isNotEmpty() && id.containsOnly("abcdefghijklmnopqrstuvwxyz0123456789-");
}

// The bank names one folder below the user presets. Without the separator and dot-name checks it
// could resolve to a different folder.
bool validBank(const juce::String& bank)
{
    return bank.isNotEmpty() && bank.length() <= maxBankNameLength && !bank.containsAnyOf("\\/:*?\"<>|") && bank != "."
        && bank != "..";
}

// Refusing separators keeps the archive directly inside its soundbank folder.
bool validArchiveName(const juce::String& name)
{
    return name.isNotEmpty() && !name.containsAnyOf("\\/:") && name.endsWith(".tembra3pack");
}

struct Listed
{
    juce::String archive, sourcePresetId, name, sha256;
};

// The "presetId" and "name" of every preset file already in the bank folder.
void collectExisting(const juce::File& bankFolder, juce::StringArray& ids, juce::StringArray& names)
{
    // A bank that has no folder yet leaves both lists empty, so nothing counts as already present.
    if (!bankFolder.isDirectory())
        return;
    platform::XmlReadLimits limits;
    // The limit above is exclusive while the reader takes a largest allowed size: 4194303 bytes is
    // read, 4194304 is skipped.
    limits.maxBytes = static_cast<std::size_t>(maxPresetFileBytes - 1);
    for (const auto& file :
        bankFolder.findChildFiles(juce::File::findFiles, true, "*.tembra3preset", juce::File::FollowSymlinks::yes))
    {
        if (file.isSymbolicLink() || file.getSize() >= maxPresetFileBytes)
            continue;
        if (const auto xml = platform::readXmlFile(file, limits))
        {
            // A missing attribute adds an empty string, which matches no listed preset because
            // those need a non-empty id and name.
            ids.add(xml->getStringAttribute("presetId"));
            names.add(xml->getStringAttribute("name"));
        }
    }
}

// Rewrites the whole receipt through an atomic write, so an interruption should leave the earlier
// receipt rather than half of a new one.
bool writeReceipt(const juce::File& receipt, const juce::String& manifestSha, bool complete,
    const juce::DynamicObject::Ptr& completed)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("schema", 1);
    object->setProperty("manifestSha256", manifestSha);
    object->setProperty("complete", complete);
    object->setProperty("completed", juce::var(completed.get()));
    // The temporary var takes ownership of the object, so it must not be used after this
    // statement. Line ends are first reduced to "\n", otherwise an existing "\r\n" would become
    // "\r\r\n".
    const auto text
        = juce::JSON::toString(juce::var(object), false).replace("\r\n", "\n").replace("\n", "\r\n") + "\r\n";
    return platform::writeFileAtomically(receipt, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Soundbanks that failed in this process, with the digest of the "bank.json"
// they failed with: a refresh does not hash and import them again until that
// file changes.
juce::CriticalSection failedLock;
std::map<juce::String, juce::String> failedBanks;
} // namespace

// Works in two phases: everything listed is verified before the first import, so one bad entry
// stops the soundbank with no preset added. A failure during the import phase keeps the presets
// already imported and their receipt entries.
SeedResult seedBundledSoundbank(const juce::File& soundbank, const juce::File& libraryRoot)
{
    SeedResult result;
    // Counts gathered so far stay in the returned result, so a failure can also report imported or
    // skipped presets.
    const auto fail = [&result](const juce::String& message)
    {
        ++result.failures;
        result.message = message;
        return result;
    };

    const auto manifestFile = soundbank.getChildFile("bank.json");
    if (!manifestFile.existsAsFile() || manifestFile.getSize() > maxManifestBytes || soundbank.isSymbolicLink())
        return fail("Invalid soundbank manifest");
    juce::MemoryBlock manifestBytes;
    // The file may have grown since its size was tested, so the read carries the limit again.
    if (platform::readRegularFile(manifestFile, static_cast<std::size_t>(maxManifestBytes), manifestBytes)
        != platform::FileOpenError::none)
        return fail("Invalid soundbank manifest");

    platform::JsonReadLimits limits;
    limits.maxBytes = static_cast<std::size_t>(maxManifestBytes);
    const auto manifest = platform::parseJsonBytes(manifestBytes.getData(), manifestBytes.getSize(), limits);
    const auto schema = manifest.getProperty("schema", {});
    // Points into the manifest's own array, so the manifest must stay alive while the presets are
    // used.
    const auto* presets = manifest.getProperty("presets", {}).getArray();
    const auto id = manifest.getProperty("id", {}).toString();
    const auto bank = manifest.getProperty("bank", {}).toString();
    if (!manifest.isObject() || !schema.isInt() || static_cast<int>(schema) != 1 || presets == nullptr
        || presets->isEmpty() || presets->size() > maxPresets || !manifest["id"].isString() || !validId(id)
        || !manifest["bank"].isString() || !validBank(bank))
        return fail("Unsupported soundbank manifest");

    // Held until return, and taken before the receipt is read, so two processes cannot both find a
    // preset unhandled and import it.
    platform::ScopedInterProcessFileLock lock(
        files::rootLockName("Tembra3BundledBanks-", libraryRoot), files::lockTimeoutMs);
    // The folder walk compares this exact text to decide on a retry; change both together.
    if (!lock.isHeld())
        return fail("Soundbank library is busy");

    const auto presetRoot = libraryRoot.getChildFile("Presets/User");
    const auto wavetables = libraryRoot.getChildFile("Wavetables");
    const auto receiptFolder = libraryRoot.getChildFile("BundledSoundbanks");
    const auto receipt = receiptFolder.getChildFile(id + ".json");
    if (libraryRoot.isSymbolicLink() || receiptFolder.isSymbolicLink() || receipt.isSymbolicLink())
        return fail("Unsafe soundbank library root");

    platform::JsonReadLimits receiptLimits;
    receiptLimits.maxBytes = maxReceiptBytes;
    const auto stored = platform::readJsonFile(receipt, receiptLimits);
    const auto manifestSha = files::sha256Hex(manifestBytes.getData(), manifestBytes.getSize());
    if (stored.getProperty("manifestSha256", {}).toString() == manifestSha
        && stored.getProperty("complete", {}).isBool() && static_cast<bool>(stored["complete"]))
    {
        result.skipped = presets->size();
        return result;
    }

    // Entries are carried over even when the manifest digest differs, so editing the manifest does
    // not bring back presets already handled.
    juce::DynamicObject::Ptr completed(new juce::DynamicObject());
    if (auto* previous = stored.getProperty("completed", {}).getDynamicObject())
        for (const auto& property : previous->getProperties())
            if (property.value.isString())
                completed->setProperty(property.name, property.value);

    std::vector<Listed> listed;
    juce::StringArray ids, names;
    std::int64_t total = 0;
    for (const auto& item : *presets)
    {
        const Listed entry { item.getProperty("archive", {}).toString(),
            item.getProperty("sourcePresetId", {}).toString(), item.getProperty("name", {}).toString(),
            item.getProperty("sha256", {}).toString() };
        const auto archive = soundbank.getChildFile(entry.archive);
        const bool archiveOk = item.isObject() && validArchiveName(entry.archive) && archive.existsAsFile()
            && !archive.isSymbolicLink() && archive.getSize() >= 1 && archive.getSize() <= maxArchiveBytes;
        // Ids and names must each be unique within the soundbank. The digest comes last so that a
        // file is hashed only after the cheaper checks pass.
        if (!archiveOk || entry.sourcePresetId.isEmpty() || ids.contains(entry.sourcePresetId) || entry.name.isEmpty()
            || names.contains(entry.name) || files::fileSha256(archive) != entry.sha256)
            return fail("Invalid bundled preset: " + entry.name);
        ids.add(entry.sourcePresetId);
        names.add(entry.name);
        total += archive.getSize();
        listed.push_back(entry);
    }
    if (total > maxTotalBytes)
        return fail("Soundbank exceeds the local import limit");

    juce::StringArray existingIds, existingNames;
    // Read once before the loop; imports need not be added, since the list holds no duplicate ids
    // or names.
    collectExisting(presetRoot.getChildFile(bank), existingIds, existingNames);

    if (!receiptFolder.createDirectory())
        return fail("Cannot create soundbank receipt directory");

    for (const auto& entry : listed)
    {
        const juce::Identifier key(entry.sourcePresetId);
        // A changed digest makes the entry pending again, yet a preset with the same id or name in
        // the bank folder still prevents the import.
        const bool done = completed->hasProperty(key) && completed->getProperty(key).toString() == entry.sha256;
        if (done || existingIds.contains(entry.sourcePresetId) || existingNames.contains(entry.name))
            ++result.skipped;
        else
        {
            const auto imported
                = portable::importBundle(soundbank.getChildFile(entry.archive), presetRoot, wavetables, bank);
            if (!imported.success)
                return fail(imported.message);
            ++result.imported;
        }
        // Skipped presets are recorded too, so one the user deletes later is not imported again
        // while its digest stays the same.
        completed->setProperty(key, entry.sha256);
        if (!writeReceipt(receipt, manifestSha, false, completed))
            return fail("Cannot save soundbank import receipt");
    }
    // Marked complete only after the loop: three presets cause four writes, the first three with
    // "complete" false.
    if (!writeReceipt(receipt, manifestSha, true, completed))
        return fail("Cannot complete soundbank import receipt");
    return result;
}

void seedBundledSoundbanks(const juce::File& soundbanks, const juce::File& libraryRoot)
{
    if (!soundbanks.isDirectory())
        return;
    for (const auto& folder :
        soundbanks.findChildFiles(juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::yes))
    {
        const auto manifest = folder.getChildFile("bank.json");
        if (!manifest.existsAsFile())
            continue;
        // The path serves as key because the manifest's id has not been validated at this point.
        const auto key = folder.getFullPathName();
        const auto manifestSha = manifest.getSize() <= maxManifestBytes ? files::fileSha256(manifest) : juce::String();
        {
            // Held only for the lookup, not during the import, so a long import does not block
            // other threads here.
            const juce::ScopedLock hold(failedLock);
            if (const auto found = failedBanks.find(key); found != failedBanks.end() && found->second == manifestSha)
                continue;
        }
        const auto result = seedBundledSoundbank(folder, libraryRoot);
        if (result.failures == 0)
            continue;
        juce::Logger::writeToLog("Tembra3 bundled soundbank: " + result.message);
        // A busy library is left for the next refresh; other failures wait
        // for a changed manifest.
        if (result.message != "Soundbank library is busy")
        {
            const juce::ScopedLock hold(failedLock);
            // Kept in memory only, so a restart tries the soundbank again.
            failedBanks[key] = manifestSha;
        }
    }
}
} // namespace tembra::content
