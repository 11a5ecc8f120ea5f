// Tembra3PresetManager: the processor-owned object behind the preset browser.
// It lists every preset source as browser entries, reads and writes user
// preset files, keeps favourites and recents, and mirrors which preset the
// current sound came from into the plug-in state. It also holds what the
// processor relies on for every sound change: the load-sequence counter the
// audio thread watches, the sound-applied hand-over, the completion steps and
// the parameter locks. Message thread only, apart from getLoadSequence.
#pragma once

#include "content/factory/CollectionAssetStore.h"
#include "content/factory/FactoryCollection.h"
#include "content/presets/PresetBrowserState.h"
#include "content/presets/PresetLoadRules.h"
#include "content/presets/generator/GeneratorPatch.h"
#include "plugin/state/Tembra3ParameterMetadataRegistry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

class Tembra3AudioProcessor;

class Tembra3PresetManager
{
public:
    enum class Source
    {
        Factory = 0,
        User = 1,
        Project = 2
    };
    static juce::String sourceName(Source source);

    // One browser row.
    struct Entry
    {
        juce::String id, name, category, author, description;
        juce::String contentPack; // names of the content packs owning the file, joined with ", "
        juce::String bank;        // "Factory", "Zorovav Udevuda", "User", a bank folder or the pack names
        juce::String character, genre, tags;
        juce::String createdUtc, modifiedUtc;
        std::int32_t brightness = 50, motion = 50, cpu = 50; // 0..100
        bool mpe = false;
        juce::String oscAWavetableId { "factory:core" }, oscBWavetableId { "factory:core" },
            oscCWavetableId { "factory:core" }, oscDWavetableId { "factory:core" };
        std::int32_t formatVersion = 2;
        bool legacy = false; // a version 1 user file
        Source source = Source::Factory;
        std::int32_t compiledIndex = -1; // program of the compiled collection, else -1
        juce::File file;                 // empty for compiled programs
    };

    // The browser drawer's remembered session (memory only, never saved);
    // combo choices are kept as item IDs, the library-dependent ones as texts.
    struct BrowserSession
    {
        juce::String selectedId, loadedId, topRowId, search, bank, character, genre;
        juce::StringArray types;
        std::int32_t source = 2, sort = 1, brightness = 1, motion = 1, cpu = 1, mpe = 1;
        std::int32_t scrollOffset = 0; // pixels below the top row's upper edge
        bool favoritesOnly = false, recentsOnly = false, moreFilters = false;
    };

    using WavetableRepick = std::function<int(std::uint32_t seed, float amount, bool enabled)>;

    // The two compare slots of the creative drawer.
    enum class CompareSlot
    {
        A = 0,
        B = 1
    };

    static const juce::String presetExtension; // ".tembra3preset"

    Tembra3PresetManager(Tembra3AudioProcessor& processor, juce::AudioProcessorValueTreeState& state,
                         juce::UndoManager& undoManager, std::function<void()> soundApplied);
    ~Tembra3PresetManager();

    // +1 when a load starts and +1 when it ends: odd while a load runs. [any]
    int getLoadSequence() const noexcept { return loadSequence.load(std::memory_order_acquire); }
    // [message] Brackets a writer of the whole sound outside the manager (the
    // host state restore) like a load, so no block hands it over half written.
    struct ScopedOutsideLoad
    {
        explicit ScopedOutsideLoad(Tembra3PresetManager& m) noexcept : manager(m) { manager.loadSequence.fetch_add(1, std::memory_order_acq_rel); }
        ~ScopedOutsideLoad() { manager.loadSequence.fetch_add(1, std::memory_order_acq_rel); }
        ScopedOutsideLoad(const ScopedOutsideLoad&) = delete;
        ScopedOutsideLoad& operator=(const ScopedOutsideLoad&) = delete;
        Tembra3PresetManager& manager;
    };

    // Folders: only compose paths, nothing is created.
    juce::File presetRootDirectory() const;
    juce::File userPresetDirectory() const;
    juce::File browserStateFile() const;

    // Makes sure the folders exist, archives the earlier collection when due
    // and rebuilds the entries.
    void refresh();
    // [message] The first entry with the ID, or null: one look-up in the map
    // of IDs the last rebuild of `entries` made.
    const Entry* findEntryById(const juce::String& id) const;
    // [message] Makes the map of IDs again; for a list changed in place.
    void indexEntries();
    juce::StringArray factoryBankErrors() const;
    // [any] Built on the first call (the records of every parameter: once per
    // process, then shared), so that creating an instance does not wait for it.
    const Tembra3ParameterMetadataRegistry& getMetadataRegistry() const;

    // User preset file
    std::unique_ptr<juce::XmlElement> createPresetXml(const juce::String& presetId, const juce::String& createdUtc,
                                                      const juce::String& name, const juce::String& category,
                                                      const juce::String& author, const juce::String& description,
                                                      const Entry* metadata) const;
    static bool writePresetAtomically(const juce::File& target, const juce::XmlElement& xml);
    bool parseUserPresetHeader(const juce::File& file, Entry& out) const;
    static juce::String utcNow();
    static juce::String legacyUserId(const juce::File& file);
    // The header of an already parsed document; `presetRoot` decides where
    // factory content IDs are kept. [any]
    static bool readPresetHeader(const juce::XmlElement& root, const juce::File& file, const juce::File& presetRoot, Entry& out);

    // Favourites and recents. Every change is merged into the file as it is
    // now, under the browser-state lock, so instances never erase each
    // other's changes; the lists then show the merged result.
    void loadBrowserState();
    bool saveBrowserState() const;
    bool isFavorite(juce::StringRef id) const;
    bool setFavorite(juce::StringRef id, bool favorite);
    bool toggleFavorite(juce::StringRef id);
    void recordRecentPreset(juce::StringRef id);
    bool isRecent(juce::StringRef id) const;
    int recentRank(juce::StringRef id) const;
    bool clearRecentPresets();
    const juce::StringArray& getFavorites() const noexcept { return browserLists.favorites; }
    const juce::StringArray& getRecents() const noexcept { return browserLists.recents; }

    // Preset identity in the plug-in state ("PresetIdentity").
    void persistCurrentPresetIdentity();
    void readPresetIdentity();
    void notifyExternalStateLoaded();
    void refreshPresetIdentityAfterHistoryChange();

    // Loading: a browser entry becomes the current sound. Failures leave the
    // sound, the undo history and the current preset as they were and put
    // the reason in statusText.
    bool loadPreset(size_t index, bool recordRecent);
    bool loadPresetById(juce::StringRef id);
    // By value: the entry list may be rebuilt while the load runs.
    bool loadEntry(Entry entry, bool recordRecent);
    // `completeSound` runs inside the load's undo transaction, after the
    // stored sound is written and before it is handed to the audio thread.
    bool applyUserPreset(const juce::File& file, bool& hasPerformanceControls,
                         const std::function<void()>& completeSound = {});
    bool applyCompiledFactoryPreset(int program, const std::function<void()>& completeSound = {});
    // Resets the sound inside the caller's transaction.
    void applyDefaults();

    // The built-in Init sound: one undo step "Init preset"; always succeeds.
    void loadInitPreset();
    // A sound of the preset generator as an undoable Project sound. Checks the
    // patch (name, parameters, sources) before anything changes.
    bool loadGeneratedPreset(const tembra::preset::generator::Patch& patch);
    // The stable preset ID of a built-in sound ("factory:" + the name's slug).
    static juce::String stableFactoryId(juce::StringRef name);

    // The only parameter writers of the preset code: unknown IDs, non-finite,
    // unchanged and locked values are skipped; a write is one host gesture.
    void setNormalisedValue(juce::StringRef id, float normalised);
    void setActualValue(juce::StringRef id, float value);
    bool isParameterLocked(juce::StringRef parameterId) const;
    // False exactly for the macro controller assignments ("macro" ... "CC").
    static bool isPresetScopedParameter(juce::StringRef parameterId);
    void beginTransaction(const juce::String& name);

    // The level calibration table factory loads read (the built-in one unless replaced).
    void setAuditionTable(std::span<const tembra::preset::AuditionRow> table) { auditionTable = table; }
    void bindCompiledBank(const tembra::factoryCollection::ResolvedBank* bank) { compiledBank = bank; }

    // Writing the user library.
    bool saveUserPreset(const juce::String& name, const juce::String& category, const juce::String& author,
                        const juce::String& description);
    bool saveUserPreset(const Entry& entry);
    bool updateUserPresetMetadata(juce::StringRef presetId, const Entry& entry);
    bool duplicateUserPreset(juce::StringRef presetId, const juce::String& newName, juce::String& newPresetId);
    bool deleteUserPresetById(juce::StringRef presetId);
    bool deleteCurrentUserPreset();
    // Favourite and recent status follow a preset whose ID changed or vanished.
    void replaceBrowserIdentity(juce::StringRef oldId, juce::StringRef newId);
    void removeBrowserIdentity(juce::StringRef presetId);

    // Settings derived for a loaded sound, the same for the same preset every
    // time; they join the caller's transaction. `key` is the preset ID, a
    // generated patch's name or empty (then the category seeds).
    void preparePerformanceControls(const juce::String& category, const juce::String& key);
    void completePerformanceMacros(const juce::String& category, const juce::String& key);
    // The voiced layer and inserts of a program of the almanac bank.
    void voiceCircuitAlmanacPreset(const Entry& entry);
    // The browser description of a program of the almanac bank (kept when the
    // category has no voicing).
    static void describeAlmanacEntry(Entry& entry);
    void setWavetableRepickHook(WavetableRepick hook) { wavetableRepick = std::move(hook); }
    // What the controlled randomise runs per sound: 1 when an oscillator got a new wavetable.
    int repickWavetable(std::uint32_t seed, float amount, bool enabled)
    {
        return wavetableRepick ? wavetableRepick(seed, amount, enabled) : 0;
    }

    // Compare snapshots: the whole sound (preset-scoped parameters, the four
    // wavetable IDs, the sound's state children) as an in-memory tree. A
    // restore is one undo step; an empty slot or a foreign tree changes nothing.
    juce::ValueTree captureSoundSnapshot() const;
    bool restoreSoundSnapshot(const juce::ValueTree& snapshot, juce::StringRef transactionName);
    bool captureCompareSnapshot(CompareSlot slot, bool announce);
    bool restoreCompareSnapshot(CompareSlot slot);
    bool swapCompareSnapshots();
    bool hasCompareSnapshot(CompareSlot slot) const;

    // RANDOMIZE / MUTATE: varies the unlocked sound controls from the seed as
    // one undo step; amount in percent. Returns the number of changed controls
    // plus changed wavetable selections (0: nothing changed).
    int applyControlledMutation(unsigned int seed, float amount, bool randomise, const std::array<bool, 6>& sectionLocks);

    // The current sound as a new user preset document, for a portable pack.
    std::unique_ptr<juce::XmlElement> createPortablePresetSnapshot() const;

    // Runs a sound change inside the load-sequence bracket and hands it over.
    void applySound(const std::function<void()>& writeSound);

    // Read by the browser and the toolbar; written only by the manager.
    // (browserSession the browser fills and reads itself.)
    std::optional<BrowserSession> browserSession;
    std::vector<Entry> entries;
    juce::String currentName { "Init" }, currentCategory { "Init" }, currentPresetId { "factory:init" };
    Source currentSource = Source::Factory;
    juce::File currentFile;
    juce::String statusText { "Ready" };

private:
    void applyFixUps(const Entry& entry);
    void calibrateFactoryLevel(const Entry& entry);
    bool readPresetGates(const juce::XmlElement& root, bool& hasPerformanceControls);
    void applyUserPresetDocument(const juce::XmlElement& root, const juce::String& name,
                                 const std::function<void()>& completeSound);
    void replaceStateChild(const juce::XmlElement& root, const char* childName);
    float actualValue(juce::StringRef id) const;
    juce::File folderForSave() const;
    void bindCompiledFactoryCollection();
    void archiveLegacyStarterCollection();
    void rebuildEntries();
    void appendCompiledEntries();
    bool changeBrowserState(const std::function<void(tembra::preset::BrowserLists&)>& change);

    Tembra3AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    juce::UndoManager& undoManager;
    std::atomic<int> loadSequence { 0 };
    std::function<void()> soundAppliedCallback;
    WavetableRepick wavetableRepick;
    mutable std::once_flag metadataBuilt;
    mutable Tembra3ParameterMetadataRegistry metadataRegistry; // only through getMetadataRegistry()
    // The compiled collection, bound once in the constructor; the pointer may
    // be replaced by tests.
    std::shared_ptr<tembra::factoryCollection::ImmutableAssetStore> assetStore;
    std::unique_ptr<tembra::factoryCollection::ResolvedBank> ownedCompiledBank;
    juce::String compiledCollectionError;
    tembra::preset::BrowserLists browserLists;
    bool browserStateLoaded = false;
    juce::ValueTree compareA, compareB; // compare slots A and B, empty until captured
    std::span<const tembra::preset::AuditionRow> auditionTable = tembra::preset::factoryAuditionTable();
    const tembra::factoryCollection::ResolvedBank* compiledBank = nullptr;
    std::unordered_map<juce::String, std::size_t> entryById; // ID -> its first place in `entries`

    JUCE_DECLARE_NON_COPYABLE(Tembra3PresetManager)
};
