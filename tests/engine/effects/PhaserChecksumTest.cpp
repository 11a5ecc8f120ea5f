// The phaser's all-pass chains under hostile input pinned by checksum: every
// stage count, feedback near its top and the drive on, with loud, infinite
// and NaN samples among the noise, so that the states' limit and their reset
// to zero on a non-finite value are taken on both channels. Re-recorded with
// TEMBRA_RECORD_CHECKSUMS=1 only for an intended change of the sound.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxCatalogue.h"
#include "tests/support/GoldenChecksums.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace
{
using namespace tembra;

std::uint64_t renderHostilePhaser(int mode, double rate)
{
    constexpr int phaserType = 24;
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(rate);
    ExpandedFxParameters p = expandedFxDefaults(phaserType);
    p.mode = mode;
    p.controls[1] = 100.0f; // DEPTH
    p.controls[3] = 95.0f;  // FEEDBACK
    p.controls[4] = 90.0f;  // STEREO
    p.details[0] = 2.0f;    // STAGE SPREAD
    p.details[3] = 12.0f;   // DRIVE
    fx->setParameters(phaserType, p);
    fx->reset();
    std::mt19937 rng(static_cast<unsigned>(mode * 17 + static_cast<int>(rate / 1000.0)));
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::uint64_t h = test::GoldenChecksums::hashStart;
    for (int i = 0; i < 5000; ++i)
    {
        float l = noise(rng), r = noise(rng);
        if (i % 700 == 100)
            l = 4.0e4f;
        if (i % 900 == 300)
            r = -inf;
        if (i == 2500)
            l = nan;
        if (i == 3100)
        {
            p.controls[3] = -95.0f;
            fx->setParameters(phaserType, p);
        }
        if (i >= 4200)
            l = r = 0.0f; // the tail
        fx->processSample(l, r);
        h = test::GoldenChecksums::hashFloat(test::GoldenChecksums::hashFloat(h, l), r);
    }
    return h;
}

TEST(PhaserChecksum, HostileInputRendersTheRecordedBits)
{
    test::GoldenChecksums golden("phaser-hostile");
    for (int mode = 0; mode < 5; ++mode)
        for (const double rate : {44100.0, 96000.0})
        {
            const std::string name = "mode " + std::to_string(mode) + " rate " + std::to_string(static_cast<int>(rate));
            const std::uint64_t h = renderHostilePhaser(mode, rate);
            EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << test::GoldenChecksums::hex(h);
        }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}
} // namespace
