// The space reverb's common path pinned by checksum: every mode but Shimmer,
// with and without the quality switch, at three rates. SIZE and PREDELAY move
// (a modulation, then a glide to new settings) so the early reflections and
// late input are read at moving positions, the history and the late lines fill
// up, and the quality cases end frozen. Reads worked out ahead of the
// samples must give the bits of reads worked out per sample.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxCatalogue.h"
#include "tests/support/GoldenChecksums.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

namespace
{
using namespace tembra;

constexpr int spaceType = 14;

std::uint64_t renderSpace(double sampleRate, int mode, bool quality, double seconds = 0.6)
{
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(sampleRate);
    ExpandedFxParameters p = expandedFxDefaults(spaceType);
    p.mode = mode;
    p.quality = quality;
    p.controls[0] = 1.2f;    // DECAY
    p.details[4] = 60.0f;    // EARLY / LATE
    p.details[12] = 60.0f;   // REVERSE RISE
    p.details[13] = 40.0f;   // EARLY SPREAD
    p.details[19] = quality ? 6000.0f : 20000.0f; // EARLY TONE
    p.details[16] = 3.0f;    // LOW LEVEL
    fx->setParameters(spaceType, p);
    fx->reset();
    std::mt19937 rng(static_cast<unsigned>(sampleRate) + static_cast<unsigned>(2 * mode + (quality ? 1 : 0)));
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::uint64_t h = test::GoldenChecksums::hashStart;
    const int total = static_cast<int>(sampleRate * seconds);
    for (int i = 0; i < total; ++i)
    {
        const double at = static_cast<double>(i) / sampleRate;
        if (at >= 0.05 && fx->controlModulation[1] == 0.0f)
            fx->controlModulation[1] = 0.12f; // SIZE
        if (at >= 0.09 && p.controls[5] == 12.0f)
        {
            p.controls[1] = 35.0f;  // SIZE
            p.controls[5] = 41.0f;  // PREDELAY
            p.details[12] = 90.0f;  // REVERSE RISE
            p.details[13] = 70.0f;  // EARLY SPREAD
            fx->setParameters(spaceType, p);
        }
        if (at >= 0.15 && fx->controlModulation[1] != 0.0f)
            fx->controlModulation = {};
        if (quality && at >= seconds - 0.04 && p.controls[6] == 0.0f)
        {
            p.controls[6] = 1.0f;   // FREEZE
            fx->setParameters(spaceType, p);
        }
        float l = noise(rng), r = noise(rng);
        fx->processSample(l, r);
        h = test::GoldenChecksums::hashFloat(test::GoldenChecksums::hashFloat(h, l), r);
    }
    return h;
}

TEST(SpaceReverbChecksum, EveryModeRendersTheRecordedBitsAtThreeRates)
{
    test::GoldenChecksums golden("reverb-networks");
    for (const double sampleRate : {44100.0, 48000.0, 96000.0})
        for (int mode = 0; mode < 12; ++mode)
        {
            if (mode == 6)
                continue; // Shimmer runs its own network
            for (const bool quality : {false, true})
            {
                const std::string name = "space mode " + std::to_string(mode) + (quality ? " quality" : "") + " at "
                                         + std::to_string(static_cast<int>(sampleRate)) + " Hz";
                const std::uint64_t h = renderSpace(sampleRate, mode, quality);
                EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << test::GoldenChecksums::hex(h);
            }
        }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}

// Past the history's 6.9 s the reads wrap around its end.
TEST(SpaceReverbChecksum, ReadsAcrossTheHistoryWrapRenderTheRecordedBits)
{
    test::GoldenChecksums golden("reverb-networks");
    for (const int mode : {4, 7})
        for (const bool quality : {false, true})
        {
            const std::string name = "space mode " + std::to_string(mode) + (quality ? " quality" : "") + " for 7.3 s";
            const std::uint64_t h = renderSpace(44100.0, mode, quality, 7.3);
            EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << test::GoldenChecksums::hex(h);
        }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}
} // namespace
