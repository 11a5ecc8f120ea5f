// Chorus ensemble, stack unison, phaser and flanger through the FX slot: the
// static cases where the sweep stands still, voice weights and crossing, the
// unison sum, the phaser's notch and the flanger's classic, negative and
// through-zero combs.
#include "tests/engine/effects/SlotTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace tembra;
using namespace tembra::test;

constexpr int ensembleType = 23, phaserType = 24, flangerType = 25;

ExpandedFxParameters stillEnsemble(int mode)
{
    ExpandedFxParameters p = slotRecord(ensembleType, mode);
    p.controls[1] = 0.0f;   // DEPTH
    p.controls[2] = 10.0f;  // DELAY
    p.controls[3] = 0.0f;   // FEEDBACK
    p.controls[4] = 100.0f; // WIDTH
    p.controls[5] = 2.0f;   // VOICES
    p.details[0] = 20000.0f; // TONE off
    p.details[1] = 10.0f;    // LOW CUT
    p.details[2] = 0.0f;     // DRIFT
    p.details[5] = 0.0f;     // SECOND DEPTH
    p.details[11] = 0.0f;    // DRIVE
    return p;
}

TEST(ChorusEnsemble, StillVoicesReadAtDelayAndDimensionCrossesOddVoices)
{
    // Multi Voice: every voice at 10 ms, so each channel is its own input 480 samples late.
    auto fx = makeSlot(ensembleType, stillEnsemble(0));
    const auto l = sine(1500.0, 6000), r = sine(2000.0, 6000);
    const auto out = runSlot(*fx, l, r);
    for (std::size_t i = 1000; i < l.size(); ++i)
    {
        ASSERT_NEAR(out.left[i], l[i - 480], 0.01f) << i;
        ASSERT_NEAR(out.right[i], r[i - 480], 0.01f) << i;
    }

    // Dimension I (four voices): the left output takes voices 1 and 3 from the
    // right line, weighted 0.717 and 0.15 of 2.3.
    auto dim = makeSlot(ensembleType, stillEnsemble(2));
    const auto d = runSlot(*dim, std::vector<float>(6000, 0.0f), r);
    const float share = (0.85f / 3.0f * 2.0f + 0.15f + 0.15f) / 2.3f;
    for (std::size_t i = 1000; i < r.size(); ++i)
        ASSERT_NEAR(d.left[i], share * r[i - 480], 0.01f) << i;
}

TEST(ChorusEnsemble, StackUnisonSumsItsTaps)
{
    ExpandedFxParameters p = slotRecord(ensembleType, 0);
    p.stackUnison = true;
    p.stackUnisonControls = {8.0f, 0.0f, 0.0f, 0.0f, 10.0f, 22000.0f, 0.0f};
    auto fx = makeSlot(ensembleType, p);
    // Eight taps of a constant, scaled by 1 / sqrt 8, unfiltered.
    const auto out = runSlot(*fx, std::vector<float>(2000, 0.25f), std::vector<float>(2000, 0.25f));
    for (std::size_t i = 200; i < 2000; ++i)
        ASSERT_NEAR(out.left[i], 0.25f * std::sqrt(8.0f), 1e-5f) << i;

    // One voice, width 0: both channels take the same tap.
    p.stackUnisonControls = {1.0f, 0.0f, 0.5f, 0.0f, 10.0f, 22000.0f, 0.0f};
    auto one = makeSlot(ensembleType, p);
    const auto x = noise(6000, 13);
    const auto o = runSlot(*one, x, x);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(o.left[i], o.right[i]) << i;
    EXPECT_GT(rms(o.left, 1000, 6000), 0.1);
}

TEST(Phaser, StillSweepIsTheStaticNotch)
{
    ExpandedFxParameters p = slotRecord(phaserType, 0); // two stages
    p.controls[1] = 0.0f;  // DEPTH
    p.controls[2] = 1000.0f;
    p.controls[3] = 0.0f;  // FEEDBACK
    p.details[0] = 0.0f;   // STAGE SPREAD
    p.details[3] = 0.0f;   // DRIVE
    p.details[4] = 0.0f;   // ENVELOPE DEPTH
    for (const auto& [hz, gain] : {std::pair {1000.0, 0.0}, std::pair {50.0, 1.0}, std::pair {15000.0, 1.0}})
    {
        auto fx = makeSlot(phaserType, p);
        const auto x = sine(hz, 24000);
        const auto out = runSlot(*fx, x, x);
        EXPECT_NEAR(toneMagnitude(out.left, hz, 4800, 24000) / toneMagnitude(x, hz, 4800, 24000), gain, 0.03) << hz;
    }
}

ExpandedFxParameters stillFlanger(int mode, float delayMs)
{
    ExpandedFxParameters p = slotRecord(flangerType, mode);
    p.controls[1] = 0.0f;   // DEPTH
    p.controls[2] = delayMs;
    p.controls[3] = 0.0f;   // FEEDBACK
    p.controls[5] = 100.0f; // WIDTH
    p.details[2] = 0.0f;    // DRIVE
    p.details[3] = 0.0f;    // SECOND DEPTH
    return p;
}

TEST(Flanger, ClassicNegativeAndThroughZeroCombs)
{
    struct Case
    {
        const char* name;
        int mode;
        float tzInvert;
        float sign;      // of the delayed tap against the reference
        double delay;    // of the swept tap, samples
        double reference; // delay of the reference, samples
    };
    const Case cases[] = {{"classic", 0, 1.0f, 1.0f, 4.8, 0.0},
                          {"negative", 2, 1.0f, -1.0f, 4.8, 0.0},
                          {"through zero cancels", 1, 1.0f, -1.0f, 480.0, 480.0},
                          {"through zero, no invert", 1, 0.0f, 1.0f, 480.0, 480.0}};
    const auto x = noise(3000, 14);
    for (const auto& c : cases)
    {
        ExpandedFxParameters p = stillFlanger(c.mode, 0.1f);
        p.details[5] = c.tzInvert;
        auto fx = makeSlot(flangerType, p);
        const auto out = runSlot(*fx, x, x);
        const auto at = [&](double delay, std::size_t n) {
            const auto i = static_cast<std::size_t>(delay);
            const double t = delay - static_cast<double>(i);
            return x[n - i] + t * (x[n - i - 1] - x[n - i]);
        };
        for (std::size_t n = 600; n < x.size(); ++n)
            ASSERT_NEAR(out.left[n], 0.5 * (at(c.reference, n) + c.sign * at(c.delay, n)), 1e-5) << c.name << " at " << n;
    }
}

TEST(Flanger, AlternativeCircuitFollowsTheTempo)
{
    // Circuit 2 without sync runs its LFO at RATE x tempo / 120: at 240 BPM
    // exactly what circuit 1 does at twice the rate.
    ExpandedFxParameters a = slotRecord(flangerType, 0);
    a.zadedFlanger = 2;
    a.tempoBpm = 240.0;
    a.controls[0] = 1.5f;
    ExpandedFxParameters b = a;
    b.zadedFlanger = 1;
    b.controls[0] = 3.0f;
    auto fa = makeSlot(flangerType, a);
    auto fb = makeSlot(flangerType, b);
    const auto x = noise(8000, 15);
    const auto oa = runSlot(*fa, x, x), ob = runSlot(*fb, x, x);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(oa.left[i], ob.left[i]) << i;
    EXPECT_GT(rms(oa.left, 1000, 8000), 0.01);
}
} // namespace
