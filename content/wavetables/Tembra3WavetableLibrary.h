// Tembra3WavetableLibrary: every wavetable and sampled instrument an
// oscillator can use, each under a stable string ID.
//
//   "factory:core"                          the built-in bank
//   "factory:collection:v1:" + sha256       a compiled collection wavetable
//   "factory:starter:v1:" + WAV name        the starter cache
//   "factory:banks:v1:" + WAV name / SFZ stem + ".tembra3inst"
//   "factory:instrument:v1:" + name + ".tembra3inst"
//   "user:" + WAV name / reference file name
//
// refresh() rebuilds the index from folders and sidecars without decoding
// audio; loadBank() turns an ID into an immutable bank and remembers it weakly,
// so a bank is built once while anybody plays it. Files live in
// Tembra3WavetableLibrary.cpp (index), WavetableSidecar.cpp (".tembra3wt"),
// WavetableImport.cpp (import and analysis), WavetableBankLoading.cpp (banks)
// InstrumentFiles.cpp (instrument references), InstrumentImport.cpp (SFZ
// import and groups), SourceRegions.cpp (regions cut from a source) and
// DependencyRepair.cpp (relinking missing user WAVs, deletion). [message]
#pragma once

#include "engine/oscillators/SamplePlaybackData.h"
#include "engine/oscillators/WavetableBank.h"
#include "engine/oscillators/WavetableFrameDetector.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tembra::factoryCollection
{
class ImmutableAssetStore;
}

namespace juce
{
class AudioFormatReader;
}

class Tembra3WavetableLibrary
{
public:
    using GrainSlot = tembra::GrainSlot;

    enum Kind : std::int32_t
    {
        Factory = 0,
        User = 1
    };

    struct Entry
    {
        juce::String id;
        juce::String name;
        juce::String bank; // user entries: the content-pack bank text of the file
        std::int32_t kind = Factory;
        juce::File file;             // WAV, SFZ or ".tembra3inst"; none for built-in and collection tables
        juce::File instrumentSource; // the SFZ an instrument plays; set only on instruments
        juce::String group;          // instrument group name
        std::int32_t frameSize = 2048;
        std::int32_t frames = 1;       // frames the bank uses (at most 256)
        std::int32_t sourceFrames = 1; // frames in the source file
        double sampleRate = 0.0;
        float confidence = 1.0f;
        bool analysed = true;
        bool sampledAudio = false;
        bool explicitLayout = false;
        bool preserveAmplitude = false;

        // Sample-playback settings (the block of tembra::SamplePlaybackData).
        std::int32_t sampleMode = 0; // 0 wavetable, 1..4 sample modes (4 zoned instrument)
        std::int32_t sampleRoot = 60;
        float grainLengthMs = 125.0f;
        float grainsPerSecond = 8.0f;
        float zadedGrainRatio = 0.0f;
        float zadedClockJitter = 0.0f;
        float zadedSlotGain = 1.0f;
        float zadedDecayShape = -1.0f;
        float zadedAuxRatio = 0.0f;
        float zadedAuxFrequency = 0.0f;
        std::int32_t zadedAuxWave = 0;
        std::int32_t zadedWindow = 0;
        float zadedTukeyShape = 0.5f;
        bool zadedJitterSlower = false;
        float zadedStartWidth = 0.0f;
        std::array<GrainSlot, tembra::SamplePlaybackData::maxGrainSlots> grainSlots {};
        std::uint32_t grainSlotCount = 0;
        std::int32_t zadedClockMode = 0;
        std::int32_t zadedSyncSteps = 10;
        float grainLengthRandom = 0.0f;
        float grainPanRandom = 0.0f;
        std::int32_t grainScanMode = 0;
        float grainScanRate = 0.0f;
        float grainScanStart = 0.0f;
        float grainScanEnd = 1.0f;
        float grainOffsetRandom = 0.0f;
        float grainReverseChance = 0.0f;
        float grainPitchRandom = 0.0f;
        std::int32_t grainOffsetDirection = 0;
        bool grainScanKeyTrack = false;
        bool grainPhaseLock = false;
        bool regionStartFromPosition = false;
        bool selectRegionByMidiNote = false;
        bool pitchedRegionSelection = false;
        bool spectralAnalysis = false;

        std::vector<tembra::SampleRegion> zones; // instrument zones of a sampled entry
    };

    struct ImportResult
    {
        bool ok = false;
        juce::String id;
        juce::String message;
        std::shared_ptr<const tembra::WavetableBank> bank; // filled by instrument imports only
    };

    // The overview of a source the region editor draws (readSourcePreview).
    struct SourcePreview
    {
        static constexpr int buckets = 256;
        bool valid = false;
        double sampleRate = 0.0;
        std::int64_t lengthInSamples = 0;
        std::int32_t numChannels = 0;
        std::int32_t bitsPerSample = 0;
        std::int32_t frames = 0; // whole frames of a frame-aligned factory table, else 0
        std::array<float, buckets> minimum {};
        std::array<float, buckets> maximum {};
    };

    struct RepairResult
    {
        bool ok = false;
        std::int32_t repaired = 0;
        juce::String id;
        juce::String message;
    };

    static constexpr const char* factoryCoreId = "factory:core";
    static constexpr int maxDecodedSamples = 1 << 24;
    static constexpr unsigned maxDecodedChannels = 256;
    static constexpr int maxSidecarZones = tembra::SamplePlaybackData::maxRegions;

    Tembra3WavetableLibrary();

    // ---- Index (Tembra3WavetableLibrary.cpp)
    // Rebuilds `entries`: "factory:core", collection tables, factory content,
    // then user wavetables and instrument references, labelled and sorted.
    // Invalidates every pointer findEntry gave; leaves the bank cache alone.
    void refresh();
    // The entry of an ID (exact), or the collection entry a legacy user file
    // name of that asset stands for; null when none. Valid until refresh().
    const Entry* findEntry(juce::StringRef id) const;
    const std::vector<Entry>& getEntries() const noexcept { return entries; }

    // The user wavetable folder: "Wavetables" in TEMBRA3_REFERENCE_LIBRARY_ROOT
    // when that names an existing absolute folder, else in the user data
    // folder. Its parent is the application folder. Never creates it. [any]
    static juce::File userDirectory();

    // ---- Sidecars (WavetableSidecar.cpp) [any]
    static juce::File metadataFileFor(const juce::File& wav);
    // True when the sidecar exists and is accepted; the entry is then filled
    // and marked analysed. False leaves the entry exactly as it was.
    static bool readMetadata(const juce::File& wav, Entry& entry);
    // Writes the entry's sidecar through a temporary file and a replace;
    // false for an entry without a file or a failed write.
    static bool writeMetadata(const Entry& entry);
    // The sidecar text writeMetadata writes (CR LF line ends).
    static juce::String metadataText(const Entry& entry);

    // ---- Import and analysis (WavetableImport.cpp)
    ImportResult importWav(const juce::File& file);
    Entry analyseFile(const juce::File& wav, bool writeSidecar, juce::String& error) const;
    bool decodeMono(const juce::File& file, std::vector<float>& samples, double& sampleRate, juce::String& error) const;

    // ---- Banks (WavetableBankLoading.cpp)
    // The bank of an ID, or null with the reason in `error` (written only on
    // failure). `writeSidecar` lets the first analysis of a user WAV keep its layout.
    std::shared_ptr<const tembra::WavetableBank> loadBank(juce::StringRef id, juce::String& error, bool writeSidecar);
    std::shared_ptr<const tembra::WavetableBank> findCachedBank(juce::StringRef id) const;
    void cacheBank(juce::StringRef id, const std::shared_ptr<const tembra::WavetableBank>& bank);
    // Drops the weak cache entry of an ID (a new file behind an old ID).
    void forgetCachedBank(juce::StringRef id);

    // The process-wide built-in bank as a shared pointer (never freed).
    static std::shared_ptr<const tembra::WavetableBank> factoryBank();

    // The instrument bank of an SFZ file (InstrumentFiles.cpp), or null with
    // the reason; a cancelled load leaves `error` untouched. Touches no
    // library state. [any]
    static std::shared_ptr<const tembra::WavetableBank> loadInstrumentFile(const juce::File& sfzFile, juce::String& error,
                                                                           const std::function<bool()>& cancelled);

    // ---- Instruments (InstrumentImport.cpp)
    // The built-in, custom and in-use groups, naturally sorted ignoring case.
    juce::StringArray instrumentGroups() const;
    // The stored (or already listed) name; empty with the reason on failure.
    juce::String addInstrumentGroup(juce::String name, juce::String& error);
    // Rewrites a user instrument's reference with a listed group.
    bool setInstrumentGroup(juce::StringRef id, const juce::String& group, juce::String& error);
    // Links an SFZ as a user instrument (a new reference file, never a copy).
    ImportResult importInstrument(const juce::File& sfzFile, const juce::String& wantedGroup);

    // ---- Source regions (SourceRegions.cpp)
    // A WAV reader over an entry's source audio; null (with a reason when
    // there is one) for instruments and unreadable sources.
    std::unique_ptr<juce::AudioFormatReader> openRegionSource(const Entry& entry, juce::String& error) const;
    SourcePreview readSourcePreview(juce::StringRef id, juce::String& error) const;
    // The frames [first, end) a START/END selection covers; {0, 0} when invalid.
    static std::pair<int, int> regionFrameRange(int frameCount, double start, double end);
    // Writes the selected part of a source as a new user WAV and indexes it.
    ImportResult createRegion(juce::StringRef id, double start, double end);

    // ---- Dependency repair and deletion (DependencyRepair.cpp)
    RepairResult repairMissingDependency(juce::StringRef id, const juce::File& wav);
    RepairResult repairMissingDependenciesFromDirectory(const std::vector<juce::String>& ids, const juce::File& folder);
    bool deleteUserWavetable(juce::StringRef id, juce::String& error);

    // The index, read directly by the browser and the preset generator; the
    // first entry is always "factory:core".
    std::vector<Entry> entries;

    // A bank built elsewhere (tests, tools) registered under an entry: it is
    // listed after every refresh and loads while registered. False for an
    // empty or built-in ID or a null bank.
    bool addBank(const Entry& entry, std::shared_ptr<const tembra::WavetableBank> bank);
    void removeBank(juce::StringRef id);
    // How many times the index was rebuilt.
    int getRefreshCount() const noexcept { return refreshCount; }

private:
    struct AddedBank
    {
        Entry entry;
        std::shared_ptr<const tembra::WavetableBank> bank;
    };

    static std::shared_ptr<const tembra::WavetableBank> loadSampleBank(const Entry& entry, juce::String& error);
    // Takes over an analysed layout and the decoded rate; marks the entry analysed.
    static void applyLayout(Entry& entry, const tembra::WavetableFrameLayout& layout, double sampleRate);
    std::shared_ptr<const tembra::WavetableBank> loadWavetable(const Entry& entry, juce::String& error, bool writeSidecar);

    std::shared_ptr<tembra::factoryCollection::ImmutableAssetStore> assetStore;
    std::map<std::string, std::weak_ptr<const tembra::WavetableBank>> bankCache;
    std::vector<AddedBank> added;
    int refreshCount = 0;

    JUCE_DECLARE_NON_COPYABLE(Tembra3WavetableLibrary)
};

namespace tembra::content
{
// The shipped label of an ID, else the fallback.
juce::String wavetableDisplayName(const juce::String& id, const juce::String& fallback);

// The factory instrument entries a "manifest.json" in `folder` lists (at most
// 16,384 bytes, a JSON array of names or objects with "name" and "group").
std::vector<Tembra3WavetableLibrary::Entry> factoryInstrumentEntries(const juce::File& folder);

// The name under which an earlier release installed a collection table into
// the user folder: its display name with '-' for every space, plus ".wav".
juce::String legacyCollectionFileName(const char* displayName);
} // namespace tembra::content
