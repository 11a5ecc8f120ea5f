// A host's automation reaches the sound: a cutoff and a level moved through the
// hosted bundle's parameters while a chord plays change what comes out, block
// by block, as the same moves on the processor compiled into the test do.
#include "plugin/processor/PluginProcessor.h"
#include "tests/host/HostedBundle.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using tembra::test::hostedBlock;
using tembra::test::hostedRate;

namespace
{
constexpr int blocks = 120; // 0.64 s
constexpr int moveAt = 60;

// RMS of the left channel of each block of a held chord. Before each block
// the parameter is set to `before` until block moveAt, to `after` from then on
// (the other one stays where it was left: fully open, at full level).
std::vector<double> blockLevels(juce::AudioProcessor& processor, juce::AudioProcessorParameter& moved, float before,
                                float after)
{
    processor.setPlayConfigDetails(0, 2, hostedRate, hostedBlock);
    processor.prepareToPlay(hostedRate, hostedBlock);
    std::vector<double> levels;
    juce::AudioBuffer<float> buffer(2, hostedBlock);
    for (int b = 0; b < blocks; ++b)
    {
        moved.setValueNotifyingHost(b < moveAt ? before : after);
        juce::MidiBuffer midi;
        if (b == 0)
            for (int note : { 48, 55, 60, 64 })
                midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 100), 0);
        buffer.clear();
        processor.processBlock(buffer, midi);
        levels.push_back(buffer.getRMSLevel(0, 0, hostedBlock));
    }
    processor.releaseResources();
    return levels;
}
} // namespace

TEST(HostedAutomation, ACutoffAndALevelMovedDuringPlaybackSoundAsTheyDoInProcess)
{
    auto plugin = tembra::test::loadBundle();
    ASSERT_NE(plugin, nullptr);
    Tembra3AudioProcessor processor;

    struct Move
    {
        const char* id;
        float change; // the share of the level left at the end, at most
    };
    for (const Move move : { Move { "filterCutoffHz", 0.5f }, Move { "oscillatorGain", 0.8f } })
    {
        SCOPED_TRACE(move.id);
        auto* hosted = tembra::test::hostedParameter(*plugin, move.id);
        auto* own = processor.getParameterState().getParameter(move.id);
        ASSERT_NE(hosted, nullptr);
        ASSERT_NE(own, nullptr);
        const auto held = blockLevels(*plugin, *hosted, 1.0f, 1.0f);
        const auto moved = blockLevels(*plugin, *hosted, 1.0f, 0.0f);
        const auto reference = blockLevels(processor, *own, 1.0f, 0.0f);
        hosted->setValueNotifyingHost(1.0f);
        own->setValueNotifyingHost(1.0f);

        ASSERT_GT(held[moveAt - 10], 1.0e-3);
        EXPECT_EQ(moved[moveAt - 10], held[moveAt - 10]) << "the same until the move";
        EXPECT_LT(moved[blocks - 10], move.change * held[blocks - 10]) << "the move must be heard";
        for (int b = 0; b < blocks; ++b)
            ASSERT_NEAR(moved[(size_t) b], reference[(size_t) b], 1.0e-6 + 1.0e-5 * reference[(size_t) b]) << "block " << b;
    }
}
