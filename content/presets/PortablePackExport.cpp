// Writes the current sound as a portable pack: the preset document, every
// custom wavetable its oscillators use (compiled collection tables become
// user assets under "Collection-" names) with frame settings, and a manifest
// of sizes and digests. The archive is built beside the destination, read
// back with the full reader checks and only then given its name, never over
// an existing file. Runs on a worker thread; it touches nothing but its own
// copy of the document, the files and the shared collection store.
#include "content/presets/PortablePack.h"

#include "content/factory/CollectionAssetStore.h"
#include "content/factory/FactoryCollection.h"
#include "content/formats/CheckedAudioReader.h"
#include "engine/oscillators/WavetableFrameDetector.h"
#include "services/platform/XmlTreeAccess.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>
#include <set>

namespace tembra::portable
{
namespace detail
{
// Called, when set, with "publish" once the archive has been read back and just before it gets its
// name. A std::exception thrown from it ends the export as a failed Result.
std::function<void(const char* step)> exportProbe;
}

namespace
{
constexpr const char* collectionPrefix = "factory:collection:v1:";
constexpr const char* letters[] = { "A", "B", "C", "D" };
// Counts the manifest too. Four oscillators with a WAV and a settings file each, plus preset and
// manifest, make 4 * 2 + 2 = 10 members; the reader holds packs to the same 12.
constexpr int maxMembers = 12;
constexpr int compressionLevel = 6;
constexpr int writeBufferBytes = 32768;
constexpr int wavBlockFrames = 4096;

juce::MemoryBlock utf8(const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

// Swaps the last extension, so "Pad.v2.wav" gives "Pad.v2.tembra3wt". validateItems and
// importBundle build the settings name by the same rule and would not find the file under another
// one.
juce::String settingsPath(const juce::String& wavPath) { return wavPath.upToLastOccurrenceOf(".", false, false) + ".tembra3wt"; }

// Removes the temporary archive on every path out of the export.
struct TemporaryArchive
{
    // The random name lies in the destination's own folder, so publishNewFile can link or rename
    // it without crossing file systems.
    explicit TemporaryArchive(const juce::File& folder)
        : file(folder.getChildFile(".tembra3pack-" + juce::Uuid().toString().toLowerCase() + ".tmp"))
    {
    }
    // After a publish by hard link this drops the second name and the destination keeps the data;
    // after a publish by rename no file is left under this name.
    ~TemporaryArchive() { file.deleteFile(); }
    TemporaryArchive(const TemporaryArchive&) = delete;
    TemporaryArchive& operator=(const TemporaryArchive&) = delete;
    juce::File file;
};

// Points oscillator `letter` of the document at `id`.
void retarget(juce::XmlElement& preset, const juce::String& letter, const juce::String& id)
{
    preset.setAttribute("osc" + letter + "WavetableId", id);
    if (auto* list = tembra::platform::childElement(preset, "Dependencies"))
        for (auto* child : list->getChildIterator())
            if (child->getStringAttribute("oscillator") == letter)
                child->setAttribute("id", id);
}

// The file of a user wavetable; it must resolve inside the wavetable folder.
juce::File insideFolder(const juce::File& folder, const juce::File& file, const char* outside)
{
    // Both sides are resolved first, so a symbolic link that leads elsewhere or a name that
    // reaches into a subfolder fails; only a direct child passes.
    if (canonical(file).getParentDirectory() != canonical(folder))
        throw Failure(outside);
    return file;
}

// Lists the items passed in but not the manifest itself, which is why readBundle expects one
// archive member more than "files" has entries. Sizes and digests are taken here, so the item
// bytes must be final.
juce::String manifestText(const juce::XmlElement& preset, const std::vector<Item>& items)
{
    juce::Array<juce::var> files;
    for (const auto& item : items)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty("path", item.path);
        entry->setProperty("kind", item.kind);
        entry->setProperty("dependencyId", item.dependencyId);
        entry->setProperty("bytes", (juce::int64) item.data.getSize());
        entry->setProperty("sha256", sha(item.data));
        files.add(juce::var(entry));
    }
    auto* manifest = new juce::DynamicObject();
    manifest->setProperty("format", "Tembra3PortablePreset");
    manifest->setProperty("schemaVersion", 1);
    manifest->setProperty("producerVersion", "1.0.106");
    manifest->setProperty("presetPath", "Preset.tembra3preset");
    manifest->setProperty("presetName", preset.getStringAttribute("name"));
    manifest->setProperty("files", files);
    return juce::JSON::toString(juce::var(manifest), true);
}

void writeArchive(const juce::File& file, const std::vector<Item>& items)
{
    const auto now = juce::Time::getCurrentTime();
    juce::ZipFile::Builder builder;
    // The false keeps the stream from copying the item, so the items must stay alive and unchanged
    // until writeToStream returns.
    for (const auto& item : items)
        builder.addEntry(new juce::MemoryInputStream(item.data, false), compressionLevel, item.path, now);
    juce::FileOutputStream out(file, writeBufferBytes);
    if (!out.openedOk() || !builder.writeToStream(out, nullptr))
        throw Failure("Cannot write portable ZIP.");
    // Buffered bytes may reach the disk only now, so a full disk can show up after writeToStream
    // has reported success; the status has to be read after the flush.
    out.flush();
    if (out.getStatus().failed())
        throw Failure("Portable ZIP write failed.");
}
} // namespace

// Builds the settings document for a WAV that has none beside it: the audio is mixed down to mono
// and handed to the frame detector. The result carries the six attributes that validSettings
// demands of version 2.
juce::MemoryBlock deriveSettings(const juce::MemoryBlock& wav)
{
    // Bounds the frame count and admits one or two channels only; the size of mono and the mix
    // below rely on both.
    validateWav(wav);
    const auto reader = audiofile::openWav(std::make_unique<juce::MemoryInputStream>(wav, false), 2).reader;
    if (reader == nullptr)
        throw Failure("Cannot derive wavetable import settings.");

    const int channels = (int) reader->numChannels;
    std::vector<float> mono((std::size_t) reader->lengthInSamples);
    juce::AudioBuffer<float> block(channels, wavBlockFrames);
    // Blocks of 4096 frames with a short last one: 10000 frames come as 4096, 4096 and 1808.
    for (juce::int64 at = 0; at < reader->lengthInSamples; at += wavBlockFrames)
    {
        const int frames = (int) std::min<juce::int64>(wavBlockFrames, reader->lengthInSamples - at);
        if (!reader->read(&block, 0, frames, at, true, channels > 1))
            throw Failure("Cannot derive WAV layout.");
        const float* left = block.getReadPointer(0);
        const float* right = block.getReadPointer(channels > 1 ? 1 : 0);
        // Stereo becomes the mean of both sides, so 0.8 and 0.2 give 0.5 and two full-scale
        // channels stay in range.
        for (int i = 0; i < frames; ++i)
            mono[(std::size_t) (at + i)] = channels > 1 ? (left[i] + right[i]) * 0.5f : left[i];
    }

    const auto layout = WavetableFrameDetector::detect(mono);
    juce::XmlElement settings("Tembra3Wavetable");
    settings.setAttribute("version", 2);
    settings.setAttribute("frameSize", layout.frameSize);
    settings.setAttribute("sourceFrames", layout.sourceFrames);
    settings.setAttribute("frames", layout.frames);
    settings.setAttribute("sampleRate", reader->sampleRate);
    settings.setAttribute("confidence", (double) layout.confidence);
    settings.setAttribute("sampledAudio", layout.sampledAudio ? 1 : 0);
    return utf8(settings.toString());
}

Result exportBundle(const juce::XmlElement& preset, const juce::File& wavetableDirectory, const juce::File& destination)
{
    Result result;
    try
    {
        const auto folder = destination.getParentDirectory();
        // exists() is false for a dangling symbolic link, hence the separate test. This check only
        // gives an early message; a file that appears later is still refused by publishNewFile.
        if (destination.exists() || destination.isSymbolicLink() || !folder.isDirectory())
            throw Failure("Choose a new ZIP filename in an existing folder; existing files are never overwritten.");
        const Lock lock(folder);

        // These stay the ids as first read. retarget changes only the copy, so the loop below can
        // still look up each oscillator's collection id.
        const auto originalIds = dependencies(preset, true);
        auto copy = std::make_unique<juce::XmlElement>(preset);

        std::set<juce::String> usedNames;
        // Names are kept in lower case because a pack may not hold two paths that differ only in
        // case.
        for (const auto& id : originalIds)
            if (id.startsWith("user:"))
                usedNames.insert(id.substring(5).toLowerCase());

        // Compiled collection tables travel as user assets.
        std::vector<Item> converted;
        std::map<juce::String, juce::String> convertedIds; // collection ID -> new user ID
        std::shared_ptr<factoryCollection::ImmutableAssetStore> store;
        // Position k stands for oscillator letters[k], so the loop relies on a list in A to D
        // order that keeps repeated ids.
        for (std::size_t k = 0; k < originalIds.size(); ++k)
        {
            const auto& id = originalIds[k];
            if (!id.startsWith(collectionPrefix))
                continue;
            // Two oscillators on the same collection table share one converted asset; the second
            // is only pointed at the id made for the first.
            if (const auto done = convertedIds.find(id); done != convertedIds.end())
            {
                retarget(*copy, letters[k], done->second);
                continue;
            }
            juce::String error;
            // Fetched at the first collection table, so a preset without one does not ask for the
            // store at all.
            if (store == nullptr && (store = factoryCollection::sharedAssetStore(error)) == nullptr)
                throw Failure(error);
            juce::MemoryBlock wav, sidecar;
            if (!store->copyEncoded(id, wav, sidecar, error))
                throw Failure(error);
            const auto remainder = id.substring(juce::String(collectionPrefix).length());
            auto name = "Collection-" + remainder + ".wav";
            // With remainder "x7" the first choice is "Collection-x7.wav"; if the preset already
            // uses a user file of that name in any letter case, "Collection-x7-2.wav" is tried
            // next, then "-3".
            for (int n = 2; usedNames.count(name.toLowerCase()) != 0; ++n)
                name = "Collection-" + remainder + "-" + juce::String(n) + ".wav";
            usedNames.insert(name.toLowerCase());
            const auto newId = "user:" + name;
            converted.push_back({ "Wavetables/" + name, "wavetable", newId, std::move(wav) });
            converted.push_back({ settingsPath("Wavetables/" + name), "wavetable-settings", newId, std::move(sidecar) });
            convertedIds[id] = newId;
            retarget(*copy, letters[k], newId);
        }
        if (!convertedIds.empty())
            factoryCollection::stampDependencyRequirements(*copy);
        const auto ids = dependencies(*copy, false);

        std::vector<Item> items;
        items.push_back({ "Preset.tembra3preset", "preset", {}, utf8(copy->toString()) });
        for (auto& item : converted)
            items.push_back(std::move(item));

        std::set<juce::String> packed;
        // Converted assets come from memory. Marking them as packed keeps the loop below from
        // looking for their names in the user folder.
        for (const auto& [from, to] : convertedIds)
            packed.insert(to);
        for (const auto& id : ids)
        {
            // Also skips an id already packed for another oscillator. Ids of other kinds stay in
            // the preset as references without data.
            if (!id.startsWith("user:") || packed.count(id) != 0)
                continue;
            packed.insert(id);
            const auto wavFile = insideFolder(wavetableDirectory, wavetableDirectory.getChildFile(id.substring(5)),
                                              "Referenced WAV points outside the user wavetable directory.");
            auto wav = readFile(wavFile, maxWavBytes);
            const auto wavPath = "Wavetables/" + wavFile.getFileName();
            const auto sidecarFile = wavetableDirectory.getChildFile(settingsPath(wavFile.getFileName()));
            juce::MemoryBlock settings;
            juce::String sidecarPath;
            // An existing settings file is packed byte for byte and judged by validateItems below;
            // only a missing one is derived.
            if (sidecarFile.exists())
            {
                insideFolder(wavetableDirectory, sidecarFile, "Referenced WAV settings point outside the user directory.");
                settings = readFile(sidecarFile, maxSettingsBytes);
                sidecarPath = "Wavetables/" + sidecarFile.getFileName();
            }
            else
            {
                settings = deriveSettings(wav);
                sidecarPath = settingsPath(wavPath);
            }
            items.push_back({ wavPath, "wavetable", id, std::move(wav) });
            items.push_back({ sidecarPath, "wavetable-settings", id, std::move(settings) });
        }

        {
            // The items are moved in and back out to avoid copying the audio. If validateItems
            // throws they are lost, which does no harm because the export ends there.
            Bundle check; // as a reader will see it
            check.items = std::move(items);
            validateItems(check);
            items = std::move(check.items);
        }

        std::set<juce::String> lowered;
        for (const auto& item : items)
            if (!lowered.insert(item.path.toLowerCase()).second)
                throw Failure("Case-colliding portable asset names.");
        auto manifest = utf8(manifestText(*copy, items));
        // The manifest plus all items, the same sum that readBundle takes from the archive
        // directory and holds to the same limit.
        std::int64_t payload = (std::int64_t) manifest.getSize();
        for (const auto& item : items)
            payload += (std::int64_t) item.data.getSize();
        if ((std::int64_t) manifest.getSize() > maxManifestBytes || payload > maxArchiveBytes
            || (int) items.size() + 1 > maxMembers)
            throw Failure("The collected preset exceeds the 256 MiB portable limit.");
        items.push_back({ "manifest.json", "manifest", {}, std::move(manifest) });

        const TemporaryArchive temporary(folder);
        writeArchive(temporary.file, items);
        (void) readBundle(temporary.file);
        if (detail::exportProbe)
            detail::exportProbe("publish");
        publishNewFile(temporary.file, destination);

        result.success = true;
        result.archiveBytes = destination.getSize();
        result.expandedBytes = payload;
        // Each id is in packed once, so two oscillators on one table count as one wavetable.
        result.wavetableCount = (int) packed.size();
        result.message = "Exported current sound with " + juce::String(result.wavetableCount) + " custom wavetable(s).";
    }
    catch (const std::exception& error)
    {
        result = Result {};
        result.message = juce::String::fromUTF8(error.what());
    }
    return result;
}
// The future comes from std::async with launch::async, so its destructor waits for the export to
// finish; dropping it blocks the caller.
std::future<Result> exportBundleAsync(std::unique_ptr<juce::XmlElement> preset, const juce::File& wavetableDirectory,
                                      const juce::File& destination)
{
    // The closure shares ownership of the document and copies both paths, so the caller's own
    // objects may go away while the worker runs.
    std::shared_ptr<const juce::XmlElement> document(std::move(preset));
    return std::async(std::launch::async, [document, wavetableDirectory, destination] {
        if (document == nullptr)
        {
            Result none;
            none.message = "Unsupported portable preset format.";
            return none;
        }
        return exportBundle(*document, wavetableDirectory, destination);
    });
}
} // namespace tembra::portable
