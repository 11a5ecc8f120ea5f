// The phaser's and flanger's feedback filters and drive pinned by checksum
// while what their coefficients hang on moves: FEEDBACK TONE, LOW CUT and
// DRIVE gliding and standing, the flanger's circuit switched, and one slot
// turned from phaser to flanger and back without a reset, at two rates with
// loud feedback. Re-recorded with TEMBRA_RECORD_CHECKSUMS=1 only for an
// intended change of the sound.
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

constexpr int sweepCoefficientsPhaser = 24;
constexpr int sweepCoefficientsFlanger = 25;

// Details of step k for the type: each walks on its own steps (tone when
// k % 3 is 0, low cut 1, drive 2) and all rest on the steps where the type
// or the flanger's circuit switches.
void sweepCoefficientDetails(ExpandedFxParameters& p, int type, int k)
{
    const auto moves = [k](int phase) {
        int n = 0;
        for (int j = 1; j <= k; ++j)
            n += j % 3 == phase && j != 16 && j != 22 && j != 28 && j != 40 ? 1 : 0;
        return static_cast<float>(n);
    };
    const float tone = 300.0f + 911.0f * std::fmod(moves(0), 17.0f);
    const float lowCut = 20.0f + 37.0f * std::fmod(moves(1), 11.0f);
    const float drive = 3.5f * std::fmod(moves(2), 7.0f);
    if (type == sweepCoefficientsPhaser)
    {
        p.details[1] = tone;
        p.details[2] = lowCut;
        p.details[3] = drive;
    }
    else
    {
        p.details[0] = tone;
        p.details[1] = lowCut;
        p.details[2] = drive;
    }
}

std::uint64_t renderSweepCoefficients(double rate)
{
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(rate);
    int type = sweepCoefficientsPhaser;
    ExpandedFxParameters p = expandedFxDefaults(type);
    p.mode = 2;
    p.controls[3] = 80.0f; // FEEDBACK
    sweepCoefficientDetails(p, type, 0);
    fx->setParameters(type, p);
    fx->reset();
    std::mt19937 rng(static_cast<unsigned>(rate / 100.0));
    std::uniform_real_distribution<float> noise(-0.8f, 0.8f);
    std::uint64_t h = test::GoldenChecksums::hashStart;
    const int steps = 48;
    for (int k = 1; k <= steps; ++k)
    {
        if (k == 16 || k == 40) // to the flanger, the plain circuit then the other
        {
            type = sweepCoefficientsFlanger;
            p = expandedFxDefaults(type);
            p.mode = 0;            // classic: both circuits
            p.controls[3] = 70.0f; // FEEDBACK
            p.zadedFlanger = k == 16 ? 0 : 1;
        }
        if (k == 28) // back to the phaser
        {
            type = sweepCoefficientsPhaser;
            p = expandedFxDefaults(type);
            p.mode = 4;
            p.controls[3] = -60.0f;
        }
        if (k == 22 && type == sweepCoefficientsFlanger)
            p.zadedFlanger = 1;
        sweepCoefficientDetails(p, type, k);
        fx->setParameters(type, p);
        // Longer than the details' 50 ms glide, so each one rests while another moves.
        const int samples = static_cast<int>(rate * 0.06) + 61 * (k % 5);
        for (int i = 0; i < samples; ++i)
        {
            float l = noise(rng), r = noise(rng);
            fx->processSample(l, r);
            h = test::GoldenChecksums::hashFloat(test::GoldenChecksums::hashFloat(h, l), r);
        }
    }
    return h;
}

TEST(SweepCoefficientsChecksum, FeedbackFiltersAndDriveFollowTheirDetailsAtTwoRates)
{
    test::GoldenChecksums golden("sweep-coefficients");
    for (const double rate : {44100.0, 96000.0})
    {
        const std::string name = "phaser and flanger rate " + std::to_string(static_cast<int>(rate));
        const std::uint64_t h = renderSweepCoefficients(rate);
        EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << test::GoldenChecksums::hex(h);
    }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}
} // namespace
