// A new sound reaches the engine whole: host states and presets loaded on the
// message thread while another thread renders blocks never hand the engine a
// mix of two sounds; the seam after the change starts at the last sample.
#include "plugin/processor/PluginProcessor.h"
#include "content/presets/Tembra3PresetManager.h"
#include "engine/synth/SynthEngine.h"
#include "plugin/processor/output/Tembra3OutputChain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
// Two parameters stand for a whole sound. The sounds compared in the first test differ in both
// values, so a pair taken from two of them matches none: a master of -24 dB with an oscillator
// gain of 0 dB belongs to no sound.
struct Sound
{
    float masterDb;
    float oscillatorDb;
};

// The chunk is made by changing the live processor, which is left on sound `s` afterwards. Callers
// that need another sound must load it again.
juce::MemoryBlock stateWith(Tembra3AudioProcessor& p, const Sound& s)
{
    p.setParameterActualValueOnMessageThread("masterGain", s.masterDb);
    p.setParameterActualValueOnMessageThread("oscillatorGain", s.oscillatorDb);
    juce::MemoryBlock chunk;
    p.getStateInformation(chunk);
    return chunk;
}

// The engine's record holds the master gain in decibels but the oscillator gain as a factor, so
// only the second is converted: -6 dB becomes about 0.501. Each has its own tolerance for
// rounding.
bool isOneOf(const tembra::SynthParameters& p, std::initializer_list<Sound> sounds)
{
    for (const auto& s : sounds)
        if (std::abs(p.masterGain - s.masterDb) < 1.0e-3f
            && std::abs(p.oscillatorGain - std::pow(10.0f, s.oscillatorDb / 20.0f)) < 1.0e-4f)
            return true;
    return false;
}
} // namespace

TEST(PresetTransition, LoadsOnTheMessageThreadNeverReachTheEngineHalfApplied)
{
    Tembra3AudioProcessor processor;
    processor.setPlayConfigDetails(0, 2, 48000.0, 64);
    const Sound init { 0.0f, -6.0f }, a { -24.0f, -12.0f }, b { -6.0f, 0.0f }, c { -12.0f, -3.0f };
    const auto chunkA = stateWith(processor, a);
    const auto chunkB = stateWith(processor, b);
    // Building the chunks left the processor on sound B, so A is loaded again before the prepare.
    processor.setStateInformation(chunkA.getData(), (int) chunkA.getSize());
    processor.prepareToPlay(48000.0, 64);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 }, mixed { 0 };
    // The engine's record is read on the thread that runs `processBlock`, between two blocks, so
    // the check does not race with the handover. The main thread reads it only after the join.
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        while (!done.load(std::memory_order_acquire))
        {
            buffer.clear();
            processor.processBlock(buffer, midi);
            if (!isOneOf(processor.getEngine().currentParameters(), { init, a, b, c }))
                mixed.fetch_add(1);
            blocks.fetch_add(1);
        }
    });

    // The first blocks hand the engine sound A before the loads begin.
    while (blocks.load() < 4)
        std::this_thread::yield();
    // Each round loads B as a host state, C through the preset manager and A as a host state
    // again. C is written as two separate parameter changes, and blocks rendered between them are
    // where a mix could appear.
    for (int round = 0; round < 4; ++round)
    {
        processor.setStateInformation(chunkB.getData(), (int) chunkB.getSize());
        processor.getPresetManager().applySound([&] {
            processor.setParameterActualValueOnMessageThread("masterGain", c.masterDb);
            processor.setParameterActualValueOnMessageThread("oscillatorGain", c.oscillatorDb);
        });
        processor.setStateInformation(chunkA.getData(), (int) chunkA.getSize());
    }
    // The last load is handed over by the next blocks.
    const int seen = blocks.load();
    // One block may have been under way when `seen` was read. Waiting for eight leaves at least
    // seven that began after the last load.
    while (blocks.load() < seen + 8)
        std::this_thread::yield();
    // The release store pairs with the acquire load in the thread's loop condition.
    done.store(true, std::memory_order_release);
    audio.join();

    EXPECT_EQ(mixed.load(), 0) << "blocks that handed the engine a half-applied sound";
    EXPECT_TRUE(isOneOf(processor.getEngine().currentParameters(), { a }));
}

TEST(PresetTransition, TheOutputLevelsWaitForTheWholeSoundWhileALoadIsHalfWritten)
{
    // Two instances play one note; one of them takes a new trim and master
    // gain inside a load that has not ended. Until it ends, both play the
    // same bits: the levels of the half-written sound are not heard.
    Tembra3AudioProcessor loading, steady;
    // Both instances get the same setup and later the same events, so any difference in their
    // output comes from the load.
    for (auto* p : { &loading, &steady })
    {
        p->setPlayConfigDetails(0, 2, 48000.0, 128);
        p->prepareToPlay(48000.0, 128);
    }
    juce::AudioBuffer<float> a(2, 128), b(2, 128);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
    const auto play = [&] {
        loading.processBlock(a, midi);
        steady.processBlock(b, midi);
        midi.clear();
    };
    // The comparison is exact, with no tolerance: even a slight early move of the gain would count
    // as a difference.
    const auto same = [&] {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                if (a.getSample(ch, i) != b.getSample(ch, i))
                    return false;
        return true;
    };
    for (int i = 0; i < 8; ++i)
        play();
    ASSERT_TRUE(same()) << "two instances play one note alike";
    // Two silent buffers would also be the same, so the note has to be audible for the comparison
    // to mean anything.
    ASSERT_GT(a.getMagnitude(0, 128), 1.0e-3f);
    {
        // The load lasts as long as this object. The blocks inside the scope run with both new
        // values written but the load still open, and the closing brace ends it.
        const Tembra3PresetManager::ScopedOutsideLoad load(loading.getPresetManager());
        loading.setParameterActualValueOnMessageThread("patchTrimDbV85", -24.0f);
        loading.setParameterActualValueOnMessageThread("masterGain", -24.0f);
        for (int i = 0; i < 4; ++i)
        {
            play();
            EXPECT_TRUE(same()) << "block " << i << " of the load";
        }
    }
    // Eight blocks are 1,024 samples, about 21 ms, for the new levels to settle before they are
    // measured.
    for (int i = 0; i < 8; ++i)
        play();
    // -48 dB is a factor of about 0.004, under the limit of 0.01. One of the two changes alone
    // would leave about 0.063 and fail, so both must have arrived.
    EXPECT_LT(a.getMagnitude(0, 128), 0.01f * b.getMagnitude(0, 128)) << "both new levels (-48 dB) once the load ends";
}

TEST(PresetTransition, TheOutgoingLevelIsMeasuredAgainstTheNewSound)
{
    // The results match the product of the first two arguments divided by the product of the last
    // two: 1 * 1 / (0.5 * 1) = 2 and 0.5 * 0.5 / (1 * 1) = 0.25.
    EXPECT_FLOAT_EQ(Tembra3OutputChain::transitionLevel(1.0f, 1.0f, 0.5f, 1.0f), 2.0f);
    EXPECT_FLOAT_EQ(Tembra3OutputChain::transitionLevel(0.5f, 0.5f, 1.0f, 1.0f), 0.25f);
    EXPECT_GT(Tembra3OutputChain::transitionLevel(1.0f, 1.0f, 0.0f, 1.0f), 1.0e11f) << "a silent new sound is no division by zero";
}

TEST(PresetTransition, TheSeamStartsFromTheLastSampleHeard)
{
    Tembra3AudioProcessor processor;
    processor.setPlayConfigDetails(0, 2, 48000.0, 256);
    processor.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
    for (int i = 0; i < 20; ++i)
    {
        processor.processBlock(buffer, midi);
        midi.clear();
    }
    // Index 255 is the last sample of the block. It is copied now because the next `processBlock`
    // writes over the buffer.
    const float lastLeft = buffer.getSample(0, 255);
    // If the last sample were zero, a new sound that simply began from silence would pass as well.
    ASSERT_NE(lastLeft, 0.0f);

    // Trim and oscillator gain change together, so without a blend the first new sample would not
    // land on the old value.
    processor.getPresetManager().applySound([&] {
        processor.setParameterActualValueOnMessageThread("patchTrimDbV85", -6.0f);
        processor.setParameterActualValueOnMessageThread("oscillatorGain", 0.0f);
    });
    processor.processBlock(buffer, midi);
    // Exact equality is meant: the first sample of the new block repeats the old one, and the
    // blend moves away from it afterwards.
    EXPECT_EQ(buffer.getSample(0, 0), lastLeft) << "the new sound blends in from the previous block's last sample";
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(std::isfinite(buffer.getSample(0, i)));
}

TEST(PresetTransition, TheOutgoingEffectsRingOutAtTheStatedLevelWhenTailsArePreserved)
{
    // Each setting gets a processor of its own, so a tail left by the first pass cannot reach the
    // second.
    for (const bool preserve : { true, false })
    {
        Tembra3AudioProcessor processor;
        processor.setPlayConfigDetails(0, 2, 48000.0, 128);
        processor.getProjectOptions().setProjectOption("preserveFxTails", preserve);
        processor.setParameterActualValueOnMessageThread("fxSlot1TypeCode", 12.0f); // a character unit
        processor.setParameterActualValueOnMessageThread("fxSlot1Enabled", 1.0f);
        processor.prepareToPlay(48000.0, 128);
        juce::AudioBuffer<float> buffer(2, 128);
        juce::MidiBuffer midi;
        for (int i = 0; i < 4; ++i)
            processor.processBlock(buffer, midi);
        ASSERT_EQ(processor.getEngine().transitionTailSamples(), 0);

        // Loud block in flight: the new sound's trim is +6 dB, so the old rack rings at about half.
        processor.getPresetManager().applySound([&] {
            // The outgoing sound has its trim at the default while the new one has +6 dB. The
            // hand-off level is the old level seen from the new one, 10^(-6/20), about 0.501.
            processor.setParameterActualValueOnMessageThread("patchTrimDbV85", 6.0f);
            // The same effect type is written again, and the old rack still has to ring out: the
            // tail depends on the load, not on a different effect being chosen.
            processor.setParameterActualValueOnMessageThread("fxSlot1TypeCode", 12.0f);
            processor.setParameterActualValueOnMessageThread("fxSlot1Enabled", 1.0f);
        });
        processor.processBlock(buffer, midi);
        if (preserve)
        {
            EXPECT_GT(processor.getEngine().transitionTailSamples(), 0);
            EXPECT_NEAR(processor.getEngine().transitionHandOffLevel(), std::pow(10.0f, -6.0f / 20.0f), 1.0e-4f);
        }
        else
            EXPECT_EQ(processor.getEngine().transitionTailSamples(), 0);
    }
}
