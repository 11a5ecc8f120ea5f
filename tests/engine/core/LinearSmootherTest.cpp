// Linear smoother: exact ramp length and landing, retargeting, clamps, block
// entries equal to per-sample steps; flush rules.
#include "engine/core/DspFlush.h"
#include "engine/core/LinearSmoother.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

using tembra::LinearSmoother;

// 48000 x 0.01 gives 480 steps. The step 1/480 has no exact float, so repeated addition alone
// could miss the target; the last step must still return exactly 1, and later calls must hold it.
TEST(LinearSmoother, TenMillisecondsAtFortyEightKiloHertzIs480SamplesLandingExactly)
{
    LinearSmoother s;
    s.prepare(48000.0, 0.01f);
    s.reset(0.0f);
    s.setTarget(1.0f);
    float v = 0.0f;
    for (int i = 0; i < 479; ++i)
        v = s.nextValue();
    EXPECT_NEAR(v, 479.0f / 480.0f, 1e-5f);
    EXPECT_NE(v, 1.0f);
    EXPECT_EQ(s.nextValue(), 1.0f);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(s.nextValue(), 1.0f);
}

TEST(LinearSmoother, RampLengthsAndLandings)
{
    struct Case
    {
        double rate;
        float seconds;
        int samples;
    };
    // The sample count is rate times seconds, with a minimum of one for a positive time: 1e-7 s at
    // 48 kHz is 0.0048 samples and still takes one step.
    const Case cases[] = {{44100.0, 0.01f, 441}, {48000.0, 0.025f, 1200}, {96000.0, 0.002f, 192},
                          {48000.0, 1e-7f, 1},   {48000.0, 0.5f, 24000}};
    for (const auto& c : cases)
    {
        LinearSmoother s;
        s.prepare(c.rate, c.seconds);
        s.reset(-0.3f);
        s.setTarget(0.7f);
        int n = 0;
        // The exact comparison relies on the ramp landing on the target itself. The cap ends the
        // loop if it never does; the longest case needs 24000 steps.
        while (s.current != 0.7f && n < 100000)
        {
            s.nextValue();
            ++n;
        }
        EXPECT_EQ(n, c.samples) << c.rate << " " << c.seconds;
    }
}

TEST(LinearSmoother, RetargetStartsAFreshRampAndTinyChangesAreIgnored)
{
    LinearSmoother s;
    s.prepare(1000.0, 0.01f); // 10 samples
    s.reset(0.0f);
    s.setTarget(1.0f);
    for (int i = 0; i < 5; ++i)
        s.nextValue();
    EXPECT_NEAR(s.current, 0.5f, 1e-6f);
    // If this counted as a new target, a fresh ramp from 0.5 would step by 0.05 and reach 0.55.
    // The 0.6 below shows the old step of 0.1 still running.
    s.setTarget(1.0f + 5e-7f); // within 1e-6 of the target: nothing changes
    s.nextValue();
    EXPECT_NEAR(s.current, 0.6f, 1e-6f);
    // The new step is 0.6 / 10 = 0.06, so nine steps leave 0.06 and the tenth lands on zero.
    s.setTarget(0.0f); // fresh 10-sample ramp from 0.6
    for (int i = 0; i < 9; ++i)
        s.nextValue();
    EXPECT_NEAR(s.current, 0.06f, 1e-6f);
    EXPECT_EQ(s.nextValue(), 0.0f);
}

// Without a usable ramp time, setTarget itself moves current, before any call to nextValue. That
// differs from a very short positive time, which still takes one step.
TEST(LinearSmoother, ZeroOrNanRampJumps)
{
    for (float seconds : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        LinearSmoother s;
        s.prepare(48000.0, seconds);
        s.reset(0.0f);
        s.setTarget(2.0f);
        EXPECT_EQ(s.current, 2.0f);
        EXPECT_EQ(s.nextValue(), 2.0f);
    }
}

TEST(LinearSmoother, PrepareMidRampKeepsTheRampOnTime)
{
    LinearSmoother s;
    s.prepare(1000.0, 0.01f);
    s.reset(0.0f);
    s.setTarget(1.0f);
    s.nextValue();
    s.nextValue();
    // The new settings would make a ramp of 48000 samples, but they apply only to later targets.
    // Two of the ten steps are done, so seven more stay short of 1 and the eighth lands.
    s.prepare(96000.0, 0.5f); // remaining stays 8
    for (int i = 0; i < 7; ++i)
        s.nextValue();
    EXPECT_LT(s.current, 1.0f);
    EXPECT_EQ(s.nextValue(), 1.0f);
}

TEST(LinearSmoother, NonFiniteTargetsAndRatesAreHarmless)
{
    LinearSmoother s;
    s.prepare(std::numeric_limits<double>::quiet_NaN(), 0.01f);
    s.reset(0.25f);
    // Both targets are dropped, so target keeps the 0.25 that reset gave it. The NaN rate before
    // them must not leak into the values either.
    s.setTarget(std::numeric_limits<float>::quiet_NaN());
    s.setTarget(std::numeric_limits<float>::infinity());
    EXPECT_EQ(s.target, 0.25f);
    EXPECT_EQ(s.nextValue(), 0.25f);

    LinearSmoother huge;
    huge.prepare(std::numeric_limits<double>::infinity(), 1e30f); // clamped rate, capped sample count
    huge.reset(0.0f);
    huge.setTarget(1.0f);
    // The first step must be finite but tiny: a value below 1e-6 on the way to 1 means the capped
    // ramp is longer than a million samples.
    EXPECT_TRUE(std::isfinite(huge.nextValue()));
    EXPECT_LT(huge.current, 1e-6f);
}

// Runs two equal smoothers side by side, one stepped per sample and one by blocks, and requires
// the same state after each block. A caller may then choose either way without changing the sound.
TEST(LinearSmoother, SkipAndNextValuesEqualPerSampleSteps)
{
    struct Case
    {
        double rate;
        float seconds;
        float from, to;
    };
    // Ramps of 1, 13, 480 and 24000 samples, a jump, and odd values.
    const Case cases[] = {{48000.0, 1e-7f, 0.0f, 1.0f},  {1300.0, 0.01f, 0.3f, -0.7f}, {48000.0, 0.01f, 0.1f, 0.9f},
                          {48000.0, 0.5f, -1.0f, 1.0f},  {48000.0, 0.0f, 0.2f, 0.4f},  {44100.0, 0.005f, 1.0f / 3.0f, 0.0f}};
    // The zeros try empty blocks in the middle of a ramp, and 30000 passes a whole ramp in one
    // call. No block may exceed the 30000 samples that out holds.
    const std::vector<std::vector<int>> patterns = {{1}, {7}, {16}, {0, 3, 1, 64, 5, 0, 200, 13}, {30000}};
    // Compares bits, so 0.0 and -0.0 count as different, which == would miss.
    auto same = [](float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); };
    for (const auto& c : cases)
        for (const auto& pattern : patterns)
            for (bool write : {false, true})
            {
                SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.seconds << " s, first block " << pattern[0]
                                                << (write ? ", values" : ", skip"));
                LinearSmoother reference, blocked;
                for (LinearSmoother* s : {&reference, &blocked})
                {
                    s->prepare(c.rate, c.seconds);
                    s->reset(c.from);
                    s->setTarget(c.to);
                }
                std::vector<float> out(30000);
                std::size_t next = 0;
                for (int position = 0; position < 60000;)
                {
                    // The window is as wide as the largest block of the mixed pattern, so one of
                    // its blocks must start inside. Short blocks start there several times, but
                    // repeating the same target changes nothing. The 30000 pattern steps over the
                    // window.
                    if (position >= 20000 && position < 20000 + 200) // retarget mid-ramp once
                    {
                        reference.setTarget(c.from);
                        blocked.setTarget(c.from);
                    }
                    const int n = pattern[next++ % pattern.size()];
                    if (write)
                        blocked.nextValues(out.data(), n);
                    else
                        blocked.skip(n);
                    for (int i = 0; i < n; ++i)
                    {
                        const float v = reference.nextValue();
                        if (write)
                        {
                            ASSERT_TRUE(same(out[static_cast<std::size_t>(i)], v)) << "sample " << position + i;
                        }
                    }
                    ASSERT_TRUE(reference == blocked) << "after the block of " << n << " at " << position;
                    ASSERT_TRUE(same(blocked.current, reference.current));
                    // An empty block still advances the position by one, or the pattern's zeros
                    // would add nothing to it. Position is therefore only a loop counter and can
                    // run ahead of the samples processed.
                    position += std::max(n, 1);
                }
            }
    LinearSmoother s;
    s.prepare(1000.0, 0.01f);
    s.reset(0.0f);
    s.setTarget(1.0f);
    const LinearSmoother before = s;
    // The smoother is mid-ramp here, so a single stray step would show. With a count of zero the
    // output pointer may be null.
    s.skip(0);
    s.skip(-2);
    s.nextValues(nullptr, 0);
    EXPECT_TRUE(s == before);
}

TEST(DspFlush, FlushesZeroSubnormalInfiniteAndNan)
{
    // 1e-40 and -1e-39 lie below the smallest normal float, about 1.18e-38. The check below
    // accepts either sign of zero.
    const float zeroed[] = {0.0f, -0.0f, 1e-40f, -1e-39f, std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (float x : zeroed)
    {
        const float y = tembra::flush(x);
        EXPECT_EQ(y, 0.0f);
    }
    // Includes the smallest normal float, which sits right at the edge and must survive.
    const float kept[] = {1.0f, -1.0f, std::numeric_limits<float>::min(), 3e38f, -1.2345e-30f};
    for (float x : kept)
        EXPECT_EQ(tembra::flush(x), x);
    EXPECT_EQ(tembra::flushBelow(1e-31, 1e-30), 0.0);
    EXPECT_EQ(tembra::flushBelow(std::numeric_limits<double>::quiet_NaN(), 1e-30), 0.0);
    // The limit applies to the magnitude; a signed comparison would have zeroed this value.
    EXPECT_EQ(tembra::flushBelow(-2e-30, 1e-30), -2e-30);
}
