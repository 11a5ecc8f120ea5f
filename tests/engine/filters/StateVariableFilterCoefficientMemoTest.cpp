// Coefficients a state-variable filter takes from a shared memo are, bit for
// bit, those it works out itself: for the same cutoff, Q and rate as the
// filter that kept them, and never for another rate, Q or cutoff, however
// many tunings share the memo's slots.
#include "engine/filters/StateVariableFilter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>

namespace
{
using tembra::StateVariableFilter;

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

void expectSameCoefficients(const StateVariableFilter& a, const StateVariableFilter& b)
{
    const auto x = a.stepCoefficients(), y = b.stepCoefficients();
    EXPECT_EQ(bits(x.a1), bits(y.a1));
    EXPECT_EQ(bits(x.a2), bits(y.a2));
    EXPECT_EQ(bits(x.a3), bits(y.a3));
    EXPECT_EQ(bits(x.k), bits(y.k));
    EXPECT_EQ(bits(a.currentCutoffHz()), bits(b.currentCutoffHz()));
    EXPECT_EQ(bits(a.currentQ()), bits(b.currentQ()));
}

struct Tuning
{
    const char* name;
    double rate;
    float cutoff, resonance;
};

// In turn through one memo: each row after a row it may be confused with.
const Tuning tunings[] = {
    { "first", 96000.0, 1200.0f, 0.3f },
    { "the same again", 96000.0, 1200.0f, 0.3f },
    { "the same cutoff and resonance at another rate", 48000.0, 1200.0f, 0.3f },
    { "another resonance", 48000.0, 1200.0f, 0.31f },
    { "the next cutoff up", 48000.0, 1200.0001f, 0.31f },
    { "clamped at the top", 48000.0, 30000.0f, 1.0f },
    { "clamped at the bottom", 192000.0, 2.0f, 0.0f },
};

TEST(StateVariableFilterCoefficientMemo, TakesOnlyCoefficientsOfTheSameCutoffQAndRate)
{
    auto memo = std::make_unique<StateVariableFilter::CoefficientMemo>();
    for (const auto& t : tunings)
    {
        SCOPED_TRACE(t.name);
        StateVariableFilter shared, own;
        shared.prepare(t.rate);
        own.prepare(t.rate);
        shared.setCutoffAndResonance(t.cutoff, t.resonance, nullptr, memo.get());
        own.setCutoffAndResonance(t.cutoff, t.resonance);
        expectSameCoefficients(shared, own);
    }
    EXPECT_EQ(memo->hitCount(), 1u); // the row that repeats the first
}

TEST(StateVariableFilterCoefficientMemo, TuningsSharingSlotsStayApart)
{
    // Far more tunings than slots, each set twice through the memo and once
    // on its own, in two passes: every one has the bits it works out.
    auto memo = std::make_unique<StateVariableFilter::CoefficientMemo>();
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 2000; ++i)
        {
            const float cutoff = 20.0f + 9.7f * static_cast<float>(i);
            const float resonance = static_cast<float>(i % 11) * 0.09f;
            const double rate = i % 3 == 0 ? 48000.0 : 96000.0;
            StateVariableFilter first, second, own;
            for (auto* f : { &first, &second, &own })
                f->prepare(rate);
            first.setCutoffAndQ(cutoff, 0.5f + resonance, nullptr, memo.get());
            second.setCutoffAndQ(cutoff, 0.5f + resonance, nullptr, memo.get());
            own.setCutoffAndQ(cutoff, 0.5f + resonance);
            expectSameCoefficients(first, own);
            expectSameCoefficients(second, own);
            if (::testing::Test::HasFailure())
                return;
        }
    EXPECT_GE(memo->hitCount(), 4000u); // each second setting at least
}
} // namespace
