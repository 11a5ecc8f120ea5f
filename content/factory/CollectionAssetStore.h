// The collection wavetable asset store: the only way to the twenty wavetables
// of the embedded archive "Tembra3CollectionTables.zip". Before it hands out
// anything it proves, once per process, that the archive is the one this build
// was made with, that every member is exactly the expected file, that every WAV
// decodes to the expected audio and that the frame detector reads the declared
// layout in it. Banks are then built on demand and shared for the process.
#pragma once

#include "content/factory/CollectionTables.h"
#include "engine/oscillators/WavetableBank.h"
#include "engine/oscillators/WavetableFrameDetector.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tembra::factoryCollection
{
// What a store is built over; the bytes are read in place, never copied.
struct AssetPack
{
    const void* archiveData = nullptr;
    std::uint64_t archiveSize = 0;
    const char* expectedArchiveSha256 = nullptr;
    const Asset* assets = nullptr;
    std::uint64_t assetCount = 0;
};

// The pack of the embedded archive and the generated asset table.
AssetPack embeddedAssetPack();

class ImmutableAssetStore
{
public:
    static constexpr std::uint64_t maximumArchiveBytes = 32u * 1024u * 1024u;
    static constexpr std::uint64_t maximumMemberBytes = 1024u * 1024u;
    static constexpr int maximumWavSamples = 131072;

    explicit ImmutableAssetStore(const AssetPack& pack);

    // [message] Runs the full check on the first call; later calls give its
    // cached outcome (a failed check is never retried).
    bool validate(juce::String& error);

    // [any] True when the store is validated and lists an asset of exactly this ID.
    bool contains(juce::StringRef id);

    // [message] The bank of a validated asset, built on first request and
    // shared afterwards.
    std::shared_ptr<const WavetableBank> load(juce::StringRef id, juce::String& error);

    // [any] The verified, unchanged bytes of an asset's WAV and sidecar.
    bool copyEncoded(juce::StringRef id, juce::MemoryBlock& wavBytes, juce::MemoryBlock& sidecarBytes, juce::String& error);

    // Extracts one member and proves its size and digest.
    static bool read(juce::ZipFile& zip, const char* memberPath, unsigned long expectedSize, const char* expectedSha256,
                     juce::MemoryBlock& out, juce::String& error);

    // Decodes WAV bytes (1 to 131,072 samples, 1 or 2 channels) to mono floats.
    static bool decode(const juce::MemoryBlock& wav, std::vector<float>& samples, double& sampleRate, juce::String& error);

    // How often the archive bytes were hashed or opened (tests).
    int archiveReads() const;

private:
    const Asset* find(juce::StringRef id) const;
    std::unique_ptr<juce::ZipFile> openArchive();
    std::unique_ptr<juce::ZipFile> openArchiveUncounted() const;
    bool runValidation(juce::String& error);
    // Checks one asset's members, audio and layout; touches no member, so
    // assets can be checked side by side.
    struct CheckRoom;
    static bool checkAsset(juce::ZipFile& zip, const Asset& asset, CheckRoom& room, WavetableFrameLayout& detected,
                           juce::String& error);

    const void* archiveData;
    std::uint64_t archiveSize;
    const char* expectedArchiveSha256;
    const Asset* assets;
    std::uint64_t assetCount;
    juce::CriticalSection lock;
    bool validationAttempted = false;
    bool validated = false;
    juce::String validationError;
    std::map<std::string, WavetableFrameLayout> layouts;
    std::map<std::string, std::shared_ptr<const WavetableBank>> banks;
    int reads = 0;
};

// [message, any] The one store of the process over the embedded archive; empty
// with the validation message when the archive failed its check.
std::shared_ptr<ImmutableAssetStore> sharedAssetStore(juce::String& error);
} // namespace tembra::factoryCollection
