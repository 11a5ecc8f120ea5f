// The SOURCES browser's library operations through the real processor and a
// library in a scratch user data folder: delete with its confirmation and
// factory fallback, regions, WAV and SFZ imports and their engine rule,
// groups and moving instruments, the recorder page and the artwork tile.
// Choosers, boxes and menus run through the browser's dialog seams.
#include "tests/ui/sources/WavetableBrowserTestKit.h"

#include "ui/sources/Tembra3InstrumentRecorder.h"

using tembra::test::browser::BrowserFixture;
namespace fixture = tembra::test::browser;
using Library = Tembra3WavetableLibrary;

namespace
{
// A user table's ID is "user:" plus its file name in the library folder, so the tests can go from
// this ID to the file "Fixture Saw.wav" and back.
const juce::String sawId = "user:Fixture Saw.wav";

juce::File wavetableFolder()
{
    return Library::userDirectory();
}

// A folder outside the library with a WAV and an SFZ that plays it over two zones.
struct OutsideFiles
{
    // A fresh UUID gives each instance a folder of its own, so runs side by side do not share
    // files and the destructor can delete the whole folder.
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("tembra3-outside-" + juce::Uuid().toString());
    OutsideFiles()
    {
        fixture::writeFixtureWav(folder.getChildFile("tone.wav"));
        // The SFZ names its sample relative to its own folder, so both files have to stay
        // together. The two regions adjoin without overlap, keys 36 to 59 with root 48 and 60 to
        // 84 with root 72, which gives the "2 zones" of the import message.
        folder.getChildFile("Concert Harp.sfz")
            .replaceWithText("<region> sample=tone.wav lokey=36 hikey=59 pitch_keycenter=48\n"
                             "<region> sample=tone.wav lokey=60 hikey=84 pitch_keycenter=72\n");
    }
    // Runs on every exit from the test body, also when a failed ASSERT returns early.
    ~OutsideFiles() { folder.deleteRecursively(); }
};
} // namespace

class WavetableBrowserOperations : public BrowserFixture
{
protected:
    // The last confirmation the browser asked for. Nothing is decided until a test calls done,
    // with 0 to cancel or 1 to go ahead.
    struct Confirmation
    {
        juce::String title, message, button;
        std::function<void(int)> done;
    };
    Confirmation confirmation;
    // Answers the last file chooser and is empty until one was opened. An empty File stands for a
    // cancelled chooser.
    std::function<void(const juce::File&)> chosen;
    juce::String chooserTitle, chooserPattern;
    juce::StringArray menuItems;
    std::function<void(int)> menuDone;

    // Replaces three dialog seams with recorders: each call stores its texts and its callback and
    // returns at once. The test then answers when it likes, more than once, or even after the
    // browser is closed, because the callbacks live in the fixture.
    Tembra3WavetableBrowser& openWithSeams(bool instruments)
    {
        auto& b = openBrowser(instruments);
        b.dialogs.confirm = [this](const juce::String& title, const juce::String& message, const juce::String& button,
                                   std::function<void(int)> done) { confirmation = { title, message, button, std::move(done) }; };
        b.dialogs.chooseFile = [this](const juce::String& title, const juce::String& pattern,
                                      std::function<void(const juce::File&)> done) {
            chooserTitle = title;
            chooserPattern = pattern;
            chosen = std::move(done);
        };
        b.dialogs.menu = [this](const juce::PopupMenu& menu, std::function<void(int)> done) {
            // Cleared first, so the list shows the last menu only. A ticked item gets the suffix "
            // *", which lets a test check text and tick in one comparison.
            menuItems.clear();
            for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
                menuItems.add(it.getItem().text + (it.getItem().isTicked ? " *" : ""));
            menuDone = std::move(done);
        };
        return b;
    }

    // Imports through the same steps as a user, and needs a browser opened with openWithSeams in
    // the INSTRUMENTS view. The group has to be set before beginImport, which takes it at the
    // start. The result is simply the selection afterwards, so callers check that it really is the
    // new instrument.
    juce::String importSfz(const juce::File& sfz, const juce::String& group)
    {
        auto& b = browser();
        b.importGroupCombo.setText(group, juce::dontSendNotification);
        b.beginImport();
        EXPECT_EQ(chooserPattern, "*.sfz");
        chosen(sfz);
        return b.getSelectedId();
    }
};

TEST_F(WavetableBrowserOperations, DeletingATableListsItsUsersAndLoadsTheFactoryTableIntoThem)
{
    auto& library = processor->getWavetableLibrary();
    // The table has to be in the library's list before it can be selected by ID, and no browser is
    // open yet.
    library.refresh();
    juce::String error;
    ASSERT_TRUE(processor->selectWavetableForOscillator(0, sawId, error, false)) << error;
    // Oscillators 0 and 2 use the table and 1 does not, so the message has to name OSC A and OSC C
    // and leave a gap between them.
    ASSERT_TRUE(processor->selectWavetableForOscillator(2, sawId, error, false)) << error;
    auto& b = openWithSeams(false);
    ASSERT_TRUE(selectId(sawId));
    EXPECT_TRUE(b.deleteButton.isEnabled());
    b.deleteButton.onClick();
    EXPECT_EQ(confirmation.title, "Delete user wavetable?");
    EXPECT_EQ(confirmation.button, "DELETE WAV");
    EXPECT_EQ(confirmation.message,
              "Permanently delete \"Fixture Saw\" and its library WAV file? This cannot be undone.\n\nAny oscillator using "
              "this wavetable will switch to the Factory table. Currently: OSC A, OSC C.\n\nSaved presets that reference "
              "this source will need the file restored or relinked.");

    confirmation.done(0); // cancelled: nothing changes
    EXPECT_TRUE(wavetableFolder().getChildFile("Fixture Saw.wav").existsAsFile());
    confirmation.done(1);
    EXPECT_FALSE(wavetableFolder().getChildFile("Fixture Saw.wav").existsAsFile());
    // The search takes hidden files too, so a staged copy with a leading dot would also be
    // counted.
    EXPECT_EQ(wavetableFolder().findChildFiles(juce::File::findFiles, false, "*").size(), 0) << "no staged copy stays";
    EXPECT_EQ(processor->getOscillatorWavetableId(0), "factory:core");
    EXPECT_EQ(processor->getOscillatorWavetableId(2), "factory:core");
    EXPECT_EQ(b.statusLabel.getText(), "Deleted User wavetable: Fixture Saw.");
    EXPECT_EQ(rowOf(sawId), -1);

    // A second answer for the same, now gone table changes nothing.
    confirmation.done(1);
    EXPECT_EQ(b.statusLabel.getText(), "The selected User wavetable is no longer available.");
}

TEST_F(WavetableBrowserOperations, AnUnusedTableEndsWithNoneAndFactoryTablesCannotBeDeleted)
{
    auto& b = openWithSeams(false);
    ASSERT_TRUE(selectId(sawId));
    b.deleteSelected();
    EXPECT_TRUE(confirmation.message.contains("Currently: NONE.\n\n")) << confirmation.message;

    // Emptied so that a done callback found below could only come from a new request.
    confirmation = {};
    ASSERT_TRUE(selectId("factory:core"));
    EXPECT_FALSE(b.deleteButton.isEnabled());
    // Called directly, past the disabled button, to show that the method itself refuses a factory
    // table and asks nothing.
    b.deleteSelected();
    EXPECT_FALSE(static_cast<bool>(confirmation.done));
}

TEST_F(WavetableBrowserOperations, AnAnswerAfterTheBrowserIsGoneDoesNothing)
{
    auto& b = openWithSeams(false);
    ASSERT_TRUE(selectId(sawId));
    b.deleteSelected();
    b.beginImport();
    // Both callbacks are taken before the browser goes. Called afterwards, they must notice that
    // it is gone: a delete that still ran would remove the WAV checked at the end.
    auto answer = confirmation.done;
    auto file = chosen;
    close();
    answer(1);
    file(wavetableFolder().getChildFile("Fixture Saw.wav"));
    EXPECT_TRUE(wavetableFolder().getChildFile("Fixture Saw.wav").existsAsFile());
}

TEST_F(WavetableBrowserOperations, ShortSampledRegionsStayRefusedWhileWholeFramesNeedOnlyARange)
{
    auto& b = openWithSeams(false);
    ASSERT_TRUE(selectId(sawId)); // 8,192 samples of audio, no whole frames
    EXPECT_TRUE(b.regionButton.isEnabled());
    b.startSlider.setValue(10.0, juce::sendNotificationSync);
    // The range is 0.24 percent of 8,192 samples, about 19.7, and so below the minimum of 32,
    // which is about 0.39 percent of this file.
    b.endSlider.setValue(10.24, juce::sendNotificationSync); // about 20 samples
    EXPECT_FALSE(b.regionButton.isEnabled());
    EXPECT_EQ(b.regionButton.getTooltip(), "Select at least 32 samples, with START before END.");
    // The disabled button is bypassed here, so the refusal has to come from the method as well. An
    // unchanged selection shows that no new table was made.
    b.createSelectedRegion();
    EXPECT_EQ(b.getSelectedId(), sawId) << "a refused region is not written";

    // From 10 to 60 percent is half the file, 4,096 samples, far above the minimum.
    b.endSlider.setValue(60.0, juce::sendNotificationSync);
    EXPECT_TRUE(b.regionButton.isEnabled());
    EXPECT_EQ(b.regionButton.getTooltip(),
              "Save the selected time range as a new library WAV. The original and currently loaded sound stay unchanged.");
    b.regionButton.onClick();
    EXPECT_TRUE(b.getSelectedId().startsWith("user:Fixture Saw")) << b.getSelectedId();
    EXPECT_NE(b.getSelectedId(), sawId);
    EXPECT_EQ(b.sourceCombo.getSelectedId(), 3) << "the new region is shown among the User tables";
    // The sliders belong to the selected table, so the new region starts with its full range and
    // not with the 10 to 60 percent it was cut from.
    EXPECT_EQ(b.startSlider.getValue(), 0.0);
    EXPECT_EQ(b.endSlider.getValue(), 100.0);

    // A factory table cut in whole frames enables any positive range.
    for (const auto& entry : processor->getWavetableLibrary().getEntries())
    {
        // Looks for a factory table stored as whole frames, with at least four of them, and checks
        // the first match only.
        if (entry.kind != Library::Factory || entry.sampledAudio || entry.sourceFrames < 4 || entry.id == "factory:core")
            continue;
        // Creating the region left the filter on User, which hides factory rows, so it goes back
        // to All before the selection.
        b.sourceCombo.setSelectedId(1, juce::sendNotificationSync);
        ASSERT_TRUE(selectId(entry.id)) << entry.id;
        b.startSlider.setValue(50.0, juce::sendNotificationSync);
        // A range of 0.01 percent is far less than one frame of a small table: with 4 frames it
        // covers 0.0004 of a frame. It is still accepted, because here only START before END
        // counts.
        b.endSlider.setValue(50.01, juce::sendNotificationSync);
        EXPECT_TRUE(b.regionButton.isEnabled()) << entry.id;
        EXPECT_EQ(b.regionButton.getTooltip(), "Copy the selected whole frames to a new User WAV.");
        break;
    }
}

TEST_F(WavetableBrowserOperations, AWavImportAssignsAtOnceAndSwitchesTheEngineOnlyWhenAsked)
{
    OutsideFiles outside;
    // Any engine other than 0 would do as a start, since 0 is the Wavetable engine that an
    // assignment may switch to.
    processor->setOscillatorEngine(0, 11);
    auto& b = openWithSeams(false);
    b.beginImport();
    EXPECT_EQ(chooserTitle, "Import wavetable WAV");
    EXPECT_EQ(chooserPattern, "*.wav");
    chosen({}); // cancelled
    EXPECT_EQ(processor->getOscillatorEngine(0), 11);
    // The recorded callback is used a second time, now with a file, so the cancelled answer before
    // it must have left everything as it was.
    chosen(outside.folder.getChildFile("tone.wav"));
    EXPECT_EQ(b.getSelectedId(), "user:tone.wav");
    EXPECT_EQ(processor->getOscillatorWavetableId(0), "user:tone.wav");
    EXPECT_EQ(processor->getOscillatorEngine(0), 11) << "a table import keeps the engine";
    EXPECT_TRUE(wavetableFolder().getChildFile("tone.wav").existsAsFile());

    // The second argument turns on switching the engine with an assignment. The same import as
    // before then ends on engine 0 instead of 11.
    b.setInstrumentView(false, true);
    EXPECT_TRUE(b.switchesEngineOnAssign());
    b.beginImport();
    chosen(outside.folder.getChildFile("tone.wav"));
    // The name tone.wav is already taken, so the second copy gets another file name and with it
    // another ID that still begins with "user:tone".
    EXPECT_TRUE(b.getSelectedId().startsWith("user:tone")) << b.getSelectedId();
    EXPECT_NE(b.getSelectedId(), "user:tone.wav") << "a second import never replaces the first";
    EXPECT_EQ(processor->getOscillatorWavetableId(0), b.getSelectedId());
    EXPECT_EQ(processor->getOscillatorEngine(0), 0);
    // The pattern matches names with a leading dot, the form of a staged copy. Each one found is
    // reported by name.
    for (const auto& f : wavetableFolder().findChildFiles(juce::File::findFiles, false, ".*"))
        ADD_FAILURE() << "a staged copy stays: " << f.getFileName();
}

TEST_F(WavetableBrowserOperations, AnSfzImportAlwaysSwitchesTheEngineAndShowsTheInstrumentInItsGroup)
{
    OutsideFiles outside;
    processor->setOscillatorEngine(1, 11);
    auto& b = openWithSeams(true);
    // The import goes to the target oscillator, here OSC B, so the checks below look at index 1.
    b.setTargetOscillator(1);
    b.beginImport();
    EXPECT_EQ(chooserTitle, "Import an SFZ instrument");
    b.importGroupCombo.setText("Strings", juce::dontSendNotification); // too late: the group was taken at the start
    const auto id = [&] {
        chosen(outside.folder.getChildFile("Concert Harp.sfz"));
        return b.getSelectedId();
    }();
    const auto* entry = processor->getWavetableLibrary().findEntry(id);
    ASSERT_NE(entry, nullptr) << b.statusLabel.getText();
    EXPECT_NE(entry->group, "Strings");
    EXPECT_EQ(processor->getOscillatorWavetableId(1), id);
    // No switching was asked for, unlike in the WAV test: an instrument import moves the engine
    // from 11 to 0 by itself.
    EXPECT_EQ(processor->getOscillatorEngine(1), 0);
    EXPECT_EQ(b.statusLabel.getText(), "Imported instrument: Concert Harp (2 zones)");
    EXPECT_EQ(b.groupFilterCombo.getText(), entry->group) << "the list follows the new instrument to its group";
    EXPECT_TRUE(outside.folder.getChildFile("Concert Harp.sfz").existsAsFile()) << "the SFZ is linked, never moved";
}

TEST_F(WavetableBrowserOperations, MovingAnInstrumentKeepsAllGroupsOrFollowsItToItsGroup)
{
    OutsideFiles outside;
    auto& b = openWithSeams(true);
    const auto id = importSfz(outside.folder.getChildFile("Concert Harp.sfz"), "Keys");
    ASSERT_TRUE(id.startsWith("user:")) << b.statusLabel.getText();
    // Item 1 of the group filter is All groups. The import had moved the filter to the
    // instrument's own group, so it is set back for the first half of the test.
    b.groupFilterCombo.setSelectedId(1, juce::sendNotificationSync);
    ASSERT_TRUE(selectId(id));
    EXPECT_TRUE(b.groupMoveButton.isEnabled());

    b.groupMoveButton.onClick();
    const auto groups = processor->getWavetableLibrary().instrumentGroups();
    // The menu has one item for each group in the library's order, which is what makes the index
    // arithmetic below valid.
    ASSERT_EQ(menuItems.size(), groups.size());
    EXPECT_TRUE(menuItems.contains("Keys *")) << menuItems.joinIntoString("|");
    menuDone(0); // dismissed
    EXPECT_EQ(processor->getWavetableLibrary().findEntry(id)->group, "Keys");
    // Menu results count from 1 because 0 means dismissed, so the group at index 0 is result 1.
    menuDone(groups.indexOf("Strings") + 1);
    EXPECT_EQ(processor->getWavetableLibrary().findEntry(id)->group, "Strings");
    EXPECT_EQ(b.groupFilterCombo.getSelectedId(), 1) << "All groups stays";
    EXPECT_EQ(b.getSelectedId(), id);
    EXPECT_EQ(b.statusLabel.getText(), "Moved to Strings");

    // With one group shown instead of All, a move would take the instrument out of the visible
    // list. The filter therefore has to change with it to keep it selected.
    b.groupFilterCombo.setText("Strings", juce::sendNotificationSync);
    ASSERT_EQ(b.getSelectedId(), id);
    b.moveToInstrumentGroup();
    menuDone(groups.indexOf("Ungrouped") + 1);
    EXPECT_EQ(b.groupFilterCombo.getText(), "Ungrouped") << "another group follows the instrument";
    EXPECT_EQ(b.getSelectedId(), id);
    // One more than the number of groups matches no item, and the instrument has to stay where the
    // last valid answer put it.
    menuDone(groups.size() + 1); // outside the list
    EXPECT_EQ(processor->getWavetableLibrary().findEntry(id)->group, "Ungrouped");
}

TEST_F(WavetableBrowserOperations, NewGroupsSelectThemselvesAndRemovingALinkKeepsTheSfz)
{
    OutsideFiles outside;
    auto& b = openWithSeams(true);
    std::function<void(juce::String)> named;
    // This seam captures a local variable by reference, so the browser must not ask for a group
    // after the test body has ended.
    b.dialogs.askGroup = [&named](std::function<void(juce::String)> done) { named = std::move(done); };
    b.groupCreateButton.onClick();
    ASSERT_TRUE(static_cast<bool>(named));
    named("Brass Section");
    EXPECT_EQ(b.groupFilterCombo.getText(), "Brass Section");
    EXPECT_EQ(b.importGroupCombo.getText(), "Brass Section");
    // The same callback answers again, now with an empty name, which is refused with a status
    // text.
    named("");
    EXPECT_EQ(b.statusLabel.getText(), "Enter a group name from 1 to 48 characters.");

    // A hostile group name is only a name: the reference lands in the library's folder.
    const auto id = importSfz(outside.folder.getChildFile("Concert Harp.sfz"), "../../../Escape");
    const auto* entry = processor->getWavetableLibrary().findEntry(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->group, "Ungrouped");
    // Instrument references have their own folder beside the wavetable folder. The name with
    // parent steps must neither move the reference out of it nor create anything next to it.
    const auto instruments = wavetableFolder().getSiblingFile("Instruments");
    EXPECT_EQ(entry->file.getParentDirectory(), instruments);
    EXPECT_FALSE(instruments.getSiblingFile("Escape").exists());

    ASSERT_TRUE(selectId(id));
    b.deleteSelected();
    EXPECT_EQ(confirmation.title, "Remove instrument?");
    EXPECT_EQ(confirmation.button, "REMOVE");
    EXPECT_TRUE(confirmation.message.startsWith("Remove the local library reference to \"Concert Harp\"?"));
    confirmation.done(1);
    EXPECT_EQ(b.statusLabel.getText(), "Removed instrument reference: Concert Harp.");
    EXPECT_EQ(processor->getWavetableLibrary().findEntry(id), nullptr);
    // Only the reference in the library goes. The SFZ and its sample belong to the user's folder
    // and stay there.
    EXPECT_TRUE(outside.folder.getChildFile("Concert Harp.sfz").existsAsFile());
    EXPECT_TRUE(outside.folder.getChildFile("tone.wav").existsAsFile());
}

TEST_F(WavetableBrowserOperations, TheRecorderOpensOnlyInInstrumentsAndHandsBackItsInstrument)
{
    auto& b = openWithSeams(false);
    b.showRecorder(true);
    EXPECT_EQ(b.getRecorder(), nullptr) << "TABLE LIBRARY has no recorder";
    editor->showSourceWorkspace(static_cast<int>(tembra::ui::SourceView::instruments), false);
    // The group shown in the list is handed to the recorder as the group for a new instrument.
    b.groupFilterCombo.setText("Keys", juce::sendNotificationSync);
    click("instrument.create");
    auto* recorder = b.getRecorder();
    ASSERT_NE(recorder, nullptr);
    EXPECT_TRUE(recorder->isVisible());
    EXPECT_EQ(recorder->getGroup(), "Keys");
    EXPECT_FALSE(recorder->getBounds().isEmpty());
    // Leaving the recorder only hides it. The same object is shown again below, so the pointer
    // stays usable.
    recorder->libraryButton.onClick();
    EXPECT_FALSE(recorder->isVisible());

    b.showRecorder(true);
    Library::ImportResult saved;
    saved.ok = true;
    // Nothing is recorded here: the result names an instrument that the fixture already has, so
    // only the browser's handling of a save is tested.
    saved.id = fixture::keysId;
    saved.message = "Saved instrument: Fixture Keys";
    // This search would hide the saved instrument's row. The save has to clear it, or the
    // instrument could not be shown as selected.
    b.searchField.setText("nothing like it", false);
    recorder->onInstrumentSaved(saved);
    EXPECT_FALSE(recorder->isVisible());
    EXPECT_EQ(b.getSelectedId(), fixture::keysId);
    EXPECT_EQ(b.statusLabel.getText(), "Saved instrument: Fixture Keys");
    EXPECT_TRUE(b.searchField.getText().isEmpty());

    b.showRecorder(true);
    editor->showSourceWorkspace(static_cast<int>(tembra::ui::SourceView::table), false);
    EXPECT_FALSE(recorder->isVisible()) << "leaving INSTRUMENTS hides the recorder";
}

TEST(InstrumentArtwork, NameRulesComeBeforeTheGroup)
{
    using Art = Tembra3PresetArtwork;
    const juce::String harp = Art::instrumentGlyphFor("Concert Harp", "Strings");
    EXPECT_TRUE(harp.startsWith("m 5 21 l 5 3 q 13 4 21 9")) << harp;
    // With no useful group, the word Cello in the name alone leads to the Strings picture.
    EXPECT_EQ(Art::instrumentGlyphFor("Solo Cello", "Ungrouped"), Art::glyphFor("Strings"));
    // Neither a name rule nor a group applies here, so the name itself is passed on to the general
    // glyph lookup.
    EXPECT_EQ(Art::instrumentGlyphFor("Pad 3", "Ungrouped"), Art::glyphFor("Pad 3"));
    EXPECT_EQ(Art::instrumentGlyphFor("Warm One", "Bass"), Art::glyphFor("Bass"));
    // Sitar wins over the group Keys, and in any letter case. The next check makes sure that this
    // is not just one picture shared by instruments of any name.
    EXPECT_EQ(Art::instrumentGlyphFor("Sitar Drone", "Keys"), Art::instrumentGlyphFor("sitar", {}));
    EXPECT_NE(Art::instrumentGlyphFor("Sitar Drone", "Keys"), Art::instrumentGlyphFor("Alto Flute", {}));
    EXPECT_EQ(Art::instrumentGlyphFor({}, {}), Art::glyphFor("Chord"));
}

TEST_F(WavetableBrowserOperations, ArtworkFollowsTheSelectionAndTheSourceFilter)
{
    auto& b = openWithSeams(false);
    ASSERT_TRUE(selectId(fixture::glassId));
    EXPECT_TRUE(static_cast<bool>(b.artwork.getProperties()["artwork.wave"]));
    EXPECT_FALSE(static_cast<bool>(b.artwork.getProperties()["artwork.factory"]));

    b.sourceCombo.setSelectedId(3, juce::sendNotificationSync);
    b.searchField.setText("nothing like it", false);
    // setText was told not to send a change, so the handler is called by hand to apply the search.
    b.searchField.onTextChange();
    ASSERT_TRUE(b.getSelectedId().isEmpty());
    EXPECT_TRUE(b.artwork.hasPicture());
    EXPECT_FALSE(static_cast<bool>(b.artwork.getProperties()["artwork.factory"])) << "the USER badge";
    EXPECT_FALSE(static_cast<bool>(b.artwork.getProperties()["artwork.wave"]));
    // The search still matches nothing, so the selection stays empty and only the filter differs
    // from the case above.
    b.sourceCombo.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_FALSE(b.artwork.hasPicture()) << "All with nothing selected clears the tile";

    editor->showSourceWorkspace(static_cast<int>(tembra::ui::SourceView::instruments), false);
    ASSERT_TRUE(selectId(fixture::keysId));
    EXPECT_EQ(b.artwork.getProperties()["artwork.glyph"].toString(), juce::String(Tembra3PresetArtwork::instrumentGlyphFor("Fixture Keys", "Keys")));
    EXPECT_FALSE(static_cast<bool>(b.artwork.getProperties()["artwork.wave"]));
}
