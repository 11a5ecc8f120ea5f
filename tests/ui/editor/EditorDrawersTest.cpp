// The header's three drawers exclude each other, close on a page change (a
// parked browser excepted) and stay above the page chrome; the save drawer
// limits its fields and refuses to update what is not a current user preset.
#include "tests/ui/editor/EditorTestKit.h"

using tembra::test::editor::EditorFixture;
using Tab = Tembra3AudioProcessorEditor::Tab;

class EditorDrawers : public EditorFixture
{
protected:
    // Opens the editor for the tests here and in SaveDrawer, so they can click at once and use
    // `editor` directly.
    void SetUp() override { open(); }

    // Lists the ids of the visible drawers in the fixed order below. Comparing the result with a
    // single id therefore also proves that the other two are closed.
    juce::StringArray openDrawers() const
    {
        juce::StringArray open;
        for (const char* id : { "preset.save.drawer", "preset.browser", "drawer.compare" })
            if (visible(id))
                open.add(id);
        return open;
    }
    // A higher index is drawn further in front. The component needs a parent, and two results can
    // only be compared when both have the same one.
    static int zIndex(juce::Component& c) { return c.getParentComponent()->getIndexOfChildComponent(&c); }
};

TEST_F(EditorDrawers, OpeningADrawerClosesTheOtherTwo)
{
    struct Case
    {
        const char* first;
        const char* second;
        const char* expected;
    };
    // The six rows are the six ordered pairs of the three drawers. The fifth opens the browser
    // with chrome.preset, a second button for the same drawer.
    const Case cases[] = {
        { "preset.save", "preset.browse", "preset.browser" },
        { "preset.browse", "history.compare", "drawer.compare" },
        { "history.compare", "preset.save", "preset.save.drawer" },
        { "preset.save", "history.compare", "drawer.compare" },
        { "history.compare", "chrome.preset", "preset.browser" },
        { "preset.browse", "preset.save", "preset.save.drawer" },
    };
    for (const auto& c : cases)
    {
        click(c.first);
        click(c.second);
        EXPECT_EQ(openDrawers(), juce::StringArray(c.expected)) << c.first << " then " << c.second;
        // The compare button's toggle has to follow its drawer, also when another button closed
        // it.
        EXPECT_EQ(dynamic_cast<juce::Button*>(find("history.compare"))->getToggleState(),
                  juce::String(c.expected) == "drawer.compare");
        // The same button again closes its drawer.
        click(c.second);
        // Also leaves the next case to start with no drawer open.
        EXPECT_TRUE(openDrawers().isEmpty()) << c.second;
    }
}

TEST_F(EditorDrawers, APageChangeClosesAllButAParkedBrowser)
{
    for (const char* button : { "preset.save", "preset.browse", "history.compare" })
    {
        click(button);
        click("nav.detail.7");
        EXPECT_TRUE(openDrawers().isEmpty()) << button;
    }
    // The last pass opened the compare drawer and the page change closed it, not its own button,
    // so the toggle has to be cleared on that way too.
    EXPECT_FALSE(dynamic_cast<juce::Button*>(find("history.compare"))->getToggleState());

    // A parked browser survives the page change and comes back as it was.
    click("preset.browse");
    editor->parkPresetBrowser();
    click("nav.detail.9");
    click("history.compare");
    // A parked browser does not count as open, so compare stands alone in the list.
    EXPECT_EQ(openDrawers(), juce::StringArray("drawer.compare"));
    // Parks the browser again while compare is open, so the next click must both bring it back and
    // close compare.
    editor->parkPresetBrowser();
    click("preset.browse");
    EXPECT_EQ(openDrawers(), juce::StringArray("preset.browser")) << "a parked browser shown again closes the others";
}

TEST_F(EditorDrawers, PageChromeNeverCoversAnOpenDrawer)
{
    for (const char* button : { "preset.save", "preset.browse", "history.compare" })
    {
        click(button);
        // Only one drawer is open here, so the first entry is the one just clicked.
        auto* drawer = find(openDrawers()[0]);
        ASSERT_NE(drawer, nullptr);
        editor->refreshNavigation(); // raises the header art strip and the detail bar
        for (const char* chrome : { "nav.detail", "workspace.header.wave" })
            EXPECT_LT(zIndex(*find(chrome)), zIndex(*drawer)) << chrome << " over " << drawer->getComponentID();
        // Closes the drawer again. One left open could come first in openDrawers() on the next
        // pass, and the wrong drawer would be checked.
        click(button);
    }
}

class SaveDrawer : public EditorDrawers
{
protected:
    // Looks the drawer up on each call and dereferences the result unchecked, so the drawer has to
    // be in the editor's tree.
    tembra::ui::PresetManageDrawer& drawer() { return *dynamic_cast<tembra::ui::PresetManageDrawer*>(find("preset.save.drawer")); }
    int userPresetFiles()
    {
        // Counts files of whatever name, not just presets, so a stray file written next to them is
        // noticed too.
        return processor->getPresetManager().userPresetDirectory().getNumberOfChildFiles(juce::File::findFiles, "*");
    }
};

TEST_F(SaveDrawer, FieldsKeepTheirLengthLimits)
{
    click("preset.save");
    auto& name = drawer().name;
    name.clear();
    // Text goes in as if typed, through the editor's input filter, which setText() would bypass.
    // 64 characters fit, and the "x" after them is dropped.
    name.insertTextAtCaret(juce::String::repeatedString("n", 64));
    name.insertTextAtCaret("x");
    EXPECT_EQ(name.getText(), juce::String::repeatedString("n", 64));

    auto& description = drawer().description;
    description.clear();
    // 95 letters and a line break are 96 characters, and eight such lines make exactly 768.
    const auto line = juce::String::repeatedString("d", 95) + "\n";
    description.insertTextAtCaret(juce::String::repeatedString(line, 8)); // 768 characters on 8 lines
    description.insertTextAtCaret("x");
    EXPECT_EQ(description.getTotalNumChars(), 768);
    // The text ends in a line break, so splitting it gives eight filled lines and an empty ninth.
    EXPECT_EQ(juce::StringArray::fromLines(description.getText()).size(), 9);
    EXPECT_TRUE(description.isMultiLine());
    EXPECT_TRUE(description.getReturnKeyStartsNewLine());
}

TEST_F(SaveDrawer, SavingANewPresetAndUpdatingItsMetadataCloseTheDrawer)
{
    auto& manager = processor->getPresetManager();
    const int before = userPresetFiles();
    click("preset.save");
    drawer().name.setText("Night Glass", false);
    click("preset.save.commit");
    EXPECT_FALSE(visible("preset.save.drawer"));
    EXPECT_FALSE(editor->isHeaderStatusError());
    EXPECT_EQ(userPresetFiles(), before + 1);

    // Reads the presets again, so that the entry found below comes from the saved file.
    manager.refresh();
    const auto saved = std::find_if(manager.entries.begin(), manager.entries.end(),
                                    [](const auto& e) { return e.name == "Night Glass"; });
    ASSERT_NE(saved, manager.entries.end());
    // Copies the id, because the refresh() further down can rebuild the entries and leave `saved`
    // dangling.
    const auto id = saved->id;
    editor->manageUserPreset(id);
    EXPECT_EQ(drawer().name.getText(), "Night Glass");
    drawer().author.setText("Ines", false);
    click("preset.save.commit");
    EXPECT_FALSE(visible("preset.save.drawer"));
    EXPECT_FALSE(editor->isHeaderStatusError()) << editor->getHeaderStatusMessage();
    manager.refresh();
    ASSERT_NE(manager.findEntryById(id), nullptr);
    EXPECT_EQ(manager.findEntryById(id)->author, "Ines");
    // Still one file more than at the start: the update went into the same preset and did not add
    // a second one.
    EXPECT_EQ(userPresetFiles(), before + 1);
}

TEST_F(SaveDrawer, UpdatingWhatIsNotACurrentUserPresetWritesNothing)
{
    auto& manager = processor->getPresetManager();
    manager.refresh();
    // A version 1 user file is a legacy preset.
    auto legacyFile = manager.userPresetDirectory().getChildFile("Old Sound" + Tembra3PresetManager::presetExtension);
    ASSERT_TRUE(legacyFile.getParentDirectory().createDirectory());
    ASSERT_TRUE(legacyFile.replaceWithText("<?xml version=\"1.0\"?>\n<Tembra3Preset formatVersion=\"1\" name=\"Old Sound\"/>"));
    manager.refresh();
    const auto legacyId = Tembra3PresetManager::legacyUserId(legacyFile);
    const auto* legacy = manager.findEntryById(legacyId);
    ASSERT_NE(legacy, nullptr);
    // Checks the premise: if the file were not taken as legacy, the last id in the loop would test
    // something else.
    ASSERT_TRUE(legacy->legacy);
    // A factory row as the browser lists it (the compiled collection is not bound here).
    Tembra3PresetManager::Entry factory;
    factory.id = "factory:collection:v1:preset:0123456789abcdef";
    factory.name = "Glass Factory";
    factory.source = Tembra3PresetManager::Source::Factory;
    manager.entries.push_back(factory);
    // The row was added by hand, so the index has to be built again before it can be found by id.
    // A refresh() from here on could drop the row, and `legacy` may no longer be valid once the
    // entries have grown.
    manager.indexEntries();

    // Three ids that must be refused: one that does not exist, a factory preset and a legacy user
    // file.
    for (const juce::String& id : { juce::String("user:no-such-preset"), factory.id, legacyId })
    {
        // The text is kept besides the file count, because overwriting the legacy file in place
        // would leave the count the same.
        const auto legacyText = legacyFile.loadFileAsString();
        const int before = userPresetFiles();
        editor->manageUserPreset(id);
        ASSERT_TRUE(visible("preset.save.drawer"));
        drawer().name.setText("Renamed", false);
        click("preset.save.commit");
        // After a refusal the drawer stays open with the typed name, so the user's input is not
        // lost.
        EXPECT_TRUE(visible("preset.save.drawer")) << id;
        EXPECT_EQ(drawer().name.getText(), "Renamed");
        EXPECT_EQ(userPresetFiles(), before) << id;
        EXPECT_EQ(legacyFile.loadFileAsString(), legacyText);
        EXPECT_TRUE(editor->isHeaderStatusError()) << id;
        EXPECT_EQ(editor->getHeaderStatusMessage(), manager.statusText);
        // The error stays up for 3000 ms by the fixture's clock, which does not move here, so the
        // deadline can be compared exactly.
        EXPECT_EQ(editor->getHeaderStatusDeadline(), clock.nowMs + 3000.0);
        click("preset.save"); // closes the drawer and forgets the managed preset
    }
}

TEST_F(EditorDrawers, FitToScreenIsItem100)
{
    auto* scale = dynamic_cast<juce::ComboBox*>(find("chrome.scale"));
    ASSERT_NE(scale, nullptr);
    // Looks at the last item rather than a fixed position, so the number of scale steps above it
    // may change.
    EXPECT_EQ(scale->getItemText(scale->getNumItems() - 1), "FIT TO SCREEN");
    EXPECT_EQ(scale->getItemId(scale->getNumItems() - 1), 100);
}

namespace lf = tembra::test::lookandfeel;

TEST_F(EditorDrawers, OpenDrawersMatchTheirGoldenPictures)
{
    // The fonts have to be pinned before the first picture, since other glyphs would change the
    // rendering.
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    // The page behind the drawer is in the picture too, so it is set explicitly.
    editor->showEditorPage(static_cast<int>(Tab::character));
    click("preset.save");
    lf::expectMatchesGolden(picture(), "editor_drawer_save");

    // Manage mode of a saved user preset.
    auto& manager = processor->getPresetManager();
    // Saving has to leave the new preset's id in currentPresetId, which the lookup and the manage
    // call below rely on.
    ASSERT_TRUE(manager.saveUserPreset("Glass Choir", "Pad", "Ines", "A slow glassy pad.")) << manager.statusText;
    manager.refresh();
    ASSERT_NE(manager.findEntryById(manager.currentPresetId), nullptr);
    editor->manageUserPreset(manager.currentPresetId);
    lf::expectMatchesGolden(picture(), "editor_drawer_manage");

    // Compare with slot A captured and a fixed seed.
    click("history.compare");
    auto& compare = *dynamic_cast<tembra::ui::CompareDrawer*>(find("drawer.compare"));
    compare.seed.setText("1234567890", false);
    click("compare.captureA");
    lf::expectMatchesGolden(picture(), "editor_drawer_compare");
}
