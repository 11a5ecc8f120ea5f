// The character delay's control-rate coefficients pinned by checksum while
// what they hang on moves: RISE, REPEAT TONE, REPEAT LOW CUT and DRIVE each
// walking on its own steps and resting between, with REGEN up so the bloom
// rises and falls, in every character at two rates. Re-recorded with
// TEMBRA_RECORD_CHECKSUMS=1 only for an intended change of the sound.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxCatalogue.h"
#include "tests/support/GoldenChecksums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

namespace
{
using namespace tembra;

constexpr int echoCoefficientsType = 15;

// Details of step k: each of the four moves when k % 4 is its own phase.
void echoCoefficientDetails(ExpandedFxParameters& p, int k)
{
    const auto moves = [k](int phase) { return static_cast<float>((k + 3 - phase) / 4); };
    p.details[9] = 150.0f + 370.0f * std::fmod(moves(0), 9.0f);  // RISE ms
    p.details[2] = 400.0f + 1733.0f * std::fmod(moves(1), 11.0f); // REPEAT TONE
    p.details[3] = 20.0f + 41.0f * std::fmod(moves(2), 7.0f);     // REPEAT LOW CUT
    p.details[4] = 2.0f + 2.5f * std::fmod(moves(3), 5.0f);       // DRIVE dB
    p.details[8] = k % 4 == 1 || k % 4 == 2 ? 70.0f : 0.0f;       // REGEN: rising while RISE moves
}

std::uint64_t renderEchoCoefficients(int mode, double rate)
{
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(rate);
    ExpandedFxParameters p = expandedFxDefaults(echoCoefficientsType);
    p.mode = mode;
    p.controls[0] = 40.0f; // TIME
    p.controls[1] = 75.0f; // FEEDBACK
    p.controls[3] = 55.0f; // CHARACTER
    echoCoefficientDetails(p, 0);
    fx->setParameters(echoCoefficientsType, p);
    fx->reset();
    std::mt19937 rng(static_cast<unsigned>(mode * 17 + static_cast<int>(rate / 100.0)));
    std::uniform_real_distribution<float> noise(-0.7f, 0.7f);
    std::uint64_t h = test::GoldenChecksums::hashStart;
    for (int k = 1; k <= 16; ++k)
    {
        echoCoefficientDetails(p, k);
        fx->setParameters(echoCoefficientsType, p);
        // Longer than the details' 50 ms glide, so each one rests while another moves.
        const int samples = static_cast<int>(rate * 0.06) + 47 * (k % 4);
        for (int i = 0; i < samples; ++i)
        {
            float l = noise(rng), r = noise(rng);
            fx->processSample(l, r);
            h = test::GoldenChecksums::hashFloat(test::GoldenChecksums::hashFloat(h, l), r);
        }
    }
    return h;
}

TEST(EchoCoefficientsChecksum, EveryCharacterFollowsItsDetailsAtTwoRates)
{
    test::GoldenChecksums golden("echo-coefficients");
    for (int mode = 0; mode < 10; ++mode)
        for (const double rate : {44100.0, 96000.0})
        {
            const std::string name = "mode " + std::to_string(mode) + " rate " + std::to_string(static_cast<int>(rate));
            const std::uint64_t h = renderEchoCoefficients(mode, rate);
            EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << test::GoldenChecksums::hex(h);
        }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}
} // namespace
