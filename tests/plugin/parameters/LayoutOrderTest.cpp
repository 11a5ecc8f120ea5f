// Declaration order: every group's first and last ID at its fixed position,
// with its fixed count, plus the positions the families' loops imply.
#include "LayoutTestSupport.h"

#include "plugin/parameters/ParameterLayoutBuilder.h"

#include <gtest/gtest.h>

namespace tembra::parameters::test
{
namespace
{
// Pins absolute positions in the built parameter list, so that adding or dropping a declaration in
// the covered stretch shifts the later ones and fails. One test walks a table of contiguous groups
// and checks both ends of each; another looks up single IDs whose positions depend on how many
// fields a loop emits per item. A third calls the builder twice and compares the results field by
// field. The last derives the expected IDs of slots 9 to 16 from slot 1's own fields instead of a
// table. Apart from the double build, the tests read the shared list from layout().
struct Group
{
    int number;
    const char* firstId;
    const char* lastId;
    // Zero-based and inclusive, like lastPosition, so a group of 24 that starts at 62 ends at 85.
    std::size_t firstPosition;
    std::size_t lastPosition;
    std::size_t count;
};

// Rows must stay in position order without gaps, because the test carries the end of one row into
// the start of the next. Group 10, for example, is 8 routes of 3 fields: 62 + 24 - 1 = 85.
constexpr Group groups[] = {
    { 1, "wavetablePosition", "oscillatorGain", 0, 10, 11 },
    { 2, "osc2WavetablePosition", "osc2Gain", 11, 16, 6 },
    { 3, "subWaveform", "noiseGain", 17, 20, 4 },
    { 4, "filterMode", "filterKeyTracking", 21, 25, 5 },
    { 5, "attackMs", "masterGain", 26, 34, 9 },
    { 6, "lfo1Wave", "lfo2Retrigger", 35, 42, 8 },
    { 7, "env2AttackMs", "env3ReleaseMs", 43, 50, 8 },
    { 8, "filter2Mode", "filter2KeyTracking", 51, 55, 5 },
    { 9, "filterRouting", "ringAmount", 56, 61, 6 },
    { 10, "mod1Source", "mod8Amount", 62, 85, 24 },
    { 11, "qualityMode", "filter2DriveStyle", 86, 90, 5 },
    { 12, "osc1WarpMode", "unisonRandomPan", 91, 97, 7 },
    { 13, "fxDistEnabled", "fxReverbMix", 98, 126, 29 },
    { 14, "pitchBendRange", "chordInterval4", 127, 156, 30 },
    { 15, "seqEnabled", "seq32Mod", 157, 351, 195 },
    { 16, "osc3WavetablePosition", "vectorMotionDirection", 352, 382, 31 },
    { 17, "mseg1Mode", "mod64SmoothingMs", 383, 910, 528 },
    { 18, "lfo1Scope", "mod64CurveMode", 911, 993, 83 },
    { 19, "lfo1WaveExtension", "mseg2SegmentType31", 994, 1302, 309 },
    { 20, "midiInputMode", "filter2FormantShift", 1303, 1326, 24 },
    { 21, "fxRackMode", "fxRackParallelMix", 1327, 1864, 538 },
    { 22, "ampEnvLoop", "doraziTravel", 1865, 1912, 48 },
    { 23, "fxSlot1VortrixTwist", "fxSlot8GlowmeltMode", 1913, 2128, 216 },
    { 24, "fxSlot1SpaceMode", "fxSlot8LimitV2Division", 2129, 3448, 1320 },
    { 25, "fxSlot9Type", "fxLevelMatch", 3449, 5508, 2060 },
    { 26, "sceneCustomEnabled", "sceneCustom8D", 5509, 5590, 82 },
};

TEST(ParameterLayoutOrder, EveryGroupSitsAtItsPositionsWithItsCount)
{
    const auto& list = layout();
    // Guards the unchecked indexing below, whose highest position is 5,590. The list may be
    // longer, since parameters declared after the scene lanes are not covered by the table.
    ASSERT_GE(list.size(), declaredThroughSceneLanes);

    std::size_t expectedStart = 0;
    for (const Group& g : groups)
    {
        SCOPED_TRACE(testing::Message() << "group " << g.number);
        EXPECT_EQ(g.firstPosition, expectedStart) << "groups must be contiguous";
        EXPECT_EQ(g.lastPosition - g.firstPosition + 1, g.count);
        EXPECT_EQ(list[g.firstPosition].id, g.firstId);
        EXPECT_EQ(list[g.lastPosition].id, g.lastId);
        // The next start comes from this row's own end, so a wrong lastPosition also fails the
        // following row's contiguity check.
        expectedStart = g.lastPosition + 1;
    }
    EXPECT_EQ(expectedStart, declaredThroughSceneLanes);
}

// Neighbouring entries fix the stride of a loop. Sequencer steps take six fields, so seq32Pitch is
// 160 + 31 * 6 = 346; routes 9 to 64 take eight, so mod10Source is 463 + 8 = 471.
TEST(ParameterLayoutOrder, LoopFamiliesLandAtTheirPositions)
{
    struct Expected
    {
        const char* id;
        std::size_t position;
    };
    constexpr Expected expected[] = {
        { "ringAmount", 61 },
        { "macro1", 128 },
        { "macro1CC", 129 },
        { "macro8CC", 143 },
        { "seq1Pitch", 160 },
        { "seq2Pitch", 166 },
        { "seq32Pitch", 346 },
        { "osc4WavetablePosition", 361 },
        { "vectorX", 370 },
        { "mseg1Point1", 388 },
        { "mseg1Curve1", 396 },
        { "mseg2Mode", 403 },
        { "mseg2Curve7", 422 },
        { "mod1Enabled", 423 },
        { "mod8SmoothingMs", 462 },
        { "mod9Source", 463 },
        { "mod10Source", 471 },
        { "lfo3Wave", 915 },
        { "lfo4Wave", 920 },
        { "env4AttackMs", 925 },
        { "modMidiCcNumber", 929 },
        { "mod1CurveMode", 930 },
        { "ampEnvRetrigger", 1038 },
        { "env2Velocity", 1043 },
        { "mseg1EnvelopeMode", 1057 },
        { "mseg1Point9", 1069 },
        { "mseg1Time1", 1093 },
        { "mseg1Curve8", 1125 },
        { "mseg1SegmentType1", 1149 },
        { "mseg2EnvelopeMode", 1180 },
        { "mseg2SegmentType1", 1272 },
        { "filter1Mix", 1308 },
        { "filter1ModelV2", 1313 },
        { "filter2ModelV2", 1320 },
        { "fxSlot1Type", 1328 },
        { "fxSlot1DistMode", 1368 },
        { "mod1FxTarget", 1520 },
        { "fxSlot1TypeV2", 1584 },
        { "fxSlot1TypeCode", 1664 },
        { "fxSlot1CompressorThresholdDb", 1728 },
        { "fxSlot1DelayRouting", 1808 },
        { "sceneToneA1", 1877 },
        { "sceneFxD4", 1908 },
        { "mod1FxTargetCode", 1969 },
        { "fxSlot1FerrixMetal", 2033 },
        { "fxSlot2SpaceMode", 2294 },
        { "fxSlot10Type", 3692 },
        { "fxSlot16LimitV2Division", 5392 },
        { "fxSlot1HoldCc", 5393 },
        { "fxSendDb", 5425 },
        { "mod1FxTargetWide", 5428 },
        { "fxSlot1Quality", 5492 },
        { "scenePosition0X", 5511 },
        { "sceneAnchor33Y", 5550 },
        { "sceneCustom1Target", 5551 },
    };
    for (const Expected& e : expected)
    {
        // A missing ID yields the largest std::size_t from positionOf, so it fails here as a wrong
        // position and the loop goes on.
        EXPECT_EQ(positionOf(e.id), e.position) << e.id;
    }
}

TEST(ParameterLayoutOrder, TwoBuildsAreIdentical)
{
    const auto first = buildParameterDeclarations();
    const auto second = buildParameterDeclarations();
    // Must stop the test on a mismatch, because the loop indexes both lists by the size of the
    // first.
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i)
    {
        const auto& a = first[i];
        const auto& b = second[i];
        // Fatal, unlike the field checks: once the IDs differ, the two entries are different
        // parameters and comparing their fields says nothing.
        ASSERT_EQ(a.id, b.id) << i;
        EXPECT_EQ(a.name, b.name) << a.id;
        EXPECT_EQ(a.kind, b.kind) << a.id;
        EXPECT_EQ(a.range, b.range) << a.id;
        EXPECT_EQ(a.defaultValue, b.defaultValue) << a.id;
        EXPECT_EQ(a.choiceCount(), b.choiceCount()) << a.id;
        // The texts are held through a pointer, so they are dereferenced to compare contents
        // rather than addresses.
        if (a.choices && b.choices)
        {
            EXPECT_EQ(*a.choices, *b.choices) << a.id;
        }
    }
}

TEST(ParameterLayoutOrder, SlotNineToSixteenClonesFollowSlotOneFieldOrder)
{
    const auto& list = layout();
    // Position of fxSlot9Type. The eight cloned slots fill 8 * 243 = 1,944 positions from here, up
    // to 5,392.
    constexpr std::size_t cloneStart = 3449;
    constexpr std::size_t fieldsPerSlot = 243;

    std::vector<std::string> slotOneSuffixes;
    // Stopping at cloneStart keeps the clones themselves out of the list they are checked against.
    // The suffixes are collected in declaration order, which is the order each clone must repeat.
    for (std::size_t i = 0; i < cloneStart; ++i)
        if (passesSlotOneRule(list[i].id))
            slotOneSuffixes.push_back(list[i].id.substr(7));
    ASSERT_EQ(slotOneSuffixes.size(), fieldsPerSlot);

    for (int slot = 9; slot <= 16; ++slot)
    {
        for (std::size_t k = 0; k < fieldsPerSlot; ++k)
        {
            // Slot 10 with k = 0 gives 3449 + 243 = 3692, and slot 16 with k = 242 gives 3449 +
            // 1701 + 242 = 5392, both in line with the position table above.
            const std::size_t position = cloneStart + static_cast<std::size_t>(slot - 9) * fieldsPerSlot + k;
            ASSERT_EQ(list[position].id, "fxSlot" + std::to_string(slot) + slotOneSuffixes[k]) << position;
        }
    }
}

} // namespace
} // namespace tembra::parameters::test
