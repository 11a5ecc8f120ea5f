// Range maths and single-precision defaults: skews for a centre, the values
// at mid-travel, computed defaults (MSEG times, scene corners, anchors) and
// the normalise / denormalise / snap functions of each kind.
#include "LayoutTestSupport.h"

#include "plugin/parameters/ParameterLayoutBuilder.h"
#include "plugin/parameters/ParameterManifest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tembra::parameters::test
{
namespace
{
// Checks the numbers behind the parameters: how ranges map to and from 0 to 1, and which defaults
// the layout ends up with. Most expectations look up a declaration by ID in the shared layout,
// while one test walks the entire list for rules that hold across kinds. The final test builds
// bare declarations of its own, so it exercises the mapping functions without depending on the
// layout. Many comparisons are exact on purpose, because a calculation done in double precision
// can land on a neighbouring float.
struct CentredRange
{
    const char* id;
    float centre;
};

// Every skewed range of positions 0 to 5,590, with the value it puts at mid-travel.
constexpr CentredRange centredRanges[] = {
    { "filterCutoffHz", 1000.0f },
    { "filter2CutoffHz", 1000.0f },
    { "lfo1RateHz", 1.0f },
    { "lfo4RateHz", 1.0f },
    { "vectorMotionRateHz", 0.5f },
    { "mseg1DurationMs", 2000.0f },
    { "mod17SmoothingMs", 30.0f },
    { "fxDelayLowpassHz", 5000.0f },
    { "fxSlot4DelayLowpassHz", 5000.0f },
    { "fxSlot1EqLowFrequencyHz", 120.0f },
    { "fxSlot1EqMidFrequencyHz", 1000.0f },
    { "fxSlot1EqMidQ", 0.9f },
    { "fxSlot1EqHighFrequencyHz", 8000.0f },
    { "fxSlot1CompressorRatio", 4.0f },
    { "fxSlot1CompressorAttackMs", 10.0f },
    { "fxSlot1CompressorReleaseMs", 120.0f },
    { "fxSlot1LimiterReleaseMs", 80.0f },
    { "fxSlot1VortrixBodyHz", 600.0f },
    { "fxSlot1FerrixToneHz", 1100.0f },
    { "fxSlot1GlowmeltToneHz", 7500.0f },
};

TEST(ParameterRanges, SkewedRangesPutTheirCentreAtMidTravel)
{
    for (const CentredRange& c : centredRanges)
    {
        SCOPED_TRACE(c.id);
        // Needed before find(), which throws for an ID that is not in the layout.
        ASSERT_TRUE(has(c.id));
        const ParameterRange& range = find(c.id).range;
        // With a skew of 1 the mapping is linear and mid-travel is just the arithmetic middle, so
        // the row would not belong in this table.
        EXPECT_NE(range.skew, 1.0f);
        // The tolerance scales with the centre: 0.002 at 1,000 Hz, 0.01 at 5,000 Hz. It leaves
        // room for rounding in the power and logarithm steps, unlike the exact skew check that
        // follows.
        EXPECT_NEAR(rangeConvertFrom0to1(range, 0.5f), c.centre, c.centre * 2.0e-6f);
        // The stored skew is the single-precision centre formula, to the last bit.
        EXPECT_EQ(range.skew, skewForCentre(range.start, range.end, c.centre));
    }
}

TEST(ParameterRanges, DeclaredSkewsKeepTheirLiteralValue)
{
    // In double precision the duration's centre formula would round to 0.29807657.
    EXPECT_EQ(find("mseg2DurationMs").range.skew, 0.29807654f);
    // Shows that the two results really are different floats. They are one step apart, about 3e-8
    // at this size, so an approximate comparison would not tell them apart.
    EXPECT_NE(static_cast<float>(std::log(0.5) / std::log((2000.0 - 50.0) / (20000.0 - 50.0))), 0.29807654f);
    EXPECT_EQ(find("filterCutoffHz").range.skew, 0.22990455f);
    EXPECT_EQ(find("sceneToneB2").range.skew, 0.28f);
    // A skew of 0.5 puts mid-travel a quarter of the way up the range, since 0.5 ^ (1 / 0.5) =
    // 0.25.
    EXPECT_EQ(find("doraziSize").range.skew, 0.5f);
    // The dorazi grain size has 73.75 at mid-travel, below its default of 80.
    EXPECT_FLOAT_EQ(rangeConvertFrom0to1(find("doraziSize").range, 0.5f), 73.75f);
}

TEST(ParameterRanges, NoSymmetricOrCustomMappingsAndOnlyKnownSkews)
{
    // Only the sixteen vector equalizer modes carry the zero mapping.
    const auto isVectorEqualizerMode = [](const std::string& id)
    {
        for (int slot = 1; slot <= 16; ++slot)
            if (id == "fxSlot" + std::to_string(slot) + "VectorEqualizerMode")
                return true;
        return false;
    };
    for (const auto& d : layout())
    {
        // Works in both directions: a listed mode without the flag fails, and so does any other
        // parameter that has it.
        EXPECT_EQ(d.range.zeroMapping, isVectorEqualizerMode(d.id)) << d.id;
        // An empty range would leave nothing to divide by when a value is normalised.
        EXPECT_LT(d.range.start, d.range.end) << d.id;
        EXPECT_GT(d.range.skew, 0.0f) << d.id;
        // Kinds other than floating move in whole steps along a linear range, so their normalised
        // positions are evenly spaced.
        if (d.kind != ParameterKind::floating)
        {
            EXPECT_EQ(d.range.skew, 1.0f) << d.id;
            EXPECT_EQ(d.range.interval, 1.0f) << d.id;
        }
        EXPECT_GE(d.defaultValue, d.range.start) << d.id;
        EXPECT_LE(d.defaultValue, d.range.end) << d.id;
        // The own-bank markers are hidden from automation (checked on their own).
        if (d.id.find("FmOwnInitialized") == std::string::npos)
        {
            EXPECT_TRUE(d.automatable) << d.id;
        }
    }
}

TEST(ParameterDefaults, MsegTimesAreSpacedInSinglePrecision)
{
    struct Time
    {
        int k;
        float value;
    };
    // The 32 times span 0 to 100 with 31 equal gaps, so time k is (k - 1) * 100 / 31. For k = 16
    // that is 1500 / 31, about 48.387.
    constexpr Time times[] = { { 1, 0.0f },          { 2, 3.2258065f },  { 3, 6.451613f },   { 4, 9.67742f },
                               { 16, 48.387096f },   { 31, 96.77419f },  { 32, 100.0f } };
    for (const int n : { 1, 2 })
        for (const Time& t : times)
        {
            const std::string id = "mseg" + std::to_string(n) + "Time" + std::to_string(t.k);
            EXPECT_EQ(find(id).defaultValue, t.value) << id;
            EXPECT_EQ(exactFloatText(find(id).defaultValue), exactFloatText(t.value)) << id;
        }
    // Numbering starts at 1 and ends at 32 for times. Curves and segment types belong to the gaps
    // between them, so those stop at 31.
    EXPECT_FALSE(has("mseg1Time0"));
    EXPECT_FALSE(has("mseg1Time33"));
    EXPECT_FALSE(has("mseg1Curve32"));
    EXPECT_FALSE(has("mseg2SegmentType32"));
}

TEST(ParameterDefaults, SceneCornersScaleFractionsInSinglePrecision)
{
    // The odd last digits are expected: 0.15f is slightly above 0.15, and multiplying it by 100.0f
    // rounds to 15.000001 rather than 15. Likewise 0.6f * 100.0f gives 60.000004.
    EXPECT_EQ(exactFloatText(find("sceneToneA1").defaultValue), "15.000001");
    EXPECT_EQ(exactFloatText(find("sceneToneC3").defaultValue), "60.000004");
    EXPECT_EQ(exactFloatText(find("sceneToneD3").defaultValue), "15.000001");
    EXPECT_EQ(find("sceneToneA2").defaultValue, 18000.0f);
    EXPECT_EQ(find("sceneToneC4").defaultValue, 8.0f);
    EXPECT_EQ(find("sceneFxC1").defaultValue, 14.0f);
    // Written as a float product so that the expected value goes through the same rounding as a
    // scaled fraction.
    EXPECT_EQ(find("sceneFxD3").defaultValue, 0.48f * 100.0f);
    // The two drive targets share 0 to 24 from different bank positions.
    EXPECT_EQ(find("sceneToneB4").range, find("sceneFxB1").range);
    EXPECT_EQ(find("sceneToneB4").range.end, 24.0f);
}

TEST(ParameterDefaults, AnchorsSitAtThePadCorners)
{
    for (int mode = 0; mode <= 3; ++mode)
    {
        // The first digit of an anchor ID is the mode and the second the anchor, both counted from
        // 0. An odd anchor has X at 100, and anchors 2 and 3 have Y at 0, so anchor 3 sits at
        // (100, 0).
        const std::string prefix = "sceneAnchor" + std::to_string(mode);
        EXPECT_EQ(find(prefix + "0X").defaultValue, 0.0f);
        EXPECT_EQ(find(prefix + "0Y").defaultValue, 100.0f);
        EXPECT_EQ(find(prefix + "1X").defaultValue, 100.0f);
        EXPECT_EQ(find(prefix + "1Y").defaultValue, 100.0f);
        EXPECT_EQ(find(prefix + "2X").defaultValue, 0.0f);
        EXPECT_EQ(find(prefix + "2Y").defaultValue, 0.0f);
        EXPECT_EQ(find(prefix + "3X").defaultValue, 100.0f);
        EXPECT_EQ(find(prefix + "3Y").defaultValue, 0.0f);
        EXPECT_EQ(find("scenePosition" + std::to_string(mode) + "Y").defaultValue, 50.0f);
    }
    // Display names keep the zero-based numbers of the IDs: mode 2, anchor 3 reads "Scene 2 Anchor
    // 3Y".
    EXPECT_EQ(find("sceneAnchor23Y").name, "Scene 2 Anchor 3Y");
    EXPECT_EQ(find("scenePosition2Y").name, "Scene 2 Position Y");
}

TEST(ParameterDefaults, ExpandedEffectControlsComeFromTheCatalogue)
{
    const auto& threshold = find("fxSlot1LimitV2P1");
    EXPECT_EQ(threshold.name, "FX Slot 1 Lookahead Limiter THRESHOLD");
    // Exact comparison of the whole range, including its interval and skew, not just its two ends.
    EXPECT_EQ(threshold.range, floatRange(-36.0f, 0.0f, 0.001f));
    EXPECT_EQ(threshold.defaultValue, -3.0f);
    EXPECT_EQ(find("fxSlot1LimitV2P2").name, "FX Slot 1 Lookahead Limiter CEILING");
    EXPECT_EQ(find("fxSlot1LimitV2P3").name, "FX Slot 1 Lookahead Limiter RELEASE");
    EXPECT_EQ(find("fxSlot1LimitV2Sync").name, "FX Slot 1 Lookahead Limiter Clock");
    EXPECT_EQ(find("fxSlot1LimitV2Division").defaultValue, 6.0f);
    // The default of a choice is an index from 0, so 6 selects the seventh text.
    EXPECT_EQ(find("fxSlot1LimitV2Division").choices->at(6), "1/16");
    EXPECT_EQ(find("fxSlot1SpaceP1").name, "FX Slot 1 Space Reverb DECAY");
    EXPECT_EQ(find("fxSlot6ParamEQMode").name, "FX Slot 6 4-Band Parametric EQ Mode");
    EXPECT_TRUE(has("fxSlot1SpaceP9"));
    EXPECT_GE(positionOf("fxSlot1SpaceP10"), declaredThroughSceneLanes); // a shimmer control, declared later
    EXPECT_TRUE(has("fxSlot8ParamEQP16"));
    EXPECT_FALSE(has("fxSlot1SpectralP6"));
    // Together with the three names above, this fixes the limiter at exactly P1 to P3.
    EXPECT_FALSE(has("fxSlot1LimitV2P4"));
    EXPECT_GE(positionOf("fxSlot1ResonanceMode"), declaredThroughSceneLanes); // declared for all slots later
}

TEST(ParameterKinds, MappingFunctionsFollowTheFramework)
{
    ParameterDeclaration choice;
    choice.kind = ParameterKind::choice;
    choice.range = { 0.0f, 3.0f, 1.0f, 1.0f, false };
    // Four choices make a range of 0 to 3, so index 2 sits at 2/3. Converting 2/3 back below must
    // return 2 despite the inexact fraction.
    EXPECT_FLOAT_EQ(choice.convertTo0to1(2.0f), 2.0f / 3.0f);
    EXPECT_EQ(choice.convertFrom0to1(0.5f), 2.0f); // 1.5 rounds half to even
    EXPECT_EQ(choice.convertFrom0to1(2.0f / 3.0f), 2.0f);
    // Normalised input outside 0 to 1 is clamped to the first or last index.
    EXPECT_EQ(choice.convertFrom0to1(-1.0f), 0.0f);
    EXPECT_EQ(choice.convertFrom0to1(7.0f), 3.0f);

    ParameterDeclaration integer;
    integer.kind = ParameterKind::integer;
    integer.range = { -24.0f, 24.0f, 1.0f, 1.0f, false };
    // Zero lies 24 steps into a span of 48, hence exactly 0.5.
    EXPECT_EQ(integer.convertTo0to1(0.0f), 0.5f);
    EXPECT_EQ(integer.convertFrom0to1(0.5f), 0.0f);
    EXPECT_EQ(integer.convertFrom0to1(1.0f), 24.0f);

    ParameterDeclaration floating;
    floating.kind = ParameterKind::floating;
    floating.range = floatRange(0.0f, 100.0f, 0.01f);
    // Snapping clamps to the ends of the range, so -5 becomes 0 and 500 becomes 100.
    EXPECT_EQ(floating.snapToLegalValue(-5.0f), 0.0f);
    EXPECT_EQ(floating.snapToLegalValue(500.0f), 100.0f);
    EXPECT_EQ(floating.convertTo0to1(50.0f), 0.5f);

    ParameterDeclaration zero;
    // The last field turns on the zero mapping. Both conversions then return 0 for an input of 1,
    // where the same range without the flag would give 1.
    zero.range = { 0.0f, 1.0f, 1.0f, 1.0f, true };
    EXPECT_EQ(zero.convertTo0to1(1.0f), 0.0f);
    EXPECT_EQ(zero.convertFrom0to1(1.0f), 0.0f);
    EXPECT_EQ(zero.cloneDefault(), 0.0f);

    ParameterDeclaration toggle;
    toggle.kind = ParameterKind::boolean;
    toggle.range = { 0.0f, 1.0f, 1.0f, 1.0f, false };
    toggle.defaultValue = 1.0f;
    EXPECT_EQ(toggle.normalisedDefault(), 1.0f);
}

} // namespace
} // namespace tembra::parameters::test
