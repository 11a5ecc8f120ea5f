// WAV import into the user folder, its analysis and the mono decoder.
#include "tests/content/wavetables/WavetableTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Library = Tembra3WavetableLibrary;
using tembra::test::ScratchLibraryRoot;
using tembra::test::declareLayout;

// Counts plain files of whatever type directly in the folder, so a leftover sidecar shows up as
// well as a leftover WAV. A result of 0 therefore proves that a refused import removed both.
int userFileCount(const ScratchLibraryRoot& root)
{
    return root.wavetables().getNumberOfChildFiles(juce::File::findFiles);
}

TEST(WavetableImport, TheSameNameTwiceGetsANumberedCopyAndTheExactMessage)
{
    ScratchLibraryRoot root;
    Library library;
    // The source lies outside the user folder, so importing it has to make a copy there, and that
    // copy can meet a name already in use.
    const auto source = root.outside().getChildFile("Lead.wav");
    ASSERT_TRUE(tembra::test::writeTable(source, 256, 4));
    // The declared layout leads to the 100% confidence in the message and to explicitLayout on the
    // entry. A table without one gets its layout from analysis and a lower figure, such as the 92%
    // for Here.wav further down.
    declareLayout(source, 256, 4);

    const auto first = library.importWav(source);
    ASSERT_TRUE(first.ok) << first.message;
    EXPECT_EQ(first.id, "user:Lead.wav");
    EXPECT_EQ(first.message, "Imported Lead - 4 frames x 256 samples (confidence 100%).");
    EXPECT_EQ(first.bank, nullptr);
    // Nothing is overwritten when the name is taken: the second copy gets a number placed straight
    // before the extension, so Lead.wav is followed by Lead2.wav.
    const auto second = library.importWav(source);
    ASSERT_TRUE(second.ok) << second.message;
    EXPECT_EQ(second.id, "user:Lead2.wav");
    EXPECT_TRUE(root.wavetables().getChildFile("Lead2.wav").existsAsFile());

    // The test does not call refresh() itself, so finding the entry here shows that importWav()
    // brought the index up to date.
    const auto* e = library.findEntry("user:Lead2.wav");
    ASSERT_NE(e, nullptr) << "the index is refreshed";
    EXPECT_TRUE(e->analysed);
    EXPECT_TRUE(e->explicitLayout);
    EXPECT_EQ(e->frames, 4);
    EXPECT_EQ(e->frameSize, 256);
    EXPECT_EQ(e->sampleRate, 48000.0);
    EXPECT_TRUE(Library::metadataFileFor(e->file).existsAsFile());
}

TEST(WavetableImport, ARecordingIsImportedAsAnAudioScan)
{
    ScratchLibraryRoot root;
    Library library;
    const auto source = root.outside().getChildFile("Noise.WAV");
    // A fixed seed gives the same noise on each run, so the outcome of the analysis cannot vary
    // between runs.
    juce::Random random(7);
    // The expected count of 3 frames follows from the length: 5050 / 2048 is about 2.47, and the
    // part-filled last frame counts too. The upper-case extension of the source is there for the
    // ID check below.
    ASSERT_TRUE(tembra::test::writeWav(source, 5050, 1, 16, [&](int, int) { return random.nextFloat() * 2.0f - 1.0f; }));
    const auto result = library.importWav(source);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.id, "user:Noise.wav") << "the copy takes a lower-case extension";
    EXPECT_EQ(result.message, "Imported Noise - 3 frames x 2048 samples (audio scan; WT POS scans the recording).");
}

TEST(WavetableImport, RefusalsLeaveTheUserFolderAsItWas)
{
    ScratchLibraryRoot root;
    Library library;
    const auto outside = root.outside();
    // The missing file is reported as missing although its name ends in .wav, while the text file
    // exists and is refused for its type.
    EXPECT_EQ(library.importWav(outside.getChildFile("none.wav")).message, "File does not exist.");
    outside.getChildFile("notes.txt").replaceWithText("x");
    EXPECT_EQ(library.importWav(outside.getChildFile("notes.txt")).message,
              "Choose a WAV file to import a wavetable or create a source region.");

    // The extension is right here, so the refusal has to come from the decoder, which finds no WAV
    // data inside.
    outside.getChildFile("Fake.wav").replaceWithText("not a wav at all");
    auto result = library.importWav(outside.getChildFile("Fake.wav"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "WAV decoder could not open the file.");
    EXPECT_EQ(userFileCount(root), 0);

    const auto declared = outside.getChildFile("Declared.wav");
    // The file holds 100000 samples but the layout asks for 2048 x 64 = 131072, so the WAV decodes
    // well and fails at the comparison with its declared layout.
    ASSERT_TRUE(tembra::test::writeWav(declared, 100000, 1, 16, [](int i, int) { return std::sin(i * 0.01f); }));
    declareLayout(declared, 2048, 64);
    result = library.importWav(declared);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Declared wavetable layout does not match the WAV data.");
    EXPECT_EQ(userFileCount(root), 0) << "copy and sidecar removed";
    // Besides the files, the index must not keep an entry for the copy that was taken away.
    EXPECT_EQ(library.findEntry("user:Declared.wav"), nullptr);
}

TEST(WavetableImport, AtMostTwoToTheTwentyFourSamples)
{
    ScratchLibraryRoot root;
    Library library;
    const auto exact = root.outside().getChildFile("Exact.wav");
    // One channel of 8 bits costs one byte per sample, which keeps this file near 16 MB even at
    // the full limit of 16777216 samples.
    ASSERT_TRUE(tembra::test::writeWav(exact, Library::maxDecodedSamples, 1, 8, [](int, int) { return 0.25f; }));
    std::vector<float> samples;
    double rate = 0.0;
    juce::String error;
    ASSERT_TRUE(library.decodeMono(exact, samples, rate, error)) << error;
    EXPECT_EQ(samples.size(), static_cast<std::size_t>(Library::maxDecodedSamples));
    EXPECT_EQ(rate, 48000.0);
    // Deleting the first file before the next is written means the two large files are not on disk
    // together.
    exact.deleteFile();

    const auto over = root.outside().getChildFile("Over.wav");
    // One sample more than the file that was just accepted, so the pair pins the limit as
    // inclusive.
    ASSERT_TRUE(tembra::test::writeWav(over, Library::maxDecodedSamples + 1, 1, 8, [](int, int) { return 0.25f; }));
    const auto result = library.importWav(over);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "WAV is too long for the wavetable importer (maximum about 16 million samples).");
    EXPECT_EQ(userFileCount(root), 0);
}

TEST(WavetableImport, MonoDecodingAveragesTheFirstTwoChannels)
{
    ScratchLibraryRoot root;
    Library library;
    const auto file = root.outside().getChildFile("Four.wav");
    // The second channel cycles through 0, -0.25 and -0.5, so the expected mean cycles through
    // 0.25, 0.125 and 0. Channels three and four hold 0.9 to show up if they are mixed in: sample
    // 0 would then be (0.5 + 0 + 0.9 + 0.9) / 4 = 0.575 instead of 0.25.
    ASSERT_TRUE(tembra::test::writeWav(file, 300, 4, 32, [](int i, int c) {
        return c == 0 ? 0.5f : (c == 1 ? -0.25f * static_cast<float>(i % 3) : 0.9f);
    }));
    std::vector<float> samples;
    double rate = 0.0;
    juce::String error;
    ASSERT_TRUE(library.decodeMono(file, samples, rate, error)) << error;
    ASSERT_EQ(samples.size(), 300u);
    for (int i = 0; i < 300; ++i)
        EXPECT_FLOAT_EQ(samples[static_cast<std::size_t>(i)], (0.5f - 0.25f * static_cast<float>(i % 3)) * 0.5f) << i;

    const auto empty = root.outside().getChildFile("Empty.wav");
    // A WAV with a header and no samples gets its own error rather than a successful decode with
    // an empty result.
    ASSERT_TRUE(tembra::test::writeWav(empty, 0, 1, 16, [](int, int) { return 0.0f; }));
    EXPECT_FALSE(library.decodeMono(empty, samples, rate, error));
    EXPECT_EQ(error, "WAV file contains no audio samples.");
}

TEST(WavetableImport, AFileInTheUserFolderIsAnalysedInPlaceAndKeptOnFailure)
{
    ScratchLibraryRoot root;
    Library library;
    const auto inside = root.wavetables().getChildFile("Here.wav");
    ASSERT_TRUE(tembra::test::writeTable(inside, 256, 1));
    // The library indexed the folder when it was constructed, before this file was written, so it
    // needs a refresh to know the file.
    library.refresh();
    ASSERT_FALSE(library.findEntry("user:Here.wav")->analysed);
    // The source already lies in the user folder, so it keeps its name and its ID: no Here2.wav is
    // expected, and the sidecar is written beside the original.
    const auto result = library.importWav(inside);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "Imported Here - 1 frames x 256 samples (confidence 92%).");
    EXPECT_TRUE(library.findEntry("user:Here.wav")->analysed);
    EXPECT_TRUE(Library::metadataFileFor(inside).existsAsFile());

    // This layout needs 131072 samples and the file has 256, so the import fails. Unlike a copy
    // made by the import, the file belongs to the user and must survive.
    declareLayout(inside, 2048, 64);
    EXPECT_FALSE(library.importWav(inside).ok);
    EXPECT_TRUE(inside.existsAsFile());
}

TEST(WavetableImport, AnOrphanSidecarAtTheCopysNameDoesNotDescribeIt)
{
    ScratchLibraryRoot root;
    Library library;
    root.wavetables().createDirectory();
    // The entry names a WAV that does not exist. Writing its metadata leaves a lone sidecar at the
    // place where the imported copy will go.
    Library::Entry orphan;
    orphan.file = root.wavetables().getChildFile("Take.wav");
    orphan.sampleMode = 1;
    ASSERT_TRUE(Library::writeMetadata(orphan));
    const auto source = root.outside().getChildFile("Take.wav");
    ASSERT_TRUE(tembra::test::writeTable(source, 512, 1));
    const auto result = library.importWav(source);
    ASSERT_TRUE(result.ok) << result.message;
    const auto* e = library.findEntry("user:Take.wav");
    ASSERT_NE(e, nullptr);
    // Had the leftover sidecar been read, the mode would be 1, and a sidecar of that mode also
    // forces the frame size to 2048. The values 0 and 512 can thus only describe the new copy.
    EXPECT_EQ(e->sampleMode, 0);
    EXPECT_EQ(e->frameSize, 512);
}

TEST(WavetableImport, AReimportForgetsTheBankOfTheOldFile)
{
    ScratchLibraryRoot root;
    Library library;
    const auto inside = root.wavetables().getChildFile("Swap.wav");
    ASSERT_TRUE(tembra::test::writeTable(inside, 256, 1));
    library.refresh();
    juce::String error;
    const auto before = library.loadBank("user:Swap.wav", error, true);
    ASSERT_NE(before, nullptr) << error;
    // The path and the ID stay the same while the content changes from one frame of 256 to two
    // frames of 512, so a bank remembered by ID would be out of date.
    ASSERT_TRUE(tembra::test::writeTable(inside, 512, 2));
    ASSERT_TRUE(library.importWav(inside).ok);
    const auto after = library.loadBank("user:Swap.wav", error, true);
    ASSERT_NE(after, nullptr) << error;
    // The banks are compared by identity, not by content: the import must lead to a newly loaded
    // bank instead of the remembered one.
    EXPECT_NE(after, before);
}
} // namespace

namespace
{
TEST(WavetableImport, AWavWithThousandsOfChannelsIsRefusedBeforeItIsRead)
{
    // A frame wider than the framework reader's chunk buffer would never finish reading.
    ScratchLibraryRoot root;
    Library library;
    const auto file = root.outside().getChildFile("Wide.wav");
    // At 4 bytes per sample, one frame is 4 x 2000 = 8000 bytes wide, and the three frames below
    // make 24000 bytes of data.
    const int channels = 2000;
    juce::MemoryOutputStream out;
    const int dataBytes = 4 * channels * 3;
    out.write("RIFF", 4);
    // The RIFF size counts what follows this field: 4 for "WAVE", 8 + 16 for the fmt chunk, 8 for
    // the data chunk header and then the data, 24036 in all. writeInt() stores the low byte first,
    // as the format demands.
    out.writeInt(4 + 8 + 16 + 8 + dataBytes);
    out.write("WAVEfmt ", 8);
    out.writeInt(16);
    // Format tag 1 is integer PCM. The fields after it must keep this order and width, as the
    // 16-byte chunk has no names for them.
    out.writeShort(1);
    out.writeShort(static_cast<short>(channels));
    out.writeInt(44100);
    out.writeInt(44100 * 4 * channels);
    // The frame width of 8000 still fits the 16-bit field, so the header agrees with itself and
    // describes the data truthfully.
    out.writeShort(static_cast<short>(4 * channels));
    out.writeShort(32);
    out.write("data", 4);
    out.writeInt(dataBytes);
    out.writeRepeatedByte(0, static_cast<std::size_t>(dataBytes));
    ASSERT_TRUE(file.replaceWithData(out.getData(), out.getDataSize()));
    const auto result = library.importWav(file);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "WAV decoder could not open the file.");
    EXPECT_EQ(root.wavetables().getNumberOfChildFiles(juce::File::findFiles), 0);
}
} // namespace
