// Warp stages and source shapers: the shaper table's stated rows and
// properties, the rational soft clip, stage gains of ring and amplitude
// modulation with silent taps, and the vector sculpt.
#include "engine/voice/ReferenceWaveShapes.h"
#include "tests/engine/voice/VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tembra
{
namespace
{
// Checks the waveshaping functions directly, then hears their effect through whole voices. The
// shaper tests compare applySourceShaper with fixed numbers and with the raw table, where a kind k
// sits in row k - 14 and an amount from 0 to 1 spans curves 0 to 4. The voice tests start from
// cleanPatch, change a few parameters, play a note on a fresh voice and compare the samples with a
// plain render or a known level. Those comparisons work because two voices given the same patch
// and note must produce the same samples.
struct ShapeRow
{
    int kind;
    float amount; // 0: curve 0, 1: curve 4
    std::array<float, 5> values; // at inputs -1, -0.5, 0, 0.5, 1
};

class ReferenceShapeRows : public ::testing::TestWithParam<ShapeRow>
{
};

TEST_P(ReferenceShapeRows, MatchTheStatedValues)
{
    // The expected values carry three decimals, so the tolerance is 1e-3. EXPECT rather than
    // ASSERT lets the remaining inputs of a row report after a mismatch.
    const auto c = GetParam();
    const float inputs[5] = { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f };
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(applySourceShaper(c.kind, c.amount, inputs[i]), c.values[static_cast<std::size_t>(i)], 1e-3)
            << "kind " << c.kind << " input " << inputs[i];
}

INSTANTIATE_TEST_SUITE_P(
    Voice, ReferenceShapeRows,
    ::testing::Values(ShapeRow { 14, 0.0f, { -0.802f, -0.5f, 0.0f, 0.5f, 0.833f } },
                      ShapeRow { 14, 1.0f, { -1.224f, -1.093f, 0.0f, 1.093f, 1.273f } },
                      ShapeRow { 15, 0.0f, { -0.964f, -0.5f, 0.0f, 0.5f, 1.0f } },
                      ShapeRow { 15, 1.0f, { -0.958f, -0.997f, 0.0f, 0.997f, 0.997f } },
                      ShapeRow { 18, 0.0f, { -0.967f, -0.5f, 0.0f, 0.5f, 1.0f } },
                      ShapeRow { 18, 1.0f, { -1.808f, -0.275f, -0.112f, 0.275f, 1.81f } },
                      ShapeRow { 22, 0.0f, { -0.891f, -0.526f, 0.0f, 0.503f, 0.84f } },
                      ShapeRow { 22, 1.0f, { -0.654f, -0.678f, 0.0f, 0.568f, 0.568f } }));

TEST(ReferenceShapes, CurveZeroIsNearTheIdentityAndLaterCurvesShapeHarder)
{
    const auto& table = referenceWaveShapes();
    for (int k = 0; k < referenceWaveShapeKinds; ++k)
    {
        // Summed distance from the straight line for each curve of one kind, compared between
        // neighbouring curves once the whole row has been read.
        std::array<double, 5> deviation {};
        for (int c = 0; c < referenceWaveShapeCurves; ++c)
            for (int i = 0; i < referenceWaveShapePoints; ++i)
            {
                // Table index to input: 0 is -1, 256 is 0, 320 is 0.25 and 512 is 1.
                const double x = i / 256.0 - 1.0;
                const double d = std::fabs(referenceWaveShapeAt(table, k, c, i) - x);
                deviation[static_cast<std::size_t>(c)] += d;
                // Curve 0 is held to the identity in the inner half alone, since it already bends
                // near the ends: kind 14 gives 0.833 at input 1.
                if (c == 0 && std::fabs(x) <= 0.5)
                {
                    EXPECT_LT(d, 0.05) << "kind " << 14 + k << " x " << x;
                }
            }
        // The order is required of the sums, not of single points, so curves may cross as long as
        // the total deviation grows strictly.
        for (int c = 1; c < referenceWaveShapeCurves; ++c)
            EXPECT_GT(deviation[static_cast<std::size_t>(c)], deviation[static_cast<std::size_t>(c - 1)]) << "kind " << 14 + k;
    }
}

TEST(ReferenceShapes, IndexingAndClamping)
{
    const auto& table = referenceWaveShapes();
    // Amount 1 reads curve 4 exactly; amount 0.25 reads curve 1 exactly.
    EXPECT_FLOAT_EQ(applySourceShaper(16, 1.0f, 0.25f), referenceWaveShapeAt(table, 2, 4, 320));
    // Amount 0.25 times 4 is curve 1, kind 16 is row 2, and input 0.25 lands on point (0.25 + 1) *
    // 256 = 320, so no interpolation takes part.
    EXPECT_FLOAT_EQ(applySourceShaper(16, 0.25f, 0.25f), referenceWaveShapeAt(table, 2, 1, 320));
    // Between points and curves: linear both ways.
    const float x = -0.5f + 0.5f / 256.0f;
    // x lies at point 128.5 and amount 0.625 at curve 2.5, so the expected result is the plain
    // mean of four table entries: points 128 and 129 on curves 2 and 3.
    const float low = 0.5f * (referenceWaveShapeAt(table, 0, 2, 128) + referenceWaveShapeAt(table, 0, 2, 129));
    const float high = 0.5f * (referenceWaveShapeAt(table, 0, 3, 128) + referenceWaveShapeAt(table, 0, 3, 129));
    EXPECT_NEAR(applySourceShaper(14, 0.625f, x), 0.5f * (low + high), 1e-6);
    // Inputs beyond -1..1 read the ends; unknown kinds pass through.
    EXPECT_FLOAT_EQ(applySourceShaper(17, 0.5f, 7.0f), applySourceShaper(17, 0.5f, 1.0f));
    EXPECT_FLOAT_EQ(applySourceShaper(17, 0.5f, -7.0f), applySourceShaper(17, 0.5f, -1.0f));
    // Input 3 comes back as 3, which shows that the pass-through also skips the clamp to -1..1.
    EXPECT_FLOAT_EQ(applySourceShaper(12, 1.0f, 3.0f), 3.0f);
    EXPECT_FLOAT_EQ(applySourceShaper(23, 1.0f, 0.3f), 0.3f);
}

// Kind 13 is checked against a formula instead of the table: at full amount 0.5 rises to about
// 0.990 while 1 stays at 1. The last check uses kind 18 because its curve 4 gives -0.112 at input
// 0, an offset the two-stage call has to remove.
TEST(ReferenceShapes, RationalSoftClip)
{
    EXPECT_FLOAT_EQ(applySourceShaper(13, 1.0f, 1.0f), 1.0f);
    EXPECT_NEAR(applySourceShaper(13, 1.0f, 0.5f), 0.5f / 0.505f, 1e-6);
    EXPECT_FLOAT_EQ(applySourceShaper(13, 0.0f, 0.37f), 0.37f);
    // Two stages minus their value at 0: an offset curve adds no DC.
    EXPECT_FLOAT_EQ(applySourceShapers(18, 1.0f, 0, 0.0f, 0.0f), 0.0f);
}

// ---- Warp stages in a voice ------------------------------------------------------

SynthVoiceParameters cleanPatch()
{
    SynthVoiceParameters p;
    p.filterPair12.mode = FilterMode::bypass;
    p.filterPair12.modeB = FilterMode::bypass;
    p.oscillatorGain = 1.0f;
    return p;
}

// Builds a new voice for every call, so no oscillator phase or filter state leaks from one render
// into the next. The patch is taken by value, and callers can go on editing theirs.
std::vector<float> renderLeft(SynthVoiceParameters p, int samples)
{
    auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
    voice->noteOn(57, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    return test::render(*voice, samples).left;
}

// The first stage gets its amount from warpAmount. Multiplying by a silent tap leaves exact zeros,
// hence EXPECT_EQ without a tolerance.
TEST(VoiceWarpStages, RingWithASilentTapSilencesTheSlot)
{
    auto p = cleanPatch();
    p.phaseWarps[0].type[0] = 3;
    p.phaseWarps[0].tap[0] = 7;
    p.warpAmount = 1.0f;
    const auto out = renderLeft(p, 2048);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
}

// Uses the same ring stage and silent tap that mute the slot at amount 1, so any leak of the stage
// at amount 0 would show as a difference.
TEST(VoiceWarpStages, AmountZeroLeavesTheSlotUnchanged)
{
    auto plain = renderLeft(cleanPatch(), 2048);
    auto p = cleanPatch();
    p.phaseWarps[0].type[0] = 3;
    p.phaseWarps[0].tap[0] = 7;
    p.warpAmount = 0.0f;
    const auto warped = renderLeft(p, 2048);
    for (std::size_t i = 0; i < plain.size(); ++i)
        ASSERT_EQ(warped[i], plain[i]) << i;
}

TEST(VoiceWarpStages, AmplitudeModulationBySilenceHalvesTheSlot)
{
    auto plain = renderLeft(cleanPatch(), 2048);
    auto p = cleanPatch();
    p.phaseWarps[0].type[1] = 4;
    p.phaseWarps[0].tap[1] = 8;
    // The second stage has its own amount, so warpAmount is left alone here.
    p.phaseWarps[0].amount[1] = 1.0f;
    const auto warped = renderLeft(p, 2048);
    for (std::size_t i = 0; i < plain.size(); ++i)
        ASSERT_NEAR(warped[i], 0.5f * plain[i], 1e-6f) << i;
}

TEST(VoiceSculpt, InvertAtFullAmountAndDepthNegatesTheVoice)
{
    auto p = cleanPatch();
    p.vectorX = 0.0f;
    p.vectorY = 1.0f; // OSC 1's corner: depth 1
    // The reference is rendered with the vector position already set, so the sculpt is the sole
    // difference between the renders.
    auto plain = renderLeft(p, 2048);
    p.vectorSculptMode = 4;
    p.vectorSculptAmount = 1.0f;
    const auto inverted = renderLeft(p, 2048);
    for (std::size_t i = 0; i < plain.size(); ++i)
        ASSERT_NEAR(inverted[i], -plain[i], 1e-6f) << i;
    // Mode 4 stays selected, so this shows that amount 0 by itself turns the sculpt off.
    p.vectorSculptAmount = 0.0f;
    const auto untouched = renderLeft(p, 2048);
    for (std::size_t i = 0; i < plain.size(); ++i)
        ASSERT_EQ(untouched[i], plain[i]) << i;
}

TEST(VoicePostUnisonPan, HardRightSendsTheSlotRightOnlyAtTheStatedGain)
{
    auto render = [](float pan) {
        auto p = cleanPatch();
        p.postUnisonPan = true;
        p.pan = pan;
        auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
        VoiceDetailParameters d;
        d.ownUnisonMask = 1;
        voice->setDetailParameters(d);
        voice->noteOn(57, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
        return test::render(*voice, 2048);
    };
    const auto centred = render(0.0f);
    const auto right = render(1.0f);
    for (std::size_t i = 0; i < centred.left.size(); ++i)
    {
        ASSERT_EQ(right.left[i], 0.0f) << i;
        // The gain is relative to the centred right channel: a centred sample of 0.1 must come out
        // near 0.1656.
        ASSERT_NEAR(right.right[i], 1.6557034f * centred.right[i], 1e-6f) << i;
    }
}

TEST(VoiceWarpStages, EveryStageTypeAndTapStaysFinite)
{
    auto p = cleanPatch();
    p.unisonVoices = 3;
    for (auto& b : p.oscillatorBasics)
        b.gain = 0.7f;
    p.oscillatorSources[2].waveCircuitEnabled = true;
    p.oscillatorSources[2].waveCircuit[34] = 1.0f; // OSC 3 couples to OSC 1
    p.qualityMode = 1;
    // One voice plays through all 24 * 10 combinations without a new note, so state left by one
    // stage type is carried into the next.
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    for (int type = 0; type <= 23; ++type)
        for (int tap = 0; tap <= 9; ++tap)
        {
            for (std::size_t k = 0; k < 4; ++k)
            {
                // The second stage runs 7 types ahead and wraps, so type 20 is paired with 3.
                // Every type appears in both positions, but not every pair does.
                p.phaseWarps[k].type = { type, (type + 7) % 24 };
                p.phaseWarps[k].tap = { tap, (tap + 3) % 10 };
                p.phaseWarps[k].source = { tap % 6, 0 };
                p.phaseWarps[k].amount = { 1.0f, 0.8f };
            }
            p.warpAmount = 1.0f;
            voice->setParameters(p);
            float l = 0.0f, r = 0.0f;
            for (int i = 0; i < 64; ++i)
            {
                l = r = 0.0f;
                voice->processSample(l, r, false, false, 0u);
                ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << "type " << type << " tap " << tap;
            }
        }
}

TEST(VoiceNoiseTone, LowPassToneDarkensTheNoise)
{
    // Returns the energy of the sample-to-sample change divided by the signal energy, which does
    // not depend on loudness. Uncorrelated noise gives about 2, a slow signal a value near 0.
    auto roughness = [](int toneMode) {
        auto p = cleanPatch();
        p.oscillatorEnabled[0] = 0;
        p.noiseType = 0;
        p.noiseToneMode = toneMode;
        p.noiseToneFrequency = 300.0f;
        auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
        VoiceDetailParameters d;
        d.noiseLevel = 1.0f;
        voice->setDetailParameters(d);
        voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
        const auto out = test::render(*voice, 9600);
        double level = 0.0, change = 0.0;
        // Skips the first 0.1 s, so the onset does not count, and leaves sample 4800 as the first
        // predecessor.
        for (std::size_t i = 4801; i < out.left.size(); ++i)
        {
            level += static_cast<double>(out.left[i]) * out.left[i];
            const double d1 = static_cast<double>(out.left[i]) - out.left[i - 1];
            change += d1 * d1;
            EXPECT_TRUE(std::isfinite(out.left[i]));
        }
        EXPECT_GT(level, 0.0);
        return change / level;
    };
    const double open = roughness(0);
    const double dark = roughness(1);
    EXPECT_GT(open, 1.0);        // white noise: neighbouring samples are unrelated
    EXPECT_LT(dark, 0.05 * open); // low-passed at 300 Hz: smooth
}

TEST(VoiceFollowers, FollowTheTapTheyAreSetTo)
{
    // Tap 3 is the silent case; the others must show a level after 0.1 s of the note.
    for (int tap : { 0, 3, 8, 40 })
    {
        auto p = cleanPatch();
        p.audioFollow[0].enabled = 1;
        p.audioFollow[0].input = tap; // 40 counts as 8, the sum of the sources
        p.audioFollow[0].attackMs = 0.0f;
        p.audioFollow[0].thresholdDb = -50.0f;
        auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
        voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
        test::render(*voice, 4800);
        const float level = test::probe(*voice).envelopeFollowers()[0].level;
        if (tap == 3)
            EXPECT_EQ(level, 0.0f) << "OSC 4 is silent";
        else
            EXPECT_GT(level, 0.05f) << tap;
        EXPECT_LE(level, 1.0f);
        EXPECT_EQ(test::probe(*voice).envelopeFollowers()[1].level, 0.0f); // not enabled
    }
}

TEST(VoiceFm, WithoutFmOsc1IsIndependentOfOsc2)
{
    auto p = cleanPatch();
    // Entry 0 belongs to OSC 2. At gain 0 it cannot be heard directly, so a pitch change could
    // reach the output just by modulating OSC 1.
    p.oscillatorBasics[0].gain = 0.0f;
    const auto alone = renderLeft(p, 2048);
    p.oscillatorBasics[0].coarseSemitones = 7; // OSC 2 changes, silent and without FM
    const auto other = renderLeft(p, 2048);
    for (std::size_t i = 0; i < alone.size(); ++i)
        ASSERT_EQ(alone[i], other[i]) << i;
}
} // namespace
} // namespace tembra
