// Fuzz and lo-fi through the FX slot: the clean hard-clip path, silence with
// bias, the compensated characteristic curve, the quality switch, the
// crusher's levels and hold period, and the noise that follows NOISE only.
#include "engine/effects/CharacteristicDrive.h"
#include "engine/effects/ExpandedFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <vector>

namespace
{
using namespace tembra;

constexpr double fs = 48000.0;

std::unique_ptr<ExpandedFx> makeFx(int type, const ExpandedFxParameters& p)
{
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(fs);
    fx->setParameters(type, p);
    fx->reset();
    return fx;
}

ExpandedFxParameters fuzzRecord(int mode)
{
    ExpandedFxParameters p = expandedFxDefaults(19);
    p.mode = mode;
    p.controls[0] = 0.0f;     // DRIVE
    p.controls[1] = 20000.0f; // TONE
    p.controls[2] = 0.0f;     // BIAS
    p.controls[3] = 0.0f;     // SAG
    p.controls[4] = p.controls[5] = 0.0f;
    return p;
}

// A checksum test's settings: DRIVE, TONE, BIAS and SAG, both bands apart.
ExpandedFxParameters fuzzChecksumRecord(int mode, bool quality, float drive, float tone, float bias, float sag)
{
    ExpandedFxParameters p = fuzzRecord(mode);
    p.quality = quality;
    p.controls[0] = drive;
    p.controls[1] = tone;
    p.controls[2] = bias;
    p.controls[3] = sag;
    p.controls[4] = 3.0f;
    p.controls[5] = -2.0f;
    return p;
}

// A checksum test's input at sample n: two loud sines, silence past
// silentAfter, and a NaN, infinities, a subnormal and a huge value in turn.
void fuzzChecksumInput(int n, int silentAfter, float& l, float& r)
{
    l = 0.6f * static_cast<float>(std::sin(0.013 * n)) + 0.3f * static_cast<float>(std::sin(0.41 * n));
    r = 1.7f * static_cast<float>(std::sin(0.0071 * n + 1.0));
    if (n > silentAfter)
        l = r = 0.0f;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    switch (n % 997)
    {
        case 100: l = nan; break;
        case 200: r = inf; break;
        case 300: l = -inf; break;
        case 400: r = 1.0e-40f; break;
        case 500: l = 3.0e38f; break;
        default: break;
    }
}

// Folds an output into the checksum and counts it when it is heard.
void foldFuzzOutput(float v, std::uint64_t& h, int& heard)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    h = (h ^ bits) * 0x100000001b3ull;
    heard += std::isfinite(v) && v != 0.0f;
}

float onePole(float x, float cutoff, float& state)
{
    const float c = std::min(cutoff, static_cast<float>(0.45 * fs));
    const float a = static_cast<float>(std::exp(-2.0 * std::numbers::pi * c / fs));
    state = state + (1.0f - a) * (x - state);
    return state;
}

TEST(Fuzz, CleanHardClipIsTheDcAndToneFiltersAtThreeQuarters)
{
    auto fx = makeFx(19, fuzzRecord(1));
    float dc = 0.0f, tone = 0.0f;
    for (int i = 0; i < 4800; ++i)
    {
        const float x = 0.9f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * i / fs));
        float l = x, r = -x;
        fx->processSample(l, r);
        const float z = onePole(x, 12.0f, dc);
        const float expected = 0.75f * onePole(x - z, 20000.0f, tone);
        ASSERT_NEAR(l, expected, 2e-5f) << i;
        ASSERT_NEAR(r, -expected, 2e-5f) << i;
    }
}

TEST(Fuzz, BiasAddsNoOffsetToSilence)
{
    for (const int mode : {0, 1, 2, 3})
        for (const bool fold : {false, true})
        {
            ExpandedFxParameters p = fuzzRecord(mode);
            p.controls[0] = 24.0f;
            p.controls[2] = 100.0f;
            p.mathFold = fold ? 1 : 0;
            auto fx = makeFx(19, p);
            for (int i = 0; i < 1000; ++i)
            {
                float l = 0.0f, r = 0.0f;
                fx->processSample(l, r);
                ASSERT_EQ(l, 0.0f) << mode << " " << fold;
                ASSERT_EQ(r, 0.0f) << mode << " " << fold;
            }
        }
}

TEST(Fuzz, CompensatedCurveScalesByTheTable)
{
    ExpandedFxParameters p = fuzzRecord(0);
    p.driveCircuit = 3;
    p.driveCompensate = true;
    p.driveAmount = 12.0f;
    auto fx = makeFx(19, p);
    const float K = std::pow(10.0f, -9.166303f / 20.0f);
    for (int i = 0; i < 1000; ++i)
    {
        const float x = 0.7f * static_cast<float>(std::sin(0.01 * i));
        float l = x, r = 0.5f * x;
        fx->processSample(l, r);
        ASSERT_NEAR(l, K * characteristicDriveTransfer(x, 12.0f, 3), 1e-6f) << i;
        ASSERT_NEAR(r, K * characteristicDriveTransfer(0.5f * x, 12.0f, 3), 1e-6f) << i;
    }
}

TEST(Fuzz, QualitySwitchOversamplesWithoutReset)
{
    // A high sine through heavy fuzz: the oversampled path has less energy
    // far above the input (less folded-back alias) and the switch resets nothing else.
    ExpandedFxParameters p = fuzzRecord(0);
    p.controls[0] = 30.0f;
    auto plain = makeFx(19, p);
    p.quality = true;
    auto fine = makeFx(19, p);
    double diff = 0.0;
    for (int i = 0; i < 9600; ++i)
    {
        const float x = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 5000.0 * i / fs));
        float l1 = x, r1 = x, l2 = x, r2 = x;
        plain->processSample(l1, r1);
        fine->processSample(l2, r2);
        ASSERT_TRUE(std::isfinite(l2));
        diff += std::fabs(l1 - l2);
    }
    EXPECT_GT(diff, 1.0);
    // Toggling quality keeps the slot running: no reset, the counter goes on.
    const auto before = fine->processedSamples();
    p.quality = false;
    fine->setParameters(19, p);
    EXPECT_EQ(fine->processedSamples(), before);
}

// Every catalogue mode with and without the quality switch, biased and
// sagging, the two channels apart, loud and hostile inputs (NaN, infinities,
// sub-normal values) and the drive moving midway: the bits recorded from the
// shapers' scalar steps.
TEST(Fuzz, ShapesRenderTheRecordedBits)
{
    struct Case
    {
        int mode;
        bool quality;
        float drive, bias, sag, tone;
        std::uint64_t expected;
    };
    const Case cases[] = {
        { 0, false, 18.0f, 0.0f, 0.0f, 20000.0f, 0xf1adbd0733e7919cull },   { 0, false, 30.0f, 40.0f, 60.0f, 6000.0f, 0xbc3f9dde127457d3ull },
        { 0, true, 24.0f, -25.0f, 30.0f, 9000.0f, 0x2c28c5f5f57b3ef3ull },  { 1, false, 12.0f, 20.0f, 0.0f, 20000.0f, 0x815e1b53a08f3f8eull },
        { 2, false, 20.0f, 35.0f, 50.0f, 12000.0f, 0x84283b03036f9a47ull }, { 2, true, 6.0f, -10.0f, 0.0f, 4000.0f, 0x7773caf883c57b3bull },
        { 3, false, 26.0f, 15.0f, 80.0f, 20000.0f, 0x88ecc5647be29ce6ull }, { 3, true, 36.0f, 0.0f, 10.0f, 7000.0f, 0x2f5b3ec23431cff3ull },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.quality ? " quality" : ""));
        ExpandedFxParameters p = fuzzChecksumRecord(c.mode, c.quality, c.drive, c.tone, c.bias, c.sag);
        auto fx = makeFx(19, p);
        std::uint64_t h = 0xcbf29ce484222325ull;
        int heard = 0;
        for (int i = 0; i < 6000; ++i)
        {
            if (i == 3000)
            {
                p.controls[0] = c.drive * 0.5f;
                p.controls[2] = -c.bias;
                fx->setParameters(19, p);
            }
            float l = 0.0f, r = 0.0f;
            fuzzChecksumInput(i, std::numeric_limits<int>::max(), l, r);
            fx->processSample(l, r);
            foldFuzzOutput(l, h, heard);
            foldFuzzOutput(r, h, heard);
        }
        EXPECT_GT(heard, 6000);
        EXPECT_EQ(h, c.expected) << std::hex << "got 0x" << h;
    }
}

// The wave folder, sine and triangle, with and without the quality switch:
// SAG off and on, biased, the bands apart, loud and hostile inputs, the drive
// moving midway (past the fold's 36 dB top and below zero), the drive
// modulated and the drive set back; through single samples and runs.
TEST(Fuzz, WaveFoldsRenderTheRecordedBits)
{
    struct Case
    {
        int fold;
        bool quality;
        float drive, bias, sag, tone, secondDrive;
        std::uint64_t expected;
    };
    const Case cases[] = {
        { 1, false, 18.0f, 0.0f, 0.0f, 20000.0f, 42.0f, 0xc4de5ecd1e98d54full },  { 1, false, 30.0f, 40.0f, 60.0f, 6000.0f, 12.0f, 0x1fd8704556bacb96ull },
        { 1, true, 24.0f, -25.0f, 0.0f, 9000.0f, -6.0f, 0x8b9843549243af78ull },  { 1, true, 12.0f, 20.0f, 35.0f, 20000.0f, 30.0f, 0xa6686df961ebbbf0ull },
        { 2, false, 20.0f, 35.0f, 0.0f, 12000.0f, 6.0f, 0x3e6c3aa85d30dc65ull },  { 2, false, 36.0f, -10.0f, 80.0f, 4000.0f, 20.0f, 0xdfcf50f0e37fbdecull },
        { 2, true, 6.0f, 0.0f, 0.0f, 7000.0f, 40.0f, 0x8049c413ed5798dfull },     { 2, true, 28.0f, 15.0f, 10.0f, 20000.0f, 3.0f, 0x84ac3a00cc7ee5b4ull },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "fold " << c.fold << (c.quality ? " quality" : "") << " sag " << c.sag);
        ExpandedFxParameters p = fuzzChecksumRecord(0, c.quality, c.drive, c.tone, c.bias, c.sag);
        p.mathFold = c.fold;
        auto fx = makeFx(19, p);
        std::uint64_t h = 0xcbf29ce484222325ull;
        int heard = 0;
        float left[32], right[32];
        for (int i = 0; i < 8000; i += 32)
        {
            if (i == 2528)
            {
                p.controls[0] = c.secondDrive;
                p.controls[2] = -c.bias;
                fx->setParameters(19, p);
            }
            if (i == 4512)
                fx->controlModulation[0] = 0.125f;
            if (i == 5504)
                fx->controlModulation[0] = 0.0f;
            if (i == 6496)
            {
                p.controls[0] = c.drive;
                fx->setParameters(19, p);
            }
            for (int k = 0; k < 32; ++k)
                fuzzChecksumInput(i + k, 7000, left[k], right[k]); // the tail on silence
            if ((i / 32) % 2 == 0)
                for (int k = 0; k < 32; ++k)
                    fx->processSample(left[k], right[k]);
            else
            {
                const std::vector<float> mixes(32, 1.0f);
                float meter = -1.0f;
                fx->processRun(left, right, mixes.data(), 32, meter);
            }
            for (int k = 0; k < 32; ++k)
            {
                foldFuzzOutput(left[k], h, heard);
                foldFuzzOutput(right[k], h, heard);
            }
        }
        EXPECT_GT(heard, 8000);
        EXPECT_EQ(h, c.expected) << std::hex << "got 0x" << h;
    }
}

ExpandedFxParameters lofiRecord(int mode, float bits, float rate, float noise)
{
    ExpandedFxParameters p = expandedFxDefaults(20);
    p.mode = mode;
    p.controls[0] = bits;
    p.controls[1] = rate;
    p.controls[2] = 0.0f;
    p.controls[3] = noise;
    p.controls[4] = 0.0f;
    p.controls[5] = 20000.0f;
    p.controls[6] = 0.0f;
    return p;
}

TEST(LoFi, TwoBitsGiveOnlyFiveLevels)
{
    // Hold 48 samples (1 kHz): the tone filter settles on each held level.
    auto fx = makeFx(20, lofiRecord(0, 2.0f, 1000.0f, 0.0f));
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> wide(-1.5f, 1.5f);
    std::set<float> levels;
    float x = 0.0f;
    for (int i = 0; i < 48 * 400; ++i)
    {
        if (i % 48 == 0)
            x = wide(rng);
        float l = x, r = x;
        fx->processSample(l, r);
        if (i % 48 == 47)
        {
            const float level = std::round(l * 2.0f) / 2.0f;
            ASSERT_NEAR(l, level, 1e-5f) << i;
            levels.insert(level);
        }
    }
    EXPECT_EQ(levels, (std::set<float> {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}));
}

TEST(LoFi, HoldPeriodIsOneAboveHalfTheRate)
{
    auto held = makeFx(20, lofiRecord(1, 24.0f, 30000.0f, 0.0f));
    auto reference = makeFx(20, lofiRecord(1, 24.0f, 48000.0f, 0.0f));
    for (int i = 0; i < 2000; ++i)
    {
        const float x = 0.4f * static_cast<float>(std::sin(0.37 * i));
        float l1 = x, r1 = x, l2 = x, r2 = x;
        held->processSample(l1, r1);
        reference->processSample(l2, r2);
        ASSERT_EQ(l1, l2) << i;
    }
}

TEST(LoFi, NoiseFollowsTheNoiseControlNeverTheBitCount)
{
    for (const int mode : {0, 1, 2, 3, 4})
    {
        // Silent input, NOISE 0: nothing but the vinyl clicks, whatever the bits.
        std::vector<float> outputs[2];
        for (const float bits : {2.0f, 24.0f})
        {
            auto fx = makeFx(20, lofiRecord(mode, bits, 48000.0f, 0.0f));
            for (int i = 0; i < 48000; ++i)
            {
                float l = 0.0f, r = 0.0f;
                fx->processSample(l, r);
                if (mode != 3)
                {
                    ASSERT_EQ(l, 0.0f) << mode << " " << bits << " " << i;
                }
                outputs[bits < 10.0f ? 0 : 1].push_back(l);
            }
        }
        EXPECT_EQ(outputs[0], outputs[1]) << mode;

        // NOISE 100: a noise floor near 100 x 0.0003 / sqrt 3 RMS.
        auto fx = makeFx(20, lofiRecord(mode, 2.0f, 48000.0f, 100.0f));
        double power = 0.0;
        for (int i = 0; i < 48000; ++i)
        {
            float l = 0.0f, r = 0.0f;
            fx->processSample(l, r);
            power += static_cast<double>(r) * r;
        }
        const double rms = std::sqrt(power / 48000.0);
        EXPECT_GT(rms, 0.3 * 0.03 / std::sqrt(3.0)) << mode;
        EXPECT_LT(rms, 1.2 * 0.03 / std::sqrt(3.0) + (mode == 3 ? 0.05 : 0.0)) << mode;
    }
}
} // namespace
