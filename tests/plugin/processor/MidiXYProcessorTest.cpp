// The MIDI XY controller inside the real processor: which parameters it
// drives, auto depth, guarded edits, the block that plays pending values
// before the message thread writes them, the host state, the per-user
// "MidiXY.xml" file, the learn hand-over and the other learns it cancels.
#include "plugin/processor/PluginProcessor.h"
#include "engine/records/SynthParameters.h"
#include "plugin/state/Tembra3MidiXYSettings.h"
#include "services/platform/UserDataFolder.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Config = tembra::MidiXYController::Config;
using Slots = Tembra3MidiXYValueSlots;

// Both axes are plain 7-bit controllers, CC 1 for X and CC 2 for Y, with channel and range left at
// their defaults.
Config ccConfig(bool autoDepth = true)
{
    Config c;
    c.enabled = true;
    c.autoDepth = autoDepth;
    c.x.source = 1;
    c.x.controller = 1;
    c.y.source = 1;
    c.y.controller = 2;
    return c;
}

juce::File settingsFile()
{
    return tembra::midixy::settingsFile();
}

// The whole suite shares one processor, so settings, pending values and learns left by a test are
// still there for the next. SetUp() resets the configuration, the scene parameters and the file; a
// test that changes anything else must undo it itself.
struct MidiXYProcessor : ::testing::Test
{
    static void SetUpTestSuite() { shared = std::make_unique<Tembra3AudioProcessor>(); }
    // Destroys the processor when the suite ends, and not later among the program's other statics.
    static void TearDownTestSuite() { shared.reset(); }

    void SetUp() override
    {
        // The file goes first, since a processor built inside a test reads it on construction.
        settingsFile().deleteFile();
        // Passing false applies the configuration without writing the user file.
        p().configureMidiXY(Config {}, false);
        // With these scene settings the XY controller drives the plain vector position, starting
        // from the centre with an amount of 0.
        for (const auto& [id, v] : { std::pair { "sceneFactoryMap", 0.0f }, std::pair { "sceneCustomEnabled", 0.0f },
                                     std::pair { "homeSceneBank", 0.0f }, std::pair { "sceneOwnXY", 0.0f },
                                     std::pair { "vectorAmount", 0.0f }, std::pair { "vectorX", 50.0f },
                                     std::pair { "vectorY", 50.0f } })
            set(id, v);
    }
    void TearDown() override { settingsFile().deleteFile(); }

    static Tembra3AudioProcessor& p() { return *shared; }
    // Takes the value in the parameter's own units, such as 0 to 100, not the normalised 0 to 1.
    static void set(const char* id, float v) { p().setParameterActualValueOnMessageThread(id, v); }
    static float value(Tembra3AudioProcessor& processor, const juce::String& id)
    {
        // JUCE returns a null pointer for an unknown id, so the id must name an existing
        // parameter.
        return processor.getParameterState().getRawParameterValue(id)->load();
    }
    static float value(const juce::String& id) { return value(p(), id); }
    // Hands the message straight to the XY handler without running an audio block, so a value
    // stays pending until the test flushes it.
    static void send(int controller, int v, int channel = 1)
    {
        p().processMidiXY(juce::MidiMessage::controllerEvent(channel, controller, v));
    }
    // Pending values are normalised and never negative, so getting the -1 fallback back means that
    // nothing is waiting.
    static bool pending(int target, int component) { return p().pendingMidiXYValue(target, component, -1.0f) >= 0.0f; }

    static inline std::unique_ptr<Tembra3AudioProcessor> shared;
};

// Wraps edited XML in the binary form that setStateInformation() reads, so a test can change a
// saved state and load it again.
juce::MemoryBlock chunkOf(const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(xml, block);
    return block;
}
} // namespace

TEST_F(MidiXYProcessor, FactorySceneMapDrivesItsSceneAndRaisesItsDepthFromZero)
{
    set("sceneFactoryMap", 2.0f);
    set("sceneFactory2Depth", 0.0f);
    // Factory map 2 is target 6, as the factory scenes come after the four scene positions and the
    // vector target. The components are 0 for X, 1 for Y and 2 for depth.
    p().configureMidiXY(ccConfig(), false);
    send(1, 127);
    send(2, 0);
    // Pending values run from 0 to 1, and the flush scales them to the parameter's 0 to 100.
    EXPECT_FLOAT_EQ(p().pendingMidiXYValue(6, 0, -1.0f), 1.0f);
    // The depth was 0, where moving the position would not be heard, so auto depth queues the full
    // depth along with it.
    EXPECT_FLOAT_EQ(p().pendingMidiXYValue(6, 2, -1.0f), 1.0f);
    EXPECT_FALSE(pending(Slots::vectorTarget, 0));

    p().flushMidiXYValues();
    EXPECT_FLOAT_EQ(value("sceneFactory2X"), 100.0f);
    EXPECT_FLOAT_EQ(value("sceneFactory2Y"), 0.0f);
    EXPECT_FLOAT_EQ(value("sceneFactory2Depth"), 100.0f);
    EXPECT_FALSE(pending(6, 0)) << "a flushed slot is no longer pending";
}

TEST_F(MidiXYProcessor, VectorTargetRaisesAnEmptyAmountAndLeavesThirtyAlone)
{
    p().configureMidiXY(ccConfig(), false);
    // 64 / 127 * 100 is about 50.39, close to the centre but clearly not the 50 that SetUp()
    // wrote.
    send(1, 64);
    p().flushMidiXYValues();
    EXPECT_NEAR(value("vectorX"), 64.0f / 127.0f * 100.0f, 0.01f);
    EXPECT_FLOAT_EQ(value("vectorAmount"), 100.0f);

    set("vectorAmount", 30.0f);
    // Auto depth acts on an amount of zero; 30 is a level somebody chose and must survive.
    send(2, 127);
    p().flushMidiXYValues();
    EXPECT_FLOAT_EQ(value("vectorY"), 100.0f);
    EXPECT_FLOAT_EQ(value("vectorAmount"), 30.0f);

    // Auto depth off never touches the amount.
    set("vectorAmount", 0.0f);
    p().configureMidiXY(ccConfig(false), false);
    send(1, 0);
    p().flushMidiXYValues();
    EXPECT_FLOAT_EQ(value("vectorAmount"), 0.0f);
}

TEST_F(MidiXYProcessor, CustomBankWithOwnPositionsDrivesItsScenePosition)
{
    set("sceneCustomEnabled", 1.0f);
    set("sceneOwnXY", 1.0f);
    set("scenePosition3X", 50.0f);
    p().configureMidiXY(ccConfig(), false);
    send(1, 127);
    p().flushMidiXYValues();
    EXPECT_FLOAT_EQ(value("scenePosition3X"), 100.0f);
    // The movement goes to the scene's own position, so the shared vector position keeps the value
    // from SetUp().
    EXPECT_FLOAT_EQ(value("vectorX"), 50.0f);
    EXPECT_FLOAT_EQ(value("vectorAmount"), 100.0f) << "the current bank's depth is the vector amount";
}

TEST_F(MidiXYProcessor, ParameterIdsOfEverySlot)
{
    // The arguments are target, component and current bank. Targets 0 to 3 are scene positions, 4
    // is the vector and 5 to 8 are factory scenes 1 to 4, so target 7 gives sceneFactory3. The
    // depth of the current bank is vectorAmount, while another bank has its own sceneLayerDepth
    // parameter.
    EXPECT_EQ(Tembra3MidiXY::parameterId(0, 0, 1), "scenePosition0X");
    EXPECT_EQ(Tembra3MidiXY::parameterId(2, 1, 1), "scenePosition2Y");
    EXPECT_EQ(Tembra3MidiXY::parameterId(1, 2, 1), "vectorAmount");
    EXPECT_EQ(Tembra3MidiXY::parameterId(3, 2, 1), "sceneLayerDepth3");
    EXPECT_EQ(Tembra3MidiXY::parameterId(4, 0, 0), "vectorX");
    EXPECT_EQ(Tembra3MidiXY::parameterId(4, 1, 0), "vectorY");
    EXPECT_EQ(Tembra3MidiXY::parameterId(7, 2, 0), "sceneFactory3Depth");
    EXPECT_EQ(Tembra3MidiXY::parameterId(8, 0, 0), "sceneFactory4X");
}

TEST_F(MidiXYProcessor, ValueArrivingDuringAGuardedEditNeverReachesItsParameter)
{
    p().configureMidiXY(ccConfig(false), false);
    // This value is still pending when the edit opens. It was played before the edit began, so it
    // is written out first and not lost.
    send(1, 127);
    auto& batch = p().getParameterEditBatch();
    {
        Tembra3ParameterEditBatch::Scope scope(batch);
        EXPECT_FLOAT_EQ(value("vectorX"), 100.0f) << "opening the edit writes what was pending first";
        // While the edit is open a new value is dropped, not queued. Otherwise the next flush
        // would overwrite what the edit had just set.
        send(1, 0);
        EXPECT_FALSE(pending(Slots::vectorTarget, 0));
    }
    p().flushMidiXYValues();
    EXPECT_FLOAT_EQ(value("vectorX"), 100.0f);
}

TEST_F(MidiXYProcessor, TheBlockPlaysPendingValuesBeforeTheFlush)
{
    p().configureMidiXY(ccConfig(false), false);
    p().prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> audio(2, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, 127), 0);
    p().processBlock(audio, midi);
    // The engine's snapshot already has the pending value in its normalised form while the
    // parameter still reads 50, so the sound does not wait for the message thread.
    EXPECT_FLOAT_EQ(p().getSnapshot().vectorX, 1.0f);
    EXPECT_FLOAT_EQ(value("vectorX"), 50.0f) << "the message thread has not written it yet";

    p().flushMidiXYValues();
    EXPECT_FLOAT_EQ(value("vectorX"), 100.0f);

    // A prepare drops what is pending.
    send(1, 0);
    // The 0 sent just before is discarded, so the flush after this has nothing to write and the
    // parameter stays at 100.
    p().prepareToPlay(48000.0, 256);
    p().flushMidiXYValues();
    EXPECT_FLOAT_EQ(value("vectorX"), 100.0f);
    // The processor is shared, so it is handed on without playback resources still in place.
    p().releaseResources();
}

TEST_F(MidiXYProcessor, SaveWhilePendingStoresThePendingValueAndTheFlushStillWritesIt)
{
    p().configureMidiXY(ccConfig(false), false);
    send(1, 127);
    juce::MemoryBlock saved;
    // The save has to include the movement although the parameter has not received it. It must
    // also leave the value pending, or the live parameter would never catch up with the saved
    // state.
    p().getStateInformation(saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int) saved.getSize());
    ASSERT_NE(xml, nullptr);
    const auto state = juce::ValueTree::fromXml(*xml);
    EXPECT_DOUBLE_EQ((double) state.getChildWithProperty("id", "vectorX").getProperty("value"), 100.0);
    const auto hardware = state.getChildWithName("HardwareXY");
    ASSERT_TRUE(hardware.isValid());
    // The first child of HardwareXY is the X axis and the second is Y.
    EXPECT_EQ((int) hardware.getChild(0).getProperty("controller"), 1);

    EXPECT_FLOAT_EQ(value("vectorX"), 50.0f);
    p().flushMidiXYValues();
    EXPECT_FLOAT_EQ(value("vectorX"), 100.0f);
}

TEST_F(MidiXYProcessor, AHostStateRestoresTheSetUpAndOneWithoutItKeepsIt)
{
    p().configureMidiXY(ccConfig(), false);
    juce::MemoryBlock saved;
    p().getStateInformation(saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int) saved.getSize());
    ASSERT_NE(xml, nullptr);

    // Differs from the saved set-up in both controller and auto depth, so each check below can
    // tell a restored configuration from a kept one.
    auto other = ccConfig(false);
    other.x.controller = 70;
    p().configureMidiXY(other, false);
    p().setStateInformation(saved.getData(), (int) saved.getSize());
    EXPECT_EQ(p().getMidiXYController().axis(0).controller, 1);
    EXPECT_TRUE(p().getMidiXYController().isAutoDepth());

    p().configureMidiXY(other, false);
    // Leaves a state without any XY set-up. Loading it must keep the current hardware
    // configuration and not reset it to the defaults.
    xml->removeChildElement(xml->getChildByName("HardwareXY"), true);
    const auto without = chunkOf(*xml);
    p().setStateInformation(without.getData(), (int) without.getSize());
    EXPECT_EQ(p().getMidiXYController().axis(0).controller, 70);
    EXPECT_FALSE(p().getMidiXYController().isAutoDepth());
}

TEST_F(MidiXYProcessor, RestoreIgnoresOtherVersionsAndGivesAMissingAxisItsDefaults)
{
    p().configureMidiXY(ccConfig(), false);
    auto tree = p().midiXYState();
    tree.setProperty("version", 2, nullptr);
    p().restoreMidiXYState(tree);
    EXPECT_EQ(p().getMidiXYController().axis(1).controller, 2) << "version 2 changes nothing";
    // A tree of another type is ignored as well, so the controller stays enabled.
    p().restoreMidiXYState(juce::ValueTree("Tembra3State"));
    EXPECT_TRUE(p().getMidiXYController().isEnabled());

    tree.setProperty("version", 1, nullptr);
    // Removes the Y axis. A missing axis falls back to its own defaults, no source and CC 17,
    // while X is still read from the tree.
    tree.removeChild(1, nullptr);
    p().restoreMidiXYState(tree);
    const auto y = p().getMidiXYController().axis(1);
    EXPECT_EQ(y.source, 0);
    EXPECT_EQ(y.controller, 17);
    EXPECT_EQ(p().getMidiXYController().axis(0).controller, 1);
}

TEST_F(MidiXYProcessor, ConfigureWithSaveWritesTheUserFileAndANewInstanceLoadsIt)
{
    auto config = ccConfig(false);
    config.y.source = 3;
    config.y.channel = 5;
    config.y.inverted = true;
    config.y.minimum = 0.25f;
    ASSERT_TRUE(p().configureMidiXY(config, true));

    const auto file = p().midiXYSettingsFile();
    // The file is kept in the user data folder rather than in a project, so other instances find
    // it too.
    EXPECT_EQ(file, tembra::platform::userDataFolder().getChildFile("MidiXY.xml"));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE(text.startsWith("<?xml")) << text;
    EXPECT_TRUE(text.contains("\r\n"));
    // With all CR LF pairs removed, a line feed that is left over would be one without its
    // carriage return.
    EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n')) << "every line ends in CR LF";
    // No temporary file may stay behind next to the finished one.
    EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles, "*.tmp*"), 0);

    // The constructor loads the file, so a second processor shows what was really stored.
    Tembra3AudioProcessor fresh;
    const auto loaded = fresh.getMidiXYController().config();
    EXPECT_TRUE(loaded.enabled);
    EXPECT_FALSE(loaded.autoDepth);
    // Compared with the axes in force and not with config, because packing rounds a range to steps
    // of 1 / 65535: 0.25 comes back as 16384 / 65535, which is not exactly equal.
    EXPECT_EQ(loaded.x, p().getMidiXYController().axis(0));
    EXPECT_EQ(loaded.y, p().getMidiXYController().axis(1));
    EXPECT_EQ(loaded.y.channel, 5);
    EXPECT_TRUE(loaded.y.inverted);
}

TEST_F(MidiXYProcessor, AForeignOrNewerUserFileChangesNothing)
{
    const juce::String valid = "<HardwareXY version=\"1\" enabled=\"1\"><Axis source=\"1\"/></HardwareXY>";
    // Each text fails for one reason: its size, a different root element, a newer version, a
    // document type with an entity, and XML that breaks off. The first is otherwise valid, as
    // trailing spaces are allowed, so just its length can rule it out.
    const juce::String texts[] = {
        valid + juce::String::repeatedString(" ", 64 * 1024), // larger than any real set-up

        "<?xml version=\"1.0\"?>\r\n<Other version=\"1\" enabled=\"1\"><Axis source=\"1\"/></Other>\r\n",
        "<?xml version=\"1.0\"?>\r\n<HardwareXY version=\"2\" enabled=\"1\"><Axis source=\"1\"/></HardwareXY>\r\n",
        "<!DOCTYPE HardwareXY [<!ENTITY e \"1\">]><HardwareXY version=\"1\" enabled=\"&e;\"/>",
        "<HardwareXY version=\"1\" enabled=\"1\"><Axis source=\"1\">",
    };
    // Loads the valid text first. Without this check the refusals below could also mean that the
    // file is never read at all.
    ASSERT_TRUE(settingsFile().replaceWithText(valid));
    {
        Tembra3AudioProcessor fresh;
        ASSERT_TRUE(fresh.getMidiXYController().isEnabled()) << "the plain document loads";
    }
    for (const auto& text : texts)
    {
        ASSERT_TRUE(settingsFile().replaceWithText(text));
        // Loading takes place in the constructor, so each text needs a new processor.
        Tembra3AudioProcessor fresh;
        EXPECT_FALSE(fresh.getMidiXYController().isEnabled()) << text;
        EXPECT_EQ(fresh.getMidiXYController().axis(0).source, 0) << text;
    }
}

TEST_F(MidiXYProcessor, AHardwareLearnSavesTheFileOnceAtTheNextAsyncUpdate)
{
    p().prepareToPlay(48000.0, 128);
    juce::AudioBuffer<float> audio(2, 128);
    // Plays one block with a single controller message on channel 2, so the learn runs through
    // processBlock() as it would in a host.
    auto block = [&](int controller, int v) {
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::controllerEvent(2, controller, v), 0);
        p().processBlock(audio, midi);
    };
    p().beginMidiXYLearn(1);
    // The first value sets the start of the travel, and the jump to 100 in the next block
    // completes the learn.
    block(21, 0);
    block(21, 100);
    EXPECT_EQ(p().getMidiXYController().learningAxis(), -1);
    EXPECT_FALSE(settingsFile().existsAsFile()) << "the audio thread writes no file";

    // Runs the message loop for 50 ms, so that the update requested from the audio block can be
    // delivered and save the file.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    ASSERT_TRUE(settingsFile().existsAsFile());
    Config stored;
    ASSERT_TRUE(tembra::midixy::fromTree(tembra::midixy::readSettingsFile(settingsFile()), stored));
    EXPECT_EQ(stored.y.controller, 21);
    EXPECT_EQ(stored.y.channel, 2);

    // With the file gone, a second save would show up as a new one. The next block just moves the
    // learned axis, which must write the parameter but not the file.
    settingsFile().deleteFile();
    block(21, 10);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_FALSE(settingsFile().existsAsFile()) << "saved once";
    EXPECT_NEAR(value("vectorY"), 10.0f / 127.0f * 100.0f, 0.01f) << "the update wrote the value";
    p().releaseResources();
}

TEST_F(MidiXYProcessor, ProcessMidiXYDoesNotAllocate)
{
    auto config = ccConfig();
    // Makes Y a 14-bit pair of CC 3 and CC 35, so the loop also covers joining the two halves.
    config.y.source = 2;
    config.y.controller = 3;
    p().configureMidiXY(config, false);
    tembra::test::AllocationGuard guard;
    for (int v = 0; v < 128; v += 7)
    {
        send(1, v);
        send(3, v);
        send(35, v);
        p().processMidiXY(juce::MidiMessage::pitchWheel(1, v * 64));
    }
    // Completing a learn stores a new axis and requests the save, and this too must not allocate
    // because it happens on the audio thread.
    p().getMidiXYController().beginLearn(0);
    send(40, 0);
    send(40, 127);
    EXPECT_EQ(guard.allocations(), 0u);
}

TEST_F(MidiXYProcessor, EachLearnCancelsTheOthersItMust)
{
    auto& xy = p().getMidiXYController();
    xy.beginLearn(0);
    p().beginMacroMidiLearn(2);
    // A learn word of 0 means that no XY learn is running.
    EXPECT_EQ(xy.getLearnWord(), 0u) << "macro learn clears the XY learn";
    EXPECT_EQ(p().getLearningMacroIndex(), 2);

    xy.beginLearn(1);
    // The cancelling is not symmetrical: this learn ends the XY learn but lets a macro learn
    // continue.
    p().beginModCcMidiLearn();
    EXPECT_EQ(xy.getLearnWord(), 0u) << "modulation-CC learn clears the XY learn";
    EXPECT_EQ(p().getLearningMacroIndex(), 2) << "and leaves the macro learn alone";

    p().getParameterMidiMappings().beginLearning("filterCutoffHz");
    // A calibration needs an axis with a source, so the controller is configured before it begins.
    p().configureMidiXY(ccConfig(), false);
    xy.beginCalibration();
    ASSERT_TRUE(xy.isCalibrating());
    // An XY learn is the strictest one: it ends the calibration and the parameter, macro and
    // modulation learns, so the next control moved cannot be claimed twice.
    p().beginMidiXYLearn(0);
    EXPECT_EQ(xy.learningAxis(), 0);
    EXPECT_FALSE(xy.isCalibrating());
    EXPECT_EQ(p().getParameterMidiMappings().getLearnTarget(), -1);
    EXPECT_EQ(p().getLearningMacroIndex(), -1);
    EXPECT_FALSE(p().isLearningModCc());
    // The processor is shared, so a learn left running would take the first controller the next
    // test moves.
    xy.cancelLearn();
}

TEST_F(MidiXYProcessor, FinishingACalibrationSavesTheMeasuredRanges)
{
    auto config = ccConfig(false);
    // Without a source Y is left out of the calibration, so moving X is enough to finish it.
    config.y.source = 0;
    p().configureMidiXY(config, false);
    p().getMidiXYController().beginCalibration();
    // A refused finish writes no file and keeps the calibration going, so the two values sent
    // below are still measured.
    EXPECT_FALSE(p().finishMidiXYCalibration()) << "nothing moved yet";
    EXPECT_FALSE(settingsFile().existsAsFile());

    send(1, 20);
    send(1, 100);
    EXPECT_FALSE(pending(Slots::vectorTarget, 0)) << "calibration produces no values";
    // Applies the measured range and saves it in one call. The file is then read back, since the
    // live controller alone would not prove that the range was stored.
    ASSERT_TRUE(p().finishMidiXYCalibration());
    Config stored;
    ASSERT_TRUE(tembra::midixy::fromTree(tembra::midixy::readSettingsFile(settingsFile()), stored));
    EXPECT_NEAR(stored.x.minimum, 20.0f / 127.0f, 1.0e-4f);
    EXPECT_NEAR(stored.x.maximum, 100.0f / 127.0f, 1.0e-4f);
}
