// The antialiased tanh saturators pinned by checksum: the drive memory and
// the plain form on their own over slow, fast, tiny, huge and non-finite
// values with the drive moving, and the character delay's and the
// ensemble's drives through the effect at two rates, with DRIVE and
// CHARACTER moving, loud, infinite and NaN samples and a silent tail.
// Re-recorded with TEMBRA_RECORD_CHECKSUMS=1 only for an intended change of
// the sound.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxCatalogue.h"
#include "engine/effects/FxSampleRules.h"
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
using test::GoldenChecksums;

std::uint64_t hashStep(std::uint64_t h, float x)
{
    return GoldenChecksums::hashFloat(h, x);
}

// Values a saturator meets: slow and fast sines (steps near and far above the
// tanh shortcut's 1e-5), noise from tiny to loud, runs of equal values, and
// hostile samples.
std::vector<float> saturatorInput(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> v;
    for (int i = 0; i < 3000; ++i)
        v.push_back(0.8f * static_cast<float>(std::sin(0.00002 * i * i)));
    for (int i = 0; i < 2000; ++i)
        v.push_back(0.3f * static_cast<float>(std::sin(0.00004 * i)));
    for (const float amplitude : {1.0e-6f, 1.0e-3f, 0.05f, 0.7f, 3.0f, 25.0f, 400.0f})
        for (int i = 0; i < 1500; ++i)
            v.push_back(amplitude * unit(rng));
    for (int i = 0; i < 300; ++i)
        v.push_back(i < 150 ? 0.25f : 0.0f);
    for (const float x : {1.0e30f, -1.0e30f, inf, 0.5f, -inf, 0.2f, nan, 0.1f, 1.0e-40f, -1.0e-40f, 0.0f, -0.0f, 9.5f, 9.5f, -9.5f})
        v.push_back(x);
    for (int i = 0; i < 1000; ++i)
        v.push_back(0.6f * unit(rng) + 0.3f);
    return v;
}

// The drive for sample i: still for long stretches, then moving every sample.
double driveAt(int i, int step)
{
    const int stretch = i / 2500;
    if (stretch % 3 == 2)
        return 1.0 + 0.002 * (i % 1000) + 0.5 * step;
    static constexpr double drives[] = {1.5, 4.0, 31.6, 1.00002, 9.0, 2.2};
    return drives[(stretch + step) % 6];
}

std::uint64_t renderDriveMemory(int step)
{
    const std::vector<float> input = saturatorInput(11u + static_cast<unsigned>(step));
    AdaaTanhMemory memory;
    double previous = 0.0;
    std::uint64_t h = GoldenChecksums::hashStart;
    for (int i = 0; i < static_cast<int>(input.size()); ++i)
    {
        const double drive = driveAt(i, step);
        if (i % 1777 == 5)
            memory.follow(input[static_cast<std::size_t>(i)]); // an undriven stretch of one sample
        else
            h = hashStep(h, memory.process(input[static_cast<std::size_t>(i)], drive));
        h = hashStep(h, adaaTanh(input[static_cast<std::size_t>(i)], previous, drive));
        previous = input[static_cast<std::size_t>(i)];
    }
    return h;
}

TEST(SaturatorChecksum, DriveMemoryAndPlainFormRenderTheRecordedBits)
{
    GoldenChecksums golden("saturators");
    for (int step = 0; step < 3; ++step)
    {
        const std::string name = "drive memory " + std::to_string(step);
        const std::uint64_t h = renderDriveMemory(step);
        EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << GoldenChecksums::hex(h);
    }
    if (GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}

// One expanded type with its drive detail moving and hostile input.
std::uint64_t renderDriven(int type, int mode, double rate, int driveDetail)
{
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(rate);
    ExpandedFxParameters p = expandedFxDefaults(type);
    p.mode = mode;
    if (type == 15)
    {
        p.controls[0] = 70.0f; // TIME
        p.controls[1] = 60.0f; // FEEDBACK
        p.controls[3] = 80.0f; // CHARACTER
        p.details[0] = 1.0f;   // MOTION DEPTH
    }
    else
    {
        p.controls[5] = 5.0f;  // VOICES
        p.controls[3] = 40.0f; // FEEDBACK
    }
    p.details[static_cast<std::size_t>(driveDetail)] = 3.0f;
    fx->setParameters(type, p);
    fx->reset();
    std::mt19937 rng(static_cast<unsigned>(type * 31 + mode * 7 + static_cast<int>(rate / 1000.0)));
    std::uniform_real_distribution<float> noise(-0.6f, 0.6f);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::uint64_t h = GoldenChecksums::hashStart;
    for (int i = 0; i < 9000; ++i)
    {
        if (i % 1500 == 700)
        {
            p.details[static_cast<std::size_t>(driveDetail)] = static_cast<float>((i / 1500) * 4 % 19);
            if (type == 15)
                p.controls[3] = 20.0f + static_cast<float>((i / 1500) * 13 % 80);
            fx->setParameters(type, p);
        }
        if (i == 4000)
            fx->controlModulation[3] = -0.25f;
        float l = noise(rng), r = noise(rng);
        if (i >= 2000 && i < 2600)
            l = r = 0.02f * static_cast<float>(std::sin(0.001 * i)); // slow and quiet
        if (i % 800 == 150)
            l = 3.0e4f;
        if (i % 1100 == 400)
            r = -inf;
        if (i == 5100)
            l = nan;
        if (i >= 7800)
            l = r = 0.0f; // the tail
        fx->processSample(l, r);
        h = hashStep(hashStep(h, l), r);
    }
    return h;
}

TEST(SaturatorChecksum, CharacterDelayAndEnsembleDrivesRenderTheRecordedBitsAtTwoRates)
{
    GoldenChecksums golden("saturators");
    struct Case
    {
        int type, mode, driveDetail;
    };
    // The delay's ten characters (tape and bucket brigade drive harder), the
    // ensemble's multi voice, tri chorus and a dimension mode.
    std::vector<Case> cases;
    for (int mode = 0; mode < 10; ++mode)
        cases.push_back({15, mode, 4});
    for (const int mode : {0, 1, 3})
        cases.push_back({23, mode, 11});
    for (const Case& c : cases)
        for (const double rate : {44100.0, 96000.0})
        {
            const std::string name = "type " + std::to_string(c.type) + " mode " + std::to_string(c.mode) + " rate "
                                     + std::to_string(static_cast<int>(rate));
            const std::uint64_t h = renderDriven(c.type, c.mode, rate, c.driveDetail);
            EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << GoldenChecksums::hex(h);
        }
    if (GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}
} // namespace
