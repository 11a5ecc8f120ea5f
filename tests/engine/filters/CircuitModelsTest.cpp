// Circuit kernels, pure analog ("Voltage LP") and coupled loop filters: their
// small-signal responses against the linearised circuit equations, clamps,
// calibration points, DC behaviour, self-oscillation and recovery from bad input.
#include "engine/filters/CircuitLanes.h"
#include "engine/filters/CoupledLoopFilter.h"
#include "engine/filters/DiodeLadderSolve.h"
#include "engine/filters/FilterCircuitKernels.h"
#include "engine/filters/PureAnalogFilter.h"
#include "tests/engine/filters/LinearResponses.h"
#include "tests/engine/filters/ToneProbe.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/GoldenChecksums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace tembra;
using namespace tembra::test;

namespace
{
constexpr double fs = 48000.0;
const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// Prepares first, then sets the public fields, then calls updateCoefficients, which has to follow
// any change of a setting before the next sample. The result is returned by value, so each caller
// owns its circuit and its state. Callers that vary a setting later, such as the sweep and the
// settings walk below, repeat the update themselves.
FilterCircuitKernels makeKernels(int model, FilterMode mode, float cutoff, float resonance, float p1 = 0.0f,
                                 float p2 = 0.0f, int duo = 0, int dcoHpf = 1, bool slope24 = false,
                                 double rate = fs)
{
    FilterCircuitKernels k;
    k.prepare(rate);
    k.model = model;
    k.mode = mode;
    k.slope24 = slope24;
    k.circuitP1 = p1;
    k.circuitP2 = p2;
    k.duoRevision = duo;
    k.dcoHpf = dcoHpf;
    k.cutoffHz = cutoff;
    k.resonance = resonance;
    k.updateCoefficients();
    return k;
}

// ---------------------------------------------------------------------------
// Circuit kernels

TEST(FilterCircuitKernels, OversamplesOnlyBelow88200)
{
    // The last case lies below the lowest internal base rate: 1000 Hz is raised to 8000 and then
    // doubled, so the expected internal rate is 16000, not 2000.
    const std::pair<double, int> cases[] = {{44100.0, 2}, {48000.0, 2}, {88200.0, 1}, {96000.0, 1}, {1000.0, 2}};
    for (auto [rate, factor] : cases)
    {
        FilterCircuitKernels k;
        k.prepare(rate);
        EXPECT_EQ(k.oversamplingFactor(), factor) << rate;
        EXPECT_EQ(k.internalSampleRate(), std::max(rate, 8000.0) * factor) << rate;
    }
}

// One row of the response table. The cutoff is not stored, since the test fixes it at 1000 Hz.
// circuitResponse reads only the fields its formula needs: mode and slope24 for models 4 and 11,
// p1 for model 8, duo for model 10, and p2 for model 10 unless duo is 1.
struct CircuitCase
{
    const char* name;
    int model;
    FilterMode mode;
    float resonance, p1, p2;
    int duo;
    bool slope24;
};

// Linearised circuit at the internal rate (T'(0) = 1, the shapers are linear for
// small signals), with the analog prototypes through the prewarped bilinear map.
cd circuitResponse(const CircuitCase& c, double f, double cutoff, double internalRate)
{
    // Prewarped stage gain, which puts the bilinear map's corner exactly on the cutoff. At 1000 Hz
    // and an internal rate of 96000 it is tan(0.03272), about 0.03274.
    const double g = std::tan(std::numbers::pi * cutoff / internalRate);
    const cd zi = unitDelay(f, internalRate);
    // Four one-pole low-passes in series inside one negative feedback loop with no delay in the
    // return path. Each pole has unit gain at DC, so the level there is outScale / (1 + k).
    auto cascade = [&](const double* gains, double k, double outScale)
    {
        cd chain = 1.0;
        for (int i = 0; i < 4; ++i)
            chain *= tptLowPass(gains[i], zi);
        return outScale * chain / (1.0 + k * chain);
    };
    const double r = c.resonance;
    switch (c.model)
    {
        case 4:
        case 11:
        {
            const cd s = bilinearS(f, cutoff, internalRate);
            auto stage = [&](bool second)
            {
                // The damping falls with the square of the resonance: r = 0.5 gives 2 - 1.955 *
                // 0.25 = 1.511, and r = 1 gives 0.045. The floors differ per stage, so near full
                // resonance the second stage stays at 0.24 and only the first rings sharply. The
                // second floor takes over above r of about 0.949, beyond the resonances in the
                // table.
                const double k = std::max(second ? 0.24 : 0.045, 2.0 - 1.955 * r * r);
                const cd d = s * s + k * s + 1.0;
                switch (c.mode)
                {
                    case FilterMode::highPass: return cd(s * s / d);
                    case FilterMode::bandPass: return cd(s / d);
                    case FilterMode::notch: return cd((s * s + 1.0) / d);
                    default: return cd(1.0 / d);
                }
            };
            return c.slope24 ? stage(false) * stage(true) : stage(false);
        }
        case 7:
        {
            const double gains[4] = {g, g, g, g};
            // At r = 0.5 the feedback is 2.03 and the output scale 1.2233, so the passband sits at
            // 1.2233 / 3.03, about -7.9 dB. The scale makes up only part of the level that the
            // feedback takes away.
            return cascade(gains, 4.06 * r, 1.0 + 0.11 * 4.06 * r);
        }
        case 8:
        {
            // The stages work around an offset, so their small-signal gain is the shaper's slope
            // at that offset rather than at zero. p1 = 0.5 means no offset and a slope of 1.
            const double bias = 0.8 * (c.p1 - 0.5);
            // Derivative of x (27 + x^2) / (27 + 9 x^2), the rational approximation of tanh, taken
            // at the bias. For p1 = 0.2 the bias is -0.24 and the slope about 0.950, which lowers
            // every stage's corner by about five percent.
            const double slope = 9.0 * std::pow(bias * bias - 9.0, 2) / std::pow(9.0 * bias * bias + 27.0, 2);
            // Fixed spread between the four stages, so the poles do not coincide and the chain has
            // to be multiplied out stage by stage instead of raised to the fourth power.
            const double m[4] = {1.045, 0.96, 1.025, 0.975};
            const double gains[4] = {g * m[0] * slope, g * m[1] * slope, g * m[2] * slope, g * m[3] * slope};
            return cascade(gains, 4.12 * r, 1.0 + 0.11 * 4.12 * r);
        }
        case 10:
        {
            // Revision 1 is the four-pole cascade. The other values take the two-pole formula
            // below.
            if (c.duo == 1)
            {
                const double gains[4] = {g, g, g, g};
                return cascade(gains, 4.05 * r, 1.0 + 0.14 * 4.05 * r);
            }
            // Sallen-Key: H(s) = 1 / (s^2 + (3 - k) s + 1)
            const double k = r * (2.86 + 0.16 * c.p2);
            const cd s = bilinearS(f, cutoff, internalRate);
            // For r = 0.6 and p2 = 0.35, k is 1.7496 and the damping 1.2504. At r = 1 the damping
            // turns negative once p2 passes 0.875. The linear circuit then oscillates and this
            // formula no longer describes a steady response, so table rows have to stay below
            // that.
            return 1.0 / (s * s + (3.0 - k) * s + 1.0);
        }
        // A model without a formula, such as 9, would be compared with unity gain, so it must not
        // be added to the table before it gets a case here.
        default: return 1.0;
    }
}

class CircuitResponse : public ::testing::TestWithParam<CircuitCase>
{
};

TEST_P(CircuitResponse, SmallSignalMatchesLinearisedCircuit)
{
    const auto& c = GetParam();
    for (double f : {100.0, 500.0, 1000.0, 1500.0, 3000.0, 8000.0})
    {
        // A new circuit for each frequency, so no ringing from the previous tone leaks into the
        // measurement.
        auto k = makeKernels(c.model, c.mode, 1000.0f, c.resonance, c.p1, c.p2, c.duo, 1, c.slope24);
        // The expectation uses the internal rate because the bilinear warping happens there, while
        // the probe below runs at the base rate, one process call per host sample. The formula has
        // no DC block, although the circuits settle to zero on constant input, so the probe
        // frequencies have to stay well above the block's corner.
        const double expected = toDb(circuitResponse(c, f, 1000.0, k.internalSampleRate()));
        // The tiny probe level keeps the shapers on their straight part. A louder tone would be
        // compressed and miss the linearised gain.
        const double measured = measureGainDb([&](float x) { return k.process(x); }, f, fs, 1e-4);
        // Deep in the stopband a tolerance in dB means little. At the notch's centre s is about j,
        // so s^2 + 1 nearly vanishes and the ideal gain has no useful dB value. There the circuit
        // only has to be below -50 dB.
        if (expected < -60.0)
            EXPECT_LT(measured, -50.0) << c.name << " at " << f;
        else
            EXPECT_NEAR(measured, expected, 0.5) << c.name << " at " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Circuits, CircuitResponse,
    ::testing::Values(CircuitCase {"StateVariableLow", 4, FilterMode::lowPass, 0.5f, 0, 0, 0, false},
                      CircuitCase {"StateVariableHigh24", 4, FilterMode::highPass, 0.3f, 0, 0, 0, true},
                      CircuitCase {"StateVariableBand", 4, FilterMode::bandPass, 0.8f, 0, 0, 0, false},
                      CircuitCase {"StateVariableNotch", 4, FilterMode::notch, 0.2f, 0, 0, 0, false},
                      CircuitCase {"PrismCleanLow24", 11, FilterMode::lowPass, 0.6f, 0, 0, 0, true},
                      CircuitCase {"PalisadeFlat", 7, FilterMode::lowPass, 0.5f, 0, 0.3f, 0, false},
                      CircuitCase {"ContourNoSag", 8, FilterMode::lowPass, 0.4f, 0.2f, 0, 0, false},
                      CircuitCase {"CompassBright12", 10, FilterMode::lowPass, 0.6f, 0, 0.35f, 0, false},
                      CircuitCase {"CompassRound24", 10, FilterMode::lowPass, 0.5f, 0, 0.35f, 1, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(FilterCircuitKernels, ConstantInputSettlesToZero)
{
    for (int model : {4, 7, 8, 9, 10, 11})
        for (int duo : {0, 1, 2})
        {
            auto k = makeKernels(model, FilterMode::lowPass, 800.0f, 0.5f, 0.5f, 0.5f, duo, 0);
            float y = 1.0f;
            // Three seconds at the base rate, long enough for a slow DC block to settle.
            for (int i = 0; i < 3 * 48000; ++i)
                y = k.process(1.0f);
            EXPECT_LT(std::fabs(y), 1e-3f) << model << " " << duo;
        }
}

TEST(FilterCircuitKernels, NanInputGivesZeroAndTheCircuitRecovers)
{
    for (int model : {4, 7, 8, 9, 10, 11})
    {
        auto k = makeKernels(model, FilterMode::lowPass, 2000.0f, 1.0f, 1.0f, 1.0f, model == 10 ? 2 : 0, 3, true);
        for (int i = 0; i < 500; ++i)
            k.process(std::sin(0.1f * static_cast<float>(i)));
        // The circuit is ringing by now, so its output need not be zero when a NaN arrives. Only
        // finiteness can be asked here, and the exact zero is checked on a fresh circuit at the
        // end.
        EXPECT_TRUE(std::isfinite(k.process(nan))) << model;
        // A NaN output fails this check too, since every ordered comparison with NaN is false.
        for (float bad : {inf, -inf, 1e30f})
            EXPECT_LE(std::fabs(k.process(bad)), 16.0f) << model;
        // The filters are recursive, so a bad value that reached a state would keep coming back. A
        // long run of ordinary input shows that none did.
        for (int i = 0; i < 2000; ++i)
        {
            const float y = k.process(0.5f * std::sin(0.05f * static_cast<float>(i)));
            ASSERT_TRUE(std::isfinite(y)) << model;
            ASSERT_LE(std::fabs(y), 16.0f) << model;
        }
    }
    // With cleared states and no resonance nothing but the input can reach the output, so a NaN
    // has to come out as exact zero.
    auto k = makeKernels(4, FilterMode::lowPass, 1000.0f, 0.0f);
    EXPECT_EQ(k.process(nan), 0.0f);
}

TEST(FilterCircuitKernels, FullResonanceStaysBoundedAcrossCutoffs)
{
    for (int model : {4, 7, 8, 9, 10, 11})
        for (float cutoff : {20.0f, 1000.0f, 21600.0f})
        {
            auto k = makeKernels(model, FilterMode::lowPass, cutoff, 1.0f, 1.0f, 1.0f, model == 10 ? 1 : 0, 2, true);
            for (int i = 0; i < 20000; ++i)
            {
                // A square wave that flips every 64 samples, 375 Hz at 48 kHz. Its level is half
                // the output bound of 16, so the resonance has something to build on.
                const float y = k.process((i & 64) ? 8.0f : -8.0f);
                ASSERT_TRUE(std::isfinite(y) && std::fabs(y) <= 16.0f) << model << " " << cutoff;
            }
        }
}

TEST(FilterCircuitKernels, CompassRound24ScalesItsCascadeOutput)
{
    // Same cascade, feedback k = 4.05 r: the output level at DC rises by 1 + 0.14 k
    // over the passband gain 1 / (1 + k).
    auto k = makeKernels(10, FilterMode::lowPass, 2000.0f, 0.5f, 0.0f, 0.0f, 1);
    // With r = 0.5, kk is 2.025 and the expected level 1.2835 / 3.025, about -7.4 dB. The tone
    // lies at a tenth of the cutoff because a constant input would settle to zero. The cascade's
    // own roll-off there moves the level by only about 0.1 dB, inside the tolerance.
    const double kk = 4.05 * 0.5;
    EXPECT_NEAR(measureGainDb([&](float x) { return k.process(x); }, 200.0, fs, 1e-4),
                20.0 * std::log10((1.0 + 0.14 * kk) / (1.0 + kk)), 0.3);
}

TEST(FilterCircuitKernels, ProcessingAllocatesNothingAndIsDeterministic)
{
    auto render = []
    {
        std::vector<float> out;
        // Reserved before the guard starts, six models times 2000 samples, so push_back never
        // reallocates while allocations are counted. Adding a model to the loop means raising this
        // product. Building the circuits lies inside the guard, so prepare and updateCoefficients
        // must not allocate either.
        out.reserve(6 * 2000);
        AllocationGuard guard;
        for (int model : {4, 7, 8, 9, 10, 11})
        {
            auto k = makeKernels(model, FilterMode::lowPass, 1500.0f, 0.9f, 0.7f, 0.4f, 2, 0);
            for (int i = 0; i < 2000; ++i)
                out.push_back(k.process(0.8f * std::sin(0.03f * static_cast<float>(i))));
        }
        EXPECT_EQ(guard.allocations(), 0u);
        return out;
    };
    // Two renders in one process must agree sample by sample. The vectors compare as floats, so a
    // NaN in the output would fail here as well.
    EXPECT_EQ(render(), render());
}

#if TEMBRA_CIRCUIT_LANES
// The circuits' lane steps against their scalar steps, bit for bit: commits
// over clamps, signed zeros, denormals and non-finite values, and the half-band
// chains over loud, tiny, silent and bad input.
TEST(FilterCircuitKernels, LaneStepsEqualTheScalarStepsBitForBit)
{
    using namespace circuitLanes;
    // Compares representations, because == would accept -0.0 for 0.0 and would reject two
    // identical NaNs.
    auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    const double big = std::numeric_limits<double>::infinity();
    const double qnan = std::numeric_limits<double>::quiet_NaN();
    // Values on both sides of the two limits: 16.5 is clamped at limit 16 but passes at 32, while
    // -40 is clamped at both.
    const double values[] = {0.0,  -0.0,   1.0e-310, -1.0e-310, 1.0e-26, 1.0e-25, 0.3,  -2.5, 15.999,
                             16.0, 16.5,   -16.0,    -40.0,     1.0e300, big,     -big, qnan};
    const double states[] = {0.0, -0.0, 0.3, 1.0e-26, -1.0e300, 1.0e308, big, qnan};
    // Each pair of values meets each pair of states, so an ordinary lane is also tested beside a
    // NaN or infinite one and has to come out unaffected.
    for (double limit : {16.0, 32.0})
        for (double y0 : values)
            for (double y1 : values)
                for (double s0 : states)
                    for (double s1 : states)
                    {
                        const double y[2] = {y0, y1};
                        // The before slots start at 7 and 8, so a step that leaves one unwritten
                        // or swaps the lanes shows up as a difference. Both sides start from
                        // identical contents.
                        double laneState[2] = {s0, s1}, laneBefore[2] = {7.0, 8.0}, lanePrevious[2] = {y1, s0};
                        double state[2] = {s0, s1}, before[2] = {7.0, 8.0}, previous[2] = {y1, s0};
                        commitStages(y, limit, laneState, laneBefore, lanePrevious);
                        for (int i = 0; i < 2; ++i)
                            commitStage(y[i], limit, state[i], before[i], previous[i]);
                        for (int i = 0; i < 2; ++i)
                        {
                            ASSERT_EQ(bits(laneState[i]), bits(state[i])) << y0 << " " << y1 << " " << s0 << " " << s1;
                            ASSERT_EQ(bits(laneBefore[i]), bits(before[i])) << y0 << " " << y1;
                            ASSERT_EQ(bits(lanePrevious[i]), bits(previous[i])) << y0 << " " << y1;
                        }
                    }

    const double cA[3] = {0.04536216434896102, 0.33714968797907396, 0.7080641363635387};
    const double cB[3] = {0.1680874812345023, 0.5223778543083539, 0.8974455911727723};
    std::array<double, 3> laneA {}, laneB {}, chainA {}, chainB {};
    // A fixed seed repeats the sequence for a given standard library. Distributions may differ
    // between libraries, which does no harm here because both sides get the same input and nothing
    // is recorded.
    std::mt19937 random(158u);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int n = 0; n < 6000; ++n)
    {
        // Loud, then tiny, then silent long enough for the states to flush; bad values once.
        double a = n < 1500 ? 20.0 * unit(random) : (n < 3000 ? 1.0e-20 * unit(random) : 0.0);
        // Every third sample both lanes carry the same value, otherwise they are independent. In
        // the silent part the random factor is multiplied by zero, so b mixes 0.0 and -0.0. Since
        // b is taken before the bad values are put in, the NaN at 700 enters lane a only.
        double b = n % 3 == 0 ? a : unit(random) * (n < 3000 ? 1.0 : 0.0);
        if (n == 700)
            a = qnan;
        if (n == 701)
            b = -big;
        // Clears the lane and the scalar states together, so the remaining samples compare
        // ordinary numbers and not what the bad values left behind.
        if (n == 702)
            laneA = laneB = chainA = chainB = std::array<double, 3> {};
        const Pair out = allpassChains(laneA, laneB, cA, cB, Pair {a, b});
        const double outA = allpassChain(chainA, cA, a);
        const double outB = allpassChain(chainB, cB, b);
        ASSERT_EQ(bits(out[0]), bits(outA)) << n;
        ASSERT_EQ(bits(out[1]), bits(outB)) << n;
        for (size_t i = 0; i < 3; ++i)
        {
            ASSERT_EQ(bits(laneA[i]), bits(chainA[i])) << n;
            ASSERT_EQ(bits(laneB[i]), bits(chainB[i])) << n;
        }
    }
    // All bits zero means +0.0, so a leftover denormal or a -0.0 fails. The loop has already shown
    // that laneA holds the same bits.
    EXPECT_EQ(bits(chainA[2]), 0u); // the silent end flushed the states
}
#endif

// Every circuit's output bits, recorded: a loud saw with a spike, a cutoff
// sweep, bad input and a silent tail, over resonance, the circuit controls and
// three rates. Pins the kernels' arithmetic, lane-wise steps included.
TEST(FilterCircuitKernels, EveryCircuitRendersTheRecordedBits)
{
    // The settings walk below opens the same set, so the entry names of the two tests must not
    // collide.
    test::GoldenChecksums golden("circuit-kernels");
    const std::pair<int, int> circuits[] = {{4, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}, {10, 1}, {10, 2}, {11, 0}};
    for (auto [model, duo] : circuits)
        for (double rate : {44100.0, 48000.0, 96000.0})
        {
            // One hash runs through all nine combinations of resonance and p. Any changed bit
            // changes the entry, and so does reordering the loops, even when the kernels stay the
            // same.
            std::uint64_t h = test::GoldenChecksums::hashStart;
            for (float resonance : {0.0f, 0.6f, 1.0f})
                for (float p : {0.0f, 0.45f, 1.0f})
                {
                    // The other settings follow from p. 0 gives low-pass, p2 = 1, coupling 0 and
                    // the shallow slope. 0.45 gives low-pass, p2 = 0.55, coupling 1 (1.8
                    // truncated) and the steep slope. 1 gives band-pass, p2 = 0, coupling 4 and
                    // the steep slope.
                    auto k = makeKernels(model, p > 0.5f ? FilterMode::bandPass : FilterMode::lowPass, 300.0f,
                                         resonance, p, 1.0f - p, duo, static_cast<int>(4.0f * p), p > 0.2f, rate);
                    const int n = static_cast<int>(rate / 20.0);
                    double phase = 0.0;
                    for (int i = 0; i < n; ++i)
                    {
                        // The cutoff climbs in steps of 64 samples. The update at i = 0 replaces
                        // the 300 Hz from makeKernels before any sample runs. At 48 kHz, where n
                        // is 2400, the last one comes at i = 2368 and gives 20760 Hz.
                        if (i % 64 == 0)
                        {
                            k.cutoffHz = 40.0f + 21000.0f * static_cast<float>(i) / static_cast<float>(n);
                            k.updateCoefficients();
                        }
                        // A 180 Hz saw. Subtracting the floor keeps the phase in [0, 1), and the
                        // input then runs from -3 to 3.
                        phase += 180.0 / rate;
                        phase -= std::floor(phase);
                        float x = i < n / 2 ? static_cast<float>(3.0 * (2.0 * phase - 1.0)) : 0.0f;
                        // At 48 kHz the spike lands on sample 800, the NaN on 807 and the infinity
                        // on 809. The saw goes on until 1200, so the hash also covers recovery
                        // under signal before the silent half.
                        if (i == n / 3)
                            x = 30.0f;
                        if (i == n / 3 + 7)
                            x = nan;
                        if (i == n / 3 + 9)
                            x = -inf;
                        h = test::GoldenChecksums::hashFloat(h, k.process(x));
                    }
                }
            const std::string name = "model " + std::to_string(model) + " revision " + std::to_string(duo) + " rate "
                                     + std::to_string(static_cast<int>(rate));
            EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << test::GoldenChecksums::hex(h);
        }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}

// The output bits while the settings walk: each input of the coefficients
// (cutoff, resonance, circuit, both circuit controls, the coupling switch)
// changed on its own, changed and changed back, and updates with nothing
// changed, at three rates after a prepare at another. A coefficient left stale
// by any of them shows.
TEST(FilterCircuitKernels, SettingsWalkRendersTheRecordedBits)
{
    test::GoldenChecksums golden("circuit-kernels");
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        // Prepared at another rate first: the rate's constants follow the second prepare.
        auto k = makeKernels(9, FilterMode::lowPass, 900.0f, 0.4f, 0.3f, 0.6f, 0, 1, false,
                             rate == 44100.0 ? 96000.0 : 44100.0);
        // No update follows here. The first step of the walk makes it before the first sample, so
        // that update has to pick up the new rate.
        k.prepare(rate);
        std::uint64_t h = test::GoldenChecksums::hashStart;
        // 9 stands at both ends, so steps 5 and 47 assign the model that is already running.
        const int circuits[] = {9, 7, 10, 8, 4, 11, 9};
        // 14 rounds of six steps, one input per step, which takes the circuit list through twice.
        for (int step = 0; step < 84; ++step)
        {
            switch (step % 6)
            {
                case 0: k.cutoffHz = 200.0f + 97.0f * static_cast<float>(step); break;
                case 1: k.resonance = static_cast<float>(step % 5) * 0.25f; break;
                case 2: k.circuitP1 = static_cast<float>((step * 7) % 11) / 10.0f; break;
                case 3: k.circuitP2 = static_cast<float>((step * 3) % 7) / 6.0f; break;
                case 4: k.dcoHpf = (step / 6) % 4; break;
                default: k.model = circuits[(step / 6) % 7]; break;
            }
            // Moves every 12 steps, together with a cutoff change. Model 10 runs from step 59 to
            // 64, so at step 60 its revision goes from 1 to 2 while it is sounding.
            k.duoRevision = (step / 12) % 3;
            k.updateCoefficients();
            if (step % 4 == 3)
                k.updateCoefficients(); // nothing changed
            if (step % 9 == 4)
            {
                // Changed and changed back before any sample.
                const float p2 = k.circuitP2;
                // The saved p2 is put back rather than computed as 1 - (1 - p2), which could
                // differ in the last bit and so change the recorded output.
                k.circuitP2 = 1.0f - p2;
                k.updateCoefficients();
                k.circuitP2 = p2;
                k.updateCoefficients();
            }
            for (int i = 0; i < 160; ++i)
            {
                // The sine's phase runs on across steps and the states are not cleared, so each
                // change of settings meets a circuit in motion.
                const float x = 2.5f * std::sin(0.021f * static_cast<float>(step * 160 + i));
                h = test::GoldenChecksums::hashFloat(h, k.process(x));
            }
        }
        const std::string name = "settings walk rate " + std::to_string(static_cast<int>(rate));
        EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << test::GoldenChecksums::hex(h);
    }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}

// The diode ladder's straight-line Newton solve against the general pivoted
// elimination: the same bits for every matrix of the ladder's shape, from the
// circuit's own coefficients, signed zeros, rows that need swapping at each
// column, zero pivots and non-finite entries.
TEST(FilterCircuitKernels, DiodeLadderSolveEqualsPivotedEliminationBitForBit)
{
    using Matrix = double[4][5];
    // Each solver gets its own copy of the matrix, so elimination in one cannot disturb the other.
    // The fifth column is the right-hand side. ASSERT_EQ leaves only this lambda, so after a
    // mismatch the calling loops go on to the remaining matrices.
    auto same = [](const Matrix& m, const char* what, int index)
    {
        Matrix general, straight;
        std::copy(&m[0][0], &m[0][0] + 20, &general[0][0]);
        std::copy(&m[0][0], &m[0][0] + 20, &straight[0][0]);
        double dGeneral[4] = {}, dStraight[4] = {};
        diodeLadderSolve::solvePivoted(general, 0, dGeneral);
        diodeLadderSolve::solveDiodeLadder(straight, dStraight);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(dGeneral[i]), std::bit_cast<std::uint64_t>(dStraight[i]))
                << what << " " << index << " d" << i << " " << dGeneral[i] << " " << dStraight[i];
    };
    // The circuit's matrix for gain a, feedback k, slopes s0..s4 and residuals r.
    auto ladder = [](Matrix& m, double a, double k, const double (&s)[5], const double (&r)[4])
    {
        // Each stage depends on itself and its neighbours, which leaves five fixed zeros; the last
        // entry of the first row's matrix part is the feedback from stage four. For a = 0.7, k = 3
        // and unit slopes the first row is 1.945, -0.245, 0, 2.1. With slopes of zero or more, 0.5
        // a s1 is always smaller than 1 + 1.35 a s1, so these matrices never need a swap at column
        // 0.
        const double rows[4][5] = {
            {1.0 + 1.35 * a * s[1], -0.35 * a * s[2], 0.0, a * k * s[0], r[0]},
            {-0.5 * a * s[1], 1.0 + 0.75 * a * s[2], -0.25 * a * s[3], 0.0, r[1]},
            {0.0, -0.5 * a * s[2], 1.0 + 0.75 * a * s[3], -0.25 * a * s[4], r[2]},
            {0.0, 0.0, -0.5 * a * s[3], 1.0 + 0.5 * a * s[4], r[3]},
        };
        std::copy(&rows[0][0], &rows[0][0] + 20, &m[0][0]);
    };
    int index = 0;
    // The all-zero slopes reduce the matrix to the identity, some of its zeros negative, so the
    // signed-zero residuals test the sign of each result.
    for (double a : {1.0e-9, 0.02, 0.7, 2.5, 40.0})
        for (double k : {0.0, 3.0, 13.5})
            for (const auto& slopes : {std::array<double, 5> {1.0, 1.0, 1.0, 1.0, 1.0},
                                       std::array<double, 5> {0.0, 0.0, 0.0, 0.0, 0.0},
                                       std::array<double, 5> {0.3, 0.0, 1.0, 0.0, 0.002}})
                for (const auto& residuals : {std::array<double, 4> {-0.0, -0.0, -0.0, -0.0},
                                              std::array<double, 4> {0.0, -0.0, 0.0, -0.0},
                                              std::array<double, 4> {0.25, -1.5, 3.0e-7, -9.0}})
                {
                    Matrix m;
                    const double s[5] = {slopes[0], slopes[1], slopes[2], slopes[3], slopes[4]};
                    const double r[4] = {residuals[0], residuals[1], residuals[2], residuals[3]};
                    ladder(m, a, k, s, r);
                    same(m, "ladder", index++);
                }
    // A swap needed at column 0, 1 or 2, zero pivots, non-finite entries.
    const double dInf = std::numeric_limits<double>::infinity();
    const double qnan = std::numeric_limits<double>::quiet_NaN();
    // In order: 5 beats 1 in column 0; elimination leaves -0.15 against 3 in column 1; it leaves
    // 0.2 against 3 in column 2. Then come a column 0 of zeros, two equal leading pairs that
    // cancel to a zero pivot in column 1, and an empty column 2. Infinite and NaN entries follow,
    // and the last matrix has signed zeros off the diagonal.
    const Matrix odd[] = {
        {{1.0, 0.5, 0.0, 0.2, 1.0}, {5.0, 1.0, 0.1, 0.0, 2.0}, {0.0, 0.3, 1.0, 0.4, -1.0}, {0.0, 0.0, 0.2, 1.0, 0.5}},
        {{4.0, 1.0, 0.0, 0.0, 1.0}, {1.0, 0.1, 1.0, 0.0, 1.0}, {0.0, 3.0, 1.0, 1.0, 1.0}, {0.0, 0.0, 1.0, 1.0, 1.0}},
        {{4.0, 1.0, 0.0, 2.0, 1.0}, {0.0, 1.0, -0.5, 0.0, 1.0}, {0.0, 0.2, 0.1, 1.0, -2.0}, {0.0, 0.0, 3.0, 1.0, 1.0}},
        {{0.0, 1.0, 0.0, 1.0, 1.0}, {0.0, 1.0, 1.0, 0.0, 1.0}, {0.0, 1.0, 1.0, 1.0, 1.0}, {0.0, 0.0, 1.0, 1.0, 1.0}},
        {{1.0, 1.0, 0.0, 1.0, 1.0}, {1.0, 1.0, 1.0, 0.0, 1.0}, {0.0, 0.0, 1.0, 1.0, 1.0}, {0.0, 0.0, 1.0, 1.0, 1.0}},
        {{1.0, 0.0, 0.0, 0.0, -0.0}, {0.0, 1.0, 0.0, 0.0, -0.0}, {0.0, 0.0, 0.0, 1.0, 1.0}, {0.0, 0.0, 0.0, 0.0, 1.0}},
        {{dInf, 1.0, 0.0, 1.0, 1.0}, {1.0, 2.0, 1.0, 0.0, qnan}, {0.0, 1.0, 3.0, 1.0, 1.0}, {0.0, 0.0, 1.0, dInf, 1.0}},
        {{qnan, 1.0, 0.0, 1.0, 1.0}, {1.0, 2.0, 1.0, 0.0, 1.0}, {0.0, 1.0, 3.0, 1.0, 1.0}, {0.0, 0.0, 1.0, 2.0, 1.0}},
        {{2.0, -0.0, 0.0, -0.0, 0.0}, {-0.0, 2.0, -0.0, 0.0, -0.0}, {0.0, -0.0, 2.0, -0.0, 0.0}, {0.0, 0.0, -0.0, 2.0, -0.0}},
    };
    index = 0;
    for (const auto& m : odd)
        same(m, "odd", index++);
    // Random matrices of the ladder's shape, entries over many scales and signs.
    std::mt19937 random(158u);
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    // Six draws in ten give ordinary values. The rest are zeros of either sign, tiny entries or
    // huge ones, so swaps and lost pivots come up at many places.
    auto entry = [&]
    {
        switch (pick(random))
        {
            case 0: return 0.0;
            case 1: return -0.0;
            case 2: return 1.0e-12 * unit(random);
            case 3: return 1.0e6 * unit(random);
            default: return 4.0 * unit(random);
        }
    };
    for (int n = 0; n < 20000; ++n)
    {
        // Only the 15 places the ladder can fill are drawn. The other five must stay zero, as the
        // straight-line solve is meant for this shape alone.
        Matrix m = {};
        for (auto [row, col] : {std::pair {0, 0}, {0, 1}, {0, 3}, {0, 4}, {1, 0}, {1, 1}, {1, 2}, {1, 4}, {2, 1},
                                {2, 2}, {2, 3}, {2, 4}, {3, 2}, {3, 3}, {3, 4}})
            m[row][col] = entry();
        same(m, "random", n);
    }
}

// ---------------------------------------------------------------------------
// Pure analog filter

TEST(PureAnalogFilter, FeedbackLawCalibrationPoints)
{
    // Four equal poles in a loop start to oscillate at a feedback of 4, since each passes 1 /
    // sqrt(2) at the cutoff and the four together a quarter. Full resonance lies above that at
    // both ends tested, and 0.8 at 300 Hz is already past it.
    EXPECT_NEAR(PureAnalogFilter::feedbackFor(300.0f, 0.8f), 4.111, 1e-5);
    EXPECT_NEAR(PureAnalogFilter::feedbackFor(20000.0f, 1.0f), 5.0, 1e-6);
    EXPECT_NEAR(PureAnalogFilter::feedbackFor(100.0f, 1.0f), 5.05, 1e-6);
    for (float c : {10.0f, 400.0f, 3000.0f, 19000.0f})
        EXPECT_EQ(PureAnalogFilter::feedbackFor(c, 0.0f), 0.0) << c;
    EXPECT_NEAR(PureAnalogFilter::feedbackFor(300.0f, 88.0f / 127.0f), 3.6142098903656006, 1e-5);
}

TEST(PureAnalogFilter, ParameterClamps)
{
    struct Case
    {
        float cutoff, resonance, storedCutoff, storedResonance;
    };
    // Finite values are clamped, the cutoff to 10 Hz and to 19200, which is 0.4 of the sample
    // rate. Non-finite ones fall back to 1000 Hz and zero resonance, so an infinite resonance
    // becomes 0 while 2 becomes 1.
    const Case cases[] = {{5.0f, 0.5f, 10.0f, 0.5f},     {30000.0f, 0.5f, 19200.0f, 0.5f},
                          {1000.0f, -0.2f, 1000.0f, 0.0f}, {nan, 2.0f, 1000.0f, 1.0f},
                          {inf, inf, 1000.0f, 0.0f},       {1000.0f, nan, 1000.0f, 0.0f}};
    for (const auto& c : cases)
    {
        PureAnalogFilter f;
        f.prepare(fs);
        f.setParameters(c.cutoff, c.resonance);
        EXPECT_EQ(f.storedCutoff(), c.storedCutoff) << c.cutoff;
        EXPECT_EQ(f.storedResonance(), c.storedResonance) << c.resonance;
    }
}

TEST(PureAnalogFilter, DriveOneUsesTheFirstCalibrationColumn)
{
    PureAnalogFilter f;
    f.prepare(fs);
    f.setParameters(1000.0f, 0.3f);
    // The drive arrives with each sample, so one process call is needed before the gain and offset
    // that depend on it can be read.
    f.process(0.0f, 1.0f);
    EXPECT_DOUBLE_EQ(f.driveGainValue(), 2.20105764);
    EXPECT_DOUBLE_EQ(f.driveOffsetValue(), 0.0);

    // A drive below 1 (or NaN) is treated as 1.
    PureAnalogFilter a, b;
    for (auto* p : {&a, &b})
    {
        p->prepare(fs);
        p->setParameters(800.0f, 0.5f);
    }
    for (int i = 0; i < 500; ++i)
    {
        const float x = 0.4f * std::sin(0.02f * static_cast<float>(i));
        const float drive = (i % 2) ? 0.5f : nan;
        ASSERT_EQ(a.process(x, drive), b.process(x, 1.0f));
    }
}

// Ladder at 2 fs, fed the midpoint and then the sample: the even/odd parts of
// the 2 fs response combine as L_even + cos(w/2) L_odd at the base rate.
cd pureAnalogResponse(double f, double cutoff, double k, double gain)
{
    // The ladder runs at twice the base rate, so the cutoff is prewarped against 96000.
    const double g = std::tan(std::numbers::pi * cutoff / (2.0 * fs));
    auto ladder = [&](cd zi)
    {
        const cd p4 = std::pow(tptLowPass(g, zi), 4);
        return 0.7 * p4 / (1.0 + k * p4);
    };
    const cd l = ladder(unitDelay(f, 2.0 * fs));
    // Negating the unit delay gives the response shifted by the base rate. Half the sum with l
    // keeps the even taps and half the difference the odd ones. The odd taps meet the interpolated
    // midpoints, whose averaging costs cos(w/2), about 0.947 at 5 kHz.
    const cd image = ladder(-unitDelay(f, 2.0 * fs));
    const double w = 2.0 * std::numbers::pi * f / fs;
    const cd h = 0.5 * (l + image) + std::cos(0.5 * w) * 0.5 * (l - image);
    // One-pole low-pass with a 3 Hz corner, subtracted from the signal. At DC the low-pass is
    // exactly 1, so the block's gain is zero there.
    const double a = 1.0 - std::exp(-2.0 * std::numbers::pi * 3.0 / fs);
    const cd dcBlock = 1.0 - a / (1.0 - (1.0 - a) * unitDelay(f, fs));
    return gain * h * dcBlock;
}

TEST(PureAnalogFilter, SmallSignalResponseMatchesLinearisedLadder)
{
    for (float resonance : {0.0f, 0.6f})
        for (double f : {50.0, 300.0, 1000.0, 2000.0, 5000.0})
        {
            PureAnalogFilter p;
            p.prepare(fs);
            p.setParameters(1000.0f, resonance);
            // Runs one silent sample so the gains below reflect drive 1 before they enter the
            // expected response.
            p.process(0.0f, 1.0f);
            const double k = PureAnalogFilter::feedbackFor(1000.0f, resonance);
            const double gain = p.driveGainValue() * p.outputGainValue();
            const double expected = toDb(pureAnalogResponse(f, 1000.0, k, gain));
            const double measured = measureGainDb([&](float x) { return p.process(x, 1.0f); }, f, fs, 1e-4);
            EXPECT_NEAR(measured, expected, 0.5) << "resonance " << resonance << " at " << f;
        }
}

TEST(PureAnalogFilter, FullResonanceRingsFromSilenceNearTheCutoff)
{
    for (float cutoff : {220.0f, 1000.0f, 4000.0f})
    {
        PureAnalogFilter p;
        p.prepare(fs);
        p.setParameters(cutoff, 1.0f);
        int crossings = 0;
        float previous = 0.0f, peak = 0.0f;
        for (int i = 0; i < 96000; ++i)
        {
            const float y = p.process(0.0f, 1.0f);
            ASSERT_TRUE(std::isfinite(y));
            // The first second is left for the oscillation to build up. The rising zero crossings
            // in the second one then count its frequency directly in Hz.
            if (i >= 48000)
            {
                if (previous < 0.0f && y >= 0.0f)
                    ++crossings;
                peak = std::max(peak, std::fabs(y));
            }
            previous = y;
        }
        EXPECT_GT(peak, 0.05f) << cutoff;
        EXPECT_NEAR(static_cast<double>(crossings), cutoff, 0.3 * cutoff) << cutoff; // one second of ringing
    }
    // Below the threshold (k < 4) silence stays silent.
    PureAnalogFilter quiet;
    // The output has to be exactly zero, so whatever starts the ringing above must not leak out at
    // moderate resonance.
    quiet.prepare(fs);
    quiet.setParameters(1000.0f, 0.5f);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(quiet.process(0.0f, 1.0f), 0.0f);
}

TEST(PureAnalogFilter, DcIsBlockedAndBadInputNeverSticks)
{
    PureAnalogFilter p;
    p.prepare(fs);
    p.setParameters(2000.0f, 0.7f);
    float y = 1.0f;
    for (int i = 0; i < 3 * 48000; ++i)
        y = p.process(0.5f, 4.0f);
    EXPECT_LT(std::fabs(y), 1e-3f);
    for (float bad : {nan, inf, -inf, 1e30f})
        EXPECT_TRUE(std::isfinite(p.process(bad, bad))) << bad;
    // Ordinary input at a high drive after the bad values: a NaN kept in any state would surface
    // here.
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(std::isfinite(p.process(0.3f * std::sin(0.01f * static_cast<float>(i)), 32.0f)));
}

// ---------------------------------------------------------------------------
// Coupled loop filter

TEST(CoupledLoopFilter, ResonanceMapsToLoopGainAndOutputScale)
{
    CoupledLoopFilter f;
    f.prepare(fs);
    EXPECT_DOUBLE_EQ(f.feedbackGain(), 1.0);
    EXPECT_NEAR(f.outputScaleValue(), 1.1547005383792517, 1e-15);
    // The values fit k = 4 - 3 (1 - r)^2 and a scale of (1 + k) / sqrt(3): r = 0.5 gives 3.25 and
    // 4.25 / 1.732 = 2.4537. The level at DC, scale / (1 + k), therefore stays at 1 / sqrt(3) for
    // every resonance. Values outside 0 to 1 act like the nearest end.
    const std::tuple<float, double, double> cases[] = {
        {0.0f, 1.0, 1.1547}, {1.0f, 4.0, 2.8868}, {-0.5f, 1.0, 1.1547}, {5.0f, 4.0, 2.8868}, {0.5f, 3.25, 2.4537}};
    for (auto [r, k, scale] : cases)
    {
        f.setParameters(1000.0f, r);
        EXPECT_NEAR(f.feedbackGain(), k, 1e-9) << r;
        EXPECT_NEAR(f.outputScaleValue(), scale, 1e-4) << r;
    }
    EXPECT_NEAR(CoupledLoopFilter::driveGain(0.0f), 1.0, 1e-12);
    EXPECT_NEAR(CoupledLoopFilter::driveGain(0.5f), 3.427, 1e-3);
    EXPECT_NEAR(CoupledLoopFilter::driveGain(1.0f), 33.0, 1e-9);
    EXPECT_NEAR(CoupledLoopFilter::driveGain(-2.0f), 1.0, 1e-12);
}

TEST(CoupledLoopFilter, CutoffLimits)
{
    auto stageFor = [](float cutoff)
    {
        CoupledLoopFilter f;
        f.prepare(fs);
        f.setParameters(cutoff, 0.0f);
        return f.stageCoefficientValue();
    };
    auto expected = [](double fc)
    {
        const double g = std::tan(std::numbers::pi * fc / fs);
        return g / (1.0 + g);
    };
    // The cutoff is held between 10 Hz and 21600, which is 0.45 of the sample rate, where the
    // tangent is still finite and positive.
    EXPECT_DOUBLE_EQ(stageFor(3.0f), expected(10.0));
    EXPECT_DOUBLE_EQ(stageFor(30000.0f), expected(21600.0));
    EXPECT_DOUBLE_EQ(stageFor(440.0f), expected(440.0));
}

TEST(CoupledLoopFilter, SmallSignalResponseIsTheZeroDelayLoop)
{
    for (float resonance : {0.0f, 0.7f})
        for (float drive : {1.0f, 4.0f})
            for (double f : {100.0, 800.0, 1000.0, 1300.0, 4000.0})
            {
                CoupledLoopFilter c;
                c.prepare(fs);
                c.setParameters(1000.0f, resonance);
                const double g = std::tan(std::numbers::pi * 1000.0 / fs);
                // This filter is modelled at the base rate, with no oversampling in the delay.
                const cd p4 = std::pow(tptLowPass(g, unitDelay(f, fs)), 4);
                const double k = c.feedbackGain();
                // The feedback term has no extra delay, and drive is a plain gain for small
                // signals. At resonance 0.7 k is 3.73, close to the limit of 4, so the loop gains
                // about 20 dB at the cutoff with drive 1.
                const cd h = static_cast<double>(drive) * c.outputScaleValue() * p4 / (1.0 + k * p4);
                const double measured = measureGainDb([&](float x) { return c.process(x, drive); }, f, fs, 1e-5);
                EXPECT_NEAR(measured, toDb(h), 0.5) << resonance << " " << drive << " " << f;
            }
}

TEST(CoupledLoopFilter, InputIsClampedAndOutputBounded)
{
    CoupledLoopFilter a, b;
    for (auto* f : {&a, &b})
    {
        f->prepare(fs);
        f->setParameters(5000.0f, 1.0f);
    }
    // Exact equality with an input of 64 shows that the larger one is clamped before it touches
    // any state.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.process(1000.0f, 33.0f), b.process(64.0f, 33.0f));
    for (float bad : {nan, inf, -inf})
        EXPECT_TRUE(std::isfinite(a.process(bad, bad)));
    for (int i = 0; i < 10000; ++i)
    {
        // A full-scale square wave that flips every 32 samples, with a drive above the 33 that
        // driveGain reaches at its top.
        const float y = a.process((i & 32) ? 64.0f : -64.0f, 50.0f);
        ASSERT_TRUE(std::isfinite(y) && std::fabs(y) <= 1.0f);
    }
}
} // namespace
