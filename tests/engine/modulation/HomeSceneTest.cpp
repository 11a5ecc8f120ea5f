// Home scenes: target table, anchor and lane weights, motion positions,
// snapshot comparison and the display reader.
#include "engine/modulation/HomeScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <string>

namespace tembra
{
namespace
{
// Shared bad-input value. NaN is unequal even to itself, which the state comparison test at the
// end relies on.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Adds the four corner weights in float, so callers compare the result with 1 within a small
// tolerance instead of exactly.
float sum(const SceneWeights& w)
{
    return w[0] + w[1] + w[2] + w[3];
}

// One pad point with its anchors and the weights it should give. Weights and anchors share the
// order A, B, C, D, which on the default square means top left (0, 1), top right (1, 1), bottom
// left (0, 0) and bottom right (1, 0).
struct WeightCase
{
    const char* what;
    float x, y;
    SceneAnchors anchors;
    SceneWeights expected;
};

// Covers the plain square, clamping, and points that fall exactly on anchors.
TEST(HomeSceneWeights, WorkedPoints)
{
    const SceneAnchors moved {{{0.2f, 0.8f}, {0.7f, 0.9f}, {0.1f, 0.1f}, {0.9f, 0.2f}}};
    const SceneAnchors twoOnB {{{0.0f, 1.0f}, {0.6f, 0.6f}, {0.6f, 0.6f}, {1.0f, 0.0f}}};
    // On the default square A gets (1 - x) * y, so (0.25, 0.75) gives 0.75 * 0.75 = 0.5625, and B
    // gets x * y = 0.1875. The point (1.7, -3) is first clamped to (1, 0), which is corner D. A
    // point on one anchor gives it the full weight, and two anchors at the same spot share it as
    // 0.5 each, where a division by distance would divide by zero.
    const WeightCase cases[] = {
        {"default square", 0.25f, 0.75f, defaultSceneAnchors, {0.5625f, 0.1875f, 0.1875f, 0.0625f}},
        {"clamped to corner D", 1.7f, -3.0f, defaultSceneAnchors, {0.0f, 0.0f, 0.0f, 1.0f}},
        {"centre", 0.5f, 0.5f, defaultSceneAnchors, {0.25f, 0.25f, 0.25f, 0.25f}},
        {"on a moved anchor B", 0.7f, 0.9f, moved, {0.0f, 1.0f, 0.0f, 0.0f}},
        {"two anchors under the point", 0.6f, 0.6f, twoOnB, {0.0f, 0.5f, 0.5f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        const auto w = homeSceneWeights(c.x, c.y, c.anchors);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(w[i], c.expected[i], 1e-6f) << c.what << " corner " << i;
    }
}

// Checks the inversion without repeating its formula: the anchors blended by the returned weights
// must land on the point that was asked for. For example, four weights of 0.25 belong to the point
// (0.5, 0.525), the average of these anchors.
TEST(HomeSceneWeights, ConvexQuadInvertsTheBilinearMap)
{
    const SceneAnchors quad {{{0.1f, 0.9f}, {0.9f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.2f}}};
    for (float x : {0.3f, 0.5f, 0.7f})
        for (float y : {0.3f, 0.5f, 0.7f})
        {
            const auto w = homeSceneWeights(x, y, quad);
            EXPECT_NEAR(sum(w), 1.0f, 1e-5f);
            float px = 0.0f, py = 0.0f;
            for (std::size_t i = 0; i < 4; ++i)
            {
                // The sampled points lie inside the quadrilateral, so no weight should be
                // negative. The small allowance is for rounding in the inversion.
                EXPECT_GE(w[i], -1e-6f);
                px += w[i] * quad[i].x;
                py += w[i] * quad[i].y;
            }
            EXPECT_NEAR(px, x, 1e-4f);
            EXPECT_NEAR(py, y, 1e-4f);
        }
}

// With crossed edges the bilinear map folds over itself and a point may have more than one
// solution, so the weights fall back to inverse squared distance. The test recomputes that rule by
// hand.
TEST(HomeSceneWeights, SelfIntersectingQuadUsesInverseSquaredDistance)
{
    const SceneAnchors crossed {{{0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}}}; // B and D swapped
    const float x = 0.3f, y = 0.6f;
    const auto w = homeSceneWeights(x, y, crossed);
    std::array<float, 4> inverse {};
    float total = 0.0f;
    for (std::size_t i = 0; i < 4; ++i)
    {
        const float dx = x - crossed[i].x, dy = y - crossed[i].y;
        // For (0.3, 0.6) the squared distance to A is 0.09 + 0.16 = 0.25, giving an inverse of 4.
        // The four inverses add up to about 8.937, so A ends near 0.448. The point must stay off
        // the anchors, or this division would be by zero.
        inverse[i] = 1.0f / (dx * dx + dy * dy);
        total += inverse[i];
    }
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(w[i], inverse[i] / total, 1e-6f);
}

TEST(HomeSceneWeights, AlwaysSumToOne)
{
    // One set per kind of geometry: the square, a convex quadrilateral, four anchors collapsed
    // onto the centre, and anchors placed beyond the pad. The collapsed set has no area to invert,
    // and the grid below hits its shared point exactly or nearly so at i = j = 5.
    const SceneAnchors anchorsSet[] = {
        defaultSceneAnchors,
        {{{0.1f, 0.9f}, {0.9f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.2f}}},
        {{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}},
        {{{-1.0f, 2.0f}, {3.0f, 2.0f}, {0.0f, -1.0f}, {1.0f, 0.0f}}},
    };
    for (const auto& anchors : anchorsSet)
        for (int i = 0; i <= 10; ++i)
            for (int j = 0; j <= 10; ++j)
            {
                const auto w = homeSceneWeights(0.1f * static_cast<float>(i), 0.1f * static_cast<float>(j), anchors);
                // The sign of the weights is not checked here, unlike in the convex test, because
                // the grid also visits points outside some of these quadrilaterals.
                EXPECT_NEAR(sum(w), 1.0f, 1e-5f);
                for (float v : w)
                    EXPECT_TRUE(std::isfinite(v));
            }
}

// Anchors may also arrive as plain arrays, with x at index 0 and y at index 1. The results are
// compared exactly, so both forms must go through the same arithmetic.
TEST(HomeSceneWeights, AnchorsAsPairsGiveTheSameWeights)
{
    const std::array<std::array<float, 2>, 4> pairs {{{0.1f, 0.9f}, {0.9f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.2f}}};
    const SceneAnchors points {{{0.1f, 0.9f}, {0.9f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.2f}}};
    EXPECT_EQ(homeSceneWeights(0.4f, 0.6f, pairs), homeSceneWeights(0.4f, 0.6f, points));
    const std::array<std::array<float, 2>, 4> square {{{0.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}}};
    // The expected weights are sixteenths, which float stores exactly. Exact equality therefore
    // also demands that the array form of the unit square reaches the result without rounding
    // error.
    EXPECT_EQ(homeSceneWeights(0.25f, 0.75f, square), (SceneWeights {0.5625f, 0.1875f, 0.1875f, 0.0625f}));
}

// A bad coordinate is replaced on its own and the good one is kept, while a bad anchor merely has
// to leave weights that are finite and add up to one.
TEST(HomeSceneWeights, BadInputGivesFiniteWeights)
{
    const SceneAnchors moved {{{0.2f, 0.8f}, {0.7f, 0.9f}, {0.1f, 0.1f}, {0.9f, 0.2f}}};
    // A non-finite coordinate stands for the middle of the pad.
    EXPECT_EQ(homeSceneWeights(nan, nan, defaultSceneAnchors), homeSceneWeights(0.5f, 0.5f, defaultSceneAnchors));
    EXPECT_EQ(homeSceneWeights(0.3f, nan, moved), homeSceneWeights(0.3f, 0.5f, moved));
    const float inf = std::numeric_limits<float>::infinity();
    // Infinity is treated like NaN and becomes 0.5. It is not clamped to the nearest edge, which
    // would have turned minus infinity into 0.
    EXPECT_EQ(homeSceneWeights(-inf, 0.2f, moved), homeSceneWeights(0.5f, 0.2f, moved));

    SceneAnchors broken = moved;
    // No particular weights are promised for a damaged anchor, so the test asks for the sum and
    // finiteness and leaves the fallback open.
    broken[2].x = nan;
    const auto w = homeSceneWeights(0.3f, 0.4f, broken);
    EXPECT_NEAR(sum(w), 1.0f, 1e-5f);
    for (float v : w)
        EXPECT_TRUE(std::isfinite(v));
}

// A lane curve reshapes the pad position behind the weights, then forms new corner weights from
// it. With u = B + D and v = A + B, corner B gets u * v and corner C gets (1 - u) * (1 - v) after
// shaping.
TEST(HomeSceneWeights, LaneCurves)
{
    const auto centre = homeSceneWeights(0.5f, 0.5f, defaultSceneAnchors);
    const auto stepped = laneCornerWeights(centre, 4);
    // The centre is the tie case for the stepped curve. All corners weigh 0.25 there, and the
    // result must be B alone, which matches u = v = 0.5 both stepping up to 1.
    EXPECT_EQ(stepped, (SceneWeights {0.0f, 1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(laneCornerWeights(centre, 0), centre);
    // Curve numbers outside the known range, here 9 and -1, behave like curve 0 and return the
    // weights unchanged.
    EXPECT_EQ(laneCornerWeights(centre, 9), centre);
    EXPECT_EQ(laneCornerWeights(centre, -1), centre);
    const auto easeIn = laneCornerWeights(centre, 1); // u = v = 0.25
    // Ease-in squares u and v, so 0.5 becomes 0.25. B is then 0.25 * 0.25 = 0.0625 and C is 0.75 *
    // 0.75 = 0.5625.
    EXPECT_FLOAT_EQ(easeIn[1], 0.0625f);
    EXPECT_FLOAT_EQ(easeIn[2], 0.5625f);
    // The remaining curves are tested away from the centre because the smooth curve maps 0.5 to
    // 0.5, where it could not be told from the linear one.
    const auto quarter = homeSceneWeights(0.25f, 0.25f, defaultSceneAnchors);
    const auto easeOut = laneCornerWeights(quarter, 2); // 1 - 0.75^2 = 0.4375
    EXPECT_FLOAT_EQ(easeOut[1], 0.4375f * 0.4375f);
    const auto smooth = laneCornerWeights(quarter, 3); // 0.0625 * 2.5 = 0.15625
    EXPECT_FLOAT_EQ(smooth[1], 0.15625f * 0.15625f);
}

// The last argument picks the boundary rule: 1 folds the sum of position and offset back into the
// pad, 0 clamps it. So 0.9 + 0.3 = 1.2 becomes 0.8 when folded and 1 when clamped.
TEST(HomeSceneWeights, MotionPositions)
{
    EXPECT_FLOAT_EQ(sceneMotionPosition(0.9f, 0.3f, 1), 0.8f);
    EXPECT_FLOAT_EQ(sceneMotionPosition(0.2f, -0.5f, 1), 0.3f);
    EXPECT_FLOAT_EQ(sceneMotionPosition(0.9f, 0.3f, 0), 1.0f);
    EXPECT_FLOAT_EQ(sceneMotionPosition(0.2f, -0.5f, 0), 0.0f);
    // The sum of 2.75 lies more than one pad width outside. Folding repeats every 2, so it becomes
    // 0.75, whereas a single reflection at 1 would give -0.75.
    EXPECT_FLOAT_EQ(sceneMotionPosition(0.5f, 2.25f, 1), 0.75f);
    EXPECT_FLOAT_EQ(sceneMotionPosition(nan, 0.0f, 1), 0.5f);
    // An infinite offset gives the middle of the pad even in clamp mode, so the finiteness test
    // has to come before the clamp.
    EXPECT_FLOAT_EQ(sceneMotionPosition(0.3f, std::numeric_limits<float>::infinity(), 0), 0.5f);
}

// An independent copy of one target table row. The index is stored in the row so that a reordered
// table fails at the exact target. Parameter IDs are not unique: targets 2 and 27 share one, since
// the row for all oscillators carries the ID of oscillator 1, and rows 0 and 1 have an empty ID.
struct TargetCase
{
    int index;
    const char* label;
    const char* id;
    const char* unit;
    float minimum, maximum;
    bool logarithmic;
};

// Every row: label, parameter ID, unit, range and log flag.
constexpr TargetCase allTargets[] = {
        {0, "Off", "", "", 0.0f, 1.0f, false},
        {1, "All OSC Pitch", "", "st", -24.0f, 24.0f, false},
        {2, "All OSC WT Position", "wavetablePosition", "%", 0.0f, 1.0f, false},
        {3, "All OSC Warp", "osc1WarpAmount", "%", 0.0f, 1.0f, false},
        {4, "All OSC Pan", "pan", "pan", -1.0f, 1.0f, false},
        {5, "All OSC Level", "oscillatorGain", "dB", -60.0f, 6.0f, false},
        {6, "FM", "fmAmount", "%", 0.0f, 1.0f, false},
        {7, "Ring", "ringAmount", "%", 0.0f, 1.0f, false},
        {8, "SUB Level", "subGain", "dB", -60.0f, 0.0f, false},
        {9, "Noise Level", "noiseGain", "dB", -60.0f, 0.0f, false},
        {10, "Filter 1 Cutoff", "filterCutoffHz", "Hz", 20.0f, 20000.0f, true},
        {11, "Filter 1 Resonance", "filterResonance", "%", 0.0f, 1.0f, false},
        {12, "Filter 1 Drive", "filterDriveDb", "dB", 0.0f, 30.0f, false},
        {13, "Filter 1 Mix", "filter1Mix", "%", 0.0f, 1.0f, false},
        {14, "Filter 2 Cutoff", "filter2CutoffHz", "Hz", 20.0f, 20000.0f, true},
        {15, "Filter 2 Resonance", "filter2Resonance", "%", 0.0f, 1.0f, false},
        {16, "Filter 2 Drive", "filter2DriveDb", "dB", 0.0f, 30.0f, false},
        {17, "Filter 2 Mix", "filter2Mix", "%", 0.0f, 1.0f, false},
        {18, "Sculpt Amount", "vectorSculptAmount", "%", 0.0f, 1.0f, false},
        {19, "Unison Detune", "detuneCents", "ct", 0.0f, 50.0f, false},
        {20, "Stereo Spread", "stereoSpread", "%", 0.0f, 1.0f, false},
        {21, "AMP Attack", "attackMs", "ms", 1.0f, 5000.0f, true},
        {22, "AMP Release", "releaseMs", "ms", 1.0f, 10000.0f, true},
        {23, "Dorazi Amount", "doraziAmount", "%", 0.0f, 1.0f, false},
        {24, "Dorazi Size", "doraziSize", "ms", 15.0f, 250.0f, true},
        {25, "Dorazi Spread", "doraziSpread", "%", 0.0f, 1.0f, false},
        {26, "Dorazi Travel", "doraziTravel", "%", 0.0f, 1.0f, false},
        {27, "OSC 1 WT Position", "wavetablePosition", "%", 0.0f, 1.0f, false},
        {28, "OSC 1 Warp", "osc1WarpAmount", "%", 0.0f, 1.0f, false},
        {29, "OSC 1 Pan", "pan", "pan", -1.0f, 1.0f, false},
        {30, "OSC 1 Level", "oscillatorGain", "dB", -60.0f, 6.0f, false},
        {31, "OSC 2 WT Position", "osc2WavetablePosition", "%", 0.0f, 1.0f, false},
        {32, "OSC 2 Warp", "osc2WarpAmount", "%", 0.0f, 1.0f, false},
        {33, "OSC 2 Pan", "osc2Pan", "pan", -1.0f, 1.0f, false},
        {34, "OSC 2 Level", "osc2Gain", "dB", -60.0f, 6.0f, false},
        {35, "OSC 3 WT Position", "osc3WavetablePosition", "%", 0.0f, 1.0f, false},
        {36, "OSC 3 Warp", "osc3WarpAmount", "%", 0.0f, 1.0f, false},
        {37, "OSC 3 Pan", "osc3Pan", "pan", -1.0f, 1.0f, false},
        {38, "OSC 3 Level", "osc3Gain", "dB", -60.0f, 6.0f, false},
        {39, "OSC 4 WT Position", "osc4WavetablePosition", "%", 0.0f, 1.0f, false},
        {40, "OSC 4 Warp", "osc4WarpAmount", "%", 0.0f, 1.0f, false},
        {41, "OSC 4 Pan", "osc4Pan", "pan", -1.0f, 1.0f, false},
        {42, "OSC 4 Level", "osc4Gain", "dB", -60.0f, 6.0f, false},
        {43, "FX Slot 1 Mix", "fxSlot1Mix", "%", 0.0f, 1.0f, false},
        {44, "FX Slot 2 Mix", "fxSlot2Mix", "%", 0.0f, 1.0f, false},
        {45, "FX Slot 3 Mix", "fxSlot3Mix", "%", 0.0f, 1.0f, false},
        {46, "FX Slot 4 Mix", "fxSlot4Mix", "%", 0.0f, 1.0f, false},
        {47, "FX Slot 5 Mix", "fxSlot5Mix", "%", 0.0f, 1.0f, false},
        {48, "FX Slot 6 Mix", "fxSlot6Mix", "%", 0.0f, 1.0f, false},
        {49, "FX Slot 7 Mix", "fxSlot7Mix", "%", 0.0f, 1.0f, false},
        {50, "FX Slot 8 Mix", "fxSlot8Mix", "%", 0.0f, 1.0f, false},
        {51, "FX Slot 9 Mix", "fxSlot9Mix", "%", 0.0f, 1.0f, false},
        {52, "FX Slot 10 Mix", "fxSlot10Mix", "%", 0.0f, 1.0f, false},
        {53, "FX Slot 11 Mix", "fxSlot11Mix", "%", 0.0f, 1.0f, false},
        {54, "FX Slot 12 Mix", "fxSlot12Mix", "%", 0.0f, 1.0f, false},
        {55, "FX Slot 13 Mix", "fxSlot13Mix", "%", 0.0f, 1.0f, false},
        {56, "FX Slot 14 Mix", "fxSlot14Mix", "%", 0.0f, 1.0f, false},
        {57, "FX Slot 15 Mix", "fxSlot15Mix", "%", 0.0f, 1.0f, false},
        {58, "FX Slot 16 Mix", "fxSlot16Mix", "%", 0.0f, 1.0f, false},
};

TEST(HomeSceneTargets, Table)
{
    // This has to be an ASSERT because the loop indexes homeSceneTargets by the expected rows, and
    // a shorter table would be read past its end.
    ASSERT_EQ(homeSceneTargets.size(), std::size(allTargets));
    for (const auto& c : allTargets)
    {
        const auto& t = homeSceneTargets[static_cast<std::size_t>(c.index)];
        // Compares the text, since equal string literals need not share an address.
        EXPECT_STREQ(t.label, c.label) << c.index;
        EXPECT_STREQ(t.parameterId, c.id) << c.index;
        EXPECT_STREQ(t.unit, c.unit) << c.index;
        EXPECT_EQ(t.minimum, c.minimum) << c.index;
        EXPECT_EQ(t.maximum, c.maximum) << c.index;
        EXPECT_EQ(t.logarithmic, c.logarithmic) << c.index;
    }
}

TEST(HomeSceneTargets, NormalisationRoundTrips)
{
    // Logarithmic targets normalise by ratio: 12000 Hz in the range 20 to 20000 gives ln(600) /
    // ln(1000), about 0.926. Linear ones use the distance from the minimum, so 7 semitones in -24
    // to 24 gives 31 / 48.
    EXPECT_NEAR(normaliseSceneValue(10, 12000.0f), 0.9260504f, 1e-6f);
    EXPECT_NEAR(normaliseSceneValue(22, 200.0f), 0.5752575f, 1e-6f);
    EXPECT_FLOAT_EQ(normaliseSceneValue(1, 7.0f), 31.0f / 48.0f);
    EXPECT_FLOAT_EQ(normaliseSceneValue(10, 5.0f), 0.0f);   // below the minimum
    EXPECT_FLOAT_EQ(normaliseSceneValue(12, 45.0f), 1.0f);  // clamped
    // Starts at 1 to skip the Off row. The values 0 and 1 test both ends of each range, and 0.3 a
    // point where a mix-up of linear and logarithmic scaling between the two functions would show.
    for (int target = 1; target < homeSceneTargetCount; ++target)
        for (float u : {0.0f, 0.3f, 1.0f})
            EXPECT_NEAR(normaliseSceneValue(target, sceneTargetValue(target, u)), u, 1e-5f) << target;
}

// Base state for the reader and comparison tests. Values differ between oscillators to expose a
// wrong index, the fourth gain is 0 to reach the decibel floor, and the first and last FX slots
// are set to pin both ends of the slot targets. Unset fields keep their defaults, which the Dorazi
// size check uses.
HomeSceneAudioState sampleState()
{
    HomeSceneAudioState s;
    s.osc1Position = 0.1f;
    s.osc2Position = 0.2f;
    s.osc3Position = 0.3f;
    s.osc4Position = 0.4f;
    s.gain = {1.0f, 0.5f, 0.25f, 0.0f};
    s.warpAmount = {0.1f, 0.2f, 0.3f, 0.4f};
    s.pan = {-0.5f, 0.0f, 0.25f, 0.5f};
    s.filter1CutoffHz = 1000.0f;
    s.filter1Drive = 2.0f;
    s.attackSeconds = 0.01f;
    s.releaseSeconds = 0.25f;
    s.fxSlots[0].mix = 0.3f;
    s.fxSlots[15].mix = 0.9f;
    return s;
}

TEST(HomeSceneAudioStateTest, DefaultsAndDisplayValues)
{
    const HomeSceneAudioState fresh;
    EXPECT_FLOAT_EQ(fresh.doraziSizeMs, 80.0f);
    EXPECT_FLOAT_EQ(fresh.doraziSpread, 0.65f);
    EXPECT_FLOAT_EQ(fresh.doraziTravel, 0.35f);
    EXPECT_EQ(fresh.performance.activeAnchors, defaultSceneAnchors);
    EXPECT_EQ(fresh.performance.toneCorners, defaultToneScenes);

    const auto s = sampleState();
    EXPECT_FLOAT_EQ(readSceneDisplayValue(s, 5), 0.0f);
    EXPECT_FLOAT_EQ(readSceneDisplayValue(s, 42), -100.0f);
    // Gains and drives are stored as linear factors: 0.5 reads as 20 * log10(0.5), about -6.02 dB,
    // and a drive of 2 as about +6.02 dB.
    EXPECT_NEAR(readSceneDisplayValue(s, 34), -6.0206f, 1e-4f);
    EXPECT_FLOAT_EQ(readSceneDisplayValue(s, 21), 10.0f);
    EXPECT_FLOAT_EQ(readSceneDisplayValue(s, 22), 250.0f);
    // Target 2 addresses the position of all oscillators, but a display needs one number, so it
    // reads oscillator 1. Target 5 above does the same for level.
    EXPECT_FLOAT_EQ(readSceneDisplayValue(s, 2), 0.1f);
    EXPECT_FLOAT_EQ(readSceneDisplayValue(s, 39), 0.4f);
    EXPECT_FLOAT_EQ(readSceneDisplayValue(s, 36), 0.3f);
    EXPECT_FLOAT_EQ(readSceneDisplayValue(s, 33), 0.0f);
    EXPECT_FLOAT_EQ(readSceneDisplayValue(s, 10), 1000.0f);
    EXPECT_NEAR(readSceneDisplayValue(s, 12), 6.0206f, 1e-4f);
    EXPECT_FLOAT_EQ(readSceneDisplayValue(s, 24), 80.0f);
    EXPECT_FLOAT_EQ(readSceneDisplayValue(s, 43), 0.3f);
    EXPECT_FLOAT_EQ(readSceneDisplayValue(s, 58), 0.9f);
    // Off and the pitch of all oscillators read as 0, and so do indices outside the table.
    for (int target : {0, 1, 59, -1, 1000})
        EXPECT_EQ(readSceneDisplayValue(s, target), 0.0f) << target;
}

TEST(HomeSceneAudioStateTest, CompareDetectsEveryChangeAndNothingElse)
{
    const auto base = sampleState();
    // Capturing from a snapshot must hand back an equal snapshot, which lets templated callers
    // treat both state types alike.
    EXPECT_TRUE(sameHomeSceneInput(base, captureHomeSceneAudioState(base)));

    using Change = std::function<void(HomeSceneAudioState&)>;
    // The cases reach into nested arrays as well as plain fields. The Dorazi travel moves by just
    // 0.01 from its default of 0.35, so a comparison with a loose tolerance would miss it.
    const std::pair<const char*, Change> changes[] = {
        {"phase", [](auto& s) { s.osc1Phase = 0.5f; }},
        {"fine", [](auto& s) { s.fineCents[3] = 1.0f; }},
        {"coarse", [](auto& s) { s.coarseSemitones[1] = -1; }},
        {"scene cutoff switch", [](auto& s) { s.filter2SceneCutoff = true; }},
        {"sculpt mode", [](auto& s) { s.sculptMode = 4; }},
        {"dorazi travel", [](auto& s) { s.doraziTravel = 0.36f; }},
        {"bank", [](auto& s) { s.performance.bank = 2; }},
        {"lane corner", [](auto& s) { s.performance.customLanes[7].corners[2] = 0.51f; }},
        {"lane mod target", [](auto& s) { s.performance.customLanes[0].modTarget = 3; }},
        {"anchor", [](auto& s) { s.performance.layerAnchors[2][1].y = 0.9f; }},
        {"tone pitch", [](auto& s) { s.performance.tonePitch[2] = 1.0f; }},
        {"motion", [](auto& s) { s.motionEnabled = true; }},
        {"boundary", [](auto& s) { s.boundaryMode = 1; }},
        {"slot type", [](auto& s) { s.fxSlots[9].type = 14; }},
        {"slot drive", [](auto& s) { s.fxSlots[4].distDriveDb = 3.0f; }},
        {"NaN anywhere", [](auto& s) { s.fxChorusMix = std::numeric_limits<float>::quiet_NaN(); }},
    };
    for (const auto& [what, change] : changes)
    {
        auto other = base;
        change(other);
        EXPECT_FALSE(sameHomeSceneInput(base, other)) << what;
    }
    auto zeroSign = base;
    // Rules out a bytewise comparison, which would see the sign bit and report a change where the
    // value is the same.
    zeroSign.fmAmount = -0.0f;
    EXPECT_TRUE(sameHomeSceneInput(base, zeroSign)) << "+0 equals -0";

    auto withNan = base;
    withNan.performance.amount = nan;
    // The state is compared with itself on purpose. Returning early for equal addresses would give
    // true, but a state holding NaN must count as changed each time.
    EXPECT_FALSE(sameHomeSceneInput(withNan, withNan));
}
} // namespace
} // namespace tembra
