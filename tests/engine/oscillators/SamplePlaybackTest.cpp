// SamplePlayback: one-shot and loop modes, the grain cloud's clock, the zoned
// instrument's region choice, and the resonator every mode passes through.
#include "engine/oscillators/WavetableBank.h"
#include "engine/oscillators/samples/SamplePlayback.h"
#include "engine/voice/SampleSequenceState.h"
#include "tests/engine/oscillators/SampleSourceRecord.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

using tembra::SamplePlayback;
using tembra::SamplePlaybackData;
using tembra::SampleRegion;
using tembra::WavetableBank;
using tembra::ZadedSampleResonator;

namespace
{
// Drives SamplePlayback and ZadedSampleResonator one output sample at a time and compares the mid
// they return, the side kept in lastSide(), and the cursor, grain and region state they expose.
// Small synthetic recordings are built as SamplePlaybackData and turned into a bank by
// WavetableBank::fromSample, so each expected value follows from a frame index or a constant
// level. The playback tests choose a path through sampleMode: 1 and 3 read the recording along a
// cursor, 2 starts grains from a clock, and 4 sounds regions. A player keeps its state between
// calls, so a test that needs a clean start makes a new player or calls restart().
constexpr double rate = 48000.0;

// A bank whose left channel is a ramp of step `slope` (right: its negative).
std::shared_ptr<const WavetableBank> rampBank(int frames, int mode, float slope = 0.001f)
{
    SamplePlaybackData d;
    d.sampleMode = mode;
    // The recording's rate equals the output rate, so a note at rootFrequency moves one frame per
    // output sample and frame numbers can be read straight off the call count.
    d.sampleRate = rate;
    d.left.resize(static_cast<std::size_t>(frames));
    d.right.resize(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
    {
        d.left[static_cast<std::size_t>(i)] = slope * static_cast<float>(i);
        // The opposite sign puts the whole ramp in the side: for left x and right -x, half the sum
        // is 0 and half the difference is x.
        d.right[static_cast<std::size_t>(i)] = -slope * static_cast<float>(i);
    }
    return WavetableBank::fromSample(std::move(d), "ramp");
}

// The frequency at which the sample plays `step` frames per output sample.
double frequencyFor(const SamplePlaybackData& d, double step)
{
    // The product is a step in frames only for a recording made at `rate`; noiseRecording uses
    // 44.1 kHz, so there the same factor sets the pitch ratio, not the frame count.
    return step * d.rootFrequency;
}

float play(SamplePlayback& p, const SamplePlaybackData& d, double step, float start = 0.0f, int note = 60)
{
    return p.process(d, frequencyFor(d, step), rate, start, 1.0f, std::nullopt, note, 0.0, false, false);
}
} // namespace

// --- one-shot and loop ------------------------------------------------------

TEST(SamplePlaybackModes, OneShotPlaysOnceThenStaysSilentUntilRestart)
{
    const auto bank = rampBank(100, 1);
    // The data belongs to the bank, so `bank` has to stay alive for as long as `d` is used.
    const SamplePlaybackData& d = *bank->sample();
    SamplePlayback p;
    for (int i = 0; i < 100; ++i)
    {
        // Mid of (x, -x) is 0; the side carries the ramp.
        EXPECT_EQ(play(p, d, 1.0), 0.0f);
        EXPECT_FLOAT_EQ(p.lastSide(), 0.001f * static_cast<float>(i)) << i;
    }
    for (int i = 0; i < 500; ++i)
    {
        play(p, d, 1.0);
        ASSERT_EQ(p.lastSide(), 0.0f) << "a finished one-shot sounded again at " << i;
    }
    p.restart();
    play(p, d, 1.0);
    // Two calls are needed because frame 0 of the ramp is 0 and looks like silence; the second
    // call reads frame 1, which is 0.001.
    play(p, d, 1.0);
    EXPECT_FLOAT_EQ(p.lastSide(), 0.001f);
}

TEST(SamplePlaybackModes, OneShotFromTheEndPlaysTheLastFrameOnly)
{
    const auto bank = rampBank(100, 1);
    const SamplePlaybackData& d = *bank->sample();
    SamplePlayback p;
    // Start 1.0 lands on the last frame, 99, not on the end at 100. With steps of 0.25 the calls
    // read 99, 99.25, 99.5 and 99.75.
    play(p, d, 0.25, 1.0f);
    EXPECT_FLOAT_EQ(p.lastSide(), 0.099f);
    for (int i = 0; i < 3; ++i)
        play(p, d, 0.25, 1.0f);
    // The fourth call reads at 99.75, past the last whole frame. The value is still the full
    // 0.099, so the last frame is held rather than blended with silence or with frame 0.
    EXPECT_FLOAT_EQ(p.lastSide(), 0.099f);
    // The fifth call would read at 100, the end, and so it is silent.
    play(p, d, 0.25, 1.0f);
    EXPECT_EQ(p.lastSide(), 0.0f);
}

TEST(SamplePlaybackModes, LoopReentersAtTheStartPositionWithItsOvershoot)
{
    const auto bank = rampBank(101, 3);
    const SamplePlaybackData& d = *bank->sample();
    SamplePlayback p;
    // Start 0.5 -> frame 50; steps of 1.5 pass 101 at 50 + 34 * 1.5 = 101, then 102.5...
    play(p, d, 1.5, 0.5f);
    // The cursor already stands on the next frame to read: the call sounded frame 50 and then
    // moved on by 1.5.
    EXPECT_DOUBLE_EQ(p.position(), 51.5);
    // Stops one step short of the end, at 99.5, because 99.5 + 1.5 is no longer below 101.
    while (p.position() + 1.5 < 101.0)
        play(p, d, 1.5, 0.5f);
    const double before = p.position();
    play(p, d, 1.5, 0.5f);
    // With before = 99.5 this is 0, so the cursor must come back to frame 50. The wrap happens
    // within the call that reaches the end, not at the next one.
    const double overshoot = before + 1.5 - 101.0;
    EXPECT_NEAR(p.position(), 50.0 + overshoot, 1e-9);
    // It keeps looping inside the second half.
    for (int i = 0; i < 1000; ++i)
    {
        play(p, d, 1.5, 0.5f);
        ASSERT_GE(p.position(), 50.0);
        // Holds after each call because the cursor is wrapped before process returns; a reader of
        // position() does not see a value at or past the end.
        ASSERT_LT(p.position(), 101.0);
    }
}

// The inline read of a one-shot or loop and the general path give the same
// bits and cursor, through pitch changes, wraps, the end, backward steps and
// pitches that are not numbers.
TEST(SamplePlaybackModes, InlineReadMatchesTheGeneralPathBitForBit)
{
    for (const int mode : {1, 3})
    {
        const auto bank = tembra::test::noiseRecording(mode, 257, 7u);
        const SamplePlaybackData& data = *bank->sample();
        // Both players get the same calls from here on and are never resynchronised, so a cursor
        // difference at one pitch would carry into the following ones.
        SamplePlayback fast, general;
        // The unusable pitches sit between ordinary ones, so the steps after them also show that
        // NaN or infinity left both cursors in the same state.
        const double steps[] = {1.0, 0.37, 2.9, 17.3, -0.5, 1.25, std::numeric_limits<double>::quiet_NaN(), 0.75,
                                std::numeric_limits<double>::infinity(), 3.1, -std::numeric_limits<double>::infinity(),
                                1.0};
        int call = 0;
        for (int round = 0; round < 2; ++round)
            for (const double step : steps)
            {
                const double f = step * data.rootFrequency;
                // The start moves from 0.25 to 0.9 between the rounds without a restart, so it
                // also changes under a player that is already running.
                const float start = round == 0 ? 0.25f : 0.9f;
                for (int k = 0; k < 300; ++k, ++call)
                {
                    const float a = fast.process(data, f, rate, start, 1.0f, std::nullopt, 60, 0.0, false, false);
                    const float b =
                        general.processAny(data, f, rate, start, 1.0f, std::nullopt, 60, 0.0, false, false);
                    // Bits are compared because a float comparison would accept -0 for +0 and
                    // would reject two identical NaNs.
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b)) << mode << " " << call;
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(fast.lastSide()),
                              std::bit_cast<std::uint32_t>(general.lastSide()));
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(fast.position()),
                              std::bit_cast<std::uint64_t>(general.position()));
                }
                // Mode 1 runs out of its 257 frames during the first pitch, which lasts 300 calls.
                // The restart lets the one-shot sound again for the pitches that follow.
                if (step == 0.75)
                {
                    fast.restart();
                    general.restart();
                }
            }
    }
}

TEST(SamplePlaybackModes, RunsEqualSampleBySamplePlaybackBitForBit)
{
    // Modes 1 and 3 play in one loop, the grain cloud and a sounding
    // resonator sample by sample: the same mids, sides and cursor as calls of
    // process, through pitch changes, wraps, the one-shot's end, backward and
    // unusable pitches and restarts, in runs of several lengths.
    struct Case { int mode; float resonatorMix; };
    for (const Case c : {Case {1, 0.0f}, Case {3, 0.0f}, Case {3, 40.0f}, Case {2, 0.0f}})
    {
        const auto bank = tembra::test::noiseRecording(c.mode, 331, 11u);
        const SamplePlaybackData& data = *bank->sample();
        SamplePlayback single, runs;
        // Both players need the same resonator settings before the first sample, since the
        // resonator carries state from one sample to the next.
        for (SamplePlayback* p : {&single, &runs})
            p->resonator.setControls(c.resonatorMix, 0.0f, 30.0f, 0.0f, false);
        const double steps[] = {1.0, 0.37, 2.9, 17.3, -0.5, 1.25, std::numeric_limits<double>::quiet_NaN(), 0.75,
                                std::numeric_limits<double>::infinity(), 3.1, 1.0};
        // No length may exceed 300, the size of the mid and side buffers that render writes into.
        const int lengths[] = {1, 64, 5, 300, 33};
        std::vector<float> mid(300), side(300);
        int call = 0;
        std::size_t run = 0;
        for (int round = 0; round < 2; ++round)
            for (const double step : steps)
            {
                const double f = step * data.rootFrequency;
                const float start = round == 0 ? 0.25f : 0.9f;
                // `run` carries on across the rounds, and 11 pitches against 5 lengths do not line
                // up, so a pitch gets another length the second time: pitch 1.0 first runs for 1
                // sample, then for 64.
                const int n = lengths[run++ % std::size(lengths)];
                // The whole run is rendered first, then `single` catches up with n calls of
                // process, so the two cursors can be compared only after the inner loop.
                runs.render(data, f, rate, start, 1.0f, std::nullopt, 60, mid.data(), side.data(), n);
                for (int k = 0; k < n; ++k, ++call)
                {
                    const float y = single.process(data, f, rate, start, 1.0f, std::nullopt, 60, 0.0, false, false);
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(mid[static_cast<std::size_t>(k)]),
                              std::bit_cast<std::uint32_t>(y))
                        << c.mode << " " << call;
                    // process keeps only the latest side, so it has to be read after each call,
                    // while render leaves one side per sample in the buffer.
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(side[static_cast<std::size_t>(k)]),
                              std::bit_cast<std::uint32_t>(single.lastSide()))
                        << c.mode << " " << call;
                }
                ASSERT_EQ(std::bit_cast<std::uint64_t>(runs.position()), std::bit_cast<std::uint64_t>(single.position()));
                // After a run, lastSide() must hold the side of the run's last sample, as if the
                // samples had been played singly.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(runs.lastSide()), std::bit_cast<std::uint32_t>(single.lastSide()));
                if (step == 0.75)
                {
                    single.restart();
                    runs.restart();
                }
            }
        // A run of 0 changes nothing.
        runs.render(data, 440.0, rate, 0.0f, 1.0f, std::nullopt, 60, mid.data(), side.data(), 0);
        // `single` was not called in between, so equal cursors mean the empty run did not move
        // this one, although it passed another pitch and start.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(runs.position()), std::bit_cast<std::uint64_t>(single.position()));
    }
}

TEST(SamplePlaybackModes, SourceLevelsAndNormalisation)
{
    const auto bank = rampBank(100, 1, 0.0025f); // peak 0.2475
    const SamplePlaybackData& d = *bank->sample();
    struct Case { float sample, engine; bool apply, normalise; float gain; };
    const Case cases[] = {
        {0.0f, 50.0f, true, false, 0.0f},     // sample level 0 mutes
        {50.0f, 0.0f, true, false, 0.0f},     // engine level 0 mutes
        {-1.0f, -1.0f, true, false, 1.0f},    // both laws off: untouched
        {0.0f, 0.0f, false, false, 1.0f},     // flag off: untouched
        {-1.0f, -1.0f, false, true, d.normalisationGain},
    };
    for (const Case& c : cases)
    {
        // A new player for each case puts the cursor back at frame 0, so the second call below
        // reads frame 1, the first frame that is not 0.
        SamplePlayback p;
        p.setZadedControls(-1.0f, c.sample, c.engine, 120.0f);
        p.overrides.applyZadedLevel = c.apply;
        p.overrides.applyNormalisation = c.normalise;
        play(p, d, 1.0);
        play(p, d, 1.0);
        // Frame 1 holds 0.0025, so the side is that value times the case's gain; with
        // normalisation it is about 0.0025 * 4.04 = 0.0101.
        EXPECT_FLOAT_EQ(p.lastSide(), 0.0025f * c.gain);
    }
    // The gain is the reciprocal of the recording's peak and so brings it to 1: frame 99 gives 99
    // * 0.0025 = 0.2475, and 1 / 0.2475 is about 4.04.
    EXPECT_NEAR(d.normalisationGain, 1.0f / 0.2475f, 1e-3f);
}

// --- resonator --------------------------------------------------------------

TEST(ZadedResonator, AtMixZeroThePairIsBitIdentical)
{
    for (const bool six : {false, true})
    {
        ZadedSampleResonator r;
        // Only the mix is 0. The other controls are set to values that would colour the sound, so
        // any leak from the bands would change the bits.
        r.setControls(0.0f, 12.0f, 80.0f, 50.0f, six);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> u(-8.0f, 8.0f);
        for (int i = 0; i < 2000; ++i)
        {
            const float a = u(random), b = u(random);
            // process works in place, so the inputs are kept in a and b for the comparison. They
            // reach 8 in size, which also shows that the dry path does not clip.
            float l = a, rr = b;
            r.process(l, rr, 220.0 + i, rate);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(l), std::bit_cast<std::uint32_t>(a));
            ASSERT_EQ(std::bit_cast<std::uint32_t>(rr), std::bit_cast<std::uint32_t>(b));
        }
    }
    // The whole player at mix 0 gives exactly the sample's frames.
    const auto bank = rampBank(64, 1);
    SamplePlayback p;
    p.resonator.setControls(0.0f, 0.0f, 30.0f, 0.0f, true);
    for (int i = 0; i < 64; ++i)
    {
        play(p, *bank->sample(), 1.0);
        // The side equals the left channel exactly because the right one is its negative.
        ASSERT_EQ(p.lastSide(), bank->sample()->left[static_cast<std::size_t>(i)]);
    }
}

TEST(ZadedResonator, BandsSitAtTheStatedHarmonics)
{
    ZadedSampleResonator six;
    six.setControls(100.0f, 0.0f, 50.0f, 0.0f, true);
    float l = 0.1f, r = 0.1f;
    // The pitch reaches the resonator only through process, so one call must come before the band
    // frequencies and weights are read.
    six.process(l, r, 100.0, rate);
    const double harmonics[] = {1, 2, 3, 4, 6, 8};
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_NEAR(six.bandFrequency(k), 100.0 * harmonics[k], 1e-9);
        // A band's weight falls with its harmonic: the first has 1/6 and the last, at harmonic 8,
        // has 1/48.
        EXPECT_NEAR(six.bandWeight(k), 1.0 / (6.0 * harmonics[k]), 1e-12);
    }
    six.setControls(100.0f, 0.0f, 50.0f, 100.0f, true); // p = 4
    six.process(l, r, 100.0, rate);
    // The harmonic is raised to the power p: band 1 has harmonic 2, and 2^4 = 16 times 100 Hz is
    // 1600 Hz. The first band's weight drops by the factor p, from 1/6 to 1/24.
    EXPECT_NEAR(six.bandFrequency(1), 1600.0, 1e-6);
    EXPECT_NEAR(six.bandWeight(0), 1.0 / 24.0, 1e-12);

    ZadedSampleResonator eight;
    eight.setControls(100.0f, 0.0f, 50.0f, 100.0f, false);
    eight.process(l, r, 100.0, rate);
    // With eight bands the same control shifts by octaves instead: 100 Hz goes up three octaves to
    // 800 Hz, and band 7 lies 7/8 of an octave above that, at about 1467 Hz.
    EXPECT_NEAR(eight.bandFrequency(7), 800.0 * std::exp2(7.0 / 8.0), 1e-6);
}

TEST(ZadedResonator, ResonatesAtThePlayedPitchAndStaysFinite)
{
    for (const bool six : {false, true})
    {
        ZadedSampleResonator r;
        r.setControls(100.0f, 0.0f, 100.0f, 0.0f, six);
        // An impulse rings: energy remains long after it.
        float l = 1.0f, rr = 1.0f;
        r.process(l, rr, 440.0, rate);
        double late = 0.0;
        for (int i = 1; i < 4800; ++i)
        {
            // Both inputs are cleared each time because process has overwritten them with its
            // output; otherwise the ringing would be fed back in.
            l = rr = 0.0f;
            r.process(l, rr, 440.0, rate);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(rr));
            // Counts only what is left more than 2400 samples, or 50 ms, after the impulse, so the
            // direct response does not contribute.
            if (i > 2400)
                late += std::abs(l);
        }
        EXPECT_GT(late, 1e-3) << six;
        float big = 1e30f, nan = std::nanf("");
        // A huge left input, a NaN on the right and a pitch far above half the sample rate arrive
        // in one call, and both outputs must still be finite.
        r.process(big, nan, 1e9, rate);
        EXPECT_TRUE(std::isfinite(big) && std::isfinite(nan));
    }
}

// A copy (made or assigned) carries every band's state: both go on alike.
TEST(ZadedResonator, CopiesGoOnAsTheOriginal)
{
    for (const bool six : {false, true})
    {
        ZadedSampleResonator original;
        original.setControls(70.0f, 5.0f, 90.0f, 30.0f, six);
        std::mt19937 random(11);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        // Fills the bands with sound first; copies of a silent resonator would agree even if the
        // band state were not copied.
        for (int i = 0; i < 500; ++i)
        {
            float l = u(random), r = u(random);
            original.process(l, r, 330.0, rate);
        }
        ZadedSampleResonator made(original);
        ZadedSampleResonator assigned;
        // The target of the assignment has other controls, the other band layout, another sample
        // rate and sound in its bands, so anything the assignment failed to replace would show up
        // below.
        assigned.setControls(10.0f, -3.0f, 20.0f, -40.0f, !six);
        float l0 = 0.5f, r0 = -0.5f;
        assigned.process(l0, r0, 100.0, 44100.0);
        assigned = original;
        for (int i = 0; i < 500; ++i)
        {
            const float a = u(random), b = u(random);
            // Each resonator gets its own pair because process overwrites its arguments. All three
            // run side by side, so a copy that shared state with the original would drift from it.
            float l = a, r = b, lm = a, rm = b, la = a, ra = b;
            original.process(l, r, 330.0, rate);
            made.process(lm, rm, 330.0, rate);
            assigned.process(la, ra, 330.0, rate);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(lm), std::bit_cast<std::uint32_t>(l)) << six << " " << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(rm), std::bit_cast<std::uint32_t>(r)) << six << " " << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(la), std::bit_cast<std::uint32_t>(l)) << six << " " << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(ra), std::bit_cast<std::uint32_t>(r)) << six << " " << i;
        }
    }
}

// --- grain cloud ------------------------------------------------------------

namespace
{
std::shared_ptr<const WavetableBank> grainBank(float grainMs, int clockMode, int syncSteps)
{
    SamplePlaybackData d;
    d.sampleMode = 2;
    d.sampleRate = rate;
    d.grainLengthMs = grainMs;
    d.zadedClockMode = clockMode;
    d.zadedSyncSteps = syncSteps;
    // One second of a constant level: wherever a grain starts reading, its output is just its
    // envelope times 0.25. Equal channels put all of it in the mid.
    d.left.assign(48000, 0.25f);
    d.right = d.left;
    return WavetableBank::fromSample(std::move(d), "grains");
}

std::uint32_t grainsInOneSecond(SamplePlayback& p, const SamplePlaybackData& d)
{
    for (int i = 0; i < static_cast<int>(rate); ++i)
        play(p, d, 1.0);
    // The count is the player's running total, so it stands for one second only if the caller
    // passes a fresh player.
    return p.grainsStarted();
}
} // namespace

TEST(SampleGrainCloud, DefaultsGiveOneHannGrainEveryEighthOfASecond)
{
    const auto bank = grainBank(125.0f, 0, 10);
    const SamplePlaybackData& d = *bank->sample();
    SamplePlayback p;
    float peak = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        const float y = play(p, d, 1.0);
        // At eight per second, a 125 ms grain ends as the next begins. Overlapping grains would
        // add up and could pass 0.25.
        ASSERT_LE(y, 0.25f + 1e-6f);
        peak = std::max(peak, y);
    }
    // Grains start at samples 0, 6000 and so on up to 42000; a ninth would be due at 48000, just
    // after the loop ends.
    EXPECT_EQ(p.grainsStarted(), 8u);
    EXPECT_NEAR(peak, 0.25f, 1e-3f); // the Hann peak, unscaled
}

TEST(SampleGrainCloud, FreeAndSyncedZadedClockRates)
{
    struct Case { float density; int clockMode; int steps; float tempo; double perSecond; };
    // The free law is 0.05 + 249.95 * (e^(6x) - 1) / (e^6 - 1) with x = density / 100, so half
    // density gives only about 11.9 grains per second. The synced rate is tempo / 480 times a
    // power of two, at most 2^(steps - 1): 2^9 for 10 steps, 2^4 for 5. Clock mode 2 multiplies it
    // by 1.5 and mode 3 by 2/3.
    const Case cases[] = {
        {100.0f, 0, 10, 120.0f, 250.0},  // free: the top rate
        {50.0f, 0, 10, 120.0f, 0.05 + 249.95 * std::expm1(3.0) / std::expm1(6.0)},
        {100.0f, 1, 10, 120.0f, 128.0},  // synced: 120/480 * 2^9
        {0.0f, 1, 10, 120.0f, 0.25},     // one grain per eight beats
        {100.0f, 2, 10, 90.0f, 90.0 / 480.0 * 512.0 * 1.5},
        {100.0f, 3, 5, 120.0f, 120.0 / 480.0 * 16.0 * 2.0 / 3.0},
    };
    for (const Case& c : cases)
    {
        // Grains of 2 ms are over before the next one is due even at the top rate, where they
        // start 4 ms apart.
        const auto bank = grainBank(2.0f, c.clockMode, c.steps);
        SamplePlayback p;
        p.setZadedControls(c.density, -1.0f, -1.0f, c.tempo);
        const std::uint32_t n = grainsInOneSecond(p, *bank->sample());
        // The first grain starts at once, then one per period.
        EXPECT_NEAR(static_cast<double>(n), std::ceil(c.perSecond - 1e-9), 1.0)
            << "density " << c.density << " mode " << c.clockMode;
    }
    SamplePlayback free;
    free.setZadedControls(0.0f, -1.0f, -1.0f, 120.0f);
    EXPECT_NEAR(free.freeGrainRate(), 0.05f, 1e-6f);
}

TEST(SampleGrainCloud, SwitchingTheZadedClockOnRestartsIt)
{
    const auto bank = grainBank(2.0f, 0, 10);
    const SamplePlaybackData& d = *bank->sample();
    SamplePlayback p;
    play(p, d, 1.0);
    EXPECT_GT(p.grainClock(), 0.0);
    // A density of -1 leaves the Zaded clock off, and 0 is already on, at its slowest rate.
    p.setZadedControls(0.0f, -1.0f, -1.0f, 120.0f); // -1 -> 0: a grain is due at once
    EXPECT_EQ(p.grainClock(), 0.0);
    play(p, d, 1.0);
    const double clock = p.grainClock();
    p.setZadedControls(10.0f, -1.0f, -1.0f, 120.0f); // 0 -> 10: keeps the clock
    p.setZadedControls(20.0f, -1.0f, -1.0f, 120.0f);
    // Changes between densities that are both on must leave the clock alone. If each one reset it,
    // a grain would fall due at every movement of the control.
    EXPECT_EQ(p.grainClock(), clock);
}

TEST(SampleGrainCloud, QuantizedPitchSnapsToTheNearestAllowedInterval)
{
    SamplePlaybackData d;
    d.sampleMode = 2;
    d.sampleRate = rate;
    d.grainPitchRandom = 48.0f;
    d.grainsPerSecond = 150.0f;
    d.grainLengthMs = 4.0f;
    d.left.assign(4800, 0.1f);
    d.right = d.left;
    const auto bank = WavetableBank::fromSample(std::move(d), "q");
    SamplePlayback p;
    p.overrides.quantizeGrainPitch = true;
    // Bit n allows the interval of n semitones above the root, so the set bits are 0, 4 and 7.
    p.overrides.intervalMask = 0b000010010001u; // root, major third, fifth
    for (int i = 0; i < 48000; ++i)
    {
        play(p, *bank->sample(), 1.0);
        for (const auto& g : p.grains())
        {
            // A grain is examined only while its whole length still remains. The second test is
            // needed for an empty slot, where both numbers are 0 and the first test would let it
            // through.
            if (g.remaining != g.length || g.remaining == 0)
                continue;
            // The logarithm needs the size alone, as a negative ratio would give NaN.
            const double semitones = 12.0 * std::log2(std::abs(g.pitchRatio));
            const long rounded = std::lround(semitones);
            ASSERT_NEAR(semitones, static_cast<double>(rounded), 1e-3);
            // The remainder of a negative number is negative in C++, so 12 is added before
            // reducing again: -5 semitones becomes 7, the fifth in the octave below.
            const long pc = ((rounded % 12) + 12) % 12;
            ASSERT_TRUE(pc == 0 || pc == 4 || pc == 7) << semitones;
        }
    }
}

// --- zoned instrument -------------------------------------------------------

namespace
{
// Regions of 1000 frames each, region k holding the constant 0.1 * (k + 1).
std::shared_ptr<const WavetableBank> instrument(const std::vector<SampleRegion>& zones)
{
    SamplePlaybackData d;
    d.sampleMode = 4;
    d.sampleRate = rate;
    d.selectRegionByMidiNote = true;
    const int n = static_cast<int>(zones.size());
    d.left.resize(static_cast<std::size_t>(n * 1000));
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < 1000; ++i)
            d.left[static_cast<std::size_t>(k * 1000 + i)] = 0.1f * static_cast<float>(k + 1);
    d.right = d.left;
    for (int k = 0; k < n; ++k)
    {
        // The caller's region supplies the loop, release and sequence settings, while its bounds
        // are overwritten here. `end` is exclusive: region 0 covers frames 0 to 999 and region 1
        // begins at 1000.
        SampleRegion r = zones[static_cast<std::size_t>(k)];
        r.first = k * 1000;
        r.end = k * 1000 + 1000;
        d.regions.push_back(r);
        d.regionNames.push_back("zone.wav");
    }
    return WavetableBank::fromSample(std::move(d), "instrument");
}
} // namespace

TEST(InstrumentRegions, RoundRobinPlaysThreeRegionsInTurn)
{
    std::vector<SampleRegion> zones(3);
    for (int k = 0; k < 3; ++k)
    {
        zones[static_cast<std::size_t>(k)].sequenceGroup = 5;
        zones[static_cast<std::size_t>(k)].sequenceLength = 3;
        // Sequence positions count from 1, whereas the region numbers compared below count from 0.
        zones[static_cast<std::size_t>(k)].sequencePosition = k + 1;
    }
    const auto bank = instrument(zones);
    ASSERT_NE(bank, nullptr);
    const SamplePlaybackData& d = *bank->sample();
    // The instrument helper never sets this flag; fromSample derives it from the regions.
    ASSERT_TRUE(d.hasSequences);
    // The turn is kept here, outside the player, so restarting the player for each note does not
    // set the round robin back to its first region.
    tembra::SampleSequenceState sequences;
    SamplePlayback p;
    const int expected[] = {0, 1, 2, 0, 1};
    for (const int region : expected)
    {
        p.restart();
        // The selection is made once per note, after the restart and before the first sample, with
        // the same note and velocity that process then receives.
        p.setSequenceSelection(sequences.next(d, 60, 0.8f, 261.6));
        const float y = p.process(d, d.rootFrequency, rate, 0.0f, 0.8f, std::nullopt, 60, 0.0, false, false);
        // All three regions accept note 60, so a single voice shows that the sequence left the
        // other two out.
        ASSERT_EQ(p.regionVoiceCount(), 1);
        EXPECT_EQ(p.regionVoice(0).region, region);
        EXPECT_GT(y, 0.0f);
    }
}

TEST(InstrumentRegions, LayersSoundTogetherAndANinthMatchIsIgnored)
{
    // Nine default regions all match the note, one more than the player has voices for. The first
    // eight in order are kept.
    const auto bank = instrument(std::vector<SampleRegion>(9));
    const SamplePlaybackData& d = *bank->sample();
    SamplePlayback p;
    float y = 0.0f;
    for (int i = 0; i < 10; ++i)
        y = p.process(d, d.rootFrequency, rate, 0.0f, 1.0f, std::nullopt, 60, 0.0, false, false);
    ASSERT_EQ(p.regionVoiceCount(), SamplePlayback::maxRegionVoices);
    for (int i = 0; i < SamplePlayback::maxRegionVoices; ++i)
        EXPECT_EQ(p.regionVoice(i).region, i);
    // 0.1 + 0.2 + ... + 0.8 at full velocity; region 9 (0.9) is not heard.
    EXPECT_NEAR(y, 3.6f, 1e-4f);
}

TEST(InstrumentRegions, ReleaseFadesAndRegionsLoop)
{
    SampleRegion looped;
    looped.loopStart = 100;
    // The region has 1000 frames, so without the loop from 100 to 600 the 5000 samples below would
    // run past its end.
    looped.loopEnd = 600;
    looped.releaseSeconds = 0.01f;
    auto bank = instrument({looped});
    const SamplePlaybackData& d = *bank->sample();
    SamplePlayback p;
    for (int i = 0; i < 5000; ++i)
    {
        const float y = p.process(d, d.rootFrequency, rate, 0.0f, 1.0f, std::nullopt, 60, 0.0, false, false);
        ASSERT_NEAR(y, 0.1f, 1e-6f) << "the loop keeps sounding at " << i;
        ASSERT_LT(p.regionVoice(0).position, 600.0);
    }
    p.release();
    // Starts at a value other than 0, so the final check can pass only on what process returned.
    float y = 1.0f;
    for (int i = 0; i < 482; ++i) // 10 ms and a sample
        y = p.process(d, d.rootFrequency, rate, 0.0f, 1.0f, std::nullopt, 60, 0.0, false, false);
    // The release of 0.01 s takes 480 samples at 48 kHz, and the 482 calls go just beyond it. The
    // fade must reach exactly 0, not merely come close.
    EXPECT_EQ(y, 0.0f);
}
