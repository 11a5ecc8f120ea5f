// Turning library IDs into immutable banks, and the weak cache that shares a
// built bank while anybody still plays it.
#include "content/wavetables/Tembra3WavetableLibrary.h"

#include "content/factory/CollectionAssetStore.h"
#include "content/formats/CheckedAudioReader.h"
#include "engine/oscillators/WavetableFrameDetector.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* collectionPrefix = "factory:collection:v1:";
constexpr float sampleLimit = 8.0f;

// The finite test comes first because std::clamp would pass NaN through. 9.5 becomes 8 and -20
// becomes -8, but an infinity becomes 0, not the limit.
float sanitise(float x) noexcept
{
    return std::isfinite(x) ? std::clamp(x, -sampleLimit, sampleLimit) : 0.0f;
}

// Copies field by field, so a setting added to both structs must be added here too, or sample
// banks play with its default. The audio, rate, gain and regions are filled in by loadSampleBank.
void copySettings(const Tembra3WavetableLibrary::Entry& e, tembra::SamplePlaybackData& d)
{
    d.sampleMode = e.sampleMode;
    d.sampleRoot = e.sampleRoot;
    d.grainLengthMs = e.grainLengthMs;
    d.grainsPerSecond = e.grainsPerSecond;
    d.zadedGrainRatio = e.zadedGrainRatio;
    d.zadedClockJitter = e.zadedClockJitter;
    d.zadedSlotGain = e.zadedSlotGain;
    d.zadedDecayShape = e.zadedDecayShape;
    d.zadedAuxRatio = e.zadedAuxRatio;
    d.zadedAuxFrequency = e.zadedAuxFrequency;
    d.zadedAuxWave = e.zadedAuxWave;
    d.zadedWindow = e.zadedWindow;
    d.zadedTukeyShape = e.zadedTukeyShape;
    d.zadedJitterSlower = e.zadedJitterSlower;
    d.zadedStartWidth = e.zadedStartWidth;
    d.grainSlots = e.grainSlots;
    d.grainSlotCount = static_cast<std::int32_t>(e.grainSlotCount);
    d.zadedClockMode = e.zadedClockMode;
    d.zadedSyncSteps = e.zadedSyncSteps;
    d.grainLengthRandom = e.grainLengthRandom;
    d.grainPanRandom = e.grainPanRandom;
    d.grainScanMode = e.grainScanMode;
    d.grainScanRate = e.grainScanRate;
    d.grainScanStart = e.grainScanStart;
    d.grainScanEnd = e.grainScanEnd;
    d.grainOffsetRandom = e.grainOffsetRandom;
    d.grainReverseChance = e.grainReverseChance;
    d.grainPitchRandom = e.grainPitchRandom;
    d.grainOffsetDirection = e.grainOffsetDirection;
    d.grainScanKeyTrack = e.grainScanKeyTrack;
    d.grainPhaseLock = e.grainPhaseLock;
    d.regionStartFromPosition = e.regionStartFromPosition;
    d.selectRegionByMidiNote = e.selectRegionByMidiNote;
    d.pitchedRegionSelection = e.pitchedRegionSelection;
    d.spectralAnalysis = e.spectralAnalysis;
}
} // namespace

std::shared_ptr<const tembra::WavetableBank> Tembra3WavetableLibrary::factoryBank()
{
    // The deleter does nothing because factory() hands out a reference to an object this pointer
    // does not own.
    static const std::shared_ptr<const tembra::WavetableBank> bank(&tembra::WavetableBank::factory(),
                                                                   [](const tembra::WavetableBank*) {});
    return bank;
}

// An ID never cached and one whose bank has been freed both give null. A successful lock() keeps
// the bank alive for the caller.
std::shared_ptr<const tembra::WavetableBank> Tembra3WavetableLibrary::findCachedBank(juce::StringRef id) const
{
    const auto found = bankCache.find(juce::String(id).toStdString());
    return found != bankCache.end() ? found->second.lock() : nullptr;
}

void Tembra3WavetableLibrary::cacheBank(juce::StringRef id, const std::shared_ptr<const tembra::WavetableBank>& bank)
{
    // Stored as a weak pointer, so the cache never keeps a bank alive; the caller has to hold
    // `bank`. A null bank leaves an earlier entry untouched.
    if (bank != nullptr)
        bankCache[juce::String(id).toStdString()] = bank;
}

void Tembra3WavetableLibrary::forgetCachedBank(juce::StringRef id)
{
    // Players that already hold the bank keep it; only later lookups are affected.
    bankCache.erase(juce::String(id).toStdString());
}

std::shared_ptr<const tembra::WavetableBank> Tembra3WavetableLibrary::loadBank(juce::StringRef id, juce::String& error,
                                                                               bool writeSidecar)
{
    const juce::String key(id);
    if (key == factoryCoreId)
        return factoryBank();

    // Collects the loaders' messages locally, so `error` is written only when loading fails.
    juce::String reason;
    if (key.startsWith(collectionPrefix))
    {
        if (assetStore == nullptr)
        {
            error = "Compiled Factory assets are unavailable.";
            return nullptr;
        }
        // Collection banks come straight from the store, and this path does not use bankCache.
        auto bank = assetStore->load(key, reason);
        if (bank == nullptr)
            error = reason;
        return bank;
    }

    const Entry* found = findEntry(key);
    // findEntry may answer a legacy user ID with a collection entry. Loading again under the
    // entry's own ID avoids caching the same bank under two names.
    if (found != nullptr && found->id != key)
        return loadBank(found->id, error, writeSidecar);
    // Checked before the file, so a bank still in use loads even after its file has gone.
    if (auto cached = findCachedBank(key))
        return cached;
    // Registered banks need no file, so they must be matched before the file check below.
    for (const auto& a : added)
        if (a.entry.id == key)
            return a.bank;
    if (found == nullptr || !found->file.existsAsFile())
    {
        error = "Wavetable is not present in the library.";
        return nullptr;
    }

    // A copy is needed because `found` points into `entries`, and loadWavetable overwrites that
    // element while still working from its argument.
    const Entry entry = *found;
    std::shared_ptr<const tembra::WavetableBank> bank;
    // Instruments also have a non-zero sampleMode, so they must be tested first; otherwise their
    // SFZ or reference file would be opened as audio.
    if (entry.instrumentSource != juce::File())
        bank = loadInstrumentFile(entry.instrumentSource, reason, {});
    else if (entry.sampleMode != 0)
        bank = loadSampleBank(entry, reason);
    else
        bank = loadWavetable(entry, reason, writeSidecar);
    if (bank == nullptr)
    {
        error = reason.isNotEmpty() ? reason : juce::String("Could not build the anti-aliased wavetable bank.");
        return nullptr;
    }
    cacheBank(key, bank);
    return bank;
}

// Decodes to mono, settles the frame layout, cuts the frames and builds the bank. The index and
// sidecar are updated only after the bank exists, so a failed load leaves both as they were.
std::shared_ptr<const tembra::WavetableBank> Tembra3WavetableLibrary::loadWavetable(const Entry& entry,
                                                                                    juce::String& error,
                                                                                    bool writeSidecar)
{
    std::vector<float> samples;
    double rate = 0.0;
    if (!decodeMono(entry.file, samples, rate, error))
        return nullptr;
    auto layout = tembra::WavetableFrameDetector::detect(samples);
    // A declared layout replaces the detected one. If it does not fit the samples the load fails
    // instead of falling back to detection.
    if (entry.explicitLayout)
    {
        const auto declared = tembra::WavetableFrameDetector::fromExplicitLayout(samples, entry.frameSize,
                                                                                 entry.sourceFrames);
        if (!declared)
        {
            error = "Declared wavetable layout does not match the WAV data.";
            return nullptr;
        }
        layout = *declared;
    }
    const auto frames = tembra::WavetableFrameDetector::extractFrames(samples, layout);
    if (frames.empty())
    {
        error = "No wavetable frames could be extracted.";
        return nullptr;
    }
    auto bank = tembra::WavetableBank::fromFrames(frames, entry.name.toStdString(), entry.preserveAmplitude);
    if (bank == nullptr)
    {
        error = "Could not build the anti-aliased wavetable bank.";
        return nullptr;
    }

    Entry analysed = entry;
    applyLayout(analysed, layout, rate);
    // Sidecars are written for user files only. A failed write does not fail the load, since the
    // bank is already built.
    if (writeSidecar && analysed.kind == User)
        writeMetadata(analysed);
    // Puts the analysed layout into the live index, so it is visible without a refresh().
    for (auto& e : entries)
        if (e.id == analysed.id)
        {
            e = analysed;
            break;
        }
    return bank;
}

std::shared_ptr<const tembra::WavetableBank> Tembra3WavetableLibrary::loadSampleBank(const Entry& entry,
                                                                                    juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto opened = tembra::audiofile::open(formats, entry.file, 2);
    if (opened.verdict == tembra::audiofile::Verdict::truncated)
    {
        error = "Could not decode sample playback audio.";
        return nullptr;
    }
    const auto& reader = opened.reader;
    // The null test must come first. The upper bound of 16,777,216 samples also makes the
    // conversion to int below lossless.
    if (reader == nullptr || reader->lengthInSamples < 2 || reader->lengthInSamples > maxDecodedSamples
        || reader->numChannels < 1 || reader->numChannels > 2 || !std::isfinite(reader->sampleRate)
        || !(reader->sampleRate > 0.0))
    {
        error = "Sample playback requires a bounded mono or stereo WAV.";
        return nullptr;
    }
    const int length = static_cast<int>(reader->lengthInSamples);
    const int channels = static_cast<int>(reader->numChannels);
    juce::AudioBuffer<float> buffer(channels, length);
    // The last argument asks for the right channel only when the buffer has one.
    if (!reader->read(&buffer, 0, length, 0, true, channels == 2))
    {
        error = "Could not decode sample playback audio.";
        return nullptr;
    }

    tembra::SamplePlaybackData data;
    copySettings(entry, data);
    data.sampleRate = reader->sampleRate;
    data.normalisationGain = 1.0f;
    data.regions = entry.zones;
    const float* left = buffer.getReadPointer(0);
    // For mono, `channels - 1` is 0 and both sides read the same channel; for stereo it is 1.
    const float* right = buffer.getReadPointer(channels - 1);
    data.left.resize(static_cast<std::size_t>(length));
    data.right.resize(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
    {
        data.left[static_cast<std::size_t>(i)] = sanitise(left[i]);
        data.right[static_cast<std::size_t>(i)] = sanitise(right[i]);
    }
    // `data` is moved from here and must not be read afterwards.
    auto bank = tembra::WavetableBank::fromSample(std::move(data), entry.name.toStdString());
    if (bank == nullptr)
        error = "Could not build the sample playback bank.";
    return bank;
}
