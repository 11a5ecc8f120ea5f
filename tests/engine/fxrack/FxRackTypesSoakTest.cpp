// Soak of the two types the FX rack runs itself, 32 (convolution reverb, a
// factory response) and 33 (tone filter), at 44.1, 48 and 96 kHz: 10 s of
// loud noise each with random settings (a new random record every second),
// alongside a Spectrum and a Vector core slot. The rack's output must stay
// finite and bounded, and nothing may allocate while it runs.
#include "engine/fxrack/FactoryImpulses.h"
#include "engine/fxrack/FxRack.h"
#include "engine/fxrack/ImportedImpulse.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>

namespace
{
using namespace tembra;

// Each convolution slot runs its own response object (its processing state is
// per object and lane, so two slots must not share one).
using Impulses = std::array<std::shared_ptr<ImpulseReverb>, 4>;

// Fills the first four slots with random settings. It reads each slot's type but does not set it,
// so the types must be assigned before the first call.
void randomise(FxParameters& p, std::mt19937& rng, const Impulses& impulses)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (const int k : {0, 1, 2, 3})
    {
        FxSlotParameters& s = p.slots[static_cast<std::size_t>(k)];
        s.mix = unit(rng);
        s.enabled = true;
        s.impulse = s.type == FxKind::impulse ? impulses[static_cast<std::size_t>(k)] : nullptr;
        s.filterModel = pick(0, 8);
        s.filterMode = pick(0, 4);
        s.filterSlope24 = unit(rng) < 0.5f;
        // Spreads the cutoff evenly over octaves from 20 Hz to 20 kHz: a draw of 0.5 gives about
        // 632 Hz.
        s.cutoffHz = 20.0f * std::pow(1000.0f, unit(rng));
        s.resonance = unit(rng);
        s.driveDb = 24.0f * unit(rng);
        s.inputDb = -12.0f + 24.0f * unit(rng);
        s.outputDb = -12.0f + 24.0f * unit(rng);
        // A negative index means that the type has no parameter bank, as bank and expandedFxSpec
        // are used only for types that have one.
        if (fxBankIndex(s.type) >= 0)
        {
            ExpandedFxParameters& b = s.bank(s.type);
            const ExpandedFxSpec& spec = expandedFxSpec(s.type);
            b.mode = pick(0, spec.modeCount - 1);
            for (int i = 0; i < spec.controlCount; ++i)
            {
                const auto& c = spec.controls[static_cast<std::size_t>(i)];
                b.controls[static_cast<std::size_t>(i)] = c.minimum + unit(rng) * (c.maximum - c.minimum);
            }
            for (float& d : b.details)
                d = unit(rng);
            b.quality = unit(rng) < 0.5f;
        }
    }
}

class FxRackTypesSoak : public testing::TestWithParam<std::tuple<int, double>>
{
};

TEST_P(FxRackTypesSoak, RandomSettingsOnNoiseStayFiniteBoundedAndAllocationFree)
{
    const auto [type, rate] = GetParam();
    // The seed depends on type and rate, so each case has its own noise and settings but repeats
    // exactly on the next run.
    std::mt19937 rng(static_cast<unsigned>(type * 7 + static_cast<int>(rate)));
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);

    const auto* hall = factoryIr::find("factory:ir:v1:concert-hall");
    ASSERT_NE(hall, nullptr);
    Impulses impulses;
    for (auto& impulse : impulses)
        impulse = Tembra3ImportedImpulse::fromSource(factoryIr::makeImpulse(*hall), factoryIr::sampleRate, rate, 1.0, true,
                                                     nullptr);

    auto p = std::make_unique<FxParameters>();
    const int types[4] = {type, 35, 34, 0};
    for (int k = 0; k < 4; ++k)
        p->slots[static_cast<std::size_t>(k)].type = types[k];
    randomise(*p, rng, impulses);
    auto rack = std::make_unique<FxRack>(0);
    rack->prepare(rate);
    rack->setParameters(*p);
    rack->reset();

    const int second = static_cast<int>(rate);
    float peak = 0.0f;
    int bad = 0;
    std::size_t allocations = 0;
    // Held in an optional so that counting can stop while new settings are drawn and start again
    // afterwards.
    std::optional<test::AllocationGuard> guard;
    guard.emplace();
    for (int i = 0; i < 10 * second; ++i)
    {
        // New settings reach the rack at the next multiple of 128. At 44.1 kHz the record drawn
        // after sample 44,099 is taken in at sample 44,160.
        if (i % 128 == 0)
            rack->setParameters(*p);
        // Every fourth half second is four times louder, so the rack meets sudden jumps of 12 dB
        // in both directions.
        const float gain = (i / (second / 2)) % 4 == 0 ? 4.0f : 1.0f;
        float l = gain * noise(rng), r = gain * noise(rng);
        rack->processSample(l, r);
        // Bad samples are counted and kept out of the peak, so one that is not a number cannot
        // hide a finite overshoot.
        if (!std::isfinite(l) || !std::isfinite(r))
            ++bad;
        else
            peak = std::max(peak, std::max(std::fabs(l), std::fabs(r)));
        if (i % second == second - 1)
        {
            // The count must be read before the guard is destroyed, or the allocations of that
            // second would be lost.
            allocations += guard->allocations();
            guard.reset();
            randomise(*p, rng, impulses); // outside the audio path
            guard.emplace();
        }
    }
    allocations += guard->allocations();
    // Ends the counting before the checks, which may allocate when they report a failure.
    guard.reset();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(bad, 0);
    EXPECT_LE(peak, 16384.0f);
}

INSTANTIATE_TEST_SUITE_P(RackTypes, FxRackTypesSoak,
                         testing::Combine(testing::Values(32, 33), testing::Values(44100.0, 48000.0, 96000.0)),
                         [](const testing::TestParamInfo<std::tuple<int, double>>& param) {
                             // Test names may hold only letters, digits and underscores. The rate
                             // is cast to int because a double would print as 44100.000000; the
                             // result is, for example, type32_44100.
                             return "type" + std::to_string(std::get<0>(param.param)) + "_"
                                    + std::to_string(static_cast<int>(std::get<1>(param.param)));
                         });
} // namespace
