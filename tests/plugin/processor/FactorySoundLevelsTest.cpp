// Every factory sound as a host plays it through the processor: a C4-E4-G4
// chord and a single C4, each after a fresh prepare and struck once the load's
// output hand-off has ended, are finite, audible and at or below full scale;
// and a sound loaded after another plays at the level of a fresh prepare.
#include "plugin/processor/PluginProcessor.h"
#include "content/presets/Tembra3PresetManager.h"
#include "tests/plugin/processor/FactoryProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace
{
using tembra::test::FactoryProcessor;
constexpr double levelsRate = 48000.0;
constexpr int levelsBlockSize = 512;
// The hand-off holds the first 80 ms after a load; notes are struck after it.
constexpr double afterHandOff = 0.1;
// -60 dBFS: the quietest chord of the collection peaks near -28 dBFS.
constexpr float silenceFloor = 0.001f;

struct Render
{
    float peak = 0.0f;
    double energy = 0.0;
    bool finite = true;
};

Render play(Tembra3AudioProcessor& p, std::initializer_list<int> notes, double holdSeconds, double tailSeconds)
{
    Render r;
    juce::AudioBuffer<float> buffer(2, levelsBlockSize);
    const int holdBlocks = (int) std::ceil(holdSeconds * levelsRate / levelsBlockSize);
    const int tailBlocks = (int) std::ceil(tailSeconds * levelsRate / levelsBlockSize);
    for (int b = 0; b < holdBlocks + tailBlocks; ++b)
    {
        juce::MidiBuffer midi;
        for (int n : notes)
            if (b == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, n, (juce::uint8) 100), 0);
            else if (b == holdBlocks)
                midi.addEvent(juce::MidiMessage::noteOff(1, n), 0);
        buffer.clear();
        p.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < levelsBlockSize; ++i)
            {
                const float v = buffer.getSample(ch, i);
                if (!std::isfinite(v))
                    r.finite = false;
                else
                {
                    r.peak = std::max(r.peak, std::abs(v));
                    r.energy += (double) v * v;
                }
            }
    }
    return r;
}

void rest(Tembra3AudioProcessor& p, double seconds)
{
    play(p, {}, seconds, 0.0);
}

float decibels(double gain)
{
    return (float) (20.0 * std::log10(std::max(gain, 1.0e-12)));
}

struct FactorySoundLevels : ::testing::TestWithParam<int>
{
};
} // namespace

TEST_P(FactorySoundLevels, ChordAndNoteAreFiniteAudibleAndWithinFullScale)
{
    FactoryProcessor f(levelsRate, levelsBlockSize);
    auto& p = f.processor;
    auto& manager = p.getPresetManager();
    ASSERT_EQ(f.factory.size(), 440u);
    struct Case
    {
        const char* name;
        std::initializer_list<int> notes;
        double hold;
    };
    // Short, to keep the 440 sounds to half a minute per shard: a slow pad
    // is not at its full level yet (the loudest chord is then about 0.5 dB
    // short of its peak), every sound is well above -60 dBFS.
    const Case cases[] = { { "chord", { 60, 64, 67 }, 0.5 }, { "note", { 60 }, 0.25 } };
    for (const auto index : f.shard(GetParam()))
    {
        const auto name = manager.entries[index].name;
        ASSERT_TRUE(manager.loadPreset(index, false)) << name;
        for (const auto& c : cases)
        {
            p.prepareToPlay(levelsRate, levelsBlockSize);
            rest(p, afterHandOff);
            const auto r = play(p, c.notes, c.hold, 0.15);
            EXPECT_TRUE(r.finite) << name << ", " << c.name;
            EXPECT_LE(r.peak, 1.0f) << name << ", " << c.name << ": " << decibels(r.peak) << " dBFS";
            EXPECT_GT(r.peak, silenceFloor) << name << ", " << c.name << ": " << decibels(r.peak) << " dBFS";
        }
    }
}

// About half a minute per shard.
INSTANTIATE_TEST_SUITE_P(Shard, FactorySoundLevels, ::testing::Range(0, tembra::test::factoryShardCount));

// A load leaves nothing of the previous sound behind: loaded while the
// previous sound still sounds, a sound plays (after the hand-off) as it does
// after a fresh prepare.
TEST(FactorySoundLoads, ASoundLoadedAfterAnotherPlaysAtItsFreshLevel)
{
    FactoryProcessor f(levelsRate, levelsBlockSize);
    auto& p = f.processor;
    auto& manager = p.getPresetManager();
    struct Pair
    {
        const char* sound;
        const char* previous;
    };
    const Pair pairs[] = { { "Ironbloom Flick", "Quartzback Drift" },
                           { "Ironbloom Flick", "Velvet Engine Thump" },
                           { "Blackreed Veil", "Ironbloom Flick" } };
    for (const auto& pair : pairs)
    {
        ASSERT_TRUE(manager.loadPreset(f.entryNamed(pair.sound), false));
        p.prepareToPlay(levelsRate, levelsBlockSize);
        rest(p, afterHandOff);
        const auto fresh = play(p, { 60, 64, 67 }, 1.0, 0.25);

        ASSERT_TRUE(manager.loadPreset(f.entryNamed(pair.previous), false));
        p.prepareToPlay(levelsRate, levelsBlockSize);
        rest(p, afterHandOff);
        play(p, { 60, 64, 67 }, 0.3, 0.1); // its release rings on into the load
        ASSERT_TRUE(manager.loadPreset(f.entryNamed(pair.sound), false));
        rest(p, afterHandOff);
        const auto after = play(p, { 60, 64, 67 }, 1.0, 0.25);

        EXPECT_NEAR(decibels(after.peak), decibels(fresh.peak), 0.5f) << pair.sound << " after " << pair.previous;
        EXPECT_NEAR(decibels(std::sqrt(after.energy)), decibels(std::sqrt(fresh.energy)), 0.5f)
            << pair.sound << " after " << pair.previous;
    }
}
