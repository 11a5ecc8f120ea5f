// Engine 13: the overtone bank and the struck body (worked values, Nyquist
// guards, decay laws, mode series).
#include "engine/oscillators/Oscillator.h"
#include "tests/engine/oscillators/HarmonicProbe.h"
#include "tests/engine/oscillators/SourceRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tembra;

namespace
{
// Plays one note of engine 13 through an Oscillator and measures either the rendered harmonics or
// the engine's own state. The Overtone fixture turns a few arguments into a source record,
// prepares the oscillator and starts the note, which leaves the tests to render and measure.
// Spectral tests mostly discard a first stretch of output; tests of decay, phase and mode ratios
// read overtoneState() after a known number of samples.
constexpr float spacingOne = 0.75f / 7.75f; // SPACING 1

float partialsDetail(int count)
{
    // Spreads counts 1 to 256 over 0 to 1: 1 gives 0, 8 gives 7/255 (about 0.027), 256 gives 1.
    return static_cast<float>(count - 1) / 255.0f;
}

struct Overtone
{
    Oscillator osc;
    Overtone(int shape, double rate, double hz, float tilt, float spacing, int partials, float ring,
             bool struck = false, bool spectrum = false, const std::array<float, 64>& levels = {})
    {
        osc.prepare(rate, &WavetableBank::factory(), rate);
        auto p = test::sourceRecord(13, shape);
        p.character = tilt;
        p.detail1 = spacing;
        p.detail2 = partialsDetail(partials);
        p.detail3 = ring;
        // Core 2 alone does not select the struck body; zadedModal has to go with it, so one flag
        // sets both.
        p.synthesisCore = struck ? 2 : 0;
        p.zadedModal = struck;
        p.partialSpectrumEnabled = spectrum;
        p.partialLevels = levels;
        osc.setSourceParameters(p, {});
        osc.setFrequency(hz);
        osc.reset(0.0);
        osc.sourceNoteOn(true);
    }
};
} // namespace

TEST(OvertoneBank, HarmonicPartialsFollowTheTiltLawNormalised)
{
    const double rate = 48000.0, hz = 375.0;
    Overtone o(0, rate, hz, 0.0f, spacingOne, 8, 0.0f);
    test::renderSource(o.osc, 4800);
    // A 375 Hz period is 128 samples, so 19200 samples hold 150 whole periods and the harmonics
    // complete whole cycles.
    const auto out = test::renderSource(o.osc, 19200);
    double sum = 0.0;
    for (int n = 1; n <= 8; ++n)
        sum += std::pow(n, -0.35);
    for (int n = 1; n <= 9; ++n)
    {
        // The eight weights sum to about 5.17, so partial 1 is expected at 0.88 / 5.17 = 0.170 and
        // partial 8 at 0.082. The ninth must be absent.
        const double expected = n <= 8 ? std::pow(n, -0.35) * 0.88 / sum : 0.0;
        EXPECT_NEAR(test::amplitudeAt(out, n * hz, rate), expected, 0.005) << n;
    }
    // Shape 1: even partials at 6 %.
    Overtone odd(1, rate, hz, 0.0f, spacingOne, 8, 0.0f);
    test::renderSource(odd.osc, 4800);
    const auto y = test::renderSource(odd.osc, 19200);
    // The ratio of two partials cancels the normalisation, leaving 0.06 x 1.153, about 0.069.
    EXPECT_NEAR(test::amplitudeAt(y, 2 * hz, rate) / test::amplitudeAt(y, 3 * hz, rate), 0.06 * std::pow(2.0 / 3.0, -0.35),
                0.005);
}

TEST(OvertoneBank, OnePartialIsASineInBothRenderers)
{
    const double rate = 48000.0, hz = 375.0;
    for (bool struck : {false, true})
    {
        Overtone o(1, rate, hz, 1.0f, 0.3f, 1, 1.0f, struck);
        test::renderSource(o.osc, 480);
        const auto out = test::renderSource(o.osc, 9600);
        const double fundamental = test::amplitudeAt(out, hz, rate);
        EXPECT_GT(fundamental, 0.3) << struck;
        for (int n = 2; n <= 4; ++n)
            EXPECT_LT(test::amplitudeAt(out, n * hz, rate), 1e-3 * fundamental + 1e-5) << struck << " " << n;
    }
}

TEST(OvertoneBank, PartialLevelsShapeTheLawAndTheBellKeepsItsSecondWindow)
{
    const double rate = 48000.0, hz = 375.0;
    const std::array<float, 64> silent {};
    for (int shape = 0; shape < 3; ++shape)
    {
        Overtone o(shape, rate, hz, 0.0f, spacingOne, 16, 0.0f, false, true, silent);
        for (float y : test::renderSource(o.osc, 2048))
            ASSERT_EQ(y, 0.0f) << shape;
    }
    // With the same zero levels shape 3 must still sound at the second harmonic.
    Overtone bell(3, rate, hz, 0.0f, spacingOne, 16, 0.0f, false, true, silent);
    test::renderSource(bell.osc, 4800);
    EXPECT_GT(test::amplitudeAt(test::renderSource(bell.osc, 9600), 2 * hz, rate), 0.01);

    std::array<float, 64> first {};
    first[0] = 1.0f;
    Overtone alone(0, rate, hz, 0.0f, spacingOne, 16, 0.0f, false, true, first);
    test::renderSource(alone.osc, 4800);
    const auto out = test::renderSource(alone.osc, 9600);
    // The levels have to count in the normalising sum: with the full sum of 16 weights, about 8.5,
    // the fundamental would reach only 0.10.
    EXPECT_GT(test::amplitudeAt(out, hz, rate), 0.5);
    for (int n = 2; n <= 5; ++n)
        EXPECT_LT(test::amplitudeAt(out, n * hz, rate), 1e-3) << n;
}

TEST(OvertoneBank, RingTimeDecaysEachPartialByItsScale)
{
    const double rate = 8000.0;
    Overtone one(0, rate, 100.0, 0.0f, spacingOne, 1, 1.0f);
    test::renderSource(one.osc, 8 * 8000 + 1);
    // Ring time 1 gives partial 1 a time constant of 8 s, so 64000 samples at 8000 Hz take it from
    // 1 to 1/e, about 0.368.
    EXPECT_NEAR(one.osc.overtoneState().amplitudes[0], std::exp(-1.0), 0.01);

    // At 10 Hz partial 256 steps 0.32 cycles a sample, under the 0.49 guard. Its time constant is
    // 256^0.68 = 43.4 times shorter, about 0.184 s or 1474 samples.
    Overtone many(0, rate, 10.0, 0.0f, spacingOne, 256, 1.0f);
    const double t = 8.0 / std::pow(256.0, 0.68);
    test::renderSource(many.osc, static_cast<int>(t * rate) + 1);
    const double law = std::pow(256.0, -0.35);
    EXPECT_NEAR(many.osc.overtoneState().amplitudes[255] / law, std::exp(-1.0), 0.02);

    // In the bank ring time 0 means no decay at all, whereas the struck body still dies away at 0.
    Overtone sustained(0, rate, 100.0, 0.0f, spacingOne, 1, 0.0f);
    test::renderSource(sustained.osc, 16000);
    EXPECT_FLOAT_EQ(sustained.osc.overtoneState().amplitudes[0], 1.0f);
}

TEST(OvertoneBank, NothingSoundsAboveTheGuardAndMutedPartialsKeepAdvancing)
{
    for (double rate : {44100.0, 96000.0})
        for (double hz : {110.0, 1000.0, 5000.0, 15000.0})
        {
            Overtone o(0, rate, hz, 0.0f, spacingOne, 256, 0.0f);
            const int n = 1 << 14;
            test::renderSource(o.osc, 4096);
            const auto power = test::windowedPowerSpectrum(test::renderSource(o.osc, n));
            EXPECT_LT(test::inharmonicPowerDb(power, hz, rate, n), -60.0) << rate << " " << hz;
            EXPECT_LT(test::powerShareAtOrAbove(power, 0.49, rate, n), 1e-7) << rate << " " << hz;
        }
    // A muted partial (increment x ratio at or above 0.49) advances all the same.
    Overtone o(0, 48000.0, 15000.0, 0.0f, spacingOne, 8, 0.0f);
    const double start = o.osc.overtoneState().phases[5];
    test::renderSource(o.osc, 3);
    // Index 5 is partial 6: 1.875 cycles a sample, so three samples make 5.625 and the wrapped
    // phase moves by 0.625.
    const double step = 15000.0 / 48000.0 * 6.0;
    EXPECT_NEAR(o.osc.overtoneState().phases[5], std::fmod(start + 3.0 * step, 1.0), 1e-6);
}

TEST(StruckBody, ModeSeriesByShapeAndPosition)
{
    const double spacing = spacingOne;
    for (int shape = 0; shape < 4; ++shape)
    {
        Overtone o(shape, 48000.0, 100.0, 0.5f, static_cast<float>(spacing), 6, 1.0f, true);
        o.osc.processSample(0.5f, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false);
        for (int m = 0; m < 6; ++m)
        {
            const double n = m + 1.0;
            // For the third mode (n = 3) the four shapes give 9, 3, 25 and about 6.13.
            const double expected[4] = {n * n, n, (2 * n - 1) * (2 * n - 1), std::pow(n, 1.65)};
            EXPECT_NEAR(o.osc.overtoneState().modeRatios[static_cast<std::size_t>(m)], expected[shape], 1e-6 * expected[shape])
                << shape << " " << m;
        }
    }
    // Position 0 compresses the series by 1 + 2.06 m^0.63, never below 0.1.
    Overtone o(1, 48000.0, 100.0, 0.5f, 1.0f, 6, 1.0f, true);
    o.osc.processSample(0.0f, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false);
    for (int m = 0; m < 6; ++m)
    {
        // Spacing 1.0 stretches each mode's distance from 1 eightfold. Mode 0 stays at 1; mode 1
        // is 2 / 3.06 = 0.654, stretched to -1.77 and held at 0.1; mode 5 comes out at about 0.19,
        // above the floor.
        const double expected = std::max(1.0 + 8.0 * ((m + 1.0) / (1.0 + 2.06 * std::pow(m, 0.63)) - 1.0), 0.1);
        EXPECT_NEAR(o.osc.overtoneState().modeRatios[static_cast<std::size_t>(m)], expected, 1e-9) << m;
    }
}

TEST(StruckBody, RingTimeZeroDropsTheFundamentalSixtyDecibelsInEightyMilliseconds)
{
    const double rate = 48000.0;
    Overtone o(1, rate, 100.0, 1.0f, spacingOne, 1, 0.0f, true);
    o.osc.processSample(0.5f, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false);
    const float start = o.osc.overtoneState().amplitudes[0];
    // The sample processed above counts towards the 3840 that make 80 ms, hence the -1. One
    // sample's decay is about 0.18 %, well inside the 2 % tolerance.
    test::renderSource(o.osc, static_cast<int>(0.08 * rate) - 1, 0.5f);
    EXPECT_NEAR(o.osc.overtoneState().amplitudes[0] / start, 1e-3, 2e-5);
}
