// Loads the built Tembra3.vst3 bundle through JUCE's VST3 hosting, the road a
// DAW takes, and checks what a host sees: identity, buses, MIDI, tail,
// processing at several rates and block sizes, and state round trips.
#include "plugin/parameters/ParameterLayout.h"
#include "plugin/processor/PluginProcessor.h"
#include "tests/host/HostedBundle.h"
#include "tests/support/AllocationGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
using tembra::test::allFinite;
using tembra::test::bundleFile;
using tembra::test::describeBundle;
using tembra::test::loadBundle;
using tembra::test::measuredFrequency;
using tembra::test::peakOf;

juce::MidiBuffer chordAt(int offset)
{
    juce::MidiBuffer midi;
    for (int note : { 60, 64, 67 })
        midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 100), offset);
    return midi;
}
} // namespace

class HostedTembra3 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bundleFile().isDirectory()) << "missing bundle: " << bundleFile().getFullPathName();
    }
};

TEST_F(HostedTembra3, DescribesItselfAsTheTembra3Instrument)
{
    const auto description = describeBundle();
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->name, "Tembra3");
    EXPECT_EQ(description->manufacturerName, "Quillmere");
    EXPECT_EQ(description->version, "1.0.106");
    EXPECT_EQ(description->category, "Instrument|Synth");
    EXPECT_TRUE(description->isInstrument);
    EXPECT_EQ(description->numInputChannels, 0);
    EXPECT_EQ(description->numOutputChannels, 2);
}

TEST_F(HostedTembra3, HasOneStereoOutputNamedOutputAndTakesMidiOnly)
{
    auto plugin = loadBundle();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getName(), "Tembra3");
    EXPECT_EQ(plugin->getBusCount(true), 0);
    ASSERT_EQ(plugin->getBusCount(false), 1);
    EXPECT_EQ(plugin->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(plugin->getBus(false, 0)->getNumberOfChannels(), 2);
    EXPECT_TRUE(plugin->acceptsMidi());
    EXPECT_FALSE(plugin->producesMidi());
    EXPECT_FALSE(plugin->isMidiEffect());
    // JUCE's VST3 wrapper publishes no program list for a single program.
    EXPECT_LE(plugin->getNumPrograms(), 1);

    plugin->prepareToPlay(48000.0, 256);
    EXPECT_NEAR(plugin->getTailLengthSeconds(), 30.0, 1.0e-3);
    plugin->releaseResources();
}

TEST_F(HostedTembra3, ProcessesFiniteAudioAtEveryRateAndBlockSize)
{
    auto plugin = loadBundle();
    ASSERT_NE(plugin, nullptr);

    struct Case { double sampleRate; int preparedBlock; std::vector<int> blocks; };
    const Case cases[] = {
        { 44100.0, 256, { 256, 256, 256 } },
        { 48000.0, 256, { 256, 1, 17, 255, 256 } },
        { 96000.0, 1024, { 256, 512, 1024, 64 } },
    };
    // A VST3 host never exceeds the prepared maximum (JUCE's hosting side sizes
    // its buffers by it); larger blocks are covered on the processor itself.

    for (const auto& c : cases)
    {
        plugin->setPlayConfigDetails(0, 2, c.sampleRate, c.preparedBlock);
        plugin->prepareToPlay(c.sampleRate, c.preparedBlock);
        for (size_t i = 0; i < c.blocks.size(); ++i)
        {
            juce::AudioBuffer<float> buffer(2, c.blocks[i]);
            buffer.clear();
            auto midi = i == 0 ? chordAt(0) : juce::MidiBuffer();
            plugin->processBlock(buffer, midi);
            EXPECT_TRUE(allFinite(buffer)) << c.sampleRate << " Hz, block " << c.blocks[i];
        }
        plugin->releaseResources();
    }
}

TEST_F(HostedTembra3, StateSurvivesAReloadIntoAFreshInstance)
{
    auto first = loadBundle();
    ASSERT_NE(first, nullptr);
    juce::MemoryBlock saved;
    first->getStateInformation(saved);
    ASSERT_GT(saved.getSize(), 0u);

    auto second = loadBundle();
    ASSERT_NE(second, nullptr);
    second->setStateInformation(saved.getData(), (int) saved.getSize());
    juce::MemoryBlock reloaded;
    second->getStateInformation(reloaded);
    EXPECT_EQ(saved, reloaded);
}

// With two instances alive, a fresh one's save is the bytes the process kept,
// handed to the host's stream as they are kept, the host's bypass after them:
// the same bytes a full write of the same sound gives, bypass included.
TEST_F(HostedTembra3, AFreshInstancesKeptSaveCarriesItsOwnBypass)
{
    auto first = loadBundle();
    auto second = loadBundle();
    auto third = loadBundle();
    ASSERT_TRUE(first != nullptr && second != nullptr && third != nullptr);
    const auto saveOf = [](juce::AudioProcessor& p) {
        juce::MemoryBlock block;
        p.getStateInformation(block);
        return block;
    };
    const auto fresh = saveOf(*third);
    EXPECT_EQ(saveOf(*second), fresh);

    auto* bypass = third->getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    bypass->setValueNotifyingHost(1.0f);
    const auto bypassed = saveOf(*third);
    EXPECT_NE(bypassed, fresh) << "the bypass is saved";

    for (const auto* saved : { &fresh, &bypassed })
    {
        // A restored instance writes its save in full.
        auto restored = loadBundle();
        ASSERT_NE(restored, nullptr);
        restored->setStateInformation(saved->getData(), (int) saved->getSize());
        ASSERT_NE(restored->getBypassParameter(), nullptr);
        EXPECT_EQ(restored->getBypassParameter()->getValue(), saved == &fresh ? 0.0f : 1.0f);
        EXPECT_EQ(saveOf(*restored), *saved);
    }
}

// The processor compiled into this test (not the hosted bundle): processBlock
// must not touch the heap.
TEST(Tembra3Processor, ProcessBlockDoesNotAllocate)
{
    ASSERT_TRUE(tembra::test::countingOperatorNewInstalled());
    Tembra3AudioProcessor processor;
    processor.setPlayConfigDetails(0, 2, 48000.0, 256);
    processor.prepareToPlay(48000.0, 256);

    juce::AudioBuffer<float> buffer(2, 256);
    auto midi = chordAt(10);
    processor.processBlock(buffer, midi);  // first block may settle lazily built state

    auto more = chordAt(5);
    tembra::test::AllocationGuard guard;
    for (int block = 0; block < 8; ++block)
    {
        processor.processBlock(buffer, more);
        more.clear();
    }
    EXPECT_EQ(guard.allocations(), 0u);
    processor.releaseResources();
}

TEST(Tembra3Processor, StateIsATembra3StateTreeAndForeignChunksAreIgnored)
{
    Tembra3AudioProcessor processor;
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int) saved.getSize());
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("Tembra3State"));

    const char garbage[] = "not a state chunk";
    processor.setStateInformation(garbage, (int) sizeof(garbage));
    processor.setStateInformation(nullptr, 0);
    juce::MemoryBlock after;
    processor.getStateInformation(after);
    EXPECT_EQ(saved, after);
}

TEST(Tembra3Processor, HasOneNamedProgram)
{
    Tembra3AudioProcessor processor;
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.getProgramName(0), "Default");
}

TEST(Tembra3Processor, HandlesBlocksLargerAndSmallerThanPrepared)
{
    Tembra3AudioProcessor processor;
    processor.setPlayConfigDetails(0, 2, 44100.0, 128);
    processor.prepareToPlay(44100.0, 128);
    for (int size : { 128, 1, 4096, 129, 0 })
    {
        juce::AudioBuffer<float> buffer(2, size);
        buffer.clear();
        auto midi = chordAt(0);
        processor.processBlock(buffer, midi);
        EXPECT_TRUE(allFinite(buffer)) << size;
    }
    processor.releaseResources();
}

TEST(Tembra3Processor, AcceptsMonoOrStereoOutputOnly)
{
    Tembra3AudioProcessor processor;
    juce::AudioProcessor::BusesLayout stereo, mono, none, surround;
    stereo.outputBuses.add(juce::AudioChannelSet::stereo());
    mono.outputBuses.add(juce::AudioChannelSet::mono());
    surround.outputBuses.add(juce::AudioChannelSet::create5point1());
    EXPECT_TRUE(processor.checkBusesLayoutSupported(stereo));
    EXPECT_TRUE(processor.checkBusesLayoutSupported(mono));
    EXPECT_FALSE(processor.checkBusesLayoutSupported(none));
    EXPECT_FALSE(processor.checkBusesLayoutSupported(surround));
}

// The host's parameter list: every declared parameter, in declaration order and
// with its name, under the 31-bit ID the VST3 wrapper derives from its string
// ID; after them only what the wrapper adds itself (the bypass switch, and the
// MIDI controller stand-ins when it lists them).
TEST_F(HostedTembra3, ListsEveryDeclaredParameterWithItsNameAndId)
{
    auto plugin = loadBundle();
    ASSERT_NE(plugin, nullptr);
    const auto& declarations = tembra::parameters::parameterDeclarations();
    const auto& hosted = plugin->getParameters();
    const int declared = static_cast<int>(declarations.size());
    ASSERT_EQ(declared, 23661);
    ASSERT_GE(hosted.size(), declared);

    for (int i = 0; i < declared; ++i)
    {
        const auto& d = declarations[static_cast<std::size_t>(i)];
        ASSERT_EQ(hosted[i]->getName(1024), juce::String(d.name)) << i << " " << d.id;
        const auto* parameter = dynamic_cast<const juce::HostedAudioProcessorParameter*>(hosted[i]);
        ASSERT_NE(parameter, nullptr);
        ASSERT_EQ(parameter->getParameterID(), tembra::test::hostedParameterId(d.id)) << d.id;
    }

    // The wrapper's own: "Bypass", then per MIDI channel 0 to 15 its 130
    // controller numbers ("MIDI CC <channel>|<controller>").
    constexpr int midiControllerStandIns = 16 * 130;
    ASSERT_EQ(hosted.size(), declared + 1 + midiControllerStandIns);
    EXPECT_EQ(hosted[declared]->getName(1024), "Bypass");
    int next = declared + 1;
    for (int channel = 0; channel < 16; ++channel)
        for (int controller = 0; controller < 130; ++controller)
            EXPECT_EQ(hosted[next++]->getName(1024), "MIDI CC " + juce::String(channel) + "|" + juce::String(controller));
    std::printf("hosted parameters: %d declared + 1 bypass + %d MIDI controller stand-ins = %d\n", declared,
                midiControllerStandIns, hosted.size());
}

namespace
{
// Renders `seconds` of audio from a hosted instance, with note events at
// (time in seconds, note, on/off).
struct NoteAt { double time; int note; bool on; };

juce::AudioBuffer<float> renderHosted(juce::AudioPluginInstance& plugin, double sampleRate, int block, double seconds,
                                      std::initializer_list<NoteAt> notes)
{
    std::vector<tembra::test::MidiAt> events;
    for (const auto& e : notes)
        events.push_back({ e.time, e.on ? juce::MidiMessage::noteOn(1, e.note, (juce::uint8) 100)
                                        : juce::MidiMessage::noteOff(1, e.note) });
    return tembra::test::renderHostedMidi(plugin, sampleRate, block, seconds, events);
}
} // namespace

TEST_F(HostedTembra3, NoteSixtyNineSoundsAtFourHundredFortyHertz)
{
    auto plugin = loadBundle();
    ASSERT_NE(plugin, nullptr);
    for (double sr : { 44100.0, 48000.0 })
    {
        const auto out = renderHosted(*plugin, sr, 256, 1.5, { { 0.0, 69, true } });
        ASSERT_TRUE(allFinite(out));
        const int start = (int) (0.5 * sr), end = (int) (1.5 * sr);
        EXPECT_GT(peakOf(out, start, end), 1.0e-3f) << "the note must sound";
        EXPECT_NEAR(measuredFrequency(out.getReadPointer(0), start, end, sr), 440.0, 0.5) << sr;
    }
}

TEST_F(HostedTembra3, AHeldChordAndItsReleaseEndInSilence)
{
    auto plugin = loadBundle();
    ASSERT_NE(plugin, nullptr);
    const double sr = 48000.0;
    const auto out = renderHosted(*plugin, sr, 512, 8.0,
                                  { { 0.0, 60, true }, { 0.0, 64, true }, { 0.0, 67, true },
                                    { 1.0, 60, false }, { 1.0, 64, false }, { 1.0, 67, false } });
    ASSERT_TRUE(allFinite(out));
    EXPECT_GT(peakOf(out, 0, (int) sr), 1.0e-3f);
    EXPECT_LT(peakOf(out, (int) (7.0 * sr), (int) (8.0 * sr)), 1.0e-5f) << "released notes must die away";
}
