// Expanded effect output and control values pinned by checksum for every
// expanded type: noise through the defaults, then a control modulation, a
// glide to new settings and the modulation removed again. Control handling may take shortcuts
// (settled controls are not recomputed); they must not change a single bit.
// When an intended change of an algorithm lands, the failure prints the new
// value to record.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxCatalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace tembra;

std::uint64_t hashStep(std::uint64_t h, float x)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    for (int b = 0; b < 4; ++b)
    {
        h ^= (bits >> (8 * b)) & 0xffu;
        h *= 0x100000001b3ull;
    }
    return h;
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
    std::uint64_t h = 0xcbf29ce484222325ull;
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

struct Expected
{
    int type;
    std::uint64_t hash;
};

const Expected expected[] = {
    { 14, 0x6b92493e2b431c3bull }, { 15, 0x65740b10bacff006ull }, { 16, 0x47b3ee2bb0a3b769ull },
    { 17, 0x347999d2cc59ce09ull }, { 18, 0x2ae877ca61005539ull }, { 19, 0x77e50a5b194d2d34ull },
    { 20, 0xe06583f8c1c1920eull }, { 21, 0x1434d971d54c6981ull }, { 22, 0xb227d35cc3ceaadull },
    { 23, 0x55ba954041f2979cull }, { 24, 0x210f0f7174303e55ull }, { 25, 0xa69aad4cfcd399a4ull },
    { 26, 0xef162ae10eb19018ull }, { 27, 0xd9f7fb81ab0a57c1ull }, { 28, 0x3f266368c1dc7d44ull },
    { 29, 0x6050e6806eb1b8d6ull }, { 30, 0xa4dc63d7f2cc8c88ull }, { 31, 0x9905d7af6fffa0aeull },
    { 33, 0x5aee50d4a0c4ecd0ull }, { 34, 0x5c4d2afbcf0abb84ull }, { 35, 0x9b5efe8a4694a1cbull },
    { 36, 0xdd0940b907495670ull }, { 37, 0x46de5b8cea2340f1ull }, { 38, 0xd050d6438adb7636ull },
    { 39, 0x36b6c31b441b8c89ull }, { 40, 0xd3744bdc39bb32daull }, { 41, 0x1e1c51b175573b77ull },
    { 42, 0x42355b4aff520f80ull }, { 43, 0x4a6e76b5832b7f62ull }, { 44, 0xa1fa0c5552d4a800ull },
    { 45, 0x75a9aaf2622d86dull }, { 46, 0x4ccd57f2cbe3d150ull }, { 47, 0x8e97c61568403155ull },
    { 48, 0x6f31b3672e2ba9cfull }, { 49, 0xd4a932800cb9113aull }, { 50, 0xbe79255c453a4ff9ull },
    { 51, 0x7580d0a2053d364dull }, { 52, 0xef27baf31d3ee94eull }, { 53, 0x3f73995a51fdc4eaull },
    { 54, 0xad7df810fbec7320ull }, { 55, 0x4ad0402f790587d7ull }, { 56, 0x99e48c7fee7905caull },
};

TEST(ExpandedFxChecksum, EveryTypeRendersTheRecordedBits)
{
    for (const auto& e : expected)
    {
        const std::uint64_t h = renderType(e.type);
        EXPECT_EQ(h, e.hash) << "type " << e.type << ": got 0x" << std::hex << h << "ull";
    }
}
} // namespace
