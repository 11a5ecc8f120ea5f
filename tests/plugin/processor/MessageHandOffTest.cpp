// The audio-to-message hand-off of the processor: what the MIDI step leaves in
// atomics reaches the parameters on the message thread, with host gestures.
#include "plugin/processor/PluginProcessor.h"
#include "engine/synth/SynthEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Each test has its own processor. play() stands for the audio thread and serviceMessages() for
// the message thread, so a test decides when the hand-off between them happens.
struct HandOff : ::testing::Test
{
    HandOff()
    {
        processor.setPlayConfigDetails(0, 2, 48000.0, 128);
        processor.prepareToPlay(48000.0, 128);
    }

    // Each message is placed one sample after the one before, which keeps their order clear. The
    // list must stay shorter than the 128 samples of the block.
    void play(std::initializer_list<juce::MidiMessage> messages)
    {
        juce::AudioBuffer<float> buffer(2, 128);
        juce::MidiBuffer midi;
        int pos = 0;
        for (const auto& m : messages)
            midi.addEvent(m, pos++);
        processor.processBlock(buffer, midi);
    }

    // Runs the message loop for 20 ms so that work waiting for the message thread is carried out.
    // Before this a parameter may still show its old value.
    static void serviceMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil(20); }

    float value(const char* id) { return processor.getParameterState().getRawParameterValue(id)->load(); }

    Tembra3AudioProcessor processor;
};
} // namespace

TEST_F(HandOff, EveryParameterTheBlockReadsExists)
{
    // The cache collects the ids it could not find, and they are printed on failure. The size
    // check keeps an empty cache from passing.
    EXPECT_TRUE(processor.getRawParameterCache().missingIds().isEmpty())
        << processor.getRawParameterCache().missingIds().joinIntoString(", ");
    EXPECT_GT(processor.getRawParameterCache().size(), 0);
}

TEST_F(HandOff, MacroLearnWritesTheControllerAndTheMacroValue)
{
    // Index 2 is macro 3.
    processor.beginMacroMidiLearn(2);
    play({ juce::MidiMessage::controllerEvent(1, 20, 64) });
    serviceMessages();
    // The parameter stores the controller number plus one, so controller 20 is kept as 21, and
    // getMacroCcAssignment() gives back 20. The learned message also sets the macro: 64 / 127 x
    // 100 is about 50.4.
    EXPECT_FLOAT_EQ(value("macro3CC"), 21.0f);
    EXPECT_NEAR(value("macro3"), 64.0f / 127.0f * 100.0f, 0.01f);
    EXPECT_EQ(processor.getMacroCcAssignment(2), 20);
    EXPECT_EQ(processor.getLearningMacroIndex(), -1);

    // From now on controller 20 drives macro 3.
    play({ juce::MidiMessage::controllerEvent(1, 20, 127) });
    serviceMessages();
    EXPECT_NEAR(value("macro3"), 100.0f, 0.01f);

    processor.clearMacroMidiMapping(2);
    // -1 means that no controller is assigned; no message loop is needed before reading it here.
    EXPECT_EQ(processor.getMacroCcAssignment(2), -1);
}

TEST_F(HandOff, ControllerZeroLearnedForAMacroIsStoredAsOne)
{
    processor.beginMacroMidiLearn(9); // clamps to macro 8
    // Controller 0 is stored as 0 + 1 = 1, so a stored 0 is never a learned controller. The
    // message's own value of 0 does not keep it from being learned.
    play({ juce::MidiMessage::controllerEvent(1, 0, 0) });
    serviceMessages();
    EXPECT_FLOAT_EQ(value("macro8CC"), 1.0f);
}

TEST_F(HandOff, ModulationControllerLearn)
{
    processor.beginModCcMidiLearn();
    EXPECT_TRUE(processor.isLearningModCc());
    // The sustain pedal, controller 64, comes first with full value but is passed over. Learning
    // waits for controller 33, whose value of 1 is enough.
    play({ juce::MidiMessage::controllerEvent(1, 64, 127), juce::MidiMessage::controllerEvent(1, 33, 1) });
    serviceMessages();
    EXPECT_FALSE(processor.isLearningModCc());
    EXPECT_EQ(processor.getModCcAssignment(), 33);
}

TEST_F(HandOff, FxHoldControllerTogglesTheSlotsFreezeControl)
{
    processor.setParameterActualValueOnMessageThread("fxSlot1TypeCode", 15.0f); // space reverb
    processor.setParameterActualValueOnMessageThread("fxSlot1HoldCc", 21.0f);   // CC 20
    processor.setParameterActualValueOnMessageThread("fxSlot1HoldLatch", 1.0f);

    // With the latch set, a press flips the freeze control and a release leaves it alone. The
    // sequence 127, 0, 127 therefore switches it on and then off again.
    play({ juce::MidiMessage::controllerEvent(1, 20, 127) });
    serviceMessages();
    EXPECT_FLOAT_EQ(value("fxSlot1SpaceP7"), 1.0f);
    play({ juce::MidiMessage::controllerEvent(1, 20, 0) });
    play({ juce::MidiMessage::controllerEvent(1, 20, 127) });
    serviceMessages();
    EXPECT_FLOAT_EQ(value("fxSlot1SpaceP7"), 0.0f);
}

TEST_F(HandOff, MessageThreadSetterSkipsUnknownIdsAndUnchangedValues)
{
    auto* parameter = processor.getParameterState().getParameter("masterGain");
    ASSERT_NE(parameter, nullptr);
    // Counts only the start of a gesture, so a complete begin and end pair adds one.
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        int gestures = 0;
        void parameterValueChanged(int, float) override {}
        void parameterGestureChanged(int, bool starting) override { gestures += starting ? 1 : 0; }
    } counter;
    parameter->addListener(&counter);
    // Converted to the parameter's own units, because that is what the setter takes and compares.
    // The two calls that follow must not open a gesture.
    const float current = parameter->convertFrom0to1(parameter->getValue());
    processor.setParameterActualValueOnMessageThread("masterGain", current);
    processor.setParameterActualValueOnMessageThread("noSuchParameter", 1.0f);
    EXPECT_EQ(counter.gestures, 0);
    processor.setParameterActualValueOnMessageThread("masterGain", current - 3.0f);
    EXPECT_EQ(counter.gestures, 1);
    // The listener is a local object and the parameter lives longer, so it has to be removed
    // before the test returns.
    parameter->removeListener(&counter);
}

TEST_F(HandOff, NonFiniteParameterValuesReadAsTheirDefaults)
{
    auto* cell = processor.getParameterState().getRawParameterValue("midiInputMode");
    // Stored directly in the raw value, past the parameter's own range handling, so the reader in
    // the audio block has to deal with it.
    cell->store(std::numeric_limits<float>::quiet_NaN());
    // Sent on channel 7 so that it gets through only if the mode accepts channels other than the
    // first.
    play({ juce::MidiMessage::noteOn(7, 60, (juce::uint8) 100) });
    EXPECT_EQ(processor.getLastBlockEvents().size(), 1) << "NaN mode reads as the default (Omni)";
    cell->store(0.0f);
}

TEST_F(HandOff, BlocksWithoutChangesHandTheEngineTheSameRecord)
{
    play({});
    // The bytes are copied because currentParameters() refers to the live record, and comparing
    // that with itself would show nothing. All bytes count, padding included.
    std::vector<unsigned char> first(sizeof(tembra::SynthParameters));
    std::memcpy(first.data(), &processor.getEngine().currentParameters(), first.size());
    play({});
    EXPECT_EQ(std::memcmp(first.data(), &processor.getEngine().currentParameters(), first.size()), 0);

    // A parameter change is handed over in the next block.
    processor.setParameterActualValueOnMessageThread("masterGain", -12.0f);
    play({});
    // Decibels become a linear gain: 10 to the power -12/20 is about 0.251.
    EXPECT_NEAR(processor.getEngine().targetMasterGain(), std::pow(10.0f, -12.0f / 20.0f), 1.0e-5f);
}

TEST_F(HandOff, PanicSilencesHeldNotesInTheNextBlock)
{
    // Used in place of play() because the peak level of the block is needed. All messages are
    // placed at sample 0.
    auto render = [&](std::initializer_list<juce::MidiMessage> messages) {
        juce::AudioBuffer<float> buffer(2, 128);
        juce::MidiBuffer midi;
        for (const auto& m : messages)
            midi.addEvent(m, 0);
        processor.processBlock(buffer, midi);
        return buffer.getMagnitude(0, 128);
    };
    // The pedal goes down with the note, so panic has to clear the sustain state as well as the
    // voice.
    render({ juce::MidiMessage::noteOn(1, 60, (juce::uint8) 110), juce::MidiMessage::controllerEvent(1, 64, 127) });
    float level = 0.0f;
    // 40 blocks of 128 samples, about 107 ms, let the note build up. Only the last level is kept,
    // and the check after it makes sure there is sound to silence.
    for (int i = 0; i < 40; ++i)
        level = render({});
    ASSERT_GT(level, 1.0e-4f);
    EXPECT_NE(processor.getMidiControlState().sustainMask.load(), 0u);

    // The request is carried out in the next block. That block's output is not measured; the eight
    // after it must be silent.
    processor.requestPanic();
    render({});
    float after = 0.0f;
    for (int i = 0; i < 8; ++i)
        after = std::max(after, render({}));
    EXPECT_LT(after, 1.0e-6f);
    // The pedal was never lifted by a message, so panic itself must have cleared the mask.
    EXPECT_EQ(processor.getMidiControlState().sustainMask.load(), 0u);
}
