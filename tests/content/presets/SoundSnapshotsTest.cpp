// Compare A/B through the real processor: a restore brings back the whole
// sound as one undo step, leaves the project's macro controllers and (with
// the FX lock) the rack alone, and an empty slot changes nothing.
#include "content/factory/CollectionAssetStore.h"
#include "content/presets/Tembra3PresetManager.h"
#include "tests/content/presets/DerivedSoundTestSupport.h"

namespace
{
using tembra::test::DerivedSoundFixture;
using Slot = Tembra3PresetManager::CompareSlot;

struct SoundSnapshots : DerivedSoundFixture
{
    juce::UndoManager& undo() { return processor->getUndoManager(); }
    juce::ValueTree child(const char* name) { return state().state.getChildWithName(name); }
    juce::String wavetable(const char* key) { return state().state.getProperty(key).toString(); }
    // Ids are taken from the embedded pack by index, so k must lie within its assets. The tests
    // use 0, 1 and 2 and rely on them being different ids.
    static juce::String collectionTable(int k) { return tembra::factoryCollection::embeddedAssetPack().assets[k].id; }

    // Puts exactly one property in a new child. The old child goes first because getChildWithName
    // returns the first match, which would otherwise still be the old one. The null undo manager
    // keeps these edits out of the history.
    void replaceChild(const char* name, const juce::String& property, const juce::var& value)
    {
        auto& tree = state().state;
        if (auto old = tree.getChildWithName(name); old.isValid())
            tree.removeChild(old, nullptr);
        juce::ValueTree fresh(name);
        fresh.setProperty(property, value, nullptr);
        tree.appendChild(fresh, nullptr);
    }

    // Clears the history so the next step is the only one.
    void settle()
    {
        // copyState is called for its side effect: JUCE flushes pending parameter values into the
        // tree before copying. Clearing first would leave that flush to happen later, where it
        // could add to the history the test is about to count.
        state().copyState();
        undo().clearUndoHistory();
    }
};

TEST_F(SoundSnapshots, CaptureChangeRestoreBringsTheWholeSoundBackInOneStep)
{
    manager().loadInitPreset();
    set("filterCutoffHz", 640.0f);
    set("osc2Gain", -18.0f);
    set("macro1CC", 20.0f);
    state().state.setProperty("oscBWavetableId", collectionTable(0), nullptr);
    replaceChild("PatternBanks", "marker", "captured");
    replaceChild("SceneMetadata", "marker", "captured");
    settle();
    // The second argument asks for an announcement in statusText. With false the text is left as
    // it was, as the FX lock test shows.
    ASSERT_TRUE(manager().captureCompareSnapshot(Slot::A, true));
    EXPECT_EQ(manager().statusText, "Captured Compare A.");
    EXPECT_TRUE(manager().hasCompareSnapshot(Slot::A));
    EXPECT_FALSE(manager().hasCompareSnapshot(Slot::B));
    const auto captured = values();
    // Both children are kept as XML text, so the later comparison covers their properties and
    // nested nodes. Nothing below edits them, so any difference would come from the restore.
    const auto macros = child("Macro2State").toXmlString();
    const auto rack = child("FxRackState").toXmlString();

    // A different sound: other values, tables and children, a note clip it lacked.
    set("filterCutoffHz", 5000.0f);
    set("osc2Gain", -3.0f);
    set("macro1CC", 74.0f);
    state().state.setProperty("oscBWavetableId", collectionTable(1), nullptr);
    state().state.setProperty("oscDWavetableId", collectionTable(2), nullptr);
    replaceChild("PatternBanks", "marker", "changed");
    // The two children cover opposite cases: SceneMetadata is captured and then removed, so the
    // restore has to create it again, while NoteClipV92 appears only after the capture, so the
    // restore has to remove it.
    if (auto scenes = child("SceneMetadata"); scenes.isValid())
        state().state.removeChild(scenes, nullptr);
    replaceChild("NoteClipV92", "marker", "changed");
    settle();
    // Taken after settle, so this is the state that a single undo has to reproduce.
    const auto changed = values();
    const int sequence = manager().getLoadSequence();

    ASSERT_TRUE(manager().restoreCompareSnapshot(Slot::A));
    EXPECT_EQ(manager().statusText, "Restored Compare A.");
    // One restore moves the sequence on by two: from 5 it would go to 7. Code that watches this
    // number therefore sees a restore in the same way as a preset load.
    EXPECT_EQ(manager().getLoadSequence(), sequence + 2) << "handed over like a load";
    EXPECT_EQ(processor->getDiagnostics().recentRecords().back().event, tembra::services::diagnostics::Event::soundStateApplied);
    // The expected map is the captured one with a single entry replaced. macro1CC was 20 at
    // capture and is 74 now, so 74 must survive, while filterCutoffHz returns from 5000 to 640 and
    // osc2Gain from -3 to -18. Comparing whole maps also catches a parameter that the test does
    // not name.
    auto expected = captured;
    expected["macro1CC"] = changed.at("macro1CC"); // the controller assignment belongs to the project
    EXPECT_EQ(values(), expected);
    EXPECT_NEAR(actual("macro1CC"), 74.0f, 1e-3f);
    EXPECT_EQ(wavetable("oscBWavetableId"), collectionTable(0));
    EXPECT_EQ(wavetable("oscDWavetableId"), "factory:core");
    EXPECT_EQ(child("PatternBanks").getProperty("marker").toString(), "captured");
    EXPECT_EQ(child("SceneMetadata").getProperty("marker").toString(), "captured");
    EXPECT_FALSE(child("NoteClipV92").isValid()) << "the captured sound had no note clip";
    EXPECT_EQ(child("Macro2State").toXmlString(), macros);
    EXPECT_EQ(child("FxRackState").toXmlString(), rack);

    EXPECT_EQ(undo().getUndoDescription(), "Restore Compare A");
    ASSERT_TRUE(undo().undo());
    // settle emptied the history before the restore, so anything still undoable here would mean
    // that the restore had been split over several transactions.
    EXPECT_FALSE(undo().canUndo()) << "one step";
    EXPECT_EQ(values(), changed);
    EXPECT_EQ(wavetable("oscBWavetableId"), collectionTable(1));
    EXPECT_EQ(child("PatternBanks").getProperty("marker").toString(), "changed");
    EXPECT_TRUE(child("NoteClipV92").isValid());
    EXPECT_TRUE(manager().hasCompareSnapshot(Slot::A)) << "a restore keeps the slot";
}

TEST_F(SoundSnapshots, RefusedRestoresChangeNothing)
{
    manager().loadInitPreset();
    set("filterCutoffHz", 640.0f);
    settle();
    const auto before = values();
    const int sequence = manager().getLoadSequence();

    // The root type is right but there is no Parameters child. The wavetable id is there to show
    // that the check comes before any change: oscillator A must still be on factory:core at the
    // end.
    juce::ValueTree noParameters("Tembra3CompareSnapshot");
    noParameters.setProperty("oscAWavetableId", collectionTable(0), nullptr);
    // The reverse case: a Parameters child under the wrong root type. It gets the same message as
    // an invalid tree, so the type is judged before the content.
    juce::ValueTree foreign("Tembra3Preset");
    foreign.appendChild(juce::ValueTree("Parameters"), nullptr);
    const std::pair<juce::ValueTree, const char*> cases[] = {
        { juce::ValueTree(), "Compare snapshot is empty." },
        { foreign, "Compare snapshot is empty." },
        { noParameters, "Compare snapshot contains no parameter data." },
    };
    for (const auto& [snapshot, message] : cases)
    {
        EXPECT_FALSE(manager().restoreSoundSnapshot(snapshot, "Restore Compare A"));
        EXPECT_EQ(manager().statusText, message);
    }
    EXPECT_FALSE(manager().restoreCompareSnapshot(Slot::B));
    EXPECT_EQ(manager().statusText, "Compare snapshot is empty.");

    // The history was cleared by settle, so one recorded step from any of the four refusals would
    // show here.
    EXPECT_FALSE(undo().canUndo());
    EXPECT_EQ(values(), before);
    EXPECT_EQ(wavetable("oscAWavetableId"), "factory:core");
    EXPECT_EQ(manager().getLoadSequence(), sequence);
}

TEST_F(SoundSnapshots, ParametersMissingFromASnapshot)
{
    manager().loadInitPreset();
    auto snapshot = manager().captureSoundSnapshot();
    // A ValueTree is a handle to shared data, so removing properties through this variable also
    // removes them from the snapshot that is restored below.
    auto stored = snapshot.getChildWithName("Parameters");
    // The first three ids have a fallback when a snapshot lacks them, and the fourth stands for
    // ordinary parameters, which are left alone. Each is then set away from its fallback, so that
    // a reset and an untouched value can be told apart.
    for (const char* id : { "mod3SynthTargetV2", "lfo2FirstNoteV205", "patchTrimDbV85", "filterCutoffHz" })
    {
        ASSERT_TRUE(stored.hasProperty(id)) << id;
        stored.removeProperty(id, nullptr);
    }
    EXPECT_FALSE(stored.hasProperty("macro1CC")) << "controller assignments are never captured";

    set("mod3SynthTargetV2", 50.0f);
    set("lfo2FirstNoteV205", 1.0f);
    set("patchTrimDbV85", -9.0f);
    set("filterCutoffHz", 777.0f);
    ASSERT_TRUE(manager().restoreSoundSnapshot(snapshot, "Restore Compare B"));
    EXPECT_EQ(actual("mod3SynthTargetV2"), 0.0f) << "start of its range";
    EXPECT_EQ(actual("lfo2FirstNoteV205"), 0.0f) << "start of its range";
    auto* trim = state().getParameter("patchTrimDbV85");
    // The trim falls back to its default rather than to the start of its range. Both sides are
    // normalised values, so they can be compared exactly.
    EXPECT_EQ(trim->getValue(), trim->getDefaultValue());
    EXPECT_NEAR(actual("filterCutoffHz"), 777.0f, 0.5f) << "any other absent parameter keeps its value";
}

TEST_F(SoundSnapshots, WithTheFxLockTheRackAndItsParametersStay)
{
    manager().loadInitPreset();
    set("fxSlot2Mix", 20.0f);
    set("filterCutoffHz", 640.0f);
    // The capture happens before the lock is switched on, so the slot holds a mix of 20 and the
    // restore has a real difference to ignore.
    ASSERT_TRUE(manager().captureCompareSnapshot(Slot::B, false));
    EXPECT_EQ(manager().statusText, "Factory / Init / Init") << "no announcement";

    processor->getProjectOptions().setProjectOption("lockFx", true);
    set("fxSlot2Mix", 80.0f); // a locked parameter: the manager's writer skips it
    // The processor's own setter is not held back by the lock. The parameter now stands at 80
    // against 20 in the slot, and 80 must remain after the restore.
    processor->setParameterActualValueOnMessageThread("fxSlot2Mix", 80.0f);
    // The returned tree shares its data with the state, so the property set here is already part
    // of the text read two lines further down.
    auto rack = processor->getOrCreateFxRackState();
    rack.setProperty("impulseId5", "factory:ir:v1:live-room", nullptr);
    const auto lockedRack = child("FxRackState").toXmlString();
    set("filterCutoffHz", 3000.0f);

    // The lock narrows the restore without refusing it: the call succeeds and the cutoff still
    // goes from 3000 back to 640.
    ASSERT_TRUE(manager().restoreCompareSnapshot(Slot::B));
    EXPECT_EQ(manager().statusText, "Restored Compare B.");
    EXPECT_EQ(child("FxRackState").toXmlString(), lockedRack);
    EXPECT_EQ(actual("fxSlot2Mix"), 80.0f);
    EXPECT_NEAR(actual("filterCutoffHz"), 640.0f, 0.5f);
}

TEST_F(SoundSnapshots, SwapExchangesTheSlotsWithoutTouchingTheSound)
{
    manager().loadInitPreset();
    EXPECT_FALSE(manager().swapCompareSnapshots());
    EXPECT_EQ(manager().statusText, "Compare A and B are both empty.");

    set("filterCutoffHz", 640.0f);
    manager().captureCompareSnapshot(Slot::A, true);
    set("filterCutoffHz", 3000.0f);
    const auto current = values();
    // One filled slot is enough for a swap. The empty B moves to A, so A no longer counts as
    // captured, and the swap is refused only when both are empty.
    ASSERT_TRUE(manager().swapCompareSnapshots());
    EXPECT_EQ(manager().statusText, "Swapped Compare A / B snapshots.");
    EXPECT_FALSE(manager().hasCompareSnapshot(Slot::A));
    EXPECT_TRUE(manager().hasCompareSnapshot(Slot::B));
    // The sound is still the one with a cutoff of 3000, since swapping exchanges stored snapshots
    // and applies neither of them.
    EXPECT_EQ(values(), current);

    ASSERT_TRUE(manager().restoreCompareSnapshot(Slot::B));
    EXPECT_NEAR(actual("filterCutoffHz"), 640.0f, 0.5f) << "B holds the former A";

    manager().loadInitPreset();
    EXPECT_FALSE(manager().hasCompareSnapshot(Slot::B)) << "a load empties both slots";
}
} // namespace
