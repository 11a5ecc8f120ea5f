// The vector transport's sample, grain and spectral players, the engine's
// spectral player table, and what every sample player owes the audio thread
// (finite output over any pitch and position, no allocation).
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/WavetableBank.h"
#include "engine/oscillators/samples/VectorSamplePlayback.h"
#include "engine/oscillators/samples/VectorBinPlayback.h"
#include "engine/synth/BinPlayerTable.h"
#include "tests/engine/oscillators/SampleSourceRecord.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>

using namespace tembra;

namespace
{
constexpr double rate = 48000.0;

// Frame i holds 0.001 * i, so an output value names the frame it was read from: 0.748 is frame
// 748. The tests below lean on this to check positions through sound alone.
std::shared_ptr<const WavetableBank> rampBank(int frames, int mode = 1)
{
    SamplePlaybackData d;
    d.sampleMode = mode;
    d.sampleRate = rate;
    d.left.resize(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        d.left[static_cast<std::size_t>(i)] = 0.001f * static_cast<float>(i);
    d.right = d.left;
    return WavetableBank::fromSample(std::move(d), "ramp");
}

// The root note stays 69 whatever hz is, so recording and root agree only at 440 Hz, which each
// caller here passes. A fractional seconds * rate is cut down to whole frames.
std::shared_ptr<const WavetableBank> sineBank(double seconds, double hz, bool spectral, int mode = 1)
{
    SamplePlaybackData d;
    d.sampleMode = mode;
    d.sampleRate = rate;
    d.sampleRoot = 69; // A4: the recording is at 440 Hz
    d.spectralAnalysis = spectral;
    const auto n = static_cast<std::size_t>(seconds * rate);
    d.left.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        d.left[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    d.right = d.left;
    return WavetableBank::fromSample(std::move(d), "sine");
}

// Loop points are fractions of the recording. The tests use mode 0 for no loop, 1 for forward and
// 2 for ping-pong. Starting from the defaults leaves the mask and spectral fields at known values.
VectorSampleParameters loopParameters(int mode, float start, float end, float fade)
{
    VectorSampleParameters p = defaultSpectralParameters();
    p.playbackOn = true;
    p.loopMode = mode;
    p.loopStart = start;
    p.loopEnd = end;
    p.loopFade = fade;
    return p;
}

// Zero crossings per second of a signal (upward).
double crossingRate(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    int count = 0;
    // Starts one past from, so x[i - 1] stays inside the window. The caller must keep to within
    // x.size() and above from, or the division below fails.
    for (std::size_t i = from + 1; i < to; ++i)
        count += x[i - 1] < 0.0f && x[i] >= 0.0f ? 1 : 0;
    // Over a window of 24000 samples, 220 crossings give 220 * 48000 / 24000 = 440 Hz, so one
    // crossing more or less moves the result by 2 Hz.
    return count * rate / static_cast<double>(to - from);
}
} // namespace

// --- vector sample player ---------------------------------------------------

TEST(VectorSamplePlayer, ForwardLoopReentersWithItsOvershootAndFades)
{
    // With 1001 frames the last index is 1000, so the fractions 0.25 and 0.75 fall exactly on
    // frames 250 and 750.
    const auto bank = rampBank(1001);
    const SamplePlaybackData& d = *bank->sample();
    VectorSamplePlayback player;
    const VectorSampleParameters p = loopParameters(1, 0.25f, 0.75f, 0.0f);
    const double f = 1.5 * d.rootFrequency; // 1.5 frames per sample
    bool wrapped = false;
    // The first 500 calls reach frame 750, and each later pass covers 500 frames in about 333
    // calls, so 2000 calls wrap several times with differing overshoots.
    for (int i = 0; i < 2000; ++i)
    {
        // The wrap happens at the start of the next call, so the position left by the previous one
        // decides whether this call wraps.
        const double before = player.position();
        player.process(d, p, f, rate, 0.0f, 0.0);
        // Exactly 750 wraps too, and moves on to 251.5. A position left at 751 has overshot by 1,
        // so it goes back to 251 and ends the call at 252.5.
        if (before >= 750.0)
        {
            // Past the loop end: back to 250 plus the overshoot, then one step on.
            ASSERT_NEAR(player.position(), 250.0 + std::fmod(before - 750.0, 500.0) + 1.5, 1e-9);
            wrapped = true;
        }
        // A position may rest past the loop end between calls, but by less than one step: under
        // 750 before the step, so under 751.5 after it.
        ASSERT_LT(player.position(), 751.5);
    }
    // The wrap check sits inside a branch, so a player that stopped short of the loop end would
    // otherwise pass unnoticed.
    EXPECT_TRUE(wrapped);

    // With a full fade, the frames approaching 750 blend into those from 250.
    VectorSamplePlayback faded;
    const VectorSampleParameters q = loopParameters(1, 0.25f, 0.75f, 1.0f);
    float y = 0.0f;
    // At the root pitch each call advances one frame, so the 749th call reads frame 748, the only
    // value y keeps. The expected mix is 0.748 - 0.992 * 0.25 = 0.5.
    for (int i = 0; i < 749; ++i)
        y = faded.process(d, q, d.rootFrequency, rate, 0.0f, 0.0);
    // At frame 748: weight 248/250 of frame 498.
    EXPECT_NEAR(y, 0.748f + (248.0f / 250.0f) * (0.498f - 0.748f), 1e-4f);
}

// Follows the position and the sign of direction() over many turns, at two frames per sample. Both
// ends may be overrun by one step, hence the limits of 752 and 248 around a loop from 250 to 750.
TEST(VectorSamplePlayer, PingPongTurnsAtTheLoopEndAndStart)
{
    const auto bank = rampBank(1001);
    const SamplePlaybackData& d = *bank->sample();
    VectorSamplePlayback player;
    const VectorSampleParameters p = loopParameters(2, 0.25f, 0.75f, 0.0f);
    double maxPosition = 0.0, minAfterTurn = 1e9;
    bool turnedBack = false, turnedForward = false;
    int previousDirection = 1;
    // The calls cover 6000 frames: 750 to reach the first turn, then about ten passes of 500,
    // enough to turn at both ends repeatedly.
    for (int i = 0; i < 3000; ++i)
    {
        player.process(d, p, 2.0 * d.rootFrequency, rate, 0.0f, 0.0);
        maxPosition = std::max(maxPosition, player.position());
        if (player.direction() != previousDirection)
        {
            (player.direction() < 0 ? turnedBack : turnedForward) = true;
            previousDirection = player.direction();
        }
        // The run-in from frame 0 lies below the loop start, so the minimum is gathered only once
        // the first turn has been made.
        if (turnedBack)
            minAfterTurn = std::min(minAfterTurn, player.position());
    }
    EXPECT_TRUE(turnedBack);
    EXPECT_TRUE(turnedForward);
    EXPECT_LE(maxPosition, 752.0);
    EXPECT_GE(minAfterTurn, 248.0);
}

TEST(VectorSamplePlayer, WithoutALoopItFallsSilentAfterTheLastFrame)
{
    const auto bank = rampBank(100);
    const SamplePlaybackData& d = *bank->sample();
    VectorSamplePlayback player;
    const VectorSampleParameters p = loopParameters(0, 0.0f, 1.0f, 0.0f);
    for (int i = 0; i < 100; ++i)
        EXPECT_FLOAT_EQ(player.process(d, p, d.rootFrequency, rate, 0.0f, 0.0), 0.001f * static_cast<float>(i));
    // Compared exactly with zero: after frame 99 no interpolated tail or held last value may
    // remain.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(player.process(d, p, d.rootFrequency, rate, 0.0f, 0.0), 0.0f);
    EXPECT_TRUE(player.ended());
    player.reset();
    // Frame 0 of the ramp is itself 0, so this call cannot tell a restart from silence. The
    // following one, reading 0.001, does.
    EXPECT_EQ(player.process(d, p, d.rootFrequency, rate, 0.0f, 0.0), 0.0f);
    EXPECT_FLOAT_EQ(player.process(d, p, d.rootFrequency, rate, 0.0f, 0.0), 0.001f);
}

// --- vector grain player ----------------------------------------------------

TEST(VectorGrainPlayer, OverlapModeRateAndPrimedCloud)
{
    const auto bank = rampBank(48000, 2);
    const SamplePlaybackData& d = *bank->sample();
    VectorGrainParameters g {};
    g.enabled = true;
    g.lengthSeconds = 0.1f;
    g.density = 4.0f; // 4 overlapping grains of 0.1 s: 40 grains per second
    g.outputGain = 1.0f;
    g.prime = true;
    VectorSampleParameters p = loopParameters(0, 0.0f, 1.0f, 0.0f);
    VectorGrainPlayback player;
    // A grain lasts 0.1 * 48000 = 4800 samples, and four overlapping ones start 1200 apart.
    // Priming fills the cloud within this first call instead of building it up over 3600 samples.
    player.process(d, g, p, d.rootFrequency, rate, 0.5f, 0.0);
    // Primed: three staggered grains, plus the first regular one.
    EXPECT_EQ(player.soundingGrains(), 4);
    const auto& grains = player.grains();
    // The primed grains count as begun 1200, 2400 and 3600 samples ago, and this call has used one
    // sample more, leaving 3599, 2399 and 1199. The checks also fix which slots hold them.
    EXPECT_EQ(grains[1].remaining, 4800 - 1200 - 1);
    EXPECT_EQ(grains[2].remaining, 4800 - 2400 - 1);
    EXPECT_EQ(grains[3].remaining, 4800 - 3600 - 1);
    for (int i = 0; i < 48000; ++i)
    {
        const float y = player.process(d, g, p, d.rootFrequency, rate, 0.5f, 0.0);
        ASSERT_TRUE(std::isfinite(y));
        // One more than the density of 4 is allowed, as starts and ends need not fall on the same
        // sample.
        ASSERT_LE(player.soundingGrains(), 5);
    }
}

// --- spectral player --------------------------------------------------------

TEST(VectorSpectralPlayer, AnOctaveUpKeepsTheDurationAndDoublesThePitch)
{
    const auto bank = sineBank(1.0, 440.0, true);
    const SamplePlaybackData& d = *bank->sample();
    // Stops the test here if the analysis is absent, since the spectral player is to be measured
    // on these frames.
    ASSERT_NE(d.spectralFrames, nullptr);
    VectorSampleParameters p = defaultSpectralParameters();
    p.spectralMode = true;
    // Each pitch gets a fresh player, so no state passes from one render to the next. A failed
    // ASSERT leaves only this lambda, not the test. Two seconds of output leave room for a
    // one-second recording to end.
    const auto render = [&](double hz, std::vector<float>& out) {
        auto player = std::make_unique<VectorSpectralPlayback>();
        out.assign(static_cast<std::size_t>(2.0 * rate), 0.0f);
        for (float& y : out)
        {
            y = player->process(d, p, hz, rate, 0.0f);
            ASSERT_TRUE(std::isfinite(y));
        }
    };
    // Takes the last sample above 0.02, small against the recording's peak of 0.5, as the end of
    // the sound. A silent render gives 0 seconds.
    const auto soundingSeconds = [](const std::vector<float>& x) {
        std::size_t last = 0;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (std::abs(x[i]) > 0.02f)
                last = i;
        return static_cast<double>(last) / rate;
    };
    std::vector<float> root, octave;
    render(440.0, root);
    render(880.0, octave);
    const double a = soundingSeconds(root), b = soundingSeconds(octave);
    EXPECT_NEAR(a, 1.0, 0.1);
    // Reading the recording at double speed would halve the duration to about 0.5 s, far outside
    // this tolerance.
    EXPECT_NEAR(b, a, 0.06) << "the octave changed the duration";
    // Measures from 0.2 s to 0.7 s, away from the onset and the ending. The tolerance of 6 Hz is
    // three crossings.
    EXPECT_NEAR(crossingRate(root, 9600, 33600), 440.0, 6.0);
    EXPECT_NEAR(crossingRate(octave, 9600, 33600), 880.0, 10.0);
}

TEST(VectorSpectralPlayer, MaskAndBandGains)
{
    VectorSampleParameters p = defaultSpectralParameters();
    EXPECT_EQ(vectorSpectralMaskGain(p, 1000.0f), 1.0f); // mask off
    p.maskOn = true;
    for (const float hz : {10.0f, 500.0f, 5000.0f, 20000.0f})
        EXPECT_FLOAT_EQ(vectorSpectralMaskGain(p, hz), 1.0f); // levels 0.5: neutral
    // Level runs against gain: 1 mutes, 0.5 is neutral and 0 boosts eightfold.
    p.maskLevels.fill(1.0f);
    EXPECT_EQ(vectorSpectralMaskGain(p, 1000.0f), 0.0f);
    p.maskLevels.fill(0.0f);
    EXPECT_FLOAT_EQ(vectorSpectralMaskGain(p, 1000.0f), 8.0f);
    p.maskMix = 0.0f;
    EXPECT_FLOAT_EQ(vectorSpectralMaskGain(p, 1000.0f), 1.0f);
    // The levels are still 0, where the full mask gave 8, so a gain of 1 shows that a NaN mix acts
    // like a mix of 0.
    p.maskMix = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FLOAT_EQ(vectorSpectralMaskGain(p, 1000.0f), 1.0f);
}

TEST(VectorSpectralPlayer, IdentitySpreadsTheTransformLookahead)
{
    VectorSpectralPlayback a, b;
    a.setIdentity(0x4F524741u);
    // The product wraps at 32 bits and the shift keeps its top 9, giving 0 to 511, then 1 to 512
    // after the addition. This identity yields 82, and the same sum for 12345 yields 323.
    EXPECT_EQ(a.lookahead(), 1u + ((0x4F524741u * 2654435761u) >> 23));
    b.setIdentity(12345u);
    EXPECT_NE(a.lookahead(), b.lookahead());
    EXPECT_GE(b.lookahead(), 1u);
    EXPECT_LE(b.lookahead(), 512u);
}

// --- the oscillator's dispatch to the players ------------------------------

TEST(SampleOscillator, SpectralModeWithoutAPlayerIsSilentAndWithOneSounds)
{
    const auto bank = sineBank(0.5, 440.0, true);
    OscillatorSourceParameters s = tembra::test::sampleSourceRecord();
    s.synthesisCore = 1;
    s.vectorSample.playbackOn = true;
    s.vectorSample.spectralMode = true;
    Oscillator osc;
    osc.prepare(rate, bank.get(), rate);
    osc.setSourceParameters(s, Fm4Parameters {});
    osc.setFrequency(440.0);
    osc.reset(0.0);
    osc.sourceNoteOn(true);
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ(osc.processSample(0.0f, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false), 0.0f);

    // A slot installed later is read at once.
    SpectralPlayerTable table;
    // The oscillator is given the slots while they are still empty, so it must cope with a null
    // player and look again on later samples.
    osc.setSpectralPlayback(table.slots(0, 0));
    EXPECT_EQ(osc.processSample(0.0f, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false), 0.0f);
    table.reserve(0);
    double energy = 0.0;
    for (int i = 0; i < 4800; ++i)
        energy += std::abs(osc.processSample(0.0f, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false));
    // A sine of peak 0.5 averages about 0.32 in magnitude, near 1500 over 4800 samples. The limit
    // of 100 leaves room for gain and a soft onset.
    EXPECT_GT(energy, 100.0);
}

TEST(SpectralPlayerTableTest, ReservedFromTwoThreadsInstallsEachPlayerOnce)
{
    SpectralPlayerTable table;
    EXPECT_EQ(table.installed(1), 0);
    // 63 is the highest second index accepted; 64 gives null at the end of this test.
    std::atomic<VectorSpectralPlayback*>* slots = table.slots(1, 63);
    ASSERT_NE(slots, nullptr);
    EXPECT_EQ(slots[15].load(), nullptr);
    std::thread a([&] { table.reserve(1); });
    std::thread b([&] { table.reserve(1); });
    // Meanwhile a reader only ever sees null or a whole player.
    for (int i = 0; i < 1000; ++i)
    {
        // Acquire order is needed because the reader looks inside the player: a relaxed load could
        // show the pointer before the player's contents.
        if (VectorSpectralPlayback* p = slots[15].load(std::memory_order_acquire))
        {
            EXPECT_EQ(p->readHead(), 0.0);
        }
    }
    a.join();
    b.join();
    EXPECT_EQ(table.installed(1), SpectralPlayerTable::slotsPerOscillator);
    EXPECT_EQ(table.installed(0), 0);
    VectorSpectralPlayback* first = slots[15].load();
    table.reserve(1);
    EXPECT_EQ(slots[15].load(), first); // never replaced
    // An index outside the table must be ignored by reserve, and slots answers it with null.
    table.reserve(4);
    table.reserve(-1);
    EXPECT_EQ(table.slots(4, 0), nullptr);
    EXPECT_EQ(table.slots(0, 64), nullptr);
}

// --- every player: finite output, no allocation ----------------------------

TEST(SamplePlayersOnTheAudioThread, FiniteOverPositionsRatesAndExtremePitchesWithoutAllocating)
{
    const auto oneShot = sineBank(0.2, 440.0, true, 1);
    const auto cloud = sineBank(0.2, 440.0, false, 2);
    SamplePlaybackData zones;
    zones.sampleMode = 4;
    zones.sampleRate = rate;
    zones.selectRegionByMidiNote = true;
    zones.left.assign(9600, 0.3f);
    zones.right = zones.left;
    SampleRegion r;
    r.end = 9600;
    r.loopStart = 100;
    r.loopEnd = 5000;
    // The crossfade of 500 frames is longer than the 100 frames lying before the loop start, an
    // edge case for the region player.
    r.crossfade = 500;
    r.releaseSeconds = 0.05f;
    zones.regions.push_back(r);
    zones.regionNames.push_back("zone.wav");
    const auto instrument = WavetableBank::fromSample(std::move(zones), "zones");
    ASSERT_NE(instrument, nullptr);

    SamplePlayback playback;
    playback.resonator.setControls(60.0f, 0.0f, 90.0f, 30.0f, true);
    VectorSamplePlayback vectorSample;
    VectorGrainPlayback vectorGrain;
    auto spectral = std::make_unique<VectorSpectralPlayback>();
    VectorGrainParameters g {};
    g.enabled = true;
    g.lengthSeconds = 0.05f;
    g.density = 8.0f;
    g.pitchRandom = 24.0f;
    g.outputGain = 1.0f;
    VectorSampleParameters p = loopParameters(2, 0.1f, 0.9f, 0.5f);
    p.scanRate = 1.5f;

    const double inf = std::numeric_limits<double>::infinity();
    const double frequencies[] = {0.0, 1e-3, 20.0, 440.0, 12000.0, 1e6, inf, std::nan("")};
    const float positions[] = {0.0f, 0.37f, 1.0f, -3.0f, 7.0f, std::nanf("")};
    // Counting starts only here, after the banks, players and parameters above have made their
    // allocations.
    tembra::test::AllocationGuard guard;
    for (const double f : frequencies)
        for (const float position : positions)
        {
            playback.restart();
            vectorSample.reset();
            vectorGrain.reset();
            spectral->reset();
            for (int i = 0; i < 600; ++i)
            {
                // A braced list is evaluated left to right, so one SamplePlayback moves between
                // three recordings in a fixed order on every pass, without a restart between them.
                const float ys[] = {
                    playback.process(*oneShot->sample(), f, rate, position, 0.7f, true, 60, 0.25, false, false),
                    vectorSample.process(*oneShot->sample(), p, f, rate, position, 0.3),
                    vectorGrain.process(*cloud->sample(), g, p, f, rate, position, 0.1),
                    spectral->process(*oneShot->sample(), p, f, rate, position),
                    playback.process(*cloud->sample(), f, rate, position, 0.7f, std::nullopt, -1, 0.0, false, false),
                    playback.process(*instrument->sample(), f, rate, position, 0.7f, std::nullopt, 60, 0.4, true,
                                     true),
                };
                for (const float y : ys)
                    ASSERT_TRUE(std::isfinite(y)) << "f " << f << " position " << position;
                // Reads the side signal left by the last playback call in the list, the one on the
                // instrument.
                ASSERT_TRUE(std::isfinite(playback.lastSide()));
            }
        }
    EXPECT_EQ(guard.allocations(), 0u);
}

TEST(SampleOscillator, PlainSampleBankPlaysItsRecordingAndRestartsAtANewNote)
{
    const auto bank = rampBank(480);
    OscillatorSourceParameters s = tembra::test::sampleSourceRecord();
    Oscillator osc;
    osc.prepare(rate, bank.get(), rate);
    osc.setSourceParameters(s, Fm4Parameters {});
    osc.setFrequency(bank->sample()->rootFrequency);
    osc.reset(0.0);
    osc.sourceNoteOn(true);
    const auto next = [&] {
        return osc.processSample(0.0f, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false);
    };
    for (int i = 0; i < 480; ++i)
        ASSERT_FLOAT_EQ(next(), 0.001f * static_cast<float>(i));
    EXPECT_EQ(next(), 0.0f); // the one-shot has ended
    // The false flag marks a note that does not retrigger, so the player stays at its end.
    osc.sourceNoteOn(false);  // a legato note keeps it ended
    EXPECT_EQ(next(), 0.0f);
    osc.sourceNoteOn(true); // a new note starts it again
    EXPECT_EQ(next(), 0.0f);
    EXPECT_FLOAT_EQ(next(), 0.001f);
}
