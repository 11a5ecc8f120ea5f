// A save whose inputs give the text of the process's kept save takes its
// bytes: a lone instance keeps nothing, a fresh instance's save is byte for
// byte the full one, and after every kind of change the save is written anew.
#include "content/presets/Tembra3PresetManager.h"
#include "plugin/processor/PluginProcessor.h"
#include "plugin/state/Tembra3HostStateChunk.h"
#include "tests/support/FactorySoundLoad.h"
#include "tests/support/MidiMappingTrees.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace kept_host_save
{
juce::MemoryBlock save(Tembra3AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// The yardstick for the other saves: writes the state out directly, without going through
// getStateInformation, where the kept bytes may answer.
juce::MemoryBlock fullSave(Tembra3AudioProcessor& p)
{
    juce::MemoryBlock block;
    tembra::hoststate::writeHostStateInFull(p, block);
    return block;
}

// Takes a normalised value from 0 to 1, not one in the parameter's units. The assertion leaves
// only this helper, so after an unknown id the calling test runs on with the failure recorded.
void hostMoves(Tembra3AudioProcessor& p, const juce::String& id, float normalised)
{
    auto* parameter = p.getParameterState().getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(normalised);
}

// One way of altering a fresh instance, with the name shown in the trace when its checks fail.
struct Change
{
    const char* name;
    std::function<void(Tembra3AudioProcessor&)> apply;
};
} // namespace kept_host_save

TEST(KeptHostSave, ALoneInstanceKeepsNothing)
{
    // The kept save belongs to the process and outlives the instances, so one left by an earlier
    // test has to go before the size can be expected to be 0.
    tembra::hoststate::releaseKeptSave();
    Tembra3AudioProcessor lone;
    // The counter runs on through the whole process, so the tests compare it with a reading taken
    // just before instead of with a fixed number.
    const auto answers = tembra::hoststate::keptSaveAnswers();
    const auto chunk = kept_host_save::save(lone);
    EXPECT_EQ(tembra::hoststate::keptSaveSize(), 0u);
    EXPECT_EQ(kept_host_save::save(lone), chunk);
    EXPECT_EQ(tembra::hoststate::keptSaveAnswers(), answers) << "written in full each time";
    EXPECT_EQ(tembra::hoststate::keptSaveSize(), 0u);

    // With a second alive, the next fresh save is kept and answers later ones.
    Tembra3AudioProcessor second;
    // Same bytes, but the counter stands still: this save was written in full, and the next check
    // shows that it is now the one kept.
    EXPECT_EQ(kept_host_save::save(second), chunk);
    EXPECT_EQ(tembra::hoststate::keptSaveAnswers(), answers);
    EXPECT_EQ(tembra::hoststate::keptSaveSize(), chunk.getSize());
    // Kept bytes are matched by the state's text, not by the instance: the save made by the second
    // now answers the first, and the counter rises by one.
    EXPECT_EQ(kept_host_save::save(lone), chunk);
    EXPECT_EQ(tembra::hoststate::keptSaveAnswers(), answers + 1);
}

TEST(KeptHostSave, FreshInstancesTakeTheFirstSavesBytes)
{
    tembra::hoststate::releaseKeptSave();
    Tembra3AudioProcessor first;
    // Not used again; it only has to be alive, since a lone instance's save would not be kept.
    Tembra3AudioProcessor second;
    const auto firstChunk = kept_host_save::save(first);
    EXPECT_EQ(tembra::hoststate::keptSaveSize(), firstChunk.getSize());
    EXPECT_EQ(firstChunk, kept_host_save::fullSave(first));

    // Each fresh instance is destroyed at the end of its round, and the second round still finds
    // the kept save. Both are prepared for playback first, which must leave the saved text
    // unchanged.
    for (int k = 0; k < 2; ++k)
    {
        Tembra3AudioProcessor fresh;
        fresh.setPlayConfigDetails(0, 2, 48000.0, 256);
        fresh.prepareToPlay(48000.0, 256);
        const auto answers = tembra::hoststate::keptSaveAnswers();
        const auto chunk = kept_host_save::save(fresh);
        EXPECT_EQ(tembra::hoststate::keptSaveAnswers(), answers + 1) << "a fresh instance's save takes the kept bytes";
        EXPECT_EQ(chunk, firstChunk);
        EXPECT_EQ(chunk, kept_host_save::fullSave(fresh)) << "byte for byte the full save";
    }
}

// What the VST3 component streams (getStateInformationOrKept): a lone
// instance's save in its own block (null returned); with two alive, the save
// written anew in a block of its own, byte for byte the full save, the first
// of them the block the process keeps, a moved state's its own and not kept,
// and destData left as it was.
TEST(KeptHostSave, AStreamedSaveIsTheFullSaveWhereverItLies)
{
    tembra::hoststate::releaseKeptSave();
    // This instance has to save while it is the only one, so the second is created further down,
    // after the checks on the lone case.
    auto lone = std::make_unique<Tembra3AudioProcessor>();
    juce::MemoryBlock loneBlock;
    EXPECT_EQ(lone->getStateInformationOrKept(loneBlock), nullptr);
    EXPECT_EQ(loneBlock, kept_host_save::fullSave(*lone));
    EXPECT_EQ(tembra::hoststate::keptSaveSize(), 0u);

    Tembra3AudioProcessor second;
    // A one-byte marker no save could produce; if it is still there after a call, the save went
    // into the returned block and not into destData.
    const juce::MemoryBlock untouched("x", 1);
    auto destData = untouched;
    const auto first = second.getStateInformationOrKept(destData);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(destData, untouched);
    EXPECT_EQ(*first, kept_host_save::fullSave(second));
    EXPECT_EQ(*first, loneBlock);
    EXPECT_EQ(tembra::hoststate::keptSaveSize(), first->getSize());
    // Compares pointers, where the checks above compare contents: the other instance gets the very
    // same block, not an equal copy.
    EXPECT_EQ(lone->getStateInformationOrKept(destData), first) << "the kept block itself";

    kept_host_save::hostMoves(second, "masterGain", 0.25f);
    const auto moved = second.getStateInformationOrKept(destData);
    ASSERT_NE(moved, nullptr);
    // Again a comparison of pointers: the moved state lies in another block, and further down its
    // bytes are shown to differ as well.
    EXPECT_NE(moved, first);
    EXPECT_EQ(destData, untouched);
    EXPECT_EQ(*moved, kept_host_save::fullSave(second));
    EXPECT_NE(*moved, *first);
    // Asked again after the moved save, the unmoved instance still gets the first block, so the
    // moved save did not take its place.
    EXPECT_EQ(lone->getStateInformationOrKept(destData), first) << "the first kept stays kept";
}

TEST(KeptHostSave, EveryKindOfChangeIsWrittenAnew)
{
    tembra::hoststate::releaseKeptSave();
    Tembra3AudioProcessor first;
    Tembra3AudioProcessor second;
    // With two instances alive this save becomes the kept one, the text each changed instance
    // below must no longer match.
    const auto freshChunk = kept_host_save::save(first);
    ASSERT_EQ(tembra::hoststate::keptSaveSize(), freshChunk.getSize());

    // Made ahead of the list because the restored-state entry holds its chunk by reference; the
    // chunk must outlive the loop that runs the entries.
    Tembra3AudioProcessor edited;
    edited.setParameterActualValueOnMessageThread("masterGain", -9.0f);
    const auto editedChunk = kept_host_save::save(edited);

    const kept_host_save::Change changes[] = {
        { "a host moves a parameter", [](Tembra3AudioProcessor& p) { kept_host_save::hostMoves(p, "filterCutoffHz", 0.25f); } },
        { "a host moves a parameter from another thread",
          [](Tembra3AudioProcessor& p) {
              std::thread host([&] { p.getParameterState().getParameter("masterGain")->setValueNotifyingHost(0.1f); });
              // Joined before returning, so the value is set by the time the loop saves, and the
              // thread cannot outlive the instance it refers to.
              host.join();
          } },
        { "an edit on the message thread",
          [](Tembra3AudioProcessor& p) { p.setParameterActualValueOnMessageThread("masterGain", 3.0f); } },
        { "a project option", [](Tembra3AudioProcessor& p) { p.getProjectOptions().setProjectOption("preserveFxTails", true); } },
        { "a root property",
          [](Tembra3AudioProcessor& p) { p.getParameterState().state.setProperty("uiSkin", 3, nullptr); } },
        { "a root child",
          [](Tembra3AudioProcessor& p) { p.getParameterState().state.appendChild(juce::ValueTree("Probe"), nullptr); } },
        { "a MIDI mapping",
          [](Tembra3AudioProcessor& p) {
              p.getParameterMidiMappings().restore(tembra::test::mappingsTree({ { 7, "masterGain" } }));
          } },
        { "a factory preset load",
          [](Tembra3AudioProcessor& p) { ASSERT_TRUE(tembra::test::loadAFactorySoundOtherThanInit(p)); } },
        { "a restored state",
          [&editedChunk](Tembra3AudioProcessor& p) {
              p.setStateInformation(editedChunk.getData(), (int) editedChunk.getSize());
          } },
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.name);
        // A new instance for each change, so changes do not add up and a failure points to one
        // kind alone.
        Tembra3AudioProcessor p;
        // Saved once before the change: this proves the instance began with the fresh text, and
        // that having saved already does not hide a later change.
        ASSERT_EQ(kept_host_save::save(p), freshChunk);
        change.apply(p);
        // Read after the first save, which may itself have been answered from the kept bytes and
        // moved the counter.
        const auto answers = tembra::hoststate::keptSaveAnswers();
        const auto chunk = kept_host_save::save(p);
        // The three checks belong together: no kept answer was used, the bytes differ from the
        // fresh ones, and they equal a full save, so the change is really in them.
        EXPECT_EQ(tembra::hoststate::keptSaveAnswers(), answers) << "written anew";
        EXPECT_NE(chunk, freshChunk);
        EXPECT_EQ(chunk, kept_host_save::fullSave(p));
    }

    // A change undone gives the fresh text again, and so the fresh bytes.
    Tembra3AudioProcessor p;
    // Kept as the normalised float and handed back unchanged, so the parameter returns to its old
    // value without a detour through its own units.
    const auto before = p.getParameterState().getParameter("filterCutoffHz")->getValue();
    kept_host_save::hostMoves(p, "filterCutoffHz", 0.25f);
    EXPECT_NE(kept_host_save::save(p), freshChunk);
    kept_host_save::hostMoves(p, "filterCutoffHz", before);
    EXPECT_EQ(kept_host_save::save(p), freshChunk);
    EXPECT_EQ(kept_host_save::save(p), kept_host_save::fullSave(p));
}
