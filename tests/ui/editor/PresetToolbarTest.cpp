// The preset toolbar and status line on a real processor and editor: the
// status line names the loaded preset untranslated, flashes action results
// for 3 s (ended early by a newer manager text or a refresh), UNDO and REDO
// name the history's steps, DELETE follows the preset in question, and only
// a current-format user preset opens the manage drawer.
#include "tests/ui/editor/EditorTestKit.h"

#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/shell/EditorDrawers.h"

using tembra::test::editor::EditorFixture;
using tembra::test::editor::OwnUserData;
namespace lf = tembra::test::lookandfeel;

namespace
{
// The colours the status line is compared with. The tests rely on a newly opened editor using this
// skin.
const Tembra3Palette defaultPalette = Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
}

// Its own user data folder, so presets earlier tests saved under the same
// names cannot refuse its saves.
class PresetToolbar : private OwnUserData, public EditorFixture
{
protected:
    // Base classes are constructed in the order they are listed, so the private user data folder
    // is in place before the editor opens here.
    void SetUp() override { open(); }

    juce::Label& status() { return *dynamic_cast<juce::Label*>(find("preset.status")); }
    // The colour tells a flash from resting text. It is needed because a flash and the manager's
    // message can have the same wording, as after a failed save.
    juce::Colour statusColour() { return status().findColour(juce::Label::textColourId); }
    juce::Button& button(const char* id) { return *dynamic_cast<juce::Button*>(find(id)); }
    tembra::ui::PresetManageDrawer& drawer() { return *dynamic_cast<tembra::ui::PresetManageDrawer*>(find("preset.save.drawer")); }
    Tembra3PresetManager& manager() { return processor->getPresetManager(); }

    // Saves the current sound as a user preset and returns its ID.
    juce::String saveUserPreset(const juce::String& name)
    {
        // EXPECT, since a function that returns a value cannot use ASSERT. The refresh below has
        // to follow the save so that the loop sees the new entry.
        EXPECT_TRUE(manager().saveUserPreset(name, "Pad", "", "")) << manager().statusText;
        manager().refresh();
        for (const auto& entry : manager().entries)
            if (entry.name == name && entry.source == Tembra3PresetManager::Source::User)
                return entry.id;
        return {};
    }

    // Writes a version 1 file by hand and returns the legacy ID that belongs to its path. The file
    // holds a name and no sound, which is enough for tests that ask whether it can be deleted or
    // managed but never load it.
    juce::String writeLegacyPreset()
    {
        auto file = manager().userPresetDirectory().getChildFile("Old Sound" + Tembra3PresetManager::presetExtension);
        // The folder may not exist yet when no preset has been saved; creating one that exists
        // succeeds as well.
        EXPECT_TRUE(file.getParentDirectory().createDirectory());
        EXPECT_TRUE(file.replaceWithText("<?xml version=\"1.0\"?>\n<Tembra3Preset formatVersion=\"1\" name=\"Old Sound\"/>"));
        manager().refresh();
        return Tembra3PresetManager::legacyUserId(file);
    }

    // Provokes a failed save by committing an empty name. The drawer must be closed on entry,
    // because the first click toggles it, and it is left open; a caller that fails a second save
    // has to close it in between.
    void failASave()
    {
        click("preset.save");
        drawer().name.setText("", false);
        click("preset.save.commit");
    }
};

TEST_F(PresetToolbar, ALoadedPresetIsNamedUntranslatedInTheSecondTextLevel)
{
    click("preset.init");
    // The parts are source, type and name. The drawer files the same sound under "User" below,
    // since a save would create a user preset.
    EXPECT_EQ(status().getText(), "Factory / Init / Init");
    // The mark keeps the translation layer away from the text, so a preset whose name happens to
    // be an interface word is shown as it was typed.
    EXPECT_TRUE(static_cast<bool>(status().getProperties()["tembraLiteralText"]));
    EXPECT_EQ(status().getTooltip(), "Factory / Init / Init");
    EXPECT_EQ(statusColour(), defaultPalette.textSecondary);
    EXPECT_EQ(drawer().name.getText(), "Init");
    EXPECT_EQ(drawer().type.getText(), "User");

    // A manager message is passed through the translation layer.
    manager().statusText = "Saved v2 user preset: Glass";
    // With true the call acts like the timer: a running flash may go on unless the manager has a
    // newer text. With false it ends the flash.
    editor->updatePresetStatus(true);
    EXPECT_FALSE(static_cast<bool>(status().getProperties()["tembraLiteralText"]));
}

TEST_F(PresetToolbar, AFailedSaveFlashesInTheFourthAccentForThreeSeconds)
{
    failASave();
    const auto failure = manager().statusText;
    ASSERT_EQ(failure, "Enter a preset name first.");
    EXPECT_EQ(status().getText(), failure);
    EXPECT_EQ(statusColour(), defaultPalette.roleAccent3);
    EXPECT_FALSE(static_cast<bool>(status().getProperties()["tembraLiteralText"]));

    // One millisecond short of the three seconds, so the flash colour must still stand.
    clock.advance(2999.0);
    editor->updatePresetStatus(true); // the timer's slow pass
    EXPECT_EQ(statusColour(), defaultPalette.roleAccent3);
    manager().statusText = "Ready";
    clock.advance(1.0);
    editor->updatePresetStatus(true);
    EXPECT_EQ(status().getText(), "Ready");
    EXPECT_EQ(statusColour(), defaultPalette.textSecondary);

    // A success flashes in the first accent.
    editor->showActionStatus("Exported.", false);
    // The second argument says whether the action failed: false gives the first accent, true the
    // colour of the failed save above.
    EXPECT_EQ(statusColour(), defaultPalette.accent);
}

TEST_F(PresetToolbar, ANewerManagerTextOrARefreshEndsAFlashAtOnce)
{
    // One way of ending a flash, with the text that must show afterwards. In the "refresh with
    // false" case the text stays the same and just the colour falls back.
    struct Case
    {
        const char* what;
        std::function<void()> end;
        juce::String shown;
    };
    const Case cases[] = {
        { "newer manager text",
          [this] {
              manager().statusText = "Deleted user preset: X";
              editor->updatePresetStatus(true);
          },
          "Deleted user preset: X" },
        { "refresh with false", [this] { editor->updatePresetStatus(false); }, "Enter a preset name first." },
        { "INIT", [this] { click("preset.init"); }, "Factory / Init / Init" },
    };
    for (const auto& c : cases)
    {
        failASave();
        ASSERT_EQ(statusColour(), defaultPalette.roleAccent3) << c.what;
        // Far less than the 3 s of a flash, so it cannot have run out by itself: what ends it is
        // the case's own action.
        clock.advance(10.0);
        c.end();
        EXPECT_EQ(status().getText(), c.shown) << c.what;
        EXPECT_EQ(statusColour(), defaultPalette.textSecondary) << c.what;
        click("preset.save"); // closes the drawer
    }
}

TEST_F(PresetToolbar, UndoAndRedoNameTheHistorysSteps)
{
    // A fresh processor and editor have no history.
    EXPECT_EQ(button("history.undo").getTooltip(), "Nothing to undo");
    EXPECT_EQ(button("history.redo").getTooltip(), "Nothing to redo");
    EXPECT_FALSE(button("history.undo").isEnabled());
    click("history.undo"); // nothing to undo: nothing happens
    // A click without a step to undo must not flash a result either, so the line still equals the
    // manager's text.
    EXPECT_EQ(status().getText(), manager().statusText);

    click("preset.init");
    EXPECT_EQ(button("history.undo").getTooltip(), "Undo: Init preset");
    // The one step moves from the undo side to the redo side, so REDO takes over its name and UNDO
    // has nothing left.
    click("history.undo");
    EXPECT_EQ(button("history.redo").getTooltip(), "Redo: Init preset");
    EXPECT_EQ(button("history.undo").getTooltip(), "Nothing to undo");
    click("history.redo");
    EXPECT_EQ(button("history.undo").getTooltip(), "Undo: Init preset");
}

TEST_F(PresetToolbar, OnePresetLoadIsOneUndoStep)
{
    // A user file from before performance controls: the load prepares them
    // and completes the macros after writing the stored sound.
    const auto id = saveUserPreset("Old Glass");
    const auto* entry = manager().findEntryById(id);
    ASSERT_NE(entry, nullptr);
    auto xml = juce::parseXML(entry->file);
    ASSERT_NE(xml, nullptr);
    // Without this attribute the file counts as one from before performance controls, which makes
    // the load do its extra work after the stored values are written.
    xml->removeAttribute("performanceControlsVersion");
    ASSERT_TRUE(xml->writeTo(entry->file));
    // The file was changed outside the manager, so it has to be read again. The entry pointer from
    // above is not used past this point.
    manager().refresh();

    auto* trim = processor->getParameterState().getParameter("patchTrimDbV85");
    ASSERT_NE(trim, nullptr);
    click("preset.init");
    // A value set before the load, used at the end to show that a single undo brings back the
    // earlier sound.
    trim->setValueNotifyingHost(0.9f);
    // copyState() writes pending parameter values into the state tree. Doing this before the
    // history is cleared keeps the INIT and trim changes from turning up later as steps of their
    // own.
    processor->getParameterState().copyState();
    processor->getUndoManager().clearUndoHistory();

    ASSERT_TRUE(manager().loadPresetById(id)) << manager().statusText;
    // Values the load left pending reach the tree here and must join the load's step. If they
    // opened a second one, canUndo() would still be true after the single undo below.
    processor->getParameterState().copyState(); // what the state's timer does next
    editor->updatePresetStatus(false);
    EXPECT_EQ(button("history.undo").getTooltip(), "Undo: Load user preset Old Glass");
    click("history.undo");
    EXPECT_FALSE(processor->getUndoManager().canUndo());
    EXPECT_EQ(button("history.undo").getTooltip(), "Nothing to undo");
    EXPECT_FLOAT_EQ(trim->getValue(), 0.9f);
}

TEST_F(PresetToolbar, DeleteFollowsTheLoadedOrTheManagedPreset)
{
    const auto userId = saveUserPreset("Bright Keys");
    const auto legacyId = writeLegacyPreset();
    auto& del = button("preset.delete");

    ASSERT_TRUE(manager().loadPresetById(userId));
    // The load went straight to the manager and not through the toolbar, so the buttons are
    // brought up to date by hand.
    editor->updatePresetStatus(false);
    EXPECT_TRUE(del.isEnabled()) << "a loaded user preset";

    click("preset.init");
    EXPECT_FALSE(del.isEnabled()) << "the Init sound";

    // While the drawer manages a preset DELETE follows it, not the loaded one.
    editor->manageUserPreset(userId);
    EXPECT_TRUE(del.isEnabled());
    // Init is still the loaded sound in both managed cases; DELETE differs because the managed
    // preset is first a current user file, then a legacy one.
    editor->manageUserPreset(legacyId);
    EXPECT_FALSE(del.isEnabled());
    // Ends the managing, so DELETE follows the loaded preset again.
    editor->openPresetDrawer(false);
    ASSERT_TRUE(manager().loadPresetById(userId));
    editor->updatePresetStatus(false);
    EXPECT_TRUE(del.isEnabled());
}

TEST_F(PresetToolbar, OnlyACurrentUserPresetOpensTheManageDrawer)
{
    const auto userId = saveUserPreset("Soft Pad");
    const auto legacyId = writeLegacyPreset();
    Tembra3PresetManager::Entry compiled;
    // A factory entry made by hand and marked by its compiled index, so the test needs no real
    // collection.
    compiled.id = "factory:collection:v1:preset:0123456789abcdef";
    compiled.name = "Compiled";
    compiled.compiledIndex = 3;
    manager().entries.push_back(compiled);
    manager().indexEntries();

    // Four kinds that must be refused: the built-in Init, a compiled factory preset, a legacy user
    // file and an ID that no entry has.
    for (const juce::String& id : { juce::String("factory:init"), compiled.id, legacyId, juce::String("user:none") })
    {
        editor->openPresetManagerForId(id);
        EXPECT_FALSE(visible("preset.save.drawer")) << id;
    }
    // The browser is opened first so that the test can see the manage drawer take its place.
    click("preset.browse");
    editor->openPresetManagerForId(userId);
    EXPECT_TRUE(visible("preset.save.drawer"));
    EXPECT_FALSE(visible("preset.browser"));
    EXPECT_EQ(drawer().name.getText(), "Soft Pad");
}

TEST_F(PresetToolbar, StepButtonsWalkTheBrowserResultsAndWrap)
{
    const auto first = saveUserPreset("Alpha Step");
    click("preset.init");
    const auto second = saveUserPreset("Beta Step");
    // Everything but the two saved presets is dropped, so the walk has a known length and order.
    // The index is rebuilt afterwards because the positions in the list have moved.
    manager().entries.erase(std::remove_if(manager().entries.begin(), manager().entries.end(),
                                           [&](const auto& e) { return e.id != first && e.id != second; }),
                            manager().entries.end());
    manager().indexEntries();
    ASSERT_EQ(manager().entries.size(), 2u);
    // Sent synchronously, so the browser's rows are already filtered when the next line counts
    // them.
    editor->getPresetBrowser().source.setSelectedId(3, juce::sendNotificationSync); // User
    ASSERT_EQ(editor->getPresetBrowser().listModel.rows.size(), 2u);
    // Two rows and three steps: the third goes past the last row and wraps to the first. PREVIOUS
    // then wraps the other way, from "Alpha Step" back to "Beta Step".
    const juce::String expected[] = { "Alpha Step", "Beta Step", "Alpha Step" };
    for (const auto& name : expected)
    {
        click("preset.next");
        EXPECT_EQ(manager().currentName, name);
    }
    click("preset.previous");
    EXPECT_EQ(manager().currentName, "Beta Step");
    EXPECT_EQ(drawer().name.getText(), manager().currentName);
    EXPECT_TRUE(status().getText().startsWith("User / Pad / "));
}

TEST_F(PresetToolbar, HeaderAndStatusLineMatchTheirGoldenPictures)
{
    // Fixed fonts make the text come out alike on different machines. The scope has to last until
    // the second picture is taken.
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    const auto id = saveUserPreset("Glass Choir");
    ASSERT_TRUE(manager().loadPresetById(id));
    editor->updatePresetStatus(false);
    editor->resized();
    const auto whole = picture();
    // The rectangle is x, y, width, height: the header strip from x 540 to 1220 and 60 pixels
    // high.
    lf::expectMatchesGolden(whole.getClippedImage({ 540, 0, 680, 60 }), "preset_toolbar_header");
    failASave();
    // failASave() left the drawer open; this click closes it before the picture is taken.
    click("preset.save");
    // Started anew after the click, so the picture shows the failure colour whatever closing the
    // drawer did to the earlier flash.
    editor->showActionStatus("Enter a preset name first.", true);
    lf::expectMatchesGolden(picture().getClippedImage({ 0, 966, 720, 34 }), "preset_status_flash");
}
