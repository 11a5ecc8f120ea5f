// The Init sound and generated sounds through the real processor: each loads
// as one undo step with its own identity; a bad patch changes nothing.
#include "content/presets/generator/PresetGenerator.h"
#include "content/presets/Tembra3PresetManager.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "tests/content/presets/DerivedSoundTestSupport.h"

#include <limits>

namespace
{
using tembra::test::DerivedSoundFixture;
using Patch = tembra::preset::generator::Patch;

// Loads the Init sound and generated patches, then checks the sound, the preset identity, the
// status text and the undo history together. The usual order is to edit the sound, copy the state
// into the tree, clear the history and load, so that a single undo must bring the edits back.
// patch builds a small valid patch that tests extend or spoil in one place. Parameters are read
// through actual and values, while wavetable IDs, macros and the effects rack are read from the
// state tree, because they are not parameters.
struct InitAndGenerated : DerivedSoundFixture
{
    juce::UndoManager& undo() { return processor->getUndoManager(); }
    juce::ValueTree child(const char* name) { return state().state.getChildWithName(name); }

    static Patch patch(const juce::String& name)
    {
        // vectorAmount is 30 on purpose: the performance controls set it to 100, so the two can be
        // told apart after a load.
        Patch p;
        p.name = name;
        p.category = "Lead";
        p.values = { { "filterCutoffHz", 900.0f }, { "vectorAmount", 30.0f }, { "filter2Mix", 20.0f }, { "osc2Gain", -12.0f } };
        return p;
    }
};

TEST_F(InitAndGenerated, InitIsOneUndoStepWithTheFactoryIdentity)
{
    set("masterGain", -3.0f);
    set("filterCutoffHz", 700.0f);
    set("osc3Gain", -20.0f);
    // Keeps the master gain of -3 through the load, while the other two edited values are
    // replaced.
    processor->getProjectOptions().setProjectOption("lockMaster", true);
    state().state.setProperty("oscBWavetableId", "user:glass", nullptr);
    state().copyState(); // the edits reach the tree before the history starts
    // Clearing comes last, so the undo step checked below can only come from the load.
    undo().clearUndoHistory();
    const int sequence = manager().getLoadSequence();

    manager().loadInitPreset();
    EXPECT_NEAR(actual("masterGain"), -3.0f, 1e-3f) << "the locked master gain stays";
    EXPECT_NEAR(actual("osc3Gain"), -6.0f, 1e-3f);
    EXPECT_EQ(actual("ampOutputDb"), 3.0f);
    EXPECT_EQ(actual("filter1ModelV2"), 1.0f);
    EXPECT_EQ(actual("vectorAmount"), 100.0f);
    // findRoute counts routes from 1 and returns 0 when there is none, so any positive result
    // means the route exists.
    EXPECT_GT(findRoute(6, 36), 0) << "performance controls";
    EXPECT_EQ(processor->getMacroName(7).startsWith("Macro"), false) << "completed macros";
    EXPECT_EQ(state().state.getProperty("oscBWavetableId").toString(), "factory:core");

    EXPECT_EQ(manager().statusText, "Factory / Init / Init");
    EXPECT_EQ(manager().currentPresetId, "factory:init");
    EXPECT_EQ(manager().currentName, "Init");
    EXPECT_EQ(manager().currentSource, Tembra3PresetManager::Source::Factory);
    EXPECT_EQ(manager().getRecents()[0], "factory:init");
    // A single load raises the sequence by 2, not by 1.
    EXPECT_EQ(manager().getLoadSequence(), sequence + 2);
    EXPECT_EQ(child("PresetIdentity").getProperty("id").toString(), "factory:init");

    EXPECT_EQ(undo().getUndoDescription(), "Init preset");
    ASSERT_TRUE(undo().undo());
    EXPECT_FALSE(undo().canUndo()) << "one step";
    // The tolerance is wide because the frequency is converted to the 0 to 1 range and back.
    EXPECT_NEAR(actual("filterCutoffHz"), 700.0f, 1.0f);
    EXPECT_NEAR(actual("osc3Gain"), -20.0f, 1e-3f);
    // The wavetable ID is a property of the tree and not a parameter, and the same undo step has
    // to restore it too.
    EXPECT_EQ(state().state.getProperty("oscBWavetableId").toString(), "user:glass");
}

TEST_F(InitAndGenerated, InitGivesTheSameSoundEveryTime)
{
    manager().loadInitPreset();
    const auto first = values();
    // The macro state is compared as XML text, since values() covers parameters alone.
    const auto macros = child("Macro2State").toXmlString();
    set("filterCutoffHz", 300.0f);
    set("mod64Amount", 3.0f);
    // The two edits above must leave no trace: the second load has to replace them and not build
    // on them.
    manager().loadInitPreset();
    EXPECT_EQ(values(), first);
    EXPECT_EQ(child("Macro2State").toXmlString(), macros);
}

TEST_F(InitAndGenerated, BadPatchesAreRefusedBeforeAnythingChanges)
{
    manager().loadInitPreset();
    state().copyState();
    undo().clearUndoHistory();
    const auto before = values();
    const int sequence = manager().getLoadSequence();

    // Each patch is valid except for one defect, so the message shows which check refused it. An
    // empty name is the defect of the first case.
    auto unknown = patch("Glass Lead");
    unknown.values.emplace_back("noSuchParameter", 1.0f);
    auto notFinite = patch("Glass Lead");
    notFinite.values.emplace_back("osc3Gain", std::numeric_limits<float>::quiet_NaN());
    auto missingSource = patch("Glass Lead");
    // The name and values of this patch are fine; it fails because its wavetable cannot be found,
    // and that too has to be noticed before the sound is touched.
    missingSource.sourceIds[1] = "user:missing-table";
    struct Case
    {
        Patch patch;
        juce::String message;
    };
    const Case cases[] = {
        { patch(""), "Generate a variation first." },
        { unknown, "Invalid generator parameter: noSuchParameter" },
        { notFinite, "Invalid generator parameter: osc3Gain" },
        { missingSource, "Could not load source: Wavetable is not present in the library." },
    };
    // The baseline is taken once, before the loop, so a change left behind by one case would also
    // fail the cases after it.
    for (const auto& c : cases)
    {
        EXPECT_FALSE(manager().loadGeneratedPreset(c.patch));
        EXPECT_EQ(manager().statusText, c.message);
        EXPECT_FALSE(undo().canUndo()) << c.message;
        EXPECT_EQ(values(), before) << c.message;
        EXPECT_EQ(manager().getLoadSequence(), sequence);
    }
}

TEST_F(InitAndGenerated, AGeneratedSoundKeepsItsMixAndMorphAndItsOwnImpulses)
{
    // The sound before: a rack with its own order and an impulse in slot 5.
    auto rack = processor->getOrCreateFxRackState();
    // The value tree is a handle to shared data, so setting a property here changes the
    // processor's own rack.
    rack.setProperty("impulseId5", "user:old-hall", nullptr);
    // Together with the next line this swaps the first and fourth places, an order that must not
    // carry over to the generated sound.
    rack.setProperty("position1", 3, nullptr);
    rack.setProperty("position4", 0, nullptr);
    state().copyState();
    undo().clearUndoHistory();

    const auto recents = manager().getRecents();
    auto p = patch("Glass Lead");
    // The patch counts impulses from 0 and the rack from 1, so index 2 arrives as "impulseId3".
    p.impulseIds[2] = "factory:ir:v1:Plate";
    ASSERT_TRUE(manager().loadGeneratedPreset(p)) << manager().statusText;

    EXPECT_EQ(actual("vectorAmount"), 30.0f) << "the performance controls would set 100";
    EXPECT_NEAR(actual("filter2Mix"), 20.0f, 1e-3f);
    EXPECT_NEAR(actual("osc2Gain"), -12.0f, 1e-3f);
    EXPECT_NEAR(actual("filterCutoffHz"), 900.0f, 1.0f);
    // The performance route is there although vectorAmount kept the patch's 30, so the patch's
    // values win over the ones those controls bring.
    EXPECT_GT(findRoute(6, 36), 0);

    const auto newRack = child("FxRackState");
    ASSERT_TRUE(newRack.isValid());
    EXPECT_EQ(newRack.getProperty("impulseId3").toString(), "factory:ir:v1:Plate");
    // Looks through all the rack's properties, so an impulse entry left over under any other name
    // is found as well.
    for (int k = 0; k < newRack.getNumProperties(); ++k)
    {
        const auto name = newRack.getPropertyName(k).toString();
        EXPECT_FALSE(name.startsWith("impulse") && name != "impulseId3") << name;
    }
    // A missing property reads as 0, so the check passes whether the old position was removed or
    // set back to the first place.
    EXPECT_EQ((int) newRack.getProperty("position1", 0), 0) << "no order survives from the old rack";
    EXPECT_EQ(processor->getFxSlotAtPosition(0), 0);
    EXPECT_TRUE(child("Macro2State").isValid());

    EXPECT_EQ(manager().statusText, "Generated: Glass Lead");
    EXPECT_EQ(manager().currentName, "Glass Lead");
    EXPECT_EQ(manager().currentCategory, "Lead");
    // A generated sound has no ID of its own, which sets it apart from Init and its
    // "factory:init".
    EXPECT_EQ(manager().currentPresetId, "");
    EXPECT_EQ(manager().currentSource, Tembra3PresetManager::Source::Project);
    EXPECT_EQ(manager().getRecents(), recents) << "not recorded as recent";

    EXPECT_EQ(undo().getUndoDescription(), "Load generated preset Glass Lead");
    ASSERT_TRUE(undo().undo());
    // The old rack is part of the undo step, including the impulse that the load removed.
    EXPECT_EQ(child("FxRackState").getProperty("impulseId5").toString(), "user:old-hall");
}

TEST_F(InitAndGenerated, WithLockFxTheRackAndItsImpulsesStay)
{
    auto rack = processor->getOrCreateFxRackState();
    rack.setProperty("impulseId5", "user:old-hall", nullptr);
    set("fxSlot2Mix", 33.0f);
    processor->getProjectOptions().setProjectOption("lockFx", true);
    auto p = patch("Locked");
    p.impulseIds[2] = "factory:ir:v1:Plate";
    // The patch asks for a mix of 90 in a locked slot, so the 33 checked below shows that the lock
    // wins over the patch's values.
    p.values.emplace_back("fxSlot2Mix", 90.0f);
    ASSERT_TRUE(manager().loadGeneratedPreset(p));
    const auto kept = child("FxRackState");
    EXPECT_EQ(kept.getProperty("impulseId5").toString(), "user:old-hall");
    // The patch's impulse at index 2 would have been written under this name.
    EXPECT_FALSE(kept.hasProperty("impulseId3"));
    EXPECT_EQ(actual("fxSlot2Mix"), 33.0f);
}

TEST_F(InitAndGenerated, APatchOfTheGeneratorLoadsAsOneUndoStep)
{
    tembra::preset::generator::Settings settings;
    settings.kind = 0; // "Bass"
    settings.seed = 1234;
    // Uses the processor's own wavetable library, the one the patch's sources are looked up in
    // when it loads.
    const auto p = tembra::preset::generator::makePatch(settings, 1, processor->getWavetableLibrary());
    // An empty name would be refused by the load, so this is checked first to keep the two
    // failures apart.
    ASSERT_TRUE(p.name.isNotEmpty());
    state().copyState();
    undo().clearUndoHistory();
    ASSERT_TRUE(manager().loadGeneratedPreset(p)) << manager().statusText;
    // Name and category depend on the seed, so they are taken from the patch instead of being
    // written out.
    EXPECT_EQ(manager().statusText, "Generated: " + p.name);
    EXPECT_EQ(manager().currentCategory, p.category);
    EXPECT_EQ(undo().getUndoDescription(), "Load generated preset " + p.name);
    ASSERT_TRUE(undo().undo());
    EXPECT_FALSE(undo().canUndo());
}
} // namespace
