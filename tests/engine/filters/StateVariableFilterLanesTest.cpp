// Two state-variable filters stepped as two lanes of one vector give, bit for
// bit, what each gives on its own: the lane step against the scalar step
// (every response mode, the two lanes tuned apart, states of many sizes), and
// the pair runs built on it (the flushed pair and the fed pair) against
// processSample over cutoffs, resonances and block lengths around the group
// of four and the internal stretch.
#include "engine/filters/StateVariableFilterLanes.h"
#include "engine/filters/StateVariableFilterRuns.h"
#include "tests/support/SameBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace svfLanesTest
{
using namespace tembra;
using test::sameBits;

// The pair run test loops over this list at run time, but the lane step test has to name the modes
// one by one as template arguments. A mode added here needs its own compareSteps call there as
// well.
constexpr FilterMode unrolledModes[] = { FilterMode::lowPass, FilterMode::highPass, FilterMode::bandPass,
                                         FilterMode::notch, FilterMode::peak };
// Set on filters prepared at 96000 Hz. The lane step test also asks for 1.7 times these values, so
// the top one becomes 68000, above half the sample rate, and the setter's treatment of such a
// cutoff is part of what both sides share.
constexpr float cutoffs[] = { 12.0f, 180.0f, 1000.0f, 4700.0f, 15000.0f, 40000.0f };
// Both ends of 0 to 1 are listed, so the values derived in the tests (1 - r and 0.5 * r) stay
// inside that range.
constexpr float resonances[] = { 0.0f, 0.35f, 0.8f, 1.0f };

StateVariableFilter make(FilterMode mode, float cutoff, float resonance)
{
    StateVariableFilter f;
    f.prepare(96000.0);
    f.setMode(mode);
    f.setCutoffAndResonance(cutoff, resonance);
    return f;
}

// A loud, bright input with a few quiet stretches.
std::vector<float> signal(int n, unsigned seed)
{
    // The same seed gives the same signal within a build. The exact numbers may differ between
    // standard libraries, which does no harm because both sides of a comparison read the same
    // vector.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> x(static_cast<std::size_t>(n));
    // Samples 150 to 199 of every 200 are scaled down by 1000. Of the lengths tested only 256 gets
    // that far, and it then turns loud again at sample 200.
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = (i / 50) % 4 == 3 ? 1.0e-3f * noise(random) : noise(random);
    return x;
}

#if defined(TEMBRA_SVF_LANES)
// Lane 0 is the first argument of svfLanes::pair and lane 1 the second. The array must be 16-byte
// aligned because _mm_store_ps requires it.
float lane(__m128 v, int i)
{
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[i];
}

// Steps both filters once in vector form and once in scalar form from the same random states, then
// compares outputs and new states. The trials don't chain, so a failure points at a single step.
template <FilterMode Mode>
void compareSteps(const StateVariableFilter::StepCoefficients& a, const StateVariableFilter::StepCoefficients& b,
                  unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-30, 6);
    // The exponent spreads magnitudes from below 2^-30 up to 64, so sums often mix very unequal
    // terms and a changed order of operations shows in the rounding. For example, 0.5 with
    // exponent 6 gives 32.
    auto value = [&] { return std::ldexp(unit(random), exponent(random)); };
    const svfLanes::Coefficients lanes = svfLanes::coefficients(a.a1, a.a2, a.a3, a.k, b.a1, b.a2, b.a3, b.k);
    for (int trial = 0; trial < 200; ++trial)
    {
        float ic1A = value(), ic2A = value(), ic1B = value(), ic2B = value();
        const float xA = value(), xB = value();
        // The vector states must be loaded before the scalar steps below, which overwrite ic1A to
        // ic2B in place. Loaded later, the lanes would start one step ahead.
        __m128 c1 = svfLanes::pair(ic1A, ic1B), c2 = svfLanes::pair(ic2A, ic2B);
        const __m128 y = svfLanes::step<Mode>(lanes, svfLanes::pair(xA, xB), c1, c2);
        float bandA, lowA, bandB, lowB;
        svfKernel::step<svfKernel::RawStates>(a.a1, a.a2, a.a3, xA, ic1A, ic2A, bandA, lowA);
        svfKernel::step<svfKernel::RawStates>(b.a1, b.a2, b.a3, xB, ic1B, ic2B, bandB, lowB);
        ASSERT_TRUE(sameBits(lane(y, 0), svfKernel::modeOutput<Mode>(xA, bandA, lowA, a.k))) << trial;
        ASSERT_TRUE(sameBits(lane(y, 1), svfKernel::modeOutput<Mode>(xB, bandB, lowB, b.k))) << trial;
        // The output belongs to this step only, so a wrong new state would go unseen unless it is
        // compared here.
        ASSERT_TRUE(sameBits(lane(c1, 0), ic1A) && sameBits(lane(c2, 0), ic2A)) << trial;
        ASSERT_TRUE(sameBits(lane(c1, 1), ic1B) && sameBits(lane(c2, 1), ic2B)) << trial;
    }
}
#endif

// Feeds the fed pair run from two ready inputs, as the drive feed does.
struct CopyFeed
{
    const float* left;
    const float* right;
    // A full group is four samples; tail takes what is left over. Index j counts from the start of
    // the block for both source and destination.
    void operator()(float* dL, float* dR, int j) const noexcept { tail(dL, dR, j, 4); }
    void tail(float* dL, float* dR, int j, int count) const noexcept
    {
        for (int i = j; i < j + count; ++i)
        {
            dL[i] = left[i];
            dR[i] = right[i];
        }
    }
};
} // namespace svfLanesTest

using namespace svfLanesTest;

TEST(StateVariableFilterLanes, LaneStepEqualsTheScalarStepInEachLane)
{
#if defined(TEMBRA_SVF_LANES)
    unsigned seed = 1;
    for (float cutoff : cutoffs)
        for (float resonance : resonances)
        {
            SCOPED_TRACE(testing::Message() << "cutoff " << cutoff << ", resonance " << resonance);
            // Lane B tuned apart from lane A, so a swap of lanes shows too.
            const auto a = svfLanesTest::make(FilterMode::lowPass, cutoff, resonance).stepCoefficients();
            // At cutoff 1000 and resonance 0.35 lane B gets 1700 and 0.65. The coefficients come
            // from low-pass filters for all five modes below, which is enough because vector and
            // scalar step receive the same numbers.
            const auto b = svfLanesTest::make(FilterMode::lowPass, 1.7f * cutoff, 1.0f - resonance).stepCoefficients();
            compareSteps<FilterMode::lowPass>(a, b, seed++);
            compareSteps<FilterMode::highPass>(a, b, seed++);
            compareSteps<FilterMode::bandPass>(a, b, seed++);
            compareSteps<FilterMode::notch>(a, b, seed++);
            compareSteps<FilterMode::peak>(a, b, seed++);
        }
#else
    GTEST_SKIP() << "no vector lanes on this target";
#endif
}

TEST(StateVariableFilterLanes, PairRunsEqualPerSampleProcessingOverCutoffsResonancesAndLengths)
{
    // Lengths 1 and 3 never fill a group of four, 4 fills one exactly, and 31 and 67 leave three
    // samples over.
    const int lengths[] = { 1, 3, 4, 5, 31, 64, 67, 130, 256 };
    for (FilterMode mode : unrolledModes)
        for (float cutoff : cutoffs)
            for (float resonance : resonances)
                for (int n : lengths)
                {
                    SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << ", cutoff " << cutoff
                                                    << ", resonance " << resonance << ", n " << n);
                    // These two stay const as the common starting point: the reference, the
                    // flushed pair and the fed pair all work on copies, so no run sees a state
                    // another has advanced.
                    const StateVariableFilter left = svfLanesTest::make(mode, cutoff, resonance);
                    const StateVariableFilter right = svfLanesTest::make(mode, 0.6f * cutoff, 0.5f * resonance);
                    const std::vector<float> inL = svfLanesTest::signal(n, static_cast<unsigned>(n) * 7u + 1u);
                    const std::vector<float> inR = svfLanesTest::signal(n, static_cast<unsigned>(n) * 7u + 2u);
                    StateVariableFilter refL = left, refR = right;
                    std::vector<float> wantL(inL.size()), wantR(inL.size());
                    for (std::size_t i = 0; i < inL.size(); ++i)
                    {
                        wantL[i] = refL.processSample(inL[i]);
                        wantR[i] = refR.processSample(inR[i]);
                    }
                    // The flushed pair.
                    StateVariableFilter flushedL = left, flushedR = right;
                    std::vector<float> outL(inL.size()), outR(inL.size());
                    StateVariableFilter::processFlushedPair(flushedL, flushedR, inL.data(), inR.data(), outL.data(),
                                                            outR.data(), n);
                    ASSERT_TRUE(sameBits(outL, wantL));
                    ASSERT_TRUE(sameBits(outR, wantR));
                    // Equal outputs don't show that the state after the last sample was written
                    // back to the filters, and the next block would start from it.
                    EXPECT_TRUE(flushedL.stepsLike(refL) && flushedR.stepsLike(refR));
                    // The fed pair.
                    StateVariableFilter fedL = left, fedR = right;
                    std::vector<float> dL(inL.size()), dR(inL.size());
                    StateVariableFilter::processFedPair(fedL, fedR, CopyFeed { inL.data(), inR.data() }, dL.data(),
                                                        dR.data(), outL.data(), outR.data(), n);
                    ASSERT_TRUE(sameBits(outL, wantL));
                    ASSERT_TRUE(sameBits(outR, wantR));
                    EXPECT_TRUE(fedL.stepsLike(refL) && fedR.stepsLike(refR));
                }
}
