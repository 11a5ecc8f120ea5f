// WAV files whose header claims more than the file holds, or a layout the
// decoder cannot convert, through every reader of user WAVs: the shared
// check, the wavetable importer, sample playback, the region source, SFZ
// instruments (the recorder's takes load this way) and portable packs. Each
// refuses with its own message; nothing is ever zero padded.
#include "content/formats/CheckedAudioReader.h"
#include "content/formats/SfzReader.h"
#include "content/presets/PortablePack.h"
#include "tests/content/formats/WavFixtures.h"
#include "tests/content/wavetables/WavetableTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using Library = Tembra3WavetableLibrary;
using tembra::audiofile::Verdict;
using tembra::test::ScratchLibraryRoot;

// Keeps apart the two ways bytes can be missing. A truncated file is caught before any sample is
// read, so no reader is handed out. A short tail passes that check and shows only when the last
// sample is asked for.
enum class Fault
{
    none,
    truncated,   // refused when opened
    shortTail,   // opens, but its last read runs out of bytes
    unsupported
};

struct Case
{
    // Doubles as a file or folder name in most tests, so it must be unique in the table and valid
    // in a path.
    const char* name;
    juce::MemoryBlock bytes;
    // Compared with each reader's own channel limit in faultFor, so one case can fail for
    // different reasons in different readers.
    unsigned channels;
    Fault fault;
};

std::vector<Case> cases()
{
    using tembra::test::WavHeader;
    using tembra::test::wavBytes;
    // Size of the whole 32768-sample sweep file. Taking two bytes off it removes exactly one
    // 16-bit mono sample.
    const auto sweepBytes = tembra::test::sweepWav(16 * 2048).getSize();
    // The liar's 200 channels fit the limit of 256 used in the first test but not a stereo limit,
    // while 300 channels exceed both. The mono cases keep their own fault under either limit.
    return {
        { "liar", tembra::test::liarWav(), 200, Fault::truncated },
        { "cut-sweep", tembra::test::cutSweep(40000), 1, Fault::truncated },
        { "two-bytes-short", tembra::test::cutSweep(sweepBytes - 2), 1, Fault::shortTail },
        { "12-bit", wavBytes({ 1, 12, 1, 48000, 300 }, 300), 1, Fault::unsupported },
        { "16-bit-float", wavBytes({ 1, 16, 3, 48000, 400 }, 400), 1, Fault::unsupported },
        { "300-channels", wavBytes({ 300, 16, 1, 48000, 2400 }, 2400), 300, Fault::unsupported },
    };
}

// What a reader that takes up to `maxChannels` channels makes of a case.
Fault faultFor(const Case& c, unsigned maxChannels)
{
    // The channel limit outranks the case's own fault. With a limit of 2, the 200-channel liar
    // counts as unsupported; with 256 it stays truncated.
    return c.channels > maxChannels ? Fault::unsupported : c.fault;
}

juce::File write(const juce::File& file, const juce::MemoryBlock& bytes)
{
    // The instrument test writes into folders that do not exist yet, so the parent has to be made
    // first.
    file.getParentDirectory().createDirectory();
    // This has to be EXPECT, because the ASSERT macros return without a value and so do not
    // compile in a function that returns a file.
    EXPECT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
    return file;
}
} // namespace

TEST(CheckedAudioReader, TheHeaderIsCheckedAgainstTheBytesThere)
{
    for (const auto& c : cases())
    {
        // The stream reads straight from the case's block without copying it, so the block must
        // outlive the reader. The limit of 256 lets the 200-channel liar reach the byte check and
        // still refuses 300 channels.
        auto opened = tembra::audiofile::openWav(std::make_unique<juce::MemoryInputStream>(c.bytes, false), 256);
        // A short tail counts as opened here, because the missing sample is found by reading and
        // not by the header check.
        const Verdict expected = c.fault == Fault::truncated     ? Verdict::truncated
                                 : c.fault == Fault::unsupported ? Verdict::unsupported
                                                                 : Verdict::opened;
        EXPECT_EQ(opened.verdict, expected) << c.name;
        EXPECT_EQ(opened.reader != nullptr, expected == Verdict::opened) << c.name;
        // The null test is repeated because a failed EXPECT above does not stop the test, and the
        // reader is used next.
        if (c.fault == Fault::shortTail && opened.reader != nullptr)
        {
            const int length = static_cast<int>(opened.reader->lengthInSamples);
            juce::AudioBuffer<float> buffer(1, length);
            // Of the 32768 samples the header claims, the first 32767 are complete. Reading just
            // those must succeed, so the failure that follows can only come from the last one.
            EXPECT_TRUE(opened.reader->read(&buffer, 0, length - 1, 0, true, false)) << "the bytes that are there";
            EXPECT_FALSE(opened.reader->read(&buffer, 0, length, 0, true, false)) << "the missing last sample";
        }
    }

    // A whole file reads back exactly the samples written, through a file as through memory.
    const juce::TemporaryFile temporary(".wav");
    write(temporary.getFile(), tembra::test::sweepWav(5000));
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto opened = tembra::audiofile::open(formats, temporary.getFile(), 2);
    ASSERT_EQ(opened.verdict, Verdict::opened);
    ASSERT_EQ(opened.reader->lengthInSamples, 5000);
    juce::AudioBuffer<float> buffer(1, 5000);
    ASSERT_TRUE(opened.reader->read(&buffer, 0, 5000, 0, true, false));
    // Dividing by 32768, a power of two, is exact in float for 16-bit values, so the samples can
    // be compared for equality without a tolerance.
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(buffer.getSample(0, i), static_cast<float>(tembra::test::sweepSample(static_cast<std::size_t>(i))) / 32768.0f) << i;
}

TEST(LyingWavs, TheWavetableImporterRefusesThemAndKeepsNoCopy)
{
    // Declared before the library so that it is destroyed after it.
    ScratchLibraryRoot root;
    Library library;
    for (const auto& c : cases())
    {
        // The source lies outside the wavetables folder, so a file found there later can only have
        // been put there by the importer.
        const auto source = write(root.outside().getChildFile(juce::String(c.name) + ".wav"), c.bytes);
        const auto fault = faultFor(c, Library::maxDecodedChannels);
        // Truncated and short-tailed files share one message, since both count as failed decoding.
        // Only an unsupported layout is reported as a failure to open.
        const juce::String expected = fault == Fault::unsupported ? "WAV decoder could not open the file."
                                                                  : "Could not decode WAV audio data.";
        std::vector<float> samples;
        double rate = 0.0;
        juce::String error;
        EXPECT_FALSE(library.decodeMono(source, samples, rate, error)) << c.name;
        EXPECT_EQ(error, expected) << c.name;

        const auto result = library.importWav(source);
        EXPECT_FALSE(result.ok) << c.name << ": " << result.message;
        EXPECT_EQ(result.message, expected) << c.name;
        // Counted after every case, so a copy left behind by a refused import is pinned to the
        // case that made it.
        EXPECT_EQ(root.wavetables().getNumberOfChildFiles(juce::File::findFiles), 0) << c.name;
    }
}

TEST(LyingWavs, AWholeSweepImportsAtItsRealLength)
{
    ScratchLibraryRoot root;
    Library library;
    const auto source = write(root.outside().getChildFile("Sweep.wav"), tembra::test::sweepWav(16 * 2048));
    std::vector<float> samples;
    double rate = 0.0;
    juce::String error;
    ASSERT_TRUE(library.decodeMono(source, samples, rate, error)) << error;
    EXPECT_EQ(samples.size(), 16u * 2048u);
    // Padding would show up as exact zeros. The check works because the sweep itself has no zero
    // sample.
    EXPECT_EQ(std::count(samples.begin(), samples.end(), 0.0f), 0) << "every sample is one the file holds";
    const auto result = library.importWav(source);
    EXPECT_TRUE(result.ok) << result.message;
}

TEST(LyingWavs, SamplePlaybackRefusesThem)
{
    ScratchLibraryRoot root;
    for (const auto& c : cases())
    {
        const auto wav = write(root.wavetables().getChildFile(juce::String(c.name) + ".wav"), c.bytes);
        // Each WAV gets metadata with the sample mode set, written before the library below is
        // created.
        Library::Entry sidecar;
        sidecar.file = wav;
        sidecar.sampleMode = 1;
        ASSERT_TRUE(Library::writeMetadata(sidecar));
    }
    Library library;
    for (const auto& c : cases())
    {
        juce::String error;
        EXPECT_EQ(library.loadBank("user:" + juce::String(c.name) + ".wav", error, true), nullptr) << c.name;
        // Playback takes at most two channels, so the liar is refused for its 200 channels before
        // its missing bytes matter.
        EXPECT_EQ(error, faultFor(c, 2) == Fault::unsupported ? "Sample playback requires a bounded mono or stereo WAV."
                                                              : "Could not decode sample playback audio.")
            << c.name;
    }
}

TEST(LyingWavs, TheRegionSourceRefusesWhatItCannotOpen)
{
    ScratchLibraryRoot root;
    for (const auto& c : cases())
        write(root.wavetables().getChildFile(juce::String(c.name) + ".wav"), c.bytes);
    Library library;
    for (const auto& c : cases())
    {
        if (c.fault == Fault::shortTail)
            continue; // it opens; a cut that reaches the missing tail fails its write
        juce::String error;
        const auto preview = library.readSourcePreview("user:" + juce::String(c.name) + ".wav", error);
        EXPECT_FALSE(preview.valid) << c.name;
        // This reader has one message for every file it cannot open, so the kind of fault does not
        // matter here.
        EXPECT_EQ(error, "Choose a valid mono or stereo WAV within the import length limit.") << c.name;
    }
    // The range has to run to the end of the file. A cut that stopped before the last sample would
    // read only bytes that are present.
    const auto region = library.createRegion("user:two-bytes-short.wav", 0.5, 1.0);
    EXPECT_FALSE(region.ok);
    EXPECT_EQ(region.message, "Could not write the selected WAV region.");
}

TEST(LyingWavs, InstrumentsRefuseThemWithTheSampleNamed)
{
    const auto root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("tembra3-lying-sfz-" + juce::Uuid().toString());
    for (const auto& c : cases())
    {
        // A folder per case lets every sample be called take.wav, so the expected message is the
        // same text each time.
        const auto folder = root.getChildFile(c.name);
        const auto sample = write(folder.getChildFile("take.wav"), c.bytes);
        const auto sfz = folder.getChildFile("Take.sfz");
        ASSERT_TRUE(sfz.replaceWithText("<region>sample=take.wav lokey=0 hikey=127\r\n"));
        juce::String error;
        EXPECT_EQ(tembra::sfz::load(sfz, error, {}), nullptr) << c.name;
        // The decode message holds the resolved path, which differs from the written one when the
        // temporary folder is itself reached through a link. The sample must still exist here,
        // because resolving a missing path throws.
        const auto path = juce::String(tembra::sfz::canonical(sample).getFullPathName());
        EXPECT_EQ(error, faultFor(c, 2) == Fault::unsupported
                             ? "Invalid sample or instrument exceeds the 80-million-frame limit: take.wav"
                             : "Could not decode SFZ audio: " + path)
            << c.name;
    }
    root.deleteRecursively();
}

TEST(LyingWavs, PortablePacksRefuseThemAsDependencies)
{
    for (const auto& c : cases())
    {
        // Stays empty when nothing is thrown. That matches neither expected message, so a pack
        // that accepted the file would fail the test.
        juce::String message;
        try
        {
            tembra::portable::validateWav(c.bytes);
        }
        catch (const tembra::portable::Failure& failure)
        {
            message = failure.what();
        }
        EXPECT_EQ(message, faultFor(c, 2) == Fault::unsupported ? "Invalid or oversized WAV dependency."
                                                                : "Cannot decode WAV dependency.")
            << c.name;
    }
}
