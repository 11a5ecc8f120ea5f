// Worked values of the Spectrum kernels and the variant networks: response
// type mapping, level corrections, table rows, comb tuning, vowel positions,
// ladder drive matching and solvers, steep split band edges, phase blend Q
// grid and tapped cascade feedback.
#include "engine/filters/BiquadKernel.h"
#include "engine/filters/MatchedLadderKernel.h"
#include "engine/filters/PhaseBlendFilter.h"
#include "engine/filters/ChromaFilterTables.h"
#include "engine/filters/SteepSplitFilter.h"
#include "engine/filters/TappedCascadeFilter.h"
#include "engine/filters/TunedCombKernel.h"
#include "engine/filters/VowelBankKernel.h"
#include "tests/engine/filters/ToneProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

using namespace tembra;
using namespace tembra::test;

namespace
{
double db(std::complex<double> h)
{
    return 20.0 * std::log10(std::abs(h));
}
} // namespace

// ---------------------------------------------------------------------------
// Biquad

TEST(SpectrumBiquad, ModeAndResponseIndexGiveTheType)
{
    struct Row
    {
        FilterMode mode;
        int response, type;
    };
    for (const Row& r : { Row { FilterMode::lowPass, 0, 0 }, Row { FilterMode::lowPass, 3, 3 },
                          Row { FilterMode::lowPass, 9, 3 }, Row { FilterMode::highPass, 0, 4 },
                          Row { FilterMode::highPass, 2, 6 }, Row { FilterMode::bandPass, 0, 8 },
                          Row { FilterMode::bandPass, 1, 8 }, Row { FilterMode::bandPass, 3, 10 },
                          Row { FilterMode::notch, 0, 11 }, Row { FilterMode::notch, 2, 12 },
                          Row { FilterMode::peak, 0, 14 }, Row { FilterMode::peak, 3, 16 },
                          Row { FilterMode::bypass, 2, 2 }, Row { FilterMode::vowelMorph, -4, 0 } })
        EXPECT_EQ(SpectrumBiquad::modeForResponse(r.mode, r.response), r.type)
            << static_cast<int>(r.mode) << "/" << r.response;
}

TEST(SpectrumBiquad, LevelCorrectionFollowsTheResonance)
{
    SpectrumBiquad b;
    b.prepare(48000.0);
    b.set(0, 1000.0, 1.0);
    EXPECT_EQ(b.outputGainValue(), 1.0); // the one-pole has none
    b.set(3, 1000.0, 0.0);
    EXPECT_DOUBLE_EQ(b.outputGainValue(), std::pow(10.0, -2.43188101995e-06 / 20.0));
    // Two stages, band-pass curve, segment 5 (resonance 0.5 .. 0.6), as tabled.
    const double t = 0.57 - 0.5;
    const double g = ((-283.03794671 * t + -34.7801925751) * t + -31.0053359034) * t + 4.32025974838;
    EXPECT_DOUBLE_EQ(spectrumShaperFilterGainDb(0.57, 2, 1), g);
    b.set(9, 1000.0, 0.57);
    EXPECT_DOUBLE_EQ(b.outputGainValue(), std::pow(10.0, g / 20.0));
    for (int type : { 11, 14 })
    {
        b.set(type, 1000.0, 0.8);
        EXPECT_EQ(b.outputGainValue(), 1.0) << type;
    }
}

TEST(SpectrumBiquad, AllPassTypesHaveUnitMagnitudeEverywhere)
{
    SpectrumBiquad b;
    b.prepare(96000.0);
    for (int type = 14; type <= 16; ++type)
        for (double resonance : { 0.0, 0.5, 1.0 })
            for (double cutoff : { 30.0, 1000.0, 30000.0 })
            {
                b.set(type, cutoff, resonance);
                for (double f = 10.0; f < 48000.0; f *= 1.37)
                    EXPECT_NEAR(std::abs(b.response(f)), 1.0, 1e-9) << type << " " << cutoff << " " << f;
            }
}

TEST(SpectrumBiquad, ControlsAreClampedAndNonFiniteOnesTakeDefaults)
{
    SpectrumBiquad a, b;
    a.prepare(48000.0);
    b.prepare(48000.0);
    a.set(2, std::nan(""), std::nan(""));
    b.set(2, 1000.0, 0.0);
    EXPECT_EQ(a.response(700.0), b.response(700.0));
    a.set(99, 1.0e9, 7.0);
    b.set(16, 0.49 * 48000.0, 1.0);
    EXPECT_EQ(a.response(700.0), b.response(700.0));
}

// ---------------------------------------------------------------------------
// Comb

TEST(SpectrumComb, TenHertzAt48kHzFitsTheLine)
{
    SpectrumComb c;
    c.prepare(48000.0);
    EXPECT_EQ(c.lineLength(), 5288u);
    c.set(0, 10.0, 0.5, 8000.0, 0.0);
    EXPECT_EQ(c.delaySamples(), 4800.0);
    c.set(0, 1.0, 0.5, 8000.0, 0.0); // clamped to 10 Hz
    EXPECT_EQ(c.delaySamples(), 4800.0);
}

TEST(SpectrumComb, FeedforwardAndFeedbackLoopGains)
{
    SpectrumComb c;
    c.prepare(48000.0);
    c.set(1, 480.0, 1.0, 8000.0, 0.0); // delay 100 samples exactly
    EXPECT_DOUBLE_EQ(c.loopGainValue(), 0.99);
    EXPECT_EQ(c.compensationValue(), 1.0);
    for (double f : { 0.0, 240.0, 480.0, 1000.0 })
    {
        const std::complex<double> r = std::polar(1.0, -2.0 * std::numbers::pi * f * 100.0 / 48000.0);
        const auto h = c.response(f);
        EXPECT_NEAR(h.real(), (1.0 + 0.99 * r).real(), 1e-9) << f;
        EXPECT_NEAR(h.imag(), (1.0 + 0.99 * r).imag(), 1e-9) << f;
    }
    // Feedback mode rings with loop gain 0.99: an impulse returns every 100 samples, 0.99 smaller.
    c.set(0, 480.0, 1.0, 8000.0, 0.0);
    EXPECT_DOUBLE_EQ(c.loopGainValue(), 0.99);
    const double comp = c.compensationValue();
    EXPECT_NEAR(comp, 1.0 - 0.53789287 + 1.26895856 - 1.51236595, 1e-12);
    std::vector<float> out(401);
    for (std::size_t n = 0; n <= 400; ++n)
        out[n] = c.process(n == 0 ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(out[0], static_cast<float>(comp));
    EXPECT_FLOAT_EQ(out[100], static_cast<float>(0.99 * comp));
    EXPECT_FLOAT_EQ(out[400], static_cast<float>(std::pow(0.99, 4) * comp));
    EXPECT_EQ(out[50], 0.0f);
}

TEST(SpectrumComb, LoopFilterModesStayOnPitch)
{
    // The tuning compensation keeps the first resonance peak at the comb frequency,
    // with the tone filter and the dispersive all-pass in the loop.
    for (int mode : { 0, 2 })
        for (double dispersion : { 0.0, 0.5 })
        {
            SpectrumComb c;
            c.prepare(48000.0);
            const double f0 = 220.0;
            c.set(mode, f0, 0.95, 2500.0, dispersion);
            double bestF = 0.0, best = -1.0;
            for (double f = 0.8 * f0; f < 1.2 * f0; f += 0.01)
            {
                const double m = std::abs(c.response(f));
                if (m > best)
                {
                    best = m;
                    bestF = f;
                }
            }
            EXPECT_NEAR(bestF, f0, 0.6) << "mode " << mode << " dispersion " << dispersion;
        }
}

TEST(SpectrumComb, DispersionCurvesAsTabled)
{
    // At the three comb frequencies the knots are the table's values.
    const double curve129[9] = { 8000, 3222.996, 1294.5457, 520.194, 208.53365, 82.96056, 32.41048, 12.05929, 3.875161 };
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(SpectrumComb::dispersionFrequency(129.1720475, i / 8.0), curve129[i], 1e-9 * curve129[i]) << i;
    EXPECT_NEAR(SpectrumComb::dispersionFrequency(44.8448971, 0.75), 22.8162, 1e-9);
    EXPECT_NEAR(SpectrumComb::dispersionFrequency(612.9263277, 0.5), 419.4451, 1e-9);
    // In between the curve falls, and the result never drops below 0.01 Hz.
    EXPECT_LT(SpectrumComb::dispersionFrequency(300.0, 0.6), SpectrumComb::dispersionFrequency(300.0, 0.55));
    EXPECT_GE(SpectrumComb::dispersionFrequency(10.0, 1.0), 0.01);
}

TEST(SpectrumComb, RunawayClearsTheLine)
{
    SpectrumComb c;
    c.prepare(48000.0);
    c.set(0, 1000.0, 1.0, 8000.0, 0.0);
    float y = 0.0f;
    for (int n = 0; n < 10; ++n)
        y = c.process(3.0e38f);
    // Far beyond 1e12 in the loop: cleared and silent for that sample, then a fresh start.
    EXPECT_EQ(y, 0.0f);
    EXPECT_FLOAT_EQ(c.process(0.5f), static_cast<float>(0.5 * c.compensationValue()));
}

TEST(SpectrumComb, UnpreparedPassesThroughAndStillAnswersResponses)
{
    SpectrumComb c;
    EXPECT_EQ(c.process(0.3f), 0.3f);
    c.set(0, 10.0, 0.5, 8000.0, 0.0);
    EXPECT_EQ(c.delaySamples(), 4800.0); // clamped to ceil(0.11 * 48000) + 4
    EXPECT_TRUE(std::isfinite(std::abs(c.response(440.0))));
}

// ---------------------------------------------------------------------------
// Vowel

TEST(SpectrumVowel, TableRowAndPositions)
{
    const double row2[4] = { 290, 1870, 2800, 3250 };
    const double bw2[4] = { 40, 90, 100, 120 };
    const double lv2[4] = { 0, -15, -18, -20 };
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(SpectrumVowel::frequency_[2][k], row2[k]);
        EXPECT_EQ(SpectrumVowel::bandwidth_[2][k], bw2[k]);
        EXPECT_EQ(SpectrumVowel::levelDb_[2][k], lv2[k]);
    }
    SpectrumVowel v;
    v.prepare(48000.0);
    v.set(0.25f, 1.0f, 1.0f, -120.0f);
    const double vowel1[4] = { 400, 1620, 2400, 2800 };
    for (int k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ(v.formantFrequency(k), vowel1[k]) << k;
    EXPECT_EQ(v.dryLevel(), 0.0);
    v.set(0.125f, 1.0f, 1.0f, -6.0f);
    EXPECT_NEAR(v.formantFrequency(0), 525.0, 1e-9);
    EXPECT_NEAR(v.formantFrequency(1), 1350.0, 1e-9);
    EXPECT_NEAR(v.dryLevel(), std::pow(10.0, -6.0 / 20.0), 1e-15);
    v.set(1.0f, 2.0f, 1.0f, -6.0f);
    EXPECT_DOUBLE_EQ(v.formantFrequency(0), 404.0); // vowel 4, shifted an octave up
    v.set(1.0f, 10.0f, 1.0f, -6.0f);
    EXPECT_DOUBLE_EQ(v.formantFrequency(3), 0.45 * 48000.0);
}

TEST(SpectrumVowel, FormantPeaksSitAtTheFormantFrequencies)
{
    SpectrumVowel v;
    v.prepare(48000.0);
    v.set(0.0f, 1.0f, 4.0f, -120.0f);
    // Sharp bands: the response peaks at the first formant (650 Hz) and is lower half-way to the second.
    EXPECT_GT(db(v.response(650.0)), db(v.response(560.0)) + 6.0);
    EXPECT_GT(db(v.response(650.0)), db(v.response(860.0)) + 6.0);
    // At the first formant the section's gain is sharpness^0.6 * 5.925 (0 dB band level).
    EXPECT_NEAR(std::abs(v.response(650.0)), std::pow(4.0, 0.6) * 5.925, 0.05 * std::pow(4.0, 0.6) * 5.925);
}

// ---------------------------------------------------------------------------
// Ladder

TEST(SpectrumLadder, MatchedDriveAtTheKnots)
{
    EXPECT_EQ(SpectrumLadderFilter::matchedDrive(0.0), 0.275306276845107);
    EXPECT_EQ(SpectrumLadderFilter::matchedDrive(0.126), 0.5414071835178881);
    EXPECT_EQ(SpectrumLadderFilter::matchedDrive(0.5), 2.011994556815276);
    EXPECT_EQ(SpectrumLadderFilter::matchedDrive(1.0), 6.039988168027448);
    EXPECT_EQ(SpectrumLadderFilter::matchedDrive(-3.0), 0.275306276845107);
    EXPECT_EQ(SpectrumLadderFilter::matchedDrive(std::nan("")), 0.275306276845107);
    EXPECT_EQ(SpectrumLadderFilter::matchedDrive(7.0), 6.039988168027448);
    double previous = 0.0;
    for (double a = 0.0; a <= 1.0; a += 0.01)
    {
        const double d = SpectrumLadderFilter::matchedDrive(a);
        EXPECT_GT(d, previous) << a;
        previous = d;
    }
    SpectrumLadderFilter l;
    l.setMatched(1000.0, 0.5, 0.5);
    EXPECT_EQ(l.driveValue(), 2.011994556815276);
    EXPECT_EQ(l.outputGainValue(), 1.2589254117941673);
}

TEST(SpectrumLadder, ResonanceAndCutoffMapping)
{
    SpectrumLadderFilter l;
    l.setBandLimitedProfile(2);
    l.prepare(48000.0, 2);
    l.set(20000.0, 1.0, 1.0, 1.0);
    EXPECT_DOUBLE_EQ(l.feedbackValue(), 16.0 / 3.0);
    // 20 kHz is pre-corrected for the band-limiting filters to 25,181.86 Hz.
    EXPECT_NEAR(l.stepValue() * 96000.0 / (2.0 * std::numbers::pi), 25181.864053781104, 1e-6);
    l.set(20000.0, 3.0, 500.0, 50.0);
    EXPECT_DOUBLE_EQ(l.feedbackValue(), 16.0 / 3.0);
    EXPECT_EQ(l.driveValue(), 200.0);
    EXPECT_EQ(l.outputGainValue(), 10.0);
    l.set(1000.0, -1.0, 0.0, -1.0);
    EXPECT_EQ(l.feedbackValue(), 0.0);
    EXPECT_EQ(l.driveValue(), 0.001);
    EXPECT_EQ(l.outputGainValue(), 0.0);
    // Below 300 Hz (at 48 kHz) the correction is a plain ratio.
    l.set(150.0, 0.0, 1.0, 1.0);
    EXPECT_NEAR(l.stepValue() * 96000.0 / (2.0 * std::numbers::pi), 150.0 * 300.137911422541 / 300.0, 1e-9);
}

TEST(SpectrumLadder, InterpolatedProfilesTakeTheirOwnCorrectionRow)
{
    // Profile 1 (band-limited, interpolated input): 8 kHz at 48 kHz is tuned to 8,326.63 Hz.
    SpectrumLadderFilter l;
    l.setBandLimitedProfile(1);
    l.prepare(48000.0, 2);
    l.set(8000.0, 0.0, 1.0, 1.0);
    EXPECT_NEAR(l.stepValue() * 96000.0 / (2.0 * std::numbers::pi), 8326.633547148982, 1e-6);
    // Profile 0 has no band-limiting filters and no correction.
    l.setBandLimitedProfile(0);
    l.set(8000.0, 0.0, 1.0, 1.0);
    EXPECT_NEAR(l.stepValue() * 96000.0 / (2.0 * std::numbers::pi), 8000.0, 1e-9);
}

TEST(SpectrumLadder, HeldProfileBandLimitersPlaceTheirZerosOnTheUnitCircle)
{
    // Without oversampling the two band-limiting sections of profile 2 put their zero
    // pairs at the angle whose cosine is about -0.6956: a deep notch near 17.85 kHz at 48 kHz.
    const double notch = std::acos(-0.6955517300683682) / (2.0 * std::numbers::pi) * 48000.0;
    auto gainDb = [](double hz) {
        SpectrumLadderFilter l;
        l.prepare(48000.0, 1);
        l.set(20000.0, 0.0, 1.0, 1.0);
        return measureGainDb([&](float x) { return l.processChannel(x, 0); }, hz, 48000.0, 0.01, 48000);
    };
    EXPECT_LT(gainDb(notch), -60.0);
    EXPECT_GT(gainDb(8000.0), -6.0);
}

TEST(SpectrumLadder, CorrectedCutoffBeyondNyquistAtOneTimesStaysStable)
{
    // At 1x the band-limit correction lifts 20 kHz to 25.2 kHz at 48 kHz, past the
    // Nyquist frequency: the trapezoidal solver's tangent stays below its pole
    // (a negative coefficient would make its Newton iterations run away). The
    // exponential solvers are stable at any step; the explicit ones (1, 2) are not
    // meant for steps that large.
    for (int solver : { 0, 3, 4 })
    {
        SpectrumLadderFilter l;
        l.setSolver(solver);
        l.prepare(48000.0, 1);
        l.set(20000.0, 0.5, 1.0, 1.0);
        EXPECT_GT(l.cutoffCoefficient(), 0.0);
        float peak = 0.0f;
        for (int n = 0; n < 20000; ++n)
        {
            const float y = l.processChannel(static_cast<float>(0.5 * std::sin(0.3 * n)), 0);
            ASSERT_TRUE(std::isfinite(y)) << "solver " << solver;
            peak = std::max(peak, std::fabs(y));
        }
        EXPECT_LT(peak, 2.0f) << "solver " << solver;
        EXPECT_GT(peak, 0.01f) << "solver " << solver;
    }
}

TEST(SpectrumLadder, HeldProfileDelaysTheOutputOneSample)
{
    SpectrumLadderFilter l;
    l.prepare(48000.0, 2);
    l.set(5000.0, 0.0, 1.0, 1.0);
    EXPECT_EQ(l.processChannel(1.0f, 0), 0.0f);
    EXPECT_NE(l.processChannel(0.0f, 0), 0.0f);
    // The two channels are independent.
    EXPECT_EQ(l.processChannel(0.0f, 1), 0.0f);
}

TEST(SpectrumLadder, TransferSlopesMatchTheLaws)
{
    SpectrumLadderFilter l;
    for (int law = 0; law < SpectrumLadderFilter::lawCount; ++law)
    {
        l.setSaturationLaw(law);
        for (double drive : { 0.3, 2.0, 9.0 })
        {
            l.set(1000.0, 0.0, drive, 1.0);
            for (int stage = 0; stage < 4; ++stage)
                for (double v : { -1.3, -0.2, 0.05, 0.4, 2.5 })
                {
                    const double e = 1e-6;
                    const double numeric = (l.transfer(v + e, stage).value - l.transfer(v - e, stage).value) / (2 * e);
                    EXPECT_NEAR(l.transfer(v, stage).slope, numeric, 1e-6)
                        << "law " << law << " drive " << drive << " stage " << stage << " v " << v;
                    // Every law is linear with unit slope near 0.
                    EXPECT_NEAR(l.transfer(1e-9, stage).value, 1e-9, 1e-15) << law;
                }
        }
    }
}

TEST(SpectrumLadder, EverySolverAndLawSettlesOnTheLadderDcGain)
{
    // At rest with a constant input every stage equals x - k s3, whatever the law:
    // the output settles on x / (1 + k) times the output gain.
    for (int solver = 0; solver <= 4; ++solver)
        for (int law = 0; law < SpectrumLadderFilter::lawCount; ++law)
            for (int profile : { 0, 2 })
            {
                SpectrumLadderFilter l;
                l.setSolver(solver);
                l.setSaturationLaw(law);
                l.setLawShape(0.7);
                l.setBandLimitedProfile(profile);
                l.prepare(48000.0, 2);
                l.set(3000.0, 0.5, 3.0, 1.5);
                float y = 0.0f;
                for (int n = 0; n < 4000; ++n)
                    y = l.processChannel(0.4f, 0);
                const double k = 0.5 * 16.0 / 3.0;
                EXPECT_NEAR(y, 1.5 * 0.4 / (1.0 + k), 1e-4)
                    << "solver " << solver << " law " << law << " profile " << profile;
            }
}

TEST(SpectrumLadder, SolversAgreeAtSmallSignalAndStayBoundedWhenLoud)
{
    for (int solver = 0; solver <= 4; ++solver)
    {
        SpectrumLadderFilter l;
        l.setSolver(solver);
        l.prepare(96000.0, 2);
        l.set(2000.0, 0.3, 1.0, 1.0);
        const double expected = db(l.linearResponse(300.0));
        const double measured = measureGainDb([&](float x) { return l.processChannel(x, 0); }, 300.0, 96000.0, 0.01);
        EXPECT_NEAR(measured, expected, 0.5) << "solver " << solver;

        l.set(800.0, 1.0, 6.0, 1.0);
        float peak = 0.0f;
        for (int n = 0; n < 20000; ++n)
        {
            const float y = l.processChannel(static_cast<float>(20.0 * std::sin(0.02 * n)), 0);
            ASSERT_TRUE(std::isfinite(y)) << "solver " << solver;
            peak = std::max(peak, std::fabs(y));
        }
        EXPECT_LT(peak, 64.0f) << "solver " << solver;
    }
}

// ---------------------------------------------------------------------------
// Steep split

TEST(SteepSplitFilter, BandEdgesFollowTheSpread)
{
    SteepSplitFilter s;
    s.prepare(96000.0);
    const double c = 1000.0;
    // Ten equal sections per cascade: -3.01 dB each at a corner, -30.1 dB for the cascade;
    // the band edges sit at the corners, the other cascade almost flat there.
    const double corner = 10.0 * 20.0 * std::log10(std::sqrt(0.5));
    s.set(FilterMode::bandPass, c, 0.0);
    EXPECT_NEAR(db(s.response(c * std::exp2(1.4))), corner, 0.1);
    EXPECT_NEAR(db(s.response(c / std::exp2(1.4))), corner, 0.1);
    EXPECT_NEAR(db(s.response(c)), db(s.response(c * 1.0001)), 0.01); // the middle is the top
    EXPECT_GT(db(s.response(c)), -2.0);
    s.set(FilterMode::bandPass, c, 1.0);
    EXPECT_NEAR(db(s.response(c * 16.0)), corner, 0.05);
    EXPECT_NEAR(db(s.response(c / 16.0)), corner, 0.05);
    EXPECT_NEAR(db(s.response(c)), 0.0, 0.01);
    s.set(FilterMode::bandPass, c, 5.0); // spread clamped to 1
    EXPECT_NEAR(db(s.response(c * 16.0)), corner, 0.05);
    s.set(FilterMode::notch, c, 0.0);
    EXPECT_NEAR(db(s.response(c / std::exp2(0.1))), db(s.response(c * std::exp2(0.1))), 0.5);
    EXPECT_LT(db(s.response(c)), -20.0);
    EXPECT_NEAR(db(s.response(c / 8.0)), 0.0, 0.05);
    EXPECT_NEAR(db(s.response(c * 8.0)), 0.0, 0.05);
    // Twenty poles: 120 dB per octave well past the corner.
    s.set(FilterMode::lowPass, c, 0.5);
    EXPECT_NEAR(db(s.response(3.0 * c)) - db(s.response(6.0 * c)), 120.0, 3.0);
}

TEST(SteepSplitFilter, CornersAreLimited)
{
    SteepSplitFilter a, b;
    a.prepare(48000.0);
    b.prepare(48000.0);
    a.set(FilterMode::highPass, 5.0, 0.0);
    b.set(FilterMode::highPass, 20.0, 0.0);
    EXPECT_EQ(a.response(100.0), b.response(100.0));
    a.set(FilterMode::lowPass, 30000.0, 0.0);
    b.set(FilterMode::lowPass, 20000.0, 0.0);
    EXPECT_EQ(a.response(1000.0), b.response(1000.0));
    a.prepare(8000.0);
    b.prepare(8000.0);
    a.set(FilterMode::lowPass, 5000.0, 0.0);
    b.set(FilterMode::lowPass, 3600.0, 0.0);
    EXPECT_EQ(a.response(1000.0), b.response(1000.0));
}

// ---------------------------------------------------------------------------
// Phase blend

TEST(PhaseBlendFilter, DampingComesFromTheQGrid)
{
    PhaseBlendFilter p;
    p.prepare(96000.0);
    // Row 3 (500.13 Hz) as tabled: 1.22, 1.73, 2.26, 3.39, 6.14, 22.1.
    const double q[6] = { 1.22, 1.73, 2.26, 3.39, 6.14, 22.1 };
    const double r[6] = { 0.0, 0.15, 0.28421, 0.5, 0.75, 0.95 };
    for (int j = 0; j < 6; ++j)
    {
        p.set(500.13, r[j], 0.5);
        EXPECT_NEAR(p.dampingValue(), 1.0 / q[j], 1e-12) << j;
    }
    // Between knots: the frequency fraction is logarithmic, the resonance one linear.
    p.set(std::sqrt(500.13 * 1118.44), 0.5, 0.5);
    EXPECT_NEAR(p.dampingValue(), 0.5 * (1.0 / 3.39 + 1.0 / 3.29), 1e-12);
    p.set(500.13, 0.625, 0.5);
    EXPECT_NEAR(p.dampingValue(), 0.5 * (1.0 / 3.39 + 1.0 / 6.14), 1e-12);
    EXPECT_NEAR(p.inversionGainValue(), -0.665 - 0.02 * (1.0 - std::exp(-5.0 * 0.625)), 1e-15);
}

TEST(PhaseBlendFilter, BlendEndsAreTheInvertedHighAndScaledLowPass)
{
    PhaseBlendFilter p;
    p.prepare(96000.0);
    p.set(300.0, 0.2, 1.0);
    // Blend 1: far above the cutoff the inverted high-pass passes at |m|, phase near 180 degrees.
    const auto high = p.response(12000.0);
    EXPECT_NEAR(std::abs(high), -p.inversionGainValue(), 0.01);
    EXPECT_LT(high.real(), 0.0);
    EXPECT_LT(db(p.response(40.0)), db(high) - 20.0);
    // Blend 0: below the cutoff (above the 30 Hz high-pass) the scaled low-pass.
    p.set(8000.0, 0.2, 0.0);
    EXPECT_NEAR(std::abs(p.response(400.0)), -p.inversionGainValue() * p.lowPassScaleValue(), 0.01);
    EXPECT_LT(db(p.response(30000.0)), db(p.response(400.0)) - 12.0);
    // The blend is stored on every call, even when cutoff and resonance are unchanged.
    p.set(8000.0, 0.2, 1.0);
    EXPECT_GT(db(p.response(30000.0)), db(p.response(400.0)));
}

// ---------------------------------------------------------------------------
// Tapped cascade

TEST(TappedCascadeFilter, FeedbackAndGainTables)
{
    TappedCascadeFilter t;
    t.prepare(48000.0);
    for (double r : { 0.0, 0.1587 })
    {
        t.set(FilterMode::lowPass, false, 1000.0, r);
        EXPECT_EQ(t.feedbackValue(), 0.0) << r;
        EXPECT_DOUBLE_EQ(t.outputGainValue(), 1.176) << r;
    }
    t.set(FilterMode::lowPass, false, 1000.0, 0.45);
    EXPECT_NEAR(t.feedbackValue(), 0.5 * (0.854 + 1.26), 1e-12);
    t.set(FilterMode::lowPass, false, 1000.0, 1.0);
    EXPECT_DOUBLE_EQ(t.feedbackValue(), 3.85);
    t.set(FilterMode::lowPass, true, 1000.0, 1.0);
    EXPECT_DOUBLE_EQ(t.outputGainValue(), 3.95 * (1.063 - 0.14));
    EXPECT_EQ(t.emphasisValue(), 0.9);
    t.set(FilterMode::bandPass, true, 5000.0, 0.5);
    EXPECT_DOUBLE_EQ(t.outputGainValue(), 2.405 * (0.674 - 0.08 * 0.25 - 0.012 * 3.0));
    EXPECT_EQ(t.emphasisValue(), 0.25);
}

TEST(TappedCascadeFilter, PeakTapIsAnAllPass)
{
    TappedCascadeFilter t;
    t.prepare(48000.0);
    t.set(FilterMode::peak, false, 1500.0, 0.0); // no feedback: only emphasis and gain remain
    const double w = t.emphasisValue();
    for (double f : { 50.0, 700.0, 1500.0, 6000.0, 20000.0 })
    {
        const auto zi = std::polar(1.0, -2.0 * std::numbers::pi * f / 48000.0);
        EXPECT_NEAR(std::abs(t.response(f)), t.outputGainValue() * std::abs(1.0 + w * (1.0 - zi)), 1e-9) << f;
    }
}

TEST(TappedCascadeFilter, OnePoleConfiguration)
{
    TappedCascadeFilter t;
    t.prepare(48000.0);
    t.setOnePole(false, 1.0, 1.0);
    EXPECT_DOUBLE_EQ(t.feedbackValue(), 3.95);
    EXPECT_DOUBLE_EQ(t.outputGainValue(), 1.29);
    EXPECT_EQ(t.emphasisValue(), -0.105);
    const double g8 = std::numbers::pi * 8.0 / 48000.0;
    EXPECT_DOUBLE_EQ(t.stageGainValue(), g8 / (1.0 + g8)); // 5 Hz runs at 8 Hz
    // A set after it always recomputes, even with the same values stored, and vice versa.
    t.setOnePole(false, 1000.0, 0.5);
    t.set(FilterMode::lowPass, false, 1000.0, 0.5);
    EXPECT_EQ(t.emphasisValue(), 0.25);
    t.setOnePole(false, 1000.0, 0.5);
    EXPECT_EQ(t.emphasisValue(), -0.105);
    // The high-pass tap is the loop input minus the first stage.
    t.setOnePole(true, 1000.0, 0.0);
    EXPECT_LT(db(t.response(30.0)), -25.0);
    EXPECT_GT(db(t.response(15000.0)), -2.0);
}
