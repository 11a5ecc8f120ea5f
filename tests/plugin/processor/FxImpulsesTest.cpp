// Convolution impulses through the real processor: the user library (one
// file per content, named by its digest), refused files, labels, length and
// design readouts, rebuilds at a new sample rate, one response object per
// slot, the hand-over into each block's record and the retired list that
// keeps the audio thread from freeing a response.
#include "plugin/fxmodel/Tembra3FxImpulses.h"
#include "plugin/processor/PluginProcessor.h"
#include "engine/synth/SynthEngine.h"
#include "tests/content/formats/WavFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// The text expected when a file can be opened but its layout or length falls outside what a slot
// accepts. Damaged files get a different message, and both are compared by exact equality, so a
// change of wording in the processor has to be matched here.
const juce::String refusal = "Choose a mono or stereo WAV, FLAC or AIFF impulse up to 12 seconds.";

// Gives each test its own processor and its own scratch folder, which an environment variable
// names as the user data root. A test writes a source file, imports or selects it into slot 0 or
// 1, then reads back the id, the label, the published response or the library folder. The
// processor is a member, so it is constructed before the constructor body sets the variable; the
// tests depend on the library folder being looked up later, when an import runs.
struct FxImpulses : ::testing::Test
{
    FxImpulses()
    {
        // A name of its own: tests run in parallel processes, and a shared
        // "nonexistent" name let one test's clean-up delete another's folder.
        root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getNonexistentChildFile("tembra-ir-" + juce::Uuid().toString(), "");
        root.createDirectory();
        // The old value is copied into a string before setenv, because the pointer from getenv may
        // stop being valid once the environment changes. An empty previousRoot later tells the
        // destructor to unset the variable.
        if (const char* old = std::getenv("TEMBRA3_USER_DATA_ROOT"))
            previousRoot = old;
        ::setenv("TEMBRA3_USER_DATA_ROOT", root.getFullPathName().toRawUTF8(), 1);
        // Calls count slots from 0 while parameter names count from 1, so s = 0 sets
        // fxSlot1TypeCode. Code 33 makes both slots convolution slots; without it imports and
        // selections would be turned down because of the slot's type.
        for (int s : { 0, 1 })
            p.setParameterActualValueOnMessageThread("fxSlot" + juce::String(s + 1) + "TypeCode", 33.0f);
    }
    ~FxImpulses() override
    {
        // Back to the run's scratch folder: later processors must not write to the user's own.
        if (previousRoot.empty())
            ::unsetenv("TEMBRA3_USER_DATA_ROOT");
        else
            ::setenv("TEMBRA3_USER_DATA_ROOT", previousRoot.c_str(), 1);
        root.deleteRecursively();
    }
    std::string previousRoot;

    // Sources go to a sibling folder named "sources", so a count of the files in here sees just
    // what an import has written.
    juce::File library() const { return root.getChildFile("Impulses"); }
    // A ValueTree is a handle to shared data, so setting a property on the returned value edits
    // the processor's own state. The tests pass nullptr as undo manager to keep such edits out of
    // the undo history.
    juce::ValueTree node() { return p.getParameterState().state.getChildWithName("FxRackState"); }

    // Writes noise that fades from full level to about e^-8, or 0.0003, over the file. The random
    // seed is fixed, so equal layouts and lengths give equal samples. The frame count is cut to a
    // whole number: 0.5 seconds at 48000 Hz gives 24000 frames.
    juce::File writeWav(const juce::String& name, int channels, double rate, double seconds)
    {
        auto file = root.getChildFile("sources").getChildFile(name);
        file.getParentDirectory().createDirectory();
        // FileOutputStream opens an existing file at its end, so a leftover of the same name would
        // have the new WAV appended to it.
        file.deleteFile();
        const int n = (int) (rate * seconds);
        juce::AudioBuffer<float> buffer(channels, n);
        juce::Random random(7);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample(c, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp(-8.0f * (float) i / (float) n));
        juce::WavAudioFormat wav;
        // The writer takes over the stream it is given. Its destructor completes the file on
        // return, before the caller can open it.
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), rate, (unsigned) channels, 24, {}, 0));
        EXPECT_NE(writer, nullptr);
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer(buffer, 0, n);
        return file;
    }

    // Lists files directly in the library folder, without descending into others. A folder that
    // does not exist gives an empty list, so a count of zero also holds before the first import.
    juce::Array<juce::File> libraryFiles(const juce::String& pattern = "*") const
    {
        return library().findChildFiles(juce::File::findFiles, false, pattern);
    }

    juce::File root;
    Tembra3AudioProcessor p;
};
} // namespace

TEST_F(FxImpulses, ImportWritesOneLibraryFileThatASecondSlotReuses)
{
    const auto source = writeWav("Hall Take.wav", 2, 48000.0, 0.5);
    juce::String error;
    ASSERT_TRUE(p.importFxImpulse(0, source, error)) << error;
    const auto files = libraryFiles();
    ASSERT_EQ(files.size(), 1);
    const auto id = p.getFxImpulseId(0);
    EXPECT_EQ(files[0].getFileName(), id);
    juce::FileInputStream in(source);
    // The id is the lower-case SHA-256 of the whole source file, a hyphen and the file's name.
    // Equal content under an equal name therefore leads to the same library file, which is what
    // the second import relies on.
    EXPECT_EQ(id, juce::SHA256(in).toHexString().toLowerCase() + "-Hall Take.wav");
    EXPECT_TRUE(validUserImpulseId(id));
    EXPECT_EQ(p.getUndoManager().getUndoDescription(), "Import impulse response");

    ASSERT_TRUE(p.importFxImpulse(1, source, error)) << error;
    EXPECT_EQ(libraryFiles().size(), 1);
    EXPECT_EQ(p.getFxImpulseId(1), id);
    // Comparing with a one-element array shows that the id is listed once although two slots use
    // it.
    EXPECT_EQ(p.getUserFxImpulseIds(), juce::StringArray(id));
    EXPECT_EQ(p.getFxImpulseLabel(0), "Hall Take.wav");
    // Two slots playing one impulse never share a response object.
    ASSERT_NE(p.getFxImpulses().publishedImpulse(0), nullptr);
    EXPECT_NE(p.getFxImpulses().publishedImpulse(0), p.getFxImpulses().publishedImpulse(1));
    EXPECT_EQ(libraryFiles("*.tmp").size(), 0);
}

// Each row breaks one limit and keeps the rest ordinary: 13 seconds against 12, three channels
// against two, then a sample rate that is too low and one that is too high. The long file uses
// 8000 Hz, which keeps it to 104000 frames.
TEST_F(FxImpulses, FilesOutsideTheLimitsAreRefused)
{
    const struct
    {
        const char* name;
        int channels;
        double rate, seconds;
    } cases[] = { { "long.wav", 1, 8000.0, 13.0 },
                  { "three.wav", 3, 48000.0, 0.2 },
                  { "low.wav", 1, 4000.0, 0.5 },
                  { "high.wav", 2, 200000.0, 0.1 } };
    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_FALSE(p.importFxImpulse(0, writeWav(c.name, c.channels, c.rate, c.seconds), error)) << c.name;
        EXPECT_EQ(error, refusal) << c.name;
    }
    // A refusal must leave no trace: nothing in the library and no id in the slot.
    EXPECT_EQ(libraryFiles().size(), 0);
    EXPECT_TRUE(p.getFxImpulseId(0).isEmpty());

    juce::String error;
    // Slot index 2 now holds another effect type. The file and the factory id used with it are
    // both good, so the messages can come only from the slot's type. The last check turns this
    // round, with a good slot and an unknown id.
    p.setParameterActualValueOnMessageThread("fxSlot3TypeCode", 15.0f);
    EXPECT_FALSE(p.importFxImpulse(2, writeWav("ok.wav", 1, 48000.0, 0.1), error));
    EXPECT_EQ(error, "Select a convolution slot and a WAV, FLAC or AIFF file (up to 32 MiB).");
    EXPECT_FALSE(p.selectFxImpulse(2, "factory:ir:v1:live-room", error));
    EXPECT_EQ(error, "Select a Convolution Reverb slot.");
    EXPECT_FALSE(p.selectFxImpulse(0, "factory:ir:v1:nowhere", error));
    EXPECT_EQ(error, "Choose an impulse response from the library.");
}

// Files whose header claims more than they hold, or a layout the decoder
// cannot convert: refused, never read as a zero-padded response.
TEST_F(FxImpulses, LyingHeadersAreRefused)
{
    // Keeps the first bytes of a good file under a new name. The header comes along unchanged, so
    // it still announces the full amount of audio.
    const auto cut = [this](const juce::File& whole, const juce::String& name, juce::int64 keep) {
        juce::MemoryBlock bytes;
        EXPECT_TRUE(whole.loadFileAsData(bytes));
        bytes.setSize((size_t) keep);
        const auto file = root.getChildFile("sources").getChildFile(name);
        EXPECT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
        return file;
    };
    const auto write = [this](const juce::String& name, const juce::MemoryBlock& bytes) {
        const auto file = root.getChildFile("sources").getChildFile(name);
        EXPECT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
        return file;
    };
    // This call has to come first because writeWav also creates the "sources" folder, which the
    // two other writers below need. The file holds 24000 frames of 6 bytes, 144000 bytes of audio,
    // so a cut at 40000 bytes lands well inside the samples.
    const auto wav = writeWav("whole.wav", 2, 48000.0, 0.5);
    // Takes the format by rvalue reference so that a temporary can be passed, and writes half a
    // second of 16-bit mono through it.
    const auto writeMono = [this](const juce::String& name, juce::AudioFormat&& format) {
        const auto file = root.getChildFile("sources").getChildFile(name);
        juce::AudioBuffer<float> buffer(1, 24000);
        juce::Random random(3);
        for (int i = 0; i < 24000; ++i)
            buffer.setSample(0, i, (random.nextFloat() - 0.5f) * std::exp(-8.0f * (float) i / 24000.0f));
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format.createWriterFor(new juce::FileOutputStream(file), 48000.0, 1, 16, {}, 0));
        EXPECT_NE(writer, nullptr);
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer(buffer, 0, 24000);
        return file;
    };
    const auto aiff = writeMono("whole.aiff", juce::AiffAudioFormat());
    const auto flac = writeMono("whole.flac", juce::FlacAudioFormat());
    const juce::String unreadable = "Could not read the impulse response.";
    // Shortened files must report that they cannot be read, while the last two rows must report
    // the accepted formats. The small cuts matter most: two bytes are less than one 6-byte frame
    // of the WAV, and one byte is half a sample of the AIFF, so a loss below one frame has to be
    // noticed too.
    const struct
    {
        juce::File file;
        juce::String message;
    } cases[] = {
        { cut(wav, "cut.wav", 40000), unreadable },
        { cut(wav, "two-bytes-short.wav", wav.getSize() - 2), unreadable },
        { cut(aiff, "cut.aiff", aiff.getSize() / 2), unreadable },
        { cut(aiff, "one-byte-short.aiff", aiff.getSize() - 1), unreadable },
        { cut(flac, "cut.flac", flac.getSize() / 2), unreadable },
        { cut(flac, "two-bytes-short.flac", flac.getSize() - 2), unreadable },
        { write("liar.wav", tembra::test::liarWav()), refusal },
        { write("12-bit.wav", tembra::test::wavBytes({ 1, 12, 1, 48000, 300 }, 300)), refusal },
    };
    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_FALSE(p.importFxImpulse(0, c.file, error)) << c.file.getFileName();
        EXPECT_EQ(error, c.message) << c.file.getFileName();
    }
    EXPECT_EQ(libraryFiles().size(), 0);

    // The uncut originals are accepted, which shows that the cuts caused the refusals above and
    // not the way the sources were written. The FLAC replaces the AIFF in slot 1.
    juce::String error;
    EXPECT_TRUE(p.importFxImpulse(0, wav, error)) << error;
    EXPECT_TRUE(p.importFxImpulse(1, aiff, error)) << error;
    EXPECT_TRUE(p.importFxImpulse(1, flac, error)) << error;
}

TEST_F(FxImpulses, LabelsShowTheLengthAndAMissingResponse)
{
    EXPECT_EQ(p.getFxImpulseLabel(0), "Choose an impulse response");
    juce::String error;
    ASSERT_TRUE(p.selectFxImpulse(0, "factory:ir:v1:live-room", error)) << error;
    EXPECT_EQ(p.getUndoManager().getUndoDescription(), "Select impulse response");
    // A stored scale of 0.5 shows as 50.0 percent. The edit bypasses the processor's own setters,
    // so restoreFxImpulses is called before the label is read.
    node().setProperty("impulseScale1", 0.5, nullptr);
    p.restoreFxImpulses(node());
    EXPECT_EQ(p.getFxImpulseLabel(0), "Live Room  /  50.0% length");

    // Sixty-four hex digits, a hyphen and a name form a valid id, but no library file has it. The
    // label then falls back on the name that follows the digest.
    const juce::String missing = juce::String::repeatedString("ab", 32) + "-Gone.wav";
    node().setProperty("impulseId2", missing, nullptr);
    p.restoreFxImpulses(node());
    EXPECT_EQ(p.getFxImpulseLabel(1), "Missing IR: Gone.wav");

    // Selecting what the slot already plays changes nothing.
    p.getUndoManager().clearUndoHistory();
    EXPECT_TRUE(p.selectFxImpulse(0, "factory:ir:v1:live-room", error));
    EXPECT_FALSE(p.getUndoManager().canUndo());
    // Another impulse starts at full length.
    ASSERT_TRUE(p.selectFxImpulse(0, "factory:ir:v1:dark-plate", error));
    // Full length is stored as the absence of the property, not as 1.0, and the label then shows
    // the name alone.
    EXPECT_FALSE(node().hasProperty("impulseScale1"));
    EXPECT_EQ(p.getFxImpulseLabel(0), "Dark Plate");
}

TEST_F(FxImpulses, TheDesignDecidesHowTheStoredScaleActs)
{
    juce::String error;
    ASSERT_TRUE(p.selectFxImpulse(0, "factory:ir:v1:close-booth", error));
    node().setProperty("impulseScale1", 3.0, nullptr);
    // With the design switched off, the stored 3.0 reads as 100 percent. Smaller scales read as
    // plain factors, as the last test of this fixture checks.
    EXPECT_NEAR(p.getFxImpulseDesign(0).lengthPercent, 100.0, 1.0e-9);
    // The final 1 in these names is the slot number, appended to "impulseDesignV91". With the
    // design on, the same stored 3.0 reads as 481.5 percent and not 300, so the scale is no longer
    // a plain factor.
    node().setProperty("impulseDesignV911", true, nullptr);
    EXPECT_NEAR(p.getFxImpulseDesign(0).lengthPercent, 481.5, 0.1);

    Tembra3AudioProcessor::ImpulseDesign design;
    design.enabled = true;
    design.lengthPercent = 1000.0;
    design.decaySeconds = 99.0;
    p.setFxImpulseDesign(0, design);
    EXPECT_EQ(p.getUndoManager().getUndoDescription(), "Edit impulse design");
    // Storing goes through the reverse mapping, by which 1000 percent becomes 5.0. The decay of 99
    // seconds is held to 32 before it is stored.
    EXPECT_NEAR((double) node()["impulseScale1"], 5.0, 1.0e-9);
    EXPECT_EQ((double) node()["impulseDecayV911"], 32.0);
    EXPECT_NE(p.getFxImpulses().publishedImpulse(0), nullptr);

    p.setFxImpulsePeakScaling(0, true);
    EXPECT_EQ(p.getUndoManager().getUndoDescription(), "Change impulse scaling");
    EXPECT_TRUE(p.getFxImpulsePeakScaling(0));
}

TEST_F(FxImpulses, ANewSampleRateRebuildsEveryImpulse)
{
    p.prepareToPlay(44100.0, 256);
    juce::String error;
    ASSERT_TRUE(p.selectFxImpulse(0, "factory:ir:v1:close-booth", error));
    ASSERT_TRUE(p.selectFxImpulse(1, "factory:ir:v1:close-booth", error));
    // Keeping this pointer holds the 44100 Hz response alive, so the response built later cannot
    // be given the same address. That makes the inequality at the end meaningful.
    const auto at44 = p.getFxImpulses().publishedImpulse(0);
    juce::MemoryBlock chunk;
    p.getStateInformation(chunk);
    p.releaseResources();

    Tembra3AudioProcessor restored;
    // The second processor is prepared before it receives the state, so it has to build the saved
    // selections for 48000 Hz although they were saved at 44100.
    restored.prepareToPlay(48000.0, 256);
    restored.setStateInformation(chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ(restored.getFxImpulses().getSampleRate(), 48000.0);
    for (int s : { 0, 1 })
    {
        EXPECT_EQ(restored.getFxImpulseId(s), "factory:ir:v1:close-booth");
        EXPECT_NE(restored.getFxImpulses().publishedImpulse(s), nullptr) << s;
    }
    EXPECT_NE(restored.getFxImpulses().publishedImpulse(0), restored.getFxImpulses().publishedImpulse(1));
    restored.releaseResources();

    p.prepareToPlay(48000.0, 256);
    // Preparing the first processor again at a new rate must replace the response without a new
    // selection.
    EXPECT_NE(p.getFxImpulses().publishedImpulse(0), at44);
    p.releaseResources();
}

TEST_F(FxImpulses, BlocksCarryThePublishedImpulseAndNeverFreeOne)
{
    p.prepareToPlay(48000.0, 128);
    juce::String error;
    ASSERT_TRUE(p.selectFxImpulse(0, "factory:ir:v1:bright-plate", error));
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    const auto first = p.getFxImpulses().publishedImpulse(0);
    EXPECT_EQ(p.getSnapshot().fx.slots[0].impulse, first);

    // A weak pointer observes the first response without adding an owner. After the next selection
    // and block, the record points to the second response while the first has moved to the retired
    // list.
    std::weak_ptr<tembra::ImpulseReverb> watched = first;
    ASSERT_TRUE(p.selectFxImpulse(0, "factory:ir:v1:concert-hall", error));
    EXPECT_GE(p.getFxImpulses().retiredCount(), 1u);
    p.processBlock(buffer, midi);
    const auto second = p.getFxImpulses().publishedImpulse(0);
    EXPECT_EQ(p.getSnapshot().fx.slots[0].impulse, second);
    EXPECT_NE(second, first);
    // The block dropped its references; the retired list still owns the old one.
    EXPECT_FALSE(watched.expired());

    p.getEngine().releaseRetiredImpulses();
    p.getFxImpulses().releaseUnusedRetired();
    p.releaseResources();
    EXPECT_FALSE(watched.expired()); // held by the test's own pointer
}

TEST_F(FxImpulses, UndoBringsTheEarlierImpulseBack)
{
    juce::String error;
    ASSERT_TRUE(p.selectFxImpulse(0, "factory:ir:v1:stone-chamber", error));
    // Puts the two selections into separate undo steps, so that one undo takes back only the
    // second.
    p.getUndoManager().beginNewTransaction();
    ASSERT_TRUE(p.selectFxImpulse(0, "factory:ir:v1:reverse-bloom", error));
    p.getUndoManager().undo();
    p.refreshSoundCachesAfterHistoryChange();
    EXPECT_EQ(p.getFxImpulseId(0), "factory:ir:v1:stone-chamber");
    EXPECT_EQ(p.getFxImpulseLabel(0), "Stone Chamber");
}

TEST(FxImpulseIds, LongNamesKeepA120CharacterStemWithin255Bytes)
{
    const auto digest = juce::String::repeatedString("0f", 32);
    // The length adds up as 64 digest characters, a hyphen, 120 characters of the 300-character
    // name and ".wav", 189 in all. The extension is also turned to lower case.
    const auto longAscii = userImpulseIdFor(digest, juce::String::repeatedString("r", 300), ".WAV");
    EXPECT_EQ(longAscii.length(), 64 + 1 + 120 + 4);
    EXPECT_TRUE(longAscii.endsWith(".wav"));
    EXPECT_TRUE(validUserImpulseId(longAscii)); // longer than the framework's 128-character legal name

    // The euro sign takes three bytes in UTF-8, so 120 of them would need 360 bytes. With 65 bytes
    // for digest and hyphen and 5 for ".flac", 185 remain, which is room for at most 61 signs.
    const auto wide = userImpulseIdFor(digest, juce::String::repeatedString(juce::String::fromUTF8("\xe2\x82\xac"), 300), ".flac");
    EXPECT_LE((int) wide.getNumBytesAsUTF8(), 255);
    EXPECT_TRUE(validUserImpulseId(wide));

    // Characters that are not allowed in file names are dropped, not replaced.
    EXPECT_EQ(userImpulseIdFor(digest, "a:b?c", ".aif"), digest + "-abc.aif");

    // Upper case is accepted in the extension but not in the digest. An id doubles as a file name
    // inside the library folder, so one that contains a path is refused, as are a shortened digest
    // and a string with no hyphen or extension.
    EXPECT_TRUE(validUserImpulseId(digest + "-Room.WAV"));
    EXPECT_FALSE(validUserImpulseId(digest + "-Room.mp3"));
    EXPECT_FALSE(validUserImpulseId(digest.substring(0, 60) + "-Room"));
    EXPECT_FALSE(validUserImpulseId(digest.toUpperCase() + "-Room.wav"));
    EXPECT_FALSE(validUserImpulseId(digest + "-../x.wav"));
    EXPECT_FALSE(validUserImpulseId(juce::String::repeatedString("a", 65)));
}

TEST_F(FxImpulses, ALongFileNameImportsWithA120CharacterStem)
{
    const auto name = juce::String::repeatedString("x", 200) + ".wav";
    juce::String error;
    ASSERT_TRUE(p.importFxImpulse(0, writeWav(name, 1, 48000.0, 0.1), error)) << error;
    const auto id = p.getFxImpulseId(0);
    // Position 65 is the first character after the 64 digits and the hyphen. The 200-character
    // name is cut to 120 before its extension is put back.
    EXPECT_EQ(id.substring(65), juce::String::repeatedString("x", 120) + ".wav");
    EXPECT_TRUE(library().getChildFile(id).existsAsFile());
}

// The slots' property names are made once for the process: every slot reads
// its own, in a processor that outlives another that used them.
TEST_F(FxImpulses, EverySlotReadsItsDesignUnderItsOwnNames)
{
    {
        Tembra3AudioProcessor other;
        (void) other.getFxImpulseDesign(15);
    }
    auto n = node();
    // The patterns repeat at different lengths, so a slot that read its neighbour's names would
    // show up. Slot index 5, for example, has the design on, minimum phase off, a decay of 1.5, a
    // scale of 0.35 and peak scaling on.
    for (int slot = 0; slot < Tembra3FxImpulses::slotCount; ++slot)
    {
        const juce::String k(slot + 1);
        n.setProperty("impulseDesignV91" + k, slot % 2 == 1, nullptr);
        n.setProperty("impulseMinimumV91" + k, slot % 3 == 0, nullptr);
        n.setProperty("impulseDecayV91" + k, 0.25 * (slot + 1), nullptr);
        n.setProperty("impulseScale" + k, 0.1 + 0.05 * slot, nullptr);
        n.setProperty("impulsePeakV88" + k, slot % 4 == 1, nullptr);
    }
    for (int slot = 0; slot < Tembra3FxImpulses::slotCount; ++slot)
    {
        SCOPED_TRACE(slot + 1);
        const auto d = p.getFxImpulseDesign(slot);
        EXPECT_EQ(d.enabled, slot % 2 == 1);
        EXPECT_EQ(d.minimumPhase, slot % 3 == 0);
        EXPECT_EQ(d.decaySeconds, 0.25 * (slot + 1));
        // The length is compared only while the design is off, because only then is the percentage
        // simply 100 times the stored scale.
        if (!d.enabled)
        {
            EXPECT_NEAR(d.lengthPercent, 100.0 * (0.1 + 0.05 * slot), 1.0e-9);
        }
        EXPECT_EQ(p.getFxImpulsePeakScaling(slot), slot % 4 == 1);
    }
}
