// Tail and latency the processor reports for the effect types in its rack.
#include "plugin/processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
void setType(Tembra3AudioProcessor& p, int slot, int fxType)
{
    p.setParameterActualValueOnMessageThread("fxSlot" + juce::String(slot) + "TypeCode", (float) (fxType + 1));
}
} // namespace

TEST(TailAndLatency, TailGrowsWithLongAndEndlessEffects)
{
    struct Case { std::vector<std::pair<int, int>> slots; double tail; };
    const Case cases[] = {
        { {}, 30.0 },
        { { { 3, 15 } }, 600.0 },        // Character Delay
        { { { 3, 16 } }, 120.0 },        // Pitch / Harmony
        { { { 2, 16 }, { 9, 15 } }, 600.0 },
        { { { 16, 14 } }, 3600.0 },      // Space Reverb
        { { { 1, 21 } }, 3600.0 },       // Granular / Glitch
        { { { 5, 22 } }, 3600.0 },       // Spectral / Formant
        { { { 1, 10 } }, 30.0 },         // a core type without a long tail
    };
    for (const auto& c : cases)
    {
        Tembra3AudioProcessor p;
        for (const auto& [slot, type] : c.slots)
            setType(p, slot, type);
        EXPECT_DOUBLE_EQ(p.getTailLengthSeconds(), c.tail) << c.slots.size();
    }
}

TEST(TailAndLatency, LatencyFollowsTypesBranchesAndRouting)
{
    Tembra3AudioProcessor p;
    setType(p, 1, 22); // Spectral / Formant: 1,024
    setType(p, 2, 29); // Lookahead Limiter: ceil(0.005 sr)
    std::array<int, 16> branches {};
    branches[1] = 1;

    p.setFxRackRouting(1, branches);
    EXPECT_EQ(p.computeFxLatencySamples(48000.0), 1024);
    p.setFxRackRouting(0, branches);
    EXPECT_EQ(p.computeFxLatencySamples(48000.0), 1264);
    EXPECT_EQ(p.computeFxLatencySamples(44100.0), 1024 + 221);

    p.prepareToPlay(48000.0, 256);
    EXPECT_EQ(p.getLatencySamples(), 1264);
    p.releaseResources();

    Tembra3AudioProcessor convolution;
    setType(convolution, 7, 32);
    for (double sr : { 44100.0, 96000.0 })
        EXPECT_EQ(convolution.computeFxLatencySamples(sr), 128);
}
