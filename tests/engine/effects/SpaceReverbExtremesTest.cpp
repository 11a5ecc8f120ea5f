// Every space mode and circuit at both ends of its control ranges, fed 10 s of
// noise: the output stays finite and inside the slot's +-32 sample range
// without touching it. Each mode's two ends run at two different rates of
// 44.1, 48 and 96 kHz, rotating so every rate sees both ends of five modes
// (the full cross product costs minutes of CPU for little more coverage:
// rate-dependent sizing faults show within the first second, build-ups show
// at any rate). One test per rate, so ctest can run them side by side.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxDetailControls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <random>
#include <string>

namespace
{
using namespace tembra;

struct Variant
{
    const char* name;
    int mode;
    bool tank, moving, zaded;
};

constexpr Variant variants[] = {
    {"Room", 0, false, false, false},     {"Hall", 1, false, false, false},    {"Plate", 2, false, false, false},
    {"Spring", 3, false, false, false},   {"Cave", 4, false, false, false},    {"Cosmic", 5, false, false, false},
    {"Shimmer", 6, false, false, false},  {"Reverse", 7, false, false, false}, {"Gated", 8, false, false, false},
    {"Dual", 9, false, false, false},     {"Ducked", 10, false, false, false}, {"Distorted", 11, false, false, false},
    {"Zaded shimmer", 6, false, false, true}, {"Tank", 0, true, false, false}, {"Moving allpass", 1, false, true, false},
};

ExpandedFxParameters extreme(const Variant& v, bool top)
{
    ExpandedFxParameters r = expandedFxDefaults(14);
    r.mode = v.mode;
    r.tankCircuit = v.tank;
    r.movingSpace = v.moving;
    r.shimmerWidthLaw = v.zaded;
    r.quality = top;
    r.shimmerCascade = top;
    const ExpandedFxSpec& spec = expandedFxSpec(14);
    for (int i = 0; i < spec.controlCount; ++i)
    {
        const auto& c = spec.controls[static_cast<std::size_t>(i)];
        r.controls[static_cast<std::size_t>(i)] = top ? c.maximum : c.minimum;
    }
    r.controls[6] = 0.0f; // FREEZE / HOLD would stop the input; it has a case of its own below
    const FxDetailSpec& details = expandedFxDetailSpec(14);
    for (int i = 0; i < details.controlCount; ++i)
    {
        const auto& c = details.controls[static_cast<std::size_t>(i)];
        r.details[static_cast<std::size_t>(i)] = top ? c.maximum : c.minimum;
    }
    const auto& tank = fxTankControlSpecs();
    for (std::size_t i = 0; i < r.tank.size(); ++i)
        r.tank[i] = top ? tank[i].maximum : tank[i].minimum;
    return r;
}

constexpr double rates[3] = {44100.0, 48000.0, 96000.0};

class SpaceReverbExtremes : public ::testing::TestWithParam<int>
{
};

TEST_P(SpaceReverbExtremes, TenSecondsOfNoiseStayFiniteAndBounded)
{
    const int rateIndex = GetParam();
    const double rate = rates[rateIndex];
    const int samples = static_cast<int>(rate * 10.0);
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(rate);
    std::mt19937 rng(static_cast<unsigned>(rate));
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (std::size_t m = 0; m < std::size(variants); ++m)
        for (const bool top : {false, true})
        {
            // Mode m runs its low end at rate m mod 3 and its high end at the next rate.
            if (static_cast<int>((m + (top ? 1u : 0u)) % 3u) != rateIndex)
                continue;
            const Variant& v = variants[m];
            ExpandedFxParameters r = extreme(v, top);
            fx->setParameters(14, r);
            fx->reset();
            float peak = 0.0f;
            for (int i = 0; i < samples; ++i)
            {
                if (i == samples / 2 && top)
                {
                    r.controls[6] = 1.0f; // the second half frozen / held
                    fx->setParameters(14, r);
                }
                float a = noise(rng), b = noise(rng);
                fx->processSample(a, b);
                ASSERT_TRUE(std::isfinite(a) && std::isfinite(b)) << v.name << (top ? " max" : " min") << " sample " << i;
                peak = std::max({peak, std::fabs(a), std::fabs(b)});
            }
            EXPECT_LT(peak, 32.0f) << v.name << (top ? " max" : " min");
        }
}

INSTANTIATE_TEST_SUITE_P(Rates, SpaceReverbExtremes, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& rateParam) {
                             return std::to_string(static_cast<int>(rates[rateParam.param]));
                         });
} // namespace
