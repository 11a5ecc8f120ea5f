// Building blocks of the space reverb, driven directly: the delay line's
// silence-after-clear rule and reads, the plate tank, the pitch kernel table,
// the spring's panning law and the moving all-pass network's silence gate.
#include "engine/effects/DiffusionTank.h"
#include "engine/effects/DispersiveSpring.h"
#include "engine/effects/FxDelayLine.h"
#include "engine/effects/FxDetailControls.h"
#include "engine/effects/FxPitchKernel.h"
#include "engine/effects/ReversePitchCloud.h"
#include "engine/effects/VectorSpace186.h"
#include "tests/support/GoldenChecksums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace tembra;

TEST(FxDelayLine, ReadsSilenceBeyondWhatWasWrittenSinceTheClear)
{
    FxDelayLine line;
    line.prepare(64);
    for (int i = 1; i <= 40; ++i)
        line.write(0.5f * static_cast<float>(i));
    EXPECT_EQ(line.tap(1), 20.0f);
    EXPECT_EQ(line.tap(40), 0.5f);
    EXPECT_EQ(line.tap(41), 0.0f);
    EXPECT_FLOAT_EQ(line.readLinear(2.25), 19.375f);
    EXPECT_FLOAT_EQ(line.readCubic(5.0), 18.0f);
    line.clear();
    EXPECT_EQ(line.tap(1), 0.0f);
    EXPECT_EQ(line.readLinear(3.5), 0.0f);
    line.write(std::nanf(""));
    line.write(100.0f);
    EXPECT_EQ(line.tap(2), 0.0f);
    EXPECT_EQ(line.tap(1), 32.0f);
    EXPECT_EQ(line.readLinear(std::nan("")), 0.0f);
}

TEST(DiffusionTank, StartsSilentWidthZeroIsMonoAndTheLongestTailStillDies)
{
    auto tank = std::make_unique<DiffusionTank>();
    tank->prepare(48000.0);
    DiffusionTank::Parameters p;
    p.width = 0.0f;
    p.decay = 0.925f;
    p.damping = 0.0f;
    p.size = 1.9f;
    p.motionOffset = 32.0f;
    p.motionDepth = 0.002f;
    tank->set(p);
    // A 10 ms burst, then 30 s of silence.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    float first = -1.0f, peak = 0.0f;
    double early = 0.0, late = 0.0; // energy of seconds 5 and 29
    const int total = 48000 * 30;
    for (int i = 0; i < total; ++i)
    {
        float l = i < 480 ? noise(rng) : 0.0f, r = i < 480 ? noise(rng) : 0.0f;
        tank->process(l, r);
        ASSERT_EQ(l, r) << i;
        if (first < 0.0f && l != 0.0f)
            first = static_cast<float>(i);
        peak = std::max(peak, std::fabs(l));
        if (i >= 48000 * 5 && i < 48000 * 6)
            early += static_cast<double>(l) * l;
        if (i >= total - 48000)
            late += static_cast<double>(l) * l;
    }
    EXPECT_GT(first, 0.0f); // the output comes only from what passed through the lines
    EXPECT_GT(peak, 0.01f);
    // 60 dB in about a minute: 24 s later the tail is some 20 dB down.
    EXPECT_LT(10.0 * std::log10(late / early), -15.0);
}

TEST(DiffusionTank, SetRepairsNonFiniteAndOutOfRangeFields)
{
    DiffusionTank tank;
    tank.prepare(44100.0);
    DiffusionTank::Parameters p;
    p.decay = std::nanf("");
    p.size = 5.0f;
    p.lowCut = -3.0f;
    tank.set(p);
    EXPECT_EQ(tank.parameters().decay, 0.46f);
    EXPECT_EQ(tank.parameters().size, 1.9f);
    EXPECT_EQ(tank.parameters().lowCut, 0.0f);
}

// The tank's bits at three rates, with sizes and motion offsets moving every
// 16 samples as the reverb circuits set them: lengths worked out ahead of the
// samples must be those of the current setting.
TEST(DiffusionTank, RendersTheRecordedBitsAsItsSizeAndMotionMove)
{
    test::GoldenChecksums golden("reverb-networks");
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        auto tank = std::make_unique<DiffusionTank>();
        tank->prepare(rate);
        DiffusionTank::Parameters p;
        p.decay = 0.8f;
        p.predelay = 7.5f;
        tank->set(p);
        std::mt19937 rng(static_cast<unsigned>(rate));
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        std::uint64_t h = test::GoldenChecksums::hashStart;
        for (int i = 0; i < 24000; ++i)
        {
            if (i % 16 == 0 && i >= 8000)
            {
                p.size = 0.1f + 1.8f * static_cast<float>(i - 8000) / 16000.0f;
                p.motionOffset = -32.0f + 64.0f * static_cast<float>(i % 4096) / 4096.0f;
                tank->set(p);
            }
            float l = noise(rng), r = noise(rng);
            tank->process(l, r);
            h = test::GoldenChecksums::hashFloat(test::GoldenChecksums::hashFloat(h, l), r);
        }
        const std::string name = "diffusion tank at " + std::to_string(static_cast<int>(rate)) + " Hz";
        EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << test::GoldenChecksums::hex(h);
    }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}

// The tank's bits through a clear while its lines are full and their refill,
// with settings at the edges: no pre-delay or low cut, the width law, no
// motion, the shortest and longest sizes and the slowest and fastest motion.
TEST(DiffusionTank, RendersTheRecordedBitsThroughAClearAndEdgeSettings)
{
    test::GoldenChecksums golden("reverb-networks");
    struct Case
    {
        const char* name;
        float predelay, lowCut, size, motionDepth, motionRate, damping, width;
        bool widthLaw;
    };
    const Case cases[] = {
        {"plain", 0.0f, 0.0f, 1.0f, 0.00027f, 1.0f, 0.6f, 1.0f, false},
        {"short", 200.0f, 10000.0f, 0.1f, 0.002f, 5.0f, 0.9995f, 0.3f, true},
        {"long still", 0.0f, 200.0f, 1.9f, 0.0f, 0.0f, 0.0f, 0.0f, true},
    };
    for (const double rate : {44100.0, 48000.0, 96000.0})
        for (const Case& c : cases)
        {
            auto tank = std::make_unique<DiffusionTank>();
            tank->prepare(rate);
            DiffusionTank::Parameters p;
            p.predelay = c.predelay;
            p.lowCut = c.lowCut;
            p.size = c.size;
            p.motionDepth = c.motionDepth;
            p.motionRate = c.motionRate;
            p.damping = c.damping;
            p.width = c.width;
            p.widthLaw = c.widthLaw;
            p.decay = 0.9f;
            tank->set(p);
            std::mt19937 rng(static_cast<unsigned>(rate) + 7u);
            std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
            std::uint64_t h = test::GoldenChecksums::hashStart;
            const int length = static_cast<int>(rate);
            for (int i = 0; i < 2 * length; ++i)
            {
                if (i == length)
                    tank->clear();
                // Silence after a while, so that the tail and its wraps are heard.
                const bool quiet = (i % length) > length / 2;
                float l = quiet ? 0.0f : noise(rng), r = quiet ? 0.0f : noise(rng);
                tank->process(l, r);
                h = test::GoldenChecksums::hashFloat(test::GoldenChecksums::hashFloat(h, l), r);
            }
            const std::string name =
                std::string("diffusion tank ") + c.name + " cleared at " + std::to_string(static_cast<int>(rate)) + " Hz";
            EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << test::GoldenChecksums::hex(h);
        }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}

// The tank's bits on loud, infinite and NaN input and through a tail of
// silence and of values just either side of zero, with the motion on and off,
// at two rates: the lines' whole-sample reads keep their signed zeros.
TEST(DiffusionTank, RendersTheRecordedBitsOnHostileInputAndSignedZeros)
{
    test::GoldenChecksums golden("reverb-networks");
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const double rate : {44100.0, 96000.0})
        for (const bool moving : {false, true})
        {
            auto tank = std::make_unique<DiffusionTank>();
            tank->prepare(rate);
            DiffusionTank::Parameters p;
            p.decay = 0.9f;
            p.predelay = moving ? 12.0f : 0.0f;
            p.motionDepth = moving ? 0.0015f : 0.0f;
            tank->set(p);
            std::mt19937 rng(static_cast<unsigned>(rate) + (moving ? 11u : 5u));
            std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
            std::uint64_t h = test::GoldenChecksums::hashStart;
            const int length = static_cast<int>(rate);
            for (int i = 0; i < length; ++i)
            {
                float l = 0.0f, r = 0.0f;
                if (i < length / 3)
                {
                    l = noise(rng);
                    r = noise(rng);
                    if (i % 2003 == 17)
                        l = 3.0e4f;
                    if (i % 3001 == 29)
                        r = -inf;
                    if (i % 4001 == 41)
                        l = nan;
                }
                else if (i < 2 * length / 3)
                {
                    l = (i & 1) != 0 ? -0.0f : 0.0f;
                    r = (i % 3) == 0 ? -1.0e-30f : -0.0f;
                }
                tank->process(l, r);
                h = test::GoldenChecksums::hashFloat(test::GoldenChecksums::hashFloat(h, l), r);
            }
            const std::string name = std::string("diffusion tank hostile") + (moving ? " moving" : "") + " at "
                                     + std::to_string(static_cast<int>(rate)) + " Hz";
            EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << test::GoldenChecksums::hex(h);
        }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}

TEST(FxPitchKernel, RowsSumToOneAndTheRatioPicksTheStatedSet)
{
    const auto& t = FxPitchKernel::table();
    for (const auto& set : t)
        for (const auto& row : set)
        {
            double sum = 0.0;
            for (const float c : row)
                sum += c;
            EXPECT_NEAR(sum, 1.0, 1.0e-6);
        }
    EXPECT_EQ(FxPitchKernel::cutoffs[static_cast<std::size_t>(FxPitchKernel::setForRatio(2.0))], 0.2);
    EXPECT_EQ(FxPitchKernel::cutoffs[static_cast<std::size_t>(FxPitchKernel::setForRatio(10.0))], 0.08);
    EXPECT_EQ(FxPitchKernel::cutoffs[static_cast<std::size_t>(FxPitchKernel::setForRatio(1.0))], 0.4);
    EXPECT_EQ(FxPitchKernel::cutoffs[static_cast<std::size_t>(FxPitchKernel::setForRatio(0.5))], 0.4);
}

TEST(FxPitchKernel, ReadsABandLimitedSineAtAFractionalDelay)
{
    // A 1 kHz sine read through the octave-up set (cutoff 0.2 x rate) at
    // K = ceil(d), row floor((K - d) x 64), taps at K + 7 - k.
    FxDelayLine line;
    line.prepare(4096);
    const double w = 2.0 * 3.141592653589793 * 1000.0 / 48000.0;
    for (int i = 0; i < 2000; ++i)
        line.write(static_cast<float>(std::sin(w * i)));
    const int set = FxPitchKernel::setForRatio(2.0);
    for (const double d : {100.0, 100.25, 100.5, 100.984375})
    {
        const double k = std::ceil(d);
        const int row = static_cast<int>((k - d) * 64.0);
        double y = 0.0;
        for (int t = 0; t < 16; ++t)
            y += FxPitchKernel::table()[static_cast<std::size_t>(set)][static_cast<std::size_t>(row)][static_cast<std::size_t>(t)]
                 * line.tap(static_cast<int>(k) + 7 - t);
        const double expected = std::sin(w * (1999 + 1 - d));
        EXPECT_NEAR(y, expected, 0.01) << d;
    }
}

// The spring's output with `count` springs, and the reference sequence of
// spring 0 alone (count 1) for the same input law.
struct SpringRun
{
    std::vector<float> left, right;
};

SpringRun runSpring(int count, float rightPerLeft, int samples)
{
    auto spring = std::make_unique<DispersiveSpring>();
    spring->prepare(48000.0);
    const ExpandedFxParameters defaults = expandedFxDefaults(14);
    std::array<float, 16> controls = defaults.controls;
    std::array<float, 24> details = defaults.details;
    details[9] = static_cast<float>(count);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    SpringRun run;
    for (int i = 0; i < samples; ++i)
    {
        float l = i < 2400 ? noise(rng) : 0.0f;
        float r = rightPerLeft * l;
        spring->process(l, r, controls, details);
        run.left.push_back(l);
        run.right.push_back(r);
    }
    return run;
}

TEST(DispersiveSpring, PansEachSpringByTheStatedLaw)
{
    const int n = 24000;
    const float s2 = std::sqrt(2.0f), s3 = std::sqrt(3.0f);
    // Right = -left silences spring 1 (its input is 0.75 (L + R)); spring 0
    // then sounds alone, as it does with one spring.
    const SpringRun one = runSpring(1, -1.0f, n);
    const SpringRun two = runSpring(2, -1.0f, n);
    double energy = 0.0;
    for (int i = 0; i < n; ++i)
    {
        ASSERT_EQ(one.left[static_cast<std::size_t>(i)], one.right[static_cast<std::size_t>(i)]);
        const float k = one.left[static_cast<std::size_t>(i)];
        energy += static_cast<double>(k) * k;
        ASSERT_NEAR(two.left[static_cast<std::size_t>(i)], k * 1.75f / s2, 1.0e-5f);
        ASSERT_NEAR(two.right[static_cast<std::size_t>(i)], k * 0.25f / s2, 1.0e-5f);
    }
    EXPECT_GT(energy, 1.0);

    // Three springs: before spring 2's first arrival, spring 0 sits at
    // (1.75, 0.25) / sqrt 3 ...
    const double size = expandedFxDefaults(14).controls[1];
    const int d1 = static_cast<int>(std::round(48000.0 * 0.04613 * (0.45 + 0.009 * size)));
    const int d2 = static_cast<int>(std::round(48000.0 * 0.06179 * (0.45 + 0.009 * size)));
    const SpringRun three = runSpring(3, -1.0f, d2);
    for (int i = 0; i < d2; ++i)
    {
        const float k = one.left[static_cast<std::size_t>(i)];
        ASSERT_NEAR(three.left[static_cast<std::size_t>(i)], k * 1.75f / s3, 1.0e-5f);
        ASSERT_NEAR(three.right[static_cast<std::size_t>(i)], k * 0.25f / s3, 1.0e-5f);
    }
    // ... and with right = -2 left (spring 0 silent) the middle spring is centred.
    const SpringRun middle = runSpring(3, -2.0f, d2);
    double middleEnergy = 0.0;
    for (int i = d1; i < d2; ++i)
    {
        ASSERT_EQ(middle.left[static_cast<std::size_t>(i)], middle.right[static_cast<std::size_t>(i)]);
        middleEnergy += static_cast<double>(middle.left[static_cast<std::size_t>(i)]) * middle.left[static_cast<std::size_t>(i)];
    }
    EXPECT_GT(middleEnergy, 1.0e-3);
}

TEST(DispersiveSpring, FrozenSpringHoldsItsTailAndIgnoresInput)
{
    auto spring = std::make_unique<DispersiveSpring>();
    spring->prepare(48000.0);
    std::array<float, 16> controls = expandedFxDefaults(14).controls;
    std::array<float, 24> details = expandedFxDefaults(14).details;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (int i = 0; i < 4800; ++i)
    {
        float l = noise(rng), r = noise(rng);
        spring->process(l, r, controls, details);
    }
    controls[6] = 1.0f;
    std::vector<double> windows;
    double sum = 0.0;
    for (int i = 1; i <= 48000 * 3; ++i)
    {
        float l = noise(rng), r = noise(rng);
        spring->process(l, r, controls, details);
        sum += static_cast<double>(l) * l + static_cast<double>(r) * r;
        if (i % 48000 == 0)
        {
            windows.push_back(10.0 * std::log10(sum / 48000.0));
            sum = 0.0;
        }
    }
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_GT(windows[0], -40.0);
    EXPECT_NEAR(windows[2], windows[1], 0.5);
}

TEST(ReversePitchCloud, PlaysTheInputBackwardsInGrainsAndStaysFinite)
{
    auto cloud = std::make_unique<ReversePitchCloud>();
    cloud->prepare(48000.0);
    std::array<float, 16> controls {};
    std::array<float, 24> details {};
    controls[1] = 1.0f;   // one voice: head A, left only
    controls[3] = 120.0f; // WINDOW
    details[1] = 0.0f;    // DELAY A
    details[9] = 300.0f;  // REVERSE A
    details[4] = 50.0f;
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    double leftEnergy = 0.0;
    for (int i = 0; i < 48000; ++i)
    {
        float l = noise(rng), r = noise(rng);
        cloud->process(l, r, controls, details, false);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
        ASSERT_EQ(r, 0.0f); // one voice: the right output is silent
        leftEnergy += static_cast<double>(l) * l;
    }
    EXPECT_GT(leftEnergy, 10.0);

    // Shifting up an octave reads through the kernels and stays bounded.
    controls[0] = 12.0f;
    controls[6] = 85.0f;
    for (int i = 0; i < 48000; ++i)
    {
        float l = noise(rng), r = noise(rng);
        cloud->process(l, r, controls, details, true);
        ASSERT_TRUE(std::isfinite(l) && std::fabs(l) < 32.0f);
    }
}

TEST(VectorSpace186, StaysIdleOnSilenceAndOpensOnTheFirstSample)
{
    auto net = std::make_unique<VectorSpace186>();
    net->prepare(48000.0);
    for (int i = 0; i < 1000; ++i)
    {
        float l = 0.0f, r = 0.0f;
        net->process(l, r);
        ASSERT_EQ(l, 0.0f);
    }
    EXPECT_FALSE(net->isActive());
    float l = 0.5f, r = 0.5f;
    net->process(l, r);
    EXPECT_TRUE(net->isActive());
    double energy = 0.0;
    for (int i = 0; i < 48000; ++i)
    {
        float a = 0.0f, b = 0.0f;
        net->process(a, b);
        ASSERT_EQ(a, b);
        energy += static_cast<double>(a) * a;
    }
    EXPECT_GT(energy, 0.0);
    EXPECT_TRUE(net->isActive()); // it never closes again while the threshold is 0
}

TEST(VectorSpace186, KernelRowsHaveUnitGainAndReadsWrapIntoTheWindow)
{
    for (const auto& row : VectorSpace186::kernel())
    {
        double sum = 0.0;
        int nonZero = 0;
        for (const float c : row)
        {
            sum += c;
            nonZero += c != 0.0f ? 1 : 0;
        }
        EXPECT_NEAR(sum, 1.0, 1.0e-6);
        EXPECT_LE(nonZero, 16);
    }
    VectorSpace186::Ring ring;
    ring.buffer.assign(64, 0.0f);
    ring.length = 50.0;
    for (int i = 1; i <= 60; ++i)
        ring.write(static_cast<float>(i));
    // Delay 2 in the window (10, 60] wraps to 52.
    EXPECT_EQ(ring.read(2.0, VectorSpace186::linear, 10.0), ring.tap(52));
    EXPECT_EQ(ring.read(12.0, VectorSpace186::linear, 10.0), ring.tap(12));
}
} // namespace
