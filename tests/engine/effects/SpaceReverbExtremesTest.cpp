// Every space mode and circuit at both ends of its control ranges, fed 10 s of
// noise at 44.1, 48 and 96 kHz: the output stays finite and inside the slot's
// +-32 sample range without touching it. One test per mode and rate, so ctest
// spreads them over its jobs.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxDetailControls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <tuple>

namespace
{
using namespace tembra;

// One row of the test matrix: a mode and the three switches that extreme() copies into the record.
// The name becomes part of the test's name, so it must be unique and hold just letters, digits and
// spaces.
struct Variant
{
    const char* name;
    int mode;
    bool tank, moving, zaded;
};

// The row number is the first test parameter and part of the noise seed, so moving a row changes
// the noise its test gets.
constexpr Variant variants[] = {
    {"Room", 0, false, false, false},     {"Hall", 1, false, false, false},    {"Plate", 2, false, false, false},
    {"Spring", 3, false, false, false},   {"Cave", 4, false, false, false},    {"Cosmic", 5, false, false, false},
    {"Shimmer", 6, false, false, false},  {"Reverse", 7, false, false, false}, {"Gated", 8, false, false, false},
    {"Dual", 9, false, false, false},     {"Ducked", 10, false, false, false}, {"Distorted", 11, false, false, false},
    {"Zaded shimmer", 6, false, false, true}, {"Tank", 0, true, false, false}, {"Moving allpass", 1, false, true, false},
};

// Starts from the type's defaults, so a field not set here keeps its default. Besides choosing the
// end of each range, `top` turns on quality and the cascade, which the lower end leaves off.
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
    // The tank specs are read with the index of r.tank, so the table needs at least as many
    // entries as that array.
    const auto& tank = fxTankControlSpecs();
    for (std::size_t i = 0; i < r.tank.size(); ++i)
        r.tank[i] = top ? tank[i].maximum : tank[i].minimum;
    return r;
}

constexpr double rates[3] = {44100.0, 48000.0, 96000.0};

class SpaceReverbExtremes : public ::testing::TestWithParam<std::tuple<int, int>>
{
};

// Both ends run through one prepared slot with a reset between them, while the noise sequence
// carries on. An output held at the limit would read exactly 32 and fail the strict comparison.
TEST_P(SpaceReverbExtremes, TenSecondsOfNoiseStayFiniteAndBounded)
{
    const Variant& v = variants[std::get<0>(GetParam())];
    const double rate = rates[std::get<1>(GetParam())];
    const int samples = static_cast<int>(rate * 10.0);
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(rate);
    // At 48 kHz row 3 seeds with 48003. The rates lie further apart than the number of rows, so no
    // two tests share a seed.
    std::mt19937 rng(static_cast<unsigned>(rate) + static_cast<unsigned>(std::get<0>(GetParam())));
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const bool top : {false, true})
    {
        ExpandedFxParameters r = extreme(v, top);
        fx->setParameters(14, r);
        fx->reset();
        float peak = 0.0f;
        for (int i = 0; i < samples; ++i)
        {
            // At 44.1 kHz the switch comes at sample 220500. Noise keeps arriving afterwards.
            if (i == samples / 2 && top)
            {
                r.controls[6] = 1.0f; // the second half frozen / held
                fx->setParameters(14, r);
            }
            float a = noise(rng), b = noise(rng);
            fx->processSample(a, b);
            ASSERT_TRUE(std::isfinite(a) && std::isfinite(b)) << (top ? "max" : "min") << " sample " << i;
            // Comes after the finite check because std::max could let a NaN slip through:
            // comparisons with it are false.
            peak = std::max({peak, std::fabs(a), std::fabs(b)});
        }
        EXPECT_LT(peak, 32.0f) << (top ? "max" : "min");
    }
}

INSTANTIATE_TEST_SUITE_P(ModesAndRates, SpaceReverbExtremes,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(variants))), ::testing::Values(0, 1, 2)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& modeAndRate) {
                             // GoogleTest accepts just letters, digits and underscores here: row
                             // 12 at 48 kHz becomes Zaded_shimmer_48000.
                             std::string name = variants[std::get<0>(modeAndRate.param)].name;
                             for (char& ch : name)
                                 if (ch == ' ')
                                     ch = '_';
                             return name + "_" + std::to_string(static_cast<int>(rates[std::get<1>(modeAndRate.param)]));
                         });
} // namespace
