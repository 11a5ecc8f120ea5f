// Wave circuit (Classic core) and Spectrum table core: defaults as a
// unity-gain table read, frame snapping, key follow, the pulse-width bend,
// exponential FM limit, hard sync, the asymmetric fold, and checksums of the
// Spectrum core's sine fold and exponential phase shaping and of its whole
// circuit over cases of controls and options.
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/sources/ChromaTableCore.h"
#include "tests/engine/oscillators/SourceRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace tembra;

namespace
{
// Selects how CircuitRig sets the oscillator up: plain table with the circuit off, the circuit
// enabled on core 0, or core 2.
enum class Form
{
    plainTable,
    circuit,
    core
};

// An oscillator with its note already started, ready to render. The bank is passed as a bare
// pointer and read during later rendering, so the caller must keep it alive as long as the rig.
struct CircuitRig
{
    Oscillator osc;
    CircuitRig(Form form, const WavetableBank* bank, double hz, int note, std::array<float, 40> controls = {},
               bool custom = false, double rate = 48000.0)
    {
        osc.prepare(rate, bank, rate);
        auto p = test::sourceRecord(0);
        // Without custom, the controls argument is ignored and the source record's own values
        // stand, so a test that passes controls must also pass true.
        if (custom)
            p.waveCircuit = controls;
        p.waveCircuitEnabled = form == Form::circuit;
        p.synthesisCore = form == Form::core ? 2 : 0;
        osc.setSourceParameters(p, {});
        osc.setFrequency(hz);
        osc.reset(0.0);
        osc.setNoteExpression(1.0f, false, note);
        osc.sourceNoteOn(true);
    }
};

std::array<float, 40> defaults()
{
    std::array<float, 40> c {};
    for (std::size_t k = 0; k < 40; ++k)
        c[k] = waveCircuitControls[k].defaultValue;
    return c;
}

// A different partial in each frame lets a test tell from the spectrum which frames were read:
// energy at twice the note's frequency comes from frame 1.
std::shared_ptr<const WavetableBank> fiveSines()
{
    // Frame f is a sine at partial f + 1.
    std::vector<std::vector<float>> frames(5, std::vector<float>(2048));
    for (int f = 0; f < 5; ++f)
        for (int i = 0; i < 2048; ++i)
            frames[static_cast<std::size_t>(f)][static_cast<std::size_t>(i)] =
                static_cast<float>(std::sin(2.0 * std::numbers::pi * (f + 1) * i / 2048.0));
    return WavetableBank::fromFrames(frames, "five", false);
}
} // namespace

TEST(WaveCircuit, DefaultsAreAUnityGainTableReadInBothForms)
{
    // Both forms are compared with a plain table read of the same note and position, so a gain or
    // phase error in the default circuit shows up sample by sample.
    const WavetableBank& bank = WavetableBank::factory();
    for (Form form : {Form::circuit, Form::core})
    {
        CircuitRig plain(Form::plainTable, &bank, 440.0, 69);
        CircuitRig circuit(form, &bank, 440.0, 69);
        const auto a = test::renderSource(plain.osc, 2048, 2.0f / 3.0f);
        const auto b = test::renderSource(circuit.osc, 2048, 2.0f / 3.0f);
        for (std::size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR(b[i], a[i], 2e-5f) << static_cast<int>(form) << " sample " << i;
    }
    // These gains meet in the default path, so the level laws must give 1 at these settings.
    // level70 must also reach exactly 0 for a tiny level, not merely come close.
    EXPECT_NEAR(waveCircuit::level82(0.669950544834137f), 1.0f, 1e-5f);
    EXPECT_NEAR(waveCircuit::level70(1.0f), 1.0f, 1e-6f);
    EXPECT_EQ(waveCircuit::level70(1e-7f), 0.0f);
}

// Position 0.3 over five frames is 0.3 * 4 = 1.2, which snaps to frame 1, the sine at partial 2.
// Blending would let about a fifth of frame 2 through at partial 3, so that partial must be
// absent.
TEST(WaveCircuit, TableMorphOffSnapsToTheNearestFrame)
{
    const auto bank = fiveSines();
    auto c = defaults();
    c[waveCircuit::tableMorph] = 0.0f;
    for (Form form : {Form::circuit, Form::core})
    {
        CircuitRig rig(form, bank.get(), 375.0, 69, c, true);
        // At 375 Hz a cycle is 128 samples, so 9600 samples hold 75 whole cycles and the measured
        // partials are not smeared by a cut-off cycle.
        const auto out = test::renderSource(rig.osc, 9600, 0.3f);
        EXPECT_NEAR(test::amplitudeAt(out, 2 * 375.0, 48000.0), 1.0, 0.01) << static_cast<int>(form);
        EXPECT_LT(test::amplitudeAt(out, 375.0, 48000.0), 0.01);
        EXPECT_LT(test::amplitudeAt(out, 3 * 375.0, 48000.0), 0.01);
    }
}

// With key follow at 0, every note sounds as note 60, here raised by an offset of 12 semitones to
// 523.25 Hz. Had note 72 followed the keyboard, the same offset would have taken it to 1046.5 Hz.
TEST(WaveCircuit, KeyFollowZeroHoldsThePitchOfNoteSixty)
{
    auto c = defaults();
    c[waveCircuit::keyFollow] = 0.0f;
    c[waveCircuit::tuneOffset] = 12.0f;
    for (Form form : {Form::circuit, Form::core})
    {
        CircuitRig rig(form, &WavetableBank::factory(), 523.2511306, 72, c, true);
        const auto out = test::renderSource(rig.osc, 48000, 0.0f);
        EXPECT_NEAR(test::zeroCrossingFrequency(out, 48000.0), 523.2511306, 0.5) << static_cast<int>(form);
        CircuitRig low(form, &WavetableBank::factory(), 261.6255653, 60, c, true);
        EXPECT_NEAR(test::zeroCrossingFrequency(test::renderSource(low.osc, 48000, 0.0f), 48000.0), 523.2511306, 0.5);
    }
}

TEST(WaveCircuit, PhaseStepsWorkedValues)
{
    // A width of 0.25 stretches the first quarter over half the cycle: 0.125 / 0.25 * 0.5 = 0.25.
    // The rest fills the second half: 0.5 + 0.375 / 0.75 * 0.5 = 0.75.
    EXPECT_DOUBLE_EQ(waveCircuit::bendWidth(0.125, 0.25, false), 0.25);
    EXPECT_DOUBLE_EQ(waveCircuit::bendWidth(0.625, 0.25, false), 0.75);
    EXPECT_DOUBLE_EQ(waveCircuit::shapePhase(0.3, 0.5, 3), 0.45);
    EXPECT_DOUBLE_EQ(waveCircuit::shapePhase(0.3, 0.0, 2), 0.3);
    // The fold acts on one side only: 0.4 passes unchanged at an amount of 3, while -0.4 passes
    // only at 0.
    EXPECT_FLOAT_EQ(spectrumAsymmetricSineFold(0.4f, 3.0f), 0.4f);
    EXPECT_FLOAT_EQ(spectrumAsymmetricSineFold(-0.4f, 0.0f), -0.4f);
    EXPECT_NE(spectrumAsymmetricSineFold(-0.4f, 3.0f), -0.4f);
    // Comparing through ASSERT_TRUE also catches NaN, for which the test against 4 is false.
    for (float x = -1.0f; x <= 1.0f; x += 0.01f)
        for (float f : {0.5f, 2.0f, 6.0f, 9.0f})
            ASSERT_TRUE(std::abs(spectrumAsymmetricSineFold(x, f)) < 4.0f);
}

TEST(WaveCircuit, ExponentialFmStopsTenOctavesUp)
{
    auto c = defaults();
    c[waveCircuit::modType] = 1.0f;
    c[waveCircuit::freqMod] = 1.0f;
    c[waveCircuit::modInput] = 1.0f; // external input as the modulator
    // A low note keeps the step measurable: ten octaves above 10 Hz is 10240 Hz, or 0.2133 of a
    // cycle per sample. At 440 Hz the same limit would run through several whole cycles.
    CircuitRig rig(Form::core, &WavetableBank::factory(), 10.0, 69, c, true, 48000.0);
    // The unlimited exponent would be 4.4 * 64 = 281.6 octaves, so the result depends wholly on
    // the limit.
    rig.osc.modulationInput = 64.0f; // e = 4.4 * 64, far above 10
    const double before = rig.osc.phase();
    rig.osc.processSample(0.0f, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false);
    EXPECT_NEAR(rig.osc.phase() - before, 10.0 * 1024.0 / 48000.0, 1e-9);
}

// The modulator runs at 1.5 * 250 = 375 Hz and restarts the carrier each cycle, so the output
// repeats at 375 Hz. The carrier's own 250 Hz must vanish, which is what separates sync from plain
// mixing.
TEST(WaveCircuit, HardSyncRestartsTheCarrierEveryModulatorCycle)
{
    auto c = defaults();
    c[waveCircuit::modTuning] = 3.0f;
    c[waveCircuit::modRatio] = 1.5f;
    const double rate = 48000.0, hz = 250.0;
    // Set up by hand because CircuitRig has no way to switch spectrumSync on.
    Oscillator osc;
    osc.prepare(rate, &WavetableBank::factory(), rate);
    auto p = test::sourceRecord(0);
    p.waveCircuit = c;
    p.synthesisCore = 2;
    p.spectrumSync = true;
    osc.setSourceParameters(p, {});
    osc.setFrequency(hz);
    osc.reset(0.0);
    osc.setNoteExpression(1.0f, false, 69);
    osc.sourceNoteOn(true);
    // 19200 samples hold 100 cycles at 250 Hz and 150 at 375 Hz, so both measurements cover whole
    // cycles.
    const auto out = test::renderSource(osc, 19200, 0.0f);
    EXPECT_LT(test::amplitudeAt(out, hz, rate), 0.01);
    EXPECT_GT(test::amplitudeAt(out, 1.5 * hz, rate), 0.2);
}

TEST(WaveCircuit, ExtremeControlsStayFinite)
{
    for (Form form : {Form::circuit, Form::core})
        for (int k = 0; k < 40; ++k)
            for (bool high : {false, true})
            {
                // Starts again from the defaults for each control, so one extreme is tried at a
                // time, along with full noise and a strong fold.
                auto c = defaults();
                c[static_cast<std::size_t>(k)] = high ? waveCircuitControls[static_cast<std::size_t>(k)].maximum
                                                      : waveCircuitControls[static_cast<std::size_t>(k)].minimum;
                c[waveCircuit::noiseLevel] = 1.0f;
                c[waveCircuit::fold] = 6.0f;
                CircuitRig rig(form, &WavetableBank::factory(), 3000.0, 100, c, true);
                // The high setting is paired with a huge external input, the low one with NaN,
                // since a bad modulator must not reach the output either.
                rig.osc.modulationInput = high ? 1e30f : std::nanf("");
                for (float y : test::renderSource(rig.osc, 256, 0.5f))
                {
                    ASSERT_TRUE(std::isfinite(y)) << k;
                    ASSERT_LT(std::abs(y), 64.0f) << k;
                }
            }
}

// The circuit's inline rounding (control choices, the frame snap) equals
// std::round bit for bit: halves, values just beside them, signed zeros,
// the edge of the inline range and beyond.
TEST(WaveCircuit, InlineRoundingEqualsStdRoundBitForBit)
{
    // From 2^23 up a float has no fraction left; the value just below, 8388607.5, is the last
    // half. Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3.
    std::vector<float> values = {0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -1.5f, 2.5f, -2.5f, 0x1p23f, -0x1p23f,
                                 std::nextafter(0x1p23f, 0.0f), -std::nextafter(0x1p23f, 0.0f), 1.0e30f, -1.0e30f,
                                 INFINITY, -INFINITY};
    // Eighths from -500 to 500 are exact in a float. Their neighbours catch the shortcut of adding
    // 0.5 and flooring, which takes the float just below 0.5 up to 1.
    for (int k = -4000; k <= 4000; ++k)
    {
        const float x = static_cast<float>(k) / 8.0f;
        values.insert(values.end(), {x, std::nextafter(x, 1.0e9f), std::nextafter(x, -1.0e9f), x * 1.0e-3f});
    }
    for (const float x : values)
    {
        const float expected = std::round(x);
        // Compares bits because 0.0 == -0.0 would hide a lost sign: -0.25 must round to -0.0.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(waveCircuit::roundedFloat(x)), std::bit_cast<std::uint32_t>(expected))
            << x;
        // Converting a float outside the range of int is undefined, so 1e30 and the infinities are
        // left out here.
        if (std::abs(x) < 1.0e9f)
        {
            EXPECT_EQ(waveCircuit::rounded(x), static_cast<int>(expected)) << x;
        }
    }
    // NaN is tested apart, for being NaN only, as its bits need not match.
    EXPECT_TRUE(std::isnan(waveCircuit::roundedFloat(NAN)));
}

// The Spectrum core's sine fold and exponential phase shaping, bit for bit:
// folds below, at and above one, fold modulation by every modulator wave,
// moving controls between runs, a note change mid-run, hostile controls and
// inputs, two sample rates.
TEST(WaveCircuit, SpectrumFoldAndShapingRenderChecksum)
{
    std::uint64_t hash = 1469598103934665603ull;
    auto mix = [&](float y)
    {
        // Each xor is followed by a multiply, so the order of the samples counts as well as their
        // values. Reordering the loops below would change the checksum even with identical sound.
        hash = (hash ^ std::bit_cast<std::uint32_t>(y)) * 1099511628211ull;
    };
    const auto bank = fiveSines();
    for (const double rate : {44100.0, 96000.0})
        for (const float skew : {0.0f, 0.35f, 1.0f})
            for (const int foldShapeLaw : {0, 2})
            {
                SpectrumTableCore core;
                core.prepare(rate, bank.get());
                auto c = defaults();
                c[waveCircuit::phaseShape] = 0.0f;
                c[waveCircuit::phaseSkew] = skew;
                c[waveCircuit::foldShape] = static_cast<float>(foldShapeLaw);
                core.updateCoefficients(c, true);
                // The returned phase starts the first run. After that each run begins from the
                // carrierPhase the previous one left, so the sound goes on unbroken.
                double phase = core.startNote(c, 0.0f, 60, 261.6, 0.0, true, 7u);
                // 67 is odd and no multiple of a usual block size, so a renderer working in blocks
                // has a remainder to handle: 67 = 4 * 16 + 3.
                std::vector<float> out(67);
                const float folds[] = {0.0f, 0.3f, 1.0f, 2.7f, 6.0f, 9.0f, -1.0f, 1.0e30f, INFINITY, NAN};
                // Periods of 10 for the fold and 3 for its modulation share no factor, so 60 runs
                // take each pairing of the two twice.
                for (int run = 0; run < 60; ++run)
                {
                    c[waveCircuit::fold] = folds[run % 10];
                    c[waveCircuit::foldMod] = run % 3 == 0 ? 0.0f : (run % 3 == 1 ? 0.4f : -1.0f);
                    c[waveCircuit::modWave] = static_cast<float>(run % 5);
                    c[waveCircuit::modType] = static_cast<float>(run % 4);
                    c[waveCircuit::freqMod] = 0.3f;
                    c[waveCircuit::modInput] = run % 7 == 6 ? 1.0f : 0.0f;
                    c[waveCircuit::pulseWidth] = run % 4 == 3 ? 0.3f : 0.5f;
                    core.updateCoefficients(c, false);
                    // NaN and 1e30 arrive at runs 6, 13, 20 and so on, exactly those where
                    // modInput selects the external input, so the hostile values are really used.
                    const float input = run % 14 == 6 ? NAN : (run % 14 == 13 ? 1.0e30f : 0.7f);
                    // The note changes at run 30 without another startNote, so the core must take
                    // up the new pitch in mid-sound.
                    const int note = run < 30 ? 60 : 72;
                    const double hz = note == 60 ? 261.6 : 523.3;
                    SpectrumTableCore::Options options;
                    options.gainSmoothing = run % 2 == 1;
                    options.asymmetricFold = run % 5 == 4;
                    core.render(options, input, note, hz, phase, static_cast<float>(run % 11) / 10.0f, 0.01 * (run % 3),
                                out.data(), static_cast<int>(out.size()));
                    phase = core.carrierPhase();
                    for (const float y : out)
                    {
                        // Controls beyond their ranges (a fold of 1e30 or
                        // infinity) may give NaN; only in-range ones must stay finite.
                        if (std::abs(c[waveCircuit::fold]) <= 6.0f)
                        {
                            // Hostile inputs do not excuse a run: run 6 has a NaN input but a fold
                            // of -1, so it must stay finite. Folds of 9, 1e30, infinity and NaN
                            // fail the condition above and skip this.
                            ASSERT_TRUE(std::isfinite(y)) << run;
                        }
                        // Samples from out-of-range folds are hashed too, so even the bits of a
                        // NaN count.
                        mix(y);
                    }
                }
            }
    // One changed bit in any sample alters this number. It does not say which case moved, so an
    // intended change of sound needs a new value here.
    EXPECT_EQ(hash, 18040595072184192203ull);
}

// The Spectrum table core's whole circuit, bit for bit: each case a set of
// controls and options, rendered in runs of odd lengths (some sample by
// sample through handOver and process) at moving positions and phase
// offsets, with a control moved and the note changed between runs. The
// outputs and the state each run leaves are hashed.
TEST(WaveCircuit, SpectrumTableCoreCasesRenderChecksum)
{
    using namespace waveCircuit;
    struct Setting
    {
        int control;
        float value;
    };
    // Controls are laid over the defaults, so a case lists only what it changes.
    struct Case
    {
        std::vector<Setting> controls;
        SpectrumTableCore::Options options;
        int moved; // the control stepped at run 12
    };
    const std::vector<Case> cases = {
        {{}, {}, fold},
        // The factory sounds' set-up: skew with law 0, a fold, phase modulation, a width just off centre.
        {{{phaseSkew, 0.4127f}, {fold, 0.3605f}, {phaseMod, 0.18f}, {modRatio, 2.0f}, {tableMorph, 1.0f},
          {mixerLevel, 0.67f}, {pulseWidth, 0.49999997f}},
         {},
         phaseMod},
        {{{phaseSkew, 0.7f}, {phaseShape, 1.0f}, {fold, 2.5f}, {foldShape, 1.0f}, {freqMod, 0.4f}, {modType, 1.0f},
          {modWave, 1.0f}, {skewMod, 0.3f}, {foldMod, -0.2f}},
         {true, false, false, false},
         freqMod},
        {{{phaseSkew, 0.2f}, {phaseShape, 2.0f}, {modWave, 2.0f}, {freqMod, 0.5f}, {modType, 2.0f}, {noiseLevel, 0.4f},
          {noiseTone, -0.6f}, {modLevel, 0.3f}, {sourceLevel, 0.8f}, {dcCut, 30.0f}},
         {false, true, true, false},
         noiseLevel},
        {{{phaseSkew, 0.5f}, {phaseShape, 3.0f}, {modWave, 3.0f}, {noiseMod, 0.5f}, {noiseTone, 0.4f},
          {modPhase, 90.0f}, {linkPhase, 1.0f}, {pulseWidth, 0.3f}, {widthShape, 1.0f}, {fold, 1.5f},
          {foldShape, 0.0f}},
         {true, true, true, true},
         modPhase},
        {{{phaseSkew, 0.9f}, {phaseShape, 4.0f}, {modWave, 4.0f}, {freqMod, 0.3f}, {fmRange, 0.5f},
          {modTuning, 2.0f}, {modHz, 97.0f}, {tableMorph, 0.0f}, {fold, 4.0f}, {foldShape, 2.0f}, {foldMod, 0.5f}},
         {false, true, false, false},
         tableMorph},
        {{{phaseSkew, 0.3f}, {phaseShape, 5.0f}, {modInput, 1.0f}, {phaseMod, 0.5f}, {freqMod, 0.2f},
          {modTuning, 1.0f}, {modCoarse, 7.0f}, {modFine, 30.0f}, {fold, 0.8f}},
         {false, false, true, true},
         modInput},
        {{{phaseSkew, 0.6f}, {phaseShape, 6.0f}, {modTuning, 3.0f}, {modRatio, 0.5f}, {phaseMod, 0.3f},
          {noiseLevel, 0.2f}, {noiseMod, 0.2f}, {skewMod, -0.4f}, {pulseWidth, 0.7f}, {keyFollow, 50.0f},
          {tuneOffset, 3.0f}, {mixerLevel, 0.5f}},
         {true, false, false, true},
         skewMod},
    };
    // Runs 4 and 9 of every ten go sample by sample, so lengths 67 and 2 take the process path and
    // the others take render. 67 is also the longest, matching the output buffer.
    const int lengths[] = {1, 8, 16, 3, 67, 16, 8, 5, 32, 2};
    std::uint64_t hash = 1469598103934665603ull;
    auto mixBits = [&](std::uint64_t bits) { hash = (hash ^ bits) * 1099511628211ull; };
    auto mix = [&](float y) { mixBits(std::bit_cast<std::uint32_t>(y)); };
    const WavetableBank& bank = WavetableBank::factory();
    // With too few frames the moving positions would hardly test morphing and snapping.
    ASSERT_GT(bank.frameCount(), 2);
    for (const double rate : {48000.0, 96000.0})
        for (const Case& k : cases)
        {
            SpectrumTableCore core;
            core.prepare(rate, &bank);
            auto c = defaults();
            for (const auto& s : k.controls)
                c[static_cast<std::size_t>(s.control)] = s.value;
            core.updateCoefficients(c, true);
            double phase = core.startNote(c, 0.3f, 48, 130.8, 0.1, true, 11u);
            std::vector<float> out(67);
            float peak = 0.0f;
            for (int run = 0; run < 40; ++run)
            {
                if (run == 12)
                {
                    auto& v = c[static_cast<std::size_t>(k.moved)];
                    // A control at 0 goes to 0.25 and others are halved: a modPhase of 90 becomes
                    // 45. modInput is a choice, not an amount, so it switches from 1 to 0 instead.
                    v = v == 0.0f ? 0.25f : (k.moved == modInput ? 0.0f : v * 0.5f);
                    core.updateCoefficients(c, false);
                }
                // The change at run 25 comes well after the control step at run 12, so each is
                // followed by runs of its own, and no new note is started.
                const int note = run < 25 ? 48 : 55;
                const double hz = note == 48 ? 130.8 : 196.0;
                // Multiplying by 7 modulo 13 visits thirteen positions from 0 to 1 in scattered
                // order: 0, 7/12, 1/12, 8/12 and so on, so the position jumps between runs.
                const float position = static_cast<float>((run * 7) % 13) / 12.0f;
                const double offset = 0.013 * (run % 4);
                const float input = 0.05f * static_cast<float>(run % 9) - 0.2f;
                const int n = lengths[run % 10];
                if (run % 5 == 4)
                    for (int i = 0; i < n; ++i)
                    {
                        // The core is handed its own phase before each sample, which must leave
                        // the sound as continuous as a block render. The first sample uses the
                        // phase saved after the previous run.
                        core.handOver(k.options, input, note, hz, i == 0 ? phase : core.carrierPhase());
                        out[static_cast<std::size_t>(i)] = core.process(position, offset);
                    }
                else
                    core.render(k.options, input, note, hz, phase, position, offset, out.data(), n);
                phase = core.carrierPhase();
                for (int i = 0; i < n; ++i)
                {
                    ASSERT_TRUE(std::isfinite(out[static_cast<std::size_t>(i)])) << run;
                    peak = std::max(peak, std::abs(out[static_cast<std::size_t>(i)]));
                    mix(out[static_cast<std::size_t>(i)]);
                }
                // The phases are hashed as full doubles, so a drift too small to alter a float
                // output is still caught before it builds up over later runs.
                mixBits(std::bit_cast<std::uint64_t>(core.carrierPhase()));
                mixBits(std::bit_cast<std::uint64_t>(core.modulatorPhase()));
                mix(core.preMixOutput());
                mix(core.output());
                // State is read once per run, so it reflects the run's last sample only.
                mixBits(core.wrapped() ? 1u : 0u);
            }
            // Keeps a silent case from settling unnoticed into the checksum. k refers to an
            // element of cases, so the pointer difference gives its index for the message.
            EXPECT_GT(peak, 0.05f) << "case " << (&k - cases.data()) << " at " << rate;
        }
    EXPECT_EQ(hash, 7304574034014387535ull);
}
