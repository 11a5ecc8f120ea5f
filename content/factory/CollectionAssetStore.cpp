/*
 * Proves an archive of wavetables held in memory, then builds wavetable banks from it on request.
 * validate() has to succeed first: it checks the table, the archive members, the decoded audio and
 * the frame layouts, and load() later depends on the layouts it recorded. Bytes go from the
 * archive through readMember and decodeWav, which take their memory from a callback, so the check
 * can reuse scratch pages while load() fills ordinary containers. One lock guards the cached
 * outcome, the bank cache and the read counter. The end of the file holds the process-wide store
 * and a background thread that can start its check early.
 */
#include "content/factory/CollectionAssetStore.h"
#include "content/factory/CollectionStoreCheck.h"
#include "content/formats/CheckedAudioReader.h"

#include "content/resources/Tembra3StarterData.h"
#include "content/presets/Sha256Blocks.h"
#include "services/platform/ImagePages.h"
#include "services/platform/ScratchPages.h"
#include "services/platform/XmlTreeAccess.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <set>
#include <span>
#include <system_error>
#include <thread>

namespace tembra::factoryCollection
{
namespace
{
constexpr const char* idPrefix = "factory:collection:v1:";
// One table of 64 frames of 2048 samples is 131,072 samples, which is exactly maximumWavSamples.
// Raising either value means raising that limit too, or decodeWav refuses the file.
constexpr int expectedFrameSize = 2048;
constexpr int expectedFrames = 64;
constexpr double expectedSampleRate = 48000.0;

// The hex text is compared with the table's digests as a case-sensitive string, so both must use
// the same letter case.
juce::String sha256Hex(const void* data, size_t size)
{
    return preset::sha256DigestHex(data, size);
}

// Returns false so that a caller can set the message and leave in one return statement.
bool fail(juce::String& error, const char* message)
{
    error = message;
    return false;
}

bool fail(juce::String& error, const juce::String& message)
{
    error = message;
    return false;
}

// Up to four threads check the assets: each takes about 20 ms of CPU, and the
// first instance of a process waits for the whole check.
int contentCheckWorkers(std::uint64_t assetCount)
{
    // hardware_concurrency() may return 0 when the count is unknown; max turns that into one core.
    const std::uint64_t cores = std::max(1u, std::thread::hardware_concurrency());
    // With 20 assets, 8 cores give 4 workers and 2 cores give 2. The outer max keeps one worker
    // even for an empty table.
    return static_cast<int>(std::max<std::uint64_t>(1, std::min({assetCount, cores, std::uint64_t { 4 }})));
}

// Extracts one member into the room `roomFor(bytes)` gives and proves its
// size and digest.
template <class RoomFor>
bool readMember(juce::ZipFile& zip, const char* memberPath, unsigned long expectedSize, const char* expectedSha256,
                juce::String& error, RoomFor roomFor)
{
    const int index = memberPath != nullptr ? zip.getIndexOfFileName(memberPath, false) : -1;
    const auto* entry = index >= 0 ? zip.getEntry(index) : nullptr;
    // The lookup's result is compared again with the whole name, so an entry counts as found only
    // on an exact match.
    if (entry == nullptr || entry->filename != juce::String(memberPath))
        return fail(error, "Missing compiled Factory archive entry");
    // The size is bounded before roomFor runs, so no request for memory exceeds
    // maximumMemberBytes, and the narrowing to int in the read loop cannot overflow.
    if (expectedSize < 1 || expectedSize > ImmutableAssetStore::maximumMemberBytes
        || static_cast<juce::int64>(expectedSize) != entry->uncompressedSize)
        return fail(error, "Compiled Factory archive size mismatch");
    std::unique_ptr<juce::InputStream> stream(zip.createStreamForEntry(index));
    if (stream == nullptr)
        return fail(error, "Compiled Factory archive entry cannot be read");
    char* const out = roomFor(static_cast<std::size_t>(expectedSize));
    if (out == nullptr)
        return fail(error, "Compiled Factory archive entry cannot be read");
    size_t filled = 0;
    // A stream may deliver fewer bytes than asked, so reading goes on until the expected size is
    // reached. Zero or a negative count before that means the data ended early or failed.
    while (filled < expectedSize)
    {
        const int got = stream->read(out + filled, static_cast<int>(expectedSize - filled));
        if (got <= 0)
            return fail(error, "Truncated compiled Factory asset");
        filled += static_cast<size_t>(got);
    }
    // One more byte is requested to catch a member that unpacks to more than its declared size.
    // The digest covers just the expected bytes and would not notice the surplus.
    char extra = 0;
    if (stream->read(&extra, 1) > 0 || expectedSha256 == nullptr
        || sha256Hex(out, static_cast<size_t>(expectedSize)) != juce::String(expectedSha256))
        return fail(error, "Compiled Factory asset byte hash mismatch");
    return true;
}

// Where a decode writes: the channels' planes (channels * length floats) and
// the mono result (length floats).
struct DecodeRoom
{
    float* planes = nullptr;
    float* mono = nullptr;
};

// Decodes WAV bytes (1 to 131,072 samples, 1 or 2 channels) to mono floats
// in the room `roomFor(channels, length)` gives.
template <class RoomFor>
bool decodeWav(const void* wavData, std::size_t wavSize, double& sampleRate, juce::String& error, RoomFor roomFor)
{
    const auto opened = tembra::audiofile::openWav(std::make_unique<juce::MemoryInputStream>(wavData, wavSize, false), 2);
    if (opened.verdict == tembra::audiofile::Verdict::truncated)
        return fail(error, "Compiled Factory WAV decoding failed");
    const auto& reader = opened.reader;
    if (reader == nullptr || reader->lengthInSamples < 1 || reader->lengthInSamples > ImmutableAssetStore::maximumWavSamples
        || reader->numChannels < 1 || reader->numChannels > 2)
        return fail(error, "Invalid compiled Factory WAV header");
    // The header check above bounds both values, so these casts lose nothing.
    const int length = static_cast<int>(reader->lengthInSamples);
    const int channels = static_cast<int>(reader->numChannels);
    const DecodeRoom room = roomFor(static_cast<std::size_t>(channels), static_cast<std::size_t>(length));
    if (room.planes == nullptr || room.mono == nullptr)
        return fail(error, "Compiled Factory WAV decoding failed");
    // Stereo puts the right channel straight after the left, length floats in. For mono the second
    // pointer repeats the first and goes unused, because the buffer is told it has one channel.
    float* planes[2] = {room.planes, room.planes + (channels > 1 ? length : 0)};
    juce::AudioBuffer<float> buffer(planes, channels, length);
    if (!reader->read(&buffer, 0, length, 0, true, channels > 1))
        return fail(error, "Compiled Factory WAV decoding failed");
    const float* left = buffer.getReadPointer(0);
    const float* right = channels > 1 ? buffer.getReadPointer(1) : nullptr;
    for (int i = 0; i < length; ++i)
    {
        // Stereo is averaged, so 1.0 and 0.5 give 0.75. A NaN or infinity in either channel
        // survives the sum, so testing the mix covers both channels.
        const float s = right != nullptr ? (left[i] + right[i]) * 0.5f : left[i];
        if (!std::isfinite(s))
            return fail(error, "Nonfinite compiled Factory WAV audio");
        room.mono[i] = s;
    }
    // The caller's sampleRate is written only after the whole decode has succeeded.
    sampleRate = reader->sampleRate;
    return true;
}
} // namespace

// The pack borrows the resource's memory. A null pointer or a zero size is passed on as it is and
// refused later by runValidation.
AssetPack embeddedAssetPack()
{
    int size = 0;
    const char* data = Tembra3StarterData::getNamedResource("Tembra3CollectionTables_zip", size);
    return {data, static_cast<std::uint64_t>(size), generated::archiveSha256, generated::assets, generated::assetCount};
}

// Keeps the pack's pointers without copying or checking what they point to, so the archive, digest
// text and asset table must outlive the store.
ImmutableAssetStore::ImmutableAssetStore(const AssetPack& pack)
    : archiveData(pack.archiveData), archiveSize(pack.archiveSize), expectedArchiveSha256(pack.expectedArchiveSha256),
      assets(pack.assets), assetCount(pack.assetCount)
{
}

// Takes the store's lock, so a call made during validate() waits until the check has finished.
int ImmutableAssetStore::archiveReads() const
{
    const juce::ScopedLock scoped(lock);
    return reads;
}

// Changes the plain counter, so the caller must hold the lock. Check threads use the uncounted
// variant instead, and runValidation adds their opens afterwards.
std::unique_ptr<juce::ZipFile> ImmutableAssetStore::openArchive()
{
    ++reads;
    return openArchiveUncounted();
}

std::unique_ptr<juce::ZipFile> ImmutableAssetStore::openArchiveUncounted() const
{
    // The stream reads archiveData in place, and the final true makes the ZipFile own and delete
    // that stream.
    return std::make_unique<juce::ZipFile>(
        new juce::MemoryInputStream(archiveData, static_cast<size_t>(archiveSize), false), true);
}

// The lock is held for the whole check, so callers arriving meanwhile wait and then get the cached
// outcome rather than starting a second check.
bool ImmutableAssetStore::validate(juce::String& error)
{
    const juce::ScopedLock scoped(lock);
    if (!validationAttempted)
    {
        validationAttempted = true;
        juce::String message;
        validated = runValidation(message);
        validationError = validated ? juce::String() : message;
        // The check read every byte; a later load reads only its members.
        platform::releaseImagePages(archiveData, static_cast<std::size_t>(archiveSize));
    }
    error = validationError;
    return validated;
}

// A check thread's WAV bytes and decoded audio, reused from asset to asset
// and unmapped when the thread's work ends.
struct ImmutableAssetStore::CheckRoom
{
    platform::ScratchPages wav, audio;
};

bool ImmutableAssetStore::runValidation(juce::String& error)
{
    // Pack identity.
    if (archiveData == nullptr || archiveSize < 1 || archiveSize > maximumArchiveBytes || assets == nullptr
        || assetCount != generated::assetCount || expectedArchiveSha256 == nullptr)
        return fail(error, "Compiled Factory asset pack identity/count mismatch");
    ++reads;
    // The digest of the whole archive is compared before the bytes are parsed as a zip.
    if (sha256Hex(archiveData, static_cast<size_t>(archiveSize)) != juce::String(expectedArchiveSha256))
        return fail(error, "Compiled Factory asset pack identity/count mismatch");

    // Inventory.
    auto zip = openArchive();
    // Each asset has two members, a WAV and a sidecar, so 20 assets need 40 entries.
    if (static_cast<std::uint64_t>(zip->getNumEntries()) != 2 * assetCount)
        return fail(error, "Compiled Factory asset inventory mismatch");

    // Asset rows.
    std::set<std::string> ids, memberPaths;
    for (std::uint64_t a = 0; a < assetCount; ++a)
    {
        const auto& asset = assets[a];
        const bool textsPresent = asset.id != nullptr && asset.wavSha256 != nullptr && asset.wavPath != nullptr
                                  && asset.sidecarPath != nullptr && asset.name != nullptr && asset.sidecarSha256 != nullptr
                                  && asset.audioSha256 != nullptr;
        // An ID is the prefix followed by the WAV's digest, which ties it to the content. Both
        // kinds of path go into one set, so a WAV path cannot double as a sidecar path. The finite
        // test is needed because a NaN confidence would pass both range comparisons. The null test
        // comes first, since a std::string cannot be built from null.
        if (!textsPresent || std::string(asset.id) != std::string(idPrefix) + asset.wavSha256
            || !ids.insert(asset.id).second || asset.frameSize != expectedFrameSize || asset.frames != expectedFrames
            || asset.sampleRate != expectedSampleRate || asset.sampledAudio || !std::isfinite(asset.confidence)
            || asset.confidence < 0.0f || asset.confidence > 1.0f || !memberPaths.insert(asset.wavPath).second
            || !memberPaths.insert(asset.sidecarPath).second)
            return fail(error, "Invalid compiled Factory asset row");
    }

    // Archive members: each expected, once, of a sane size.
    std::set<std::string> seen;
    for (int i = 0; i < zip->getNumEntries(); ++i)
    {
        const auto* entry = zip->getEntry(i);
        if (entry == nullptr || entry->isSymbolicLink)
            return fail(error, "Unexpected compiled Factory archive entry");
        const auto name = entry->filename.toStdString();
        // The entry count already equals the number of distinct expected paths. With no repeated
        // and no unknown name here, none can be missing either.
        if (!seen.insert(name).second || memberPaths.count(name) == 0 || entry->uncompressedSize < 1
            || static_cast<std::uint64_t>(entry->uncompressedSize) > maximumMemberBytes)
            return fail(error, "Unexpected compiled Factory archive entry");
    }

    // Contents: the assets are independent, so they are checked side by side;
    // the first failing asset in table order gives the message.
    std::vector<WavetableFrameLayout> found(assetCount);
    std::vector<juce::String> errors(assetCount);
    // Holds char rather than bool because std::vector<bool> packs neighbours into shared bits, and
    // threads writing different assets would then race.
    std::vector<char> passed(assetCount, 0);
    // fetch_add gives each index to one thread. Every thread stops on its first index past the
    // end, so 20 assets and 4 threads leave the counter at 24.
    std::atomic<std::uint64_t> next { 0 };
    // Each thread opens its own archive and has its own room. It writes just the result slots of
    // the indexes it drew, so the slots need no lock.
    auto work = [&] {
        const auto archive = openArchiveUncounted();
        CheckRoom room;
        for (auto a = next.fetch_add(1); a < assetCount; a = next.fetch_add(1))
            passed[a] = checkAsset(*archive, assets[a], room, found[a], errors[a]) ? 1 : 0;
    };
    std::vector<std::thread> helpers;
    const int workers = contentCheckWorkers(assetCount);
    // Starts at 1 because the calling thread is itself a worker: 4 workers mean 3 helpers.
    for (int w = 1; w < workers; ++w)
    {
        try
        {
            helpers.emplace_back(work);
        }
        catch (const std::system_error&)
        {
            break; // no thread to spare: the caller's thread takes the rest
        }
    }
    work();
    // The results may be read only after the joins, which also make the helpers' writes visible to
    // this thread.
    for (auto& helper : helpers)
        helper.join();
    // Counts one open per working thread. With 3 helpers, a full check adds 6 in all: the hash,
    // the inventory open and these 4.
    reads += 1 + static_cast<int>(helpers.size());

    for (std::uint64_t a = 0; a < assetCount; ++a)
        if (!passed[a])
            return fail(error, errors[a]);
    // Layouts are recorded only once all assets have passed, so a failed check leaves the map
    // empty.
    for (std::uint64_t a = 0; a < assetCount; ++a)
        layouts[assets[a].id] = found[a];

    error.clear();
    return true;
}

// Works from its arguments alone and takes no lock. Both members are proven against their digests
// before the sidecar is parsed or the WAV decoded, and detected is written only when everything
// matches.
bool ImmutableAssetStore::checkAsset(juce::ZipFile& zip, const Asset& asset, CheckRoom& room,
                                     WavetableFrameLayout& detected, juce::String& error)
{
    juce::MemoryBlock sidecar;
    const auto wavBytes = static_cast<std::size_t>(asset.wavSize);
    if (!readMember(zip, asset.wavPath, static_cast<unsigned long>(asset.wavSize), asset.wavSha256, error,
                    [&room](std::size_t bytes) { return static_cast<char*>(room.wav.room(bytes)); })
        || !read(zip, asset.sidecarPath, static_cast<unsigned long>(asset.sidecarSize), asset.sidecarSha256, sidecar, error))
        return false;

    const auto xml = juce::parseXML(juce::String::fromUTF8(static_cast<const char*>(sidecar.getData()),
                                                           static_cast<int>(sidecar.getSize())));
    // Numeric attributes that are absent read as 0, so a missing frameSize fails against 2048.
    // Confidence is narrowed to float before the exact comparison, because 0.1 as a double and 0.1
    // as a float are different values.
    if (xml == nullptr || !tembra::platform::hasTag(*xml, "Tembra3Wavetable") || xml->getIntAttribute("version") != 2
        || xml->getIntAttribute("frameSize") != asset.frameSize || xml->getIntAttribute("frames") != asset.frames
        || xml->getIntAttribute("sourceFrames") != asset.frames
        || xml->getBoolAttribute("sampledAudio") != asset.sampledAudio
        || xml->getDoubleAttribute("sampleRate") != asset.sampleRate
        || static_cast<float>(xml->getDoubleAttribute("confidence")) != asset.confidence)
        return fail(error, "Compiled Factory settings mismatch");

    double rate = 0.0;
    std::span<const float> samples;
    // Asks for the WAV room again with the size readMember filled, and relies on getting the same
    // bytes back. The decoded audio needs a separate room because the WAV is still being read
    // while it is written.
    if (!decodeWav(room.wav.room(wavBytes), wavBytes, rate, error, [&](std::size_t channels, std::size_t length) {
            // One block holds the channel planes followed by the mono result. Stereo at 131,072
            // samples takes 3 * 131,072 * 4 = 1,572,864 bytes. The samples view points into this
            // block, so it is valid only until the room is reused for the next asset.
            auto* floats = static_cast<float*>(room.audio.room((channels + 1) * length * sizeof(float)));
            samples = floats != nullptr ? std::span<const float>(floats + channels * length, length) : samples;
            return floats != nullptr ? DecodeRoom {floats, floats + channels * length} : DecodeRoom {};
        }))
        return false;
    if (rate != asset.sampleRate || samples.size() != static_cast<size_t>(asset.frameSize) * static_cast<size_t>(asset.frames))
        return fail(error, "Compiled Factory decoded audio mismatch");
    // The digest is over little-endian IEEE-754 floats: the samples as they lie in memory here.
    static_assert(std::endian::native == std::endian::little);
    if (sha256Hex(samples.data(), samples.size() * sizeof(float)) != juce::String(asset.audioSha256))
        return fail(error, "Compiled Factory decoded audio mismatch");

    const auto layout = WavetableFrameDetector::detect(samples);
    if (layout.frameSize != asset.frameSize || layout.frames != asset.frames || layout.sourceFrames != asset.frames
        || layout.sampledAudio != asset.sampledAudio)
        return fail(error, "Compiled Factory native detected layout mismatch");
    detected = layout;
    return true;
}

// The output is resized before extraction and may hold partial or unproven bytes after a failure,
// so use it only when the result is true.
bool ImmutableAssetStore::read(juce::ZipFile& zip, const char* memberPath, unsigned long expectedSize,
                               const char* expectedSha256, juce::MemoryBlock& out, juce::String& error)
{
    return readMember(zip, memberPath, expectedSize, expectedSha256, error, [&out](std::size_t bytes) {
        out.setSize(bytes, false);
        return static_cast<char*>(out.getData());
    });
}

bool ImmutableAssetStore::decode(const juce::MemoryBlock& wav, std::vector<float>& samples, double& sampleRate,
                                 juce::String& error)
{
    std::vector<float> planes;
    // The pointers are taken after both resizes, since a resize may move the storage. The planes
    // are dropped on return, and samples may be partly filled if decoding fails.
    return decodeWav(wav.getData(), wav.getSize(), sampleRate, error, [&](std::size_t channels, std::size_t length) {
        planes.resize(channels * length);
        samples.resize(length);
        return DecodeRoom {planes.data(), samples.data()};
    });
}

// A linear, case-sensitive search that skips rows without an ID. It reads just the fixed table and
// takes no lock itself.
const Asset* ImmutableAssetStore::find(juce::StringRef id) const
{
    for (std::uint64_t a = 0; a < assetCount; ++a)
        if (assets[a].id != nullptr && std::strcmp(assets[a].id, id.text) == 0)
            return &assets[a];
    return nullptr;
}

// Does not start a check: it gives false until validate() has succeeded, and waits if one is
// running on another thread.
bool ImmutableAssetStore::contains(juce::StringRef id)
{
    const juce::ScopedLock scoped(lock);
    return validated && assetCount > 0 && find(id) != nullptr;
}

// Holding the lock through the build keeps two callers from building the same bank twice, at the
// cost that other calls on the store wait meanwhile.
std::shared_ptr<const WavetableBank> ImmutableAssetStore::load(juce::StringRef id, juce::String& error)
{
    const juce::ScopedLock scoped(lock);
    if (!validated)
        return fail(error, "Compiled Factory asset store is not validated"), nullptr;
    const auto* asset = find(id);
    if (asset == nullptr)
        return fail(error, "Unknown compiled Factory asset ID"), nullptr;
    // A cached bank is returned without opening the archive, so archiveReads() does not rise.
    if (const auto it = banks.find(asset->id); it != banks.end())
    {
        error.clear();
        return it->second;
    }

    auto zip = openArchive();
    juce::MemoryBlock wav;
    std::vector<float> samples;
    double rate = 0.0;
    // The WAV's size and digest are proven again on this extraction. The sidecar is not needed,
    // because its settings were compared during validation.
    if (!read(*zip, asset->wavPath, static_cast<unsigned long>(asset->wavSize), asset->wavSha256, wav, error)
        || !decode(wav, samples, rate, error))
        return nullptr;
    const auto layout = layouts.find(asset->id);
    if (layout == layouts.end())
        return fail(error, "Missing validated Factory frame layout"), nullptr;
    auto bank = WavetableBank::fromFrames(WavetableFrameDetector::extractFrames(samples, layout->second), asset->name, false);
    if (bank == nullptr)
        return fail(error, "Could not construct compiled Factory mip bank"), nullptr;
    // Stored only after a successful build, so a failed load leaves no entry and a later call
    // tries again.
    banks[asset->id] = bank;
    error.clear();
    return bank;
}

bool ImmutableAssetStore::copyEncoded(juce::StringRef id, juce::MemoryBlock& wavBytes, juce::MemoryBlock& sidecarBytes,
                                      juce::String& error)
{
    const juce::ScopedLock scoped(lock);
    if (!validated)
        return fail(error, "Compiled Factory asset store is not validated");
    const auto* asset = find(id);
    if (asset == nullptr)
        return fail(error, "Unknown compiled Factory asset ID");
    auto zip = openArchive();
    // The sidecar is extracted only if the WAV succeeded. On failure wavBytes may already have
    // been replaced, so neither block should be used then.
    return read(*zip, asset->wavPath, static_cast<unsigned long>(asset->wavSize), asset->wavSha256, wavBytes, error)
           && read(*zip, asset->sidecarPath, static_cast<unsigned long>(asset->sidecarSize), asset->sidecarSha256,
                   sidecarBytes, error);
}

// Starts at most one thread, and a null store does not use up that one start. The thread holds its
// own shared pointer, which keeps the store alive until the check ends.
void BackgroundStoreCheck::begin(std::shared_ptr<ImmutableAssetStore> store)
{
    const std::lock_guard<std::mutex> guard(threadLock);
    if (started || store == nullptr)
        return;
    started = true;
    try
    {
        worker = std::thread([store = std::move(store)] {
            // The message can be dropped here because the store caches it and hands it to later
            // validate() calls.
            juce::String ignored;
            store->validate(ignored);
        });
    }
    catch (const std::system_error&)
    {
        // No thread to spare: the first validate() checks on its caller's thread.
    }
}

void BackgroundStoreCheck::join()
{
    const std::lock_guard<std::mutex> guard(threadLock);
    // A thread that was not started or was already collected is not joinable, so repeated calls do
    // nothing. The worker does not take threadLock, so holding it here cannot block the check.
    if (worker.joinable())
        worker.join();
}

namespace
{
const std::shared_ptr<ImmutableAssetStore>& processStore()
{
    // Built on the first call, once even if several threads arrive together. Construction checks
    // nothing; that is left to validate().
    static const std::shared_ptr<ImmutableAssetStore> store = std::make_shared<ImmutableAssetStore>(embeddedAssetPack());
    return store;
}

BackgroundStoreCheck& processStoreCheck()
{
    static BackgroundStoreCheck check;
    return check;
}
} // namespace

// Either runs the check on this thread or waits on the store's lock for the background one. The
// thread is collected on failure too, before the empty pointer is returned.
std::shared_ptr<ImmutableAssetStore> sharedAssetStore(juce::String& error)
{
    const auto& store = processStore();
    const bool valid = store->validate(error);
    // The outcome is known, so a background check has done its work: the
    // join only collects its thread.
    processStoreCheck().join();
    if (!valid)
        return {};
    return store;
}

// Returns without waiting for the check. A later sharedAssetStore() call picks up the outcome, or
// runs the check itself if no thread could be started.
void beginSharedAssetStoreCheck()
{
    processStoreCheck().begin(processStore());
}
} // namespace tembra::factoryCollection
