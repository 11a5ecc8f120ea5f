// The space reverb's late network driven directly and pinned by checksum: each
// mode's constants, 8 and 16 lines, at the rates the slot allows, with DECAY,
// SIZE, DAMPING, the band multipliers and the line modulation moving between
// two recomputes, loud, infinite and NaN input, the drive on, a switch of the
// line count, a freeze (let go again under the drive) and a silent tail;
// three cases run on past the lines' first filling.
// Re-recorded with TEMBRA_RECORD_CHECKSUMS=1 only for an intended change of
// the sound.
#include "engine/effects/ExpandedFxParameters.h"
#include "engine/effects/SpatialReverb.h"
#include "tests/support/GoldenChecksums.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace
{
using namespace tembra;

struct LateCase
{
    const char* name;
    int mode;
    bool quality;
    double rate;
    float modulation; // line modulation depth (ms), detail 6
    float driveDb;    // detail 21
    bool switchLines; // the line count flips mid-run
    bool freeze;      // ends frozen before the tail
    bool release = false; // the freeze is let go again (the drive takes over from held memories)
    double seconds = 0.45; // past 0.46 s the lines have been written full while the input still runs
};

constexpr LateCase lateCases[] = {
    {"hall", 1, false, 48000.0, 0.0f, 0.0f, false, false},
    {"hall modulated", 1, false, 44100.0, 0.8f, 0.0f, false, false},
    {"hall quality modulated", 1, true, 48000.0, 0.6f, 0.0f, false, true},
    {"room", 0, false, 8000.0, 0.4f, 0.0f, false, false},
    {"room quality", 0, true, 96000.0, 0.3f, 0.0f, true, false},
    {"plate", 2, false, 48000.0, 0.5f, 0.0f, false, false},
    {"plate quality", 2, true, 44100.0, 0.0f, 0.0f, false, false},
    {"cave", 4, false, 192000.0, 0.7f, 0.0f, true, true},
    {"cosmic quality", 5, true, 48000.0, 1.0f, 0.0f, false, false},
    {"distorted", 11, false, 48000.0, 0.2f, 9.0f, false, false},
    {"distorted quality", 11, true, 384000.0, 0.5f, 6.0f, false, false},
    {"hall driven", 1, false, 96000.0, 0.0f, 12.0f, true, false},
    {"distorted frozen and let go", 11, false, 48000.0, 0.3f, 9.0f, false, true, true},
    {"distorted quality frozen and let go", 11, true, 44100.0, 0.3f, 9.0f, true, true, true},
    {"hall modulated through the fill", 1, false, 44100.0, 0.8f, 0.0f, false, false, false, 1.0},
    {"room quality through the fill", 0, true, 96000.0, 0.5f, 0.0f, false, false, false, 1.0},
    {"distorted through the fill", 11, false, 48000.0, 0.3f, 9.0f, false, false, false, 1.0},
};

std::uint64_t renderLate(const LateCase& c)
{
    auto reverb = std::make_unique<SpatialReverb>();
    reverb->prepare(c.rate);
    const ExpandedFxParameters defaults = expandedFxDefaults(14);
    std::array<float, 16> p = defaults.controls;
    std::array<float, 24> d = defaults.details;
    p[0] = 1.1f;  // DECAY
    p[1] = 40.0f; // SIZE
    d[5] = c.modulation;
    d[6] = 1.7f;
    d[20] = c.driveDb;
    bool quality = c.quality;
    std::mt19937 rng(static_cast<unsigned>(c.rate) + static_cast<unsigned>(c.mode * 31 + (c.quality ? 7 : 0)));
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int total = static_cast<int>(c.seconds * c.rate);
    const int change = total / 3 + 13; // between two recomputes
    const int tail = total * 3 / 5;
    std::uint64_t h = test::GoldenChecksums::hashStart;
    for (int i = 0; i < total; ++i)
    {
        if (i == change)
        {
            p[0] = 4.5f;     // DECAY
            p[1] = 85.0f;    // SIZE
            p[2] = 2400.0f;  // DAMPING
            p[3] = 95.0f;    // DIFFUSION
            d[0] = 1.6f;     // low multiplier
            d[1] = 0.4f;     // high multiplier
            d[5] = c.modulation * 1.5f;
            d[6] = 4.3f;
            d[7] = 80.0f;
            if (c.switchLines)
                quality = !quality;
        }
        if (c.freeze && i == tail - 97)
            p[6] = 1.0f;
        if (c.release && i == tail - 97 + 1500)
            p[6] = 0.0f;
        float l = 0.0f, r = 0.0f;
        if (i < tail)
        {
            l = noise(rng);
            r = noise(rng);
            if (i % 4001 == 17)
                l = 3.0e4f;
            if (i % 5003 == 29)
                r = -inf;
            if (i % 7001 == 41)
                l = nan;
        }
        reverb->process(l, r, p, c.mode, quality, d);
        h = test::GoldenChecksums::hashFloat(test::GoldenChecksums::hashFloat(h, l), r);
    }
    return h;
}

TEST(SpatialReverbChecksum, LateLinesRenderTheRecordedBits)
{
    test::GoldenChecksums golden("late-network");
    for (const LateCase& c : lateCases)
    {
        const std::string name = std::string(c.name) + " at " + std::to_string(static_cast<int>(c.rate)) + " Hz";
        const std::uint64_t h = renderLate(c);
        EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << test::GoldenChecksums::hex(h);
    }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}
} // namespace
