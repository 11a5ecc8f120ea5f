// A named pipe where a reader looks for files (a preset, a sidecar, a state
// file) is left out at once: the processor is built, the rest of each folder
// loads, and every reader of a chosen file refuses a pipe without waiting.
#include "content/formats/CheckedAudioReader.h"
#include "content/formats/SfzReader.h"
#include "content/melodies/MelodyFile.h"
#include "content/melodies/MidiMelodyReader.h"
#include "content/presets/PortablePack.h"
#include "plugin/fxmodel/Tembra3FxPresetFile.h"
#include "plugin/processor/PluginProcessor.h"
#include "content/presets/Tembra3PresetManager.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "plugin/fxmodel/Tembra3FxImpulses.h"
#include "plugin/state/Tembra3MidiXYSettings.h"
#include "services/platform/UserDataFolder.h"
#include "tests/support/FifoTrap.h"
#include "ui/vector/Tembra3VectorMotionExchange.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// Fills the file with four sine cycles of 2048 samples each, mono and 16 bit at 48 kHz. A failed
// ASSERT in this void helper leaves only the helper, so the calling test is marked failed but runs
// on.
void writeSineWav(const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    // The writer owns the raw stream and completes the WAV header when it is destroyed at the end
    // of this function, so the file is whole before a processor scans it.
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(new juce::FileOutputStream(file), 48000.0, 1, 16, {}, 0));
    ASSERT_NE(writer, nullptr);
    juce::AudioBuffer<float> buffer(1, 2048 * 4);
    // The phase restarts every 2048 samples: sample 512 is the peak of 0.5 and sample 2048 is 0
    // again.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample(0, i, 0.5f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * (i % 2048) / 2048.0));
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples()));
}

bool hasPresetNamed(const Tembra3PresetManager& presets, const juce::String& name)
{
    return std::any_of(presets.entries.begin(), presets.entries.end(), [&](const auto& e) { return e.name == name; });
}
} // namespace

TEST(NamedPipeFolders, ProcessorSkipsPipesInEveryScannedFolder)
{
    const auto root = tembra::platform::userDataFolder();
    {
        // This processor is gone before the pipes are planted and the second one is built, so
        // "Kept" can reach the second only through the file on disk.
        Tembra3AudioProcessor first;
        ASSERT_TRUE(first.getPresetManager().saveUserPreset("Kept", "Lead", "Tests", ""));
    }
    ASSERT_TRUE(root.getChildFile("Presets/User/Kept.tembra3preset").existsAsFile());
    writeSineWav(root.getChildFile("Wavetables/a.wav"));
    writeSineWav(root.getChildFile("Wavetables/c.wav"));

    tembra::test::FifoTrap trap;
    // The paths cover three preset levels and the single files read at start-up. One pipe takes
    // the place of the sidecar beside the regular a.wav, another takes the place of a wavetable
    // itself, and c.wav has no pipe near its name, as a control.
    for (const char* path : { "Presets/User/pipe.tembra3preset", "Presets/User/Bank/pipe.tembra3preset",
                              "Presets/pipe.tembra3preset", "Presets/BrowserState.xml", "Wavetables/a.tembra3wt",
                              "Wavetables/b.wav", "Instruments/Groups.xml", "Instruments/pipe.tembra3inst",
                              "Impulses/0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef-pipe.wav",
                              "MidiXY.xml", "Diagnostics/old.running" })
        trap.plant(root.getChildFile(path));
    ASSERT_TRUE(root.getChildFile("Diagnostics/old.log").replaceWithText("an old session\n"));

    // Declared outside the lambda so that the processor outlives the timed call. The ASSERT
    // matters because the lines below dereference it.
    std::unique_ptr<Tembra3AudioProcessor> processor;
    ASSERT_TRUE(trap.finishesWithin("the processor's constructor", [&] { processor = std::make_unique<Tembra3AudioProcessor>(); }));

    auto& presets = processor->getPresetManager();
    EXPECT_TRUE(hasPresetNamed(presets, "Kept")) << "the regular preset beside the pipes still loads";
    // The file name is compared, not the preset's display name, so an entry made from any of the
    // three preset pipes is caught whatever name it was given.
    for (const auto& entry : presets.entries)
        EXPECT_NE(entry.file.getFileNameWithoutExtension(), "pipe");

    const auto& library = processor->getWavetableLibrary();
    EXPECT_NE(library.findEntry("user:a.wav"), nullptr) << "a wavetable whose sidecar is a pipe is still listed";
    EXPECT_NE(library.findEntry("user:c.wav"), nullptr);
    EXPECT_EQ(library.findEntry("user:b.wav"), nullptr) << "a pipe named .wav is no wavetable";
    EXPECT_TRUE(processor->getFxImpulses().getUserFxImpulseIds().isEmpty());

    // The pipes are still in place, so a later refresh or save has to get past them just as the
    // constructor did.
    trap.finishesWithin("a second scan", [&] {
        processor->getWavetableLibrary().refresh();
        EXPECT_TRUE(presets.saveUserPreset("Second", "Lead", "Tests", ""));
    });
    EXPECT_TRUE(hasPresetNamed(presets, "Second"));
}

TEST(NamedPipeFolders, ReadersOfChosenFilesRefuseAPipe)
{
    const auto folder = tembra::platform::userDataFolder().getChildFile("Chosen");
    tembra::test::FifoTrap trap;
    // plant() hands back the file it was given a path for, so each reader below receives exactly
    // the planted pipe.
    const auto melody = trap.plant(folder.getChildFile("pipe.tb3melody"));
    const auto midi = trap.plant(folder.getChildFile("pipe.mid"));
    const auto fx = trap.plant(folder.getChildFile("pipe.tbfx"));
    const auto xy = trap.plant(folder.getChildFile("pipe.xml"));
    const auto motion = trap.plant(folder.getChildFile("pipe.tembra3motion"));
    const auto pack = trap.plant(folder.getChildFile("pipe.tembra3pack"));
    const auto sfz = trap.plant(folder.getChildFile("pipe.sfz"));
    const auto wav = trap.plant(folder.getChildFile("pipe.wav"));

    Tembra3AudioProcessor processor;
    trap.finishesWithin("the readers", [&] {
        // Refusal looks different for each reader: an error text, an empty list, an empty
        // optional, an invalid tree, false with a message, a verdict or an exception. A new reader
        // needs the check that fits its own way of failing.
        EXPECT_TRUE(tembra::melody::readMelodyFile(melody).error.isNotEmpty());
        // The folder holds one file with the melody extension, the pipe, so an empty list shows
        // that listing leaves it out too.
        EXPECT_TRUE(tembra::melody::listMelodyFiles(folder).isEmpty());
        EXPECT_FALSE(tembra::melody::readMidiFile(midi).has_value());
        EXPECT_FALSE(tembra::fxpresetfile::read(fx, false).isValid());
        EXPECT_FALSE(tembra::midixy::readSettingsFile(xy).isValid());
        juce::String error;
        EXPECT_FALSE(Tembra3VectorMotionExchange::load(motion, processor, error));
        EXPECT_TRUE(error.isNotEmpty());
        EXPECT_ANY_THROW(tembra::portable::readBundle(pack));
        EXPECT_ANY_THROW(tembra::sfz::readRegions(sfz));
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        EXPECT_EQ(tembra::audiofile::open(formats, wav, 2).verdict, tembra::audiofile::Verdict::unreadable);
        const auto imported = processor.getWavetableLibrary().importWav(wav);
        EXPECT_FALSE(imported.ok);
        // The exact wording is compared, so a change to the message in the wavetable library has
        // to be made here as well.
        EXPECT_EQ(imported.message, "The path is not a regular file.");
        // `error` still holds the text from the motion reader, so only the return value says
        // anything about this import.
        EXPECT_FALSE(processor.getFxImpulses().importFxImpulse(0, wav, error));
    });
}
