// Dynamics algorithms of the FX slot driven through ExpandedFx: limiter
// look-ahead, ceiling and reported latency; compressor and gate reduction
// readings; the peak circuit's automatic makeup; transparency of the band
// modes below the threshold; transient shaper limits; the bands circuit
// at zero mix.
#include "engine/effects/ExpandedFx.h"
#include "engine/fxrack/FxRack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace
{
using namespace tembra;

std::unique_ptr<ExpandedFx> makeFx(int type, const ExpandedFxParameters& p, double rate = 48000.0)
{
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(rate);
    fx->setParameters(type, p);
    fx->reset();
    return fx;
}

ExpandedFxParameters record(int type, int mode, std::initializer_list<std::pair<int, float>> controls)
{
    ExpandedFxParameters p = expandedFxDefaults(type);
    p.mode = mode;
    for (const auto& [k, v] : controls)
        p.controls[static_cast<std::size_t>(k)] = v;
    return p;
}

float dB(float gain)
{
    return 20.0f * std::log10(gain);
}

TEST(LookaheadLimiter, ImpulseLeavesAtTheLookAheadExactlyAtTheCeiling)
{
    auto fx = makeFx(29, record(29, 0, {{0, -3.0f}, {1, -0.3f}}), 44100.0);
    ASSERT_EQ(fx->latencySamples(), 221);
    const float ceiling = std::pow(10.0f, -0.3f / 20.0f);
    const float drive = std::pow(10.0f, 2.7f / 20.0f);
    std::vector<float> out;
    for (int i = 0; i < 600; ++i)
    {
        float l = i == 0 ? 1.0f : 0.0f, r = l;
        fx->processSample(l, r);
        out.push_back(l);
        if (i <= 221)
        {
            EXPECT_NEAR(fx->reductionMeter, -dB(ceiling / drive), 1e-4f) << i; // held while in the window
        }
    }
    for (int i = 0; i < 600; ++i)
        if (i != 221)
        {
            ASSERT_EQ(out[static_cast<std::size_t>(i)], 0.0f) << i;
        }
    EXPECT_NEAR(out[221], ceiling, 1e-7f);
    EXPECT_LE(out[221], ceiling);
}

TEST(LookaheadLimiter, NoSampleExceedsTheCeilingOnLoudNoise)
{
    for (const int mode : {0, 1})
        for (const double rate : {44100.0, 96000.0})
        {
            auto fx = makeFx(29, record(29, mode, {{0, -24.0f}, {1, -1.0f}, {2, 10.0f}}), rate);
            const float ceiling = std::pow(10.0f, -1.0f / 20.0f);
            std::mt19937 rng(7);
            std::normal_distribution<float> noise(0.0f, 0.8f);
            for (int i = 0; i < 96000; ++i)
            {
                float l = noise(rng), r = noise(rng) * (i % 1000 < 500 ? 1.0f : 0.05f);
                fx->processSample(l, r);
                ASSERT_LE(std::fabs(l), ceiling) << mode << " " << i;
                ASSERT_LE(std::fabs(r), ceiling) << mode << " " << i;
            }
        }
}

TEST(LookaheadLimiter, InterSamplePeaksLowerTheGain)
{
    // A sine at a quarter of the rate whose samples fall at +-0.7071 (-3 dB)
    // and whose true peak (1) the cubic detection puts near 0.88.
    float gain[2] = {};
    for (const int mode : {0, 1})
    {
        auto fx = makeFx(29, record(29, mode, {{0, -2.0f}, {1, -2.0f}, {2, 10.0f}}));
        for (int i = 0; i < 4800; ++i)
        {
            float l = static_cast<float>(std::sin(std::numbers::pi * 0.5 * i + std::numbers::pi / 4.0)), r = l;
            fx->processSample(l, r);
        }
        gain[mode] = fx->reductionMeter;
    }
    EXPECT_NEAR(gain[0], 0.0f, 1e-4f); // 0.7071 is under the -2 dB ceiling
    EXPECT_GT(gain[1], gain[0] + 0.5f);
}

TEST(LookaheadLimiter, RackReportsTheLatencyItMeasures)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        FxParameters p;
        p.slots[3].type = 29;
        p.slots[3].bank(29).controls[0] = 0.0f; // no drive: the impulse passes at its level
        p.slots[3].bank(29).controls[1] = 0.0f;
        auto rack = std::make_unique<FxRack>(0);
        rack->prepare(rate);
        rack->setParameters(p);
        rack->reset();
        const int expected = static_cast<int>(std::ceil(0.005 * rate - 1e-9));
        EXPECT_EQ(rack->latencySamples(), expected) << rate;
        int peakAt = -1;
        float peak = 0.0f;
        for (int i = 0; i < 2 * expected + 10; ++i)
        {
            float l = i == 0 ? 0.5f : 0.0f, r = l;
            rack->processSample(l, r);
            if (std::fabs(l) > peak)
            {
                peak = std::fabs(l);
                peakAt = i;
            }
        }
        EXPECT_EQ(peakAt, rack->latencySamples()) << rate;
    }
}

// Compressor reading for a quadrature sine pair (constant power) at an RMS
// level in dB.
float compressorReading(int mode, float thresholdDb, float ratio, float kneeDb, float rmsDb)
{
    auto fx = makeFx(28, record(28, mode, {{0, thresholdDb}, {1, ratio}, {2, 1.0f}, {3, 50.0f}, {4, kneeDb}, {6, 20.0f}}));
    const float a = std::sqrt(2.0f) * std::pow(10.0f, rmsDb / 20.0f);
    for (int i = 0; i < 48000; ++i)
    {
        const double w = 2.0 * std::numbers::pi * 1000.0 * i / 48000.0;
        float l = a * static_cast<float>(std::sin(w)), r = a * static_cast<float>(std::cos(w));
        fx->processSample(l, r);
    }
    return fx->reductionMeter;
}

TEST(CompressorExtended, ReductionAboveAndBelowTheThreshold)
{
    struct Case
    {
        float threshold, ratio, knee, level, reduction;
    };
    const Case cases[] = {
        {-18.0f, 4.0f, 0.0f, -12.0f, 4.5f},     // 6 dB over at 4:1
        {-18.0f, 4.0f, 0.0f, -18.0f, 0.0f},     // at the threshold, hard knee
        {-18.0f, 4.0f, 0.0f, -30.0f, 0.0f},     // under
        {-18.0f, 4.0f, 6.0f, -18.0f, 0.5625f},  // inside the knee: 0.75 x 3^2 / 12
        {-30.0f, 10.0f, 0.0f, -10.0f, 18.0f},   // 20 dB over at 10:1
    };
    for (const Case& c : cases)
        EXPECT_NEAR(compressorReading(1, c.threshold, c.ratio, c.knee, c.level), c.reduction, 0.06f)
            << c.threshold << " " << c.ratio << " " << c.knee << " " << c.level;
}

TEST(CompressorExtended, PeakCircuitAutoGainMakesUpForTheThreshold)
{
    ExpandedFxParameters p = expandedFxDefaults(28);
    p.peakCircuit = true;
    p.peak = {-20.0f, 4.0f, 1.0f, 100.0f, 0.0f, 0.0f, 1.0f};
    auto fx = makeFx(28, p);
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < 4800; ++i)
    {
        l = 0.01f; // -40 dB: under the threshold
        r = -0.01f;
        fx->processSample(l, r);
    }
    EXPECT_NEAR(dB(l / 0.01f), 10.6066f, 1e-3f);
    EXPECT_EQ(fx->reductionMeter, 0.0f);
}

TEST(DynamicsTools, GateFloorsAtMinus90AndExpanderAtRatioOneIsNeutral)
{
    auto gate = makeFx(27, record(27, 0, {{0, -20.0f}}));
    auto expander = makeFx(27, record(27, 1, {{0, -20.0f}, {1, 1.0f}}));
    float gl = 0.0f, el = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        gl = el = (i % 2 == 0) ? 0.01f : -0.01f; // 20 dB under
        float r1 = gl, r2 = el;
        gate->processSample(gl, r1);
        expander->processSample(el, r2);
    }
    EXPECT_FLOAT_EQ(gate->reductionMeter, 90.0f);
    EXPECT_NEAR(std::fabs(gl), 0.01f * std::pow(10.0f, -90.0f / 20.0f), 1e-9f);
    EXPECT_EQ(expander->reductionMeter, 0.0f);
    EXPECT_FLOAT_EQ(std::fabs(el), 0.01f);
}

TEST(DynamicsTools, BandModesUnderTheThresholdPassTheInput)
{
    for (const int mode : {2, 3})
    {
        auto fx = makeFx(27, record(27, mode, {{0, 0.0f}}));
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
        for (int i = 0; i < 9600; ++i)
        {
            const float x = noise(rng), y = noise(rng);
            float l = x, r = y;
            fx->processSample(l, r);
            ASSERT_NEAR(l, x, 2e-6f) << mode << " " << i;
            ASSERT_NEAR(r, y, 2e-6f) << mode << " " << i;
        }
    }
}

// The boost reaches its +18 dB cap on a step; the cut, limited to -18 dB, is
// bounded by 0.75 x ratio on a tail (the fast follower never goes below 0).
TEST(DynamicsTools, TransientShaperIsCappedAt18Db)
{
    auto fx = makeFx(27, record(27, 4, {{1, 20.0f}}));
    float most = -100.0f, least = 100.0f;
    for (int i = 0; i < 24000; ++i)
    {
        // A step, then a decaying tail.
        const float x = i < 2400 ? 0.0f : 0.5f * std::exp(-(i - 2400) / 300.0f);
        float l = x, r = x;
        fx->processSample(l, r);
        if (x > 1e-6f)
        {
            most = std::max(most, dB(std::fabs(l) / x));
            least = std::min(least, dB(std::fabs(l) / x));
        }
    }
    EXPECT_NEAR(most, 18.0f, 1e-3f);
    EXPECT_GE(least, -18.0f);
    EXPECT_LT(least, -10.0f);
}

TEST(DynamicsTools, BandsCircuitAtZeroMixAppliesNoGain)
{
    ExpandedFxParameters p = expandedFxDefaults(27);
    p.bandsCircuit = true;
    p.bands[3] = p.bands[8] = p.bands[13] = 20.0f; // strong downward ratios
    p.bands[20] = 12.0f;                             // input gain, scaled away by the depth too
    auto fx = makeFx(27, p);
    fx->slotMix = 0.0f;
    float peak = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        float l = 0.9f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * i / 48000.0)), r = l;
        fx->processSample(l, r);
        if (i > 24000)
            peak = std::max(peak, std::fabs(l));
    }
    EXPECT_NEAR(dB(peak / 0.9f), 0.0f, 0.05f);
    EXPECT_EQ(fx->reductionMeter, 0.0f);
}
} // namespace
