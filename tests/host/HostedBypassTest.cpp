// The host's bypass switch on the hosted bundle (the VST3 bypass parameter,
// which the wrapper serves with processBlockBypassed): silent blocks at the
// same latency, note-offs that arrive meanwhile honoured, nothing sounding on
// return. And the bypassed
// road, like the plain one, takes nothing from the heap.
#include "plugin/processor/PluginProcessor.h"
#include "tests/host/HostedBundle.h"
#include "tests/support/AllocationGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>

using tembra::test::hostedBlock;
using tembra::test::hostedRate;

namespace
{

// Peak of `count` blocks; `midi` goes into the first one.
float peakOfBlocks(juce::AudioProcessor& plugin, int count, const juce::MidiBuffer& midi = {})
{
    float peak = 0.0f;
    juce::AudioBuffer<float> buffer(2, hostedBlock);
    for (int b = 0; b < count; ++b)
    {
        juce::MidiBuffer events;
        if (b == 0)
            events = midi;
        buffer.clear();
        plugin.processBlock(buffer, events);
        peak = std::max(peak, buffer.getMagnitude(0, hostedBlock));
        if (!tembra::test::allFinite(buffer))
            return INFINITY;
    }
    return peak;
}

juce::MidiBuffer noteEvents(std::initializer_list<int> on, std::initializer_list<int> off)
{
    juce::MidiBuffer midi;
    for (int n : off)
        midi.addEvent(juce::MidiMessage::noteOff(1, n), 0);
    for (int n : on)
        midi.addEvent(juce::MidiMessage::noteOn(1, n, (juce::uint8) 100), 0);
    return midi;
}
} // namespace

TEST(HostedBypass, SilentAtTheSameLatencyAndNothingSoundsOnReturn)
{
    auto plugin = tembra::test::loadBundle(hostedRate, hostedBlock);
    ASSERT_NE(plugin, nullptr);
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    auto* typeCode = tembra::test::hostedParameter(*plugin, "fxSlot1TypeCode");
    ASSERT_NE(typeCode, nullptr);
    {
        Tembra3AudioProcessor local; // for the parameter's own normalisation
        auto* own = local.getParameterState().getParameter("fxSlot1TypeCode");
        ASSERT_NE(own, nullptr);
        typeCode->setValueNotifyingHost(own->convertTo0to1(23.0f)); // Spectral / Formant: 1,024 samples
    }
    plugin->setPlayConfigDetails(0, 2, hostedRate, hostedBlock);
    plugin->prepareToPlay(hostedRate, hostedBlock);
    const int latency = plugin->getLatencySamples(); // unchanged through the bypass, whatever it is

    ASSERT_GT(peakOfBlocks(*plugin, 40, noteEvents({ 60, 64, 67 }, {})), 1.0e-3f);

    bypass->setValueNotifyingHost(1.0f);
    for (int b = 0; b < 60; ++b)
    {
        const float peak = peakOfBlocks(*plugin, 1, b == 5 ? noteEvents({}, { 60, 64, 67 }) : juce::MidiBuffer {});
        ASSERT_EQ(peak, 0.0f) << "bypassed block " << b;
        ASSERT_EQ(plugin->getLatencySamples(), latency);
    }

    bypass->setValueNotifyingHost(0.0f);
    EXPECT_LT(peakOfBlocks(*plugin, 40), 1.0e-6f) << "a note released while bypassed sounds on return";
    EXPECT_EQ(plugin->getLatencySamples(), latency);
    EXPECT_GT(peakOfBlocks(*plugin, 40, noteEvents({ 72 }, {})), 1.0e-3f);
    plugin->releaseResources();
}

// The processor compiled into this test: a bypassed block, the first one
// included, must not touch the heap either.
TEST(HostedBypass, BypassedBlocksDoNotAllocate)
{
    ASSERT_TRUE(tembra::test::countingOperatorNewInstalled());
    Tembra3AudioProcessor processor;
    ASSERT_GE(processor.addFxEffect(22, 0), 0);
    processor.setPlayConfigDetails(0, 2, hostedRate, hostedBlock);
    processor.prepareToPlay(hostedRate, hostedBlock);

    juce::AudioBuffer<float> buffer(2, hostedBlock);
    auto midi = noteEvents({ 60, 64, 67 }, {});
    processor.processBlock(buffer, midi); // the first block may settle lazily built state
    auto more = noteEvents({ 72 }, { 60 });

    tembra::test::AllocationGuard guard;
    for (int b = 0; b < 8; ++b)
    {
        processor.processBlockBypassed(buffer, more);
        more.clear();
    }
    processor.processBlock(buffer, more);
    EXPECT_EQ(guard.allocations(), 0u);
    processor.releaseResources();
}
