// Stereo tools, the level utility circuit and motion / ring through the FX
// slot: width, rotation, balance and polarity cases, the Haas delay, the
// mixer gain law, tremolo, vibrato, ring modulation and the frequency shifter.
#include "tests/engine/effects/SlotTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace tembra;
using namespace tembra::test;

// The same controls array is read differently by each type: slot 0 is the width for the stereo
// tools but the rate for the motion type, so a record must be built for the type it is run with.
constexpr int stereoType = 17, motionType = 18;

// One steady input pair and the pair expected back on each sample, with no settling time allowed.
struct StereoCase
{
    const char* name;
    int mode;
    float width, balance, rotation;
    float inL, inR;
    float outL, outR;
};

TEST(StereoTools, WidthRotationBalanceAndPolarityCases)
{
    // With 0.3 and -0.7 in, the mid is -0.2 and the side 0.5. Width 200 makes the side 1.0, hence
    // 0.8 and -1.2. In mode 5 the width also picks the inverted channel: at 100 the right flips,
    // while 99 first narrows the side to 0.495, giving 0.295 and -0.695, and then flips the left.
    // In mode 4 the left output carries the mid and the right the side as (R - L) / 2, which is
    // -0.5 here.
    const StereoCase cases[] = {
        {"neutral width passes", 0, 100.0f, 0.0f, 0.0f, 0.3f, -0.7f, 0.3f, -0.7f},
        {"width 0 is mono", 0, 0.0f, 0.0f, 0.0f, 0.3f, -0.7f, -0.2f, -0.2f},
        {"width 200 doubles the side", 0, 200.0f, 0.0f, 0.0f, 0.3f, -0.7f, 0.8f, -1.2f},
        {"rotation 90 maps left to right", 0, 100.0f, 0.0f, 90.0f, 1.0f, 0.0f, 0.0f, 1.0f},
        {"rotation -90 maps right to left", 0, 100.0f, 0.0f, -90.0f, 0.0f, 1.0f, 1.0f, 0.0f},
        {"haas delay 0 passes", 1, 100.0f, 0.0f, 0.0f, 0.3f, -0.7f, 0.3f, -0.7f},
        {"polarity 100 inverts right", 5, 100.0f, 0.0f, 0.0f, 0.3f, -0.7f, 0.3f, 0.7f},
        {"polarity 99 inverts left", 5, 99.0f, 0.0f, 0.0f, 0.3f, -0.7f, -0.295f, -0.695f},
        {"balance +100 silences left", 0, 100.0f, 100.0f, 0.0f, 0.3f, -0.7f, 0.0f, -0.7f},
        {"balance -100 silences right", 3, 100.0f, -100.0f, 0.0f, 0.3f, 0.3f, 0.3f, 0.0f},
        {"mid / side balance +100 removes the mid", 4, 100.0f, 100.0f, 0.0f, 0.3f, -0.7f, 0.0f, -0.5f},
        {"mid / side balance -100 removes the side", 4, 100.0f, -100.0f, 0.0f, 0.3f, -0.7f, -0.2f, 0.0f},
    };
    for (const auto& c : cases)
    {
        ExpandedFxParameters p = slotRecord(stereoType, c.mode);
        p.controls[0] = c.width;
        p.controls[1] = 0.0f; // DELAY
        p.controls[2] = c.balance;
        p.controls[5] = c.rotation;
        auto fx = makeSlot(stereoType, p);
        for (int i = 0; i < 64; ++i)
        {
            float l = c.inL, r = c.inR;
            fx->processSample(l, r);
            ASSERT_NEAR(l, c.outL, 1e-6f) << c.name;
            ASSERT_NEAR(r, c.outR, 1e-6f) << c.name;
        }
    }
}

TEST(StereoTools, HaasDelaysTheRightChannelByDelay)
{
    ExpandedFxParameters p = slotRecord(stereoType, 1);
    p.controls[0] = 100.0f;
    p.controls[1] = 10.0f;
    auto fx = makeSlot(stereoType, p);
    const auto l = noise(2000, 3), r = noise(2000, 4);
    const auto out = runSlot(*fx, l, r);
    // 10 ms is 480 samples at 48 kHz. Starting there also keeps i - 480 from wrapping below zero,
    // as the index is unsigned.
    for (std::size_t i = 480; i < l.size(); ++i)
    {
        ASSERT_NEAR(out.left[i], l[i], 1e-6f) << i;
        ASSERT_NEAR(out.right[i], r[i - 480], 1e-6f) << i;
    }
}

TEST(StereoTools, MixerCircuitGainLaw)
{
    struct Case
    {
        float level, modulation, gain;
    };
    // Full level is a gain of 3.981, or +12 dB, and unity sits near 0.67. In the last case a
    // modulation of -1 pulls full level down to silence.
    const Case cases[] = {{1.0f, 0.0f, 3.9810717f}, {0.66995054f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, -1.0f, 0.0f}};
    for (const auto& c : cases)
    {
        ExpandedFxParameters p = slotRecord(stereoType, 0);
        p.mixerCircuit = true;
        p.mixerLevel = c.level;
        auto fx = makeSlot(stereoType, p);
        // Modulation is set on the slot itself, not in the record, so it goes in after the slot is
        // built.
        fx->controlModulation[0] = c.modulation;
        for (int i = 0; i < 40; ++i)
        {
            float l = 0.25f, r = -0.5f;
            fx->processSample(l, r);
            ASSERT_NEAR(l, 0.25f * c.gain, 1e-3f) << c.level << " " << c.modulation;
            ASSERT_NEAR(r, -0.5f * c.gain, 1e-3f) << c.level << " " << c.modulation;
        }
        // The circuit skips the frame's history and counter.
        EXPECT_EQ(fx->processedSamples(), 0u);
    }
}

// Feedback and stereo are zeroed so that the output depends on the current settings and input
// alone; callers then set rate, shape or carrier on the returned record.
ExpandedFxParameters motionRecord(int mode, float depth)
{
    ExpandedFxParameters p = slotRecord(motionType, mode);
    p.controls[1] = depth;
    p.controls[3] = 0.0f; // FEEDBACK
    p.controls[5] = 0.0f; // STEREO
    return p;
}

TEST(MotionRing, DepthZeroPassesAndTremoloSquareGates)
{
    const auto x = noise(4000, 5);
    // Mode 3 is left out because it still delays by 384 samples at depth zero, which the vibrato
    // test pins.
    for (const int mode : {0, 1, 2, 6})
    {
        auto fx = makeSlot(motionType, motionRecord(mode, 0.0f));
        const auto out = runSlot(*fx, x, x);
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(out.left[i], x[i], 1e-6f) << "mode " << mode << " at " << i;
    }

    ExpandedFxParameters p = motionRecord(0, 100.0f);
    p.controls[0] = 10.0f; // RATE: 4800-sample cycle
    p.controls[4] = 2.0f;  // square
    auto fx = makeSlot(motionType, p);
    const auto out = runSlot(*fx, std::vector<float>(9600, 0.5f), std::vector<float>(9600, 0.5f));
    for (std::size_t i = 0; i < 9600; ++i)
    {
        // The closed half comes first: sample 5000 is 200 into the second cycle and must be
        // silent, while 3000 must pass at 0.5.
        const bool firstHalf = (i % 4800) < 2400;
        if (i % 2400 == 0 || i % 2400 == 2399)
            continue; // phase rounding at the edges
        ASSERT_EQ(out.left[i], firstHalf ? 0.0f : 0.5f) << i;
    }
}

TEST(MotionRing, VibratoAtDepthZeroIsAnEightMillisecondDelay)
{
    auto fx = makeSlot(motionType, motionRecord(3, 0.0f));
    const auto x = noise(3000, 6);
    const auto out = runSlot(*fx, x, x);
    for (std::size_t i = 384; i < x.size(); ++i)
        ASSERT_NEAR(out.left[i], x[i - 384], 1e-6f) << i;
}

TEST(MotionRing, RingModAtFullDepthMultipliesByTheCarrier)
{
    ExpandedFxParameters p = motionRecord(6, 100.0f);
    p.controls[2] = 300.0f;
    auto fx = makeSlot(motionType, p);
    for (int i = 0; i < 2000; ++i)
    {
        float l = 0.5f, r = 0.5f;
        fx->processSample(l, r);
        // The expected carrier is a sine starting at phase zero on the first sample, so the slot
        // must be freshly made; a phase offset would fail here.
        ASSERT_NEAR(l, 0.5 * std::sin(2.0 * std::numbers::pi * 300.0 * i / slotRate), 1e-4) << i;
    }
}

TEST(MotionRing, FrequencyShifterDirectionAndContinuousHold)
{
    struct Case
    {
        bool continuous;
        float shift;
        double expected;
    };
    // With a 200 Hz carrier on a 1000 Hz tone, the plain shifter only switches direction, down at
    // 49 and up at 50. In continuous mode 50 is the centre with no shift, and 0 gives the full 200
    // Hz upwards.
    const Case cases[] = {{false, 49.0f, 800.0}, {false, 50.0f, 1200.0}, {true, 50.0f, 1000.0}, {true, 0.0f, 1200.0}};
    const auto x = sine(1000.0, 24000);
    for (const auto& c : cases)
    {
        ExpandedFxParameters p = motionRecord(7, 100.0f);
        p.controls[2] = 200.0f;
        p.controls[6] = c.shift;
        p.continuousShift = c.continuous;
        auto fx = makeSlot(motionType, p);
        const auto out = runSlot(*fx, x, x);
        const double f = strongestFrequency(out.left, 500.0, 1500.0, 1.0, 4800, 24000);
        EXPECT_NEAR(f, c.expected, 3.0) << c.continuous << " " << c.shift;
        // Single sideband: the mirror image is suppressed.
        const double mirror = 2000.0 - c.expected;
        // Without a shift the mirror falls on the tone itself, 2000 - 1000, so the ratio would be
        // 1 and could not pass.
        if (c.expected != 1000.0)
        {
            EXPECT_GT(toneMagnitude(out.left, c.expected, 4800, 24000), 30.0 * toneMagnitude(out.left, mirror, 4800, 24000));
        }
    }
    // Held carrier: the output is the input 31 samples late.
    ExpandedFxParameters p = motionRecord(7, 100.0f);
    p.controls[6] = 50.0f;
    p.continuousShift = true;
    auto fx = makeSlot(motionType, p);
    // Noise pins the delay to a single value, whereas a steady tone would also match at delays
    // whole periods apart.
    const auto n = noise(500, 7);
    const auto out = runSlot(*fx, n, n);
    for (std::size_t i = 31; i < n.size(); ++i)
        ASSERT_NEAR(out.left[i], n[i - 31], 1e-6f) << i;
}
} // namespace
