// The save and manage drawer on a real processor with a redirected user data
// folder: what it proposes for a project state, DUPLICATE and DELETE USER
// PRESET with their confirmation, and the wavetable dependency lines with both
// repairs of a moved user WAV (the folder search on a worker).
#include "tests/content/wavetables/WavetableTestFiles.h"
#include "tests/ui/editor/EditorTestKit.h"

#include "services/platform/WorkerThreads.h"
#include "ui/foundation/ScriptedDialogs.h"
#include "ui/shell/EditorDrawers.h"

using tembra::test::editor::EditorFixture;
namespace dialogs = tembra::ui::dialogs;

// Fixture for the drawer tests: SetUp opens an editor, and the helpers then go through that
// editor's drawer and its processor's preset manager. Tests press buttons either by component ID
// or by calling the drawer button's onClick, which runs the handler before the next line.
class PresetSaveDrawer : public EditorFixture
{
protected:
    void SetUp() override { open(); }

    // Looked up by component ID at every call, so it needs the editor that SetUp opened.
    tembra::ui::PresetManageDrawer& drawer() { return *dynamic_cast<tembra::ui::PresetManageDrawer*>(find("preset.save.drawer")); }
    Tembra3PresetManager& manager() { return processor->getPresetManager(); }

    // Maps a preset name to its ID. The list is refreshed first, so a file written a moment ago is
    // found; entries of another source with the same name are skipped. An empty string means no
    // user preset has exactly this name, which tests use as "was not saved".
    juce::String idOf(const juce::String& name)
    {
        manager().refresh();
        for (const auto& entry : manager().entries)
            if (entry.name == name && entry.source == Tembra3PresetManager::Source::User)
                return entry.id;
        return {};
    }

    // Saves the current sound as a user preset and returns its ID.
    juce::String saveUserPreset(const juce::String& name)
    {
        // EXPECT rather than ASSERT, because ASSERT_* returns without a value and this function
        // returns one. After a failed save the lookup still runs, so callers check the ID
        // themselves.
        EXPECT_TRUE(manager().saveUserPreset(name, "Pad", "", "")) << manager().statusText;
        return idOf(name);
    }

    // One element per text line, so tests can pick a dependency by index: 0 is the "WT A" line, 1
    // the "WT B" line.
    juce::StringArray dependencyLines() { return juce::StringArray::fromLines(drawer().dependencies.getText()); }

    // Pumps the message loop until the condition holds (at most 20 s: the worker
    // is slow on a busy machine).
    template <typename Condition>
    static bool deliverUntil(Condition done)
    {
        // The condition is asked before each turn, so one that already holds pumps nothing. 1000
        // turns of 20 ms give the 20 s limit. It is called many times and must have no side
        // effects.
        for (int turn = 0; turn < 1000 && !done(); ++turn)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        // Asked once more after the loop, so a result delivered in the very last turn still
        // counts.
        return done();
    }
};

TEST_F(PresetSaveDrawer, SavingOverAProjectStateProposesUserPresetAndUser)
{
    auto& state = processor->getParameterState().state;
    // A state without its PresetIdentity child stands for a project that names no preset. The null
    // undo manager keeps the removal out of the undo history.
    state.removeChild(state.getChildWithName("PresetIdentity"), nullptr);
    // The tree was edited behind the manager's back; this call makes it judge the state again, and
    // the source becomes Project.
    manager().notifyExternalStateLoaded();
    ASSERT_EQ(manager().currentSource, Tembra3PresetManager::Source::Project);

    click("preset.save");
    EXPECT_EQ(drawer().title.getText(), "SAVE CURRENT SOUND AS USER PRESET");
    EXPECT_EQ(drawer().save.getButtonText(), "SAVE PRESET");
    EXPECT_EQ(drawer().name.getText(), "User Preset");
    EXPECT_EQ(drawer().type.getText(), "User");
    EXPECT_EQ(drawer().bank.getText(), "User");
    EXPECT_EQ(drawer().author.getText(), "Quillmere");
    // The drawer is open for the current sound and not for a stored preset, so there is nothing to
    // duplicate.
    EXPECT_FALSE(drawer().duplicate.isEnabled());

    // The loaded Init sound is filed as "User", never as "Init".
    click("preset.save");
    click("preset.init");
    // The button toggles the drawer: it was closed before INIT and opens again here, so the
    // proposal is checked on a fresh opening.
    click("preset.save");
    EXPECT_EQ(drawer().name.getText(), "Init");
    EXPECT_EQ(drawer().type.getText(), "User");
}

TEST_F(PresetSaveDrawer, DuplicateWithoutRenamingAppendsCopyAndManagesTheCopy)
{
    const auto id = saveUserPreset("Glass");
    ASSERT_TRUE(id.isNotEmpty());
    // Init is loaded after saving so that the loaded preset and the managed one differ. Otherwise
    // the later check that duplicating leaves the loaded sound alone would prove little.
    click("preset.init");
    const auto loaded = manager().currentPresetId;

    editor->manageUserPreset(id);
    // Typed into the field but not saved. The copy must take the drawer's fields as they stand, so
    // its entry has this author.
    drawer().author.setText("Ines", false);
    drawer().duplicate.onClick();
    const auto copyId = idOf("Glass Copy");
    ASSERT_TRUE(copyId.isNotEmpty()) << manager().statusText;
    // The drawer moves on to the copy. That is why the next DUPLICATE starts from "Glass Copy" and
    // yields "Glass Copy Copy".
    EXPECT_EQ(editor->getManagedPresetId(), copyId);
    EXPECT_TRUE(editor->isManagingPreset());
    EXPECT_TRUE(drawer().isVisible());
    EXPECT_EQ(drawer().name.getText(), "Glass Copy");
    EXPECT_EQ(manager().findEntryById(copyId)->author, "Ines");
    EXPECT_EQ(manager().currentPresetId, loaded) << "the loaded sound is not changed";

    // The copy again gets a second " Copy"; a typed new name is taken as it is.
    drawer().duplicate.onClick();
    EXPECT_TRUE(idOf("Glass Copy Copy").isNotEmpty());
    // The surrounding spaces are trimmed, so the preset is stored as "Frost". The name differs
    // from the managed preset's, hence no " Copy" is added.
    drawer().name.setText("  Frost  ", false);
    drawer().duplicate.onClick();
    EXPECT_TRUE(idOf("Frost").isNotEmpty());
}

TEST_F(PresetSaveDrawer, DeletingTheLoadedPresetWarnsThatInitLoads)
{
    struct Case
    {
        bool active;
        const char* warning;
    };
    // Both cases run in one editor, one after the other: first the preset to delete is the loaded
    // one, then Init is loaded and the preset is merely managed.
    for (const auto& c : { Case { true, "This is the active preset. Deleting it loads Init and discards current sound edits." },
                           Case { false, "The current sound will remain loaded." } })
    {
        const auto id = saveUserPreset(c.active ? "Loaded One" : "Other One");
        ASSERT_TRUE(id.isNotEmpty());
        if (c.active)
            ASSERT_TRUE(manager().loadPresetById(id));
        else
            click("preset.init");
        // File and name are copied out now, because the entry they come from is gone from the
        // manager once the deletion has run.
        const auto file = manager().findEntryById(id)->file;
        const auto name = manager().findEntryById(id)->name;

        // Declared before the script, whose callback holds a reference to it, so it is destroyed
        // after the script.
        std::vector<dialogs::BoxRequest> boxes;
        // The script answers dialogs in place of a user until it leaves its scope. The third
        // callback answers message boxes: true presses the OK button, here "Delete", and false
        // cancels. The first one answers file choosers and stays empty here.
        dialogs::ScopedScript script({ {}, {}, [&](const dialogs::BoxRequest& box) {
                                          boxes.push_back(box);
                                          return true;
                                      } });
        editor->manageUserPreset(id);
        drawer().deletePreset.onClick();
        // ASSERT, because the lines below index boxes[0], which must exist.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, dialogs::BoxKind::confirmation);
        EXPECT_EQ(boxes[0].title, "Delete user preset?");
        EXPECT_EQ(boxes[0].okText, "Delete");
        // Three paragraphs divided by blank lines: the question with the preset's name, the
        // warning of this case, and the closing sentence. In the second case the name is "Other
        // One" and the middle paragraph says the current sound stays loaded.
        EXPECT_EQ(boxes[0].message, "Permanently delete \"" + name + "\" from the User library?\n\n" + c.warning
                                        + "\n\nThis file deletion cannot be undone.");
        EXPECT_FALSE(file.existsAsFile());
        EXPECT_EQ(manager().findEntryById(id), nullptr);
        EXPECT_FALSE(drawer().isVisible());
        EXPECT_TRUE(editor->getManagedPresetId().isEmpty());
        if (c.active)
        {
            // Checked for the active preset alone: in the other case Init was loaded before the
            // deletion, so its name would show nothing.
            EXPECT_EQ(manager().currentName, "Init");
        }
    }
}

// The confirmation belongs to the situation in which the box was opened. If another preset has
// been loaded by the time the answer comes, Delete must do nothing, although the managed preset
// still exists.
TEST_F(PresetSaveDrawer, ADeleteConfirmedAfterAnotherLoadIsIgnored)
{
    const auto id = saveUserPreset("Keep Me");
    ASSERT_TRUE(manager().loadPresetById(id));
    const auto file = manager().findEntryById(id)->file;
    bool cancelled = false;
    {
        // The user loads Init while the box is open, then answers Delete.
        dialogs::ScopedScript script({ {}, {}, [&](const dialogs::BoxRequest&) {
                                          // Runs inside the onClick call below, between the
                                          // question and its answer, which is exactly the moment
                                          // the test is about.
                                          click("preset.init");
                                          return true;
                                      } });
        editor->manageUserPreset(id);
        drawer().deletePreset.onClick();
    }
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_NE(manager().findEntryById(id), nullptr);

    // Cancel deletes nothing either.
    ASSERT_TRUE(manager().loadPresetById(id));
    // The earlier script ended with its block, so this one answers from here on. The preset had to
    // be loaded again first, since the INIT click above replaced it.
    dialogs::ScopedScript script({ {}, {}, [&](const dialogs::BoxRequest&) {
                                      cancelled = true;
                                      return false;
                                  } });
    editor->manageUserPreset(id);
    drawer().deletePreset.onClick();
    // Shows that the box was really asked; without this the surviving file could also mean that
    // the button did nothing.
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_TRUE(drawer().isVisible());
}

// Adds a user preset with one missing wavetable to the drawer fixture, the starting point for both
// repairs. Tests that use the moved WAV call saveWithMovedWavetable() first, since it also sets
// `elsewhere`.
class DependencyRepair : public PresetSaveDrawer
{
protected:
    // A user preset whose oscillator B plays "user:Moved Pad.wav", whose WAV
    // then moved out of the library into `elsewhere`.
    juce::String saveWithMovedWavetable()
    {
        const auto library = Tembra3WavetableLibrary::userDirectory();
        const auto wav = library.getChildFile("Moved Pad.wav");
        EXPECT_TRUE(tembra::test::writeTable(wav, 256, 4));
        // Must come after the file is written and before the selection, so that the library lists
        // the new table under its "user:" ID.
        processor->getWavetableLibrary().refresh();
        juce::String error;
        EXPECT_TRUE(processor->selectWavetableForOscillator(1, "user:Moved Pad.wav", error, false)) << error;
        // Saved while the WAV is still in place. The preset keeps the reference "user:Moved
        // Pad.wav", which the move below leaves without a file.
        const auto id = saveUserPreset("Moved Pad Sound");
        // The random part of the name gives each call a folder of its own, so a search cannot find
        // a WAV left by another test or run.
        elsewhere = juce::File::getSpecialLocation(juce::File::tempDirectory)
                        .getChildFile("tembra3-moved-" + juce::Uuid().toString());
        // One level below `elsewhere`, so a search that starts there has to descend into
        // subfolders to find the WAV.
        const auto moved = elsewhere.getChildFile("deep").getChildFile("Moved Pad.wav");
        EXPECT_TRUE(moved.getParentDirectory().createDirectory());
        EXPECT_TRUE(wav.moveFileTo(moved));
        // The metadata file goes with the old path and is not moved along; removing it leaves
        // nothing of the table in the library.
        Tembra3WavetableLibrary::metadataFileFor(wav).deleteFile();
        click("preset.init");
        return id;
    }
    // In the destructor, so the folder is removed even when a test stops early at an ASSERT.
    ~DependencyRepair() override { elsewhere.deleteRecursively(); }

    // The state after a complete repair, shared by both ways of repairing. An ASSERT in here
    // leaves this helper but not the calling test.
    void expectAllAvailable()
    {
        const auto lines = dependencyLines();
        ASSERT_EQ(lines.size(), 4);
        for (const auto& line : lines)
            EXPECT_TRUE(line.endsWith("  [OK]")) << line;
        EXPECT_TRUE(drawer().dependencies.getTooltip().startsWith("4/4 wavetable dependencies"));
        EXPECT_FALSE(drawer().locateMissing.isEnabled());
        EXPECT_FALSE(drawer().relinkFolder.isEnabled());
    }

    juce::File elsewhere;
};

TEST_F(DependencyRepair, AMovedWavOnOscillatorBIsMissingUntilLocated)
{
    const auto id = saveWithMovedWavetable();
    editor->manageUserPreset(id);
    const auto lines = dependencyLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], "WT B: user:Moved Pad.wav  [MISSING]");
    // The other three dependencies are untouched, which gives the 3 of "3/4" in the tooltip.
    for (int line : { 0, 2, 3 })
        EXPECT_TRUE(lines[line].endsWith("  [OK]")) << lines[line];
    EXPECT_EQ(drawer().dependencies.getTooltip(),
              "3/4 wavetable dependencies are currently available. Relink restores missing user WAVs without changing "
              "the saved preset reference.");
    EXPECT_TRUE(drawer().locateMissing.isEnabled());
    EXPECT_TRUE(drawer().relinkFolder.isEnabled());

    std::vector<dialogs::FileRequest> requests;
    dialogs::ScopedScript script({ [&](const dialogs::FileRequest& request) {
                                      requests.push_back(request);
                                      return elsewhere.getChildFile("deep").getChildFile("Moved Pad.wav");
                                  },
                                   {} });
    drawer().locateMissing.onClick();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Locate source WAV for user:Moved Pad.wav");
    EXPECT_EQ(requests[0].patterns, "*.wav");
    EXPECT_FALSE(requests[0].directories);
    expectAllAvailable();
    // The repair brings the WAV back into the user library instead of pointing the preset at the
    // place where it was found, so the saved reference works unchanged.
    EXPECT_EQ(processor->getWavetableLibrary().findEntry("user:Moved Pad.wav")->file.getParentDirectory(),
              Tembra3WavetableLibrary::userDirectory());
}

TEST_F(DependencyRepair, RelinkFolderSearchesOnAWorkerAndPostsTheRepairBack)
{
    const auto id = saveWithMovedWavetable();
    editor->manageUserPreset(id);
    std::vector<dialogs::FileRequest> requests;
    std::vector<dialogs::BoxRequest> boxes;
    dialogs::ScopedScript script({ [&](const dialogs::FileRequest& request) {
                                      requests.push_back(request);
                                      return elsewhere;
                                  },
                                   {},
                                   [&](const dialogs::BoxRequest& box) {
                                       boxes.push_back(box);
                                       return true;
                                   } });
    drawer().relinkFolder.onClick();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].directories);
    EXPECT_EQ(requests[0].title, "Select the moved wavetable library folder");
    // Nothing is installed until the worker's result arrives on the message thread.
    EXPECT_TRUE(dependencyLines()[1].endsWith("[MISSING]"));
    // The worker's result is delivered through the message loop, which does not run by itself in a
    // test; without pumping it the line would stay MISSING.
    ASSERT_TRUE(deliverUntil([&] { return dependencyLines()[1].endsWith("[OK]"); }));
    expectAllAvailable();
    EXPECT_TRUE(boxes.empty()) << "a complete repair shows no box";
    // Workers are counted per owner, here the processor; the finished search must not leave one
    // running.
    EXPECT_EQ(tembra::platform::WorkerThreads::of(processor.get()).running(), 0);
}

TEST_F(DependencyRepair, AFolderWithoutTheFileShowsAWarning)
{
    const auto id = saveWithMovedWavetable();
    // Inside `elsewhere`, so the destructor removes it too, but beside "deep", so a search from
    // here never reaches the moved WAV.
    const auto empty = elsewhere.getChildFile("empty");
    ASSERT_TRUE(empty.createDirectory());
    editor->manageUserPreset(id);
    std::vector<dialogs::BoxRequest> boxes;
    dialogs::ScopedScript script({ [&](const dialogs::FileRequest&) { return empty; },
                                   {},
                                   [&](const dialogs::BoxRequest& box) {
                                       boxes.push_back(box);
                                       return true;
                                   } });
    drawer().relinkFolder.onClick();
    // Waits for the box and not for the dependency line, because a search that finds nothing
    // leaves that line as it was.
    ASSERT_TRUE(deliverUntil([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes[0].kind, dialogs::BoxKind::warning);
    EXPECT_EQ(boxes[0].title, "Wavetable relink");
    EXPECT_EQ(boxes[0].message, "Repaired 0 missing wavetable(s). 1 file(s) not found.");
    EXPECT_TRUE(dependencyLines()[1].endsWith("[MISSING]"));
}

TEST_F(DependencyRepair, AnEmptyDependencyIsListedAsTheBuiltInTable)
{
    // Two managed rows as the manager lists them: one names no table on A.
    Tembra3PresetManager::Entry empty, core;
    empty.id = "user:empty-dependency";
    empty.name = "Empty";
    empty.source = Tembra3PresetManager::Source::User;
    // Two spaces instead of an empty string: a blank ID has to count as no table as well.
    empty.oscAWavetableId = "  ";
    // Copied from the first row, so the two differ just in ID and in the table on A.
    core = empty;
    core.id = "user:core-dependency";
    core.oscAWavetableId = "factory:core";
    manager().entries.push_back(empty);
    manager().entries.push_back(core);
    // The rows were pushed straight into the list, so the index has to be rebuilt before the
    // editor can look them up by ID.
    manager().indexEntries();
    editor->manageUserPreset(core.id);
    // The built-in table's line is read from the drawer and used as the expected value, so the
    // test does not depend on the table's display name.
    const auto expected = dependencyLines()[0];
    editor->manageUserPreset(empty.id);
    EXPECT_EQ(dependencyLines()[0], expected);
    EXPECT_TRUE(expected.startsWith("WT A: ")) << expected;
    EXPECT_TRUE(expected.endsWith("  [OK]")) << expected;
    EXPECT_FALSE(drawer().locateMissing.isEnabled());
}
