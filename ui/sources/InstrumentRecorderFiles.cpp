// The recorder's files: one folder per recording beside the user wavetable
// folder (Instruments/Recordings/<name> - <8 hex>), a 24-bit stereo WAV per
// take written the moment it completes, and the SFZ that SAVE INSTRUMENT
// writes and hands to the library. Every file goes through a temporary file
// and an atomic replace, so a failed write never leaves a partial file under
// its final name.
#include "content/wavetables/InstrumentFiles.h"
#include "services/platform/AtomicFileWrite.h"
#include "ui/sources/Tembra3InstrumentRecorder.h"
#include "services/platform/LegalFileName.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>

using tembra::ui::recorder::text;

namespace
{
constexpr int wavBufferBytes = 32768;
constexpr int blockFrames = 4096;
constexpr int wavBits = 24;
constexpr int uuidCharacters = 8;

// A child of a folder by name. getChildFile reads a leading "~" as the home
// folder; these names come from the user and hold no separators.
juce::File childNamed(const juce::File& folder, const juce::String& name)
{
    return juce::File(folder.getFullPathName() + juce::File::getSeparatorString() + name);
}

juce::File recordingsRoot()
{
    return tembra::instruments::instrumentsFolder(Tembra3WavetableLibrary::userDirectory()).getChildFile("Recordings");
}
} // namespace

namespace tembra::ui::recorder
{
juce::String legalInstrumentName(const juce::String& typed)
{
    return tembra::platform::legalFileName(typed);
}

juce::String takeFileName(int note)
{
    return "Note-" + juce::String(note).paddedLeft('0', 3) + ".wav";
}

juce::String sfzText(const std::vector<Tembra3InstrumentRecorder::Recording>& recordings, int firstNote, int lastNote)
{
    juce::String sfz = "<group>\r\n";
    for (std::size_t i = 0; i < recordings.size(); ++i)
    {
        const auto& r = recordings[i];
        const int lo = i == 0 ? firstNote : (recordings[i - 1].note + r.note) / 2 + 1;
        const int hi = i + 1 == recordings.size() ? lastNote : (r.note + recordings[i + 1].note) / 2;
        sfz << "<region>lokey=" << lo << " hikey=" << hi << " pitch_keycenter=" << r.note;
        if (r.loopStart < r.loopEnd)
            sfz << " ampeg_release=0.25 loop_mode=loop_continuous loop_start=" << r.loopStart
                << " loop_end=" << (r.loopEnd - 1);
        else
            sfz << " ampeg_release=0.55 loop_mode=no_loop";
        sfz << " sample=" << r.file.getFileName() << "\r\n";
    }
    return sfz;
}
} // namespace tembra::ui::recorder

bool Tembra3InstrumentRecorder::openDraftFolder(const juce::String& legalName)
{
    const auto root = recordingsRoot();
    const auto uuid = juce::Uuid().toString().toLowerCase().substring(0, uuidCharacters);
    // A folder that still lands elsewhere is refused rather than created.
    const auto folder = childNamed(root, legalName + " - " + uuid);
    if (folder.getParentDirectory() != root || !folder.createDirectory().wasOk() || !folder.isDirectory())
        return false;
    recordingFolder = folder;
    sfzFile = childNamed(folder, legalName + ".sfz");
    return true;
}

bool Tembra3InstrumentRecorder::writeTake(const tembra::sampling::Take& take, Recording& recording)
{
    juce::TemporaryFile temporary(recording.file);
    {
        auto stream = std::make_unique<juce::FileOutputStream>(temporary.getFile(), wavBufferBytes);
        if (!stream->openedOk())
            return false;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), sampleRate, 2, wavBits, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release(); // the writer owns it now

        std::array<std::array<float, blockFrames>, 2> channels {};
        const float* pointers[2] = { channels[0].data(), channels[1].data() };
        const auto total = take.frames.size();
        for (std::size_t done = 0; done < total;)
        {
            const int count = static_cast<int>(std::min<std::size_t>(blockFrames, total - done));
            for (int i = 0; i < count; ++i)
            {
                channels[0][static_cast<std::size_t>(i)] = take.frames[done + static_cast<std::size_t>(i)].left;
                channels[1][static_cast<std::size_t>(i)] = take.frames[done + static_cast<std::size_t>(i)].right;
            }
            if (!writer->writeFromFloatArrays(pointers, 2, count))
                return false; // the temporary file goes with `temporary`
            done += static_cast<std::size_t>(count);
        }
        writer.reset(); // completes the header
    }
    return temporary.overwriteTargetFileWithTemporary();
}

juce::String Tembra3InstrumentRecorder::sfzText() const
{
    return tembra::ui::recorder::sfzText(recordings, firstNote, lastNote);
}

void Tembra3InstrumentRecorder::save()
{
    if (!allCaptured || recordings.empty())
        return;
    const auto utf8 = sfzText().toStdString();
    if (sfzFile == juce::File() || !tembra::platform::writeFileAtomically(sfzFile, utf8.data(), utf8.size()))
    {
        message = text("Could not save the SFZ.", "Nie udało się zapisać SFZ.");
        refreshControls();
        return;
    }
    const auto result = library.importInstrument(sfzFile, groupCombo.getText());
    if (!result.ok)
    {
        message = result.message;
        refreshControls();
        return;
    }
    recordingFolder = juce::File();
    sfzFile = juce::File();
    recordings.clear();
    notes.clear();
    currentIndex = 0;
    allCaptured = false;
    message.clear();
    refreshControls();
    if (onInstrumentSaved)
        onInstrumentSaved(result);
}

void Tembra3InstrumentRecorder::removeDraft()
{
    if (recordingFolder == juce::File())
        return;
    for (const int n : notes)
        recordingFolder.getChildFile(tembra::ui::recorder::takeFileName(n)).deleteFile();
    if (sfzFile.existsAsFile())
        sfzFile.deleteFile();
    if (recordingFolder.findChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false)
            .isEmpty())
        recordingFolder.deleteFile();
}
