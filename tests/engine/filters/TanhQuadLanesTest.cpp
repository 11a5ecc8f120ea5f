// The tanh-fed four- and two-filter runs on AVX2 give the bits of the SSE
// runs on TanhFeed inputs: every unrolled mode, the four filters tuned apart, gains
// and roots per filter (divided or not, in every combination), lengths
// around the group of four and the internal stretch, inputs in the series
// and exponential ranges and past the clamp, with NaN, infinities, zeros
// and sub-normals among them (the flushed rerun). The drives' inputs, the
// outputs and the filters' states all compared.
#include "engine/filters/StateVariableFilterRuns.h"
#include "engine/filters/character/DriveLanes.h"
#include "engine/filters/character/TanhQuadLanes.h"
#include "tests/support/SameBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace tanhQuadLanesTest
{
using namespace tembra;
using test::sameBits;

// The integrator states are set last, so the run starts from ic1 and ic2 whatever the earlier
// calls do to them.
StateVariableFilter tuned(FilterMode mode, float cutoff, float resonance, float ic1, float ic2)
{
    StateVariableFilter f;
    f.prepare(96000.0);
    f.setMode(mode);
    f.setCutoffAndResonance(cutoff, resonance);
    f.setIntegratorStates(ic1, ic2);
    return f;
}

// Uniform noise within plus or minus level, with odd values planted over it when hostile is set
// and the block is long enough.
std::vector<float> source(int n, unsigned seed, float level, bool hostile)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(-level, level);
    std::vector<float> x(static_cast<std::size_t>(n));
    for (auto& v : x)
        v = u(random);
    // Blocks of up to 9 samples stay plain noise even when hostile is set, so among the lengths
    // used here only 63 and above carry the odd values.
    if (hostile && n > 9)
    {
        // The bit comparison tells 0.0 from -0.0. The values near 1e-40 and 1e-39 lie below the
        // smallest normal float, and 3.0e38 is still finite but passes the largest float once
        // multiplied by a gain of 2.5.
        const float odd[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 0.0f, -0.0f, 1.0e-40f, 3.0e38f, -1.0e-39f };
        // The places wrap round the block and start at a point that depends on the seed.
        // Neighbouring filters have seeds one apart, so their odd values sit 7 samples further on
        // and the lanes don't all meet the same value at the same sample.
        for (std::size_t k = 0; k < std::size(odd); ++k)
            x[(seed * 7u + k * 13u) % x.size()] = odd[k];
    }
    return x;
}

// All that one run reads and changes: its own filters, the driven inputs d it fills, the outputs
// w, and whether it reported having run. Two of these from the same start can be compared member
// by member.
struct QuadRun
{
    std::vector<StateVariableFilter> filters;
    std::vector<std::vector<float>> d, w;
    // Stays false until a run's result is stored, so the assertion on it also fails if the nested
    // calls never reach the run.
    bool ran = false;
};

TEST(TanhQuadLanes, RunsGiveTheBitsOfTheSseRunsOnTanhFeeds)
{
    if (!tanhQuadLanes::available())
        GTEST_SKIP() << "no AVX2";
    constexpr FilterMode modes[] = { FilterMode::lowPass, FilterMode::highPass, FilterMode::bandPass,
                                     FilterMode::notch, FilterMode::peak };
    constexpr int lengths[] = { 1, 3, 4, 5, 8, 63, 64, 65, 130 };
    struct Drive
    {
        float g, root;
    };
    // One row per case, one entry per filter. The first row has all roots at 1, the second a
    // single root apart from 1, and the third mixes three such roots with one of 1, so
    // neighbouring lanes need different treatment in the same run.
    constexpr Drive drives[][4] = {
        { { 1.0f, 1.0f }, { 1.0f, 1.0f }, { 1.0f, 1.0f }, { 1.0f, 1.0f } },
        { { 2.5f, 1.0f }, { 1.0f, 1.31f }, { 32.0f, 1.0f }, { 6.0f, 1.0f } },
        { { 4.0f, 1.9f }, { 12.0f, 2.7f }, { 1.0f, 1.0f }, { 32.0f, 4.5f } },
    };
    // Together with gains from 1 to 32 these take the driven value from at most 0.2 up to about
    // 384, which is 12 times 32.
    constexpr float levels[] = { 0.2f, 1.5f, 12.0f };
    unsigned seed = 1;
    for (FilterMode mode : modes)
        for (int n : lengths)
            for (const auto& drive : drives)
                for (float level : levels)
                    for (bool hostile : { false, true })
                    {
                        ++seed;
                        std::vector<std::vector<float>> x;
                        // Four seeds per case without overlap: case seed 2 uses 8 to 11, case seed
                        // 3 uses 12 to 15.
                        for (int f = 0; f < 4; ++f)
                            x.push_back(source(n, seed * 4u + static_cast<unsigned>(f), level, hostile));
                        // Builds the same starting point on every call within a case, so the runs
                        // under comparison differ only in the code that steps them.
                        auto start = [&] {
                            QuadRun r;
                            const float cutoffs[] = { 180.0f, 1200.0f, 4700.0f, 15000.0f };
                            const float resonances[] = { 0.0f, 0.5f, 0.9f, 1.0f };
                            // The starting states differ per filter, for instance 0.01 and -0.1
                            // for filter 1 against 0.03 and 0.1 for filter 3, so states loaded
                            // into the wrong lane show from the first samples.
                            for (int f = 0; f < 4; ++f)
                                r.filters.push_back(tuned(mode, cutoffs[f], resonances[f], 0.01f * static_cast<float>(f),
                                                          -0.2f + 0.1f * static_cast<float>(f)));
                            // Both sides are filled with the same 7, so a sample that only one of
                            // the runs writes shows up as a difference.
                            r.d.assign(4, std::vector<float>(static_cast<std::size_t>(n), 7.0f));
                            r.w.assign(4, std::vector<float>(static_cast<std::size_t>(n), 7.0f));
                            return r;
                        };
                        QuadRun wide = start(), sse = start();
                        {
                            // The runs advance the filters in place through these pointers. They
                            // stay valid because the vector is not resized after start returns.
                            StateVariableFilter* const f[4] = { &wide.filters[0], &wide.filters[1], &wide.filters[2],
                                                                &wide.filters[3] };
                            float* const d[4] = { wide.d[0].data(), wide.d[1].data(), wide.d[2].data(),
                                                  wide.d[3].data() };
                            float* const w[4] = { wide.w[0].data(), wide.w[1].data(), wide.w[2].data(),
                                                  wide.w[3].data() };
                            // Here the root is plain run-time data, while the SSE side below needs
                            // the choice to divide fixed in the feed's type.
                            const tanhQuadLanes::TanhInput in[4] = { { x[0].data(), drive[0].g, drive[0].root },
                                                                     { x[1].data(), drive[1].g, drive[1].root },
                                                                     { x[2].data(), drive[2].g, drive[2].root },
                                                                     { x[3].data(), drive[3].g, drive[3].root } };
                            wide.ran = tanhQuadLanes::runQuad(f, in, d, w, n);
                        }
                        {
                            StateVariableFilter* const f[4] = { &sse.filters[0], &sse.filters[1], &sse.filters[2],
                                                                &sse.filters[3] };
                            float* const d[4] = { sse.d[0].data(), sse.d[1].data(), sse.d[2].data(), sse.d[3].data() };
                            float* const w[4] = { sse.w[0].data(), sse.w[1].data(), sse.w[2].data(), sse.w[3].data() };
                            using characterDrive::FeedPairs;
                            using characterDrive::TanhFeed;
                            using characterDrive::TwoFeeds;
                            using characterDrive::withDivide;
                            // Each level turns one root into a type whose value says whether to
                            // divide. The four levels are independent, so any mix of divided and
                            // undivided filters gets its own feed types, and the innermost lambda
                            // makes the one real call.
                            withDivide(drive[0].root, [&](auto d0) {
                                withDivide(drive[1].root, [&](auto d1) {
                                    withDivide(drive[2].root, [&](auto d2) {
                                        withDivide(drive[3].root, [&](auto d3) {
                                            using A = TanhFeed<decltype(d0)::value>;
                                            using B = TanhFeed<decltype(d1)::value>;
                                            using C = TanhFeed<decltype(d2)::value>;
                                            using D = TanhFeed<decltype(d3)::value>;
                                            // The nesting of the feeds must follow the filter
                                            // order: A and B drive filters 0 and 1, C and D drive
                                            // filters 2 and 3.
                                            sse.ran = StateVariableFilter::processFedQuad(
                                                f,
                                                FeedPairs<TwoFeeds<A, B>, TwoFeeds<C, D>> {
                                                    { A { x[0].data(), drive[0].g, drive[0].root },
                                                      B { x[1].data(), drive[1].g, drive[1].root } },
                                                    { C { x[2].data(), drive[2].g, drive[2].root },
                                                      D { x[3].data(), drive[3].g, drive[3].root } } },
                                                d, w, n);
                                        });
                                    });
                                });
                            });
                        }
                        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << ", n " << n
                                                        << ", level " << level << ", hostile " << hostile);
                        // Both flags are checked before the buffers. If both runs declined, the
                        // untouched 7s and starting states would match and the comparison would
                        // pass without testing anything.
                        ASSERT_TRUE(sse.ran);
                        ASSERT_TRUE(wide.ran);
                        for (std::size_t f = 0; f < 4; ++f)
                        {
                            // Driven inputs and outputs are compared separately, so a failure
                            // tells whether the tanh drive or the filter step went apart first.
                            EXPECT_TRUE(sameBits(wide.d[f], sse.d[f])) << "inputs of filter " << f;
                            EXPECT_TRUE(sameBits(wide.w[f], sse.w[f])) << "outputs of filter " << f;
                            EXPECT_TRUE(wide.filters[f].stepsLike(sse.filters[f])) << "state of filter " << f;
                        }
                        // The two-lane run on filters 0 and 1, then 2 and 3.
                        for (std::size_t first : { std::size_t { 0 }, std::size_t { 2 } })
                        {
                            const std::size_t second = first + 1;
                            // Fresh starts are needed because the filters in wide and sse have
                            // already moved on by n samples.
                            QuadRun widePair = start(), ssePair = start();
                            const tanhQuadLanes::TanhInput in[2] = { { x[first].data(), drive[first].g,
                                                                       drive[first].root },
                                                                     { x[second].data(), drive[second].g,
                                                                       drive[second].root } };
                            widePair.ran = tanhQuadLanes::runPair(
                                widePair.filters[first], widePair.filters[second], in, widePair.d[first].data(),
                                widePair.d[second].data(), widePair.w[first].data(), widePair.w[second].data(), n);
                            using characterDrive::TanhFeed;
                            using characterDrive::TwoFeeds;
                            characterDrive::withDivide(drive[first].root, [&](auto d0) {
                                characterDrive::withDivide(drive[second].root, [&](auto d1) {
                                    using A = TanhFeed<decltype(d0)::value>;
                                    using B = TanhFeed<decltype(d1)::value>;
                                    // Only the wide pair run gives a result to check; this one is
                                    // called as a plain statement, so ssePair.ran is never set.
                                    StateVariableFilter::processFedPair(
                                        ssePair.filters[first], ssePair.filters[second],
                                        TwoFeeds<A, B> { A { x[first].data(), drive[first].g, drive[first].root },
                                                         B { x[second].data(), drive[second].g, drive[second].root } },
                                        ssePair.d[first].data(), ssePair.d[second].data(), ssePair.w[first].data(),
                                        ssePair.w[second].data(), n);
                                });
                            });
                            ASSERT_TRUE(widePair.ran);
                            // The other two filters of each set took no part in the pair run, so
                            // they are left out.
                            for (std::size_t f : { first, second })
                            {
                                EXPECT_TRUE(sameBits(widePair.d[f], ssePair.d[f])) << "pair inputs of filter " << f;
                                EXPECT_TRUE(sameBits(widePair.w[f], ssePair.w[f])) << "pair outputs of filter " << f;
                                EXPECT_TRUE(widePair.filters[f].stepsLike(ssePair.filters[f]))
                                    << "pair state of filter " << f;
                            }
                        }
                    }
}

// When the filters' modes differ, the wide runs must return false and leave states and outputs
// alone, so that the caller can process the same block another way.
TEST(TanhQuadLanes, ModesApartAreLeftToTheCaller)
{
    if (!tanhQuadLanes::available())
        GTEST_SKIP() << "no AVX2: every run is the caller's";
    StateVariableFilter a = tuned(FilterMode::lowPass, 500.0f, 0.3f, 0.1f, 0.2f);
    StateVariableFilter b = a, c = a, d = a;
    // One filter in another mode is enough. It sits in the last lane, so a check that looked only
    // at the first lanes would miss it.
    d.setMode(FilterMode::highPass);
    const StateVariableFilter kept = a;
    const std::vector<float> x(16, 0.5f);
    // Four blocks of 16 samples in one buffer, one block per filter.
    std::vector<float> in(64, 7.0f), out(64, 7.0f);
    StateVariableFilter* const f[4] = { &a, &b, &c, &d };
    float* const ins[4] = { in.data(), in.data() + 16, in.data() + 32, in.data() + 48 };
    float* const outs[4] = { out.data(), out.data() + 16, out.data() + 32, out.data() + 48 };
    const tanhQuadLanes::TanhInput sources[4] = { { x.data(), 1.0f, 1.0f }, { x.data(), 1.0f, 1.0f },
                                                  { x.data(), 1.0f, 1.0f }, { x.data(), 1.0f, 1.0f } };
    EXPECT_FALSE(tanhQuadLanes::runQuad(f, sources, ins, outs, 16));
    // The pair is c and d, where the modes differ; a and b share a mode and would not test the
    // refusal.
    EXPECT_FALSE(tanhQuadLanes::runPair(c, d, { sources[0], sources[1] }, ins[2], ins[3], outs[2], outs[3], 16));
    // The copy in kept was taken before both calls, so this shows that the refused run did not
    // advance the filter.
    EXPECT_TRUE(a.stepsLike(kept));
    EXPECT_TRUE(c.stepsLike(kept));
    EXPECT_TRUE(sameBits(out, std::vector<float>(64, 7.0f)));
}
} // namespace tanhQuadLanesTest
