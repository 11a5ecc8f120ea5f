// Home performance derivation, CUSTOM lanes, power scenes and the scene
// modulation cache, checked against hand-computed values.
#include "engine/modulation/CustomScene.h"
#include "engine/modulation/HomeSceneDerivation.h"
#include "engine/modulation/ModulationMatrix.h"
#include "engine/modulation/PowerScene.h"

#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tembra
{
namespace
{
// Point at corner c of the default square.
constexpr ScenePoint cornerPoint[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};

// A base sound whose values differ from the scene corner values, so that a moved field shows. The
// scene cutoff switch is on, as filter 1 would otherwise ignore TONE and CUSTOM. Fields not named
// keep their defaults, and point sets the scene position through vectorX and vectorY.
HomeSceneAudioState soundAt(int bank, float amount, ScenePoint point)
{
    HomeSceneAudioState s;
    s.osc1Position = s.osc2Position = s.osc3Position = s.osc4Position = 0.25f;
    s.gain = {1.0f, 0.5f, 0.5f, 0.5f};
    s.filter1CutoffHz = 1000.0f;
    s.filter1Drive = 2.0f;
    s.filter1SceneCutoff = true;
    s.subGain = 0.5f;
    s.fmAmount = 0.4f;
    s.vectorAmount = 0.7f;
    s.vectorX = point.x;
    s.vectorY = point.y;
    s.performance.bank = bank;
    s.performance.amount = amount;
    return s;
}

// The output starts as a copy of the input, so fields that the derivation leaves alone can be
// compared with it directly. The motion offsets count only if the state has motionEnabled set.
HomeSceneAudioState derived(const HomeSceneAudioState& in, float motionX = 0.0f, float motionY = 0.0f)
{
    HomeSceneAudioState out = in;
    deriveHomePerformance(out, in, motionX, motionY);
    return out;
}

// ------------------------------------------------------------ TONE

TEST(HomeSceneTone, CornerAAbsolute)
{
    // At amount 1 the corner values replace those of the sound: position 0.25 becomes 0.15, cutoff
    // 1000 Hz becomes 18000 Hz, and the drive becomes 0 dB, a factor of 1.
    const auto out = derived(soundAt(1, 1.0f, cornerPoint[0]));
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(out.position(k), 0.15f);
    EXPECT_NEAR(out.filter1CutoffHz, 18000.0f, 0.5f);
    EXPECT_FLOAT_EQ(out.filter1Drive, 1.0f);
    EXPECT_FLOAT_EQ(out.sculptAmount, 0.0f);
    // The mode changes to 2 even though the sculpt amount at this corner is 0.
    EXPECT_EQ(out.sculptMode, 2);
    // A non-zero bank uses the vector point for its scene, so the oscillator vector amount of 0.7
    // is cleared.
    EXPECT_FLOAT_EQ(out.vectorAmount, 0.0f);
    EXPECT_FLOAT_EQ(out.pitchOffset, 0.0f);
}

// In relative mode the sound moves by the difference between the point and corner A. At corner A
// that difference is zero, so position, cutoff and drive keep their values; the sculpt mode still
// becomes 2.
TEST(HomeSceneTone, CornerARelativeKeepsTheSound)
{
    auto in = soundAt(1, 1.0f, cornerPoint[0]);
    in.performance.relativeTone = true;
    const auto out = derived(in);
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(out.position(k), 0.25f);
    EXPECT_NEAR(out.filter1CutoffHz, 1000.0f, 0.01f);
    EXPECT_NEAR(out.filter1Drive, 2.0f, 1e-5f);
    EXPECT_EQ(out.sculptMode, 2);
    EXPECT_FLOAT_EQ(out.sculptAmount, 0.0f);
    EXPECT_EQ(out.coarseSemitones, in.coarseSemitones);
}

TEST(HomeSceneTone, HalfWayToCornerB)
{
    auto in = soundAt(1, 0.5f, cornerPoint[1]);
    auto out = derived(in);
    // Half of the way from 0.25 to the corner value 0.65.
    EXPECT_FLOAT_EQ(out.osc3Position, 0.45f);
    // Cutoff moves in octaves, so half way from 1000 to 8000 Hz is the geometric mean, the square
    // root of 8000000, and not 4500 Hz.
    EXPECT_NEAR(out.filter1CutoffHz, 2828.427f, 0.05f);

    in.filter1SceneCutoff = false;
    out = derived(in);
    EXPECT_FLOAT_EQ(out.filter1CutoffHz, 1000.0f) << "filter 1 stays without its scene cutoff switch";
    EXPECT_FLOAT_EQ(out.filter2CutoffHz, in.filter2CutoffHz);
}

// Coarse tuning stops at 48. With the highest oscillator at 40, only 8 of the 12 semitones fit,
// and the same 8 is added to the other oscillators so that the intervals between them are kept.
TEST(HomeSceneTone, PitchFoldIsLimitedByTheHighestOscillator)
{
    auto in = soundAt(1, 1.0f, cornerPoint[0]);
    in.performance.tonePitch = {12.0f, 0.0f, 0.0f, 0.0f};
    in.coarseSemitones = {40, -10, 0, 0};
    const auto out = derived(in);
    EXPECT_EQ(out.coarseSemitones, (std::array<std::int32_t, 4> {48, -2, 8, 8}));
    EXPECT_FLOAT_EQ(out.pitchOffset, 8.0f);
    for (float fine : out.fineCents)
        EXPECT_NEAR(fine, 0.0f, 1e-3f);
}

TEST(HomeSceneTone, BadTonePitchesAreMadeSafe)
{
    auto in = soundAt(1, 1.0f, ScenePoint {0.5f, 1.0f}); // half A, half B
    // NaN counts as 0 semitones and 30 is limited to 24. Midway between corners A and B this gives
    // 12.
    in.performance.tonePitch = {std::numeric_limits<float>::quiet_NaN(), 30.0f, 0.0f, 0.0f};
    const auto out = derived(in);
    EXPECT_FLOAT_EQ(out.pitchOffset, 12.0f); // 0.5 x 0 + 0.5 x 24
    EXPECT_EQ(out.coarseSemitones[0], 12);
}

// ------------------------------------------------------------ FX

TEST(HomeSceneFx, CornerCAbsolute)
{
    // Slots hold type, mix and drive. Types 15, 14 and 23 take the delay, reverb and chorus mix of
    // the corner. Type 1 takes the drive but keeps its own mix of 0.9, and type 0 is left as it
    // was.
    auto in = soundAt(2, 1.0f, cornerPoint[2]);
    in.fxSlots[0] = {15, 0.9f, 0.0f};
    in.fxSlots[1] = {14, 0.9f, 0.0f};
    in.fxSlots[2] = {23, 0.9f, 0.0f};
    in.fxSlots[3] = {0, 0.9f, 5.0f};
    in.fxSlots[4] = {1, 0.9f, 5.0f};
    const auto out = derived(in);
    EXPECT_FLOAT_EQ(out.fxDistDriveDb, 14.0f);
    EXPECT_FLOAT_EQ(out.fxDelayMix, 0.28f);
    EXPECT_FLOAT_EQ(out.fxReverbMix, 0.16f);
    EXPECT_FLOAT_EQ(out.fxChorusMix, 0.1f);
    EXPECT_FLOAT_EQ(out.fxSlots[0].mix, 0.28f);
    EXPECT_FLOAT_EQ(out.fxSlots[1].mix, 0.16f);
    EXPECT_FLOAT_EQ(out.fxSlots[2].mix, 0.1f);
    EXPECT_EQ(out.fxSlots[3], in.fxSlots[3]);
    EXPECT_FLOAT_EQ(out.fxSlots[4].distDriveDb, 14.0f);
    EXPECT_FLOAT_EQ(out.fxSlots[4].mix, 0.9f);
}

// Corner D minus corner A, times the amount 0.5, is added to the values of the sound. The delay
// mix goes from 0.5 to 0.5 + 0.5 x 0.27 = 0.635; drive and reverb run into their upper limits of
// 48 dB and 1.
TEST(HomeSceneFx, RelativeMovesByTheDistanceFromCornerA)
{
    auto in = soundAt(2, 0.5f, cornerPoint[3]);
    in.performance.relativeFx = true;
    in.fxDistDriveDb = 47.0f;
    in.fxDelayMix = 0.5f;
    in.fxReverbMix = 0.95f;
    in.fxChorusMix = 0.2f;
    in.fxSlots[6] = {4, 0.5f, 0.0f};
    const auto out = derived(in);
    EXPECT_FLOAT_EQ(out.fxDistDriveDb, 48.0f) << "47 + 0.5 x 2, clamped";
    EXPECT_FLOAT_EQ(out.fxDelayMix, 0.5f + 0.5f * (0.35f - 0.08f));
    EXPECT_FLOAT_EQ(out.fxReverbMix, 1.0f);
    EXPECT_FLOAT_EQ(out.fxChorusMix, 0.2f + 0.5f * (0.55f - 0.1f));
    EXPECT_FLOAT_EQ(out.fxSlots[6].mix, 0.5f + 0.5f * (0.35f - 0.08f)) << "a type-4 slot follows the delay";
}

TEST(HomeSceneTone, DriveAndSculptAtCornerB)
{
    auto in = soundAt(1, 1.0f, cornerPoint[1]);
    // A sound that already has sculpt mode 1 keeps it under TONE, unlike the corner A tests, where
    // the mode becomes 2.
    in.sculptMode = 1;
    in.sculptAmount = 0.1f;
    const auto out = derived(in);
    EXPECT_NEAR(out.filter1Drive, std::pow(10.0f, 4.0f / 20.0f), 1e-4f) << "4 dB";
    EXPECT_EQ(out.sculptMode, 1);
    EXPECT_FLOAT_EQ(out.sculptAmount, 0.35f);
    // The offset is the distance the scene moved the amount: 0.35 - 0.1.
    EXPECT_FLOAT_EQ(out.sculptOffset, 0.25f);
    EXPECT_NEAR(out.filter1CutoffHz, 8000.0f, 0.5f);
}

TEST(HomeSceneTone, CentreMixesAllFourCorners)
{
    const auto out = derived(soundAt(1, 1.0f, ScenePoint {0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(out.osc2Position, 0.25f * (0.15f + 0.65f + 0.45f + 0.9f));
    // The mean of the logarithms gives about 7667 Hz, where a plain mean of the four frequencies
    // would give 10000 Hz.
    const float octaves = 0.25f * (std::log2(18000.0f) + std::log2(8000.0f) + std::log2(2000.0f) + std::log2(12000.0f));
    EXPECT_NEAR(out.filter1CutoffHz, std::exp2(octaves), 0.5f) << "cutoff is averaged in octaves";
    // The drive is averaged in dB and then converted. 6.0206 dB is a factor of 2, so 3.5 dB gives
    // about 1.496.
    EXPECT_NEAR(out.filter1Drive, std::exp2(3.5f / 6.0206f), 1e-4f) << "3.5 dB";
}

// ------------------------------------------------------------ DEZUV EDU, banks, layers

TEST(HomeSceneDerivation, MassAndGrain)
{
    // Bank 0 with amount 0 keeps scenes out of the result, so what changes comes from mass and
    // grain alone. Mass 1 raises the sub from 0.5 to 0.7 and scales the oscillator gains by 0.88;
    // grain 0.5 raises the FM amount from 0.4 to 0.8 and the ring amount to 0.16.
    auto in = soundAt(0, 0.0f, cornerPoint[0]);
    in.performance.soundDnaMass = 1.0f;
    in.performance.soundDnaGrain = 0.5f;
    auto out = derived(in);
    EXPECT_FLOAT_EQ(out.subGain, 0.7f);
    EXPECT_FLOAT_EQ(out.gain[0], 0.88f);
    EXPECT_FLOAT_EQ(out.gain[1], 0.44f);
    EXPECT_FLOAT_EQ(out.fmAmount, 0.8f);
    EXPECT_FLOAT_EQ(out.ringAmount, 0.16f);
    EXPECT_FLOAT_EQ(out.vectorAmount, 0.7f) << "bank 0 keeps the vector amount";

    // From 0.9 the same mass would lift the sub past 1, so the result is held at 1.
    in.subGain = 0.9f;
    out = derived(in);
    EXPECT_FLOAT_EQ(out.subGain, 1.0f);
}

// Clearing the vector amount depends on the bank number, not on the scene amount: bank 3 at amount
// 0 and the unknown bank 7 at amount 1 both do it and change nothing else.
TEST(HomeSceneDerivation, ZeroAmountOnlyClearsTheVectorAmount)
{
    const auto in = soundAt(3, 0.0f, cornerPoint[1]);
    auto out = derived(in);
    auto expected = in;
    expected.vectorAmount = 0.0f;
    EXPECT_TRUE(sameHomeSceneInput(out, expected));

    auto odd = soundAt(7, 1.0f, cornerPoint[1]);
    out = derived(odd);
    odd.vectorAmount = 0.0f;
    EXPECT_TRUE(sameHomeSceneInput(out, odd)) << "unknown banks derive nothing";
}

// Layer indices follow the bank numbers: 0 is OSC MIX, 1 TONE, 2 FX and 3 CUSTOM. In layered mode
// each takes its own depth, position and anchors, not the shared amount and the point in vectorX
// and vectorY.
TEST(HomeSceneDerivation, LayersRunToneCustomFxAtTheirOwnDepths)
{
    auto in = soundAt(1, 1.0f, cornerPoint[3]);
    auto& perf = in.performance;
    perf.layered = true;
    perf.layerDepth = {0.5f, 1.0f, 0.0f, 0.25f};
    perf.layerPosition = {ScenePoint {0.2f, 0.3f}, cornerPoint[1], cornerPoint[2], cornerPoint[3]};
    perf.layerAnchors[0] = {{{0.0f, 0.9f}, {0.9f, 1.0f}, {0.1f, 0.0f}, {1.0f, 0.1f}}};
    // At depth 0.25 the FM amount moves a quarter of the way from 0.4 to 1, which gives 0.55.
    perf.customLanes[0].target = 6; // FM to 1.0 at corner D
    perf.customLanes[0].corners = {0.0f, 0.0f, 0.0f, 1.0f};
    const auto out = derived(in);

    EXPECT_FLOAT_EQ(out.osc1Position, 0.65f) << "TONE at depth 1 from its own position (corner B)";
    EXPECT_FLOAT_EQ(out.fmAmount, 0.4f + 0.25f * 0.6f) << "CUSTOM at depth 0.25";
    EXPECT_FLOAT_EQ(out.fxDelayMix, 0.0f) << "FX has depth 0";
    // Layer 0 drives the oscillator mix, so its depth becomes the vector amount, and its position
    // and anchors become the active ones. A single non-zero bank would have cleared the vector
    // amount.
    EXPECT_FLOAT_EQ(out.vectorAmount, 0.5f);
    EXPECT_FLOAT_EQ(out.vectorX, 0.2f);
    EXPECT_FLOAT_EQ(out.vectorY, 0.3f);
    EXPECT_EQ(out.performance.activeAnchors, perf.layerAnchors[0]);
    EXPECT_TRUE(out.performance.layered);
}

// Both lanes aim at target 18 but have different corners, so the single sceneSculpt value shows
// which lane it was taken from.
TEST(HomeSceneDerivation, GlobalSculptTakesTheLastSculptLane)
{
    auto in = soundAt(3, 1.0f, cornerPoint[1]);
    in.performance.globalSculpt = true;
    in.performance.customLanes[0].target = 18;
    in.performance.customLanes[0].corners = {0.1f, 0.9f, 0.1f, 0.1f};
    in.performance.customLanes[1].target = 18;
    in.performance.customLanes[1].corners = {0.3f, 0.5f, 0.3f, 0.3f};
    const auto out = derived(in);
    EXPECT_NEAR(out.sceneSculpt, 0.6f, 1e-6f);
}

TEST(HomeSceneDerivation, MotionMovesThePointOnlyWhileEnabled)
{
    // Without motion the point lies midway between corners A and C, which gives a position of 0.3.
    // Adding the offset (1, 0.5) brings it to corner B.
    auto in = soundAt(1, 1.0f, ScenePoint {0.0f, 0.5f});
    auto out = derived(in, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ(out.osc1Position, 0.5f * (0.15f + 0.45f)) << "motion off: point (0, 0.5)";
    in.motionEnabled = true;
    out = derived(in, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ(out.osc1Position, 0.65f) << "motion on: point (1, 1)";
}

// ------------------------------------------------------------ CUSTOM lanes

HomeSceneAudioState laneState(int target, std::array<float, 4> corners, bool relative = false)
{
    // Bank 3 at full amount with one lane. Corners are listed in the order A, B, C, D, and many
    // tests set only the last because they apply the scene at corner D.
    auto s = soundAt(3, 1.0f, cornerPoint[3]);
    s.performance.customRelativeControls = relative;
    s.performance.customLanes[0].target = target;
    s.performance.customLanes[0].corners = corners;
    return s;
}

// Calls the CUSTOM stage on its own, with the point and amount given here in place of those in the
// state. manual is the optional second set of weights and is left null by default.
void apply(HomeSceneAudioState& s, ScenePoint point, float amount, const SceneWeights* manual = nullptr)
{
    // Copied first, so that the parameters passed in are not part of the state that the call is
    // changing.
    const auto perf = s.performance;
    applyCustomScene(s, perf, point.x, point.y, amount, manual);
}

TEST(HomeSceneCustom, AmountZeroChangesNothing)
{
    auto s = laneState(18, {0.9f, 0.9f, 0.9f, 0.9f});
    const auto before = s;
    apply(s, cornerPoint[3], 0.0f);
    EXPECT_TRUE(sameHomeSceneInput(s, before));
}

TEST(HomeSceneCustom, LaterLaneWinsFromTheSameBase)
{
    auto s = laneState(6, {0.2f, 0.2f, 0.2f, 0.2f});
    s.performance.customLanes[1].target = 6;
    s.performance.customLanes[1].corners = {0.7f, 0.7f, 0.7f, 0.7f};
    apply(s, cornerPoint[3], 1.0f);
    // At full amount the result is the 0.7 of lane 1: not the 0.2 of lane 0, and not a sum of
    // both.
    EXPECT_FLOAT_EQ(s.fmAmount, 0.7f);
}

TEST(HomeSceneCustom, RelativeMovesAreClamped)
{
    auto s = laneState(6, {0.5f, 0.0f, 0.0f, 0.9f}, true);
    apply(s, cornerPoint[3], 1.0f);
    EXPECT_FLOAT_EQ(s.fmAmount, 0.8f);
    s = laneState(6, {0.1f, 0.0f, 0.0f, 0.9f}, true);
    apply(s, cornerPoint[3], 1.0f);
    EXPECT_FLOAT_EQ(s.fmAmount, 1.0f);
}

// For FM, corner A is the zero of a relative move, so nothing happens there. A pitch lane measures
// from its middle value 0.5 = 0 semitones even in relative mode, so 0.75 gives (0.75 - 0.5) x 48 =
// +12 at corner A too.
TEST(HomeSceneCustom, RelativeOnCornerAMovesOnlyPitch)
{
    auto s = laneState(6, {0.5f, 0.0f, 0.0f, 0.9f}, true);
    s.performance.customLanes[1].target = 1;
    s.performance.customLanes[1].corners = {0.75f, 0.75f, 0.75f, 0.75f}; // +12 st
    apply(s, cornerPoint[0], 1.0f);
    EXPECT_FLOAT_EQ(s.fmAmount, 0.4f);
    EXPECT_EQ(s.coarseSemitones[0], 12);

    // A pitch lane at 0 restores the base tuning.
    auto t = laneState(1, {0.5f, 0.5f, 0.5f, 0.5f}, true);
    // Uneven coarse and fine tuning is used so that a pitch lane at 0 semitones would show if it
    // rounded or merged the two parts.
    t.coarseSemitones = {3, -4, 5, 6};
    t.fineCents = {10.0f, 0.0f, -20.0f, 0.0f};
    const auto before = t;
    apply(t, cornerPoint[0], 1.0f);
    EXPECT_EQ(t.coarseSemitones, before.coarseSemitones);
    EXPECT_EQ(t.fineCents, before.fineCents);
}

TEST(HomeSceneCustom, TargetsAndUnits)
{
    // Filter 1 cutoff to 2000 Hz from 500 Hz at half amount: the geometric middle.
    auto s = laneState(10, {0.0f, 0.0f, 0.0f, normaliseSceneValue(10, 2000.0f)});
    s.filter1CutoffHz = 500.0f;
    apply(s, cornerPoint[3], 0.5f);
    EXPECT_NEAR(s.filter1CutoffHz, 1000.0f, 0.05f);
    s = laneState(10, {0.0f, 0.0f, 0.0f, normaliseSceneValue(10, 2000.0f)});
    s.filter1CutoffHz = 500.0f;
    // The switch that keeps TONE away from the filter 1 cutoff also stops a CUSTOM lane aimed at
    // it.
    s.filter1SceneCutoff = false;
    apply(s, cornerPoint[3], 0.5f);
    EXPECT_FLOAT_EQ(s.filter1CutoffHz, 500.0f);

    // SUB level at -60 dB is silence; -6 dB from unity gives 0.501.
    s = laneState(8, {0.0f, 0.0f, 0.0f, 0.0f});
    apply(s, cornerPoint[3], 1.0f);
    // Exact zero is expected: the bottom of the level range switches the sub off, where -60 dB
    // taken literally would leave a gain of 0.001.
    EXPECT_EQ(s.subGain, 0.0f);
    // 0.9 on this lane stands for -6 dB, and 10^(-6/20) = 0.501187.
    s = laneState(8, {0.0f, 0.0f, 0.0f, 0.9f});
    s.subGain = 1.0f;
    apply(s, cornerPoint[3], 1.0f);
    EXPECT_NEAR(s.subGain, 0.501187f, 1e-5f);

    // Attack 200 ms from 10 ms.
    s = laneState(21, {0.0f, 0.0f, 0.0f, normaliseSceneValue(21, 200.0f)});
    apply(s, cornerPoint[3], 1.0f);
    EXPECT_NEAR(s.attackSeconds, 0.2f, 1e-5f);

    // Per-oscillator and FX slot targets touch one field only.
    s = laneState(34, {0.0f, 0.0f, 0.0f, 1.0f}); // OSC 2 Level to +6 dB
    apply(s, cornerPoint[3], 1.0f);
    // +6 dB is a gain of 10^(6/20) = 1.995262. The gain of the neighbouring oscillator is checked
    // to catch an index that is off by one.
    EXPECT_NEAR(s.gain[1], 1.995262f, 1e-4f);
    EXPECT_FLOAT_EQ(s.gain[2], 0.5f);
    s = laneState(45, {0.0f, 0.0f, 0.0f, 0.6f}); // FX Slot 3 Mix
    apply(s, cornerPoint[3], 1.0f);
    // Target 45 is slot 3, which is index 2 in the array.
    EXPECT_FLOAT_EQ(s.fxSlots[2].mix, 0.6f);
    EXPECT_FLOAT_EQ(s.fxSlots[1].mix, 0.0f);
    s = laneState(2, {0.0f, 0.0f, 0.0f, 0.65f}); // All OSC WT Position
    apply(s, cornerPoint[3], 1.0f);
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(s.position(k), 0.65f);
}

// Pitch lanes run from -24 to +24 semitones over 0..1. 0.75 is +12, and half the amount gives +6
// on each oscillator without any rest in the fine tuning.
TEST(HomeSceneCustom, PitchLanes)
{
    auto s = laneState(1, {0.0f, 0.0f, 0.0f, 0.75f}); // +12 st
    apply(s, cornerPoint[3], 0.5f);
    EXPECT_EQ(s.coarseSemitones, (std::array<std::int32_t, 4> {6, 6, 6, 6}));
    for (float fine : s.fineCents)
        EXPECT_FLOAT_EQ(fine, 0.0f);

    // -10 - 24 = -34 is limited to a total of -25 semitones. Coarse tuning ends at -24, so the
    // last semitone is carried by the fine tuning as -100 cents.
    s = laneState(1, {0.0f, 0.0f, 0.0f, 0.0f}); // -24 st
    s.coarseSemitones = {-10, 0, 0, 0};
    apply(s, cornerPoint[3], 1.0f);
    EXPECT_EQ(s.coarseSemitones[0], -24);
    EXPECT_FLOAT_EQ(s.fineCents[0], -100.0f);
}

TEST(HomeSceneCustom, PitchLaneAfterALayeredTonePitch)
{
    // TONE at corner A folds +12 (limited to +8 by OSC 1 at +40); the CUSTOM
    // pitch lane then works from the totals without that offset, clamped to
    // +-25, and folds the same offset back in.
    auto in = soundAt(1, 1.0f, cornerPoint[0]);
    in.coarseSemitones = {40, 0, 0, 0};
    auto& perf = in.performance;
    perf.layered = true;
    // Only TONE and CUSTOM have depth here; OSC MIX and FX stay out of the result.
    perf.layerDepth = {0.0f, 1.0f, 0.0f, 1.0f};
    perf.layerPosition = {cornerPoint[0], cornerPoint[0], cornerPoint[0], cornerPoint[3]};
    perf.tonePitch = {12.0f, 0.0f, 0.0f, 0.0f};
    perf.customLanes[0] = {1, {0.5f, 0.5f, 0.5f, 0.625f}, 0, 0}; // +6 st at corner D
    const auto out = derived(in);
    // OSC 1: 40 + 6 = 46, limited to 25, plus the fold of 8 = 33. The others: 0 + 6 + 8 = 14.
    // Without taking the fold out first, the limit would act on a different total.
    EXPECT_EQ(out.coarseSemitones, (std::array<std::int32_t, 4> {33, 14, 14, 14}));
    EXPECT_FLOAT_EQ(out.pitchOffset, 8.0f);

    // Without the lane the TONE fold alone stays.
    perf.customLanes[0].target = 0;
    const auto toneOnly = derived(in);
    EXPECT_EQ(toneOnly.coarseSemitones, (std::array<std::int32_t, 4> {48, 8, 8, 8}));
}

// With manualCustomPitch on, pitch lanes are read at the point before motion, here corner C, while
// other lanes follow the moved point, here corner D. The corners hold different values so that a
// mix-up of the two points shows.
TEST(HomeSceneCustom, ManualPitchFollowsTheUnmovedPoint)
{
    auto in = soundAt(3, 1.0f, cornerPoint[2]);
    in.motionEnabled = true;
    in.performance.manualCustomPitch = true;
    in.performance.customLanes[0].target = 1;
    in.performance.customLanes[0].corners = {0.5f, 0.5f, 0.75f, 1.0f}; // C +12, D +24
    in.performance.customLanes[1].target = 6;
    in.performance.customLanes[1].corners = {0.0f, 0.0f, 0.2f, 1.0f}; // C 0.2, D 1
    const auto out = derived(in, 1.0f, 0.0f); // motion moves the point to corner D
    EXPECT_EQ(out.coarseSemitones[0], 12) << "pitch from corner C";
    EXPECT_FLOAT_EQ(out.fmAmount, 1.0f) << "FM from corner D";
}

// A lane on target 18 also chooses the sculpt mode: 2 for a plain lane and 3 under global sculpt.
// Global sculpt replaces an existing mode 1 too. Half the amount of 0.6 gives 0.3.
TEST(HomeSceneCustom, SculptLaneSwitchesSculptOn)
{
    auto s = laneState(18, {0.0f, 0.0f, 0.0f, 0.6f});
    apply(s, cornerPoint[3], 0.5f);
    EXPECT_EQ(s.sculptMode, 2);
    EXPECT_FLOAT_EQ(s.sculptAmount, 0.3f);

    s = laneState(18, {0.0f, 0.0f, 0.0f, 0.6f});
    s.performance.globalSculpt = true;
    apply(s, cornerPoint[3], 0.5f);
    EXPECT_EQ(s.sculptMode, 3);

    s = laneState(18, {0.0f, 0.0f, 0.0f, 0.6f});
    s.sculptMode = 1;
    s.performance.globalSculpt = true;
    apply(s, cornerPoint[3], 0.5f);
    EXPECT_EQ(s.sculptMode, 3) << "global sculpt on a sound without sculpt";
    EXPECT_FLOAT_EQ(s.sculptAmount, 0.3f);
}

TEST(HomeSceneCustom, EveryCurveShapesTheLane)
{
    // Corners B and D at 1, A and C at 0: the lane value is the shaped x.
    struct CurveCase
    {
        std::int32_t curve;
        float x;
        float expected;
    };
    // Curve 1 is x squared (0.0625 at 0.25) and curve 2 its mirror, 1 - 0.75 x 0.75 = 0.4375.
    // Curve 3 is 3x^2 - 2x^3 = 0.15625, and curve 4 jumps from 0 to 1 at 0.5, with 0.5 itself
    // already giving 1. The unknown numbers 7 and -2 act as linear.
    const CurveCase cases[] = {
        {0, 0.25f, 0.25f},   {1, 0.25f, 0.0625f}, {2, 0.25f, 0.4375f}, {3, 0.25f, 0.15625f},
        {4, 0.25f, 0.0f},    {4, 0.5f, 1.0f},     {4, 0.75f, 1.0f},    {7, 0.25f, 0.25f},
        {-2, 0.25f, 0.25f},  {3, 0.5f, 0.5f},     {1, 1.0f, 1.0f},     {2, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        auto s = laneState(6, {0.0f, 1.0f, 0.0f, 1.0f});
        s.performance.customLanes[0].curve = c.curve;
        s.fmAmount = 0.0f;
        // The y of 0.75 has no effect because upper and lower corners are equal on each side. The
        // FM amount starts from 0, so at full amount it shows the lane value directly.
        apply(s, ScenePoint {c.x, 0.75f}, 1.0f);
        EXPECT_NEAR(s.fmAmount, c.expected, 1e-6f) << "curve " << c.curve << " at x " << c.x;
    }
}

// As a modulation source a lane value v becomes 2v - 1, times the scene amount. 0.5 is therefore
// the neutral value, and 1 at amount 0.8 gives 0.8.
TEST(HomeSceneCustom, ModulationLaneValues)
{
    auto s = soundAt(3, 0.8f, cornerPoint[1]);
    auto& lanes = s.performance.customLanes;
    lanes[0] = {0, {0.5f, 0.5f, 0.5f, 0.5f}, 0, 5};
    lanes[1] = {0, {1.0f, 1.0f, 1.0f, 1.0f}, 2, 5};
    // Lane 2 sits at its maximum but has no modTarget, so its output has to be 0.
    lanes[2] = {0, {1.0f, 1.0f, 1.0f, 1.0f}, 0, 0};
    lanes[3] = {0, {0.0f, 0.25f, 0.0f, 0.0f}, 0, 16384 + 3};
    std::array<float, 8> values {};
    evaluateCustomModulationLanes(s, 0.0f, 0.0f, values);
    EXPECT_FLOAT_EQ(values[0], 0.0f);
    EXPECT_FLOAT_EQ(values[1], 0.8f);
    EXPECT_FLOAT_EQ(values[2], 0.0f);
    // Corner B holds 0.25, which gives -0.5 and, times 0.8, -0.4.
    EXPECT_FLOAT_EQ(values[3], 0.8f * (2.0f * 0.25f - 1.0f));

    // Layered: the CUSTOM bank's own point, depth and anchors; offsets applied as given.
    s.performance.layered = true;
    s.performance.layerDepth[3] = 2.0f; // used as stored
    // The layer sits at corner A and the offset (1, 0) brings it to corner B. The offset counts
    // although motionEnabled was not set, and depth 2 is not cut to 1, so the result is 2 x -0.5 =
    // -1.
    s.performance.layerPosition[3] = cornerPoint[0];
    evaluateCustomModulationLanes(s, 1.0f, 0.0f, values);
    EXPECT_FLOAT_EQ(values[3], 2.0f * (2.0f * 0.25f - 1.0f));
}

// Lane k holds 0.5 + 0.05k at corner B, which becomes 0.1k as a modulation value. The distinct
// values show that source 49 + k reads lane k and no neighbour.
TEST(HomeSceneCustom, LaneValuesAreMatrixSources49To56)
{
    auto s = soundAt(3, 1.0f, cornerPoint[1]);
    for (std::size_t k = 0; k < 8; ++k)
        s.performance.customLanes[k] = {0, {0.5f, 0.5f + 0.05f * static_cast<float>(k), 0.5f, 0.5f}, 0, 100 + static_cast<int>(k)};
    ModulationSources sources {};
    evaluateCustomModulationLanes(s, 0.0f, 0.0f, sources.customLanes);

    ModulationMatrix matrix;
    matrix.prepare(48000.0);
    for (int lane = 0; lane < 8; ++lane)
    {
        // Fresh slots for each lane, so that a single route feeds the resonance and the result is
        // that lane alone.
        ModulationSlots slots {};
        slots[0].enabled = true;
        slots[0].source = static_cast<ModSource>(49 + lane);
        slots[0].destination = ModDestination::filter1Resonance;
        slots[0].amount = 1.0f;
        matrix.setSlots(slots);
        EXPECT_FLOAT_EQ(matrix.evaluate(sources).filter1Resonance, 0.1f * static_cast<float>(lane)) << lane;
        EXPECT_STREQ(modSourceDescriptor(slots[0].source).name, "Custom XY lane");
    }
}

// ------------------------------------------------------------ power scenes

TEST(PowerScenes, PitchCorners)
{
    // Indexed by target number: entry 1 is the pitch value and entry 10 the filter 1 cutoff.
    std::array<float, homeSceneTargetCount> base {};
    base[1] = 0.5f;
    const auto orbit = makePowerScene(1, base);
    EXPECT_EQ(orbit.customLanes[0].target, 1);
    EXPECT_FLOAT_EQ(orbit.customLanes[0].corners[0], 0.5f);
    EXPECT_NEAR(orbit.customLanes[0].corners[1], 0.6458333f, 1e-6f);
    EXPECT_FLOAT_EQ(orbit.customLanes[0].corners[2], 0.75f);
    EXPECT_FLOAT_EQ(orbit.customLanes[0].corners[3], 0.25f);

    base[1] = 0.9f; // corner A is 0 st whatever the base says
    const auto twoOctaves = makePowerScene(6, base);
    EXPECT_FLOAT_EQ(twoOctaves.customLanes[0].corners[0], 0.5f);
    // Scene 6 uses the full range: 0 is -24 and 1 is +24 semitones, with +7 in between.
    EXPECT_FLOAT_EQ(twoOctaves.customLanes[0].corners[1], 0.0f);
    EXPECT_NEAR(twoOctaves.customLanes[0].corners[2], 0.6458333f, 1e-6f);
    EXPECT_FLOAT_EQ(twoOctaves.customLanes[0].corners[3], 1.0f);
}

// Corner A is the base value itself. The other corners are either fixed values or the base plus an
// offset, depending on the target.
TEST(PowerScenes, CornersAroundTheBase)
{
    std::array<float, homeSceneTargetCount> base {};
    base[10] = 0.9260504f;
    base[12] = 25.0f / 30.0f;
    base[2] = 1.7f; // clamped to 1
    const auto dark = makePowerScene(0, base);
    const auto& cutoff = dark.customLanes[0];
    EXPECT_FLOAT_EQ(cutoff.corners[0], 0.9260504f);
    // Cutoff is stored on a logarithmic scale from 20 to 20000 Hz, a ratio of 1000. The fixed
    // corners of this scene are 2000, 180 and 16000 Hz.
    EXPECT_NEAR(cutoff.corners[1], std::log(2000.0f / 20.0f) / std::log(1000.0f), 1e-6f);
    EXPECT_NEAR(cutoff.corners[2], std::log(180.0f / 20.0f) / std::log(1000.0f), 1e-6f);
    EXPECT_NEAR(cutoff.corners[3], std::log(16000.0f / 20.0f) / std::log(1000.0f), 1e-6f);
    const auto& position = dark.customLanes[1];
    // The base of 1.7 is cut to 1 before the offsets are added: +0.45 and +0.7 end at 1 again,
    // while -0.35 gives 0.65.
    EXPECT_EQ(position.corners, (std::array<float, 4> {1.0f, 1.0f, 0.65f, 1.0f}));
    const auto& drive = dark.customLanes[3];
    // The base is 25/30 = 0.833, so even the smallest offset of 0.2 passes 1 and is held there.
    EXPECT_EQ(drive.corners[1], 1.0f);
    EXPECT_EQ(drive.corners[2], 1.0f);
    EXPECT_EQ(drive.corners[3], 1.0f);

    // Scene numbers outside 0..9 play the nearest scene, 0 or 9.
    EXPECT_EQ(makePowerScene(-3, base), makePowerScene(0, base));
    EXPECT_EQ(makePowerScene(42, base), makePowerScene(9, base));
}

// Checks what the scenes have in common: CUSTOM bank at full amount, relative controls, global
// sculpt, default anchors, curve 3 on the lanes and corners within 0..1.
TEST(PowerScenes, EveryScene)
{
    // One row per scene, in lane order. Rows 3 and 7 list the same targets; those scenes differ in
    // their cutoff corners.
    const std::array<std::array<int, 8>, 10> targets {{
        {10, 2, 11, 12, 18, 6, 7, 20}, {1, 2, 4, 19, 20, 22, 18, 6},   {12, 16, 6, 7, 18, 1, 2, 4},
        {10, 14, 11, 15, 12, 16, 18, 2}, {23, 24, 25, 26, 22, 20, 18, 1}, {21, 22, 23, 24, 25, 26, 2, 18},
        {1, 10, 12, 2, 19, 20, 21, 22},  {10, 14, 11, 15, 12, 16, 18, 2}, {6, 7, 2, 1, 12, 10, 19, 18},
        {23, 24, 25, 26, 10, 22, 20, 2},
    }};
    std::array<float, homeSceneTargetCount> base {};
    base.fill(0.3f);
    for (int scene = 0; scene < 10; ++scene)
    {
        const auto p = makePowerScene(scene, base);
        EXPECT_EQ(p.bank, 3);
        EXPECT_EQ(p.amount, 1.0f);
        EXPECT_TRUE(p.customRelativeControls);
        EXPECT_TRUE(p.globalSculpt);
        EXPECT_FALSE(p.layered);
        EXPECT_EQ(p.activeAnchors, defaultSceneAnchors);
        for (std::size_t k = 0; k < 8; ++k)
        {
            const auto& lane = p.customLanes[k];
            EXPECT_EQ(lane.target, targets[static_cast<std::size_t>(scene)][k]) << scene;
            EXPECT_EQ(lane.curve, 3);
            // These lanes drive scene targets directly, so none of them acts as a modulation
            // source.
            EXPECT_EQ(lane.modTarget, 0);
            for (float c : lane.corners)
            {
                EXPECT_GE(c, 0.0f);
                EXPECT_LE(c, 1.0f);
            }
        }
    }
    // Resonant sweep uses its own cutoff corners.
    const auto sweep = makePowerScene(7, base);
    // 70 Hz at corner B, where scene 3 has 2000 Hz for the same target.
    EXPECT_NEAR(sweep.customLanes[0].corners[1], normaliseSceneValue(10, 70.0f), 1e-6f);
    EXPECT_NEAR(sweep.customLanes[1].corners[3], normaliseSceneValue(14, 17000.0f), 1e-6f);
}

// Expected corners of every lane of every scene for two bases: 0 a rising
// ramp 0.05 + 0.016 t, 1 alternating 0.97 (odd targets) and 0.02 (even).
struct PowerCornerCase
{
    // Index into the two base arrays that the test below builds; it also selects the first or
    // second half of the table.
    int base;
    int scene;
    int lane;
    // In the order A, B, C, D, as normalised values.
    std::array<float, 4> corners;
};

// 2 bases x 10 scenes x 8 lanes = 160 rows. In the first row target 10 of the ramp gives corner A
// = 0.05 + 0.016 x 10 = 0.21. Pitch lanes start at 0.5 under both bases. The extremes of base 1
// reach the limits: target 23 at 0.97 has 1 in its other corners, and target 7 keeps 0.97 in all
// four because they do not fall below the base. A change to a scene recipe has to be followed
// here.
constexpr PowerCornerCase powerCorners[] = {
    {0, 0, 0, {0.2100000f, 0.6666667f, 0.3180808f, 0.9676967f}},
    {0, 0, 1, {0.0820000f, 0.5320000f, 0.0000000f, 0.7820000f}},
    {0, 0, 2, {0.2260000f, 0.3800000f, 0.5500000f, 0.1200000f}},
    {0, 0, 3, {0.2420000f, 0.4420000f, 0.6420000f, 0.8420000f}},
    {0, 0, 4, {0.3380000f, 0.4000000f, 0.7500000f, 1.0000000f}},
    {0, 0, 5, {0.1460000f, 0.2500000f, 0.5000000f, 0.7500000f}},
    {0, 0, 6, {0.1620000f, 0.1620000f, 0.4000000f, 0.6500000f}},
    {0, 0, 7, {0.3700000f, 0.4000000f, 1.0000000f, 0.8000000f}},
    {0, 1, 0, {0.5000000f, 0.6458333f, 0.7500000f, 0.2500000f}},
    {0, 1, 1, {0.0820000f, 0.5320000f, 0.0000000f, 0.7820000f}},
    {0, 1, 2, {0.1140000f, 0.1000000f, 0.9000000f, 0.5000000f}},
    {0, 1, 3, {0.3540000f, 0.2400000f, 0.5600000f, 0.9000000f}},
    {0, 1, 4, {0.3700000f, 0.4000000f, 1.0000000f, 0.8000000f}},
    {0, 1, 5, {0.4020000f, 0.6747425f, 0.8356057f, 0.9612745f}},
    {0, 1, 6, {0.3380000f, 0.4000000f, 0.7500000f, 1.0000000f}},
    {0, 1, 7, {0.1460000f, 0.2500000f, 0.5000000f, 0.7500000f}},
    {0, 2, 0, {0.2420000f, 0.4420000f, 0.6420000f, 0.8420000f}},
    {0, 2, 1, {0.3060000f, 0.5060000f, 0.7060000f, 0.9060000f}},
    {0, 2, 2, {0.1460000f, 0.2500000f, 0.5000000f, 0.7500000f}},
    {0, 2, 3, {0.1620000f, 0.1620000f, 0.4000000f, 0.6500000f}},
    {0, 2, 4, {0.3380000f, 0.4000000f, 0.7500000f, 1.0000000f}},
    {0, 2, 5, {0.5000000f, 0.2500000f, 0.6458333f, 0.7500000f}},
    {0, 2, 6, {0.0820000f, 0.5320000f, 0.0000000f, 0.7820000f}},
    {0, 2, 7, {0.1140000f, 0.1000000f, 0.9000000f, 0.5000000f}},
    {0, 3, 0, {0.2100000f, 0.6666667f, 0.3180808f, 0.9676967f}},
    {0, 3, 1, {0.2740000f, 0.3010300f, 0.6343633f, 0.8673533f}},
    {0, 3, 2, {0.2260000f, 0.3800000f, 0.5500000f, 0.1200000f}},
    {0, 3, 3, {0.2900000f, 0.3800000f, 0.5500000f, 0.1200000f}},
    {0, 3, 4, {0.2420000f, 0.4420000f, 0.6420000f, 0.8420000f}},
    {0, 3, 5, {0.3060000f, 0.5060000f, 0.7060000f, 0.9060000f}},
    {0, 3, 6, {0.3380000f, 0.4000000f, 0.7500000f, 1.0000000f}},
    {0, 3, 7, {0.0820000f, 0.5320000f, 0.0000000f, 0.7820000f}},
    {0, 4, 0, {0.4180000f, 0.7680000f, 1.0000000f, 1.0000000f}},
    {0, 4, 1, {0.4340000f, 0.4927451f, 0.7391177f, 0.9545628f}},
    {0, 4, 2, {0.4500000f, 0.4000000f, 0.7500000f, 1.0000000f}},
    {0, 4, 3, {0.4660000f, 0.2000000f, 0.6000000f, 0.9000000f}},
    {0, 4, 4, {0.4020000f, 0.6747425f, 0.8356057f, 0.9612745f}},
    {0, 4, 5, {0.3700000f, 0.4000000f, 1.0000000f, 0.8000000f}},
    {0, 4, 6, {0.3380000f, 0.4000000f, 0.7500000f, 1.0000000f}},
    {0, 4, 7, {0.5000000f, 0.2500000f, 0.6458333f, 0.7500000f}},
    {0, 5, 0, {0.3860000f, 0.1889634f, 0.6097028f, 0.8324429f}},
    {0, 5, 1, {0.4020000f, 0.6747425f, 0.8356057f, 0.9612745f}},
    {0, 5, 2, {0.4180000f, 0.7680000f, 1.0000000f, 1.0000000f}},
    {0, 5, 3, {0.4340000f, 0.4927451f, 0.7391177f, 0.9545628f}},
    {0, 5, 4, {0.4500000f, 0.4000000f, 0.7500000f, 1.0000000f}},
    {0, 5, 5, {0.4660000f, 0.2000000f, 0.6000000f, 0.9000000f}},
    {0, 5, 6, {0.0820000f, 0.5320000f, 0.0000000f, 0.7820000f}},
    {0, 5, 7, {0.3380000f, 0.4000000f, 0.7500000f, 1.0000000f}},
    {0, 6, 0, {0.5000000f, 0.0000000f, 0.6458333f, 1.0000000f}},
    {0, 6, 1, {0.2100000f, 0.6666667f, 0.3180808f, 0.9676967f}},
    {0, 6, 2, {0.2420000f, 0.4420000f, 0.6420000f, 0.8420000f}},
    {0, 6, 3, {0.0820000f, 0.5320000f, 0.0000000f, 0.7820000f}},
    {0, 6, 4, {0.3540000f, 0.2400000f, 0.5600000f, 0.9000000f}},
    {0, 6, 5, {0.3700000f, 0.4000000f, 1.0000000f, 0.8000000f}},
    {0, 6, 6, {0.3860000f, 0.1889634f, 0.6097028f, 0.8324429f}},
    {0, 6, 7, {0.4020000f, 0.6747425f, 0.8356057f, 0.9612745f}},
    {0, 7, 0, {0.2100000f, 0.1813560f, 0.5801209f, 0.9963349f}},
    {0, 7, 1, {0.2740000f, 0.2709711f, 0.7740731f, 0.9764730f}},
    {0, 7, 2, {0.2260000f, 0.3800000f, 0.5500000f, 0.1200000f}},
    {0, 7, 3, {0.2900000f, 0.3800000f, 0.5500000f, 0.1200000f}},
    {0, 7, 4, {0.2420000f, 0.4420000f, 0.6420000f, 0.8420000f}},
    {0, 7, 5, {0.3060000f, 0.5060000f, 0.7060000f, 0.9060000f}},
    {0, 7, 6, {0.3380000f, 0.4000000f, 0.7500000f, 1.0000000f}},
    {0, 7, 7, {0.0820000f, 0.5320000f, 0.0000000f, 0.7820000f}},
    {0, 8, 0, {0.1460000f, 0.2500000f, 0.5000000f, 0.7500000f}},
    {0, 8, 1, {0.1620000f, 0.1620000f, 0.4000000f, 0.6500000f}},
    {0, 8, 2, {0.0820000f, 0.5320000f, 0.0000000f, 0.7820000f}},
    {0, 8, 3, {0.5000000f, 0.6458333f, 0.3958333f, 0.7500000f}},
    {0, 8, 4, {0.2420000f, 0.4420000f, 0.6420000f, 0.8420000f}},
    {0, 8, 5, {0.2100000f, 0.6666667f, 0.3180808f, 0.9676967f}},
    {0, 8, 6, {0.3540000f, 0.2400000f, 0.5600000f, 0.9000000f}},
    {0, 8, 7, {0.3380000f, 0.4000000f, 0.7500000f, 1.0000000f}},
    {0, 9, 0, {0.4180000f, 0.7680000f, 1.0000000f, 1.0000000f}},
    {0, 9, 1, {0.4340000f, 0.4927451f, 0.7391177f, 0.9545628f}},
    {0, 9, 2, {0.4500000f, 0.4000000f, 0.7500000f, 1.0000000f}},
    {0, 9, 3, {0.4660000f, 0.2000000f, 0.6000000f, 0.9000000f}},
    {0, 9, 4, {0.2100000f, 0.6666667f, 0.3180808f, 0.9676967f}},
    {0, 9, 5, {0.4020000f, 0.6747425f, 0.8356057f, 0.9612745f}},
    {0, 9, 6, {0.3700000f, 0.4000000f, 1.0000000f, 0.8000000f}},
    {0, 9, 7, {0.0820000f, 0.5320000f, 0.0000000f, 0.7820000f}},
    {1, 0, 0, {0.0200000f, 0.6666667f, 0.3180808f, 0.9676967f}},
    {1, 0, 1, {0.0200000f, 0.4700000f, 0.0000000f, 0.7200000f}},
    {1, 0, 2, {0.9700000f, 0.3800000f, 0.5500000f, 0.1200000f}},
    {1, 0, 3, {0.0200000f, 0.2200000f, 0.4200000f, 0.6200000f}},
    {1, 0, 4, {0.0200000f, 0.4000000f, 0.7500000f, 1.0000000f}},
    {1, 0, 5, {0.0200000f, 0.2500000f, 0.5000000f, 0.7500000f}},
    {1, 0, 6, {0.9700000f, 0.9700000f, 0.9700000f, 0.9700000f}},
    {1, 0, 7, {0.0200000f, 0.4000000f, 1.0000000f, 0.8000000f}},
    {1, 1, 0, {0.5000000f, 0.6458333f, 0.7500000f, 0.2500000f}},
    {1, 1, 1, {0.0200000f, 0.4700000f, 0.0000000f, 0.7200000f}},
    {1, 1, 2, {0.0200000f, 0.1000000f, 0.9000000f, 0.5000000f}},
    {1, 1, 3, {0.9700000f, 0.2400000f, 0.5600000f, 0.9000000f}},
    {1, 1, 4, {0.0200000f, 0.4000000f, 1.0000000f, 0.8000000f}},
    {1, 1, 5, {0.0200000f, 0.6747425f, 0.8356057f, 0.9612745f}},
    {1, 1, 6, {0.0200000f, 0.4000000f, 0.7500000f, 1.0000000f}},
    {1, 1, 7, {0.0200000f, 0.2500000f, 0.5000000f, 0.7500000f}},
    {1, 2, 0, {0.0200000f, 0.2200000f, 0.4200000f, 0.6200000f}},
    {1, 2, 1, {0.0200000f, 0.2200000f, 0.4200000f, 0.6200000f}},
    {1, 2, 2, {0.0200000f, 0.2500000f, 0.5000000f, 0.7500000f}},
    {1, 2, 3, {0.9700000f, 0.9700000f, 0.9700000f, 0.9700000f}},
    {1, 2, 4, {0.0200000f, 0.4000000f, 0.7500000f, 1.0000000f}},
    {1, 2, 5, {0.5000000f, 0.2500000f, 0.6458333f, 0.7500000f}},
    {1, 2, 6, {0.0200000f, 0.4700000f, 0.0000000f, 0.7200000f}},
    {1, 2, 7, {0.0200000f, 0.1000000f, 0.9000000f, 0.5000000f}},
    {1, 3, 0, {0.0200000f, 0.6666667f, 0.3180808f, 0.9676967f}},
    {1, 3, 1, {0.0200000f, 0.3010300f, 0.6343633f, 0.8673533f}},
    {1, 3, 2, {0.9700000f, 0.3800000f, 0.5500000f, 0.1200000f}},
    {1, 3, 3, {0.9700000f, 0.3800000f, 0.5500000f, 0.1200000f}},
    {1, 3, 4, {0.0200000f, 0.2200000f, 0.4200000f, 0.6200000f}},
    {1, 3, 5, {0.0200000f, 0.2200000f, 0.4200000f, 0.6200000f}},
    {1, 3, 6, {0.0200000f, 0.4000000f, 0.7500000f, 1.0000000f}},
    {1, 3, 7, {0.0200000f, 0.4700000f, 0.0000000f, 0.7200000f}},
    {1, 4, 0, {0.9700000f, 1.0000000f, 1.0000000f, 1.0000000f}},
    {1, 4, 1, {0.0200000f, 0.4927451f, 0.7391177f, 0.9545628f}},
    {1, 4, 2, {0.9700000f, 0.4000000f, 0.7500000f, 1.0000000f}},
    {1, 4, 3, {0.0200000f, 0.2000000f, 0.6000000f, 0.9000000f}},
    {1, 4, 4, {0.0200000f, 0.6747425f, 0.8356057f, 0.9612745f}},
    {1, 4, 5, {0.0200000f, 0.4000000f, 1.0000000f, 0.8000000f}},
    {1, 4, 6, {0.0200000f, 0.4000000f, 0.7500000f, 1.0000000f}},
    {1, 4, 7, {0.5000000f, 0.2500000f, 0.6458333f, 0.7500000f}},
    {1, 5, 0, {0.9700000f, 0.1889634f, 0.6097028f, 0.8324429f}},
    {1, 5, 1, {0.0200000f, 0.6747425f, 0.8356057f, 0.9612745f}},
    {1, 5, 2, {0.9700000f, 1.0000000f, 1.0000000f, 1.0000000f}},
    {1, 5, 3, {0.0200000f, 0.4927451f, 0.7391177f, 0.9545628f}},
    {1, 5, 4, {0.9700000f, 0.4000000f, 0.7500000f, 1.0000000f}},
    {1, 5, 5, {0.0200000f, 0.2000000f, 0.6000000f, 0.9000000f}},
    {1, 5, 6, {0.0200000f, 0.4700000f, 0.0000000f, 0.7200000f}},
    {1, 5, 7, {0.0200000f, 0.4000000f, 0.7500000f, 1.0000000f}},
    {1, 6, 0, {0.5000000f, 0.0000000f, 0.6458333f, 1.0000000f}},
    {1, 6, 1, {0.0200000f, 0.6666667f, 0.3180808f, 0.9676967f}},
    {1, 6, 2, {0.0200000f, 0.2200000f, 0.4200000f, 0.6200000f}},
    {1, 6, 3, {0.0200000f, 0.4700000f, 0.0000000f, 0.7200000f}},
    {1, 6, 4, {0.9700000f, 0.2400000f, 0.5600000f, 0.9000000f}},
    {1, 6, 5, {0.0200000f, 0.4000000f, 1.0000000f, 0.8000000f}},
    {1, 6, 6, {0.9700000f, 0.1889634f, 0.6097028f, 0.8324429f}},
    {1, 6, 7, {0.0200000f, 0.6747425f, 0.8356057f, 0.9612745f}},
    {1, 7, 0, {0.0200000f, 0.1813560f, 0.5801209f, 0.9963349f}},
    {1, 7, 1, {0.0200000f, 0.2709711f, 0.7740731f, 0.9764730f}},
    {1, 7, 2, {0.9700000f, 0.3800000f, 0.5500000f, 0.1200000f}},
    {1, 7, 3, {0.9700000f, 0.3800000f, 0.5500000f, 0.1200000f}},
    {1, 7, 4, {0.0200000f, 0.2200000f, 0.4200000f, 0.6200000f}},
    {1, 7, 5, {0.0200000f, 0.2200000f, 0.4200000f, 0.6200000f}},
    {1, 7, 6, {0.0200000f, 0.4000000f, 0.7500000f, 1.0000000f}},
    {1, 7, 7, {0.0200000f, 0.4700000f, 0.0000000f, 0.7200000f}},
    {1, 8, 0, {0.0200000f, 0.2500000f, 0.5000000f, 0.7500000f}},
    {1, 8, 1, {0.9700000f, 0.9700000f, 0.9700000f, 0.9700000f}},
    {1, 8, 2, {0.0200000f, 0.4700000f, 0.0000000f, 0.7200000f}},
    {1, 8, 3, {0.5000000f, 0.6458333f, 0.3958333f, 0.7500000f}},
    {1, 8, 4, {0.0200000f, 0.2200000f, 0.4200000f, 0.6200000f}},
    {1, 8, 5, {0.0200000f, 0.6666667f, 0.3180808f, 0.9676967f}},
    {1, 8, 6, {0.9700000f, 0.2400000f, 0.5600000f, 0.9000000f}},
    {1, 8, 7, {0.0200000f, 0.4000000f, 0.7500000f, 1.0000000f}},
    {1, 9, 0, {0.9700000f, 1.0000000f, 1.0000000f, 1.0000000f}},
    {1, 9, 1, {0.0200000f, 0.4927451f, 0.7391177f, 0.9545628f}},
    {1, 9, 2, {0.9700000f, 0.4000000f, 0.7500000f, 1.0000000f}},
    {1, 9, 3, {0.0200000f, 0.2000000f, 0.6000000f, 0.9000000f}},
    {1, 9, 4, {0.0200000f, 0.6666667f, 0.3180808f, 0.9676967f}},
    {1, 9, 5, {0.0200000f, 0.6747425f, 0.8356057f, 0.9612745f}},
    {1, 9, 6, {0.0200000f, 0.4000000f, 1.0000000f, 0.8000000f}},
    {1, 9, 7, {0.0200000f, 0.4700000f, 0.0000000f, 0.7200000f}},
};

TEST(PowerScenes, EverySceneBuildsItsStatedCorners)
{
    std::array<std::array<float, homeSceneTargetCount>, 2> bases {};
    // Starts at 1 because target 0 means that a lane has no target; its entry stays 0.
    for (int t = 1; t < homeSceneTargetCount; ++t)
    {
        bases[0][static_cast<std::size_t>(t)] = std::min(0.05f + 0.016f * static_cast<float>(t), 1.0f);
        // Values close to both ends make upward offsets stop at 1 and downward offsets stop at 0,
        // which the gentle ramp reaches less often.
        bases[1][static_cast<std::size_t>(t)] = t % 2 != 0 ? 0.97f : 0.02f;
    }
    for (const auto& c : powerCorners)
    {
        // The scene is rebuilt for each row, so a row does not depend on the ones before it. The
        // tolerance of 2e-6 leaves room for the seven decimals of the table.
        const auto p = makePowerScene(c.scene, bases[static_cast<std::size_t>(c.base)]);
        const auto& lane = p.customLanes[static_cast<std::size_t>(c.lane)];
        for (std::size_t corner = 0; corner < 4; ++corner)
            EXPECT_NEAR(lane.corners[corner], c.corners[corner], 2e-6f)
                << "base " << c.base << " scene " << c.scene << " lane " << c.lane << " corner " << corner;
    }
}

// The four factory maps are power scenes 6 to 9 built on one fixed base. This test rebuilds that
// base and compares the whole structs.
TEST(PowerScenes, FactoryMaps)
{
    std::array<float, homeSceneTargetCount> base {};
    // The base has pitch at 0 semitones and the two cutoffs, targets 10 and 14, at 12000 Hz:
    // log(600) / log(1000) = 0.92605.
    base[1] = 0.5f;
    base[10] = 0.9260504f;
    base[14] = 0.9260504f;
    base[22] = 0.5752575f;
    const auto& maps = factorySceneMaps();
    // Repeated calls have to return the same array, so that references into it stay usable.
    EXPECT_EQ(&maps, &factorySceneMaps());
    // factorySceneMaps can be called, converted to the array, indexed and looped over. These forms
    // have to reach the same storage and not a copy.
    const FactorySceneMapArray& converted = factorySceneMaps;
    EXPECT_EQ(&converted, &maps);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(maps[static_cast<std::size_t>(i)], makePowerScene(6 + i, base)) << i;
        EXPECT_EQ(&factorySceneMaps[static_cast<std::size_t>(i)], &maps[static_cast<std::size_t>(i)]);
    }
    int count = 0;
    // The range loop has to visit exactly four maps, which the count confirms.
    for (const auto& map : factorySceneMaps)
        count += map.bank == 3 ? 1 : 0;
    EXPECT_EQ(count, 4);
    // Factory map 2 is the resonant sweep: filter 1 cutoff from 12000 Hz with its own corners.
    EXPECT_NEAR(factorySceneMaps[1].customLanes[0].corners[0], 0.9260504f, 1e-6f);
    EXPECT_NEAR(factorySceneMaps[1].customLanes[0].corners[1], normaliseSceneValue(10, 70.0f), 1e-6f);
    EXPECT_STREQ(factorySceneNames[1], "Filter / Resonant Sweep");
    EXPECT_STREQ(powerSceneNames[5], "TIGHT TO SPACE");
}

// Starts from settings that differ from what a map would set, so that both the fields it resets
// and those it must leave alone can be told apart.
TEST(PowerScenes, PlayingAFactoryMap)
{
    HomePerformanceParameters perf;
    perf.bank = 1;
    perf.manualCustomPitch = true;
    perf.toneCorners[2][1] = 500.0f;
    perf.tonePitch[3] = 5.0f;
    perf.activeAnchors[1] = {0.8f, 0.8f};
    perf.layerAnchors[3][0] = {0.2f, 0.7f};
    const auto untouched = perf;
    // Map numbers start at 1. 0 means no map: the call returns false and leaves the parameters as
    // they were.
    EXPECT_FALSE(applyFactorySceneMap(perf, 0, 0.3f, 0.4f, 0.5f));
    EXPECT_EQ(perf, untouched);

    ASSERT_TRUE(applyFactorySceneMap(perf, 3, 0.3f, 0.4f, 0.5f));
    // Map 3 is index 2.
    EXPECT_EQ(perf.customLanes, factorySceneMaps[2].customLanes);
    EXPECT_EQ(perf.bank, 3);
    EXPECT_TRUE(perf.customRelativeControls);
    EXPECT_TRUE(perf.globalSculpt);
    EXPECT_FALSE(perf.manualCustomPitch);
    EXPECT_EQ(perf.activeAnchors, defaultSceneAnchors);
    EXPECT_EQ(perf.layerAnchors[3], defaultSceneAnchors);
    // The given position and amount go into the CUSTOM layer as well as the shared amount, so the
    // map sounds the same if layered mode is turned on later.
    EXPECT_EQ(perf.layerPosition[3], (ScenePoint {0.3f, 0.4f}));
    EXPECT_FLOAT_EQ(perf.amount, 0.5f);
    EXPECT_FLOAT_EQ(perf.layerDepth[3], 0.5f);
    EXPECT_EQ(perf.toneCorners, untouched.toneCorners) << "TONE corners stay as the host gives them";
    EXPECT_EQ(perf.tonePitch, untouched.tonePitch);

    // Bad arguments are repaired, not refused: a NaN position becomes the centre 0.5, 1.5 is cut
    // to 1 and the amount 2 to 1.
    ASSERT_TRUE(applyFactorySceneMap(perf, 9, std::numeric_limits<float>::quiet_NaN(), 1.5f, 2.0f));
    EXPECT_EQ(perf.customLanes, factorySceneMaps[3].customLanes) << "maps above 4 play map 4";
    EXPECT_EQ(perf.layerPosition[3], (ScenePoint {0.5f, 1.0f}));
    EXPECT_FLOAT_EQ(perf.amount, 1.0f);
}

// ------------------------------------------------------------ cache, safety

TEST(HomeSceneModulationCacheTest, ReusesUntilItsInputsMove)
{
    HomeSceneModulationCache cache;
    auto in = soundAt(1, 0.5f, ScenePoint {0.5f, 0.5f});
    VoiceModulationFrame frame {};
    // Modulation is added to the point and the amount: 0.5 + 0.5 = 1 for x, y and amount, which is
    // corner B at full depth.
    frame.vectorX = 0.5f;
    frame.vectorY = 0.5f;
    frame.vectorMorph = 0.5f;
    const auto& first = cache.evaluate(in, frame, 0.0f, 0.0f);
    EXPECT_TRUE(cache.valid);
    EXPECT_FLOAT_EQ(first.osc1Position, 0.65f) << "point (1, 1), amount 1";
    EXPECT_FLOAT_EQ(first.performance.amount, 1.0f);

    // Same frame: the stored result even though the input changed (the owner invalidates).
    in.performance.bank = 2;
    EXPECT_FLOAT_EQ(cache.evaluate(in, frame, 0.0f, 0.0f).osc1Position, 0.65f);
    cache.valid = false;
    // After valid is cleared the new bank 2 is used. FX does not touch the oscillator position, so
    // it is back at the 0.25 of the sound.
    EXPECT_FLOAT_EQ(cache.evaluate(in, frame, 0.0f, 0.0f).osc1Position, 0.25f);

    // A changed frame triggers a new run without clearing valid. The amount 0.5 - 1 is held at 0,
    // so FX adds nothing, and the vector amount is 0 because the bank is not 0.
    frame.vectorMorph = -1.0f;
    const auto& quiet = cache.evaluate(in, frame, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(quiet.vectorAmount, 0.0f);
    EXPECT_FLOAT_EQ(quiet.fxDelayMix, 0.0f);
}

// In layered mode the modulation acts on the position and depth of the active bank's layer. x =
// 0.25 + 1 stops at the edge 1, y = 0.75 + 0.25 = 1, and the depth is 0.25 + 0.5 = 0.75, which
// gives a position of 0.55.
TEST(HomeSceneModulationCacheTest, LayeredMovesTheActiveBanksLayer)
{
    HomeSceneModulationCache cache;
    auto in = soundAt(1, 0.5f, ScenePoint {0.5f, 0.5f});
    in.performance.layered = true;
    in.performance.layerDepth = {0.0f, 0.25f, 0.0f, 0.0f};
    in.performance.layerPosition[1] = {0.25f, 0.75f};
    VoiceModulationFrame frame {};
    frame.vectorX = 1.0f;
    frame.vectorY = 0.25f; // the layer moves to corner B
    frame.vectorMorph = 0.5f;
    const auto& out = cache.evaluate(in, frame, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(out.osc1Position, 0.25f + 0.75f * (0.65f - 0.25f)) << "depth 0.75 at corner B";
}

TEST(HomeSceneModulationCacheTest, NonFiniteModulationCountsAsNone)
{
    auto in = soundAt(1, 0.5f, ScenePoint {0.5f, 0.5f});
    HomeSceneModulationCache reference;
    // Stored as a copy, since evaluate returns a reference to the cache's own result.
    const HomeSceneAudioState expected = reference.evaluate(in, VoiceModulationFrame {}, 0.0f, 0.0f);

    HomeSceneModulationCache cache;
    VoiceModulationFrame frame {};
    frame.vectorX = std::numeric_limits<float>::quiet_NaN();
    frame.vectorY = std::numeric_limits<float>::infinity();
    frame.vectorMorph = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(sameHomeSceneInput(cache.evaluate(in, frame, 0.0f, 0.0f), expected));
    // The cleaned value is remembered, not the NaN. NaN is unequal to itself, so storing it would
    // make the next comparison fail and the cache would be recomputed on each call.
    EXPECT_EQ(cache.lastVectorX, 0.0f);

    // The stored result is reused for the same NaN frame and NaN motion offsets.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto& first = cache.evaluate(in, frame, nan, 0.0f);
    in.performance.bank = 2; // not looked at while the cache is valid
    const auto& again = cache.evaluate(in, frame, nan, 0.0f);
    // The same address alone would not prove reuse, as the result lives in the cache either way.
    // The bank check below does: a new run would have shown bank 2.
    EXPECT_EQ(&first, &again);
    EXPECT_FLOAT_EQ(again.osc1Position, first.osc1Position);
    EXPECT_EQ(again.performance.bank, 1);
}

// The active bank reports the shared amount 0.6 in place of its stored layer depth of 0.3, while
// the other banks report their layer depths.
TEST(HomeSceneTelemetryTest, LayerFields)
{
    auto s = soundAt(2, 0.6f, ScenePoint {0.9f, 0.2f});
    // Under this boundary mode a point that leaves the square is reflected: 0.9 + 0.3 = 1.2 comes
    // back as 0.8.
    s.boundaryMode = 1;
    s.performance.layerDepth = {0.1f, 0.2f, 0.3f, 0.4f};
    HomeSceneTelemetry telemetry;
    writeHomeSceneTelemetry(telemetry, s, 0.3f, 0.0f);
    EXPECT_FLOAT_EQ(telemetry.sceneBankAmounts[2], 0.6f);
    EXPECT_FLOAT_EQ(telemetry.sceneAmount, 0.6f);
    EXPECT_FLOAT_EQ(telemetry.sceneBankAmounts[1], 0.2f);
    EXPECT_FLOAT_EQ(telemetry.sceneBankPositions[2].x, 0.8f) << "mirror-folded";
    EXPECT_FLOAT_EQ(telemetry.sceneBankPositions[2].y, 0.2f);

    s.performance.bank = 0;
    writeHomeSceneTelemetry(telemetry, s, 0.0f, 0.0f);
    // For bank 0 the shown amount comes from vectorAmount, 0.7, and not from performance.amount,
    // which is still 0.6.
    EXPECT_FLOAT_EQ(telemetry.sceneAmount, 0.7f) << "OSC MIX shows the vector amount";
}

// Runs the derivation, the cache and the modulation lanes over a grid of points, banks and both
// layer modes, first with ordinary values and then with NaN and infinities mixed in.
TEST(HomeSceneSafety, SweepStaysFiniteAndAllocatesNothing)
{
    auto in = soundAt(1, 1.0f, ScenePoint {0.0f, 0.0f});
    // The lanes use different targets and curves, so that pitch, cutoff and other conversions are
    // all exercised in one pass.
    in.performance.tonePitch = {12.0f, -7.0f, 24.0f, 5.0f};
    in.performance.customLanes[0] = {1, {0.2f, 0.9f, 0.4f, 0.7f}, 3, 0};
    in.performance.customLanes[1] = {10, {0.1f, 0.9f, 0.4f, 0.7f}, 1, 0};
    in.performance.customLanes[2] = {42, {0.1f, 0.9f, 0.4f, 0.7f}, 4, 0};
    in.performance.customLanes[3] = {21, {0.1f, 0.9f, 0.4f, 0.7f}, 2, 0};
    in.performance.layerAnchors[3] = {{{0.1f, 0.9f}, {0.9f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.2f}}};
    in.fxSlots[0].type = 1;
    HomeSceneModulationCache cache;
    const float nanValue = std::numeric_limits<float>::quiet_NaN();
    const float infValue = std::numeric_limits<float>::infinity();
    int checked = 0;
    // Placed after the setup. The state copies made inside the loop fall under the guard too, so a
    // member that owns heap memory would make the test fail.
    tembra::test::AllocationGuard allocations;
    for (int bank = 0; bank <= 3; ++bank)
        for (bool layered : {false, true})
            for (int i = 0; i <= 6; ++i)
                for (int j = 0; j <= 6; ++j)
                {
                    auto s = in;
                    s.performance.bank = bank;
                    s.performance.layered = layered;
                    s.performance.layerDepth = {0.3f, 0.6f, 0.9f, 1.0f};
                    // j = 6 gives 1.2, so amounts above 1 are covered as well.
                    s.performance.amount = 0.2f * static_cast<float>(j);
                    s.vectorX = static_cast<float>(i) / 6.0f;
                    s.vectorY = 1.0f - static_cast<float>(j) / 6.0f;
                    s.motionEnabled = true;
                    const auto out = derived(s, 0.3f, -0.4f);
                    const float* values = &out.osc1Position;
                    for (int k = 0; k < 40; ++k)
                        ASSERT_TRUE(std::isfinite(values[k])) << bank << " " << i << " " << j << " field " << k;
                    VoiceModulationFrame frame {};
                    frame.vectorX = 0.1f * static_cast<float>(i);
                    // The frame depends on i alone, while s changes with j, bank and layer mode.
                    // Without clearing valid the cache would return the result of an earlier step.
                    cache.valid = false;
                    ASSERT_TRUE(std::isfinite(cache.evaluate(s, frame, 0.0f, 0.0f).filter1CutoffHz));

                    // Non-finite points, offsets and modulation.
                    const float bad = (i + j) % 2 == 0 ? nanValue : infValue;
                    s.vectorX = i == 3 ? bad : s.vectorX;
                    s.vectorY = j == 3 ? -bad : s.vectorY;
                    // The layer of the current bank gets a bad x at each step, so the layered runs
                    // have to cope with it even where the shared point is fine.
                    s.performance.layerPosition[static_cast<std::size_t>(bank)].x = bad;
                    const auto odd = derived(s, j == 5 ? bad : 0.1f, i == 5 ? bad : 0.1f);
                    const float* oddValues = &odd.osc1Position;
                    for (int k = 0; k < 40; ++k)
                        ASSERT_TRUE(std::isfinite(oddValues[k])) << bank << " " << i << " " << j << " field " << k;
                    frame.vectorY = bad;
                    frame.vectorMorph = -bad;
                    const auto& modulated = cache.evaluate(s, frame, bad, 0.2f);
                    ASSERT_TRUE(std::isfinite(modulated.vectorAmount));
                    ASSERT_TRUE(std::isfinite(modulated.performance.amount));
                    ASSERT_TRUE(std::isfinite(modulated.osc2Position));
                    std::array<float, 8> lanes {};
                    // Lane 4 has no scene target. Giving it a modTarget makes it a modulation
                    // source, so the lane evaluation has a value to compute from the bad points.
                    s.performance.customLanes[4].modTarget = 12;
                    evaluateCustomModulationLanes(s, bad, 0.0f, lanes);
                    for (float v : lanes)
                        ASSERT_TRUE(std::isfinite(v));
                    ++checked;
                }
    EXPECT_EQ(allocations.allocations(), 0u);
    // Confirms that the loops covered the full grid: 4 banks x 2 layer modes x 7 x 7 points = 392
    // steps.
    EXPECT_EQ(checked, 4 * 2 * 49);
}
} // namespace
} // namespace tembra
