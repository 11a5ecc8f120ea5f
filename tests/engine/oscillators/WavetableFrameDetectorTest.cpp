// Frame detector: declared layouts, detection on synthetic tables with known
// frame sizes, the audio-scan fallback, extraction and determinism.
#include "engine/oscillators/WavetableFrameDetector.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>

using tembra::WavetableFrameDetector;
using tembra::WavetableFrameLayout;

namespace
{
// `cycles` single cycles of `size` samples; cycle c morphs slowly from a
// sine towards a brighter wave, as real wavetables do.
std::vector<float> morphingTable(int size, int cycles)
{
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(size) * static_cast<std::size_t>(cycles));
    for (int c = 0; c < cycles; ++c)
    {
        // Runs from 0 in the first cycle to 1 in the last. A single cycle would give 0 / 0, so it
        // gets a plain 0 and stays a pure sine.
        const double morph = cycles > 1 ? static_cast<double>(c) / (cycles - 1) : 0.0;
        for (int i = 0; i < size; ++i)
        {
            const double t = 2.0 * std::numbers::pi * i / size;
            // The fundamental stays at 0.8 while partial 3 grows to 0.3. With 6 cycles it grows by
            // 0.06 per cycle, so neighbours are alike without being equal.
            out.push_back(static_cast<float>(0.8 * std::sin(t) + 0.3 * morph * std::sin(3.0 * t)));
        }
    }
    return out;
}

// Seeded noise has no repeating cycle, which makes it the input for the cases where no frame size
// should stand out.
std::vector<float> noise(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v)
        x = dist(rng);
    return v;
}

// sourceFrames counts the frames found in the data and frames the number handed out, which is
// smaller when a long table is thinned. The two flags come last: the length is a whole number of
// frames, then the result came from the audio scan. A failure is reported at a line in this
// helper, so look for the calling test by name.
void expectLayout(const WavetableFrameLayout& l, int frameSize, int sourceFrames, int frames, bool exact, bool audio)
{
    EXPECT_EQ(l.frameSize, frameSize);
    EXPECT_EQ(l.sourceFrames, sourceFrames);
    EXPECT_EQ(l.frames, frames);
    EXPECT_EQ(l.exactLength, exact);
    EXPECT_EQ(l.sampledAudio, audio);
}
} // namespace

// --- declared layouts -------------------------------------------------------

TEST(FrameDetectorDeclared, AcceptsOnlyExactPowerOfTwoLayoutsOfFiniteData)
{
    struct Case { int size, count; std::size_t length; bool nan; bool accepted; };
    // Each refused row breaks a rule. Sizes 16 and 131072 are the powers of two just outside 32 to
    // 65536, and 48 is not a power of two. 300 frames are refused although 2048 x 300 matches the
    // length. 8191 and 8193 miss 2048 x 4 by one sample in either direction.
    const Case cases[] = {
        {2048, 4, 8192, false, true},      {32, 1, 32, false, true},        {65536, 1, 65536, false, true},
        {2048, 256, 524288, false, true},  {2048, 300, 614400, false, false}, {48, 10, 480, false, false},
        {16, 2, 32, false, false},         {131072, 1, 131072, false, false}, {2048, 0, 0, false, false},
        {2048, 4, 8191, false, false},     {2048, 4, 8193, false, false},   {2048, 4, 8192, true, false},
        {-2048, 1, 2048, false, false},
    };
    for (const Case& c : cases)
    {
        // Constant data has no cycles to find, so an accepted layout must rest on the declaration
        // and not on a score.
        std::vector<float> data(c.length, 0.25f);
        if (c.nan)
            data[100] = std::numeric_limits<float>::quiet_NaN();
        const auto layout = WavetableFrameDetector::fromExplicitLayout(data, c.size, c.count);
        EXPECT_EQ(layout.has_value(), c.accepted) << c.size << " x " << c.count;
        if (layout)
        {
            expectLayout(*layout, c.size, c.count, c.count, true, false);
            // A declared layout counts as certain. The scales run in opposite directions:
            // confidence 1 is best, and so is score 0.
            EXPECT_EQ(layout->confidence, 1.0f);
            EXPECT_EQ(layout->score, 0.0f);
        }
    }
}

// --- detection ----------------------------------------------------------------

TEST(FrameDetectorDetect, FindsTheFrameSizeOfConcatenatedCycles)
{
    // Many of these lengths suit several sizes. 64 cycles of 256 samples are also exactly 8 frames
    // of 2048, so the length alone cannot decide and the score has to.
    for (int size : {256, 512, 1024, 2048})
    {
        for (int cycles : {6, 64}) // 256 x 8 would be one exact 2048 cycle
        {
            const auto data = morphingTable(size, cycles);
            const auto l = WavetableFrameDetector::detect(data);
            expectLayout(l, size, cycles, cycles, true, false);
            EXPECT_GT(l.confidence, 0.5f) << size << " x " << cycles;
            const auto frames = WavetableFrameDetector::extractFrames(data, l);
            ASSERT_EQ(static_cast<int>(frames.size()), cycles);
            // Index 3 exists because the smaller cycle count is 6 and the size was asserted above.
            // Exact equality means no window, gain or DC removal is applied to detected frames.
            EXPECT_EQ(frames[3], std::vector<float>(data.begin() + 3 * size, data.begin() + 4 * size))
                << "frames are cut raw";
        }
    }
}

TEST(FrameDetectorDetect, SingleExactCycle)
{
    // A recording that is exactly one cycle has no neighbour to compare with. The expected
    // confidence and score are therefore the same fixed pair for all six sizes.
    for (int size : {128, 256, 512, 1024, 2048, 4096})
    {
        const auto l = WavetableFrameDetector::detect(morphingTable(size, 1));
        expectLayout(l, size, 1, 1, true, false);
        EXPECT_EQ(l.confidence, 0.92f);
        EXPECT_EQ(l.score, 0.05f);
    }
}

TEST(FrameDetectorDetect, EmptyAndVeryShortRecordings)
{
    // Even with no data the layout is filled in, with a nominal 2048-sample frame. Confidence 0
    // and score 1, the worst values, mark it as a placeholder, and extraction still returns
    // nothing.
    const auto empty = WavetableFrameDetector::detect({});
    expectLayout(empty, 2048, 1, 1, false, false);
    EXPECT_EQ(empty.confidence, 0.0f);
    EXPECT_EQ(empty.score, 1.0f);
    EXPECT_TRUE(WavetableFrameDetector::extractFrames({}, empty).empty());

    // 100 samples are kept whole as one frame of 100. A detected frame size therefore need not be
    // a power of two, unlike a declared one.
    const auto shortOne = noise(100, 1u);
    const auto l = WavetableFrameDetector::detect(shortOne);
    expectLayout(l, 100, 1, 1, true, false);
    EXPECT_EQ(l.confidence, 0.0f);
    EXPECT_EQ(l.score, 1.0f);
    const auto frames = WavetableFrameDetector::extractFrames(shortOne, l);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], shortOne);
}

TEST(FrameDetectorDetect, LongTablesAreThinnedTo256FramesFirstAndLastIncluded)
{
    // 300 cycles are 44 more than the limit. sourceFrames keeps the true count because extraction
    // needs it to spread its picks over the whole table.
    const auto data = morphingTable(2048, 300);
    const auto l = WavetableFrameDetector::detect(data);
    expectLayout(l, 2048, 300, 256, true, false);
    const auto frames = WavetableFrameDetector::extractFrames(data, l);
    ASSERT_EQ(frames.size(), 256u);
    for (int i : {0, 1, 2, 3, 128, 254, 255})
    {
        // Maps 0 to 255 onto 0 to 299 with both ends fixed. Index 128 gives 150.09 and picks
        // source frame 150; index 254 gives 297.8 and picks 298.
        const auto j = static_cast<std::size_t>(std::lround(i / 255.0 * 299.0));
        EXPECT_EQ(frames[static_cast<std::size_t>(i)],
                  std::vector<float>(data.begin() + static_cast<std::ptrdiff_t>(j * 2048),
                                     data.begin() + static_cast<std::ptrdiff_t>((j + 1) * 2048)))
            << i << " -> " << j;
    }
    // Index 3 gives 3.52, which rounds to 4, so source frame 3 is the first to be skipped.
    EXPECT_EQ(std::lround(3 / 255.0 * 299.0), 4); // 0, 1, 2, 4, ...
}

TEST(FrameDetectorDetect, IdenticalSineCyclesFill256Frames)
{
    // All cycles are equal, so frames of 4096 would match their neighbours just as well as frames
    // of 2048. Likeness between neighbours cannot settle the size here.
    std::vector<float> data;
    for (int c = 0; c < 256; ++c)
        for (int i = 0; i < 2048; ++i)
            data.push_back(static_cast<float>(std::sin(2.0 * std::numbers::pi * i / 2048)));
    expectLayout(WavetableFrameDetector::detect(data), 2048, 256, 256, true, false);
}

TEST(FrameDetectorDetect, OneAndAHalfCyclesTryOnlyTheOneFrameCandidate)
{
    // 3000 samples hold one frame of 2048 and 952 more, nearly half a frame. The extra samples
    // make the length inexact and are dropped on extraction.
    const auto data = noise(3000, 2u);
    const auto l = WavetableFrameDetector::detect(data);
    expectLayout(l, 2048, 1, 1, false, false);
    const auto frames = WavetableFrameDetector::extractFrames(data, l);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], std::vector<float>(data.begin(), data.begin() + 2048));
}

TEST(FrameDetectorDetect, LeftoverRuleDecidesWhichCandidatesAreTried)
{
    // Ten cycles of 128 samples plus a tail: with a 15-sample tail (0.117 of
    // a frame) the 128 candidate is tried and wins; with 20 (0.156) it is not.
    auto withTail = [](int tail) {
        auto data = morphingTable(128, 10);
        // The tail repeats the start of the data, so it looks like the beginning of another cycle.
        // Passing push_back an element of the same vector is allowed even when the vector has to
        // grow.
        for (int i = 0; i < tail; ++i)
            data.push_back(data[static_cast<std::size_t>(i)]);
        return data;
    };
    const auto tried = WavetableFrameDetector::detect(withTail(15));
    expectLayout(tried, 128, 10, 10, false, false);
    // Asks only that 128 is not chosen; which layout replaces it is left open.
    EXPECT_NE(WavetableFrameDetector::detect(withTail(20)).frameSize, 128);
}

TEST(FrameDetectorDetect, AudioWithoutFrameStructureIsScanned)
{
    // The length is chosen so that the start points are whole numbers: 2048 + 7 x 2044 = 16356.
    // Rounded up, 16356 / 2048 gives 8 stretches.
    const auto data = noise(16356, 3u);
    const auto l = WavetableFrameDetector::detect(data);
    expectLayout(l, 2048, 8, 8, false, true);
    EXPECT_EQ(l.confidence, 0.0f);
    EXPECT_EQ(l.score, 1.0f);

    const auto frames = WavetableFrameDetector::extractFrames(data, l);
    ASSERT_EQ(frames.size(), 8u);
    for (int i = 0; i < 8; ++i)
    {
        // Starts are spread evenly from the first sample to the last full frame. The eighth begins
        // at 14308 and ends exactly at 16356, so neighbouring frames overlap by 4 samples.
        const std::size_t start = static_cast<std::size_t>(i) * 2044;
        const auto& f = frames[static_cast<std::size_t>(i)];
        ASSERT_EQ(f.size(), 2048u);
        // Scanned frames are faded with a Hann window, unlike detected ones, so that cuts at
        // arbitrary points join without a step. The first weight is exactly 0; the last may miss
        // it by rounding in the cosine.
        EXPECT_EQ(f.front(), 0.0f);
        EXPECT_NEAR(f.back(), 0.0f, 1e-7f);
        const std::size_t m = 700;
        // One inner sample checks the shape of the window. It divides by 2047, not 2048, so that
        // the last sample gets the closing zero; at 700 the weight is about 0.773.
        const float w = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * m / 2047.0));
        EXPECT_FLOAT_EQ(f[m], data[start + m] * w) << i;
    }

    // Long audio: ceil(n / 2048) stretches, at most 256 snapshots.
    const auto longAudio = WavetableFrameDetector::detect(noise(600000, 4u));
    // 600000 / 2048 is 292.97, which rounds up to 293 stretches, and the limit then cuts the
    // frames to 256.
    expectLayout(longAudio, 2048, 293, 256, false, true);
}

TEST(FrameDetectorExtract, LastFrameRepeatsItsFinalSample)
{
    const auto data = noise(3000, 5u);
    // Filled in by hand because detect would not claim two frames here: 3000 samples fall 1096
    // short of the 4096 that two frames need.
    WavetableFrameLayout l;
    l.frameSize = 2048;
    l.sourceFrames = 2;
    l.frames = 2;
    const auto frames = WavetableFrameDetector::extractFrames(data, l);
    ASSERT_EQ(frames.size(), 2u);
    for (int i = 0; i < 952; ++i)
        ASSERT_EQ(frames[1][static_cast<std::size_t>(i)], data[2048 + static_cast<std::size_t>(i)]);
    // The second frame has 3000 - 2048 = 952 real samples. Holding the last value for the rest
    // avoids a jump to zero inside the cycle.
    for (int i = 952; i < 2048; ++i)
        ASSERT_EQ(frames[1][static_cast<std::size_t>(i)], data[2999]);
}

TEST(FrameDetectorExtract, UnusableLayoutsGiveNoFramesAndStopAtTheEnd)
{
    const auto data = noise(1000, 6u);
    WavetableFrameLayout l;
    // Frame size and frame count are each set to zero in turn, and either one alone must be enough
    // to give an empty result.
    l.frameSize = 0;
    EXPECT_TRUE(WavetableFrameDetector::extractFrames(data, l).empty());
    l.frameSize = 256;
    l.sourceFrames = 0;
    EXPECT_TRUE(WavetableFrameDetector::extractFrames(data, l).empty());
    // A frame size no layout can have is refused rather than allocated.
    WavetableFrameLayout huge;
    // One frame of this size would take 4 GiB as floats, while the data has just 1000 samples.
    huge.frameSize = 1 << 30;
    EXPECT_TRUE(WavetableFrameDetector::extractFrames(data, huge).empty());
    // Declared more frames than the data holds: stops after the last start.
    l.sourceFrames = 10;
    // Frames of 256 can start at 0, 256, 512 and 768; the next start, 1024, is past the end. The
    // fourth frame has 232 real samples, yet it still counts.
    l.frames = 10;
    EXPECT_EQ(WavetableFrameDetector::extractFrames(data, l).size(), 4u);
}

// --- scoring ----------------------------------------------------------------

TEST(FrameDetectorScore, CorrelationSeesRepeatsAndIgnoresOpposites)
{
    // Four morphing cycles, used below for arguments that leave nothing to compare.
    const auto cycle = morphingTable(512, 4);
    auto twice = morphingTable(512, 1);
    twice.insert(twice.end(), twice.begin(), twice.end());
    // Offset of a whole period inside a 1024 frame: two equal cycles of 512.
    EXPECT_NEAR(WavetableFrameDetector::positiveCorrelation(twice, 512, 1024, 1), 1.0f, 1e-6f);
    // Half a sine period away the wave is inverted: negative likeness counts as none.
    EXPECT_EQ(WavetableFrameDetector::positiveCorrelation(morphingTable(512, 1), 256, 512, 1), 0.0f);
    // An offset of 0 would compare the data with itself and look like a perfect repeat, so it must
    // give 0. An offset equal to the frame size leaves no overlap within the frame.
    EXPECT_EQ(WavetableFrameDetector::positiveCorrelation(cycle, 0, 512, 4), 0.0f);
    EXPECT_EQ(WavetableFrameDetector::positiveCorrelation(cycle, 512, 512, 4), 0.0f);
    EXPECT_EQ(WavetableFrameDetector::positiveCorrelation(cycle, 100, 512, 0), 0.0f);
    // Silence has no energy to normalise by. The result must be 0 rather than the NaN of 0 / 0.
    EXPECT_EQ(WavetableFrameDetector::positiveCorrelation(std::vector<float>(2048, 0.0f), 100, 512, 4), 0.0f);
    // With no frames the score is 0, the same value as a perfect fit, so scores should be compared
    // only between candidates with at least one frame.
    EXPECT_EQ(WavetableFrameDetector::scoreCandidate(cycle, 512, 0), 0.0f);
}

TEST(FrameDetectorScore, TrueFrameSizeScoresBetterThanWrongOnes)
{
    // 16384 samples are exactly 16 x 1024, 8 x 2048 and 32 x 512, so no candidate is helped or
    // hurt by leftover samples.
    const auto data = morphingTable(1024, 16);
    const float right = WavetableFrameDetector::scoreCandidate(data, 1024, 16);
    EXPECT_LT(right, 0.1f);
    EXPECT_GT(WavetableFrameDetector::scoreCandidate(data, 2048, 8), right + 0.1f) << "holds two cycles";
    // Frames of 512 alternate between the positive and the negative half of the sine, so
    // neighbours are nearly opposites.
    EXPECT_GT(WavetableFrameDetector::scoreCandidate(data, 512, 32), right + 0.1f) << "half cycles differ";
}

TEST(FrameDetectorDetect, NonFiniteSamplesNeverBreakDetection)
{
    auto data = morphingTable(2048, 8);
    // The bad samples fall in different cycles, the third and the fifth, so more than one frame
    // comparison meets them.
    data[5000] = std::numeric_limits<float>::quiet_NaN();
    data[9000] = std::numeric_limits<float>::infinity();
    const auto l = WavetableFrameDetector::detect(data);
    // The test asks for a usable layout, not for a particular size. Since any comparison with NaN
    // is false, a NaN confidence or score would fail the range checks below.
    EXPECT_TRUE(l.frameSize >= 1 && l.frames >= 1 && l.frames <= 256);
    EXPECT_TRUE(l.confidence >= 0.0f && l.confidence <= 1.0f);
    EXPECT_TRUE(l.score >= 0.0f && l.score <= 1.0f);
}

// --- determinism ------------------------------------------------------------

TEST(FrameDetectorDetect, IsBitForBitDeterministic)
{
    // The library re-verifies stored layouts, so the exact float scores are
    // part of the contract. The input is built from integer arithmetic only
    // (no libm, no library random engines) and the scores are pinned as bit
    // patterns: a build with contracted or reordered arithmetic fails here.
    std::vector<float> data;
    // Unsigned 32-bit arithmetic wraps by definition, so this sequence is the same on every
    // platform.
    std::uint32_t lcg = 12345u;
    for (int c = 0; c < 24; ++c)
        for (int i = 0; i < 1024; ++i)
        {
            // Triangle cycle whose corner moves with the frame, plus a little noise.
            const int corner = 256 + 8 * c;
            // Rises from 0 to 1 at the corner, then falls towards -1. The corner moves from 256 in
            // the first cycle to 440 in the last, which makes neighbouring cycles similar but not
            // equal.
            const float tri = i < corner ? static_cast<float>(i) / corner
                                         : 1.0f - 2.0f * static_cast<float>(i - corner) / (1024 - corner);
            lcg = lcg * 1664525u + 1013904223u;
            // The top 24 bits minus 2^23 fit a float exactly, and dividing by a power of two adds
            // no rounding. The jitter stays within 1/128, about 0.0078.
            const float jitter = static_cast<float>(static_cast<std::int32_t>(lcg >> 8) - (1 << 23)) / (1 << 30);
            data.push_back(tri + jitter);
        }
    // Continues the generator where the loop above stopped. Changing the length or order of either
    // loop changes these samples and with them the pinned values.
    std::vector<float> rough(6000);
    for (std::size_t i = 0; i < rough.size(); ++i)
    {
        lcg = lcg * 1664525u + 1013904223u;
        rough[i] = static_cast<float>(static_cast<std::int32_t>(lcg >> 8) - (1 << 23)) / (1 << 23);
    }

    const auto first = WavetableFrameDetector::detect(data);
    expectLayout(first, 1024, 24, 24, true, false);
    for (int run = 0; run < 3; ++run)
    {
        const auto again = WavetableFrameDetector::detect(data);
        // Compares bits because float equality would accept 0 and -0 as the same.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(again.score), std::bit_cast<std::uint32_t>(first.score));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(again.confidence), std::bit_cast<std::uint32_t>(first.confidence));
        expectLayout(again, first.frameSize, first.sourceFrames, first.frames, first.exactLength, first.sampledAudio);
    }

    // The order must match the pinned list below, entry by entry. Besides the detected result it
    // covers a wrong size (512 x 48), noise with unused samples at the end (256 x 23 uses 5888 of
    // 6000) and a single correlation.
    const std::uint32_t measured[] = {
        std::bit_cast<std::uint32_t>(first.score),
        std::bit_cast<std::uint32_t>(first.confidence),
        std::bit_cast<std::uint32_t>(WavetableFrameDetector::scoreCandidate(data, 512, 48)),
        std::bit_cast<std::uint32_t>(WavetableFrameDetector::scoreCandidate(rough, 256, 23)),
        std::bit_cast<std::uint32_t>(WavetableFrameDetector::scoreCandidate(rough, 2048, 2)),
        std::bit_cast<std::uint32_t>(WavetableFrameDetector::positiveCorrelation(data, 256, 1024, 24)),
    };
    // Pinned bit patterns: any change to the scoring arithmetic shows here.
    const std::uint32_t expected[] = {0x3df4824f, 0x3f4d91ec, 0x3f5f2242, 0x3f01f13d, 0x3f034794, 0x3ebaa285};
    // The bound comes from the pinned list, so a value added there needs a matching entry in
    // measured, or the loop reads past its end.
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(measured[i], expected[i]) << "value " << i;
}
