// Every factory sound plays the benchmark's chord8 without touching the heap:
// loaded as the processor loads it, after a fresh prepare and the load's
// output hand-off, once the chord has sounded for a few blocks, neither the
// held chord nor its release allocates or frees.
#include "bench/ScenarioSettings.h"
#include "plugin/processor/PluginProcessor.h"
#include "content/presets/Tembra3PresetManager.h"
#include "tests/plugin/processor/FactoryProcessor.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double allocationRate = 48000.0;
constexpr int allocationBlockSize = 256;
constexpr int handOffBlocks = 19;  // 101 ms: the hand-off holds the first 80 ms after a load
constexpr int settleBlocks = 4;    // the first blocks may settle state built on demand
constexpr int heldBlocks = 188;    // 1 s
constexpr int releaseBlocks = 47;  // 0.25 s

struct FactorySoundAllocation : ::testing::TestWithParam<int>
{
};
} // namespace

TEST_P(FactorySoundAllocation, Chord8NeitherAllocatesNorFreesOnceItSounds)
{
    ASSERT_TRUE(tembra::test::countingOperatorNewInstalled());
    tembra::test::FactoryProcessor f(allocationRate, allocationBlockSize);
    auto& p = f.processor;
    auto& manager = p.getPresetManager();
    ASSERT_EQ(f.factory.size(), 440u);
    juce::AudioBuffer<float> buffer(2, allocationBlockSize);
    juce::MidiBuffer midi;
    midi.ensureSize(4096); // the events' room, so that only the processor could allocate
    for (const auto index : f.shard(GetParam()))
    {
        const auto name = manager.entries[index].name;
        ASSERT_TRUE(manager.loadPreset(index, false)) << name;
        p.prepareToPlay(allocationRate, allocationBlockSize);
        long long at = 0;
        bool finite = true;
        float peak = 0.0f;
        auto render = [&](bool chord) {
            midi.clear();
            if (chord)
                tembra::bench::scenarioEvents("chord8", at, allocationBlockSize, allocationRate, midi);
            else if (at == (long long) (settleBlocks + heldBlocks) * allocationBlockSize)
                for (int k = 0; k < 8; ++k)
                    midi.addEvent(juce::MidiMessage::noteOff(1, 36 + (k * 7) % 60), 0);
            buffer.clear();
            p.processBlock(buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < allocationBlockSize; ++i)
                {
                    const float v = buffer.getSample(c, i);
                    finite = finite && std::isfinite(v);
                    peak = std::max(peak, std::abs(v));
                }
            at += allocationBlockSize;
        };
        for (int b = 0; b < handOffBlocks; ++b)
        {
            midi.clear();
            p.processBlock(buffer, midi);
        }
        for (int b = 0; b < settleBlocks; ++b)
            render(true);
        tembra::test::AllocationGuard guard;
        for (int b = 0; b < heldBlocks; ++b)
            render(true);
        for (int b = 0; b < releaseBlocks; ++b)
            render(false);
        EXPECT_EQ(guard.allocations(), 0u) << name;
        EXPECT_EQ(guard.deallocations(), 0u) << name;
        EXPECT_TRUE(finite) << name;
        EXPECT_GT(peak, 0.0f) << name << " sounds";
    }
}

// About half a minute per shard.
INSTANTIATE_TEST_SUITE_P(Shard, FactorySoundAllocation, ::testing::Range(0, tembra::test::factoryShardCount));
