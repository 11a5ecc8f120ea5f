// Grain clouds: staggered start, grain length and its +-18 % jitter, pitch,
// pan and position scatter bounds, spread 0 and travel 0, the pan law, the
// cloud level against the oscillator, repeatability per seed, the instrument
// mode's silence and window normalisation, finite output for extreme
// settings, without allocation, and the wavetable output bits.
#include "engine/oscillators/DoraziCloud.h"
#include "engine/oscillators/sources/WideLanes.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tembra
{
namespace
{
const WavetableBank& bank()
{
    return WavetableBank::factory();
}

// Builds a cloud ready for its first call. The clear comes last and sets the seed, so clouds made
// with equal arguments draw the same grains.
DoraziCloud makeCloud(double rate, int grains, float size, float spread, float travel, std::uint32_t seed = 99u)
{
    DoraziCloud c;
    c.configure(rate, grains);
    c.setSettings(1.0f, size, spread, travel);
    c.clear(seed);
    return c;
}

TEST(GrainCloud, FirstCallStaggersTheGrainsEvenly)
{
    for (int grains : { 4, 6, 8 })
    {
        auto c = makeCloud(48000.0, grains, 80.0f, 0.65f, 0.35f);
        float l = 0.0f, r = 0.0f;
        // Exactly one call: it places the grains and then advances each by one step, which is why
        // the check below takes one lifeStep off again. With 4 grains the starts are 0, 0.25, 0.5
        // and 0.75.
        c.process(bank(), 220.0, 0.5f, 0.0f, l, r);
        for (int j = 0; j < grains; ++j)
        {
            const auto& g = c.grains[static_cast<std::size_t>(j)];
            EXPECT_NEAR(g.life - g.lifeStep, static_cast<double>(j) / grains, 1.0e-12) << grains << " " << j;
        }
        EXPECT_TRUE(c.ready);
        EXPECT_FALSE(c.instrumentReady);
        // The gain falls with the root of the grain count, so overlapping grains keep about the
        // same power: near 0.784 for 4 grains and 0.555 for 8.
        EXPECT_NEAR(c.outputGain, 1.0 / std::sqrt(grains * 0.40635), 1.0e-6);
    }
}

// A requested size and the mean grain length it should give. The length is rate times size in
// seconds, after the size is held to 15 to 250 ms: 192000 x 0.08 = 15360 samples.
struct SizeCase
{
    double rate;
    float sizeMs;
    double expectedSamples;
};

TEST(GrainCloud, GrainsLastTheirSizeWithinEighteenPercent)
{
    const std::vector<SizeCase> cases = {
        { 48000.0, 15.0f, 720.0 },
        { 48000.0, 250.0f, 12000.0 },
        { 192000.0, 80.0f, 15360.0 },
        { 48000.0, 5.0f, 720.0 },     // below the range: 15 ms
        { 48000.0, 1000.0f, 12000.0 }, // above it: 250 ms
    };
    for (const auto& c : cases)
    {
        auto cloud = makeCloud(c.rate, 8, c.sizeMs, 0.65f, 0.35f);
        double shortest = 1.0e30, longest = 0.0;
        float l, r;
        // Runs for 25 mean lengths, so eight grains draw about 200 lengths in all, enough to come
        // near both ends of the jitter range.
        for (int i = 0; i < static_cast<int>(c.expectedSamples * 25.0); ++i)
        {
            cloud.process(bank(), 110.0, 0.3f, 0.0f, l, r);
            for (const auto& g : cloud.grains)
            {
                // A grain's life runs from 0 to 1, so the inverse of its step is its length in
                // samples.
                const double length = 1.0 / g.lifeStep;
                shortest = std::min(shortest, length);
                longest = std::max(longest, length);
            }
        }
        SCOPED_TRACE(c.sizeMs);
        // For a mean of 720 samples the lengths may run from 590.4 to 849.6, with one sample of
        // slack at either end.
        EXPECT_GE(shortest, c.expectedSamples * 0.82 - 1.0);
        EXPECT_LE(longest, c.expectedSamples * 1.18 + 1.0);
        // The jitter really spreads the lengths over most of the range.
        EXPECT_LT(shortest, c.expectedSamples * 0.90);
        EXPECT_GT(longest, c.expectedSamples * 1.10);
    }
}

TEST(GrainCloud, ScatterStaysWithinItsBoundsAndSpreadAndTravelZeroRemoveIt)
{
    auto wide = makeCloud(48000.0, 8, 15.0f, 1.0f, 1.0f);
    float l, r;
    double maxPitch = 0.0, maxPan = 0.0, maxOffset = 0.0, maxDrift = 0.0;
    // One second of 15 ms grains gives about 66 lives in each of eight slots, over 500 draws, so
    // the largest values seen should come close to the limits.
    for (int i = 0; i < 48000; ++i)
    {
        wide.process(bank(), 440.0, 0.5f, 0.0f, l, r);
        for (const auto& g : wide.grains)
        {
            // Turns the ratio into semitones, so the limit of 0.7 allows ratios up to about 1.041
            // and down to its inverse.
            maxPitch = std::max(maxPitch, std::fabs(12.0 * std::log2(g.pitchRatio)));
            maxPan = std::max(maxPan, static_cast<double>(std::fabs(g.pan)));
            maxOffset = std::max(maxOffset, static_cast<double>(std::fabs(g.positionOffset)));
            maxDrift = std::max(maxDrift, static_cast<double>(std::fabs(g.positionDrift)));
        }
    }
    EXPECT_LE(maxPitch, 0.7 + 1.0e-9);
    EXPECT_GT(maxPitch, 0.6);
    EXPECT_LE(maxPan, 0.85 + 1.0e-6);
    EXPECT_GT(maxPan, 0.75);
    EXPECT_LE(maxOffset, 0.35 + 1.0e-6);
    EXPECT_LE(maxDrift, 0.65 + 1.0e-6);

    auto still = makeCloud(48000.0, 8, 15.0f, 0.0f, 0.0f);
    for (int i = 0; i < 4800; ++i)
    {
        still.process(bank(), 440.0, 0.5f, 0.0f, l, r);
        ASSERT_EQ(l, r); // centre pan: both channels equal
        for (const auto& g : still.grains)
        {
            // Exact equality is meant: with no scatter the ratio must be 1 itself, not a rounded
            // neighbour that would slowly detune the grains.
            ASSERT_EQ(g.pitchRatio, 1.0);
            ASSERT_EQ(g.pan, 0.0f);
            ASSERT_EQ(g.positionOffset, 0.0f);
            ASSERT_EQ(g.positionDrift, 0.0f);
            ASSERT_NEAR(g.phaseStep, 440.0 / 48000.0, 1.0e-15);
        }
    }
}

TEST(GrainCloud, FullRightPanPutsTheWholeCloudRightAtThreeDecibelsUp)
{
    // The two clouds share a seed, so they hold the same grains and differ only in pan. Spread has
    // to be 0, as pan scatter would move grains away from the hard right position.
    auto centre = makeCloud(48000.0, 6, 40.0f, 0.0f, 0.3f, 5u);
    auto right = makeCloud(48000.0, 6, 40.0f, 0.0f, 0.3f, 5u);
    for (int i = 0; i < 4800; ++i)
    {
        float cl, cr, rl, rr;
        centre.process(bank(), 330.0, 0.2f, 0.0f, cl, cr);
        right.process(bank(), 330.0, 0.2f, 1.0f, rl, rr);
        // The left gain must be exactly 0. In power, the centre cloud has 0.5 + 0.5 = 1 over both
        // channels and the right one 1.4142 squared = 2, hence the three decibels.
        ASSERT_EQ(rl, 0.0f);
        ASSERT_NEAR(rr, 2.0f * cl, 1.0e-6f); // (1 + 1) x 0.7071 against 0.7071
    }
}

TEST(GrainCloud, CloudSoundsAboutAsLoudAsItsOscillator)
{
    for (double rate : { 48000.0, 192000.0 })
        for (int grains : { 4, 8 })
        {
            auto c = makeCloud(rate, grains, 80.0f, 0.65f, 0.35f, 1234u);
            double square = 0.0;
            const int n = static_cast<int>(rate * 2.0);
            for (int i = 0; i < n; ++i)
            {
                float l, r;
                c.process(bank(), 220.0, 0.0f, 0.0f, l, r);
                ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
                // Averages the power of the two channels, so pan scatter that moves a grain
                // sideways does not count as a change in level by itself.
                square += 0.5 * (static_cast<double>(l) * l + static_cast<double>(r) * r);
            }
            // The factory table's first frame: compare with its own level at centre pan.
            const float* t = bank().table(0, 0);
            double tableSquare = 0.0;
            for (int i = 0; i < WavetableBank::tableSize; ++i)
                tableSquare += static_cast<double>(t[i]) * t[i];
            // The factor 0.5 is the centre pan gain of 0.7071 squared, which puts the table's mean
            // square on the same footing as one channel of the cloud. The wide limits, about -4.4
            // to +3.5 dB, allow for the random overlap of grains.
            const double expected = std::sqrt(tableSquare / WavetableBank::tableSize * 0.5);
            const double level = std::sqrt(square / n);
            EXPECT_GT(level, 0.6 * expected) << rate << " " << grains;
            EXPECT_LT(level, 1.5 * expected) << rate << " " << grains;
        }
}

TEST(GrainCloud, SameSeedReplaysAndAnotherSeedDiffers)
{
    auto a = makeCloud(48000.0, 6, 60.0f, 0.65f, 0.35f, 7u);
    auto b = makeCloud(48000.0, 6, 60.0f, 0.65f, 0.35f, 7u);
    auto c = makeCloud(48000.0, 6, 60.0f, 0.65f, 0.35f, 8u);
    bool differs = false;
    for (int i = 0; i < 4800; ++i)
    {
        float al, ar, bl, br, cl, cr;
        a.process(bank(), 200.0, 0.4f, 0.1f, al, ar);
        b.process(bank(), 200.0, 0.4f, 0.1f, bl, br);
        c.process(bank(), 200.0, 0.4f, 0.1f, cl, cr);
        ASSERT_EQ(al, bl);
        ASSERT_EQ(ar, br);
        // One differing sample is enough. It is collected over the whole run because the two seeds
        // may agree at first.
        differs = differs || al != cl;
    }
    EXPECT_TRUE(differs);
}

TEST(GrainCloud, ExtremeInputsStayFiniteWithoutAllocation)
{
    auto c = makeCloud(48000.0, 8, 15.0f, 1.0f, 1.0f);
    const std::vector<double> frequencies { 0.0, -50.0, 1.0e9, NAN, INFINITY, 21000.0, 1.0 };
    const std::vector<float> positions { -4.0f, 7.0f, NAN, 0.5f };
    const WavetableBank& factory = bank(); // built once, before the guard
    test::AllocationGuard guard;
    // One cloud goes through all the combinations without a clear, so a NaN or infinity that got
    // into a grain's state would also spoil the ordinary inputs that follow.
    for (double f : frequencies)
        for (float p : positions)
            for (float pan : { -3.0f, 3.0f, NAN })
                for (int i = 0; i < 300; ++i)
                {
                    float l, r;
                    c.process(factory, f, p, pan, l, r);
                    ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
                    // The step is in cycles per sample: 1e9 Hz at 48 kHz would be over 20000
                    // cycles a sample and has to be held to 0.45.
                    for (const auto& g : c.grains)
                        ASSERT_LE(g.phaseStep, 0.45);
                }
    EXPECT_EQ(guard.allocations(), 0u);
    // The cloud had size 15, spread 1 and travel 1, so the values checked below show that NaN
    // brings fixed defaults and does not keep the earlier setting.
    c.setSettings(NAN, NAN, NAN, NAN);
    EXPECT_EQ(c.sizeMs, 80.0f);
    EXPECT_EQ(c.spread, 0.65f);
    EXPECT_EQ(c.travel, 0.35f);
}

// An instrument playback with one voice reading a constant pair.
struct FakePlayback
{
    bool active = true;
    float left = 0.5f, right = 0.25f;
    // Mutable because the cloud reads through a const function; it lets a test see which offset
    // was asked for.
    mutable double lastOffset = 0.0;
    // The cloud accepts this type without a common base class, so these two functions are all it
    // needs from a playback.
    bool hasActiveInstrumentVoice() const { return active; }
    void readInstrumentGrain(const SamplePlaybackData&, double offset, float& l, float& r) const
    {
        lastOffset = offset;
        l = left;
        r = right;
    }
};

TEST(GrainCloud, InstrumentModeIsSilentWithoutVoicesAndNormalisesByTheWindows)
{
    SamplePlaybackData data;
    FakePlayback playback;
    playback.active = false;
    auto c = makeCloud(48000.0, 8, 50.0f, 0.0f, 0.0f, 3u);
    // Starting at 1 proves that the call writes zeros and does not merely leave the outputs alone.
    float l = 1.0f, r = 1.0f;
    c.processInstrument(data, playback, 0.0f, l, r);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(c.seed, 3u); // nothing advanced
    EXPECT_FALSE(c.instrumentReady);

    playback.active = true;
    // At 48 kHz a 50 ms grain lasts about 2400 samples, so the loop covers some four lives. Grains
    // expire and restart meanwhile, and the division by the window sum has to keep the output
    // constant at about 0.3536 and 0.1768.
    for (int i = 0; i < 9600; ++i)
    {
        c.processInstrument(data, playback, 0.0f, l, r);
        // Eight staggered windows sum above 1: the output is the constant pair at centre pan.
        ASSERT_NEAR(l, 0.5f * DoraziCloud::panLaw, 1.0e-5f);
        ASSERT_NEAR(r, 0.25f * DoraziCloud::panLaw, 1.0e-5f);
        ASSERT_EQ(playback.lastOffset, 0.0); // spread and travel 0: read where the voices are
    }
    EXPECT_TRUE(c.ready);
    EXPECT_TRUE(c.instrumentReady);

    // Back to a wavetable source: the grains start afresh.
    c.process(bank(), 220.0, 0.0f, 0.0f, l, r);
    EXPECT_FALSE(c.instrumentReady);
}
// Folds a stereo sample's bits into an FNV-1a hash.
void foldBits(std::uint64_t& hash, float l, float r)
{
    // Copying the raw bits tells apart values that compare equal, such as 0 and -0, and gives NaN
    // a definite pattern to hash.
    std::uint32_t bits[2];
    std::memcpy(&bits[0], &l, sizeof(float));
    std::memcpy(&bits[1], &r, sizeof(float));
    for (std::uint32_t b : bits)
        for (int k = 0; k < 4; ++k)
        {
            // Takes the low byte first by shifting, so the order does not depend on how the
            // machine stores the word.
            hash ^= (b >> (8 * k)) & 0xFFu;
            hash *= 1099511628211ull;
        }
}

// The wavetable cloud's output bits, pinned: every grain count, grains
// expiring and restarting at every sample offset, sizes at both ends, retuned
// pitch, positions past both ends, hard and NaN pans, one-frame and empty
// banks, and a return from the instrument mode.
TEST(GrainCloud, WavetableOutputBitsStayPinned)
{
    const auto oneFrame = WavetableBank::fromFrames({ std::vector<float>(2048, 0.0f) }, "one", false);
    std::vector<float> ramp(2048);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = std::sin(6.2831853f * static_cast<float>(i) / 2048.0f) + 0.3f * std::sin(18.849556f * static_cast<float>(i) / 2048.0f);
    const auto twoFrames = WavetableBank::fromFrames({ ramp, std::vector<float>(2048, 0.5f) }, "two", false);
    const WavetableBank empty;
    // These pointers only borrow: the banks made above own the tables and must outlive the loops.
    const WavetableBank* banks[] = { &bank(), oneFrame.get(), twoFrames.get(), &empty };

    std::uint64_t hash = 1469598103934665603ull;
    for (const WavetableBank* b : banks)
        for (int grains = 1; grains <= DoraziCloud::maxGrains; ++grains)
            for (float size : { 15.0f, 80.0f, 250.0f })
            {
                const float spread = grains % 2 != 0 ? 0.65f : 1.0f;
                const float travel = size > 100.0f ? 0.0f : 0.8f;
                // The seed differs for every pair of count and size, for example 7919 + 15 = 7934
                // for one grain of 15 ms, so no two settings replay the same draws.
                auto c = makeCloud(grains % 3 == 0 ? 96000.0 : 44100.0, grains, size, spread, travel,
                                   static_cast<std::uint32_t>(grains * 7919) + static_cast<std::uint32_t>(size));
                for (int i = 0; i < 6000; ++i)
                {
                    // The integer division raises the pitch by an octave every 1000 samples, from
                    // 55 to 1760 Hz, and the 0.37 Hz added in every other block of 250 samples
                    // retunes grains in mid-life.
                    const double f = 55.0 * std::exp2(static_cast<double>(i / 1000)) + (i % 500 < 250 ? 0.0 : 0.37);
                    // Sweeps from -0.2 to just under 1.2 every 1200 samples, so both ends of the
                    // table positions are overrun.
                    const float position = -0.2f + 1.4f * static_cast<float>(i % 1200) / 1200.0f;
                    const float pan = i < 5000 ? 0.9f * std::sin(0.003f * static_cast<float>(i)) : (i < 5500 ? 3.0f : NAN);
                    float l = 0.0f, r = 0.0f;
                    c.process(*b, f, position, pan, l, r);
                    foldBits(hash, l, r);
                }
                FakePlayback playback;
                float l = 0.0f, r = 0.0f;
                // These samples are not hashed. They only put the cloud into instrument mode, so
                // that the wavetable calls after them start the grains afresh.
                for (int i = 0; i < 100; ++i)
                    c.processInstrument(SamplePlaybackData {}, playback, 0.0f, l, r);
                for (int i = 0; i < 400; ++i)
                {
                    c.process(*b, 330.0, 0.5f, -0.4f, l, r);
                    foldBits(hash, l, r);
                }
            }
    // The hash runs through all banks, counts and sizes in order, so a mismatch says that some bit
    // changed but not where. Reordering the loops or the float arithmetic changes it too.
    EXPECT_EQ(hash, 0x0d18dcdd9caa942full) << std::hex << hash;
}

// Hostile pitches and positions, settings, grain counts and seeds changed
// mid-run, the first note again after a clear: the output bits stay pinned.
TEST(GrainCloud, HostileAndMovingInputBitsStayPinned)
{
    const double pitches[] = { 0.0, -40.0, NAN, INFINITY, 1.0e9, 3.0, 261.6, 18000.0 };
    const float positions[] = { NAN, -INFINITY, INFINITY, 3.0e38f, -1.0f, 0.999f, 0.25f };
    std::uint64_t hash = 1469598103934665603ull;
    for (double rate : { 44100.0, 96000.0 })
    {
        auto c = makeCloud(rate, 8, 15.0f, 1.0f, 1.0f, 4242u);
        float l = 0.0f, r = 0.0f;
        for (int i = 0; i < 12000; ++i)
        {
            if (i % 1500 == 700)
                c.setSettings(1.0f, 15.0f + static_cast<float>(i % 7) * 40.0f, (i % 3) * 0.5f, (i % 5) * 0.25f);
            // Drops from eight grains to five while grains are sounding, and the clear at 8000
            // then makes the next call stagger them again from a new seed.
            if (i == 4000)
                c.configure(rate, 5);
            if (i == 8000)
                c.clear(77u);
            // Three samples in every 97 are hostile, so ordinary input follows each burst and
            // shows what it left in the grains. The indices step modulo 8 and 7, which pairs
            // pitches and positions in changing ways.
            const bool hostile = i % 97 < 3;
            const double f = hostile ? pitches[static_cast<std::size_t>(i % 8)]
                                     : 110.0 * std::exp2(static_cast<double>(i % 600) / 300.0);
            const float position = hostile ? positions[static_cast<std::size_t>(i % 7)]
                                           : 0.5f + 0.5f * std::sin(0.001f * static_cast<float>(i));
            // The pan rises from -1.2 to 1.194 every 400 samples and so passes both limits.
            c.process(bank(), f, position, (i % 400) * 0.006f - 1.2f, l, r);
            foldBits(hash, l, r);
        }
    }
    EXPECT_EQ(hash, 0x36538042f25a1295ull) << std::hex << hash;
}

// Runs of held frequency and pan over held and moving positions, runs of every
// length from 1 to 150 across grain restarts, hostile pitches and positions at
// run starts, settings, grain counts and seeds changed between runs, the
// instrument mode between runs, banks of 0, 1, 2 and 4 frames, two rates: the
// run renderer's bits stay those of one process call a sample.
std::uint64_t runChecksum(bool runs)
{
    // Four frames that are easy to tell apart: 1 to 4 sine cycles at amplitudes 1, 0.8, 0.6 and
    // 0.4, so reading the wrong frame changes the output.
    std::vector<std::vector<float>> frames;
    for (int k = 0; k < 4; ++k)
    {
        std::vector<float> w(2048);
        for (std::size_t i = 0; i < w.size(); ++i)
            w[i] = std::sin(6.2831853f * static_cast<float>(static_cast<std::size_t>(k + 1) * i) / 2048.0f) * (1.0f - 0.2f * static_cast<float>(k));
        frames.push_back(w);
    }
    const auto four = WavetableBank::fromFrames(frames, "four", false);
    const auto one = WavetableBank::fromFrames({ frames[1] }, "one", false);
    const WavetableBank empty;
    const WavetableBank* banks[] = { &bank(), four.get(), one.get(), &empty };
    const double pitches[] = { 0.0, -40.0, NAN, INFINITY, 1.0e9, 3.0, 261.6, 18000.0, 27.5 };
    const float positions[] = { NAN, -INFINITY, INFINITY, 3.0e38f, -1.0f, 0.999f, 0.25f, 1.0f };
    std::uint64_t hash = 1469598103934665603ull;
    // Must hold the longest run, 150 samples; the buffers are reused by every run.
    std::vector<float> moving(160), left(160), right(160);
    for (double rate : { 44100.0, 96000.0 })
        for (int grains : { 4, 6, 8, 3 })
            for (const WavetableBank* b : banks)
            {
                auto c = makeCloud(rate, grains, 15.0f + static_cast<float>(grains) * 5.0f, 1.0f, 0.9f,
                                   static_cast<std::uint32_t>(grains * 131) + static_cast<std::uint32_t>(rate));
                FakePlayback playback;
                // Counts samples across runs, so the moving position goes on where the last run
                // ended and does not restart with each one.
                int at = 0;
                for (int run = 0; run < 220; ++run)
                {
                    // Since 37 and 150 share no factor, any 150 runs in a row take every length
                    // from 1 to 150 once. With 4 grains the first runs are 5, 42 and 79 samples
                    // long.
                    const int n = 1 + (run * 37 + grains) % 150;
                    const bool hostile = run % 23 == 5;
                    const double f = hostile ? pitches[static_cast<std::size_t>(run % 9)]
                                             : 80.0 * std::exp2(static_cast<double>(run % 40) / 9.0);
                    const float pan = run % 31 == 7 ? NAN : (run % 9) * 0.3f - 1.3f;
                    // Every third run passes no position array and uses the held value, so hostile
                    // held positions count only there: run 51 holds 3.0e38 at a pitch of 261.6 Hz.
                    const bool moves = run % 3 != 0;
                    const float held = hostile ? positions[static_cast<std::size_t>(run % 8)]
                                               : 0.5f + 0.45f * std::sin(0.01f * static_cast<float>(run));
                    // In some runs every fifth position is hostile, the first at j = 2, which puts
                    // bad values inside a run and not only at its start. The others swing from
                    // -0.1 to 1.1, past both ends.
                    for (int j = 0; j < n; ++j)
                        moving[static_cast<std::size_t>(j)] =
                            (run % 17 == 4 && j % 5 == 2) ? positions[static_cast<std::size_t>(j % 8)]
                                                         : 0.5f + 0.6f * std::sin(0.0007f * static_cast<float>(at + j));
                    if (run % 40 == 13)
                        c.setSettings(1.0f, 15.0f + static_cast<float>(run % 7) * 35.0f, (run % 3) * 0.5f, (run % 5) * 0.25f);
                    // Gives 8 grains for 4, 5 for 3, and the same count again for 6 and 8, so a
                    // reconfigure without a change is covered too.
                    if (run == 90)
                        c.configure(rate, 8 - grains % 4);
                    if (run == 150)
                        c.clear(1234u + static_cast<std::uint32_t>(grains));
                    // Leaving the instrument mode makes the next run start its grains afresh, so
                    // that path has to match between the two renderers as well.
                    if (run % 50 == 25)
                    {
                        float l = 0.0f, r = 0.0f;
                        for (int i = 0; i < 30; ++i)
                            c.processInstrument(SamplePlaybackData {}, playback, 0.1f, l, r);
                    }
                    // Both branches must get the same pitch, position and pan for each sample; a
                    // null array stands for the held position. Any input changed in one has to
                    // change in the other, or the checksums part.
                    if (runs)
                        c.processRun(*b, f, moves ? moving.data() : nullptr, held, pan, left.data(), right.data(), n);
                    else
                        for (int j = 0; j < n; ++j)
                            c.process(*b, f, moves ? moving[static_cast<std::size_t>(j)] : held, pan,
                                      left[static_cast<std::size_t>(j)], right[static_cast<std::size_t>(j)]);
                    // Hashing after the run keeps the order of samples the same for both ways of
                    // rendering.
                    for (int j = 0; j < n; ++j)
                        foldBits(hash, left[static_cast<std::size_t>(j)], right[static_cast<std::size_t>(j)]);
                    at += n;
                }
            }
    return hash;
}

// Recorded on the renderer of one sample a call, before the runs had lanes.
TEST(GrainCloud, RunsMatchTheRecordedChecksum)
{
    constexpr std::uint64_t recorded = 0x6454ce7e054d10ffull;
    // Checks the one-sample path first: if this fails too, the cloud itself has changed and not
    // just the run renderer.
    EXPECT_EQ(runChecksum(false), recorded) << std::hex << runChecksum(false);
    EXPECT_EQ(runChecksum(true), recorded) << std::hex << runChecksum(true);
    // The width limit outlasts this call, so it is set back to eight at the end. EXPECT does not
    // leave the test on a mismatch, so that last line is still reached.
    limitLaneWidth(LaneWidth::one);
    EXPECT_EQ(runChecksum(true), recorded) << std::hex << runChecksum(true);
    limitLaneWidth(LaneWidth::eight);
}

} // namespace
} // namespace tembra
