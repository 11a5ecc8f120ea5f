// Two circuit kernels stepped together, their diode ladders, OTA cascades,
// Compass circuits or state-variable circuits in two lanes, give bit for bit
// what each gives on its own: the lane solve against the scalar solve on each
// lane's matrix, and the pair's outputs and states against process() on each
// kernel over circuits side by side, settings, modes and slopes apart, both
// oversampling rates, loud, hostile and silent input, and a cutoff moving on
// one side (pairs without lanes too); runs of them, the 24 dB state-variable
// circuits with their stages in four lanes and the OTA cascades over
// stretches, the diode ladders over stretches with two voices' four in
// lanes, against the same; the "Voltage LP" ladder pair likewise, a
// sample at a time and in runs; and a character filter pair on each circuit
// through a bypass, sample by sample and in blocks.
#include "engine/filters/CharacterFilter.h"
#include "engine/filters/CircuitLanes.h"
#include "engine/filters/CircuitQuadLanes.h"
#include "engine/filters/DiodeLadderSolve.h"
#include "engine/filters/FilterCircuitKernels.h"
#include "engine/filters/PureAnalogFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace circuitLanesPairTest
{
using namespace tembra;

FilterCircuitKernels circuit(int model, int revision, double rate, float cutoff, float resonance, float p1,
                             float p2, FilterMode mode = FilterMode::lowPass, bool slope24 = false)
{
    // Fields are written directly and take effect through updateCoefficients, so that call comes
    // last. A test that changes a field afterwards, such as cutoffHz or dcoHpf, has to call it
    // again. The kernel is returned by value, and the tests copy it to get a reference with the
    // same settings and state.
    FilterCircuitKernels k;
    k.prepare(rate);
    k.model = model;
    k.duoRevision = revision;
    k.mode = mode;
    k.slope24 = slope24;
    k.circuitP1 = p1;
    k.circuitP2 = p2;
    k.cutoffHz = cutoff;
    k.resonance = resonance;
    k.updateCoefficients();
    return k;
}

// Comparing bit patterns is stricter than comparing values: 0.0 and -0.0 count as different, and
// two NaNs with the same bits count as equal. The assertions below rest on this.
std::uint32_t bits(float v)
{
    return std::bit_cast<std::uint32_t>(v);
}

std::uint64_t bits(double v)
{
    return std::bit_cast<std::uint64_t>(v);
}

// A loud saw with a spike, bad samples and a silent tail, phase-shifted per side.
float input(int i, int n, double rate, double offset)
{
    // The special samples are placed by index and not by phase, so two sides with different
    // offsets meet them at the same moment. With n = 2400 they fall at 800, 802, 803, 805 and 808,
    // and the silence starts at 1800. Indices at or past n also give silence.
    if (i == n / 3)
        return 30.0f;
    if (i == n / 3 + 2)
        return 80.0f; // beyond the input clamp
    if (i == n / 3 + 3)
        return -33.0f;
    if (i == n / 3 + 5)
        return std::numeric_limits<float>::quiet_NaN();
    if (i == n / 3 + 8)
        return -std::numeric_limits<float>::infinity();
    if (i >= 3 * n / 4)
        return 0.0f;
    // A 220 Hz saw between -2.5 and 2.5. An offset of 0.37 starts it at 2.5 * (0.74 - 1) = -0.65,
    // where an offset of 0 starts it at -2.5.
    double phase = offset + 220.0 * static_cast<double>(i) / rate;
    phase -= std::floor(phase);
    return static_cast<float>(2.5 * (2.0 * phase - 1.0));
}

// Four lanes' inputs (each shifted along and in phase), outputs and references.
struct FourLines
{
    // Lane k reads the signal shift * k samples ahead, so the bad samples reach the lanes at
    // different times and one lane can be disturbed while its neighbours run normally. With n =
    // 3000 and shift 37, the first spike comes at samples 1000, 963, 926 and 889 for lanes 0 to 3.
    FourLines(int n, int shift, double rate, double phaseStep)
    {
        for (size_t k = 0; k < 4; ++k)
        {
            // The three buffers have their full length from the start, because the tests write
            // into them through raw pointers at an offset.
            in[k].resize(static_cast<size_t>(n));
            out[k].resize(static_cast<size_t>(n));
            ref[k].resize(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                in[k][static_cast<size_t>(i)] = input(i + shift * static_cast<int>(k), n, rate, phaseStep * static_cast<double>(k));
        }
    }
    std::vector<float> in[4], out[4], ref[4];
};
// A solve test's matrix entries: zeros of both signs, tiny and huge values,
// with `hostile` also NaN, infinities and subnormals, else values of order one.
struct SolveEntryDraw
{
    // The generator is held by value and moves on at each draw, so the order of the calls decides
    // which entry gets which value. A fixed seed makes a run repeatable with the same standard
    // library.
    std::mt19937 random;
    bool hostile;
    double operator()()
    {
        // In hostile mode, picks 0 to 7 are the special values and 8 to 13 the ordinary ones, six
        // in fourteen. Otherwise the range is 0 to 9.
        std::uniform_int_distribution<int> pick(0, hostile ? 13 : 9);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        int k = pick(random);
        // Without hostile values, picks 4 to 9 all become ordinary numbers, so six draws in ten
        // are of order one and the other four are the zeros, the tiny and the huge values.
        if (!hostile && k >= 4)
            k = 8;
        switch (k)
        {
            case 0: return 0.0;
            case 1: return -0.0;
            case 2: return 1.0e-12 * unit(random);
            case 3: return 1.0e6 * unit(random);
            case 4: return std::numeric_limits<double>::quiet_NaN();
            case 5: return std::numeric_limits<double>::infinity();
            case 6: return -std::numeric_limits<double>::infinity();
            // Below about 2.2e-308 a double has no normal form, so this scale gives subnormals
            // whatever the random factor is.
            case 7: return 1.0e-310 * unit(random); // subnormal
            default: return 4.0 * unit(random);
        }
    }
};

// The entries a circuit stage's matrix holds, as (row, column).
constexpr std::pair<int, int> solveMatrixEntries[] = { { 0, 0 }, { 0, 1 }, { 0, 3 }, { 0, 4 }, { 1, 0 },
                                                       { 1, 1 }, { 1, 2 }, { 1, 4 }, { 2, 1 }, { 2, 2 },
                                                       { 2, 3 }, { 2, 4 }, { 3, 2 }, { 3, 3 }, { 3, 4 } };
} // namespace circuitLanesPairTest

using namespace circuitLanesPairTest;

#if TEMBRA_CIRCUIT_LANES
TEST(CircuitLanesPair, LaneSolveEqualsTheScalarSolveOnEachLanesMatrix)
{
    using tembra::circuitLanes::Pair;
    using tembra::circuitLanes::PairMask;
    using Matrix = double[4][5];
    // Finite values only: here the two-lane solve meets zeros, tiny pivots and large ratios, but
    // no NaN or infinity.
    SolveEntryDraw entry { std::mt19937(580u), false };
    // 15 of the 20 places in the 4 by 5 matrix are filled. The other five, (0,2), (1,3), (2,0),
    // (3,0) and (3,1), stay at the zero the matrices start with, so the solvers see the same
    // sparse shape as in use.
    const auto& entries = solveMatrixEntries;
    int solved = 0, handedBack = 0;
    for (int n = 0; n < 20000; ++n)
    {
        Matrix a = {}, b = {};
        for (auto [row, col] : entries)
        {
            a[row][col] = entry();
            b[row][col] = entry();
        }
        Pair m[4][5];
        // Lane 0 carries matrix a and lane 1 matrix b, entry by entry. The comparison below reads
        // the result back the same way, d[i][0] against da and d[i][1] against db.
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 5; ++col)
                m[row][col] = Pair { a[row][col], b[row][col] };
        // Both lanes, then lane 0 alone (lane 1's matrix may then need anything).
        for (const PairMask lanes : { PairMask { -1, -1 }, PairMask { -1, 0 } })
        {
            Pair d[4];
            // The lane solve may decline a pair of matrices by returning false. Its d is then not
            // looked at, and the case is only counted.
            if (!tembra::diodeLadderSolve::solveDiodeLadderLanes(m, lanes, d))
            {
                ++handedBack;
                continue;
            }
            ++solved;
            Matrix sa, sb;
            // The scalar solve works on copies, so a and b are still intact when the second mask
            // is tried.
            std::copy(&a[0][0], &a[0][0] + 20, &sa[0][0]);
            std::copy(&b[0][0], &b[0][0] + 20, &sb[0][0]);
            double da[4], db[4];
            tembra::diodeLadderSolve::solveDiodeLadder(sa, da);
            tembra::diodeLadderSolve::solveDiodeLadder(sb, db);
            for (int i = 0; i < 4; ++i)
            {
                ASSERT_EQ(bits(d[i][0]), bits(da[i])) << n << " d" << i;
                // With lane 1 masked off, its result carries no promise and is left out. Lane 0
                // has to be right under both masks.
                if (lanes[1] != 0)
                {
                    ASSERT_EQ(bits(d[i][1]), bits(db[i])) << n << " d" << i;
                }
            }
        }
    }
    // Both outcomes met.
    EXPECT_GT(solved, 1000);
    // 20000 rounds with two masks make 40000 attempts. Without a minimum for each outcome, the
    // test could pass with the solver declining everything, or without ever meeting a matrix it
    // declines.
    EXPECT_GT(handedBack, 1000);
}

TEST(CircuitLanesPair, FourLaneSolveEqualsTheScalarSolveOnEachLanesMatrix)
{
    // The four-lane code depends on the processor, so its absence is reported as a skip and not as
    // a failure.
    if (!tembra::circuitQuadLanes::available)
        GTEST_SKIP() << "no four-lane kernels on this processor";
    using Matrix = double[4][5];
    // Hostile entries this time, so NaN, infinities and subnormals go through the four-lane solve
    // as well.
    SolveEntryDraw entry { std::mt19937(581u), true };
    const auto& entries = solveMatrixEntries;
    // A lane with -1, all bits set, is wanted, and one with 0 is not. The sets cover four lanes,
    // lane 0 alone, lane 2 alone, and lanes 1 and 3 together, so a wanted lane sits beside
    // unwanted ones in several positions.
    const std::int64_t laneSets[][4] = { { -1, -1, -1, -1 }, { -1, 0, 0, 0 }, { 0, 0, -1, 0 }, { 0, -1, 0, -1 } };
    int solved = 0, handedBack = 0;
    for (int n = 0; n < 20000; ++n)
    {
        double m[4][4][5] = {};
        for (auto& lane : m)
            for (auto [row, col] : entries)
                lane[row][col] = entry();
        for (const auto& lanes : laneSets)
        {
            double d[4][4];
            if (!tembra::circuitQuadLanes::solveDiodeLadderFour(m, lanes, d))
            {
                ++handedBack;
                continue;
            }
            ++solved;
            for (size_t lane = 0; lane < 4; ++lane)
            {
                // An unwanted lane may hold anything, so it is not compared.
                if (lanes[lane] == 0)
                    continue;
                // A fresh copy for each lane and mask keeps m unchanged for the lane sets still to
                // come.
                Matrix one;
                std::copy(&m[lane][0][0], &m[lane][0][0] + 20, &one[0][0]);
                double scalar[4];
                tembra::diodeLadderSolve::solveDiodeLadder(one, scalar);
                // Where two NaNs meet, which one's sign comes out is the
                // compiler's operand order; a NaN never reaches a state.
                for (size_t i = 0; i < 4; ++i)
                {
                    // The comparison is skipped only when both results are NaN. If one is NaN and
                    // the other a number, their bits differ and the assertion fails, as it should.
                    if (!(std::isnan(d[lane][i]) && std::isnan(scalar[i])))
                    {
                        ASSERT_EQ(bits(d[lane][i]), bits(scalar[i])) << n << " lane " << lane << " d" << i;
                    }
                }
            }
        }
    }
    // Here four lane sets make 80000 attempts, and again both outcomes have to be met more than
    // 1000 times.
    EXPECT_GT(solved, 1000);
    EXPECT_GT(handedBack, 1000);
}
#endif

TEST(CircuitLanesPair, CircuitPairEqualsEachKernelOnItsOwn)
{
    struct Side
    {
        float cutoff, resonance, p1, p2;
    };
    // Each row holds the left and the right side: one row with equal settings, then three with the
    // two sides far apart, so a value taken from the wrong lane shows up in the output.
    const Side settings[][2] = {
        { { 300.0f, 0.0f, 0.0f, 0.0f }, { 300.0f, 0.0f, 0.0f, 0.0f } },
        { { 800.0f, 0.6f, 0.45f, 0.2f }, { 2500.0f, 0.9f, 1.0f, 0.7f } },
        { { 60.0f, 1.0f, 1.0f, 1.0f }, { 12000.0f, 0.3f, 0.1f, 0.0f } },
        { { 5000.0f, 0.95f, 0.7f, 0.5f }, { 150.0f, 0.0f, 0.3f, 0.9f } },
    };
    // Circuit, revision, mode and slope of each side: the lane pairs, then
    // pairs that step one by one.
    struct Circuits
    {
        // The mode and slope fields have defaults, so a row with just four numbers means low-pass
        // at 12 dB on both sides.
        int modelL, revisionL, modelR, revisionR;
        FilterMode modeL = FilterMode::lowPass, modeR = FilterMode::lowPass;
        bool slopeL = false, slopeR = false;
    };
    using M = FilterMode;
    const Circuits circuits[] = {
        { 9, 0, 9, 0 },
        { 7, 0, 7, 0 },
        { 8, 0, 8, 0 },
        { 10, 2, 10, 2 },
        { 7, 0, 8, 0 },
        { 8, 0, 10, 2 },
        { 10, 0, 10, 0 },
        { 10, 1, 10, 1 },
        { 11, 0, 11, 0 },
        { 4, 0, 4, 0 },
        { 4, 0, 4, 0, M::notch, M::bandPass, true, true },
        { 4, 0, 4, 0, M::highPass, M::lowPass },
        { 11, 0, 11, 0, M::highPass, M::notch, true, true },
        { 11, 0, 11, 0, M::bandPass, M::peak },
        { 9, 0, 7, 0 },
        { 10, 1, 10, 2 },
        { 10, 0, 10, 1 },
        { 4, 0, 11, 0 },
        { 11, 0, 11, 0, M::lowPass, M::lowPass, false, true },
    };
    for (const Circuits& pair : circuits)
        for (double rate : { 48000.0, 96000.0 })
            for (const auto& sides : settings)
            {
                SCOPED_TRACE(testing::Message() << "circuits " << pair.modelL << "." << pair.revisionL << "/"
                                                << pair.modelR << "." << pair.revisionR << ", modes "
                                                << static_cast<int>(pair.modeL) << "/" << static_cast<int>(pair.modeR)
                                                << ", slopes " << pair.slopeL << "/" << pair.slopeR << ", rate "
                                                << rate << ", cutoffs " << sides[0].cutoff << "/" << sides[1].cutoff);
                auto make = [rate](int model, int revision, const Side& s, FilterMode mode, bool slope24) {
                    return circuit(model, revision, rate, s.cutoff, s.resonance, s.p1, s.p2, mode, slope24);
                };
                FilterCircuitKernels pairL = make(pair.modelL, pair.revisionL, sides[0], pair.modeL, pair.slopeL);
                FilterCircuitKernels pairR = make(pair.modelR, pair.revisionR, sides[1], pair.modeR, pair.slopeR);
                // Copied after the coefficients are made, so each reference starts from the same
                // settings and the same state as its kernel in the pair.
                FilterCircuitKernels refL = pairL, refR = pairR;
                const int n = static_cast<int>(rate / 20.0);
                for (int i = 0; i < n + 200; ++i)
                {
                    // Pair and reference are retuned at the same sample, before either processes
                    // it. With n = 2400, sample 1216 sets 40 + 21000 * 1216 / 2400 = 10680 Hz.
                    if (i % 64 == 0 && i < n)
                    {
                        // The right cutoff sweeps; the left one stays.
                        const float cutoff = 40.0f + 21000.0f * static_cast<float>(i) / static_cast<float>(n);
                        pairR.cutoffHz = refR.cutoffHz = cutoff;
                        pairR.updateCoefficients();
                        refR.updateCoefficients();
                    }
                    // After the run: the states left behind, on a common input.
                    const float xL = i < n ? input(i, n, rate, 0.0) : 0.1f;
                    // Both sides read the same index with a different phase, so spike, NaN and
                    // infinity hit both lanes at once. In the last 200 samples both get a constant
                    // 0.1, and a state that had drifted apart would show there.
                    const float xR = i < n ? input(i, n, rate, 0.37) : 0.1f;
                    float yL = 0.0f, yR = 0.0f;
                    FilterCircuitKernels::processPair(pairL, pairR, xL, xR, yL, yR);
                    // The references run one at a time through process(), which is the definition
                    // of the right answer for the pair. Each sees every sample once, so its state
                    // keeps step with the pair's.
                    ASSERT_EQ(bits(yL), bits(refL.process(xL))) << i;
                    ASSERT_EQ(bits(yR), bits(refR.process(xR))) << i;
                }
            }
}

TEST(CircuitLanesPair, CircuitRunEqualsEachKernelOnItsOwn)
{
    // Runs of odd lengths (a stretch and its remainder, one sample), the
    // cutoffs moving between runs: 24 dB state-variable circuits step their
    // stages in four lanes where the processor allows it, OTA cascades
    // ("Palisade", "Contour", "Compass" Focused 24, side by side in any mix)
    // over stretches, the others sample by sample.
    struct Circuits
    {
        // One slope serves both sides here, while mode, revision and the two circuit parameters
        // can differ.
        int model;
        FilterMode modeL, modeR;
        bool slope24;
        float p1L, p2L, p1R, p2R;
        int modelR = 0; // 0: the left one's
        int revisionL = 0, revisionR = 0;
        // Goes to dcoHpf on both sides. The rows with model 7 try 0 and 2 beside the default 1.
        int inputStage = 1;
    };
    using M = FilterMode;
    const Circuits circuits[] = {
        { 4, M::lowPass, M::lowPass, true, 0.0f, 0.0f, 0.0f, 0.0f },
        { 4, M::notch, M::highPass, true, 0.0f, 0.0f, 0.0f, 0.0f },
        { 11, M::lowPass, M::lowPass, true, 0.45f, 0.2f, 1.0f, 0.7f },
        { 11, M::bandPass, M::notch, true, 0.0f, 0.6f, 0.3f, 0.0f },
        { 11, M::highPass, M::peak, true, 0.0f, 0.0f, 0.0f, 0.0f },
        { 11, M::lowPass, M::lowPass, false, 0.45f, 0.2f, 1.0f, 0.7f },
        { 11, M::notch, M::bandPass, false, 0.0f, 0.6f, 0.3f, 0.0f },
        { 4, M::lowPass, M::highPass, false, 0.0f, 0.0f, 0.0f, 0.0f },
        { 4, M::bandPass, M::notch, false, 0.0f, 0.0f, 0.0f, 0.0f },
        { 7, M::lowPass, M::lowPass, false, 0.5f, 0.5f, 0.2f, 0.9f },
        { 7, M::lowPass, M::lowPass, false, 1.0f, 0.0f, 0.3f, 1.0f, 0, 0, 0, 0 },
        { 7, M::lowPass, M::lowPass, false, 0.6f, 0.3f, 0.0f, 0.5f, 0, 0, 0, 2 },
        { 8, M::lowPass, M::lowPass, false, 0.9f, 1.0f, 0.1f, 0.4f },
        { 10, M::lowPass, M::lowPass, false, 0.3f, 0.8f, 0.7f, 0.0f, 0, 2, 2 },
        { 7, M::lowPass, M::lowPass, false, 0.5f, 0.5f, 0.0f, 1.0f, 8 },
        { 8, M::lowPass, M::lowPass, false, 0.0f, 0.6f, 0.9f, 0.2f, 10, 0, 2 },
        { 10, M::lowPass, M::lowPass, false, 0.3f, 0.8f, 0.7f, 0.0f, 0, 2, 1 },
        { 9, M::lowPass, M::lowPass, false, 0.0f, 0.0f, 0.0f, 0.0f },
        { 9, M::lowPass, M::lowPass, false, 1.0f, 1.0f, 0.35f, 0.6f },
        { 9, M::lowPass, M::lowPass, false, 0.5f, 0.2f, 0.9f, 0.0f, 7 },
    };
    // One pass adds up to 468 samples. Over 4000 samples the list is used eight times, reaching
    // 3744, then 1, 64, 65 and 7 lead to 3881, and the next run of 200 is cut to the 119 that are
    // left.
    const int runs[] = { 1, 64, 65, 7, 200, 3, 128 };
    for (const Circuits& c : circuits)
        for (double rate : { 48000.0, 96000.0 })
        {
            SCOPED_TRACE(testing::Message() << "circuit " << c.model << ", modes " << static_cast<int>(c.modeL) << "/"
                                            << static_cast<int>(c.modeR) << ", slope24 " << c.slope24 << ", rate "
                                            << rate);
            FilterCircuitKernels runL =
                circuit(c.model, c.revisionL, rate, 900.0f, 0.7f, c.p1L, c.p2L, c.modeL, c.slope24);
            FilterCircuitKernels runR = circuit(c.modelR != 0 ? c.modelR : c.model, c.revisionR, rate, 3000.0f,
                                                0.95f, c.p1R, c.p2R, c.modeR, c.slope24);
            // circuit() has already worked out coefficients with the default input stage, so they
            // are made again on both sides, and before the references are copied.
            runL.dcoHpf = runR.dcoHpf = c.inputStage;
            runL.updateCoefficients();
            runR.updateCoefficients();
            FilterCircuitKernels refL = runL, refR = runR;
            const int n = 4000;
            std::vector<float> inL(static_cast<size_t>(n)), inR(inL.size()), outL(inL.size()), outR(inL.size());
            for (int i = 0; i < n; ++i)
            {
                inL[static_cast<size_t>(i)] = input(i, n, rate, 0.0);
                inR[static_cast<size_t>(i)] = input(i, n, rate, 0.37);
            }
            int at = 0;
            for (size_t r = 0; at < n; ++r)
            {
                const int m = std::min(runs[r % std::size(runs)], n - at);
                // The left cutoff moves once per run and the right one stays at 3000 Hz. The run
                // that starts at sample 468 gets 40 + 15000 * 468 / 4000 = 1795 Hz.
                const float cutoff = 40.0f + 15000.0f * static_cast<float>(at) / static_cast<float>(n);
                runL.cutoffHz = refL.cutoffHz = cutoff;
                runL.updateCoefficients();
                refL.updateCoefficients();
                const auto from = static_cast<size_t>(at);
                // The whole run is processed in one call and then checked a sample at a time. The
                // references must finish this stretch before the next retune, or they would take
                // the new cutoff too early.
                FilterCircuitKernels::processPairRun(runL, runR, inL.data() + from, inR.data() + from,
                                                     outL.data() + from, outR.data() + from, m);
                for (int j = at; j < at + m; ++j)
                {
                    const auto k = static_cast<size_t>(j);
                    ASSERT_EQ(bits(outL[k]), bits(refL.process(inL[k]))) << j;
                    ASSERT_EQ(bits(outR[k]), bits(refR.process(inR[k]))) << j;
                }
                at += m;
            }
        }
}

TEST(CircuitLanesPair, TwoVoicesRunsEqualEachVoicesRunAlone)
{
    // Two voices' 24 dB state-variable pairs side by side against each
    // voice's processPairRun (and diode ladders, and OTA cascades of two
    // models): models, modes, drives, cutoffs and resonances apart, odd runs,
    // both rates, hostile input, a cutoff moving on one voice; voices the
    // pairing refuses (rates, slopes or circuits apart) run one after the
    // other.
    struct Voice
    {
        // One voice is a left and a right kernel. They share model, slope and resonance, the right
        // cutoff is 1.7 times the left, and the second circuit parameter is 0.3 for both.
        int model;
        FilterMode modeL, modeR;
        bool slope24;
        float p1L, p1R, cutoff, resonance;
        double rate = 0.0; // 0: the case's
    };
    struct Case
    {
        Voice a, b;
        // Whether the two voices are expected to pair when voice b keeps the rate written in its
        // row. The rate loop can overrule a false, as the check below allows for.
        bool pairs;
    };
    using M = FilterMode;
    const Case cases[] = {
        { { 11, M::lowPass, M::lowPass, true, 0.45f, 1.0f, 900.0f, 0.7f },
          { 11, M::lowPass, M::lowPass, true, 0.45f, 1.0f, 900.0f, 0.7f }, true },
        { { 11, M::lowPass, M::bandPass, true, 0.0f, 0.3f, 400.0f, 1.0f },
          { 4, M::notch, M::highPass, true, 0.0f, 0.0f, 12000.0f, 0.2f }, true },
        { { 4, M::highPass, M::lowPass, true, 0.0f, 0.0f, 60.0f, 0.0f },
          { 11, M::bandPass, M::notch, true, 0.9f, 0.1f, 5000.0f, 0.95f }, true },
        { { 11, M::lowPass, M::lowPass, true, 0.5f, 0.5f, 900.0f, 0.7f },
          { 11, M::lowPass, M::lowPass, true, 0.5f, 0.5f, 900.0f, 0.7f, 96000.0 }, false },
        { { 11, M::lowPass, M::lowPass, true, 0.5f, 0.5f, 900.0f, 0.7f },
          { 11, M::lowPass, M::lowPass, false, 0.5f, 0.5f, 900.0f, 0.7f }, false },
        { { 4, M::lowPass, M::lowPass, true, 0.0f, 0.0f, 900.0f, 0.7f },
          { 7, M::lowPass, M::lowPass, false, 0.5f, 0.2f, 1500.0f, 0.6f }, false },
        { { 9, M::lowPass, M::lowPass, false, 0.3f, 0.8f, 700.0f, 0.9f },
          { 9, M::lowPass, M::lowPass, false, 1.0f, 0.0f, 3000.0f, 0.4f }, true },
        { { 9, M::lowPass, M::lowPass, false, 0.6f, 0.6f, 60.0f, 1.0f },
          { 9, M::lowPass, M::lowPass, false, 0.0f, 0.45f, 12000.0f, 0.0f }, true },
        { { 9, M::lowPass, M::lowPass, false, 0.3f, 0.8f, 700.0f, 0.9f },
          { 9, M::lowPass, M::lowPass, false, 0.3f, 0.8f, 700.0f, 0.9f, 96000.0 }, false },
        { { 9, M::lowPass, M::lowPass, false, 0.3f, 0.8f, 700.0f, 0.9f },
          { 11, M::lowPass, M::lowPass, true, 0.5f, 0.5f, 900.0f, 0.7f }, false },
        { { 7, M::lowPass, M::lowPass, false, 0.4f, 0.9f, 800.0f, 0.85f },
          { 8, M::lowPass, M::lowPass, false, 0.2f, 0.7f, 2500.0f, 0.6f }, true },
        { { 8, M::lowPass, M::lowPass, false, 0.6f, 0.6f, 60.0f, 1.0f },
          { 8, M::lowPass, M::lowPass, false, 0.0f, 0.45f, 12000.0f, 0.0f }, true },
        { { 7, M::lowPass, M::lowPass, false, 0.4f, 0.9f, 800.0f, 0.85f },
          { 7, M::lowPass, M::lowPass, false, 0.4f, 0.9f, 800.0f, 0.85f, 96000.0 }, false },
        { { 7, M::lowPass, M::lowPass, false, 0.4f, 0.9f, 800.0f, 0.85f },
          { 9, M::lowPass, M::lowPass, false, 0.3f, 0.8f, 700.0f, 0.9f }, false },
    };
    // One pass is 364 samples, so 3000 samples take eight passes and then runs of 8, 1, 64 and a
    // last one cut from 65 to 15.
    const int runs[] = { 8, 1, 64, 65, 7, 200, 3, 16 };
    for (const Case& c : cases)
        for (double rate : { 48000.0, 96000.0 })
        {
            SCOPED_TRACE(testing::Message() << "models " << c.a.model << "/" << c.b.model << ", slopes " << c.a.slope24
                                            << "/" << c.b.slope24 << ", rate " << rate);
            // A voice without a rate of its own takes the loop's, so a row that names 96000 has
            // voices at different rates in one round of the loop and at the same rate in the
            // other.
            auto make = [rate](const Voice& v, bool right) {
                return circuit(v.model, 0, v.rate != 0.0 ? v.rate : rate, right ? 1.7f * v.cutoff : v.cutoff,
                               v.resonance, right ? v.p1R : v.p1L, 0.3f, right ? v.modeR : v.modeL, v.slope24);
            };
            // Kernels 0 and 1 are voice a, left and right, and 2 and 3 are voice b. The input,
            // output and reference lines use the same numbering.
            FilterCircuitKernels kernels[4] = { make(c.a, false), make(c.a, true), make(c.b, false), make(c.b, true) };
            FilterCircuitKernels refs[4] = { kernels[0], kernels[1], kernels[2], kernels[3] };
            // A row refused for its rate alone, with voice b fixed at 96000, is expected to pair
            // once the loop reaches 96000 too. For rows without a rate of their own, the second
            // test is false and the flag decides. Without four-lane support the answer has to be
            // no for every row.
            EXPECT_EQ(FilterCircuitKernels::pipelinesPairTwo(kernels[0], kernels[1], kernels[2], kernels[3]),
                      (c.pairs || c.b.rate == rate) && circuitQuadLanes::available);
            const int n = 3000;
            FourLines lines(n, 37, rate, 0.19);
            auto& in = lines.in;
            auto& out = lines.out;
            auto& ref = lines.ref;
            int at = 0;
            for (size_t r = 0; at < n; ++r)
            {
                const int m = std::min(runs[r % std::size(runs)], n - at);
                // Only voice b's left kernel moves, which leaves three settled lanes beside a
                // changing one.
                const float cutoff = 40.0f + 15000.0f * static_cast<float>(at) / static_cast<float>(n);
                kernels[2].cutoffHz = refs[2].cutoffHz = cutoff;
                kernels[2].updateCoefficients();
                refs[2].updateCoefficients();
                const auto f = static_cast<size_t>(at);
                // This call is made whether or not the voices pair, so the refused rows check its
                // fallback against the same references.
                FilterCircuitKernels::processPairRunTwo(kernels[0], kernels[1], in[0].data() + f, in[1].data() + f,
                                                        out[0].data() + f, out[1].data() + f, kernels[2], kernels[3],
                                                        in[2].data() + f, in[3].data() + f, out[2].data() + f,
                                                        out[3].data() + f, m);
                // The reference is each voice's own processPairRun, which the run test above holds
                // against single samples for circuits of these kinds.
                FilterCircuitKernels::processPairRun(refs[0], refs[1], in[0].data() + f, in[1].data() + f,
                                                     ref[0].data() + f, ref[1].data() + f, m);
                FilterCircuitKernels::processPairRun(refs[2], refs[3], in[2].data() + f, in[3].data() + f,
                                                     ref[2].data() + f, ref[3].data() + f, m);
                at += m;
            }
            // Checked after the whole signal, kernel by kernel, so a failure names the earliest
            // wrong sample of the lowest-numbered kernel that differs.
            for (size_t k = 0; k < 4; ++k)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(bits(out[k][static_cast<size_t>(i)]), bits(ref[k][static_cast<size_t>(i)]))
                        << "kernel " << k << ", sample " << i;
            // The states go on alike.
            for (size_t k = 0; k < 4; ++k)
                ASSERT_EQ(bits(kernels[k].process(0.5f)), bits(refs[k].process(0.5f))) << k;
        }
}

namespace circuitLanesPairTest
{
// A run's segments for one pair: segment k starts at ends[k - 1] and takes
// the cutoff and resonance of entry k (the left side's cutoff; the right
// one's 1.7 times it).
struct Segments
{
    // Ends never decrease, and the last one is the length of the run. Two equal neighbours make a
    // segment without samples. The retune contexts and the calls point into these vectors, so a
    // Segments object has to outlive the call that uses it.
    std::vector<int> ends;
    std::vector<float> cutoffs, resonances;
};

// Segments every `step` samples from `offset` (plus the layout's extras) over n.
Segments segmentsEvery(int n, int step, int offset, bool extras, int seed)
{
    // With n = 10, step 4, offset 1 and no extras the ends are 1, 5, 9, 10, which gives the
    // segments 0-1, 1-5, 5-9 and 9-10. With extras they are 0, 1, 1, 1, 5, 9, 10, 10, so the
    // first, the third, the fourth and the last segment are empty.
    Segments s;
    std::vector<int> starts;
    if (extras)
        starts = { 0, 1, 1 }; // a segment of no samples at the start, one of a single sample
    // A start at 0 is left out, because the first segment begins there anyway. When the step is
    // longer than the run and the offset is 0, the whole run is one segment.
    for (int at = offset; at < n; at += step)
        if (at > 0)
            starts.push_back(at);
    if (extras)
        starts.push_back(n); // the next run's tuning, made at this run's end
    std::sort(starts.begin(), starts.end());
    for (int start : starts)
        s.ends.push_back(start);
    // Each start is also the end of the segment before it, so the starts become the ends and n
    // closes the last segment.
    s.ends.push_back(n);
    std::minstd_rand random(static_cast<unsigned>(seed));
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (std::size_t k = 0; k < s.ends.size(); ++k)
    {
        // Spread evenly over nine octaves, from 30 Hz up to 15360 Hz, with a draw of 0.5 giving
        // about 679 Hz. The right side's 1.7 times this can reach about 26 kHz, above half of the
        // 48 kHz rate, so very high tunings are covered as well.
        s.cutoffs.push_back(30.0f * std::exp2(9.0f * unit(random)));
        // Segments 3, 10, 17 and so on get full resonance, so the extreme is met in any run that
        // has enough segments.
        s.resonances.push_back(k % 7 == 3 ? 1.0f : unit(random));
    }
    return s;
}

struct KernelRetune
{
    // Borrowed pointers: the kernels and the segments belong to the test and must stay alive while
    // a call can still reach this context.
    FilterCircuitKernels* left;
    FilterCircuitKernels* right;
    const Segments* segments;
    // A static function with an untyped context, so it can be handed over as a plain function
    // pointer. The context has to be a KernelRetune, as the cast assumes, and k has to be a valid
    // segment number.
    static void apply(void* context, int k) noexcept
    {
        const KernelRetune& r = *static_cast<const KernelRetune*>(context);
        const auto i = static_cast<std::size_t>(k);
        r.left->cutoffHz = r.segments->cutoffs[i];
        r.right->cutoffHz = 1.7f * r.segments->cutoffs[i];
        // Both sides get their new values before either works out its coefficients, and entry k is
        // read without being changed, so calling this twice with the same k gives the same tuning.
        r.left->resonance = r.right->resonance = r.segments->resonances[i];
        r.left->updateCoefficients();
        r.right->updateCoefficients();
    }
};
} // namespace circuitLanesPairTest

TEST(CircuitLanesPair, TwoVoicesRetunedRunsEqualEachVoicesRunsBetweenItsRetunes)
{
    // Two voices' pairs over whole runs, each retuned at its own segments'
    // starts (control steps at different offsets, segments of no samples and
    // of one, a retune at the run's end), against each voice's processPairRun
    // segment by segment with its retunes between: 24 dB state-variable pairs
    // on one pipeline, diode ladders and OTA cascades in lanes, and pairs the
    // pairing refuses (rates, slopes or circuits apart).
    struct Voice
    {
        // No cutoff or resonance here: both voices start at 1000 and 1700 Hz with resonance 0.5
        // and then take theirs from the segments.
        int model;
        FilterMode modeL, modeR;
        bool slope24;
        float p1L, p1R;
        double rate = 0.0; // 0: the case's
    };
    struct Layout
    {
        // The arguments for segmentsEvery, one set for each voice, so that the two voices' retunes
        // fall on different samples.
        int step, offset;
        bool extras;
    };
    struct Case
    {
        Voice a, b;
        Layout la, lb;
    };
    using M = FilterMode;
    const Voice prism { 11, M::lowPass, M::lowPass, true, 0.45f, 1.0f };
    const Voice mixed { 4, M::notch, M::highPass, true, 0.0f, 0.0f };
    const Voice band { 11, M::bandPass, M::lowPass, true, 0.9f, 0.1f };
    const Voice cinder { 9, M::lowPass, M::lowPass, false, 0.3f, 0.7f };
    const Voice cinderBright { 9, M::lowPass, M::lowPass, false, 1.0f, 0.0f };
    const Voice palisade { 7, M::lowPass, M::lowPass, false, 0.4f, 0.9f };
    const Voice contour { 8, M::lowPass, M::lowPass, false, 0.65f, 0.2f };
    // A step of 1000 with offset 0 is longer than any run below, so that voice gets no retune at
    // all and keeps its first tuning beside one that is retuned every few samples.
    const Case cases[] = {
        { prism, prism, { 8, 0, false }, { 8, 3, false } },
        { prism, mixed, { 8, 5, true }, { 16, 0, false } },
        { mixed, band, { 5, 2, true }, { 8, 7, true } },
        { band, prism, { 1000, 0, false }, { 3, 1, false } },
        { prism, { 11, M::lowPass, M::lowPass, true, 0.5f, 0.5f, 96000.0 }, { 8, 0, false }, { 8, 4, true } },
        { prism, { 11, M::lowPass, M::lowPass, false, 0.5f, 0.5f }, { 8, 2, true }, { 8, 6, false } },
        { cinder, cinderBright, { 8, 0, false }, { 8, 3, true } },
        { cinderBright, cinder, { 5, 2, true }, { 1000, 0, false } },
        { cinder, { 9, M::lowPass, M::lowPass, false, 0.5f, 0.5f, 96000.0 }, { 8, 1, true }, { 8, 4, false } },
        { cinder, prism, { 8, 5, true }, { 16, 0, false } },
        { palisade, contour, { 8, 0, false }, { 8, 3, true } },
        { contour, palisade, { 5, 2, true }, { 1000, 0, false } },
        { palisade, { 7, M::lowPass, M::lowPass, false, 0.5f, 0.5f, 96000.0 }, { 8, 1, true }, { 8, 4, false } },
        { contour, cinder, { 8, 5, true }, { 16, 0, false } },
    };
    // The lengths add up to 659 samples. Runs of 1, 2 and 7 are shorter than most steps, so with
    // extras nearly all of their segments are empty.
    const int runs[] = { 200, 256, 7, 1, 64, 2, 129 };
    for (const Case& c : cases)
        for (double rate : { 48000.0, 96000.0 })
        {
            SCOPED_TRACE(testing::Message() << "models " << c.a.model << "/" << c.b.model << ", steps " << c.la.step
                                            << "+" << c.la.offset << "/" << c.lb.step << "+" << c.lb.offset
                                            << ", rate " << rate);
            auto make = [rate](const Voice& v, bool right) {
                return circuit(v.model, 0, v.rate != 0.0 ? v.rate : rate, right ? 1700.0f : 1000.0f, 0.5f,
                               right ? v.p1R : v.p1L, 0.3f, right ? v.modeR : v.modeL, v.slope24);
            };
            FilterCircuitKernels kernels[4] = { make(c.a, false), make(c.a, true), make(c.b, false), make(c.b, true) };
            FilterCircuitKernels refs[4] = { kernels[0], kernels[1], kernels[2], kernels[3] };
            int n = 0;
            for (int m : runs)
                n += m;
            // With n = 659 and shift 29, the first spike falls at samples 219, 190, 161 and 132
            // for lanes 0 to 3.
            FourLines lines(n, 29, rate, 0.17);
            auto& in = lines.in;
            auto& out = lines.out;
            auto& ref = lines.ref;
            int at = 0, seed = 1;
            for (int m : runs)
            {
                const auto f = static_cast<size_t>(at);
                // The seed goes up for each voice and each run, so the two voices do not share
                // tunings and no run repeats an earlier one.
                const Segments sa = segmentsEvery(m, c.la.step, c.la.offset, c.la.extras, seed++);
                const Segments sb = segmentsEvery(m, c.lb.step, c.lb.offset, c.lb.extras, seed++);
                KernelRetune ra { &kernels[0], &kernels[1], &sa }, rb { &kernels[2], &kernels[3], &sb };
                // Each voice passes its number of segments, their ends, the callback and its
                // context. The ends count from the start of this run, as do the data pointers,
                // which are moved on by f.
                FilterCircuitKernels::processPairRunTwoRetuned(
                    kernels[0], kernels[1], in[0].data() + f, in[1].data() + f, out[0].data() + f, out[1].data() + f,
                    { static_cast<int>(sa.ends.size()), sa.ends.data(), &KernelRetune::apply, &ra }, kernels[2],
                    kernels[3], in[2].data() + f, in[3].data() + f, out[2].data() + f, out[3].data() + f,
                    { static_cast<int>(sb.ends.size()), sb.ends.data(), &KernelRetune::apply, &rb }, m);
                // Each voice alone, segment by segment.
                for (size_t v = 0; v < 2; ++v)
                {
                    const Segments& s = v == 0 ? sa : sb;
                    // The same callback drives the reference kernels, so both ways use identical
                    // tunings and differ only in how the work is divided.
                    KernelRetune r { &refs[2 * v], &refs[2 * v + 1], &s };
                    for (size_t k = 0, start = 0; k < s.ends.size(); ++k)
                    {
                        // No retune before segment 0: it goes on with the tuning the last run
                        // left, and entry 0 of the cutoffs stays unused here. That is why a retune
                        // at a run's end matters, since it sets what the next run starts with.
                        if (k > 0)
                            KernelRetune::apply(&r, static_cast<int>(k));
                        const auto end = static_cast<size_t>(s.ends[k]);
                        // An empty segment still had its retune above but has no samples to
                        // process, so when several retunes fall on one sample the last of them
                        // holds.
                        if (end > start)
                            FilterCircuitKernels::processPairRun(
                                refs[2 * v], refs[2 * v + 1], in[2 * v].data() + f + start,
                                in[2 * v + 1].data() + f + start, ref[2 * v].data() + f + start,
                                ref[2 * v + 1].data() + f + start, static_cast<int>(end - start));
                        start = std::max(start, end);
                    }
                }
                at += m;
            }
            for (size_t k = 0; k < 4; ++k)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(bits(out[k][static_cast<size_t>(i)]), bits(ref[k][static_cast<size_t>(i)]))
                        << "kernel " << k << ", sample " << i;
            // The states and the last tunings go on alike.
            for (size_t k = 0; k < 4; ++k)
                for (int i = 0; i < 3; ++i)
                    ASSERT_EQ(bits(kernels[k].process(0.5f)), bits(refs[k].process(0.5f))) << k;
        }
}

TEST(CircuitLanesPair, TwoVoicesRetunedCharacterFilterBlocksEqualEachVoicesSegments)
{
    // Two voices' character filter pairs over whole runs, each segment with
    // its own drive, mix and cutoff (the control steps of the two voices at
    // different offsets), through a bypass fading in, a mode switch's declick
    // and a model change on one voice (the runs then go segment by segment),
    // against each voice's processPairBlockMixed segment by segment; 24 dB
    // "Prism" and "State Variable" voices, "Cinder" voices, and "Palisade"
    // beside "Contour".
    for (const auto models : { std::array { FilterModel::prism, FilterModel::stateVariable },
                               std::array { FilterModel::cinder, FilterModel::cinder },
                               std::array { FilterModel::palisade, FilterModel::contour } })
    {
    SCOPED_TRACE(static_cast<int>(models[0]));
    // Filters 0 to 3 run paired and 4 to 7 are their references. Within each four, the first two
    // are voice a, left and right, and the last two voice b.
    std::unique_ptr<CharacterFilter> filters[8];
    for (size_t k = 0; k < 8; ++k)
    {
        auto& f = filters[k];
        f = std::make_unique<CharacterFilter>();
        f->prepare(48000.0, 48000.0);
        // Bit 1 of k picks the voice, so 0, 1, 4 and 5 get the first model and 2, 3, 6 and 7 the
        // second.
        f->setModel(models[(k & 2) == 0 ? 0 : 1]);
        f->setMode(FilterMode::lowPass);
        f->setSlope24(true);
        // k & 3 gives a filter and its reference the same settings while the four paired ones
        // differ: parameters 0.4 to 0.7, cutoffs 700 to 1900 Hz and resonances 0.3 to 0.9.
        f->setCircuitParameters({ 0.4f + 0.1f * static_cast<float>(k & 3), 0.5f, 0, 1 });
        f->setCutoffAndResonance(700.0f + 400.0f * static_cast<float>(k & 3), 0.3f + 0.2f * static_cast<float>(k & 3));
    }
    EXPECT_EQ(CharacterFilter::pairsCircuitsTwo(*filters[0], *filters[1], *filters[2], *filters[3]),
              circuitQuadLanes::available);
    struct Retune
    {
        CharacterFilter* left;
        CharacterFilter* right;
        const Segments* segments;
        static void apply(void* context, int k) noexcept
        {
            const Retune& r = *static_cast<const Retune*>(context);
            const auto i = static_cast<std::size_t>(k);
            r.left->setCutoffAndResonance(r.segments->cutoffs[i], r.segments->resonances[i]);
            // The left filter is retuned first and then handed to the right one as its twin. The
            // twin test further down checks that this gives the same result as retuning the right
            // one without it.
            r.right->setCutoffAndResonance(1.7f * r.segments->cutoffs[i], r.segments->resonances[i], r.left);
        }
    };
    // One pass is 783 samples. The total is 20 passes, so there are 160 runs, none of them cut
    // short, and the changes at runs 20 to 100 are all reached.
    const int runs[] = { 96, 256, 5, 64, 200, 1, 128, 33 };
    int n = 0;
    for (int m : runs)
        n += 20 * m;
    FourLines lines(n, 13, 48000.0, 0.21);
    auto& in = lines.in;
    auto& out = lines.out;
    auto& ref = lines.ref;
    int at = 0, seed = 7;
    for (size_t r = 0; at < n; ++r)
    {
        // Each change goes to a paired filter and to its reference before the same run, or the two
        // would no longer describe the same voice.
        auto both = [&](size_t k, auto&& change) {
            change(*filters[k]);
            change(*filters[k + 4]);
        };
        // Filter 3 is voice b's right side. It goes into bypass at sample 1987 and comes back as a
        // high-pass at 4536, while the other three lanes keep filtering.
        if (r == 20)
            both(3, [](CharacterFilter& f) { f.setMode(FilterMode::bypass); });
        if (r == 45)
            both(3, [](CharacterFilter& f) { f.setMode(FilterMode::highPass); });
        // Filter 0, voice a's left side, has another model set from sample 8965 to 9817, then
        // returns to the first.
        if (r == 90)
            both(0, [](CharacterFilter& f) { f.setModel(FilterModel::palisade); });
        if (r == 100)
            both(0, [&models](CharacterFilter& f) { f.setModel(models[0]); });
        const int m = std::min(runs[r % std::size(runs)], n - at);
        const auto f = static_cast<size_t>(at);
        // The offsets move with r at different speeds: in run 3 voice a starts its steps at 3 and
        // voice b at 15 % 8 = 7. The extras also come at different runs for the two voices, and
        // both have them in runs such as 9.
        const Segments sa = segmentsEvery(m, 8, static_cast<int>(r % 8), r % 3 == 0, seed++);
        const Segments sb = segmentsEvery(m, 8, static_cast<int>((r * 5) % 8), r % 4 == 1, seed++);
        std::vector<float> drives[2], mixes[2];
        for (size_t v = 0; v < 2; ++v)
            for (size_t k = 0; k < (v == 0 ? sa : sb).ends.size(); ++k)
            {
                // One drive and one mix for each segment, empty ones included, so the arrays match
                // the ends in length. Drives go from 0.5 to 4.0, with NaN at segments 4, 9, 14 and
                // so on to show that a bad control value is handled alike on both paths.
                drives[v].push_back(k % 5 == 4 ? std::numeric_limits<float>::quiet_NaN()
                                               : 0.5f + 0.7f * static_cast<float>(k % 6));
                // Mixes step through 0.4, 0.6, 0.8 and 1.0, and voice b is one step ahead of voice
                // a.
                mixes[v].push_back(0.4f + 0.2f * static_cast<float>((k + v) % 4));
            }
        Retune ra { filters[0].get(), filters[1].get(), &sa }, rb { filters[2].get(), filters[3].get(), &sb };
        // The voices use different drive styles, tanh and softClip, so a style taken from the
        // wrong voice would change the output.
        CharacterFilter::processPairBlockMixedTwoRetuned(
            { filters[0].get(), filters[1].get(), in[0].data() + f, in[1].data() + f, out[0].data() + f,
              out[1].data() + f, DriveStyle::tanh, drives[0].data(), mixes[0].data(),
              { static_cast<int>(sa.ends.size()), sa.ends.data(), &Retune::apply, &ra } },
            { filters[2].get(), filters[3].get(), in[2].data() + f, in[3].data() + f, out[2].data() + f,
              out[3].data() + f, DriveStyle::softClip, drives[1].data(), mixes[1].data(),
              { static_cast<int>(sb.ends.size()), sb.ends.data(), &Retune::apply, &rb } },
            m);
        for (size_t v = 0; v < 2; ++v)
        {
            const Segments& s = v == 0 ? sa : sb;
            CharacterFilter& left = *filters[4 + 2 * v];
            CharacterFilter& right = *filters[5 + 2 * v];
            Retune alone { &left, &right, &s };
            for (size_t k = 0, start = 0; k < s.ends.size(); ++k)
            {
                // Unlike the tuning, drive and mix are taken from entry 0 for the first segment as
                // well, since they are arguments of the call and not settings kept in the filter.
                if (k > 0)
                    Retune::apply(&alone, static_cast<int>(k));
                const auto end = static_cast<size_t>(s.ends[k]);
                if (end > start)
                    CharacterFilter::processPairBlockMixed(
                        left, right, in[2 * v].data() + f + start, in[2 * v + 1].data() + f + start,
                        ref[2 * v].data() + f + start, ref[2 * v + 1].data() + f + start,
                        static_cast<int>(end - start), drives[v][k], v == 0 ? DriveStyle::tanh : DriveStyle::softClip,
                        mixes[v][k]);
                start = std::max(start, end);
            }
        }
        at += m;
    }
    for (size_t k = 0; k < 4; ++k)
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(bits(out[k][static_cast<size_t>(i)]), bits(ref[k][static_cast<size_t>(i)]))
                << "filter " << k << ", sample " << i;
    }
}

TEST(CircuitLanesPair, TwoVoicesCharacterFilterBlocksEqualEachVoicesBlocks)
{
    // Two voices' "State Variable"/"Prism" 24 dB pairs (and "Cinder", and
    // "Contour" beside "Palisade") in blocks through a
    // bypass fading in and out, a mode switch's declick and a model change
    // on one voice (which then runs alone), against each voice's blocks.
    struct Case
    {
        FilterModel a, b;
        // One drive and one mix for the whole signal here. A NaN drive stands in one of the rows,
        // on voice b.
        float driveA, driveB, mixA, mixB;
    };
    for (const Case c : { Case { FilterModel::prism, FilterModel::prism, 1.5f, 1.5f, 0.8f, 0.8f },
                          Case { FilterModel::stateVariable, FilterModel::prism, 4.0f, 0.5f, 1.0f, 0.3f },
                          Case { FilterModel::prism, FilterModel::stateVariable, 1.0f,
                                 std::numeric_limits<float>::quiet_NaN(), 0.6f, 1.0f },
                          Case { FilterModel::cinder, FilterModel::cinder, 2.5f, 0.7f, 1.0f, 0.5f },
                          Case { FilterModel::contour, FilterModel::palisade, 1.5f, 3.0f, 0.9f, 1.0f } })
    {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.a) << "/" << static_cast<int>(c.b));
        std::unique_ptr<CharacterFilter> filters[8];
        for (size_t k = 0; k < 8; ++k)
        {
            auto& f = filters[k];
            f = std::make_unique<CharacterFilter>();
            f->prepare(48000.0, 48000.0);
            f->setModel((k & 2) == 0 ? c.a : c.b);
            f->setMode(FilterMode::lowPass);
            f->setSlope24(true);
            f->setCircuitParameters({ 0.4f + 0.1f * static_cast<float>(k & 3), 0.5f, 0, 1 });
            f->setCutoffAndResonance(700.0f + 400.0f * static_cast<float>(k & 3), 0.3f + 0.2f * static_cast<float>(k & 3));
        }
        // Filters 0-3: voice a left/right, voice b left/right, paired; 4-7 the same alone.
        EXPECT_EQ(CharacterFilter::pairsCircuitsTwo(*filters[0], *filters[1], *filters[2], *filters[3]),
                  circuitQuadLanes::available);
        const int n = 9600;
        // One pass is 192 samples, so 9600 samples make 50 passes or 300 blocks, and the last
        // change at block 170 is well inside.
        const int blocks[] = { 8, 16, 7, 64, 1, 96 };
        FourLines lines(n, 11, 48000.0, 0.23);
        auto& in = lines.in;
        auto& out = lines.out;
        auto& ref = lines.ref;
        int at = 0;
        for (size_t r = 0; at < n; ++r)
        {
            auto both = [&](size_t k, auto&& change) {
                change(*filters[k]);
                change(*filters[k + 4]);
            };
            // The bypass lasts from sample 1247 to 2880, about 34 ms at 48 kHz.
            if (r == 40)
                both(3, [](CharacterFilter& f) { f.setMode(FilterMode::bypass); });
            if (r == 90)
                both(3, [](CharacterFilter& f) { f.setMode(FilterMode::highPass); });
            if (r == 150)
                both(0, [](CharacterFilter& f) { f.setModel(FilterModel::palisade); });
            // Filter 0 stays on this model to the end whichever one the row began with, and so
            // does filter 4.
            if (r == 170)
                both(0, [](CharacterFilter& f) { f.setModel(FilterModel::prism); });
            const int m = std::min(blocks[r % std::size(blocks)], n - at);
            const auto f = static_cast<size_t>(at);
            // Each voice hands over its own drive, style and mix, while the block length is common
            // to both.
            CharacterFilter::processPairBlockMixedTwo(
                { filters[0].get(), filters[1].get(), in[0].data() + f, in[1].data() + f, out[0].data() + f,
                  out[1].data() + f, c.driveA, DriveStyle::tanh, c.mixA },
                { filters[2].get(), filters[3].get(), in[2].data() + f, in[3].data() + f, out[2].data() + f,
                  out[3].data() + f, c.driveB, DriveStyle::softClip, c.mixB },
                m);
            CharacterFilter::processPairBlockMixed(*filters[4], *filters[5], in[0].data() + f, in[1].data() + f,
                                                   ref[0].data() + f, ref[1].data() + f, m, c.driveA, DriveStyle::tanh,
                                                   c.mixA);
            CharacterFilter::processPairBlockMixed(*filters[6], *filters[7], in[2].data() + f, in[3].data() + f,
                                                   ref[2].data() + f, ref[3].data() + f, m, c.driveB,
                                                   DriveStyle::softClip, c.mixB);
            at += m;
        }
        for (size_t k = 0; k < 4; ++k)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(bits(out[k][static_cast<size_t>(i)]), bits(ref[k][static_cast<size_t>(i)]))
                    << "filter " << k << ", sample " << i;
    }
}

TEST(CircuitLanesPair, CharacterFilterBlockOnARunCircuitEqualsEachSampleByItself)
{
    // Blocks mixed with their inputs through a bypass fading in and out and a
    // mode switch's declick, "State Variable" and "Prism" at 24 and 12 dB,
    // the OTA cascades and "Voltage LP".
    struct Case
    {
        FilterModel model;
        bool slope24;
    };
    for (const Case c : { Case { FilterModel::stateVariable, true }, Case { FilterModel::prism, true },
                          Case { FilterModel::stateVariable, false }, Case { FilterModel::prism, false },
                          Case { FilterModel::palisade, true }, Case { FilterModel::contour, true },
                          Case { FilterModel::cinder, false }, Case { FilterModel::voltageLowPass, true } })
    {
        const FilterModel model = c.model;
        SCOPED_TRACE(testing::Message() << static_cast<int>(model) << ", slope24 " << c.slope24);
        std::unique_ptr<CharacterFilter> filters[4];
        for (auto& f : filters)
        {
            f = std::make_unique<CharacterFilter>();
            f->prepare(48000.0, 48000.0);
            f->setModel(model);
            f->setMode(FilterMode::lowPass);
            f->setSlope24(c.slope24);
            f->setCircuitParameters({ 0.4f, 0.5f, 0, 1 });
            f->setCutoffAndResonance(1500.0f, 0.8f);
        }
        CharacterFilter &blockL = *filters[0], &blockR = *filters[1], &refL = *filters[2], &refR = *filters[3];
        // The mode changes below are tested against the block's start, so their sample numbers
        // have to be multiples of 96: 960, 1920 and 4800 are the starts of blocks 10, 20 and 50.
        const int n = 12000, block = 96;
        std::vector<float> inL(block), inR(block), outL(block), outR(block);
        for (int start = 0; start < n; start += block)
        {
            if (start == 960)
            {
                blockR.setMode(FilterMode::bypass);
                refR.setMode(FilterMode::bypass);
            }
            if (start == 1920)
            {
                blockR.setMode(FilterMode::highPass);
                refR.setMode(FilterMode::highPass);
            }
            if (start == 4800)
            {
                blockL.setMode(FilterMode::bandPass);
                refL.setMode(FilterMode::bandPass);
            }
            for (int j = 0; j < block; ++j)
            {
                inL[static_cast<size_t>(j)] = input(start + j, n, 48000.0, 0.0);
                inR[static_cast<size_t>(j)] = input(start + j, n, 48000.0, 0.21);
            }
            CharacterFilter::processPairBlockMixed(blockL, blockR, inL.data(), inR.data(), outL.data(), outR.data(),
                                                   block, 1.5f, DriveStyle::tanh, 0.8f);
            for (int j = 0; j < block; ++j)
            {
                const auto k = static_cast<size_t>(j);
                // The references know nothing of blocks or mixing: they give the filtered signal
                // alone, one sample at a time.
                const float wetL = refL.processSample(inL[k], 1.5f, DriveStyle::tanh);
                const float wetR = refR.processSample(inR[k], 1.5f, DriveStyle::tanh);
                // The mix is written out as input plus 0.8 times the difference. Rounding depends
                // on the order of the operations, so a block using another form of the same sum
                // could differ in the last bit and fail. On the NaN input sample the expected
                // value is NaN too, and its bits are compared like any other.
                ASSERT_EQ(bits(outL[k]), bits(inL[k] + (wetL - inL[k]) * 0.8f)) << start + j;
                ASSERT_EQ(bits(outR[k]), bits(inR[k] + (wetR - inR[k]) * 0.8f)) << start + j;
            }
        }
    }
}

TEST(CircuitLanesPair, CharacterFilterPairOnACircuitThroughASettledBypass)
{
    // The right side bypassed long enough for the fade to settle (its kernel
    // then rests), then back; the left side runs throughout.
    for (FilterModel model : { FilterModel::cinder, FilterModel::palisade, FilterModel::compass, FilterModel::prism,
                               FilterModel::stateVariable, FilterModel::voltageLowPass })
    {
        SCOPED_TRACE(static_cast<int>(model));
        std::unique_ptr<CharacterFilter> filters[4];
        for (auto& f : filters)
        {
            f = std::make_unique<CharacterFilter>();
            f->prepare(96000.0, 48000.0);
            f->setModel(model);
            f->setMode(FilterMode::lowPass);
            f->setCircuitParameters({ 0.4f, 0.5f, 0, 1 });
            f->setCutoffAndResonance(1500.0f, 0.8f);
        }
        CharacterFilter &pairL = *filters[0], &pairR = *filters[1], &refL = *filters[2], &refR = *filters[3];
        const int n = 12000;
        for (int i = 0; i < n; ++i)
        {
            // The bypass holds for 8800 samples, and the spike, NaN and infinity at 4000 to 4008
            // arrive during it.
            if (i == 200)
            {
                pairR.setMode(FilterMode::bypass);
                refR.setMode(FilterMode::bypass);
            }
            // The input falls silent at this same sample, 3 * 12000 / 4, so what the right side
            // gives after its return depends on the state it comes back with.
            if (i == 9000)
            {
                pairR.setMode(FilterMode::lowPass);
                refR.setMode(FilterMode::lowPass);
            }
            const float x = input(i, n, 48000.0, 0.0), xr = input(i, n, 48000.0, 0.21);
            float l = 0.0f, r = 0.0f;
            // Called for each sample, bypassed or not, so the pair itself has to notice when one
            // side is resting and still give the left side the same bits.
            CharacterFilter::processPair(pairL, pairR, x, xr, 1.5f, DriveStyle::tanh, l, r);
            ASSERT_EQ(bits(l), bits(refL.processSample(x, 1.5f, DriveStyle::tanh))) << i;
            ASSERT_EQ(bits(r), bits(refR.processSample(xr, 1.5f, DriveStyle::tanh))) << i;
        }
    }
}

TEST(CircuitLanesPair, VoltageLowPassPairEqualsEachFilterOnItsOwn)
{
    struct Side
    {
        float cutoff, resonance;
    };
    // Quiet and self-oscillating ladders (resonance 1 rings from silence), settings apart;
    // a sample at a time and in runs of odd lengths (a stretch and its remainder, one sample).
    const Side settings[][2] = {
        { { 300.0f, 0.0f }, { 300.0f, 0.0f } },
        { { 800.0f, 0.6f }, { 2500.0f, 0.9f } },
        { { 60.0f, 1.0f }, { 15000.0f, 0.3f } },
        { { 5000.0f, 0.95f }, { 150.0f, 1.0f } },
    };
    const int runs[] = { 1, 64, 65, 7, 200, 3, 128 };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The NaN drive is passed to the pair and the references alike, and they must still agree bit
    // for bit.
    for (bool inRuns : { false, true })
        for (double rate : { 44100.0, 96000.0 })
            for (const auto& sides : settings)
                for (float drive : { 1.0f, 6.0f, 32.0f, nan })
                {
                    SCOPED_TRACE(testing::Message() << "runs " << inRuns << ", rate " << rate << ", cutoffs "
                                                    << sides[0].cutoff << "/" << sides[1].cutoff << ", drive "
                                                    << drive);
                    PureAnalogFilter pairL, pairR;
                    pairL.prepare(rate);
                    pairR.prepare(rate);
                    pairL.setParameters(sides[0].cutoff, sides[0].resonance);
                    pairR.setParameters(sides[1].cutoff, sides[1].resonance);
                    PureAnalogFilter refL = pairL, refR = pairR;
                    const int n = static_cast<int>(rate / 20.0);
                    // The buffers start out as zeros and only the first n samples are filled, so
                    // the last 200 are silence in which a self-oscillating ladder goes on ringing.
                    std::vector<float> inL(static_cast<size_t>(n + 200)), inR(inL.size()), outL(inL.size()),
                        outR(inL.size());
                    for (int i = 0; i < n; ++i)
                    {
                        inL[static_cast<size_t>(i)] = input(i, n, rate, 0.0);
                        inR[static_cast<size_t>(i)] = input(i, n, rate, 0.37);
                    }
                    size_t r = 0;
                    // The loop has no step of its own; i moves on by the m samples just processed,
                    // which is 1 outside run mode.
                    for (int i = 0; i < n + 200;)
                    {
                        const int m = inRuns ? std::min(runs[r++ % std::size(runs)], n + 200 - i) : 1;
                        // A sample at a time, the right cutoff moves every 64 samples; in runs it
                        // moves at each run's start. It stops moving after n, so the silent tail
                        // is heard at a fixed tuning.
                        if ((inRuns || i % 64 == 0) && i < n)
                        {
                            // The right cutoff sweeps; the left one stays.
                            const float cutoff = 40.0f + 21000.0f * static_cast<float>(i) / static_cast<float>(n);
                            pairR.setParameters(cutoff, sides[1].resonance);
                            refR.setParameters(cutoff, sides[1].resonance);
                        }
                        const auto at = static_cast<size_t>(i);
                        if (inRuns)
                            PureAnalogFilter::processPairRun(pairL, pairR, inL.data() + at, inR.data() + at, drive,
                                                             outL.data() + at, outR.data() + at, m);
                        else
                            PureAnalogFilter::processPair(pairL, pairR, inL[at], inR[at], drive, outL[at], outR[at]);
                        for (int j = i; j < i + m; ++j)
                        {
                            const auto k = static_cast<size_t>(j);
                            // The references get the drive with each sample, as the pair does with
                            // each call, since it is not one of the stored parameters.
                            ASSERT_EQ(bits(outL[k]), bits(refL.process(inL[k], drive))) << j;
                            ASSERT_EQ(bits(outR[k]), bits(refR.process(inR[k], drive))) << j;
                        }
                        i += m;
                    }
                }
}

TEST(CircuitLanesPair, ASideRetunedBesideItsTwinEqualsOneRetunedAlone)
{
    // The right side retuned with the left as its twin against one retuned
    // without: the cutoffs apart, equal, one moving, and a twin at another
    // rate holding the same cutoff.
    struct Tuning
    {
        float left, right;
    };
    // Read in order, the rows also test the steps between them: from the second to the third the
    // left cutoff stays at 1200 Hz while the right one moves to 1250.
    const Tuning tunings[] = { { 900.0f, 3000.0f }, { 1200.0f, 1200.0f }, { 1200.0f, 1250.0f },
                               { 40.0f, 40.0f },    { 15000.0f, 14000.0f }, { 5000.0f, 5000.0f } };
    for (FilterModel model : { FilterModel::stateVariable, FilterModel::prism, FilterModel::palisade,
                               FilterModel::cinder, FilterModel::compass })
        for (double twinRate : { 48000.0, 44100.0 })
        {
            SCOPED_TRACE(testing::Message() << "model " << static_cast<int>(model) << ", twin at " << twinRate);
            std::unique_ptr<CharacterFilter> filters[3];
            for (size_t i = 0; i < 3; ++i)
            {
                filters[i] = std::make_unique<CharacterFilter>();
                // Only the twin changes rate. At 44100 Hz it can hold the same cutoff as its
                // neighbour and yet need other coefficients, so taking them over on the cutoff
                // alone would make the outputs differ.
                const double rate = i == 0 ? twinRate : 48000.0;
                filters[i]->prepare(rate, rate);
                filters[i]->setModel(model);
                filters[i]->setMode(FilterMode::lowPass);
                filters[i]->setSlope24(true);
                filters[i]->setCircuitParameters({ 0.4f, 0.5f, 0, 1 });
            }
            CharacterFilter &twin = *filters[0], &beside = *filters[1], &alone = *filters[2];
            int at = 0;
            for (const Tuning& t : tunings)
            {
                // The twin is tuned first, so that it already holds the new cutoff when the next
                // call is given it. It is not run itself; its tuning is all that is used.
                twin.setCutoffAndResonance(t.left, 0.7f);
                beside.setCutoffAndResonance(t.right, 0.7f, &twin);
                alone.setCutoffAndResonance(t.right, 0.7f);
                // The index at runs on over the tunings, 300 samples each and 1800 in total, so
                // the saw has no jump at a retune. With n = 6000 the spikes would start at 2000
                // and are not reached.
                for (int j = 0; j < 300; ++j, ++at)
                {
                    const float x = input(at, 6000, 48000.0, 0.1);
                    ASSERT_EQ(bits(beside.processSample(x, 1.0f, DriveStyle::tanh)),
                              bits(alone.processSample(x, 1.0f, DriveStyle::tanh)))
                        << at;
                }
            }
        }
}

TEST(CircuitLanesPair, ACircuitPreparedAgainAtAnotherRateEqualsAFreshOne)
{
    // The coefficients kept from the first rate (the cutoff's, the input
    // stage's coupling) are worked out again at the new one.
    for (FilterModel model : { FilterModel::palisade, FilterModel::stateVariable, FilterModel::cinder })
    {
        SCOPED_TRACE(static_cast<int>(model));
        CharacterFilter again, fresh;
        for (CharacterFilter* f : { &again, &fresh })
        {
            // One filter begins at 48000 Hz and the other at 44100, and all later settings are the
            // same for both.
            f->prepare(f == &again ? 48000.0 : 44100.0, 48000.0);
            f->setModel(model);
            f->setMode(FilterMode::lowPass);
            f->setSlope24(true);
            f->setCircuitParameters({ 0.4f, 0.5f, 0, 2 });
            f->setCutoffAndResonance(2000.0f, 0.6f);
        }
        again.prepare(44100.0, 48000.0);
        // The same cutoff and resonance as before, on purpose: a filter that skips unchanged
        // values without noticing the new rate would keep its old coefficients here. No audio has
        // run yet, so a difference can come only from the settings.
        again.setCutoffAndResonance(2000.0f, 0.6f);
        for (int j = 0; j < 2000; ++j)
        {
            // The signal is laid out over the 2000 samples of the loop, so the spikes from sample
            // 666 and the silent tail from 1500 are both part of the comparison.
            const float x = input(j, 2000, 44100.0, 0.0);
            ASSERT_EQ(bits(again.processSample(x, 1.0f, DriveStyle::tanh)),
                      bits(fresh.processSample(x, 1.0f, DriveStyle::tanh)))
                << j;
        }
    }
}
