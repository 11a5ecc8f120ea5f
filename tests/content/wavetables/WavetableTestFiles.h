// Scratch library roots and WAV files for the wavetable library tests.
#pragma once

#include "content/wavetables/Tembra3WavetableLibrary.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace tembra::test
{
// Points TEMBRA3_REFERENCE_LIBRARY_ROOT at a fresh folder while alive.
class ScratchLibraryRoot
{
public:
    // The random UUID in the folder name keeps roots apart when several are alive or several test
    // processes run at once.
    ScratchLibraryRoot()
        : root(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("tembra3-library-" + juce::Uuid().toString()))
    {
        root.createDirectory();
        // The old value is copied into a string because the setenv below may invalidate the
        // pointer getenv returned.
        if (const char* old = std::getenv(variable))
            previous = old;
        setenv(variable, root.getFullPathName().toRawUTF8(), 1);
    }
    ~ScratchLibraryRoot()
    {
        // An empty optional means the variable did not exist before, which differs from a variable
        // set to an empty string, so it is unset rather than restored.
        if (previous)
            setenv(variable, previous->c_str(), 1);
        else
            unsetenv(variable);
        root.deleteRecursively();
    }
    // A copy would restore the variable and delete the same folder a second time.
    ScratchLibraryRoot(const ScratchLibraryRoot&) = delete;
    ScratchLibraryRoot& operator=(const ScratchLibraryRoot&) = delete;

    juce::File folder() const { return root; }
    // Only names the folder; writeWav creates it when a file is first written there.
    juce::File wavetables() const { return root.getChildFile("Wavetables"); }
    // Sits beside Wavetables but still under the root, so the destructor removes it too.
    juce::File outside() const
    {
        auto f = root.getChildFile("Outside");
        f.createDirectory();
        return f;
    }

private:
    static constexpr const char* variable = "TEMBRA3_REFERENCE_LIBRARY_ROOT";
    juce::File root;
    std::optional<std::string> previous;
};

// Writes a WAV of `length` samples per channel; sample i of channel c is value(i, c).
inline bool writeWav(const juce::File& file, int length, int channels, int bits,
                     const std::function<float(int, int)>& value, double rate = 48000.0)
{
    file.getParentDirectory().createDirectory();
    // A JUCE file stream opens an existing file at its end, so a leftover file would otherwise
    // keep its old bytes in front of the new ones.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::FileOutputStream> stream(file.createOutputStream());
    if (stream == nullptr)
        return false;
    // The writer owns the stream only if its creation succeeds. Until the null check passes, the
    // unique_ptr keeps the stream and frees it on failure; after that, release() prevents a double
    // delete.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), rate, static_cast<unsigned>(channels), bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    constexpr int block = 65536;
    juce::AudioBuffer<float> buffer(channels, block);
    for (int start = 0; start < length; start += block)
    {
        // The last block may be shorter: 70000 samples are written as 65536 and then 4464.
        const int n = std::min(block, length - start);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample(c, i, value(start + i, c));
        if (!writer->writeFromAudioSampleBuffer(buffer, 0, n))
            return false;
    }
    return true;
}

// A table of `frames` single cycles of `frameSize` samples, each a sine with more harmonics.
inline bool writeTable(const juce::File& file, int frameSize, int frames)
{
    // Frame k sums harmonics 1 to k + 1 at amplitude 1/h. With a frame size of 2048, sample 5000
    // falls in frame 2 at position 904 and gets three harmonics. Such sums stay below 1.86, so the
    // factor 0.5 keeps the peak under full scale.
    return writeWav(file, frameSize * frames, 1, 24, [frameSize](int i, int) {
        const int frame = i / frameSize;
        const double phase = 2.0 * 3.141592653589793 * (i % frameSize) / frameSize;
        double v = 0.0;
        for (int h = 1; h <= frame + 1; ++h)
            v += std::sin(phase * h) / h;
        return static_cast<float>(0.5 * v);
    });
}
// Writes the sidecar that declares `wav`'s frame layout.
inline void declareLayout(const juce::File& wav, int frameSize, int frames)
{
    Tembra3WavetableLibrary::Entry e;
    e.file = wav;
    e.frameSize = frameSize;
    e.sourceFrames = e.frames = frames;
    e.explicitLayout = true;
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_TRUE(Tembra3WavetableLibrary::writeMetadata(e));
}
} // namespace tembra::test
