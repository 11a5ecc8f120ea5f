// Turning IDs into banks: the built-in bank, collection tables and their
// legacy names, user WAVs through the weak cache, sample playback banks.
#include "content/factory/CollectionTables.h"
#include "tests/content/wavetables/WavetableTestFiles.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using Library = Tembra3WavetableLibrary;
using tembra::test::ScratchLibraryRoot;

TEST(WavetableBankLoading, TheCoreBankIsOneObjectOutsideTheCache)
{
    ScratchLibraryRoot root;
    Library library;
    juce::String error = "untouched";
    // The flag makes no difference here: both calls return the one built-in object, and neither
    // puts it in the cache.
    const auto a = library.loadBank("factory:core", error, true);
    const auto b = library.loadBank("factory:core", error, false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.get(), &tembra::WavetableBank::factory());
    EXPECT_EQ(library.findCachedBank("factory:core"), nullptr);
    EXPECT_EQ(error, "untouched") << "the error is written on failure only";
}

TEST(WavetableBankLoading, ALegacyUserNameLoadsTheCollectionBank)
{
    ScratchLibraryRoot root;
    Library library;
    juce::String error;
    const auto& asset = tembra::factoryCollection::generated::assets[0];
    const auto direct = library.loadBank(asset.id, error, true);
    ASSERT_NE(direct, nullptr) << error;
    // The test writes no file of this name. The old name leads to the collection bank itself, the
    // same object and not a copy.
    const auto legacy = library.loadBank("user:Amber-Bloom.wav", error, true);
    EXPECT_EQ(legacy, direct);
    EXPECT_EQ(direct->frameCount(), asset.frames);
    EXPECT_EQ(library.findCachedBank(asset.id), nullptr) << "collection banks belong to the store";
    // The right prefix is not enough: an id that names no asset fails with a message.
    EXPECT_EQ(library.loadBank("factory:collection:v1:" + juce::String::repeatedString("0", 64), error, true), nullptr);
    EXPECT_FALSE(error.isEmpty());
}

TEST(WavetableBankLoading, AHeldUserBankIsReusedAndAReleasedOneIsBuiltAgain)
{
    ScratchLibraryRoot root;
    const auto wav = root.wavetables().getChildFile("Glass.wav");
    ASSERT_TRUE(tembra::test::writeTable(wav, 512, 4));
    Library library;
    juce::String error;
    // The sole lasting reference in this test. The cache holds banks weakly, so this pointer
    // decides how long it can answer.
    auto held = library.loadBank("user:Glass.wav", error, true);
    ASSERT_NE(held, nullptr) << error;
    const int frames = held->frameCount();
    EXPECT_EQ(library.loadBank("user:Glass.wav", error, true), held);
    EXPECT_EQ(library.findCachedBank("user:Glass.wav"), held);
    library.refresh();
    EXPECT_EQ(library.loadBank("user:Glass.wav", error, true), held) << "refresh leaves the cache alone";

    // While held, a deleted file still answers from the cache.
    ASSERT_TRUE(wav.deleteFile());
    EXPECT_EQ(library.loadBank("user:Glass.wav", error, true), held);
    held.reset();
    EXPECT_EQ(library.findCachedBank("user:Glass.wav"), nullptr);
    // The index has not been refreshed since the deletion, yet the load fails: an entry whose file
    // is gone counts as not present.
    EXPECT_EQ(library.loadBank("user:Glass.wav", error, true), nullptr);
    EXPECT_EQ(error, "Wavetable is not present in the library.");

    // Restored on disk, the released bank is decoded again.
    ASSERT_TRUE(tembra::test::writeTable(wav, 512, 4));
    // No refresh is needed after the file returns. Frame counts are compared and not pointers,
    // since this is a newly built bank.
    const auto again = library.loadBank("user:Glass.wav", error, true);
    ASSERT_NE(again, nullptr) << error;
    EXPECT_EQ(again->frameCount(), frames);
    EXPECT_EQ(library.loadBank("user:Unknown.wav", error, true), nullptr);
    EXPECT_EQ(error, "Wavetable is not present in the library.");
}

TEST(WavetableBankLoading, TheFirstLoadRecordsTheLayoutOfUserFilesOnly)
{
    ScratchLibraryRoot root;
    // Two equal tables, loaded below with different flags, so that any difference in the outcome
    // comes from the flag.
    ASSERT_TRUE(tembra::test::writeTable(root.wavetables().getChildFile("Keep.wav"), 256, 1));
    ASSERT_TRUE(tembra::test::writeTable(root.wavetables().getChildFile("Quiet.wav"), 256, 1));
    const auto factoryWav = root.outside().getChildFile("Factory.wav");
    ASSERT_TRUE(tembra::test::writeTable(factoryWav, 256, 1));
    Library library;
    juce::String error;

    ASSERT_NE(library.loadBank("user:Keep.wav", error, true), nullptr) << error;
    const auto* keep = library.findEntry("user:Keep.wav");
    EXPECT_TRUE(keep->analysed);
    EXPECT_EQ(keep->frameSize, 256);
    EXPECT_TRUE(Library::metadataFileFor(keep->file).existsAsFile());

    // With false the analysis stays in the index and nothing is written beside the WAV, so the
    // refresh below, which goes by the files, loses it again.
    ASSERT_NE(library.loadBank("user:Quiet.wav", error, false), nullptr) << error;
    const auto* quiet = library.findEntry("user:Quiet.wav");
    EXPECT_TRUE(quiet->analysed) << "the index shows the layout until the next refresh";
    EXPECT_FALSE(Library::metadataFileFor(quiet->file).existsAsFile());
    library.refresh();
    EXPECT_FALSE(library.findEntry("user:Quiet.wav")->analysed);

    Library::Entry factory;
    factory.id = "factory:banks:v1:Factory.wav";
    factory.name = "Factory";
    factory.file = factoryWav;
    // Put straight into the entries and loaded without a refresh in between, because rebuilding
    // the index could drop it. The load passes true and still writes no sidecar, so the flag alone
    // does not decide.
    library.entries.push_back(factory);
    ASSERT_NE(library.loadBank(factory.id, error, true), nullptr) << error;
    EXPECT_FALSE(Library::metadataFileFor(factoryWav).existsAsFile()) << "factory sidecars are never written";
}

TEST(WavetableBankLoading, SamplePlaybackLimitsEverySampleToAFiniteRange)
{
    ScratchLibraryRoot root;
    const auto wav = root.wavetables().getChildFile("Hit.wav");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 32-bit samples can carry values beyond full scale as well as NaN and infinity. Positions 3
    // and 4 hold the four extreme cases across both channels; the rest is 0.125, which a float
    // stores exactly.
    ASSERT_TRUE(tembra::test::writeWav(wav, 64, 2, 32, [nan](int i, int c) {
        if (i == 3)
            return c == 0 ? 12.0f : nan;
        if (i == 4)
            return c == 0 ? -20.0f : std::numeric_limits<float>::infinity();
        return 0.125f;
    }));
    Library::Entry sidecar;
    sidecar.file = wav;
    sidecar.sampleMode = 1;
    ASSERT_TRUE(Library::writeMetadata(sidecar));
    Library library;
    juce::String error;
    const auto bank = library.loadBank("user:Hit.wav", error, true);
    ASSERT_NE(bank, nullptr) << error;
    const auto* data = bank->sample();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->sampleMode, 1);
    EXPECT_EQ(data->sampleRate, 48000.0);
    // Finite values are limited to the range -8 to 8, so 12 becomes 8 and -20 becomes -8. NaN and
    // infinity both become 0; infinity is not treated as a very large value.
    EXPECT_EQ(data->left[3], 8.0f);
    EXPECT_EQ(data->right[3], 0.0f);
    EXPECT_EQ(data->left[4], -8.0f);
    EXPECT_EQ(data->right[4], 0.0f);
    EXPECT_EQ(data->left[0], 0.125f);

    // More than two channels is no sample-playback source.
    const auto wide = root.wavetables().getChildFile("Wide.wav");
    ASSERT_TRUE(tembra::test::writeWav(wide, 64, 3, 16, [](int, int) { return 0.1f; }));
    // Reusing the sidecar keeps sampleMode at 1, so Wide.wav also asks for sample playback. The
    // refresh then makes the new file known before it is loaded.
    sidecar.file = wide;
    ASSERT_TRUE(Library::writeMetadata(sidecar));
    library.refresh();
    EXPECT_EQ(library.loadBank("user:Wide.wav", error, true), nullptr);
    EXPECT_EQ(error, "Sample playback requires a bounded mono or stereo WAV.");
}

TEST(WavetableBankLoading, ADeclaredLayoutThatDoesNotFitFailsAndCachesNothing)
{
    ScratchLibraryRoot root;
    const auto wav = root.wavetables().getChildFile("Odd.wav");
    ASSERT_TRUE(tembra::test::writeTable(wav, 256, 3));
    Library::Entry sidecar;
    sidecar.file = wav;
    sidecar.explicitLayout = true;
    sidecar.frameSize = 256;
    // Declares 256 x 4 = 1024 samples where the WAV was written with 256 x 3 = 768. A declaration
    // that does not fit is an error; the load does not fall back to analysing the data.
    sidecar.sourceFrames = 4;
    ASSERT_TRUE(Library::writeMetadata(sidecar));
    Library library;
    juce::String error;
    EXPECT_EQ(library.loadBank("user:Odd.wav", error, true), nullptr);
    EXPECT_EQ(error, "Declared wavetable layout does not match the WAV data.");
    EXPECT_EQ(library.findCachedBank("user:Odd.wav"), nullptr);
}
} // namespace
