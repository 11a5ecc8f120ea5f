// Pitch and harmony through the FX slot: the bit-exact rest cases, the
// shifter's pitch, the octaver's voices and panning, scale-degree harmony
// from the tracked note, and the doubler's second tap.
#include "tests/engine/effects/SlotTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace tembra;
using namespace tembra::test;

constexpr int pitchType = 16;

TEST(PitchHarmony, RestCasesAreBitExactBypass)
{
    struct Case
    {
        const char* name;
        int mode;
        float shift, detune;
    };
    const Case cases[] = {{"pitch shift at 0 st", 0, 0.0f, 9.0f}, {"micro detune, default details, DETUNE 0", 4, 7.0f, 0.0f}};
    const auto l = noise(9000, 1), r = noise(9000, 2);
    for (const auto& c : cases)
    {
        ExpandedFxParameters p = slotRecord(pitchType, c.mode);
        p.controls[0] = c.shift;
        p.controls[2] = c.detune;
        auto fx = makeSlot(pitchType, p);
        const auto out = runSlot(*fx, l, r);
        for (std::size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_EQ(out.left[i], l[i]) << c.name << " at " << i;
            ASSERT_EQ(out.right[i], r[i]) << c.name << " at " << i;
        }
    }
}

// The heads' crossfades slip the phase by less than a cycle per half window,
// so the pitch is exact to within a window's rate: 1 % at these windows.
TEST(PitchHarmony, ShiftMovesA440ToneByTheInterval)
{
    struct Case
    {
        float semitones, windowMs;
        bool quality;
        double expected;
    };
    const Case cases[] = {{12.0f, 60.0f, false, 880.0}, {12.0f, 120.0f, true, 880.0}, {-12.0f, 120.0f, false, 220.0},
                          {7.0f, 60.0f, false, 659.26}, {24.0f, 120.0f, false, 1760.0}};
    const auto x = sine(440.0, 48000);
    for (const auto& c : cases)
    {
        ExpandedFxParameters p = slotRecord(pitchType, 0);
        p.controls[0] = c.semitones;
        p.controls[3] = c.windowMs;
        p.quality = c.quality;
        auto fx = makeSlot(pitchType, p);
        const auto out = runSlot(*fx, x, x);
        EXPECT_NEAR(periodicFrequency(out.left, c.expected, 12000, 48000), c.expected, 0.01 * c.expected)
            << c.semitones << " st, quality " << c.quality;
        // The source tone is gone, not just outweighed.
        const double shifted = bandLevel(out.left, 0.9 * c.expected, 1.1 * c.expected, 12000, 48000);
        EXPECT_GT(shifted, 100.0 * bandLevel(out.left, 430.0, 450.0, 12000, 48000)) << c.semitones;
    }
}

TEST(PitchHarmony, OctaverWithTwoVoicesSoundsBothOctavesDownTheLowerOneRight)
{
    ExpandedFxParameters p = slotRecord(pitchType, 3);
    p.controls[1] = 2.0f;
    auto fx = makeSlot(pitchType, p);
    const auto x = sine(440.0, 48000);
    const auto out = runSlot(*fx, x, x);
    const double oneDownL = bandLevel(out.left, 200.0, 240.0, 12000, 48000);
    const double oneDownR = bandLevel(out.right, 200.0, 240.0, 12000, 48000);
    const double twoDownL = bandLevel(out.left, 100.0, 120.0, 12000, 48000);
    const double twoDownR = bandLevel(out.right, 100.0, 120.0, 12000, 48000);
    EXPECT_GT(oneDownL, 0.1);
    EXPECT_GT(twoDownR, 0.1);
    EXPECT_LT(bandLevel(out.left, 420.0, 460.0, 12000, 48000), 0.01 * oneDownL);
    // Voice 0 (-12) sits left, voice 1 (-24) right: 1.5 against 0.5.
    EXPECT_NEAR(oneDownL / oneDownR, 3.0, 0.3);
    EXPECT_NEAR(twoDownR / twoDownL, 3.0, 0.3);
}

// Diatonic harmony, root C, one or two voices: the output frequency of the
// tracked input after the interval of the scale's degrees.
TEST(PitchHarmony, DiatonicHarmonyFollowsTheScaleOfTheTrackedNote)
{
    struct Case
    {
        const char* name;
        double inputHz;
        float steps, scale, voices;
        double expectedLeft, expectedRight;
    };
    const double dSharp = 311.127; // MIDI 63: between D and E of C major
    const Case cases[] = {
        // The tie between D and E snaps to D; one step up is E, 2 semitones above D.
        {"tie snaps to the lower note", dSharp, 1.0f, 0.0f, 1.0f, dSharp * std::exp2(2.0 / 12.0), dSharp * std::exp2(2.0 / 12.0)},
        // Pentatonic, A4, STEPS 2: two degrees up is D5 (+5), four is G5 (+10).
        {"pentatonic steps 2", 440.0, 2.0f, 5.0f, 2.0f, 440.0 * std::exp2(5.0 / 12.0), 440.0 * std::exp2(10.0 / 12.0)},
    };
    for (const auto& c : cases)
    {
        ExpandedFxParameters p = slotRecord(pitchType, 2);
        p.controls[0] = c.steps;
        p.controls[1] = c.voices;
        p.controls[5] = c.scale;
        auto fx = makeSlot(pitchType, p);
        const auto x = sine(c.inputHz, 48000);
        const auto out = runSlot(*fx, x, x);
        EXPECT_NEAR(strongestFrequency(out.left, 200.0, 1000.0, 0.5, 24000, 48000), c.expectedLeft, 0.01 * c.expectedLeft) << c.name;
        EXPECT_NEAR(strongestFrequency(out.right, 200.0, 1000.0, 0.5, 24000, 48000), c.expectedRight, 0.01 * c.expectedRight) << c.name;
    }
}

TEST(PitchHarmony, DoublerTapComes18MsAfterTheMicroDelay)
{
    for (const float microDelay : {0.0f, 5.0f})
    {
        ExpandedFxParameters p = slotRecord(pitchType, 5);
        p.controls[2] = 0.0f;  // DETUNE
        p.controls[6] = 0.0f;  // FEEDBACK
        p.details[14] = 20000.0f; // TONE: no tone filter
        p.details[17] = microDelay;
        auto fx = makeSlot(pitchType, p);
        std::vector<float> x(4000, 0.0f);
        x[100] = 1.0f;
        const auto out = runSlot(*fx, x, std::vector<float>(4000, 0.0f));
        const auto main = static_cast<std::size_t>(100 + microDelay * 48.0f);
        const auto tap = main + 18 * 48;
        EXPECT_NEAR(out.left[main], 0.75f, 0.01f) << microDelay;
        EXPECT_NEAR(out.left[tap], 0.25f, 0.01f) << microDelay;
        EXPECT_NEAR(out.left[tap - 48], 0.0f, 0.002f) << microDelay;
    }
}
} // namespace
