// Vector motion block entry: processSamples(n) must leave exactly the state
// of n processSample() calls and return the last of their outputs, on and
// off, for every kind of shape and across setting changes and note-ons.
#include "engine/modulation/VectorMotion.h"
#include "tests/support/SameBits.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using tembra::VectorMotion;
using tembra::VectorMotionParameters;
using tembra::VectorMotionShape;

using tembra::test::sameBits;

// Compares bits instead of using a tolerance: a block routine that is only close would drift away
// from the sample-by-sample one over time.
bool sameOutput(const VectorMotion::Output& a, const VectorMotion::Output& b)
{
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.phase, b.phase) && a.finished == b.finished;
}

// One starting setup for the comparison. The name is printed on failure, since all setups run in
// the same test.
struct Case
{
    const char* name;
    VectorMotionShape shape;
    bool enabled;
    bool reverse;
    bool tempoSync;
    float rateHz;
};

const Case cases[] = {
    { "orbit off", VectorMotionShape::orbit, false, false, false, 3.0f },
    { "orbit on", VectorMotionShape::orbit, true, false, false, 3.0f },
    { "figure 8 off reversed", VectorMotionShape::figure8, false, true, false, 7.5f },
    { "random off", VectorMotionShape::randomSmooth, false, false, false, 19.0f },
    { "random on", VectorMotionShape::randomSmooth, true, false, false, 19.0f },
    { "atom off synced", VectorMotionShape::atom, false, false, true, 1.0f },
    { "recorded off", VectorMotionShape::recorded, false, false, false, 2.0f },
};

VectorMotionParameters settings(const Case& c)
{
    VectorMotionParameters p {};
    p.enabled = c.enabled;
    p.shape = c.shape;
    p.reverse = c.reverse ? 1 : 0;
    p.tempoSync = c.tempoSync ? 1 : 0;
    p.syncIndex = 3;
    // Retrigger is on so that the note-ons in the test really restart the motion.
    p.retrigger = 1;
    p.rateHz = c.rateHz;
    p.depthX = 0.7f;
    p.depthY = 0.4f;
    p.phaseOffset = 0.3f;
    p.amount = 1.0f;
    p.cropEnd = 1.0f;
    p.steps = 8;
    // Only the orbit cases run in steps; the other shapes cover the continuous phase.
    p.quantizeSteps = c.shape == VectorMotionShape::orbit;
    return p;
}

TEST(VectorMotionBlock, BlockEqualsSampleBySampleOnAndOff)
{
    // The sizes mix an empty block, very short ones that end inside the 5 ms amount glide (240
    // samples at 48 kHz) and long ones that run past it.
    static constexpr int sizes[] = { 0, 1, 7, 256, 1000, 3, 4801 };
    for (const auto& c : cases)
    {
        VectorMotionParameters p = settings(c);
        VectorMotion perSample, block;
        // Both objects get the same calls in the same order, so that any later difference comes
        // from how the samples are processed.
        for (VectorMotion* m : { &perSample, &block })
        {
            m->prepare(48000.0);
            m->setTempoBpm(132.0);
            m->setParameters(p);
        }
        for (int round = 0; round < 3; ++round)
            for (int n : sizes)
            {
                VectorMotion::Output last {};
                for (int i = 0; i < n; ++i)
                    last = perSample.processSample();
                const VectorMotion::Output got = block.processSamples(n);
                // An empty block has no last sample to compare with. Its phase and amount are
                // still checked below, since it must not move either.
                if (n > 0)
                {
                    ASSERT_TRUE(sameOutput(last, got)) << c.name << ", block of " << n;
                }
                ASSERT_TRUE(sameBits(perSample.getPhase(), block.getPhase())) << c.name << ", block of " << n;
                ASSERT_TRUE(sameBits(perSample.getSmoothedAmount(), block.getSmoothedAmount())) << c.name;

                // Changes between blocks: the amount glides, a note restarts.
                p.amount = p.amount > 0.5f ? 0.2f : 0.9f;
                // The amount switches between 0.2 and 0.9 after each block, so the next block
                // starts with a glide under way, and short blocks hand it on unfinished.
                perSample.setParameters(p);
                block.setParameters(p);
                // Once per round, right after the 7-sample block, the note-on arrives while the
                // amount is still gliding.
                if (n == 7)
                {
                    perSample.noteOn();
                    block.noteOn();
                }
            }
        // Switched on afterwards, both continue identically.
        p.enabled = true;
        // The getters show only phase and amount. Running on with the motion enabled brings out
        // differences in state they do not expose, such as the random targets.
        perSample.setParameters(p);
        block.setParameters(p);
        for (int i = 0; i < 2000; ++i)
            ASSERT_TRUE(sameOutput(perSample.processSample(), block.processSample())) << c.name << " sample " << i;
    }
}
} // namespace
