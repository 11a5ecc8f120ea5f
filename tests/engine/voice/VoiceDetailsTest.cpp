// The voice takes its details from the parameter copy the engine hands it:
// sub and noise levels, the sub and noise trims, sub polarity, the ENV 1
// amount and level word, the velocity floor and curve, per-oscillator detune
// with the own-unison mask, vector stacks and ratio tuning.
#include "tests/engine/voice/VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace tembra;

// Renders note 57 on a fresh voice for 12000 samples and takes the RMS of the left side over the
// last 6000. At 48 kHz that is from 0.125 s to 0.25 s, so the start of the note stays out of the
// figure. Each call builds its own voice, so two results can be divided by each other.
double steadyRms(SynthVoiceParameters p, float velocity = 1.0f)
{
    auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
    voice->noteOn(57, velocity, 1, 1, -1.0, 0.0f, false, nullptr);
    const auto out = test::render(*voice, 12000);
    return test::rms(out.left, 6000, 6000);
}

// With the oscillators and the noise off, the level measured is that of the sub alone, and a sub
// gain of 0 has to give exact silence.
SynthVoiceParameters onlySub()
{
    SynthVoiceParameters p;
    p.oscillatorEnabled.fill(0);
    p.noiseEnabled = 0;
    p.subEnabled = 1;
    p.subGain = 1.0f;
    return p;
}

// The same for the noise: the oscillators and the sub are off, so nothing else can hide a wrong
// noise level.
SynthVoiceParameters onlyNoise()
{
    SynthVoiceParameters p;
    p.oscillatorEnabled.fill(0);
    p.subEnabled = 0;
    p.noiseEnabled = 1;
    p.noiseGain = 1.0f;
    return p;
}
} // namespace

// Most fields get a value of their own, and the two stack arrays are opposites of each other, so a
// field copied from the wrong place shows up. The comparisons are exact because the values are
// handed on unchanged.
TEST(VoiceDetails, TakenFromTheParameterCopy)
{
    SynthVoiceParameters p;
    p.oscillatorDetuneCents = { 10.0f, 20.0f, 30.0f, 40.0f };
    p.ownUnisonMask = 0x35; // only the low four bits count
    p.vectorStack = { true, false, true, false };
    p.vectorStackLevel = { false, true, false, true };
    p.subGain = 0.25f;
    p.noiseGain = 0.75f;
    p.subPolarity = true;
    p.lfoGains = { 0.5f, 2.0f, -0.25f, 2.0f };
    p.ampEnvAmount = 0.6f;
    p.velocityFloor = 0.2f;
    p.velocityCurve = -3.0f;
    p.oscillatorSources[2].vectorPitch = true;
    p.oscillatorSources[2].vectorPitchSource = 1;

    const auto d = voiceDetailsOf(p);
    EXPECT_EQ(d.oscillatorDetuneCents, p.oscillatorDetuneCents);
    // 0x35 is 0011 0101 in binary: the low four bits give 0101, and the upper 0x30 has to be
    // dropped.
    EXPECT_EQ(d.ownUnisonMask, 0x5u);
    EXPECT_EQ(d.vectorStack, p.vectorStack);
    EXPECT_EQ(d.vectorStackLevel, p.vectorStackLevel);
    EXPECT_EQ(d.subLevel, 0.25f);
    EXPECT_EQ(d.noiseLevel, 0.75f);
    EXPECT_TRUE(d.subPolarity);
    // The envelope levels come from lfoGains, all four of them, and neither the negative value nor
    // the 2.0 is clamped on the way.
    EXPECT_EQ(d.envelopeLevel, (std::array<float, 4> { 0.5f, 2.0f, -0.25f, 2.0f }));
    EXPECT_EQ(d.ampEnvelopeAmount, 0.6f);
    EXPECT_EQ(d.velocityFloor, 0.2f);
    EXPECT_EQ(d.velocityCurve, -3.0f);
    // Only oscillator 2 had vectorPitch set, so only its entry is true, and its vectorPitchSource
    // arrives as the reference below.
    EXPECT_EQ(d.ratioTuning, (std::array<bool, 4> { false, false, true, false }));
    EXPECT_EQ(d.ratioReference[2], 1);

    // A voice given the copy uses it.
    auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
    EXPECT_EQ(voice->getDetailParameters().subLevel, 0.25f);
    EXPECT_EQ(voice->getDetailParameters().ownUnisonMask, 0x5u);
}

// Both sources run through the same four renders: full, level 0, level at half and trim at half.
// Level and trim are separate fields that each scale the output linearly, so 0.5 in either one,
// with the other left alone, gives half the reference.
TEST(VoiceDetails, SubAndNoiseFollowTheirLevelsAndTrims)
{
    struct Case
    {
        const char* name;
        std::function<SynthVoiceParameters()> make;
        std::function<void(SynthVoiceParameters&, float)> setLevel;
        std::function<void(SynthVoiceParameters&, float)> setTrim;
    };
    const Case cases[] = {
        { "sub", onlySub, [](SynthVoiceParameters& p, float v) { p.subGain = v; },
          [](SynthVoiceParameters& p, float v) { p.subOutputGain = v; } },
        { "noise", onlyNoise, [](SynthVoiceParameters& p, float v) { p.noiseGain = v; },
          [](SynthVoiceParameters& p, float v) { p.noiseOutputGain = v; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SynthVoiceParameters full = c.make();
        const double reference = steadyRms(full);
        // The reference is a divisor further down, and a silent source would make the ratios
        // meaningless.
        EXPECT_GT(reference, 1.0e-3);

        SynthVoiceParameters silent = c.make();
        c.setLevel(silent, 0.0f);
        // Exactly 0, not merely small: level 0 may leave no residue in the output.
        EXPECT_EQ(steadyRms(silent), 0.0);

        SynthVoiceParameters half = c.make();
        c.setLevel(half, 0.5f);
        EXPECT_NEAR(steadyRms(half) / reference, 0.5, 0.05);

        SynthVoiceParameters trimmed = c.make();
        c.setTrim(trimmed, 0.5f);
        EXPECT_NEAR(steadyRms(trimmed) / reference, 0.5, 0.05);
    }
}

// Two voices play the same note and differ only in the polarity flag. Changing a sign loses no
// bits in floating point, so each sample has to be the exact negative of the other.
TEST(VoiceDetails, SubPolarityInvertsTheSub)
{
    SynthVoiceParameters p = onlySub();
    auto plain = test::makeVoice(48000.0, QualityMode::eco, p);
    // The plain voice has been built by now, so the flag reaches only the second one.
    p.subPolarity = true;
    auto inverted = test::makeVoice(48000.0, QualityMode::eco, p);
    plain->noteOn(57, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    inverted->noteOn(57, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    const auto a = test::render(*plain, 4000);
    const auto b = test::render(*inverted, 4000);
    for (std::size_t i = 0; i < a.left.size(); ++i)
        ASSERT_EQ(a.left[i], -b.left[i]) << i;
}

// The checks build on one record: p keeps the edits of the earlier steps, so their order matters.
// Each level is judged as a ratio of two renders, which leaves the absolute loudness of the patch
// out of it.
TEST(VoiceDetails, EnvelopeAmountAndVelocityShapeTheLevel)
{
    // ENV 1 amount 0 with the full velocity amount: the level follows the velocity.
    SynthVoiceParameters p;
    p.ampEnvAmount = 0.0f;
    p.velocityAmount = 1.0f;
    EXPECT_NEAR(steadyRms(p, 0.5f) / steadyRms(p, 1.0f), 0.5, 0.01);

    // ENV 1 amount 1: the factor saturates at 1 whatever the velocity.
    p.ampEnvAmount = 1.0f;
    // The velocity amount is still 1 from the step above, so only the envelope amount explains why
    // the two velocities now sound alike.
    EXPECT_NEAR(steadyRms(p, 0.5f) / steadyRms(p, 1.0f), 1.0, 0.01);

    // A level word at most 1 replaces the amount.
    p.ampEnvAmount = 1.0f;
    p.velocityAmount = 0.0f;
    p.lfoGains[0] = 0.25f;
    SynthVoiceParameters unity = p;
    // 2.0 lies above 1, so here the amount of 1 stands, while the 0.25 in p takes its place: the
    // ratio is 0.25 / 1. With the velocity amount at 0 the velocity has no part in it.
    unity.lfoGains[0] = 2.0f;
    EXPECT_NEAR(steadyRms(p) / steadyRms(unity), 0.25, 0.01);

    // Velocity floor: a soft note keeps at least the floor.
    SynthVoiceParameters floor;
    floor.modulationSlots[0].source = ModSource::velocity;
    floor.modulationSlots[0].destination = ModDestination::filter1Cutoff;
    floor.modulationSlots[0].amount = 1.0f;
    floor.velocityFloor = 1.0f;
    auto voice = test::makeVoice(48000.0, QualityMode::eco, floor);
    voice->noteOn(57, 0.1f, 1, 1, -1.0, 0.0f, false, nullptr);
    // The floor is read from the curved velocity itself, not from the output: velocity 0.1 under a
    // floor of 1 gives 1.
    EXPECT_FLOAT_EQ(voice->curvedVelocity(), 1.0f);
}

// Oscillator 0 has four unison copies and its bit in the mask set, so its own detune applies. The
// two voices differ only in that detune, 0 against 50 cents, and their tuned frequencies are
// compared instead of their sound.
TEST(VoiceDetails, OwnDetuneSpreadsAnOscillatorWithItsOwnCount)
{
    SynthVoiceParameters p;
    p.oscillatorUnisonVoices = { 4, 1, 1, 1 };
    p.ownUnisonMask = 1;
    p.oscillatorDetuneCents = { 0.0f, 0.0f, 0.0f, 0.0f };
    auto still = test::makeVoice(48000.0, QualityMode::eco, p);
    p.oscillatorDetuneCents[0] = 50.0f;
    auto spread = test::makeVoice(48000.0, QualityMode::eco, p);
    still->noteOn(69, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    spread->noteOn(69, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    float l = 0.0f, r = 0.0f;
    // One sample is rendered on each voice before the frequencies of the copies are read.
    still->processSample(l, r, false, false, 0u);
    spread->processSample(l, r, false, false, 0u);
    double widthStill = 0.0, widthSpread = 0.0;
    for (int c = 1; c < 4; ++c)
    {
        // The width is the largest distance of copies 1 to 3 from copy 0, so the check does not
        // depend on which copy lies furthest out.
        widthStill = std::max(widthStill, std::fabs(still->tunedFrequency(0, c) - still->tunedFrequency(0, 0)));
        widthSpread = std::max(widthSpread, std::fabs(spread->tunedFrequency(0, c) - spread->tunedFrequency(0, 0)));
    }
    EXPECT_LT(widthStill, 1.0e-9);
    // 5 Hz above 440 Hz is about 20 cents, while 50 cents would be about 12.9 Hz.
    EXPECT_GT(widthSpread, 5.0); // tens of cents at 440 Hz
}

TEST(VoiceDetails, LfoRateContoursFollowTheirLawAndGrid)
{
    struct Case
    {
        const char* name;
        float base;
        std::uint8_t law;
        bool sync;
        std::int32_t grid;
        float expectedHz;       // free-running rate (0: not checked)
        float expectedQuarters; // synced note length in quarter notes (0: not checked)
    };
    // For a base of 0.5 this is 0.01 + 199.99 x 53.6 / 2980, about 3.61 Hz. The same formula gives
    // 0.01 Hz at base 0 and 200 Hz at base 1.
    const double spectrumRate = 0.01 + 199.99 * std::expm1(8.0 * 0.5) / std::expm1(8.0);
    // The synced rows share one base, so only the grid changes the length: 2 quarters straight,
    // two thirds of that (1.33) as triplet and one and a half times that (3) as dotted.
    const Case cases[] = {
        { "vector law, free", 0.5f, 0, false, 0, 6.25f, 0.0f },
        { "spectrum law, free", 0.5f, 1, false, 0, static_cast<float>(spectrumRate), 0.0f },
        { "spectrum law, straight grid", 0.5f, 1, true, 1, 0.0f, 2.0f },           // 32 x 2^-4
        { "spectrum law, triplet grid", 0.5f, 1, true, 2, 0.0f, 2.0f * 2.0f / 3.0f },
        { "spectrum law, dotted grid", 0.5f, 1, true, 3, 0.0f, 3.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SynthVoiceParameters p;
        p.lfoRateBase[0] = c.base;
        p.lfoRateLaw[0] = c.law;
        p.lfoSyncGrid[0] = c.grid;
        p.lfos[0].tempoSync = c.sync;
        auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
        voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
        test::render(*voice, 64); // through a control block
        if (c.expectedHz > 0.0f)
        {
            EXPECT_NEAR(voice->getLfos()[0].getRateHz(), c.expectedHz, 1.0e-3f * c.expectedHz);
        }
        if (c.expectedQuarters > 0.0f)
        {
            // One cycle per note length at the voice's tempo (120 bpm: a quarter note is 0.5 s).
            const double cyclesPerSample = voice->getLfos()[0].getPhaseIncrement();
            // Increment times sample rate is cycles per second, and its inverse is the length of
            // one cycle in seconds: 2 quarters have to last 1 s, 3 quarters 1.5 s.
            EXPECT_NEAR(1.0 / (cyclesPerSample * 48000.0), 0.5 * c.expectedQuarters, 1.0e-3);
        }
    }
}
