// A recording written as a WAV file, read back and selected for OSC 1, plays
// through the processor at the pitch its root key and the played note imply.
#include "tests/plugin/processor/SelectionFixture.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "engine/oscillators/WavetableBank.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <numbers>

namespace
{
// The expected pitches derive from this frequency and root key. At 48000 Hz a 300 Hz sine has a
// period of exactly 160 samples, so the file itself adds no rounding to the pitch.
constexpr double recordedHz = 300.0;
constexpr int rootKey = 60;
const juce::String sampleId = "user:sample-pitch.wav";

juce::File writeSineWav()
{
    const auto file = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getNonexistentChildFile("tembra3-sample-pitch", ".wav");
    // Two seconds at 48 kHz. The one-shot bank plays it faster for higher notes: seven semitones
    // up it lasts about 1.33 s, and the measured blocks must fit within that.
    juce::AudioBuffer<float> audio(1, 96000);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample(0, i, (float) (0.5 * std::sin(2.0 * std::numbers::pi * recordedHz * i / 48000.0)));
    juce::WavAudioFormat wav;
    // The writer owns the stream, and its destruction on return completes the file before the
    // caller opens it.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), 48000.0, 1, 24, {}, 0));
    // A function that returns a value cannot use ASSERT, so a null writer is reported here and the
    // write is skipped by hand.
    EXPECT_NE(writer, nullptr);
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    return file;
}

std::shared_ptr<const tembra::WavetableBank> readSampleBank(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return nullptr;
    const int frames = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> audio((int) reader->numChannels, frames);
    reader->read(&audio, 0, frames, 0, true, true);
    tembra::SamplePlaybackData data;
    data.sampleMode = 1; // one-shot
    data.sampleRoot = rootKey;
    data.sampleRate = reader->sampleRate;
    // Channel 0 is copied into the bank's data and serves both sides, so the reader and the file
    // are not needed afterwards.
    data.left.assign(audio.getReadPointer(0), audio.getReadPointer(0) + frames);
    data.right = data.left;
    return tembra::WavetableBank::fromSample(std::move(data), "Sample Pitch");
}

struct SampleFilePitch : selection::SharedProcessor
{
    // Upward zero crossings per second of the left output while a note is held.
    double heldPitch(int note)
    {
        shared->requestPanic();
        blocks(2);
        juce::MidiBuffer on;
        on.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 100), 0);
        blocks(1, &on);
        // These blocks are rendered but not measured, which keeps the note's onset out of the
        // count.
        blocks(8);
        juce::AudioBuffer<float> buffer(2, blockSize);
        std::vector<float> out;
        for (int b = 0; b < 40; ++b)
        {
            juce::MidiBuffer none;
            shared->processBlock(buffer, none);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
        }
        juce::MidiBuffer off;
        off.addEvent(juce::MidiMessage::allNotesOff(1), 0);
        blocks(1, &off);
        blocks(40);
        // Crossings counted between the first and the last one, for a fractional period count.
        int first = -1, last = -1, count = 0;
        // The strict test on the left side counts a sample of exactly zero once: -0.1, 0, 0.1
        // gives one crossing, and a run of zeros gives none.
        for (std::size_t i = 1; i < out.size(); ++i)
            if (out[i - 1] < 0.0f && out[i] >= 0.0f)
            {
                if (first < 0)
                    first = (int) i;
                last = (int) i;
                ++count;
            }
        // Crossings at 100, 260 and 420 are three marks around two periods: 2 * 48000 / 320 = 300
        // Hz. Fewer than two crossings give 0, which fails the caller's check.
        return count > 1 ? (count - 1) * sampleRate / (last - first) : 0.0;
    }
};
} // namespace

TEST_F(SampleFilePitch, PlaysAtThePitchOfRootKeyAndNote)
{
    const juce::File file = writeSineWav();
    const auto bank = readSampleBank(file);
    // Deleted before the first assertion that can leave the test, so a failed read leaves no file
    // behind.
    file.deleteFile();
    ASSERT_NE(bank, nullptr);
    Tembra3WavetableLibrary::Entry entry;
    entry.id = sampleId;
    entry.name = "Sample Pitch";
    ASSERT_TRUE(processor().getWavetableLibrary().addBank(entry, bank));
    juce::String error;
    ASSERT_TRUE(processor().selectWavetableForOscillator(0, sampleId, error, false)) << error;
    // OSC A alone: the other sources play their tables at the note's own pitch.
    for (const char* id : {"osc2Enabled", "osc3Enabled", "osc4Enabled"})
        set(id, 0.0f);
    blocks(2);

    for (const int note : {rootKey, rootKey + 7, rootKey - 12})
    {
        // Note 67 should give about 449.5 Hz and note 48 gives 150 Hz. The 1 % tolerance is well
        // below a semitone, which is about 6 %.
        const double expected = recordedHz * std::exp2((note - rootKey) / 12.0);
        EXPECT_NEAR(heldPitch(note), expected, expected * 0.01) << "note " << note;
    }
    for (const char* id : {"osc2Enabled", "osc3Enabled", "osc4Enabled"})
        set(id, 1.0f);
    // The slot goes back to a factory bank before the sample bank is removed from the library.
    ASSERT_TRUE(processor().selectWavetableForOscillator(0, Tembra3WavetableLibrary::factoryCoreId, error, false));
    processor().getWavetableLibrary().removeBank(sampleId);
    blocks(2);
}
