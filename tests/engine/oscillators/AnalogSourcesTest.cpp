// Analog-modelled sources: the Voltage engine's generated cycle table (its
// stated properties), its reader, and the source architectures' worked values.
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/sources/PureAnalogCycleRule.h"
#include "engine/oscillators/sources/PureAnalogOscillator.h"
#include "tests/engine/oscillators/HarmonicProbe.h"
#include "tests/engine/oscillators/SourceRig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace tembra;

namespace
{
// Builds an oscillator with one source engine and starts its note, so that a test can render or
// read it straight after construction. The engine and shape numbers select the source record, and
// the four amounts overwrite its character and details.
struct Played
{
    Oscillator osc;
    Played(int engine, int shape, double rate, double hz, float character, float d1, float d2, float d3,
           float expression = 1.0f)
    {
        // The factory bank is handed over for every engine, though it matters most for the Prism
        // case below, which plays a frame from it.
        osc.prepare(rate, &WavetableBank::factory(), rate);
        auto p = test::sourceRecord(engine, shape);
        p.character = character;
        p.detail1 = d1;
        p.detail2 = d2;
        p.detail3 = d3;
        osc.setSourceParameters(p, {});
        osc.setFrequency(hz);
        osc.reset(0.0);
        // The expression is in place before the note starts. Ember's accent level is read right
        // after construction, and it differs between expression 1 and 0.
        osc.setNoteExpression(expression, false, 69);
        osc.sourceNoteOn(true);
    }
};

// Copies 512 samples and leaves out the last one of the row, which repeats the first. The spectrum
// needs exactly one period, and a doubled sample would smear the harmonics. Dividing by 32768 maps
// the 16-bit range to -1 up to just below 1.
std::vector<float> rowAsFloats(int row)
{
    const auto x = pureAnalogRow(row);
    std::vector<float> out(512);
    for (int d = 0; d < 512; ++d)
        out[static_cast<std::size_t>(d)] = x[static_cast<std::size_t>(d)] / 32768.0f;
    return out;
}
} // namespace

// The table is written by the build and linked in: it must be the rule's
// output sample for sample, and the same table the engine computed in
// process before (FNV-1a of all samples, little-endian).
TEST(PureAnalogTables, TheLinkedTableIsTheRulesOutput)
{
    std::vector<std::int16_t> expected(static_cast<std::size_t>(pureAnalog::rows) * pureAnalog::rowLength);
    buildPureAnalogCycles(expected);
    std::uint64_t hash = 1469598103934665603ull;
    for (int row = 0; row < pureAnalog::rows; ++row)
    {
        const auto x = pureAnalogRow(row);
        // The size is asserted first so that want[d] below stays inside its row.
        ASSERT_EQ(x.size(), static_cast<std::size_t>(pureAnalog::rowLength));
        const auto* want = expected.data() + static_cast<std::size_t>(row) * pureAnalog::rowLength;
        for (std::size_t d = 0; d < x.size(); ++d)
        {
            ASSERT_EQ(x[d], want[d]) << "row " << row << " sample " << d;
            // The unsigned cast fixes the bytes of negative samples: -2 becomes 0xfffe and is
            // hashed as fe, then ff. Taking the low byte first by shifting makes the hash
            // independent of the machine's byte order.
            const auto u = static_cast<std::uint16_t>(x[d]);
            for (int byte = 0; byte < 2; ++byte)
            {
                hash ^= (u >> (8 * byte)) & 0xffu;
                hash *= 1099511628211ull;
            }
        }
    }
    // The comparison above would still pass if the rule and the linked table changed together. The
    // fixed hash catches that case, so an intended change of the sound needs a new value here.
    EXPECT_EQ(hash, 0xfca01e6cb05e52aeull);

    // A table of another size is left as it was.
    std::vector<std::int16_t> wrongSize(16, 7);
    buildPureAnalogCycles(wrongSize);
    EXPECT_EQ(wrongSize, std::vector<std::int16_t>(16, 7));
}

// The fundamentals computed from the linked rows at first use.
TEST(PureAnalogTables, TriangleFundamentalsAreThoseOfTheRows)
{
    preparePureAnalogTables();
    // The entries are ordered by variant, then band, at index v * 4 + b; variant 1, band 1 is
    // entry 5. Hexadecimal literals give the floats exactly, which is why the checks below can ask
    // for equality and not for a tolerance.
    const pureAnalog::Fundamental expected[8] = {{0x1.adf0eap-2f, 0x1.00e21p-9f},   {0x1.adea18p-2f, 0x1.010d84p-8f},
                                     {0x1.adcd5cp-2f, 0x1.01067ap-7f},  {0x1.ad5a4ep-2f, 0x1.00bfcep-6f},
                                     {0x1.bf12fp-2f, 0x1.7641ccp-8f},   {0x1.bed7fep-2f, 0x1.7620a2p-7f},
                                     {0x1.bdedd6p-2f, 0x1.75546ep-6f},  {0x1.ba4e8ep-2f, 0x1.724bc2p-5f}};
    for (int v = 0; v < 2; ++v)
        for (int b = 0; b < 4; ++b)
        {
            const auto f = pureAnalogFundamental(v, b);
            EXPECT_EQ(f.cosine, expected[v * 4 + b].cosine) << v << ' ' << b;
            EXPECT_EQ(f.sine, expected[v * 4 + b].sine) << v << ' ' << b;
        }
}

TEST(PureAnalogTables, RowsAreDcFreeBandLimitedSingleCyclesOnTheirAxes)
{
    preparePureAnalogTables();
    for (int v = 0; v < 2; ++v)
        for (int b = 0; b < 4; ++b)
            for (int s : {0, 16, 32, 40, 60, 80, 88, 108, 128})
                for (int level = 0; level < 8; ++level)
                {
                    const int row = pureAnalog::rowIndex(v, b, s, level);
                    const auto x = pureAnalogRow(row);
                    // The extra sample at 512 repeats the first, so a reader can interpolate past
                    // sample 511 without wrapping its index.
                    ASSERT_EQ(x[512], x[0]) << row;
                    const auto mags = test::tableSpectrum(rowAsFloats(row).data(), 512);
                    // One step of a 16-bit sample is about 0.00003, so the limit of 0.0002 leaves
                    // room for rounding and little else.
                    EXPECT_LT(mags[0], 2e-4) << "DC in row " << row;
                    // A silent row would pass the two upper limits, so the fundamental has to be
                    // present as well.
                    EXPECT_GT(mags[1], 0.05) << row;
                    double above = 0.0;
                    // A row of a given level holds harmonics up to 2^level. Level 3 keeps 8 of
                    // them and the scan starts at 9; level 7 keeps 128 and it starts at 129. The
                    // row is one cycle, so the index in mags is the harmonic number.
                    for (std::size_t h = (1u << level) + 1; h < mags.size(); ++h)
                        above = std::max(above, mags[h]);
                    EXPECT_LT(above, 2e-4) << "harmonics above 2^" << level << " in row " << row;
                }
}

TEST(PureAnalogTables, VariantsAndBandsDifferAsRecordedAndTheTriangleFundamentalIsInCosinePhase)
{
    preparePureAnalogTables();
    for (int v = 0; v < 2; ++v)
        for (int b = 0; b < 4; ++b)
        {
            const auto f = pureAnalogFundamental(v, b);
            EXPECT_NEAR(f.cosine, 0.42, 0.03) << v << " " << b;
            // A sine part below 15 percent of the cosine part keeps the phase within about 8.5
            // degrees of a pure cosine.
            EXPECT_LT(std::abs(f.sine), 0.15 * f.cosine) << v << " " << b;
        }
    // Variant 1 is the darker oscillator; higher recording bands are darker too.
    auto topEnergy = [](int v, int b) {
        // Level 7 is the fullest of the rows, so the harmonics summed below are not cut off by the
        // band limit.
        const auto mags = test::tableSpectrum(rowAsFloats(pureAnalog::rowIndex(v, b, 40, 7)).data(), 512);
        double e = 0.0;
        for (std::size_t h = 32; h <= 128; ++h)
            e += mags[h] * mags[h];
        return e;
    };
    // The darker variant must have at least a fifth less energy in harmonics 32 to 128, in each
    // band.
    for (int b = 0; b < 4; ++b)
        EXPECT_LT(topEnergy(1, b), 0.8 * topEnergy(0, b)) << b;
    EXPECT_LT(topEnergy(0, 3), topEnergy(0, 0));
}

TEST(VoltageEngine, SineAtPositionZeroIsTheTrianglesFundamental)
{
    const double rate = 48000.0, hz = 375.0;
    Played played(5, 3, rate, hz, 0.35f, 0.0f, 0.0f, 0.0f);
    played.osc.primeAnalogAttack(0.0f);
    // This block is thrown away, so that the measurement starts after the beginning of the note.
    test::renderSource(played.osc, 2048);
    // At 375 Hz a cycle is 128 samples, so this block holds 75 whole cycles.
    const auto out = test::renderSource(played.osc, 9600);
    const auto lo = pureAnalogFundamental(0, 2), hi = pureAnalogFundamental(0, 3);
    // 375 Hz lies between the two band pitches used here, at (375 - 261.63) / 261.63, or about
    // 0.433 of the way from band 2 to band 3.
    const double pf = (hz - 261.6255653) / (523.2511306 - 261.6255653);
    // The bands are blended as waveforms, so the cosine and sine parts are interpolated first and
    // the magnitude is taken last. Interpolating two magnitudes would ignore their difference in
    // phase.
    const double amplitude = 1.8213472 * std::hypot(lo.cosine + (hi.cosine - lo.cosine) * pf, lo.sine + (hi.sine - lo.sine) * pf);
    EXPECT_NEAR(test::amplitudeAt(out, hz, rate), amplitude, 0.01);
    // A triangle has a third harmonic of a ninth of its fundamental. Its absence shows that the
    // fundamental alone is playing.
    EXPECT_LT(test::amplitudeAt(out, 3 * hz, rate), 1e-3);
}

TEST(VoltageEngine, ReaderUsesOneBandAtTheEndsAndBlendsTheVariantsByColour)
{
    preparePureAnalogTables();
    const double rate = 48000.0;
    // 50 Hz: band 0 alone, level 7 alone.
    const double inc = 50.0 / rate;
    const auto row = pureAnalogRow(pureAnalog::rowIndex(0, 0, 40, 7));
    for (double phase : {0.0, 0.1234, 0.5, 0.999})
    {
        // The phase is read by linear interpolation between table samples. Phase 0.1234 gives
        // 63.18, so sample 63 with a fraction of 0.18. Phase 0.999 gives 511.49 and reads sample
        // 512, the repeated first one.
        const double x = phase * 512.0;
        const int j = static_cast<int>(x);
        const float cf = static_cast<float>(x - j);
        const float a = row[static_cast<std::size_t>(j)] / 32768.0f, b = row[static_cast<std::size_t>(j) + 1] / 32768.0f;
        const double expected = 1.8213472 * (a + (b - a) * cf);
        EXPECT_NEAR(pureAnalogOscillatorSample(phase, inc, rate, SourceShape::saw, 0.0f, 0.0f, 1.0f), expected, 1e-5);
    }
    // Colour blends the two variants linearly; 0 and 1 are the variants alone and differ.
    for (double phase : {0.05, 0.3, 0.77})
    {
        const float v0 = pureAnalogOscillatorSample(phase, 0.01, rate, SourceShape::pulse, 0.4f, 0.0f, 1.0f);
        const float v1 = pureAnalogOscillatorSample(phase, 0.01, rate, SourceShape::pulse, 0.4f, 1.0f, 1.0f);
        const float half = pureAnalogOscillatorSample(phase, 0.01, rate, SourceShape::pulse, 0.4f, 0.5f, 1.0f);
        EXPECT_NEAR(half, 0.5f * (v0 + v1), 1e-5f);
        // If the variants were equal here, the blend check above would pass for any mix.
        EXPECT_NE(v0, v1);
    }
    // Silent from an increment of 0.49 up.
    EXPECT_EQ(pureAnalogOscillatorSample(0.3, 0.49, rate, SourceShape::saw, 0.0f, 0.0f, 1.0f), 0.0f);
}

TEST(VoltageEngine, RunsOfOnePlanReadTheSameBitsAsSampleReads)
{
    // pureAnalogReadRun (four samples at a time where the processor allows,
    // both variants in one pass while the colour blends them) against
    // pureAnalogRead sample by sample: every shape, colours at the variants
    // and between, pitches in every band and at the band limit's ends,
    // positions on and between wave steps, phases outside [0, 1) and not
    // finite, run lengths that are and are not multiples of four.
    preparePureAnalogTables();
    // The 61 phases run from -0.01 to 1.028, so both ends lie just outside one cycle.
    std::vector<double> phases;
    for (int k = 0; k < 61; ++k)
        phases.push_back(k * 0.0173 - 0.01);
    // The special phases go in at index 5, so they share groups of four with ordinary ones. A bad
    // value in one place must not disturb its neighbours.
    phases.insert(phases.begin() + 5, {1.0, -2.75, 3.0e9, std::nan(""), HUGE_VAL, 0.999999999});
    for (double rate : {44100.0, 96000.0})
        for (int shape = 0; shape < 4; ++shape)
            for (float colour : {0.0f, 0.35f, 0.6f, 1.0f})
                for (double hz : {40.0, 100.0, 300.0, 1000.0, 5000.0, 17000.0})
                    for (float position : {0.0f, 0.4f, 0.5f, 1.0f})
                        for (float levelScale : {1.0f, 1.7f})
                        {
                            const PureAnalogPlan plan = pureAnalogPlan(hz / rate, rate, static_cast<SourceShape>(shape),
                                                                       position, colour, levelScale);
                            // The full list has 67 phases, sixteen groups of four and three left
                            // over. A run of 3 doesn't fill a single group.
                            for (int n : {static_cast<int>(phases.size()), 3})
                            {
                                std::vector<float> run(static_cast<std::size_t>(n));
                                pureAnalogReadRun(plan, phases.data(), run.data(), n);
                                // The bits are compared, not the float values: 0 and -0 would pass
                                // as equal floats, and a NaN would fail even against itself.
                                for (int k = 0; k < n; ++k)
                                    ASSERT_EQ(std::bit_cast<std::uint32_t>(run[static_cast<std::size_t>(k)]),
                                              std::bit_cast<std::uint32_t>(
                                                  pureAnalogRead(plan, phases[static_cast<std::size_t>(k)])))
                                        << rate << " shape " << shape << " colour " << colour << " " << hz
                                        << " Hz position " << position << " scale " << levelScale << " sample " << k;
                            }
                        }
}

TEST(VoltageEngine, PitchSweepStaysHarmonicAtBothRates)
{
    for (double rate : {44100.0, 96000.0})
        for (int shape = 0; shape < 4; ++shape)
            for (double hz : {55.0, 440.0, 3000.0, 9000.0})
            {
                Played played(5, shape, rate, hz, 0.35f, 0.0f, 0.0f, 0.0f);
                played.osc.primeAnalogAttack(0.5f);
                const int n = 1 << 14;
                const auto power = test::windowedPowerSpectrum(test::renderSource(played.osc, n, 0.5f));
                // Folded harmonics show up as power between the true ones. At 44.1 kHz the third
                // harmonic of 9000 Hz would be 27000 Hz and fold to 17100 Hz, which is no multiple
                // of 9000. The limit of -40 dB is a power ratio of 1 to 10,000.
                EXPECT_LT(test::inharmonicPowerDb(power, hz, rate, n), -40.0) << rate << " " << shape << " " << hz;
            }
}

TEST(ArchitectureWave, PulseWidthFollowsTheAmount)
{
    Oscillator osc;
    for (float amount : {0.0f, 1.0f})
    {
        int high = 0;
        const int n = 10000;
        // The phases sit in the middle of 10000 equal steps, so a pulse edge at 0.5 or 0.08 falls
        // between two of them. The share of positive samples is then the pulse width, and the
        // tolerance of 0.002 equals 20 samples.
        for (int i = 0; i < n; ++i)
            high += osc.architectureWave((i + 0.5) / n, 1.0 / n, amount, SourceShape::pulse) > 0.0f;
        EXPECT_NEAR(high / static_cast<double>(n), amount == 0.0f ? 0.5 : 0.08, 0.002) << amount;
    }
}

TEST(Architectures, WorkedValues)
{
    const double rate = 48000.0, hz = 375.0;
    // Reed, SUB RANGE 0.5: the -2 octave square alone; 1: the -2 octave pulse.
    {
        Played reed(7, 0, rate, hz, 0.0f, 1.0f, 0.5f, 0.0f);
        const auto out = test::renderSource(reed.osc, 19200);
        EXPECT_GT(test::amplitudeAt(out, hz / 4, rate), 0.3);
        // This is the place of a -1 octave sub, and also the second harmonic of the -2 octave
        // tone. A square has no even harmonics, so near silence here rules out both the other
        // octave and a narrower pulse.
        EXPECT_LT(test::amplitudeAt(out, hz / 2, rate), 0.01);
    }
    // Crosswind, SECOND TUNE 0.5, balance on the second oscillator: the same pitch.
    {
        Played cross(9, 0, rate, hz, 1.0f, 0.5f, 0.0f, 0.0f);
        test::renderSource(cross.osc, 4800);
        // One second of signal is measured after 0.1 s has been discarded. The tolerance of 0.5 Hz
        // at 375 Hz is a little over 2 cents.
        EXPECT_NEAR(test::zeroCrossingFrequency(test::renderSource(cross.osc, 48000), rate), hz, 0.5);
    }
    // Foundry with both tunes at 0.5 stacks three oscillators at the same pitch.
    {
        Played foundry(10, 0, rate, hz, 0.0f, 0.5f, 0.5f, 0.5f);
        test::renderSource(foundry.osc, 4800);
        const auto out = test::renderSource(foundry.osc, 19200);
        // The block is cut to 16384 samples, a power of two, and the same length goes to the check
        // below. An oscillator at another pitch would put its power between the multiples of 375
        // Hz.
        const auto power = test::windowedPowerSpectrum(std::vector<float>(out.begin(), out.begin() + 16384));
        EXPECT_LT(test::inharmonicPowerDb(power, hz, rate, 16384), -40.0);
    }
    // Ember: expression 1 and ACCENT 1 start with the full accent, which decays in 25 ms at ACCENT DECAY 0.
    {
        Played ember(8, 0, rate, hz, 0.35f, 0.0f, 1.0f, 0.0f);
        EXPECT_FLOAT_EQ(ember.osc.emberAccentLevel(), 1.0f);
        // 25 ms are 1200 samples at 48 kHz. The decay time is a time constant, so the level is
        // then down to 1/e, about 0.37, and not to zero.
        test::renderSource(ember.osc, static_cast<int>(0.025 * rate) + 1);
        EXPECT_NEAR(ember.osc.emberAccentLevel(), std::exp(-1.0), 0.01);
        Played soft(8, 0, rate, hz, 0.35f, 0.0f, 1.0f, 0.0f, 0.0f);
        EXPECT_FLOAT_EQ(soft.osc.emberAccentLevel(), 0.0f);
    }
    // Prism with TABLE BLEND 1 plays the bank: the factory sine frame gives a near-pure fundamental.
    {
        Played prism(11, 0, rate, hz, 0.35f, 0.0f, 0.0f, 1.0f);
        test::renderSource(prism.osc, 4800);
        const auto out = test::renderSource(prism.osc, 19200, 0.0f);
        EXPECT_GT(test::amplitudeAt(out, hz, rate), 0.2); // three voices at their own start phases
        EXPECT_LT(test::amplitudeAt(out, 3 * hz, rate), 0.01);
    }
}

TEST(Architectures, EveryEngineSweepStaysFiniteAndBounded)
{
    for (int engine = 7; engine <= 12; ++engine)
        for (int shape = 0; shape < 4; ++shape)
            for (float c : {0.0f, 1.0f})
                for (double hz : {8.0, 440.0, 12000.0, 30000.0})
                {
                    // The second detail runs against the others, so both passes mix high and low
                    // settings. The pitches go from 8 Hz, where 1500 samples cover a quarter of a
                    // cycle, to 30000 Hz, which is above half the sample rate.
                    Played played(engine, shape, 48000.0, hz, c, c, 1.0f - c, 1.0f);
                    for (float y : test::renderSource(played.osc, 1500, c))
                    {
                        ASSERT_TRUE(std::isfinite(y)) << engine;
                        // The bound of 8 is far above a normal level; it is there to catch a
                        // signal that runs away. ASSERT stops at the first bad sample, which
                        // avoids a message for each one that follows.
                        ASSERT_LT(std::abs(y), 8.0f) << engine;
                    }
                }
}
