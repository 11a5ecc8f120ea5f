// Character filter: control logic (clamps, caches, declick and bypass rules),
// drive styles, per-model responses against their linearised equations, comb
// timing, stability and finiteness, allocation-free processing, determinism.
#include "engine/filters/CharacterFilter.h"
#include "tests/engine/filters/LinearResponses.h"
#include "tests/engine/filters/ToneProbe.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace tembra;
using namespace tembra::test;

namespace
{
// Drives a CharacterFilter through its public setters and processSample, then checks its read-back
// values and output samples. A small factory builds each configured filter, and a probe helper
// turns a filter into a gain in dB at one frequency. The response tests take the coefficients the
// filter reports, put them into a linear equation for the chosen model and compare that with the
// probed gain. The remaining tests feed impulses, steps, sines or hostile values and compare
// samples directly. Setter order matters throughout, because a mode change before the first sample
// behaves differently from one on a running filter.
constexpr double fs = 48000.0;
const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// Returns a filter that has not yet produced a sample, so none of these setters leaves a declick
// pending. The cutoff goes in last, after the model, so the derived values a test reads belong to
// the model it asked for. The setMode call here also uses up the "first call after prepare" case,
// so a later switch to bypass fades instead of jumping.
std::unique_ptr<CharacterFilter> makeFilter(FilterModel model, FilterMode mode, float cutoff, float resonance,
                                            bool slope24 = false, double rate = fs)
{
    auto f = std::make_unique<CharacterFilter>();
    f->prepare(rate, rate);
    f->setModel(model);
    f->setMode(mode);
    f->setSlope24(slope24);
    f->setCutoffAndResonance(cutoff, resonance);
    return f;
}

// Probes the caller's filter in place, so its state carries over into the next call; reset it
// between frequencies when that matters. The small default amplitude keeps the saturating models
// close to their linear behaviour.
double measure(CharacterFilter& f, double frequency, double amplitude = 0.01, float drive = 1.0f,
               DriveStyle style = DriveStyle::clean, double rate = fs)
{
    // The probe sees only a float-to-float function, so drive and style are bound here and stay
    // constant for the whole measurement.
    return measureGainDb([&](float x) { return f.processSample(x, drive, style); }, frequency, rate, amplitude);
}

// ---------------------------------------------------------------------------
// Control

TEST(CharacterFilterControl, CutoffLowerLimitDependsOnVectorKernelAndDistComb)
{
    auto f = makeFilter(FilterModel::clean, FilterMode::lowPass, 5.0f, 0.5f);
    // With neither the vector kernel nor the distortion comb active the floor is 10 Hz, so the
    // requested 5 Hz is raised.
    EXPECT_EQ(f->currentCutoffHz(), 10.0f);
    f->setVectorKernel(3);
    f->setCutoffAndResonance(5.0f, 0.5f);
    EXPECT_EQ(f->currentCutoffHz(), 5.0f);
    f->setModel(FilterModel::ladder); // the limit follows the kernel switch, not the model
    f->setCutoffAndResonance(5.0f, 0.5f);
    EXPECT_EQ(f->currentCutoffHz(), 5.0f);
    // Kernel off and distortion comb on: the floor is then 1 Hz, so a request of 0.1 Hz comes back
    // as 1 Hz.
    f->setVectorKernel(0);
    f->setVectorDistComb(true, 0.5f, 0.0f, true);
    f->setCutoffAndResonance(0.1f, 0.5f);
    EXPECT_EQ(f->currentCutoffHz(), 1.0f);
    f->setCutoffAndResonance(30000.0f, 3.0f);
    // The upper limit is 0.45 times the sample rate: 0.45 * 48000 = 21600 Hz. Resonance is limited
    // to 0..1, so 3 becomes 1.
    EXPECT_EQ(f->currentCutoffHz(), 21600.0f);
    EXPECT_EQ(f->currentResonance(), 1.0f);
}

TEST(CharacterFilterControl, NonFiniteCutoffOrResonanceKeepsThePreviousValue)
{
    auto f = makeFilter(FilterModel::clean, FilterMode::lowPass, 1234.0f, 0.3f);
    f->setCutoffAndResonance(nan, nan);
    EXPECT_EQ(f->currentCutoffHz(), 1234.0f);
    EXPECT_EQ(f->currentResonance(), 0.3f);
    // Unlike NaN, an infinity has a direction, so it clamps to the nearest end of the range
    // instead of being ignored.
    f->setCutoffAndResonance(inf, -inf);
    EXPECT_EQ(f->currentCutoffHz(), 21600.0f);
    EXPECT_EQ(f->currentResonance(), 0.0f);
    // The clamped value must also reach the inner stage, not just the outer getter.
    EXPECT_EQ(f->cleanMain().currentCutoffHz(), 21600.0f);
}

TEST(CharacterFilterControl, BypassModeMovesOnlyTheTarget)
{
    auto f = makeFilter(FilterModel::clean, FilterMode::highPass, 1000.0f, 0.0f);
    // One sample makes the filter a running one; without it the pending check below would pass for
    // any mode change.
    f->processSample(0.1f, 1.0f, DriveStyle::clean);
    f->setMode(FilterMode::bypass);
    // The audible mode and both inner stages stay in high-pass, so the filtered signal keeps its
    // character while the mix moves towards dry.
    EXPECT_EQ(f->effectiveMode(), FilterMode::highPass);
    EXPECT_EQ(f->cleanMain().currentMode(), FilterMode::highPass);
    EXPECT_EQ(f->cleanSecond().currentMode(), FilterMode::highPass);
    EXPECT_EQ(f->bypassTargetValue(), 1.0f);
    EXPECT_LT(f->bypassMixValue(), 1.0f); // fades, no jump
    EXPECT_FALSE(f->isSwitchPending());

    // As the very first call after prepare, bypass is fully dry at once.
    CharacterFilter g;
    // No setMode has run on this object yet, unlike one from makeFilter, and that is what allows
    // the immediate jump to dry.
    g.prepare(fs, fs);
    g.setMode(FilterMode::bypass);
    EXPECT_EQ(g.bypassMixValue(), 1.0f);
    EXPECT_EQ(g.processSample(0.25f, 1.0f, DriveStyle::clean), 0.25f);
}

TEST(CharacterFilterControl, DeclickIsRaisedOnlyForRunningNonBypassChanges)
{
    struct Case
    {
        FilterMode from, to;
        bool pending;
    };
    // Changes into or out of bypass are smoothed by the dry/wet mix, so they need no declick.
    // Setting the same mode again must not raise one either.
    const Case cases[] = {{FilterMode::lowPass, FilterMode::highPass, true},
                          {FilterMode::lowPass, FilterMode::bypass, false},
                          {FilterMode::bypass, FilterMode::highPass, false},
                          {FilterMode::lowPass, FilterMode::lowPass, false}};
    for (const auto& c : cases)
    {
        auto f = makeFilter(FilterModel::clean, c.from, 1000.0f, 0.0f);
        f->processSample(0.1f, 1.0f, DriveStyle::clean);
        f->setMode(c.to);
        EXPECT_EQ(f->isSwitchPending(), c.pending) << static_cast<int>(c.from) << "->" << static_cast<int>(c.to);
    }
    // Before any output nothing is pending.
    auto fresh = makeFilter(FilterModel::clean, FilterMode::lowPass, 1000.0f, 0.0f);
    fresh->setMode(FilterMode::highPass);
    fresh->setSlope24(true);
    EXPECT_FALSE(fresh->isSwitchPending());
    // This single output sample is the dividing line: the same kind of setter call that left
    // nothing pending above now raises the declick.
    fresh->processSample(0.1f, 1.0f, DriveStyle::clean);
    fresh->setSlope24(false);
    EXPECT_TRUE(fresh->isSwitchPending());
}

TEST(CharacterFilterControl, SetModelWithTheCurrentModelDoesNothing)
{
    auto f = makeFilter(FilterModel::ladder, FilterMode::lowPass, 500.0f, 0.2f);
    for (int i = 0; i < 100; ++i)
        f->processSample(0.5f, 1.0f, DriveStyle::clean);
    // A constant 0.5 input makes the low-pass output climb towards its final value. If the
    // repeated setModel cleared the state, the next output would fall back close to zero and miss
    // the 1% margin.
    const float before = f->processSample(0.5f, 1.0f, DriveStyle::clean);
    f->setModel(FilterModel::ladder);
    EXPECT_FALSE(f->isSwitchPending());
    EXPECT_GT(f->processSample(0.5f, 1.0f, DriveStyle::clean), before * 0.99f); // state kept: still rising
}

TEST(CharacterFilterControl, PhaseNetworkAndCombToneClamps)
{
    CharacterFilter f;
    f.prepare(fs, fs);
    // The delay is limited to 1..31 samples, checked here from below with 0 and from above with
    // 40.
    f.setPhaseNetwork(true, 0);
    EXPECT_EQ(f.phaseNetworkDelaySamples(), 1);
    f.setPhaseNetwork(true, 40);
    EXPECT_EQ(f.phaseNetworkDelaySamples(), 31);

    struct Case
    {
        float in, stored, coefficientHz;
    };
    // Negative, NaN and infinite inputs all switch the tone control off. Too high a value is
    // stored clamped, but 10 Hz is stored as given and only its coefficient uses a 20 Hz floor,
    // which is why the table has two result columns.
    const Case cases[] = {{-5.0f, 0.0f, 0.0f}, {nan, 0.0f, 0.0f}, {inf, 0.0f, 0.0f},
                          {25000.0f, 20000.0f, 20000.0f}, {10.0f, 10.0f, 20.0f}, {1000.0f, 1000.0f, 1000.0f}};
    for (const auto& c : cases)
    {
        f.setCombLoopToneHz(c.in);
        EXPECT_EQ(f.combLoopTone(), c.stored) << c.in;
        // One-pole coefficient 1 - e^(-2 pi f / fs); 1000 Hz at 48 kHz gives about 0.1227. expm1
        // avoids the precision lost by subtracting nearly equal numbers when f is small. Zero
        // means off and bypasses the formula.
        const float expected =
            c.coefficientHz > 0.0f ? static_cast<float>(-std::expm1(-2.0 * std::numbers::pi * c.coefficientHz / fs)) : 0.0f;
        EXPECT_FLOAT_EQ(f.combToneCoefficientValue(), expected) << c.in;
    }
}

TEST(CharacterFilterControl, ContourResonanceLaws)
{
    // Resonance 0..1 spans Q 0.5 to 15, and anything above 1 is held at the top, as the 7.0 probe
    // shows.
    EXPECT_FLOAT_EQ(CharacterFilter::contourResonanceQ(0.0f), 0.5f);
    EXPECT_FLOAT_EQ(CharacterFilter::contourResonanceQ(1.0f), 15.0f);
    EXPECT_FLOAT_EQ(CharacterFilter::contourResonanceQ(7.0f), 15.0f);
    EXPECT_NEAR(CharacterFilter::contourResonanceGainDb(1.0f, false), -6.0f, 0.05f);
    EXPECT_NEAR(CharacterFilter::contourResonanceGainDb(1.0f, true), -28.0f, 0.05f);
    EXPECT_NEAR(CharacterFilter::contourResonanceGainDb(0.0f, true), 0.0000535f, 1e-7f);
    // The segments join continuously.
    for (bool s24 : {false, true})
        for (int i = 1; i < 20; ++i)
        {
            // Takes the points 0.05, 0.10 up to 0.95 and compares each with a point 0.0001 below
            // it. A gap between two segments at one of these points would show as a step above 0.1
            // dB.
            const float at = 0.05f * static_cast<float>(i);
            EXPECT_NEAR(CharacterFilter::contourResonanceGainDb(at - 1e-4f, s24),
                        CharacterFilter::contourResonanceGainDb(at, s24), 0.1f)
                << i;
        }
}

TEST(CharacterFilterControl, PhaseNetworkGainKnots)
{
    // 1.0593 is about +0.5 dB, so the gain starts slightly above unity when the feedback amount is
    // zero.
    EXPECT_NEAR(CharacterFilter::phaseNetworkGain(0.0f), 1.0593f, 1e-4f);
    EXPECT_FLOAT_EQ(CharacterFilter::phaseNetworkGain(1.0f), CharacterFilter::phaseNetworkGain(0.975f));
    // The law depends on the magnitude only and stops at 0.975, so -1 and +1 give the same gain as
    // 0.975.
    EXPECT_FLOAT_EQ(CharacterFilter::phaseNetworkGain(-1.0f), CharacterFilter::phaseNetworkGain(0.975f));
    // The two inner knots are stated in dB: -8.1792733 dB is a factor of about 0.390, and at half
    // that feedback, 0.4875, -0.1923167 dB is about 0.978.
    EXPECT_NEAR(CharacterFilter::phaseNetworkGain(0.975f), std::pow(10.0f, -8.1792733f / 20.0f), 1e-6f);
    EXPECT_NEAR(CharacterFilter::phaseNetworkGain(0.4875f), std::pow(10.0f, -0.1923167f / 20.0f), 1e-6f);
}

TEST(CharacterFilterControl, BandNotchSitsAtMidiNoteOfTheBalance)
{
    auto f = makeFilter(FilterModel::bandNotch, FilterMode::lowPass, 1000.0f, 0.5f);
    f->setLowHighBalance(0.5f);
    f->setCutoffAndResonance(1000.0f, 0.5f);
    // 8.175799 Hz is MIDI note 0. A balance of 0.5 gives 5.3333 octaves above it, which is note
    // 64, about 329.6 Hz. The notch therefore follows the balance and not the 1000 Hz cutoff,
    // which belongs to the main band-pass stage.
    EXPECT_NEAR(f->cleanSecond().currentCutoffHz(), 8.175799 * std::pow(2.0, 5.3333335), 0.01);
    EXPECT_NEAR(f->cleanSecond().currentCutoffHz(), 330.0f, 1.0f);
    EXPECT_EQ(f->cleanSecond().currentMode(), FilterMode::notch);
    EXPECT_EQ(f->cleanMain().currentMode(), FilterMode::bandPass);
}

TEST(CharacterFilterControl, PoleCoefficientSurvivesADetourThroughAnotherModel)
{
    auto f = makeFilter(FilterModel::ladder, FilterMode::lowPass, 2000.0f, 0.0f);
    // 2 pi * 2000 / 48000 = 0.2618, and 1 - e^-0.2618 is about 0.230.
    const float expected = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * 2000.0 / fs));
    EXPECT_FLOAT_EQ(f->poleCoefficientValue(), expected);
    // Both models report through the same coefficient value but compute it differently. Cutoff and
    // resonance stay identical across the detour, so a cache that compared only those two would
    // wrongly keep the other model's coefficient after the return.
    f->setModel(FilterModel::diffuserCascade);
    f->setCutoffAndResonance(2000.0f, 0.0f);
    EXPECT_NE(f->poleCoefficientValue(), expected);
    f->setModel(FilterModel::ladder);
    f->setCutoffAndResonance(2000.0f, 0.0f);
    EXPECT_FLOAT_EQ(f->poleCoefficientValue(), expected);
}

TEST(CharacterFilterControl, CoupledLoopDriveAndFormantClamps)
{
    CharacterFilter f;
    f.prepare(fs, fs);
    f.setCoupledLoopDrive(0.5f);
    // The curve is far from linear: half drive gives about 3.4, whereas a straight line between
    // the end values 1 and 33 would give 17.
    EXPECT_NEAR(f.coupledLoopDriveGain(), 3.427, 1e-3);
    f.setCoupledLoopDrive(-1.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(f.coupledLoopDriveGain()), 1.0f);
    f.setCoupledLoopDrive(2.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(f.coupledLoopDriveGain()), 33.0f);

    f.setFormantParameters(-3, 9, 2.0f, 48.0f); // vowels 0 and 4, morph 1, shift +24
    // A shift of 48 semitones is limited to 24, two octaves, so the 350 Hz band moves to 350 * 4 =
    // 1400 Hz.
    EXPECT_NEAR(f.formantBand(0).currentCutoffHz(), 350.0f * 4.0f, 0.01f);
    EXPECT_NEAR(f.formantLevel(1), 0.60f, 1e-6f);
    // Vowel 3 is in range and the shift is zero, so the values below are purely the halfway blend
    // of the two vowels.
    f.setFormantParameters(0, 3, 0.5f, 0.0f);
    EXPECT_NEAR(f.formantBand(2).currentCutoffHz(), 2650.0f, 0.01f);
    EXPECT_NEAR(f.formantLevel(2), 0.35f, 1e-6f);
}

// ---------------------------------------------------------------------------
// Drive styles

TEST(CharacterFilterDrive, StylesMapSmallAndLargeInputs)
{
    CharacterFilter f;
    f.prepare(fs, fs);
    struct Case
    {
        DriveStyle style;
        float drive, input, expected;
    };
    // Drive g is held to 1..32 and NaN counts as 1. Soft clip is 1.25 * u / (1 + |u|) with u = g *
    // x, then divided by sqrt(g): 16 * 10 = 160 gives about 0.311. Tanh uses the same division, so
    // drive 9 on input 5 saturates at 1/3. The asymmetric style scales positive input by 1.35 and
    // negative by 0.72 before tanh. An unknown style returns the input untouched, whatever the
    // drive.
    const Case cases[] = {
        {DriveStyle::clean, 4.0f, 0.1f, 0.2f},         // x sqrt(g)
        {DriveStyle::clean, 0.5f, 0.3f, 0.3f},         // drive below 1 counts as 1
        {DriveStyle::clean, 100.0f, 0.01f, 0.01f * std::sqrt(32.0f)},
        {DriveStyle::clean, nan, 0.3f, 0.3f},
        {DriveStyle::softClip, 1.0f, 0.001f, 1.25f * 0.001f / 1.001f},
        {DriveStyle::softClip, 16.0f, 10.0f, 1.25f * 160.0f / 161.0f / 4.0f},
        {DriveStyle::tanh, 1.0f, 0.5f, std::tanh(0.5f)},
        {DriveStyle::tanh, 9.0f, 5.0f, 1.0f / 3.0f},
        {DriveStyle::asymmetric, 1.0f, 0.5f, std::tanh(0.675f)},
        {DriveStyle::asymmetric, 1.0f, -0.5f, std::tanh(-0.36f)},
        {static_cast<DriveStyle>(7), 20.0f, 0.7f, 0.7f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(f.applyDrive(c.input, c.drive, c.style), c.expected, 1e-5f)
            << static_cast<int>(c.style) << " drive " << c.drive << " in " << c.input;
    EXPECT_NEAR(f.applyDrive(0.5f, 1.0f, DriveStyle::asymmetric), 0.588f, 1e-3f);
    EXPECT_NEAR(f.applyDrive(-0.5f, 1.0f, DriveStyle::asymmetric), -0.345f, 1e-3f);
}

TEST(CharacterFilterDrive, ModelsThatTakeTheDriveThemselves)
{
    // Open low-pass at 21.6 kHz: DC-ish gain shows the input scaling of each model.
    auto dcGain = [](FilterModel m, float drive, DriveStyle style)
    {
        auto f = makeFilter(m, FilterMode::lowPass, 21600.0f, 0.0f);
        return measure(*f, 200.0, 0.001, drive, style);
    };
    // Clean style scales by the square root of the drive, so drive 4 doubles the level, which is
    // 6.02 dB.
    EXPECT_NEAR(dcGain(FilterModel::clean, 4.0f, DriveStyle::clean), 20.0 * std::log10(2.0), 0.05);
    EXPECT_NEAR(dcGain(FilterModel::clean, 4.0f, static_cast<DriveStyle>(9)), 0.0, 0.05); // undriven, path runs
    // Model 19 multiplies by the raw drive and ignores the style.
    auto comb = makeFilter(FilterModel::dampedComb, FilterMode::lowPass, 1000.0f, 0.0f);
    auto comb4 = makeFilter(FilterModel::dampedComb, FilterMode::lowPass, 1000.0f, 0.0f);
    for (int i = 0; i < 300; ++i)
    {
        const float x = 0.01f * std::sin(0.05f * static_cast<float>(i));
        const float a = comb->processSample(x, 1.0f, DriveStyle::tanh);
        // Drive 40 lies above the 32 limit of applyDrive and style 99 is not a known one, so an
        // exact factor of 40 shows that neither the limit nor the style handling applies to this
        // model.
        const float b = comb4->processSample(x, 40.0f, static_cast<DriveStyle>(99));
        ASSERT_NEAR(b, 40.0f * a, 1e-5f) << i;
    }
}

// ---------------------------------------------------------------------------
// Responses of the linear paths against their equations

struct ResponseCase
{
    // Becomes the test's name after the generator below replaces the characters gtest does not
    // accept, so two cases must not end up with the same cleaned name.
    const char* name;
    FilterModel model;
    FilterMode mode;
    bool slope24;
    float cutoff, resonance;
    // Probe points in Hz; each is measured from a freshly reset filter.
    std::vector<double> frequencies;
};

// Builds the complex gain at one frequency from the coefficients the filter itself reports, so
// clamping and parameter mapping are already included. This tests the signal path structure; a
// wrong coefficient law would pass here and must be caught by the control tests.
cd expectedResponse(const ResponseCase& c, const CharacterFilter& f, double freq)
{
    const cd zi = unitDelay(freq, fs);
    const double r = f.currentResonance();
    const double G = f.poleCoefficientValue();
    switch (c.model)
    {
        case FilterModel::clean:
        case FilterModel::lowHighBalance:
        {
            const auto& svf = f.cleanMain();
            // s is normalised to the cutoff. Where s = j the denominator shrinks to j * k, so both
            // low-pass and band-pass have magnitude 1 / k = Q there.
            const cd s = bilinearS(freq, svf.currentCutoffHz(), fs);
            const double k = 1.0 / svf.currentQ();
            const cd d = s * s + k * s + 1.0;
            const cd lp = 1.0 / d, hp = s * s / d, bp = s / d;
            // makeFilter never sets the balance, so this equation depends on the filter's default
            // being 0.5. Equal halves of low and high share the numerator s * s + 1 and so form a
            // notch with a passband gain of 0.5.
            if (c.model == FilterModel::lowHighBalance)
                return 0.5 * (lp + hp); // balance 0.5
            // The last arm is the peak mode. At s = j the band-pass equals Q, so the total becomes
            // 1 + Q - 0.5 = Q + 0.5.
            cd h = c.mode == FilterMode::lowPass ? lp : c.mode == FilterMode::highPass ? hp
                     : c.mode == FilterMode::bandPass ? bp : c.mode == FilterMode::notch ? (s * s + 1.0) / d
                     : 1.0 + (1.0 - k / 2.0) * bp;
            // The steeper slope runs two identical stages, hence the square. Other modes keep a
            // single stage even with the flag set, which the peak case checks.
            if (c.slope24 && (c.mode == FilterMode::lowPass || c.mode == FilterMode::highPass))
                h *= h;
            return h;
        }
        case FilterModel::ladder:
        {
            const cd p = explicitOnePole(G, zi);
            // Feedback is taken from the fourth pole one sample late, hence the extra zi. Where p
            // and zi are 1, resonance 0.6 gives 1 / (1 + 2.31) = 0.302, a passband loss of about
            // 10.4 dB that the model does not make up.
            const cd loop = 1.0 / (1.0 + 3.85 * r * zi * std::pow(p, 4));
            if (c.mode == FilterMode::lowPass)
                return (c.slope24 ? std::pow(p, 4) : p * p) * loop;
            // High-pass is the raw input minus the fourth pole, not a separate filter; band-pass
            // below is the second pole minus the fourth.
            if (c.mode == FilterMode::highPass)
                return 1.0 - std::pow(p, 4) * loop;
            return (p * p - std::pow(p, 4)) * loop;
        }
        case FilterModel::ota12:
        {
            const cd p = explicitOnePole(G, zi);
            // The second stage has a gain of 1.15 that sits inside the feedback loop, so it
            // appears here as well as in y2. With p and zi at 1 and resonance 0.5 the loop term is
            // 1.064, and y2 comes to about 0.557.
            const cd y1 = p / (1.0 + 1.85 * r * 1.15 * zi * p * p);
            const cd y2 = 1.15 * p * y1;
            if (c.mode == FilterMode::lowPass)
                return y2;
            if (c.mode == FilterMode::highPass)
                return 1.0 - y2;
            if (c.mode == FilterMode::bandPass)
                return y1 - y2;
            return 1.0 - 2.0 * (y1 - y2);
        }
        case FilterModel::onePole:
        {
            // Prewarped coefficient of a one-pole with trapezoidal integration; 1000 Hz gives
            // tan(0.0654), about 0.0655. The high-pass is the exact complement, so both outputs
            // add up to the input.
            const double g = std::tan(std::numbers::pi * f.currentCutoffHz() / fs);
            const cd lp = tptLowPass(g, zi);
            return c.mode == FilterMode::highPass ? 1.0 - lp : lp;
        }
        case FilterModel::formant:
        {
            cd sum = 0.0;
            double levels = 0.0;
            for (int b = 0; b < 3; ++b)
            {
                const auto& band = f.formantBand(b);
                const cd s = bilinearS(freq, band.currentCutoffHz(), fs);
                // Three parallel band-passes, each weighted by its level. Dividing by the sum of
                // the levels below keeps the loudness scale independent of the vowel, and 1.35 is
                // a fixed make-up gain.
                sum += static_cast<double>(f.formantLevel(b)) * s / (s * s + s / static_cast<double>(band.currentQ()) + 1.0);
                levels += f.formantLevel(b);
            }
            return 1.35 / levels * sum;
        }
        case FilterModel::bandNotch:
        {
            const auto& bp = f.cleanMain();
            const auto& notch = f.cleanSecond();
            const cd s1 = bilinearS(freq, bp.currentCutoffHz(), fs);
            const cd s2 = bilinearS(freq, notch.currentCutoffHz(), fs);
            // The stages run in series, so the responses multiply: a band-pass at the cutoff times
            // a notch at the balance frequency.
            return s1 / (s1 * s1 + s1 / static_cast<double>(bp.currentQ()) + 1.0) * (s2 * s2 + 1.0)
                   / (s2 * s2 + s2 / static_cast<double>(notch.currentQ()) + 1.0);
        }
        case FilterModel::phasePositive:
        case FilterModel::phaseNegative:
        {
            const double a = f.allpassCoefficientValue();
            // 32 identical all-pass sections change only the phase. At DC the chain is 1, so the
            // positive mix gives 1 and the negative mix gives 0; higher up, the mix cancels or
            // adds as the chain's phase turns.
            const cd chain = std::pow((a + zi) / (1.0 + a * zi), 32);
            return c.model == FilterModel::phasePositive ? 0.5 * (1.0 + chain) : 0.5 * (1.0 - chain);
        }
        case FilterModel::feedbackDrive:
        {
            // Turns the reported G = g / (1 + g) back into the integrator gain g that tptLowPass
            // expects.
            const double g = G / (1.0 - G);
            const cd p4 = std::pow(tptLowPass(g, zi), 4);
            const double k = 3.85 * r;
            // The factor 1 + 0.65 * k partly restores the level lost to feedback. At resonance
            // 0.5, k = 1.925 and the gain with p4 and zi at 1 is 2.251 / 2.925 = 0.77, about -2.3
            // dB.
            return (1.0 + 0.65 * k) * p4 / (1.0 + k * zi * p4);
        }
        // A model with no branch of its own would be compared against 0 dB, so add its equation
        // here before adding a case for it.
        default: return 1.0;
    }
}

// Holds no shared state; it only gives each test its ResponseCase, and the test body builds its
// own filter.
class CharacterFilterResponse : public ::testing::TestWithParam<ResponseCase>
{
};

TEST_P(CharacterFilterResponse, MeasuredMagnitudeMatchesLinearisedModel)
{
    const auto& c = GetParam();
    auto f = makeFilter(c.model, c.mode, c.cutoff, c.resonance, c.slope24);
    if (c.model == FilterModel::formant)
    {
        // Uses a blend between two vowels and a small shift rather than a plain table entry. The
        // cutoff call after it repeats the same values, so the bands are read only once all
        // parameters are in place.
        f->setFormantParameters(0, 3, 0.3f, 2.0f);
        f->setCutoffAndResonance(c.cutoff, c.resonance);
    }
    for (double freq : c.frequencies)
    {
        // Clears what the previous probe left ringing, so the result does not depend on the order
        // of the frequencies.
        f->reset();
        const double expected = toDb(expectedResponse(c, *f, freq));
        const double measured = measure(*f, freq, 0.001);
        // Deep in a notch or stopband the dB value is dominated by rounding and leakage, so a 0.5
        // dB match would be meaningless. An upper bound of -50 dB is enough there.
        if (expected < -60.0)
            EXPECT_LT(measured, -50.0) << c.name << " at " << freq;
        else
            EXPECT_NEAR(measured, expected, 0.5) << c.name << " at " << freq;
    }
}

// Points cluster around 1000 Hz, the cutoff used by the cases that share this list, since that is
// where resonance errors show most; the outer points check the slopes.
const std::vector<double> sweep = {60.0, 300.0, 900.0, 1000.0, 1200.0, 3000.0, 9000.0};

INSTANTIATE_TEST_SUITE_P(
    LinearPaths, CharacterFilterResponse,
    ::testing::Values(
        ResponseCase {"clean lp 12", FilterModel::clean, FilterMode::lowPass, false, 1000.0f, 0.3f, sweep},
        ResponseCase {"clean lp 24", FilterModel::clean, FilterMode::lowPass, true, 1000.0f, 0.3f, sweep},
        ResponseCase {"clean hp 24", FilterModel::clean, FilterMode::highPass, true, 1000.0f, 0.6f, sweep},
        ResponseCase {"clean bp", FilterModel::clean, FilterMode::bandPass, false, 1000.0f, 0.8f, sweep},
        ResponseCase {"clean notch", FilterModel::clean, FilterMode::notch, false, 1000.0f, 0.2f, sweep},
        ResponseCase {"clean peak", FilterModel::clean, FilterMode::peak, true, 1000.0f, 0.7f, sweep},
        ResponseCase {"ladder lp 12", FilterModel::ladder, FilterMode::lowPass, false, 1000.0f, 0.0f, sweep},
        ResponseCase {"ladder lp 24 res", FilterModel::ladder, FilterMode::lowPass, true, 1000.0f, 0.6f, sweep},
        ResponseCase {"ladder hp", FilterModel::ladder, FilterMode::highPass, false, 1000.0f, 0.3f, sweep},
        ResponseCase {"ladder bp", FilterModel::ladder, FilterMode::bandPass, false, 1000.0f, 0.5f, sweep},
        ResponseCase {"ota lp", FilterModel::ota12, FilterMode::lowPass, false, 1000.0f, 0.5f, sweep},
        ResponseCase {"ota hp", FilterModel::ota12, FilterMode::highPass, false, 1000.0f, 0.2f, sweep},
        ResponseCase {"ota bp", FilterModel::ota12, FilterMode::bandPass, false, 1000.0f, 0.7f, sweep},
        ResponseCase {"ota notch", FilterModel::ota12, FilterMode::notch, false, 1000.0f, 0.4f, sweep},
        ResponseCase {"formant vowel", FilterModel::formant, FilterMode::vowelMorph, false, 1000.0f, 0.5f,
                      {200.0, 500.0, 700.0, 1100.0, 2500.0, 6000.0}},
        ResponseCase {"balance morph", FilterModel::lowHighBalance, FilterMode::lowPass, false, 1000.0f, 0.4f, sweep},
        ResponseCase {"one-pole lp", FilterModel::onePole, FilterMode::lowPass, false, 1000.0f, 0.0f, sweep},
        ResponseCase {"one-pole hp", FilterModel::onePole, FilterMode::highPass, false, 1000.0f, 0.0f, sweep},
        ResponseCase {"band notch", FilterModel::bandNotch, FilterMode::lowPass, false, 2000.0f, 0.5f,
                      {100.0, 330.0, 1000.0, 2000.0, 5000.0}},
        ResponseCase {"phase positive", FilterModel::phasePositive, FilterMode::lowPass, false, 1000.0f, 0.0f, sweep},
        ResponseCase {"phase negative", FilterModel::phaseNegative, FilterMode::lowPass, false, 1000.0f, 0.0f, sweep},
        ResponseCase {"feedback drive", FilterModel::feedbackDrive, FilterMode::lowPass, false, 1000.0f, 0.5f,
                      sweep}),
    [](const auto& testInfo)
    {
        // gtest allows only letters, digits and underscores in parameter names, so "clean lp 12"
        // becomes "clean_lp_12". The unsigned char cast matters because isalnum is undefined for
        // negative values.
        std::string n = testInfo.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(CharacterFilterResponse, ContourCurveScalesTheCleanPath)
{
    auto plain = makeFilter(FilterModel::clean, FilterMode::lowPass, 1000.0f, 1.0f);
    auto contour = makeFilter(FilterModel::clean, FilterMode::lowPass, 1000.0f, 1.0f);
    contour->setResonanceCurve(true);
    contour->setCutoffAndResonance(1000.0f, 1.0f);
    // Both filters have resonance 1, so the difference measured below comes from the curve's gain
    // and not from a different cutoff.
    EXPECT_FLOAT_EQ(contour->cleanMain().currentQ(), 15.0f);
    EXPECT_NEAR(20.0 * std::log10(contour->contourGainValue()), -6.0, 0.05);
    // At 100 Hz both are flat; the contour path is 6 dB down.
    EXPECT_NEAR(measure(*contour, 100.0) - measure(*plain, 100.0), -6.0, 0.1);
}

// ---------------------------------------------------------------------------
// Comb

TEST(CharacterFilterComb, EchoLandsAtSampleRateOverCutoff)
{
    struct Case
    {
        float cutoff;
        int delay;
    };
    // 48000 / 480 = 100 samples. 10 Hz would need 4800 samples, but the delay stops at 2400, the
    // length for 20 Hz.
    for (const Case c : {Case {480.0f, 100}, Case {10.0f, 2400}, Case {1000.0f, 48}})
    {
        auto f = makeFilter(FilterModel::comb, FilterMode::lowPass, c.cutoff, 0.0f);
        int first = -1;
        // Finds the first non-zero sample after an impulse. In this mode the dry impulse must not
        // appear at sample 0, otherwise first would be 0.
        for (int i = 0; i < 3000 && first < 0; ++i)
            if (f->processSample(i == 0 ? 0.5f : 0.0f, 1.0f, DriveStyle::clean) != 0.0f)
                first = i;
        EXPECT_EQ(first, c.delay) << c.cutoff;
    }
}

TEST(CharacterFilterComb, EchoFollowsANewSampleRateWithoutANewCutoff)
{
    auto f = makeFilter(FilterModel::comb, FilterMode::lowPass, 480.0f, 0.0f);
    for (const double rate : {96000.0, 24000.0})
    {
        // Only the rate changes; the filter must rebuild the delay from the cutoff it remembers:
        // 200 samples at 96 kHz and 50 at 24 kHz.
        f->prepare(rate, rate);
        int first = -1;
        for (int i = 0; i < 3000 && first < 0; ++i)
            if (f->processSample(i == 0 ? 0.5f : 0.0f, 1.0f, DriveStyle::clean) != 0.0f)
                first = i;
        EXPECT_EQ(first, static_cast<int>(rate / 480.0)) << rate;
    }
}

TEST(CharacterFilterComb, DelayFollowsACutoffSetUnderAnotherModel)
{
    // A cutoff set while the clean model runs, then the comb: the same
    // samples as a filter that was a comb when the cutoff came.
    for (const FilterMode mode : { FilterMode::lowPass, FilterMode::combPositive })
    {
        // Same settings as the reference filter except for the order: the cutoff arrives before
        // the comb is selected, and nothing sends it again afterwards.
        CharacterFilter switched;
        switched.prepare(fs, fs);
        switched.setModel(FilterModel::clean);
        switched.setMode(mode);
        switched.setSlope24(false);
        switched.setCutoffAndResonance(480.0f, 0.3f);
        switched.setModel(FilterModel::comb);
        auto direct = makeFilter(FilterModel::comb, mode, 480.0f, 0.3f);
        int first = -1;
        for (int i = 0; i < 3000; ++i)
        {
            const float x = i == 0 ? 0.5f : 0.0f;
            const float a = switched.processSample(x, 1.0f, DriveStyle::clean);
            const float b = direct->processSample(x, 1.0f, DriveStyle::clean);
            // Comparing bit patterns is stricter than ==, since it also tells +0 from -0.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b)) << int(mode) << " at " << i;
            // Sample 0 is skipped because the positive comb mode passes the dry impulse straight
            // through.
            if (first < 0 && i > 0 && a != 0.0f)
                first = i;
        }
        EXPECT_EQ(first, 100) << int(mode); // 48 kHz over 480 Hz
    }
}

TEST(CharacterFilterComb, FeedbackRepeatsDecayAndFeedForwardAddsOneEcho)
{
    // In feedback form the output is half the sum of input and delayed signal, and each pass goes
    // through tanh. With x = 0.1 the values are 0.05, then about 0.0498, then about 0.0374 after
    // the extra loop factor 0.94 * 0.8.
    auto fb = makeFilter(FilterModel::comb, FilterMode::combPositive, 480.0f, 0.8f);
    auto ff = makeFilter(FilterModel::comb, FilterMode::combPositive, 480.0f, 0.8f);
    ff->setCombFeedforward(true);
    std::vector<float> a(401), b(401);
    for (int i = 0; i <= 400; ++i)
    {
        const float x = i == 0 ? 0.1f : 0.0f;
        a[static_cast<size_t>(i)] = fb->processSample(x, 1.0f, DriveStyle::clean);
        b[static_cast<size_t>(i)] = ff->processSample(x, 1.0f, DriveStyle::clean);
    }
    EXPECT_FLOAT_EQ(a[0], 0.05f);
    EXPECT_NEAR(a[100], 0.5f * std::tanh(0.1f), 1e-6f);
    EXPECT_NEAR(a[200], 0.5f * std::tanh(0.94f * 0.8f * std::tanh(0.1f)), 1e-6f);
    // Feedforward passes the input at full level and adds one copy scaled by 0.99 * 0.8, giving
    // 0.0792. With no loop, a second echo must be exactly zero.
    EXPECT_FLOAT_EQ(b[0], 0.1f);
    EXPECT_NEAR(b[100], 0.99f * 0.8f * 0.1f, 1e-6f);
    EXPECT_EQ(b[200], 0.0f);
}

// ---------------------------------------------------------------------------
// Bypass, model switch and declick

TEST(CharacterFilterSwitching, ModelSwitchStartsFromLastOutputAndDecaysWithFiveMilliseconds)
{
    auto f = makeFilter(FilterModel::clean, FilterMode::lowPass, 200.0f, 0.0f);
    float last = 0.0f;
    // 2000 samples are enough for a 200 Hz low-pass to settle near 0.8, which gives the switch a
    // large step to hide.
    for (int i = 0; i < 2000; ++i)
        last = f->processSample(0.8f, 1.0f, DriveStyle::clean);
    f->setModel(FilterModel::comb); // comb outputs 0 for its first 48 samples at 1 kHz
    f->setCutoffAndResonance(1000.0f, 0.0f);
    const float first = f->processSample(0.8f, 1.0f, DriveStyle::clean);
    EXPECT_EQ(first, last);
    const double coefficient = std::exp(-1.0 / (0.005 * fs));
    // Stays below the comb's 48-sample delay, so the comb itself is still silent and the output is
    // purely the decaying offset. One step multiplies it by e^(-1/240), about 0.9958.
    for (int n = 1; n < 40; ++n)
    {
        const float y = f->processSample(0.8f, 1.0f, DriveStyle::clean);
        EXPECT_NEAR(y, last * std::pow(coefficient, n), 1e-5) << n;
    }
}

TEST(CharacterFilterSwitching, BypassFadesToDryWithFiveMillisecondOnePole)
{
    auto f = makeFilter(FilterModel::ladder, FilterMode::lowPass, 100.0f, 0.0f);
    for (int i = 0; i < 100; ++i)
        f->processSample(0.0f, 1.0f, DriveStyle::clean);
    f->setMode(FilterMode::bypass);
    const double coefficient = std::exp(-1.0 / (0.005 * fs));
    // With silence in the path the output is the dry share times the input.
    std::vector<float> out;
    // 240 samples are 5 ms, exactly one time constant, so the dry share reaches 1 - 1/e, about
    // 0.63. That puts the last output above half of the 1e-4 input.
    for (int n = 1; n <= 240; ++n)
        out.push_back(f->processSample(1e-4f, 1.0f, DriveStyle::clean));
    const double mix240 = 1.0 - std::pow(coefficient, 240);
    EXPECT_NEAR(f->bypassMixValue(), mix240, 1e-4);
    EXPECT_GT(out.back(), 0.5e-4f);
}

TEST(CharacterFilterSwitching, SettledBypassOfCircuitModelsReturnsInputBitForBit)
{
    auto f = makeFilter(FilterModel::palisade, FilterMode::lowPass, 300.0f, 0.4f);
    f->setMode(FilterMode::bypass); // first-after-prepare setMode already called: fades
    // 20000 samples are more than 80 time constants. The mix must land on exactly 1, not merely
    // close to it, because the bit-for-bit result below depends on it.
    for (int i = 0; i < 20000; ++i)
        f->processSample(0.3f * std::sin(0.01f * static_cast<float>(i)), 1.0f, DriveStyle::tanh);
    EXPECT_EQ(f->bypassMixValue(), 1.0f);
    // 1e-20 is tiny but still a normal float and must survive, and 3.0 shows that the dry path
    // does not clip. The subnormal 1e-40 and NaN further down are the exceptions and become 0.
    const float probes[] = {0.123f, -0.7f, 1e-20f, 3.0f};
    for (float x : probes)
        EXPECT_EQ(f->processSample(x, 1.0f, DriveStyle::tanh), x);
    EXPECT_EQ(f->processSample(nan, 1.0f, DriveStyle::tanh), 0.0f);
    EXPECT_EQ(f->processSample(1e-40f, 1.0f, DriveStyle::tanh), 0.0f);
}

TEST(CharacterFilterSwitching, LadderInSettledBypassStillRunsAndReturnsTheDryInput)
{
    auto bypassed = makeFilter(FilterModel::ladder, FilterMode::lowPass, 300.0f, 0.5f);
    auto live = makeFilter(FilterModel::ladder, FilterMode::lowPass, 300.0f, 0.5f);
    bypassed->setMode(FilterMode::bypass);
    // Both filters get identical input throughout; the live one is the reference for the state the
    // bypassed one should have reached by the end.
    for (int i = 0; i < 4000; ++i)
    {
        const float x = 0.4f * std::sin(0.02f * static_cast<float>(i));
        live->processSample(x, 1.0f, DriveStyle::clean);
        const float y = bypassed->processSample(x, 1.0f, DriveStyle::clean);
        if (i > 3000) // the 5 ms fade has settled
        {
            ASSERT_EQ(y, x) << i;
        }
    }
    // The ladder kept running in low-pass: leaving bypass fades into the live state.
    bypassed->setMode(FilterMode::lowPass);
    float a = 0.0f, b = 0.0f;
    for (int i = 4000; i < 7000; ++i)
    {
        const float x = 0.4f * std::sin(0.02f * static_cast<float>(i));
        a = live->processSample(x, 1.0f, DriveStyle::clean);
        b = bypassed->processSample(x, 1.0f, DriveStyle::clean);
    }
    // The mix has had 3000 samples, 12.5 time constants, to return to the filtered signal. A
    // ladder that had been frozen during bypass would not have followed the same path.
    EXPECT_NEAR(a, b, 1e-6f);
}

TEST(CharacterFilterSwitching, PhaseNetworkOutputIsTheSameForModels14And15And17)
{
    std::vector<float> outputs[3];
    const FilterModel models[3] = {FilterModel::diffuserCascade, FilterModel::phasePositive, FilterModel::phaseHigh6};
    for (int j = 0; j < 3; ++j)
    {
        auto f = makeFilter(models[j], FilterMode::lowPass, 700.0f, 0.0f);
        // With the network enabled its output replaces the model's own path, so three otherwise
        // different models must agree on every sample exactly, without a tolerance.
        f->setPhaseFeedback(0.6f);
        f->setPhaseNetwork(true, 2);
        for (int i = 0; i < 1000; ++i)
            outputs[j].push_back(f->processSample(std::sin(0.03f * static_cast<float>(i)), 1.0f, DriveStyle::clean));
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);
}

// ---------------------------------------------------------------------------
// Robustness

TEST(CharacterFilterRobustness, EveryModelAndModeStaysFiniteUnderHostileInput)
{
    const float hostile[] = {nan, inf, -inf, 1e30f, -1e30f, 1e-42f, 100.0f, -100.0f};
    for (int m = 0; m <= 21; ++m)
        for (int md : {0, 1, 2, 4, 5, 6, 7, 8})
        {
            auto f = makeFilter(static_cast<FilterModel>(m), static_cast<FilterMode>(md), 3000.0f, 1.0f, true);
            f->setPhaseFeedback(0.9f);
            for (int i = 0; i < 3000; ++i)
            {
                // One hostile value every 50 samples, cycling through all eight in 400 samples.
                // The sine in between gives the filter time to show whether bad state was left
                // behind.
                const float x = (i % 50 == 0) ? hostile[(i / 50) % 8] : std::sin(0.3f * static_cast<float>(i));
                // 77 shares no factor with 50, so NaN drive meets hostile and ordinary input in
                // changing combinations.
                const float drive = (i % 77 == 0) ? nan : 32.0f;
                const float y = f->processSample(x, drive, static_cast<DriveStyle>(i % 5));
                ASSERT_TRUE(std::isfinite(y)) << "model " << m << " mode " << md << " sample " << i;
            }
            // Once the input is clean again the paths that neither self-oscillate at full
            // resonance nor ring for seconds (0.9 phase feedback) decay to silence.
            for (int i = 0; i < 24000; ++i)
                f->processSample(0.0f, 1.0f, DriveStyle::clean);
            // Models listed here skip only the decay check; the finite check above still covers
            // them. That leaves models 0, 5, 12, 13 and 18, which must be below 0.001 after half a
            // second of silence.
            const bool ringsOn = m == 1 || m == 2 || m == 3 || m == 4 || (m >= 6 && m <= 11) || (m >= 14 && m <= 17) || m >= 19;
            if (!ringsOn)
            {
                EXPECT_LT(std::fabs(f->processSample(0.0f, 1.0f, DriveStyle::clean)), 1e-3f) << m << " " << md;
            }
        }
}

TEST(CharacterFilterRobustness, ExtremeSampleRatesStayFinite)
{
    // Includes negative and absurdly large rates, and the second prepare argument is 0, so prepare
    // must cope with unusable values. At 8 kHz the 20 kHz cutoff also lies far above half the
    // sample rate.
    for (double rate : {1.0, 8000.0, 768000.0, 1e9, -5.0})
        for (int m = 0; m <= 20; ++m)
        {
            CharacterFilter f;
            f.prepare(rate, 0.0);
            f.setModel(static_cast<FilterModel>(m));
            f.setMode(FilterMode::bandPass);
            f.setCutoffAndResonance(20000.0f, 0.9f);
            // The input is a square wave that flips every 8 samples, so it keeps exciting each
            // model with full steps at high drive.
            for (int i = 0; i < 500; ++i)
                ASSERT_TRUE(std::isfinite(f.processSample((i & 8) ? 1.0f : -1.0f, 4.0f, DriveStyle::softClip)))
                    << rate << " " << m;
        }
}

TEST(CharacterFilterRobustness, FormantModelOutsideVowelModeReturnsItsInput)
{
    auto f = makeFilter(FilterModel::formant, FilterMode::lowPass, 1000.0f, 0.5f);
    for (int i = 0; i < 100; ++i)
    {
        const float x = std::sin(0.2f * static_cast<float>(i));
        // Exact equality is intended: outside the vowel mode neither a band nor a gain may touch
        // the sample.
        ASSERT_EQ(f->processSample(x, 1.0f, DriveStyle::clean), x);
    }
}

TEST(CharacterFilterRobustness, ProcessingAllocatesNothingAndIsDeterministic)
{
    auto render = []
    {
        auto f = std::make_unique<CharacterFilter>();
        f->prepare(96000.0, 48000.0);
        std::vector<float> out;
        // Room for all 21 models times 600 samples, reserved before the guard starts, so push_back
        // never grows the vector while allocations are being counted.
        out.reserve(21 * 600);
        tembra::test::AllocationGuard guard;
        // One instance runs through all models in turn, so model, mode and slope changes and their
        // declicks are covered by the allocation count too, not just steady processing.
        for (int m = 0; m <= 20; ++m)
        {
            f->setModel(static_cast<FilterModel>(m));
            f->setMode(static_cast<FilterMode>(m % 3));
            f->setSlope24(m % 2 == 0);
            for (int i = 0; i < 600; ++i)
            {
                // Moves the cutoff every 32 samples, from 200 Hz up to 5960 Hz, so coefficient
                // updates also happen under the guard.
                if (i % 32 == 0)
                    f->setCutoffAndResonance(200.0f + 10.0f * static_cast<float>(i), 0.7f);
                out.push_back(f->processSample(0.5f * std::sin(0.02f * static_cast<float>(i)), 2.0f, DriveStyle::tanh));
            }
        }
        EXPECT_EQ(guard.allocations(), 0u);
        return out;
    };
    const auto a = render();
    const auto b = render();
    ASSERT_EQ(a.size(), b.size());
    // Compares raw bytes, so even a difference in the last bit or in the sign of a zero fails. The
    // size assertion before it keeps memcmp inside both buffers.
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float)));
}
} // namespace
