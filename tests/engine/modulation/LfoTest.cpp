// LFO: timing, waveforms, retrigger, delay/fade, S&H determinism, cheap path.
#include "engine/modulation/Lfo.h"
#include "engine/modulation/LfoSyncLengths.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using tembra::LFO;
using tembra::LfoPolarity;
using tembra::LfoRetriggerMode;
using tembra::LfoWaveform;

namespace
{
// Input for the checks that setters replace or ignore NaN instead of storing it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Free running, so the LFO moves without any note. Tests that change the start phase, delay or
// shape afterwards call reset() again to begin from the new settings.
LFO makeLfo(double rate, LfoWaveform w, float hz)
{
    LFO lfo;
    lfo.prepare(rate);
    lfo.setRetriggerMode(LfoRetriggerMode::freeRunning);
    lfo.setWaveform(w);
    lfo.setRateHz(hz);
    lfo.reset();
    return lfo;
}

// Samples between the first two wraps of a rising saw.
int measurePeriod(LFO& lfo, int limit)
{
    // A wrap is recognised by the phase becoming smaller than before, which requires a running
    // clock that advances by less than a cycle per sample.
    double previous = lfo.getPhase();
    int firstWrap = -1;
    for (int i = 0; i < limit; ++i)
    {
        lfo.processSample();
        const double now = lfo.getPhase();
        if (now < previous)
        {
            // The first wrap just sets the starting point, so a start phase other than zero does
            // not shorten the result.
            if (firstWrap >= 0)
                return i - firstWrap;
            firstWrap = i;
        }
        previous = now;
    }
    // Fewer than two wraps within the limit. From phase 0 the limit must cover two whole periods,
    // for example 48000 samples for a period of 24000.
    return -1;
}
} // namespace

TEST(Lfo, TempoSyncedQuarterNoteAt120BpmIs24000Samples)
{
    LFO lfo = makeLfo(48000.0, LfoWaveform::sawUp, 1.0f);
    lfo.setTempoBpm(120.0);
    lfo.setSyncQuarterNotes(1.0f);
    lfo.setTempoSync(true);
    // 120 bpm is two quarter notes per second, so one cycle per quarter note runs at 2 Hz.
    EXPECT_DOUBLE_EQ(lfo.getPhaseIncrement(), 2.0 / 48000.0);
    EXPECT_EQ(measurePeriod(lfo, 100000), 24000);

    lfo.setVectorSyncQuarterNotes(4.0f); // overrides: 0.5 Hz
    EXPECT_DOUBLE_EQ(lfo.getPhaseIncrement(), 0.5 / 48000.0);
    // Zero removes the override; otherwise the next setSyncQuarterNotes() would have no visible
    // effect.
    lfo.setVectorSyncQuarterNotes(0.0f);
    lfo.setSyncQuarterNotes(0.001f); // raised to 1/24 quarter note
    // The shortest length gives 2 / 0.0416667, about 48 Hz, which is above the 40 Hz where
    // setRateHz() stops: the synced rate does not share that limit.
    EXPECT_NEAR(lfo.getPhaseIncrement(), 2.0 / 0.0416667 / 48000.0, 1e-9);
}

TEST(Lfo, SyncLengthsFromTheNoteTable)
{
    // Every entry of the 27-entry table through the rate contour at 120 bpm.
    for (int i = 0; i < 27; ++i)
    {
        LFO lfo = makeLfo(48000.0, LfoWaveform::sawUp, 1.0f);
        lfo.setTempoBpm(120.0);
        lfo.setTempoSync(true);
        // Position i / 26 selects entry i, so 0 is the first and 1 the last of the 27 entries.
        lfo.setRateContour(static_cast<float>(i) / 26.0f, true, 0);
        const double quarterNotes = tembra::syncNoteTableQuarterNotes(i);
        // A quarter note lasts 0.5 s at 120 bpm, hence the factor 0.5 * 48000.
        const double periodSamples = quarterNotes * 0.5 * 48000.0;
        EXPECT_NEAR(1.0 / lfo.getPhaseIncrement(), periodSamples, 1e-6 * periodSamples) << "entry " << i;
        // measurePeriod() needs two wraps within 100000 samples, and two periods below 40000 fit.
        // Longer entries are checked through the increment alone. The tolerance of one sample is
        // there because wraps fall on whole samples.
        if (periodSamples < 40000.0)
        {
            EXPECT_NEAR(measurePeriod(lfo, 100000), periodSamples, 1.0) << "entry " << i;
        }
    }
    // Grids: 32 / 2^k times 1, 2/3, 1.5; without the rate law nothing happens.
    const double gridFactor[] = {1.0, 1.0, 2.0 / 3.0, 1.5};
    // Starts at 1 because grid 0 is the note table tested above; entry 0 of gridFactor just lines
    // up the index.
    for (int grid = 1; grid <= 3; ++grid)
    {
        LFO lfo = makeLfo(48000.0, LfoWaveform::sawUp, 1.0f);
        lfo.setTempoBpm(120.0);
        lfo.setTempoSync(true);
        lfo.setRateContour(0.5f, true, grid);
        // Position 0.5 gives 32 / 2^4 = 2 quarter notes, or 1 Hz. The factor 2/3 shortens the
        // cycle to give 1.5 Hz, and 1.5 stretches it to give about 0.67 Hz.
        EXPECT_NEAR(lfo.getPhaseIncrement(), 2.0 / (2.0 * gridFactor[grid]) / 48000.0, 1e-12);
    }
    LFO lfo = makeLfo(48000.0, LfoWaveform::sawUp, 1.0f);
    lfo.setTempoSync(true);
    const double before = lfo.getPhaseIncrement();
    lfo.setRateContour(0.9f, false, 0);
    EXPECT_EQ(lfo.getPhaseIncrement(), before);
}

TEST(Lfo, FreeRateContoursAndModulation)
{
    LFO lfo = makeLfo(48000.0, LfoWaveform::sine, 1.0f);
    lfo.setRateContour(0.5f, true, 0);
    // The exponential contour from 0.01 to 200 Hz. Halfway, expm1(4) / expm1(8) is about 0.018, so
    // the rate is near 3.6 Hz rather than 100.
    EXPECT_NEAR(lfo.getRateHz(), 0.01 + 199.99 * std::expm1(4.0) / std::expm1(8.0), 1e-4);
    lfo.setRateContour(1.0f, true, 0);
    EXPECT_NEAR(lfo.getRateHz(), 200.0f, 1e-3f);
    lfo.setRateContour(0.5f, false, 0);
    EXPECT_FLOAT_EQ(lfo.getRateHz(), 6.25f);
    lfo.setRateContour(kNaN, false, 0);
    EXPECT_EQ(lfo.getRateHz(), 0.0f);
    EXPECT_EQ(lfo.getPhaseIncrement(), 0.0); // a rate of 0 freezes the phase

    LFO fast = makeLfo(48000.0, LfoWaveform::sine, 20.0f);
    fast.setRateModulationOctaves(4.0f);
    // Four octaves are requested but the result is 20 * 2^3 = 160 Hz: the modulation stops at
    // three octaves.
    EXPECT_DOUBLE_EQ(fast.getPhaseIncrement(), 160.0 / 48000.0);
    fast.setRateModulationOctaves(-1.0f);
    EXPECT_DOUBLE_EQ(fast.getPhaseIncrement(), 10.0 / 48000.0);
    fast.setRateModulationOctaves(kNaN);
    // NaN counts as no modulation, so the increment returns to the plain 20 Hz.
    EXPECT_DOUBLE_EQ(fast.getPhaseIncrement(), 20.0 / 48000.0);
    fast.setRateHz(1000.0f);
    EXPECT_EQ(fast.getRateHz(), 40.0f);
    fast.setRateHz(kNaN);
    EXPECT_EQ(fast.getRateHz(), 40.0f);
    fast.setReferenceRateHz(500.0f, false);
    // The reference rate has its own limits: 100 Hz without the flag and 200 Hz with it, against
    // 40 Hz for setRateHz().
    EXPECT_EQ(fast.getRateHz(), 100.0f);
    fast.setReferenceRateHz(500.0f, true);
    EXPECT_EQ(fast.getRateHz(), 200.0f);
}

TEST(Lfo, BasicWaveformsAtWorkedPoints)
{
    // Sine at 1 Hz, 48 kHz, start phase 0.25: first output sin(pi/2) = 1.
    LFO sine = makeLfo(48000.0, LfoWaveform::sine, 1.0f);
    // Sets the start phase, which reset() then moves the clock to. processSample() returns the
    // value before it advances, so the first output is exactly the one at 0.25.
    sine.setPhase(0.25f);
    sine.reset();
    EXPECT_FLOAT_EQ(sine.processSample(), 1.0f);

    struct Case { LfoWaveform w; double phase; float expected; };
    // The square changes sign at exactly 0.5, which already belongs to the second half. A rising
    // saw is 2p - 1, so phase 0.75 gives 0.5.
    const Case cases[] = {
        {LfoWaveform::triangle, 0.0, -1.0f}, {LfoWaveform::triangle, 0.5, 1.0f}, {LfoWaveform::triangle, 0.25, 0.0f},
        {LfoWaveform::sawUp, 0.0, -1.0f}, {LfoWaveform::sawUp, 0.75, 0.5f},
        {LfoWaveform::square, 0.49, 1.0f}, {LfoWaveform::square, 0.5, -1.0f},
        {LfoWaveform::sawDown, 0.0, 1.0f}, {LfoWaveform::sawDown, 0.75, -0.5f},
    };
    for (const auto& c : cases)
    {
        LFO lfo = makeLfo(48000.0, c.w, 1.0f);
        // This overload takes phase, held value and random state as arguments and leaves the clock
        // out of the check.
        EXPECT_NEAR(lfo.rawWaveformValue(c.phase, 0.0f, 1u), c.expected, 1e-6f);
    }
}

TEST(Lfo, SkewMovesTheSplitPoint)
{
    LFO lfo = makeLfo(1000.0, LfoWaveform::square, 1.0f);
    lfo.setSkew(1.0f);
    lfo.reset();
    int positive = 0;
    for (int i = 0; i < 1000; ++i)
        positive += lfo.processSample() > 0.0f ? 1 : 0;
    // One cycle is 1000 samples, so the count reads the split point directly: 0.95 at full
    // positive skew and 0.05 at full negative, never the ends of the cycle.
    EXPECT_EQ(positive, 950);
    lfo.setSkew(-1.0f);
    lfo.reset();
    positive = 0;
    for (int i = 0; i < 1000; ++i)
        positive += lfo.processSample() > 0.0f ? 1 : 0;
    EXPECT_EQ(positive, 50);
}

TEST(Lfo, RandomDeterminismAndPhaseModulationSlidesAlongTheSequence)
{
    // Fixed values pin the generator and its scaling. Changing either would change the random
    // sequence that a given seed produces.
    EXPECT_EQ(LFO::xorshift32(LFO::defaultSeed), 0x28f2889au);
    EXPECT_NEAR(LFO::randomValue(0x28f2889au), 0.8947939f, 1e-6f);
    // The inverse must undo a step exactly, since negative phase modulation uses it to find the
    // previous value.
    for (std::uint32_t x : {1u, 0x12345678u, 0xdeadbeefu, 0xffffffffu})
        EXPECT_EQ(LFO::inverseXorshift32(LFO::xorshift32(x)), x);

    // Random steps redraw once per cycle; two objects agree; reset repeats them.
    auto run = [](LFO& lfo) {
        std::vector<float> out;
        // At 10 Hz and 1000 samples per second a cycle is 100 samples, so the run covers ten
        // cycles.
        for (int i = 0; i < 10 * 100; ++i)
            out.push_back(lfo.processSample());
        return out;
    };
    LFO a = makeLfo(1000.0, LfoWaveform::random, 10.0f);
    LFO b = makeLfo(1000.0, LfoWaveform::random, 10.0f);
    const auto first = run(a);
    EXPECT_EQ(first, run(b));
    a.reset();
    EXPECT_EQ(first, run(a));
    int changes = 0;
    for (size_t i = 1; i < first.size(); ++i)
        changes += first[i] != first[i - 1] ? 1 : 0;
    // Ten cycles have nine boundaries between them; the redraw after the last one has not been
    // output yet.
    EXPECT_EQ(changes, 9); // ten cycles, redrawn at each wrap

    // Phase modulation +0.5 at phase 0.6 reads the next value, -0.7 at 0.6 the previous one.
    LFO lfo = makeLfo(1000.0, LfoWaveform::random, 1.0f);
    const std::uint32_t state = lfo.getRandomState();
    const float held = lfo.getHeldRandom();
    EXPECT_EQ(lfo.rawWaveformValue(0.6, held, state), held);
    // 0.6 + 0.5 = 1.1 lies in the next cycle, so the value comes from the state one step ahead.
    // Likewise 0.6 - 0.7 = -0.1 lies in the previous cycle and needs the inverse step.
    lfo.setPhaseModulationCycles(0.5f);
    EXPECT_EQ(lfo.rawWaveformValue(0.6, held, state), LFO::randomValue(LFO::xorshift32(state)));
    lfo.setPhaseModulationCycles(-0.7f);
    EXPECT_EQ(lfo.rawWaveformValue(0.6, held, state), LFO::randomValue(LFO::inverseXorshift32(state)));
}

TEST(Lfo, ZadedMorph)
{
    LFO lfo = makeLfo(1000.0, LfoWaveform::sine, 1.0f);
    struct Case { float shape; double phase; float expected; };
    // Whole shape numbers are sine, triangle and square; values between them blend. Shape 1.5 at
    // phase 0.125 is halfway between the triangle's 0.5 and the square's 1, so 0.75.
    const Case cases[] = {
        {0.0f, 0.0, 0.0f}, {0.0f, 0.25, 1.0f}, {0.0f, 0.5, 0.0f}, {0.0f, 0.75, -1.0f},
        {1.0f, 0.0, 0.0f}, {1.0f, 0.25, 1.0f}, {1.0f, 0.125, 0.5f},
        {2.0f, 0.1, 1.0f}, {2.0f, 0.6, -1.0f},
        {1.5f, 0.125, 0.75f},
    };
    for (const auto& c : cases)
    {
        lfo.setZadedShape(c.shape, 7u);
        EXPECT_NEAR(lfo.rawWaveformValue(c.phase, 0.3f, 1u), c.expected, 1e-5f) << c.shape << " @ " << c.phase;
    }
    lfo.setZadedShape(3.0f, 7u);
    // At shape 3 the waveform is the held value itself, here the 0.3 passed in, whatever the
    // phase.
    EXPECT_FLOAT_EQ(lfo.rawWaveformValue(0.1, 0.3f, 1u), 0.3f);
    // Skew +1 makes a rising ramp that still crosses zero upwards at p = 0.
    lfo.setZadedShape(1.0f, 7u);
    lfo.setSkew(1.0f);
    EXPECT_NEAR(lfo.rawWaveformValue(0.0, 0.0f, 1u), 0.0f, 1e-6f);
    EXPECT_GT(lfo.rawWaveformValue(0.2, 0.0f, 1u), lfo.rawWaveformValue(0.1, 0.0f, 1u));
    // At s > 2 the held value is redrawn twice per cycle.
    LFO sh = makeLfo(1000.0, LfoWaveform::sine, 10.0f);
    sh.setZadedShape(3.0f, 99u);
    sh.reset();
    // The first value is taken outside the loop, so the loop counts real changes and not the
    // start.
    float previous = sh.processSample();
    int changes = 0;
    for (int i = 0; i < 1000; ++i)
    {
        const float v = sh.processSample();
        changes += v != previous ? 1 : 0;
        previous = v;
    }
    // The 1000 samples cover ten cycles of 100 with two redraws in each.
    EXPECT_EQ(changes, 20);
    // Seeds: the same seed gives the same steps; NaN shape is off.
    LFO other = makeLfo(1000.0, LfoWaveform::sine, 10.0f);
    other.setZadedShape(3.0f, 99u);
    other.reset();
    sh.reset();
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(sh.processSample(), other.processSample());
    other.setZadedShape(kNaN, 5u);
    // -1 is the value for the morph being off, so a NaN shape leaves the ordinary waveform in
    // charge.
    EXPECT_EQ(other.getZadedShape(), -1.0f);
}

TEST(Lfo, SpectrumMorphAndCustomShape)
{
    LFO lfo = makeLfo(1000.0, LfoWaveform::sine, 1.0f);
    lfo.setSpectrumShape(true, 0.0f);
    EXPECT_NEAR(lfo.rawWaveformValue(0.25, 0.0f, 1u), 1.0f, 1e-6f);
    // Phase 0.125 separates the two ends of the morph: a sine gives about 0.707 there, a triangle
    // 0.5. At 0.25 both give 1.
    EXPECT_NEAR(lfo.rawWaveformValue(0.125, 0.0f, 1u), std::sqrt(0.5f), 1e-6f);
    lfo.setSpectrumShape(true, 1.0f);
    EXPECT_NEAR(lfo.rawWaveformValue(0.125, 0.0f, 1u), 0.5f, 1e-6f);
    lfo.setSpectrumShape(true, kNaN);
    // NaN acts as morph position 0, the sine.
    EXPECT_NEAR(lfo.rawWaveformValue(0.125, 0.0f, 1u), std::sqrt(0.5f), 1e-6f);
    // The morph is switched off before the curve is set, so the following values come from the
    // curve.
    lfo.setSpectrumShape(false, 0.0f);

    tembra::BreakpointCurve curve {};
    curve.pointCount = 3;
    curve.pointX = {0.0f, 0.5f, 1.0f};
    curve.pointY = {0.0f, 1.0f, 0.0f};
    lfo.setShape(curve);
    // Curve heights from 0 to 1 are mapped to -1 to 1 as 2y - 1. At phase 0.25 the curve is at
    // 0.5, which becomes 0.
    EXPECT_NEAR(lfo.rawWaveformValue(0.25, 0.0f, 1u), 0.0f, 1e-6f);
    EXPECT_NEAR(lfo.rawWaveformValue(0.5, 0.0f, 1u), 1.0f, 1e-6f);
    EXPECT_NEAR(lfo.rawWaveformValue(0.0, 0.0f, 1u), -1.0f, 1e-6f);
}

TEST(Lfo, DelayThenFade)
{
    // Square at 0.01 Hz from phase 0 stays at +1 for 50 s: the output is the envelope.
    LFO lfo = makeLfo(48000.0, LfoWaveform::square, 0.01f);
    // 0.5 s is 24000 samples, the length of the silent loop below; the fade has the same length.
    lfo.setDelaySeconds(0.5f);
    lfo.setFadeInSeconds(0.5f);
    lfo.reset();
    for (int i = 0; i < 24000; ++i)
        ASSERT_EQ(lfo.processSample(), 0.0f) << i;
    EXPECT_EQ(lfo.getPhase(), 0.0); // the clock waits for the delay
    // The fade starts from k = 0, so its first sample is still 0 and sample 12000 is 0.5. Full
    // level comes after 24000 samples, not on the last one of the loop.
    for (int k = 0; k < 24000; ++k)
        ASSERT_NEAR(lfo.processSample(), static_cast<float>(k) / 24000.0f, 1e-6f) << k;
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ(lfo.processSample(), 1.0f);
    lfo.setDelaySeconds(100.0f);
    // Longer delays are cut to 10 seconds.
    EXPECT_EQ(lfo.getDelaySeconds(), 10.0f);
}

TEST(Lfo, UnobservedAdvanceEqualsProcessingThroughout)
{
    // name appears in the failure message, and setup is applied to both LFOs before their reset.
    struct Case
    {
        const char* name;
        std::function<void(LFO&)> setup;
    };
    tembra::BreakpointCurve curve {};
    curve.pointCount = 2;
    curve.pointX = {0.0f, 1.0f};
    curve.pointY = {0.0f, 1.0f};
    curve.pointShape[0] = 3.0f;
    const Case cases[] = {
        {"sine", [](LFO& l) { l.setWaveform(LfoWaveform::sine); }},
        {"random+pm", [](LFO& l) { l.setWaveform(LfoWaveform::random); l.setPhaseModulationCycles(0.3f); }},
        {"delay+fade+unipolar", [](LFO& l) { l.setWaveform(LfoWaveform::triangle); l.setDelaySeconds(0.01f); l.setFadeInSeconds(0.02f); l.setPolarity(LfoPolarity::unipolar); }},
        {"skew", [](LFO& l) { l.setWaveform(LfoWaveform::sawDown); l.setSkew(-0.4f); }},
        {"curve", [curve](LFO& l) { l.setShape(curve); }},
        {"oneshot", [](LFO& l) { l.setWaveform(LfoWaveform::sawUp); l.setOneShot(true); }},
        {"zaded", [](LFO& l) { l.setZadedShape(2.5f, 3u); }},
        {"slew", [](LFO& l) { l.setWaveform(LfoWaveform::square); l.setSlewSeconds(0.005f); }},
        {"lorenz", [](LFO& l) { l.setLorenz(true); }},
        {"shift", [](LFO& l) { l.setShiftRegister(8, 0.3f, 77u); }},
    };
    for (const auto& c : cases)
    {
        // A cycle at 13 Hz is about 3692 samples, so 5000 crosses a wrap. In the delay case 480
        // stops exactly at the end of the 10 ms delay, and 5000 is past the 1440 samples of delay
        // and fade together.
        for (int unobserved : {1, 7, 480, 5000})
        {
            LFO a = makeLfo(48000.0, LfoWaveform::sine, 13.0f);
            LFO b = makeLfo(48000.0, LfoWaveform::sine, 13.0f);
            c.setup(a);
            c.setup(b);
            a.reset();
            b.reset();
            for (int i = 0; i < unobserved; ++i)
            {
                a.processSample();
                b.advanceUnobservedSample();
            }
            // A setter that settles, then a slew that reads the last output.
            a.setSkew(0.2f);
            b.setSkew(0.2f);
            a.setSlewSeconds(0.002f);
            b.setSlewSeconds(0.002f);
            for (int i = 0; i < 300; ++i)
                ASSERT_EQ(a.processSample(), b.processSample()) << c.name << " after " << unobserved << " sample " << i;
        }
    }
}

TEST(Lfo, EveryWaveformStaysInRange)
{
    // Polarity 1 is taken as unipolar, with a floor of 0 instead of -1, so the check depends on
    // the numeric values of the enum.
    for (int polarity = 0; polarity <= 1; ++polarity)
    {
        const float lo = polarity == 1 ? 0.0f : -1.0f;
        for (int w = 0; w <= 5; ++w)
        {
            // -1 turns the Zaded morph off, so that pass is the one that tests waveform w itself;
            // the others replace it with the morph.
            for (float shape : {-1.0f, 0.0f, 0.7f, 1.0f, 1.5f, 2.0f, 2.6f, 3.0f})
            {
                for (float skew : {-1.0f, -0.3f, 0.0f, 0.8f, 1.0f})
                {
                    LFO lfo = makeLfo(8000.0, static_cast<LfoWaveform>(w), 37.0f);
                    lfo.setPolarity(static_cast<LfoPolarity>(polarity));
                    lfo.setZadedShape(shape, 11u);
                    lfo.setSkew(skew);
                    lfo.setPhaseModulationCycles(skew * 0.5f);
                    // Slew is on for odd waveform numbers and off for even ones, which covers both
                    // cases without another loop.
                    lfo.setSlewSeconds(0.001f * (w % 2));
                    lfo.reset();
                    // Changes the modulation after reset(): with skew 1 it goes from +0.5 to -0.7,
                    // so the read position switches from the cycle ahead to the one behind.
                    lfo.setPhaseModulationCycles(-skew * 0.7f);
                    for (int i = 0; i < 2000; ++i)
                    {
                        const float v = lfo.processSample();
                        ASSERT_GE(v, lo) << w << " " << shape << " " << skew;
                        ASSERT_LE(v, 1.0f) << w << " " << shape << " " << skew;
                    }
                }
            }
        }
        // Spectrum morph, Lorenz and shift register
        for (int variant = 0; variant < 3; ++variant)
        {
            LFO lfo = makeLfo(8000.0, LfoWaveform::sine, 15.0f);
            lfo.setPolarity(static_cast<LfoPolarity>(polarity));
            if (variant == 0)
                lfo.setSpectrumShape(true, 0.4f);
            if (variant == 1)
                lfo.setLorenz(true);
            if (variant == 2)
                lfo.setShiftRegister(32, 0.5f, 123u);
            lfo.reset();
            // Five seconds at 8000 samples per second, to give the Lorenz path and the register
            // many steps in which to leave the range.
            for (int i = 0; i < 40000; ++i)
            {
                const float v = lfo.processSample();
                ASSERT_GE(v, lo) << variant;
                ASSERT_LE(v, 1.0f) << variant;
                // Checked in all three variants, so the Lorenz reading must stay within 0 to 1
                // even when the Lorenz mode is off.
                ASSERT_GE(lfo.getLorenzZ(), 0.0f);
                ASSERT_LE(lfo.getLorenzZ(), 1.0f);
            }
        }
    }
}

TEST(Lfo, OneShotPlaysOneCycleAndHolds)
{
    LFO lfo = makeLfo(1000.0, LfoWaveform::sawUp, 10.0f);
    lfo.setOneShot(true);
    lfo.reset();
    float last = 0.0f;
    // 100 samples are exactly one cycle at 10 Hz and 1000 samples per second.
    for (int i = 0; i < 100; ++i)
        last = lfo.processSample();
    EXPECT_TRUE(lfo.isOneShotDone());
    // The clock parks on the largest double below 1. Wrapping to 0 would make the held saw jump
    // down to -1.
    EXPECT_EQ(lfo.getPhase(), std::nextafter(1.0, 0.0));
    const float held = lfo.processSample();
    EXPECT_NEAR(held, 1.0f, 1e-6f);
    // The last sample of the cycle was read near phase 0.99, about 0.98, while the hold reads the
    // parked phase, close to 1.
    EXPECT_GT(held, last);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(lfo.processSample(), held);
    // trigger() clears the finished state and restarts from the start phase, where the saw is -1.
    lfo.trigger();
    EXPECT_FALSE(lfo.isOneShotDone());
    EXPECT_NEAR(lfo.processSample(), -1.0f, 1e-6f);
}

TEST(Lfo, RetriggerModes)
{
    // Expected restarts for noteOn(true), noteOn(false) and transportStart(), in the order in
    // which they are called below.
    struct Case { LfoRetriggerMode mode; bool noteRestarts; bool plainNoteRestarts; bool transportRestarts; };
    const Case cases[] = {
        {LfoRetriggerMode::freeRunning, false, false, false},
        {LfoRetriggerMode::note, true, false, false},
        {LfoRetriggerMode::transport, false, false, true},
    };
    for (const auto& c : cases)
    {
        LFO lfo = makeLfo(1000.0, LfoWaveform::sawUp, 3.0f);
        lfo.setRetriggerMode(c.mode);
        lfo.setPhase(0.1f);
        lfo.reset();
        // 77 samples at 3 Hz move the phase by 0.231. Even three runs without a restart reach just
        // 0.793, so the phase cannot come back to 0.1 by wrapping.
        auto advance = [&] { for (int i = 0; i < 77; ++i) lfo.processSample(); };
        advance();
        lfo.noteOn(true);
        // Exact equality works because a restart copies the start phase, and the phase has not
        // advanced since.
        EXPECT_EQ(lfo.getPhase() == 0.1f, c.noteRestarts);
        advance();
        lfo.noteOn(false);
        EXPECT_EQ(lfo.getPhase() == 0.1f, c.plainNoteRestarts);
        advance();
        lfo.transportStart();
        EXPECT_EQ(lfo.getPhase() == 0.1f, c.transportRestarts);
    }

    // First note: silent until the first note of any kind; later notes do not restart.
    LFO first = makeLfo(1000.0, LfoWaveform::sawUp, 3.0f);
    first.setRetriggerMode(LfoRetriggerMode::firstNote);
    first.reset();
    EXPECT_TRUE(first.isAwaitingFirstNote());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(first.processSample(), 0.0f);
    EXPECT_EQ(first.getPhase(), 0.0);
    // noteOn(false) ends the wait here, although it does not restart an LFO in note mode.
    first.noteOn(false);
    EXPECT_FALSE(first.isAwaitingFirstNote());
    EXPECT_NEAR(first.processSample(), -1.0f, 1e-6f);
    for (int i = 0; i < 50; ++i)
        first.processSample();
    const double phase = first.getPhase();
    first.noteOn(true);
    EXPECT_EQ(first.getPhase(), phase);
    // Arming again returns to the silent wait and sets the phase back to the start.
    first.armFirstNote();
    EXPECT_TRUE(first.isAwaitingFirstNote());
    EXPECT_EQ(first.getPhase(), 0.0);
}

TEST(Lfo, ShiftRegisterPatterns)
{
    auto collect = [](float flip, int cycles) {
        // The increment is 16 / 128 = 0.125, which a double holds exactly, so the wraps do not
        // drift and each pass of the loop below reads one register value.
        LFO lfo = makeLfo(128.0, LfoWaveform::sine, 16.0f); // exactly 8 samples per cycle
        lfo.setShiftRegister(8, flip, 0x5a5au);
        lfo.reset();
        std::vector<float> perCycle;
        for (int c = 0; c < cycles; ++c)
        {
            perCycle.push_back(lfo.processSample());
            for (int i = 1; i < 8; ++i)
                lfo.processSample();
        }
        return perCycle;
    };
    // Without flips the 8 bits just circulate, so the pattern repeats every 8 cycles.
    const auto steady = collect(0.0f, 32);
    for (size_t i = 8; i < steady.size(); ++i)
        EXPECT_EQ(steady[i], steady[i - 8]);
    // With a flip at each step, 8 steps turn the register into its complement and 16 bring it
    // back. The complement always differs, which is why the check at distance 8 must find a
    // change.
    const auto inverting = collect(1.0f, 48);
    for (size_t i = 16; i < inverting.size(); ++i)
        EXPECT_EQ(inverting[i], inverting[i - 16]);
    bool differsAt8 = false;
    for (size_t i = 8; i < inverting.size(); ++i)
        differsAt8 = differsAt8 || inverting[i] != inverting[i - 8];
    EXPECT_TRUE(differsAt8);
    // Output is 2 r / (2^bits - 1) - 1: the values are multiples of 2/255.
    for (float v : steady)
        EXPECT_NEAR(std::fmod((v + 1.0f) * 127.5f, 1.0f) < 0.5f ? std::fmod((v + 1.0f) * 127.5f, 1.0f) : 1.0f - std::fmod((v + 1.0f) * 127.5f, 1.0f), 0.0f, 1e-3f);

    LFO lfo = makeLfo(100.0, LfoWaveform::sine, 10.0f);
    lfo.setShiftRegister(40, kNaN, 0u);
    // A length of 40 is cut to 32 bits, a NaN flip becomes 0.5, and a seed of 0 leaves 4 in the
    // register.
    EXPECT_EQ(lfo.getShiftBits(), 32);
    EXPECT_EQ(lfo.getShiftFlip(), 0.5f);
    EXPECT_EQ(lfo.getShiftRegister(), 4u);
    // 4 is binary 100, and a length of two bits keeps the lowest two, which are zero. The register
    // is masked, not drawn again.
    lfo.setShiftRegister(2, 0.0f, 0u);
    EXPECT_EQ(lfo.getShiftRegister(), 0u); // masked to the new length
}

TEST(Lfo, LorenzCoefficientsFollowTheRate)
{
    LFO lfo = makeLfo(48000.0, LfoWaveform::sine, 0.01f);
    lfo.setReferenceRateHz(0.0f, false);
    lfo.setLorenz(true);
    // At rate 0 the coefficients show their base values, without the part that depends on the
    // rate.
    EXPECT_DOUBLE_EQ(lfo.getAttractor().rho, 28.0);
    EXPECT_DOUBLE_EQ(lfo.getAttractor().timeScale, 2.0);
    EXPECT_DOUBLE_EQ(lfo.getLorenzOutputScale(), 0.05);
    EXPECT_DOUBLE_EQ(lfo.getAttractor().x, -9.4507713);
    lfo.setReferenceRateHz(30.0f, false); // clamped to 15 in the coefficients
    // Without the limit the rate of 30 would add twice as much: 0.0847813 * 15 is about 1.27.
    EXPECT_NEAR(lfo.getAttractor().rho, 28.0 + 0.0847813 * 15.0, 1e-12);
    lfo.setLorenzAltStart(true);
    EXPECT_EQ(lfo.getAttractor().x, 0.0);
    EXPECT_EQ(lfo.getAttractor().z, 1.0);
    tembra::LorenzAttractor a;
    // A negative step is ignored, so x stays at its starting value.
    a.advance(-1.0);
    EXPECT_EQ(a.x, -9.4507713);
    a.advance(100.0); // capped at 4 time units: finite
    EXPECT_TRUE(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z));
}

TEST(Lfo, AmountJumpsBeforeFirstSampleThenRampsOver5ms)
{
    LFO lfo = makeLfo(48000.0, LfoWaveform::square, 0.01f);
    // No sample has been output yet, so the amount applies at once although the second argument
    // asks for no jump. The slow square stays at +1, which makes the output equal to the amount.
    lfo.setAmount(0.5f, false);
    EXPECT_EQ(lfo.effectiveAmount(), 0.5f);
    EXPECT_EQ(lfo.processSample(), 0.5f);
    lfo.setAmount(1.0f, false);
    // The ramp lasts 5 ms, or 240 samples. The first 239 lie strictly between the two amounts, and
    // the one after the loop reaches 1 exactly.
    for (int i = 1; i < 240; ++i)
    {
        const float v = lfo.processSample();
        ASSERT_GT(v, 0.5f);
        ASSERT_LT(v, 1.0f);
    }
    EXPECT_EQ(lfo.processSample(), 1.0f);
    lfo.setAmountModulation(-0.3f);
    // Amount modulation is added without a ramp: 1 - 0.3 = 0.7 on the next sample. NaN counts as
    // 0.
    EXPECT_FLOAT_EQ(lfo.processSample(), 0.7f);
    lfo.setAmountModulation(kNaN);
    EXPECT_EQ(lfo.processSample(), 1.0f);
    lfo.setSignedAmount(-0.5f, true);
    EXPECT_EQ(lfo.processSample(), -0.5f);
    // setAmount() raises negative values to 0, while setSignedAmount() above keeps them and
    // inverts the waveform.
    lfo.setAmount(-0.5f, true);
    EXPECT_EQ(lfo.processSample(), 0.0f);
}

TEST(Lfo, SampleRateAndTempoClamps)
{
    LFO lfo;
    lfo.prepare(0.0);
    // Sample rates are held between 1 and 768000; NaN falls back to 44100.
    EXPECT_EQ(lfo.getSampleRate(), 1.0);
    lfo.prepare(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(lfo.getSampleRate(), 44100.0);
    lfo.prepare(5.0e6);
    EXPECT_EQ(lfo.getSampleRate(), 768000.0);
    lfo.setTempoBpm(5.0);
    EXPECT_EQ(lfo.getTempoBpm(), 20.0);
    lfo.setTempoBpm(std::numeric_limits<double>::infinity());
    // An infinite tempo is ignored, not clamped to the upper end, so the earlier 20 bpm stays.
    EXPECT_EQ(lfo.getTempoBpm(), 20.0);
    lfo.setPhase(-0.25f);
    // Start phases wrap into one cycle, so -0.25 becomes 0.75. NaN keeps the last valid phase.
    EXPECT_DOUBLE_EQ(lfo.getStartPhase(), 0.75);
    lfo.setPhase(kNaN);
    EXPECT_DOUBLE_EQ(lfo.getStartPhase(), 0.75);
    lfo.setSlewSeconds(kNaN);
    EXPECT_EQ(lfo.getSlewSeconds(), 0.0f);
    lfo.setZadedSmoothingSeconds(10.0f);
    // The Zaded smoothing writes the same slew time that setSlewSeconds() does, here with an upper
    // end of 0.4 s.
    EXPECT_FLOAT_EQ(lfo.getSlewSeconds(), 0.4f);
    lfo.setZadedSmoothingSeconds(kNaN);
    EXPECT_EQ(lfo.getSlewSeconds(), 0.0f);
}

TEST(Lfo, ParameterRecordAppliesAndProcessingDoesNotAllocate)
{
    tembra::LfoParameters p {};
    p.waveform = LfoWaveform::triangle;
    p.rateHz = 3.0f;
    p.retriggerMode = LfoRetriggerMode::note;
    // Must be set explicitly: the zero left by the braces is a valid shape, the Zaded sine, and
    // would replace the triangle.
    p.zadedShape = -1.0f;
    // A negative smoothing leaves slewSeconds in force; the 0.004 checked below depends on it.
    p.zadedSmoothing = -1.0f;
    p.slewSeconds = 0.004f;
    p.amount = 0.8f;
    p.syncQuarterNotes = 1.0f;
    p.shiftFlip = 0.5f;
    LFO lfo;
    lfo.prepare(48000.0);
    lfo.setParameters(p, true);
    lfo.reset();
    EXPECT_DOUBLE_EQ(lfo.getPhaseIncrement(), 3.0 / 48000.0);
    EXPECT_FLOAT_EQ(lfo.getSlewSeconds(), 0.004f);
    EXPECT_FLOAT_EQ(lfo.effectiveAmount(), 0.8f);
    tembra::test::AllocationGuard guard;
    float sum = 0.0f;
    for (int i = 0; i < 20000; ++i)
    {
        // The modulation differs from sample to sample, so the increment is worked out again and
        // again while allocations are counted.
        lfo.setRateModulationOctaves(0.001f * static_cast<float>(i % 100));
        lfo.setPhaseModulationCycles(0.0f);
        lfo.setAmountModulation(0.0f);
        // Outputs one sample in three and skips the other two, so the deferred output is settled
        // repeatedly. The comma expression adds 0 to the sum for skipped samples.
        sum += i % 3 == 0 ? lfo.processSample() : (lfo.advanceUnobservedSample(), 0.0f);
    }
    lfo.setParameters(p, false);
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}

TEST(Lfo, FastSineMatchesTheLibrarySine)
{
    double worst = 0.0;
    for (int i = -2000; i <= 22000; ++i)
    {
        // Covers -0.1 to 1.1 cycles, so phases just outside a cycle are tested too. The small
        // extra term moves most points off the regular grid.
        const double p = i / 20000.0 + 1e-7 * (i % 7);
        worst = std::max(worst, std::fabs(static_cast<double>(LFO::sineCycles(p)) - std::sin(6.283185307179586 * p)));
    }
    EXPECT_LT(worst, 1.0e-7);
    // Compared exactly, without a tolerance: the peaks and the zero crossing at 0 must come out
    // without rounding error.
    EXPECT_EQ(LFO::sineCycles(0.25), 1.0f);
    EXPECT_EQ(LFO::sineCycles(0.75), -1.0f);
    EXPECT_EQ(LFO::sineCycles(0.0), 0.0f);
}
