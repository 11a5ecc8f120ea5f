// Noise sources: level and spectrum statistics of every colour and texture at
// 48 and 192 kHz, the pink start-up, brown bounds, the sample-hold of
// "Digital", click rates that do not depend on the rate, the voice noise
// sharing the unison random state, and the noise-sample player.
#include "engine/oscillators/NoiseSource.h"
#include "tests/engine/voice/VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace tembra
{
namespace
{
struct Stats
{
    double mean = 0.0, rms = 0.0, peak = 0.0, differenceRms = 0.0;
};

// Runs one noise type through a fresh generator (types 0..2) or the texture shaper.
std::vector<float> renderNoise(int type, double rate, int samples, std::uint32_t seed = 12345u)
{
    NoiseState state;
    NoiseTextures textures;
    textures.prepare(rate);
    float pole = 0.0f, gain = 0.0f;
    brownNoiseCoefficients(rate, pole, gain);
    std::vector<float> out(static_cast<std::size_t>(samples));
    for (auto& v : out)
        v = type >= firstNoiseTexture ? textures.process(type, nextWhiteNoise(seed)) : state.next(type, seed, pole, gain);
    return out;
}

Stats statistics(const std::vector<float>& x)
{
    Stats s;
    double sum = 0.0, square = 0.0, diff = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        sum += x[i];
        square += static_cast<double>(x[i]) * x[i];
        s.peak = std::max(s.peak, static_cast<double>(std::fabs(x[i])));
        if (i > 0)
            diff += static_cast<double>(x[i] - x[i - 1]) * (x[i] - x[i - 1]);
    }
    const double n = static_cast<double>(x.size());
    s.mean = sum / n;
    s.rms = std::sqrt(square / n);
    s.differenceRms = std::sqrt(diff / (n - 1.0));
    return s;
}

struct ColourCase
{
    int type;
    double minimumRms;
    double maximumRms;
    // Ratio of the first-difference RMS to the RMS: about 1.41 for white,
    // smaller for colours that lean to the lows, larger for the highs.
    double minimumBrightness;
    double maximumBrightness;
};

class NoiseColourLevels : public ::testing::TestWithParam<double>
{
};

TEST_P(NoiseColourLevels, EveryColourStaysInRangeAtAudibleLevelWithItsTilt)
{
    const double rate = GetParam();
    // Brightness bounds are loose at 192 kHz for the filtered colours, whose
    // corner frequencies are fixed in hertz.
    const bool high = rate > 100000.0;
    const std::vector<ColourCase> cases = {
        { 0, 0.55, 0.60, 1.38, 1.45 },                        // white: uniform, rms 1/sqrt 3
        { 1, 0.10, 0.60, 0.05, 1.0 },                         // pink leans low
        { 2, 0.02, 1.0, 0.0, 0.2 },                           // brown: strongly low
        { 3, 0.15, 0.60, 1.6, 2.0 },                          // blue: first difference
        { 4, 0.15, 0.60, 1.8, 2.0 },                          // violet: second difference
        { 5, 0.05, 0.60, high ? 0.3 : 1.2, 2.0 },             // air: above 3.5 kHz
        { 6, 0.05, 1.0, 0.0, high ? 0.25 : 0.5 },             // dark: below 650 Hz
        { 8, 0.0005, 0.2, 0.0, 2.0 },                         // geiger: sparse clicks
        { 10, 0.01, 1.0, 0.0, high ? 0.25 : 0.5 },            // wind
        { 11, 0.02, 1.0, 0.0, high ? 0.25 : 0.5 },            // ocean
        { 12, 0.1, 0.5, 0.0, high ? 0.2 : 0.4 },              // digital: held steps
        { 13, 0.05, 1.0, 0.0, 2.0 },                          // radio
        { 14, 0.005, 0.6, 0.0, 2.0 },                         // steam
        { 7, 0.0005, 0.5, 0.0, 2.5 },                         // crackle
        { 9, 0.005, 0.6, 0.0, 2.0 },                          // rain
    };
    for (const auto& c : cases)
    {
        const auto x = renderNoise(c.type, rate, static_cast<int>(rate * 2.0));
        const Stats s = statistics(x);
        SCOPED_TRACE(c.type);
        EXPECT_LE(s.peak, 1.0);
        // Pink wanders slowly (its longest row lasts 0.7 s at 48 kHz).
        EXPECT_LT(std::fabs(s.mean), 0.05 + (c.type == 1 ? 0.8 : 0.2) * s.rms);
        EXPECT_GE(s.rms, c.minimumRms);
        EXPECT_LE(s.rms, c.maximumRms);
        const double brightness = s.differenceRms / s.rms;
        EXPECT_GE(brightness, c.minimumBrightness);
        EXPECT_LE(brightness, c.maximumBrightness);
    }
}

INSTANTIATE_TEST_SUITE_P(Noise, NoiseColourLevels, ::testing::Values(48000.0, 192000.0));

TEST(NoiseGenerator, FirstPinkSampleAfterAClearAlreadyUsesSixteenFilledRows)
{
    NoiseState state;
    std::uint32_t seed = 777u;
    std::uint32_t expected = 777u;
    const float white = nextWhiteNoise(expected);
    float rows = 0.0f;
    std::array<float, 16> filled {};
    for (auto& r : filled)
    {
        r = nextWhiteNoise(expected);
        rows += r;
    }
    const float out = state.next(1, seed, 0.0f, 0.0f);
    EXPECT_EQ(seed, expected); // one white value and sixteen row values drawn
    EXPECT_TRUE(state.pinkReady);
    // Counter 1 renews row 0.
    const float sum = rows + white - filled[0];
    EXPECT_FLOAT_EQ(out, std::clamp((white + sum) * 0.23f, -1.0f, 1.0f));
    // Later samples draw one value each.
    state.next(1, seed, 0.0f, 0.0f);
    nextWhiteNoise(expected);
    EXPECT_EQ(seed, expected);
}

TEST(NoiseGenerator, BrownNeverExceedsOneEvenWhenItsStateDoes)
{
    NoiseState state;
    std::uint32_t seed = 1u;
    // A pole of 1 and a large gain drive the state far outside -1..1.
    bool stateOutside = false;
    for (int i = 0; i < 100000; ++i)
    {
        const float y = state.next(2, seed, 1.0f, 0.5f);
        ASSERT_LE(std::fabs(y), 1.0f);
        stateOutside = stateOutside || std::fabs(state.brownState) > 1.0f;
    }
    EXPECT_TRUE(stateOutside);
}

class DigitalNoiseHold : public ::testing::TestWithParam<double>
{
};

// R / 2400 samples per step: 20 at 48 kHz, 80 at 192 kHz, i.e. 2400 steps a second.
TEST_P(DigitalNoiseHold, HoldsEachValueForRateOver2400SamplesOnFifteenLevels)
{
    const double rate = GetParam();
    const int hold = static_cast<int>(rate / 2400.0);
    NoiseTextures t;
    t.prepare(rate);
    std::uint32_t seed = 99u;
    std::set<int> levels;
    std::vector<float> out;
    const int n = static_cast<int>(rate);
    for (int i = 0; i < n; ++i)
        out.push_back(t.process(12, nextWhiteNoise(seed)));
    // The first value is taken at sample hold - 1; then every run is hold long.
    for (int i = hold - 1; i + hold <= n; i += hold)
    {
        for (int j = 1; j < hold; ++j)
            ASSERT_EQ(out[static_cast<std::size_t>(i + j)], out[static_cast<std::size_t>(i)]);
        const double step = out[static_cast<std::size_t>(i)] / 0.65 * 7.0;
        EXPECT_NEAR(step, std::round(step), 1.0e-4);
        levels.insert(static_cast<int>(std::lround(step)));
    }
    EXPECT_LE(levels.size(), 15u);
    EXPECT_GE(levels.size(), 13u);
    EXPECT_GE(*levels.begin(), -7);
    EXPECT_LE(*levels.rbegin(), 7);
}

INSTANTIATE_TEST_SUITE_P(Noise, DigitalNoiseHold, ::testing::Values(48000.0, 192000.0));

struct ClickCase
{
    int type;
    double perSecond;
};

class NoiseClickRate : public ::testing::TestWithParam<double>
{
};

TEST_P(NoiseClickRate, ClicksPerSecondDoNotDependOnTheRate)
{
    const double rate = GetParam();
    const std::vector<ClickCase> cases = { { 8, 12.0 }, { 7, 80.0 }, { 9, 420.0 } };
    for (const auto& c : cases)
    {
        NoiseTextures t;
        t.prepare(rate);
        std::uint32_t seed = 4242u;
        const double seconds = 20.0;
        int clicks = 0;
        for (int i = 0; i < static_cast<int>(rate * seconds); ++i)
        {
            const float x = nextWhiteNoise(seed);
            t.process(c.type, x);
            clicks += t.clickState == x ? 1 : 0;
        }
        SCOPED_TRACE(c.type);
        EXPECT_NEAR(clicks / seconds, c.perSecond, 0.15 * c.perSecond + 2.0);
    }
}

TEST_P(NoiseClickRate, GeigerIsHeardAsAboutTwelveTicksPerSecond)
{
    const double rate = GetParam();
    const auto x = renderNoise(8, rate, static_cast<int>(rate * 30.0), 2024u);
    // A tick is an output near full scale; its 2 ms tail is below that within 5 ms.
    const auto deadTime = static_cast<std::size_t>(rate * 0.005);
    int ticks = 0;
    std::size_t last = 0;
    bool any = false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) >= 0.99f && (!any || i - last > deadTime))
        {
            ++ticks;
            last = i;
            any = true;
        }
    EXPECT_NEAR(ticks / 30.0, 12.0, 2.5);
}

INSTANTIATE_TEST_SUITE_P(Noise, NoiseClickRate, ::testing::Values(48000.0, 192000.0));

TEST(NoiseTexture, UnknownTypePassesTheInputClamped)
{
    NoiseTextures t;
    t.prepare(48000.0);
    EXPECT_FLOAT_EQ(t.process(42, 0.25f), 0.25f);
    EXPECT_FLOAT_EQ(t.process(-1, 3.0f), 1.0f);
}

TEST(VoiceNoise, DrawsFromTheUnisonRandomStateAndFollowsTheNoiseType)
{
    SynthVoiceParameters p;
    p.noiseType = 0;
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    std::uint32_t expected = voice->getUnisonRandomState();
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(test::probe(*voice).nextNoiseSample(), nextWhiteNoise(expected));
    EXPECT_EQ(voice->getUnisonRandomState(), expected);

    for (int type = 0; type < noiseTypeCount; ++type)
    {
        p.noiseType = type;
        voice->setParameters(p);
        double square = 0.0;
        for (int i = 0; i < 48000; ++i)
        {
            const float y = test::probe(*voice).nextNoiseSample();
            ASSERT_TRUE(std::isfinite(y));
            ASSERT_LE(std::fabs(y), 1.0f);
            square += static_cast<double>(y) * y;
        }
        EXPECT_GT(square, 0.0) << type;
    }
}

TEST(VoiceNoise, SideIsAnIndependentGeneratorSeededPerNote)
{
    SynthVoiceParameters p;
    p.noiseType = 1;
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    voice->noteOn(60, 1.0f, 1, 5, -1.0, 0.0f, false, nullptr);
    const std::uint32_t seed = voice->getNoiseSeed();
    NoiseState reference;
    std::uint32_t expected = seed;
    double mid = 0.0, side = 0.0, product = 0.0;
    for (int i = 0; i < 48000; ++i)
    {
        const float s = test::probe(*voice).nextNoiseSide();
        ASSERT_FLOAT_EQ(s, reference.next(1, expected, test::probe(*voice).brownPole(), test::probe(*voice).brownGain()));
        const float m = test::probe(*voice).nextNoiseSample();
        mid += static_cast<double>(m) * m;
        side += static_cast<double>(s) * s;
        product += static_cast<double>(m) * s;
    }
    EXPECT_LT(std::fabs(product) / std::sqrt(mid * side), 0.2); // uncorrelated with the voice noise

    // A new note reseeds it from a cleared state; textures have no side.
    voice->noteOn(62, 1.0f, 1, 6, -1.0, 0.0f, false, nullptr);
    NoiseState fresh;
    std::uint32_t again = voice->getNoiseSeed();
    EXPECT_NE(again, seed);
    for (int i = 0; i < 64; ++i)
        ASSERT_FLOAT_EQ(test::probe(*voice).nextNoiseSide(),
                        fresh.next(1, again, test::probe(*voice).brownPole(), test::probe(*voice).brownGain()));
    p.noiseType = 9;
    voice->setParameters(p);
    EXPECT_EQ(test::probe(*voice).nextNoiseSide(), 0.0f);
}

SamplePlaybackData rampSample(int frames, double rate)
{
    SamplePlaybackData d;
    d.sampleRate = rate;
    d.left.resize(static_cast<std::size_t>(frames));
    d.right.resize(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
    {
        d.left[static_cast<std::size_t>(i)] = 0.5f;
        d.right[static_cast<std::size_t>(i)] = 0.25f;
    }
    return d;
}

TEST(NoiseSamplePlayer, OneShotStaysSilentAfterItsEndUntilReset)
{
    const auto sample = rampSample(100, 48000.0);
    VectorNoiseSampleClock clock;
    clock.fixedStart = 0.0;
    int sounding = 0;
    for (int i = 0; i < 300; ++i)
        sounding += clock.process(sample, 1.0, 48000.0, 0.0f, 0.0f, true) != 0.0f ? 1 : 0;
    EXPECT_EQ(sounding, 100);
    EXPECT_TRUE(clock.finished);
    EXPECT_EQ(clock.side, 0.0f);
    clock.reset();
    EXPECT_FLOAT_EQ(clock.process(sample, 1.0, 48000.0, 0.0f, 0.0f, true), 0.375f);
    EXPECT_FLOAT_EQ(clock.side, 0.125f);
}

TEST(NoiseSamplePlayer, LoopsAndRespectsTheSampleRateRatio)
{
    const auto sample = rampSample(100, 96000.0);
    VectorNoiseSampleClock clock;
    clock.fixedStart = 0.0;
    for (int i = 0; i < 1000; ++i)
        ASSERT_FLOAT_EQ(clock.process(sample, 1.0, 48000.0, 0.5f, 0.0f, false), 0.375f);
    // Start 0.5, 1000 samples at 2 frames each = 2000 frames = 20 loops: back at 50.
    EXPECT_NEAR(clock.position, 50.0, 1.0e-9);
}

TEST(NoiseSamplePlayer, EmptySampleOrBadRateIsSilent)
{
    SamplePlaybackData empty;
    VectorNoiseSampleClock clock;
    EXPECT_EQ(clock.process(empty, 1.0, 48000.0, 0.0f, 0.0f, false), 0.0f);
    const auto sample = rampSample(10, 48000.0);
    EXPECT_EQ(clock.process(sample, 1.0, 0.0, 0.0f, 0.0f, false), 0.0f);
    EXPECT_EQ(clock.process(sample, std::nan(""), 48000.0, 0.0f, 0.0f, false), 0.375f);
}
} // namespace
} // namespace tembra

TEST(WhiteNoiseSkip, EqualsStepByStep)
{
    for (std::uint32_t start : { 0u, 1u, 0x9e3779b9u, 0xffffffffu })
        for (int n : { -3, 0, 1, 2, 3, 7, 64, 255, 256, 1000, 65537 })
        {
            std::uint32_t stepped = start, skipped = start;
            for (int i = 0; i < n; ++i)
                (void)tembra::nextWhiteNoise(stepped);
            tembra::skipWhiteNoise(skipped, n);
            EXPECT_EQ(skipped, stepped) << "seed " << start << ", " << n << " steps";
        }
}
