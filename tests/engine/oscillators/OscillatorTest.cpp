// Oscillator: pitch and band limit, frame selection, clamping of the source
// record, drift identity, note lifecycle, warps, the classic sources, and
// finite, allocation-free output for every engine.
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/OscillatorTables.h"
#include "tests/engine/oscillators/HarmonicProbe.h"
#include "tests/engine/oscillators/SourceRig.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace tembra;

namespace
{
// NaN compares false with everything, so a clamp built from comparisons alone can let it through;
// the tests feed it in to show that it is handled apart from range errors.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using test::amplitudeAt;
using test::sourceRecord;
using test::zeroCrossingFrequency;

// A sounding oscillator for the tests that need no special set-up: the constructor brings it to
// the start of a note and render() then draws samples from it.
struct Rig
{
    Oscillator osc;
    Fm4Parameters fm {};

    // The bank may be null for engines that need none. The rate is also passed as the base rate,
    // so the oscillator runs without oversampling. Record and frequency are in place before the
    // note starts, because the note-on takes its starting values from them.
    Rig(int engine, int shape, double rate, double hz, const WavetableBank* bank = &WavetableBank::factory())
    {
        osc.prepare(rate, bank, rate);
        osc.setSourceParameters(sourceRecord(engine, shape), fm);
        osc.setFrequency(hz);
        osc.reset(0.0);
        osc.sourceNoteOn(true);
    }

    // The oscillator keeps its state between calls, so two renders in a row give one continuous
    // signal. Position and warp stay fixed for the whole block.
    std::vector<float> render(int n, float position = 0.0f, OscWarpMode mode = OscWarpMode::off, float amount = 0.0f)
    {
        std::vector<float> out(static_cast<std::size_t>(n));
        for (auto& y : out)
            y = osc.processSample(position, 0.0, mode, amount, 0.0f, OscWarpMode::off, 0.0f, false);
        return out;
    }
};

} // namespace

// --- pitch and band limit -------------------------------------------------------

TEST(OscillatorWavetable, FactorySawPlaysItsPitchWithinATenthOfAHertz)
{
    // The render below lasts one second, so 0.1 Hz is a tenth of a cycle over its length. The
    // tolerance is fixed in hertz: about 6 cents at 27.5 Hz but far below one cent at 4186 Hz.
    for (double hz : {440.0, 27.5, 1234.5, 4186.0})
    {
        Rig rig(0, 0, 48000.0, hz);
        rig.osc.setSourceParameters([] {
            auto p = sourceRecord(0);
            return p;
        }(), rig.fm);
        // Position 2/3 is the saw frame of the factory bank (frames sine, triangle, saw, square).
        const auto out = rig.render(48000, 2.0f / 3.0f);
        EXPECT_NEAR(zeroCrossingFrequency(out, 48000.0), hz, 0.1) << hz;
        for (float y : out)
            ASSERT_TRUE(std::isfinite(y));
    }
}

TEST(OscillatorWavetable, SawStaysBelowTheBandLimitWithoutFoldedPartials)
{
    const double rate = 48000.0;
    const int n = 1 << 16;
    // The higher pitches leave few partials room. At 9000 Hz only 9000 and 18000 Hz fit below
    // 24000; a third partial at 27000 Hz would fold to 21000 Hz, which is no multiple of the pitch
    // and so counts as inharmonic power.
    for (double hz : {440.0, 3520.0, 9000.0})
    {
        Rig rig(0, 0, rate, hz);
        EXPECT_EQ(rig.osc.mipLevel(), WavetableBank::chooseMipLevel(hz, rate));
        const auto power = test::windowedPowerSpectrum(rig.render(n, 2.0f / 3.0f));
        EXPECT_LT(test::inharmonicPowerDb(power, hz, rate, n), -60.0) << hz;
        // Nothing above 0.48 x the rate: the top table keeps only partials below it.
        double total = 0.0, above = 0.0;
        // Bin 0 is left out so that a constant offset does not add to the total.
        for (std::size_t k = 1; k < power.size(); ++k)
        {
            total += power[k];
            if (static_cast<double>(k) * rate / n > 0.49 * rate)
                above += power[k];
        }
        // The added 1e-300 keeps the logarithm finite when no power at all lies above the limit.
        EXPECT_LT(10.0 * std::log10(above / total + 1e-300), -80.0) << hz;
    }
}

TEST(OscillatorWavetable, PositionBlendsFramesAndFrameSelectionSnapsToWholeFrames)
{
    // Frame f is a sine at partial f + 1, so the sounding frames can be read
    // off the harmonic amplitudes.
    std::vector<std::vector<float>> frames(5, std::vector<float>(2048));
    for (int f = 0; f < 5; ++f)
        for (int i = 0; i < 2048; ++i)
            frames[static_cast<std::size_t>(f)][static_cast<std::size_t>(i)] =
                static_cast<float>(std::sin(2.0 * std::numbers::pi * (f + 1) * i / 2048.0));
    // The oscillators below get a raw pointer to this bank, so it is declared outside their loop
    // and outlives each of them.
    const auto bank = WavetableBank::fromFrames(frames, "harmonics", false);
    const double rate = 48000.0, hz = 375.0; // 128 samples per period

    struct Case { bool snap; float position; std::array<double, 5> amplitudes; };
    // Blending spreads the position over the four gaps between five frames: 0.6875 x 4 = 2.75, so
    // frame 2 sounds at 0.25 and frame 3 at 0.75. The snapped cases fit five equal fifths instead,
    // where an upper edge still belongs to the lower frame: 0.2 gives frame 0 and 0.21 gives frame
    // 1.
    const Case cases[] = {
        {false, 0.0f, {1, 0, 0, 0, 0}},     {false, 1.0f, {0, 0, 0, 0, 1}},
        {false, 0.125f, {0.5, 0.5, 0, 0, 0}}, {false, 0.6875f, {0, 0, 0.25, 0.75, 0}},
        {true, 0.0f, {1, 0, 0, 0, 0}},      {true, 0.2f, {1, 0, 0, 0, 0}},
        {true, 0.21f, {0, 1, 0, 0, 0}},     {true, 0.5f, {0, 0, 1, 0, 0}},
        {true, 0.61f, {0, 0, 0, 1, 0}},     {true, 1.0f, {0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        Oscillator osc;
        auto p = sourceRecord(0);
        p.frameSelection = c.snap;
        osc.prepare(rate, bank.get(), rate);
        osc.setSourceParameters(p, {});
        osc.setFrequency(hz);
        osc.reset(0.0);
        // Forty whole periods of 128 samples hold a whole number of cycles of each partial
        // measured, so one partial does not leak into the reading of another.
        std::vector<float> out(128 * 40);
        for (auto& y : out)
            y = osc.processSample(c.position, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false);
        for (int f = 0; f < 5; ++f)
            EXPECT_NEAR(amplitudeAt(out, hz * (f + 1), rate), c.amplitudes[static_cast<std::size_t>(f)], 1e-3)
                << "snap " << c.snap << " position " << c.position << " frame " << f;
    }
}

TEST(OscillatorWavetable, NoBankOrNonFiniteControlsNeverGiveGarbage)
{
    // Without a bank the Wavetable engine must give exact silence, even with a note on and a
    // frequency set.
    Rig none(0, 0, 48000.0, 440.0, nullptr);
    for (float y : none.render(256))
        EXPECT_EQ(y, 0.0f);

    Rig rig(0, 0, 48000.0, 440.0);
    // One oscillator takes all the bad positions in turn, 64 samples each, so a NaN that settled
    // in its state would also show up in the samples that follow.
    for (float position : {kNaN, kInf, -kInf, -3.0f, 7.0f})
        for (int i = 0; i < 64; ++i)
        {
            const float y = rig.osc.processSample(position, std::nan(""), OscWarpMode::bendUp, kNaN, kNaN,
                                                  OscWarpMode::selfPhaseDistortion, kInf, false);
            ASSERT_TRUE(std::isfinite(y)) << position;
        }
    // Both comparisons are false for NaN, so this also proves that the bad inputs did not reach
    // the running phase.
    EXPECT_TRUE(rig.osc.phase() >= 0.0 && rig.osc.phase() < 1.0);
}

// --- frequency ------------------------------------------------------------------

TEST(OscillatorFrequency, NegativeAndNonFiniteFrequenciesGiveZeroHertz)
{
    Oscillator osc;
    osc.prepare(48000.0, &WavetableBank::factory(), 48000.0);
    // The four values include both infinities: an infinite frequency is treated as no frequency,
    // not as the highest one allowed.
    for (double hz : {-5.0, std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
    {
        osc.setFrequency(hz);
        EXPECT_EQ(osc.frequency(), 0.0) << hz;
        EXPECT_EQ(osc.increment(), 0.0) << hz;
        EXPECT_TRUE(std::isfinite(osc.processSample(0.3f, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false)));
    }
    // A valid frequency after the bad ones works at once, so the zero they left behind does not
    // stick.
    osc.setFrequency(440.0);
    EXPECT_DOUBLE_EQ(osc.increment(), 440.0 / 48000.0);
    EXPECT_EQ(osc.mipLevel(), 5);
}

TEST(OscillatorPrepare, RateClampAndTapLength)
{
    struct Case { double rate, base; double storedRate; int tap; };
    // A rate that is zero, negative or NaN is stored as 1, so the increment, frequency / rate,
    // stays finite. The tap cases fit half the ratio of rate to base and at least 1: 192000 /
    // 48000 = 4 gives 2, 96000 / 48000 = 2 gives 1. A base of 0 or NaN gives 1.
    const Case cases[] = {{0.0, 0.0, 1.0, 1},         {-5.0, 48000.0, 1.0, 1},      {std::nan(""), 0.0, 1.0, 1},
                          {192000.0, 48000.0, 192000.0, 2}, {96000.0, 48000.0, 96000.0, 1}, {48000.0, 0.0, 48000.0, 1},
                          {192000.0, std::nan(""), 192000.0, 1}};
    for (const Case& c : cases)
    {
        Oscillator osc;
        osc.prepare(c.rate, &WavetableBank::factory(), c.base);
        EXPECT_EQ(osc.sampleRate(), c.storedRate) << c.rate;
        EXPECT_EQ(osc.tapLength(), c.tap) << c.rate << " " << c.base;
        osc.setFrequency(440.0);
        EXPECT_TRUE(std::isfinite(osc.increment()));
        EXPECT_TRUE(std::isfinite(osc.processSample(0.5f, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false)));
    }
}

// --- record clamping ------------------------------------------------------------

TEST(OscillatorParameters, EveryFieldIsStoredClamped)
{
    Oscillator osc;
    osc.prepare(48000.0, &WavetableBank::factory(), 48000.0);
    auto p = sourceRecord(0);
    // Whole-number fields clamp to the nearest valid value, 17 to engine 13 and -1 to shape 0.
    // Core 9 becomes 2, and with that core the wave circuit controls count as used and are
    // sanitised too.
    p.engine = 17;
    p.sourceShape = -1;
    p.synthesisCore = 9;
    // NaN has no nearest limit, so a field falls back to a value of its own: 0.35 for character, 0
    // for detail1 and 0.3 for the resonator's resonance.
    p.character = kNaN;
    p.drift = 20.0f;
    p.detail1 = kNaN;
    p.detail2 = 3.0f;
    p.detail3 = -1.0f;
    p.zadedResonatorCoarse = 50.0f;
    p.zadedResonatorResonance = kNaN;
    p.zadedResonatorMix = -4.0f;
    p.zadedResonatorInharmonicity = 250.0f;
    p.pitchScale = 0x1FFFF;
    p.waveCircuit[16] = kNaN; // MIXER LEVEL
    p.waveCircuit[18] = kNaN; // PULSE WIDTH
    p.waveCircuit[1] = 100.0f; // FOLD 0..6
    // Infinity is replaced by this control's default of 32; it does not clamp to the maximum of
    // 512 as a large finite value would.
    p.partialStructure[0] = kInf;  // PARTIALS
    p.partialStructure[4] = -7.0f; // TILT -1..1
    osc.setSourceParameters(p, {});

    const auto& s = osc.sourceParameters();
    EXPECT_EQ(s.engine, 13);
    EXPECT_EQ(s.sourceShape, 0);
    EXPECT_EQ(s.synthesisCore, 2);
    EXPECT_FLOAT_EQ(s.character, 0.35f);
    EXPECT_FLOAT_EQ(s.drift, 12.0f);
    EXPECT_EQ(s.detail1, 0.0f);
    EXPECT_EQ(s.detail2, 1.0f);
    EXPECT_EQ(s.detail3, 0.0f);
    EXPECT_FLOAT_EQ(s.waveCircuit[16], 0.669950544834137f);
    EXPECT_FLOAT_EQ(s.waveCircuit[18], 0.5f);
    EXPECT_FLOAT_EQ(s.waveCircuit[1], 6.0f);
    EXPECT_FLOAT_EQ(s.partialStructure[0], 32.0f);
    EXPECT_FLOAT_EQ(s.partialStructure[4], -1.0f);
    // The resonator fields are checked in a separate set of controls worked out from the record,
    // and this is where their limits show: 50 becomes 36, -4 becomes 0 and 250 becomes 1.
    const auto& z = osc.zadedControls();
    EXPECT_FLOAT_EQ(z.resonatorCoarse, 36.0f);
    EXPECT_FLOAT_EQ(z.resonatorResonance, 0.3f);
    EXPECT_EQ(z.resonatorMix, 0.0f);
    EXPECT_FLOAT_EQ(z.resonatorInharmonicity, 1.0f);
    EXPECT_EQ(z.pitchScale, 0xFFF);
    // The targets must come from the clamped record, since the playing values move towards them; a
    // raw NaN or a drift of 20 here would reach the sound.
    EXPECT_FLOAT_EQ(osc.characterTarget(), 0.35f);
    EXPECT_FLOAT_EQ(osc.driftTarget(), 12.0f);
}

TEST(OscillatorParameters, WaveCircuitControlsAreLeftAloneWhileUnused)
{
    Oscillator osc;
    auto p = sourceRecord(1);
    // While the circuit is off its controls are stored unsanitised, so code that reads them has to
    // check first that they are in use.
    p.waveCircuit[16] = kNaN;
    osc.setSourceParameters(p, {});
    EXPECT_TRUE(std::isnan(osc.sourceParameters().waveCircuit[16]));
    // The flag is the sole difference from the record sent before. It must count as a change and
    // trigger the sanitising, or the stored NaN would go into use.
    p.waveCircuitEnabled = true;
    osc.setSourceParameters(p, {});
    EXPECT_FLOAT_EQ(osc.sourceParameters().waveCircuit[16], 0.669950544834137f);
    // Levels: MIXER LEVEL at its default sits near unity, SOURCE LEVEL 1 is exactly 1.
    EXPECT_EQ(osc.waveCircuitLevels().source, 1.0f);
    EXPECT_EQ(osc.waveCircuitLevels().noise, 0.0f);
    EXPECT_NEAR(osc.waveCircuitLevels().mixer, 1.0f, 0.05f);
}

TEST(OscillatorParameters, GrainRatioFactor)
{
    struct Case { float ratio; float factor; };
    // The factors fit 2^(0.06 x ratio - 4) with the ratio held to at most 100: ratio 50 gives 2^-1
    // = 0.5, 100 gives 2^2 = 4 and 0 gives 2^-4 = 1/16. Negative ratios and NaN give a factor of
    // exactly 0, which no ratio on the curve can reach.
    for (const Case c : {Case {50.0f, 0.5f}, Case {100.0f, 4.0f}, Case {400.0f, 4.0f}, Case {0.0f, 1.0f / 16.0f},
                         Case {-1.0f, 0.0f}, Case {kNaN, 0.0f}})
    {
        Oscillator osc;
        auto p = sourceRecord(0);
        p.zadedGrainRatio = c.ratio;
        p.zadedGrainEnvelope = -3.0f;
        p.zadedGrainPitchRandom = 50.0f;
        osc.setSourceParameters(p, {});
        EXPECT_FLOAT_EQ(osc.zadedControls().grainRateFactor, c.factor) << c.ratio;
        EXPECT_EQ(osc.zadedControls().grainEnvelope, -1.0f);
        EXPECT_FLOAT_EQ(osc.zadedControls().grainPitchRandom, 6.0f);
    }
}

TEST(OscillatorParameters, SourceChangesDeclickWhereTheyShould)
{
    struct Case { int engine; int newEngine; int newShape; bool declicks; };
    // Engines 0 and 4 sound the same whatever the shape, so a new shape needs no smoothing there.
    // On engines 1, 2 and 6 the shape picks another waveform, and the output would jump without
    // it.
    const Case cases[] = {
        {0, 0, 2, false}, // shape of the Wavetable engine: no audible change
        {4, 4, 2, false}, // shape of the FM engine
        {1, 1, 2, true},  {2, 2, 3, true}, {6, 6, 1, true},
        {0, 1, 0, true},  // engine change
        {1, 1, 0, false}, // nothing changed
    };
    for (const Case& c : cases)
    {
        Oscillator osc;
        osc.setSourceParameters(sourceRecord(c.engine, 0), {});
        // The first record may itself raise the flag, so it is cleared here; what is read
        // afterwards belongs to the change under test.
        osc.sourceChanged = false;
        osc.setSourceParameters(sourceRecord(c.newEngine, c.newShape), {});
        EXPECT_EQ(osc.sourceChanged, c.declicks) << c.engine << " -> " << c.newEngine << " shape " << c.newShape;
    }
}

TEST(OscillatorParameters, EngineChangeStartsFromThePreviousOutputAndDecays)
{
    Rig rig(0, 0, 48000.0, 220.0);
    rig.render(100, 2.0f / 3.0f);
    // This is the level that the next engine has to start from, read before the change is applied.
    const float before = rig.osc.lastOutput;
    rig.osc.setSourceParameters(sourceRecord(3, 3), rig.fm);
    ASSERT_TRUE(rig.osc.sourceChanged);
    const float first = rig.osc.processSample(0.0f, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false);
    // On the first sample after the change the oscillator adds an offset equal to the step between
    // the old output and the new engine's, so the sum lands on the old value. The flag is used up
    // by that sample and the offset then decays.
    EXPECT_FLOAT_EQ(first, before);
    EXPECT_FALSE(rig.osc.sourceChanged);
    const float offset = rig.osc.declickOffset();
    // A zero offset would mean there was no step to smooth, and the ratio below would divide by
    // it.
    ASSERT_NE(offset, 0.0f);
    rig.render(720); // 15 ms at 48 kHz: the step falls to 1/e
    // 720 samples are 0.015 x 48000, one time constant, so about 0.368 of the offset remains
    // whatever its size or sign.
    EXPECT_NEAR(rig.osc.declickOffset() / offset, std::exp(-1.0), 1e-3);
}

TEST(OscillatorParameters, SameRecordTwiceRunsTheUpdateOnce)
{
    Oscillator osc;
    auto p = sourceRecord(1, 0);
    osc.setSourceParameters(p, {});
    osc.sourceChanged = false;
    auto shapeChange = p;
    shapeChange.sourceShape = 2;
    osc.setSourceParameters(shapeChange, {});
    EXPECT_TRUE(osc.sourceChanged);
    osc.sourceChanged = false;
    // The record equals the one already stored, so a declick that has been dealt with must not
    // start a second time. Hosts of the oscillator can therefore send the same record repeatedly.
    osc.setSourceParameters(shapeChange, {});
    EXPECT_FALSE(osc.sourceChanged);
}

TEST(OscillatorParameters, UnisonCopiesShareOneRecord)
{
    std::array<Oscillator, 16> copies;
    auto p = sourceRecord(2, 1);
    p.character = 0.8f;
    Oscillator::setUnisonSourceParameters(copies, p, {});
    for (const Oscillator& c : copies)
    {
        EXPECT_EQ(c.sourceParameters().engine, 2);
        EXPECT_FLOAT_EQ(c.characterTarget(), 0.8f);
    }
    // An empty set of copies is valid input and must return without touching a first element.
    Oscillator::setUnisonSourceParameters({}, p, {}); // nothing happens

    // Spectral core fast path: only the 40 core controls move.
    auto core = sourceRecord(0);
    core.synthesisCore = 2;
    // This first call goes through as a full change because engine and core differ. The next
    // record differs from it in wave circuit controls alone, which is what the fast path requires.
    Oscillator::setUnisonSourceParameters(copies, core, {});
    // The short route has to sanitise like the full one: NaN becomes the pulse width default of
    // 0.5, while the valid 2.5 is kept.
    core.waveCircuit[18] = kNaN;
    core.waveCircuit[1] = 2.5f;
    Oscillator::setUnisonSourceParameters(copies, core, {});
    for (const Oscillator& c : copies)
    {
        EXPECT_FLOAT_EQ(c.sourceParameters().waveCircuit[18], 0.5f);
        EXPECT_FLOAT_EQ(c.sourceParameters().waveCircuit[1], 2.5f);
    }
}

// --- drift identity and determinism ---------------------------------------------

TEST(OscillatorDrift, IdentityGivesItsExactPhasesAndRates)
{
    Oscillator fresh;
    // Phases 2 and 3 belong to the identity. An oscillator on which nothing has been called yet
    // already holds the pair of the default seed, the same values that setting that seed gives
    // below.
    EXPECT_EQ(fresh.driftPhases()[2], 0.996583104133606);
    EXPECT_EQ(fresh.driftPhases()[3], 0.4711759090423584);

    Oscillator osc;
    osc.setDriftIdentity(1u);
    EXPECT_DOUBLE_EQ(osc.driftPhases()[2], 0.7497761845588684);
    EXPECT_DOUBLE_EQ(osc.driftPhases()[3], 0.7347645163536072);
    EXPECT_NEAR(osc.driftRates()[0], 0.3673149019479751, 1e-15);
    EXPECT_NEAR(osc.driftRates()[1], 0.2586761057376862, 1e-15);
    EXPECT_EQ(osc.grainSeed(), 1u);
    // Identity 0 is given grain seed 1, so the seed does not become 0, and identities 0 and 1
    // share it.
    osc.setDriftIdentity(0u);
    EXPECT_EQ(osc.grainSeed(), 1u);

    osc.setDriftIdentity(Oscillator::defaultSeed);
    EXPECT_DOUBLE_EQ(osc.driftPhases()[2], 0.996583104133606);
    EXPECT_DOUBLE_EQ(osc.driftPhases()[3], 0.4711759090423584);
    EXPECT_NEAR(osc.driftRates()[0], 0.36103038787841796, 1e-15);
    EXPECT_NEAR(osc.driftRates()[1], 0.201616507768631, 1e-15);
    EXPECT_EQ(osc.grainSeed(), Oscillator::defaultSeed);

    // clearSource returns to the values of the default identity.
    osc.setDriftIdentity(99u);
    osc.clearSource();
    EXPECT_EQ(osc.driftPhases()[2], 0.996583104133606);
    EXPECT_EQ(osc.driftRates()[1], 0.201616507768631);
    EXPECT_EQ(osc.grainSeed(), Oscillator::defaultSeed);
}

TEST(OscillatorDrift, DriftWaveFadesInTheIdentityPairAboveThreeCents)
{
    const double a = 0.1, b = 0.3, c = 0.6, d = 0.85;
    // The weights 0.65 and 0.35 add up to 1, so a pair stays within the -1..1 range of the sine.
    const float w1 = 0.65f * sourceSine(a) + 0.35f * sourceSine(b);
    const float w2 = 0.65f * sourceSine(c) + 0.35f * sourceSine(d);
    // Up to a drift of 3 cents the second pair has no part in the result. By 12 cents it has a
    // share of 0.85, and at 50 the share is no larger, so the first pair keeps at least 0.15.
    EXPECT_FLOAT_EQ(oscillatorDriftWave(a, b, c, d, 0.0f), w1);
    EXPECT_FLOAT_EQ(oscillatorDriftWave(a, b, c, d, 3.0f), w1);
    EXPECT_FLOAT_EQ(oscillatorDriftWave(a, b, c, d, 12.0f), w1 + 0.85f * (w2 - w1));
    EXPECT_FLOAT_EQ(oscillatorDriftWave(a, b, c, d, 50.0f), w1 + 0.85f * (w2 - w1));
    // Shifting phases by whole periods, forwards or back, must leave the result as it was.
    EXPECT_FLOAT_EQ(oscillatorDriftWave(a + 1.0, b - 1.0, c + 3.0, d, 12.0f), w1 + 0.85f * (w2 - w1));
}

TEST(OscillatorDrift, DriftWaveReadsTheSineTableAtTheWrappedPhaseBitForBit)
{
    // Phases inside and outside [0, 1), near whole numbers, at the edge of
    // the exactly scaled range and beyond it, tiny negatives that wrap to 1,
    // and non-finite ones (read as phase 0).
    const auto wrapped = [](double p) {
        // The reference leaves phases already in range untouched, because even a harmless-looking
        // subtraction could change the last bit. For a tiny negative phase p - floor(p) rounds to
        // exactly 1, which is passed on to the lookup as it is.
        if (p >= 0.0 && p < 1.0)
            return p;
        if (!std::isfinite(p))
            return 0.0;
        p -= std::floor(p);
        return p < 0.0 ? p + 1.0 : p;
    };
    const auto sine = [&wrapped](double p) { return sourceSine(wrapped(p)); };
    std::vector<double> phases = {0.0, -0.0, 0.5, 1.0, 2.0, 7.0 + 1.0e-12, 0.999999999999, -1.0e-300, -1.0e-17,
                                  -0.25, -3.75, 1048575.9999, 1048576.0, 1048576.3, 3.0e9, -3.0e9, 1.0e300,
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(), std::nextafter(1.0, 0.0),
                                  std::ldexp(1.0, -40), 5.0 / 2048.0, 1.0 - 1.0 / 4096.0};
    // The fractional part of a large sine product acts as a repeatable random number in [0, 1).
    // The exponent k % 24 - 4 runs from -4 to 19, so the phases range from below 1/16 up to half a
    // million periods.
    for (int k = 0; k < 2000; ++k)
        phases.push_back(std::ldexp(std::sin(k * 12.9898) * 43758.5453 - std::floor(std::sin(k * 12.9898) * 43758.5453),
                                    k % 24 - 4));
    for (std::size_t i = 0; i < phases.size(); ++i)
    {
        const double a = phases[i];
        // There are 2024 phases, and 7 shares no factor with that number, so this index visits
        // each phase exactly once as the second argument.
        const double b = phases[(i * 7 + 3) % phases.size()];
        const float want = 0.65f * sine(a) + 0.35f * sine(b);
        // A drift of 1 cent is below the point where the second pair fades in, so 0.25 and 0.5 do
        // not affect the result.
        const float got = oscillatorDriftWave(a, b, 0.25, 0.5, 1.0f);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want)) << a << ", " << b;
    }
}

TEST(OscillatorDrift, SameIdentityRendersIdenticalSamplesAndOthersDiffer)
{
    const auto renderWith = [](std::uint32_t identity) {
        Oscillator osc;
        auto p = sourceRecord(0);
        // At 12 cents the identity's own phase pair is heard as well as the common one, so two
        // identities have more than their rates to tell them apart.
        p.drift = 12.0f;
        osc.prepare(48000.0, &WavetableBank::factory(), 48000.0);
        osc.setSourceParameters(p, {});
        osc.setFrequency(330.0);
        osc.setDriftIdentity(identity);
        // The reset sets drift phases 0 and 1 from the start phase, while phases 2 and 3 come from
        // the identity set just before it.
        osc.reset(0.0);
        osc.sourceNoteOn(true);
        std::vector<float> out(48000);
        for (auto& y : out)
            y = osc.processSample(0.5f, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false);
        return out;
    };
    const auto a = renderWith(1234u);
    EXPECT_EQ(a, renderWith(1234u));
    // Neighbouring identities must already differ, since copies are likely to be numbered in
    // sequence.
    EXPECT_NE(a, renderWith(1235u));
    // Drift moves the pitch by at most 12 cents.
    const double f = zeroCrossingFrequency(a, 48000.0);
    EXPECT_NEAR(1200.0 * std::log2(f / 330.0), 0.0, 12.0);
}

// --- note lifecycle ------------------------------------------------------------

TEST(OscillatorLifecycle, PhaseResetAndSync)
{
    Oscillator osc;
    osc.prepare(48000.0, &WavetableBank::factory(), 48000.0);
    osc.reset(-0.25);
    // The start phase is wrapped before anything is derived from it. The sub phase is half of
    // 0.75; half of the raw -0.25 would have wrapped to 0.875 instead.
    EXPECT_DOUBLE_EQ(osc.phase(), 0.75);
    EXPECT_DOUBLE_EQ(osc.subPhase(), 0.375);
    EXPECT_NEAR(osc.partnerPhase(), 0.06, 1e-12);
    EXPECT_DOUBLE_EQ(osc.driftPhases()[0], 0.75);
    EXPECT_DOUBLE_EQ(osc.driftPhases()[1], 0.217 + 0.731 * 0.75);
    osc.reset(std::nan(""));
    EXPECT_EQ(osc.phase(), 0.0);

    // Sync follows the same rule: 1.25 wraps to 0.25 and the sub phase becomes 0.125, not 0.625.
    // Non-finite phases restart the cycle at 0.
    osc.syncPhase(1.25);
    EXPECT_DOUBLE_EQ(osc.phase(), 0.25);
    EXPECT_DOUBLE_EQ(osc.subPhase(), 0.125);
    osc.syncPhase(std::nan(""));
    EXPECT_EQ(osc.phase(), 0.0);
    osc.syncPhase(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(osc.phase(), 0.0);
}

TEST(OscillatorLifecycle, NoteOnSnapsControlsAndNoteOffReleases)
{
    Oscillator osc;
    osc.prepare(48000.0, &WavetableBank::factory(), 48000.0);
    auto p = sourceRecord(1);
    p.character = 0.9f;
    p.drift = 4.0f;
    p.detail1 = 0.6f;
    osc.setSourceParameters(p, {});
    EXPECT_FALSE(osc.noteActive());
    // An expression of NaN counts as full level, and 1.7 is limited to the same 1, so a bad value
    // does not silence the note.
    osc.setNoteExpression(kNaN, false, 64);
    EXPECT_EQ(osc.noteExpression(), 1.0f);
    osc.setNoteExpression(1.7f, true, 65);
    EXPECT_EQ(osc.noteExpression(), 1.0f);
    EXPECT_TRUE(osc.legatoNote());
    EXPECT_EQ(osc.noteNumber(), 65);
    osc.setNoteExpression(0.5f, false, 66);

    // Passing true makes the smoothed controls jump to their targets, so the values read below
    // match the record without a sample having been rendered.
    osc.sourceNoteOn(true);
    EXPECT_TRUE(osc.noteActive());
    EXPECT_FLOAT_EQ(osc.characterNow(), 0.9f);
    EXPECT_FLOAT_EQ(osc.driftNow(), 4.0f);
    EXPECT_FLOAT_EQ(osc.detailNow(0), 0.6f);
    osc.sourceNoteOff();
    EXPECT_FALSE(osc.noteActive());
}

TEST(OscillatorLifecycle, AnalogAttackPrimingOnlyForTheVoltageEngine)
{
    Oscillator osc;
    osc.setSourceParameters(sourceRecord(1), {});
    osc.primeAnalogAttack(0.5f);
    EXPECT_EQ(osc.positionNow(), 0.0f);
    // The switch to engine 5 raises the declick flag. Priming sets the position directly and
    // clears the flag, so the first sample does not begin from the previous output. On engine 1
    // above, the same call left the position at 0.
    osc.setSourceParameters(sourceRecord(5), {});
    EXPECT_TRUE(osc.sourceChanged);
    osc.primeAnalogAttack(0.5f);
    EXPECT_EQ(osc.positionNow(), 0.5f);
    EXPECT_FALSE(osc.sourceChanged);
    // Positions are held to 0..1: NaN gives 0 and 4 gives 1.
    osc.primeAnalogAttack(kNaN);
    EXPECT_EQ(osc.positionNow(), 0.0f);
    osc.primeAnalogAttack(4.0f);
    EXPECT_EQ(osc.positionNow(), 1.0f);
}

TEST(OscillatorLifecycle, EmberSlidesOnlyOnLegatoNotes)
{
    Oscillator osc;
    osc.prepare(48000.0, nullptr, 48000.0);
    osc.setSourceParameters(sourceRecord(8), {});
    osc.setFrequency(200.0);
    osc.setNoteExpression(0.5f, false, 60);
    osc.sourceNoteOn(true);
    // A note that is not legato starts its slide at its own frequency, so there is no slide to
    // hear.
    EXPECT_EQ(osc.slideStartFrequency(), 200.0);
    EXPECT_FLOAT_EQ(osc.emberAccentLevel(), 0.25f);
    osc.setFrequency(300.0);
    // The legato flag is set before the note-on because the note-on reads it to decide whether the
    // slide's starting frequency is kept.
    osc.setNoteExpression(0.5f, true, 67);
    osc.sourceNoteOn(false);
    EXPECT_EQ(osc.slideStartFrequency(), 200.0) << "a legato note slides from the previous pitch";
}

TEST(OscillatorLifecycle, InstrumentBanksAreRecognised)
{
    // The sample mode, the choice of region by note and one region over all 1000 samples together
    // make the bank an instrument.
    SamplePlaybackData d;
    d.left.assign(1000, 0.1f);
    d.right = d.left;
    d.sampleMode = 4;
    d.selectRegionByMidiNote = true;
    SampleRegion r;
    r.end = 1000;
    d.regions = {r};
    const auto instrument = WavetableBank::fromSample(d, "instrument");
    ASSERT_TRUE(instrument);
    Oscillator osc;
    osc.prepare(48000.0, instrument.get(), 48000.0);
    osc.setSourceParameters(sourceRecord(0), {});
    EXPECT_TRUE(osc.playsInstrument());
    // The instrument bank is still attached here, but playing it also takes engine 0. The last
    // check shows the opposite case: engine 0 with a bank that is not an instrument.
    osc.setSourceParameters(sourceRecord(1), {});
    EXPECT_FALSE(osc.playsInstrument());
    osc.prepare(48000.0, &WavetableBank::factory(), 48000.0);
    osc.setSourceParameters(sourceRecord(0), {});
    EXPECT_FALSE(osc.playsInstrument());
}

// --- warps ------------------------------------------------------------------------

TEST(OscillatorWarp, EveryModeAtAmountsZeroAndOne)
{
    struct Case { int mode; double phase; double atZero; double atOne; };
    // Reference bend around the middle of the cycle. It keeps 0, 0.5 and 1 in place and f = 0
    // changes nothing. For p = 0.3, x is -0.4: f = 0.8 gives -0.36 / 0.84 + 0.5, about 0.071, and
    // f = -0.8 gives -0.04 / 1.16 + 0.5, about 0.466.
    const auto bend = [](double p, double f) {
        const double x = 2.0 * p - 1.0;
        return x * 0.5 * (f + 1.0) / (2.0 * f * std::abs(x) + 1.0 - f) + 0.5;
    };
    // Modes 1 and 2 raise the phase, or its distance from 1, to the fifth power: 0.3 becomes
    // 0.00243 or 0.83193. Modes 3, 11 and 12 join two straight lines at a break point that maps to
    // 0.5; in mode 3 it lies at 0.95, so 0.97 becomes 0.02 / 0.05 x 0.5 + 0.5 = 0.7.
    const Case cases[] = {
        {0, 0.3, 0.3, 0.3},
        {1, 0.3, 0.3, std::pow(0.3, 5.0)},
        {2, 0.3, 0.3, 1.0 - std::pow(0.7, 5.0)},
        {3, 0.3, 0.3, 0.3 * 0.5 / 0.95},
        {3, 0.97, 0.97, (0.97 - 0.95) * 0.5 / 0.05 + 0.5},
        {4, 0.3, 0.3, 0.3 * 0.5 / 0.95},
        {5, 0.3, 0.3, 0.8},  // 1.2 folds back to 0.8
        {5, 0.9, 0.9, 0.4},  // 3.6 mod 2 = 1.6 -> 0.4
        {6, 0.3, 0.3, 0.8},  // 0.3 x 16 = 4.8
        {7, 0.3, 0.3, bend(0.3, 0.8)},
        {8, 0.3, 0.3, bend(0.3, -0.8)},
        {9, 0.3, bend(0.3, 0.8 * 1.0), bend(0.3, -0.8)}, // amount 0 is a full bend too
        {10, 0.3, 0.3, 0.0}, {10, 0.0, 0.0, 0.0},
        {11, 0.3, 0.3, (0.3 - 0.1) * 0.5 / 0.9 + 0.5},
        {11, 0.05, 0.05, 0.05 * 0.5 / 0.1},
        {12, 0.3, 0.3, 0.3 * 0.5 / 0.9},
        {13, 0.3, 0.3, 0.3},
        {14, 0.3, 0.3, 0.3},
    };
    for (const Case& c : cases)
    {
        const auto mode = static_cast<OscWarpMode>(c.mode);
        EXPECT_NEAR(Oscillator::warpPhase(c.phase, mode, 0.0f), c.atZero, 1e-12) << "mode " << c.mode;
        EXPECT_NEAR(Oscillator::warpPhase(c.phase, mode, 1.0f), c.atOne, 1e-12) << "mode " << c.mode;
        // Amounts above 1 count as 1 and NaN counts as 0. The results are compared exactly because
        // the amount is limited before the curve is worked out.
        EXPECT_EQ(Oscillator::warpPhase(c.phase, mode, 1.5f), Oscillator::warpPhase(c.phase, mode, 1.0f)) << c.mode;
        EXPECT_EQ(Oscillator::warpPhase(c.phase, mode, kNaN), Oscillator::warpPhase(c.phase, mode, 0.0f)) << c.mode;
    }
    // An amount of 0 does not switch this mode off, so a caller that wants no warp has to select
    // the off mode.
    EXPECT_NE(Oscillator::warpPhase(0.3, OscWarpMode::bendBipolar, 0.0f), 0.3);
    for (double p = 0.0; p < 1.0; p += 0.05)
    {
        EXPECT_EQ(Oscillator::warpPhase(p, OscWarpMode::pwm, 0.4f), Oscillator::warpPhase(p, OscWarpMode::asym, 0.4f));
        // At full amount this mode holds the phase at the start of the cycle for every phase
        // tried.
        EXPECT_EQ(Oscillator::warpPhase(p, OscWarpMode::pulseWidth, 1.0f), 0.0);
        for (int m = 0; m <= 13; ++m)
        {
            const double w = Oscillator::warpPhase(p, static_cast<OscWarpMode>(m), 0.7f);
            // The upper limit is inclusive, so whatever reads a table at the warped phase must
            // cope with exactly 1.
            EXPECT_TRUE(w >= 0.0 && w <= 1.0) << m << " " << p;
        }
    }
}

TEST(OscillatorWarp, SelfPhaseDistortionReadsTheOutputTap)
{
    // With the tap at 4x oversampling the warp reads two samples back: the
    // ring has two slots and writes alternate between them.
    Oscillator osc;
    auto p = sourceRecord(0);
    p.outputTap = true;
    // 192000 over a base of 48000 is the fourfold oversampling that makes the tap two samples
    // long.
    osc.prepare(192000.0, &WavetableBank::factory(), 48000.0);
    osc.setSourceParameters(p, {});
    osc.setFrequency(440.0);
    EXPECT_EQ(osc.tapLength(), 2);
    // The output feeds back into the phase at full amount, so a value that was not finite would
    // return through the tap; 2000 samples go round the two slots a thousand times.
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(std::isfinite(osc.processSample(0.6f, 0.0, OscWarpMode::selfPhaseDistortion, 1.0f, 0.0f,
                                                    OscWarpMode::off, 0.0f, false)));
}

// --- classic sources --------------------------------------------------------------

namespace
{
// An oscillator whose smoothed controls sit exactly at the record's values.
Oscillator classic(int engine, int shape, float character = 0.0f, float d1 = 0.0f, float d2 = 0.0f)
{
    Oscillator osc;
    osc.prepare(48000.0, nullptr, 48000.0);
    auto p = sourceRecord(engine, shape);
    p.character = character;
    p.detail1 = d1;
    p.detail2 = d2;
    osc.setSourceParameters(p, {});
    // This note-on is what puts the smoothed controls at the record's values. Without it
    // processSource() would be called while they were still on their way.
    osc.sourceNoteOn(true);
    return osc;
}
} // namespace

TEST(OscillatorSource, HardDigitalSelfModulationFadesOutAtHighPitch)
{
    Oscillator osc = classic(2, 3); // sine, no colour: the output is the (bent) sine
    // The second argument is the phase increment per sample. At 0.04 the self modulation has faded
    // to nothing and the plain sine remains; at 0.005 it bends the phase and the result differs.
    for (double p : {0.1, 0.3, 0.77})
    {
        EXPECT_FLOAT_EQ(osc.processSource(p, 0.04, 0.0f, 0.0, 0.0f), sourceSine(p)) << "guard closed at dt 0.04";
        EXPECT_NE(osc.processSource(p, 0.005, 0.0f, 0.0, 0.0f), sourceSine(p)) << "full depth at dt 0.005";
    }
}

TEST(OscillatorSource, TriangleDropsHarmonicsAboveTheGuard)
{
    Oscillator osc = classic(2, 2);
    for (double p : {0.0, 0.13, 0.5, 0.81})
    {
        // At an increment of 0.1 the fifth harmonic would sit at 0.5, the Nyquist limit, so
        // harmonics 1 and 3 remain. The factor is 8 / pi^2, and harmonic n is divided by n
        // squared, hence the 9.
        const double expected = 0.81056947 * (std::cos(2.0 * std::numbers::pi * p) + std::cos(6.0 * std::numbers::pi * p) / 9.0);
        EXPECT_NEAR(osc.processSource(p, 0.1, 0.0f, 0.0, 0.0f), expected, 2e-5) << p;
    }
}

TEST(OscillatorSource, PulseWidthFollowsPositionWithoutDc)
{
    // Engine 2 without colour at an increment where its self modulation is
    // off: the raw band-limited pulse.
    Oscillator osc = classic(2, 1);
    const double dt = 0.04;
    // Position 0 gives a square of width 0.5 with levels 1 and -1, and position 1 gives width 0.1
    // with levels 1.8 and -0.2. The mean is c(2 - 2c) - (1 - c)2c = 0 for each width c.
    for (const auto& [pos, width] : {std::pair {0.0f, 0.5}, std::pair {1.0f, 0.1}})
    {
        double sum = 0.0;
        const int n = 4096;
        // The phases are the midpoints of 4096 equal steps, so the sum covers exactly one period
        // and counts no end point twice.
        for (int i = 0; i < n; ++i)
            sum += osc.processSource((i + 0.5) / n, dt, 0.0f, 0.0, pos);
        EXPECT_NEAR(sum / n, 0.0, 1e-3) << "no DC at position " << pos;
        // Away from the edges the levels are 2 - 2c and -2c for width c.
        EXPECT_NEAR(osc.processSource(width / 2.0, dt, 0.0f, 0.0, pos), 2.0 - 2.0 * width, 1e-6) << pos;
        EXPECT_NEAR(osc.processSource(0.5 + width / 2.0, dt, 0.0f, 0.0, pos), -2.0 * width, 1e-6) << pos;
    }
}

TEST(OscillatorSource, ClassicEnginesRepeatAtTheirPeriod)
{
    // 240 Hz at 48 kHz: exactly 200 samples per period once the smoothing,
    // filters and DC blocker have settled.
    for (int engine : {1, 2, 3, 6})
        for (int shape = 0; shape < 4; ++shape)
        {
            Rig rig(engine, shape, 48000.0, 240.0, nullptr);
            // This engine is measured by its amplitude at the pitch instead of by comparing
            // periods, as its output need not repeat every 200 samples.
            if (engine == 6)
            {
                // Poly Circuit: the first oscillator (balance 0) carries the pitch.
                const auto out = rig.render(48000, 0.3f);
                EXPECT_GT(amplitudeAt(out, 240.0, 48000.0), 0.1) << shape;
                continue;
            }
            const auto out = rig.render(48000, 0.3f);
            float worst = 0.0f, peak = 0.0f;
            // The first half second is skipped as settling time. From there each sample is
            // compared with the one a period later, and the largest difference is judged relative
            // to the peak.
            for (std::size_t i = 24000; i + 200 < out.size(); ++i)
            {
                worst = std::max(worst, std::abs(out[i + 200] - out[i]));
                peak = std::max(peak, std::abs(out[i]));
            }
            // The lower limit rules out an engine that has all but fallen silent, which would say
            // little about repetition.
            EXPECT_GT(peak, 0.2f) << engine << " " << shape;
            EXPECT_LT(peak, 4.0f) << engine << " " << shape;
            EXPECT_LT(worst, 2e-3f * peak) << engine << " " << shape;
        }
}

// --- every engine: finite, bounded, allocation-free ------------------------------

TEST(OscillatorSweep, EveryEngineShapeAndExtremeControlStaysFiniteWithoutAllocating)
{
    SamplePlaybackData d;
    d.left.assign(4000, 0.25f);
    d.right = d.left;
    const auto sampleBank = WavetableBank::fromSample(d, "sample");
    // Frames of 100 samples rather than 2048, one of them silent and two holding a single impulse,
    // test a bank far from the factory's smooth waves.
    std::vector<std::vector<float>> frames(3, std::vector<float>(100, 0.0f));
    frames[1][10] = 1.0f;
    frames[2][50] = -1.0f;
    const auto smallBank = WavetableBank::fromFrames(frames, "small", false);
    const WavetableBank* banks[] = {&WavetableBank::factory(), smallBank.get(), sampleBank.get(), nullptr};

    const float characters[] = {0.0f, 1.0f, kNaN, 1e30f};
    const double frequencies[] = {0.0, 20.0, 19000.0, 1e7, std::nan("")};
    const float positions[] = {0.0f, 1.0f, kNaN, -5.0f};

    // Records built up front: the guarded part is only set-up and rendering.
    std::vector<OscillatorSourceParameters> records;
    // The engine runs one step past both ends of 0..13, so the records also exercise the clamping.
    // That makes 16 x 4 x 3 = 192 records.
    for (int engine = -1; engine <= 14; ++engine)
        for (int shape = 0; shape < 4; ++shape)
            for (int core = 0; core < 3; ++core)
            {
                auto p = sourceRecord(engine, shape);
                p.synthesisCore = core;
                // Adding 4 keeps the index from going negative: engine -1 with shape 0 and core 0
                // gives 3.
                p.character = characters[(engine + shape + core + 4) % 4];
                p.drift = (shape % 2) ? 12.0f : 0.0f;
                p.detail1 = shape == 3 ? kNaN : 1.0f;
                p.detail2 = 1.0f;
                p.detail3 = 1.0f;
                p.outputTap = core == 1;
                p.frameSelection = shape == 2;
                p.waveCircuitEnabled = engine == 14;
                records.push_back(p);
            }

    // The four oscillators are reused for all records, so each record meets the filters, phases
    // and declick state left by the one before. Preparing them comes ahead of the guard and may
    // allocate.
    std::vector<Oscillator> oscillators(4);
    for (std::size_t b = 0; b < 4; ++b)
        oscillators[b].prepare(96000.0, banks[b], 48000.0);

    test::AllocationGuard guard;
    int rendered = 0;
    for (std::size_t r = 0; r < records.size(); ++r)
    {
        for (std::size_t b = 0; b < 4; ++b)
        {
            Oscillator& osc = oscillators[b];
            osc.setSourceParameters(records[r], {});
            // Five frequencies against four banks shift the pairing from record to record, so a
            // bank does not keep meeting the same frequency.
            osc.setFrequency(frequencies[(r + b) % 5]);
            osc.setDriftIdentity(static_cast<std::uint32_t>(r * 7 + b));
            osc.sourceNoteOn(r % 3 == 0);
            for (int i = 0; i < 96; ++i)
            {
                // The modes change with each sample, which is harsher than real use: the first
                // runs through 0..14 and the second through 0..13.
                const auto mode = static_cast<OscWarpMode>((r + static_cast<std::size_t>(i)) % 15);
                const float y = osc.processSample(positions[static_cast<std::size_t>(i) % 4], (i % 7) * 0.37,
                                                  mode, (i % 3) * 0.5f, 1.0f, static_cast<OscWarpMode>(i % 14),
                                                  (i % 2) ? 1.0f : 0.0f, false);
                ASSERT_TRUE(std::isfinite(y)) << "record " << r << " bank " << b << " sample " << i;
                // The limit of 64 is far above a normal level; it is there to catch feedback that
                // grows while still being finite.
                ASSERT_LT(std::abs(y), 64.0f) << "record " << r << " bank " << b << " sample " << i;
                ++rendered;
            }
            osc.sourceNoteOff();
        }
    }
    EXPECT_EQ(guard.allocations(), 0u);
    // A complete run renders 192 x 4 x 96 = 73728 samples, so this fails if the loops did next to
    // nothing and the other checks passed for lack of input.
    EXPECT_GT(rendered, 10000);
}

TEST(OscillatorParameters, FmAlgorithmChangeDeclicksOnlyOnTheFmEngine)
{
    Fm4Parameters fm {};
    Oscillator osc;
    osc.setSourceParameters(sourceRecord(4), fm);
    osc.sourceChanged = false;
    // The source record stays the same from here on, so an early return for an unchanged record
    // must not skip the FM settings.
    fm.algorithm = 3;
    osc.setSourceParameters(sourceRecord(4), fm); // same record: FM applied anyway
    EXPECT_TRUE(osc.sourceChanged);
    osc.sourceChanged = false;
    fm.algorithm = 9; // clamps to 5
    osc.setSourceParameters(sourceRecord(4), fm);
    EXPECT_TRUE(osc.sourceChanged);
    osc.sourceChanged = false;
    // The flag follows the clamped value: 9 and 7 both mean algorithm 5, so nothing has changed
    // for the sound and no declick is due.
    fm.algorithm = 7; // still 5
    osc.setSourceParameters(sourceRecord(4), fm);
    EXPECT_FALSE(osc.sourceChanged);

    Oscillator other;
    other.setSourceParameters(sourceRecord(1), fm);
    other.sourceChanged = false;
    // The algorithm moves from 5 to 0, but engine 1 does not play it. The character change makes
    // sure that the record update really runs, and even then the flag stays down.
    fm.algorithm = 0;
    auto p = sourceRecord(1);
    p.character = 0.5f; // a real change, but not of the FM bank
    other.setSourceParameters(p, fm);
    EXPECT_FALSE(other.sourceChanged);
}
