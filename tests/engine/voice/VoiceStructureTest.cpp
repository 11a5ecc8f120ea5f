// Voice structure: quality set-up per host rate and mode, defaults after a
// reset, and preparation without allocation once the voice exists.
#include "tests/support/AllocationGuard.h"
#include "tests/engine/voice/VoiceTestSupport.h"

#include <gtest/gtest.h>

namespace tembra
{
namespace
{
// Pins the mapping from mode to oversampling factor on which the rates and lengths of the set-up
// table below rest.
TEST(VoiceQuality, FactorOfEveryMode)
{
    EXPECT_EQ(qualityToFactor(QualityMode::eco), 1);
    EXPECT_EQ(qualityToFactor(QualityMode::normal), 2);
    EXPECT_EQ(qualityToFactor(QualityMode::high), 4);
    // Values outside the enumeration, above or below, fall back to the factor of normal quality.
    EXPECT_EQ(qualityToFactor(static_cast<QualityMode>(3)), 2);
    EXPECT_EQ(qualityToFactor(static_cast<QualityMode>(-1)), 2);
}

// One row of expected set-up values. The internal rate is the host rate times the factor, the
// tuning interval is 8 times the factor, and the white tap rate is the internal rate divided by
// its ratio. A new row has to keep these relations.
struct QualityCase
{
    double hostRate;
    QualityMode mode;
    double internalRate;
    int factor;
    int tuningInterval;
    double whiteTapRate;
    int whiteTapRatio;
    int cloudGrains;
    int crossfadeLength; // 5 ms of internal samples
};

class VoiceQualitySetUp : public ::testing::TestWithParam<QualityCase>
{
};

TEST_P(VoiceQualitySetUp, RatesAndIntervals)
{
    const auto c = GetParam();
    auto voice = test::makeVoice(c.hostRate, c.mode);
    EXPECT_DOUBLE_EQ(voice->getHostSampleRate(), c.hostRate);
    EXPECT_DOUBLE_EQ(voice->getInternalSampleRate(), c.internalRate);
    EXPECT_EQ(voice->getOversamplingFactor(), c.factor);
    EXPECT_EQ(voice->getTuningInterval(), c.tuningInterval);
    EXPECT_DOUBLE_EQ(test::probe(*voice).whiteTapRate(), c.whiteTapRate);
    EXPECT_EQ(test::probe(*voice).whiteTapRatio(), c.whiteTapRatio);
    for (const auto& cloud : test::probe(*voice).doraziClouds())
        EXPECT_EQ(cloud.grainCount, c.cloudGrains);
    EXPECT_EQ(test::probe(*voice).changeCrossfadeLength(), c.crossfadeLength);
    // The expected gain is the square root of half the factor: about 0.707 at eco, 1 at normal and
    // 1.414 at high.
    EXPECT_NEAR(test::probe(*voice).noiseGainNormalisation(), std::sqrt(c.factor * 0.5), 1e-6);
    // This decay has a time constant of 5 ms counted in host samples. At 48 kHz it is exp(-1/240),
    // about 0.9958, at every quality.
    EXPECT_NEAR(test::probe(*voice).decimatorSwitch().offsetDecay, std::exp(-1.0 / (c.hostRate * 0.005)), 1e-7);
    // This one is 1 ms counted in internal samples, so it changes with the quality: at 48 kHz and
    // normal it is exp(-1/96), about 0.9896.
    EXPECT_NEAR(test::probe(*voice).restartDecay(), std::exp(-1.0 / (c.internalRate * 0.001)), 1e-7);
}

// Crossfade lengths drop the fraction: 5 ms at 44100 Hz is 220.5 samples and the row expects 220.
// The last two rows share an internal rate of 384 kHz but differ in tap ratio and grain count,
// which shows that the mode decides these and not the rate.
INSTANTIATE_TEST_SUITE_P(
    Voice, VoiceQualitySetUp,
    ::testing::Values(QualityCase { 44100.0, QualityMode::eco, 44100.0, 1, 8, 44100.0, 1, 4, 220 },
                      QualityCase { 44100.0, QualityMode::normal, 88200.0, 2, 16, 88200.0, 1, 6, 441 },
                      QualityCase { 44100.0, QualityMode::high, 176400.0, 4, 32, 88200.0, 2, 8, 882 },
                      QualityCase { 48000.0, QualityMode::eco, 48000.0, 1, 8, 48000.0, 1, 4, 240 },
                      QualityCase { 48000.0, QualityMode::normal, 96000.0, 2, 16, 96000.0, 1, 6, 480 },
                      QualityCase { 48000.0, QualityMode::high, 192000.0, 4, 32, 96000.0, 2, 8, 960 },
                      QualityCase { 96000.0, QualityMode::high, 384000.0, 4, 32, 192000.0, 2, 8, 1920 },
                      QualityCase { 192000.0, QualityMode::normal, 384000.0, 2, 16, 384000.0, 1, 6, 1920 }));

TEST(VoiceQuality, ZeroHostRateRunsAtOneHertzWithNoiseFiltersAtEightKilohertz)
{
    auto voice = test::makeVoice(0.0, QualityMode::normal);
    EXPECT_DOUBLE_EQ(voice->getHostSampleRate(), 1.0);
    // The factor of normal quality still applies to the substituted host rate, so 1 Hz becomes 2
    // Hz.
    EXPECT_DOUBLE_EQ(voice->getInternalSampleRate(), 2.0);
    for (const auto& exciter : test::probe(*voice).exciters())
        EXPECT_DOUBLE_EQ(exciter.sampleRate, 8000.0);
}

// Goes through setParameters alone, with no second prepare, so a change of mode has to update the
// factor and the tuning interval by itself.
TEST(VoiceQuality, QualityChangeThroughIntakeReconfigures)
{
    auto voice = test::makeVoice(48000.0, QualityMode::normal);
    SynthVoiceParameters p;
    p.qualityMode = 2;
    voice->setParameters(p);
    EXPECT_EQ(voice->getOversamplingFactor(), 4);
    EXPECT_EQ(voice->getTuningInterval(), 32);
    p.qualityMode = 0;
    voice->setParameters(p);
    EXPECT_EQ(voice->getOversamplingFactor(), 1);
}

TEST(VoiceLifecycle, DefaultsAfterReset)
{
    auto voice = test::makeVoice(48000.0, QualityMode::normal);
    // Note, channel and age all differ from the values expected after the reset, so a field that
    // the reset forgot would show.
    voice->noteOn(64, 0.8f, 3, 12, -1.0, 0.0f, false, nullptr);
    EXPECT_TRUE(voice->isActive());
    voice->reset();
    EXPECT_FALSE(voice->isActive());
    EXPECT_EQ(voice->getMidiNote(), -1);
    EXPECT_EQ(voice->getMidiChannel(), 1);
    EXPECT_EQ(voice->getAge(), 0u);
    EXPECT_FALSE(voice->isKeyDown());
    // Pitch returns to 69 although the note number returns to -1: the two do not share an idle
    // value.
    EXPECT_DOUBLE_EQ(voice->getCurrentPitch(), 69.0);
    EXPECT_DOUBLE_EQ(voice->getTargetPitch(), 69.0);
    EXPECT_EQ(test::probe(*voice).glideSamplesLeft(), 0);
    for (const auto& cloud : test::probe(*voice).doraziClouds())
    {
        EXPECT_EQ(cloud.seed, DoraziCloud::resetSeed);
        EXPECT_EQ(cloud.cursor, -1);
    }
}

TEST(VoiceLifecycle, UnisonRandomStateRunsOnAcrossReset)
{
    auto voice = test::makeVoice(48000.0, QualityMode::normal);
    EXPECT_EQ(voice->getUnisonRandomState(), Voice::initialUnisonRandomState);
    voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    // The state must first be seen to move with a note. Otherwise the comparison after the reset
    // would also hold for a generator that never ran.
    const auto afterNote = voice->getUnisonRandomState();
    EXPECT_NE(afterNote, Voice::initialUnisonRandomState);
    voice->reset();
    EXPECT_EQ(voice->getUnisonRandomState(), afterNote);
}

TEST(VoiceLifecycle, ForceStopSilencesAtOnce)
{
    auto voice = test::makeVoice(48000.0, QualityMode::normal);
    voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    // The note is rendered for a while first, so the stop cuts a running voice. The zeros expected
    // afterwards are exact and start with the first sample, with no release.
    test::render(*voice, 256);
    voice->forceStop();
    const auto out = test::render(*voice, 64);
    for (float v : out.left)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(voice->getMidiNote(), -1);
}

TEST(VoiceLifecycle, PreparedAtEveryQualityWithoutAllocation)
{
    auto voice = std::make_unique<Voice>();
    SynthVoiceParameters p;
    voice->setParameters(p);
    // This first preparation may allocate. Everything after the guard, including preparing again
    // at a higher rate, must manage with what the voice already holds.
    voice->prepare(48000.0, nullptr, nullptr, nullptr, nullptr);
    test::AllocationGuard guard;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int mode : { 0, 1, 2 })
        {
            // The new mode is taken while the voice still has the rate of the pass before, and
            // prepare then changes the rate. The nine passes so cover both kinds of
            // reconfiguration.
            p.qualityMode = mode;
            voice->setParameters(p);
            voice->prepare(rate, nullptr, nullptr, nullptr, nullptr);
            voice->reset();
            voice->noteOn(57, 0.9f, 2, 7, -1.0, 0.0f, false, nullptr);
            float l = 0.0f, r = 0.0f;
            for (int i = 0; i < 64; ++i)
                voice->processSample(l, r, i == 63, false, 0u);
            // The voice is only released, not stopped, so the next pass reconfigures it soon after
            // a note.
            voice->noteOff();
        }
    EXPECT_EQ(guard.allocations(), 0u);
}
} // namespace
} // namespace tembra
