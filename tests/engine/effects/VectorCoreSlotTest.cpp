// Vector core effects driven through the FX slot: every type and mode keeps
// silence silent when fed NaN, stays finite and allocation-free under loud
// noise at extreme controls, the echo keeps to its memory after the slot is
// re-prepared at a higher rate, clock-locked times follow the record's tempo,
// the dynamics publish their reduction and the shifter feeds back through
// the slot's history.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxDetailControls.h"
#include "engine/effects/VectorCoreEffects.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using namespace tembra;

constexpr FxType vectorTypes[] = {34, 36, 39, 40, 45, 46, 47, 48, 53, 54};

int modesOf(FxType type)
{
    return expandedFxSpec(type).modeCount;
}

// Record of `type` / `mode` whose core controls hold the given display values
// (index -> value); the others hold the variant's defaults.
ExpandedFxParameters recordWith(FxType type, int mode, std::initializer_list<std::pair<int, float>> values)
{
    ExpandedFxParameters p = expandedFxDefaults(type);
    p.mode = mode;
    const CoreFxSpec spec = coreFxSpec(type, mode);
    const auto put = [&](int index, float value) {
        const float n = coreFxNormalizeValue(spec.controls[static_cast<std::size_t>(index)], value);
        if (index < 16)
            p.controls[static_cast<std::size_t>(index)] = n;
        else
            p.details[static_cast<std::size_t>(index - 16)] = n;
    };
    for (int j = 0; j < spec.controlCount; ++j)
        put(j, spec.controls[static_cast<std::size_t>(j)].defaultValue);
    for (const auto& [index, value] : values)
        put(index, value);
    return p;
}

std::unique_ptr<ExpandedFx> slot(double rate, FxType type, const ExpandedFxParameters& p)
{
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(rate);
    fx->setParameters(type, p);
    fx->reset();
    return fx;
}

float noise(std::uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
}

TEST(VectorCoreSlot, NanInputGivesSilenceInEveryTypeAndMode)
{
    for (const FxType type : vectorTypes)
        for (int mode = 0; mode < modesOf(type); ++mode)
        {
            auto fx = slot(48000.0, type, recordWith(type, mode, {}));
            for (int i = 0; i < 2000; ++i)
            {
                float l = std::numeric_limits<float>::quiet_NaN(), r = std::numeric_limits<float>::infinity();
                fx->processSample(l, r);
                ASSERT_EQ(l, 0.0f) << type << "/" << mode << " sample " << i;
                ASSERT_EQ(r, 0.0f) << type << "/" << mode << " sample " << i;
            }
        }
}

TEST(VectorCoreSlot, LoudNoiseAtExtremeControlsStaysFiniteWithoutAllocating)
{
    for (const FxType type : vectorTypes)
        for (int mode = 0; mode < modesOf(type); ++mode)
            for (const float setting : {0.0f, 1.0f, 0.37f})
            {
                ExpandedFxParameters p = expandedFxDefaults(type);
                p.mode = mode;
                p.controls.fill(setting);
                for (std::size_t i = 0; i < 16; ++i)
                    p.details[i] = setting;
                p.overdriveStages = 8;
                p.belowExpansion = 7;
                p.utilityWidthScale = 4.0f;
                auto fx = slot(48000.0, type, p);
                std::uint32_t seed = 7u + static_cast<std::uint32_t>(type);
                test::AllocationGuard guard;
                for (int i = 0; i < 12000; ++i)
                {
                    float l = 30.0f * noise(seed), r = 30.0f * noise(seed);
                    if (i % 997 == 0)
                        l = std::numeric_limits<float>::quiet_NaN();
                    if (i % 3000 == 0)
                        fx->setParameters(type, p); // the block call of the rack
                    fx->controlModulation[0] = (i % 2000 < 1000) ? 0.5f : -0.5f;
                    fx->processSample(l, r);
                    ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << type << "/" << mode << " at " << setting << " sample " << i;
                }
                EXPECT_EQ(guard.allocations(), 0u) << type << "/" << mode;
            }
}

TEST(VectorCoreSlot, TypeAndModeChangesDoNotAllocate)
{
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(96000.0);
    std::uint32_t seed = 3u;
    test::AllocationGuard guard;
    for (int pass = 0; pass < 2; ++pass)
        for (const FxType type : vectorTypes)
            for (int mode = 0; mode < modesOf(type); ++mode)
            {
                fx->setParameters(type, recordWith(type, mode, {}));
                for (int i = 0; i < 64; ++i)
                {
                    float l = noise(seed), r = noise(seed);
                    fx->processSample(l, r);
                }
            }
    EXPECT_EQ(guard.allocations(), 0u);
}

TEST(VectorCoreSlot, EchoRunsInsideItsMemoryAfterReprepareAtAHigherRate)
{
    // Longest lines and offsets: reads and writes cross from the slot's
    // history memory into the echo's own part.
    const ExpandedFxParameters p = recordWith(45, 0, {{0, 4000.0f}, {1, 4000.0f}, {2, 90.0f}, {5, 4.0f}, {6, 4.0f}});
    auto fx = std::make_unique<ExpandedFx>();
    fx->setParameters(45, p);
    for (const double rate : {44100.0, 96000.0})
    {
        fx->prepare(rate);
        const VectorEcho& echo = fx->vectorCoreEffects().echo;
        EXPECT_EQ(echo.lineLength(), static_cast<int>(std::ceil(16.0 * rate)) + 8);
        EXPECT_EQ(echo.externalSamples(), fx->historyLength());
        const int delay = static_cast<int>(std::lround(16.0 * rate));
        // A burst comes back after the full 16 s, read from the echo's own part.
        double before = 0.0, after = 0.0;
        for (int i = 0; i < delay + 2000; ++i)
        {
            const float x = i < 200 ? static_cast<float>(std::sin(0.13 * i)) : 0.0f;
            float l = x, r = x;
            fx->processSample(l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
            (i < delay ? before : after) += static_cast<double>(l) * l;
        }
        EXPECT_DOUBLE_EQ(echo.delaySamples(0), static_cast<double>(delay));
        EXPECT_EQ(before, 0.0) << rate;
        EXPECT_GT(after, 0.1) << rate;
    }
}

TEST(VectorCoreSlot, ClockedEchoAndShiftFollowTheRecordTempo)
{
    ExpandedFxParameters echo = recordWith(45, 3, {{0, 0.75f}, {1, 0.3f}, {5, 1.0f}, {6, 2.0f}});
    echo.tempoBpm = 120.0;
    auto fx = slot(48000.0, 45, echo);
    float l = 0.0f, r = 0.0f;
    fx->processSample(l, r);
    const VectorEcho& e = fx->vectorCoreEffects().echo;
    EXPECT_NEAR(e.delaySamples(0), 24000.0, 1.0e-6);          // one quarter note = 500 ms
    EXPECT_NEAR(e.delaySamples(1), 0.25 * 24000.0 * 2.0, 1e-6); // a sixteenth, offset x 2
    echo.tempoBpm = 90.0;
    fx->setParameters(45, echo);
    for (int i = 0; i < 16; ++i)
        fx->processSample(l, r);
    EXPECT_NEAR(e.delaySamples(0), 32000.0, 1.0e-6);

    ExpandedFxParameters shift = recordWith(46, 1, {{5, 1.0f}});
    shift.tempoBpm = 120.0;
    fx = slot(48000.0, 46, shift);
    fx->processSample(l, r);
    EXPECT_NEAR(fx->vectorCoreEffects().shift.delaySamples(), 24000.0f, 0.01f);
    // A time beyond the history is held at its length - 3 samples.
    shift = recordWith(46, 1, {{5, 16.0f}});
    shift.tempoBpm = 20.0;
    fx = slot(48000.0, 46, shift);
    fx->processSample(l, r);
    EXPECT_FLOAT_EQ(fx->vectorCoreEffects().shift.delaySamples(), static_cast<float>(fx->historyLength() - 3));
}

TEST(VectorCoreSlot, ShiftFeedsBackThroughTheHistory)
{
    // 10 ms loop: with feedback the output departs from the open-loop output
    // exactly when the first loop signal comes back (480 samples).
    const auto run = [](float feedbackPercent) {
        auto fx = slot(48000.0, 46, recordWith(46, 0, {{0, 50.0f}, {1, 100.0f}, {4, feedbackPercent}, {5, 10.0f}}));
        std::vector<float> out;
        for (int i = 0; i < 1500; ++i)
        {
            float l = i < 64 ? static_cast<float>(std::sin(0.2 * i)) : 0.0f, r = l;
            fx->processSample(l, r);
            out.push_back(l);
        }
        return out;
    };
    const std::vector<float> open = run(0.0f), closed = run(80.0f);
    double difference = 0.0;
    for (std::size_t i = 0; i < open.size(); ++i)
    {
        if (i <= 480)
            ASSERT_EQ(open[i], closed[i]) << i;
        else
            difference += std::fabs(static_cast<double>(open[i]) - closed[i]);
    }
    EXPECT_GT(difference, 1.0);
}

TEST(VectorCoreSlot, DynamicsPublishTheirReduction)
{
    // Loud input, low threshold, strong ratio: the meter shows the cut.
    const ExpandedFxParameters p = recordWith(40, 0, {{0, -40.0f}, {1, -30.0f}, {3, 10.0f}, {5, -40.0f}, {6, -30.0f}, {8, 10.0f},
                                                      {10, -40.0f}, {11, -30.0f}, {13, 10.0f}});
    auto fx = slot(48000.0, 40, p);
    for (int i = 0; i < 4800; ++i)
    {
        float l = 0.5f * static_cast<float>(std::sin(0.05 * i)), r = l;
        fx->processSample(l, r);
    }
    EXPECT_GT(fx->reductionMeter, 10.0f);
    fx->reset();
    EXPECT_EQ(fx->reductionMeter, 0.0f);
}

TEST(VectorCoreSlot, EnsembleTakesItsStoredPhasesFromTheDetails)
{
    ExpandedFxParameters p = expandedFxDefaults(53);
    p.details[0] = 1.0f; // STORED INITIAL PHASES
    p.details[1] = 0.0f; // first left voice
    auto fx = slot(48000.0, 53, p);
    EXPECT_DOUBLE_EQ(fx->vectorCoreEffects().ensemble.currentPhase(0), 0.5);
    p.details[0] = 0.0f;
    fx->setParameters(53, p);
    fx->reset();
    EXPECT_DOUBLE_EQ(fx->vectorCoreEffects().ensemble.currentPhase(0), VectorEnsemble::initialPhases_[0]);
}
} // namespace
