// A scratch folder with an "Instrument" subfolder, SFZ text and audio
// written at run time (WAV, FLAC, AIFF).
#pragma once

#include "content/formats/SfzReader.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tembra::test
{
// Picks the encoder only. The file name is given separately, so a test can store WAV data under
// another extension.
enum class AudioKind
{
    wav,
    flac,
    aiff
};

struct SfzFixture : ::testing::Test
{
    // Must stay above folder, whose initialiser uses it; members are initialised in the order they
    // are declared.
    juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("tembra3-sfz-" + juce::Uuid().toString());
    juce::File folder = root.getChildFile("Instrument");

    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    // Runs even when an ASSERT ends the test body early, so the scratch folder is still removed.
    void TearDown() override { root.deleteRecursively(); }

    // Writes the text's UTF-8 bytes as they are (no line-end conversion).
    juce::File writeFile(const juce::String& name, const juce::String& text)
    {
        const auto file = folder.getChildFile(name);
        EXPECT_TRUE(file.replaceWithData(text.toRawUTF8(), text.getNumBytesAsUTF8()));
        return file;
    }

    // Writes audio; `right` empty makes a mono file.
    static void writeAudio(const juce::File& file, AudioKind kind, double rate, const std::vector<float>& left,
                           const std::vector<float>& right = {}, int bits = 24)
    {
        std::unique_ptr<juce::AudioFormat> format;
        switch (kind)
        {
            case AudioKind::wav: format = std::make_unique<juce::WavAudioFormat>(); break;
            case AudioKind::flac: format = std::make_unique<juce::FlacAudioFormat>(); break;
            case AudioKind::aiff: format = std::make_unique<juce::AiffAudioFormat>(); break;
        }
        file.getParentDirectory().createDirectory();
        // A JUCE file stream opens an existing file at its end, so without this a second write
        // would append to the old audio.
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
        ASSERT_NE(stream, nullptr);
        const int channels = right.empty() ? 1 : 2;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format->createWriterFor(stream.get(), rate, static_cast<unsigned int>(channels), bits, {}, 0));
        ASSERT_NE(writer, nullptr);
        // Released only once a writer exists. When no writer is made the stream is still owned
        // here and gets freed; releasing it later than this would delete it twice.
        stream.release(); // the writer owns it now
        // Sized from the left channel, so a non-empty right channel must have the same length.
        juce::AudioBuffer<float> buffer(channels, static_cast<int>(left.size()));
        buffer.copyFrom(0, 0, left.data(), static_cast<int>(left.size()));
        if (channels == 2)
            buffer.copyFrom(1, 0, right.data(), static_cast<int>(right.size()));
        // The file is complete only when the writer is destroyed at the end of this function,
        // which finishes the header.
        ASSERT_TRUE(writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples()));
    }

    // A sawtooth that starts again every 64 frames. Frame 100 is step 36, so at the default scale
    // it holds 0.5 * 36 / 64 = 0.28125.
    static std::vector<float> ramp(int frames, float scale = 0.5f)
    {
        std::vector<float> v(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i)
            v[static_cast<std::size_t>(i)] = scale * static_cast<float>(i % 64) / 64.0f;
        return v;
    }

    std::shared_ptr<const WavetableBank> load(const juce::File& sfz, juce::String& error,
                                              const std::function<bool()>& cancelled = {})
    {
        return sfz::load(sfz, error, cancelled);
    }
};
} // namespace tembra::test
