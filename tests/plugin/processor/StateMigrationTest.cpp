// Older host states brought up to date over the real parameter layout: each
// case edits a state saved by this build, restores it over a sound that
// differs from it, and checks what every named parameter ends at.
#include "plugin/state/LegacyEnvelopeValue.h"
#include "plugin/state/Tembra3FxSlotRestoreFields.h"
#include "plugin/state/Tembra3LaterAddedParameters.h"
#include "plugin/state/Tembra3StateMigration.h"
#include "tests/plugin/processor/LayoutOnlyHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace
{
enum class Expect
{
    value,    // the number given
    fallback, // the parameter's default
    previous  // what the sound held before the restore
};

// One parameter's expected end value; number is read only when kind is Expect::value.
struct Outcome
{
    const char* id;
    Expect kind;
    float number = 0.0f;
};

struct Migration : ::testing::Test
{
    Migration() : saved(host.state.copyState()) {}

    // A value in the parameter's range that is not its default.
    float nonDefault(const juce::String& id)
    {
        // Stepped parameters snap to their legal values, so one try may land on the default. With
        // a 0/1 switch that defaults to 1, 0.73 snaps to 1 and is passed over, then 0.27 snaps to
        // 0 and is returned.
        auto* p = host.state.getParameter(id);
        for (float n : { 0.73f, 0.27f, 1.0f, 0.0f })
        {
            const float v = p->convertFrom0to1(n);
            // This gap is ten times the 1e-4 tolerance used when outcomes are checked, so a
            // previous value can never pass for the default or the other way round.
            if (std::abs(v - host.defaultOf(id)) > 1.0e-3f)
                return v;
        }
        ADD_FAILURE() << id << " has no value besides its default";
        return 0.0f;
    }

    // Makes one entry look like an older state's. No text removes the entry, while an empty text
    // keeps it with an empty value; the migration treats these as different cases.
    static void edit(juce::ValueTree& tree, const juce::String& id, std::optional<juce::String> text)
    {
        auto entry = tree.getChildWithProperty("id", id);
        if (!text)
        {
            tree.removeChild(entry, nullptr);
            return;
        }
        // A fatal failure leaves only this helper, and the calling test runs on. The entry is a
        // handle into tree, so setting the property changes the tree itself.
        ASSERT_TRUE(entry.isValid()) << id;
        entry.setProperty("value", *text, nullptr);
    }

    // Looking an id up finds just the first match and would hide a duplicate, so all direct
    // children are counted.
    static int entriesOf(const juce::ValueTree& tree, const juce::String& id)
    {
        int n = 0;
        for (const auto& child : tree)
            n += child["id"].toString() == id ? 1 : 0;
        return n;
    }

    // Members are built in this order: migration and saved both draw on host, so host has to stay
    // first.
    tembra::test::LayoutOnlyHost host;
    Tembra3StateMigration migration { host.getParameters() };
    juce::ValueTree saved;
};
} // namespace

TEST_F(Migration, AStateOfThisBuildGainsNothing)
{
    auto tree = saved.createCopy();
    const auto result = migration.migrate(tree, &host.state);
    EXPECT_EQ(result.appended, 0);
    EXPECT_EQ(result.kept, 0);
    EXPECT_EQ(result.mended, 0);
    EXPECT_TRUE(tree.isEquivalentTo(saved));
    // One child per parameter and nothing else, which lets other tests compare child counts to
    // find additions.
    EXPECT_EQ(tree.getNumChildren(), host.getParameters().size());
}

TEST_F(Migration, OlderStatesRestoreAsTheyPlayed)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<juce::String, std::optional<juce::String>>> edits; // no text: the entry is missing
        std::vector<Outcome> outcomes;
    };
    // Collected from the saved state itself, so the case covers whatever fields the upper slots
    // have in the current layout.
    std::vector<std::pair<juce::String, std::optional<juce::String>>> noUpperSlots;
    for (const auto& child : saved)
    {
        const auto id = child["id"].toString();
        // substring(6) drops "fxSlot" and getIntValue reads the leading digits: "fxSlot12TypeCode"
        // gives 12 and is removed, "fxSlot1EchoP7" gives 1 and stays.
        if (id.startsWith("fxSlot") && id.substring(6).getIntValue() >= 9)
            noUpperSlots.push_back({ id, std::nullopt });
    }

    // With ampEnvAmount missing, it becomes 100 minus the velocity as read: 30 gives 70, 130 is
    // limited to 100 and gives 0, an empty text counts as 100 and "abc" as 0. With ampEnvAmount
    // present, the velocity stays at 40.5. A missing later-added parameter goes to its default, as
    // it did not exist when the state was saved; the other missing ones keep the value from before
    // the restore. fxSlot8Mix is the control in its case: its entry is not removed.
    const Case cases[] = {
        { "no rack mode", { { "fxRackMode", std::nullopt } }, { { "fxRackMode", Expect::value, 0.0f } } },
        { "velocity 30", { { "velocityAmount", "30" }, { "ampEnvAmount", std::nullopt } },
          { { "velocityAmount", Expect::value, 30.0f }, { "ampEnvAmount", Expect::value, 70.0f } } },
        { "velocity 130", { { "velocityAmount", "130" }, { "ampEnvAmount", std::nullopt } },
          { { "velocityAmount", Expect::value, 100.0f }, { "ampEnvAmount", Expect::value, 0.0f } } },
        { "velocity empty", { { "velocityAmount", "" }, { "ampEnvAmount", std::nullopt } },
          { { "velocityAmount", Expect::value, 100.0f }, { "ampEnvAmount", Expect::value, 0.0f } } },
        { "velocity text", { { "velocityAmount", "abc" }, { "ampEnvAmount", std::nullopt } },
          { { "velocityAmount", Expect::value, 0.0f }, { "ampEnvAmount", Expect::value, 100.0f } } },
        { "amount present: velocity as saved", { { "velocityAmount", "40.5" } },
          { { "velocityAmount", Expect::value, 40.5f }, { "ampEnvAmount", Expect::fallback } } },
        { "no slot 9 to 16 entries", noUpperSlots,
          { { "fxSlot9Mix", Expect::fallback }, { "fxSlot16EchoP7", Expect::fallback }, { "fxSlot12TypeCode", Expect::fallback },
            { "fxSlot8Mix", Expect::fallback } } },
        { "echo bank field added later", { { "fxSlot1EchoMode", "1" }, { "fxSlot1EchoP7", std::nullopt } },
          { { "fxSlot1EchoMode", Expect::value, 1.0f }, { "fxSlot1EchoP7", Expect::fallback } } },
        { "later-added parameters missing",
          { { "fxSlot1VortrixTwist", std::nullopt }, { "filter1CutoffSpread", std::nullopt }, { "lfo1OneShot", std::nullopt } },
          { { "fxSlot1VortrixTwist", Expect::fallback }, { "filter1CutoffSpread", Expect::fallback },
            { "lfo1OneShot", Expect::fallback } } },
        { "other parameters missing",
          { { "filterCutoffHz", std::nullopt }, { "filter3CutoffSpread", std::nullopt }, { "osc4SynthesisCoreV54", std::nullopt },
            { "lfo1RateHz", std::nullopt } },
          { { "filterCutoffHz", Expect::previous }, { "filter3CutoffSpread", Expect::previous },
            { "osc4SynthesisCoreV54", Expect::previous }, { "lfo1RateHz", Expect::previous } } },
        { "a tank from before its fields", { { "fxSlot5TankDecayV42", std::nullopt }, { "fxSlot5TankCircuitV42", std::nullopt } },
          { { "fxSlot5TankDecayV42", Expect::fallback }, { "fxSlot5TankCircuitV42", Expect::fallback } } },
        { "a value of nan", { { "filterCutoffHz", "nan" }, { "masterGain", "NaN" } },
          { { "filterCutoffHz", Expect::fallback }, { "masterGain", Expect::fallback } } },
    };

    for (const auto& c : cases)
    {
        // The sound before the restore differs from the state wherever it can.
        std::map<juce::String, float> previous;
        // Starting away from the default matters: a restore that left the parameter alone would
        // otherwise pass as a fallback.
        for (const auto& o : c.outcomes)
        {
            previous[o.id] = nonDefault(o.id);
            host.set(o.id, previous[o.id]);
        }
        // The expected result is 0, so the mode starts at 1 whatever nonDefault picked; otherwise
        // an untouched parameter could pass. Building a std::string compares the text and not the
        // pointers.
        if (c.name == std::string("no rack mode"))
            host.set("fxRackMode", 1.0f);

        auto tree = saved.createCopy();
        for (const auto& [id, text] : c.edits)
            edit(tree, id, text);
        // Migration comes before the swap, while host.state still holds the previous sound; the
        // Expect::previous cases depend on those values.
        migration.migrate(tree, &host.state);
        host.state.replaceState(tree);

        for (const auto& o : c.outcomes)
        {
            const float expected = o.kind == Expect::value ? o.number : (o.kind == Expect::fallback ? host.defaultOf(o.id) : previous[o.id]);
            const float actual = host.plain(o.id);
            EXPECT_FALSE(std::isnan(actual)) << c.name << ": " << o.id;
            EXPECT_NEAR(actual, expected, 1.0e-4f) << c.name << ": " << o.id;
            // The value alone would not show an id that was entered twice.
            EXPECT_LE(entriesOf(host.state.state, o.id), 1) << c.name << ": " << o.id;
        }
        // Puts every parameter back for the next case. The copy is needed because replaceState
        // makes the given tree the live one, and later edits would then write into saved.
        host.state.replaceState(saved.createCopy());
    }
}

TEST_F(Migration, EachMissingIdGetsOneEntry)
{
    auto tree = saved.createCopy();
    for (const auto* id : { "sceneCustomRelativeControls", "sceneLayered", "fxSlot1EchoP7", "fxSlot10Mix", "vectorMotionShapeV84" })
        edit(tree, id, std::nullopt);
    // There is no live state here, so missing entries have to be filled without a previous sound
    // to read from.
    const auto result = migration.migrate(tree, nullptr);
    // Five entries were removed and five come back. vectorMotionShapeV84 is among them although
    // isLaterAddedParameterId is false for it, so that function alone does not decide what is
    // appended.
    EXPECT_EQ(result.appended, 5);
    EXPECT_EQ(entriesOf(tree, "sceneCustomRelativeControls"), 1);
    EXPECT_EQ(tree.getNumChildren(), saved.getNumChildren());

    // A state that names no parameter at all gets every later-added one, each once.
    juce::ValueTree empty(Tembra3AudioProcessor::stateType);
    migration.migrate(empty, nullptr);
    std::set<juce::String> seen;
    // insert reports false in second when the id is already in the set, which is how a duplicate
    // shows.
    for (const auto& child : empty)
        EXPECT_TRUE(seen.insert(child["id"].toString()).second) << child["id"].toString();
    EXPECT_EQ(seen.count("fxSlot1VortrixTwist"), 1u);
    // filterCutoffHz is not a later-added parameter, so a state without any entries does not gain
    // it.
    EXPECT_EQ(seen.count("filterCutoffHz"), 0u);
}

TEST(LaterAddedParameters, TheIdDecides)
{
    // Only the text of the id is passed, no layout, so even "anythingV88" gets an answer. Near
    // neighbours mark the borders: filter1CutoffSpread is true but filter3CutoffSpread false,
    // lfo1OneShot true but lfo1RateHz false. A version ending is not enough by itself:
    // osc4SynthesisCoreV54 and vectorMotionShapeV84 are false, and "V88x" fails because the digits
    // are not at the end.
    const std::pair<const char*, bool> cases[] = {
        { "fxSlot1VortrixTwist", true },      { "fxSlot1FerrixMetal", true },     { "fxSlot16GlowmeltHeat", true },
        { "lfo1OneShot", true },              { "lfo3Skew", true },               { "lfo1RateHz", false },
        { "ampEnvADMode", true },             { "env2LoopSpeed", true },          { "env5DelayMs", true },
        { "osc1Enabled", true },              { "osc2Wave", true },               { "osc1FmOwn", true },
        { "osc1EngineDetail0P1", true },      { "oscillatorGainWave", true },     { "osc1ArchitectureV4", true },
        { "filter1ModelV4", true },           { "filter1Circuit7P1", true },      { "fxSlot1Quality", true },
        { "fxSlot2Band3GainV2", true },       { "lfo1Custom4V2", true },          { "fxSlot1EQTypeV2", true },
        { "xMultibandCurveB2V3", true },      { "filter1CutoffSpread", true },    { "filter3CutoffSpread", false },
        { "filter4LoopToneHz", false },       { "filter3InputGainV3", false },    { "filterCutoffHz", false },
        { "osc4SynthesisCoreV54", false },    { "sceneCustomRelativeControls", true }, { "sceneCustom1Target", true },
        { "finishEnabled", true },            { "fm4Algorithm", true },           { "mod1SynthTargetCode", true },
        { "mod1FxTargetCode", true },         { "fxSlot1HoldCc", true },          { "anythingV88", true },
        { "impulsePeakV18", true },           { "something", false },             { "vectorMotionShapeV84", false },
        { "fxRackMode", false },              { "velocityAmount", false },        { "ampEnvAmount", false },
        { "env2Velocity", false },            { "audioGraphEnabled", true },      { "Fm", false },
        { "V8", true },                       { "V88x", false },                  { "filter2CrossWarpAmount", true },
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(tembra::isLaterAddedParameterId(juce::String(id)), expected) << id;
}

TEST(LegacyEnvelopeValue, TextsReadAsPercent)
{
    // No other text yields 77, so that number shows which ones take the second argument: blank
    // texts, the names of non-finite values, and 1e400, which overflows a double. Other texts are
    // read as far as their leading number goes, "12abc" as 12 and "abc" as 0, then limited to 0 to
    // 100.
    const struct
    {
        const char* text;
        float expected;
    } cases[] = { { "30", 30.0f },  { " 42.5 ", 42.5f }, { "130", 100.0f }, { "-4", 0.0f }, { "", 77.0f },
                  { "   ", 77.0f }, { "nan", 77.0f },    { "-INF", 77.0f }, { "Infinity", 77.0f }, { "abc", 0.0f },
                  { "12abc", 12.0f }, { "1e400", 77.0f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(tembra::preset::legacyEnvelopeValue(c.text, 77.0f, 100.0f), c.expected) << '"' << c.text << '"';
}

TEST(FxSlotRestoreFields, EveryFieldIsAParameterOfTheLayout)
{
    tembra::test::LayoutOnlyHost host;
    const auto& ids = tembra::fxSlotRestoreFieldIds();
    // A set drops repeats, so equal sizes mean that no id is listed twice.
    std::set<juce::String> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size());
    for (const auto& id : ids)
        ASSERT_NE(host.state.getParameter(id), nullptr) << id;

    const auto slot1 = tembra::buildFxSlotRestoreFieldIds(1);
    auto has = [&](const char* id) { return std::find(slot1.begin(), slot1.end(), id) != slot1.end(); };
    EXPECT_TRUE(has("fxSlot1SpaceP16"));
    EXPECT_TRUE(has("fxSlot1EchoVariant"));
    EXPECT_TRUE(has("fxSlot1ToneFilterMode"));
    EXPECT_FALSE(has("fxSlot1ToneFilterSync"));
    EXPECT_FALSE(has("fxSlot1ToneFilterDivision"));
    EXPECT_TRUE(has("fxSlot1BandsP25V43"));
    EXPECT_TRUE(has("fxSlot1PeakP7V44"));
    EXPECT_FALSE(has("fxSlot1DriveAmountV41"));
    // No impulse field may be among the restore fields; contains is case-sensitive, so this looks
    // for the capitalised word only.
    for (const auto& id : slot1)
        EXPECT_FALSE(id.contains("Impulse")) << id;
    // Holds only if the 16 slots contribute equally many fields, so a field added to a single slot
    // breaks it.
    EXPECT_EQ(ids.size(), 16 * slot1.size());
}
