// Expanded effect output and control values pinned by checksum for every
// expanded type: noise through the defaults, then a control modulation, a
// glide to new settings and the modulation removed again. Control handling may take shortcuts
// (settled controls are not recomputed); they must not change a single bit.
// When an intended change of an algorithm lands, the values in
// tests/golden/checksums/expanded-fx.txt are re-recorded with
// TEMBRA_RECORD_CHECKSUMS=1 (tests/README.md).
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxCatalogue.h"
#include "tests/support/GoldenChecksums.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace tembra;

std::uint64_t hashStep(std::uint64_t h, float x)
{
    return test::GoldenChecksums::hashFloat(h, x);
}

std::uint64_t renderType(int type)
{
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(48000.0);
    ExpandedFxParameters p = expandedFxDefaults(type);
    fx->setParameters(type, p);
    fx->reset();
    std::mt19937 rng(static_cast<unsigned>(type));
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::uint64_t h = test::GoldenChecksums::hashStart;
    for (int i = 0; i < 6000; ++i)
    {
        if (i == 1500)
            fx->controlModulation[0] = 0.15f;
        if (i == 1800)
            fx->controlModulation[1] = -0.1f;
        if (i == 3000)
        {
            const ExpandedFxSpec& spec = expandedFxSpec(type);
            for (int k = 0; k < spec.controlCount; ++k)
            {
                const auto& c = spec.controls[static_cast<std::size_t>(k)];
                p.controls[static_cast<std::size_t>(k)] = c.minimum + 0.3f * (c.maximum - c.minimum);
            }
            fx->setParameters(type, p);
        }
        if (i == 4500)
            fx->controlModulation = {};
        float l = noise(rng), r = noise(rng);
        fx->processSample(l, r);
        h = hashStep(hashStep(h, l), r);
        // The controls and details the algorithms (and the FX page) read.
        for (int k = 0; k < 16; ++k)
            h = hashStep(h, fx->control(k));
        for (int k = 0; k < 24; ++k)
            h = hashStep(h, fx->detail(k));
    }
    return h;
}

// The expanded types (32 is not one).
const int expandedTypes[] = { 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56 };

TEST(ExpandedFxChecksum, EveryTypeRendersTheRecordedBits)
{
    test::GoldenChecksums golden("expanded-fx");
    for (const int type : expandedTypes)
    {
        const std::uint64_t h = renderType(type);
        EXPECT_TRUE(golden.matches("type " + std::to_string(type), h)) << "type " << type << ": got "
                                                                         << test::GoldenChecksums::hex(h);
    }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}
} // namespace
