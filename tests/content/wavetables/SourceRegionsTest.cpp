// Source regions: previews, START/END as frames, and regions cut into new
// user wavetables without ever replacing a file.
#include "content/factory/CollectionAssetStore.h"
#include "tests/content/wavetables/WavetableTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace
{
using Library = Tembra3WavetableLibrary;
using tembra::test::ScratchLibraryRoot;

// Every file in the user folder, hidden staging files included.
int userFolderFiles(const ScratchLibraryRoot& root)
{
    return root.wavetables().getNumberOfChildFiles(juce::File::findFiles);
}

// Reads the first channel only. When no reader can be made, the result is empty and rate and bits
// stay as they were, so callers start them at 0.
std::vector<float> readMono(const juce::File& wav, double& rate, int& bits)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(wav.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    rate = reader->sampleRate;
    bits = static_cast<int>(reader->bitsPerSample);
    juce::AudioBuffer<float> buffer(1, static_cast<int>(reader->lengthInSamples));
    reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, false);
    return { buffer.getReadPointer(0), buffer.getReadPointer(0) + buffer.getNumSamples() };
}

// A user WAV made of a ramp so that any sample range is recognisable.
juce::File userRamp(const ScratchLibraryRoot& root, const juce::String& name, int length, float offset = 0.0f)
{
    // Values climb from offset by 0.5 / length per sample and stay below offset + 0.5, so one
    // sample value tells its position. Tests write the file before making their Library, so that
    // it gets indexed.
    const auto file = root.wavetables().getChildFile(name);
    EXPECT_TRUE(tembra::test::writeWav(file, length, 1, 24,
                                       [=](int i, int) { return offset + 0.5f * static_cast<float>(i) / static_cast<float>(length); }));
    return file;
}
} // namespace

TEST(SourceRegions, FrameRangeCoversAtLeastOneWholeFrame)
{
    // Ranges are half open, and { 0, 0 } means refused. START rounds down and END rounds up: with
    // 4 frames, 0.3 to 0.31 is 1.2 to 1.24, giving { 1, 2 }. With 64 frames, 0.5000001 lies at
    // 32.0000064, so END becomes 33 and frame 32 is taken whole. Bounds outside 0 to 1 are
    // refused, not clamped.
    struct Case
    {
        int frames;
        double start, end;
        std::pair<int, int> range;
    };
    // Every ordered comparison with NaN is false, so a check such as start >= end alone would let
    // it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { 64, 0.5, 0.5, { 0, 0 } },
        { 64, 0.2, 0.1, { 0, 0 } },
        { 64, 0.999, 1.0, { 63, 64 } },
        { 64, 0.5, 0.5000001, { 32, 33 } },
        { 64, 0.0, 1.0, { 0, 64 } },
        { 4, 0.25, 0.75, { 1, 3 } },
        { 4, 0.3, 0.31, { 1, 2 } },
        { 0, 0.0, 1.0, { 0, 0 } },
        { 64, -0.1, 0.5, { 0, 0 } },
        { 64, 0.5, 1.1, { 0, 0 } },
        { 64, nan, 0.5, { 0, 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Library::regionFrameRange(c.frames, c.start, c.end), c.range)
            << c.frames << " " << c.start << " " << c.end;
}

TEST(SourceRegions, FactoryCoreMiddleFramesBecomeADeclaredTwoFrameTable)
{
    ScratchLibraryRoot root;
    Library library;
    // With four frames, 0.25 to 0.75 is the index range from 1 up to but not including 3. Names
    // count from 1, hence "F2-3". No bank comes back: creating a region writes the file, and
    // loading it is a separate step.
    const auto result = library.createRegion(Library::factoryCoreId, 0.25, 0.75);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.id, "user:Factory Core - Region F2-3.wav");
    EXPECT_EQ(result.message, "Created Factory Core - Region F2-3 (2 frames). Select ASSIGN to use this region.");
    EXPECT_EQ(result.bank, nullptr);

    const auto wav = root.wavetables().getChildFile("Factory Core - Region F2-3.wav");
    double rate = 0.0;
    int bits = 0;
    const auto samples = readMono(wav, rate, bits);
    ASSERT_EQ(samples.size(), 4096u);
    EXPECT_EQ(rate, 48000.0);
    EXPECT_EQ(bits, 32);
    const auto& core = tembra::WavetableBank::factory();
    for (int i = 0; i < 2048; ++i)
    {
        // The two halves must equal frames 1 and 2 of the core bank exactly, so a region is
        // neither rescaled nor rounded on its way through the file.
        ASSERT_EQ(samples[static_cast<std::size_t>(i)], core.table(1, 10)[i]) << i;
        ASSERT_EQ(samples[static_cast<std::size_t>(2048 + i)], core.table(2, 10)[i]) << i;
    }

    Library::Entry declared;
    ASSERT_TRUE(Library::readMetadata(wav, declared));
    EXPECT_TRUE(declared.explicitLayout);
    EXPECT_TRUE(declared.preserveAmplitude);
    EXPECT_EQ(declared.frameSize, 2048);
    EXPECT_EQ(declared.sourceFrames, 2);
    EXPECT_EQ(declared.frames, 2);
    const auto* entry = library.findEntry(result.id);
    ASSERT_NE(entry, nullptr) << "the region is indexed";
    juce::String error;
    const auto bank = library.loadBank(result.id, error, false);
    ASSERT_NE(bank, nullptr) << error;
    EXPECT_EQ(bank->frameCount(), 2);

    // The same region again gets a number; the first file stays as it was.
    juce::MemoryBlock before, after;
    ASSERT_TRUE(wav.loadFileAsData(before));
    // The name ends in a digit, so the number is joined with "_". Without it, "F2-32" would read
    // as another frame range.
    const auto again = library.createRegion(Library::factoryCoreId, 0.25, 0.75);
    ASSERT_TRUE(again.ok) << again.message;
    EXPECT_EQ(again.id, "user:Factory Core - Region F2-3_2.wav");
    ASSERT_TRUE(wav.loadFileAsData(after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(userFolderFiles(root), 4) << "two WAVs and two sidecars, no staging leftovers";
}

TEST(SourceRegions, PreviewOfFactoryCoreAndOfAUserWav)
{
    ScratchLibraryRoot root;
    userRamp(root, "Rise.wav", 1000, 0.1f);
    Library library;

    juce::String error = "stale";
    const auto core = library.readSourcePreview(Library::factoryCoreId, error);
    EXPECT_TRUE(error.isEmpty());
    ASSERT_TRUE(core.valid);
    EXPECT_EQ(core.sampleRate, 48000.0);
    // 4 x 2048 is 8192 samples. Over 256 buckets that is 32 each, so one frame fills 64 buckets.
    EXPECT_EQ(core.lengthInSamples, 4 * 2048);
    EXPECT_EQ(core.numChannels, 1);
    EXPECT_EQ(core.bitsPerSample, 32);
    EXPECT_EQ(core.frames, 4);
    // The first frame (a sine) fills buckets 0 to 63: rising from 0, then through both peaks.
    EXPECT_EQ(core.minimum[0], 0.0f);
    EXPECT_GT(core.maximum[0], 0.0f);
    EXPECT_LT(*std::min_element(core.minimum.begin(), core.minimum.begin() + 64), -0.5f);
    EXPECT_GT(*std::max_element(core.maximum.begin(), core.maximum.begin() + 64), 0.5f);

    // Values only above 0: every bucket's minimum is 0; a user WAV never counts frames.
    const auto rise = library.readSourcePreview("user:Rise.wav", error);
    ASSERT_TRUE(rise.valid);
    EXPECT_EQ(rise.frames, 0);
    EXPECT_EQ(rise.lengthInSamples, 1000);
    EXPECT_EQ(rise.bitsPerSample, 24);
    for (int b = 0; b < Library::SourcePreview::buckets; ++b)
    {
        // A bucket's range is widened to include 0, so samples between 0.1 and 0.6 still give a
        // minimum of 0. With 1000 samples a bucket covers about 3.9 of them, so none is empty. The
        // bound of 0.09 leaves room below the lowest sample, 0.1.
        EXPECT_EQ(rise.minimum[static_cast<std::size_t>(b)], 0.0f) << b;
        EXPECT_GT(rise.maximum[static_cast<std::size_t>(b)], 0.09f) << b;
    }
    EXPECT_GT(rise.maximum[255], rise.maximum[0]);

    const auto none = library.readSourcePreview("user:Missing.wav", error);
    EXPECT_FALSE(none.valid);
    EXPECT_EQ(none.lengthInSamples, 0);
}

TEST(SourceRegions, AUserWavIsCutByPercentagesAndAnalysedAfresh)
{
    ScratchLibraryRoot root;
    const auto sweep = userRamp(root, "Sweep.wav", 16384);
    // Even a declared frame table is cut by percentages when it is a user file.
    Library::Entry declared;
    // 64 frames of 256 samples are exactly the 16384 written, so the declaration fits and the
    // frame count of 0 below cannot come from a mismatch.
    declared.file = sweep;
    declared.frameSize = 256;
    declared.frames = declared.sourceFrames = 64;
    declared.explicitLayout = true;
    ASSERT_TRUE(Library::writeMetadata(declared));
    Library library;
    juce::String error;
    const auto preview = library.readSourcePreview("user:Sweep.wav", error);
    ASSERT_TRUE(preview.valid) << error;
    EXPECT_EQ(preview.frames, 0);

    // 0.125 x 16384 is sample 2048 and 0.5 x 16384 is sample 8192, which leaves 6144 samples. The
    // name holds percentages with two decimals.
    const auto result = library.createRegion("user:Sweep.wav", 0.125, 0.5);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.id, "user:Sweep - Region 12.50-50.00.wav");
    const auto* entry = library.findEntry(result.id);
    ASSERT_NE(entry, nullptr);
    // The source's declared layout is not passed on, as a cut by percentages need not fall on
    // frame borders.
    EXPECT_FALSE(entry->explicitLayout);
    EXPECT_TRUE(entry->analysed);
    EXPECT_EQ(result.message, "Created Sweep - Region 12.50-50.00 (" + juce::String(entry->frames)
                                  + " frames). Select ASSIGN to use this region.");
    double rate = 0.0;
    int bits = 0;
    const auto samples = readMono(entry->file, rate, bits);
    ASSERT_EQ(samples.size(), 6144u);
    // Sample 2048 of the ramp is 0.0625. A start off by one sample would differ by about 0.00003,
    // well beyond the tolerance, while a 24-bit step stays within it.
    EXPECT_NEAR(samples.front(), 0.5f * 2048.0f / 16384.0f, 1e-6f);
    EXPECT_EQ(bits, 24);
    EXPECT_TRUE(Library::metadataFileFor(entry->file).existsAsFile());
}

TEST(SourceRegions, RefusalsWriteNothingAndNeverReplace)
{
    ScratchLibraryRoot root;
    userRamp(root, "Short.wav", 100);
    Library library;
    // Present in the index without a file of its own. Being a User entry is not enough: one with
    // an instrument source is refused as a region source, as the second case shows.
    Library::Entry instrument;
    instrument.id = "user:Keys.tembra3inst";
    instrument.kind = Library::User;
    instrument.instrumentSource = juce::File("/nowhere/Keys.sfz");
    ASSERT_TRUE(library.addBank(instrument, Library::factoryBank()));

    // A sidecar left under the region's name belongs to somebody: kept, nothing written.
    const auto orphan = root.wavetables().getChildFile("Short - Region 0.00-50.00.tembra3wt");
    ASSERT_TRUE(orphan.replaceWithText("kept"));
    const int files = userFolderFiles(root);

    struct Case
    {
        juce::String id;
        double start, end;
        juce::String message;
    };
    // Of 100 samples, 0.2 to 0.51 leaves 31, one short of 32. The last row's 50 samples are
    // enough, so it is the leftover sidecar that stops it.
    const Case cases[] = {
        { "user:Nothing.wav", 0.0, 1.0, "Select a wavetable to create a region." },
        { instrument.id, 0.0, 1.0, "Select a wavetable to create a region." },
        { "user:Short.wav", 0.5, 0.5, "Region START must be before END, within 0-100%." },
        { "user:Short.wav", -0.1, 0.5, "Region START must be before END, within 0-100%." },
        { "user:Short.wav", 0.0, std::numeric_limits<double>::infinity(), "Region START must be before END, within 0-100%." },
        { "user:Short.wav", 0.2, 0.51, "Select at least 32 source samples for the region." },
        { "user:Short.wav", 0.0, 0.5, "A region needs a new file; existing wavetable settings are never replaced." },
    };
    for (const auto& c : cases)
    {
        const auto result = library.createRegion(c.id, c.start, c.end);
        EXPECT_FALSE(result.ok) << c.id;
        EXPECT_EQ(result.message, c.message) << c.id << " " << c.start << " " << c.end;
        EXPECT_EQ(userFolderFiles(root), files) << c.message;
    }
    EXPECT_EQ(orphan.loadFileAsString(), "kept");
    juce::String error;
    // A null result comes with an empty error here, so a caller must test the pointer; the error
    // text alone would not show the refusal.
    EXPECT_EQ(library.openRegionSource(*library.findEntry(instrument.id), error), nullptr);
    EXPECT_TRUE(error.isEmpty());

    // A source that is no WAV names the reason.
    ASSERT_TRUE(root.wavetables().getChildFile("Fake.wav").replaceWithText("not audio"));
    // The file was added after indexing. Without the refresh its id would be unknown and give the
    // "Select a wavetable" message instead.
    library.refresh();
    const auto fake = library.createRegion("user:Fake.wav", 0.0, 1.0);
    EXPECT_EQ(fake.message, "Choose a valid mono or stereo WAV within the import length limit.");
}

TEST(SourceRegions, CollectionSourcesComeFromTheVerifiedStore)
{
    ScratchLibraryRoot root;
    Library library;
    juce::String error;
    const auto store = tembra::factoryCollection::sharedAssetStore(error);
    ASSERT_NE(store, nullptr) << error;
    const Library::Entry* table = nullptr;
    // Takes the first collection table that is not sampled audio and has two or more frames, so
    // the test is tied to no particular asset.
    for (const auto& e : library.entries)
        if (e.id.startsWith("factory:collection:v1:") && !e.sampledAudio && e.sourceFrames >= 2)
        {
            table = &e;
            break;
        }
    ASSERT_NE(table, nullptr);
    // A copy, because createRegion rebuilds the index and table points into its entries.
    const Library::Entry source = *table;

    juce::MemoryBlock wav, sidecar;
    ASSERT_TRUE(store->copyEncoded(source.id, wav, sidecar, error)) << error;
    const auto preview = library.readSourcePreview(source.id, error);
    ASSERT_TRUE(preview.valid) << error;
    EXPECT_EQ(preview.frames, source.sourceFrames);
    EXPECT_EQ(preview.lengthInSamples, static_cast<std::int64_t>(source.frameSize) * source.sourceFrames);

    const auto result = library.createRegion(source.id, 0.0, 1.0);
    ASSERT_TRUE(result.ok) << result.message;
    // The full range covers frames 1 to sourceFrames, so the frame size and count below must come
    // out as the source's own.
    EXPECT_EQ(result.id, "user:" + source.name + " - Region F1-" + juce::String(source.sourceFrames) + ".wav");
    const auto* region = library.findEntry(result.id);
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(region->explicitLayout);
    EXPECT_EQ(region->frames, source.frames);
    EXPECT_EQ(region->frameSize, source.frameSize);
}
