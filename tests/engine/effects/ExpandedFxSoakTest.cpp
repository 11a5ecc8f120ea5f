// Soak of the FX slot over every type it runs (14-31 and 34-56) at 44.1, 48
// and 96 kHz: 10 s of loud noise per type and rate with random settings (a
// new random record every second, modes, switches, tempo sync and circuit
// variants included), random control modulation, slot mix and auxiliary
// input. The output must stay finite and bounded, and nothing may allocate
// after prepare. Types 32 and 33 are run by the FX rack itself (its tests).
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxCatalogue.h"
#include "engine/effects/FxDetailControls.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>

namespace
{
using namespace tembra;

// Core types leave their output unsanitised, and some are loud by design
// (type 42: up to +32 dB of input gain into a resonance near 1 reaches a few
// thousand on this noise); a runaway feedback path passes any bound.
constexpr float outputBound = 16384.0f;

bool isCore(int type)
{
    return type >= FxKind::vectorSet;
}

ExpandedFxParameters randomRecord(int type, std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto chance = [&](float p) { return unit(rng) < p; };
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const auto within = [&](const FxControlSpec& c) { return c.minimum + unit(rng) * (c.maximum - c.minimum); };

    ExpandedFxParameters p = expandedFxDefaults(type);
    const ExpandedFxSpec& spec = expandedFxSpec(type);
    p.mode = pick(0, spec.modeCount - 1);
    // Extremes matter most: a third of the controls sit at an end of their range.
    const auto value = [&](const FxControlSpec& c) {
        const float r = unit(rng);
        return r < 0.17f ? c.minimum : (r < 0.33f ? c.maximum : within(c));
    };
    for (int i = 0; i < spec.controlCount; ++i)
        p.controls[static_cast<std::size_t>(i)] = value(spec.controls[static_cast<std::size_t>(i)]);
    const FxDetailSpec& detail = expandedFxDetailSpec(type);
    for (int i = 0; i < 24; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        if (i < detail.controlCount)
            p.details[k] = value(detail.controls[k]);
        else if (isCore(type))
            p.details[k] = unit(rng); // the core mapping reads details 1-16 as normalised controls
    }
    p.quality = chance(0.5f);
    p.sync = chance(0.3f);
    p.division = pick(0, 12);
    p.tempoBpm = 20.0 + 380.0 * unit(rng);
    p.stackUnison = chance(0.3f);
    p.movingSpace = chance(0.3f);
    p.overdriveStages = pick(1, 8);
    p.belowExpansion = pick(0, 7);
    p.utilityWidthScale = 4.0f * unit(rng);
    p.shimmerGate = chance(0.5f);
    p.shimmerTails = chance(0.5f);
    p.shimmerCascade = chance(0.5f);
    p.shimmerWidthLaw = chance(0.5f);
    p.echoVariant = chance(0.3f) ? pick(1, 2) : 0;
    p.mathFold = pick(0, 2);
    p.driveCircuit = pick(0, 7);
    p.driveCompensate = chance(0.5f);
    p.driveAmount = 48.0f * unit(rng);
    p.contourEq = chance(0.3f);
    p.contourEqGain = -18.0f + 36.0f * unit(rng);
    p.contourEqQ = 0.1f + 14.9f * unit(rng);
    p.tankCircuit = chance(0.3f);
    p.tankWidthLaw = chance(0.5f);
    p.zadedFlanger = pick(0, 1);
    p.bandsCircuit = chance(0.3f);
    p.bandsTopology = chance(0.5f);
    p.peakCircuit = chance(0.3f);
    p.mixerCircuit = chance(0.3f);
    p.mixerLevel = unit(rng);
    p.referenceMultiband = chance(0.3f);
    p.continuousShift = chance(0.5f);
    return p;
}

class ExpandedFxSoak : public testing::TestWithParam<std::tuple<int, double>>
{
};

TEST_P(ExpandedFxSoak, RandomSettingsOnNoiseStayFiniteBoundedAndAllocationFree)
{
    const auto [type, rate] = GetParam();
    std::mt19937 rng(static_cast<unsigned>(type * 1000 + static_cast<int>(rate / 1000.0)));
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::uniform_real_distribution<float> offset(-1.0f, 1.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);

    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(rate);
    fx->setParameters(type, randomRecord(type, rng));
    fx->reset();

    const int second = static_cast<int>(rate);
    const int total = 10 * second;
    float peak = 0.0f;
    int badSamples = 0;
    std::size_t allocations = 0;
    {
        // Records are built outside the guard; the slot takes them by reference.
        ExpandedFxParameters next = randomRecord(type, rng);
        std::optional<test::AllocationGuard> guard;
        guard.emplace();
        for (int i = 0; i < total; ++i)
        {
            if (i % second == second - 1)
                fx->setParameters(type, next);
            if (i % (second / 4) == 0)
            {
                for (float& m : fx->controlModulation)
                    m = unit(rng) < 0.5f ? 0.0f : 0.5f * offset(rng);
                fx->slotMix = unit(rng);
            }
            // Loud noise with bursts, and quiet stretches that let tails decay.
            const int phase = (i / (second / 2)) % 4;
            const float gain = phase == 0 ? 4.0f : (phase == 3 ? 0.0f : 1.0f);
            fx->vocoderInput = {{{noise(rng), noise(rng)}, {noise(rng), noise(rng)}}};
            float l = gain * noise(rng), r = gain * noise(rng);
            fx->processSample(l, r);
            if (!std::isfinite(l) || !std::isfinite(r))
                ++badSamples;
            else
                peak = std::max(peak, std::max(std::fabs(l), std::fabs(r)));
            if (i % second == second - 1)
            {
                // Outside the audio path: the next record.
                allocations += guard->allocations();
                guard.reset();
                next = randomRecord(type, rng);
                guard.emplace();
            }
        }
        allocations += guard->allocations();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(badSamples, 0) << "type " << type;
    EXPECT_LE(peak, outputBound) << "type " << type;
}

std::vector<std::tuple<int, double>> cases()
{
    std::vector<std::tuple<int, double>> c;
    for (int type = 14; type <= 56; ++type)
        if (type != FxKind::impulse && type != FxKind::toneFilter)
            for (const double rate : {44100.0, 48000.0, 96000.0})
                c.emplace_back(type, rate);
    return c;
}

INSTANTIATE_TEST_SUITE_P(EveryType, ExpandedFxSoak, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<std::tuple<int, double>>& param) {
                             return "type" + std::to_string(std::get<0>(param.param)) + "_"
                                    + std::to_string(static_cast<int>(std::get<1>(param.param)));
                         });
} // namespace
