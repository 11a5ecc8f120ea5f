// Impulse reverb: exact latency and unit gain across the head/tail partition
// edges, agreement with direct convolution, lanes, stereo handling, the
// building steps (resampling, design, minimum phase) and the factory
// responses.
#include "engine/fxrack/FactoryImpulses.h"
#include "engine/fxrack/ImportedImpulse.h"

#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
using tembra::ImpulseBuffer;
namespace factoryIr = tembra::factoryIr;

// Source and engine both run at this rate in most tests, so no resampling takes place and sample
// positions can be checked exactly.
constexpr double fs = 48000.0;

// Builds a response that is silent except for its last sample. Its length is index + 1, so a tap
// at 1024 makes a response of 1,025 samples, and a partition count that drops the final sample
// would lose the only thing the test looks for.
ImpulseBuffer unitAt(int index, int channels = 1, float value = 1.0f)
{
    ImpulseBuffer b(channels, index + 1);
    for (auto& c : b.channels)
        c[static_cast<std::size_t>(index)] = value;
    return b;
}

// Runs n samples of (left, right) input through one lane.
void run(Tembra3ImportedImpulse& r, int lane, std::vector<float>& left, std::vector<float>& right)
{
    // process works in place: each input sample is replaced by the output for the same moment. The
    // loop follows the length of left, so right must be at least as long.
    for (std::size_t i = 0; i < left.size(); ++i)
        r.process(lane, left[i], right[i]);
}

// The parameter is the tap position in samples. The fixture holds no state, so each case builds
// its own reverb.
class SingleTap : public ::testing::TestWithParam<int>
{
};

TEST_P(SingleTap, DelaysByLatencyPlusTapAtUnitGain)
{
    const int tap = GetParam();
    // With the fourth argument false the tap keeps its own level and the latency stays at the base
    // value. PeakScaledResponseAddsOneSample covers the true case.
    auto reverb = Tembra3ImportedImpulse::fromBuffer(unitAt(tap), fs, fs, false, true);
    ASSERT_TRUE(reverb);
    EXPECT_EQ(reverb->latencySamples(), tembra::impulseReverbLatency);
    // An impulse at 0 sits on a block edge and one at 77 sits inside a block. The delay must be
    // the same for both, so it cannot depend on where in a block the input arrives.
    for (int inputTime : {0, 77})
    {
        // The lane is cleared before each pass, so the second input time is measured from silence.
        reverb->reset(0);
        // The 300 extra samples run past the expected echo, so a repeated or wrapped copy just
        // after it would be caught too.
        const int n = inputTime + tap + tembra::impulseReverbLatency + 300;
        std::vector<float> left(static_cast<std::size_t>(n), 0.0f), right(left);
        left[static_cast<std::size_t>(inputTime)] = 1.0f;
        // The right side gets a different level and sign, so swapped or mixed channels cannot
        // pass. Both sides go through the same one-channel response.
        right[static_cast<std::size_t>(inputTime)] = -0.5f;
        run(*reverb, 0, left, right);
        // For a tap at 1025 and an input at 77, with a latency of 128, the echo must land at 77 +
        // 1025 + 128 = 1230.
        const int expected = inputTime + tap + tembra::impulseReverbLatency;
        for (int i = 0; i < n; ++i)
        {
            // Every sample is checked, not just the echo. The small tolerance leaves room for
            // rounding in the convolution but not for leakage between partitions.
            const float wantL = i == expected ? 1.0f : 0.0f;
            ASSERT_NEAR(left[static_cast<std::size_t>(i)], wantL, 2e-6f) << "tap " << tap << " sample " << i;
            ASSERT_NEAR(right[static_cast<std::size_t>(i)], -0.5f * wantL, 2e-6f) << "tap " << tap << " sample " << i;
        }
    }
}

// Head partitions, the head/tail join, tail partition edges and a tap at 5,000.
INSTANTIATE_TEST_SUITE_P(PartitionEdges, SingleTap,
                         ::testing::Values(0, 1, 127, 128, 1023, 1024, 1025, 2047, 2048, 5000, 8192, 8193, 20000));

TEST(ImpulseReverb, PeakScaledResponseAddsOneSample)
{
    // The tap is only 0.25 high, and peak scaling must bring it back to 1.0.
    auto reverb = Tembra3ImportedImpulse::fromBuffer(unitAt(0, 1, 0.25f), fs, fs, true, true);
    ASSERT_TRUE(reverb);
    // This is the base latency of 128 plus the one sample that the peak-scaled path adds.
    EXPECT_EQ(reverb->latencySamples(), 129);
    std::vector<float> left(400, 0.0f), right(400, 0.0f);
    left[0] = right[0] = 1.0f;
    run(*reverb, 0, left, right);
    for (int i = 0; i < 400; ++i)
        ASSERT_NEAR(left[static_cast<std::size_t>(i)], i == 129 ? 1.0f : 0.0f, 1e-6f) << i; // normalised to the peak
}

TEST(ImpulseReverb, MatchesDirectConvolutionForStereoAndMono)
{
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int channels : {1, 2})
    {
        // 4,500 samples fill the 1,024-sample head and spill into the tail, so the comparison
        // covers both paths and the sum of their outputs.
        ImpulseBuffer ir(channels, 4500);
        for (auto& c : ir.channels)
            for (float& v : c)
                v = dist(rng) * 0.05f;
        auto reverb = Tembra3ImportedImpulse::fromBuffer(ir, fs, fs, false, true);
        ASSERT_TRUE(reverb);
        EXPECT_EQ(reverb->isStereo(), channels == 2);
        // Here 4499 / 1024 rounds down to 4. Subtracting one first keeps a response of exactly
        // 1,024 samples at zero tail partitions.
        EXPECT_EQ(reverb->tailPartitions(), (4500 - 1) / 1024);
        const int n = 9000;
        std::vector<float> inL(n), inR(n);
        for (int i = 0; i < n; ++i)
        {
            inL[static_cast<std::size_t>(i)] = dist(rng);
            inR[static_cast<std::size_t>(i)] = dist(rng);
        }
        // The inputs are copied because run overwrites its buffers and the direct sum below still
        // needs the originals.
        std::vector<float> outL = inL, outR = inR;
        run(*reverb, 0, outL, outR);
        const auto& hL = ir.channels[0];
        // For a mono response channels - 1 is 0, so both sides are compared against the one
        // channel.
        const auto& hR = ir.channels[static_cast<std::size_t>(channels - 1)];
        // A step of 37 keeps the direct sums affordable. It shares no factor with 128 or 1024, so
        // the checks fall on changing positions within the blocks.
        for (int t = tembra::impulseReverbLatency; t < n; t += 37)
        {
            double yL = 0.0, yR = 0.0;
            const int u = t - tembra::impulseReverbLatency;
            // The bound j <= u treats input before time zero as silence. At t = 128, u is 0 and a
            // single product is summed.
            for (int j = 0; j < 4500 && j <= u; ++j)
            {
                yL += double(hL[static_cast<std::size_t>(j)]) * inL[static_cast<std::size_t>(u - j)];
                yR += double(hR[static_cast<std::size_t>(j)]) * inR[static_cast<std::size_t>(u - j)];
            }
            ASSERT_NEAR(outL[static_cast<std::size_t>(t)], yL, 2e-4) << channels << " channels, t " << t;
            ASSERT_NEAR(outR[static_cast<std::size_t>(t)], yR, 2e-4) << channels << " channels, t " << t;
        }
    }
}

TEST(ImpulseReverb, LanesAreIndependentAndProcessingAllocatesNothing)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    ImpulseBuffer ir(2, 6000);
    for (auto& c : ir.channels)
        for (float& v : c)
            v = dist(rng) * 0.02f;
    // The first reverb runs both lanes in turn, while each of the others runs one. Any state
    // shared between lanes would make the first differ from its single-lane twin.
    auto shared = Tembra3ImportedImpulse::fromBuffer(ir, fs, fs, false, true);
    auto alone0 = Tembra3ImportedImpulse::fromBuffer(ir, fs, fs, false, true);
    auto alone1 = Tembra3ImportedImpulse::fromBuffer(ir, fs, fs, false, true);
    // The guard starts after the three reverbs are built, because building may allocate and only
    // process must not.
    tembra::test::AllocationGuard guard;
    for (int i = 0; i < 12000; ++i)
    {
        // Lane 1 gets a signal ten times quieter than lane 0, so the lanes never carry matching
        // material.
        float a = dist(rng), b = dist(rng), c = 0.1f * dist(rng), d = 0.1f * dist(rng);
        float a0 = a, b0 = b, c1 = c, d1 = d;
        shared->process(0, a, b);
        shared->process(1, c, d);
        alone0->process(0, a0, b0);
        alone1->process(1, c1, d1);
        // Exact equality is fair here, since both reverbs do the same arithmetic on the same data.
        ASSERT_EQ(a, a0);
        ASSERT_EQ(b, b0);
        ASSERT_EQ(c, c1);
        ASSERT_EQ(d, d1);
    }
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_EQ(guard.deallocations(), 0u);
}

TEST(ImpulseReverb, NonFiniteInputDoesNotStick)
{
    // The tap at 3000 lies beyond the head, so the bad sample has to be kept out of the tail's
    // stored blocks as well.
    auto reverb = Tembra3ImportedImpulse::fromBuffer(unitAt(3000), fs, fs, false, true);
    float l = std::numeric_limits<float>::quiet_NaN(), r = std::numeric_limits<float>::infinity();
    reverb->process(0, l, r);
    // One NaN held in a delay line or an overlap buffer would spread to later blocks. 10,000
    // samples is over three times the response length, enough for any such value to come back out.
    for (int i = 0; i < 10000; ++i)
    {
        float a = 0.1f, b = 0.1f;
        reverb->process(0, a, b);
        ASSERT_TRUE(std::isfinite(a) && std::isfinite(b)) << i;
    }
}

TEST(ImpulseReverb, DesignDecayReaches60DbAtItsTime)
{
    // A response of all ones makes the output of a single impulse equal to the decay envelope
    // itself.
    ImpulseBuffer flat(1, 60000);
    for (float& v : flat.channels[0])
        v = 1.0f;
    Tembra3ImportedImpulse::Design design;
    design.decaySeconds = 1.0;
    auto reverb = Tembra3ImportedImpulse::fromSource(flat, fs, fs, 1.0, false, &design);
    ASSERT_TRUE(reverb);
    std::vector<float> left(60000 + 200, 0.0f), right(left);
    left[0] = 1.0f;
    run(*reverb, 0, left, right);
    EXPECT_NEAR(left[128], 1.0f, 1e-5f);
    // A fall of 60 dB is a factor of 0.001. With a decay of one second it is due 48,000 samples
    // after the start of the response, which itself appears at the latency of 128.
    EXPECT_NEAR(left[128 + 48000], 0.001f, 1e-5f);
}

TEST(ImpulseReverb, StretchAndRateConversionKeepTheSourceShape)
{
    // A tap at 1,000 samples of a 24 kHz source lands at 2,000 samples at 48 kHz.
    auto reverb = Tembra3ImportedImpulse::fromSource(unitAt(1000), 24000.0, fs, 1.0, false, nullptr);
    ASSERT_TRUE(reverb);
    std::vector<float> left(2500, 0.0f), right(left);
    left[0] = 1.0f;
    run(*reverb, 0, left, right);
    // The position doubles with the rate, 1000 * 48000 / 24000 = 2000, and the latency is added on
    // top. The tap keeps its full height because an output sample falls exactly on it.
    EXPECT_NEAR(left[128 + 2000], 1.0f, 1e-5f);
    // Bad rates or an empty source give no reverb instead of a crash.
    EXPECT_FALSE(Tembra3ImportedImpulse::fromSource(unitAt(10), 0.0, fs, 1.0, false, nullptr));
    EXPECT_FALSE(Tembra3ImportedImpulse::fromSource(ImpulseBuffer(), fs, fs, 1.0, false, nullptr));
    // Unlike a bad rate, a NaN in the fourth argument is tolerated and a reverb is still built.
    EXPECT_TRUE(Tembra3ImportedImpulse::fromSource(unitAt(10), fs, fs, std::nan(""), true, nullptr));
}

TEST(ImpulseReverb, ResampleInterpolatesLinearly)
{
    ImpulseBuffer b(1, 3);
    b.channels[0] = {0.0f, 1.0f, 0.0f};
    const auto same = Tembra3ImportedImpulse::resample(b, fs, fs);
    EXPECT_EQ(same.channels, b.channels);
    // Doubling the rate reads the source at steps of half a sample. Output 1 lies midway between 0
    // and 1 and gives 0.5, output 2 lands on the peak, and output 5 falls past the last source
    // sample and gives 0.
    const auto up = Tembra3ImportedImpulse::resample(b, 24000.0, 48000.0);
    ASSERT_EQ(up.numSamples(), 6);
    const std::vector<float> expected {0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 0.0f};
    EXPECT_EQ(up.channels[0], expected);
}

TEST(ImpulseReverb, MinimumPhaseMovesADelayedTapToTheFront)
{
    // A lone delayed tap has a flat magnitude spectrum, and the delay lives only in its phase. The
    // minimum-phase response with that magnitude is therefore a single tap at sample 0.
    ImpulseBuffer b = unitAt(10);
    b.channels[0].resize(64, 0.0f);
    Tembra3ImportedImpulse::makeMinimumPhase(b);
    EXPECT_NEAR(b.channels[0][0], 1.0f, 1e-6f);
    for (std::size_t i = 1; i < 64; ++i)
        EXPECT_NEAR(b.channels[0][i], 0.0f, 1e-6f) << i;
}

TEST(FactoryImpulses, EachResponseHasItsLengthReflectionsAndEnergy)
{
    for (const auto& row : factoryIr::responses)
    {
        const auto ir = factoryIr::makeImpulse(row);
        // 48 samples make one millisecond at 48 kHz, so a pre-delay of 2 ms gives 96 samples.
        const int d = static_cast<int>(std::lround(row.preDelayMs * 48.0));
        const int n = static_cast<int>(std::lround(row.lengthSeconds * 48000.0));
        ASSERT_EQ(ir.numChannels(), 2) << row.id;
        EXPECT_EQ(ir.numSamples(), d + n) << row.id;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < d; ++i)
                ASSERT_EQ(ir.channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)], 0.0f) << row.id;
        double e[2] = {0.0, 0.0};
        for (int c = 0; c < 2; ++c)
            for (float v : ir.channels[static_cast<std::size_t>(c)])
                e[c] += double(v) * v;
        // The louder channel sets the level: its summed squares must come to 0.5184, which is 0.72
        // squared. The other channel may be lower, so a stereo difference survives the scaling.
        EXPECT_NEAR(std::max(e[0], e[1]), 0.5184, 1e-4) << row.id;
        // Addresses are compared, so find must return the table's own row. The loop variable has
        // to stay a reference for this to hold.
        EXPECT_EQ(factoryIr::find(row.id), &row);

        const auto taps = factoryIr::reflectionPositions(row, 0);
        // Rows of this kind have no separate reflections, so the spike checks below do not apply
        // to them.
        if (row.kind == 3)
        {
            EXPECT_TRUE(taps.empty());
            continue;
        }
        ASSERT_EQ(taps.size(), 6u);
        EXPECT_EQ(taps[0], d + static_cast<int>(std::lround(2.3 * (0.7 + 0.033 * row.preDelayMs) * 48.0)));
        // The first reflection stands out as a spike of the stated sign.
        for (int c = 0; c < 2; ++c)
        {
            const auto& x = ir.channels[static_cast<std::size_t>(c)];
            const int p = factoryIr::reflectionPositions(row, c)[0];
            // The spike is compared with its sign, so a negative one fails however large it is.
            // Index p - 1 is valid because the first reflection comes well after the start.
            EXPECT_GT(x[static_cast<std::size_t>(p)], 3.0f * std::fabs(x[static_cast<std::size_t>(p - 1)])) << row.id << c;
            EXPECT_GT(x[static_cast<std::size_t>(p)], 3.0f * std::fabs(x[static_cast<std::size_t>(p + 1)])) << row.id << c;
        }
    }
    EXPECT_EQ(factoryIr::find("factory:ir:v1:nowhere"), nullptr);
}

TEST(FactoryImpulses, CloseBoothWorkedExampleAndDeterminism)
{
    const auto* row = factoryIr::find("factory:ir:v1:close-booth");
    ASSERT_NE(row, nullptr);
    const auto a = factoryIr::makeImpulse(*row);
    EXPECT_EQ(a.numSamples(), 96 + 13920);
    // With a 2 ms pre-delay the reflection offset is 2.3 * (0.7 + 0.066) * 48 = 84.6, which rounds
    // to 85.
    EXPECT_EQ(factoryIr::reflectionPositions(*row, 0)[0], 96 + 85);
    const auto b = factoryIr::makeImpulse(*row);
    // Two separate calls must agree in every sample, so no random state may carry over from one
    // call to the next.
    EXPECT_EQ(a.channels, b.channels);
}

TEST(FactoryImpulses, ReverseBloomRisesThenFades)
{
    const auto* row = factoryIr::find("factory:ir:v1:reverse-bloom");
    ASSERT_NE(row, nullptr);
    const auto ir = factoryIr::makeImpulse(*row);
    const auto& x = ir.channels[0];
    const int n = static_cast<int>(x.size());
    // Energy per tenth rises toward the end.
    double previous = -1.0;
    // Only nine tenths are compared, because the closing fade falls in the last one and may lower
    // its energy.
    for (int k = 0; k < 9; ++k)
    {
        double e = 0.0;
        for (int i = n * k / 10; i < n * (k + 1) / 10; ++i)
            e += double(x[static_cast<std::size_t>(i)]) * x[static_cast<std::size_t>(i)];
        EXPECT_GT(e, previous) << k;
        previous = e;
    }
    EXPECT_LT(std::fabs(x.back()), 1e-3f);
}

TEST(FactoryImpulses, ConvolvingAFactoryResponseStaysFinite)
{
    const auto* row = factoryIr::find("factory:ir:v1:concert-hall");
    auto reverb = Tembra3ImportedImpulse::fromSource(factoryIr::makeImpulse(*row), factoryIr::sampleRate, 44100.0, 1.0,
                                                     true, nullptr);
    ASSERT_TRUE(reverb);
    // More than 100 tail partitions means over 103,000 samples, or more than 2.3 seconds at 44.1
    // kHz, so this also exercises a long tail.
    EXPECT_GT(reverb->tailPartitions(), 100);
    float l = 1.0f, r = 1.0f;
    double energy = 0.0;
    for (int i = 0; i < 44100; ++i)
    {
        reverb->process(0, l, r);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
        energy += double(l) * l;
        // Only the first pass feeds an impulse. Clearing both values stops the output from being
        // fed back as the next input.
        l = r = 0.0f;
    }
    // A silent reverb would also pass the finite check, so some energy is required.
    EXPECT_GT(energy, 0.1);
}
} // namespace
