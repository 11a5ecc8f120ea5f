// Loading a compiled program through the real processor: the sound becomes
// exactly the program in one undo step, locks and the locked rack hold, a
// repeat load is silent to the host, and a refused load changes nothing.
#include "content/factory/FactoryCollection.h"
#include "tests/content/presets/PresetFileFixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <set>

using namespace tembra::factoryCollection;

namespace
{
// Drives ResolvedBank::apply against a real processor's parameter tree and undo manager, and once
// more through the preset browser's loadEntry. SetUp binds the bank to the tree; a test then moves
// controls or edits the tree, loads a program through the fixture's apply, and compares the
// outcome with the generated tables. Those tables hold a shared list of overrides, of which a
// program owns one slice, laid over per-parameter defaults. Table values are normalised floats,
// compared directly with getValue().
bool sameBits(float a, float b)
{
    // Compares representations because == would accept -0.0f for 0.0f and would reject a NaN
    // against itself.
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Counts parameter value notifications. The wider processor change callback is left empty, so a
// latency or program-list change does not add to the count.
struct ParameterChangeCounter : juce::AudioProcessorListener
{
    int changes = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
};

struct CollectionApply : ::testing::Test, tembra::test::PresetFolderFixture
{
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on an
        // unbound bank.
        ASSERT_TRUE(bank.bindTaskReplacement(tree(), error)) << error;
    }
    juce::AudioProcessorValueTreeState& tree() { return processor->getParameterState(); }
    juce::UndoManager& undo() { return processor->getUndoManager(); }
    juce::RangedAudioParameter& parameter(const juce::String& id) { return *tree().getParameter(id); }
    void set(const juce::String& id, float normalised)
    {
        // The value is normalised, 0 to 1. copyState flushes pending parameter values into the
        // tree, which would otherwise lag behind until the tree's own timer ran.
        parameter(id).setValueNotifyingHost(normalised);
        (void) tree().copyState();
    }
    int childCount(const char* type) const
    {
        int n = 0;
        for (const auto& child : processor->getParameterState().state)
            n += child.hasType(type) ? 1 : 0;
        return n;
    }
    // An empty availability check is replaced by one that accepts every wavetable. A test that
    // wants the bank to see an empty check must therefore call bank.apply directly.
    bool apply(std::uint64_t program, const ResolvedBank::IsLocked& isLocked = {}, ResolvedBank::IsAvailable available = {})
    {
        if (!available)
            available = [](juce::StringRef) { return true; };
        error.clear();
        return bank.apply(program, tree(), undo(), isLocked, available, [this] { ++applied; }, error);
    }
    // Overrides of a program by descriptor index.
    static std::map<std::uint16_t, float> overridesOf(std::uint64_t program)
    {
        std::map<std::uint16_t, float> values;
        const auto& p = generated::programs[program];
        // The slice is half open: begin 10 with count 3 reads records 10, 11 and 12. Should an
        // index occur twice, the later record wins.
        for (auto o = p.overrideBegin; o < p.overrideBegin + p.overrideCount; ++o)
            values[generated::overrides[o].parameterIndex] = generated::overrides[o].value;
        return values;
    }
    // The first override of a program that is not also a default of another.
    static std::pair<juce::String, float> firstOverride(std::uint64_t program)
    {
        // Takes the record at overrideBegin without looking at the count, so the program must have
        // at least one override.
        const auto& record = generated::overrides[generated::programs[program].overrideBegin];
        return { generated::parameters[record.parameterIndex].id, record.value };
    }

    ResolvedBank bank;
    juce::String error;
    int applied = 0;
};
} // namespace

TEST_F(CollectionApply, ALoadIsTheProgramBitForBitInOneUndoStep)
{
    constexpr std::uint64_t program = 0; // oscillator A on a collection wavetable
    // A sound to come back to: a described and an appended control moved, the
    // macro assignments, a note clip and two scene children.
    const auto [overriddenId, overrideValue] = firstOverride(program);
    // Takes descriptor 0, or descriptor 1 when the program overrides 0, to get a control that the
    // load should return to its default.
    const juce::String untouched = generated::parameters[overridesOf(program).count(0) > 0 ? 1 : 0].id;
    set(overriddenId, overrideValue > 0.5f ? 0.0f : 1.0f);
    set(untouched, parameter(untouched).getDefaultValue() > 0.5f ? 0.0f : 1.0f);
    set("filter34Input", 1.0f);
    set("macro3CC", 0.25f);
    set("macro8CC", 0.75f);
    // Refers to the member rather than copying the ValueTree. Copies share one node, and would
    // keep showing the old one if a load or undo assigned a new tree here.
    auto& state = tree().state;
    // With no undo manager these edits are not undoable by themselves, so the undo further down
    // can restore the scene children only from what the load recorded.
    state.appendChild(juce::ValueTree("NoteClipV92"), nullptr);
    state.appendChild(juce::ValueTree("SceneMetadata"), nullptr);
    state.appendChild(juce::ValueTree("SceneMetadata"), nullptr);
    state.setProperty("oscAWavetableId", "user:before.wav", nullptr);
    // Separates the setup above from the load, so that one undo stops at this sound instead of
    // going back past it.
    undo().beginNewTransaction();
    // Read back from the parameter, because it may have snapped the value it was given.
    const float before = parameter(overriddenId).getValue();
    const float untouchedBefore = parameter(untouched).getValue();

    ASSERT_TRUE(apply(program)) << error;
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(undo().getUndoDescription(), "Load Factory preset Orbitfang Rasp");

    const auto values = overridesOf(program);
    for (size_t d = 0; d < bank.boundParameters.size(); ++d)
    {
        const auto it = values.find(static_cast<std::uint16_t>(d));
        // Position d means the same parameter in boundParameters, in generated::parameters and in
        // the override keys. If the program overrides just index 3 with 0.2, d = 3 expects 0.2 and
        // d = 4 expects its table default.
        const float expected = it != values.end() ? it->second : generated::parameters[d].defaultValue;
        ASSERT_TRUE(sameBits(bank.boundParameters[d]->getValue(), expected)) << generated::parameters[d].id;
    }
    // These parameters have no table entry to compare with, so their own default is the expected
    // value.
    for (auto* p : bank.uncoveredParameters)
        ASSERT_TRUE(sameBits(p->getValue(), p->getDefaultValue())) << p->paramID;
    // The CC assignments keep the values set before the load, unlike the parameters checked in the
    // two loops.
    EXPECT_FLOAT_EQ(parameter("macro3CC").getValue(), 0.25f);
    EXPECT_FLOAT_EQ(parameter("macro8CC").getValue(), 0.75f);
    EXPECT_EQ(childCount("NoteClipV92"), 1);
    EXPECT_EQ(childCount("SceneMetadata"), 0);
    EXPECT_EQ(childCount("Macro2State"), 1);
    EXPECT_EQ(childCount("FxRackState"), 1);
    EXPECT_EQ(state.getChildWithName("Macro2State").getProperty("name1").toString(), "Material");
    EXPECT_EQ(state.getProperty("oscAWavetableId").toString(), juce::String(generated::programs[program].wavetableIds[0]));
    EXPECT_EQ(state.getProperty("oscDWavetableId").toString(), "factory:core");

    // One undo brings the earlier sound back.
    ASSERT_TRUE(undo().undo());
    EXPECT_TRUE(sameBits(parameter(overriddenId).getValue(), before));
    EXPECT_TRUE(sameBits(parameter(untouched).getValue(), untouchedBefore));
    EXPECT_FLOAT_EQ(parameter("filter34Input").getValue(), 1.0f);
    EXPECT_EQ(childCount("SceneMetadata"), 2);
    EXPECT_EQ(state.getProperty("oscAWavetableId").toString(), "user:before.wav");
}

TEST_F(CollectionApply, ARepeatLoadTellsTheHostNothing)
{
    ASSERT_TRUE(apply(5)) << error;
    ParameterChangeCounter counter;
    // Attached after the first load, which may well move parameters, so the count covers the
    // repeat alone.
    processor->addListener(&counter);
    ASSERT_TRUE(apply(5)) << error;
    // The counter lives in this stack frame and the processor outlives it, so it has to be
    // detached before the test returns.
    processor->removeListener(&counter);
    EXPECT_EQ(counter.changes, 0);
    // The repeat still runs the completion callback, even though it sends no parameter change.
    EXPECT_EQ(applied, 2);
    EXPECT_EQ(undo().getUndoDescription(), "Load Factory preset " + juce::String(generated::programs[5].name));
    EXPECT_EQ(childCount("Macro2State"), 1);
    EXPECT_EQ(childCount("FxRackState"), 1);
}

TEST_F(CollectionApply, LockedParametersAndTheLockedRackHold)
{
    constexpr std::uint64_t program = 12;
    const auto [overriddenId, overrideValue] = firstOverride(program);
    // Picks the far end of the range: an override of 0.7 gives 0.0 and one of 0.2 gives 1.0. A
    // load that ignored the lock would be off by at least 0.5.
    const float held = overrideValue > 0.5f ? 0.0f : 1.0f;
    set(overriddenId, held);
    set("filter34Input", 1.0f);
    auto& state = tree().state;
    // Clears any rack already present, so the marked one below is the sole FxRackState before the
    // load.
    state.removeAllChildren(nullptr);
    juce::ValueTree rack("FxRackState");
    // The mark tells this rack from a replacement; the child count would be 1 in both cases.
    rack.setProperty("mark", "mine", nullptr);
    state.appendChild(rack, nullptr);
    // The rack is held by this state property, whereas parameters are held by the predicate passed
    // to apply.
    state.setProperty("lockFx", true, nullptr);

    const std::set<juce::String> locked { overriddenId, "filter34Input" };
    ASSERT_TRUE(apply(program, [&](juce::StringRef id) { return locked.count(juce::String(id)) > 0; })) << error;
    EXPECT_FLOAT_EQ(parameter(overriddenId).getValue(), held);
    EXPECT_FLOAT_EQ(parameter("filter34Input").getValue(), 1.0f);
    EXPECT_EQ(childCount("FxRackState"), 1);
    EXPECT_EQ(state.getChildWithName("FxRackState").getProperty("mark").toString(), "mine");
    // The rack lock does not stop the macro child from being written.
    EXPECT_EQ(childCount("Macro2State"), 1);
}

TEST_F(CollectionApply, ARefusedLoadChangesNothing)
{
    set("filter34Input", 1.0f);
    undo().beginNewTransaction("before");
    // Goes through the undo manager because a transaction without an action leaves no description
    // to find afterwards.
    tree().state.setProperty("oscCWavetableId", "user:mine.wav", &undo());
    const auto stateBefore = tree().copyState().toXmlString();

    // SetUp has bound the bank, yet program 440 gets the same refusal text as an unbound one.
    EXPECT_FALSE(apply(440));
    EXPECT_EQ(error, "Compiled bank not bound");

    int asked = 0;
    // The counter yields 1, 2, 3, so the third question is answered no. The error must name the
    // wavetable at index 2, and asked staying at 3 shows that the search ends there.
    EXPECT_FALSE(apply(3, {}, [&](juce::StringRef) { return ++asked < 3; }));
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(error, "Compiled Factory dependency unavailable: " + juce::String(generated::programs[3].wavetableIds[2]));

    // Bypasses the fixture's helper to pass a truly empty availability check. It counts as
    // unavailable, so the first wavetable is the one reported.
    EXPECT_FALSE(bank.apply(3, tree(), undo(), {}, {}, {}, error));
    EXPECT_EQ(error, "Compiled Factory dependency unavailable: " + juce::String(generated::programs[3].wavetableIds[0]));

    EXPECT_EQ(applied, 0);
    EXPECT_EQ(undo().getUndoDescription(), "before");
    EXPECT_EQ(tree().copyState().toXmlString(), stateBefore);
}

TEST_F(CollectionApply, TheBrowserLoadsAProgramWithItsCollectionWavetable)
{
    const auto& entry = manager().entries[0];
    // The wavetable check below reads program 0 directly, which is valid only while the first
    // entry maps to it.
    ASSERT_EQ(entry.compiledIndex, 0);
    ASSERT_TRUE(manager().loadEntry(entry, true)) << manager().statusText;
    EXPECT_EQ(manager().currentPresetId, entry.id);
    EXPECT_EQ(tree().state.getProperty("oscAWavetableId").toString(), juce::String(generated::programs[0].wavetableIds[0]));
    EXPECT_TRUE(manager().statusText.startsWith("Factory / Bass / Orbitfang Rasp")) << manager().statusText;
}
