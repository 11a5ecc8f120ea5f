// Wavetable selections and the refresh after undo and redo, through the real
// processor, with the built-in bank and a test bank published to the library.
#include "tests/plugin/processor/SelectionFixture.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "engine/oscillators/WavetableBank.h"
#include "plugin/processor/operations/Tembra3WavetableSelections.h"

#include <cmath>

namespace
{
using Selections = Tembra3WavetableSelections;
// Runs wavetable selections, undo, redo and restores on one shared processor and compares what
// each oscillator plays with what the state tree stores. The test bank enters the library once for
// the suite; after that, banks are compared by pointer, so a copy with equal samples would not
// pass. A history move changes only the stored state, so the undo and redo helpers follow it with
// the refresh that brings the sound back in line. The later tests use the same refresh for macro
// ranges, the effects rack and the note clip. Some tests reset oscillators by hand, because the
// processor outlives them.
const juce::String testId = "user:test-square.wav";

std::shared_ptr<const tembra::WavetableBank> squareBank()
{
    // One frame of 2048 samples: indices 0 to 1023 hold 0.8 and 1024 to 2047 hold -0.8.
    std::vector<float> cycle(2048);
    for (size_t i = 0; i < cycle.size(); ++i)
        cycle[i] = i < cycle.size() / 2 ? 0.8f : -0.8f;
    return tembra::WavetableBank::fromFrames({ cycle }, "Test Square", false);
}

struct WavetableSelection : selection::SharedProcessor
{
    // Hides the base function of the same name, so the base set-up has to be called here, before
    // shared is used.
    static void SetUpTestSuite()
    {
        SharedProcessor::SetUpTestSuite();
        Tembra3WavetableLibrary::Entry entry;
        entry.id = testId;
        entry.name = "Test Square";
        bank = squareBank();
        ASSERT_TRUE(shared->getWavetableLibrary().addBank(entry, bank));
    }
    // Static, so that every test compares against the very object that was added to the library.
    static inline std::shared_ptr<const tembra::WavetableBank> bank;

    // Reads the ID stored in the state tree, which can differ from the ID the processor reports
    // when the stored wavetable is missing.
    juce::String property(int osc) { return processor().getParameterState().state[Selections::idProperty(osc)].toString(); }
    int refreshes() { return processor().getWavetableLibrary().getRefreshCount(); }
    // A failed assertion leaves only this helper: the refresh is skipped, but the calling test
    // runs on.
    void undoStep()
    {
        ASSERT_TRUE(undo().undo());
        processor().refreshSoundCachesAfterHistoryChange();
    }
    void redoStep()
    {
        ASSERT_TRUE(undo().redo());
        processor().refreshSoundCachesAfterHistoryChange();
    }
};
} // namespace

TEST_F(WavetableSelection, SelectionPublishesStoresAndUndoesThroughTheRefresh)
{
    // Selections count oscillators from 0 and parameter names from 1, so index 1 belongs to
    // osc2Gain below.
    const int osc = 1;
    juce::String error;
    bool selected = false;
    step("Select wavetable", [&] { selected = processor().selectWavetableForOscillator(osc, testId, error, true); });
    ASSERT_TRUE(selected) << error;
    EXPECT_EQ(processor().getOscillatorWavetableBank(osc), bank);
    EXPECT_EQ(processor().getOscillatorWavetableId(osc), testId);
    EXPECT_EQ(processor().getOscillatorWavetableName(osc), "Test Square");
    EXPECT_EQ(property(osc), testId);

    // The engine receives the published bank in the next block.
    blocks();
    undoStep();
    EXPECT_EQ(property(osc), "factory:core");
    EXPECT_EQ(processor().getOscillatorWavetableId(osc), "factory:core");
    EXPECT_EQ(processor().getOscillatorWavetableBank(osc), Tembra3WavetableLibrary::factoryBank());
    EXPECT_EQ(processor().getOscillatorWavetableName(osc), "Factory Core");

    redoStep();
    EXPECT_EQ(processor().getOscillatorWavetableBank(osc), bank);
    EXPECT_EQ(processor().getOscillatorWavetableId(osc), testId);

    // A step that touched no ID: no library refresh, no reload.
    step("Other edit", [&] { set("osc2Gain", -9.0f); });
    // Counted after the edit, so the comparison covers only the undo and its refresh.
    const int before = refreshes();
    undoStep();
    EXPECT_EQ(refreshes(), before);
    EXPECT_EQ(processor().getOscillatorWavetableBank(osc), bank);
    redoStep();
}

TEST_F(WavetableSelection, AnUnknownIdChangesNothingAndReportsTheReason)
{
    juce::String error;
    // No other test here writes a selection for oscillator 3, so the factory values expected below
    // do not depend on test order.
    const auto before = processor().getOscillatorWavetableBank(3);
    EXPECT_FALSE(processor().selectWavetableForOscillator(3, "user:nowhere.wav", error, true));
    EXPECT_EQ(error, "Wavetable is not present in the library.");
    EXPECT_EQ(processor().getOscillatorWavetableBank(3), before);
    EXPECT_EQ(processor().getOscillatorWavetableId(3), "factory:core");
    EXPECT_EQ(property(3), "factory:core");
}

TEST_F(WavetableSelection, RestoreKeepsAMissingIdInTheSoundWhilePlayingTheFactoryBank)
{
    auto& state = processor().getParameterState().state;
    // Both IDs are written without an undo manager, so no history step arises; the restore call
    // below is what turns them into playing banks.
    state.setProperty(Selections::idProperty(2), "user:deleted.wav", nullptr);
    state.setProperty(Selections::idProperty(0), testId, nullptr);
    processor().restoreWavetableSelectionsFromState();
    EXPECT_EQ(processor().getOscillatorWavetableId(0), testId);
    EXPECT_EQ(processor().getOscillatorWavetableBank(0), bank);
    // The two answers part here: the processor reports the bank it really plays, while the
    // property still names the missing one.
    EXPECT_EQ(processor().getOscillatorWavetableId(2), "factory:core");
    EXPECT_EQ(property(2), "user:deleted.wav");

    // Every later refresh looks again, plays the factory bank and keeps the property.
    const int before = refreshes();
    processor().refreshSoundCachesAfterHistoryChange();
    EXPECT_EQ(refreshes(), before + 1);
    EXPECT_EQ(processor().getOscillatorWavetableBank(2), Tembra3WavetableLibrary::factoryBank());
    EXPECT_EQ(property(2), "user:deleted.wav");

    // Puts both oscillators back on the factory bank for the tests that share this processor.
    state.setProperty(Selections::idProperty(2), "factory:core", nullptr);
    state.setProperty(Selections::idProperty(0), "factory:core", nullptr);
    processor().restoreWavetableSelectionsFromState();
}

TEST_F(WavetableSelection, SelectingAWavetableChangesTheSound)
{
    // Turns off osc2 to osc4, so the level measured comes from index 0 alone.
    for (int k = 1; k < 4; ++k)
        set("osc" + juce::String(k + 1) + "Enabled", 0.0f);
    const float factory = renderNoteRms();
    juce::String error;
    ASSERT_TRUE(processor().selectWavetableForOscillator(0, testId, error, false));
    const float square = renderNoteRms();
    // Rules out silence first: with a factory level near zero, the relative bound below would
    // accept almost any difference.
    EXPECT_GT(factory, 1.0e-4f);
    EXPECT_GT(std::abs(square - factory), 0.05f * factory) << "a full-scale square is louder than the factory sine";
    ASSERT_TRUE(processor().selectWavetableForOscillator(0, "factory:core", error, false));
    for (int k = 1; k < 4; ++k)
        set("osc" + juce::String(k + 1) + "Enabled", 1.0f);
}

TEST_F(WavetableSelection, HistoryRefreshRereadsMacroRangesAndTheFxRack)
{
    auto macros = processor().getMacroState().getOrCreateMacro20State();
    auto rack = processor().getOrCreateFxRackState(); // the processor keeps one from its first restore
    step("Edit macro and rack", [&] {
        // Every edit goes through the undo manager inside one step, so a single undo later takes
        // back the macro and the rack together.
        macros.setProperty("route7Enabled", true, &undo());
        macros.setProperty("route7Min", -3.5, &undo());
        macros.setProperty("route7Max", 0.25, &undo());
        rack.setProperty("position1", 3, &undo());
        rack.setProperty("position2", 3, &undo());
        rack.setProperty("routingMode", 2, &undo());
        rack.setProperty("slot4Branch", 7, &undo());
        rack.removeProperty("topologySchema", &undo());
    });
    processor().refreshSoundCachesAfterHistoryChange();
    // Route 7 in the property names is index 6 here.
    const auto range = processor().getMacroRouteRange(6);
    EXPECT_TRUE(range.enabled);
    // The stored -3.5 is out of range and is read as -1.
    EXPECT_FLOAT_EQ(range.minimum, -1.0f);
    EXPECT_EQ(processor().getFxRackSlotOrder(0), 3);
    // Position 2 also asks for 3, which position 1 already holds, so it falls back to its own
    // index, 1.
    EXPECT_EQ(processor().getFxRackSlotOrder(1), 1);
    EXPECT_EQ(processor().getFxRackRoutingMode(), 0) << "no topology schema: serial";

    undoStep();
    EXPECT_FALSE(processor().getMacroRouteRange(6).enabled);
    EXPECT_EQ(processor().getFxRackSlotOrder(0), 0);
}

TEST(FxRackTopology, OrderIsRepairedAndRoutingNeedsTheSchema)
{
    using tembra::history::readFxRackTopology;
    // An invalid tree gives the plain order, 0 to 15.
    const auto plain = readFxRackTopology({});
    for (int j = 0; j < 16; ++j)
        EXPECT_EQ(plain.order[(size_t) j], j);

    juce::ValueTree rack("FxRackState");
    for (int j = 1; j <= 16; ++j)
        rack.setProperty("position" + juce::String(j), 15, nullptr); // every slot asks for 15
    // With the schema present the routing mode counts: the 9 below is read as 2, not as 0.
    rack.setProperty("topologySchema", 1, nullptr);
    rack.setProperty("routingMode", 9, nullptr);
    rack.setProperty("slot3Branch", 2, nullptr);
    rack.setProperty("slot5Branch", -4, nullptr);
    const auto t = readFxRackTopology(rack);
    // Sixteen values can set all sixteen flags only if none repeats. The last position finds its
    // own index, 15, already taken by the first and must get a number left over.
    std::array<bool, 16> seen {};
    for (const int v : t.order)
        seen[(size_t) v] = true;
    for (const bool s : seen)
        EXPECT_TRUE(s) << "each slot exactly once";
    EXPECT_EQ(t.order[0], 15);
    EXPECT_EQ(t.order[1], 1);
    EXPECT_EQ(t.routingMode, 2);
    EXPECT_EQ(t.branches[2], 2);
    // A negative branch is read as 0.
    EXPECT_EQ(t.branches[4], 0);
}

TEST_F(WavetableSelection, HistoryRefreshFollowsTheNoteClipAndKeepsItsRecordWhenUnchanged)
{
    juce::ValueTree clip("NoteClipV92");
    juce::ValueTree n("Note");
    n.setProperty("beat", 0.0, nullptr);
    n.setProperty("length", 1.0, nullptr);
    n.setProperty("pitch", 64, nullptr);
    n.setProperty("velocity", 1.0f, nullptr);
    n.setProperty("channel", 1, nullptr);
    clip.appendChild(n, nullptr);
    // May be null when no clip is loaded; it is only compared, never followed.
    const auto* before = processor().getNoteClipState().current();
    processor().loadMelodyClip(clip);
    const auto* loaded = processor().getNoteClipState().current();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->notes[0].pitch, 64);

    // The pointer alone could match a record rebuilt at the same address; the count shows that
    // nothing was built.
    const auto built = processor().getNoteClipState().builtCount();
    processor().refreshSoundCachesAfterHistoryChange();
    EXPECT_EQ(processor().getNoteClipState().current(), loaded);
    EXPECT_EQ(processor().getNoteClipState().builtCount(), built) << "an unchanged clip keeps its record";

    undoStep();
    EXPECT_EQ(processor().getNoteClipState().current(), before);
    redoStep();
    // After the redo only the content is compared, so the record may be a new object.
    ASSERT_NE(processor().getNoteClipState().current(), nullptr);
    EXPECT_EQ(processor().getNoteClipState().current()->notes[0].pitch, 64);
}
