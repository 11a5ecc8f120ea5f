// FM operator bank: the algorithms' carrier mixes, the Nyquist guards,
// bounded feedback, clamping, the envelopes' lifecycle, and a clean start
// after a panic whatever engine played before.
#include "engine/oscillators/Oscillator.h"
#include "tests/engine/oscillators/SourceRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tembra;

namespace
{
// All four operators at level 1 with a flat envelope, ratios 1, 2, 3, 4.
Fm4Parameters flatOperators(int algorithm, float index)
{
    // Value-initialisation leaves the fields not set below, feedback among them, at the struct's
    // own defaults, so a test that wants feedback sets it on the returned copy.
    Fm4Parameters fm {};
    fm.algorithm = algorithm;
    fm.index = index;
    for (int k = 0; k < 4; ++k)
        fm.operators[static_cast<std::size_t>(k)] = {static_cast<float>(k + 1), 1.0f, 0.001f, 0.3f, 1.0f, 0.25f};
    return fm;
}

// Brings an oscillator to a sounding FM note: source record 4 picks the FM engine, and the note-on
// comes last so that the envelopes start with parameters, frequency and phase in place. Starting
// at phase 0 lets a test compare two rigs sample by sample.
struct FmRig
{
    Oscillator osc;
    FmRig(const Fm4Parameters& fm, double rate, double hz, float character = 0.35f)
    {
        osc.prepare(rate, &WavetableBank::factory(), rate);
        auto p = test::sourceRecord(4);
        p.character = character;
        osc.setSourceParameters(p, fm);
        osc.setFrequency(hz);
        osc.reset(0.0);
        osc.sourceNoteOn(true);
    }
};
} // namespace

// At index 0 no operator modulates another, so only the carriers are heard. Their gain is 1 over
// the root of their number: 1 for one, 0.7071 for the two of algorithm 2, 0.5 for the four of
// algorithm 5, which keeps the sum of squares at 1.
TEST(FmOperatorBank, EachAlgorithmAtIndexZeroGivesItsMixOfSines)
{
    // A 375 Hz cycle takes 128 samples at 48 kHz, so the 9600 measured samples hold 75 whole
    // cycles, and whole cycles of ratios 2 to 4 too, which makes the four sines orthogonal over
    // the window.
    const double rate = 48000.0, hz = 375.0;
    // Expected amplitude of the sines at ratios 1..4 per algorithm.
    const double mixes[6][4] = {{1, 0, 0, 0}, {1, 0, 0, 0}, {0.70710677, 0, 0.70710677, 0},
                                {1, 0, 0, 0}, {1, 0, 0, 0}, {0.5, 0.5, 0.5, 0.5}};
    for (int algorithm = 0; algorithm < 6; ++algorithm)
    {
        FmRig rig(flatOperators(algorithm, 0.0f), rate, hz);
        test::renderSource(rig.osc, 4800); // attack and DC blocker settle
        const auto out = test::renderSource(rig.osc, 9600);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(test::amplitudeAt(out, hz * (k + 1), rate), mixes[algorithm][k], 0.01)
                << "algorithm " << algorithm << " ratio " << k + 1;
    }
}

TEST(FmOperatorBank, IndexModulatesAndTheModulationAmountSaturates)
{
    const double rate = 48000.0, hz = 375.0;
    FmRig plain(flatOperators(0, 0.0f), rate, hz);
    FmRig modulated(flatOperators(0, 0.6f), rate, hz);
    test::renderSource(plain.osc, 4800);
    test::renderSource(modulated.osc, 4800);
    const auto a = test::renderSource(plain.osc, 9600);
    const auto b = test::renderSource(modulated.osc, 9600);
    EXPECT_LT(test::amplitudeAt(b, hz, rate), 0.9); // energy moved into sidebands
    EXPECT_GT(test::amplitudeAt(b, 2 * hz, rate), 0.05);
    EXPECT_LT(test::amplitudeAt(a, 2 * hz, rate), 1e-3);

    // modulationAmount -1 against index 0.5 gives depth 0: the plain carrier.
    FmRig cancelled(flatOperators(0, 0.5f), rate, hz);
    // The depth has to stop at 0 here: a depth carried below zero would still modulate and miss
    // the plain carrier.
    test::renderSource(cancelled.osc, 4800, 0.0f, -1.0f);
    const auto c = test::renderSource(cancelled.osc, 9600, 0.0f, -1.0f);
    // Comparing single samples works because both rigs start at phase 0 and discard the same 4800
    // samples first.
    for (std::size_t i = 0; i < c.size(); ++i)
        ASSERT_NEAR(c[i], a[i], 1e-4f);
}

TEST(FmOperatorBank, OperatorsAtTheNyquistGuardAreSilentAndBelowItSound)
{
    for (double rate : {44100.0, 96000.0})
    {
        // Algorithm 5 with only operator 4 at ratio 16: m = 16 f.
        auto fm = flatOperators(5, 0.0f);
        for (int k = 0; k < 3; ++k)
            fm.operators[static_cast<std::size_t>(k)].level = 0.0f;
        fm.operators[3].ratio = 16.0f;
        FmRig silent(fm, rate, 0.48 * rate / 16.0);
        // No samples are skipped first, so the attack must be silent as well.
        for (float y : test::renderSource(silent.osc, 4096))
            ASSERT_NEAR(y, 0.0f, 1e-6f) << rate;
        // At 0.42 fs it still sounds at full level (times the carrier mix 0.5).
        FmRig sounding(fm, rate, 0.42 * rate / 16.0);
        test::renderSource(sounding.osc, 4096);
        const auto out = test::renderSource(sounding.osc, 8192);
        EXPECT_NEAR(test::amplitudeAt(out, 0.42 * rate, rate), 0.5, 0.02) << rate;
    }
}

TEST(FmOperatorBank, PitchSweepKeepsEveryOperatorBelowTheGuard)
{
    for (double rate : {44100.0, 96000.0})
    {
        for (double hz = 100.0; hz < 0.49 * rate; hz *= 1.5)
        {
            auto fm = flatOperators(5, 0.0f);
            FmRig rig(fm, rate, hz);
            test::renderSource(rig.osc, 2048);
            const auto out = test::renderSource(rig.osc, 8192);
            for (int k = 1; k <= 4; ++k)
            {
                if (k * hz >= 0.48 * rate)
                {
                    // An operator above the rate would alias, so its frequency is folded before
                    // measuring: at 44.1 kHz a note near 19462 Hz puts ratio 3 near 58386 Hz,
                    // which is looked for near 14286 Hz.
                    EXPECT_LT(test::amplitudeAt(out, std::fmod(k * hz, rate), rate), 1e-3) << rate << " " << hz;
                }
            }
        }
    }
}

TEST(FmOperatorBank, FeedbackAndFullIndexStayBounded)
{
    for (int algorithm = 0; algorithm < 6; ++algorithm)
        for (double hz : {20.0, 440.0, 5000.0, 21000.0})
        {
            auto fm = flatOperators(algorithm, 1.0f);
            fm.feedback = 0.9f;
            // The pointer difference gives the operator's place, 0 to 3, so the ratios become 4,
            // 8, 12 and 16. At 21000 Hz even the lowest, 84000 Hz, is past the guard.
            for (auto& op : fm.operators)
                op.ratio = 16.0f * static_cast<float>(&op - fm.operators.data() + 1) / 4.0f;
            FmRig rig(fm, 48000.0, hz, 1.0f);
            for (float y : test::renderSource(rig.osc, 4096, 1.0f, 1.0f))
            {
                ASSERT_TRUE(std::isfinite(y));
                ASSERT_LT(std::abs(y), 4.0f);
            }
        }
}

TEST(FmOperatorBank, ParametersAreClamped)
{
    // The bank is used without being prepared: setting parameters and reading the targets do not
    // depend on a sample rate here.
    Fm4OperatorBank bank;
    Fm4Parameters fm {};
    fm.algorithm = 9;
    fm.index = std::numeric_limits<float>::quiet_NaN();
    fm.feedback = 1.0f;
    fm.operators[0].ratio = 20.0f;
    fm.operators[1].ratio = 0.05f;
    // A non-finite ratio falls back to 1 instead of being clamped to the upper limit of 16, just
    // as the NaN index falls back to 0.35.
    fm.operators[2].ratio = std::numeric_limits<float>::infinity();
    bank.setParameters(fm);
    EXPECT_EQ(bank.algorithm(), 5);
    EXPECT_FLOAT_EQ(bank.indexTarget(), 0.35f);
    EXPECT_FLOAT_EQ(bank.feedbackTarget(), 0.9f);
    EXPECT_FLOAT_EQ(bank.ratioTarget(0), 16.0f);
    EXPECT_FLOAT_EQ(bank.ratioTarget(1), 0.125f);
    EXPECT_FLOAT_EQ(bank.ratioTarget(2), 1.0f);
    fm.feedback = -1.0f;
    bank.setParameters(fm);
    EXPECT_FLOAT_EQ(bank.feedbackTarget(), 0.0f);
}

TEST(FmOperatorBank, EnvelopesFollowEngineSwitchNotesAndRelease)
{
    Oscillator osc;
    osc.prepare(48000.0, &WavetableBank::factory(), 48000.0);
    osc.setSourceParameters(test::sourceRecord(1), flatOperators(0, 0.0f));
    osc.setSourceParameters(test::sourceRecord(4), flatOperators(0, 0.0f)); // no note held
    // Switching to the FM engine without a held note must leave the envelopes releasing, otherwise
    // the switch alone would start a sound.
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(osc.fmBank().envelope(k).isReleasing()) << k;
    osc.sourceNoteOn(true);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(osc.fmBank().envelope(k).getStage(), ADSR::Stage::attack) << k;
    osc.sourceNoteOff();
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(osc.fmBank().envelope(k).isReleasing()) << k;
    // The phase wraps to 0.25 and goes to each operator unscaled by its ratio: 1.25 times ratio 2
    // would have wrapped to 0.5.
    osc.syncPhase(1.25);
    for (int k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ(osc.fmBank().operatorPhase(k), 0.25);
}

// After a panic (reset and clear), the FM engine starts the same whatever
// engine the oscillator played before, and it sounds.
TEST(FmOperatorBank, PanicThenFmSoundsTheSameAfterAnyEngine)
{
    std::vector<std::vector<float>> outputs;
    for (int previous : {3, 5, 0, 8, 13})
    {
        Oscillator osc;
        osc.prepare(48000.0, &WavetableBank::factory(), 48000.0);
        auto p = test::sourceRecord(previous, 1);
        // Extreme settings leave the earlier engine's state far from a fresh one, so anything that
        // survives the panic shows in the comparison.
        p.character = 1.0f;
        p.detail1 = p.detail2 = p.detail3 = 1.0f;
        osc.setSourceParameters(p, {});
        osc.setFrequency(220.0);
        osc.setNoteExpression(1.0f, false, 57);
        osc.primeAnalogAttack(1.0f);
        osc.sourceNoteOn(true);
        test::renderSource(osc, 3000, 1.0f);
        // Panic: the voice's reset.
        osc.reset(0.0);
        osc.clearSource();
        osc.setSourceParameters(test::sourceRecord(4), flatOperators(0, 0.3f));
        osc.setFrequency(440.0);
        osc.setNoteExpression(1.0f, false, 69);
        osc.sourceNoteOn(true);
        outputs.push_back(test::renderSource(osc, 2048));
        // Five silent outputs would also be equal, so each has to be heard before the comparison
        // below means anything.
        EXPECT_GT(test::amplitudeAt(outputs.back(), 440.0, 48000.0), 0.3) << previous;
    }
    // The comparison is exact: even a tiny remainder in a filter, phase or envelope would change
    // some sample.
    for (std::size_t k = 1; k < outputs.size(); ++k)
        EXPECT_EQ(outputs[k], outputs[0]) << k;
}
