// The filter 3 and 4 clone pass of the full layout: where it sits, which
// filter 2 fields it copies and in what order, what each copy keeps (kind,
// range, texts) and which defaults move, and the filter 3 and 4 fields that
// are declared explicitly instead.
#include "LayoutTestSupport.h"

#include "plugin/parameters/ParameterLayoutBuilder.h"
#include "plugin/parameters/ParameterManifest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace tembra::parameters::test
{
namespace
{
// Pinned layout positions. Two filters of 217 clones from 22592 end at 23025, and
// "filter34Routing" follows at 23026. A declaration added or removed before the pass moves the
// start; a new filter 2 field there also raises the count per filter.
constexpr std::size_t firstClonePosition = 22592;
constexpr std::size_t clonesPerFilter = 217;

// The filter 2 fields the pass copies, in clone order.
std::vector<std::string> expectedCloneSuffixes()
{
    // Written out by hand instead of being derived from the layout, so a reordered or dropped
    // filter 2 field is noticed. These 82 entries, two graphic fields, 100 frame fields, 32 kinds
    // and the last reference field add up to 217.
    std::vector<std::string> suffixes {
        "DriveDb",
        "KeyTracking",
        "Model",
        "DriveStyle",
        "Mix",
        "ModelV2",
        "ResponseV2",
        "SlopeV2",
        "VowelA",
        "VowelB",
        "VowelMorph",
        "FormantShift",
        "CutoffSpread",
        "StereoEnabled",
        "SceneCutoffEnabled",
        "ModelV3",
        "ModelV4",
        "DcoHpf",
        "DuoRevision",
        "Circuit7P1",
        "Circuit7P2",
        "Circuit8P1",
        "Circuit8P2",
        "Circuit9P1",
        "Circuit9P2",
        "Circuit10P1",
        "Circuit10P2",
        "Circuit11P1",
        "Circuit11P2",
        "ModelV5",
        "LowHighBalanceV2",
        "OutputGainV2",
        "InputGainV3",
        "KernelV6",
        "AllpassStagesV6",
        "BandNotchV8",
        "FeedbackDrive",
        "LoopToneHz",
        "ContourV20",
        "CombFeedforwardV22",
        "PhaseFeedbackV22",
        "PhaseNetworkV26",
        "ResonanceCurveV29",
        "LevelContourV31",
        "LoopCoupledV34",
        "LoopDriveV36",
        "SpectrumP1V54",
        "SpectrumP2V54",
        "SpectrumP3V54",
        "SpectrumP4V54",
        "SpectrumP5V54",
        "CombP1V56",
        "CombP2V56",
        "CombP3V56",
        "CombP4V56",
        "CombP5V56",
        "CombP6V56",
        "BiquadP1V57",
        "BiquadP2V57",
        "LadderCircuitV58",
        "CascadeCircuitV62",
        "SteepSplitV64",
        "SteepSpreadV64",
        "PhaseBlendV66",
        "VectorKernelV88",
        "VectorOutputV88",
        "VectorOutputLawV88",
        "VectorKeyCenterV88",
        "VectorRingV94",
        "VectorFormantsV95",
        "VectorVowelPositionV95",
        "VectorVowelStructureV95",
        "VectorContourV100",
        "VectorShelfV104",
        "DiscreteStateV132",
        "VectorOnePoleV141",
        "VectorFrequencyV153",
        "VectorFrequencyPositionV153",
        "VectorDistCombV158",
        "VectorCombPositionV158",
        "VectorCombDriveV158",
        "VectorCombPadV158",
    };
    suffixes.push_back("GraphicV164");
    suffixes.push_back("GraphicMorphV164");
    // Each frame gives its gain and then three fields for each of eight nodes: 1 + 8 * 3 = 25, so
    // 100 for the four frames.
    for (int frame = 1; frame <= 4; ++frame)
    {
        const std::string stem = "GraphicFrame" + std::to_string(frame);
        suffixes.push_back(stem + "GainV164");
        for (int node = 1; node <= 8; ++node)
            for (const char* field : { "EnabledV164", "PositionV164", "StrengthV164" })
                suffixes.push_back(stem + "Node" + std::to_string(node) + field);
    }
    // The node kinds form a run of their own behind all four frames, 4 * 8 = 32 entries. Moving
    // them into the node loop above would give the right count in the wrong order.
    for (int frame = 1; frame <= 4; ++frame)
        for (int node = 1; node <= 8; ++node)
            suffixes.push_back("GraphicFrame" + std::to_string(frame) + "Node" + std::to_string(node) + "KindV166");
    suffixes.push_back("ManualReferenceHz");
    return suffixes;
}

// Positions of the filter 2 fields declared before the pass: the filter-2 list.
std::vector<std::size_t> filterTwoListAtThePass()
{
    std::vector<std::size_t> list;
    // The first filter 3 clone marks the end of the search. Filter 2 fields declared after it also
    // pass the rule but are not sources of the pass.
    const std::size_t end = positionOf("filter3DriveDb");
    for (std::size_t i = 0; i < end; ++i)
        if (passesFilterTwoRule(layout()[i].id))
            list.push_back(i);
    return list;
}

// Compares the whole suffix, so "ModelV2" and "ResponseV2" are not skipped for resembling one of
// these words.
bool isSkipped(const std::string& suffix)
{
    return suffix == "CutoffHz" || suffix == "Resonance" || suffix == "Mode";
}

TEST(FilterThreeFourClones, CopyTheFilterTwoListInOrderRightAfterTheSceneLanes)
{
    const auto& list = layout();
    const std::vector<std::size_t> sources = filterTwoListAtThePass();
    // Fatal, because the next lines index the first three entries and the count is later reduced
    // by 3 without a sign.
    ASSERT_GE(sources.size(), 3u);
    EXPECT_EQ(list[sources[0]].id, "filter2Mode");
    EXPECT_EQ(list[sources[1]].id, "filter2CutoffHz");
    EXPECT_EQ(list[sources[2]].id, "filter2Resonance");

    const std::size_t start = positionOf("filter3DriveDb");
    EXPECT_EQ(list[start - 1].id, "sceneCustom8ModTarget");
    const std::size_t perFilter = sources.size() - 3;

    // One cursor runs through both filters' clones and advances only when a clone is expected. The
    // sources are walked twice, skipping the same three fields each time.
    std::size_t p = start;
    for (int filter = 3; filter <= 4; ++filter)
    {
        for (const std::size_t index : sources)
        {
            const ParameterDeclaration& source = list[index];
            // Seven is the length of "filter2", so "filter2Mix" leaves "Mix".
            const std::string suffix = source.id.substr(7);
            if (isSkipped(suffix))
                continue;
            const ParameterDeclaration& clone = list[p++];
            SCOPED_TRACE(clone.id);
            // Fatal, since one missing or extra clone would put the cursor out of step and fail
            // everything behind it.
            ASSERT_EQ(clone.id, "filter" + std::to_string(filter) + suffix);
            EXPECT_EQ(clone.name, replaceAll(source.name, "Filter 2", "Filter " + std::to_string(filter), true));
            EXPECT_EQ(clone.kind, source.kind);
            EXPECT_EQ(clone.range, source.range);
            EXPECT_EQ(clone.choiceCount(), source.choiceCount());
            if (source.choices)
            {
                // Compares the texts themselves, so this holds whether or not the two declarations
                // share one list.
                EXPECT_EQ(*clone.choices, *source.choices);
                // Stricter than the round-trip check below: a choice default must equal the
                // source's index exactly.
                EXPECT_EQ(clone.defaultValue, source.defaultValue) << "choice clones keep the default index";
            }
            EXPECT_EQ(exactFloatText(clone.defaultValue), exactFloatText(source.cloneDefault()));
            EXPECT_TRUE(clone.automatable);
        }
    }
    // The cursor must have passed exactly two full sets, 434 clones, before reaching the routing
    // field.
    EXPECT_EQ(p - start, 2 * perFilter);
    EXPECT_EQ(list[p].id, "filter34Routing");

    // The checks so far were relative to whatever the layout holds. From here the absolute numbers
    // are pinned: 220 sources less 3 skipped give 217, and 22592 + 434 = 23026.
    EXPECT_EQ(sources.size(), 220u);
    EXPECT_EQ(perFilter, clonesPerFilter);
    EXPECT_EQ(start, firstClonePosition);
    EXPECT_EQ(list[firstClonePosition + clonesPerFilter - 1].id, "filter3ManualReferenceHz");
    EXPECT_EQ(list[firstClonePosition + clonesPerFilter].id, "filter4DriveDb");
    EXPECT_EQ(list[23025].id, "filter4ManualReferenceHz");
    EXPECT_EQ(p, 23026u);
}

TEST(FilterThreeFourClones, SuffixesFollowTheFilterTwoListOrder)
{
    const auto& list = layout();
    std::vector<std::string> cloned;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The loop ends at the first id of another filter and relies on filter 4's clones coming
    // directly after.
    for (std::size_t p = positionOf("filter3DriveDb"); list[p].id.rfind("filter3", 0) == 0; ++p)
        cloned.push_back(list[p].id.substr(7));

    const std::vector<std::string> expected = expectedCloneSuffixes();
    // Fatal because the loop at the end indexes the expected list up to this count.
    ASSERT_EQ(expected.size(), clonesPerFilter);
    EXPECT_EQ(cloned, expected);

    // Filter 4's copies repeat filter 3's, suffix for suffix.
    for (std::size_t k = 0; k < clonesPerFilter; ++k)
        EXPECT_EQ(list[firstClonePosition + clonesPerFilter + k].id, "filter4" + expected[k]);
}

TEST(FilterThreeFourClones, NoCutoffResonanceOrModeAndOnlyKnownFloatDefaultsMove)
{
    for (const char* filter : { "filter3", "filter4" })
        for (const char* suffix : { "CutoffHz", "Resonance", "Mode" })
            EXPECT_FALSE(has(std::string(filter) + suffix)) << filter << suffix;
    // Suffixes that merely contain a skipped word are copied.
    EXPECT_TRUE(has("filter3ResponseV2"));
    EXPECT_TRUE(has("filter4ModelV2"));

    // The defaults that the round trip moves (the others stay exactly as filter 2's).
    const std::map<std::string, std::string> moved {
        { "OutputGainV2", "1.9073486e-06" },
        { "InputGainV3", "1.9073486e-06" },
        { "PhaseFeedbackV22", "7.6293945e-06" },
        { "LevelContourV31", "7.6293945e-06" },
        { "LowHighBalanceV2", "50.000004" },
        { "VectorOutputV88", "50.000004" },
        { "VectorKeyCenterV88", "60.000004" },
        { "CombP5V56", "8000.0005" },
        { "Circuit7P1", "30" },
        { "Circuit8P2", "15" },
    };
    const auto& list = layout();
    std::size_t movedSeen = 0;
    // Covers both filters' clones, since the routing field is the first declaration after them.
    for (std::size_t p = positionOf("filter3DriveDb"); p < positionOf("filter34Routing"); ++p)
    {
        const ParameterDeclaration& clone = list[p];
        const std::string suffix = clone.id.substr(7);
        // Swaps the filter number to get back to the source: "filter4Mix" is compared with
        // "filter2Mix".
        const ParameterDeclaration& source = find("filter2" + suffix);
        const auto it = moved.find(suffix);
        if (it != moved.end())
        {
            EXPECT_EQ(exactFloatText(clone.defaultValue), it->second) << clone.id;
            ++movedSeen;
        }
        else
        {
            // A suffix that is not in the table must keep filter 2's default to the last digit, so
            // a new field whose default moves has to be added there.
            EXPECT_EQ(exactFloatText(clone.defaultValue), exactFloatText(source.defaultValue)) << clone.id;
        }
    }
    // Ten suffixes seen once in each of two filters make 20. A table entry that matches no clone
    // would otherwise go unnoticed.
    EXPECT_EQ(movedSeen, 2 * moved.size());
    EXPECT_EQ(exactFloatText(find("filter2Circuit7P1").defaultValue), "30.000002");
    EXPECT_EQ(exactFloatText(find("filter3Circuit7P1").defaultValue), "30");
    EXPECT_EQ(exactFloatText(find("filter3OutputGainV2").defaultValue), "1.9073486e-06");
    EXPECT_EQ(find("filter3Circuit7P1").name, "Filter 3 Palisade LOW BODY");
    EXPECT_EQ(find("filter3StereoEnabled").kind, ParameterKind::boolean);
    EXPECT_EQ(find("filter4StereoEnabled").kind, ParameterKind::boolean);
    EXPECT_EQ(find("filter3StereoEnabled").defaultValue, find("filter2StereoEnabled").defaultValue);
    // Follows the default index into the texts, so it checks the number and the list together.
    EXPECT_EQ(
        find("filter4Model").choices->at(static_cast<std::size_t>(find("filter4Model").defaultValue)), "Clean SVF");
    EXPECT_TRUE(has("filter3ResonanceCurveV29"));
}

TEST(FilterThreeFourClones, KindsOfTheCopiesMatchTheFilterTwoMix)
{
    // Counts one filter's clones only. The four totals must add up to the block: 103 + 112 + 2 + 0
    // = 217.
    int choices = 0, floats = 0, bools = 0, ints = 0;
    const auto& list = layout();
    for (std::size_t p = firstClonePosition; p < firstClonePosition + clonesPerFilter; ++p)
    {
        switch (list[p].kind)
        {
        case ParameterKind::choice:
            ++choices;
            break;
        case ParameterKind::floating:
            ++floats;
            break;
        case ParameterKind::boolean:
            ++bools;
            break;
        case ParameterKind::integer:
            ++ints;
            break;
        }
    }
    EXPECT_EQ(choices, 103);
    EXPECT_EQ(floats, 112);
    EXPECT_EQ(bools, 2);
    EXPECT_EQ(ints, 0);
}

TEST(FilterThreeFourClones, LaterFilterFieldsAreDeclaredForAllFourFilters)
{
    // Declared after the pass: filter 2's copies are noted but never cloned;
    // filters 3 and 4 get their own declarations in filter order.
    for (const char* suffix : { "ZadedCircuitV211", "ReverbP1V226", "ReverbP2V226", "ReverbP3V226" })
    {
        for (int filter = 1; filter <= 4; ++filter)
        {
            const std::string id = "filter" + std::to_string(filter) + suffix;
            // Fatal, so that a missing field is reported by its id before its position is asked
            // for.
            ASSERT_TRUE(has(id)) << id;
            EXPECT_GT(positionOf(id), positionOf("filter34Routing")) << id;
        }
        // The trailing space makes sure the whole filter number is matched, and a result of 0
        // means the name begins with it.
        EXPECT_EQ(find(std::string("filter4") + suffix).name.rfind("Filter 4 ", 0), 0u);
    }
    // One field for the four filters in a row, so filter 4 is three places behind filter 1.
    EXPECT_EQ(positionOf("filter4ZadedCircuitV211"), positionOf("filter1ZadedCircuitV211") + 3);
    // The three reverb fields are grouped by filter instead: filter 1's P1 to P3 come first, then
    // filter 2's P1. The two lines pin different orders.
    EXPECT_EQ(positionOf("filter2ReverbP1V226"), positionOf("filter1ReverbP3V226") + 1);

    // Filters 3 and 4 take response, cutoff and resonance from the source filter fields.
    EXPECT_LT(positionOf("sourceFilter4Resonance"), positionOf("filter3DriveDb"));
}

// Renaming a clone replaces each "Filter 2" in the source name. A name without it would leave the
// clones called the same as their source, so each copied field must hold it exactly once.
TEST(FilterThreeFourClones, EverySourceNameHoldsFilterTwoOnce)
{
    for (const std::size_t index : filterTwoListAtThePass())
    {
        const ParameterDeclaration& source = layout()[index];
        if (isSkipped(source.id.substr(7)))
            continue;
        // The control character stands for one replaced match, so counting it counts the matches,
        // in any letter case.
        const std::string renamed = replaceAll(source.name, "Filter 2", "\x01", true);
        EXPECT_EQ(std::count(renamed.begin(), renamed.end(), '\x01'), 1) << source.id << ": " << source.name;
    }
}

} // namespace
} // namespace tembra::parameters::test
