// Choice texts: the generated lists (controllers, divisions, point numbers,
// FX targets, home scene targets) and the lists whose exact texts the
// compiled factory collection digests.
#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

namespace tembra::parameters::test
{
namespace
{
// Finds the declaration by id and returns its texts by reference. An id that is not declared, or a
// parameter without choices, gives an empty list, so a wrong id fails a size check instead of
// reading through null. Callers that index the result must therefore stop on a size mismatch with
// ASSERT first.
const std::vector<std::string>& textsOf(const std::string& id)
{
    // Static because the function returns a reference: the empty list has to outlive the call.
    static const std::vector<std::string> none;
    if (! has(id) || find(id).choices == nullptr)
        return none;
    return *find(id).choices;
}

TEST(ChoiceLists, ControllerListsDifferInTheirOffEntry)
{
    const auto& macroCc = textsOf("macro3CC");
    // One "Off" entry plus 128 controllers. The index is the controller number plus one, so CC 127
    // sits at 128.
    ASSERT_EQ(macroCc.size(), 129u);
    EXPECT_EQ(macroCc[0], "Off");
    EXPECT_EQ(macroCc[1], "CC 0");
    EXPECT_EQ(macroCc[128], "CC 127");

    const auto& ccNumber = textsOf("modMidiCcNumber");
    // There is no "Off" here, so index and controller number are the same and the list is one
    // entry shorter.
    ASSERT_EQ(ccNumber.size(), 128u);
    EXPECT_EQ(ccNumber[0], "CC 0");
    EXPECT_EQ(ccNumber[2], "CC 2");
    EXPECT_EQ(ccNumber[127], "CC 127");
}

TEST(ChoiceLists, DivisionListsRepeatEachValueDottedAndTriplet)
{
    const auto& sync = textsOf("lfo2SyncDivision");
    // Eleven values from 1/64 doubling up to 16/1, three entries each. A value's plain text sits
    // at three times its place: 1/4 is fifth, so 3 * 4 = 12, and 1/1 is seventh, so 18. Dotted
    // adds one and triplet two, which puts "16/1 T" at 3 * 10 + 2 = 32.
    ASSERT_EQ(sync.size(), 33u);
    EXPECT_EQ(sync[0], "1/64");
    EXPECT_EQ(sync[1], "1/64 D");
    EXPECT_EQ(sync[2], "1/64 T");
    EXPECT_EQ(sync[12], "1/4");
    EXPECT_EQ(sync[18], "1/1");
    EXPECT_EQ(sync[32], "16/1 T");

    // The last value has no dotted or triplet entry: four full groups and a plain 1/4 give 4 * 3 +
    // 1 = 13 texts.
    const std::vector<std::string> tempo { "1/64", "1/64 D", "1/64 T", "1/32", "1/32 D", "1/32 T", "1/16",
                                           "1/16 D", "1/16 T", "1/8", "1/8 D", "1/8 T", "1/4" };
    EXPECT_EQ(textsOf("fxSlot3DelaySyncLeftDivision"), tempo);
    EXPECT_EQ(textsOf("fxSlot1SpaceDivision"), tempo);

    // The same shape one value finer and one group shorter: 3 * 3 + 1 = 10 texts, ending on a
    // plain 1/16.
    const std::vector<std::string> preDelay { "1/128", "1/128 D", "1/128 T", "1/64", "1/64 D",
                                              "1/64 T", "1/32", "1/32 D", "1/32 T", "1/16" };
    EXPECT_EQ(textsOf("fxSlot5ReverbPreDelayDivision"), preDelay);
}

TEST(ChoiceLists, NumberListsStartWhereTheirTablesSay)
{
    // Counts begin at 2, so the text is the index plus 2: index 6 reads "8" and the last index,
    // 30, reads "32".
    const auto& pointCount = textsOf("mseg1PointCount");
    ASSERT_EQ(pointCount.size(), 31u);
    EXPECT_EQ(pointCount.front(), "2");
    EXPECT_EQ(pointCount[6], "8");
    EXPECT_EQ(pointCount.back(), "32");

    // Point numbers begin at 1, so the text is the index plus 1 and the list is one longer than
    // the counts above.
    const auto& pointNumber = textsOf("mseg2LoopEnd");
    ASSERT_EQ(pointNumber.size(), 32u);
    EXPECT_EQ(pointNumber.front(), "1");
    EXPECT_EQ(pointNumber.back(), "32");

    EXPECT_EQ(textsOf("midiInputChannel").size(), 16u);
    EXPECT_EQ(textsOf("midiInputChannel").front(), "1");
    EXPECT_EQ(textsOf("mpeMemberChannels").size(), 15u);
    EXPECT_EQ(textsOf("mpeMemberChannels").back(), "15");
}

TEST(ChoiceLists, FxTargetListNamesSlotsOneToEightOnly)
{
    const auto& targets = textsOf("mod64FxTarget");
    // "None" plus three entries for each of eight slots: 1 + 8 * 3 = 25. A slot's input is at 1 +
    // 3 * (slot - 1), so slot 2 starts at 4 and slot 8's mix is at 22 + 2 = 24.
    ASSERT_EQ(targets.size(), 25u);
    EXPECT_EQ(targets[0], "None");
    EXPECT_EQ(targets[1], "FX Slot 1 Input");
    EXPECT_EQ(targets[2], "FX Slot 1 Output");
    EXPECT_EQ(targets[3], "FX Slot 1 Mix");
    EXPECT_EQ(targets[4], "FX Slot 2 Input");
    EXPECT_EQ(targets[24], "FX Slot 8 Mix");
}

TEST(ChoiceLists, HomeSceneTargetsNameAllSixteenSlotMixes)
{
    const auto& targets = textsOf("sceneCustom5Target");
    // Forty-three entries come before the slot mixes, and sixteen mixes follow. The mix of slot n
    // is at 42 + n, so slot 1 is at 43 and slot 16 at 58.
    ASSERT_EQ(targets.size(), 59u);
    EXPECT_EQ(targets[0], "Off");
    EXPECT_EQ(targets[1], "All OSC Pitch");
    EXPECT_EQ(targets[10], "Filter 1 Cutoff");
    EXPECT_EQ(targets[23], "Dorazi Amount");
    EXPECT_EQ(targets[42], "OSC 4 Level");
    EXPECT_EQ(targets[43], "FX Slot 1 Mix");
    EXPECT_EQ(targets[58], "FX Slot 16 Mix");

    // Default indices for lanes 1 to 8. This array and the texts below are read in parallel, so an
    // entry inserted into the target list shifts these numbers while the texts stay.
    constexpr int laneDefaults[8] = { 1, 2, 10, 11, 6, 7, 23, 43 };
    constexpr const char* laneTexts[8] = { "All OSC Pitch", "All OSC WT Position", "Filter 1 Cutoff", "Filter 1 Resonance",
                                           "FM", "Ring", "Dorazi Amount", "FX Slot 1 Mix" };
    for (int lane = 1; lane <= 8; ++lane)
    {
        const auto& d = find("sceneCustom" + std::to_string(lane) + "Target");
        EXPECT_EQ(d.defaultValue, static_cast<float>(laneDefaults[lane - 1]));
        // Checks the text behind the default as well as its number, so a reordered list fails even
        // when the index is unchanged. An index past the end makes at() throw instead of reading
        // outside the list.
        EXPECT_EQ(d.choices->at(static_cast<std::size_t>(laneDefaults[lane - 1])), laneTexts[lane - 1]);
    }
}

TEST(ChoiceLists, ExactTextsOfSharedAndOddLists)
{
    // Both entries read the same on purpose of this check: the list must keep two indices even
    // though their texts are equal.
    EXPECT_EQ(textsOf("fxRackMode"), (std::vector<std::string> { "Slots", "Slots" }));
    EXPECT_EQ(textsOf("subOctave"), (std::vector<std::string> { "-1", "-2" }));
    EXPECT_EQ(textsOf("filterMode"), (std::vector<std::string> { "LP", "HP", "BP", "Bypass" }));
    // Vectors compare by content and order, so the two parameters need equal texts but not one
    // shared list object.
    EXPECT_EQ(textsOf("filter2Mode"), textsOf("filterMode"));
    EXPECT_EQ(textsOf("osc4WarpMode"), (std::vector<std::string> { "Off", "Bend +", "Bend -", "Asym", "PWM", "Fold" }));
    EXPECT_EQ(textsOf("fxSlot2TypeV2"), (std::vector<std::string> { "Use Legacy Type", "Empty", "Distortion", "Chorus",
                                                                     "Phaser", "Delay", "Reverb", "Dimension", "Flanger" }));
    EXPECT_EQ(textsOf("filter2ResponseV2").size(), 10u);
    EXPECT_EQ(textsOf("filter2ResponseV2").back(), "Bypass");
    EXPECT_EQ(textsOf("vectorMotionSyncRate"), textsOf("mseg2SyncRate"));
    EXPECT_EQ(textsOf("arpRate"), textsOf("seqRate"));

    const auto& sources = textsOf("mod64Via");
    ASSERT_EQ(sources.size(), 34u);
    EXPECT_EQ(sources[5], "Velocity");
    EXPECT_EQ(sources[33], "MPE Pressure");
    EXPECT_EQ(textsOf("mod1Source"), sources);

    const auto& destinations = textsOf("mod40Destination");
    ASSERT_EQ(destinations.size(), 45u);
    EXPECT_EQ(destinations[1], "OSC1 WT Pos");
    EXPECT_EQ(destinations[44], "Filter Balance");
}

TEST(ChoiceLists, ExpandedEffectModesFollowTheCatalogue)
{
    const std::vector<std::string> echo { "Tape", "BBD", "Reverse", "Multi-Tap", "Modulated", "Ducked", "Band", "Filter Pong" };
    EXPECT_EQ(textsOf("fxSlot1EchoMode"), echo);
    EXPECT_EQ(textsOf("fxSlot13EchoMode"), echo);
    EXPECT_EQ(textsOf("fxSlot1LimitV2Mode"), (std::vector<std::string> { "Sample Peak", "Inter-sample Peak" }));
    EXPECT_EQ(textsOf("fxSlot4SpaceMode").size(), 12u);
    EXPECT_EQ(textsOf("fxSlot4SpectralMode").size(), 2u);
}

TEST(ChoiceLists, NoTextIsEmptyAndEveryDefaultIndexIsInRange)
{
    for (const auto& d : layout())
    {
        if (d.kind != ParameterKind::choice)
            continue;
        // Fatal on null, because the loop below reads through this pointer.
        ASSERT_NE(d.choices, nullptr) << d.id;
        EXPECT_GE(d.choiceCount(), 2) << d.id;
        // A choice's range ends on its last index, not on its count: eight texts must give an end
        // of 7.
        EXPECT_EQ(d.range.end, static_cast<float>(d.choiceCount() - 1)) << d.id;
        EXPECT_GE(d.defaultValue, 0.0f) << d.id;
        EXPECT_LT(d.defaultValue, static_cast<float>(d.choiceCount())) << d.id;
        for (const auto& text : *d.choices)
        {
            EXPECT_FALSE(text.empty()) << d.id;
            // Texts must be free of bars, tabs and line feeds; npos means none of the three was
            // found.
            EXPECT_EQ(text.find_first_of("|\t\n"), std::string::npos) << d.id;
        }
    }
}

} // namespace
} // namespace tembra::parameters::test
