/*
 * Builds and indexes the list of presets that the browser shows, and keeps its favourites and
 * recents. The compiled factory programs come first, then the preset files found on disk, each
 * with an ID made unique against those before it; indexEntries then maps the IDs to positions. The
 * constructor binds the factory bank before the first refresh, because both the listing and the
 * archiving step depend on it. Each rebuild empties the list, so a pointer from findEntryById must
 * not be kept across a refresh. applySound wraps a change of the live sound in two steps of a
 * counter.
 */
#include "content/presets/Tembra3PresetManager.h"
#include "content/factory/FactoryContentSources.h"
#include "content/presets/LegacyCollectionArchive.h"
#include "plugin/processor/PluginProcessor.h"
#include "plugin/state/ScopedSoundTransaction.h"
#include "services/platform/UserDataFolder.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>

const juce::String Tembra3PresetManager::presetExtension { ".tembra3preset" };

juce::String Tembra3PresetManager::sourceName(Source source)
{
    switch (source)
    {
        case Source::Factory: return "Factory";
        case Source::User: return "User";
        case Source::Project: return "Project";
    }
    return {};
}

// The processor, parameters and undo manager are held by reference and must outlive the manager.
// The callback is optional; it is tested before it is called.
Tembra3PresetManager::Tembra3PresetManager(Tembra3AudioProcessor& p, juce::AudioProcessorValueTreeState& s,
                                           juce::UndoManager& u, std::function<void()> applied)
    : processor(p), parameters(s), undoManager(u), soundAppliedCallback(std::move(applied))
{
    bindCompiledFactoryCollection();
    loadBrowserState();
    refresh();
}

Tembra3PresetManager::~Tembra3PresetManager() = default;

const Tembra3ParameterMetadataRegistry& Tembra3PresetManager::getMetadataRegistry() const
{
    // Built at first use. call_once makes threads that arrive together wait for a single build.
    std::call_once(metadataBuilt, [this] { metadataRegistry.rebuild(processor); });
    return metadataRegistry;
}

juce::File Tembra3PresetManager::presetRootDirectory() const
{
    return tembra::platform::userDataFolder().getChildFile("Presets");
}

juce::File Tembra3PresetManager::userPresetDirectory() const
{
    return presetRootDirectory().getChildFile("User");
}

juce::File Tembra3PresetManager::browserStateFile() const
{
    return presetRootDirectory().getChildFile("BrowserState.xml");
}

// All or nothing: the members are set at the very end, so any early return leaves compiledBank
// unset and a reason in compiledCollectionError. The manager then still works, with user files
// alone.
void Tembra3PresetManager::bindCompiledFactoryCollection()
{
    using namespace tembra::factoryCollection;
    const auto* table = selectedBank();
    if (table == nullptr)
    {
        compiledCollectionError = "Compiled task Factory bank is missing";
        return;
    }
    auto store = sharedAssetStore(compiledCollectionError);
    if (store == nullptr)
        return;
    auto bank = std::make_unique<ResolvedBank>(*table);
    if (!bank->bindTaskReplacement(parameters, compiledCollectionError))
        return;
    // One wavetable ID that is neither "factory:core" nor in the store rejects the whole bank, so
    // no listed factory preset refers to a missing table.
    for (std::uint64_t i = 0; i < bank->bank.programCount; ++i)
        for (const char* id : bank->bank.programs[i].wavetableIds)
            if (juce::StringRef(id) != juce::StringRef("factory:core") && !store->contains(id))
            {
                compiledCollectionError = "Unknown compiled Factory dependency";
                return;
            }
    // Setting the store also allows archiveLegacyStarterCollection to run, which returns early
    // without it.
    assetStore = std::move(store);
    ownedCompiledBank = std::move(bank);
    // Points into the object owned by the line above and is valid only as long as that one is.
    compiledBank = ownedCompiledBank.get();
    compiledCollectionError.clear();
}

juce::StringArray Tembra3PresetManager::factoryBankErrors() const
{
    if (compiledCollectionError.isEmpty())
        return {};
    return juce::StringArray("Factory collection: " + compiledCollectionError);
}

// The folders are made first and the archiving comes before the scan, so the list shows the
// folders as the archiving leaves them.
void Tembra3PresetManager::refresh()
{
    presetRootDirectory().createDirectory();
    userPresetDirectory().createDirectory();
    archiveLegacyStarterCollection();
    rebuildEntries();
}

void Tembra3PresetManager::archiveLegacyStarterCollection()
{
    // Only the collection that replaces the earlier one may archive it.
    if (assetStore == nullptr)
        return;
    tembra::preset::archiveLegacyCollection(presetRootDirectory(), tembra::content::legacyCollectionPresets());
}

// Starts from an empty list each time. Unchanged files are cheap here, since parseUserPresetHeader
// answers them from its cache.
void Tembra3PresetManager::rebuildEntries()
{
    entries.clear();
    appendCompiledEntries();
    // Installed factory bank files join here with the installation content.

    juce::Array<juce::File> files;
    const auto root = presetRootDirectory();
    const auto pattern = "*" + presetExtension;
    // The root is searched without its subfolders and User with all of them. User lies inside the
    // root, so a deep search of both would list its files twice.
    if (root.isDirectory())
        files.addArray(root.findChildFiles(juce::File::findFiles, false, pattern, juce::File::FollowSymlinks::noCycles));
    const auto user = userPresetDirectory();
    if (user.isDirectory())
        files.addArray(user.findChildFiles(juce::File::findFiles, true, pattern, juce::File::FollowSymlinks::noCycles));
    // The order of a folder listing is not fixed. Sorting by path without regard to case makes the
    // list repeatable, and decides which of two files with the same ID keeps it.
    std::stable_sort(files.begin(), files.end(), [](const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compareIgnoreCase(b.getFullPathName()) < 0;
    });

    // A user file's ID is checked against every ID listed before it; with no
    // user files the factory IDs need no set.
    std::unordered_set<juce::String> ids;
    if (!files.isEmpty())
    {
        ids.reserve(entries.size() + static_cast<std::size_t>(files.size()));
        for (const auto& entry : entries)
            ids.insert(entry.id);
    }
    const tembra::content::PresetPackIndex packs(root.getParentDirectory());
    for (const auto& file : files)
    {
        Entry entry;
        // A file that cannot be read or is refused is left out without a message.
        if (!parseUserPresetHeader(file, entry))
            continue;
        // For a file that belongs to a pack, the pack's name replaces the bank written in the
        // file.
        if (const auto pack = packs.bankFor(file); pack.isNotEmpty())
        {
            entry.contentPack = pack;
            entry.bank = pack;
        }
        // If two files both say "user:abc", the first in path order keeps it and the second
        // becomes "user:abc:copy:" plus the part of its path ID after "user:legacy:". The suffix
        // depends on the path alone, so scanning the same files again gives the same IDs.
        if (ids.count(entry.id) != 0)
            entry.id << ":copy:" << legacyUserId(file).fromFirstOccurrenceOf("user:legacy:", false, false);
        ids.insert(entry.id);
        entries.push_back(std::move(entry));
    }
    indexEntries();
}

void Tembra3PresetManager::appendCompiledEntries()
{
    // Without a bound bank the list simply has no factory entries.
    if (compiledBank == nullptr || !compiledBank->bound)
        return;
    const auto& bank = compiledBank->bank;
    // The entries follow from the bank's program table alone, and every
    // instance lists the shipped one: they are made once per table for the
    // process and copied (the copies share their strings). A test's fixture
    // bank may be freed and another made in its place, so it is made afresh.
    struct Made
    {
        const tembra::factoryCollection::Program* programs;
        std::uint64_t programCount;
        std::shared_ptr<const std::vector<Entry>> entries;
    };
    static std::mutex madeLock;
    static std::vector<Made> made;
    if (!bank.fixture)
    {
        // The lock is released before the entries are made, so two threads may both make them. The
        // second record is then redundant but harmless, as the search stops at the first match.
        const std::lock_guard<std::mutex> hold(madeLock);
        for (const auto& m : made)
            if (m.programs == bank.programs && m.programCount == bank.programCount)
            {
                entries.insert(entries.end(), m.entries->begin(), m.entries->end());
                return;
            }
    }

    auto listed = std::make_shared<std::vector<Entry>>();
    listed->reserve(static_cast<std::size_t>(bank.programCount));
    for (std::uint64_t i = 0; i < bank.programCount; ++i)
    {
        const auto& program = bank.programs[i];
        // A null pointer in the table becomes an empty text.
        const auto text = [](const char* value) { return juce::String::fromUTF8(value != nullptr ? value : ""); };
        Entry entry;
        // Drops the first five characters of the program's ID and puts the collection prefix in
        // their place: an ID of 12 characters keeps its last 7.
        entry.id = "factory:collection:v1:preset:" + text(program.presetId).substring(5);
        entry.name = text(program.name);
        entry.category = text(program.category);
        entry.author = text(program.author);
        entry.description = text(program.description);
        entry.character = text(program.character);
        entry.genre = text(program.genre);
        entry.tags = text(program.tags);
        entry.createdUtc = text(program.createdUtc);
        entry.modifiedUtc = text(program.modifiedUtc);
        entry.brightness = program.brightness;
        entry.motion = program.motion;
        entry.cpu = program.cpu;
        entry.mpe = program.mpe;
        entry.oscAWavetableId = text(program.wavetableIds[0]);
        entry.oscBWavetableId = text(program.wavetableIds[1]);
        entry.oscCWavetableId = text(program.wavetableIds[2]);
        entry.oscDWavetableId = text(program.wavetableIds[3]);
        entry.bank = text(program.bank) == "Tembra3 Collection" ? "Zorovav Udevuda" : "Factory";
        entry.source = Source::Factory;
        // The position in the program table, which leads from the entry back to its compiled
        // program.
        entry.compiledIndex = static_cast<std::int32_t>(i);
        // Must follow the assignment of the bank, which it tests, and the texts above, so that
        // describeAlmanacEntry receives a filled entry.
        if (entry.bank == "Zorovav Udevuda")
            describeAlmanacEntry(entry);
        listed->push_back(std::move(entry));
    }
    if (!bank.fixture)
    {
        const std::lock_guard<std::mutex> hold(madeLock);
        // Keeps at most four tables: the fifth empties the store first.
        if (made.size() >= 4)
            made.clear();
        made.push_back({ bank.programs, bank.programCount, listed });
    }
    // The local shared pointer keeps the entries alive here, even if another thread clears the
    // store after the lock is released.
    entries.insert(entries.end(), listed->begin(), listed->end());
}

// Holds positions, so it must be built again after any change to the order or number of entries.
void Tembra3PresetManager::indexEntries()
{
    entryById.clear();
    entryById.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        entryById.try_emplace(entries[i].id, i); // the first entry with an ID keeps it
}

const Tembra3PresetManager::Entry* Tembra3PresetManager::findEntryById(const juce::String& id) const
{
    const auto found = entryById.find(id);
    // Besides an unknown ID, this catches an index that no longer fits the list: a position past
    // the end, or an entry there with another ID, gives null and not the wrong preset.
    if (found == entryById.end() || found->second >= entries.size() || entries[found->second].id != id)
        return nullptr;
    return &entries[found->second];
}

// ---- Favourites and recents -------------------------------------------------

void Tembra3PresetManager::loadBrowserState()
{
    if (browserStateLoaded)
        return;
    // Set before the read, so a file that cannot be read is not tried again by this manager.
    browserStateLoaded = true;
    tembra::preset::readBrowserState(browserStateFile(), browserLists);
}

bool Tembra3PresetManager::saveBrowserState() const
{
    return tembra::preset::writeBrowserState(browserStateFile(), browserLists);
}

// Favourites and recents are both changed through here, handed over as an edit to perform and not
// as a finished list.
bool Tembra3PresetManager::changeBrowserState(const std::function<void(tembra::preset::BrowserLists&)>& change)
{
    return tembra::preset::mergeBrowserStateChange(browserStateFile(), browserLists, change);
}

bool Tembra3PresetManager::isFavorite(juce::StringRef id) const
{
    return browserLists.favorites.contains(id);
}

bool Tembra3PresetManager::setFavorite(juce::StringRef id, bool favorite)
{
    if (id.isEmpty())
        return false;
    // The argument merely points at the caller's text. The copy stays valid even if that text
    // belongs to the lists being changed.
    const juce::String text(id);
    return changeBrowserState([&](auto& lists) { tembra::preset::setFavoriteIn(lists, text, favorite); });
}

// The result tells whether the change went through, not whether the preset is now a favourite.
bool Tembra3PresetManager::toggleFavorite(juce::StringRef id)
{
    return setFavorite(id, !isFavorite(id));
}

void Tembra3PresetManager::recordRecentPreset(juce::StringRef id)
{
    if (id.isEmpty())
        return;
    const juce::String text(id);
    changeBrowserState([&](auto& lists) { tembra::preset::recordRecentIn(lists, text); });
}

bool Tembra3PresetManager::isRecent(juce::StringRef id) const
{
    return browserLists.recents.contains(id);
}

int Tembra3PresetManager::recentRank(juce::StringRef id) const
{
    // Position in the recents list, counted from 0, or -1 when the preset is not in it.
    return browserLists.recents.indexOf(id);
}

bool Tembra3PresetManager::clearRecentPresets()
{
    return changeBrowserState([](auto& lists) { lists.recents.clear(); });
}

// ---- Sound changes -----------------------------------------------------------

void Tembra3PresetManager::applySound(const std::function<void()>& writeSound)
{
    // One call adds two: starting from 4, the count is 5 while the sound is written and 6
    // afterwards. Code that compares the count before and after its own work can tell that a load
    // came between.
    loadSequence.fetch_add(1, std::memory_order_acq_rel);
    if (writeSound)
        writeSound();
    // Runs after the sound is written but before the second step, so the callback's work still
    // counts as part of the load.
    if (soundAppliedCallback)
        soundAppliedCallback();
    loadSequence.fetch_add(1, std::memory_order_acq_rel);
}
