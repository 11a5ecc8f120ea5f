// Vector tone: mode to kernel, drive law, the state-variable modes' bits,
// the comb bank's line sizing and tuning, its loop at resonance 0 and full
// colour, restart from silence when the mode is entered; the vowel filter's
// tap counts per rate, resonance limit and the grid tables' measured rows
// and properties.
#include "engine/effects/VectorTone.h"

#include "tests/engine/effects/CoreFxTestValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>

namespace
{
using namespace tembra;

using test::coreValues;

// Checks the tone effect from the inside out: the comb bank, then the vowel filter, then the
// wrapper that picks a kernel by mode and adds drive. Expected lengths, gains and taps are either
// worked out in the test from the same laws or given as numbers. Where one filter is measured at
// two frequencies it is reset in between, while the restart test depends on state being carried
// over. The last test hashes output bits and so fails on the smallest change.
TEST(VectorCombBank, LineStoragePerRate)
{
    // The storage is the next power of two above the longest line. At 48 kHz the lowest pitch
    // needs 6891 samples, so 8192. At 1 MHz the same law would ask for about 143500, but the
    // storage stops at 65536.
    const std::pair<double, int> cases[] = {{44100.0, 8192}, {48000.0, 8192}, {96000.0, 16384}, {8000.0, 2048}, {1.0e6, 65536}};
    for (const auto& [rate, storage] : cases)
    {
        auto bank = std::make_unique<VectorCombBank>();
        bank->prepare(rate);
        EXPECT_EQ(bank->lineStorage(), storage) << rate;
    }
}

TEST(VectorCombBank, LineLengthsAtAPitch)
{
    auto bank = std::make_unique<VectorCombBank>();
    bank->prepare(48000.0);
    bank->set(440.0f, 0.5f, 0.0f, 0.0f);
    const int expected[] = {89, 95, 102, 108, 114, 119, 124, 129};
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_EQ(bank->lineLength(k), expected[k]) << k;
        // Both gains depend on the rounded length. For 89 the feedback law gives 0.99903, and
        // times resonance 0.5 that is 0.4995. At resonance 1 the same line would meet the ceiling
        // of 0.999, which keeps the loop gain under 1.
        const double u = expected[k] - 3.75446367, v = expected[k] - 0.90904645;
        EXPECT_FLOAT_EQ(bank->feedbackGain(k), static_cast<float>(std::min((0.71373104 / u + 0.98984802 + 5.9137737 / (u * u)) * 0.5, 0.999)));
        EXPECT_FLOAT_EQ(bank->outputGain(k), static_cast<float>(0.2501007 - 0.34274035 / v - 2.78575756 / (v * v)));
    }
    // Frequencies beyond the range are held at 8.1758 Hz and 0.44 x rate.
    bank->set(1.0f, 0.5f, 0.0f, 0.0f);
    EXPECT_EQ(bank->lineLength(7), static_cast<int>(std::floor(1.173611111111111 * 48000.0 / 8.175799f + 1.5555555555555562)));
    bank->set(1.0e6f, 0.5f, 0.0f, 0.0f);
    EXPECT_EQ(bank->lineLength(0), static_cast<int>(std::floor(0.8098712446351929 * 48000.0 / 21120.0 + 1.383261802575151)));
}

TEST(VectorCombBank, NoResonanceEchoesTheInputOncePerLine)
{
    auto bank = std::make_unique<VectorCombBank>();
    bank->prepare(48000.0);
    bank->set(440.0f, 0.0f, 0.0f, 0.0f);
    std::array<float, 200> out {};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = bank->process(i == 0 ? 1.0f : 0.0f);
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(out[static_cast<std::size_t>(bank->lineLength(k))], bank->outputGain(k)) << k;
    // The eight lengths differ, so the echoes do not overlap. If the sum of all output equals the
    // sum of the gains, nothing else came out, neither a dry impulse nor a second echo.
    double rest = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i)
        rest += std::fabs(out[i]);
    double lines = 0.0;
    for (int k = 0; k < 8; ++k)
        lines += bank->outputGain(k);
    EXPECT_NEAR(rest, lines, 1.0e-6);
}

TEST(VectorCombBank, FullColourIgnoresTheLoopInput)
{
    // With colour 1 the loop filter's input term vanishes: the loop adds nothing
    // to a fresh impulse, so the bank answers once, as at resonance 0.
    auto bank = std::make_unique<VectorCombBank>();
    bank->prepare(48000.0);
    bank->set(440.0f, 1.0f, 1.0f, 0.0f);
    double late = 0.0;
    for (int i = 0; i < 400; ++i)
    {
        const float y = bank->process(i == 0 ? 1.0f : 0.0f);
        // The longest line answers at sample 129, so anything later can only be a second pass; the
        // earliest would come at 178, twice 89.
        if (i > 130)
            late += std::fabs(y);
    }
    EXPECT_EQ(late, 0.0);
}

TEST(VectorCombBank, LoopStaysBoundedAtFullResonanceAndDrive)
{
    auto bank = std::make_unique<VectorCombBank>();
    bank->prepare(48000.0);
    bank->set(100.0f, 1.0f, 0.3f, 1.0f);
    for (int i = 0; i < 48000; ++i)
    {
        const float y = bank->process(i % 2 == 0 ? 32.0f : -32.0f);
        ASSERT_TRUE(std::isfinite(y));
        ASSERT_LE(std::fabs(y), 8.0f * 0.25f * 64.0f);
    }
}

TEST(VectorVowelFilter, TapCountPerRate)
{
    // The taps span half a millisecond, rounded up: 44100 x 24 / 48000 = 22.05 gives 23. At 384
    // kHz this would be 192, and the count is held at 128.
    const std::pair<double, int> cases[] = {{48000.0, 24}, {44100.0, 23}, {96000.0, 48}, {192000.0, 96}, {384000.0, 128}};
    for (const auto& [rate, taps] : cases)
    {
        auto v = std::make_unique<VectorVowelFilter>();
        v->prepare(rate);
        v->set(0.0f, 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(v->tapCount(), taps) << rate;
    }
    // At 48 kHz the taps are the grid row itself.
    auto v = std::make_unique<VectorVowelFilter>();
    v->prepare(48000.0);
    v->set(0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(v->tap(0), -0.2593, 1.0e-6);
    EXPECT_NEAR(v->tap(23), 0.00002035, 1.0e-9);
}

TEST(VectorVowelFilter, ResonanceIsHeldAtTheLastGridPoint)
{
    auto a = std::make_unique<VectorVowelFilter>();
    auto b = std::make_unique<VectorVowelFilter>();
    a->prepare(48000.0);
    b->prepare(48000.0);
    a->set(0.0f, 0.0f, 1.0f, 0.0f);
    b->set(0.0f, 0.0f, 0.9f, 0.0f);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(a->resonatorA2(k), b->resonatorA2(k));
    // The last point's decay at 48 kHz: radius^2 = exp(-2 x 128.7 / 48000).
    EXPECT_NEAR(a->resonatorA2(0), std::exp(-2.0 * 128.7 / 48000.0), 1.0e-9);
}

TEST(VectorVowelFilter, GridTablesHoldTheMeasuredRowsAndVowelProperties)
{
    const auto& poles = VectorVowelFilter::poles();
    // Flattens the five indices with the last one running fastest; there are 4 resonance steps r,
    // 5 poles k and 4 values q. For example at(4, 0, 0, 1, 1) is ((12 x 4 + 0) x 5 + 1) x 4 + 1 =
    // 965.
    const auto at = [&](int v, int s, int r, int k, int q) {
        return poles[((static_cast<std::size_t>((v * 3 + s) * 4 + r)) * 5 + static_cast<std::size_t>(k)) * 4 + static_cast<std::size_t>(q)];
    };
    EXPECT_FLOAT_EQ(at(0, 0, 0, 0, 0), 597.4f);
    EXPECT_FLOAT_EQ(at(0, 0, 3, 4, 3), 0.0001913f);
    EXPECT_FLOAT_EQ(at(4, 0, 0, 1, 1), 538.9f);
    EXPECT_FLOAT_EQ(at(8, 0, 0, 4, 3), -0.0003161f);
    EXPECT_FLOAT_EQ(VectorVowelFilter::earlyZeros()[7], 0.04914f);
    for (int v = 0; v < 9; ++v)
        for (int s = 0; s < 3; ++s)
            for (int k = 0; k < 5; ++k)
            {
                for (int r = 0; r < 4; ++r)
                {
                    EXPECT_GE(at(v, s, r, k, 0), 250.0f);
                    EXPECT_LE(at(v, s, r, k, 0), 3500.0f);
                    // The guard is needed: with k = 0, k - 1 would point into the row before, and
                    // outside the table for the first row.
                    if (k > 0)
                    {
                        EXPECT_GT(at(v, s, r, k, 0), at(v, s, r, k - 1, 0)); // formants in order
                    }
                    if (r > 0)
                    {
                        EXPECT_LT(at(v, s, r, k, 1), at(v, s, r - 1, k, 1)); // bandwidth shrinks
                    }
                }
            }
}

TEST(VectorVowelFilter, FormantsShowInTheResponse)
{
    // Vowel point 0: more level near its first formant (597 Hz) than between
    // the second and third (1.6 kHz).
    auto v = std::make_unique<VectorVowelFilter>();
    v->prepare(48000.0);
    v->set(0.0f, 0.0f, 0.9f, 0.0f);
    const auto level = [&](double hz) {
        v->reset();
        double sum = 0.0;
        for (int i = 0; i < 9600; ++i)
        {
            const float y = v->process(0.1f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / 48000.0)));
            if (i >= 4800)
                sum += static_cast<double>(y) * y;
        }
        return sum;
    };
    // The levels are sums of squares, so a factor of 4 is twice the amplitude, or 6 dB.
    EXPECT_GT(level(600.0), 4.0 * level(1600.0));
}

TEST(VectorTone, ModesDriveAndRestartFromSilence)
{
    auto tone = std::make_unique<VectorTone>();
    tone->prepare(48000.0);
    tone->set(coreValues({1000.0f, 50.0f, 100.0f}), 20);
    // Mode 20 is held at the last mode, 13, and drive 100 is 18 dB, a gain of 7.94. Below, mode -2
    // is held at 0 and drive -5 gives unity gain.
    EXPECT_EQ(tone->mode(), 13);
    EXPECT_FLOAT_EQ(tone->driveGain(), std::pow(10.0f, 0.9f));
    tone->set(coreValues({1000.0f, 50.0f, -5.0f}), -2);
    EXPECT_EQ(tone->mode(), 0);
    EXPECT_EQ(tone->driveGain(), 1.0f);

    // Fill the comb in mode 12, run another mode, come back: the comb starts silent.
    tone->set(coreValues({440.0f, 90.0f, 0.0f, 0.0f}), 12);
    for (int i = 0; i < 2000; ++i)
    {
        float l = 1.0f, r = 1.0f;
        tone->process(l, r);
    }
    tone->set(coreValues({440.0f, 90.0f, 0.0f}), 3);
    float l = 0.0f, r = 0.0f;
    tone->process(l, r);
    tone->set(coreValues({440.0f, 90.0f, 0.0f, 0.0f}), 12);
    // The lines were filled from a constant input of 1. Had they survived the detour through mode
    // 3, they would play out from the first sample here, so 80 samples are enough.
    for (int i = 0; i < 80; ++i)
    {
        l = r = 0.0f;
        tone->process(l, r);
        ASSERT_EQ(l, 0.0f) << i;
    }
}

TEST(VectorTone, EveryModeFiltersAndStaysFinite)
{
    for (int mode = 0; mode < VectorTone::modeCount; ++mode)
    {
        auto tone = std::make_unique<VectorTone>();
        tone->prepare(48000.0);
        tone->set(coreValues({800.0f, 95.0f, 100.0f, 50.0f}), mode);
        double energy = 0.0;
        for (int i = 0; i < 9600; ++i)
        {
            float l = 20.0f * static_cast<float>(std::sin(0.07 * i)), r = -l;
            tone->process(l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << mode;
            energy += static_cast<double>(l) * l;
        }
        // The finite check alone would pass a mode that puts out nothing but zeros.
        EXPECT_GT(energy, 0.0) << mode;
    }
}
} // namespace

// The state-variable modes with the drive's saturator on and off, both
// channels fed different signals: the output's bits, so a change of one
// part in 10^7 in either channel shows.
TEST(VectorTone, StateVariableModesRenderTheRecordedBits)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](float x) {
        std::uint32_t u = 0;
        std::memcpy(&u, &x, sizeof u);
        // FNV-1a over the sample's four bytes, lowest first. Taking them by shifts keeps the hash
        // the same on either byte order.
        for (int b = 0; b < 4; ++b)
        {
            h ^= (u >> (8 * b)) & 0xffu;
            h *= 0x100000001b3ull;
        }
    };
    // All renders go into one hash, so the order of modes, drives and channels is part of the
    // recorded value.
    for (int mode = 4; mode < 10; ++mode)
        for (const float drive : {0.0f, 35.0f, 100.0f})
        {
            auto tone = std::make_unique<VectorTone>();
            tone->prepare(48000.0);
            tone->set(coreValues({1200.0f, 70.0f, drive}), mode);
            for (int i = 0; i < 2400; ++i)
            {
                float l = 1.5f * static_cast<float>(std::sin(0.031 * i)) * static_cast<float>(i) / 2400.0f;
                float r = 0.8f * static_cast<float>(std::sin(0.113 * i + 0.4));
                tone->process(l, r);
                mix(l);
                mix(r);
            }
        }
    EXPECT_EQ(h, 0x45006b147621ff69ull) << std::hex << h;
}
