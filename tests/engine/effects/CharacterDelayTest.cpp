// Character delay (type 15) by what a listener hears: where an impulse comes
// back, how repeats decay, tempo-synced times, stereo spread, tap counts,
// the bloom regeneration, tails, and finite bounded output in every character.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxDetailControls.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace tembra
{
namespace
{

constexpr double rate = 48000.0;

struct Stereo
{
    std::vector<float> left, right;
};

ExpandedFxParameters echoRecord(int mode, float timeMs, float feedbackPercent)
{
    ExpandedFxParameters r = expandedFxDefaults(15);
    r.mode = mode;
    r.controls[0] = timeMs;
    r.controls[1] = feedbackPercent;
    r.controls[2] = 20000.0f;
    r.controls[4] = 0.0f;
    return r;
}

std::unique_ptr<ExpandedFx> slotFor(const ExpandedFxParameters& r)
{
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(rate);
    fx->setParameters(15, r);
    return fx;
}

Stereo impulseResponse(ExpandedFx& fx, int n)
{
    Stereo out;
    out.left.resize(static_cast<std::size_t>(n));
    out.right.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        float l = i == 0 ? 1.0f : 0.0f, r = l;
        fx.processSample(l, r);
        out.left[static_cast<std::size_t>(i)] = l;
        out.right[static_cast<std::size_t>(i)] = r;
    }
    return out;
}

// Index of the largest magnitude in [from, to).
int peakIndex(const std::vector<float>& x, int from, int to)
{
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::fabs(x[static_cast<std::size_t>(i)]) > std::fabs(x[static_cast<std::size_t>(best)]))
            best = i;
    return best;
}

double energy(const std::vector<float>& x, int from, int to)
{
    double e = 0.0;
    for (int i = from; i < to; ++i)
        e += static_cast<double>(x[static_cast<std::size_t>(i)]) * x[static_cast<std::size_t>(i)];
    return e;
}

TEST(CharacterDelay, CleanEchoReturnsTheImpulseAtTheDelayTimeAndNothingElse)
{
    auto fx = slotFor(echoRecord(8, 250.0f, 0.0f));
    const Stereo out = impulseResponse(*fx, 30000);
    for (int i = 0; i < 30000; ++i)
    {
        const float expected = i == 12000 ? 1.0f : 0.0f;
        ASSERT_EQ(out.left[static_cast<std::size_t>(i)], expected) << i;
        ASSERT_EQ(out.right[static_cast<std::size_t>(i)], expected) << i;
    }
}

TEST(CharacterDelay, CleanEchoToneFilterActsJustBelowTheTop)
{
    ExpandedFxParameters r = echoRecord(8, 250.0f, 0.0f);
    r.controls[2] = 19998.0f;
    auto fx = slotFor(r);
    const Stereo out = impulseResponse(*fx, 12100);
    const float direct = out.left[12000];
    EXPECT_GT(direct, 0.5f);
    EXPECT_LT(direct, 0.999f);
    EXPECT_GT(out.left[12001], 0.0f); // the one-pole's tail
    EXPECT_EQ(out.left[11999], 0.0f);
}

TEST(CharacterDelay, FeedbackRepeatsDecayByTheFeedbackGain)
{
    ExpandedFxParameters r = echoRecord(8, 100.0f, 50.0f); // 4800 samples
    r.details[2] = 20000.0f; // repeat tone open
    r.details[3] = 10.0f;    // lowest repeat low cut
    auto fx = slotFor(r);
    const Stereo out = impulseResponse(*fx, 4800 * 6 + 100);
    double previous = 0.0;
    for (int k = 1; k <= 6; ++k)
    {
        const int at = peakIndex(out.left, 4800 * k - 50, 4800 * k + 50);
        EXPECT_EQ(at, 4800 * k) << "repeat " << k;
        const double level = out.left[static_cast<std::size_t>(at)];
        if (k == 1)
        {
            EXPECT_EQ(level, 1.0);
        }
        else
        {
            // 0.5 per repeat, less the 10 Hz repeat high-pass (about 0.13 %).
            EXPECT_NEAR(level / previous, 0.5, 0.002) << "repeat " << k;
        }
        previous = level;
    }
}

TEST(CharacterDelay, DiffusersSmearWithoutLosingEnergy)
{
    // Repeat diffusion acts in the feedback path only: the first echo is
    // untouched, the second is spread out in time with its energy kept.
    ExpandedFxParameters r = echoRecord(8, 100.0f, 50.0f);
    r.details[2] = 20000.0f;
    r.details[3] = 10.0f;
    r.details[7] = 100.0f;
    auto fx = slotFor(r);
    const Stereo out = impulseResponse(*fx, 9600 + 4700);
    EXPECT_EQ(out.left[4800], 1.0f);
    EXPECT_NEAR(energy(out.left, 4700, 4900), 1.0, 1e-9);
    const double second = energy(out.left, 9600, 9600 + 4700);
    EXPECT_NEAR(second, 0.25, 0.01);
    EXPECT_LT(std::fabs(out.left[static_cast<std::size_t>(peakIndex(out.left, 9600, 9600 + 4700))]), 0.45f);
    EXPECT_EQ(energy(out.left, 4900, 9600), 0.0);

    // Diffuse Taps: CHARACTER both reshapes the tap curve and drives the echo
    // diffuser, which turns a few clean taps into a dense cloud of similar energy.
    double energies[2];
    int dense[2];
    for (const float character : {0.0f, 100.0f})
    {
        ExpandedFxParameters t = echoRecord(9, 250.0f, 0.0f);
        t.controls[3] = character;
        auto taps = slotFor(t);
        const Stereo o = impulseResponse(*taps, 14000);
        const int k = character > 0.0f ? 1 : 0;
        energies[k] = energy(o.left, 0, 14000);
        dense[k] = static_cast<int>(std::count_if(o.left.begin(), o.left.end(), [](float v) { return std::fabs(v) > 1.0e-3f; }));
    }
    EXPECT_LE(dense[0], 16);
    EXPECT_GT(dense[1], 10 * dense[0]);
    EXPECT_GT(energies[1] / energies[0], 0.8);
    EXPECT_LT(energies[1] / energies[0], 1.6);
}

TEST(CharacterDelay, SpreadOffsetsTheChannels)
{
    ExpandedFxParameters r = echoRecord(8, 200.0f, 0.0f);
    r.controls[4] = 90.0f;
    auto fx = slotFor(r);
    const Stereo out = impulseResponse(*fx, 15000);
    // 200 ms = 9600 samples; left x 0.55, right x 1.45.
    EXPECT_EQ(peakIndex(out.left, 0, 15000), 5280);
    EXPECT_EQ(peakIndex(out.right, 0, 15000), 13920);
}

TEST(CharacterDelay, TempoSyncedDivisionsLandOnTheBeat)
{
    struct Case
    {
        int division;
        double bpm;
        int sample;
    };
    const Case cases[] = {
        {6, 120.0, 6000},   // 1/16
        {7, 120.0, 9000},   // dotted 1/16
        {8, 120.0, 4000},   // triplet 1/16
        {9, 120.0, 12000},  // 1/8
        {0, 120.0, 1500},   // 1/64
        {12, 140.0, 20571}, // 1/4 at 140 BPM: 428.57 ms, linear read between samples
        {12, 20.0, 144000}, // the longest synced time: 3000 ms
    };
    for (const Case& c : cases)
    {
        ExpandedFxParameters r = echoRecord(8, 1000.0f, 0.0f);
        r.sync = true;
        r.division = c.division;
        r.tempoBpm = c.bpm;
        auto fx = slotFor(r);
        const Stereo out = impulseResponse(*fx, c.sample + 100);
        EXPECT_EQ(peakIndex(out.left, 0, c.sample + 100), c.sample) << c.division << " @ " << c.bpm;
    }
}

TEST(CharacterDelay, TapCountRoundsHalvesUp)
{
    // Multi-Tap at 250 ms: n taps at k / n of the time. 2.49 -> 2 taps, 2.5 -> 3.
    for (const auto& [taps, expectThird] : {std::pair {2.49f, false}, std::pair {2.5f, true}})
    {
        ExpandedFxParameters r = echoRecord(3, 250.0f, 0.0f);
        r.controls[6] = taps;
        auto fx = slotFor(r);
        const Stereo out = impulseResponse(*fx, 12100);
        const bool third = energy(out.left, 3990, 4100) > 0.01;
        const bool half = energy(out.left, 5990, 6100) > 0.01;
        EXPECT_EQ(third, expectThird) << taps;
        EXPECT_EQ(half, !expectThird) << taps;
        EXPECT_GT(energy(out.left, 11990, 12100), 0.01) << taps;
    }
}

TEST(CharacterDelay, DuckedAndBandModesShapeASteadyInput)
{
    // A steady input of 0.5 for one second; the echo's last sample tells the
    // level a listener hears.
    const auto steadyEcho = [](int mode, float duck) {
        ExpandedFxParameters r = echoRecord(mode, 20.0f, 0.0f);
        r.controls[5] = duck;
        auto fx = slotFor(r);
        float l = 0.0f;
        for (int i = 0; i < 48000; ++i)
        {
            l = 0.5f;
            float rr = 0.5f;
            fx->processSample(l, rr);
        }
        return l;
    };
    EXPECT_NEAR(steadyEcho(8, 50.0f), 0.5f, 1e-6f); // Clean Echo ignores DUCK
    EXPECT_NEAR(steadyEcho(5, 0.0f), 0.5f, 1e-4f);
    // The slow follower sits at the input peak 0.5: gain 1 / (1 + 0.2 x 0.5 x 50).
    EXPECT_NEAR(steadyEcho(5, 50.0f), 0.5f / 6.0f, 1e-4f);
    // Band and Filter Pong take the low end out of the echo.
    EXPECT_NEAR(steadyEcho(6, 0.0f), 0.0f, 1e-4f);
    EXPECT_NEAR(steadyEcho(7, 0.0f), 0.0f, 1e-4f);
}

TEST(CharacterDelay, EchoVariantSelectsCleanEchoWhateverTheMode)
{
    ExpandedFxParameters r = echoRecord(0, 50.0f, 0.0f); // Tape
    r.echoVariant = 1;
    auto fx = slotFor(r);
    EXPECT_EQ(fx->storedParameters().mode, 8);
    const Stereo out = impulseResponse(*fx, 2500);
    EXPECT_EQ(out.left[2400], 1.0f);
}

TEST(CharacterDelay, BloomRegeneratesWithoutFeedbackAndStaysBounded)
{
    ExpandedFxParameters r = echoRecord(8, 100.0f, 0.0f);
    r.details[2] = 20000.0f;
    r.details[8] = 100.0f; // REGEN
    r.details[9] = 100.0f; // RISE
    auto fx = slotFor(r);
    // Let the bloom rise, then send one impulse.
    float peak = 0.0f;
    std::vector<float> out;
    const int start = 24000;
    for (int i = 0; i < start + 48000 * 4; ++i)
    {
        float l = i == start ? 1.0f : 0.0f, rr = l;
        fx->processSample(l, rr);
        out.push_back(l);
        peak = std::max(peak, std::fabs(l));
    }
    const double first = energy(out, start + 4700, start + 4900);
    const double third = energy(out, start + 3 * 4800 - 100, start + 3 * 4800 + 100);
    EXPECT_GT(first, 0.1);
    EXPECT_GT(third, 0.25 * first) << "regeneration keeps repeating with FEEDBACK at 0";
    EXPECT_LT(peak, 2.0f) << "the soft limiter holds the level";

    // REGEN back to 0: the bloom falls away and the repeats die.
    r.details[8] = 0.0f;
    fx->setParameters(15, r);
    float late = 0.0f;
    for (int i = 0; i < 96000; ++i)
    {
        float l = 0.0f, rr = 0.0f;
        fx->processSample(l, rr);
        if (i > 72000)
            late = std::max(late, std::fabs(l));
    }
    EXPECT_EQ(late, 0.0f);
}

TEST(CharacterDelay, TailRingsOnAndThenDies)
{
    ExpandedFxParameters r = echoRecord(0, 80.0f, 60.0f); // Tape, 3840 samples
    auto fx = slotFor(r);
    // 0.2 s of noise, then silence.
    std::uint32_t seed = 12345u;
    float tailPeakEarly = 0.0f, tailPeakLate = 0.0f;
    for (int i = 0; i < 48000 * 8; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        float l = i < 9600 ? static_cast<float>(seed >> 8) / 8388608.0f - 1.0f : 0.0f;
        float rr = -l;
        fx->processSample(l, rr);
        if (i >= 9600 && i < 9600 + 48000)
            tailPeakEarly = std::max(tailPeakEarly, std::fabs(l));
        if (i >= 48000 * 7)
            tailPeakLate = std::max(tailPeakLate, std::fabs(l));
    }
    EXPECT_GT(tailPeakEarly, 0.05f);
    EXPECT_LT(tailPeakLate, 1.0e-5f);
}

TEST(CharacterDelay, EveryCharacterStaysFiniteAndBoundedAtMaximumFeedback)
{
    // Hot: full character and drive; clean: no saturation, so only the feedback
    // laws (and the bloom's soft limiter) hold the level.
    for (const bool hot : {true, false})
    for (int mode = 0; mode < 10; ++mode)
    {
        ExpandedFxParameters r = echoRecord(mode, 37.0f, 94.0f);
        r.controls[3] = hot ? 100.0f : 0.0f; // CHARACTER
        r.controls[4] = 60.0f;   // SPREAD
        r.controls[5] = 100.0f;  // DUCK
        r.controls[6] = 8.0f;
        r.details[0] = 8.0f;     // MOTION DEPTH
        r.details[1] = 8.0f;
        r.details[4] = hot ? 24.0f : 0.0f; // DRIVE
        r.details[5] = 100.0f;   // FLUTTER
        r.details[6] = 50.0f;    // CROSS FEED
        r.details[7] = 100.0f;   // REPEAT DIFFUSION
        r.details[8] = 100.0f;   // REGEN
        r.details[9] = 100.0f;
        auto fx = slotFor(r);

        test::AllocationGuard guard;
        std::uint32_t seed = 777u + static_cast<std::uint32_t>(mode);
        double sumSquares = 0.0;
        float peak = 0.0f;
        bool finite = true;
        const int n = 48000 * 10;
        for (int i = 0; i < n; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            float l = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
            float rr = 0.5f * l;
            fx->processSample(l, rr);
            finite = finite && std::isfinite(l) && std::isfinite(rr);
            peak = std::max({peak, std::fabs(l), std::fabs(rr)});
            if (i >= n - 48000)
                sumSquares += static_cast<double>(l) * l;
        }
        EXPECT_EQ(guard.allocations(), 0u) << mode;
        EXPECT_TRUE(finite) << mode;
        // Noise of peak 1 in; the repeats settle well below the frame's +-32 clamp.
        EXPECT_LT(peak, 2.0f) << "mode " << mode << (hot ? " hot" : " clean");
        EXPECT_LT(std::sqrt(sumSquares / 48000.0), 1.0) << "mode " << mode << (hot ? " hot" : " clean");
    }
}

TEST(CharacterDelay, ReverseUsesAWindowOfAtLeastSixteenSamples)
{
    // At 8 kHz, 1 ms is 8 samples: the window stays 16 and the output is the
    // reversed, windowed input.
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(8000.0);
    fx->setParameters(15, echoRecord(2, 1.0f, 0.0f));
    float sum = 0.0f;
    for (int i = 0; i < 64; ++i)
    {
        float l = 0.5f, rr = 0.5f;
        fx->processSample(l, rr);
        EXPECT_TRUE(std::isfinite(l));
        if (i >= 40)
            sum += l;
    }
    // Two sin^2 windows half a window apart sum to one: a steady input comes back steady.
    EXPECT_NEAR(sum / 24.0f, 0.5f, 0.05f);
}

} // namespace
} // namespace tembra
