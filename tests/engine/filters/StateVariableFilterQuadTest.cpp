// Four state-variable filters stepped in one vector give, lane by lane, bit
// for bit what each filter gives alone (its fed block run and processSample):
// every unrolled mode, lanes tuned apart (lowest cutoff to the top, low to
// full resonance), inputs that flush (NaN, infinity, sub-normals), bursts
// that overflow the states, decays into the sub-normal range in one lane
// only, lengths around the internal stretch, and the state left behind (a
// second run goes on from it). The vector form and the plain lanes both.
#include "engine/filters/FilterFlush.h"
#include "engine/filters/StateVariableFilterQuad.h"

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
namespace svfQuad = tembra::svfQuad;

// The inputs of lane l (0..4): a tone with a different hazard in each lane,
// or a ringing tail so faint that outputs near its zero crossings flush.
float hostile(int lane, int i)
{
    const float tone = 0.7f * std::sin((0.03f + 0.011f * static_cast<float>(lane)) * static_cast<float>(i));
    switch (lane)
    {
        case 0: return i == 37 ? std::numeric_limits<float>::quiet_NaN() : tone;
        case 1: return i >= 70 && i < 74 ? 3.0e38f : (i == 150 ? -std::numeric_limits<float>::infinity() : tone);
        case 2: return i >= 20 && i < 25 ? 2.0e-39f : tone;
        case 3: return i < 30 ? tone : (i < 100 ? 0.0f : (i % 2 == 0 ? 1.2f : -1.2f) * std::numeric_limits<float>::min());
        default: return i == 0 ? 4.0e-37f : 0.0f; // rings at a level where outputs near 0 flush
    }
}

// Copies flushed inputs ahead of the steps, as the drive feeds do.
struct SingleFeed
{
    const float* x;
    void operator()(float* in, int j) const { tail(in, j, 4); }
    void tail(float* in, int j, int count) const
    {
        for (int i = j; i < j + count; ++i)
            in[i] = tembra::flushLanes(x[i]);
    }
};

struct QuadFeed
{
    const float* x[4];
    void operator()(float* const (&in)[4], int j) const { tail(in, j, 4); }
    void tail(float* const (&in)[4], int j, int count) const
    {
        for (int l = 0; l < 4; ++l)
            for (int i = j; i < j + count; ++i)
                in[l][i] = tembra::flushLanes(x[l][i]);
    }
};

bool sameBits(float a, float b)
{
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

template <typename Lanes>
void checkAgainstSingleRuns()
{
    const FilterMode modes[] = { FilterMode::lowPass, FilterMode::highPass, FilterMode::bandPass, FilterMode::notch,
                                 FilterMode::peak };
    // Each lane its own cutoff and resonance; the lanes of a case differ.
    const float tunings[][4][2] = {
        { { 900.0f, 0.7f }, { 4000.0f, 0.2f }, { 12000.0f, 1.0f }, { 10.0f, 0.0f } },
        { { 21500.0f, 1.0f }, { 150.0f, 0.95f }, { 2500.0f, 0.5f }, { 900.0f, 0.7f } },
    };
    const int lengths[] = { 0, 1, 3, 4, 63, 64, 65, 130, 256 };
    constexpr int continued = 70; // samples of the second run
    for (FilterMode mode : modes)
        for (const auto& tuning : tunings)
            for (int shift : { 0, 1 }) // lane l hears hazard l + shift
                for (int n : lengths)
                {
                    SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << ", cutoff " << tuning[0][0]
                                                    << ", shift " << shift << ", n " << n);
                    const int total = n + continued;
                    StateVariableFilter single[4], perSample[4];
                    std::vector<float> x[4], in[4], out[4], expect[4], inRef[4];
                    svfQuad::Filters quad {};
                    for (int l = 0; l < 4; ++l)
                    {
                        StateVariableFilter& f = single[l];
                        f.prepare(48000.0);
                        f.setMode(mode);
                        f.setCutoffAndResonance(tuning[l][0], tuning[l][1]);
                        perSample[l] = f;
                        quad.coefficients[static_cast<std::size_t>(l)] = f.stepCoefficients();
                        x[l].resize(static_cast<std::size_t>(total));
                        for (int i = 0; i < total; ++i)
                            x[l][static_cast<std::size_t>(i)] = hostile(l + shift, i);
                        in[l].assign(static_cast<std::size_t>(total), -5.0f);
                        inRef[l].assign(static_cast<std::size_t>(total), -5.0f);
                        out[l].assign(static_cast<std::size_t>(total), -9.0f);
                        expect[l].assign(static_cast<std::size_t>(total), -9.0f);
                    }
                    // Two runs each: [0, n), then [n, total) from the state the first left.
                    for (int run = 0; run < 2; ++run)
                    {
                        const int from = run == 0 ? 0 : n;
                        const int length = run == 0 ? n : continued;
                        float* const inputs[4] = { in[0].data() + from, in[1].data() + from, in[2].data() + from,
                                                   in[3].data() + from };
                        float* const outputs[4] = { out[0].data() + from, out[1].data() + from, out[2].data() + from,
                                                    out[3].data() + from };
                        QuadFeed feed { { x[0].data() + from, x[1].data() + from, x[2].data() + from, x[3].data() + from } };
                        ASSERT_TRUE(svfQuad::processFed<Lanes>(mode, quad, feed, inputs, outputs, length));
                        for (int l = 0; l < 4; ++l)
                            StateVariableFilter::processFedBlock(single[l], SingleFeed { x[l].data() + from },
                                                                 inRef[l].data() + from, expect[l].data() + from, length);
                    }
                    for (int l = 0; l < 4; ++l)
                        for (int i = 0; i < total; ++i)
                        {
                            const auto s = static_cast<std::size_t>(i);
                            const float alone = perSample[l].processSample(x[l][s]);
                            ASSERT_TRUE(sameBits(out[l][s], expect[l][s]))
                                << "lane " << l << " sample " << i << ": " << out[l][s] << " against its own run's "
                                << expect[l][s];
                            ASSERT_TRUE(sameBits(out[l][s], alone))
                                << "lane " << l << " sample " << i << ": " << out[l][s] << " against processSample's "
                                << alone;
                            ASSERT_TRUE(sameBits(in[l][s], inRef[l][s])) << "lane " << l << " input " << i;
                        }
                }
}
} // namespace

TEST(StateVariableFilterQuad, EachLaneEqualsItsFilterAlone)
{
    checkAgainstSingleRuns<svfQuad::DefaultLanes>();
}

TEST(StateVariableFilterQuad, PlainLanesEqualEachFilterAlone)
{
    checkAgainstSingleRuns<svfQuad::PlainLanes>();
}

TEST(StateVariableFilterQuad, ModesWithoutUnrolledRunRunNothing)
{
    svfQuad::Filters quad {};
    float buffer[4][8] {};
    float* const io[4] = { buffer[0], buffer[1], buffer[2], buffer[3] };
    const float* const x[4] = { buffer[0], buffer[1], buffer[2], buffer[3] };
    for (FilterMode mode : { FilterMode::bypass, FilterMode::vowelMorph, FilterMode::combPositive, FilterMode::combNegative })
        EXPECT_FALSE(svfQuad::processFed(mode, quad, QuadFeed { { x[0], x[1], x[2], x[3] } }, io, io, 8));
}
