// The layout from position 12,767 on, from the core effect blocks of types 34 to 36
// to filter34Input: group positions and counts, representative rows, the core
// effect blocks against the FX type catalogue, the zero-mapped vector
// equalizer modes, computed defaults and the end of the layout.
//
// The group table is written with anchors (fxSlot1VectorSetMode for groups 46
// to 63, filter34Routing after the filter clone pass) so that a failure names
// the group whose own count is off; the first test pins the anchors and the
// total to their fixed positions.
#include "LayoutTestSupport.h"

#include "plugin/parameters/OvertoneFieldIds.h"
#include "plugin/parameters/ParameterLayoutBuilder.h"
#include "plugin/parameters/ParameterManifest.h"

#include "engine/effects/FxCatalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tembra::parameters::test
{
namespace
{
// Zero-based index that the tables below count from. The helpers subtract an anchor's fixed
// position and add the position at which its ID is really found, so a shift ahead of the anchor
// cancels out. When parameters are inserted earlier in the layout, this constant and the positions
// in the tables have to move together.
constexpr std::size_t firstCoreEffectPosition = 12767; // fxSlot1VectorSetMode
// The clone pass fills positions 22592 to 23025, 434 entries, so this is the first index behind
// it. A wrong number of clones moves this anchor as well, and the checks on groups 64 to 66 still
// compare the right entries.
constexpr std::size_t filterRoutingPosition = 23026; // filter34Routing, after the clone pass

// Where a fixed position of groups 46 to 63 lies in the layout as built.
std::size_t beforeClonePass(std::size_t fixed)
{
    // With the anchor found at 12767 the result equals the argument. Were three parameters added
    // ahead of it, the anchor would be found at 12770 and fixed position 14446 would map to 14449.
    // The callers pass positions from 12767 to 22592; the arithmetic is unsigned, so positions
    // ahead of the anchor are not meant for it.
    return fixed - firstCoreEffectPosition + positionOf("fxSlot1VectorSetMode");
}

// Where a fixed position after the filter clone pass lies in the layout as built.
std::size_t afterClonePass(std::size_t fixed)
{
    // Same shift as above with the later anchor: 23660 lies 634 entries behind 23026, so it maps
    // to whatever index filter34Routing has plus 634.
    return fixed - filterRoutingPosition + positionOf("filter34Routing");
}

// Pins absolute positions, with no anchor to absorb a shift. If this test fails while the group
// test passes, the groups themselves are intact and something ahead of an anchor changed in
// number.
TEST(LateLayoutGroups, TheLayoutHoldsExactly23661ParametersEndingWithFilter34Input)
{
    const auto& list = layout();
    // Fatal on purpose: the fixed indices below are read without a bounds check of their own, and
    // a list of the expected size is what makes them valid.
    ASSERT_EQ(list.size(), fullParameterCount);
    // The size is first compared with the shared constant and the constant then with a literal, so
    // changing the constant along with the layout still fails here until the number is updated
    // knowingly.
    EXPECT_EQ(fullParameterCount, 23661u);
    EXPECT_EQ(list[0].id, "wavetablePosition");
    // The last entry ahead of the first anchor. Together with the next check it shows that the
    // anchor directly follows it, at 12766 + 1.
    EXPECT_EQ(list[12766].id, "filter2SpectrumP5V54");
    EXPECT_EQ(positionOf("fxSlot1VectorSetMode"), firstCoreEffectPosition);
    EXPECT_EQ(positionOf("filter3DriveDb"), 22592u);
    EXPECT_EQ(positionOf("filter4ManualReferenceHz"), 23025u);
    EXPECT_EQ(positionOf("filter34Routing"), filterRoutingPosition);
    EXPECT_EQ(positionOf("filter34Input"), 23660u);
    EXPECT_EQ(list.back().id, "filter34Input");
}

// One run of consecutive parameters. Both positions are inclusive, so the count is last - first +
// 1, for example 14446 - 12767 + 1 = 1680 for group 46.
struct Group
{
    // Used for the failure trace and not for any lookup.
    int number;
    const char* firstId;
    const char* lastId;
    // Fixed positions as if both anchors were in place; they go through beforeClonePass or
    // afterClonePass before they index the list.
    std::size_t firstPosition;
    std::size_t lastPosition;
    std::size_t count;
};

// Checks each table twice over: first the numbers against each other, which needs no layout, then
// the IDs found at the shifted positions. If one field were added inside group 50, its first ID
// would still match, its last would sit one entry later, and the groups behind it would be off
// too, so the first trace reported is the one to follow.
TEST(LateLayoutGroups, EveryGroupSitsAtItsPositionsWithItsCount)
{
    // The counts can be rebuilt from the block sizes. A core effect block with details has 35
    // fields (mode, 16 controls, clock, division, 16 details), so three types over 16 slots give
    // the 1680 of group 46. Group 56 holds 16 transfer shapes of one count and 32 X, Y and Curve
    // triples, 1552 of its 1680 fields.
    constexpr Group groups[] = {
        { 46, "fxSlot1VectorSetMode", "fxSlot16VectorSpreadD16", 12767, 14446, 1680 },
        { 47, "lfo1ShapeCircuitV55", "filter2CombP6V56", 14447, 14474, 28 },
        { 48, "fxSlot1SpectrumMotionMode", "fxSlot16VectorPhaseD16", 14475, 16154, 1680 },
        { 49, "filter1BiquadP1V57", "fxSlot16VectorDynamicsD16", 16155, 16718, 564 },
        { 50, "filter1LadderCircuitV58", "fxSlot16VectorTapD16", 16719, 17297, 579 },
        { 51, "fxSlot1VectorResonantPhaseMode", "filter2PhaseBlendV66", 17298, 17400, 103 },
        { 52, "fxSlot1SpectrumGainDynamicsMode", "fxSlot16SpectrumPitchEchoDivision", 17401, 17767, 367 },
        { 53, "lfo1LorenzV73", "vectorMotionPausesV87", 17768, 17810, 43 },
        { 54, "osc1VectorStackV88", "fxSlot16VectorShiftDivision", 17811, 18218, 408 },
        { 55, "osc1VectorSampleV88", "fxSlot16VectorToneP4", 18219, 18551, 333 },
        { 56, "mod1SourceTransferV89", "modTransfer16Curve32V89", 18552, 20231, 1680 },
        { 57, "osc1VectorPlaybackV90", "noteClipInputV92", 20232, 20385, 154 },
        { 58, "osc1VectorSpectralMaskV93", "fxSlot16ContourShelfDivision", 20386, 20897, 512 },
        { 59, "repeatedNoteV108", "fxSlot16VectorDiscreteDivision", 20898, 21266, 369 },
        { 60, "filter1DiscreteStateV132", "velocityInputTransferV163", 21267, 21500, 234 },
        { 61, "filter1GraphicV164", "filter2GraphicFrame4Node8KindV166", 21501, 21772, 272 },
        { 62, "mod1SourceLorenzZV167", "filter2ManualReferenceHz", 21773, 22267, 495 },
        { 63, "sceneManualCustomPitchV93", "sceneCustom8ModTarget", 22268, 22591, 324 },
    };
    const auto& list = layout();
    // Runs along in fixed positions, not in shifted ones, so that a gap or overlap typed into the
    // table is told apart from a layout that has moved.
    std::size_t expectedStart = firstCoreEffectPosition;
    for (const Group& g : groups)
    {
        SCOPED_TRACE(testing::Message() << "group " << g.number);
        EXPECT_EQ(g.firstPosition, expectedStart) << "groups must be contiguous";
        EXPECT_EQ(g.lastPosition - g.firstPosition + 1, g.count);
        // Guards the two index reads below; the first position is not beyond the last, so one
        // check covers both. Being fatal, it ends the whole test when a shortened layout no longer
        // reaches the group.
        ASSERT_LT(beforeClonePass(g.lastPosition), list.size());
        EXPECT_EQ(list[beforeClonePass(g.firstPosition)].id, g.firstId);
        EXPECT_EQ(list[beforeClonePass(g.lastPosition)].id, g.lastId);
        // Last positions are inclusive, so the next group has to begin one later: group 46 ends at
        // 14446 and group 47 starts at 14447.
        expectedStart = g.lastPosition + 1;
    }

    // Group 64: the clone pass, then thirteen declared fields; 65 and 66 end the layout.
    EXPECT_EQ(list[beforeClonePass(22592)].id, "filter3DriveDb");
    // These groups are measured from filter34Routing, so an error in groups 46 to 63 or in the
    // clones is not reported again here.
    constexpr Group afterClones[] = {
        { 64, "filter34Routing", "noiseBothFilters34", 23026, 23038, 13 },
        { 65, "lfo1RateLawV199", "fxSlot16VocoderDivision", 23039, 23315, 277 },
        { 66, "osc1ZadedChordVoicingV207", "filter34Input", 23316, 23660, 345 },
    };
    // Restarts the running position at the second anchor, because the 434 cloned entries belong to
    // neither table.
    expectedStart = filterRoutingPosition;
    for (const Group& g : afterClones)
    {
        SCOPED_TRACE(testing::Message() << "group " << g.number);
        EXPECT_EQ(g.firstPosition, expectedStart);
        EXPECT_EQ(g.lastPosition - g.firstPosition + 1, g.count);
        ASSERT_LT(afterClonePass(g.lastPosition), list.size());
        EXPECT_EQ(list[afterClonePass(g.firstPosition)].id, g.firstId);
        EXPECT_EQ(list[afterClonePass(g.lastPosition)].id, g.lastId);
        expectedStart = g.lastPosition + 1;
    }
    // Measures the distance from the second anchor to the end of the list: 635 entries,
    // filter34Routing included. A field appended behind filter34Input fails here even if the
    // tables above still match.
    EXPECT_EQ(list.size(), afterClonePass(23660) + 1) << "filter34Input ends the layout";
    EXPECT_EQ(list.back().id, "filter34Input");
}

// The pairs pin the nesting of the loops that declare the fields. VectorSet is followed by
// SpectrumSet in the same slot, so those two types alternate within each slot, while VectorSpread
// starts only after slot 16 of both. VectorEnsemble D1 to D15 run slot by slot, but D16 follows in
// a separate pass over the slots. Swapping two loops would keep the counts of the groups and still
// fail here.
TEST(LateLayoutGroups, LoopOrderPutsTheseFieldsNextToEachOther)
{
    // Each pair: the second ID directly follows the first.
    constexpr std::pair<const char*, const char*> neighbours[] = {
        { "fxSlot1VectorSetD16", "fxSlot1SpectrumSetMode" },
        { "fxSlot1SpectrumSetD16", "fxSlot2VectorSetMode" },
        { "fxSlot16SpectrumSetD16", "fxSlot1VectorSpreadMode" },
        { "lfo1ShapeMorphV55", "lfo2ShapeCircuitV55" },
        { "fxSlot16SpectrumMotionD16", "fxSlot1SpectrumShaperMode" },
        { "fxSlot16SpectrumShaperD16", "fxSlot1VectorPhaseMode" },
        { "fxSlot16VectorDynamicsD16", "filter1LadderCircuitV58" },
        { "filter1SteepSpreadV64", "filter2SteepSplitV64" },
        { "osc1VectorDetuneV88", "osc2VectorStackV88" },
        { "fxSlot16VectorToneDivision", "filter1VectorKeyCenterV88" },
        { "vectorOutputLimitV88", "fxSlot1VectorEqualizerMode" },
        { "fxSlot16VectorEqualizerDivision", "fxSlot1VectorToneP4" },
        { "modTransfer1CountV89", "modTransfer1X1V89" },
        { "modTransfer1Curve1V89", "modTransfer1X2V89" },
        { "modTransfer1Curve32V89", "modTransfer2CountV89" },
        { "osc4VectorSpectralMaskLevel16V93", "osc1VectorSpectralMaskMixV93" },
        { "noiseVectorWhiteTapV157", "filter1VectorDistCombV158" },
        { "envelopeNoteStartModulationV156", "filter1VectorFrequencyV153" },
        { "osc4FeedbackSelfPDV165", "filter1GraphicFrame1Node1KindV166" },
        { "filter1GraphicFrame4Node8StrengthV164", "filter2GraphicV164" },
        { "fxSlot1VectorEnsembleD15", "fxSlot2VectorEnsembleD1" },
        { "fxSlot16VectorEnsembleD15", "fxSlot1VectorEnsembleD16" },
        { "osc1OvertoneCopy72V94", "osc2OvertoneDesignBankV94" },
        { "sourceFilter3Resonance", "sourceFilter4Mode" },
        { "noiseSourceFilter", "osc1BothFilters34" },
        { "fxSlot1StackUnisonP7V218", "fxSlot2StackUnisonV218" },
        { "env8AudioFollowThresholdV219", "osc1PitchQuantizeV220" },
        { "lfo4ZadedSeedV221", "lfo1ShiftSeedV222" },
        { "osc4ZadedNormaliseSampleV233", "filter34Input" },
    };
    // Works on found positions alone and needs no anchor, so these checks hold their meaning even
    // when whole groups have shifted.
    for (const auto& [first, second] : neighbours)
    {
        // Both IDs have to exist before positionOf is asked for them. The assertion is fatal, so
        // the first missing ID stops the test and the remaining pairs go unchecked.
        ASSERT_TRUE(has(first)) << first;
        ASSERT_TRUE(has(second)) << second;
        EXPECT_EQ(positionOf(second), positionOf(first) + 1) << first << " -> " << second;
    }
}

// Guards the edges of the index loops, mostly from outside: an ID one step beyond a family's range
// must be absent. A loop that runs once too often would also shift the positions behind it, but
// here the failure names the surplus field.
TEST(LateLayoutGroups, FamiliesExistOnlyForTheirOwnIndices)
{
    // The first envelope is looked up under both spellings, ampEnv and env1, because the layout
    // uses the ampEnv stem for a field shown as ENV 1, as the row for ampEnvVectorTimeV98 shows.
    // The cycle gate exists under neither, though env2 and env4 have it.
    EXPECT_FALSE(has("ampEnvCycleGateV68"));
    EXPECT_FALSE(has("env1CycleGateV68"));
    EXPECT_TRUE(has("env4CycleGateV68"));
    // The suffix is part of the ID: the first oscillator has its phase stream field under V173 and
    // must not get a second one under V175.
    EXPECT_FALSE(has("osc1PhaseStreamV175"));
    EXPECT_TRUE(has("osc1PhaseStreamV173"));
    // This family stops at LFO 4, whereas the shift register family reaches LFO 8.
    EXPECT_TRUE(has("lfo4ZadedShapeV221"));
    EXPECT_FALSE(has("lfo5ZadedShapeV221"));
    EXPECT_TRUE(has("lfo8ShiftSeedV222"));
    // Envelopes 1 and 5 lie outside this family, while env4GrainTriggerV227 is among the expected
    // rows. The audio follow fields begin after that: envelope 4 has none, 5 and 8 do.
    EXPECT_FALSE(has("env1GrainTriggerV227"));
    EXPECT_FALSE(has("env5GrainTriggerV227"));
    EXPECT_FALSE(has("env4AudioFollowModeV219"));
    EXPECT_TRUE(has("env8AudioFollowModeV219"));
    EXPECT_TRUE(has("filter4ZadedCircuitV211"));
    EXPECT_TRUE(has("filter4ReverbP3V226"));
    // Details end at 16 for a block that has them. The resonant phase block below has no details
    // at all, so already its D1 must be absent.
    EXPECT_FALSE(has("fxSlot1VectorTapD17"));
    // The control numbers tested from here to the vocoder are one more than the type really has:
    // resonant phase has 3 controls, echo 7, shift 10, ring 2, ensemble 6 and the vocoder 11.
    EXPECT_FALSE(has("fxSlot1VectorResonantPhaseP4"));
    EXPECT_FALSE(has("fxSlot1VectorResonantPhaseD1"));
    EXPECT_FALSE(has("fxSlot1VectorEchoP8"));
    EXPECT_FALSE(has("fxSlot1VectorShiftP11"));
    EXPECT_FALSE(has("fxSlot1VectorRingP3"));
    EXPECT_FALSE(has("fxSlot1VectorEnsembleP7"));
    EXPECT_FALSE(has("fxSlot1VectorEnsembleD17"));
    EXPECT_FALSE(has("fxSlot1VocoderP12"));
    // There are 16 shapes with 32 points each, so shape 17 and point 33 are the first that must
    // not exist.
    EXPECT_FALSE(has("modTransfer17CountV89"));
    EXPECT_FALSE(has("modTransfer1X33V89"));
    // Each oscillator stores 72 copied fields, numbered from 1.
    EXPECT_FALSE(has("osc1OvertoneCopy73V94"));
    // The sourceFilter stem belongs to filters 3 and 4; a field for filter 2 under it would be a
    // stray.
    EXPECT_FALSE(has("sourceFilter2Mode"));
    EXPECT_FALSE(has("osc1ZadedSampleLevelV2"));
}

// One expected row; for a choice `count` texts with `defaultText` at the default index.
struct Row
{
    // Looked up by ID and not by position, so the order of the rows carries no meaning and a row
    // can be added anywhere.
    const char* id;
    const char* name;
    ParameterKind kind;
    // Range limits in real units, not normalised ones. In the choice rows the range runs over the
    // indices, so its end is the number of texts less one, as in 0 to 12 for 13 divisions.
    float start;
    float end;
    float interval;
    float skew;
    // In real units too; for a choice it is the index of the default text, so a division default
    // of 6 picks the seventh entry.
    float defaultValue;
    // Left at 0, with a null text, in float and boolean rows; expectRow reads the two members only
    // when the row's kind is a choice.
    int count = 0;
    const char* defaultText = nullptr;
};

// One-letter names keep the cells of the long table below narrow.
constexpr ParameterKind F = ParameterKind::floating;
constexpr ParameterKind C = ParameterKind::choice;
constexpr ParameterKind B = ParameterKind::boolean;

// Compares one declaration with its row field by field. A fatal assertion in here leaves only this
// helper, so the caller's loop carries on with the next row and one missing parameter does not
// hide the others.
void expectRow(const Row& r)
{
    SCOPED_TRACE(r.id);
    // Must come before find, which is given the same ID on the next line.
    ASSERT_TRUE(has(r.id));
    const ParameterDeclaration& d = find(r.id);
    EXPECT_EQ(d.name, r.name);
    EXPECT_EQ(d.kind, r.kind);
    // Exact float comparison is intended: both sides are expected to come from the same constant,
    // and a range that differs by a rounding step would count as a different parameter.
    EXPECT_EQ(d.range.start, r.start);
    EXPECT_EQ(d.range.end, r.end);
    EXPECT_EQ(d.range.interval, r.interval);
    EXPECT_EQ(d.range.skew, r.skew);
    // Both values go through the same text conversion, so a mismatch prints those texts and not
    // the test library's own float format.
    EXPECT_EQ(exactFloatText(d.defaultValue), exactFloatText(r.defaultValue));
    // Not a column of the table: every row listed is expected to be automatable.
    EXPECT_TRUE(d.automatable);
    if (r.kind == C)
    {
        // The number of texts has to match before the default index is used to read one of them,
        // hence the fatal form.
        ASSERT_EQ(d.choiceCount(), r.count);
        // The cast turns the float default into an index, 6.0 into 6, and the text found there is
        // compared. This catches a list that has the right length but another order.
        EXPECT_EQ(d.choices->at(static_cast<std::size_t>(d.defaultValue)), r.defaultText);
    }
}

TEST(LateLayoutRows, RepresentativeRowsOfEachGroup)
{
    // Read a row as ID, name, kind, start, end, interval, skew, default, then text count and
    // default text for choices. The row for fxSlot9VectorSpreadDivision says: indices 0 to 12 in
    // steps of 1, no skew, default 6, 13 texts, and the text at index 6 is 1/16. Decimals such as
    // 0.33333334f are written with enough digits to name one particular float.
    const Row rows[] = {
        // Core effect blocks of types 34 to 36.
        { "fxSlot1VectorSetMode", "FX Slot 1 Vector Effects Mode", C, 0, 6, 1, 1, 0, 7, "Saturation" },
        { "fxSlot3SpectrumSetP1", "FX Slot 3 Spectrum Effects CONTROL 1", F, 0, 1, 0.000001f, 1, 0.33333334f },
        { "fxSlot3SpectrumSetP3", "FX Slot 3 Spectrum Effects CONTROL 3", F, 0, 1, 0.000001f, 1, 1 },
        { "fxSlot16SpectrumSetMode", "FX Slot 16 Spectrum Effects Mode", C, 0, 8, 1, 1, 0, 9, "Characteristic Drive" },
        { "fxSlot9VectorSpreadSync", "FX Slot 9 Vector Stereo Clock", C, 0, 1, 1, 1, 0, 2, "Free" },
        { "fxSlot9VectorSpreadDivision", "FX Slot 9 Vector Stereo Division", C, 0, 12, 1, 1, 6, 13, "1/16" },
        { "fxSlot9VectorSpreadD1", "FX Slot 9 Vector Stereo Detail 1", F, 0, 1, 0.000001f, 1, 0 },
        // LFO shape and filter comb circuits.
        { "lfo8ShapeCircuitV55", "LFO 8 Shape Circuit", C, 0, 1, 1, 1, 0, 2, "Saved shape" },
        { "lfo8ShapeMorphV55", "LFO 8 Shape Morph", F, 0, 1, 0.0001f, 1, 0 },
        { "filter2CombP2V56", "Filter 2 Comb Mode", C, 0, 4, 1, 1, 0, 5, "Feedback" },
        { "filter1CombP3V56", "Filter 1 Comb Pitch", F, 20, 2000, 0.0001f, 0.35f, 129 },
        { "filter2CombP5V56", "Filter 2 Comb Damping", F, 10, 22000, 0.0001f, 0.3f, 8000 },
        // Types 37 to 40, biquad circuit.
        { "fxSlot5SpectrumShaperMode", "FX Slot 5 Spectrum Shaper Mode", C, 0, 7, 1, 1, 0, 8, "Exponential" },
        { "fxSlot5VectorPhaseP1", "FX Slot 5 Vector Phase CONTROL 1", F, 0, 1, 0.000001f, 1, 0.3f },
        { "filter1BiquadP1V57", "Filter 1 Spectrum Circuit", C, 0, 1, 1, 1, 0, 2, "Saved filter" },
        { "filter2BiquadP2V57", "Filter 2 Spectrum Slope", C, 0, 3, 1, 1, 2, 4, "24 dB" },
        { "fxSlot12VectorDynamicsMode", "FX Slot 12 Vector Dynamics Mode", C, 0, 1, 1, 1, 0, 2, "Power Detector" },
        // OSC D route and switches, Vector Tap Filter.
        { "osc3SpectrumSyncV59", "OSC 3 Spectrum Phase Reset", C, 0, 1, 1, 1, 0, 2, "Note" },
        { "audioGraphDDestinationV59", "OSC D Graph Destination", C, 0, 4, 1, 1, 0, 5, "Main" },
        { "audioGraphDBalanceV59", "OSC D Graph Filter Balance", F, -100, 100, 0.01f, 1, -100 },
        { "audioGraphDSendOnlyV59", "OSC D Graph Main Route", C, 0, 1, 1, 1, 0, 2, "Main and sends" },
        { "audioGraphBalanceLawV61", "Source Filter Balance Curve", C, 0, 1, 1, 1, 0, 2, "Linear" },
        { "filter2CascadeCircuitV62", "Filter 2 Tapped Cascade", C, 0, 1, 1, 1, 0, 2, "Off" },
        { "fxSlot1VectorTapMode", "FX Slot 1 Vector Tap Filter Mode", C, 0, 1, 1, 1, 0, 2, "Low Pass" },
        { "fxSlot1VectorTapP1", "FX Slot 1 Vector Tap Filter CONTROL 1", F, 0, 1, 0.000001f, 1, 0.3f },
        // Resonant phase, gain dynamics, pitch echo.
        { "fxSlot2VectorResonantPhaseMode", "FX Slot 2 Vector Resonant Phase Mode", F, 0, 1, 1, 1, 0 },
        { "filter1SteepSpreadV64", "Filter 1 Split Spread", F, 0, 100, 0.01f, 1, 50 },
        { "glideOnDetachedV65", "Glide Mode", C, 0, 1, 1, 1, 0, 2, "Held notes" },
        { "fxSlot4SpectrumGainDynamicsMode", "FX Slot 4 Spectrum Gain Dynamics Mode", F, 0, 1, 1, 1, 0 },
        { "fxSlot4SpectrumPitchEchoMode", "FX Slot 4 Spectrum Pitch Echo Mode", F, 0, 2, 1, 1, 0 },
        { "env2CycleGateV68", "Envelope 2 Cycle Gate", F, 0, 100, 0.01f, 1, 0 },
        { "osc4VectorLivePhaseTapV71", "OSC 4 Phase Tap Timing", C, 0, 1, 1, 1, 0, 2, "Previous sample" },
        // Lorenz, motion shapes, trim.
        { "fxSlot16BandsTopologyV74", "FX Slot 16 Bands Crossover", C, 0, 1, 1, 1, 0, 2, "Compensated" },
        { "osc2SpectrumLinearSplitV76", "OSC 2 Partial Panning", C, 0, 1, 1, 1, 0, 2, "Equal Power" },
        { "vectorMotionShapeV84", "Vector Motion Extended Shape", C, 0, 8, 1, 1, 0, 9, "Use saved shape" },
        { "vectorMotionStepsV84", "Vector Motion Steps", C, 0, 5, 1, 1, 1, 6, "8" },
        { "patchTrimDbV85", "Patch Trim", F, -60, 60, 0.01f, 1, 0 },
        { "vectorMotionCaptureV87", "Vector Motion Capture", C, 0, 1, 1, 1, 0, 2, "Continuous" },
        // Vector engine fields.
        { "osc2VectorBlendV88", "OSC 2 Stack Blend", F, 0, 100, 0.001f, 1, 75 },
        { "osc2VectorDetuneV88", "OSC 2 Stack Detune", F, 0, 100, 0.001f, 1, 25 },
        { "filter2VectorKernelV88", "Filter 2 Response Law", C, 0, 8, 1, 1, 0, 9, "Saved response" },
        { "lfo5VectorSyncBeatsV88", "LFO 5 Exact Beats", F, 0, 128, 0, 1, 0 },
        { "fxSlot1VectorOutputV88", "FX 1 Output Law", C, 0, 1, 1, 1, 0, 2, "Saved output" },
        { "vectorPitchOffsetV88", "Patch Tuning Offset", F, -48, 48, 0.0001f, 1, 0 },
        { "vectorWheelStartV88", "Patch Initial Mod Wheel", F, -1, 100, 0.001f, 1, -1 },
        { "fxSlot7VectorEchoMode", "FX Slot 7 Vector Echo Mode", F, 0, 5, 1, 1, 0 },
        { "fxSlot7VectorShiftMode", "FX Slot 7 Vector Shift Mode", F, 0, 1, 1, 1, 0 },
        { "osc3VectorSampleReleaseV88", "OSC 3 Vector Sample Release", F, 0, 32000, 0.001f, 1, 500 },
        { "osc3VectorSampleSustainV88", "OSC 3 Vector Sample Sustain", F, 0, 100, 0.001f, 1, 100 },
        { "fxSlot2VectorMixV88", "FX Slot 2 Vector Mix Law", C, 0, 7, 1, 1, 0, 8, "Saved mix" },
        { "vectorVoiceAmpLawV88", "Voice Amplifier Law", C, 0, 1, 1, 1, 0, 2, "Saved amplifier" },
        { "filter2VectorKeyCenterV88", "Filter 2 Key Center", F, 0, 127, 0.001f, 1, 60 },
        { "fxSlot6VectorToneMode", "FX Slot 6 Vector Tone Mode", F, 0, 13, 1, 1, 0 },
        { "fxSlot6VectorToneP1", "FX Slot 6 Vector Tone CONTROL 1", F, 0, 1, 0, 1, 0.3f },
        { "fxSlot6VectorToneP2", "FX Slot 6 Vector Tone CONTROL 2", F, 0, 1, 0.000001f, 1, 0 },
        { "fxSlot6VectorToneP4", "FX Slot 6 Vector Tone Loop Colour", F, 0, 1, 0.000001f, 1, 0.5f },
        { "fxSlot6VectorEqualizerP8", "FX Slot 6 Vector Equalizer CONTROL 8", F, 0, 1, 0.000001f, 1, 0 },
        // Route transfer shapes.
        { "mod64ViaTransferV89", "Route 64 Via Transfer Shape", F, 0, 16, 1, 1, 0 },
        { "modTransfer16CountV89", "Transfer Shape 16 Point Count", F, 0, 32, 1, 1, 0 },
        { "modTransfer3X2V89", "Transfer Shape 3 Point 2 Input", F, 0, 100, 0.000001f, 1, 3.2258065f },
        { "modTransfer3Y32V89", "Transfer Shape 3 Point 32 Output", F, 0, 100, 0.000001f, 1, 100 },
        { "modTransfer3Curve31V89", "Transfer Shape 3 Segment 31 Bend", F, -1000, 1000, 0.00001f, 1, 0 },
        // Sample transport, via inversion, spectral scan, ratio tuning, grains, note clip.
        { "osc1VectorKeyHighV90", "OSC 1 High Key", F, 0, 127, 1, 1, 127 },
        { "osc2VectorLoopEndV90", "OSC 2 Loop End", F, 0, 100, 0.000001f, 1, 100 },
        { "mod17ViaInvertedV90", "Route 17 Via Invert", C, 0, 1, 1, 1, 0, 2, "Off" },
        { "osc4VectorScanRateV90", "OSC 4 Spectrum Scan Rate", F, -400, 400, 0.0001f, 1, 100 },
        { "osc4VectorSpectralHighV90", "OSC 4 Spectrum High Edge", F, 1, 24000, 0.001f, 1, 20000 },
        { "osc3VectorPitchSourceV91", "OSC 3 Ratio Reference", C, 0, 4, 1, 1, 4, 5, "Note" },
        { "osc3VectorPitchRatioV91", "OSC 3 Ratio Position", F, -1, 64, 0.000001f, 1, 1 },
        { "osc2VectorGrainDensityV92", "OSC 2 Grain Density", F, 0.001f, 2000, 0.000001f, 1, 4 },
        { "noteClipInputV92", "Note Clip MIDI Input", C, 0, 1, 1, 1, 0, 2, "Layer input" },
        // Masks and circuits.
        { "osc2VectorSpectralMaskLevel16V93", "OSC 2 Spectral Mask Point 16", F, 0, 100, 0.000001f, 1, 50 },
        { "osc2VectorSpectralMaskMixV93", "OSC 2 Spectral Mask Mix", F, 0, 100, 0.000001f, 1, 100 },
        { "filter2VectorRingV94", "Filter 2 Ring Circuit", C, 0, 1, 1, 1, 0, 2, "Off" },
        { "fxSlot3VectorRingP2", "FX Slot 3 Vector Ring CONTROL 2", F, 0, 1, 0.000001f, 1, 0 },
        { "fxSlot3VectorFormantsMode", "FX Slot 3 Vector Formants Mode", F, 0, 1, 1, 1, 0 },
        { "ampEnvVectorTimeV98", "ENV 1 Time Modulation", C, 0, 1, 1, 1, 0, 2, "Saved" },
        { "env3VectorTimeV98", "ENV 3 Time Modulation", C, 0, 1, 1, 1, 0, 2, "Saved" },
        { "filter1VectorContourV100", "Filter 1 Contour 24", C, 0, 1, 1, 1, 0, 2, "Off" },
        { "fxSlot11Contour24P4", "FX Slot 11 Contour 24 CONTROL 4", F, 0, 1, 0.000001f, 1, 0 },
        { "fxSlot11ContourShelfDivision", "FX Slot 11 Contour Shelf Division", C, 0, 12, 1, 1, 6, 13, "1/16" },
        // Repeated key, types 53 to 55.
        { "repeatedNoteV108", "Repeated Key", C, 0, 1, 1, 1, 0, 2, "Layer tails" },
        { "fxSlot1VectorEnsembleP1", "FX Slot 1 Vector Ensemble CONTROL 1", F, 0, 1, 0.000001f, 1, 0.42857143f },
        { "fxSlot1VectorEnsembleP5", "FX Slot 1 Vector Ensemble CONTROL 5", F, 0, 1, 0.000001f, 1, 0.5f },
        { "fxSlot1VectorPeakMode", "FX Slot 1 Contour Peak Mode", F, 0, 1, 1, 1, 0 },
        { "fxSlot1VectorDiscreteMode", "FX Slot 1 Contour State Mode", F, 0, 5, 1, 1, 0 },
        // V132 to V163.
        { "filter2DiscreteStateV132", "Filter 2 Contour State", C, 0, 1, 1, 1, 0, 2, "Off" },
        { "env1SustainContourV145", "ENV 1 Sustain Position", F, -1, 1, 0.000001f, 1, 0 },
        { "osc4DiscreteOctaveBaseV146", "OSC 4 Discrete Octave Base", F, -4, 4, 1, 1, 0 },
        { "voice8TuningV149", "Voice 8 Tuning", F, -100, 100, 0.000001f, 1, 0 },
        { "mod64ViaNoteEventV151", "Route 64 Note Event Via", C, 0, 3, 1, 1, 0, 4, "Saved source" },
        { "noiseSamplePitchPositionV154", "Noise Sample Pitch Position", F, 0, 1, 0.000001f, 1, 0.5f },
        { "filter2VectorCombPadV158", "Filter 2 Comb Pad", C, 0, 1, 1, 1, 1, 2, "On" },
        { "fxSlot1OverdriveStagesV160", "FX Slot 1 Overdrive Stages", F, 1, 8, 1, 1, 1 },
        { "fxSlot16BelowExpansionV161", "FX Slot 16 Below Expansion", C, 0, 7, 1, 1, 0, 8, "None" },
        { "fxSlot1UtilityWidthScaleV162", "FX Slot 1 Utility Width Scale", F, 0, 4, 0, 1, 1 },
        { "velocityInputTransferV163", "MIDI Velocity Transfer", F, 0, 16, 1, 1, 0 },
        // Graphic filter frames.
        { "filter1GraphicV164", "Filter 1 Graphic Circuit", C, 0, 1, 1, 1, 0, 2, "Saved" },
        { "filter2GraphicMorphV164", "Filter 2 Graphic Frame Morph", F, 0, 1, 0.000001f, 1, 0 },
        { "filter2GraphicFrame3GainV164", "Filter 2 Graphic Frame 3 Gain", F, 0, 1, 0.000001f, 1, 0.5f },
        { "filter1GraphicFrame2Node1EnabledV164", "Filter 1 Graphic Frame 2 Node 1 Enable", C, 0, 1, 1, 1, 0, 2,
            "Off" },
        { "filter1GraphicFrame2Node1PositionV164", "Filter 1 Graphic Frame 2 Node 1 Frequency Position", F, 0, 1,
            0.000001f, 1, 0.0625f },
        { "filter2GraphicFrame4Node8PositionV164", "Filter 2 Graphic Frame 4 Node 8 Frequency Position", F, 0, 1,
            0.000001f, 1, 0.9375f },
        { "osc2FeedbackSelfPDV165", "OSC 2 Self Phase Distortion", C, 0, 1, 1, 1, 0, 2, "Saved" },
        { "filter2GraphicFrame4Node8KindV166", "Filter 2 Graphic Frame 4 Node 8 Type", C, 0, 6, 1, 1, 6, 7,
            "Resonant peak" },
        // Lorenz routes, random streams, grains, ensemble dimensions.
        { "mod1ViaLorenzZV167", "Route 1 Lorenz Via", C, 0, 2, 1, 1, 0, 3, "Saved source" },
        { "fxSlot9OutputPostMixV169", "FX 9 Output Scope", C, 0, 1, 1, 1, 0, 2, "Wet return" },
        { "fxSlot9SingleCompPathV170", "FX 9 Single Compressor Path", C, 0, 1, 1, 1, 0, 2, "Saved path" },
        { "noteRandomStartV171", "Note Random Sequence Start", F, 0, 4096, 1, 1, 321 },
        { "noteRandomStrideV171", "Note Random Sequence Step", F, 2, 4096, 1, 1, 407 },
        { "osc1PhaseFirstV173", "OSC 1 Phase First Draw", F, 0, 4096, 1, 1, 320 },
        { "osc1PhaseExtraV173", "OSC 1 Extra Phase First Draw", F, 0, 4096, 1, 1, 403 },
        { "osc1PhaseStrideV173", "OSC 1 Phase Note Stride", F, 1, 4096, 1, 1, 407 },
        { "osc2PhaseExtraOffsetV175", "OSC 2 Extra Phase Draw Offset", F, 0, 4096, 1, 1, 111 },
        { "osc4PhaseExtraOffsetV175", "OSC 4 Extra Phase Draw Offset", F, 0, 4096, 1, 1, 333 },
        { "noisePhaseOffsetV179", "Noise File Phase Draw Offset", F, 0, 4096, 1, 1, 422 },
        { "osc3VectorGrainGainV181", "OSC 3 Grain Output Gain", F, -24, 24, 0.001f, 1, 0 },
        { "osc3ContiguousPhaseV185", "Osc 3 Phase Continuity", C, 0, 1, 1, 1, 0, 2, "Reset" },
        { "fxSlot1VectorEnsembleD1", "FX Slot 1 Ensemble STORED INITIAL PHASES 0", F, 0, 1, 1, 1, 0 },
        { "fxSlot1VectorEnsembleD2", "FX Slot 1 Ensemble INITIAL PHASE L 1", F, 0, 1, 0, 1, 0 },
        { "fxSlot1VectorEnsembleD9", "FX Slot 1 Ensemble INITIAL PHASE R 8", F, 0, 1, 0, 1, 0 },
        { "fxSlot1VectorEnsembleD15", "FX Slot 1 Ensemble INITIAL PHASE R 14", F, 0, 1, 0, 1, 0 },
        { "fxSlot12VectorEnsembleD16", "FX Slot 12 Reference Dimension", F, 0, 1, 1, 1, 0 },
        { "masterTuningSemitonesV197", "Wide Master Tuning", F, -128, 128, 0.0001f, 1, 0 },
        { "filter2ManualReferenceHz", "Filter 2 Manual Cutoff Reference", F, 0, 20000, 0.01f, 1, 0 },
        // Overtone copies, source filters, factory layers.
        { "sceneManualCustomPitchV93", "CUSTOM Pitch Follows Played XY", B, 0, 1, 1, 1, 0 },
        { "osc1OvertoneDesignBankV94", "OSC 1 Custom Overtone Bank", C, 0, 3, 1, 1, 0, 4, "Original partial design" },
        { "osc1OvertoneCopy1V94", "OSC 1 Custom Overtone Mask", C, 0, 3, 1, 1, 0, 4, "All" },
        { "osc2OvertoneCopy5V94", "OSC 2 Custom Overtone SPACING", F, 0.25f, 8, 0.001f, 1, 1 },
        { "osc2OvertoneCopy7V94", "OSC 2 Custom Overtone RING TIME", F, 0, 8000, 0.1f, 1, 0 },
        { "osc1OvertoneCopy9V94", "OSC 1 Custom Overtone Band 1", F, 0, 100, 0.001f, 1, 100 },
        { "osc4OvertoneCopy72V94", "OSC 4 Custom Overtone Band 64", F, 0, 100, 0.001f, 1, 100 },
        { "osc1SourceFilter", "OSC A Filter Override", C, 0, 2, 1, 1, 0, 3, "Main routing" },
        { "osc4SourceFilter", "OSC D Filter Override", C, 0, 2, 1, 1, 0, 3, "Main routing" },
        { "sourceFilter4Cutoff", "Filter 4 Cutoff", F, 20, 20000, 0.01f, 0.25f, 4000 },
        { "sourceFilter3Mode", "Filter 3 Response", C, 0, 3, 1, 1, 0, 4, "Low-pass" },
        { "sceneFactory1X", "Pitch / Two Octaves X", F, 0, 100, 0.01f, 1, 0 },
        { "sceneFactory4Depth", "Space / Grain Cloud Depth", F, 0, 100, 0.01f, 1, 100 },
        { "sceneCustom8ModTarget", "Custom Lane 8 Modulation Target", F, 0, 65535, 1, 1, 0 },
        // Filter 3 and 4 routing and sources.
        { "filter34StrictSerial", "Filter 3 / 4 Serial Inputs", C, 0, 1, 1, 1, 0, 2, "Inject at selected filter" },
        { "filter34StereoSpread", "Filter 3 / 4 Pan", F, -100, 100, 0.01f, 1, 0 },
        { "subSourceFilter", "sub Filter Pair", C, 0, 2, 1, 1, 0, 3, "Filters 1 and 2" },
        { "osc1BothFilters34", "osc1 Both Filters 3 and 4", C, 0, 1, 1, 1, 0, 2, "Off" },
        { "noiseBothFilters34", "noise Both Filters 3 and 4", C, 0, 1, 1, 1, 0, 2, "Off" },
        // Laws, widths, vocoder.
        { "lfo8SyncGridV200", "LFO 8 Spectrum Sync Grid", C, 0, 3, 1, 1, 0, 4, "All divisions" },
        { "fxSlot16TankWidthLawV202", "FX Slot 16 Reverb Width", C, 0, 1, 1, 1, 0, 2, "Stereo width" },
        { "audioGraphPostSendLawV204", "Post Main Send Gain Curve", C, 0, 1, 1, 1, 0, 2, "Curved" },
        { "fxSlot2VocoderMode", "FX Slot 2 Vocoder Mode", F, 0, 2, 1, 1, 0 },
        { "fxSlot2VocoderP11", "FX Slot 2 Vocoder MODULATOR", F, 0, 1, 0.000001f, 1, 0 },
        { "fxSlot2VocoderDivision", "FX Slot 2 Vocoder Division", C, 0, 12, 1, 1, 6, 13, "1/16" },
        // Zaded fields and the last additions.
        { "osc1ZadedChordVoicingV207", "OSC 1 Zaded Chord Voicing", C, 0, 12, 1, 1, 0, 13, "Saved stack" },
        { "osc2ZadedEngineLevelV209", "OSC 2 Zaded Engine Level", F, -1, 100, 0.001f, 1, -1 },
        { "fxSlot3ZadedFlangerV210", "FX Slot 3 Flanger Circuit", C, 0, 2, 1, 1, 0, 3, "Standard flanger" },
        { "filter3ZadedCircuitV211", "Filter 3 Zaded Circuit", C, 0, 1, 1, 1, 0, 2, "Off" },
        { "osc2ZadedGrainJitterV213", "OSC 2 Zaded Grain Clock Jitter", F, -1, 100, 0.001f, 1, -1 },
        { "lfo7ShiftFlipV215", "LFO 7 Shift Register Flip Probability", F, 0, 100, 0.01f, 1, 50 },
        { "mseg4FunctionRateV216", "MSEG 4 Function Rate", F, -1, 1, 0.000001f, 1, -1 },
        { "osc1ZadedResonatorResonanceV217", "OSC 1 Zaded Resonator Resonance", F, 0, 100, 0.001f, 1, 30 },
        { "fxSlot5StackUnisonV218", "FX Slot 5 Stack Unison Enabled", F, 0, 1, 1, 1, 0 },
        { "fxSlot5StackUnisonP1V218", "FX Slot 5 Stack Unison VOICES", F, 1, 8, 1, 1, 5 },
        { "fxSlot5StackUnisonP5V218", "FX Slot 5 Stack Unison HIGH PASS", F, 10, 20000, 0.01f, 1, 20 },
        { "fxSlot5StackUnisonP6V218", "FX Slot 5 Stack Unison LOW PASS", F, 20, 22000, 0.01f, 1, 20000 },
        { "fxSlot5StackUnisonP7V218", "FX Slot 5 Stack Unison RETRIGGER", F, 0, 1, 1, 1, 1 },
        { "env5AudioFollowModeV219", "ENV 5 Audio Follow", F, 0, 1, 1, 1, 0 },
        { "env5AudioFollowReleaseV219", "ENV 5 Release", F, 5, 10000, 0.001f, 1, 300 },
        { "env5AudioFollowThresholdV219", "ENV 5 Threshold", F, -50, 0, 0.001f, 1, -50 },
        { "osc2PitchScaleV220", "OSC 2 Pitch Mod Scale", F, 0, 4095, 1, 1, 4095 },
        { "lfo3ZadedSeedV221", "LFO 3 Zaded Seed", F, 0, 16777215, 1, 1, 0 },
        { "lfo6ShiftSeedV222", "LFO 6 Register Seed", F, 0, 16777215, 1, 1, 0 },
        { "fxSlot8ShimmerWidthLawV224", "FX Slot 8 Shimmer Circuit", C, 0, 1, 1, 1, 0, 2, "Saved Shimmer" },
        { "mseg2FunctionSyncGridV225", "MSEG 2 Function Sync Grid", C, 0, 3, 1, 1, 1, 4, "Straight" },
        { "filter4ReverbP3V226", "Filter 4 Reverb Drive", F, 0, 48, 0.001f, 1, 0 },
        { "env4GrainTriggerV227", "ENV 4 Grain Trigger", C, 0, 4, 1, 1, 0, 5, "Saved gate" },
        { "audioGraphCascadeV231", "FX Bus Cascade", C, 0, 1, 1, 1, 0, 2, "Saved returns" },
        { "osc4ZadedNormaliseSampleV233", "OSC 4 Sample Normalisation", C, 0, 1, 1, 1, 0, 2, "Preserve file level" },
        { "filter34Input", "Filters 3 / 4 Input", C, 0, 1, 1, 1, 0, 2, "Source routes" },
    };
    // expectRow adds the row's ID to the trace, so a failure can be tied to its line in the table.
    for (const Row& row : rows)
        expectRow(row);
}

// How each core effect type's block is shaped.
struct BlockShape
{
    // Key for expandedFxSpec, which supplies the ID part, the names and the control records. This
    // table adds the facts that the test does not take from the catalogue.
    int type;
    // Selects the branch in the test below: a list of named choices, or a plain float stepping
    // through whole numbers.
    bool modeIsChoice;
    float modeEnd; // floats: the mode range's end
    // Read only for float modes. It marks a range that turns every input into zero.
    bool zeroMapped;
    // Counts the controls inside the contiguous block. Type 47 has 3 here although a P4 exists for
    // VectorTone, because that field is declared in a later pass, behind the equalizer blocks.
    int controls; // P fields
    // The other controls are held to 0.000001 in the test itself, so only the first one needs a
    // column.
    float firstInterval; // P1's interval
    // True only if the details belong to the block. The ensemble's D fields are declared elsewhere
    // in the layout, under names of their own, so type 53 says false.
    bool details; // D1 to D16
};

// Walks the flat list with a cursor from each block's mode field: mode, controls, clock, division,
// details. As each read moves the cursor on, a missing or surplus field makes the checks behind it
// fail too. A block with details takes 35 entries; type 42 without them takes 1 + 3 + 2 = 6.
TEST(CoreEffectBlocks, EverySlotFollowsTheCatalogueRecord)
{
    // Types 34 to 41 have choice modes, 16 controls and details; 42 to 55 have float modes, fewer
    // controls and no details. The exceptions are type 47, whose first control has interval 0, and
    // type 48, whose mode is zero-mapped. A modeEnd of 0 in the choice rows is a filler that is
    // never read.
    constexpr BlockShape shapes[] = {
        { 34, true, 0, false, 16, 0.000001f, true },
        { 35, true, 0, false, 16, 0.000001f, true },
        { 36, true, 0, false, 16, 0.000001f, true },
        { 37, true, 0, false, 16, 0.000001f, true },
        { 38, true, 0, false, 16, 0.000001f, true },
        { 39, true, 0, false, 16, 0.000001f, true },
        { 40, true, 0, false, 16, 0.000001f, true },
        { 41, true, 0, false, 16, 0.000001f, true },
        { 42, false, 1, false, 3, 0.000001f, false },
        { 43, false, 1, false, 8, 0.000001f, false },
        { 44, false, 2, false, 8, 0.000001f, false },
        { 45, false, 5, false, 7, 0.000001f, false },
        { 46, false, 1, false, 10, 0.000001f, false },
        { 47, false, 13, false, 3, 0.0f, false },
        { 48, false, 1, true, 8, 0.000001f, false },
        { 49, false, 1, false, 2, 0.000001f, false },
        { 50, false, 1, false, 4, 0.000001f, false },
        { 51, false, 1, false, 4, 0.000001f, false },
        { 52, false, 1, false, 4, 0.000001f, false },
        { 53, false, 1, false, 6, 0.000001f, false },
        { 54, false, 1, false, 4, 0.000001f, false },
        { 55, false, 5, false, 4, 0.000001f, false },
    };
    for (const BlockShape& shape : shapes)
    {
        const ExpandedFxSpec& spec = expandedFxSpec(shape.type);
        for (int slot = 1; slot <= 16; ++slot)
        {
            SCOPED_TRACE(testing::Message() << "type " << shape.type << ", slot " << slot);
            // IDs use the catalogue's id and visible names its displayName, and the two can
            // differ: fxSlot1VectorSetMode is shown as FX Slot 1 Vector Effects Mode. Mixing them
            // up would break the lookup or the name checks.
            const std::string idBase = "fxSlot" + std::to_string(slot) + spec.id;
            const std::string nameBase = "FX Slot " + std::to_string(slot) + " " + spec.displayName + " ";

            // The mode is the first field of the block and the only one found by ID; the rest are
            // reached by counting on from it.
            ASSERT_TRUE(has(idBase + "Mode"));
            const std::size_t first = positionOf(idBase + "Mode");
            const auto& list = layout();
            std::size_t p = first;
            // Advances the cursor past the mode, so p now stands on the first control.
            const ParameterDeclaration& mode = list[p++];
            EXPECT_EQ(mode.name, nameBase + "Mode");
            if (shape.modeIsChoice)
            {
                // Fatal, since the choice list is read below.
                ASSERT_EQ(mode.kind, ParameterKind::choice);
                // Type 41 is held to two choices whatever modeCount says; the other choice types
                // have to offer as many as the catalogue lists.
                ASSERT_EQ(mode.choiceCount(), shape.type == 41 ? 2 : spec.modeCount);
                // Runs over the declared choices, so for type 41 it compares the first two
                // catalogue names only.
                for (int v = 0; v < mode.choiceCount(); ++v)
                    EXPECT_EQ(
                        mode.choices->at(static_cast<std::size_t>(v)), spec.modeNames[static_cast<std::size_t>(v)]);
            }
            else
            {
                ASSERT_EQ(mode.kind, ParameterKind::floating);
                EXPECT_EQ(mode.range.start, 0.0f);
                // The upper end comes from the table above and not from the catalogue's mode
                // count. With steps of 1, an end of 5 allows the six modes 0 to 5.
                EXPECT_EQ(mode.range.end, shape.modeEnd);
                EXPECT_EQ(mode.range.interval, 1.0f);
                EXPECT_EQ(mode.range.zeroMapping, shape.zeroMapped);
            }
            EXPECT_EQ(mode.defaultValue, 0.0f);

            // Control IDs count from 1 and the catalogue records from 0, so P1 takes its label and
            // default from record 0.
            for (int i = 1; i <= shape.controls; ++i)
            {
                const ParameterDeclaration& control = list[p++];
                const FxControlSpec& record = spec.controls[static_cast<std::size_t>(i - 1)];
                EXPECT_EQ(control.id, idBase + "P" + std::to_string(i));
                EXPECT_EQ(control.name, nameBase + record.label);
                // Only the first control may deviate from the usual step; for type 47 it is
                // expected with interval 0, its P2 and P3 with 0.000001 again.
                EXPECT_EQ(control.range, floatRange(0.0f, 1.0f, i == 1 ? shape.firstInterval : 0.000001f));
                // An exact comparison, so a default that was rounded to the interval or converted
                // on the way into the layout would show up.
                EXPECT_EQ(control.defaultValue, record.defaultValue) << "stored defaults are used as they are";
            }
            // The ID says Sync while the visible name says Clock. The cursor moves on only in the
            // second check, because both look at the same entry; the macro evaluates its arguments
            // once, which is what makes the increment inside it work.
            EXPECT_EQ(list[p].id, idBase + "Sync");
            EXPECT_EQ(list[p++].name, nameBase + "Clock");
            EXPECT_EQ(list[p].id, idBase + "Division");
            // Index 6 of the division list, the text 1/16 in the rows above.
            EXPECT_EQ(list[p++].defaultValue, 6.0f);
            if (shape.details)
            {
                // Skipped for types without details, whose block ends with the division.
                for (int j = 1; j <= 16; ++j)
                {
                    EXPECT_EQ(list[p].id, idBase + "D" + std::to_string(j));
                    EXPECT_EQ(list[p].name, nameBase + "Detail " + std::to_string(j));
                    EXPECT_EQ(list[p++].defaultValue, 0.0f);
                }
            }
            // A search that starts at 0 and goes backwards can only match at 0, so this tests
            // whether the next entry still begins with the block's ID stem. It fails if, say, a
            // fourth tone control were placed directly behind that block's division.
            EXPECT_NE(list[p].id.rfind(idBase, 0), 0u) << "the block ends here, not at " << list[p].id;
        }
    }
}

// The range claims 0 to 1 with interval 1, but the zero mapping overrides it in both directions.
// The checks cover every slot and each conversion, so that neither a host value nor a stored one
// can yield anything but 0.
TEST(CoreEffectBlocks, VectorEqualizerModeReadsAndSnapsToZero)
{
    for (int slot = 1; slot <= 16; ++slot)
    {
        const ParameterDeclaration& d = find("fxSlot" + std::to_string(slot) + "VectorEqualizerMode");
        SCOPED_TRACE(d.id);
        EXPECT_EQ(d.kind, ParameterKind::floating);
        // The flag decides the outcome. Without it the limits below would describe an ordinary
        // two-step range in which 1 is reachable.
        EXPECT_TRUE(d.range.zeroMapping);
        EXPECT_EQ(d.range.start, 0.0f);
        EXPECT_EQ(d.range.end, 1.0f);
        EXPECT_EQ(d.range.interval, 1.0f);
        EXPECT_EQ(d.range.skew, 1.0f);
        // Includes 1.0, which an ordinary range would map to its end, 1.
        for (const float normalised : { 0.0f, 0.25f, 0.5f, 1.0f })
            EXPECT_EQ(d.convertFrom0to1(normalised), 0.0f);
        // 0.4 lies between two steps, 1 is the range's own end and 7 lies outside the range; all
        // three have to come out as 0 from normalising as well as from snapping.
        for (const float value : { 0.0f, 0.4f, 1.0f, 7.0f })
        {
            EXPECT_EQ(d.convertTo0to1(value), 0.0f);
            EXPECT_EQ(d.snapToLegalValue(value), 0.0f);
        }
        EXPECT_EQ(d.normalisedDefault(), 0.0f);
        EXPECT_EQ(d.cloneDefault(), 0.0f);
    }
    // Its neighbours keep the ordinary linear mapping.
    const ParameterDeclaration& control = find("fxSlot1VectorEqualizerP1");
    // The counter-example: an equalizer control with the same limits returns 0.5 for 0.5, so the
    // zero mapping applies to the mode and has not spread to the controls.
    EXPECT_FALSE(control.range.zeroMapping);
    EXPECT_EQ(control.convertFrom0to1(0.5f), 0.5f);
}

// With 32 points from 0 to 100 there are 31 gaps, so point p defaults to (p - 1) * 100 / 31. Point
// 2 gives 3.2258065 and point 17 gives 1600 / 31 = 51.612904. X and Y are equal, which puts the
// points on the diagonal.
TEST(LateLayoutDefaults, TransferShapePointsLieEvenlyOnTheDiagonal)
{
    struct Point
    {
        int p;
        float value;
    };
    // Samples both ends, the two points around the middle and a few next to the ends. Points 1 and
    // 32 have to hit 0 and 100 exactly, without a rounding remainder.
    constexpr Point points[] = { { 1, 0.0f }, { 2, 3.2258065f }, { 3, 6.451613f }, { 16, 48.387096f },
        { 17, 51.612904f }, { 31, 96.77419f }, { 32, 100.0f } };
    // The first and last shape stand for all 16.
    for (int shape : { 1, 16 })
        for (const Point& point : points)
        {
            const std::string stem = "modTransfer" + std::to_string(shape);
            const std::string x = stem + "X" + std::to_string(point.p) + "V89";
            const std::string y = stem + "Y" + std::to_string(point.p) + "V89";
            // Written with the digits of one float, so computing the value in another order or
            // precision can already fail here.
            EXPECT_EQ(exactFloatText(find(x).defaultValue), exactFloatText(point.value)) << x;
            // Y is compared with X and not with the table, so it is bound to the expected value
            // through the check above.
            EXPECT_EQ(find(y).defaultValue, find(x).defaultValue) << y;
        }
}

// Both arrays run in control order and are read at i - 1: VocoderP7 takes the seventh entries,
// 0.44444445 and BANDS. A new control needs an entry in each and a higher loop limit.
TEST(LateLayoutDefaults, VocoderControlsDefaultToTheirNormalisedPositions)
{
    // Positions between 0 and 1, not values in the units the labels suggest.
    constexpr float expected[]
        = { 0.23076923f, 0.5f, 0.52521855f, 0.5f, 0.0f, 0.0f, 0.44444445f, 0.0f, 1.0f, 1.0f, 0.0f };
    constexpr const char* labels[] = { "BANDWIDTH", "FORMANT", "DECAY", "FREQUENCY TILT", "GATE", "SIBILANCE", "BANDS",
        "LOW BOUND", "HIGH BOUND", "CARRIER ENHANCE", "MODULATOR" };
    // Checks the first and the last slot.
    for (int slot : { 1, 16 })
        for (int i = 1; i <= 11; ++i)
        {
            const ParameterDeclaration& d = find("fxSlot" + std::to_string(slot) + "VocoderP" + std::to_string(i));
            EXPECT_EQ(exactFloatText(d.defaultValue), exactFloatText(expected[i - 1])) << d.id;
            EXPECT_EQ(d.name, "FX Slot " + std::to_string(slot) + " Vocoder " + labels[i - 1]);
        }
}

// Eight equal bands over 0 to 1 have their centres at (2 * node - 1) / 16: node 1 at 1/16 =
// 0.0625, node 8 at 15/16 = 0.9375. The default is the same in every frame of both filters, 64
// nodes in all.
TEST(LateLayoutDefaults, GraphicNodesSitAtTheCentresOfEightBands)
{
    // Sixteenths are exact in binary floating point, so a direct comparison is enough here and no
    // text conversion is needed.
    constexpr float centres[] = { 0.0625f, 0.1875f, 0.3125f, 0.4375f, 0.5625f, 0.6875f, 0.8125f, 0.9375f };
    for (int filter : { 1, 2 })
        for (int frame = 1; frame <= 4; ++frame)
            for (int node = 1; node <= 8; ++node)
            {
                const std::string id = "filter" + std::to_string(filter) + "GraphicFrame" + std::to_string(frame)
                    + "Node" + std::to_string(node) + "PositionV164";
                EXPECT_EQ(find(id).defaultValue, centres[node - 1]) << id;
            }
}

// Ties overtoneFieldId to the layout's order: the 72 copies must directly follow the oscillator's
// bank field. Code that addresses a copy by bank position plus offset and code that asks for its
// ID then reach the same parameter.
TEST(OvertoneFieldIds, CopyFormNamesTheStoredCopyInDeclarationOrder)
{
    for (int osc = 0; osc < 4; ++osc)
    {
        // The function counts oscillators from 0 while the IDs count from 1, hence the + 1 here
        // and the plain osc in the call below.
        const std::size_t bank = positionOf("osc" + std::to_string(osc + 1) + "OvertoneDesignBankV94");
        for (int field = 0; field < 72; ++field)
            EXPECT_EQ(layout()[bank + 1 + static_cast<std::size_t>(field)].id, overtoneFieldId(osc, field, true));
    }
    // Field 8 is the ninth copy and the first band: fields 0 to 7 come ahead of the 64 bands,
    // which end with field 71 as copy 72.
    EXPECT_EQ(overtoneFieldId(0, 8, true), "osc1OvertoneCopy9V94");
    EXPECT_EQ(find(overtoneFieldId(0, 8, true)).name, "OSC 1 Custom Overtone Band 1");
}

// The same field numbers without the copy flag lead to the original design fields, whose IDs
// follow several patterns. The literals pin the places where the pattern changes, the loop then
// confirms that all 4 * 72 = 288 IDs exist in the layout.
TEST(OvertoneFieldIds, PlainFormNamesTheDesignFieldsTheLayoutDeclares)
{
    EXPECT_EQ(overtoneFieldId(0, 0, false), "osc1Architecture13Shape");
    EXPECT_EQ(overtoneFieldId(3, 6, false), "osc4Architecture13P3");
    EXPECT_EQ(overtoneFieldId(1, 7, false), "osc2PartialSpectrumV18");
    // From field 8 on the partial number is the field less 7, so 8 names partial 1 and 71 names
    // partial 64.
    EXPECT_EQ(overtoneFieldId(2, 8, false), "osc3Partial1LevelV18");
    EXPECT_EQ(overtoneFieldId(2, 71, false), "osc3Partial64LevelV18");
    // Negative input is clamped, not rejected: -5 yields the ID of field 0, so a caller cannot
    // recognise a bad field number from the result.
    EXPECT_EQ(overtoneFieldId(0, -5, false), overtoneFieldId(0, 0, false)) << "a negative field counts as 0";
    // A misspelt or renamed ID would still be a well-formed string, so each one is looked up in
    // the layout; the message prints the ID that was not found.
    for (int osc = 0; osc < 4; ++osc)
        for (int field = 0; field < 72; ++field)
            EXPECT_TRUE(has(overtoneFieldId(osc, field, false))) << overtoneFieldId(osc, field, false);
}

} // namespace
} // namespace tembra::parameters::test
