// How a new sound reaches the engine: the load-sequence bracket keeps half
// applied sounds away from the audio thread, and the sound-applied hand-over
// reselects the oscillators' wavetables.
#include "plugin/processor/PluginProcessor.h"
#include "content/presets/Tembra3PresetManager.h"
#include "engine/synth/SynthEngine.h"

#include <gtest/gtest.h>

#include <cmath>

using tembra::services::diagnostics::Event;

namespace
{
// Plays one block before each test body, so the engine already holds the start-up parameters and a
// later change can be told from them.
struct SoundHandOver : ::testing::Test
{
    SoundHandOver()
    {
        processor.setPlayConfigDetails(0, 2, 48000.0, 64);
        processor.prepareToPlay(48000.0, 64);
        block();
    }
    // Runs on the calling thread, so a test decides exactly when a block falls, even in the middle
    // of a load. The audio itself is dropped.
    void block()
    {
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);
    }
    // Turns the linear gain back into decibels, 1.0 giving 0 dB. The floor of 1e-9 keeps log10
    // away from zero and reads as -180 dB.
    float engineMasterDb() { return 20.0f * std::log10(std::max(processor.getEngine().targetMasterGain(), 1.0e-9f)); }

    Tembra3AudioProcessor processor;
};
} // namespace

// The callback plays its block while applySound is still running, which puts a block inside the
// load without a second thread. The first check relies on a start-up master gain of 0 dB.
TEST_F(SoundHandOver, AHalfAppliedSoundNeverReachesTheEngine)
{
    processor.getPresetManager().applySound([&] {
        processor.setParameterActualValueOnMessageThread("masterGain", -24.0f);
        block(); // a block while the load runs keeps the previous parameters
        EXPECT_NEAR(engineMasterDb(), 0.0f, 0.01f);
    });
    block();
    EXPECT_NEAR(engineMasterDb(), -24.0f, 0.01f);
}

// Edits one attribute of a real saved state, so the rest of the chunk stays as the processor wrote
// it and only the missing wavetable is new to the load.
TEST_F(SoundHandOver, RestoringAStateRecordsTheSoundAndReselectsWavetables)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);
    auto xml = juce::AudioProcessor::getXmlFromBinary(chunk.getData(), (int) chunk.getSize());
    ASSERT_NE(xml, nullptr);
    xml->setAttribute("oscCWavetableId", "user:missing.wav");
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary(*xml, edited);

    processor.setStateInformation(edited.getData(), (int) edited.getSize());
    const auto records = processor.getDiagnostics().recentRecords();
    // Must come before back(), which is undefined on an empty list.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().event, Event::soundStateApplied);
    EXPECT_EQ(processor.getOscillatorWavetableId(0), "factory:core");
    EXPECT_EQ(processor.getOscillatorWavetableId(2), "factory:core") << "an ID the library lacks keeps the current wavetable";
    // The ID alone would not show that the oscillator still has a table to play, so the bank is
    // checked as well.
    EXPECT_NE(processor.getOscillatorWavetableBank(2), nullptr);

    juce::String error;
    // Asking for the same missing ID directly fails with a message, whereas the state load above
    // keeps the current table and carries on.
    EXPECT_FALSE(processor.selectWavetableForOscillator(1, "user:missing.wav", error, true));
    EXPECT_EQ(error, "Wavetable is not present in the library.");
}

TEST_F(SoundHandOver, WavetableRepickNeedsItsSwitchAndPicksAmongTheLibrarysTables)
{
    auto& presets = processor.getPresetManager();
    // Seed and amount are the same as in the call further down, so the switch alone accounts for
    // the different result.
    EXPECT_EQ(presets.repickWavetable(0, 1.0f, false), 0);
    for (int osc = 0; osc < 4; ++osc)
        EXPECT_EQ(processor.getOscillatorWavetableId(osc), "factory:core");
    EXPECT_EQ(presets.repickWavetable(0, 1.0f, true), 1) << "the collection tables are candidates";
    // Which oscillator changes is left open. Each must hold either a collection table or its old
    // one, and the number changed must match the returned count.
    int picked = 0;
    for (int osc = 0; osc < 4; ++osc)
        if (processor.getOscillatorWavetableId(osc).startsWith("factory:collection:v1:"))
            ++picked;
        else
            EXPECT_EQ(processor.getOscillatorWavetableId(osc), "factory:core");
    EXPECT_EQ(picked, 1);
}

TEST(WavetableRepickPlan, SparesTheLoudestAndIneligibleOscillators)
{
    using P = Tembra3AudioProcessor;
    // Only the enabled flag and gain are set for oscillator 0, yet it has to be picked, so the
    // other fields' defaults must leave an oscillator eligible.
    std::array<P::RepickOscillator, 4> oscs {};
    for (auto& o : oscs)
    {
        o.enabled = true;
        o.gainDb = -6.0f;
    }
    oscs[1].gainDb = -3.0f;          // loudest: protected
    oscs[2].wavetableEngine = false; // another engine
    oscs[3].playsSample = true;      // sample-based bank

    for (std::uint32_t seed : { 0u, 1u, 12345u, 0xdeadbeefu })
    {
        // With 1 protected and 2 and 3 ineligible, only 0 remains, whatever the seed. The seed may
        // move just the start, which has to index one of the 5 candidates.
        const auto plan = P::planWavetableRepick(seed, 1.0f, oscs, 5);
        ASSERT_EQ(plan.count, 1) << seed;
        EXPECT_EQ(plan.attempts[0].oscillator, 0);
        EXPECT_GE(plan.attempts[0].start, 0);
        EXPECT_LT(plan.attempts[0].start, 5);
    }
}

TEST(WavetableRepickPlan, AmountSeedAndCandidateRules)
{
    using P = Tembra3AudioProcessor;
    std::array<P::RepickOscillator, 4> oscs {};
    for (auto& o : oscs)
    {
        o.enabled = true;
        o.gainDb = -12.0f;
    }
    // Makes oscillator 0 the protected one, which leaves 1, 2 and 3 and so the count of 3 expected
    // at full amount.
    oscs[0].gainDb = 0.0f;

    EXPECT_EQ(P::planWavetableRepick(7, 0.0f, oscs, 8).count, 0) << "amount 0 never draws at or below it";
    EXPECT_EQ(P::planWavetableRepick(7, 1.0f, oscs, 1).count, 0) << "fewer than two candidates";
    EXPECT_EQ(P::planWavetableRepick(7, 1.0f, oscs, 8).count, 3);

    // Seed 0 must give the same plan as 0x9E3779B9. An amount below 1 lets the draws decide which
    // oscillators are taken, so the comparison covers that choice as well as the starts.
    const auto zero = P::planWavetableRepick(0, 0.6f, oscs, 8);
    const auto golden = P::planWavetableRepick(0x9E3779B9u, 0.6f, oscs, 8);
    ASSERT_EQ(zero.count, golden.count);
    for (int i = 0; i < zero.count; ++i)
    {
        EXPECT_EQ(zero.attempts[(size_t) i].oscillator, golden.attempts[(size_t) i].oscillator);
        EXPECT_EQ(zero.attempts[(size_t) i].start, golden.attempts[(size_t) i].start);
    }

    // Ties keep the lower number protected; silent oscillators are never picked.
    oscs[0].gainDb = -12.0f;
    // Oscillators 0, 1 and 2 now tie at -12 dB. With 0 protected and 3 silent, 1 and 2 are left.
    oscs[3].gainDb = -100.0f;
    const auto plan = P::planWavetableRepick(99, 1.0f, oscs, 8);
    for (int i = 0; i < plan.count; ++i)
    {
        EXPECT_NE(plan.attempts[(size_t) i].oscillator, 0);
        EXPECT_NE(plan.attempts[(size_t) i].oscillator, 3);
    }
    // Without this count an empty plan would pass, as the loop above would check nothing.
    EXPECT_EQ(plan.count, 2);
}
