// The costliest factory sounds pinned by checksum: each plays the benchmark's
// chord8 through the real processor (loaded as the processor loads it, after a
// fresh prepare and the load's output hand-off), held and then released, and
// the bits of both output channels are hashed. Their modulation, retunes,
// stretches and sums take shortcuts that must never move one output bit; the
// values live in tests/golden/checksums/factory-sounds.txt (re-recorded with
// TEMBRA_RECORD_CHECKSUMS=1 only after an intended change of the sound).
#include "plugin/processor/PluginProcessor.h"
#include "content/presets/Tembra3PresetManager.h"
#include "tests/plugin/processor/FactoryProcessor.h"
#include "tests/support/GoldenChecksums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace
{
constexpr double factorySumRate = 48000.0;
constexpr int factorySumBlock = 256;
constexpr int factorySumHandOff = 19; // the load's 80 ms output hand-off
constexpr int factorySumHeld = 56;    // 299 ms of the chord, then
constexpr int factorySumBlocks = 88;  // 171 ms of its release

// Median and p90 sounds of the factory sweep whose modulation and glue cost
// most, with the other costliest ones; Orbitfang Tine Keys to Hollow Signal
// Bowed play the vector table core's short runs and Prism, Quiet Engine Glock
// to Violet Furnace Glide the median sounds' shared routes (a per-voice LFO
// fading in, route runs ahead of the control blocks, reference-mode filters
// retuned at every block), and the last three (of the costliest tenth) run OTA
// cascades under a global LFO.
constexpr const char* factorySumSounds[] = {
    "Stormglass Stab",     "Cinder Atlas Drip",  "Orbitfang Organum", "Glass Meridian Pipe",
    "Glass Meridian Fifths", "Tinder Choir Groove", "Skyweaver Saw Line", "Signal Cedar Combo",
    "Quartzback Spark",    "Frostcoil Upright",   "Orbitfang Tine Keys", "Quiet Engine String Pad",
    "Hollow Signal Bowed", "Quiet Engine Glock", "Moonrake Kick", "Northern Loom Combo",
    "Ironbloom Keys", "Violet Furnace Glide", "Silver Orchard Chorale", "Ghost Harbour Chant",
    "Violet Furnace Breath Choir",
};

// The hash of the render with `notes` of chord8's notes, note k starting
// k * apart samples in (chord8 itself is 8 notes 0 apart; a lone voice,
// voices that meet in odd numbers, voices that start apart), held and then
// released; peak takes its largest magnitude.
std::uint64_t renderFactoryNotes(Tembra3AudioProcessor& p, int notes, int apart, float& peak)
{
    using tembra::test::GoldenChecksums;
    juce::AudioBuffer<float> buffer(2, factorySumBlock);
    juce::MidiBuffer midi;
    for (int b = 0; b < factorySumHandOff; ++b)
    {
        buffer.clear();
        p.processBlock(buffer, midi);
    }
    std::uint64_t h = GoldenChecksums::hashStart;
    for (int b = 0; b < factorySumBlocks; ++b)
    {
        midi.clear();
        for (int k = 0; k < notes; ++k)
        {
            const int at = k * apart - b * factorySumBlock;
            if (at >= 0 && at < factorySumBlock)
                midi.addEvent(juce::MidiMessage::noteOn(1, 36 + (k * 7) % 60, (juce::uint8) 100), at);
            if (b == factorySumHeld)
                midi.addEvent(juce::MidiMessage::noteOff(1, 36 + (k * 7) % 60), 0);
        }
        buffer.clear();
        p.processBlock(buffer, midi);
        for (int i = 0; i < factorySumBlock; ++i)
            h = GoldenChecksums::hashFloat(GoldenChecksums::hashFloat(h, buffer.getSample(0, i)), buffer.getSample(1, i));
        peak = std::max(peak, buffer.getMagnitude(0, factorySumBlock));
    }
    return h;
}
} // namespace

TEST(FactorySoundChecksum, CostliestSoundsRenderTheRecordedBits)
{
    tembra::test::GoldenChecksums golden("factory-sounds");
    for (const char* name : factorySumSounds)
    {
        tembra::test::FactoryProcessor f(factorySumRate, factorySumBlock);
        auto& p = f.processor;
        ASSERT_TRUE(p.getPresetManager().loadPreset(f.entryNamed(name), false)) << name;
        p.prepareToPlay(factorySumRate, factorySumBlock);
        float peak = 0.0f;
        const std::uint64_t h = renderFactoryNotes(p, 8, 0, peak);
        EXPECT_GT(peak, 0.01f) << name << " is (nearly) silent";
        EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << tembra::test::GoldenChecksums::hex(h);
    }
    if (tembra::test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}

// The OTA cascade sounds with fewer voices than chord8: a lone voice's pair
// and odd numbers of voices, together and starting apart.
TEST(FactorySoundChecksum, OtaCascadeSoundsAtOtherVoiceCountsRenderTheRecordedBits)
{
    struct Case
    {
        int notes, apart;
    };
    constexpr Case cases[] = { { 1, 0 }, { 3, 0 }, { 5, 0 }, { 3, 1100 }, { 5, 333 } };
    tembra::test::GoldenChecksums golden("factory-sounds");
    for (const char* name : { "Silver Orchard Chorale", "Hollow Signal Bowed", "Ghost Harbour Chant" })
        for (const Case& c : cases)
        {
            tembra::test::FactoryProcessor f(factorySumRate, factorySumBlock);
            auto& p = f.processor;
            ASSERT_TRUE(p.getPresetManager().loadPreset(f.entryNamed(name), false)) << name;
            p.prepareToPlay(factorySumRate, factorySumBlock);
            float peak = 0.0f;
            const std::uint64_t h = renderFactoryNotes(p, c.notes, c.apart, peak);
            const std::string key = std::string(name) + ", " + std::to_string(c.notes) + " notes "
                                    + std::to_string(c.apart) + " apart";
            EXPECT_GT(peak, 0.01f) << key << " is (nearly) silent";
            EXPECT_TRUE(golden.matches(key, h)) << key << ": got " << tembra::test::GoldenChecksums::hex(h);
        }
    if (tembra::test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}
