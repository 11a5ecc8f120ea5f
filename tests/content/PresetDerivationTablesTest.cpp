// The pure rules of the derived sound settings: which gesture a preset ID
// gets, how the almanac seed picks a voicing, which programs get a third
// effect, and the browser's words for a voiced program.
#include "content/presets/PresetDerivationTables.h"
#include "engine/effects/FxCatalogue.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace tembra::preset;

// Pins down the fixed tables and rules from which a preset's derived sound settings come. A
// gesture is looked up by the full ID, a voicing by category and seed bits, and a third effect by
// the end of the ID. The browser's sentence is then checked for the same category and seed inputs.
// Expected values are written out by hand, so a deliberate change to a table needs a matching
// change here.
TEST(CatalogGesture, ListedIdsGetTheirRowAndEveryOtherKeyTheDefault)
{
    struct Case
    {
        const char* key;
        float lane;
        bool reversal;
        float depth;
    };
    // A key must match a row exactly, and a miss gives lane 38, no reversal and depth -72. The
    // second listed row differs from that default only in its reversal flag, so that flag alone
    // shows the row was found.
    const Case cases[] = {
        { "user:281bd805-b30b-5d82-a8e5-5c8f0495310a", 3, true, -72 },   // first row
        { "user:3b8bb115-5b79-5d69-8918-76aa8be7c39a", 38, true, -72 },
        { "user:ef2cbc94-6e8f-54e6-bb9a-ebeb45061b8e", 3, false, -91 },  // last row
        { "user:ef2cbc94-6e8f-54e6-bb9a-ebeb45061b8f", 38, false, -72 }, // 41 characters, not listed
        { "user:ef2cbc94-6e8f-54e6-bb9a-ebeb45061b8e ", 38, false, -72 }, // 42 characters
        { "USER:281BD805-B30B-5D82-A8E5-5C8F0495310A", 38, false, -72 }, // letter case counts
        { "", 38, false, -72 },
    };
    for (const auto& c : cases)
    {
        const auto g = catalogGesture(c.key);
        EXPECT_EQ(g.laneValue, c.lane) << c.key;
        EXPECT_EQ(g.cutoffReversal, c.reversal) << c.key;
        EXPECT_EQ(g.ampDepth, c.depth) << c.key;
    }
}

TEST(AlmanacVoicingRules, SeedBitsPickCoreEffectsVariantAndAmount)
{
    const auto first = almanac::voicing("Bass", 0u);
    ASSERT_TRUE(first.valid);
    EXPECT_EQ(first.core, 0);
    EXPECT_EQ(first.firstEffect, 0);
    EXPECT_EQ(first.secondEffect, 3);
    EXPECT_EQ(first.variant, 0u);
    EXPECT_EQ(first.amount, 0.0f);

    // 0x37 sets bits 0, 1, 2, 4 and 5, and the 0xff above it fills the byte for the amount. Every
    // choice therefore moves away from its seed 0 value, and the amount reaches its top of 1.
    const auto second = almanac::voicing("Bass", 0x0000ff37u); // bits 0, 1, 2, 4, 5 and 8..15
    ASSERT_TRUE(second.valid);
    EXPECT_EQ(second.core, 1);
    EXPECT_EQ(second.firstEffect, 2);
    EXPECT_EQ(second.secondEffect, 7);
    EXPECT_EQ(second.variant, 3u);
    EXPECT_EQ(second.amount, 1.0f);

    // Bit 3 and bits above 15 choose nothing.
    const auto ignored = almanac::voicing("Bell", 0xffff0008u);
    // Bits 8 to 15 are zero in this seed, so the amount has to stay 0 although the upper half is
    // full.
    EXPECT_EQ(ignored.core, 3);
    EXPECT_EQ(ignored.variant, 0u);
    EXPECT_EQ(ignored.amount, 0.0f);

    // Only bit 15 is set, so the amount byte is 0x80 and the result 128/255. The tolerance covers
    // rounding to float.
    EXPECT_NEAR(almanac::voicing("Pad", 0x8000u).amount, 128.0f / 255.0f, 1e-7f);
}

TEST(AlmanacVoicingRules, OnlyTheExactCategoryHasAFamily)
{
    // Lower case, upper case, a trailing space, an unknown word and an empty text all miss: the
    // category is neither folded nor trimmed.
    for (const char* category : { "bass", "BASS", "Bass ", "Ambient", "" })
        EXPECT_FALSE(almanac::voicing(category, 0x37u).valid) << category;
    for (const auto& family : almanac::families)
        EXPECT_TRUE(almanac::voicing(family.category, 0u).valid) << family.category;
}

TEST(AlmanacVoicingRules, ThirdEffectsFollowTheIdEndingAndTheLastMatchWins)
{
    const auto prefix = std::string("factory:collection:v1:preset:");
    const auto none = almanac::thirdEffectFor(prefix + "00000000-0000-0000-0000-000000000000");
    // -1 means no third effect; it cannot be 0, because 0 is a real effect index.
    EXPECT_EQ(none.effect, -1);
    EXPECT_FALSE(none.octaveLayer);

    const auto reverb = almanac::thirdEffectFor(prefix + "c23a0069-69be-50e4-8606-28a370589ee7");
    EXPECT_EQ(reverb.effect, 8);
    EXPECT_FALSE(reverb.octaveLayer);

    // The text before the ending differs from the collection prefix used above, and the lookup
    // still succeeds.
    const auto octave = almanac::thirdEffectFor("user:48ab1964-24fd-560a-bb0b-64e0f784a558");
    EXPECT_EQ(octave.effect, 11);
    EXPECT_TRUE(octave.octaveLayer);

    // Only the end counts.
    EXPECT_EQ(almanac::thirdEffectFor("2a447292-0397-5769-bedd-08fb1a6b9e07-x").effect, -1);
}

TEST(AlmanacVoicingRules, TheBrowserDescribesTheLayerAndBothInserts)
{
    // Names come from the effect catalogue, so renaming an effect there does not break the test.
    // Returning std::string also lets the literals around it be joined with +.
    auto name = [](int type) { return std::string(tembra::fxTypeDisplayName(type)); };
    // "Bass", seed 0: core 0, effects 0 (type 38) and 3 (type 52).
    EXPECT_EQ(almanac::description("Bass", 0u), "A soft Vector Table layer supports the main oscillator. "
                                                 "The insert chain includes " + name(38) + " and " + name(52) + ".");
    // "Mallet", seed 7: core 3, effects 12 (type 55) and 11 (type 35).
    EXPECT_EQ(almanac::description("Mallet", 7u), "A bright Spectrum Partials layer supports the main oscillator. "
                                                   "The insert chain includes " + name(55) + " and " + name(35) + ".");
    // A category without a family gives an empty text, not a sentence with gaps.
    EXPECT_EQ(almanac::description("mallet", 7u), "");
}

TEST(AlmanacVoicingRules, RecipesUseCoreEffectTypesAndScaleWithTheAmount)
{
    for (const auto& recipe : almanac::effectRecipes)
    {
        EXPECT_GE(recipe.type, 34);
        EXPECT_LE(recipe.type, 56);
        EXPECT_GT(recipe.mix, 0.0f);
        EXPECT_LE(recipe.mix, 100.0f);
    }
    // Recipes are addressed by position, so inserting a row before these two shifts them and the
    // indices here must follow.
    const auto& echo = almanac::effectRecipes[10];
    // The two ends are compared exactly: amount 0 must give the first control's start value, and
    // amount 1 the second control's end value, without rounding error.
    EXPECT_EQ(echo.controls[0].at(0.0f), 45.0f);
    EXPECT_EQ(echo.controls[1].at(1.0f), 119.0f);
    EXPECT_TRUE(almanac::effectRecipes[11].allDefaults);
}
} // namespace
