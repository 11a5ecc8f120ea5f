/*
 * Checks two small output-stage helpers by driving them one sample at a time and comparing exact
 * values. The gain smoother is snapped, given targets and stepped with next(). The declick fade
 * remembers a sample pair, is started, and then pulls each new sample towards that held pair with
 * a shrinking weight.
 */
#include "engine/synth/MasterGainSmoother.h"
#include "engine/synth/OutputDeclick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using tembra::MasterGainSmoother;
using tembra::OutputDeclick;

TEST(MasterGainSmoother, FirstGainJumpsThenChangesRampOverTenMilliseconds)
{
    MasterGainSmoother g;
    g.prepare(48000.0);
    // snap() before the first target makes that target take effect at once, with no ramp from an
    // initial gain.
    g.snap();
    g.retarget(0.5f);
    EXPECT_EQ(g.next(), 0.5f);

    g.retarget(1.0f);
    // 10 ms at 48 kHz is 480 steps: 479 lie strictly between the two gains and the 480th lands
    // exactly on the target.
    EXPECT_EQ(g.remainingSteps(), 480);
    float previous = 0.5f;
    for (int i = 0; i < 479; ++i)
    {
        const float x = g.next();
        EXPECT_GT(x, previous);
        EXPECT_LT(x, 1.0f);
        previous = x;
    }
    EXPECT_EQ(g.next(), 1.0f);
    EXPECT_EQ(g.next(), 1.0f);
}

TEST(MasterGainSmoother, ClampsAndIgnoresTinyRetargets)
{
    MasterGainSmoother g;
    g.prepare(48000.0);
    g.snap();
    // The gain is still snapped here, so the upper limit of 4 shows in currentGain() at once.
    g.retarget(10.0f);
    EXPECT_EQ(g.currentGain(), 4.0f);
    g.retarget(-1.0f);
    EXPECT_EQ(g.targetGain(), 0.0f);
    g.next();
    g.retarget(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(g.targetGain(), 0.0f);
    // One step of the ramp is already used, so a restart caused by the tiny change would alter
    // this count.
    const int steps = g.remainingSteps();
    g.retarget(0.0000005f);
    EXPECT_EQ(g.remainingSteps(), steps);
}

TEST(OutputDeclick, StartsAtTheLastSampleAndFadesWithTwoMillisecondConstant)
{
    const float coefficient = OutputDeclick::coefficientFor(48000.0);
    OutputDeclick d;
    d.remember(0.8f, -0.5f);
    d.start();
    float l = 0.0f, r = 0.0f;
    d.process(l, r, coefficient);
    EXPECT_EQ(l, 0.8f);
    EXPECT_EQ(r, -0.5f);
    // New signal 0.2 / -0.1: the distance to it falls by e every 96 samples.
    float first = 0.0f;
    for (int i = 1; i <= 96; ++i)
    {
        l = 0.2f;
        r = -0.1f;
        d.process(l, r, coefficient);
        if (i == 1)
            first = l - 0.2f;
        EXPECT_LE(l, 0.8f);
        EXPECT_GE(l, 0.2f);
    }
    // `first` was taken after call 1 and this after call 96, so 95 decay steps lie between:
    // exp(-95/96) is about 0.372.
    EXPECT_NEAR((l - 0.2f) / first, std::exp(-95.0 / 96.0), 1e-3);
    // The bound keeps the test finite if the fade never ends.
    for (int i = 0; i < 20000 && d.active(); ++i)
    {
        l = 0.2f;
        r = -0.1f;
        d.process(l, r, coefficient);
    }
    EXPECT_FALSE(d.active());
    l = 0.2f;
    d.process(l, r, coefficient);
    EXPECT_EQ(l, 0.2f);
}

TEST(OutputDeclick, BlendNeverPassesTheHeldValue)
{
    for (float w : { 0.999999f, 0.5f, 1e-5f })
    {
        EXPECT_LE(OutputDeclick::blend(0.1f, 0.3f, w), 0.3f);
        EXPECT_GE(OutputDeclick::blend(0.1f, 0.3f, w), 0.1f);
        EXPECT_GE(OutputDeclick::blend(-0.1f, -0.3f, w), -0.3f);
    }
    // Halfway from -0.2 to the held 0.4 is 0.1; full weight returns the held value exactly.
    EXPECT_FLOAT_EQ(OutputDeclick::blend(-0.2f, 0.4f, 0.5f), 0.1f);
    EXPECT_EQ(OutputDeclick::blend(0.7f, 0.4f, 1.0f), 0.4f);
}

} // namespace
