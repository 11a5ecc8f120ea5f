// The shimmer reverb and its pitch shifter: the shift's pitch, HOLD on silence,
// and the slot-disabled flag the FX rack gives the first shimmer of a slot.
#include "engine/effects/DarknessShimmer.h"
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxDetailControls.h"
#include "engine/effects/ShimmerPitchShifter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace
{
using namespace tembra;

constexpr double shimmerRate = 48000.0;
constexpr double shimmerPi = 3.141592653589793;

// Power of the Hann-windowed signal at one frequency.
double powerAt(const std::vector<float>& x, double hz)
{
    double re = 0.0, im = 0.0;
    const double w = 2.0 * shimmerPi * hz / shimmerRate;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double window = 0.5 - 0.5 * std::cos(2.0 * shimmerPi * static_cast<double>(i) / static_cast<double>(x.size()));
        re += x[i] * window * std::cos(w * static_cast<double>(i));
        im += x[i] * window * std::sin(w * static_cast<double>(i));
    }
    return re * re + im * im;
}

// Frequency of the strongest component in 600..1200 Hz (2 Hz, then 0.1 Hz steps).
double peakFrequency(const std::vector<float>& x)
{
    double best = 0.0, bestHz = 0.0;
    for (double hz = 600.0; hz <= 1200.0; hz += 2.0)
        if (const double p = powerAt(x, hz); p > best)
        {
            best = p;
            bestHz = hz;
        }
    const double centre = bestHz;
    for (double hz = centre - 2.0; hz <= centre + 2.0; hz += 0.1)
        if (const double p = powerAt(x, hz); p > best)
        {
            best = p;
            bestHz = hz;
        }
    return bestHz;
}

TEST(ShimmerPitchShifter, TwelveSemitonesUpTurns440Into880)
{
    for (const bool quality : {false, true})
    {
        auto shifter = std::make_unique<ShimmerPitchShifter>();
        shifter->prepare(shimmerRate);
        std::vector<float> out;
        for (int i = 0; i < static_cast<int>(shimmerRate * 1.3); ++i)
        {
            const auto x = static_cast<float>(0.5 * std::sin(2.0 * shimmerPi * 440.0 * i / shimmerRate));
            float l = x, r = x;
            shifter->processSample(l, r, 12.0f, 1.0f, quality);
            ASSERT_TRUE(std::isfinite(l));
            if (i >= static_cast<int>(shimmerRate * 0.3))
                out.push_back(l);
        }
        EXPECT_NEAR(peakFrequency(out), 880.0, 8.8) << (quality ? "quality" : "standard");
        EXPECT_GT(powerAt(out, 880.0), 100.0 * powerAt(out, 440.0)); // no trace of the dry pitch
    }
}

TEST(ShimmerPitchShifter, ZeroSemitonesReturnsTheSanitisedInputExactly)
{
    ShimmerPitchShifter shifter;
    shifter.prepare(44100.0);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> noise(-2.0f, 2.0f);
    for (int i = 0; i < 10000; ++i)
    {
        const float a = noise(rng), b = noise(rng);
        float l = a, r = b;
        shifter.processSample(l, r, 0.0f, 1.0f, true);
        ASSERT_EQ(l, a);
        ASSERT_EQ(r, b);
    }
    float l = std::nanf(""), r = 100.0f;
    shifter.processSample(l, r, std::nanf(""), 1.0f, false);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 32.0f);
}

TEST(ShimmerPitchShifter, AlignmentFindsTheMatchingSegment)
{
    const double centre = 3000.0; // search radius 1200 at 48 kHz
    // White noise: only the candidate that reads exactly the reference
    // segment correlates, so offsets on the coarse grid (steps of 4 from
    // -1200) are found by the coarse pass alone.
    {
        ShimmerPitchShifter shifter;
        shifter.prepare(shimmerRate);
        std::mt19937 rng(8);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        for (int i = 0; i < 8000; ++i)
        {
            float l = noise(rng), r = noise(rng);
            shifter.processSample(l, r, 0.0f, 0.0f, false);
        }
        for (const int offset : {36, -1200, 1196, 0})
            EXPECT_EQ(shifter.alignHead(centre, centre + offset), static_cast<double>(offset)) << offset;
    }
    // One smooth pulse: the coarse pass lands near it, the fine pass on it.
    {
        ShimmerPitchShifter shifter;
        shifter.prepare(shimmerRate);
        const int pulseDelay = 4000;
        for (int i = 0; i < 8000; ++i)
        {
            const double u = (i - (7999 - pulseDelay)) / 4.0;
            const auto x = static_cast<float>(std::exp(-u * u));
            float l = x, r = -0.5f * x;
            shifter.processSample(l, r, 0.0f, 0.0f, false);
        }
        const double reference = pulseDelay - 12;
        for (const int offset : {37, -5, 1, -2, 1198})
            EXPECT_EQ(shifter.alignHead(reference - offset, reference), static_cast<double>(offset)) << offset;
    }
    // A silent reference leaves the head where it is.
    ShimmerPitchShifter quiet;
    quiet.prepare(shimmerRate);
    for (int i = 0; i < 8000; ++i)
    {
        float l = 0.0f, r = 0.0f;
        quiet.processSample(l, r, 0.0f, 0.0f, false);
    }
    EXPECT_EQ(quiet.alignHead(centre, centre + 36), 0.0);
}

struct ShimmerRig
{
    std::unique_ptr<DarknessShimmer> shimmer = std::make_unique<DarknessShimmer>();
    ExpandedFxParameters record = expandedFxDefaults(14);
    std::mt19937 rng {21};

    ShimmerRig()
    {
        record.mode = 6;
        shimmer->prepare(shimmerRate);
        shimmer->setParameters(record);
        shimmer->reset();
    }
    void hold(bool on)
    {
        record.controls[6] = on ? 1.0f : 0.0f;
        shimmer->setParameters(record);
    }
    // One sample of noise (or silence); returns the output pair.
    std::pair<float, float> step(bool noise)
    {
        std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
        float l = noise ? dist(rng) : 0.0f, r = noise ? dist(rng) : 0.0f;
        shimmer->processSample(l, r);
        return {l, r};
    }
    // Runs n samples of noise (or silence); returns the output peak of the last `tail` samples.
    float run(int n, bool noise, int tail = -1)
    {
        std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
        float peak = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            float l = noise ? dist(rng) : 0.0f, r = noise ? dist(rng) : 0.0f;
            shimmer->processSample(l, r);
            if (tail < 0 || i >= n - tail)
                peak = std::max({peak, std::fabs(l), std::fabs(r)});
        }
        return peak;
    }
};

TEST(DarknessShimmer, HoldOnSilenceFadesToZeroAndStaysUntilReleased)
{
    // Two identical reverbs ring out on silence; one gets HOLD. The held one
    // matches the other through the 0.15 s capture, then follows it scaled by
    // a linear 10 ms fade to exactly 0, stays at 0 on any input while HOLD is
    // on, and after release starts from an emptied network.
    ShimmerRig held, free;
    for (ShimmerRig* rig : {&held, &free})
    {
        rig->run(24000, true);
        rig->run(2400, false);
    }
    held.hold(true);
    const int capture = 7200, fade = 480; // 0.15 s and 10 ms at 48 kHz
    double fadeEnergy = 0.0;
    for (int i = 0; i < capture + fade + 4800; ++i)
    {
        const auto [a, ar] = held.step(false);
        const auto [b, br] = free.step(false);
        if (i < capture - 1)
        {
            ASSERT_EQ(a, b) << i;
            ASSERT_EQ(ar, br) << i;
        }
        else if (i < capture - 1 + fade)
        {
            // The capture ends on sample capture - 1, which takes the fade's first step.
            const float level = 1.0f - static_cast<float>(i - (capture - 2)) / static_cast<float>(fade);
            ASSERT_NEAR(a, b * level, 1.0e-4f * std::fabs(b) + 1.0e-8f) << i;
            ASSERT_NEAR(ar, br * level, 1.0e-4f * std::fabs(br) + 1.0e-8f) << i;
            fadeEnergy += static_cast<double>(a) * a;
        }
        else
        {
            ASSERT_EQ(a, 0.0f) << i;
            ASSERT_EQ(ar, 0.0f) << i;
        }
    }
    EXPECT_GT(fadeEnergy, 1.0e-6); // the tail was still sounding when the fade began
    EXPECT_EQ(held.run(48000, true), 0.0f); // live input is replaced by the silent loop
    held.hold(false);
    EXPECT_EQ(held.run(24000, false), 0.0f); // nothing of the old tail comes back
    EXPECT_GT(held.run(24000, true, 4800), 1.0e-3f);
}

TEST(DarknessShimmer, HoldOnSoundLoopsTheCapture)
{
    ShimmerRig rig;
    rig.run(12000, true);
    rig.hold(true);
    rig.run(7200 + 400, true);
    // The loop replaces the input: silence in, the held sound keeps the reverb fed.
    EXPECT_GT(rig.run(48000, false, 4800), 1.0e-3f);
    rig.hold(false);
    rig.run(48000 * 12, false);
    EXPECT_LT(rig.run(4800, false), 1.0e-4f);
}

TEST(DarknessShimmer, DisabledSlotNeitherCapturesNorMutes)
{
    // The rack feeds a disabled slot silence; a HOLD pressed then must not
    // capture that silence (which would mute and empty the reverb).
    ShimmerRig rig;
    rig.run(24000, true);
    rig.shimmer->setSlotDisabled(true);
    rig.hold(true);
    EXPECT_GT(rig.run(7200 + 480 + 4800, false, 2400), 1.0e-4f);
    rig.shimmer->setSlotDisabled(false);
    rig.run(7200 + 480, true); // now the press takes effect and captures sound
    EXPECT_GT(rig.run(24000, false, 2400), 1.0e-3f);
}

TEST(DarknessShimmer, UnpreparedPassesThroughAndGateStartsClosed)
{
    DarknessShimmer idle;
    float l = 0.25f, r = -0.5f;
    idle.processSample(l, r);
    EXPECT_EQ(l, 0.25f);
    EXPECT_EQ(r, -0.5f);

    ShimmerRig rig;
    rig.record.shimmerGate = true;
    rig.record.controls[13] = 0.0f; // threshold 0 dB: never reached by this input
    rig.shimmer->setParameters(rig.record);
    rig.shimmer->reset();
    EXPECT_EQ(rig.run(24000, true), 0.0f);
}

TEST(DarknessShimmer, SlotRunsTheShimmerInModeSixAndTheRackFlagReachesIt)
{
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(shimmerRate);
    ExpandedFxParameters r = expandedFxDefaults(14);
    r.mode = 6;
    fx->setParameters(14, r);
    ASSERT_NE(fx->shimmerReverb(), nullptr);
    fx->setShimmerSlotDisabled(true);
    EXPECT_TRUE(fx->shimmerReverb()->isSlotDisabled());
    fx->setShimmerSlotDisabled(false);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    double energy = 0.0;
    for (int i = 0; i < 24000; ++i)
    {
        float a = noise(rng), b = noise(rng);
        fx->processSample(a, b);
        energy += static_cast<double>(a) * a;
    }
    EXPECT_GT(energy, 0.01);
    EXPECT_EQ(fx->processedSamples(), 0u); // the shimmer path does not count samples
    EXPECT_EQ(fx->shimmerReverb()->control(9), 12.0f);
}
} // namespace
