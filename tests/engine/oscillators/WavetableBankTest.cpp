// WavetableBank: mip levels, band-limiting measured by spectrum, frame
// selection, the factory waves and sharing between threads.
#include "engine/oscillators/WavetableBank.h"
#include "tests/engine/oscillators/HarmonicProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <thread>

using tembra::WavetableBank;

namespace
{
// A table has N playable samples plus a guard sample at index N, so valid indices run from 0 to N.
// With N at 2048, spectrum bin N / 2 = 1024 is Nyquist.
constexpr int N = WavetableBank::tableSize;

// The fixed seed makes a run repeatable. The tests that use this frame check limits, peaks and
// layout rather than particular sample values, so another seed should serve as well.
std::vector<float> noiseFrame(int length, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(static_cast<std::size_t>(length));
    for (auto& x : v)
        x = dist(rng);
    return v;
}

// Scans samples 0 to N - 1 and leaves out the guard at N, which repeats sample 0 and cannot change
// the result.
float peakOf(const float* t)
{
    float p = 0.0f;
    for (int i = 0; i < N; ++i)
        p = std::max(p, std::abs(t[i]));
    return p;
}

// Highest partial holding more than `floor` of the table's strongest one.
int highestPartial(const std::vector<double>& mags, double floor)
{
    // Starts at bin 1 so that a DC offset cannot become the reference. The caller must pass at
    // least two bins, because the result of max_element is dereferenced at once.
    const double strongest = *std::max_element(mags.begin() + 1, mags.end());
    // Stays 0 when no bin passes. That includes an all-zero spectrum, since the comparison with a
    // strongest value of 0 is strict.
    int highest = 0;
    for (int k = 1; k < static_cast<int>(mags.size()); ++k)
        if (mags[static_cast<std::size_t>(k)] > floor * strongest)
            highest = k;
    return highest;
}
} // namespace

// --- mip level choice -------------------------------------------------------

struct MipCase
{
    double frequency;
    double sampleRate;
    // Expected level. Level L holds partials 1 to 2^L, except that level 10 stops at 1023 because
    // bin 1024 is Nyquist.
    int level;
};

// Carries no state of its own; each MipCase below becomes a separate test.
class ChooseMipLevel : public ::testing::TestWithParam<MipCase> {};

TEST_P(ChooseMipLevel, KeepsEveryPartialBelow48PercentOfTheRate)
{
    // The expected level is the largest L for which 2^L partials fit below 0.48 x the rate, capped
    // at 10. For 440 Hz at 48 kHz, 23040 / 440 = 52.4, so 52 partials fit; 32 <= 52 < 64 gives
    // level 5. At 96 kHz, 104 partials fit and the level is 6.
    const MipCase c = GetParam();
    EXPECT_EQ(WavetableBank::chooseMipLevel(c.frequency, c.sampleRate), c.level);
}

// The two 23040 / x cases sit on either side of a switch: room for 1024 partials gives level 10,
// room for 1023 gives level 9. At 1e-300 Hz the partial count is far beyond the range of an int,
// yet the result must still be the cap. Zero, negative, NaN and infinite arguments must all end at
// level 0.
INSTANTIATE_TEST_SUITE_P(
    Bank, ChooseMipLevel,
    ::testing::Values(MipCase {440.0, 48000.0, 5},   // 52 partials
                      MipCase {10000.0, 48000.0, 1}, // 2 partials
                      MipCase {12000.0, 48000.0, 0}, // 1 partial
                      MipCase {20.0, 48000.0, 10},   // 1152 partials
                      MipCase {440.0, 96000.0, 6}, MipCase {440.0, 44100.0, 5}, MipCase {23040.0 / 1024.0, 48000.0, 10},
                      MipCase {23040.0 / 1023.5, 48000.0, 9}, MipCase {0.0, 48000.0, 0}, MipCase {440.0, 0.0, 0},
                      MipCase {-5.0, 48000.0, 0}, MipCase {1e-300, 48000.0, 10},
                      MipCase {std::numeric_limits<double>::quiet_NaN(), 48000.0, 0},
                      MipCase {440.0, std::numeric_limits<double>::quiet_NaN(), 0},
                      MipCase {std::numeric_limits<double>::infinity(), 48000.0, 0},
                      MipCase {440.0, std::numeric_limits<double>::infinity(), 0}));

// --- frame selection --------------------------------------------------------

TEST(WavetableBankSelect, FramesAroundAPosition)
{
    // Five copies of the same noise will do, because the test looks at the chosen indices and the
    // fraction, not at the samples.
    std::vector<std::vector<float>> frames(5, noiseFrame(64, 1u));
    auto bank = WavetableBank::fromFrames(frames, "five", false);
    ASSERT_TRUE(bank);

    // Position 0 to 1 spans frames 0 to 4, so 0.3 lands on 1.2: frames 1 and 2 with fraction 0.2.
    // Position 1.0 has no frame above it and gives 4 twice. Requested levels 14 and -3 are clamped
    // to 10 and 0. A finite position that is too large goes to the last frame, but infinity goes
    // to frame 0, as NaN does.
    struct Case { int level; float position; int lower, upper, level_out; float fraction; };
    const Case cases[] = {
        {3, 0.5f, 2, 3, 3, 0.0f},   {3, 1.0f, 4, 4, 3, 0.0f},
        {3, -0.2f, 0, 1, 3, 0.0f},  {14, 0.3f, 1, 2, 10, 0.2f},
        {-3, 0.3f, 1, 2, 0, 0.2f},  {0, std::numeric_limits<float>::quiet_NaN(), 0, 1, 0, 0.0f},
        {0, std::numeric_limits<float>::infinity(), 0, 1, 0, 0.0f}, {0, 7.0f, 4, 4, 0, 0.0f},
    };
    for (const Case& c : cases)
    {
        const auto s = bank->selectFrames(c.level, c.position);
        EXPECT_EQ(s.frameCount, 5);
        EXPECT_EQ(s.level, c.level_out) << c.position;
        EXPECT_EQ(s.lowerFrame, c.lower) << c.position;
        EXPECT_EQ(s.upperFrame, c.upper) << c.position;
        // Needs a tolerance because 0.3f times 4 is not exactly 1.2 in float.
        EXPECT_NEAR(s.fraction, c.fraction, 1e-6f) << c.position;
    }
}

TEST(WavetableBankSelect, OneFrameBankAlwaysGivesFrameZero)
{
    // With one frame there is nothing to blend, so both indices must stay 0 and the fraction must
    // be exactly 0 at either end and in between. An upper index of 1 would point past the bank.
    auto bank = WavetableBank::fromFrames({noiseFrame(100, 2u)}, "one", false);
    ASSERT_TRUE(bank);
    for (float p : {0.0f, 0.7f, 1.0f})
    {
        const auto s = bank->selectFrames(4, p);
        EXPECT_EQ(s.frameCount, 1);
        EXPECT_EQ(s.lowerFrame, 0);
        EXPECT_EQ(s.upperFrame, 0);
        EXPECT_EQ(s.fraction, 0.0f);
    }
}

// --- building from frames ---------------------------------------------------

TEST(WavetableBankFrames, CapsAt256AndRefusesAnEmptyList)
{
    // 300 frames exceed the limit by 44. The bank is still built with 256 frames instead of being
    // refused.
    std::vector<std::vector<float>> many(300, std::vector<float>(16, 0.0f));
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i][1] = static_cast<float>(i); // tell the frames apart
    auto bank = WavetableBank::fromFrames(many, "many", false);
    ASSERT_TRUE(bank);
    EXPECT_EQ(bank->frameCount(), 256);
    EXPECT_EQ(bank->name(), "many");
    EXPECT_EQ(bank->sample(), nullptr);
    // No frames means a null pointer rather than an empty bank, so callers have to test the result
    // before using it.
    EXPECT_FALSE(WavetableBank::fromFrames({}, "none", false));
}

TEST(WavetableBankFrames, EveryLevelKeepsOnlyItsPartialsAndNoDcOrNyquist)
{
    // Noise has energy in every bin, so any leak past a limit shows.
    for (bool preserve : {false, true})
    {
        // The two lengths take different routes: N samples are copied as they are, while 777
        // samples must first be interpolated up to N. The band limits have to hold after both.
        auto bank = WavetableBank::fromFrames({noiseFrame(N, 5u), noiseFrame(777, 6u)}, "noise", preserve);
        ASSERT_TRUE(bank);
        for (int f = 0; f < bank->frameCount(); ++f)
        {
            for (int level = 0; level < WavetableBank::mipLevelCount; ++level)
            {
                const float* t = bank->table(f, level);
                // Interpolation at the last sample reads t[N]. An exact copy of t[0] there lets
                // the wave wrap without a step and without a modulo in the reader.
                EXPECT_EQ(t[N], t[0]) << "guard sample, level " << level;
                const auto mags = tembra::test::tableSpectrum(t, N);
                // Level 10 would allow 1 << 10 = 1024 partials, but that bin is Nyquist, so its
                // limit is 1023. Level 3 allows 8.
                const int limit = std::min(1 << level, 1023);
                // The limits below are relative to this value because tables built with preserve
                // on are not scaled to a common peak.
                const double strongest = *std::max_element(mags.begin() + 1, mags.end());
                EXPECT_LT(mags[0], 1e-6 * strongest) << "DC, level " << level;
                EXPECT_LT(mags[N / 2], 1e-6 * strongest) << "Nyquist, level " << level;
                EXPECT_LE(highestPartial(mags, 1e-5), limit) << "level " << level;
                // The partials it keeps are really there (noise fills them all).
                EXPECT_GT(mags[static_cast<std::size_t>(limit)], 1e-4 * strongest) << "level " << level;
                // Without preserve, each level is scaled to peak 1 by itself, after its partials
                // have been removed. With preserve on, the peak depends on the input, so there is
                // no fixed value to compare with.
                if (!preserve)
                {
                    EXPECT_NEAR(peakOf(t), 1.0f, 1e-6f) << "level " << level;
                }
            }
        }
    }
}

TEST(WavetableBankFrames, LevelZeroIsAPureSineAtTheFundamental)
{
    // 300 noise samples fill many partials, so a pure sine can only result from the limit of one
    // partial at level 0.
    auto bank = WavetableBank::fromFrames({noiseFrame(300, 9u)}, "x", false);
    ASSERT_TRUE(bank);
    const auto mags = tembra::test::tableSpectrum(bank->table(0, 0), N);
    // A sine scaled to peak 1 has amplitude 1. The sampled peak can miss the true crest by up to
    // half a sample, an error of about 1.2e-6, which the tolerance covers.
    EXPECT_NEAR(mags[1], 1.0, 1e-5);
    EXPECT_EQ(highestPartial(mags, 1e-6), 1);
}

TEST(WavetableBankFrames, PreserveAmplitudeKeepsRelativeLevels)
{
    // Both frames hold only partial 3 and differ only in amplitude, 0.8 against 0.2. This shows
    // the effect of the preserve flag on its own, and leaves nothing in levels that stop below
    // partial 3.
    std::vector<float> loud(N), quiet(N);
    for (int i = 0; i < N; ++i)
    {
        loud[static_cast<std::size_t>(i)] = 0.8f * static_cast<float>(std::sin(2 * std::numbers::pi * 3 * i / N));
        quiet[static_cast<std::size_t>(i)] = 0.2f * static_cast<float>(std::sin(2 * std::numbers::pi * 3 * i / N));
    }
    auto kept = WavetableBank::fromFrames({loud, quiet}, "kept", true);
    auto normal = WavetableBank::fromFrames({loud, quiet}, "normal", false);
    // Level 1 keeps partials 1-2 only: the third partial is gone entirely.
    EXPECT_LT(peakOf(kept->table(0, 1)), 1e-6f);
    // Level 10 includes partial 3, so the preserved frames come back at their input amplitudes.
    // With normalisation the quiet frame rises from 0.2 to 1.0 and the difference between the two
    // is lost.
    EXPECT_NEAR(peakOf(kept->table(0, 10)), 0.8f, 1e-5f);
    EXPECT_NEAR(peakOf(kept->table(1, 10)), 0.2f, 1e-5f);
    EXPECT_NEAR(peakOf(normal->table(1, 10)), 1.0f, 1e-6f);
    // Once partial 3 is gone, at most rounding residue is left. Dividing by the peak of that
    // residue would turn it into full-scale noise.
    EXPECT_LT(peakOf(normal->table(1, 1)), 1e-6f) << "silent table is not scaled up";
}

TEST(WavetableBankFrames, CyclicResampling)
{
    // 2048 points: copied, then only DC-removed.
    std::vector<float> exact(N);
    // The ramp gives the frame a mean of about 3.997, so a missing DC removal would be obvious.
    // 2048 samples hold 292 full ramps of 7 plus the values 0 to 3.
    for (int i = 0; i < N; ++i)
        exact[static_cast<std::size_t>(i)] = 1.0f + static_cast<float>(i % 7);
    // Summed in double, so that rounding in the reference mean does not use up the few float steps
    // ASSERT_FLOAT_EQ allows.
    double mean = 0.0;
    for (float x : exact)
        mean += x;
    mean /= N;
    const auto copied = WavetableBank::resampleFrame(exact);
    for (int i = 0; i < N; ++i)
        ASSERT_FLOAT_EQ(copied[static_cast<std::size_t>(i)], static_cast<float>(exact[static_cast<std::size_t>(i)] - mean));

    // 1024 points: odd points halfway between neighbours, the last one towards sample 0.
    std::vector<float> half(1024);
    for (int i = 0; i < 1024; ++i)
        half[static_cast<std::size_t>(i)] = static_cast<float>(i % 5) - 2.0f; // mean exactly -0.0039...
    // Output point j reads source position j / 2. Even points hit a sample and odd points fall
    // midway between two.
    const auto r = WavetableBank::resampleFrame(half);
    // Mean of the interpolated points, worked out separately here because resampleFrame subtracts
    // DC after stretching the frame.
    double m = 0.0;
    for (int j = 0; j < N; ++j)
    {
        const int i = j / 2;
        const float a = half[static_cast<std::size_t>(i)];
        // The modulo closes the cycle. Output 2047 lies between source samples 1023 and 0, which
        // are 1 and -2, so it is -0.5 before the mean is subtracted.
        const float b = half[static_cast<std::size_t>((i + 1) % 1024)];
        m += j % 2 ? a + 0.5f * (b - a) : a;
    }
    m /= N;
    for (int j = 0; j < N; ++j)
    {
        const int i = j / 2;
        const float a = half[static_cast<std::size_t>(i)];
        const float b = half[static_cast<std::size_t>((i + 1) % 1024)];
        ASSERT_NEAR(r[static_cast<std::size_t>(j)], (j % 2 ? a + 0.5f * (b - a) : a) - m, 1e-6) << j;
    }
}

TEST(WavetableBankFrames, ConstantEmptyAndSingleSampleFramesAreSilent)
{
    // Three ways to end up with nothing but DC or nothing at all: a constant, a single sample that
    // stretches to a constant, and an empty vector. Each still takes up a frame, so the indices of
    // later frames do not shift.
    const std::vector<std::vector<float>> frames {std::vector<float>(500, 0.7f), std::vector<float> {0.9f},
                                                  std::vector<float> {}};
    // Normalising is the riskier setting here, since the peak it would divide by is zero or close
    // to it.
    for (bool preserve : {false, true})
    {
        auto bank = WavetableBank::fromFrames(frames, "flat", preserve);
        ASSERT_TRUE(bank);
        ASSERT_EQ(bank->frameCount(), 3);
        for (int f = 0; f < 3; ++f)
            for (int level = 0; level < WavetableBank::mipLevelCount; ++level)
                EXPECT_LT(peakOf(bank->table(f, level)), 1e-6f) << f << " " << level;
    }
}

TEST(WavetableBankFrames, NonFiniteInputSamplesNeverReachATable)
{
    auto frame = noiseFrame(600, 4u);
    // One NaN or infinity would spread through the mean and the transform to every output sample,
    // so these values have to be dealt with before either step.
    frame[10] = std::numeric_limits<float>::quiet_NaN();
    frame[20] = std::numeric_limits<float>::infinity();
    frame[30] = -std::numeric_limits<float>::infinity();
    auto bank = WavetableBank::fromFrames({frame}, "bad", false);
    ASSERT_TRUE(bank);
    for (int level = 0; level < WavetableBank::mipLevelCount; ++level)
    {
        const float* t = bank->table(0, level);
        // Runs to N inclusive so that the guard sample is checked too.
        for (int i = 0; i <= N; ++i)
            ASSERT_TRUE(std::isfinite(t[i])) << level << " " << i;
        // A peak of 1 shows that the rest of the frame survived; replacing the whole frame with
        // silence would pass the finite check alone.
        EXPECT_NEAR(peakOf(t), 1.0f, 1e-6f);
    }
}

// --- the factory bank -------------------------------------------------------

TEST(WavetableBankFactory, FourClassicWavesWithTheirPartials)
{
    const WavetableBank& bank = WavetableBank::factory();
    // Comparing addresses shows that repeated calls return the same object rather than a fresh
    // copy.
    EXPECT_EQ(&bank, &WavetableBank::factory());
    EXPECT_EQ(bank.name(), "Factory Core");
    ASSERT_EQ(bank.frameCount(), 4);
    EXPECT_EQ(bank.sample(), nullptr);

    for (int f = 0; f < 4; ++f)
    {
        for (int level = 0; level < WavetableBank::mipLevelCount; ++level)
        {
            const float* t = bank.table(f, level);
            EXPECT_EQ(t[N], t[0]);
            EXPECT_NEAR(peakOf(t), 1.0f, 1e-6f);
            const auto mags = tembra::test::tableSpectrum(t, N);
            // An absolute limit is enough here because the line above has shown that the table
            // peaks at 1.
            EXPECT_LT(mags[0], 1e-6);
            const int limit = std::min(1 << level, 1023);
            EXPECT_LE(highestPartial(mags, 1e-6), limit) << f << " " << level;
            // Relative partial amplitudes follow the classic series.
            for (int n = 2; n <= std::min(limit, 40); ++n)
            {
                // Magnitudes carry no sign, hence the abs. Dividing by mags[1] cancels the
                // separate peak scaling of each level. At level 0 the limit is 1, so this loop
                // does not run.
                const double expected = std::abs(WavetableBank::partialAmplitude(f, n));
                EXPECT_NEAR(mags[static_cast<std::size_t>(n)] / mags[1], expected, 1e-5) << f << " " << level << " " << n;
            }
        }
        // Level 0 of every factory wave is the same pure sine of peak 1.
        for (int i = 0; i < N; ++i)
            ASSERT_NEAR(bank.table(f, 0)[i], std::sin(2.0 * std::numbers::pi * i / N), 1e-6);
    }
}

TEST(WavetableBankFactory, TrianglePartialsAlternateInSign)
{
    // Frame 1 at the full-band level. The test works on the complex spectrum because a magnitude
    // would hide the alternating signs.
    const float* t = WavetableBank::factory().table(1, 10);
    std::vector<std::complex<double>> x(N);
    for (int i = 0; i < N; ++i)
        x[static_cast<std::size_t>(i)] = t[i];
    tembra::Fft(N).transform(x, false);
    // A sine partial sin(2 pi n k / N) has spectrum -i N/2 a_n at bin n.
    const double a1 = -x[1].imag();
    // Every later value is divided by a1, so it must be non-zero, and a negative one would flip
    // all the signs.
    ASSERT_GT(a1, 0.0);
    // Visits odd partials and checks the even one after each, which must be zero. The ratio to a1
    // removes N / 2 and the peak scaling, leaving -1/9 at n = 3 and 1/25 at n = 5.
    for (int n = 1; n < 40; n += 2)
    {
        const double an = -x[static_cast<std::size_t>(n)].imag() / a1;
        EXPECT_NEAR(an, WavetableBank::partialAmplitude(1, n), 1e-6) << n;
        EXPECT_NEAR(x[static_cast<std::size_t>(n + 1)].imag() / a1, 0.0, 1e-6) << n + 1;
    }
}

TEST(WavetableBankFactory, PartialAmplitudeTable)
{
    struct Case { int shape, partial; double value; };
    // The rows end with arguments outside the series: shapes 4 and -1 and partial 0 all yield 0
    // rather than an error.
    const Case cases[] = {{0, 1, 1.0},        {0, 2, 0.0},       {1, 1, 1.0},       {1, 3, -1.0 / 9.0},
                          {1, 5, 1.0 / 25.0}, {1, 4, 0.0},       {2, 4, 0.25},      {3, 3, 1.0 / 3.0},
                          {3, 2, 0.0},        {4, 1, 0.0},       {-1, 1, 0.0},      {2, 0, 0.0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(WavetableBank::partialAmplitude(c.shape, c.partial), c.value) << c.shape << " " << c.partial;
}

// --- playing a table: the level choice keeps aliasing out --------------------

namespace
{
// Plays the table with linear interpolation. The table must have N + 1 samples, because index + 1
// can reach the guard at N.
std::vector<float> renderTable(const float* table, double frequency, double sampleRate, int length)
{
    std::vector<float> out(static_cast<std::size_t>(length));
    double phase = 0.0;
    const double increment = frequency / sampleRate;
    for (int i = 0; i < length; ++i)
    {
        const double x = phase * N;
        // Keeps index at N - 1 or below, so that index + 1 stays inside the table.
        const int index = std::min(static_cast<int>(x), N - 1);
        const float fraction = static_cast<float>(x - index);
        out[static_cast<std::size_t>(i)] = table[index] + fraction * (table[index + 1] - table[index]);
        phase += increment;
        // Drops whole cycles, so phase stays below 1 and keeps its precision over a long render.
        // At 440 Hz and 48 kHz each step is about 0.00917 cycles, or 18.8 table samples.
        phase -= std::floor(phase);
    }
    return out;
}
} // namespace

TEST(WavetableBankAliasing, SawFromTheChosenLevelHasNoFoldedPartials)
{
    const double sampleRate = 48000.0;
    const int fftSize = 1 << 16;
    for (double frequency : {440.0, 1234.5, 3520.0, 7040.0})
    {
        // The four frequencies get levels 5, 4, 2 and 1, so several tables are covered.
        const int level = WavetableBank::chooseMipLevel(frequency, sampleRate);
        const float* table = WavetableBank::factory().table(2, level);
        // Every partial the table holds sits below 0.48 x the rate.
        EXPECT_LT((1 << level) * frequency, 0.48 * sampleRate);

        // The tones do not fall on whole bins: 440 Hz lies at bin 600.7 of 65536. Without a window
        // the leakage would look like inharmonic power.
        const auto power = tembra::test::windowedPowerSpectrum(renderTable(table, frequency, sampleRate, fftSize));
        const double clean = tembra::test::inharmonicPowerDb(power, frequency, sampleRate, fftSize);
        EXPECT_LT(clean, -60.0) << frequency << " Hz, level " << level;

        // The full-band table folds partials back: the probe sees it.
        const auto aliased = tembra::test::windowedPowerSpectrum(
            renderTable(WavetableBank::factory().table(2, 10), frequency, sampleRate, fftSize));
        // At 440 Hz, partial 55 of the full-band table is at 24200 Hz and folds to 23800 Hz, which
        // is not a multiple of 440. The 15 dB gap proves that the probe can detect folding, so the
        // -60 dB check above is not passed by a blind measurement.
        EXPECT_GT(tembra::test::inharmonicPowerDb(aliased, frequency, sampleRate, fftSize), clean + 15.0) << frequency;
    }
}

// --- sharing --------------------------------------------------------------

TEST(WavetableBankSharing, SeveralThreadsReadOneBankAtOnce)
{
    std::shared_ptr<const WavetableBank> bank =
        WavetableBank::fromFrames({noiseFrame(512, 1u), noiseFrame(512, 2u), noiseFrame(512, 3u)}, "shared", false);
    ASSERT_TRUE(bank);
    // Added up in the same order as in the readers. Floating-point sums depend on order, and the
    // readers compare with exact inequality.
    double expected = 0.0;
    for (int f = 0; f < 3; ++f)
        for (int l = 0; l < WavetableBank::mipLevelCount; ++l)
            for (int i = 0; i <= N; ++i)
                expected += bank->table(f, l)[i];

    std::atomic<int> mismatches {0};
    std::vector<std::thread> readers;
    // Each reader holds its own shared_ptr to the bank but refers to the one counter, which must
    // therefore be atomic and outlive the threads.
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([copy = bank, expected, &mismatches] {
            for (int pass = 0; pass < 20; ++pass)
            {
                double sum = 0.0;
                for (int f = 0; f < copy->frameCount(); ++f)
                    for (int l = 0; l < WavetableBank::mipLevelCount; ++l)
                        for (int i = 0; i <= N; ++i)
                            sum += copy->table(f, l)[i];
                // With three frames, 0.75 x 2 = 1.5, so frames 1 and 2 are expected.
                const auto s = copy->selectFrames(3, 0.75f);
                if (sum != expected || s.lowerFrame != 1 || s.upperFrame != 2)
                    ++mismatches;
                (void)WavetableBank::factory().table(2, 5)[7];
            }
        });
    // Joining must come first: only then are the counter final and the readers' shared_ptr copies
    // released.
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
    // Back to one owner, so neither the readers nor the bank's construction left a reference
    // behind.
    EXPECT_EQ(bank.use_count(), 1);
}
