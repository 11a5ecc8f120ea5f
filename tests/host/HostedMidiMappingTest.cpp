// The hosted bundle's MIDI controller mapping as a VST3 host sees it: the edit
// controller's IMidiMapping answers for the controllers of its one event input
// bus and nothing beyond, and a mapped controller played into the plug-in
// reaches it through its stand-in parameter.
#include "plugin/parameters/ParameterLayout.h"
#include "plugin/processor/PluginProcessor.h"
#include "tests/host/BundleController.h"
#include "tests/host/HostedBundle.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

using namespace Steinberg;
using tembra::test::BundleController;
using tembra::test::componentOf;
using tembra::test::queryInterfaceOf;

// Every bus, channel and controller a host may ask about, including the ones
// past the ends: an answer only inside the table, naming the stand-in
// parameter of exactly that channel and controller. A read outside the table
// is an error under the sanitizer build.
TEST(HostedMidiMapping, AnswersOnlyForControllersThatExist)
{
    auto plugin = tembra::test::loadBundle();
    ASSERT_NE(plugin, nullptr);
    auto* component = componentOf(*plugin);
    ASSERT_NE(component, nullptr);
    const int32 eventInputs = component->getBusCount(Vst::kEvent, Vst::kInput);
    ASSERT_EQ(eventInputs, 1);

    BundleController controller(*component);
    ASSERT_NE(controller.get(), nullptr);
    auto* mapping = queryInterfaceOf<Vst::IMidiMapping>(controller.get());
    ASSERT_NE(mapping, nullptr);
    const auto titles = controller.parameterTitles();

    std::set<Vst::ParamID> answered;
    int answers = 0;
    for (int32 bus = -1; bus <= eventInputs; ++bus)
        for (int16 channel = -1; channel <= 16; ++channel)
            for (Vst::CtrlNumber number = -1; number <= 131; ++number)
            {
                const bool exists = bus >= 0 && bus < eventInputs && channel >= 0 && channel < 16 && number >= 0
                                    && number < Vst::kCountCtrlNumber;
                Vst::ParamID id = Vst::kNoParamId;
                const auto result = mapping->getMidiControllerAssignment(bus, channel, number, id);
                ASSERT_EQ(result == kResultTrue, exists) << "bus " << bus << " channel " << channel << " controller " << number;
                if (!exists)
                    continue;
                ++answers;
                answered.insert(id);
                const auto title = titles.find(id);
                ASSERT_NE(title, titles.end()) << "controller " << number << " maps to no parameter";
                EXPECT_EQ(title->second, "MIDI CC " + juce::String(channel) + "|" + juce::String(number));
            }
    EXPECT_EQ(answers, 16 * Vst::kCountCtrlNumber);
    EXPECT_EQ(answered.size(), static_cast<std::size_t>(answers)) << "each controller has its own parameter";
    mapping->release();
}

// JUCE's hosting sends a pitch wheel (controller 129, the last of the table)
// as a change of its mapped stand-in parameter; the plug-in must still hear it:
// note 69 bent by the default range of two semitones.
TEST(HostedMidiMapping, APitchWheelReachesThePluginThroughItsMappedParameter)
{
    auto plugin = tembra::test::loadBundle();
    ASSERT_NE(plugin, nullptr);
    const double sr = 48000.0;
    struct Case { int wheel; double semitones; };
    for (const auto& c : { Case { 16383, 2.0 }, Case { 0, -2.0 }, Case { 8192, 0.0 } })
    {
        const auto out = tembra::test::renderHostedMidi(*plugin, sr, 256, 1.5,
            { { 0.0, juce::MidiMessage::pitchWheel(1, c.wheel) },
              { 0.01, juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100) } });
        ASSERT_TRUE(tembra::test::allFinite(out));
        const int start = (int) (0.5 * sr), end = (int) (1.5 * sr);
        ASSERT_GT(tembra::test::peakOf(out, start, end), 1.0e-3f) << "the note must sound";
        const double expected = 440.0 * std::pow(2.0, c.semitones / 12.0);
        EXPECT_NEAR(tembra::test::measuredFrequency(out.getReadPointer(0), start, end, sr), expected, 0.5)
            << "wheel " << c.wheel;
    }
}

// The plug-in's own controller mappings still work inside the bundle: a
// mapping restored with the host state drives its parameter from a controller
// the host plays (which now also travels as a stand-in parameter change), and
// the host hears of the change.
TEST(HostedMidiMapping, ALearnedControllerStillDrivesItsParameter)
{
    const auto& declarations = tembra::parameters::parameterDeclarations();
    const auto cutoff = std::find_if(declarations.begin(), declarations.end(),
                                     [](const auto& d) { return d.id == "filterCutoffHz"; });
    ASSERT_NE(cutoff, declarations.end());
    const int index = static_cast<int>(cutoff - declarations.begin());

    juce::MemoryBlock state;
    {
        Tembra3AudioProcessor processor;
        juce::ValueTree mappings("ParameterMidiMappings");
        mappings.appendChild(juce::ValueTree("Mapping", { { "cc", 20 }, { "parameter", "filterCutoffHz" } }), nullptr);
        processor.getParameterMidiMappings().restore(mappings);
        processor.getStateInformation(state);
    }

    auto plugin = tembra::test::loadBundle();
    ASSERT_NE(plugin, nullptr);
    // The host's own state format: the component's chunk, as JUCE's hosting stores it.
    juce::XmlElement hostState("VST3PluginState");
    hostState.createNewChildElement("IComponent")->addTextElement(state.toBase64Encoding());
    juce::MemoryBlock hostChunk;
    juce::AudioProcessor::copyXmlToBinary(hostState, hostChunk);
    plugin->setStateInformation(hostChunk.getData(), static_cast<int>(hostChunk.getSize()));
    auto* parameter = plugin->getParameters()[index];
    ASSERT_NE(parameter, nullptr);
    ASSERT_GT(parameter->getValue(), 0.01f) << "the default cutoff is not the controller's bottom";

    tembra::test::renderHostedMidi(*plugin, 48000.0, 256, 0.1,
                                   { { 0.0, juce::MidiMessage::controllerEvent(1, 21, 127) },
                                     { 0.02, juce::MidiMessage::controllerEvent(1, 20, 0) } });
    // The processor applies controller values on the message thread.
    for (int turn = 0; turn < 500 && parameter->getValue() > 1.0e-6f; ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_NEAR(parameter->getValue(), 0.0f, 1.0e-6f);
}
