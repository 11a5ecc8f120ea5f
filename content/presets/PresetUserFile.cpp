// The user preset file ".tembra3preset": the writer of the live sound, the
// atomic write, and the browser's header reader with its process-wide cache.
#include "content/presets/PresetIdentityHelpers.h"
#include "content/presets/PresetUserFile.h"
#include "content/presets/Tembra3PresetManager.h"
#include "services/platform/AtomicFileWrite.h"
#include "services/platform/SafeXmlReader.h"
#include "services/platform/XmlTreeAccess.h"

#include <map>

namespace
{
// The index is the oscillator, 0 to 3 for A to D. The same names serve as properties of the live
// state and as root attributes of the file, so a renamed key would stop matching files already
// written.
constexpr const char* wavetableKeys[] = { "oscAWavetableId", "oscBWavetableId", "oscCWavetableId", "oscDWavetableId" };
// State children that createPresetXml copies whole into the file, in this order, directly below
// the root.
constexpr const char* stateChildren[] = { "PatternBanks", "Macro2State", "SceneMetadata", "FxRackState", "VectorMotionPath", "NoteClipV92" };
// When the cache holds this many records, the next store empties it completely before adding its
// own; no record is singled out as the oldest.
constexpr std::size_t maxCachedHeaders = 4096;

// The header cache: path -> {size, modification time, entry}, shared by every
// manager of the process.
struct CachedHeader
{
    // Size and time as they were just before the parse. Both must equal the file's present values
    // for the entry to be used again.
    juce::int64 size = 0;
    juce::Time modified;
    Tembra3PresetManager::Entry entry;
};

// The lock guards the map alone. It is held for lookups, stores and erasures but not while a file
// is read and parsed, so a slow file does not hold up other threads.
struct HeaderCache
{
    juce::CriticalSection lock;
    std::map<juce::String, CachedHeader> records;
};

HeaderCache& headerCache()
{
    // A function-local static is built at the first call, and C++ makes that first call safe
    // between threads.
    static HeaderCache cache;
    return cache;
}

// Gives a writable reference into the entry, so the four IDs can be filled in a loop. Any number
// other than 0, 1 or 2 lands on oscillator D; the caller here passes 0 to 3.
juce::String& wavetableField(Tembra3PresetManager::Entry& entry, int oscillator)
{
    switch (oscillator)
    {
        case 0: return entry.oscAWavetableId;
        case 1: return entry.oscBWavetableId;
        case 2: return entry.oscCWavetableId;
        default: return entry.oscDWavetableId;
    }
}

juce::String timeText(juce::Time time)
{
    // The text is local time followed by its offset from UTC, so it still names one exact moment.
    return time.toISO8601(true);
}
} // namespace

namespace tembra::preset
{
// These bounds let the reader turn down an oversized or deeply nested document: 16 MiB, 64 levels
// and 262,144 elements.
platform::XmlReadLimits presetFileLimits()
{
    platform::XmlReadLimits limits;
    limits.maxBytes = maxPresetFileBytes;
    limits.maxDepth = 64;
    limits.maxElements = 262144;
    return limits;
}

std::array<juce::String, 4> presetWavetableIds(const juce::XmlElement& root)
{
    std::array<juce::String, 4> ids;
    // The root attributes come first as a base, so an oscillator without a usable dependency
    // record still gets an ID.
    for (size_t k = 0; k < ids.size(); ++k)
        ids[k] = root.getStringAttribute(wavetableKeys[k], "factory:core");
    if (auto* dependencies = tembra::platform::childElement(root, "Dependencies"))
        for (auto* wavetable : dependencies->getChildWithTagNameIterator("Wavetable"))
        {
            const auto letter = wavetable->getStringAttribute("oscillator");
            const auto id = wavetable->getStringAttribute("id");
            // A single letter becomes an index by its distance from 'A': "C" gives 2. An empty or
            // longer text gives -1 and a lower-case "a" gives 32; both fall outside 0 to 3 and the
            // record is ignored.
            const int k = letter.length() == 1 ? (int) (letter[0] - 'A') : -1;
            if (k >= 0 && k < 4 && id.isNotEmpty())
                ids[(size_t) k] = id;
        }
    return ids;
}

// Takes the cache lock, so it must not be called by code that expects the count to stay the same
// afterwards: another thread may add or clear records at once.
std::size_t cachedPresetHeaderCount()
{
    auto& cache = headerCache();
    const juce::ScopedLock hold(cache.lock);
    return cache.records.size();
}
} // namespace tembra::preset

juce::String Tembra3PresetManager::utcNow()
{
    return timeText(juce::Time::getCurrentTime());
}

// The ID is made from the full path, with backslashes turned into slashes first so that both
// spellings give the same text. It depends on where the file is, not on what it contains, so
// moving or renaming the file can change it.
juce::String Tembra3PresetManager::legacyUserId(const juce::File& file)
{
    const auto path = file.getFullPathName().replaceCharacter('\\', '/');
    return juce::String(tembra::preset::makeLegacyUserPresetId(path.toStdString()));
}

// Builds the document in memory from the live state and leaves the disk alone;
// writePresetAtomically stores it. The metadata may be null, which gives the bank "User", empty
// texts, scores of 50 and no MPE.
std::unique_ptr<juce::XmlElement> Tembra3PresetManager::createPresetXml(const juce::String& presetId, const juce::String& createdUtc,
                                                                        const juce::String& name, const juce::String& category,
                                                                        const juce::String& author, const juce::String& description,
                                                                        const Entry* metadata) const
{
    const auto& state = parameters.state;
    auto root = std::make_unique<juce::XmlElement>("Tembra3Preset");
    root->setAttribute("formatVersion", 2);
    root->setAttribute("minimumReaderVersion", 1);
    root->setAttribute("stateSchemaVersion", 1);
    root->setAttribute("dependencySchemaVersion", 1);
    root->setAttribute("pluginVersion", "1.0.106");
    root->setAttribute("performanceControlsVersion", 1);
    root->setAttribute("presetId", presetId);
    root->setAttribute("createdUtc", createdUtc);
    // The modification time is taken here, while the creation time comes from the caller, who can
    // thus keep the first one when a preset is saved again.
    root->setAttribute("modifiedUtc", utcNow());
    root->setAttribute("name", name);
    root->setAttribute("category", category);
    root->setAttribute("author", author);
    root->setAttribute("description", description);
    // The IDs are kept because they are written twice, as root attributes here and as dependency
    // records below. Both must agree, since presetWavetableIds lets the dependency records win.
    juce::String wavetables[4];
    for (int k = 0; k < 4; ++k)
    {
        wavetables[k] = state.getProperty(wavetableKeys[k], "factory:core").toString();
        root->setAttribute(wavetableKeys[k], wavetables[k]);
    }

    auto* info = root->createNewChildElement("Metadata");
    // An empty bank counts as no bank, so a preset is not filed under a blank name.
    info->setAttribute("bank", metadata != nullptr && metadata->bank.isNotEmpty() ? metadata->bank : juce::String("User"));
    info->setAttribute("author", author);
    info->setAttribute("description", description);
    info->setAttribute("type", category);
    info->setAttribute("character", metadata != nullptr ? metadata->character : juce::String());
    info->setAttribute("genre", metadata != nullptr ? metadata->genre : juce::String());
    info->setAttribute("tags", metadata != nullptr ? metadata->tags : juce::String());
    // Scores are clamped here and again in readPresetHeader, so a value edited by hand in the file
    // is also brought into range.
    info->setAttribute("brightness", tembra::preset::clampMetadataScore(metadata != nullptr ? metadata->brightness : 50));
    info->setAttribute("motion", tembra::preset::clampMetadataScore(metadata != nullptr ? metadata->motion : 50));
    info->setAttribute("mpe", metadata != nullptr && metadata->mpe ? 1 : 0);
    info->setAttribute("cpu", tembra::preset::clampMetadataScore(metadata != nullptr ? metadata->cpu : 50));

    auto* dependencies = root->createNewChildElement("Dependencies");
    dependencies->setAttribute("schemaVersion", 1);
    for (int k = 0; k < 4; ++k)
    {
        auto* wavetable = dependencies->createNewChildElement("Wavetable");
        wavetable->setAttribute("oscillator", juce::String::charToString((juce::juce_wchar) ('A' + k)));
        wavetable->setAttribute("id", wavetables[k]);
        wavetable->setAttribute("policy", "reference");
    }

    // The macro controller assignments stay with the project. Children are
    // prepended from the last record: appending walks the whole list each time.
    auto* values = root->createNewChildElement("Parameters");
    const auto& records = getMetadataRegistry().records();
    // Going backwards while prepending leaves the elements in registry order in the file.
    for (auto record = records.rbegin(); record != records.rend(); ++record)
    {
        if (record->id.startsWith("macro") && record->id.endsWith("CC"))
            continue;
        auto* parameter = parameters.getParameter(record->id);
        // A registry record without a live parameter is left out of the file.
        if (parameter == nullptr)
            continue;
        // Created with plain new because the parent element takes ownership in
        // prependChildElement. An early exit between the two would leak it.
        auto* value = new juce::XmlElement("Parameter");
        value->setAttribute("id", record->id);
        // The stored number is the normalised value from 0 to 1, not the value in the parameter's
        // own unit. It keeps its meaning only as long as the parameter's range does.
        value->setAttribute("value", (double) parameter->getValue());
        value->setAttribute("group", record->group);
        value->setAttribute("name", record->name);
        values->prependChildElement(value);
    }

    // A child that the live state lacks is skipped and gets no empty element. Ownership of each
    // converted child passes to the root through release.
    for (auto* childName : stateChildren)
        if (const auto child = state.getChildWithName(childName); child.isValid())
            if (auto xml = child.createXml())
                root->addChildElement(xml.release());

    // Reader levels follow the content: a note clip needs a reader that knows it.
    tembra::factoryCollection::stampDependencyRequirements(*root);
    return root;
}

// Returns whether the write succeeded. In both cases the cached header of the target is forgotten.
bool Tembra3PresetManager::writePresetAtomically(const juce::File& target, const juce::XmlElement& xml)
{
    const auto text = xml.toString(); // declaration first, CR LF, UTF-8 without a byte-order mark
    const bool written = tembra::platform::writeFileAtomically(target, text.toRawUTF8(), text.getNumBytesAsUTF8());
    // Modification times have whole seconds here: a rewrite of the same size
    // within one second would look unchanged to the header cache.
    auto& cache = headerCache();
    const juce::ScopedLock hold(cache.lock);
    // The key must be the same full path that parseUserPresetHeader uses. Dropping a record after
    // a failed write costs no more than one extra parse.
    cache.records.erase(target.getFullPathName());
    return written;
}

// Fills the entry from a parsed document. On false, out is left untouched, because the values are
// gathered in a local entry and moved over at the end.
bool Tembra3PresetManager::readPresetHeader(const juce::XmlElement& root, const juce::File& file, const juce::File& presetRoot, Entry& out)
{
    if (!tembra::platform::hasTag(root, "Tembra3Preset"))
        return false;
    // A file whose collection wavetables are malformed or not in the collection is not listed.
    const int formatVersion = root.getIntAttribute("formatVersion", 1);
    juce::String unused;
    // A file may ask for a reader level up to 109, a state schema up to 1 and a dependency schema
    // up to 2. An absent attribute counts as 1, so old files without these numbers get through.
    if (!tembra::preset::isReadableFormatVersion(formatVersion) || root.getIntAttribute("minimumReaderVersion", 1) >= 110
        || root.getIntAttribute("stateSchemaVersion", 1) >= 2 || root.getIntAttribute("dependencySchemaVersion", 1) >= 3
        || !tembra::factoryCollection::validateReferencedAssets(root, false, unused))
        return false;

    Entry entry;
    entry.source = Source::User;
    entry.file = file;
    entry.formatVersion = formatVersion;
    entry.legacy = formatVersion < 2;
    entry.name = root.getStringAttribute("name", file.getFileNameWithoutExtension());
    entry.category = root.getStringAttribute("category", "User");
    entry.author = root.getStringAttribute("author", "Quillmere");
    entry.description = root.getStringAttribute("description");
    entry.createdUtc = root.getStringAttribute("createdUtc");
    // Testing for empty text covers both an absent and a blank attribute; the file's own time then
    // stands in.
    if (entry.createdUtc.isEmpty())
        entry.createdUtc = timeText(file.getCreationTime());
    entry.modifiedUtc = root.getStringAttribute("modifiedUtc");
    if (entry.modifiedUtc.isEmpty())
        entry.modifiedUtc = timeText(file.getLastModificationTime());

    // Factory content IDs stay only inside the factory content cache.
    if (formatVersion >= 2)
        entry.id = root.getStringAttribute("presetId");
    // The factory prefixes count only for files below the FactoryContent folder beside the preset
    // root. The same ID in a file of the User folder is replaced by one made from its path.
    const bool factoryContent = (entry.id.startsWith("factory:starter:v1:") || entry.id.startsWith("factory:forge:v1:"))
                                && file.isAChildOf(presetRoot.getSiblingFile("FactoryContent"));
    // Also catches format 1, whose presetId is not read, and format 2 files with a blank ID: the
    // ID is still empty here.
    if (!factoryContent && !entry.id.startsWith("user:"))
        entry.id = legacyUserId(file);

    entry.bank = "User";
    // Metadata overrides what the root said, and an absent attribute keeps the root's value. With
    // category "Bass" on the root and type "Lead" here, the entry is listed as "Lead".
    if (auto* info = tembra::platform::childElement(root, "Metadata"))
    {
        entry.bank = info->getStringAttribute("bank", "User");
        entry.author = info->getStringAttribute("author", entry.author);
        entry.description = info->getStringAttribute("description", entry.description);
        entry.category = info->getStringAttribute("type", entry.category);
        entry.character = info->getStringAttribute("character");
        entry.genre = info->getStringAttribute("genre");
        entry.tags = info->getStringAttribute("tags");
        entry.brightness = tembra::preset::clampMetadataScore(info->getIntAttribute("brightness", 50));
        entry.motion = tembra::preset::clampMetadataScore(info->getIntAttribute("motion", 50));
        entry.mpe = info->getBoolAttribute("mpe", false);
        entry.cpu = tembra::preset::clampMetadataScore(info->getIntAttribute("cpu", 50));
    }

    const auto wavetables = tembra::preset::presetWavetableIds(root);
    for (int k = 0; k < 4; ++k)
        wavetableField(entry, k) = wavetables[(size_t) k];

    out = std::move(entry);
    return true;
}

bool Tembra3PresetManager::parseUserPresetHeader(const juce::File& file, Entry& out) const
{
    const auto path = file.getFullPathName();
    // Size and time are taken before the parse. If the file changes meanwhile, the record carries
    // the older values and the next call sees a mismatch, instead of old content passing as
    // current.
    const auto size = file.getSize();
    const auto modified = file.getLastModificationTime();
    auto& cache = headerCache();
    {
        const juce::ScopedLock hold(cache.lock);
        if (const auto found = cache.records.find(path); found != cache.records.end())
        {
            // The existence test keeps a deleted file from being answered out of the cache.
            if (file.existsAsFile() && found->second.size == size && found->second.modified == modified)
            {
                out = found->second.entry;
                return true;
            }
            // A stale record goes at once, so none is left behind if the new read fails.
            cache.records.erase(found);
        }
    }

    // The lock is free during the read. Two threads may parse the same file at the same time; the
    // later store simply replaces the earlier one.
    const auto root = tembra::platform::readXmlFile(file, tembra::preset::presetFileLimits());
    Entry entry;
    // Failures are not cached, so a file that cannot be read is tried again at each call.
    if (root == nullptr || !readPresetHeader(*root, file, presetRootDirectory(), entry))
        return false;

    {
        const juce::ScopedLock hold(cache.lock);
        // With 4,096 records present, the map is emptied and holds one after the store below.
        if (cache.records.size() >= maxCachedHeaders)
            cache.records.clear();
        cache.records[path] = { size, modified, entry };
    }
    out = std::move(entry);
    return true;
}
