// Source regions: the source audio of any library entry as a WAV reader, the
// overview the region editor draws, START/END as whole frames, and cutting a
// selection into a new user wavetable. A region is written to a hidden
// staging file and published under a free name only if that name is still
// free, so an existing WAV or sidecar is never replaced and a failure leaves
// no new file behind.
#include "content/factory/CollectionAssetStore.h"
#include "content/formats/CheckedAudioReader.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "services/platform/NoReplacePublish.h"
#include "services/platform/RegularFileInput.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace
{
using Entry = Tembra3WavetableLibrary::Entry;

// The limit counts samples per channel, so stereo gets the same duration as mono: about 349
// seconds at 48 kHz.
constexpr std::int64_t maxSourceSamples = 16'777'216;
constexpr std::int64_t minRegionSamples = 32;
constexpr int regionWriteBufferBytes = 32768;
constexpr double coreRenderRate = 48000.0;
constexpr int coreRenderBits = 32;
constexpr int fullBandLevel = tembra::WavetableBank::mipLevelCount - 1;

std::unique_ptr<juce::AudioFormatReader> openRegionWav(std::unique_ptr<juce::InputStream> stream, juce::String& error)
{
    if (stream == nullptr)
    {
        error = "Could not open the source WAV.";
        return nullptr;
    }
    auto reader = tembra::audiofile::openWav(std::move(stream), 2).reader;
    // Written as a negated comparison so that a NaN sample rate is refused along with zero and
    // negative ones. A length of zero is refused here, so later code can rely on at least one
    // sample.
    if (reader == nullptr || !(reader->sampleRate > 0.0) || reader->lengthInSamples < 1
        || reader->lengthInSamples > maxSourceSamples || reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = "Choose a valid mono or stereo WAV within the import length limit.";
        return nullptr;
    }
    return reader;
}

// The built-in bank as one 32-bit float mono WAV: each frame's full-band cycle in order.
bool renderFactoryCore(juce::MemoryBlock& bytes)
{
    const auto& bank = tembra::WavetableBank::factory();
    // A raw pointer because createWriterFor takes ownership only when it returns a writer. On null
    // the stream is still ours and is deleted below; after that the writer deletes it, also on the
    // early return from the loop.
    auto* stream = new juce::MemoryOutputStream(bytes, false);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream, coreRenderRate, 1, coreRenderBits, {}, 0));
    if (writer == nullptr)
    {
        delete stream;
        return false;
    }
    // One buffer of a single cycle is reused for each frame, so the WAV holds frameCount times
    // tableSize samples with no gap between frames.
    constexpr int size = tembra::WavetableBank::tableSize;
    juce::AudioBuffer<float> cycle(1, size);
    for (int frame = 0; frame < bank.frameCount(); ++frame)
    {
        cycle.copyFrom(0, 0, bank.table(frame, fullBandLevel), size);
        if (!writer->writeFromAudioSampleBuffer(cycle, 0, size))
            return false;
    }
    writer.reset(); // completes the header
    return true;
}

bool writeRegionSamples(juce::AudioFormatReader& reader, const juce::File& target, std::int64_t startSample,
                        std::int64_t endSample, juce::String& error)
{
    if (target.exists())
    {
        error = "A region needs a new file; existing WAVs are never replaced.";
        return false;
    }
    if (endSample - startSample < minRegionSamples)
    {
        error = "Select at least 32 source samples for the region.";
        return false;
    }
    // Samples go to the staging file first, so the target name never shows a half-written WAV.
    // Each failure after this point deletes the staging file.
    const auto staged = tembra::platform::stagingFileFor(target);
    auto stream = std::make_unique<juce::FileOutputStream>(staged, regionWriteBufferBytes);
    if (stream->failedToOpen())
    {
        staged.deleteFile();
        error = "Could not create the region WAV.";
        return false;
    }
    // The framework's WAV writer stores 32-bit samples as floating point and
    // 8, 16 or 24-bit ones as integers; other integer widths take the next one up.
    const int sourceBits = static_cast<int>(reader.bitsPerSample);
    // A 12-bit source is written as 16-bit and a 20-bit one as 24-bit. Integer sources wider than
    // 24 bits are also written as 24-bit, because 32 here would mean floating point.
    const int bits = reader.usesFloatingPointData ? 32 : sourceBits <= 8 ? 8 : sourceBits <= 16 ? 16 : 24;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), reader.sampleRate, reader.numChannels, bits, {}, 0));
    bool ok = writer != nullptr;
    if (ok)
    {
        // The writer now owns the stream, and keeping it in the unique_ptr as well would delete it
        // twice. Resetting the writer completes the header and closes the file, which has to
        // happen before the file is published.
        stream.release();
        ok = writer->writeFromAudioReader(reader, startSample, endSample - startSample);
        writer.reset();
    }
    // Closes the file when no writer was made; otherwise the pointer is already empty. The staging
    // file is thus closed before it is deleted or renamed.
    stream.reset();
    if (!ok)
    {
        staged.deleteFile();
        error = "Could not write the selected WAV region.";
        return false;
    }
    // The existence test is only a shortcut. A file that appears after it is caught by
    // publishWithoutReplacing, which fails instead of overwriting.
    if (target.exists() || !tembra::platform::publishWithoutReplacing(staged, target))
    {
        staged.deleteFile();
        error = "Could not save the region as a new WAV file.";
        return false;
    }
    return true;
}

// True when the audio is exactly a whole number of known frames, as with 64 frames of 2048 samples
// in a WAV of 131072. One sample more or less makes it false, and the region is then cut by
// samples. The product is taken in 64 bits so that it cannot overflow an int.
bool frameAligned(const Entry& e, std::int64_t length)
{
    return e.kind == Tembra3WavetableLibrary::Factory && e.analysed && !e.sampledAudio && e.frameSize >= 1
           && e.sourceFrames >= 1 && length == static_cast<std::int64_t>(e.frameSize) * e.sourceFrames;
}

bool validSelection(double start, double end)
{
    // The finite test refuses NaN and infinity before the values reach floor, ceil or llround.
    // Equal ends are refused as an empty selection.
    return std::isfinite(start) && std::isfinite(end) && start >= 0.0 && end <= 1.0 && start < end;
}

void removeRegion(const juce::File& wav)
{
    wav.deleteFile();
    Tembra3WavetableLibrary::metadataFileFor(wav).deleteFile();
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> Tembra3WavetableLibrary::openRegionSource(const Entry& entry,
                                                                                   juce::String& error) const
{
    // This return and the one for a null assetStore leave error as it was. A null reader can
    // therefore come with no text, and createRegion supplies its own message in that case.
    if (entry.instrumentSource != juce::File())
        return nullptr;
    if (entry.file != juce::File())
        return openRegionWav(tembra::platform::openRegularFile(entry.file), error);
    // Factory Core has no file of its own, so it is rendered to a WAV in memory and then goes
    // through the same reader checks as other sources.
    if (entry.id == factoryCoreId)
    {
        juce::MemoryBlock bytes;
        if (!renderFactoryCore(bytes))
        {
            error = "Could not prepare Factory Core for region export.";
            return nullptr;
        }
        return openRegionWav(std::make_unique<juce::MemoryInputStream>(std::move(bytes)), error);
    }
    if (assetStore == nullptr)
        return nullptr;
    juce::MemoryBlock wav, sidecar;
    if (!assetStore->copyEncoded(entry.id, wav, sidecar, error))
        return nullptr;
    return openRegionWav(std::make_unique<juce::MemoryInputStream>(std::move(wav)), error);
}

Tembra3WavetableLibrary::SourcePreview Tembra3WavetableLibrary::readSourcePreview(juce::StringRef id,
                                                                                  juce::String& error) const
{
    error.clear();
    SourcePreview preview;
    const Entry* entry = findEntry(id);
    if (entry == nullptr)
        return preview;
    const auto reader = openRegionSource(*entry, error);
    if (reader == nullptr)
        return preview;

    const std::int64_t length = reader->lengthInSamples;
    preview.sampleRate = reader->sampleRate;
    preview.lengthInSamples = length;
    preview.numChannels = static_cast<std::int32_t>(reader->numChannels);
    preview.bitsPerSample = static_cast<std::int32_t>(reader->bitsPerSample);
    // Zero tells the caller that the source has no whole-frame grid.
    preview.frames = frameAligned(*entry, length) ? entry->sourceFrames : 0;
    const int channels = std::min(static_cast<int>(reader->numChannels), 2);
    for (int b = 0; b < SourcePreview::buckets; ++b)
    {
        // Multiplying before dividing makes each bucket stop where the next starts, so no sample
        // is skipped. With four buckets, 10 samples would split at 0, 2, 5, 7 and 10. The product
        // is 64-bit because length is.
        const std::int64_t start = b * length / SourcePreview::buckets;
        const std::int64_t stop = (b + 1) * length / SourcePreview::buckets;
        juce::Range<float> levels[2];
        // A source with fewer samples than buckets gives some buckets an empty range, and the
        // minimum of one sample makes those repeat a nearby level.
        reader->readMaxLevels(start, std::max<std::int64_t>(stop - start, 1), levels, channels);
        // Both limits start at zero, so each bucket's range includes the zero line even when the
        // audio stays on one side of it. For stereo the two channels are merged into one range.
        float low = 0.0f, high = 0.0f;
        for (int c = 0; c < channels; ++c)
        {
            low = std::min(low, levels[c].getStart());
            high = std::max(high, levels[c].getEnd());
        }
        preview.minimum[static_cast<std::size_t>(b)] = low;
        preview.maximum[static_cast<std::size_t>(b)] = high;
    }
    preview.valid = true;
    return preview;
}

// Turns a selection from 0 to 1 into a first frame and an end frame one past the last, widened to
// whole frames. With 8 frames, 0.25 to 0.6 gives floor(2.0) = 2 and ceil(4.8) = 5, so frames 2, 3
// and 4. Bad input gives an empty range.
std::pair<int, int> Tembra3WavetableLibrary::regionFrameRange(int frameCount, double start, double end)
{
    if (frameCount <= 0 || !validSelection(start, end))
        return { 0, 0 };
    // The small offset absorbs rounding error: 0.29 * 100 comes out just under 29 and would
    // otherwise floor to 28. The subtraction below does the same for END, where 0.07 * 100 lands
    // just over 7 and would otherwise become 8.
    const int first = std::clamp(static_cast<int>(std::floor(start * frameCount + 1e-9)), 0, frameCount - 1);
    const double e = std::ceil(end * frameCount - 1e-9);
    // A very narrow selection on a frame boundary can round to an end no later than its start; it
    // still gets one frame.
    const int last = e <= first ? first + 1 : static_cast<int>(std::min(e, static_cast<double>(frameCount)));
    return { first, last };
}

Tembra3WavetableLibrary::ImportResult Tembra3WavetableLibrary::createRegion(juce::StringRef id, double start,
                                                                           double end)
{
    ImportResult result;
    const Entry* found = findEntry(id);
    if (found == nullptr || found->instrumentSource != juce::File())
    {
        result.message = "Select a wavetable to create a region.";
        return result;
    }
    if (!validSelection(start, end))
    {
        result.message = "Region START must be before END, within 0-100%.";
        return result;
    }
    // A copy, so the later steps do not depend on the found entry staying in place.
    const Entry source = *found;
    juce::String error;
    const auto reader = openRegionSource(source, error);
    if (reader == nullptr)
    {
        result.message = error.isNotEmpty() ? error : juce::String("Could not open the wavetable source.");
        return result;
    }

    const std::int64_t length = reader->lengthInSamples;
    const bool aligned = frameAligned(source, length);
    juce::String label;
    std::int64_t firstSample = 0, endSample = 0;
    std::pair<int, int> frames;
    if (aligned)
    {
        // With 64 frames of 2048 samples, 0.25 to 0.5 gives frames 16 to 32, the label "F17-32"
        // and samples 32768 to 65536. The label counts from 1 and includes its last frame, which
        // is why only the first number has 1 added.
        frames = regionFrameRange(source.sourceFrames, start, end);
        label = "F" + juce::String(frames.first + 1) + "-" + juce::String(frames.second);
        firstSample = static_cast<std::int64_t>(source.frameSize) * frames.first;
        endSample = static_cast<std::int64_t>(source.frameSize) * frames.second;
    }
    else
    {
        label = juce::String(start * 100.0, 2) + "-" + juce::String(end * 100.0, 2);
        // Without a frame grid the cut falls on the nearest sample. For 1000 samples, 0.5 to 0.52
        // gives 500 to 520, which writeRegionSamples refuses because 20 is below its minimum of
        // 32.
        firstSample = std::llround(start * static_cast<double>(length));
        endSample = std::llround(end * static_cast<double>(length));
    }

    const auto folder = userDirectory();
    if (!folder.isDirectory() && !folder.createDirectory())
    {
        result.message = "Cannot create the user wavetable directory.";
        return result;
    }
    const auto target = folder.getNonexistentChildFile(source.name + " - Region " + label, ".wav", false);
    // The free-name search looks only at the WAV name, so a sidecar left without its WAV has to be
    // tested separately.
    if (metadataFileFor(target).exists())
    {
        result.message = "A region needs a new file; existing wavetable settings are never replaced.";
        return result;
    }
    if (!writeRegionSamples(*reader, target, firstSample, endSample, error))
    {
        result.message = error;
        return result;
    }

    // The layout of an aligned region is already known, so its sidecar is on disk before
    // analyseFile runs. A free region goes the other way round: analysis finds the layout first
    // and the sidecar is written from it.
    if (aligned)
    {
        Entry declared;
        declared.file = target;
        declared.frameSize = source.frameSize;
        declared.frames = declared.sourceFrames = frames.second - frames.first;
        declared.sampleRate = source.sampleRate;
        declared.explicitLayout = true;
        // Factory Core is named explicitly so that its regions keep their level whatever the
        // entry's own flag says.
        declared.preserveAmplitude = source.preserveAmplitude || source.id == factoryCoreId;
        const auto text = metadataText(declared);
        if (!tembra::platform::writeNewFile(metadataFileFor(target), text.toRawUTF8(), text.getNumBytesAsUTF8()))
        {
            // Without its layout the WAV is not kept, so the caller sees either a complete region
            // or none.
            target.deleteFile();
            result.message = "Could not save the region's wavetable layout.";
            return result;
        }
    }

    error.clear();
    const Entry analysed = analyseFile(target, false, error);
    if (analysed.id.isEmpty())
    {
        if (aligned)
            removeRegion(target);
        else
            target.deleteFile(); // a free region wrote no sidecar yet
        result.message = error.isNotEmpty() ? error : juce::String("Could not analyse WAV file.");
        return result;
    }
    if (!aligned)
    {
        // Detection's sidecar, published like the WAV: never over a file that appeared meanwhile.
        const auto text = metadataText(analysed);
        tembra::platform::writeNewFile(metadataFileFor(target), text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
    // An earlier file of the same name may have left a bank cached under this id, and it would not
    // match the new audio.
    forgetCachedBank(analysed.id);
    result.ok = true;
    result.id = analysed.id;
    result.message = "Created " + analysed.name + " (" + juce::String(analysed.frames)
                     + " frames). Select ASSIGN to use this region.";
    refresh();
    return result;
}
