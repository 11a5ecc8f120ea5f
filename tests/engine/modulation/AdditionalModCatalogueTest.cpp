// Contract of the additional destination catalogue: its codes, order and
// descriptors are stored in saved sounds and read by presets and the editor.
#include "engine/modulation/AdditionalModDescriptor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>
#include <string_view>

namespace tembra
{
namespace
{
// The expected content of one catalogue row. All fields but globalOnly are compared with the
// descriptor, while globalOnly lives in the destination table that runs parallel to it.
struct RowCase
{
    int row;
    const char* id;
    const char* name;
    float minimum, maximum, depth, scale;
    int mapping, owner, engine, globalOnly;
};

// Rows taken from different groups of the catalogue, checked field by field.
const RowCase rowCases[] = {
    {0, "fineCents", "OSC 1 Fine", -100.0f, 100.0f, 100.0f, 1.0f, 0, 0, -1, 0},
    {1, "phaseDegrees", "OSC 1 Phase", 0.0f, 1.0f, 1.0f, 1.0f / 360.0f, 0, 0, -1, 0},
    {7, "osc4PhaseDegrees", "OSC 4 Phase", 0.0f, 1.0f, 1.0f, 1.0f / 360.0f, 0, 0, -1, 0},
    {20, "lfo1SlewMs", "LFO 1 Slew", 0.0f, 0.1f, 0.1f, 1.0f / 1000.0f, 0, 2, -1, 0},
    {21, "lfo2Skew", "LFO 2 Skew", -1.0f, 1.0f, 1.0f, 1.0f / 100.0f, 0, 3, -1, 0},
    {65, "mseg1DurationMs2", "MSEG 1 Duration", 0.01f, 60.0f, 4.0f, 1.0f / 1000.0f, 1, 6, -1, 0},
    {98, "mseg1Time2", "MSEG 1 Time 2", 0.0f, 1.0f, 1.0f, 1.0f / 100.0f, 0, 6, -1, 0},
    {127, "mseg1Time31", "MSEG 1 Time 31", 0.0f, 1.0f, 1.0f, 1.0f / 100.0f, 0, 6, -1, 0},
    {192, "mseg2Time2", "MSEG 2 Time 2", 0.0f, 1.0f, 1.0f, 1.0f / 100.0f, 0, 7, -1, 0},
    {253, "vectorMotionRateHz", "Vector Motion RateHz", 0.01f, 20.0f, 4.0f, 1.0f, 1, 1, -1, 1},
    {275, "macro8", "Macro 8", 0.0f, 1.0f, 1.0f, 1.0f / 100.0f, 0, 1, -1, 1},
    {276, "masterGain", "Master", -100.0f, 6.0f, 24.0f, 1.0f, 0, 1, -1, 1},
    {414, "osc4Fm4Op4Release", "OSC 4 FM Operator 4 Release", 0.001f, 10.0f, 4.0f, 1.0f / 1000.0f, 1, 0, -1, 0},
    {542, "seq32Mod", "Step 32 Mod", 0.0f, 1.0f, 1.0f, 1.0f / 100.0f, 0, 1, -1, 1},
    {543, "unisonVoices", "Unison Voices", 1.0f, 8.0f, 7.0f, 1.0f, 2, 0, -1, 0},
    {550, "chordInterval4", "Chord Interval 4", -24.0f, 24.0f, 48.0f, 1.0f, 2, 1, -1, 1},
    {558, "osc1Architecture13P1", "OSC 1 Overtone Spacing", 0.0f, 1.0f, 1.0f, 4.0f / 31.0f, 0, 0, 13, 0},
    {559, "osc1Architecture13P2", "OSC 1 Overtone Partials", 0.0f, 1.0f, 1.0f, 1.0f / 255.0f, 0, 0, 13, 0},
    {560, "osc1Architecture13P3", "OSC 1 Overtone Ring Time", 0.0f, 1.0f, 1.0f, 1.0f / 8000.0f, 0, 0, 13, 0},
    {825, "osc4Partial64LevelV18", "OSC 4 Overtone Band 64", 0.0f, 1.0f, 1.0f, 1.0f / 100.0f, 0, 0, -1, 0},
    {840, "osc1PartialStructureP1V19", "OSC 1 PartialStructure 1", 1.0f, 512.0f, 1.0f, 1.0f, 3, 0, -1, 0},
    {1427, "audioGraphNode0Balance", "OSC A Filter Balance", -1.0f, 1.0f, 2.0f, 1.0f / 100.0f, 0, 0, -1, 0},
    {1437, "osc1Architecture12P1", "OSC 1 Sub Level", 0.0f, 1.0f, 1.0f, 1.0f / 100.0f, 0, 0, 12, 0},
    {1497, "audioGraphNode6Send2", "Filter 2 Auxiliary 2 Send", 0.0f, 1.0f, 1.0f, 1.0f / 100.0f, 0, 0, -1, 0},
    {1515, "osc4VectorRandomStartV90", "OSC D Random Start", 0.0f, 1.0f, 1.0f, 1.0f / 100.0f, 0, 0, -1, 0},
    {1676, "filter3AllpassStagesV6", "Filter 3 Allpass Stages", 1.0f, 128.0f, 127.0f, 1.0f / 100.0f, 2, 0, -1, 0},
    {1698, "filter4DriveDb", "Filter 4 Drive", 1.0f, 15.848932f, 4.0f, 1.0f / 100.0f, 1, 0, -1, 0},
    {1710, "lfo1RateBaseV6", "LFO 1 Rate Position", -1.0f, 1.0f, 1.0f, 1.0f / 100.0f, 0, 0, -1, 0},
    {1717, "lfo8RateBaseV6", "LFO 8 Rate Position", -1.0f, 1.0f, 1.0f, 1.0f / 100.0f, 0, 0, -1, 0},
    {1782, "fxSlot1StackUnisonP1V218", "FX 1 Stack Unison Voices", 1.0f, 8.0f, 7.0f, 1.0f / 100.0f, 0, 1, -1, 0},
    {1911, "lfo1ZadedSmoothV221", "LFO 1 Zaded Smoothing", -0.001f, 4.0f, 4.001f, 1.0f / 1000.0f, 0, 2, -1, 0},
    {1933, "filter4ReverbP3V226", "Filter 4 Reverb Drive", 0.0f, 48.0f, 48.0f, 1.0f / 100.0f, 0, 0, -1, 0},
};

TEST(AdditionalModCatalogue, SampleRowsMatchExactly)
{
    // The size is asserted before any row is read, because the cases index up to 1933 and a
    // shorter table would be read out of bounds.
    ASSERT_EQ(additionalModDescriptors.size(), 1934u);
    for (const auto& c : rowCases)
    {
        // Adds the row number to any failure in this pass, since the comparisons themselves do not
        // name it.
        SCOPED_TRACE(c.row);
        const auto& d = additionalModDescriptors[static_cast<std::size_t>(c.row)];
        EXPECT_STREQ(d.parameterId, c.id);
        EXPECT_STREQ(d.name, c.name);
        EXPECT_EQ(d.minimum, c.minimum);
        EXPECT_EQ(d.maximum, c.maximum);
        EXPECT_EQ(d.depth, c.depth);
        // Exact float comparison works because the cases spell the scale as a float quotient such
        // as 1.0f / 360.0f, which gives the same rounded value each time.
        EXPECT_EQ(d.parameterScale, c.scale);
        EXPECT_EQ(d.mapping, c.mapping);
        EXPECT_EQ(d.owner, c.owner);
        EXPECT_EQ(d.requiredEngine, c.engine);
        EXPECT_EQ(d.reserved, 0);

        // A row's code is the first additional code plus its index, so row 1710 is reached as 93 +
        // 1710 = 1803.
        const auto& dest = modDestinationDescriptor(static_cast<ModDestination>(additionalModFirstCode + c.row));
        // Both names are C strings, so this compares addresses and not text. An equal copy of the
        // name elsewhere would fail.
        EXPECT_EQ(dest.name, d.name) << "destination and catalogue share one name text";
        EXPECT_EQ(dest.globalOnly, c.globalOnly);
    }
}

TEST(AdditionalModCatalogue, CodesSpanTheAdditionalDestinations)
{
    // 93 is the code of row 0. Moving the start would shift the code of each row after it.
    EXPECT_STREQ(modDestinationDescriptor(static_cast<ModDestination>(93)).name, "OSC 1 Fine");
    // The last code is 93 + 1933 = 2026, so lastAdditional has to move along when rows are
    // appended.
    EXPECT_STREQ(modDestinationDescriptor(ModDestination::lastAdditional).name, "Filter 4 Reverb Drive");
    // These named values must keep pointing at rows 1710 and 1717, which ties the enum to the
    // order of the table.
    EXPECT_STREQ(modDestinationDescriptor(ModDestination::lfo1RatePosition).name, "LFO 1 Rate Position");
    EXPECT_STREQ(modDestinationDescriptor(ModDestination::lfo8RatePosition).name, "LFO 8 Rate Position");
    // 2027 is one past the last code. An unknown code must give the "None" descriptor and not read
    // beyond the table.
    EXPECT_STREQ(modDestinationDescriptor(static_cast<ModDestination>(2027)).name, "None");
}

TEST(AdditionalModCatalogue, EveryRowIsWellFormed)
{
    // These are the scales in use. The exact lookup works as long as the table's values come from
    // the same float divisions, and a new scale has to be added here too.
    const std::set<float> scales {1.0f, 1.0f / 100.0f, 1.0f / 1000.0f, 1.0f / 360.0f, 1.0f / 255.0f, 4.0f / 31.0f,
                                  1.0f / 8000.0f};
    for (int row = 0; row < additionalModRowCount; ++row)
    {
        SCOPED_TRACE(row);
        const auto& d = additionalModDescriptors[static_cast<std::size_t>(row)];
        // These two stop the test on a null pointer, because the string views below would read
        // through it.
        ASSERT_NE(d.parameterId, nullptr);
        ASSERT_NE(d.name, nullptr);
        EXPECT_GT(std::string_view(d.parameterId).size(), 0u);
        EXPECT_GT(std::string_view(d.name).size(), 0u);
        EXPECT_TRUE(std::isfinite(d.minimum) && std::isfinite(d.maximum) && std::isfinite(d.depth));
        // The range must have a width, so equal limits are refused as well as reversed ones.
        EXPECT_LT(d.minimum, d.maximum);
        EXPECT_GT(d.depth, 0.0f);
        EXPECT_EQ(scales.count(d.parameterScale), 1u);
        EXPECT_GE(d.mapping, 0);
        // Laws run from 0 to 6 and owners from 0 to 9. CountsDerivedFromTheTable uses both as
        // array indices without checking, so a new law or owner needs larger arrays there.
        EXPECT_LE(d.mapping, 6);
        EXPECT_GE(d.owner, 0);
        EXPECT_LE(d.owner, 9);
        // -1 marks a row that is not tied to one engine.
        EXPECT_TRUE(d.requiredEngine == -1 || d.requiredEngine == 0 || d.requiredEngine == 12 || d.requiredEngine == 13);
        EXPECT_EQ(d.reserved, 0);
        // Ranges that the octave law multiplies must stay above zero.
        if (d.mapping == 1)
        {
            EXPECT_GT(d.minimum, 0.0f);
        }
        // Engine-specific rows name their oscillator as "osc" N.
        if (d.requiredEngine >= 0)
        {
            const std::string_view id(d.parameterId);
            // For example, "osc1Architecture13P1" has the oscillator digit at index 3, which must
            // be 1 to 4.
            EXPECT_EQ(id.substr(0, 3), "osc");
            EXPECT_TRUE(id[3] >= '1' && id[3] <= '4');
        }
    }
}

TEST(AdditionalModCatalogue, CountsDerivedFromTheTable)
{
    // The empty braces set all counts to zero. The array sizes match the law and owner ranges
    // checked in EveryRowIsWellFormed.
    std::array<int, 7> perLaw {};
    std::array<int, 10> perOwner {};
    int globalOnly = 0, engineSpecific = 0, ownerGlobalNotGlobalOnly = 0, globalOnlyNotOwnerGlobal = 0;
    for (int row = 0; row < additionalModRowCount; ++row)
    {
        const auto& d = additionalModDescriptors[static_cast<std::size_t>(row)];
        const int only = additionalModDestinationDescriptors[static_cast<std::size_t>(row)].globalOnly;
        ++perLaw[static_cast<std::size_t>(d.mapping)];
        ++perOwner[static_cast<std::size_t>(d.owner)];
        globalOnly += only;
        engineSpecific += d.requiredEngine != -1 ? 1 : 0;
        // Owner 1 usually goes with global-only rows. The stack unison rows of the effect slots
        // are the one exception, and their IDs are checked here so that no other row slips into
        // the group.
        if (d.owner == 1 && only == 0)
        {
            ++ownerGlobalNotGlobalOnly;
            EXPECT_EQ(std::string_view(d.parameterId).substr(0, 6), "fxSlot") << row;
            EXPECT_NE(std::string_view(d.parameterId).find("StackUnison"), std::string_view::npos) << row;
        }
        // The opposite mismatch, a global-only row with some other owner, must not occur at all.
        if (d.owner != 1 && only == 1)
            ++globalOnlyNotOwnerGlobal;
    }
    // The seven counts add up to 1,934, the size of the table. Adding a row or changing its law
    // alters at least one of them.
    EXPECT_EQ(perLaw, (std::array<int, 7> {1750, 103, 37, 24, 4, 8, 8}));
    // These also add up to 1,934. Of the 275 rows with owner 1, 112 are the stack unison
    // exception, which leaves the 163 global-only rows counted below.
    EXPECT_EQ(perOwner, (std::array<int, 10> {1251, 275, 6, 6, 6, 6, 96, 96, 96, 96}));
    EXPECT_EQ(globalOnly, 163);
    EXPECT_EQ(engineSpecific, 36);
    EXPECT_EQ(ownerGlobalNotGlobalOnly, 112);
    EXPECT_EQ(globalOnlyNotOwnerGlobal, 0);
}

TEST(AdditionalModCatalogue, MsegTimeGroupsHaveNoFirstOrLastPoint)
{
    // The row of point 2 in each of the four groups. The groups are not evenly spaced, so their
    // starts are listed and not calculated.
    const int firstRows[] = {98, 192, 1256, 1350};
    for (int k = 0; k < 4; ++k)
    {
        for (int n = 2; n <= 31; ++n)
        {
            const auto expected = "mseg" + std::to_string(k + 1) + "Time" + std::to_string(n);
            // Point n sits n - 2 rows after the start of its group, so point 31 of the first group
            // is row 98 + 29 = 127. One side is a std::string, so the text is compared and not the
            // address.
            EXPECT_EQ(additionalModDescriptors[static_cast<std::size_t>(firstRows[k] + n - 2)].parameterId, expected);
        }
        // The first and last points are not destinations, so looking up either name must miss.
        EXPECT_EQ(additionalModParameterIndex("mseg" + std::to_string(k + 1) + "Time1"), -1);
        EXPECT_EQ(additionalModParameterIndex("mseg" + std::to_string(k + 1) + "Time32"), -1);
    }
}

TEST(AdditionalModCatalogue, IdsAreUniqueAndTheIndexFindsEveryRow)
{
    // String views compare by text, so two rows with the same ID would collapse into one entry and
    // leave the set smaller than the table.
    std::set<std::string_view> ids;
    for (const auto& d : additionalModDescriptors)
        ids.insert(d.parameterId);
    EXPECT_EQ(ids.size(), 1934u);

    for (int row = 0; row < additionalModRowCount; ++row)
    {
        // A copy without a terminating NUL right after the ID.
        const std::string padded = std::string(additionalModDescriptors[static_cast<std::size_t>(row)].parameterId) + "#";
        // The view stops before the added "#", so a lookup that reads on to a NUL instead of using
        // the view's length would miss the row.
        EXPECT_EQ(additionalModParameterIndex(std::string_view(padded.data(), padded.size() - 1)), row);
    }
    // Each entry is compared with the one before it, and the strict order rules out equal
    // neighbours as well.
    for (std::size_t i = 1; i < additionalModParameterIndexTable.size(); ++i)
        EXPECT_LT(additionalModParameterIndexTable[i - 1].parameterId, additionalModParameterIndexTable[i].parameterId);
}

TEST(AdditionalModCatalogue, IndexMisses)
{
    // The first and last rows guard both ends of the table before the misses are tried.
    EXPECT_EQ(additionalModParameterIndex("fineCents"), 0);
    EXPECT_EQ(additionalModParameterIndex("filter4ReverbP3V226"), 1933);
    EXPECT_EQ(additionalModParameterIndex("fineCent"), -1);
    // The view covers eight of the nine characters, with the final "s" still following in memory.
    // Reading past its end would wrongly find row 0.
    EXPECT_EQ(additionalModParameterIndex(std::string_view("fineCents").substr(0, 8)), -1);
    // Empty text must miss like any unknown ID.
    EXPECT_EQ(additionalModParameterIndex(""), -1);
    // Lookup is case-sensitive, and the next line shows that a known ID with extra text after it
    // does not match either.
    EXPECT_EQ(additionalModParameterIndex("FineCents"), -1);
    EXPECT_EQ(additionalModParameterIndex("fineCentsX"), -1);
    EXPECT_EQ(additionalModParameterIndex("zzz"), -1);
}
} // namespace
} // namespace tembra
