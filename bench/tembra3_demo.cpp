// tembra3-demo: loads a Tembra3.vst3 bundle through JUCE's VST3 hosting (as a
// DAW does), plays a chord and then a melody into it and writes the output to
// a 24-bit stereo WAV file. Prints the WAV path and its peak level.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// start and length are in seconds and note is a MIDI note number; main turns both ends into sample
// positions.
struct Note { double start; double length; int note; };

// A C minor chord for two seconds, then an eight-note melody.
const Note demoNotes[] = {
    { 0.0, 2.0, 48 }, { 0.0, 2.0, 55 }, { 0.0, 2.0, 60 }, { 0.0, 2.0, 63 }, { 0.0, 2.0, 67 },
    { 2.5, 0.25, 72 }, { 2.75, 0.25, 74 }, { 3.0, 0.25, 75 }, { 3.25, 0.25, 79 },
    { 3.5, 0.5, 77 }, { 4.0, 0.25, 75 }, { 4.25, 0.25, 74 }, { 4.5, 1.0, 72 },
};
// The last note ends at 5.5 s, so 1.5 s remain for release and effect tails. At 48 kHz the render
// is 336,000 samples long.
constexpr double demoSeconds = 7.0;
} // namespace

int main(int argc, char** argv)
{
    // The count is tested first, so argv[1] is read only when both arguments are present.
    if (argc != 3 || juce::String(argv[1]) == "--help")
    {
        std::puts("usage: tembra3-demo <path/to/Tembra3.vst3> <output.wav>");
        return argc == 2 ? 0 : 2;
    }

    // Declared before the format and the plug-in, so it is destroyed after them and JUCE stays
    // initialised while they are alive.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // getChildFile resolves a relative path against the working directory and takes an absolute
    // path as it is.
    const juce::File bundle(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    const juce::File output(juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]));

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundle.getFullPathName());
    if (found.isEmpty())
    {
        std::fprintf(stderr, "tembra3-demo: no VST3 plug-in found in %s\n", bundle.getFullPathName().toRawUTF8());
        return 1;
    }
    juce::String error;
    // A bundle may describe several plug-ins; the first one found is played.
    auto plugin = format.createInstanceFromDescription(*found[0], sampleRate, blockSize, error);
    if (plugin == nullptr)
    {
        std::fprintf(stderr, "tembra3-demo: could not load the plug-in: %s\n", error.toRawUTF8());
        return 1;
    }

    // No inputs and two outputs, which matches the two-channel buffers below.
    plugin->setPlayConfigDetails(0, 2, sampleRate, blockSize);
    plugin->prepareToPlay(sampleRate, blockSize);

    const int total = (int) (demoSeconds * sampleRate);
    juce::AudioBuffer<float> rendered(2, total);
    juce::AudioBuffer<float> block(2, blockSize);
    for (int pos = 0; pos < total; pos += blockSize)
    {
        // 336,000 is not a multiple of 256: after 1,312 full blocks the last one holds 128
        // samples.
        const int n = std::min(blockSize, total - pos);
        // The final true keeps the existing allocation when the block shrinks.
        block.setSize(2, n, false, false, true);
        block.clear();
        juce::MidiBuffer midi;
        for (const auto& note : demoNotes)
        {
            // Event times are offsets within the block. The note at 2.5 s starts at sample
            // 120,000, which is offset 192 of the block that begins at 119,808.
            const int on = (int) (note.start * sampleRate);
            const int off = (int) ((note.start + note.length) * sampleRate);
            if (on >= pos && on < pos + n)
                midi.addEvent(juce::MidiMessage::noteOn(1, note.note, (juce::uint8) 96), on - pos);
            // Tested apart from the note-on, because the two ends of a note usually fall in
            // different blocks.
            if (off >= pos && off < pos + n)
                midi.addEvent(juce::MidiMessage::noteOff(1, note.note), off - pos);
        }
        plugin->processBlock(block, midi);
        for (int ch = 0; ch < 2; ++ch)
            rendered.copyFrom(ch, pos, block, ch, 0, n);
    }
    plugin->releaseResources();

    output.getParentDirectory().createDirectory();
    const auto temp = output.getSiblingFile(output.getFileName() + ".part");
    // JUCE opens an existing file for writing at its end, so a leftover .part file would otherwise
    // stay in front of the new WAV data.
    temp.deleteFile();
    {
        // This scope ends before the move, so the writer has finished the header and closed the
        // file by then.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream(temp.createOutputStream().release());
        if (stream == nullptr)
        {
            std::fprintf(stderr, "tembra3-demo: cannot write %s\n", temp.getFullPathName().toRawUTF8());
            return 1;
        }
        // The writer gets a raw pointer. If creation fails, the unique_ptr still owns the stream
        // and frees it.
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), sampleRate, 2, 24, {}, 0));
        if (writer == nullptr)
        {
            std::fprintf(stderr, "tembra3-demo: cannot create a WAV writer\n");
            return 1;
        }
        stream.release();  // the writer owns the stream now
        writer->writeFromAudioSampleBuffer(rendered, 0, total);
    }
    if (!temp.moveFileTo(output))
    {
        std::fprintf(stderr, "tembra3-demo: cannot move the WAV into place at %s\n", output.getFullPathName().toRawUTF8());
        return 1;
    }

    const float peak = rendered.getMagnitude(0, total);
    // The logarithm of zero is avoided for a silent render. A peak of 0.5 gives about -6.0 dBFS.
    const double peakDb = peak > 0.0f ? 20.0 * std::log10((double) peak) : -INFINITY;
    std::printf("demo WAV: %s\n", output.getFullPathName().toRawUTF8());
    std::printf("peak level: %.4f (%.1f dBFS)\n", (double) peak, peakDb);
    return 0;
}
