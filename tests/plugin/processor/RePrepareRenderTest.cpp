// A host that prepares again (a new rate or block size, a transport restart,
// an offline render after playback) hears the sound as it first played: the
// benchmark's chord8, rendered after a prepare, gives the same bits after
// further prepares, and after a prepare at another rate and back.
#include "bench/ScenarioSettings.h"
#include "plugin/processor/PluginProcessor.h"
#include "content/presets/Tembra3PresetManager.h"
#include "tests/plugin/processor/FactoryProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int handOffBlocks = 19; // the load's 80 ms output hand-off
constexpr int renderBlocks = 40;  // 213 ms: held for the first half, then released

std::vector<float> renderChord8(Tembra3AudioProcessor& p, double sampleRate, int blocks)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> out;
    out.reserve((size_t) (2 * blockSize * blocks));
    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        tembra::bench::scenarioEvents("chord8", (long long) b * blockSize, blockSize, sampleRate, midi);
        if (b == blocks / 2)
            for (int k = 0; k < 8; ++k)
                midi.addEvent(juce::MidiMessage::noteOff(1, 36 + (k * 7) % 60), 0);
        buffer.clear();
        p.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                out.push_back(buffer.getSample(c, i));
    }
    return out;
}

// The first sample index where the two renders differ, or -1.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return (long) i;
    return -1;
}

struct RePrepareRender : ::testing::TestWithParam<const char*>
{
};
} // namespace

TEST_P(RePrepareRender, Chord8RendersTheSameBitsAfterEachPrepare)
{
    tembra::test::FactoryProcessor f(rate, blockSize);
    auto& p = f.processor;
    ASSERT_TRUE(p.getPresetManager().loadPreset(f.entryNamed(GetParam()), false));
    p.prepareToPlay(rate, blockSize);
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < handOffBlocks; ++b)
            p.processBlock(buffer, midi);
    }
    p.prepareToPlay(rate, blockSize);
    const auto first = renderChord8(p, rate, renderBlocks);

    p.prepareToPlay(rate, blockSize);
    EXPECT_EQ(firstDifference(first, renderChord8(p, rate, renderBlocks)), -1) << "after a second prepare";

    p.prepareToPlay(44100.0, blockSize);
    renderChord8(p, 44100.0, renderBlocks);
    p.prepareToPlay(rate, blockSize);
    EXPECT_EQ(firstDifference(first, renderChord8(p, rate, renderBlocks)), -1) << "after 44.1 kHz and back";
}

// Sounds whose notes draw on the voices' random sequences (unison, drift,
// grain clouds), sounds with a lo-fi noise floor, and mono sounds with glide
// or legato.
INSTANTIATE_TEST_SUITE_P(FactorySounds, RePrepareRender,
                         ::testing::Values("Cobaltmane Edge", "Static Garden Ripple", "Wirefield Surface", "Stormglass Power",
                                           "Paper Comet Murmur", "Glass Meridian Scream", "Wirefield Drawbar",
                                           "Skyweaver Reed Stop", "Cobaltmane Click", "Emberline Halo",
                                           "Quartzback Solo", "Quartzback Snap", "Saltmarrow Whistle",
                                           "Hollow Signal Bugle"));
