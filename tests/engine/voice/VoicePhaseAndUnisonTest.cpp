// Start phases of a note (shared, independent, phase-stream and contiguous
// laws, repeatability), unison pan gains and stack gain curves, the phase-tap
// order and the parameter smoothers.
#include "engine/voice/VoiceUnisonTables.h"
#include "tests/engine/voice/VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tembra
{
namespace
{
// Maps a phase into [0, 1), negative ones included: -0.15 becomes 0.85, where fmod would keep the
// sign.
double wrap(double x)
{
    return x - std::floor(x);
}

// Phases lie on a circle, so two values on either side of the wrap point count as neighbours.
void expectPhase(double actual, double expected, const char* what, int slot, int copy)
{
    double d = std::fabs(wrap(actual) - wrap(expected));
    // Takes the shorter way round: 0.9999999 against 0 first gives d = 0.9999999, then 1 - d =
    // 1e-7, which passes.
    d = std::min(d, 1.0 - d);
    EXPECT_LT(d, 1e-6) << what << " osc " << slot << " copy " << copy << ": " << actual << " vs " << expected;
}

// Gives the four oscillators different base phases, 0.1 to 0.4, so that a mixed-up slot shows. OSC
// 1 has its own field; oscillatorBasics[i] belongs to slot i + 1. Random phase and spread are both
// nonzero, so both terms enter the expected sums.
SynthVoiceParameters phasePatch()
{
    SynthVoiceParameters p;
    p.unisonVoices = 3;
    p.phase = 0.1f;
    p.oscillatorBasics[0].phase = 0.2f;
    p.oscillatorBasics[1].phase = 0.3f;
    p.oscillatorBasics[2].phase = 0.4f;
    p.randomPhase = 1.0f;
    p.unisonPhaseSpread = 0.5f;
    return p;
}

// Each slot adds the same note random r and the same copy offset w to its base phase, but with its
// own factors: 1 and 1, -1 and -0.5, 0.35 and 0.25, -0.35 and 0.75.
TEST(VoicePhases, SharedLawTable)
{
    auto voice = test::makeVoice(48000.0, QualityMode::normal, phasePatch());
    voice->noteOn(60, 1.0f, 1, 5, -1.0, 0.0f, false, nullptr);
    // Read back from the voice, so the test pins how the random is spread over the slots, not
    // which value the generator gives.
    const double r = voice->getNoteRandom();
    for (int c = 0; c < 3; ++c)
    {
        // Gives w = -0.25, 0 and 0.25. With r left out, copy 0 starts at -0.15, 0.325, 0.2375 and
        // 0.2125 in slots 0 to 3; the first is compared as 0.85.
        const double w = (c - 1) * 0.5 * 0.5; // h = -0.5, 0, 0.5 times the spread 0.5
        expectPhase(voice->getOscillator(0, c).phase(), 0.1 + r + w, "shared", 0, c);
        expectPhase(voice->getOscillator(1, c).phase(), 0.2 - r - 0.5 * w, "shared", 1, c);
        expectPhase(voice->getOscillator(2, c).phase(), 0.3 + 0.35 * r + 0.25 * w, "shared", 2, c);
        expectPhase(voice->getOscillator(3, c).phase(), 0.4 - 0.35 * r + 0.75 * w, "shared", 3, c);
        // Compared without wrapping, so the reset phase must be the raw sum, which can lie below
        // 0: r = 0.5 in copy 2 would give 0.2 - 0.5 - 0.125 = -0.425.
        EXPECT_FLOAT_EQ(voice->osc2ResetPhase(c), static_cast<float>(0.2 - r - 0.5 * w));
    }
    // Neither the random nor a base phase reaches the sub oscillator: it starts at exactly 0.
    EXPECT_EQ(voice->getSubOscillator().phase(), 0.0);
}

// Two separate voices given the same note-on arguments must agree bit for bit, hence exact
// comparison of doubles. This holds only while no randomness comes from the object, a global
// counter or the clock.
TEST(VoicePhases, EqualNoteAndStampGiveEqualPhasesAndSeeds)
{
    auto a = test::makeVoice(48000.0, QualityMode::normal, phasePatch());
    auto b = test::makeVoice(48000.0, QualityMode::normal, phasePatch());
    a->noteOn(62, 0.7f, 2, 9, -1.0, 0.0f, false, nullptr);
    b->noteOn(62, 0.7f, 2, 9, -1.0, 0.0f, false, nullptr);
    EXPECT_EQ(a->getNoteRandom(), b->getNoteRandom());
    EXPECT_EQ(a->getNoteSeed(), b->getNoteSeed());
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_EQ(a->getOscillator(k, c).phase(), b->getOscillator(k, c).phase());
            EXPECT_EQ(a->getOscillator(k, c).driftIdentity(), b->getOscillator(k, c).driftIdentity());
        }
    // Seeds and noise states are compared as well, since equal phases alone would not make two
    // notes sound the same.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(test::probe(*a).doraziClouds()[i].seed, test::probe(*b).doraziClouds()[i].seed);
    EXPECT_EQ(test::probe(*a).exciters()[0].noiseState, test::probe(*b).exciters()[0].noiseState);
    EXPECT_EQ(test::probe(*a).exciters()[1].noiseState, test::probe(*b).exciters()[1].noiseState);

    // Only the fourth argument differs, 10 instead of 9, and that must be enough to change the
    // random, the phase and the drift identity. As the draws are repeatable, these inequalities
    // cannot fail by chance from run to run.
    auto c = test::makeVoice(48000.0, QualityMode::normal, phasePatch());
    c->noteOn(62, 0.7f, 2, 10, -1.0, 0.0f, false, nullptr);
    EXPECT_NE(c->getNoteRandom(), a->getNoteRandom());
    EXPECT_NE(c->getOscillator(0, 0).phase(), a->getOscillator(0, 0).phase());
    EXPECT_NE(c->getOscillator(0, 0).driftIdentity(), a->getOscillator(0, 0).driftIdentity());
}

TEST(VoicePhases, PhaseStreamAndContiguousPhases)
{
    auto p = phasePatch();
    // Slot 0 gets two copies of its own, together with bit 0 of ownUnisonMask below; the shared
    // count of 3 stays in the patch.
    p.oscillatorUnisonVoices[0] = 2;
    p.osc1PhaseStream = true;
    p.stackRandomPhase[0] = 1.0f;
    p.contiguousPhase[2] = true;
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    VoiceDetailParameters d;
    d.ownUnisonMask = 1;
    voice->setDetailParameters(d);
    // Both memories have to be filled before noteOn, because the start phases are checked straight
    // after it with no sample rendered.
    voice->phaseStreamMemory()[0][0] = 0.25f;
    voice->phaseStreamMemory()[0][1] = 0.5f;
    for (std::size_t j = 0; j < 16; ++j)
        voice->contiguousPhaseMemory()[2][j] = 0.37f;
    voice->noteOn(60, 1.0f, 1, 5, -1.0, 0.0f, false, nullptr);
    // Base plus stored value: 0.35 and 0.6. Neither the note random nor the spread offset enters.
    expectPhase(voice->getOscillator(0, 0).phase(), 0.1 + 0.25, "stream", 0, 0);
    expectPhase(voice->getOscillator(0, 1).phase(), 0.1 + 0.5, "stream", 0, 1);
    // The stored value replaces the base phase 0.3 instead of adding to it, and it reaches all 16
    // copies although the patch asks for 3.
    for (int c = 0; c < 16; ++c)
        expectPhase(voice->getOscillator(2, c).phase(), 0.37, "contiguous", 2, c);
    EXPECT_NEAR(test::probe(*voice).independentPhase(0, -3), 0.1 + 0.25, 1e-6); // a negative copy reads entry 0
}

// The flat result is indexed slot * 16 + copy: slot 2, copy 3 is entry 35, and the last entry is
// 63. Copies beyond the three in the patch are listed too.
TEST(VoicePhases, OscillatorPhasesListsEveryCopySlotBySlot)
{
    auto voice = test::makeVoice(48000.0, QualityMode::normal, phasePatch());
    voice->noteOn(60, 1.0f, 1, 5, -1.0, 0.0f, false, nullptr);
    const auto phases = voice->oscillatorPhases();
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 16; ++c)
            EXPECT_FLOAT_EQ(phases[static_cast<std::size_t>(k * 16 + c)],
                            static_cast<float>(voice->getOscillator(k, c).phase()));
}

// ---- Unison pan gains --------------------------------------------------------

TEST(VoiceUnison, SingleCopyCentredIsEqualPower)
{
    SynthVoiceParameters p;
    p.unisonVoices = 1;
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    // A centred copy gets 0.7071 on each side, so the squares of both gains add up to 1.
    EXPECT_NEAR(test::probe(*voice).unison().leftGains[0][0], std::cos(M_PI / 4.0), 1e-6);
    EXPECT_NEAR(test::probe(*voice).unison().rightGains[0][0], std::sin(M_PI / 4.0), 1e-6);
    EXPECT_NEAR(test::probe(*voice).unison().levelNormalisation, 1.0, 1e-7);
}

TEST(VoiceUnison, ThreeCopiesAtFullSpread)
{
    SynthVoiceParameters p;
    p.unisonVoices = 3;
    p.stereoSpread = 1.0f;
    p.unisonCurve = 0.0f;
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    const auto& u = test::probe(*voice).unison();
    // The copies sit at -1, 0 and +1. An angle of (1 + position) x pi/4 gives 0, pi/4 and pi/2,
    // whose cosine and sine are these left and right gains.
    const double expected[3][2] = { { 1.0, 0.0 }, { std::sqrt(0.5), std::sqrt(0.5) }, { 0.0, 1.0 } };
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(u.leftGains[0][static_cast<std::size_t>(c)], expected[c][0], 1e-6);
        EXPECT_NEAR(u.rightGains[0][static_cast<std::size_t>(c)], expected[c][1], 1e-6);
    }
    // OSC 3 spreads to +-0.72.
    const double theta = (1.0 - 0.72) * M_PI / 4.0;
    // Position -0.72 gives an angle of 0.22, so left is 0.976 and right 0.218: the outer copy of
    // OSC 3 never reaches one side fully.
    EXPECT_NEAR(u.leftGains[2][0], std::cos(theta), 1e-6);
    EXPECT_NEAR(u.rightGains[2][0], std::sin(theta), 1e-6);
    // The division by the root of the copy count, here 0.577, is kept apart; the pan gains above
    // have unit power per copy.
    EXPECT_NEAR(u.levelNormalisation, 1.0 / std::sqrt(3.0), 1e-6);
    // Entries past the count must be exactly 0, so that an unused copy adds nothing.
    for (int c = 3; c < 16; ++c)
        EXPECT_EQ(u.leftGains[0][static_cast<std::size_t>(c)], 0.0f);
}

// Here unisonVoices = 2 does not decide the shared count: the largest of 3, 5, 1 and 2 becomes
// both largestCount and sharedCount.
TEST(VoiceUnison, IndependentUnisonUsesTheLargestCount)
{
    SynthVoiceParameters p;
    p.independentUnison = true;
    p.unisonVoices = 2;
    p.oscillatorUnisonVoices = { 3, 5, 1, 2 };
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    EXPECT_EQ(test::probe(*voice).unison().independentMask, 0xFu);
    EXPECT_EQ(test::probe(*voice).unison().largestCount, 5);
    EXPECT_EQ(test::probe(*voice).unison().sharedCount, 5);
    EXPECT_EQ(test::probe(*voice).unison().counts[2], 1);
    // Numerator sqrt(2 x 5), split over the oscillator's own count.
    const double g = std::sqrt(10.0);
    // For a cosine and sine pair, hypot gives the copy's gain whatever its position. Slot 1 with 5
    // copies gets 3.162 / 5 = 0.632 each; slot 2 with a single copy keeps the whole 3.162.
    EXPECT_NEAR(std::hypot(test::probe(*voice).unison().leftGains[1][0], test::probe(*voice).unison().rightGains[1][0]), g / 5.0, 1e-5);
    EXPECT_NEAR(std::hypot(test::probe(*voice).unison().leftGains[2][0], test::probe(*voice).unison().rightGains[2][0]), g, 1e-5);
    EXPECT_EQ(test::probe(*voice).unison().leftGains[2][1], 0.0f);
}

TEST(VoiceUnison, FractionalCountSoundsThreeCopiesTheThirdAtHalfWeight)
{
    SynthVoiceParameters p;
    p.oscillatorSources[0].waveCircuitEnabled = true;
    p.oscillatorSources[0].waveCircuit[33] = 2.5f;
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    VoiceDetailParameters d;
    d.ownUnisonMask = 1;
    voice->setDetailParameters(d);
    voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    // The count 2.5 is rounded up to 3 copies; the fraction comes back as the weight 0.5 of the
    // last one.
    EXPECT_EQ(test::probe(*voice).unison().counts[0], 3);
    const auto gain = [&](int c) {
        return std::hypot(test::probe(*voice).unison().leftGains[0][static_cast<std::size_t>(c)],
                          test::probe(*voice).unison().rightGains[0][static_cast<std::size_t>(c)]);
    };
    // The divisor is the rounded count 3, not 2.5, which gives 0.471, 0.471 and 0.236.
    EXPECT_NEAR(gain(0), std::sqrt(2.0) / 3.0, 1e-6);
    EXPECT_NEAR(gain(1), std::sqrt(2.0) / 3.0, 1e-6);
    EXPECT_NEAR(gain(2), 0.5 * std::sqrt(2.0) / 3.0, 1e-6);
    EXPECT_EQ(gain(3), 0.0);
}

TEST(VoiceUnison, SevenVoiceModeGains)
{
    SynthVoiceParameters p;
    p.oscillatorSources[0].waveCircuitEnabled = true;
    p.oscillatorSources[0].waveCircuit[35] = 1.0f;  // seven voices
    p.oscillatorSources[0].waveCircuit[36] = 0.0f;  // mix 0
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    VoiceDetailParameters d;
    d.ownUnisonMask = 1;
    voice->setDetailParameters(d);
    voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    // With seven copies, index 3 is the middle one and index 0 an outermost one; the gains below
    // rely on that.
    EXPECT_EQ(test::probe(*voice).unison().counts[0], 7);
    const auto& u = test::probe(*voice).unison();
    // Linear pan law: left + right = sqrt(2) x e.
    const double g = std::sqrt(2.0);
    // Adding left and right cancels the pan position under this law. At mix 0 the middle copy has
    // 1.118 and the outer one a tenth of that, 0.1118.
    EXPECT_NEAR((u.leftGains[0][3] + u.rightGains[0][3]) / std::sqrt(2.0), g * 0.79057, 1e-5);
    EXPECT_NEAR((u.leftGains[0][0] + u.rightGains[0][0]) / std::sqrt(2.0), g * 0.079057, 1e-5);
    EXPECT_EQ(u.leftGains[0][7], 0.0f);
}

TEST(VoiceUnisonTables, SevenVoiceEndsAndVectorStackKnots)
{
    // The flag picks the middle voice (true) or a side voice (false). The middle starts ten times
    // as strong as a side voice, and at mix 1 the sides, 0.296, have passed it at 0.247.
    EXPECT_NEAR(sevenVoiceGain(true, 0.0f), 0.79057f, 1e-6);
    EXPECT_NEAR(sevenVoiceGain(false, 0.0f), 0.079057f, 1e-6);
    EXPECT_NEAR(sevenVoiceGain(true, 1.0f), 0.246934f, 1e-6);
    EXPECT_NEAR(sevenVoiceGain(false, 1.0f), 0.296318f, 1e-6);
    // A straight line between the two ends would give 0.519 here, so this value holds the bend of
    // the curve in place.
    EXPECT_NEAR(sevenVoiceGain(true, 0.5f), 0.395287f, 1e-6);
    // Monotone between steps: no overshoot.
    for (float m = 0.0f; m <= 1.0f; m += 0.01f)
    {
        EXPECT_LE(sevenVoiceGain(true, m), 0.79057f + 1e-6f);
        EXPECT_GE(sevenVoiceGain(true, m), 0.246934f - 1e-6f);
    }
    EXPECT_NEAR(vectorStackVoiceGain(3, true, 0.0f), 0.438406f, 1e-6);
    EXPECT_NEAR(vectorStackVoiceGain(3, false, 0.5f), 0.140282f, 1e-6);
    EXPECT_NEAR(vectorStackVoiceGain(3, false, 0.75f), 0.234299f, 1e-6);
    EXPECT_NEAR(vectorStackVoiceGain(16, true, 1.0f), 0.134239f, 1e-6);
    // A lone voice has nobody to share the level with: its gain is 1 even at blend 0.3.
    EXPECT_NEAR(vectorStackVoiceGain(1, true, 0.3f), 1.0f, 1e-6);
    EXPECT_NEAR(vectorStackVoiceGain(2, false, 0.6f), 0.320119f, 1e-6);
    EXPECT_NEAR(vectorStackVoiceGain(40, true, 2.0f), 0.134239f, 1e-6); // counts and blends clamp
}

// ---- Phase-tap order ---------------------------------------------------------

struct TapCase
{
    // One bit mask per oscillator: bit j in entry k means that oscillator k taps oscillator j, so
    // 4 in entry 0 is OSC 1 tapping OSC 3.
    std::array<std::uint32_t, 4> taps;
    // Slot indices in processing order. A tapped oscillator comes before the one that taps it;
    // without such a need the order stays 0, 1, 2, 3.
    std::array<std::int32_t, 4> order;
    // The masks left after self taps and mutual pairs are dropped, since no order can put each
    // source of such a pair first.
    std::array<std::uint32_t, 4> kept;
};

class VoicePhaseTapOrder : public ::testing::TestWithParam<TapCase>
{
};

TEST_P(VoicePhaseTapOrder, OrderAndKeptTaps)
{
    const auto c = GetParam();
    const auto r = orderPhaseTaps(c.taps);
    EXPECT_EQ(r.order, c.order);
    EXPECT_EQ(r.taps, c.kept);
}

// Fourth row, traced: slot 0 waits for slot 2, so 1 and 2 go ahead, then 0, then 3. In the last
// row OSC 2 and OSC 3 tap each other and lose both taps, while OSC 4 keeps mask 2, its tap on OSC
// 2.
INSTANTIATE_TEST_SUITE_P(
    Voice, VoicePhaseTapOrder,
    ::testing::Values(TapCase { { 0, 0, 0, 0 }, { 0, 1, 2, 3 }, { 0, 0, 0, 0 } },
                      TapCase { { 2, 1, 0, 0 }, { 0, 1, 2, 3 }, { 0, 0, 0, 0 } },      // mutual taps dropped
                      TapCase { { 0, 1, 0, 0 }, { 0, 1, 2, 3 }, { 0, 1, 0, 0 } },      // OSC 2 taps OSC 1
                      TapCase { { 4, 0, 0, 0 }, { 1, 2, 0, 3 }, { 4, 0, 0, 0 } },      // OSC 1 taps OSC 3
                      TapCase { { 1, 0, 0, 0 }, { 0, 1, 2, 3 }, { 0, 0, 0, 0 } },      // self tap dropped
                      TapCase { { 0, 4, 2, 2 }, { 0, 1, 2, 3 }, { 0, 0, 0, 2 } }));   // into a cycle stays

// ---- Smoothers ---------------------------------------------------------------

TEST(VoiceSmoothers, GainChangeGlidesOverFifteenMilliseconds)
{
    SynthVoiceParameters p;
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    EXPECT_FLOAT_EQ(test::probe(*voice).smoothers().oscLevel[0].current, 0.5f);
    p.oscillatorGain = 1.0f;
    voice->setParameters(p);
    EXPECT_FLOAT_EQ(test::probe(*voice).smoothers().oscLevel[0].current, 0.5f); // no jump while silent

    // A sounding voice: the ramp takes 15 ms at the internal rate (2 x 48 kHz).
    p.oscillatorGain = 0.5f;
    // Puts the target back to 0.5, so that the ramp measured below starts from a settled value.
    voice->setParameters(p);
    voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    test::render(*voice, 1);
    ASSERT_FLOAT_EQ(test::probe(*voice).smoothers().oscLevel[0].current, 0.5f);
    p.oscillatorGain = 1.0f;
    voice->setParameters(p);
    // 1440 internal steps, two for each host sample.
    const int ramp = static_cast<int>(0.015 * 96000.0);
    // 719 host samples make 1438 steps, so two of 0.5 / 1440 remain. The tolerance is half a step,
    // enough to tell two steps from one or three.
    test::render(*voice, ramp / 2 - 1);
    EXPECT_NEAR(1.0 - test::probe(*voice).smoothers().oscLevel[0].current, 2.0 * 0.5 / ramp, 0.25 / ramp); // two steps left
    test::render(*voice, 1);
    // Exact equality: the last step has to land on the target itself, not on a rounded sum of 1440
    // additions.
    EXPECT_EQ(test::probe(*voice).smoothers().oscLevel[0].current, 1.0f);
}

struct RampCase
{
    const char* name;
    void (*change)(SynthVoiceParameters&);
    // A pointer to member lets one test body watch a different smoother in each row.
    LinearSmoother test::VoiceTestProbe::Smoothers::*smoother;
    double seconds;
};

class VoiceSmootherRamp : public ::testing::TestWithParam<RampCase>
{
};

TEST_P(VoiceSmootherRamp, ReachesTheTargetAfterItsRamp)
{
    const auto c = GetParam();
    SynthVoiceParameters p;
    // The same p is sent again through setParameters, so its quality has to match the mode the
    // voice was made with; a change would alter the internal rate.
    p.qualityMode = static_cast<std::int32_t>(QualityMode::high);
    auto voice = test::makeVoice(48000.0, QualityMode::high, p);
    voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    c.change(p);
    voice->setParameters(p);
    const auto& s = test::probe(*voice).smoothers().*(c.smoother);
    // The small addend keeps the cast from cutting a product such as 2303.9999999 down to 2303.
    const int ramp = static_cast<int>(c.seconds * 192000.0 + 1e-3);
    // Without a real change the final equality would hold trivially, so the test stops here.
    ASSERT_NE(s.current, s.target) << c.name;
    EXPECT_EQ(test::probe(*voice).smootherCountdown(), ramp) << c.name; // exactly the longest ramp running
    ASSERT_EQ(ramp % 4, 0) << c.name; // four internal samples a host sample
    // Taken before rendering, because s refers to the live smoother and current moves with each
    // step.
    const double step = (static_cast<double>(s.target) - s.current) / ramp;
    // For 12 ms this is 575 host samples, or 2300 of 2304 steps, which leaves the four of one host
    // sample.
    test::render(*voice, ramp / 4 - 1);
    EXPECT_EQ(test::probe(*voice).smootherCountdown(), 4) << c.name;
    EXPECT_NEAR(static_cast<double>(s.target) - s.current, 4.0 * step, 0.5 * std::abs(step)) << c.name; // four steps left
    test::render(*voice, 1);
    EXPECT_EQ(s.current, s.target) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Voice, VoiceSmootherRamp,
    ::testing::Values(RampCase { "fm", [](SynthVoiceParameters& p) { p.fmAmount = 0.8f; }, &test::VoiceTestProbe::Smoothers::fmAmount, 0.012 },
                      RampCase { "balance", [](SynthVoiceParameters& p) { p.filterPair12.balance = 0.1f; },
                                 &test::VoiceTestProbe::Smoothers::filterBalance, 0.012 },
                      RampCase { "vector amount", [](SynthVoiceParameters& p) { p.vectorAmount = 1.0f; },
                                 &test::VoiceTestProbe::Smoothers::vectorAmount, 0.02 },
                      RampCase { "spread", [](SynthVoiceParameters& p) { p.filterPair12.stereoSpread = -0.5f; },
                                 &test::VoiceTestProbe::Smoothers::filterStereoSpread, 0.02 }));

// The countdown is the maximum of the steps left over all running ramps, not their sum and not the
// newest ramp alone.
TEST(VoiceSmoothers, CountdownCoversExactlyTheLongestRampLeft)
{
    SynthVoiceParameters p;
    p.qualityMode = 0;
    auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
    voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr); // a sounding voice, one internal sample a host sample
    p.vectorAmount = 1.0f; // 20 ms = 960 samples
    voice->setParameters(p);
    EXPECT_EQ(test::probe(*voice).smootherCountdown(), 960);
    test::render(*voice, 480);
    p.fmAmount = 0.5f; // 12 ms = 576 samples, longer than the 480 left
    voice->setParameters(p);
    EXPECT_EQ(test::probe(*voice).smootherCountdown(), 576);
    test::render(*voice, 400);
    p.ringAmount = 0.5f; // ... and while 176 are left, a new 576
    voice->setParameters(p);
    EXPECT_EQ(test::probe(*voice).smootherCountdown(), 576);
    test::render(*voice, 576);
    EXPECT_EQ(test::probe(*voice).smootherCountdown(), 0);
    // The earlier ramps had 176 and 80 steps left when this one began, so after its 576 steps all
    // three have arrived.
    EXPECT_EQ(test::probe(*voice).smoothers().ringAmount.current, 0.5f);
    EXPECT_EQ(test::probe(*voice).smoothers().vectorAmount.current, 1.0f);
}

TEST(VoiceSmoothers, OutputLevelJumpsWhileSilentAndGlidesWhileSounding)
{
    SynthVoiceParameters p;
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    p.ampOutputDb = 6.0f;
    voice->setParameters(p);
    // With no note sounding the new level, 1.995, is taken at once and no sample is rendered,
    // unlike the oscillator gain, which holds its old value.
    EXPECT_NEAR(test::probe(*voice).smoothers().outputLevel.current, std::pow(10.0f, 6.0f / 20.0f), 1e-6);
    voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    p.ampOutputDb = 40.0f; // clamps to 18 dB
    voice->setParameters(p);
    // While the note sounds only the target moves: it becomes 7.943, where an unclamped 40 dB
    // would be 100.
    EXPECT_NEAR(test::probe(*voice).smoothers().outputLevel.current, std::pow(10.0f, 6.0f / 20.0f), 1e-6);
    EXPECT_NEAR(test::probe(*voice).smoothers().outputLevel.target, std::pow(10.0f, 18.0f / 20.0f), 1e-5);
}

TEST(VoiceSmoothers, SculptModeOutsideOneToFourZeroesAllWeights)
{
    // Mode 2 is the counter-check that a valid mode sets weight 1 and leaves the others at 0;
    // modes 0 and 5 match no index.
    for (int mode : { 0, 2, 5 })
    {
        SynthVoiceParameters p;
        p.vectorSculptAmount = 0.6f;
        p.vectorSculptMode = mode;
        auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(test::probe(*voice).smoothers().sculptWeight[static_cast<std::size_t>(i)].current,
                            mode == i + 1 ? 0.6f : 0.0f)
                << "mode " << mode;
    }
}
} // namespace
} // namespace tembra
