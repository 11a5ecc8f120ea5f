// State-variable filter, oversampling low-pass and parametric section: clamps,
// caches, flushing and measured frequency responses against the analytic ones.
#include "engine/filters/OversamplingLowpass.h"
#include "engine/filters/ParametricSection.h"
#include "engine/filters/StateVariableFilter.h"
#include "tests/engine/filters/ToneProbe.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

using namespace tembra;
using tembra::test::measureGainDb;

namespace
{
// Runs the three filter classes sample by sample and checks them in two ways. Frequency responses
// are measured with tones and compared with closed formulas or fixed decibel figures. Clamps,
// states and the handling of bad values are checked mostly by exact equality, often against a
// second filter that was given the same settings and the same history. In those twin tests both
// filters must be stepped alike, except where the point is that one of them did not move.
constexpr double fs = 48000.0;
const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// Analog prototype through the prewarped bilinear map, which is exactly what the
// trapezoidal integrators realise.
double svfTextbookDb(FilterMode mode, double cutoff, double q, double f)
{
    // Frequency as a multiple of the cutoff after bilinear warping, so it is 1 at the cutoff
    // itself. There d shrinks to j * k and the low-pass gain equals Q: with Q = 0.5 that is -6.02
    // dB.
    const double omega = std::tan(std::numbers::pi * f / fs) / std::tan(std::numbers::pi * cutoff / fs);
    const std::complex<double> s(0.0, omega);
    const double k = 1.0 / q;
    const std::complex<double> d = s * s + k * s + 1.0;
    std::complex<double> h;
    switch (mode)
    {
        case FilterMode::lowPass: h = 1.0 / d; break;
        case FilterMode::highPass: h = s * s / d; break;
        // Not normalised: the gain at the cutoff is 1 / k = Q, so resonance raises the peak. The
        // band-pass of ParametricSection differs, peaking at 0 dB.
        case FilterMode::bandPass: h = s / d; break;
        case FilterMode::notch: h = (s * s + 1.0) / d; break;
        // At the cutoff s / d equals Q, which makes the gain Q + 0.5. With Q = 0.5 the added term
        // vanishes and the response is flat.
        case FilterMode::peak: h = 1.0 + (1.0 - k / 2.0) * s / d; break;
        default: h = 1.0; break;
    }
    // The floor of 1e-12, or -240 dB, keeps the logarithm finite where a notch is exactly zero.
    return 20.0 * std::log10(std::max(std::abs(h), 1e-12));
}

struct SvfCase
{
    FilterMode mode;
    float cutoff;
    float resonance;
    double frequency;
};

class SvfMagnitude : public ::testing::TestWithParam<SvfCase>
{
};

TEST_P(SvfMagnitude, MatchesTextbookResponse)
{
    const auto c = GetParam();
    StateVariableFilter svf;
    svf.prepare(fs);
    svf.setMode(c.mode);
    svf.setCutoffAndResonance(c.cutoff, c.resonance);
    const double measured = measureGainDb([&](float x) { return svf.processSample(x); }, c.frequency, fs);
    // Uses the cutoff and Q the filter reports, not the ones requested, so this test judges the
    // response alone. The mapping from resonance to Q is checked by the clamp test below.
    const double expected = svfTextbookDb(c.mode, svf.currentCutoffHz(), svf.currentQ(), c.frequency);
    // Deep notches cannot be measured to 0.5 dB; there only check they are deep.
    if (expected < -60.0)
        EXPECT_LT(measured, -50.0);
    else
        EXPECT_NEAR(measured, expected, 0.5) << "mode " << static_cast<int>(c.mode) << " at " << c.frequency;
}

std::vector<SvfCase> svfCases()
{
    std::vector<SvfCase> cases;
    // Modes are given by number and cast. Five modes, three resonances and five frequencies make
    // 75 cases, with 1000 Hz falling exactly on the cutoff.
    for (int m : {0, 1, 2, 4, 5})
        for (float res : {0.0f, 0.5f, 0.9f})
            for (double f : {100.0, 700.0, 1000.0, 1500.0, 8000.0})
                cases.push_back({static_cast<FilterMode>(m), 1000.0f, res, f});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllRenderedModes, SvfMagnitude, ::testing::ValuesIn(svfCases()));

TEST(StateVariableFilter, LowPassIsThreeDecibelsDownAtCutoffWithoutResonance)
{
    StateVariableFilter svf;
    svf.prepare(fs);
    svf.setCutoffAndQ(1000.0f, 0.70710678f);
    EXPECT_NEAR(measureGainDb([&](float x) { return svf.processSample(x); }, 1000.0, fs), -3.01, 0.05);
    // Warping puts 4 kHz at about 4.09 times the cutoff rather than 4, so the exact figure is near
    // -24.5 dB instead of the analog -24.1 dB.
    EXPECT_NEAR(measureGainDb([&](float x) { return svf.processSample(x); }, 4000.0, fs), -24.6, 0.5);
}

TEST(StateVariableFilter, ModesSixToEightPassTheInputButAdvanceTheState)
{
    for (int m : {6, 7, 8})
    {
        StateVariableFilter svf, reference;
        for (auto* f : {&svf, &reference})
        {
            f->prepare(fs);
            f->setCutoffAndResonance(500.0f, 0.3f);
        }
        svf.setMode(static_cast<FilterMode>(m));
        reference.setMode(FilterMode::lowPass);
        for (int i = 0; i < 200; ++i)
        {
            const float x = std::sin(0.05f * static_cast<float>(i));
            EXPECT_EQ(svf.processSample(x), x);
            // The reference must see every sample too, since the last check compares the states
            // the two filters have built up.
            reference.processSample(x);
        }
        // Both filters have the same state now: switching to low-pass gives the same sample.
        svf.setMode(FilterMode::lowPass);
        // Holds only if the pass-through modes moved the state as low-pass does and if changing
        // the mode does not clear it.
        EXPECT_EQ(svf.processSample(0.5f), reference.processSample(0.5f)) << m;
    }
}

TEST(StateVariableFilter, BypassReturnsFlushedInputAndLeavesStateAlone)
{
    StateVariableFilter svf, reference;
    for (auto* f : {&svf, &reference})
    {
        f->prepare(fs);
        f->setCutoffAndResonance(800.0f, 0.5f);
        for (int i = 0; i < 50; ++i)
            f->processSample(0.3f);
    }
    svf.setMode(FilterMode::bypass);
    // The reference is not stepped during these three bypassed samples. The equality at the end
    // therefore shows that bypass froze the state, unlike modes 6 to 8 above.
    EXPECT_EQ(svf.processSample(0.7f), 0.7f);
    EXPECT_EQ(svf.processSample(nan), 0.0f);
    EXPECT_EQ(svf.processSample(1e-40f), 0.0f);
    svf.setMode(FilterMode::lowPass);
    EXPECT_EQ(svf.processSample(0.3f), reference.processSample(0.3f));
}

TEST(StateVariableFilter, ClampsCutoffAndResonance)
{
    struct Case
    {
        bool withResonance;
        // The control is a resonance from 0 to 1 or a Q, depending on withResonance.
        float cutoff, control, expectedCutoff, expectedQ;
    };
    // Both setters stop at 0.45 of the rate, 21600 Hz here, but their floors differ: 10 Hz with
    // resonance, 1 Hz with Q. Resonance maps to Q as 0.5 + 19.5 * r * r, so 0.5 gives 5.375 and 1
    // gives 20, while a direct Q may range from 0.05 to 50. Infinities clamp like any large value.
    const Case cases[] = {
        {true, 5.0f, 0.0f, 10.0f, 0.5f},
        {false, 5.0f, 0.7f, 5.0f, 0.7f},
        {true, 30000.0f, 0.0f, 21600.0f, 0.5f},
        {false, 30000.0f, 0.7f, 21600.0f, 0.7f},
        {true, 1000.0f, 1.0f, 1000.0f, 20.0f},
        {true, 1000.0f, 0.5f, 1000.0f, 5.375f},
        {true, 1000.0f, 7.0f, 1000.0f, 20.0f},
        {true, 1000.0f, -3.0f, 1000.0f, 0.5f},
        {false, 0.1f, 0.01f, 1.0f, 0.05f},
        {false, 1000.0f, 500.0f, 1000.0f, 50.0f},
        {true, -inf, 0.2f, 10.0f, 0.5f + 19.5f * 0.04f},
        {false, inf, 1.0f, 21600.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        StateVariableFilter svf;
        svf.prepare(fs);
        if (c.withResonance)
            svf.setCutoffAndResonance(c.cutoff, c.control);
        else
            svf.setCutoffAndQ(c.cutoff, c.control);
        EXPECT_FLOAT_EQ(svf.currentCutoffHz(), c.expectedCutoff) << c.cutoff;
        EXPECT_FLOAT_EQ(svf.currentQ(), c.expectedQ) << c.control;
    }
}

TEST(StateVariableFilter, NanCutoffOrResonanceKeepsThePreviousSettings)
{
    StateVariableFilter svf, reference;
    for (auto* f : {&svf, &reference})
    {
        f->prepare(fs);
        f->setCutoffAndResonance(1200.0f, 0.4f);
    }
    svf.setCutoffAndResonance(nan, 0.4f);
    svf.setCutoffAndResonance(1200.0f, nan);
    svf.setCutoffAndQ(nan, nan);
    EXPECT_EQ(svf.currentCutoffHz(), 1200.0f);
    // Q is not read back here. Equal output over 100 samples shows that the coefficients also
    // stayed as they were.
    for (int i = 0; i < 100; ++i)
    {
        const float x = std::sin(0.1f * static_cast<float>(i));
        ASSERT_EQ(svf.processSample(x), reference.processSample(x));
    }
}

TEST(StateVariableFilter, DefaultsBeforeFirstSetCall)
{
    // Until a cutoff is set, the low-pass and band-pass outputs are zero and the other three
    // return the input. Ten equal samples are fed because with a working cutoff the low-pass
    // output would climb from sample to sample.
    const std::pair<FilterMode, float> cases[] = {{FilterMode::lowPass, 0.0f}, {FilterMode::bandPass, 0.0f},
                                                  {FilterMode::highPass, 0.5f}, {FilterMode::notch, 0.5f},
                                                  {FilterMode::peak, 0.5f}};
    for (auto [mode, expected] : cases)
    {
        StateVariableFilter svf;
        svf.prepare(fs);
        svf.setMode(mode);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(svf.processSample(0.5f), expected);
    }
}

TEST(StateVariableFilter, SelfResonanceStaysBoundedAndBadInputNeverSticks)
{
    StateVariableFilter svf;
    svf.prepare(fs);
    svf.setMode(FilterMode::bandPass);
    // The top of both ranges. This needs the Q setter, as the resonance control ends at a Q of 20.
    svf.setCutoffAndQ(21600.0f, 50.0f);
    const float bad[] = {nan, inf, -inf, 1e30f, -1e30f, 1e-42f};
    float peak = 0.0f;
    for (int i = 0; i < 20000; ++i)
    {
        // Every 97th sample is a bad value, going round the six in turn: NaN at 0, infinity at 97,
        // and NaN again at 582. The rest alternate between -1 and 1, the fastest signal the rate
        // can carry.
        const float x = (i % 97 == 0) ? bad[(i / 97) % 6] : ((i & 1) ? 1.0f : -1.0f);
        const float y = svf.processSample(x);
        ASSERT_TRUE(std::isfinite(y)) << i;
        if (i > 19000)
            peak = std::max(peak, std::fabs(y));
    }
    // Looks at the last 999 samples: a filter that had shut down to silence after a bad value
    // would pass the finite check but fail here.
    EXPECT_GT(peak, 0.0f);
    // Silence after the storm decays to exactly zero (flushed sub-normals).
    for (int i = 0; i < 200000; ++i)
        svf.processSample(0.0f);
    EXPECT_EQ(svf.processSample(0.0f), 0.0f);
}

TEST(StateVariableFilter, LowHighMorphBlendsTheTwoOutputs)
{
    for (float morph : {0.0f, 0.25f, 1.0f})
    {
        StateVariableFilter morphing, low, high;
        for (auto* f : {&morphing, &low, &high})
        {
            f->prepare(fs);
            f->setCutoffAndResonance(900.0f, 0.6f);
        }
        // The two references differ only in mode. Fed the same input they hold the same state as
        // the morphing filter, so their outputs are the two ends of the blend.
        low.setMode(FilterMode::lowPass);
        high.setMode(FilterMode::highPass);
        morphing.setMode(FilterMode::bypass); // ignored by the morph
        for (int i = 0; i < 300; ++i)
        {
            const float x = std::sin(0.07f * static_cast<float>(i));
            const float expected = (1.0f - morph) * low.processSample(x) + morph * high.processSample(x);
            // Allows for rounding, since the blend may be computed in another order than in the
            // expected value.
            EXPECT_NEAR(morphing.processLowHighMorph(x, morph), expected, 1e-5f);
        }
    }
}

TEST(StateVariableFilter, PrepareForcesRecomputeAndClearsState)
{
    StateVariableFilter svf;
    svf.prepare(48000.0);
    svf.setCutoffAndResonance(1000.0f, 0.0f);
    svf.processSample(1.0f);
    svf.prepare(96000.0);
    svf.setCutoffAndResonance(1000.0f, 0.0f); // same values, new rate: must recompute
    // Coefficients left over from 48 kHz would put the cutoff at 2 kHz and give about -1.9 dB
    // here, not the -6.02 dB expected.
    EXPECT_NEAR(measureGainDb([&](float x) { return svf.processSample(x); }, 1000.0, 96000.0),
                svfTextbookDb(FilterMode::lowPass, 500.0, 0.5, 500.0), 0.05); // 1 kHz at 96 k == 500 Hz at 48 k
    svf.prepare(std::numeric_limits<double>::quiet_NaN());
    // A rate of NaN is replaced by 1 Hz, which keeps later divisions by the rate finite.
    EXPECT_EQ(svf.currentSampleRate(), 1.0);
}

TEST(StateVariableFilter, ProcessingAllocatesNothingAndIsDeterministic)
{
    auto render = []
    {
        StateVariableFilter svf;
        svf.prepare(fs);
        std::vector<float> out(4096);
        // Created after prepare and the output vector, so their allocations are not counted. The
        // count is read before the lambda returns.
        tembra::test::AllocationGuard guard;
        for (int i = 0; i < 4096; ++i)
        {
            svf.setMode(static_cast<FilterMode>(i % 9));
            // The cutoff changes on every sample, so no call can reuse the previous settings and
            // the coefficient work falls under the guard as well.
            svf.setCutoffAndResonance(100.0f + static_cast<float>(i), 0.8f);
            out[static_cast<size_t>(i)] = svf.processSample(std::sin(0.013f * static_cast<float>(i * i % 1000)));
        }
        EXPECT_EQ(guard.allocations(), 0u);
        return out;
    };
    const auto a = render();
    const auto b = render();
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float)));
}

// ---------------------------------------------------------------------------

TEST(OversamplingLowpass, FactorOneIsAWireEvenForNan)
{
    // Factors below 1 count as 1. At that factor samples pass untouched, NaN included, whereas at
    // factor 2 the test further down expects NaN to become zero.
    for (int factor : {1, 0, -3})
    {
        OversamplingLowpass lp;
        lp.prepare(48000.0, factor);
        EXPECT_EQ(lp.oversamplingFactor(), 1);
        EXPECT_EQ(lp.process(0.123f), 0.123f);
        EXPECT_TRUE(std::isnan(lp.process(nan)));
    }
}

TEST(OversamplingLowpass, FactorRounding)
{
    // Factors go down to the nearest supported one, so 3 becomes 2 and anything above 4 becomes 4.
    const std::pair<int, int> cases[] = {{2, 2}, {3, 2}, {4, 4}, {5, 4}, {100, 4}};
    for (auto [in, out] : cases)
    {
        OversamplingLowpass lp;
        lp.prepare(48000.0, in);
        EXPECT_EQ(lp.oversamplingFactor(), out);
    }
}

TEST(OversamplingLowpass, ButterworthCornerAtPointFourFiveOfBaseRate)
{
    struct Case
    {
        int factor;
        double frequency;
        double expectedDb;
        double tolerance;
    };
    // Fourth-order Butterworth at 21.6 kHz, bilinear at the oversampled rate.
    auto butterworthDb = [](double f, double rate)
    {
        // The eighth power is twice the filter order of four. For 30 kHz at 96 kHz the ratio is
        // about 1.75, which gives roughly -19.5 dB.
        const double omega = std::tan(std::numbers::pi * f / rate) / std::tan(std::numbers::pi * 21600.0 / rate);
        return -10.0 * std::log10(1.0 + std::pow(omega, 8.0));
    };
    const Case cases[] = {
        {2, 1000.0, 0.0, 0.05}, {2, 21600.0, -3.01, 0.1}, {2, 30000.0, butterworthDb(30000.0, 96000.0), 0.5},
        {4, 21600.0, -3.01, 0.1}, {4, 40000.0, butterworthDb(40000.0, 192000.0), 0.5},
    };
    for (const auto& c : cases)
    {
        OversamplingLowpass lp;
        lp.prepare(48000.0, c.factor);
        // The filter runs at the oversampled rate, so the probe tone has to be generated at that
        // rate too.
        const double rate = 48000.0 * c.factor;
        EXPECT_NEAR(measureGainDb([&](float x) { return lp.process(x); }, c.frequency, rate), c.expectedDb,
                    c.tolerance)
            << c.factor << " " << c.frequency;
    }
}

TEST(OversamplingLowpass, BadInputIsFlushedAndResetClears)
{
    OversamplingLowpass lp;
    lp.prepare(44100.0, 2);
    // One filter takes all four in turn. Had NaN or infinity entered its state, the outputs after
    // it would not be zero.
    for (float x : {nan, inf, -inf, 1e-40f})
        EXPECT_EQ(lp.process(x), 0.0f);
    lp.process(1.0f);
    lp.reset();
    // Without the reset, the tail of the 1.0 just fed in would show in this sample.
    EXPECT_EQ(lp.process(0.0f), 0.0f);
}

TEST(OversamplingLowpass, BiquadSetLowPassMatchesCookbook)
{
    OversamplingLowpass::Biquad bq;
    bq.setLowPass(48000.0, 2000.0, 0.7071);
    EXPECT_NEAR(measureGainDb([&](float x) { return bq.process(x); }, 2000.0, 48000.0), -3.01, 0.05);
    bq.reset();
    bq.setLowPass(48000.0, 1.0, 0.0); // 10 Hz and Q 0.05: still finite and stable
    for (int i = 0; i < 10000; ++i)
        ASSERT_TRUE(std::isfinite(bq.process(1.0f)));
}

// ---------------------------------------------------------------------------

struct SectionCase
{
    int type;
    float frequency, gainDb, q;
    double probe;
    double expectedDb;
    double tolerance;
};

class ParametricMagnitude : public ::testing::TestWithParam<SectionCase>
{
};

TEST_P(ParametricMagnitude, MeasuredGain)
{
    const auto c = GetParam();
    ParametricSection section;
    section.set(fs, c.type, c.frequency, c.gainDb, c.q);
    const double ch0 = measureGainDb([&](float x) { return section.process(x, 0); }, c.probe, fs);
    EXPECT_NEAR(ch0, c.expectedDb, c.tolerance) << "type " << c.type;
}

// The low and high-pass rows have Q near 0.7071 and so sit 3.01 dB down at their corner; one
// decade below, the high-pass is at -40 dB. The band-pass with a Q of 4, probed two octaves below
// its centre, works out at about -23.5 dB.
INSTANTIATE_TEST_SUITE_P(
    CookbookTypes, ParametricMagnitude,
    ::testing::Values(SectionCase {0, 200.0f, 12.0f, 0.707f, 20.0, 12.0, 0.2},    // low shelf
                      SectionCase {0, 200.0f, 12.0f, 0.707f, 12000.0, 0.0, 0.1},
                      SectionCase {1, 1000.0f, 9.0f, 2.0f, 1000.0, 9.0, 0.05},    // bell: full gain at centre
                      SectionCase {1, 1000.0f, -9.0f, 2.0f, 1000.0, -9.0, 0.05},
                      SectionCase {2, 1000.0f, 24.0f, 0.7071f, 1000.0, -3.01, 0.05}, // high-pass ignores gain
                      SectionCase {2, 1000.0f, 0.0f, 0.7071f, 100.0, -40.0, 0.5},
                      SectionCase {3, 4000.0f, -6.0f, 0.707f, 20000.0, -6.0, 0.3}, // high shelf
                      SectionCase {7, 4000.0f, -6.0f, 0.707f, 20000.0, -6.0, 0.3}, // unknown type: high shelf
                      SectionCase {4, 1000.0f, 0.0f, 0.7071f, 1000.0, -3.01, 0.05}, // low-pass
                      SectionCase {5, 1000.0f, 10.0f, 4.0f, 1000.0, 0.0, 0.05},   // band-pass, 0 dB peak
                      SectionCase {5, 1000.0f, 0.0f, 4.0f, 250.0, -23.5, 0.5}));

TEST(ParametricSection, ChannelsAreIndependentAndStatesSurviveSet)
{
    ParametricSection section;
    section.set(fs, 4, 500.0f, 0.0f, 0.7f);
    for (int i = 0; i < 100; ++i)
        section.process(1.0f, 0);
    EXPECT_EQ(section.z1[1], 0.0f);
    EXPECT_EQ(section.z2[1], 0.0f);
    const float z1 = section.z1[0];
    // Changes type, frequency and gain at once. Only the coefficients may change, so a section can
    // be retuned in mid-signal without losing its history.
    section.set(fs, 1, 800.0f, 3.0f, 1.0f);
    EXPECT_EQ(section.z1[0], z1);
}

TEST(ParametricSection, ChannelOutsideZeroOrOneStaysInsideTheStates)
{
    ParametricSection reference, section;
    reference.set(fs, 4, 500.0f, 0.0f, 0.7f);
    section.set(fs, 4, 500.0f, 0.0f, 0.7f);
    for (int i = 0; i < 50; ++i)
    {
        const float x = i == 0 ? 1.0f : 0.0f;
        // Channel 2 shares the state of channel 0, and -1 that of channel 1, as the lowest bit of
        // the number would choose. The impulse response is long enough to show a mix-up of the two
        // states.
        EXPECT_EQ(section.process(x, 2), reference.process(x, 0)) << i;
        EXPECT_EQ(section.process(x, -1), reference.process(x, 1)) << i;
    }
}

TEST(ParametricSection, NonFiniteArgumentsKeepCoefficientsAndOutputStaysFinite)
{
    ParametricSection section;
    section.set(fs, 1, 1000.0f, 6.0f, 1.0f);
    // Serves as witness for the four calls that follow, each with one unusable argument:
    // frequency, gain, Q and then a rate of zero.
    const float b0 = section.b0;
    section.set(fs, 1, nan, 6.0f, 1.0f);
    section.set(fs, 1, 1000.0f, inf, 1.0f);
    section.set(fs, 1, 1000.0f, 6.0f, nan);
    section.set(0.0, 1, 1000.0f, 6.0f, 1.0f);
    EXPECT_EQ(section.b0, b0);
    // Taken literally, a gain of a million decibels would overflow even a double.
    section.set(fs, 0, 100.0f, 1e6f, 1.0f); // absurd gain is limited, not overflowed
    EXPECT_TRUE(std::isfinite(section.b0));
    // The bad samples come first, so a state they had spoiled would show up in the outputs for 1
    // and -1.
    for (float x : {nan, inf, 1.0f, -1.0f})
        EXPECT_TRUE(std::isfinite(section.process(x, 0)));
}
} // namespace
