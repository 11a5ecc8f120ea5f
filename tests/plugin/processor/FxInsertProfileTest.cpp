// Factory voicings: the catalogue defaults with each type's curated values,
// clamped modes, the echo's extra variants and the core types' positions.
#include "plugin/fxmodel/FxInsertProfile.h"

#include "engine/effects/CoreFxControls.h"
#include "engine/effects/FxDetailControls.h"

#include <gtest/gtest.h>

using tembra::expandedFxSpec;
using tembra::fxInsertProfile;
using tembra::fxInsertProfileMixPercent;

// Variants count from 0, so 9 is the tenth mode. For the echo, type 15, a mode also sets
// echoVariant: mode 9 gives 2, while the ordinary mode 3 gives 0. The mix is read through a helper
// as a percentage, and the other values come straight from the bank of the profile's own type.
TEST(FxInsertProfile, EchoTenthModeIsTheSecondExtraVariant)
{
    const auto profile = fxInsertProfile(15, 9);
    const auto& bank = profile.bank(15);
    EXPECT_EQ(bank.mode, 9);
    EXPECT_EQ(bank.echoVariant, 2);
    EXPECT_EQ(fxInsertProfileMixPercent(profile), 52.0f);
    EXPECT_EQ(profile.outputDb, 4.0f);
    EXPECT_EQ(bank.controls[0], 680.0f);
    EXPECT_EQ(bank.controls[3], 78.0f);
    EXPECT_EQ(bank.details[7], 35.0f);
    EXPECT_EQ(fxInsertProfile(15, 3).bank(15).echoVariant, 0);
}

// Checks the clamp at both ends for each type in the loop. With modeCount 10, for example, last is
// 9, a request for 14 must give the controls and mode of 9, and -3 must give mode 0 with the mix
// of variant 0.
TEST(FxInsertProfile, VariantsOutsideTheModesAreClamped)
{
    for (int type = 14; type <= 56; ++type)
    {
        // Type 32 is left out of the catalogue loops; the last test checks its mix on its own.
        if (type == 32)
            continue;
        const int last = expandedFxSpec(type).modeCount - 1;
        EXPECT_EQ(fxInsertProfile(type, last + 5).bank(type).controls, fxInsertProfile(type, last).bank(type).controls) << type;
        EXPECT_EQ(fxInsertProfile(type, last + 5).bank(type).mode, last) << type;
        EXPECT_EQ(fxInsertProfile(type, -3).bank(type).mode, 0) << type;
        EXPECT_EQ(fxInsertProfileMixPercent(fxInsertProfile(type, -3)), fxInsertProfileMixPercent(fxInsertProfile(type, 0))) << type;
    }
}

// Spot checks of single table values, so that a shifted row or column is noticed. The first list
// covers controls and details, the second the mix in percent and the output level in decibels.
TEST(FxInsertProfile, TableValuesOfSomeModes)
{
    struct Case
    {
        int type, variant;
        // Selects the array to read: details when true, controls when false.
        bool detail;
        int index; // 1-based
        float value;
    };
    const Case cases[] {
        {14, 6, false, 3, 9000.0f}, {14, 6, false, 4, 85.0f}, {14, 6, false, 11, 60.0f}, {14, 5, true, 1, 1.35f},
        {14, 11, true, 21, 8.0f},   {14, 0, true, 5, 34.0f},  {16, 6, true, 8, 32.0f},   {18, 4, false, 7, 36.0f},
        {20, 4, false, 6, 6500.0f}, {21, 2, false, 1, 90.0f}, {23, 4, false, 1, 0.44f},  {23, 4, false, 3, 15.0f},
        {24, 3, false, 1, 0.16f},   {25, 2, false, 4, -48.0f}, {26, 0, false, 16, 1.0f}, {27, 4, false, 2, 8.0f},
        {28, 1, false, 1, -28.0f},  {30, 0, false, 16, -4.0f}, {31, 1, false, 8, 0.0f},  {33, 5, false, 2, 28.0f},
    };
    for (const auto& c : cases)
    {
        const auto profile = fxInsertProfile(c.type, c.variant);
        const auto& bank = profile.bank(c.type);
        // The list counts from 1 and the arrays from 0, so {14, 6, false, 3, 9000.0f} reads
        // controls[2] of type 14 in variant 6.
        const float v = c.detail ? bank.details[static_cast<std::size_t>(c.index - 1)] : bank.controls[static_cast<std::size_t>(c.index - 1)];
        EXPECT_FLOAT_EQ(v, c.value) << c.type << "/" << c.variant << (c.detail ? " D" : " P") << c.index;
    }
    const std::tuple<int, int, float, float> mixes[] {{14, 7, 52, 5}, {16, 0, 100, 0}, {16, 4, 72, 0}, {19, 0, 62, -6},
                                                      {21, 0, 60, 3}, {22, 0, 68, 0}, {22, 1, 100, 0}, {29, 0, 100, -14},
                                                      {31, 0, 64, 7}, {27, 4, 100, -2}};
    for (const auto& [type, variant, mix, out] : mixes)
    {
        const auto profile = fxInsertProfile(type, variant);
        EXPECT_EQ(fxInsertProfileMixPercent(profile), mix) << type << "/" << variant;
        EXPECT_EQ(profile.outputDb, out) << type << "/" << variant;
    }
}

TEST(FxInsertProfile, VoicedControlsLieInTheirCatalogueRanges)
{
    // The loop stops at 33 because the types from 34 on store positions between 0 and 1 instead of
    // values in the control's own unit. The next test checks those.
    for (int type = 14; type <= 33; ++type)
    {
        if (type == 32)
            continue;
        const auto& spec = expandedFxSpec(type);
        const auto& details = tembra::expandedFxDetailSpec(type);
        for (int variant = 0; variant < spec.modeCount; ++variant)
        {
            const auto profile = fxInsertProfile(type, variant);
            const auto& bank = profile.bank(type);
            for (int c = 0; c < spec.controlCount; ++c)
            {
                const auto& control = spec.controls[static_cast<std::size_t>(c)];
                const float v = bank.controls[static_cast<std::size_t>(c)];
                // Testing both bounds also catches NaN, since a comparison with NaN is false.
                EXPECT_TRUE(v >= control.minimum && v <= control.maximum) << type << "/" << variant << " P" << c + 1 << " = " << v;
            }
            for (int d = 0; d < details.controlCount; ++d)
            {
                const auto& control = details.controls[static_cast<std::size_t>(d)];
                const float v = bank.details[static_cast<std::size_t>(d)];
                EXPECT_TRUE(v >= control.minimum && v <= control.maximum) << type << "/" << variant << " D" << d + 1 << " = " << v;
            }
        }
    }
}

// For these types the profile must hold, for each control, the position that maps back to the
// default of that mode. The specification is fetched per variant because coreFxSpec takes the mode
// as well as the type.
TEST(FxInsertProfile, CoreTypesHoldThePositionsOfTheirModeDefaults)
{
    for (int type = 34; type <= 56; ++type)
        for (int variant = 0; variant < expandedFxSpec(type).modeCount; ++variant)
        {
            const auto profile = fxInsertProfile(type, variant);
            const auto& bank = profile.bank(type);
            const auto core = tembra::coreFxSpec(type, variant);
            EXPECT_EQ(fxInsertProfileMixPercent(profile), 100.0f);
            for (int i = 0; i < tembra::maxCoreFxControls; ++i)
            {
                // The positions run on from one array into the other: the first 16 lie in
                // controls, the rest in details, so i = 18 reads details[2].
                const float position = i < 16 ? bank.controls[static_cast<std::size_t>(i)] : bank.details[static_cast<std::size_t>(i - 16)];
                // Positions past the controls that this mode uses must stay at zero.
                if (i >= core.controlCount)
                {
                    EXPECT_EQ(position, 0.0f);
                    continue;
                }
                const auto& control = core.controls[static_cast<std::size_t>(i)];
                ASSERT_TRUE(position >= 0.0f && position <= 1.0f) << type << "/" << variant << " #" << i;
                const float back = tembra::coreFxMapNormalized(control, position);
                // The tolerance grows with the default but never drops below 0.001: a default of
                // 2000 may be off by 2, one of 0.5 by 0.001. This allows for float rounding on the
                // way to a position and back.
                EXPECT_NEAR(back, control.defaultValue, 1e-3f * std::max(1.0f, std::abs(control.defaultValue)))
                    << type << "/" << variant << " #" << i;
            }
        }
}

TEST(FxInsertProfile, TheSlotIsEnabledAndTyped)
{
    const auto profile = fxInsertProfile(18, 1);
    EXPECT_TRUE(profile.enabled);
    EXPECT_EQ(profile.type, 18);
    EXPECT_EQ(fxInsertProfileMixPercent(fxInsertProfile(32, 0)), 100.0f);
}
