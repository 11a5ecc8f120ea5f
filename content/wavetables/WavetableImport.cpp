// WAV import into the user wavetable folder, the analysis that finds (or
// checks) a WAV's frame layout, and the mono decoder both use. A failed
// import leaves the user folder as it was: a copy it made is removed again
// with its sidecar.
#include "content/wavetables/Tembra3WavetableLibrary.h"

#include "content/formats/CheckedAudioReader.h"
#include "engine/oscillators/WavetableFrameDetector.h"
#include "services/platform/NoReplacePublish.h"
#include "services/platform/RegularFileInput.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using Entry = Tembra3WavetableLibrary::Entry;

juce::String successMessage(const Entry& e)
{
    juce::String text = "Imported " + e.name + " - " + juce::String(e.frames) + " frames x " + juce::String(e.frameSize);
    // A sampled recording has no detected frame layout to be sure of, so its message leaves out
    // the confidence. The other message shows the 0..1 confidence as a percentage, so 0.5 reads as
    // 50.
    if (e.sampledAudio)
        return text + " samples (audio scan; WT POS scans the recording).";
    return text + " samples (confidence " + juce::String(e.confidence * 100.0f, 0) + "%).";
}

// Only for a WAV that importWav copied itself. The sidecar path is derived from the WAV's name, so
// it can still be found after the WAV is gone.
void removeWithSidecar(const juce::File& wav)
{
    wav.deleteFile();
    Tembra3WavetableLibrary::metadataFileFor(wav).deleteFile();
}
} // namespace

// Overwrites only the layout fields and the rate. The id, file, explicitLayout flag and playback
// settings that readMetadata put into the entry stay, and writeMetadata saves them with the new
// layout.
void Tembra3WavetableLibrary::applyLayout(Entry& e, const tembra::WavetableFrameLayout& layout, double sampleRate)
{
    e.frameSize = layout.frameSize;
    e.frames = layout.frames;
    e.sourceFrames = layout.sourceFrames;
    e.confidence = layout.confidence;
    e.sampledAudio = layout.sampledAudio;
    e.sampleRate = sampleRate;
    e.analysed = true;
}

// Fills samples and sampleRate only on success; every failure returns before touching them and
// sets error instead.
bool Tembra3WavetableLibrary::decodeMono(const juce::File& file, std::vector<float>& samples, double& sampleRate,
                                         juce::String& error) const
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The framework's readers never finish a read whose frames are wider than
    // their chunk buffer, so files with absurd channel counts are refused here.
    const auto opened = tembra::audiofile::open(formats, file, maxDecodedChannels);
    if (opened.verdict == tembra::audiofile::Verdict::truncated)
    {
        error = "Could not decode WAV audio data."; // its samples are not all there
        return false;
    }
    // A reference into opened, which owns the reader and so has to live until the last read below.
    const auto& reader = opened.reader;
    if (reader == nullptr)
    {
        error = "WAV decoder could not open the file.";
        return false;
    }
    if (reader->lengthInSamples < 1)
    {
        error = "WAV file contains no audio samples.";
        return false;
    }
    // Must come before the cast to int below: the reader counts in 64 bits, and the whole file is
    // decoded into memory at once.
    if (reader->lengthInSamples > maxDecodedSamples)
    {
        error = "WAV is too long for the wavetable importer (maximum about 16 million samples).";
        return false;
    }
    const int length = static_cast<int>(reader->lengthInSamples);
    // Only the first two channels count. A six-channel file is mixed from channels 0 and 1, and
    // the rest are ignored.
    const int channels = reader->numChannels >= 2 ? 2 : 1;
    juce::AudioBuffer<float> buffer(channels, length);
    if (!reader->read(&buffer, 0, length, 0, true, channels == 2))
    {
        error = "Could not decode WAV audio data.";
        return false;
    }
    samples.resize(static_cast<std::size_t>(length));
    const float* first = buffer.getReadPointer(0);
    if (channels == 1)
    {
        std::copy(first, first + length, samples.begin());
    }
    else
    {
        const float* second = buffer.getReadPointer(1);
        // The average, not the sum, keeps the mix within the range of its inputs: 1.0 and 0.5 give
        // 0.75. Equal and opposite channels cancel to silence.
        for (int i = 0; i < length; ++i)
            samples[static_cast<std::size_t>(i)] = (first[i] + second[i]) * 0.5f;
    }
    sampleRate = reader->sampleRate;
    return true;
}

// Failure is reported through an empty id with the reason in error, so callers must test the id
// before using the entry. The sidecar is read first because it decides the path: a sampled sound
// goes through its bank, anything else through the decoder and the frame detector.
Tembra3WavetableLibrary::Entry Tembra3WavetableLibrary::analyseFile(const juce::File& wav, bool writeSidecar,
                                                                   juce::String& error) const
{
    Entry e;
    e.id = "user:" + wav.getFileName();
    e.name = tembra::content::wavetableDisplayName(e.id, wav.getFileNameWithoutExtension());
    e.kind = User;
    e.file = wav;
    // The result is not needed: without a usable sidecar the entry keeps its defaults, sampleMode
    // and explicitLayout included, and the samples decide.
    readMetadata(wav, e);

    if (e.sampleMode != 0)
    {
        const auto bank = loadSampleBank(e, error);
        if (bank == nullptr || bank->sample() == nullptr)
        {
            e.id.clear();
            return e;
        }
        // The rate comes from the loaded sample and replaces the one in the sidecar. The single
        // frame of 2048 is the same fixed layout that readMetadata gives every sampled sound,
        // because no frames are detected in one.
        e.sampleRate = bank->sample()->sampleRate;
        e.sourceFrames = 1;
        e.frameSize = 2048;
        e.frames = 1;
        e.analysed = true;
        e.sampledAudio = true;
        if (writeSidecar)
            writeMetadata(e);
        return e;
    }

    std::vector<float> samples;
    double rate = 0.0;
    if (!decodeMono(wav, samples, rate, error))
    {
        e.id.clear();
        return e;
    }
    auto layout = tembra::WavetableFrameDetector::detect(samples);
    // A declared layout wins over the detected one, but only if it fits the samples. This has to
    // run before applyLayout, which overwrites the frameSize and sourceFrames read from the
    // sidecar.
    if (e.explicitLayout)
    {
        const auto declared = tembra::WavetableFrameDetector::fromExplicitLayout(samples, e.frameSize, e.sourceFrames);
        if (!declared)
        {
            error = "Declared wavetable layout does not match the WAV data.";
            e.id.clear();
            return e;
        }
        layout = *declared;
    }
    applyLayout(e, layout, rate);
    if (writeSidecar)
        writeMetadata(e);
    return e;
}

// A WAV already in the user folder is analysed in place; one from elsewhere is copied in first.
// The list is refreshed only after the analysis has succeeded.
Tembra3WavetableLibrary::ImportResult Tembra3WavetableLibrary::importWav(const juce::File& file)
{
    ImportResult result;
    if (!file.existsAsFile())
    {
        result.message = "File does not exist.";
        return result;
    }
    if (!tembra::platform::isRegularFile(file))
    {
        result.message = tembra::platform::describeFileOpenError(tembra::platform::FileOpenError::notRegular);
        return result;
    }
    if (!file.hasFileExtension("wav"))
    {
        result.message = "Choose a WAV file to import a wavetable or create a source region.";
        return result;
    }
    const auto folder = userDirectory();
    if (!folder.isDirectory() && !folder.createDirectory())
    {
        result.message = "Cannot create the user wavetable directory.";
        return result;
    }

    juce::File target = file;
    // Decides whether a later failure may delete the target. Only the direct parent counts, so a
    // WAV in a subfolder of the user folder is copied too.
    const bool copied = file.getParentDirectory() != folder;
    if (copied)
    {
        // A taken name gets a number added, so an import does not overwrite a WAV that is already
        // there.
        target = folder.getNonexistentChildFile(file.getFileNameWithoutExtension(), ".wav", false);
        // A sidecar left without its WAV belongs to no file: it must not describe the new one.
        metadataFileFor(target).deleteFile();
        // The copy is complete under a hidden name before the library can list it.
        const auto staged = tembra::platform::stagingFileFor(target);
        // Publishing is tried only once the copy has succeeded. If either step fails, the staged
        // file is removed and the target name is left alone.
        if (!tembra::platform::copyRegularFile(file, staged) || !tembra::platform::publishWithoutReplacing(staged, target))
        {
            staged.deleteFile();
            result.message = "Could not copy WAV into the Tembra3 user library.";
            return result;
        }
        Entry scratch;
        // The source's sidecar comes along only when it holds what analysis cannot work out from
        // the samples: a declared layout or a sample mode. Otherwise analyseFile detects the
        // layout and writes a new sidecar.
        if (readMetadata(file, scratch) && (scratch.explicitLayout || scratch.sampleMode != 0)
            && !tembra::platform::copyRegularFile(metadataFileFor(file), metadataFileFor(target)))
        {
            removeWithSidecar(target);
            result.message = "Could not copy the declared wavetable layout.";
            return result;
        }
    }

    juce::String error;
    const Entry analysed = analyseFile(target, true, error);
    if (analysed.id.isEmpty())
    {
        // A file that was already in the folder belongs to the user and stays, even when its
        // analysis fails.
        if (copied)
            removeWithSidecar(target);
        result.message = error.isNotEmpty() ? error : juce::String("Could not analyse WAV file.");
        return result;
    }
    // The id is built from the file name alone, so importing a WAV in place again gives the same
    // id. A bank kept under it has to go before the list is rebuilt.
    forgetCachedBank(analysed.id);
    refresh();
    result.ok = true;
    result.id = analysed.id;
    result.message = successMessage(analysed);
    return result;
}
