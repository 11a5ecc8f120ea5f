// The stereo run of the oversampling low-pass equals two mono runs bit for bit,
// whatever the input (denormals, infinities and NaN included) and the factor.
#include "engine/filters/OversamplingLowpass.h"
#include "tests/support/SameBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using tembra::OversamplingLowpass;

using tembra::test::sameBits;
} // namespace

// Checks processStereo through its return values alone. It hands back just the last output of a
// run, so a difference inside a run is seen only if it reaches that output or a later one through
// the filter state.
TEST(OversamplingLowpassStereo, EqualsTwoMonoRunsBitForBit)
{
    // 997 is prime, so runs of 2, 4 and 7 each leave a short remainder that is not processed; runs
    // of 4 stop after 996 samples.
    std::vector<float> left(997), right(997);
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        left[i] = static_cast<float>(std::sin(0.37 * static_cast<double>(i)));
        right[i] = static_cast<float>(0.5 * std::cos(1.91 * static_cast<double>(i)));
    }
    // Each special value goes into one channel while the other stays an ordinary tone, so an
    // effect spilling over to the neighbour would break the comparison.
    left[100] = std::numeric_limits<float>::quiet_NaN();
    right[200] = std::numeric_limits<float>::infinity();
    left[300] = 1.0e-40f; // sub-normal
    right[301] = -std::numeric_limits<float>::infinity();
    for (int i = 500; i < 700; ++i)
        right[static_cast<std::size_t>(i)] = 0.0f; // decays into the sub-normal range

    for (int factor : { 1, 2, 4 })
        for (int run : { 1, 2, 4, 7 })
        {
            SCOPED_TRACE(testing::Message() << "factor " << factor << ", runs of " << run);
            // New filters for each factor and run length. Their state then carries over from run
            // to run, so the boundaries between calls are tested along with the runs themselves.
            OversamplingLowpass monoL, monoR, stereoL, stereoR;
            for (auto* f : { &monoL, &monoR, &stereoL, &stereoR })
                f->prepare(48000.0, factor);
            for (std::size_t i = 0; i + static_cast<std::size_t>(run) <= left.size(); i += static_cast<std::size_t>(run))
            {
                // Overwritten at each sample, leaving the mono result of the run's last sample to
                // compare with l and r.
                float expectedL = 0.0f, expectedR = 0.0f;
                for (int k = 0; k < run; ++k)
                {
                    expectedL = monoL.process(left[i + static_cast<std::size_t>(k)]);
                    expectedR = monoR.process(right[i + static_cast<std::size_t>(k)]);
                }
                float l = 0.0f, r = 0.0f;
                OversamplingLowpass::processStereo(stereoL, stereoR, left.data() + i, right.data() + i, run, l, r);
                ASSERT_TRUE(sameBits(l, expectedL)) << i;
                ASSERT_TRUE(sameBits(r, expectedR)) << i;
            }
        }
}

// Here each kept output is compared, not just the last one of a run, and the factor and the step
// vary independently, so a filter at factor 4 is also read at steps 1 and 2.
TEST(OversamplingLowpassStereo, DecimatedRunsEqualTwoMonoRunsBitForBit)
{
    std::vector<float> left(1200), right(1200);
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        left[i] = static_cast<float>(std::sin(0.11 * static_cast<double>(i)) + 0.3 * std::sin(2.9 * static_cast<double>(i)));
        right[i] = static_cast<float>(0.7 * std::cos(0.53 * static_cast<double>(i)));
    }
    // Neighbouring samples on opposite channels: runs of 1 see them in separate calls, while
    // longer runs get both in the same call, at samples 40 and 41.
    left[40] = std::numeric_limits<float>::quiet_NaN();
    right[41] = std::numeric_limits<float>::infinity();
    left[90] = 1.0e-41f;
    for (int i = 600; i < 1000; ++i)
        left[static_cast<std::size_t>(i)] = right[static_cast<std::size_t>(i)] = 0.0f;

    for (int factor : { 1, 2, 4 })
        for (int step : { 1, 2, 4 })
            for (int run : { 1, 2, 8, 16, 32 })
            {
                // Skips run 1 with steps 2 and 4, and run 2 with step 4, so each run ends on a
                // kept sample.
                if (run % step != 0)
                    continue;
                SCOPED_TRACE(testing::Message() << "factor " << factor << ", step " << step << ", runs of " << run);
                OversamplingLowpass monoL, monoR, stereoL, stereoR;
                for (auto* f : { &monoL, &monoR, &stereoL, &stereoR })
                    f->prepare(48000.0, factor);
                for (std::size_t i = 0; i + static_cast<std::size_t>(run) <= left.size(); i += static_cast<std::size_t>(run))
                {
                    std::vector<float> expectedL, expectedR;
                    for (int k = 0; k < run; ++k)
                    {
                        const float l = monoL.process(left[i + static_cast<std::size_t>(k)]);
                        const float r = monoR.process(right[i + static_cast<std::size_t>(k)]);
                        // Keeps the last sample of each group: run 8 with step 4 keeps k = 3 and k
                        // = 7. The mono filters still process the samples in between, as their
                        // state depends on them.
                        if ((k + 1) % step == 0)
                        {
                            expectedL.push_back(l);
                            expectedR.push_back(r);
                        }
                    }
                    std::vector<float> l(expectedL.size()), r(expectedR.size());
                    OversamplingLowpass::decimateStereo(stereoL, stereoR, left.data() + i, right.data() + i, run, step,
                                                        l.data(), r.data());
                    for (std::size_t k = 0; k < l.size(); ++k)
                    {
                        ASSERT_TRUE(sameBits(l[k], expectedL[k])) << i << " + " << k;
                        ASSERT_TRUE(sameBits(r[k], expectedR[k])) << i << " + " << k;
                    }
                }
                // The states end equal too.
                EXPECT_TRUE(sameBits(stereoL.process(0.25f), monoL.process(0.25f)));
                // One further sample serves as a probe, since its output depends on the history
                // held in the filter. It changes the state, which does no harm because these
                // filters are dropped afterwards.
                EXPECT_TRUE(sameBits(stereoR.process(-0.5f), monoR.process(-0.5f)));
            }
}

TEST(OversamplingLowpassStereo, EmptyRunChangesNothing)
{
    // Filters with a history: an empty run must leave it and the outputs as they are.
    OversamplingLowpass a, b, untouched;
    // All three get the same ten samples, so untouched shows what a and b must give next if the
    // empty runs altered nothing.
    for (auto* f : { &a, &b, &untouched })
    {
        f->prepare(48000.0, 2);
        for (int i = 0; i < 10; ++i)
            (void)f->process(0.3f * static_cast<float>(i));
    }
    float l = 3.0f, r = 4.0f;
    // The null inputs are allowed because a count of 0 leaves no sample to read. The values 3 and
    // 4 in l and r must survive both calls.
    OversamplingLowpass::processStereo(a, b, nullptr, nullptr, 0, l, r);
    OversamplingLowpass::decimateStereo(a, b, nullptr, nullptr, 0, 2, &l, &r);
    EXPECT_EQ(l, 3.0f);
    EXPECT_EQ(r, 4.0f);
    // Taken once and stored, because a second process() call on untouched would start from an
    // advanced state and could not serve for b.
    const float expected = untouched.process(1.0f);
    EXPECT_TRUE(sameBits(a.process(1.0f), expected));
    EXPECT_TRUE(sameBits(b.process(1.0f), expected));
}
