// The two working lists and the two clone passes: which parameters each list
// notes, how clones are named, and the single-precision clone defaults.
#include "LayoutTestSupport.h"

#include "plugin/parameters/ParameterLayoutBuilder.h"
#include "plugin/parameters/ParameterManifest.h"

#include <gtest/gtest.h>

namespace tembra::parameters::test
{
namespace
{
// The slot 1 rule needs more than a prefix test, since "fxSlot10Type" also begins with "fxSlot1".
// A digit after the 1 rejects the id, while the bare "fxSlot1" still passes. Both rules are
// case-sensitive and must cope with ids shorter than their prefix.
TEST(WorkingLists, SlotOneRuleSkipsSlotsTenToSixteen)
{
    EXPECT_TRUE(passesSlotOneRule("fxSlot1Type"));
    EXPECT_TRUE(passesSlotOneRule("fxSlot1"));
    EXPECT_FALSE(passesSlotOneRule("fxSlot10Type"));
    EXPECT_FALSE(passesSlotOneRule("fxSlot16Enabled"));
    EXPECT_FALSE(passesSlotOneRule("fxSlot9Type"));
    EXPECT_FALSE(passesSlotOneRule("FxSlot1Type"));
    EXPECT_FALSE(passesSlotOneRule("fxSlot"));

    EXPECT_TRUE(passesFilterTwoRule("filter2Mix"));
    EXPECT_FALSE(passesFilterTwoRule("Filter2Mix"));
    EXPECT_FALSE(passesFilterTwoRule("filter1Mix"));
    EXPECT_FALSE(passesFilterTwoRule("filter"));
}

// Four declarations go in by different calls. A directly added float with a slot 1 id stays off
// the slot 1 list, so the clone pass would not copy it, while a bool and an int with filter 2 ids
// are noted on the filter 2 list.
TEST(WorkingLists, DirectDeclarationsReachOnlyTheFilterTwoList)
{
    ParameterLayoutBuilder b;
    b.addDirectFloat("fxSlot1Direct", "FX Slot 1 Direct", floatRange(0.0f, 1.0f, 0.01f), 0.0f);
    b.addFloatParameter("fxSlot1Declared", "FX Slot 1 Declared", floatRange(0.0f, 1.0f, 0.01f), 0.0f);
    b.addBool("filter2StereoEnabled", "Filter 2 Stereo", true);
    b.addInt("filter2Steps", "Filter 2 Steps", 1, 8, 3);
    ASSERT_EQ(b.slotOneList().size(), 1u);
    // The lists hold positions in the declarations, not ids, so an entry has to be looked up. Here
    // the single entry is position 1, after the direct float at 0.
    EXPECT_EQ(b.declarations()[b.slotOneList()[0]].id, "fxSlot1Declared");
    ASSERT_EQ(b.filterTwoList().size(), 2u);
    EXPECT_EQ(b.declarations()[b.filterTwoList()[0]].id, "filter2StereoEnabled");
}

TEST(WorkingLists, LayoutNotesEveryMatchingParameter)
{
    // Rebuild the declarations up to the clone pass to look at the lists there.
    const auto& list = layout();
    std::vector<std::string> slotOne;
    std::vector<std::string> filterTwo;
    // The slot clones start at position 3449, so this looks only at what was declared before them.
    // Reading further would add later slot 1 and filter 2 fields to the results.
    for (std::size_t i = 0; i < 3449; ++i)
    {
        if (passesSlotOneRule(list[i].id))
            slotOne.push_back(list[i].id);
        if (passesFilterTwoRule(list[i].id))
            filterTwo.push_back(list[i].id);
    }
    // Eight slots are cloned from these 243 fields, which gives 1944 clones at positions 3449 to
    // 5392. Adding a slot 1 field before the pass moves this count, the positions and everything
    // declared after them.
    ASSERT_EQ(slotOne.size(), 243u);
    EXPECT_EQ(slotOne.front(), "fxSlot1Type");
    EXPECT_EQ(slotOne[5], "fxSlot1DistMode");
    EXPECT_EQ(slotOne[24], "fxSlot1TypeV2");
    EXPECT_EQ(slotOne[59], "fxSlot1VortrixTwist");
    EXPECT_EQ(slotOne[66], "fxSlot1FerrixMetal");
    EXPECT_EQ(slotOne[78], "fxSlot1SpaceMode");
    EXPECT_EQ(slotOne.back(), "fxSlot1LimitV2Division");
    for (const auto& id : slotOne)
    {
        EXPECT_NE(find(id).kind, ParameterKind::integer) << id;
    }

    // Only the filter 2 fields that precede the slot clones. More follow later in the layout, and
    // the filter clone pass picks those up too.
    const std::vector<std::string> expectedFilterTwo { "filter2Mode",      "filter2CutoffHz",    "filter2Resonance",
                                                       "filter2DriveDb",   "filter2KeyTracking", "filter2Model",
                                                       "filter2DriveStyle", "filter2Mix",        "filter2ModelV2",
                                                       "filter2ResponseV2", "filter2SlopeV2",    "filter2VowelA",
                                                       "filter2VowelB",    "filter2VowelMorph",  "filter2FormantShift" };
    EXPECT_EQ(filterTwo, expectedFilterTwo);
}

TEST(FxSlotClones, CopyKindRangeTextsAndRenameSlot)
{
    for (int slot = 9; slot <= 16; ++slot)
    {
        const std::string n = std::to_string(slot);
        const auto& type = find("fxSlot" + n + "Type");
        EXPECT_EQ(type.name, "FX Slot " + n + " Type");
        // Compares the pointers, not the texts: a clone shares slot 1's list instead of owning a
        // copy.
        EXPECT_EQ(type.choices, find("fxSlot1Type").choices);
        const auto& lowpass = find("fxSlot" + n + "DelayLowpassHz");
        EXPECT_EQ(lowpass.range, find("fxSlot1DelayLowpassHz").range);
        EXPECT_EQ(lowpass.kind, ParameterKind::floating);
        EXPECT_EQ(find("fxSlot" + n + "SpaceP1").name, "FX Slot " + n + " Space Reverb DECAY");
        EXPECT_EQ(find("fxSlot" + n + "Enabled").defaultValue, 1.0f);
        EXPECT_EQ(find("fxSlot" + n + "DelaySyncLeftDivision").defaultValue, 10.0f);
        EXPECT_EQ(find("fxSlot" + n + "EchoMode").choiceCount(), 8);
    }
    // Slot 1 fields declared after the pass are not cloned: the later slots get their own.
    EXPECT_EQ(positionOf("fxSlot9HoldCc"), positionOf("fxSlot1HoldCc") + 16);
    // The explicit per-slot fields begin right behind the last clone, with nothing in between.
    EXPECT_EQ(positionOf("fxSlot1HoldCc"), positionOf("fxSlot16LimitV2Division") + 1);
}

// A clone's default is the source default turned into its 0 to 1 value and back in single
// precision. That can shift the last bits: 0.22 comes back as 0.22000001, while 8500 and 58 return
// unchanged. The moved values are expected results, so rounding them back to the tidy number would
// break this test.
TEST(FxSlotClones, DefaultsRoundTripThroughTheNormalisedValue)
{
    struct Example
    {
        const char* id;
        const char* sourceDefault;
        const char* cloneDefault;
    };
    constexpr Example examples[] = {
        { "PhaserRateHz", "0.22", "0.22000001" },
        { "StereoP3", "0", "7.6293945e-06" },
        { "EqMidQ", "0.9", "0.90000004" },
        { "LimiterCeilingDb", "-0.3", "-0.3000002" },
        { "FlangerDelayMs", "2.5", "2.4999998" },
        { "DelayLowpassHz", "8500", "8500" },
        { "ReverbSize", "58", "58" },
    };
    for (const Example& e : examples)
    {
        // Compared as text so that the last digits count and a failure shows them.
        EXPECT_EQ(exactFloatText(find(std::string("fxSlot1") + e.id).defaultValue), e.sourceDefault) << e.id;
        for (int slot = 9; slot <= 16; ++slot)
        {
            EXPECT_EQ(exactFloatText(find("fxSlot" + std::to_string(slot) + e.id).defaultValue), e.cloneDefault) << e.id;
        }
    }
}

TEST(FxSlotClones, EveryCloneDefaultIsTheSourceRoundTrip)
{
    const auto& list = layout();
    int moved = 0;
    // Both ends are included: 5392 - 3449 + 1 = 1944 clones, which is 243 fields for each of eight
    // slots.
    for (std::size_t i = 3449; i <= 5392; ++i)
    {
        const auto& clone = list[i];
        // The slot number starts at index 6, after "fxSlot". In "fxSlot9Type" index 7 is 'T', so
        // the number has one digit; in "fxSlot10Type" it is '0', so it has two. Cutting there
        // leaves "Type" in both cases. This works as long as no field name begins with a digit.
        const std::size_t digits = clone.id[7] >= '0' && clone.id[7] <= '9' ? 2 : 1;
        const auto& source = find("fxSlot1" + clone.id.substr(6 + digits));
        // A choice default is an index, so the round-tripped value is cut to a whole number before
        // comparing; other kinds keep the moved bits.
        const float expected = clone.kind == ParameterKind::choice ? static_cast<float>(static_cast<int>(source.cloneDefault()))
                                                                   : source.cloneDefault();
        EXPECT_EQ(clone.defaultValue, expected) << clone.id;
        // An exact float comparison on purpose, since a shift of one last bit must count as moved.
        if (clone.defaultValue != source.defaultValue)
            ++moved;
    }
    // 68 fields of each of the 8 cloned slots: 67 linear ranges and the skewed EQ mid Q.
    EXPECT_EQ(moved, 544);
}

// A filter-2 list holding every kind, with defaults that move or snap in the round trip.
ParameterLayoutBuilder filterTwoFixture()
{
    // Eleven fields: the pass leaves out Mode, CutoffHz and Resonance and copies the other eight.
    // The names mix "Filter 2", "FILTER 2" and "filter 2" to show that the renaming ignores case.
    ParameterLayoutBuilder b;
    b.addChoiceParameter("filter2Mode", "Filter 2 Type", texts({ "LP", "HP" }), 1);
    b.addFloatParameter("filter2CutoffHz", "Filter 2 Cutoff", floatRange(20.0f, 20000.0f, 0.01f, 0.22990455f), 18000.0f);
    b.addFloatParameter("filter2Resonance", "Filter 2 Resonance", floatRange(0.0f, 100.0f, 0.01f), 0.0f);
    b.addFloatParameter("filter2OutputGainV2", "Filter 2 Output Gain", floatRange(-24.0f, 24.0f, 0.001f), 0.0f);
    // One float step above 30, so that the round trip has a last bit to lose.
    b.addFloatParameter("filter2Circuit7P1", "FILTER 2 Prism Drive", floatRange(0.0f, 100.0f, 0.01f), 30.000002f);
    b.addFloatParameter("filter2Circuit8P2", "Filter 2 Palisade Edge", floatRange(0.0f, 100.0f, 0.01f), 15.000001f);
    b.addFloatParameter("filter2LowHighBalanceV2", "Filter 2 Balance", floatRange(0.0f, 100.0f, 0.001f), 50.0f);
    b.addChoiceParameter("filter2Model", "Filter 2 Model", texts({ "Clean SVF", "Ladder 24", "OTA 12", "Comb" }), 2);
    b.addBool("filter2StereoEnabled", "filter 2 Stereo", true);
    b.addInt("filter2Stages", "Filter 2 Stages", 1, 8, 6);
    // Begins with a skipped word but must still be cloned, which shows that the skip compares the
    // whole suffix.
    b.addFloatParameter("filter2ModeExtra", "Filter 2 Mode Extra", floatRange(0.0f, 1.0f, 1.0f), 1.0f);
    return b;
}

TEST(FilterClones, SkipThreeSuffixesAndKeepEachKind)
{
    ParameterLayoutBuilder b = filterTwoFixture();
    const std::size_t before = b.size();
    b.cloneFilterTwoIntoFiltersThreeAndFour();
    const auto& list = b.declarations();
    // Eight clones for each of two filters, so 11 declarations become 27.
    ASSERT_EQ(list.size(), before + 2 * 8);

    std::vector<std::string> ids;
    for (std::size_t i = before; i < list.size(); ++i)
        ids.push_back(list[i].id);
    // Filter 3's whole set comes first, then filter 4's, both in the order the filter 2 fields
    // were declared.
    const std::vector<std::string> expected {
        "filter3OutputGainV2", "filter3Circuit7P1", "filter3Circuit8P2", "filter3LowHighBalanceV2", "filter3Model",
        "filter3StereoEnabled", "filter3Stages", "filter3ModeExtra",
        "filter4OutputGainV2", "filter4Circuit7P1", "filter4Circuit8P2", "filter4LowHighBalanceV2", "filter4Model",
        "filter4StereoEnabled", "filter4Stages", "filter4ModeExtra",
    };
    EXPECT_EQ(ids, expected);
    // Clones are added directly: neither list grows.
    EXPECT_EQ(b.filterTwoList().size(), 11u);

    // Returns a reference into the builder's list and throws for an unknown id, since there is no
    // declaration to refer to. The references hold only while the builder is left unchanged.
    const auto byId = [&list](const std::string& id) -> const ParameterDeclaration&
    {
        for (const auto& d : list)
            if (d.id == id)
                return d;
        throw std::runtime_error("missing " + id);
    };
    // "Filter 2" is replaced whatever its case.
    EXPECT_EQ(byId("filter3Circuit7P1").name, "Filter 3 Prism Drive");
    EXPECT_EQ(byId("filter4StereoEnabled").name, "Filter 4 Stereo");
    EXPECT_EQ(byId("filter4Model").kind, ParameterKind::choice);
    // Index 2, the text "OTA 12". A choice clone keeps the index as a whole number.
    EXPECT_EQ(byId("filter4Model").defaultValue, 2.0f);
    EXPECT_EQ(byId("filter4Model").choices, byId("filter2Model").choices);
    EXPECT_EQ(byId("filter3StereoEnabled").kind, ParameterKind::boolean);
    EXPECT_EQ(byId("filter3StereoEnabled").defaultValue, 1.0f);
    EXPECT_EQ(byId("filter3Stages").kind, ParameterKind::integer);
    EXPECT_EQ(byId("filter3Stages").defaultValue, 6.0f);
    EXPECT_EQ(byId("filter3Stages").range, byId("filter2Stages").range);
}

TEST(FilterClones, DefaultsSnapOrMoveInTheLastBits)
{
    ParameterLayoutBuilder b = filterTwoFixture();
    b.cloneFilterTwoIntoFiltersThreeAndFour();
    // An unknown id gives the text "missing", which matches no expected number, so the comparison
    // fails with a readable message.
    const auto defaultOf = [&b](const std::string& id)
    {
        for (const auto& d : b.declarations())
            if (d.id == id)
                return exactFloatText(d.defaultValue);
        return std::string("missing");
    };
    EXPECT_EQ(defaultOf("filter2Circuit7P1"), "30.000002");
    // The source was one float step above 30, and the round trip lands on 30 itself.
    EXPECT_EQ(defaultOf("filter3Circuit7P1"), "30");
    EXPECT_EQ(defaultOf("filter4Circuit8P2"), "15");
    EXPECT_EQ(defaultOf("filter2OutputGainV2"), "0");
    // Zero in the middle of -24 to 24 does not come back as zero. The result is 2 to the power
    // -19, one float step at the size of 24, so the error comes from the range's ends and not from
    // the default.
    EXPECT_EQ(defaultOf("filter3OutputGainV2"), "1.9073486e-06");
    EXPECT_EQ(defaultOf("filter4LowHighBalanceV2"), "50.000004");
}

TEST(FilterClones, LayoutClonesTheCurrentFilterTwoFields)
{
    // The filter-2 fields declared so far, minus Mode, CutoffHz and Resonance.
    EXPECT_EQ(find("filter3DriveDb").name, "Filter 3 Drive");
    EXPECT_EQ(find("filter3KeyTracking").name, "Filter 3 Key Tracking");
    EXPECT_EQ(find("filter4DriveStyle").name, "Filter 4 Drive Style");
    EXPECT_EQ(find("filter3Model").choices->at(0), "Clean SVF");
    EXPECT_EQ(find("filter4FormantShift").range, find("filter2FormantShift").range);
    EXPECT_FALSE(has("filter3Mode"));
    EXPECT_FALSE(has("filter3CutoffHz"));
    EXPECT_FALSE(has("filter4Resonance"));
    // Filter 3's block stands before filter 4's.
    EXPECT_LT(positionOf("filter3DriveDb"), positionOf("filter4DriveDb"));
    EXPECT_GE(positionOf("filter3DriveDb"), declaredThroughSceneLanes);
}

TEST(TextHelpers, ReplaceAllHonoursCase)
{
    // The last argument says whether case is ignored. The trailing space in the search text
    // matters: "FX Slot 1 " cannot match inside "FX Slot 10 ".
    EXPECT_EQ(replaceAll("FX Slot 1 Reverb Size", "FX Slot 1 ", "FX Slot 9 ", false), "FX Slot 9 Reverb Size");
    EXPECT_EQ(replaceAll("fx slot 1 x", "FX Slot 1 ", "FX Slot 9 ", false), "fx slot 1 x");
    // Both places are replaced, and the replacement's own case is used, not that of the text it
    // replaces.
    EXPECT_EQ(replaceAll("FILTER 2 and filter 2", "Filter 2", "Filter 3", true), "Filter 3 and Filter 3");
    EXPECT_EQ(cat("mod", 64, "Smoothing", 'X'), "mod64SmoothingX");
}

} // namespace
} // namespace tembra::parameters::test
