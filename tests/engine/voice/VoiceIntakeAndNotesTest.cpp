// Parameter intake and note handling: clamps of note, channel and velocity,
// stamps and seed slots, intake sanitising (unison counts, curve points,
// synced envelope times, filter use), repeated snapshots, legato transitions
// and re-triggers without a step, release from every envelope stage, and the
// control block's cadence and latched unison count.
#include "engine/modulation/AdditionalModDescriptor.h"
#include "tests/engine/voice/VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace tembra
{
namespace
{
// A NaN equals nothing, itself included, so the cases that feed it in compare the result with the
// finite fallback they expect: 0 for a velocity, a curve level or a fine tune, 1 for an envelope
// amount.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Inputs first, then what the voice must report. The rows fill the members by position, so a new
// member belongs at the end or every row has to change with it.
struct NoteOnCase
{
    int note;
    int channel;
    float velocity;
    int expectedNote;
    int expectedChannel;
    float expectedVelocity;
};

class VoiceNoteOnClamps : public ::testing::TestWithParam<NoteOnCase>
{
};

// The rows with an expected velocity of 0 also pass through the two activity checks: a velocity
// clamped to nothing still starts the voice and holds its key, and is not read as a note-off.
TEST_P(VoiceNoteOnClamps, NoteChannelAndVelocity)
{
    const auto c = GetParam();
    auto voice = test::makeVoice(48000.0, QualityMode::normal);
    // noteOn takes the velocity before the channel, the reverse of the order in NoteOnCase.
    voice->noteOn(c.note, c.velocity, c.channel, 3, -1.0, 0.0f, false, nullptr);
    EXPECT_EQ(voice->getMidiNote(), c.expectedNote);
    EXPECT_EQ(voice->getMidiChannel(), c.expectedChannel);
    EXPECT_EQ(voice->getVelocity(), c.expectedVelocity);
    EXPECT_TRUE(voice->isActive());
    EXPECT_TRUE(voice->isKeyDown());
}

// Notes are held to 0..127 and channels to 1..16, so channel 0 becomes 1 and channel 40 becomes
// 16. A velocity of 1.5 is cut to 1, but infinity gives 0: a non-finite velocity counts as no
// velocity and is not clamped to the nearer bound.
INSTANTIATE_TEST_SUITE_P(Voice, VoiceNoteOnClamps,
                         ::testing::Values(NoteOnCase { 200, 0, 0.5f, 127, 1, 0.5f },
                                           NoteOnCase { -5, 40, 0.25f, 0, 16, 0.25f },
                                           NoteOnCase { 60, 1, 1.5f, 60, 1, 1.0f },
                                           NoteOnCase { 60, 1, nan, 60, 1, 0.0f },
                                           NoteOnCase { 60, 1, -0.3f, 60, 1, 0.0f },
                                           NoteOnCase { 60, 1, std::numeric_limits<float>::infinity(), 60, 1, 0.0f }));

// Stamps from 1 on map to (stamp - 1) mod 8, so 8 gives 7, 9 wraps to 0 and 12 gives 3. Stamp 0
// needs its own rule: in unsigned arithmetic 0 - 1 wraps to the largest value, whose remainder is
// 7, while slot 0 is expected.
TEST(VoiceNoteOn, AgesMapToSeedSlots)
{
    auto voice = test::makeVoice(48000.0, QualityMode::eco);
    const std::pair<std::uint64_t, int> cases[] = { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 8, 7 }, { 9, 0 }, { 17, 0 }, { 12, 3 } };
    for (const auto& [stamp, slot] : cases)
    {
        // One voice takes all the stamps in turn with nothing rendered in between, so the slot has
        // to follow from the new stamp alone and not from the slot before.
        voice->noteOn(60, 1.0f, 1, stamp, -1.0, 0.0f, false, nullptr);
        EXPECT_EQ(voice->getSlotIndex(), slot) << "age " << stamp;
        EXPECT_EQ(voice->getAge(), stamp);
    }
}

// The comparison is exact on purpose. A velocity sent through a curve is rounded to steps of
// 1/127, which would turn 0.37 into 47/127 = 0.37008, so equality shows that neither a curve nor
// the rounding was applied.
TEST(VoiceNoteOn, VelocityCurveSelectionsOutsideOneToSixteenPassUnchanged)
{
    for (int selection : { 0, 17, -1 })
    {
        SynthVoiceParameters p;
        p.velocityInputTransfer = selection;
        auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
        voice->noteOn(60, 0.37f, 1, 1, -1.0, 0.0f, false, nullptr);
        EXPECT_EQ(voice->getVelocity(), 0.37f) << selection;
    }
}

// Selections count from 1, so selection 2 reads customCurves[1]. The falling line takes 0.25 to
// 0.75, and 0.75 * 127 = 95.25 rounds to 95, giving 0.74803. The tolerance of 1e-6 is narrow
// enough to tell that from an unrounded 0.75.
TEST(VoiceNoteOn, VelocityCurveShapesAndQuantises)
{
    SynthVoiceParameters p;
    p.velocityInputTransfer = 2;
    auto& curve = p.customCurves[1];
    curve.pointCount = 2;
    curve.pointX[0] = 0.0f;
    curve.pointY[0] = 1.0f;
    curve.pointX[1] = 1.0f;
    curve.pointY[1] = 0.0f; // inverted
    auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
    voice->noteOn(60, 0.25f, 1, 1, -1.0, 0.0f, false, nullptr);
    EXPECT_NEAR(voice->getVelocity(), std::round(0.75f * 127.0f) / 127.0f, 1e-6);
}

// With the flag set the level is the note's own velocity, without it 1. The second note lands on
// the same voice, so a level kept from the first one would show as 0.4.
TEST(VoiceNoteOn, FixedVelocityLevelFollowsTheFlag)
{
    auto voice = test::makeVoice(48000.0, QualityMode::eco);
    voice->noteOn(60, 0.4f, 1, 1, -1.0, 0.0f, true, nullptr);
    EXPECT_FLOAT_EQ(voice->getFixedVelocityLevel(), 0.4f);
    voice->noteOn(60, 0.4f, 1, 2, -1.0, 0.0f, false, nullptr);
    EXPECT_FLOAT_EQ(voice->getFixedVelocityLevel(), 1.0f);
}

// The expected sources follow 2x - 1 held to a top of 1: 0.75 becomes 0.5, and the out-of-range
// 2.0 ends at 1. The note's own random value stays within -0.5 up to but not including 0.5, and
// neither seed may be 0.
TEST(VoiceNoteOn, NoteRandomPairReplacesTheSourcesWhenEnabled)
{
    SynthVoiceParameters p;
    p.noteRandom = true;
    auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
    const float pair[2] = { 0.75f, 2.0f };
    voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, pair);
    EXPECT_FLOAT_EQ(voice->getNoteRandomSource(), 0.5f);
    EXPECT_FLOAT_EQ(voice->getNoteRandom2Source(), 1.0f);
    EXPECT_GE(voice->getNoteRandom(), -0.5f);
    EXPECT_LT(voice->getNoteRandom(), 0.5f);
    EXPECT_NE(voice->getNoteSeed(), 0u);
    EXPECT_NE(voice->getNoiseSeed(), 0u);
}

// ---- Intake ------------------------------------------------------------------

struct UnisonClampCase
{
    int requested;
    int stored;
};

class VoiceIntakeUnison : public ::testing::TestWithParam<UnisonClampCase>
{
};

// The clamp has to reach three places: the shared count, a single oscillator's own count and the
// unison state derived from them. The last is read before a note has started, so it must already
// be set up when the parameters are taken in.
TEST_P(VoiceIntakeUnison, CountIsClampedToOneToSixteen)
{
    SynthVoiceParameters p;
    p.unisonVoices = GetParam().requested;
    p.oscillatorUnisonVoices[2] = GetParam().requested;
    auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
    EXPECT_EQ(voice->getParameters().unisonVoices, GetParam().stored);
    EXPECT_EQ(voice->getParameters().oscillatorUnisonVoices[2], GetParam().stored);
    EXPECT_EQ(test::probe(*voice).unison().sharedCount, GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Voice, VoiceIntakeUnison,
                         ::testing::Values(UnisonClampCase { 0, 1 }, UnisonClampCase { -4, 1 }, UnisonClampCase { 1, 1 },
                                           UnisonClampCase { 16, 16 }, UnisonClampCase { 17, 16 },
                                           UnisonClampCase { 1000, 16 }));

// Positions may not run backwards: the second x of 0.2 lies behind 0.5 and is raised to it. They
// are also rounded to steps of 1/65535, so 0.5 * 65535 = 32767.5 becomes 32768 and is stored
// slightly above 0.5. Levels are held to a top of 1 with NaN read as 0, the shape stops at 1000,
// and point counts end at 0 and 32.
TEST(VoiceIntake, CurvePointsAreSanitised)
{
    SynthVoiceParameters p;
    auto& curve = p.customCurves[4];
    curve.pointCount = 3;
    // Clears the positions first, so that nothing a default curve may hold mixes with the three
    // points set below.
    curve.pointX = {};
    curve.pointX[0] = 0.5f;
    curve.pointX[1] = 0.2f;
    curve.pointX[2] = 0.9f;
    curve.pointY[0] = 2.0f;
    curve.pointY[1] = nan;
    curve.pointShape[2] = 5000.0f;
    p.customCurves[5].pointCount = 99;
    p.customCurves[6].pointCount = -3;
    auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
    // The curves are read from the modulation matrix and not from the voice's parameters, because
    // that is the copy the sanitised points must arrive in.
    const auto& stored = test::probe(*voice).modulationMatrix().curves[4];
    EXPECT_FLOAT_EQ(stored.pointX[0], std::round(0.5f * 65535.0f) / 65535.0f);
    EXPECT_FLOAT_EQ(stored.pointX[1], stored.pointX[0]);
    EXPECT_FLOAT_EQ(stored.pointX[2], std::round(0.9f * 65535.0f) / 65535.0f);
    EXPECT_EQ(stored.pointY[0], 1.0f);
    EXPECT_EQ(stored.pointY[1], 0.0f);
    EXPECT_EQ(stored.pointShape[2], 1000.0f);
    EXPECT_EQ(test::probe(*voice).modulationMatrix().curves[5].pointCount, 32);
    EXPECT_EQ(test::probe(*voice).modulationMatrix().curves[6].pointCount, 0);
}

// The members are plain function pointers, so the lambdas in the table cannot capture anything.
// They can still use nan, which is a constant at namespace scope.
struct SanitiseCase
{
    const char* name;
    void (*set)(SynthVoiceParameters&);
    bool (*check)(const SynthVoiceParameters&);
};

class VoiceIntakeSanitising : public ::testing::TestWithParam<SanitiseCase>
{
};

// The check looks at the copy the voice holds, while p keeps the raw value. The case name is
// printed on failure, since the function pointers would not tell which row it was.
TEST_P(VoiceIntakeSanitising, ClampsTheCopy)
{
    SynthVoiceParameters p;
    GetParam().set(p);
    auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
    EXPECT_TRUE(GetParam().check(voice->getParameters())) << GetParam().name;
}

// Phases wrap and are not clamped: 1.25 becomes 0.25 and -0.25 becomes 0.75, both exact in binary,
// so == is a fair test. The fallback for a non-finite value depends on the field: 0 for the fine
// tune and the cutoff spread, but 1 for an envelope amount.
INSTANTIATE_TEST_SUITE_P(
    Voice, VoiceIntakeSanitising,
    ::testing::Values(
        SanitiseCase { "phase wraps", [](SynthVoiceParameters& p) { p.phase = 1.25f; },
                       [](const SynthVoiceParameters& p) { return p.phase == 0.25f; } },
        SanitiseCase { "negative phase wraps", [](SynthVoiceParameters& p) { p.oscillatorBasics[1].phase = -0.25f; },
                       [](const SynthVoiceParameters& p) { return p.oscillatorBasics[1].phase == 0.75f; } },
        SanitiseCase { "detune 0..100", [](SynthVoiceParameters& p) { p.detuneCents = 300.0f; },
                       [](const SynthVoiceParameters& p) { return p.detuneCents == 100.0f; } },
        SanitiseCase { "coarse -48..48", [](SynthVoiceParameters& p) { p.coarseSemitones = -90; },
                       [](const SynthVoiceParameters& p) { return p.coarseSemitones == -48; } },
        SanitiseCase { "fine -100..100", [](SynthVoiceParameters& p) { p.oscillatorBasics[0].fineCents = nan; },
                       [](const SynthVoiceParameters& p) { return p.oscillatorBasics[0].fineCents == 0.0f; } },
        SanitiseCase { "gain 0..2", [](SynthVoiceParameters& p) { p.oscillatorGain = 7.0f; },
                       [](const SynthVoiceParameters& p) { return p.oscillatorGain == 2.0f; } },
        SanitiseCase { "cutoff 10..20000", [](SynthVoiceParameters& p) { p.filterPair12.cutoffHz = 1.0e6f; },
                       [](const SynthVoiceParameters& p) { return p.filterPair12.cutoffHz == 20000.0f; } },
        SanitiseCase { "drive 1..32", [](SynthVoiceParameters& p) { p.filterPair12.driveB = 0.0f; },
                       [](const SynthVoiceParameters& p) { return p.filterPair12.driveB == 1.0f; } },
        SanitiseCase { "cutoff spread non-finite", [](SynthVoiceParameters& p) { p.filterPair12.cutoffSpread[1] = nan; },
                       [](const SynthVoiceParameters& p) { return p.filterPair12.cutoffSpread[1] == 0.0f; } },
        SanitiseCase { "release 0..20 s", [](SynthVoiceParameters& p) { p.ampEnvelope.releaseSeconds = 45.0f; },
                       [](const SynthVoiceParameters& p) { return p.ampEnvelope.releaseSeconds == 20.0f; } },
        SanitiseCase { "release 0..60 s with time scale",
                       [](SynthVoiceParameters& p) {
                           // The same 45 s as in the row before, where it is cut to 20. Here the
                           // envelope's time scale is on and the ceiling is 60, so the value must
                           // come through unchanged.
                           p.ampEnvelope.releaseSeconds = 45.0f;
                           p.envelopeTimeScale[0] = 1.0f;
                       },
                       [](const SynthVoiceParameters& p) { return p.ampEnvelope.releaseSeconds == 45.0f; } },
        SanitiseCase { "glide 0..5 s", [](SynthVoiceParameters& p) { p.glideMs = 12.0f; },
                       [](const SynthVoiceParameters& p) { return p.glideMs == 5.0f; } },
        SanitiseCase { "env amount non-finite gives 1", [](SynthVoiceParameters& p) { p.envelopes[1].amount = nan; },
                       [](const SynthVoiceParameters& p) { return p.envelopes[1].amount == 1.0f; } },
        SanitiseCase { "sub octave -1 or -2", [](SynthVoiceParameters& p) { p.subOctave = -3; },
                       [](const SynthVoiceParameters& p) { return p.subOctave == -2; } },
        SanitiseCase { "sub octave 0 reads -1", [](SynthVoiceParameters& p) { p.subOctave = 0; },
                       [](const SynthVoiceParameters& p) { return p.subOctave == -1; } },
        SanitiseCase { "extended sub octave -4..0",
                       [](SynthVoiceParameters& p) {
                           // The extended flag widens the range at both ends: -7 stops at -4
                           // instead of -2, and 0 becomes a value of its own where the plain range
                           // turns it into -1.
                           p.subOctave = -7;
                           p.subOctaveExtended = true;
                       },
                       [](const SynthVoiceParameters& p) { return p.subOctave == -4; } },
        SanitiseCase { "noise type 0..14", [](SynthVoiceParameters& p) { p.noiseType = 40; },
                       [](const SynthVoiceParameters& p) { return p.noiseType == 14; } },
        SanitiseCase { "sub and noise routes 0..3",
                       [](SynthVoiceParameters& p) {
                           // One value above the range and one below it in a single row, so both
                           // ends of the clamp are covered: 9 becomes 3 and -2 becomes 0.
                           p.filterRoute[4] = 9;
                           p.filterRoute[5] = -2;
                       },
                       [](const SynthVoiceParameters& p) { return p.filterRoute[4] == 3 && p.filterRoute[5] == 0; } }));

// With sync on, attackSeconds no longer gives a time but selects a note length. The result is 2/3
// of a beat, and a beat lasts 0.5 s at 120 BPM, so the attack takes 0.3333 s or 16000 samples at
// 48 kHz instead of the 48000 of an unsynced second.
TEST(VoiceIntake, TempoSyncedAttackOfOneSecondAt120Bpm)
{
    SynthVoiceParameters p;
    p.ampEnvelope.attackSeconds = 1.0f;
    p.envelopeVectorSync[0] = true;
    auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
    voice->setTempoBpm(120.0);
    voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    // Position 0.5 -> index 23 -> n 24 -> 2/3 beat = 0.3333 s at 120 BPM.
    int samples = 0;
    // The upper limit ends the loop if the envelope never leaves its attack, so that such a
    // failure shows as a wrong count and not as a hang.
    while (voice->getEnvelopes()[0].getStage() == ADSR::Stage::attack && samples < 48000)
    {
        test::render(*voice, 1); // one internal sample a host sample
        ++samples;
    }
    EXPECT_NEAR(samples, 16000, 2);
    // A NaN tempo is ignored and the last valid one stays in force, whereas a finite tempo that is
    // too high is clamped to 1000.
    voice->setTempoBpm(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(voice->getTempoBpm(), 120.0);
    voice->setTempoBpm(5000.0);
    EXPECT_EQ(voice->getTempoBpm(), 1000.0);
}

struct FilterUseCase
{
    std::int32_t input34;
    std::array<std::int32_t, 6> sourceFilter;
    std::int32_t routing34;
    bool filter3;
    bool filter4;
};

class VoiceIntakeFilterUse : public ::testing::TestWithParam<FilterUseCase>
{
};

// The two flags are derived from three settings together. They are read straight after the
// parameters are taken in, with no note started and nothing rendered.
TEST_P(VoiceIntakeFilterUse, Flags)
{
    const auto c = GetParam();
    SynthVoiceParameters p;
    p.filter34Input = c.input34;
    p.sourceFilter = c.sourceFilter;
    p.filterPair34.routing = c.routing34;
    auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
    EXPECT_EQ(test::probe(*voice).filter3InUse(), c.filter3);
    EXPECT_EQ(test::probe(*voice).filter4InUse(), c.filter4);
}

// An input34 of 1 puts both filters in use whatever the sources say. Otherwise a source set to 1
// needs filter 3, one set to 2 needs filter 4 and one set to 3 needs both. The routing then
// changes this: under routing 1 a source on filter 3 brings in filter 4 as well, and under routing
// 3 a source set to 3 leaves only filter 3 in use.
INSTANTIATE_TEST_SUITE_P(Voice, VoiceIntakeFilterUse,
                         ::testing::Values(FilterUseCase { 1, { 0, 0, 0, 0, 0, 0 }, 0, true, true },
                                           FilterUseCase { 0, { 0, 0, 0, 0, 0, 0 }, 0, false, false },
                                           FilterUseCase { 0, { 1, 0, 0, 0, 0, 0 }, 1, true, true },
                                           FilterUseCase { 0, { 1, 0, 0, 0, 0, 0 }, 0, true, false },
                                           FilterUseCase { 0, { 0, 0, 0, 0, 2, 0 }, 0, false, true },
                                           FilterUseCase { 0, { 0, 3, 0, 0, 0, 0 }, 0, true, true },
                                           FilterUseCase { 0, { 0, 3, 0, 0, 0, 0 }, 3, true, false }));

// Voice a gets its parameters once, voice b again before each block. Both notes carry stamp 4,
// since the stamp picks the seed slot and different slots could make the voices differ for reasons
// unrelated to the snapshot.
TEST(VoiceIntake, RepeatedSnapshotLeavesTheSoundUntouched)
{
    SynthVoiceParameters p;
    p.unisonVoices = 3;
    p.filterPair12.cutoffHz = 1500.0f;
    p.filterPair12.resonance = 0.5f;
    auto a = test::makeVoice(48000.0, QualityMode::normal, p);
    auto b = test::makeVoice(48000.0, QualityMode::normal, p);
    a->noteOn(57, 0.8f, 1, 4, -1.0, 0.0f, false, nullptr);
    b->noteOn(57, 0.8f, 1, 4, -1.0, 0.0f, false, nullptr);
    for (int block = 0; block < 20; ++block)
    {
        p.qualityMode = 1;
        b->setParameters(p); // the same snapshot again
        const auto ra = test::render(*a, 64);
        const auto rb = test::render(*b, 64);
        // The samples must match exactly, because a filter or smoother restarted by the repeated
        // snapshot may shift the output only slightly. ASSERT ends the test at the first
        // difference instead of reporting all that follow it.
        for (std::size_t i = 0; i < 64; ++i)
        {
            ASSERT_EQ(ra.left[i], rb.left[i]) << "block " << block << " sample " << i;
            ASSERT_EQ(ra.right[i], rb.right[i]);
        }
    }
}

// Both runs route macro 1 to the fine tune and differ only in voiceSnapshotStart. The oscillator's
// frequency is read right after setParameters with no rendering in between, so it shows what the
// set-up itself computed. With the flag it includes the modulation, without it the note stays at
// 440 Hz.
TEST(VoiceIntake, SnapshotAtStartTakesAdditionalModulationIntoTheSetUpOnly)
{
    for (bool snapshot : { false, true })
    {
        SynthVoiceParameters p;
        p.voiceSnapshotStart = snapshot;
        auto& route = p.modulationSlots[0];
        route.enabled = true;
        route.source = ModSource::macro1;
        route.destination = static_cast<ModDestination>(additionalModFirstCode + additionalModParameterIndex("fineCents"));
        route.amount = 1.0f;
        auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
        // Only the first of the eight macros is on; the remaining elements of the array are zero.
        const float macroOn[8] = { 1.0f };
        voice->setChannelPerformanceModulators(0.0f, 0.0f, 0.0f, 0.0f, macroOn);
        voice->noteOn(69, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
        // At the note's start the macro has not yet reached the voice's sources, so the frequency
        // is the plain 440 Hz in both runs.
        EXPECT_NEAR(voice->getOscillator(0, 0).frequency(), 440.0, 1e-6);
        test::render(*voice, 1); // the macro reaches the voice's sources (and modulates the sounding note)
        p.qualityMode = 0;
        voice->setParameters(p);
        EXPECT_EQ(voice->getParameters().fineCents, 0.0f); // the copy holds the unmodulated value again
        // 440.5 Hz is about 2 cents above 440, far more than rounding could cause, so passing it
        // proves the fine tune was modulated.
        if (snapshot)
            EXPECT_GT(voice->getOscillator(0, 0).frequency(), 440.5);
        else
            EXPECT_NEAR(voice->getOscillator(0, 0).frequency(), 440.0, 1e-6);
    }
}

TEST(VoiceIntake, LfosRunOnThroughLaterRecords)
{
    // Records handed over while a note sounds (a host automating the cutoff
    // every block) leave its LFOs running as they would alone: a per-voice
    // shift register plays on the note's own sequence from the note's start,
    // a new signed level glides once over its 5 ms.
    struct Case
    {
        const char* name;
        ModSource source;
        void (*setUp)(SynthVoiceParameters&);
        void (*atBlock4)(SynthVoiceParameters&); // a record of its own at block 4, or none
        int blockSize;
    };
    // The shift register runs at 40 Hz over 40 blocks of 256 samples, about 213 ms or 8.5 cycles.
    // The square wave holds each half for a second while its 40 blocks of 64 samples last only 53
    // ms, so its readings vary through the level glide: 5 ms is 240 samples, nearly four blocks,
    // which is why that case uses the shorter block.
    const Case cases[] = {
        { "per-note shift register", ModSource::lfo2,
          [](SynthVoiceParameters& p) {
              p.lfos[1].rateHz = 40.0f;
              p.lfos[1].shiftBits = 8;
              p.lfos[1].shiftSeed = 1234u;
              p.lfos[1].scope = 1;
          },
          nullptr, 256 },
        { "signed level raised at block 4", ModSource::lfo1,
          [](SynthVoiceParameters& p) {
              p.lfos[0].waveform = LfoWaveform::square;
              p.lfos[0].rateHz = 0.5f;
              p.lfos[0].amount = 1.0f;
              p.lfoLevels[0] = 0.2f;
          },
          [](SynthVoiceParameters& p) { p.lfoLevels[0] = 0.9f; }, 64 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Plays the case once and returns the LFO's value after each block. The automated run
        // hands over a new cutoff before the blocks, the other run does not, so the cutoff records
        // are all that separates the two lists.
        auto play = [&](bool automated) {
            SynthVoiceParameters p;
            p.qualityMode = 0;
            auto& route = p.modulationSlots[0];
            route.enabled = true;
            route.source = c.source;
            route.destination = static_cast<ModDestination>(3); // filter 1 cutoff
            route.amount = 0.5f;
            c.setUp(p);
            auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
            voice->noteOn(60, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
            std::vector<float> values;
            for (int block = 0; block < 40; ++block)
            {
                // A case's own record at block 4 goes to both runs, otherwise the level change
                // itself would make them differ. In the automated run it still carries the cutoff
                // written at block 3.
                if (block == 4 && c.atBlock4 != nullptr)
                {
                    c.atBlock4(p);
                    voice->setParameters(p);
                }
                else if (automated)
                {
                    p.filterPair12.cutoffHz = 2000.0f + 10.0f * static_cast<float>(block);
                    voice->setParameters(p);
                }
                test::render(*voice, c.blockSize);
                const auto& sources = voice->getModulationSources();
                // Only LFO 1 and LFO 2 can be read here; a case with another source would silently
                // record LFO 2.
                values.push_back(c.source == ModSource::lfo1 ? sources.lfo1 : sources.lfo2);
            }
            return values;
        };
        const auto alone = play(false);
        EXPECT_EQ(play(true), alone);
        // Without this check two constant lists would also count as equal. More than two distinct
        // values are required, so a mere flip between two levels is not enough.
        EXPECT_GT(std::set<float>(alone.begin(), alone.end()).size(), 2u); // the LFO moves
    }
}

// ---- Transitions, re-triggers, release ----------------------------------------

double largestStep(const std::vector<float>& x)
{
    // The largest jump between neighbouring samples, used below to detect clicks. Starting at
    // index 1 leaves the result at 0 for an empty vector or a single sample.
    double step = 0.0;
    for (std::size_t i = 1; i < x.size(); ++i)
        step = std::max(step, std::fabs(static_cast<double>(x[i]) - x[i - 1]));
    return step;
}

// The slide lasts 0.05 s, which is 4800 samples at 48 kHz. From note 57 to 64 are 7 semitones, so
// the pitch moves by 7 / 4800 per sample. The envelope stage must be the same right after the
// call, as a legato note does not start it again.
TEST(VoiceTransition, LegatoSlideKeepsTheEnvelopeAndGlidesWithoutAStep)
{
    SynthVoiceParameters p;
    p.filterPair12.cutoffHz = 3000.0f;
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    voice->noteOn(57, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    const auto before = test::render(*voice, 9600);
    const auto stage = voice->getEnvelopes()[0].getStage();
    voice->transitionToNote(64, 0.5f, 1, 2, 0.05f, false, false, false, nullptr);
    EXPECT_EQ(voice->getEnvelopes()[0].getStage(), stage);
    EXPECT_EQ(test::probe(*voice).glideSamplesLeft(), 4800);
    EXPECT_DOUBLE_EQ(test::probe(*voice).glideIncrement(), 7.0 / 4800.0);
    // Joins the last 200 samples before the transition to the first 200 after it, so that the jump
    // across the seam is measured along with those on either side.
    std::vector<float> joined(before.left.end() - 200, before.left.end());
    const auto after = test::render(*voice, 4800);
    // The limit comes from the sound itself: the steepest step just before the change, with half
    // as much again allowed because the waveform goes on changing after it.
    joined.insert(joined.end(), after.left.begin(), after.left.begin() + 200);
    const double typical = largestStep(std::vector<float>(before.left.end() - 200, before.left.end()));
    EXPECT_LE(largestStep(joined), typical * 1.5);
    // After exactly the 4800 samples of the glide the pitch has to sit on the target note, with no
    // remainder from adding the increment so many times.
    EXPECT_DOUBLE_EQ(voice->getCurrentPitch(), 64.0);
}

// An attack of 0 leaves no fade-in that could hide the change to a new pitch and new phases, so
// the voice has to smooth the join itself. The 4801 samples are one more than a multiple of eight,
// which puts the new note between two control blocks.
TEST(VoiceTransition, RetriggerOfASoundingVoiceLeavesNoStep)
{
    SynthVoiceParameters p;
    p.filterPair12.cutoffHz = 2000.0f;
    p.ampEnvelope.attackSeconds = 0.0f;
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    voice->noteOn(57, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    const auto before = test::render(*voice, 4801);
    voice->noteOn(45, 1.0f, 1, 2, -1.0, 0.0f, false, nullptr); // new pitch and phases, same voice
    EXPECT_TRUE(test::probe(*voice).wasActiveAtNoteOn());
    const auto after = test::render(*voice, 480);
    // 480 samples cover two full periods of note 57 (220 Hz, about 218 samples each), so the
    // steepest part of the waveform is sure to be in the measured stretch.
    const double typical = largestStep(std::vector<float>(before.left.end() - 480, before.left.end()));
    // The step at the seam is checked by itself first; the joined stretch below then also catches
    // a click that comes shortly after it.
    EXPECT_LE(std::fabs(after.left[0] - before.left.back()), typical * 1.5);
    std::vector<float> joined(before.left.end() - 100, before.left.end());
    joined.insert(joined.end(), after.left.begin(), after.left.begin() + 100);
    EXPECT_LE(largestStep(joined), typical * 1.5);
}

class VoiceRelease : public ::testing::TestWithParam<int>
{
};

TEST_P(VoiceRelease, FromEveryStageTheVoiceEndsAndReportsNoNote)
{
    SynthVoiceParameters p;
    // Attack and decay take 2400 samples each at 48 kHz. Releasing after 10 or 1200 samples
    // therefore falls in the attack, after 3600 in the decay and after 9600 in the sustain.
    p.ampEnvelope.attackSeconds = 0.05f;
    p.ampEnvelope.decaySeconds = 0.05f;
    p.ampEnvelope.sustainLevel = 0.5f;
    p.ampEnvelope.releaseSeconds = 0.02f;
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    test::render(*voice, GetParam());
    voice->noteOff();
    EXPECT_FALSE(voice->isKeyDown());
    EXPECT_TRUE(voice->isReleasing());
    // The release of 0.02 s is 960 samples, so 2400 leave ample time for the voice to end from any
    // of the stages.
    test::render(*voice, 2400);
    EXPECT_FALSE(voice->isActive());
    // An ended voice must give exact zeros and not just a very quiet tail, and it reports -1 in
    // place of a note.
    const auto tail = test::render(*voice, 256);
    for (float v : tail.left)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(voice->getMidiNote(), -1);
}

INSTANTIATE_TEST_SUITE_P(Voice, VoiceRelease, ::testing::Values(10, 1200, 3600, 9600)); // attack, attack, decay, sustain

// markKeyReleased only records that the key is up. The envelope goes on, so half a second later
// the voice is still active and not releasing; it takes noteOff to start the release.
TEST(VoiceRelease, PedalHoldsUntilNoteOff)
{
    auto voice = test::makeVoice(48000.0, QualityMode::eco);
    voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    voice->markKeyReleased();
    EXPECT_FALSE(voice->isKeyDown());
    test::render(*voice, 24000);
    EXPECT_TRUE(voice->isActive());
    EXPECT_FALSE(voice->isReleasing());
    voice->noteOff();
    EXPECT_TRUE(voice->isReleasing());
}

// ---- Control block -------------------------------------------------------------

class VoiceControlCadence : public ::testing::TestWithParam<QualityMode>
{
};

TEST_P(VoiceControlCadence, FirstSampleOfANoteThenEveryEightHostSamples)
{
    auto voice = test::makeVoice(48000.0, GetParam());
    voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    EXPECT_EQ(test::probe(*voice).controlCountdown(), 0);
    // The first internal sample runs a block; the rest of the host sample counts down.
    const int factor = qualityToFactor(GetParam());
    const int interval = 8 * factor;
    test::render(*voice, 1);
    // The sample that runs a control block sets the countdown to the full interval, and the other
    // factor - 1 internal samples of that host sample each take one off. With a factor of 4 that
    // is 32 - 3 = 29; with a factor of 1 it stays at 8.
    const int afterABlock = interval - (factor - 1);
    EXPECT_EQ(test::probe(*voice).controlCountdown(), afterABlock);
    int blocks = 0;
    // The countdown returns to this value once per interval, right after the host sample that ran
    // a block. An interval is 8 host samples at any quality, so 80 of them must contain 10 blocks.
    for (int i = 0; i < 80; ++i)
    {
        test::render(*voice, 1);
        if (test::probe(*voice).controlCountdown() == afterABlock)
            ++blocks;
    }
    EXPECT_EQ(blocks, 10);
}

INSTANTIATE_TEST_SUITE_P(Voice, VoiceControlCadence,
                         ::testing::Values(QualityMode::eco, QualityMode::normal, QualityMode::high));

// Note 69 is 440 Hz and 12 semitones of master tuning double it to 880. The sub needs the extended
// range here, since octave 0 would otherwise be read as -1 and sound at half that frequency.
TEST(VoiceControlBlock, MasterTuningRetunesTheOscillatorsAndTheSub)
{
    SynthVoiceParameters p;
    p.masterTuningSemitones = 12.0f;
    p.subOctaveExtended = true;
    p.subOctave = 0;
    auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
    voice->noteOn(69, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    float l = 0.0f, r = 0.0f;
    voice->processSample(l, r, false, false, 0u);
    EXPECT_NEAR(voice->getOscillator(0, 0).frequency(), 880.0, 1e-6);
    EXPECT_NEAR(voice->getSubOscillator().frequency(), 880.0, 1e-6);
    p.masterTuningSemitones = 1000.0f; // clamps to 128
    voice->setParameters(p);
    // Eight samples at eco quality are one full control interval, so a control block that picks up
    // the new tuning is sure to fall among them.
    for (int i = 0; i < 8; ++i)
        voice->processSample(l, r, false, false, 0u);
    EXPECT_FLOAT_EQ(voice->getMasterTuning(), 128.0f);
}

// The count is read by the first control block of a note and then kept, so moving the macro cannot
// add or drop copies while the note sounds.
TEST(VoiceControlBlock, UnisonCountModulationIsLatchedForTheNote)
{
    SynthVoiceParameters p;
    p.unisonVoices = 1;
    auto& route = p.modulationSlots[0];
    route.enabled = true;
    route.source = ModSource::macro1;
    route.destination = static_cast<ModDestination>(additionalModFirstCode + additionalModParameterIndex("unisonVoices"));
    route.amount = 1.0f;
    auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
    const float macroOn[8] = { 1.0f };
    voice->setChannelPerformanceModulators(0.0f, 0.0f, 0.0f, 0.0f, macroOn);
    voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    test::render(*voice, 1);
    EXPECT_EQ(test::probe(*voice).unison().sharedCount, 8);
    // The modulated count lives in the unison state only; the voice's parameters hold the plain
    // value again once the block is done.
    EXPECT_EQ(voice->getParameters().unisonVoices, 1); // restored after the block

    const float macroOff[8] = {};
    voice->setChannelPerformanceModulators(0.0f, 0.0f, 0.0f, 0.0f, macroOff);
    // 64 samples run several control blocks with the macro back at zero, so a count that was read
    // again in any of them would have fallen by now.
    test::render(*voice, 64);
    EXPECT_EQ(test::probe(*voice).unison().sharedCount, 8); // latched for this note

    voice->noteOn(60, 1.0f, 1, 2, -1.0, 0.0f, false, nullptr);
    // One sample has to be rendered before the check, because the new note takes its count in its
    // first control block.
    test::render(*voice, 1);
    EXPECT_EQ(test::probe(*voice).unison().sharedCount, 1); // a new note reads it afresh
}
} // namespace
} // namespace tembra
