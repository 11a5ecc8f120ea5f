// Block entries of the state-variable filter (one filter, a stereo pair) give
// bit for bit what per-sample processing gives: every mode (the unrolled ones
// and the fallbacks), pairs whose modes or coefficients differ, hostile
// samples, block sizes around the internal stretch, in place, the output
// copy, and the state left behind.
#include "engine/filters/StateVariableFilter.h"
#include "tests/support/SameBits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
using tembra::FilterMode;
using tembra::StateVariableFilter;

using tembra::test::sameBits;

// Compares the faster ways of running or tuning a filter with the plain ones, using copies that
// start from the same state. Block and pair calls are held against sample-by-sample processing,
// first on the outputs and then on a common continuation that exposes differences in state.
// Borrowed coefficients are held against a filter that made the same set call itself, mostly
// through stepsLike, which a test of its own checks first. The signal carries a NaN, an infinity
// and five sub-normal samples at fixed positions.
float input(int i, float scale)
{
    if (i == 37)
        return std::numeric_limits<float>::quiet_NaN();
    if (i == 90)
        return std::numeric_limits<float>::infinity();
    if (i >= 120 && i < 125)
        return 2.0e-39f;
    // The kick of 0.8 comes at samples 0, 61 and 183; sample 122 lies in the sub-normal stretch
    // and has returned already.
    return scale * std::sin(0.05f * static_cast<float>(i)) + (i % 61 == 0 ? 0.8f : 0.0f);
}

StateVariableFilter make(FilterMode mode, float cutoff, float resonance)
{
    StateVariableFilter f;
    // The rate has to be known before the cutoff is set, since the coefficients depend on both.
    f.prepare(48000.0);
    f.setMode(mode);
    f.setCutoffAndResonance(cutoff, resonance);
    return f;
}
} // namespace

TEST(StateVariableFilterBlock, PairAndSingleEqualPerSampleProcessing)
{
    // The sizes 63, 64 and 65 straddle one stretch, and 0 must leave the states alone. Only 200 is
    // long enough to reach the infinity and the sub-normal samples.
    const int sizes[] = { 0, 1, 63, 64, 65, 200 };
    for (int m = 0; m < tembra::filterModeCount; ++m)
        for (int other : { m, (m + 1) % tembra::filterModeCount })
            for (int n : sizes)
            {
                const auto modeL = static_cast<FilterMode>(m);
                const auto modeR = static_cast<FilterMode>(other);
                SCOPED_TRACE(testing::Message() << "modes " << m << "/" << other << ", n " << n);
                StateVariableFilter blockL = make(modeL, 900.0f, 0.7f), blockR = make(modeR, 4000.0f, 0.2f);
                // All copies are taken before the first sample, so each reference starts from the
                // state of the filter it checks.
                StateVariableFilter refL = blockL, refR = blockR, single = blockL, singleRef = blockL;
                std::vector<float> inL(static_cast<std::size_t>(n)), inR(inL.size());
                for (int i = 0; i < n; ++i)
                {
                    inL[static_cast<std::size_t>(i)] = input(i, 0.6f);
                    // The shift of 11 moves the right channel's NaN to sample 26 and its infinity
                    // to 79, against 37 and 90 on the left, so the two channels are hit
                    // separately.
                    inR[static_cast<std::size_t>(i)] = input(i + 11, 0.3f);
                }
                // outSingle starts as the left input because it is processed in place. The -7 in
                // copy exposes samples that were not written.
                std::vector<float> outL(inL.size()), outR(inL.size()), outSingle(inL), copy(inL.size(), -7.0f);
                StateVariableFilter::processPair(blockL, blockR, inL.data(), inR.data(), outL.data(), outR.data(), n);
                // In place, with a copy of the output.
                StateVariableFilter::processBlock(single, outSingle.data(), outSingle.data(), n, copy.data());
                for (std::size_t i = 0; i < inL.size(); ++i)
                {
                    ASSERT_TRUE(sameBits(outL[i], refL.processSample(inL[i]))) << i;
                    ASSERT_TRUE(sameBits(outR[i], refR.processSample(inR[i]))) << i;
                    // Reads from inL, as outSingle no longer holds its input.
                    ASSERT_TRUE(sameBits(outSingle[i], singleRef.processSample(inL[i]))) << i;
                    ASSERT_TRUE(sameBits(copy[i], outSingle[i])) << i;
                }
                // The states left behind: the same continuation.
                for (int i = 0; i < 20; ++i)
                {
                    const float x = 0.1f * static_cast<float>(i);
                    ASSERT_TRUE(sameBits(blockL.processSample(x), refL.processSample(x)));
                    ASSERT_TRUE(sameBits(blockR.processSample(x), refR.processSample(x)));
                    ASSERT_TRUE(sameBits(single.processSample(x), singleRef.processSample(x)));
                }
            }
}

TEST(StateVariableFilterBlock, StepsLikeComparesModeCoefficientsAndState)
{
    StateVariableFilter a = make(FilterMode::lowPass, 1000.0f, 0.3f), b = a;
    EXPECT_TRUE(a.stepsLike(b));
    b.processSample(0.5f);
    EXPECT_FALSE(a.stepsLike(b)); // state moved
    a.processSample(0.5f);
    EXPECT_TRUE(a.stepsLike(b));
    b.setCutoffAndResonance(1001.0f, 0.3f);
    EXPECT_FALSE(a.stepsLike(b)); // coefficients
    b = a;
    b.setMode(FilterMode::highPass);
    EXPECT_FALSE(a.stepsLike(b)); // mode
    StateVariableFilter c = make(FilterMode::lowPass, 1000.0f, 0.3f);
    // c already has the mode and coefficients of a, so the state is the one thing it lacks to
    // match.
    c.takeStateOf(a);
    EXPECT_TRUE(c.stepsLike(a));
}

TEST(StateVariableFilterBlock, TakenCoefficientsEqualTheSameSetCall)
{
    struct Case
    {
        float cutoff, resonance;
    };
    // The second and third rows lie outside the cutoff range, so the source holds clamped values,
    // and these must equal what the direct call clamps to.
    const Case cases[] = { { 1000.0f, 0.3f }, { 5.0f, 0.0f }, { 30000.0f, 1.0f }, { 440.0f, 0.99f } };
    for (const auto& c : cases)
    {
        StateVariableFilter source = make(FilterMode::lowPass, c.cutoff, c.resonance);
        StateVariableFilter direct = make(FilterMode::lowPass, 2000.0f, 0.5f);
        // Starts from a different tuning, so a transfer that did nothing would be noticed.
        StateVariableFilter taken = direct;
        direct.setCutoffAndResonance(c.cutoff, c.resonance);
        ASSERT_TRUE(taken.takeCoefficientsOf(source));
        EXPECT_TRUE(taken.stepsLike(direct)) << c.cutoff;
        EXPECT_EQ(taken.currentCutoffHz(), direct.currentCutoffHz());
        EXPECT_EQ(taken.currentQ(), direct.currentQ());
    }
    // Another rate, or a source never set: nothing is taken.
    StateVariableFilter other;
    other.prepare(96000.0);
    other.setCutoffAndResonance(1000.0f, 0.3f);
    StateVariableFilter target = make(FilterMode::lowPass, 500.0f, 0.1f);
    const StateVariableFilter before = target;
    EXPECT_FALSE(target.takeCoefficientsOf(other));
    EXPECT_TRUE(target.stepsLike(before));
    StateVariableFilter unset;
    // Same rate as the target, which leaves the absent set call as the one reason to refuse.
    unset.prepare(48000.0);
    EXPECT_FALSE(target.takeCoefficientsOf(unset));
    EXPECT_TRUE(target.stepsLike(before));
}

TEST(StateVariableFilterBlock, ATwinLendsItsCoefficientsOnlyForTheSameTuning)
{
    struct Twin
    {
        const char* name;
        double rate;
        float cutoff, resonance;
        bool set;
    };
    // The first twin fits the request. Each of the others differs from it in one respect, so a
    // comparison that skipped that respect would lend wrong coefficients.
    const Twin twins[] = { { "same tuning", 48000.0, 1234.5f, 0.4f, true },
                           { "another cutoff", 48000.0, 1234.0f, 0.4f, true },
                           { "another resonance", 48000.0, 1234.5f, 0.41f, true },
                           { "another rate", 96000.0, 1234.5f, 0.4f, true },
                           { "never set", 48000.0, 1234.5f, 0.4f, false } };
    for (const auto& t : twins)
    {
        StateVariableFilter twin;
        twin.prepare(t.rate);
        if (t.set)
            twin.setCutoffAndResonance(t.cutoff, t.resonance);
        StateVariableFilter lent = make(FilterMode::lowPass, 300.0f, 0.1f);
        StateVariableFilter own = lent;
        // The call does not report whether the twin was used. The test asks only that the result
        // equals the filter's own work either way.
        lent.setCutoffAndResonance(1234.5f, 0.4f, &twin);
        own.setCutoffAndResonance(1234.5f, 0.4f);
        EXPECT_TRUE(lent.stepsLike(own)) << t.name;
        EXPECT_EQ(lent.currentCutoffHz(), own.currentCutoffHz()) << t.name;
        EXPECT_EQ(lent.currentQ(), own.currentQ()) << t.name;
    }
}
