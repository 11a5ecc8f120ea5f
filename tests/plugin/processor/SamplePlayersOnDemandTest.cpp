// The processor builds the voices' sample players only for the oscillators
// whose bank holds a recording: none for the factory banks, and for a slot
// before a bank with a recording published there reaches the audio thread.
#include "plugin/processor/PluginProcessor.h"
#include "engine/synth/SynthEngine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
std::shared_ptr<const tembra::WavetableBank> oneShotBank()
{
    tembra::SamplePlaybackData data;
    data.sampleMode = 1;
    data.sampleRate = 48000.0;
    data.left.resize(48000);
    for (std::size_t i = 0; i < data.left.size(); ++i)
        data.left[i] = 0.5f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    data.right = data.left;
    return tembra::WavetableBank::fromSample(std::move(data), "one shot");
}

float renderBlock(Tembra3AudioProcessor& p, bool noteOn)
{
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    if (noteOn)
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
    p.processBlock(buffer, midi);
    return buffer.getMagnitude(0, 0, buffer.getNumSamples());
}
} // namespace

TEST(SamplePlayersOnDemand, OnlyASlotWhoseBankHoldsARecordingGetsPlayers)
{
    Tembra3AudioProcessor p;
    p.prepareToPlay(48000.0, 256);
    EXPECT_EQ(p.getEngine().samplePlayerMask(), 0u); // factory banks: no recording
    renderBlock(p, false);
    EXPECT_EQ(p.getEngine().samplePlayerMask(), 0u);

    const auto bank = oneShotBank();
    ASSERT_NE(bank, nullptr);
    p.publishOscillatorWavetableBank(0, bank);
    EXPECT_EQ(p.getEngine().samplePlayerMask(), 1u); // before the audio thread sees the bank
    float level = renderBlock(p, true);
    for (int b = 0; b < 8; ++b)
        level = std::max(level, renderBlock(p, false));
    EXPECT_GT(level, 0.01f);
    p.publishOscillatorWavetableBank(0, nullptr); // kept
    renderBlock(p, false);
    EXPECT_EQ(p.getEngine().samplePlayerMask(), 1u);
    p.releaseResources();
}
