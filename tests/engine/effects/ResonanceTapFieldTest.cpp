// Tuned resonance and tap field through the FX slot: loop pitch and decay
// time, Hollow's odd harmonics, the delay-only case, tap positions and gains
// in free and grid spacing, and the input gate after silence.
#include "tests/engine/effects/SlotTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace tembra;
using namespace tembra::test;

constexpr int resonanceType = 30, tapFieldType = 31;

ExpandedFxParameters ringingRecord(int mode, float root, float decay)
{
    ExpandedFxParameters p = slotRecord(resonanceType, mode);
    p.controls[1] = 98.0f;  // RESONANCE
    p.controls[2] = decay;
    p.controls[3] = root;
    p.controls[4] = p.controls[5] = p.controls[6] = 0.0f; // every voice at ROOT
    p.controls[7] = 0.0f;   // RHYTHM
    p.controls[8] = 0.0f;   // FEEDBACK
    p.controls[9] = 18000.0f;
    p.controls[10] = 0.0f;  // WIDTH
    p.controls[11] = 0.0f;  // DIFFUSION
    return p;
}

std::vector<float> impulse(int samples, int at = 0)
{
    std::vector<float> x(static_cast<std::size_t>(samples), 0.0f);
    x[static_cast<std::size_t>(at)] = 1.0f;
    return x;
}

TEST(TunedResonance, RingsAtTheRootAndFallsSixtyDecibelsInDecay)
{
    // The loop's linear read and damping low-pass take a little more per pass
    // as the pitch rises: the 60 dB hold within 2 dB up to 440 Hz.
    struct Case
    {
        int mode;
        float root;
        double hz;
        bool decay;
    };
    const Case cases[] = {{0, 45.0f, 110.0, true}, {0, 57.0f, 220.0, true}, {0, 69.0f, 440.0, true}, {2, 57.0f, 220.0, true},
                          {0, 81.0f, 880.0, false}};
    for (const auto& c : cases)
    {
        auto fx = makeSlot(resonanceType, ringingRecord(c.mode, c.root, 1.0f));
        const auto x = impulse(96000);
        const auto out = runSlot(*fx, x, x);
        const double f = strongestFrequency(out.left, 0.8 * c.hz, 1.2 * c.hz, 0.25, 2400, 26400);
        EXPECT_NEAR(f, c.hz, 0.01 * c.hz) << "mode " << c.mode << " root " << c.root;
        if (!c.decay)
            continue;
        // The fundamental's level 1 s apart (the upper partials die sooner under damping).
        const double early = toneMagnitude(out.left, f, 9600, 19200), late = toneMagnitude(out.left, f, 57600, 67200);
        EXPECT_NEAR(20.0 * std::log10(late / early), -60.0, 2.0) << "mode " << c.mode << " root " << c.root;
    }
}

TEST(TunedResonance, HollowSoundsOddHarmonicsOnly)
{
    auto fx = makeSlot(resonanceType, ringingRecord(1, 45.0f, 2.0f)); // 110 Hz
    const auto x = impulse(48000);
    const auto out = runSlot(*fx, x, x);
    const double first = toneMagnitude(out.left, 110.0, 2400, 26400);
    const double second = toneMagnitude(out.left, 220.0, 2400, 26400);
    const double third = toneMagnitude(out.left, 330.0, 2400, 26400);
    EXPECT_LT(second, 0.05 * first);
    EXPECT_LT(second, 0.05 * third);
}

TEST(TunedResonance, ResonanceZeroAndRhythmZeroIsTheCentredInput)
{
    ExpandedFxParameters p = ringingRecord(0, 48.0f, 2.5f);
    p.controls[1] = 0.0f;
    auto fx = makeSlot(resonanceType, p);
    const auto l = noise(4000, 16), r = noise(4000, 17);
    const auto out = runSlot(*fx, l, r);
    for (std::size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_NEAR(out.left[i], 0.5f * (l[i] + r[i]), 1e-6f) << i;
        ASSERT_NEAR(out.right[i], 0.5f * (l[i] + r[i]), 1e-6f) << i;
    }
}

ExpandedFxParameters plainTaps(int mode, float taps, float lengthMs, float predelayMs)
{
    ExpandedFxParameters p = slotRecord(tapFieldType, mode);
    p.controls[0] = lengthMs;
    p.controls[1] = 0.0f;     // FEEDBACK
    p.controls[2] = 20000.0f; // TONE
    p.controls[3] = 0.0f;     // DIFFUSION
    p.controls[4] = 0.0f;     // SPREAD
    p.controls[6] = taps;
    p.controls[9] = predelayMs;
    p.controls[13] = 0.0f; // WIDTH: every tap centred
    return p;
}

// Sum of the output over [at, at + 100): the tone low-pass keeps the area of a tap.
double area(const std::vector<float>& y, std::size_t at)
{
    double s = 0.0;
    for (std::size_t i = at; i < at + 100 && i < y.size(); ++i)
        s += y[i];
    return s;
}

TEST(TapField, TapPositionsAndGains)
{
    const int start = 2000;
    {
        // One tap at LENGTH + PREDELAY with gain 1.
        auto fx = makeSlot(tapFieldType, plainTaps(0, 1.0f, 100.0f, 20.0f));
        const auto out = runSlot(*fx, impulse(12000, start), impulse(12000, start));
        const std::size_t at = start + 120 * 48;
        EXPECT_NEAR(area(out.left, at), 1.0, 1e-4);
        EXPECT_NEAR(area(out.left, at - 200), 0.0, 1e-9);
    }
    {
        // 64 taps spaced evenly from PREDELAY to LENGTH + PREDELAY, each 1 / 64.
        auto fx = makeSlot(tapFieldType, plainTaps(0, 64.0f, 630.0f, 50.0f));
        const auto out = runSlot(*fx, impulse(40000, start), impulse(40000, start));
        for (std::size_t j = 0; j < 64; ++j)
            ASSERT_NEAR(area(out.left, start + 2400 + 480 * j), 1.0 / 64.0, 1e-4) << j;
    }
    {
        // Rhythmic grid, LENGTH 1000 ms: every tap on a multiple of 62.5 ms (3000 samples).
        auto fx = makeSlot(tapFieldType, plainTaps(1, 64.0f, 1000.0f, 0.0f));
        const auto out = runSlot(*fx, impulse(52000, start), impulse(52000, start));
        double onGrid = 0.0, total = 0.0;
        for (std::size_t k = 0; k <= 16; ++k)
            onGrid += area(out.left, start + 3000 * k);
        for (float v : out.left)
            total += v;
        EXPECT_NEAR(onGrid, 1.0, 1e-4);
        EXPECT_NEAR(total, 1.0, 1e-4);
    }
}

TEST(TapField, GateClosesAfterTwentyMillisecondsOfSilence)
{
    auto fx = makeSlot(tapFieldType, plainTaps(0, 1.0f, 1.0f, 0.0f));
    std::vector<float> x(14400, 0.5f);
    for (std::size_t i = 4800; i < 9600; ++i)
        x[i] = 5.0e-5f; // below the silence threshold
    const auto out = runSlot(*fx, x, x);
    EXPECT_NEAR(out.left[4700], 0.5f, 1e-4f);
    EXPECT_NEAR(out.left[4800 + 500], 5.0e-5f, 1e-6f); // within the first 20 ms the quiet input passes
    for (std::size_t i = 4800 + 1200; i < 9600; ++i)
        ASSERT_LT(std::fabs(out.left[i]), 1e-9f) << i;
    EXPECT_NEAR(out.left[9600 + 200], 0.5f, 1e-4f); // the input returns at once (SWELL 0)
}
} // namespace
