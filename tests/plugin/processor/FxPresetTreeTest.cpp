// FX preset trees through the real processor: an effect preset moves a slot's
// values and type to another slot (also through its XML text), capture takes
// only the slot's own parameters and never the hold assignments, the range
// margin, refused presets change nothing, a preset holding hold assignments
// is applied without them, missing later fields get defaults, and a branch
// change is a second undo step.
#include "tests/plugin/processor/FxRackFixture.h"
#include "plugin/fxmodel/Tembra3FxPresetTree.h"

#include <gtest/gtest.h>

namespace
{
// Loads effect and rack presets into a real processor and compares the plain parameter values,
// slot state and undo history afterwards. Presets come either from capturing a slot or the rack,
// or from a small builder that can also make malformed ones. Refusal tests first set a known value
// and start a fresh history, so a partial write or a stray undo step would show.
struct FxPresetTree : ::testing::Test, tembra::test::FxRackFixture
{
    // IDs are given without the slot prefix, as in a captured effect: "Mix" applied to slot index
    // 6 reaches fxSlot7Mix. The list keeps duplicates and their order, which the refusal test
    // relies on.
    static juce::ValueTree effect(std::initializer_list<std::pair<const char*, double>> values)
    {
        juce::ValueTree preset("Tembra3FxPreset");
        preset.setProperty("schema", 1, nullptr).setProperty("kind", "effect", nullptr);
        for (const auto& [id, value] : values)
        {
            juce::ValueTree v("Value");
            v.setProperty("id", id, nullptr).setProperty("value", value, nullptr);
            preset.appendChild(v, nullptr);
        }
        return preset;
    }
};
} // namespace

TEST_F(FxPresetTree, EffectPresetFromSlotThreeGivesSlotSevenItsValuesAndType)
{
    setType(2, 14);
    set("fxSlot3Mix", 37.0f);
    set("fxSlot3SpaceP1", 6.5f);
    set("fxSlot3EchoP2", 70.0f);
    // The target starts with a different type, so the check for 14 cannot pass by accident.
    setType(6, 15);
    const auto preset = p.captureFxPreset(2, false);
    const auto throughText = Tembra3FxPresetTree::fromText(Tembra3FxPresetTree::toText(preset));
    ASSERT_TRUE(throughText.isValid());

    for (const auto& tree : { preset, throughText })
    {
        // Puts the target back before each pass; otherwise the text copy could pass on what the
        // first tree left behind.
        setType(6, 15);
        set("fxSlot7Mix", 90.0f);
        ASSERT_TRUE(p.applyFxPreset(tree, 6));
        EXPECT_EQ(p.getFxSlotType(6), 14);
        // Walks the captured tree even when the text copy was applied, so a value lost on the way
        // through XML is still compared.
        for (const auto& child : preset)
        {
            const auto id = child["id"].toString();
            EXPECT_NEAR(plain("fxSlot7" + id), plain("fxSlot3" + id), 1.0e-4f) << id;
        }
    }
}

TEST_F(FxPresetTree, CaptureTakesOnlyTheSlotAndNeverTheHoldAssignments)
{
    const auto effectPreset = p.captureFxPreset(0, false);
    const auto rackPreset = p.captureFxPreset(0, true);
    int values = 0;
    for (const auto& child : effectPreset)
    {
        const auto id = child["id"].toString();
        // The prefix "fxSlot1" also matches "fxSlot10Mix", which would be cut to "0Mix". A leading
        // digit therefore betrays a parameter of another slot.
        EXPECT_FALSE(juce::CharacterFunctions::isDigit(id[0])) << id; // nothing of slots 10..16
        EXPECT_FALSE(id.endsWith("HoldCc") || id.endsWith("HoldLatch")) << id;
        EXPECT_FALSE(id.startsWith("fxRack") || id.startsWith("fxSend")) << id;
        ++values;
    }
    // Keeps the checks in the loop from passing on an empty or nearly empty capture.
    EXPECT_GT(values, 500);
    juce::StringArray rackLevel;
    for (const auto& child : rackPreset)
    {
        if (!child.hasType("Value"))
            continue;
        // Rack presets carry full parameter names because one tree covers all the slots; whatever
        // lacks the slot prefix belongs to the rack itself.
        const auto id = child["id"].toString();
        EXPECT_FALSE(id.endsWith("HoldCc") || id.endsWith("HoldLatch")) << id;
        if (!id.startsWith("fxSlot"))
            rackLevel.add(id);
    }
    rackLevel.sort(false);
    // The exact list makes the test fail both when a rack-level parameter is lost and when a new
    // one joins the capture.
    EXPECT_EQ(rackLevel.joinIntoString(","), "fxDryDb,fxRackMode,fxRackParallelMix,fxReturnDb,fxSendDb");
    EXPECT_TRUE(rackPreset.getChildWithName("FxRackState").isValid());
}

TEST_F(FxPresetTree, RangeMarginAndRefusedPresetsWriteNothing)
{
    const float top = p.getParameterState().getParameter("fxSlot2Mix")->getNormalisableRange().end;
    // An overshoot of 0.005 is accepted but stored as exactly the range end, while 0.02 is refused
    // below, so the margin lies between the two.
    ASSERT_TRUE(p.applyFxPreset(effect({ { "Mix", top + 0.005 } }), 1));
    EXPECT_EQ(plain("fxSlot2Mix"), top);

    set("fxSlot2Mix", 40.0f);
    startHistory();
    // Several rows pair a good Mix of 50 with one bad entry. Mix staying at 40 shows that the
    // whole preset is checked before anything is written.
    const juce::ValueTree refused[] {
        effect({ { "Mix", 50.0 }, { "InputDb", top + 100.0 } }),       // out of range
        effect({ { "Mix", top + 0.02 } }),                               // past the margin
        effect({ { "Mix", 50.0 }, { "Mix", 60.0 } }),                    // duplicate ID
        effect({ { "Mix", 50.0 }, { "NoSuchField", 1.0 } }),             // no such parameter
        effect({ { "Mix", 50.0 }, { "0Mix", 10.0 } }),                   // would reach slot 10
        effect({ { "Mix", 50.0 }, { "HoldCc", 300.0 } }),                // hold assignment out of range
        effect({ { "HoldCc", 3.0 }, { "HoldLatch", 1.0 } }),             // nothing but hold assignments
        effect({ { "Mix", std::numeric_limits<double>::quiet_NaN() } }), // not finite
        effect({}),                                                       // empty
    };
    for (size_t i = 0; i < std::size(refused); ++i)
        EXPECT_FALSE(p.applyFxPreset(refused[i], 1)) << i;

    // From here the values are valid and only the schema, the kind or the child type is wrong.
    auto wrongSchema = effect({ { "Mix", 50.0 } });
    wrongSchema.setProperty("schema", 2, nullptr);
    EXPECT_FALSE(p.applyFxPreset(wrongSchema, 1));
    auto wrongKind = effect({ { "Mix", 50.0 } });
    wrongKind.setProperty("kind", "slot", nullptr);
    EXPECT_FALSE(p.applyFxPreset(wrongKind, 1));
    auto extraChild = effect({ { "Mix", 50.0 } });
    extraChild.appendChild(juce::ValueTree("FxRackState"), nullptr);
    EXPECT_FALSE(p.applyFxPreset(extraChild, 1));

    EXPECT_EQ(plain("fxSlot2Mix"), 40.0f);
    // One check after all the refusals is enough, since the history was started before the first
    // of them.
    EXPECT_FALSE(p.getUndoManager().canUndo());
}

// A hand-made file may name the hold assignments: the rest of it is applied,
// the slot keeps its controller set-up.
TEST_F(FxPresetTree, HoldAssignmentsInAPresetAreLeftAsTheyWere)
{
    set("fxSlot4HoldCc", 64.0f);
    set("fxSlot4HoldLatch", 1.0f);
    set("fxSlot4Mix", 40.0f);
    // Mix stands between the two hold entries, so skipping one must not end the loop over the
    // rest.
    ASSERT_TRUE(p.applyFxPreset(effect({ { "HoldCc", 3.0 }, { "Mix", 55.0 }, { "HoldLatch", 0.0 } }), 3));
    EXPECT_EQ(plain("fxSlot4Mix"), 55.0f);
    EXPECT_EQ(plain("fxSlot4HoldCc"), 64.0f);
    EXPECT_EQ(plain("fxSlot4HoldLatch"), 1.0f);

    // Captured while Mix is 55. Capture leaves the hold assignments out, so the ones appended here
    // are not duplicates and the rack is not refused for that.
    auto rack = p.captureFxPreset(0, true);
    for (const auto& [id, value] : { std::pair<const char*, double> { "fxSlot4HoldCc", 7.0 }, { "fxSlot4HoldLatch", 0.0 } })
    {
        juce::ValueTree v("Value");
        v.setProperty("id", id, nullptr).setProperty("value", value, nullptr);
        rack.appendChild(v, nullptr);
    }
    set("fxSlot4Mix", 20.0f);
    ASSERT_TRUE(p.applyFxPreset(rack, 0));
    EXPECT_EQ(plain("fxSlot4Mix"), 55.0f);
    EXPECT_EQ(plain("fxSlot4HoldCc"), 64.0f);
    EXPECT_EQ(plain("fxSlot4HoldLatch"), 1.0f);
}

// "fxSlot1" plus "0Mix" spells fxSlot10Mix, a real parameter. Looking the name up is thus not
// enough to refuse it; the leading digit has to be rejected.
TEST_F(FxPresetTree, DigitLeadingIdCannotReachAnotherSlot)
{
    set("fxSlot10Mix", 40.0f);
    EXPECT_FALSE(p.applyFxPreset(effect({ { "0Mix", 10.0 } }), 0));
    EXPECT_EQ(plain("fxSlot10Mix"), 40.0f);
}

TEST_F(FxPresetTree, MissingLaterFieldsGetTheirDefaults)
{
    const auto* unison = p.getParameterState().getParameter("fxSlot5StackUnisonV218");
    // getDefaultValue is normalised to 0..1 and must be converted before it is compared with plain
    // values. The field is then set to the opposite of its default, so a reset is visible.
    const float fallback = unison->convertFrom0to1(unison->getDefaultValue());
    set("fxSlot5StackUnisonV218", fallback < 0.5f ? 1.0f : 0.0f);
    set("fxSlot5ResonanceP1", p.getParameterState().getParameter("fxSlot5ResonanceP1")->getNormalisableRange().end);
    set("fxSlot5SpaceP1", 9.0f); // an older bank field the preset lacks keeps its value
    // The preset names only Mix. Of the fields it lacks, the later ones return to their defaults
    // and the older bank field stays at 9.
    ASSERT_TRUE(p.applyFxPreset(effect({ { "Mix", 50.0 } }), 4));
    EXPECT_EQ(plain("fxSlot5StackUnisonV218"), fallback);
    const auto* resonance = p.getParameterState().getParameter("fxSlot5ResonanceP1");
    EXPECT_EQ(plain("fxSlot5ResonanceP1"), resonance->convertFrom0to1(resonance->getDefaultValue()));
    EXPECT_NEAR(plain("fxSlot5SpaceP1"), 9.0f, 1.0e-3f);
}

TEST_F(FxPresetTree, BranchChangeIsASecondUndoStep)
{
    p.setFxSlotBranch(3, 1);
    auto preset = p.captureFxPreset(3, false);
    startHistory();
    set("fxSlot5Mix", 10.0f);
    // Started again after the Mix edit, so that edit is not counted among the steps of the load.
    startHistory();
    ASSERT_TRUE(p.applyFxPreset(preset, 4));
    EXPECT_EQ(history(), juce::StringArray({ "Load FX effect preset", "Change FX branch" }));
    EXPECT_EQ(p.getFxSlotBranch(4), 1);

    set("fxSlot5Mix", 10.0f);
    startHistory();
    // The slot is already on branch 1 from the first load, so only the value change is recorded.
    ASSERT_TRUE(p.applyFxPreset(preset, 4)); // the same branch: one step
    EXPECT_EQ(history(), juce::StringArray({ "Load FX effect preset" }));
}

TEST_F(FxPresetTree, RackPresetRestoresOrderBranchesAndRouting)
{
    setType(0, 14);
    setType(1, 15);
    p.setFxSlotBranch(1, 1);
    p.setFxRackRoutingMode(1);
    // Swaps slot 0 with its neighbour, so slot 1 comes to stand at position 0.
    p.moveFxSlot(0, 1);
    set("fxSendDb", -6.0f);
    const auto preset = p.captureFxPreset(0, true);
    p.clearFxSlotRack();
    // Clearing the rack keeps the routing mode, so it has to be reset separately for the restore
    // to prove anything.
    p.setFxRackRoutingMode(0);
    set("fxSendDb", 0.0f);

    startHistory();
    // Slot argument 9 has no effect on where a rack preset lands: type 15 returns to slot 1, not
    // to a slot counted from 9.
    ASSERT_TRUE(p.applyFxPreset(preset, 9));
    EXPECT_EQ(p.getUndoManager().getUndoDescription(), "Load FX rack preset");
    EXPECT_EQ(p.getFxSlotType(1), 15);
    EXPECT_EQ(p.getFxSlotBranch(1), 1);
    EXPECT_EQ(p.getFxRackRoutingMode(), 1);
    EXPECT_EQ(p.getFxSlotAtPosition(0), 1);
    EXPECT_EQ(plain("fxSendDb"), -6.0f);
}
