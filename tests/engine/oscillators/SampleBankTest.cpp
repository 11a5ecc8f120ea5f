// Imported sample records and WavetableBank::fromSample: the linear read,
// validation, the values it completes, and the phase-vocoder analysis.
#include "engine/oscillators/WavetableBank.h"
#include "tests/engine/oscillators/HarmonicProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

using tembra::SamplePlaybackData;
using tembra::SampleRegion;
using tembra::WavetableBank;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The left value equals the frame index and the right is its negative, so a read shows directly
// which position and channel it came from.
SamplePlaybackData rampData(int frames)
{
    SamplePlaybackData d;
    d.left.resize(static_cast<std::size_t>(frames));
    d.right.resize(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
    {
        d.left[static_cast<std::size_t>(i)] = static_cast<float>(i);
        d.right[static_cast<std::size_t>(i)] = -static_cast<float>(i);
    }
    return d;
}

// Both channels carry the same sine, which makes the recording mono for the analysis. Tests that
// need two different channels overwrite the right one afterwards.
SamplePlaybackData sineData(int frames, double hz, double rate, double amplitude = 0.5)
{
    SamplePlaybackData d;
    d.sampleRate = rate;
    d.left.resize(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        d.left[static_cast<std::size_t>(i)] =
            static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate));
    d.right = d.left;
    return d;
}

// A region covers first up to but not including end, so (0, 100) and (100, 300) touch without
// sharing a frame. The remaining fields keep their defaults, which means no loop in the tests
// below.
SampleRegion region(int first, int end)
{
    SampleRegion r;
    r.first = first;
    r.end = end;
    return r;
}
} // namespace

// --- SamplePlaybackData::read ----------------------------------------------

TEST(SamplePlaybackRead, InterpolatesAndStaysInsideTheArrays)
{
    const SamplePlaybackData d = rampData(100);
    struct Case { int channel; double position; int limit; float value; };
    // The limit acts as a shorter length. With 10, position 9.5 finds its next index clamped to
    // frame 9 and reads 9, while 10.0 is outside and reads 0. A limit of 0 or below has no effect,
    // and one of 200 does not extend the 100 frames. NaN and infinity also read 0.
    const Case cases[] = {
        {0, 1.5, 0, 1.5f},     {1, 1.5, 0, -1.5f},   {0, 0.0, 0, 0.0f},    {0, 99.0, 0, 99.0f},
        {0, 99.5, 0, 99.0f},   // next index clamped to the last frame
        {0, 100.0, 0, 0.0f},   {0, -0.001, 0, 0.0f}, {0, std::nan(""), 0, 0.0f},
        {0, std::numeric_limits<double>::infinity(), 0, 0.0f},
        {0, 9.5, 10, 9.0f},    {0, 10.0, 10, 0.0f},  {0, 50.0, 10, 0.0f},
        {0, 50.0, 200, 50.0f}, {0, 50.0, -3, 50.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(d.read(c.channel, c.position, c.limit), c.value) << c.position << " limit " << c.limit;
}

// --- fromSample: refusals ---------------------------------------------------

TEST(SampleBankValidation, RefusesEveryBrokenInvariant)
{
    struct Case { const char* what; std::function<void(SamplePlaybackData&)> breakIt; };
    // Each case breaks one rule of a valid two-region recording of 1000 frames. The second region
    // spans 100 to 300, so a loop start of 99 or a loop end of 301 misses by a single frame. With
    // a loop end of -2147483647 and a start of 150, the plain difference does not fit in a 32-bit
    // int, so the order has to be tested without relying on that subtraction.
    const Case cases[] = {
        {"unequal channels", [](auto& d) { d.right.pop_back(); }},
        {"one frame", [](auto& d) { d.left.resize(1); d.right.resize(1); }},
        {"no frames", [](auto& d) { d.left.clear(); d.right.clear(); }},
        {"rate 0", [](auto& d) { d.sampleRate = 0.0; }},
        {"rate negative", [](auto& d) { d.sampleRate = -44100.0; }},
        {"rate NaN", [](auto& d) { d.sampleRate = std::nan(""); }},
        {"rate infinite", [](auto& d) { d.sampleRate = std::numeric_limits<double>::infinity(); }},
        {"seven grain slots", [](auto& d) { d.grainSlotCount = 7; }},
        {"negative grain slot count", [](auto& d) { d.grainSlotCount = -1; }},
        {"slot end past the audio", [](auto& d) { d.grainSlotCount = 1; d.grainSlots[0] = tembra::GrainSlot {0, 1001, 1.0f, 1.0f, 0.0f}; }},
        {"slot empty", [](auto& d) { d.grainSlotCount = 1; d.grainSlots[0] = tembra::GrainSlot {10, 10, 1.0f, 1.0f, 0.0f}; }},
        {"slot pitch 0", [](auto& d) { d.grainSlotCount = 1; d.grainSlots[0] = tembra::GrainSlot {0, 10, 0.0f, 1.0f, 0.0f}; }},
        {"slot gain NaN", [](auto& d) { d.grainSlotCount = 2; d.grainSlots[1] = tembra::GrainSlot {0, 10, 1.0f, kNaN, 0.0f}; }},
        {"zoned without regions", [](auto& d) { d.sampleMode = 4; d.regions.clear(); }},
        {"region rate 7999", [](auto& d) { d.regions[0].rate = 7999.0; }},
        {"region rate 384001", [](auto& d) { d.regions[0].rate = 384001.0; }},
        {"region rate NaN", [](auto& d) { d.regions[0].rate = std::nan(""); }},
        {"sequence without group", [](auto& d) { d.regions[0].sequenceLength = 2; d.regions[0].sequenceGroup = 0; }},
        {"sequence length 129", [](auto& d) { d.regions[0].sequenceLength = 129; d.regions[0].sequenceGroup = 1; }},
        {"sequence position 3 of 2", [](auto& d) { d.regions[0].sequenceLength = 2; d.regions[0].sequenceGroup = 1; d.regions[0].sequencePosition = 3; }},
        {"sequence group 1025", [](auto& d) { d.regions[0].sequenceGroup = 1025; }},
        {"negative sequence group", [](auto& d) { d.regions[0].sequenceGroup = -1; }},
        {"choke group 129", [](auto& d) { d.regions[0].chokeGroup = 129; }},
        {"off-by 129", [](auto& d) { d.regions[0].offBy = 129; }},
        {"region first negative", [](auto& d) { d.regions[0].first = -1; }},
        {"region empty", [](auto& d) { d.regions[0].end = d.regions[0].first; }},
        {"region end past the audio", [](auto& d) { d.regions[0].end = 1001; }},
        {"keys reversed", [](auto& d) { d.regions[0].lowKey = 70; d.regions[0].highKey = 60; }},
        {"velocities reversed", [](auto& d) { d.regions[0].lowVelocity = 100; d.regions[0].highVelocity = 10; }},
        {"loop before region", [](auto& d) { d.regions[1].loopStart = 99; d.regions[1].loopEnd = 200; }},
        {"loop past region", [](auto& d) { d.regions[1].loopStart = 150; d.regions[1].loopEnd = 301; }},
        {"loop of one frame", [](auto& d) { d.regions[1].loopStart = 150; d.regions[1].loopEnd = 151; }},
        {"loop end far below its start", [](auto& d) { d.regions[1].loopStart = 150; d.regions[1].loopEnd = -2147483647; }},
        {"release without loop", [](auto& d) { d.regions[0].releaseStart = 50; }},
        {"release before loop end", [](auto& d) { d.regions[1].loopStart = 120; d.regions[1].loopEnd = 200; d.regions[1].releaseStart = 150; }},
        {"release at region end", [](auto& d) { d.regions[1].loopStart = 120; d.regions[1].loopEnd = 200; d.regions[1].releaseStart = 300; }},
    };

    for (const Case& c : cases)
    {
        SamplePlaybackData d = sineData(1000, 100.0, 44100.0);
        d.sampleMode = 4;
        d.regions = {region(0, 100), region(100, 300)};
        // The unbroken data must be accepted first; otherwise a refusal below could come from the
        // baseline and not from the broken rule. This call gets a copy, because the same data is
        // broken next.
        ASSERT_TRUE(WavetableBank::fromSample(d, "ok")) << "baseline for " << c.what;
        c.breakIt(d);
        EXPECT_FALSE(WavetableBank::fromSample(std::move(d), "broken")) << c.what;
    }
}

// --- fromSample: completed values --------------------------------------------

TEST(SampleBankCompletion, StoresDerivedValuesAndTheRecording)
{
    SamplePlaybackData d = sineData(1000, 100.0, 44100.0, 0.25);
    // This sample is the single peak above the 0.25 sine, so the normalisation gain must be 1 /
    // 0.8 = 1.25. It also makes the channels differ.
    d.left[3] = 0.8f;
    d.sampleRoot = 57;
    d.sampleMode = 4;
    d.selectRegionByMidiNote = true;

    // The loop is 100 frames long and the requested crossfade far longer; it is cut to 50, half
    // the loop.
    SampleRegion wideFade = region(0, 1000);
    wideFade.loopStart = 200;
    wideFade.loopEnd = 300;
    wideFade.crossfade = 10000;
    wideFade.root = 81;
    // A negative crossfade is not refused but becomes 0.
    SampleRegion negativeFade = region(0, 1000);
    negativeFade.loopStart = 200;
    negativeFade.loopEnd = 300;
    negativeFade.crossfade = -5;
    // Frame 499 lies about 0.13 of a cycle into the second period, at roughly 0.18, so ending
    // there would click and the region is marked for an end fade.
    SampleRegion noLoop = region(0, 500); // sample 499 is far above 0.003
    noLoop.crossfade = 40;
    // At 44.1 kHz one cycle of 100 Hz takes exactly 441 frames. The last frame of this region is
    // 441, where the sine is back at zero, so no end fade is needed.
    SampleRegion quietEnd = region(0, 442); // the sine crosses zero at frame 441
    SampleRegion roundRobin = region(0, 100);
    roundRobin.sequenceLength = 3;
    roundRobin.sequencePosition = 2;
    roundRobin.sequenceGroup = 7;
    SampleRegion released = region(0, 1000);
    released.loopStart = 100;
    released.loopEnd = 500;
    // A release may start exactly at the loop end; an earlier start is refused.
    released.releaseStart = 500;
    released.rate = 48000.0;
    released.chokeGroup = 3;
    d.regions = {wideFade, negativeFade, noLoop, quietEnd, roundRobin, released};
    d.regionNames = {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "f.wav"};

    // The data is copied in, since the seam values further down are worked out from the same
    // arrays.
    auto bank = WavetableBank::fromSample(d, "recording");
    ASSERT_TRUE(bank);
    EXPECT_EQ(bank->name(), "recording");
    ASSERT_EQ(bank->frameCount(), 1);
    const SamplePlaybackData* s = bank->sample();
    ASSERT_NE(s, nullptr);

    // Note 69 is 440 Hz: 57 lies an octave below at 220 Hz, and the region root 81 an octave above
    // at 880 Hz.
    EXPECT_NEAR(s->rootFrequency, 220.0, 1e-9);
    EXPECT_FLOAT_EQ(s->normalisationGain, 1.0f / 0.8f);
    // One region with a sequence and one with a choke group are enough to set these flags for the
    // whole recording.
    EXPECT_TRUE(s->hasSequences);
    EXPECT_TRUE(s->hasChokeGroups);
    EXPECT_EQ(s->regionNames.size(), 6u);
    // No spectral analysis was asked for, so the pointer stays empty and must be tested before use
    // on such a bank.
    EXPECT_EQ(s->spectralFrames, nullptr);

    const auto& r = s->regions;
    EXPECT_EQ(r[0].crossfade, 50);
    EXPECT_NEAR(r[0].rootFrequency, 880.0, 1e-9);
    EXPECT_EQ(r[1].crossfade, 0);
    EXPECT_EQ(r[2].crossfade, 0) << "no loop, no crossfade";
    EXPECT_TRUE(r[2].needsEndFade);
    EXPECT_FALSE(r[3].needsEndFade);
    EXPECT_FALSE(r[0].needsEndFade);

    // Looped, no crossfade, no ping-pong: seam offsets, smoothing when > 0.02.
    const float seamL = d.left[499] - d.left[100];
    // The seam offset is the last loop frame minus the first, 499 and 100 here, because the loop
    // end is exclusive.
    const float seamR = d.right[499] - d.right[100];
    EXPECT_FLOAT_EQ(r[5].seamOffsetLeft, seamL);
    EXPECT_FLOAT_EQ(r[5].seamOffsetRight, seamR);
    // Smoothing depends on this step being large enough, so the test stops here if the recording
    // does not provide one. The left step is about 0.063.
    ASSERT_GT(std::max(std::abs(seamL), std::abs(seamR)), 0.02f);
    // The shorter of two lengths wins: a quarter of the 400-frame loop is 100 samples, and 0.8 ms
    // at the region's own 48 kHz is 38.4. The recording's 44.1 kHz would give 35.28 instead.
    EXPECT_FLOAT_EQ(r[5].seamSmoothingSamples, static_cast<float>(std::min(400 * 0.25, 48000.0 * 0.0008)));
    EXPECT_EQ(r[0].seamSmoothingSamples, 0.0f) << "crossfaded loops get no seam smoothing";
}

// The regions resemble the ones above, with a loud end and an uneven loop seam, but
// selectRegionByMidiNote is left unset. Neither correction may then be applied.
TEST(SampleBankCompletion, SeamAndEndFadeOnlyForNoteSelectedInstruments)
{
    SamplePlaybackData d = sineData(1000, 100.0, 44100.0);
    d.sampleMode = 4;
    SampleRegion looped = region(0, 1000);
    looped.loopStart = 100;
    looped.loopEnd = 500;
    d.regions = {region(0, 500), looped};
    auto bank = WavetableBank::fromSample(d, "plain");
    ASSERT_TRUE(bank);
    EXPECT_FALSE(bank->sample()->regions[0].needsEndFade);
    EXPECT_EQ(bank->sample()->regions[1].seamSmoothingSamples, 0.0f);
    EXPECT_FALSE(bank->sample()->hasSequences);
    EXPECT_FALSE(bank->sample()->hasChokeGroups);
}

TEST(SampleBankCompletion, NonFiniteSamplesBecomeSilence)
{
    SamplePlaybackData d = sineData(4096, 440.0, 48000.0);
    d.left[10] = kNaN;
    d.right[20] = std::numeric_limits<float>::infinity();
    d.left[30] = 100.0f; // beyond the -8..8 the players rely on
    // Analysis is switched on because a single NaN or infinity entering a transform would spread
    // to whole frames of bins. The samples therefore have to be cleaned before it runs.
    d.spectralAnalysis = true;
    auto bank = WavetableBank::fromSample(std::move(d), "dirty");
    ASSERT_TRUE(bank);
    const SamplePlaybackData* s = bank->sample();
    EXPECT_EQ(s->left[10], 0.0f);
    EXPECT_EQ(s->right[20], 0.0f);
    // A finite value out of range is clamped, while non-finite ones become zero. The gain of 1 / 8
    // shows that the peak is taken after this cleaning.
    EXPECT_EQ(s->left[30], 8.0f);
    EXPECT_FLOAT_EQ(s->normalisationGain, 1.0f / 8.0f);
    for (int l = 0; l < WavetableBank::mipLevelCount; ++l)
        for (int i = 0; i <= WavetableBank::tableSize; ++i)
            ASSERT_TRUE(std::isfinite(bank->table(0, l)[i]));
    for (const auto& frame : s->spectralFrames->frames)
        for (int k = 0; k < tembra::SpectralFrameData::binCount; ++k)
            ASSERT_TRUE(std::isfinite(frame.magnitudeLeft[static_cast<std::size_t>(k)])
                        && std::isfinite(frame.frequencyRight[static_cast<std::size_t>(k)]));
}

TEST(SampleBankCompletion, RegionNamesMatchTheRegions)
{
    SamplePlaybackData d = sineData(1000, 100.0, 44100.0);
    d.sampleMode = 4;
    d.regions = {region(0, 100), region(100, 200), region(200, 300)};
    // A name list that is too short is filled up with empty names, and one that is too long is
    // cut, so a region's index can be used for its name.
    d.regionNames = {"a.wav"};
    auto bank = WavetableBank::fromSample(d, "names");
    ASSERT_TRUE(bank);
    ASSERT_EQ(bank->sample()->regionNames.size(), 3u);
    EXPECT_EQ(bank->sample()->regionNames[0], "a.wav");
    EXPECT_EQ(bank->sample()->regionNames[2], "");
    d.regionNames.assign(5, "x.wav");
    EXPECT_EQ(WavetableBank::fromSample(d, "names")->sample()->regionNames.size(), 3u);
}

TEST(SampleBankCompletion, SilentRecordingKeepsUnitGain)
{
    SamplePlaybackData d;
    d.left.assign(100, 0.0f);
    // The peak of 1e-9 counts as silence. Normalising it would call for a gain of a thousand
    // million.
    d.right.assign(100, 1e-9f);
    auto bank = WavetableBank::fromSample(std::move(d), "silence");
    ASSERT_TRUE(bank);
    EXPECT_EQ(bank->sample()->normalisationGain, 1.0f);
}

TEST(SampleBankOverview, SqueezesTheWholeRecordingIntoOneBandLimitedCycle)
{
    // Two cycles of a sine over the recording: the overview holds partial 2.
    const int n = 10000;
    SamplePlaybackData d;
    d.left.resize(n);
    for (int i = 0; i < n; ++i)
        d.left[static_cast<std::size_t>(i)] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 2.0 * i / (n - 1)));
    d.right = d.left;
    auto bank = WavetableBank::fromSample(std::move(d), "overview");
    ASSERT_TRUE(bank);
    // The spectrum is indexed by partial number. A recording of two cycles puts its energy in
    // entry 2 and leaves the neighbours almost empty.
    const auto mags = tembra::test::tableSpectrum(bank->table(0, 10), WavetableBank::tableSize);
    EXPECT_NEAR(mags[2], 0.3, 1e-3) << "amplitude preserved";
    EXPECT_LT(mags[1], 1e-3);
    EXPECT_LT(mags[3], 1e-3);
    // Level 1 is a far more band-limited table, so partial 3 must be gone there to a much tighter
    // bound.
    EXPECT_LT(tembra::test::tableSpectrum(bank->table(0, 1), WavetableBank::tableSize)[3], 1e-6);
}

// --- fromSample: spectral analysis ------------------------------------------

TEST(SampleBankSpectral, HopAndFrameCounts)
{
    struct Case { int frames; int hop; int count; };
    // The hop is at least 256 and grows for long recordings: 1000000 frames over 1024 steps round
    // up to 977. The frame count is the length over the hop, rounded up, plus one. So 48000 / 256
    // = 187.5 gives 188 + 1 = 189, 256 gives 1 + 1 = 2, and 257 gives 2 + 1 = 3.
    for (const Case c : {Case {48000, 256, 189}, Case {1000000, 977, 1025}, Case {2, 256, 2}, Case {256, 256, 2},
                         Case {257, 256, 3}})
    {
        SamplePlaybackData d;
        d.left.assign(static_cast<std::size_t>(c.frames), 0.0f);
        d.left[0] = 0.5f;
        d.right = d.left;
        d.spectralAnalysis = true;
        auto bank = WavetableBank::fromSample(std::move(d), "s");
        ASSERT_TRUE(bank);
        const auto& sf = bank->sample()->spectralFrames;
        ASSERT_TRUE(sf);
        EXPECT_EQ(sf->hopSize, c.hop) << c.frames;
        EXPECT_EQ(static_cast<int>(sf->frames.size()), c.count) << c.frames;
        EXPECT_TRUE(sf->mono);
        // The recording's rate was not set in this test, so this is the default carried through to
        // the analysis.
        EXPECT_EQ(sf->sampleRate, 44100.0);
    }
}

TEST(SampleBankSpectral, EstimatesTheTrueFrequencyOfEachChannel)
{
    const double rate = 48000.0;
    SamplePlaybackData d = sineData(24000, 1000.0, rate);
    // The right channel gets its own tone, so a result taken from the wrong channel, or from a mix
    // of both, is noticed.
    for (int i = 0; i < 24000; ++i)
        d.right[static_cast<std::size_t>(i)] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 3000.0 * i / rate));
    d.sampleRate = rate;
    d.spectralAnalysis = true;
    auto bank = WavetableBank::fromSample(std::move(d), "two tones");
    ASSERT_TRUE(bank);
    const auto& sf = *bank->sample()->spectralFrames;
    EXPECT_FALSE(sf.mono);
    EXPECT_EQ(sf.sampleRate, rate);

    // Bins 43 (1007.8 Hz) and 128 (3000 Hz) hold the tones.
    const auto& frame = sf.frames[20];
    // Bins are 48000 / 2048 = 23.4 Hz apart, so the bin centre alone would be 7.8 Hz off. Coming
    // within 0.5 Hz takes the phase advance from the previous frame. Frame 20 has such a
    // predecessor and, at a hop of 256, lies well inside the tone.
    EXPECT_NEAR(frame.frequencyLeft[43], 1000.0f, 0.5f);
    EXPECT_NEAR(frame.frequencyRight[128], 3000.0f, 0.5f);
    // Windowed amplitude: 0.5 x sum(w) / 2 = 0.5 x 1024 / 2.
    EXPECT_NEAR(frame.magnitudeRight[128], 256.0f, 1.0f);
    // The 3000 Hz tone is on the right alone, so the left must be nearly empty in that bin.
    EXPECT_LT(frame.magnitudeLeft[128], 1.0f);
    for (int k = 0; k < tembra::SpectralFrameData::binCount; ++k)
    {
        // Phases are stored wrapped to the range from minus pi to pi, limits included.
        ASSERT_LE(std::abs(frame.phaseLeft[static_cast<std::size_t>(k)]), static_cast<float>(std::numbers::pi));
        ASSERT_LE(std::abs(frame.phaseRight[static_cast<std::size_t>(k)]), static_cast<float>(std::numbers::pi));
    }
    // Frame 0 has no previous phase: every bin reads its centre frequency.
    EXPECT_FLOAT_EQ(sf.frames[0].frequencyLeft[43], static_cast<float>(rate * 43 / 2048));
}

TEST(SampleBankSpectral, IdenticalChannelsAreAnalysedOnceAndFlaggedMono)
{
    SamplePlaybackData d = sineData(8000, 700.0, 44100.0);
    d.spectralAnalysis = true;
    auto bank = WavetableBank::fromSample(std::move(d), "mono");
    ASSERT_TRUE(bank);
    const auto& sf = *bank->sample()->spectralFrames;
    EXPECT_TRUE(sf.mono);
    for (const auto& f : sf.frames)
    {
        // Whole arrays are compared for exact equality, so a mono recording can be read through
        // either channel's fields with the same result.
        EXPECT_EQ(f.magnitudeLeft, f.magnitudeRight);
        EXPECT_EQ(f.phaseLeft, f.phaseRight);
        EXPECT_EQ(f.frequencyLeft, f.frequencyRight);
    }
}
