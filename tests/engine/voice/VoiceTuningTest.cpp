// Voice pitch law: note 69 at 440 Hz for every copy and the sub, fixed pitch,
// key tracking and bend, unison detune tables, octave stacks, the scale
// quantiser, the independent law (stacks, chords, intervals, ratio tuning)
// and the glide.
#include "tests/engine/voice/VoiceTestSupport.h"
#include "tests/support/ModulationRoute.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tembra
{
namespace
{
// Converts a frequency to its distance from the reference in cents: 880 Hz gives 1200 and 220 Hz
// gives -1200. The default reference is the frequency of note 69, which the detune tests play.
double cents(double hz, double reference = 440.0)
{
    return 1200.0 * std::log2(hz / reference);
}

// The neutral starting patch of these tests. Detune is zero and the sub sits at octave 0 of its
// extended range, so each oscillator copy and the sub share the frequency of the note until a test
// changes something. Raising either value here would shift the expected numbers of many tests.
SynthVoiceParameters quietPatch()
{
    SynthVoiceParameters p;
    p.detuneCents = 0.0f;
    p.subOctaveExtended = true;
    p.subOctave = 0;
    return p;
}

TEST(VoiceTuning, Note69PutsEveryCopyAndTheSubAt440Hertz)
{
    auto p = quietPatch();
    p.unisonVoices = 16;
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    voice->noteOn(69, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    // The loop runs over the voice's own limits, so it reads each copy of each oscillator.
    for (int k = 0; k < Voice::oscillatorCount; ++k)
        for (int c = 0; c < Voice::maxUnisonVoices; ++c)
        {
            // The pitch is checked in two places, in the oscillator object and in the voice's own
            // tuning result, so a value that was computed but not handed on would show.
            EXPECT_NEAR(voice->getOscillator(k, c).frequency(), 440.0, 0.01) << "osc " << k << " copy " << c;
            EXPECT_NEAR(voice->tunedFrequency(k, c), 440.0, 0.01);
        }
    EXPECT_NEAR(voice->subFrequency(), 440.0, 0.01);
    EXPECT_NEAR(voice->getSubOscillator().frequency(), 440.0, 0.01);
}

// One row of inputs to the pitch sum and the resulting frequency. With no fixed note, key, vector
// offset, bend, coarse and fine tuning add up in semitones before the conversion to hertz.
struct KeyCase
{
    int note;
    int fixedNote;       // -1: follow the key
    float pitchOffset;   // vector pitch offset, semitones
    float bend;          // semitones
    int coarse;
    float fine;
    double expectedHz;
};

class VoiceKeyTracking : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(VoiceKeyTracking, Osc1Frequency)
{
    const auto c = GetParam();
    auto p = quietPatch();
    p.fixedPitchNote[0] = c.fixedNote;
    p.vectorPitchOffset = c.pitchOffset;
    p.coarseSemitones = c.coarse;
    p.fineCents = c.fine;
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    voice->noteOn(c.note, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    // The bend arrives after the note has started and the frequency is read without rendering a
    // sample, so the call itself has to retune the oscillator.
    voice->setPitchBendSemitones(c.bend);
    EXPECT_NEAR(voice->getOscillator(0, 0).frequency(), c.expectedHz, 0.01);
}

// The last row mixes coarse and fine tuning: 69 - 7 - 0.5 = 61.5, which is 7.5 semitones below 440
// Hz, or 285.30 Hz. The clamped bend of 96 semitones is eight octaves, hence the factor 256.
INSTANTIATE_TEST_SUITE_P(
    Voice, VoiceKeyTracking,
    ::testing::Values(KeyCase { 81, -1, 0.0f, 0.0f, 0, 0.0f, 880.0 },
                      KeyCase { 57, -1, 0.0f, 0.0f, 0, 0.0f, 220.0 },
                      KeyCase { 60, -1, 0.0f, 0.0f, 0, 0.0f, 261.6255653 },
                      KeyCase { 40, 60, 0.0f, 0.0f, 0, 0.0f, 261.6255653 },   // fixed pitch ignores the key
                      KeyCase { 40, 60, 5.0f, 0.0f, 0, 0.0f, 261.6255653 },   // ... and the vector offset
                      KeyCase { 69, -1, 12.0f, 0.0f, 0, 0.0f, 880.0 },
                      KeyCase { 69, -1, 0.0f, 2.0f, 0, 0.0f, 493.8833013 },   // bend +2
                      KeyCase { 69, -1, 0.0f, -12.0f, 0, 0.0f, 220.0 },
                      KeyCase { 69, -1, 0.0f, 500.0f, 0, 0.0f, 440.0 * 256.0 }, // bend clamps to 96
                      KeyCase { 69, -1, 0.0f, 0.0f, 12, 0.0f, 880.0 },
                      KeyCase { 69, -1, 0.0f, 0.0f, 0, 100.0f, 466.1637615 },
                      KeyCase { 69, -1, 0.0f, 0.0f, -7, -50.0f, 285.3047169 }));

// The expected offsets are listed per copy, starting with copy 0, and hold for all oscillators of
// the voice.
struct DetuneCase
{
    int copies;
    float detune;
    float curve;
    std::vector<double> centsPerCopy;
};

class VoiceUnisonDetune : public ::testing::TestWithParam<DetuneCase>
{
};

TEST_P(VoiceUnisonDetune, CopiesSpreadSymmetrically)
{
    const auto c = GetParam();
    auto p = quietPatch();
    p.unisonVoices = c.copies;
    p.detuneCents = c.detune;
    p.unisonCurve = c.curve;
    // The random part is switched off, since it would add an offset drawn at the note start and
    // the table could not be exact.
    p.unisonRandomDetune = 0.0f;
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    voice->noteOn(69, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    for (std::size_t i = 0; i < c.centsPerCopy.size(); ++i)
        for (int k = 0; k < Voice::oscillatorCount; ++k)
            EXPECT_NEAR(cents(voice->getOscillator(k, static_cast<int>(i)).frequency()), c.centsPerCopy[i], 1e-6)
                << "copy " << i << " osc " << k;
}

// Copies are spaced evenly from -1 to 1 and scaled by the detune: four copies at 30 cents sit at
// -1, -1/3, 1/3 and 1, giving -30, -10, 10 and 30. At curve 1 the expected position is cubed, so
// with five copies at 10 cents the position 0.5 becomes 0.125 and gives 1.25 cents. Three copies
// look the same at both curves because -1, 0 and 1 are unchanged by cubing.
INSTANTIATE_TEST_SUITE_P(
    Voice, VoiceUnisonDetune,
    ::testing::Values(DetuneCase { 1, 30.0f, 0.0f, { 0.0 } },
                      DetuneCase { 3, 10.0f, 0.0f, { -10.0, 0.0, 10.0 } },
                      DetuneCase { 3, 10.0f, 1.0f, { -10.0, 0.0, 10.0 } },
                      DetuneCase { 5, 10.0f, 1.0f, { -10.0, -1.25, 0.0, 1.25, 10.0 } },
                      DetuneCase { 5, 10.0f, 0.0f, { -10.0, -5.0, 0.0, 5.0, 10.0 } },
                      DetuneCase { 4, 30.0f, 0.0f, { -30.0, -10.0, 10.0, 30.0 } },
                      DetuneCase { 2, 80.0f, 0.0f, { -50.0, 50.0 } })); // unison detune stops at 50 cents

TEST(VoiceTuning, RandomDetuneIsAFixedOffsetPerCopyDrawnAtNoteStart)
{
    auto p = quietPatch();
    p.unisonVoices = 4;
    // The patch has no regular detune, so the whole offset of a copy is its random draw times
    // these 20 cents.
    p.unisonRandomDetune = 20.0f;
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    voice->noteOn(69, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(cents(voice->getOscillator(0, c).frequency()), test::probe(*voice).unisonRandomDetune()[static_cast<std::size_t>(c)] * 20.0,
                    1e-4);
}

TEST(VoiceTuning, OctaveStackRaisesEvenCopiesOnlyWithUnison)
{
    auto p = quietPatch();
    p.unisonVoices = 4;
    // Bit 0 selects OSC 1. Its copies 0 and 2 are expected an octave up and copy 1 at the played
    // pitch, while OSC 2 stays where it is.
    p.oscillatorOctaveStackMask = 1;
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    voice->noteOn(69, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    EXPECT_NEAR(voice->getOscillator(0, 0).frequency(), 880.0, 1e-6);
    EXPECT_NEAR(voice->getOscillator(0, 1).frequency(), 440.0, 1e-6);
    EXPECT_NEAR(voice->getOscillator(0, 2).frequency(), 880.0, 1e-6);
    EXPECT_NEAR(voice->getOscillator(1, 0).frequency(), 440.0, 1e-6);

    // With a single copy the mask has no effect, although copy 0 is an even copy. The change is
    // made during the held note, so setParameters has to bring the copy back down from 880 Hz.
    p.unisonVoices = 1;
    voice->setParameters(p);
    EXPECT_NEAR(voice->getOscillator(0, 0).frequency(), 440.0, 1e-6);
}

// Modulation and result are in semitones relative to the played note. Bit n of the mask allows the
// step n semitones above it, repeated in every octave.
struct SnapCase
{
    double modulation;
    std::uint32_t mask;
    double expected;
};

class VoiceQuantiser : public ::testing::TestWithParam<SnapCase>
{
};

TEST_P(VoiceQuantiser, SnapsTheModulationOnly)
{
    const auto c = GetParam();
    EXPECT_DOUBLE_EQ(Voice::snapToScale(c.modulation, c.mask), c.expected);
}

// The bits are the steps 0, 2, 4, 5, 7, 9 and 11 of a major scale.
constexpr std::uint32_t cMajor = (1u << 0) | (1u << 2) | (1u << 4) | (1u << 5) | (1u << 7) | (1u << 9) | (1u << 11);

// The nearest allowed step wins: 1.4 lies 1.4 from 0 and 0.6 from 2, so it becomes 2. Octaves
// continue below zero: -0.6 lies 0.4 from -1, which is step 11 of the octave below, and 0.6 from
// 0, so it becomes -1. The last row sets bits above 11 and expects the same result as the first,
// so those bits must be ignored.
INSTANTIATE_TEST_SUITE_P(Voice, VoiceQuantiser,
                         ::testing::Values(SnapCase { 1.4, cMajor, 2.0 },
                                           SnapCase { 0.5, 0b11u, 0.0 },      // tie: the lower candidate
                                           SnapCase { -0.6, cMajor, -1.0 },
                                           SnapCase { 6.2, cMajor, 7.0 },
                                           SnapCase { 13.0, 1u, 12.0 },
                                           SnapCase { 3.3, 0u, 3.3 },        // empty mask: unchanged
                                           SnapCase { -3000.0, 1u, -2400.0 }, // window limited to +-2400
                                           SnapCase { 1.4, cMajor | 0xF000u, 2.0 }));

TEST(VoiceQuantiser, AppliesToPitchModulationNotToThePlayedNote)
{
    auto p = quietPatch();
    p.pitchQuantize[0] = true;
    p.pitchQuantizeScale[0] = static_cast<std::int32_t>(cMajor);
    // The division by 24 turns semitones into a route amount: a full amount on this destination is
    // 24 semitones.
    p.modulationSlots[0] = test::route(ModSource::macro1, ModDestination::osc1Pitch, 1.4f / 24.0f); // +1.4 semitones
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    voice->noteOn(70, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr); // B flat is not in the mask but is played
    EXPECT_NEAR(voice->getOscillator(0, 0).frequency(), Voice::midiNoteToFrequency(70.0), 1e-6);
    // Only the first macro is set; the other seven elements are zero by aggregate initialisation.
    const float macroOn[8] = { 1.0f };
    voice->setChannelPerformanceModulators(0.0f, 0.0f, 0.0f, 0.0f, macroOn);
    test::render(*voice, 256);
    // The modulation of 1.4 snaps to 2 and is added to the note: 70 + 2 = 72. Snapping the sum
    // instead would take 71.4 to 71, so this number tells the two orders apart.
    EXPECT_NEAR(voice->getOscillator(0, 0).frequency(), Voice::midiNoteToFrequency(72.0), 1e-6);
}

// ---- Independent law -------------------------------------------------------

struct IndependentCase
{
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*setUp)(SynthVoiceParameters&, VoiceDetailParameters&);
    int note;
    std::vector<double> semitonesPerCopy; // relative to the note
};

class VoiceIndependentFrequency : public ::testing::TestWithParam<IndependentCase>
{
};

TEST_P(VoiceIndependentFrequency, PerCopyPitch)
{
    const auto c = GetParam();
    auto p = quietPatch();
    VoiceDetailParameters d;
    // Gives OSC 1 its own unison settings. The bit is set before the row's set-up runs, so a row
    // can still change it.
    d.ownUnisonMask = 1;
    c.setUp(p, d);
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    // The detail record goes in before the note starts, so the note begins with the independent
    // law already chosen.
    voice->setDetailParameters(d);
    voice->noteOn(c.note, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    // The frequency is turned back into semitones above the played note, so each row reads as a
    // list of intervals.
    for (std::size_t i = 0; i < c.semitonesPerCopy.size(); ++i)
        EXPECT_NEAR(12.0 * std::log2(voice->independentFrequency(0, static_cast<int>(i)) / Voice::midiNoteToFrequency(c.note)),
                    c.semitonesPerCopy[i], 1e-3)
            << c.name << " copy " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Voice, VoiceIndependentFrequency,
    ::testing::Values(
        IndependentCase { "own count 3, 20 cents",
                          [](SynthVoiceParameters& p, VoiceDetailParameters& d) {
                              // Copies at and past the count of 3 repeat the last position, 0.2
                              // semitones, instead of continuing outwards.
                              p.oscillatorUnisonVoices[0] = 3;
                              d.oscillatorDetuneCents[0] = 20.0f;
                          },
                          69, { -0.2, 0.0, 0.2, 0.2, 0.2 } },
        IndependentCase { "fractional 2.5",
                          [](SynthVoiceParameters& p, VoiceDetailParameters& d) {
                              p.oscillatorSources[0].waveCircuitEnabled = true;
                              // The expected layout lies halfway between those of two and three
                              // copies. Copy 1 sits at 1 with two copies and at 0 with three, so
                              // 2.5 puts it at 0.5, which is 0.2 semitones at 40 cents.
                              p.oscillatorSources[0].waveCircuit[33] = 2.5f;
                              d.oscillatorDetuneCents[0] = 40.0f;
                          },
                          69, { -0.4, 0.2, 0.4, 0.4 } },
        IndependentCase { "stack detune 1 is 600 cents",
                          [](SynthVoiceParameters& p, VoiceDetailParameters&) {
                              p.oscillatorUnisonVoices[0] = 3;
                              p.oscillatorSources[0].waveCircuitEnabled = true;
                              p.oscillatorSources[0].waveCircuit[37] = 1.0f;
                          },
                          69, { -6.0, 0.0, 6.0 } },
        IndependentCase { "stack detune 0.5 is 60.12 cents",
                          [](SynthVoiceParameters& p, VoiceDetailParameters&) {
                              p.oscillatorUnisonVoices[0] = 2;
                              p.oscillatorSources[0].waveCircuitEnabled = true;
                              // The control is far from linear: half of it gives about 60 cents on
                              // each side, where full scale gives 600.
                              p.oscillatorSources[0].waveCircuit[37] = 0.5f;
                          },
                          69, { -0.601214, 0.601214 } },
        IndependentCase { "vector detune 0.25 is 35.36 cents",
                          [](SynthVoiceParameters& p, VoiceDetailParameters& d) {
                              p.oscillatorUnisonVoices[0] = 2;
                              p.vectorDetune[0] = 0.25f;
                              d.vectorStack[0] = true;
                          },
                          69, { -0.353553, 0.353553 } },
        IndependentCase { "seven voices at full stack detune",
                          [](SynthVoiceParameters& p, VoiceDetailParameters&) {
                              p.oscillatorSources[0].waveCircuitEnabled = true;
                              // With this control at 1 the seven offsets follow a spacing of their
                              // own. They are uneven and not symmetrical, about -2.05 at the
                              // bottom against 1.73 at the top, with copy 3 in the centre. The
                              // eighth entry repeats the seventh.
                              p.oscillatorSources[0].waveCircuit[35] = 1.0f;
                              p.oscillatorSources[0].waveCircuit[37] = 1.0f;
                          },
                          69, { -2.04784, -1.19942, -0.39065, 0.0, 0.35984, 1.05782, 1.72874, 1.72874 } },
        IndependentCase { "spectrum core, minor 7 chord",
                          [](SynthVoiceParameters& p, VoiceDetailParameters&) {
                              p.oscillatorUnisonVoices[0] = 8;
                              p.oscillatorSources[0].synthesisCore = 2;
                              // Voicing 4 stacks the steps 0, 3, 7 and 10, then the same four an
                              // octave higher from copy 4 on. The ninth entry lies past the count
                              // of 8 and repeats the top note.
                              p.oscillatorSources[0].zadedChordVoicing = 4.0f;
                              p.oscillatorSources[0].spectrumChordStack = true;
                          },
                          69, { 0.0, 3.0, 7.0, 10.0, 12.0, 15.0, 19.0, 22.0, 22.0 } },
        IndependentCase { "stack interval 2",
                          [](SynthVoiceParameters& p, VoiceDetailParameters&) {
                              p.oscillatorUnisonVoices[0] = 8;
                              p.oscillatorSources[0].waveCircuitEnabled = true;
                              // Each pair of copies is an octave above the pair before, and the
                              // odd copy of a pair adds a fifth. Copy 3 is 12 + 7 = 19 semitones
                              // up.
                              p.oscillatorSources[0].waveCircuit[39] = 2.0f;
                          },
                          69, { 0.0, 7.0, 12.0, 19.0, 24.0, 31.0, 36.0, 43.0 } },
        IndependentCase { "stack interval 0.9 gives no offset",
                          [](SynthVoiceParameters& p, VoiceDetailParameters&) {
                              p.oscillatorUnisonVoices[0] = 3;
                              p.oscillatorSources[0].waveCircuitEnabled = true;
                              // A value just below 1 must not be rounded up to the first interval.
                              p.oscillatorSources[0].waveCircuit[39] = 0.9f;
                          },
                          69, { 0.0, 0.0, 0.0 } },
        IndependentCase { "octave stack with own count 2",
                          [](SynthVoiceParameters& p, VoiceDetailParameters&) {
                              // The rule is that of the shared unison, but the count that matters
                              // here is the oscillator's own: two copies raise copy 0, and a count
                              // of 1 in the next row raises nothing.
                              p.oscillatorUnisonVoices[0] = 2;
                              p.oscillatorOctaveStackMask = 1;
                          },
                          69, { 12.0, 0.0 } },
        IndependentCase { "octave stack with own count 1",
                          [](SynthVoiceParameters& p, VoiceDetailParameters&) {
                              p.oscillatorUnisonVoices[0] = 1;
                              p.oscillatorOctaveStackMask = 1;
                          },
                          69, { 0.0 } }));

// One row of ratio tuning: which pitch is followed, the position on the ratio control and a fixed
// offset in hertz.
struct RatioCase
{
    int reference;
    float position;
    float offsetHz;
    int referenceFixedNote; // fixed pitch of OSC 2, -1 off
    double expectedHz;
};

class VoiceRatioTuning : public ::testing::TestWithParam<RatioCase>
{
};

// Tunes OSC 1 against a reference instead of the key. The fixed note goes to OSC 2 only, so it can
// move the result just in the row that names OSC 2 as its reference.
TEST_P(VoiceRatioTuning, FollowsItsReference)
{
    const auto c = GetParam();
    auto p = quietPatch();
    p.fixedPitchNote[1] = c.referenceFixedNote;
    VoiceDetailParameters d;
    d.ratioTuning[0] = true;
    d.ratioReference[0] = c.reference;
    p.oscillatorSources[0].vectorPitchRatio = c.position;
    p.oscillatorSources[0].vectorPitchHz = c.offsetHz;
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    voice->setDetailParameters(d);
    voice->noteOn(69, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    EXPECT_NEAR(voice->getOscillator(0, 0).frequency(), c.expectedHz, 0.01);
}

// Position 1 is the reference itself, 2 doubles it, 0 halves it and -3 gives a quarter. The offset
// is added after the ratio: 440 + 50 = 490. When an oscillator refers to itself the base is zero,
// and an offset of -100 is expected as 100 Hz. A NaN position counts as 1, and the result stops at
// 200 kHz.
INSTANTIATE_TEST_SUITE_P(Voice, VoiceRatioTuning,
                         ::testing::Values(RatioCase { 0, 1.0f, 100.0f, -1, 100.0 },   // itself: offset alone
                                           RatioCase { 0, 1.0f, -100.0f, -1, 100.0 },  // never negative
                                           RatioCase { 4, 2.0f, 0.0f, -1, 880.0 },
                                           RatioCase { 4, 0.0f, 0.0f, -1, 220.0 },
                                           RatioCase { 4, -3.0f, 0.0f, -1, 110.0 },
                                           RatioCase { 4, 1.0f, 50.0f, -1, 490.0 },
                                           RatioCase { 1, 1.0f, 0.0f, 60, 261.6255653 },
                                           RatioCase { 4, std::numeric_limits<float>::quiet_NaN(), 0.0f, -1, 440.0 },
                                           RatioCase { 4, 1.0f, 1.0e9f, -1, 200000.0 }));

// ---- Glide -----------------------------------------------------------------

TEST(VoiceGlide, Note48To60OverATenthOfASecondAtNormalQuality)
{
    auto voice = test::makeVoice(48000.0, QualityMode::normal, quietPatch());
    // The fifth argument is the start note and the sixth the glide time in seconds. The count is
    // 0.1 s at the internal rate of 96 kHz, or 9600 samples.
    voice->noteOn(60, 1.0f, 1, 1, 48.0, 0.1f, false, nullptr);
    EXPECT_EQ(test::probe(*voice).glideSamplesLeft(), 9600);
    EXPECT_DOUBLE_EQ(test::probe(*voice).glideIncrement(), 12.0 / 9600.0);
    EXPECT_DOUBLE_EQ(voice->getCurrentPitch(), 48.0);
    // 4799 host samples use up 9598 steps and leave two, so the glide is checked just short of its
    // end.
    test::render(*voice, 4799); // two internal samples a host sample
    EXPECT_EQ(test::probe(*voice).glideSamplesLeft(), 2);
    EXPECT_NEAR(voice->getCurrentPitch(), 60.0 - 2.0 * 12.0 / 9600.0, 1e-9);
    test::render(*voice, 1);
    // The comparison is exact: the last step must set the target itself, since adding 9600
    // increments could leave a rounding error.
    EXPECT_EQ(voice->getCurrentPitch(), 60.0);
    EXPECT_EQ(test::probe(*voice).glideSamplesLeft(), 0);
}

struct GlideCase
{
    QualityMode mode;
    float seconds;
    int samples;
};

class VoiceGlideLength : public ::testing::TestWithParam<GlideCase>
{
};

// The count scales with the oversampling factor, so a glide lasts the same time at every quality:
// 0.1 s is 4800, 9600 or 19200 samples at 48 kHz.
TEST_P(VoiceGlideLength, CountedInInternalSamples)
{
    const auto c = GetParam();
    auto voice = test::makeVoice(48000.0, c.mode, quietPatch());
    voice->noteOn(60, 1.0f, 1, 1, 48.0, c.seconds, false, nullptr);
    EXPECT_EQ(test::probe(*voice).glideSamplesLeft(), c.samples);
}

// The clamped row works out as 5 s times 96000 = 480000 samples. A time of zero means no glide
// even though a start note is given.
INSTANTIATE_TEST_SUITE_P(Voice, VoiceGlideLength,
                         ::testing::Values(GlideCase { QualityMode::eco, 0.1f, 4800 },
                                           GlideCase { QualityMode::normal, 0.1f, 9600 },
                                           GlideCase { QualityMode::high, 0.1f, 19200 },
                                           GlideCase { QualityMode::normal, 9.0f, 480000 }, // clamped to 5 s
                                           GlideCase { QualityMode::normal, 0.0f, 0 }));

TEST(VoiceGlide, RetunesEveryIntervalAndExactlyAtTheTarget)
{
    auto voice = test::makeVoice(48000.0, QualityMode::normal, quietPatch());
    // The time is a little over 5 ms because the float nearest to 0.005 lies just below it, and a
    // count that drops the fraction could then come out as 479.
    voice->noteOn(60, 1.0f, 1, 1, 48.0, 0.0050001f, false, nullptr);
    ASSERT_EQ(test::probe(*voice).glideSamplesLeft(), 480);
    // The oscillator's pitch never trails the glide by more than one tuning
    // interval, and lands on the target with the glide's last sample.
    const int interval = voice->getTuningInterval();
    ASSERT_EQ(interval, 16);
    // The glide rises 0.025 semitones per internal sample, so one tuning interval of 16 samples
    // allows a lag of 0.4 semitones.
    const double perSample = 12.0 / 480.0;
    double last = voice->getOscillator(0, 0).frequency();
    double largestLag = 0.0;
    for (int i = 0; i < 240; ++i) // two internal samples a host sample
    {
        test::render(*voice, 1);
        last = voice->getOscillator(0, 0).frequency();
        // The oscillator's frequency is converted back to a note number and compared with the
        // glide's pitch. The glide goes upwards, so an oscillator that lags gives a positive
        // value, and a negative one would mean it ran ahead.
        const double lag = voice->getCurrentPitch() - (69.0 + 12.0 * std::log2(last / 440.0));
        ASSERT_GE(lag, -1e-9) << "host sample " << i;
        ASSERT_LE(lag, interval * perSample + 1e-9) << "host sample " << i;
        largestLag = std::max(largestLag, lag);
    }
    // The lag has to exceed 0.1 semitones at least once. Retuning on each sample would keep it
    // near zero and pass the upper bound above, so this is the check that proves the interval is
    // used.
    EXPECT_GT(largestLag, 4.0 * perSample); // not retuned on every sample
    EXPECT_EQ(test::probe(*voice).glideSamplesLeft(), 0);
    // The last frequency must be the target itself, so the final retune may not wait for the next
    // full interval.
    EXPECT_NEAR(last, Voice::midiNoteToFrequency(60.0), 1e-9);
}

TEST(VoiceGlide, NoGlideWithoutAStartNote)
{
    auto voice = test::makeVoice(48000.0, QualityMode::normal, quietPatch());
    // A start note of -1 means there is nothing to glide from. The half second given here is then
    // ignored and the pitch starts on the played note.
    voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.5f, false, nullptr);
    EXPECT_EQ(test::probe(*voice).glideSamplesLeft(), 0);
    EXPECT_DOUBLE_EQ(voice->getCurrentPitch(), 60.0);
}
} // namespace
} // namespace tembra
