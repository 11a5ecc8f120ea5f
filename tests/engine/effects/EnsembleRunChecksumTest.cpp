// The chorus / ensemble rendered in runs of every length, pinned by checksum:
// each mode with the sine and a non-sine shape, with and without the quality
// switch, at 44.1 and 96 kHz. VOICES, DEPTH, DELAY, the second LFO, the stereo
// phase, the per-voice depths, the centre level and the drive move, the
// modulation moves, hostile input (NaN, infinities, huge and denormal values)
// arrives, and the tail rings out on silence. When an intended change of the
// algorithm lands, tests/golden/checksums/ensemble-runs.txt is re-recorded
// with TEMBRA_RECORD_CHECKSUMS=1 (tests/README.md).
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxCatalogue.h"
#include "tests/support/GoldenChecksums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace
{
using namespace tembra;

constexpr int ensembleRunType = 23;

std::uint64_t renderEnsembleRuns(int mode, int shape, bool quality, double rate)
{
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(rate);
    ExpandedFxParameters p = expandedFxDefaults(ensembleRunType);
    p.mode = mode;
    p.quality = quality;
    p.controls[5] = 5.0f;                       // VOICES
    p.controls[6] = static_cast<float>(shape);  // SHAPE
    p.details[5] = 0.8f;                        // SECOND DEPTH
    p.details[7] = 60.0f;                       // DEPTH C
    fx->setParameters(ensembleRunType, p);
    fx->reset();
    std::mt19937 rng(static_cast<unsigned>(11 * mode + 3 * shape + (quality ? 1 : 0)));
    std::uniform_real_distribution<float> noise(-0.7f, 0.7f);
    std::uniform_int_distribution<int> lengths(1, 64);
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 3.0e38f, -40.0f, 1.0e-41f};
    std::array<float, 64> left {}, right {}, mixes {};
    std::uint64_t h = test::GoldenChecksums::hashStart;
    const int total = static_cast<int>(rate * 0.25);
    int done = 0, run = 0;
    while (done < total)
    {
        const int n = std::min(lengths(rng), total - done);
        if (run % 9 == 4)
            fx->controlModulation[static_cast<std::size_t>(run % 3)] = 0.04f * static_cast<float>(run % 5) - 0.08f;
        if (run == 60)
        {
            p.controls[1] = 7.5f;   // DEPTH
            p.controls[2] = 3.0f;   // DELAY
            p.controls[5] = 2.0f;   // VOICES
            p.details[3] = 140.0f;  // STEREO PHASE
            p.details[4] = 2.3f;    // SECOND RATE
            p.details[6] = 35.0f;   // DEPTH L
            p.details[10] = -7.0f;  // CENTER LEVEL
            p.details[11] = 9.0f;   // DRIVE
            fx->setParameters(ensembleRunType, p);
        }
        if (run == 140)
        {
            p.controls[0] = 4.5f;   // RATE
            p.controls[3] = 70.0f;  // FEEDBACK
            p.controls[5] = 6.0f;
            p.details[0] = 6000.0f; // TONE
            p.details[9] = 40.0f;   // CROSS FEED
            fx->setParameters(ensembleRunType, p);
        }
        for (int i = 0; i < n; ++i)
        {
            const auto u = static_cast<std::size_t>(i);
            const int at = done + i;
            left[u] = noise(rng);
            right[u] = noise(rng);
            mixes[u] = 1.0f;
            if (at % 331 == 0)
                left[u] = hostile[static_cast<std::size_t>((at / 331) % 6)];
            if (at % 517 == 0)
                right[u] = hostile[static_cast<std::size_t>((at / 517 + 2) % 6)];
            if (at > total * 3 / 4) // the tail on silence
                left[u] = right[u] = 0.0f;
        }
        float meterPeak = -1.0f;
        fx->processRun(left.data(), right.data(), mixes.data(), n, meterPeak);
        for (int i = 0; i < n; ++i)
            h = test::GoldenChecksums::hashFloat(test::GoldenChecksums::hashFloat(h, left[static_cast<std::size_t>(i)]),
                                                 right[static_cast<std::size_t>(i)]);
        done += n;
        ++run;
    }
    return h;
}

TEST(EnsembleRunChecksum, ModesShapesAndQualityRenderTheRecordedBitsAtTwoRates)
{
    test::GoldenChecksums golden("ensemble-runs");
    for (const double rate : {44100.0, 96000.0})
        for (int mode = 0; mode < 6; ++mode)
            for (const int shape : {0, 2})
                for (const bool quality : {false, true})
                {
                    const std::string name = "mode " + std::to_string(mode) + " shape " + std::to_string(shape)
                                             + (quality ? " quality" : "") + " at "
                                             + std::to_string(static_cast<int>(rate));
                    const std::uint64_t h = renderEnsembleRuns(mode, shape, quality, rate);
                    EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << test::GoldenChecksums::hex(h);
                }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}
} // namespace
