// The driven core filters (ring, vowel bank, contour 24, contour shelf, peak,
// discrete) pinned by checksum with DRIVE at full and loud noise, so the
// input saturator runs through every range of its tanh (near zero, the
// middle, beyond +-22 before the gain's division), then DRIVE falls to 40 %
// half way.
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

struct DrivenCoreCase
{
    FxKind kind;
    int driveControl;
};

const DrivenCoreCase drivenCoreCases[] = { { FxKind::vectorRing, 1 },   { FxKind::vectorFormants, 2 }, { FxKind::contour24, 2 },
                                   { FxKind::contourShelf, 2 }, { FxKind::vectorPeak, 2 },     { FxKind::vectorDiscrete, 2 } };

std::uint64_t renderDrivenCoreFilter(const DrivenCoreCase& c, int mode)
{
    const int type = fxType(c.kind);
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(48000.0);
    ExpandedFxParameters p = expandedFxDefaults(type);
    p.mode = mode;
    p.controls[static_cast<std::size_t>(c.driveControl)] = 100.0f;
    fx->setParameters(type, p);
    fx->reset();
    std::mt19937 rng(static_cast<unsigned>(type * 5 + mode));
    std::uniform_real_distribution<float> noise(-6.0f, 6.0f);
    std::uint64_t h = test::GoldenChecksums::hashStart;
    for (int i = 0; i < 4000; ++i)
    {
        if (i == 2000)
        {
            p.controls[static_cast<std::size_t>(c.driveControl)] = 40.0f;
            fx->setParameters(type, p);
        }
        // Quiet stretches too: the saturator's smallest arguments.
        const float scale = (i / 250) % 4 == 3 ? 1.0e-18f : 1.0f;
        float l = scale * noise(rng), r = scale * noise(rng);
        fx->processSample(l, r);
        h = test::GoldenChecksums::hashFloat(test::GoldenChecksums::hashFloat(h, l), r);
    }
    return h;
}

TEST(CoreDriveChecksum, DrivenCoreFiltersRenderTheRecordedBits)
{
    test::GoldenChecksums golden("core-drive");
    for (const DrivenCoreCase& c : drivenCoreCases)
        for (int mode : { 0, 3 })
        {
            if (mode != 0 && c.kind != FxKind::vectorDiscrete)
                continue;
            const std::string name = "type " + std::to_string(fxType(c.kind)) + " mode " + std::to_string(mode);
            const std::uint64_t h = renderDrivenCoreFilter(c, mode);
            EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << test::GoldenChecksums::hex(h);
        }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}
} // namespace
