// Instrument regions through the oscillator: choke fades, release tails,
// exported voices read back by the grain cloud, legato re-selection, the
// phase offset handed to the regions, and the Zaded-sample feedback history.
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/WavetableBank.h"
#include "engine/oscillators/samples/SampleHistoryRing.h"
#include "engine/voice/SampleSequenceState.h"
#include "tests/engine/oscillators/SampleSourceRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace tembra;

namespace
{
constexpr double rate = 48000.0;
constexpr int regionFrames = 4000;

// One region of `regionFrames` frames per zone; frame i of zone k holds value(k, i) on both channels.
std::shared_ptr<const WavetableBank> regionBank(const std::vector<SampleRegion>& zones,
                                                const std::function<float(int, int)>& value)
{
    SamplePlaybackData d;
    d.sampleMode = 4;
    d.sampleRate = rate;
    d.selectRegionByMidiNote = true;
    const int n = static_cast<int>(zones.size());
    d.left.resize(static_cast<std::size_t>(n * regionFrames));
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < regionFrames; ++i)
            d.left[static_cast<std::size_t>(k * regionFrames + i)] = value(k, i);
    d.right = d.left;
    for (int k = 0; k < n; ++k)
    {
        SampleRegion r = zones[static_cast<std::size_t>(k)];
        r.first = k * regionFrames;
        r.end = r.first + regionFrames;
        if (r.loopEnd > r.loopStart)
        {
            r.loopStart += r.first;
            r.loopEnd += r.first;
        }
        if (r.releaseStart > 0)
            r.releaseStart += r.first;
        r.rate = rate;
        d.regions.push_back(r);
        d.regionNames.push_back("zone.wav");
    }
    return WavetableBank::fromSample(std::move(d), "instrument");
}

// A plain wavetable oscillator (neutral colour) playing the bank's instrument.
struct RegionPlayer
{
    Oscillator osc;

    RegionPlayer(const WavetableBank* bank, int note, float velocity = 1.0f, bool zadedSample = false)
    {
        OscillatorSourceParameters p = test::sampleSourceRecord();
        p.character = 0.35f;
        if (zadedSample)
        {
            p.synthesisCore = 2;
            p.zadedSample = true;
        }
        osc.prepare(rate, bank, rate);
        osc.setSourceParameters(p, Fm4Parameters {});
        osc.setFrequency(440.0 * std::exp2((note - 69) / 12.0));
        osc.reset(0.0);
        osc.setNoteExpression(velocity, false, note);
        osc.sourceNoteOn(true);
        osc.sourceChanged = false; // no declick: the tests compare plain reads
    }

    float next(float position = 0.0f, double phase = 0.0, bool capture = false,
               OscWarpMode warp = OscWarpMode::off, float amount = 0.0f)
    {
        return osc.processSample(position, phase, warp, amount, 0.0f, OscWarpMode::off, 0.0f, capture);
    }
};

float constantZones(int k, int) { return 0.1f * static_cast<float>(k + 1); }
float ramp(int, int i) { return 1.0e-4f * static_cast<float>(i); }
} // namespace

TEST(InstrumentOscillator, AChokedRegionFadesEightyDecibelsOverItsReleaseTime)
{
    // Zone 0 (keys up to 64) is choked by group 7; zone 1 (keys above) is group 7.
    SampleRegion choked;
    choked.highKey = 64;
    choked.offBy = 7;
    choked.loopStart = 100;
    choked.loopEnd = 3000;
    choked.releaseSeconds = 0.01f; // the fade: 480 samples
    SampleRegion choker;
    choker.lowKey = 65;
    choker.chokeGroup = 7;
    const auto bank = regionBank({choked, choker}, constantZones);
    const SamplePlaybackData& d = *bank->sample();
    ASSERT_TRUE(d.hasChokeGroups);
    SampleSequenceState sequences;

    RegionPlayer first(bank.get(), 60);
    first.osc.setSampleSequence(sequences.next(d, 60, 1.0f, 261.63));
    for (int i = 0; i < 1000; ++i)
        ASSERT_NEAR(first.next(), 0.1f, 1e-6f) << "sample " << i;

    // Another note of group 7 starts: the first note's region fades out.
    RegionPlayer second(bank.get(), 72);
    second.osc.setSampleSequence(sequences.next(d, 72, 1.0f, 523.25));
    EXPECT_NEAR(second.next(), 0.2f, 1e-6f);
    for (int k = 0; k < 480; ++k)
    {
        const double expected = 0.1 * std::exp(-9.210340371976184 * k / 480.0);
        ASSERT_NEAR(first.next(), expected, 1e-5) << "fade sample " << k;
    }
    EXPECT_LE(std::abs(first.next()), 1.0e-5f); // the fade's clock may fall a rounding short of 10 ms
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ(first.next(), 0.0f) << "after the fade, sample " << k;
    // The choking note plays on.
    EXPECT_NEAR(second.next(), 0.2f, 1e-6f);
}

TEST(InstrumentOscillator, AReleaseTailFadesInOverTwentyFourMillisecondsUnderTheReleaseEnvelope)
{
    // Loop [100, 600) holds 0.1; the tail from frame 700 holds 0.5.
    SampleRegion zone;
    zone.loopStart = 100;
    zone.loopEnd = 600;
    zone.releaseStart = 700;
    zone.releaseSeconds = 1.0f;
    const auto bank = regionBank({zone}, [](int, int i) { return i < 700 ? 0.1f : 0.5f; });
    ASSERT_EQ(bank->sample()->regions[0].releaseStart, 700);
    RegionPlayer voice(bank.get(), 60);
    for (int i = 0; i < 2000; ++i)
        ASSERT_NEAR(voice.next(), 0.1f, 1e-6f) << "the body loops, sample " << i;

    voice.osc.sourceNoteOff();
    const double coefficient = std::exp(-8.28930633478 / (rate * 1.0));
    const double fadeSamples = 0.024 * rate;
    for (int k = 0; k < 3000; ++k)
    {
        const double x = std::min(k / fadeSamples, 1.0);
        const double expected = std::pow(coefficient, k) * (0.1 + x * 0.4);
        ASSERT_NEAR(voice.next(), expected, 2e-5) << "release sample " << k;
    }
}

TEST(InstrumentOscillator, ExportedVoicesReadBackAtATimeOffset)
{
    SampleRegion zone; // unlooped, a ramp
    const auto bank = regionBank({zone}, ramp);
    const SamplePlaybackData& d = *bank->sample();
    RegionPlayer voice(bank.get(), 67); // a fifth above the root: about 1.5 frames a sample
    float y = 0.0f;
    for (int i = 0; i < 1000; ++i)
        y = voice.next(0.0f, 0.0, true);
    const SamplePlayback& playback = voice.osc.samplePlayback();
    ASSERT_EQ(playback.exportCount(), 1);
    const SamplePlayback::RegionVoice& v = playback.regionVoice(0);
    const double step = v.step;
    EXPECT_NEAR(step, std::exp2(7.0 / 12.0), 1e-9);
    const double renderedAt = v.position - step; // the frame the last sample read

    float left = 0.0f, right = 0.0f;
    playback.readInstrumentGrain(d, 0.0, left, right);
    EXPECT_NEAR(0.5f * (left + right), y, 1e-6f) << "offset 0 is the sample just played";
    for (const double offset : {-300.0, -12.5, 40.0, 900.0})
    {
        playback.readInstrumentGrain(d, offset, left, right);
        EXPECT_NEAR(left, 1.0e-4 * (renderedAt + step * offset), 1e-6) << "offset " << offset;
        EXPECT_EQ(left, right);
    }
    // Before the voice's start and past the region's end nothing is read.
    playback.readInstrumentGrain(d, -renderedAt / step - 10.0, left, right);
    EXPECT_EQ(left, 0.0f);
    playback.readInstrumentGrain(d, (regionFrames - renderedAt) / step + 10.0, left, right);
    EXPECT_EQ(left, 0.0f);
}

TEST(InstrumentOscillator, LegatoKeepsTheRegionPlayingOrSelectsTheNewKeysRegion)
{
    SampleRegion low;
    low.highKey = 64;
    SampleRegion high;
    high.lowKey = 65;
    const auto bank = regionBank({low, high}, [](int k, int i) { return 0.1f * static_cast<float>(k + 1) + 1.0e-5f * static_cast<float>(i); });
    RegionPlayer voice(bank.get(), 60);
    for (int i = 0; i < 500; ++i)
        voice.next();
    const SamplePlayback& playback = voice.osc.samplePlayback();
    ASSERT_EQ(playback.regionVoice(0).region, 0);
    const double before = playback.regionVoice(0).position;

    // Legato to 62: the same region carries on from its playhead at the new pitch.
    voice.osc.setFrequency(440.0 * std::exp2((62 - 69) / 12.0));
    voice.osc.setNoteExpression(1.0f, true, 62);
    const float y = voice.next();
    ASSERT_EQ(playback.regionVoiceCount(), 1);
    EXPECT_EQ(playback.regionVoice(0).region, 0);
    const double step = std::exp2(2.0 / 12.0);
    EXPECT_NEAR(playback.regionVoice(0).position, before + step, 1e-9);
    EXPECT_NEAR(y, 0.1f + 1.0e-5f * static_cast<float>(before), 1e-6f);

    // Legato to 70: the high region starts from its first frame.
    voice.osc.setFrequency(440.0 * std::exp2((70 - 69) / 12.0));
    voice.osc.setNoteExpression(1.0f, true, 70);
    EXPECT_NEAR(voice.next(), 0.2f, 1e-6f);
    ASSERT_EQ(playback.regionVoiceCount(), 1);
    EXPECT_EQ(playback.regionVoice(0).region, 1);
    EXPECT_NEAR(playback.regionVoice(0).position, regionFrames + std::exp2(10.0 / 12.0), 1e-9);

    // Without legato the same note keeps its voice untouched.
    voice.osc.setNoteExpression(1.0f, false, 62);
    voice.next();
    EXPECT_EQ(playback.regionVoice(0).region, 1);
}

TEST(InstrumentOscillator, APhaseInputOfThreeQuartersReadsAQuarterCycleBack)
{
    // Without warps or phase colour the phase input is folded into -0.5..0.5:
    // 0.75 reads a quarter of the root's period behind the playhead, as -0.25 does.
    SampleRegion zone;
    const auto bank = regionBank({zone}, ramp);
    const double period = rate / 261.6255653005986; // frames in one cycle of the root (note 60)
    RegionPlayer threeQuarters(bank.get(), 60), quarterBack(bank.get(), 60), none(bank.get(), 60);
    for (int i = 0; i < 400; ++i)
    {
        const float a = threeQuarters.next(0.5f, 0.75);
        const float b = quarterBack.next(0.5f, -0.25);
        const float c = none.next(0.5f, 0.0);
        ASSERT_EQ(a, b) << "sample " << i;
        const double playhead = (regionFrames - 1) * 0.5 + i; // the start position, then one frame a sample
        ASSERT_NEAR(c, 1.0e-4 * playhead, 1e-6) << "sample " << i;
        ASSERT_NEAR(a, 1.0e-4 * (playhead - 0.25 * period), 1e-6) << "sample " << i;
    }
}

TEST(SampleHistoryRingTest, IndexRulesForEveryLength)
{
    struct Case
    {
        int length;
        int indexAfterThreeWrites;
    };
    for (const Case c : {Case {1, 0}, Case {2, 1}, Case {-1, 0}, Case {0, 3}})
    {
        SampleHistoryRing ring;
        ring.length = c.length;
        ring.write(1.0f);
        ring.write(2.0f);
        ring.write(3.0f);
        EXPECT_EQ(ring.index, c.indexAfterThreeWrites) << "length " << c.length;
    }
    // Length 2: the slot about to be overwritten holds the sample two writes ago.
    SampleHistoryRing two;
    two.length = 2;
    two.write(0.5f);
    two.write(-0.25f);
    EXPECT_EQ(two.oldest(), 0.5f);
    // Clamped to +-8, non-finite values become 0; past the storage reads are 0 and writes go nowhere.
    SampleHistoryRing one;
    one.write(100.0f);
    EXPECT_EQ(one.oldest(), 8.0f);
    one.write(std::nanf(""));
    EXPECT_EQ(one.oldest(), 0.0f);
    one.write(-std::numeric_limits<float>::infinity());
    EXPECT_EQ(one.oldest(), 0.0f);
    SampleHistoryRing counting;
    counting.length = 0;
    for (int i = 0; i < 5; ++i)
        counting.write(1.0f);
    EXPECT_EQ(counting.index, 5);
    EXPECT_EQ(counting.oldest(), 0.0f);
}

TEST(InstrumentOscillator, TheZadedSampleFeedbackWarpReadsTheRenderersOwnPastOutput)
{
    // The warp moves the read by 0.6019104 a^2 h cycles, h the previous output.
    SampleRegion zone;
    const auto bank = regionBank({zone}, ramp);
    const double period = rate / 261.6255653005986;
    RegionPlayer warped(bank.get(), 60, 1.0f, true), plain(bank.get(), 60, 1.0f, true);
    float previous = 0.0f;
    for (int i = 0; i < 300; ++i)
    {
        const float y = warped.next(0.5f, 0.0, false, OscWarpMode::selfPhaseDistortion, 1.0f);
        const float x = plain.next(0.5f);
        if (i == 0)
        {
            ASSERT_EQ(y, x) << "an empty history moves nothing";
        }
        const double base = warped.osc.phase() - 1.0 / period; // the phase this sample was read at
        double shift = base + 0.6019104 * previous;
        shift = shift - std::floor(shift) - (base - std::floor(base));
        if (std::abs(shift) > 0.5)
            shift = std::remainder(shift, 1.0);
        ASSERT_NEAR(y, x + 1.0e-4 * shift * period, 2e-6) << "sample " << i;
        previous = y;
    }
}

TEST(InstrumentOscillator, TheShownRegionIsTheFirstOneStillSounding)
{
    // Two layers on the low keys: a one-shot choked by group 7, and a loop; a high key is group 7.
    SampleRegion oneShot;
    oneShot.highKey = 64;
    oneShot.offBy = 7;
    oneShot.releaseSeconds = 0.01f;
    SampleRegion looped;
    looped.highKey = 64;
    looped.loopStart = 100;
    looped.loopEnd = 3000;
    SampleRegion choker;
    choker.lowKey = 65;
    choker.chokeGroup = 7;
    const auto bank = regionBank({oneShot, looped, choker}, constantZones);
    const SamplePlaybackData& d = *bank->sample();
    SampleSequenceState sequences;
    RegionPlayer low(bank.get(), 60);
    low.osc.setSampleSequence(sequences.next(d, 60, 1.0f, 261.63));
    std::int32_t region = -1;
    float position = -1.0f;
    for (int i = 0; i < 2000; ++i)
        low.next();
    ASSERT_TRUE(low.osc.samplePlayback().playingRegion(d, region, position));
    EXPECT_EQ(region, 0);
    EXPECT_NEAR(position, 2000.0f / regionFrames, 1e-6f);

    RegionPlayer high(bank.get(), 72);
    high.osc.setSampleSequence(sequences.next(d, 72, 1.0f, 523.25));
    high.next();
    for (int i = 0; i < 200; ++i) // inside the 480-sample choke fade the one-shot still shows
        low.next();
    ASSERT_TRUE(low.osc.samplePlayback().playingRegion(d, region, position));
    EXPECT_EQ(region, 0);
    for (int i = 0; i < 400; ++i)
        low.next();
    ASSERT_TRUE(low.osc.samplePlayback().playingRegion(d, region, position));
    EXPECT_EQ(region, 1) << "the choked one-shot is silent: the loop shows";

    // A one-shot that has played to its end is not shown either.
    RegionPlayer lone(bank.get(), 72);
    for (int i = 0; i < regionFrames + 10; ++i)
        lone.next(0.0f, 0.0);
    EXPECT_FALSE(lone.osc.samplePlayback().playingRegion(d, region, position));
}
