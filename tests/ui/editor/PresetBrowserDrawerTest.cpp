// The preset browser drawer on a real processor and editor, with user presets
// in a scratch user data folder of its own: loading the selected row (recents,
// status flash, audition loads, failures), stepping with "<" and ">", the
// details pane, the view's title, search and filters, the recents view, the
// remembered session, HIDE, and the programmatic-selection flag.
#include "tests/support/ScratchUserDataFolder.h"
#include "tests/ui/editor/EditorTestKit.h"

using tembra::test::editor::EditorFixture;
using tembra::test::editor::OwnUserData;
using Entry = Tembra3PresetManager::Entry;
using Source = Tembra3PresetManager::Source;

namespace
{
constexpr int factoryItem = 2, userItem = 3, packsItem = 4;
} // namespace

class PresetBrowserDrawer : private OwnUserData, public EditorFixture
{
protected:
    void SetUp() override { open(); }

    Tembra3PresetBrowserDrawer& drawer() { return editor->getPresetBrowser(); }
    Tembra3PresetManager& manager() { return processor->getPresetManager(); }
    juce::Label& status() { return *dynamic_cast<juce::Label*>(find("preset.status")); }
    juce::Button& button(const char* id) { return *dynamic_cast<juce::Button*>(find(id)); }

    // Saves the Init sound as a new user preset with these fields; returns its ID.
    juce::String saveUser(const juce::String& name, const juce::String& category, const juce::String& description = {},
                          const juce::String& bank = {}, const juce::String& genre = {}, bool mpe = false)
    {
        Entry entry;
        entry.name = name;
        entry.category = category;
        entry.description = description;
        entry.bank = bank;
        entry.genre = genre;
        entry.mpe = mpe;
        manager().loadInitPreset(); // a new file, not the loaded user preset saved again
        EXPECT_TRUE(manager().saveUserPreset(entry)) << manager().statusText;
        manager().refresh();
        for (const auto& e : manager().entries)
            if (e.name == name && e.source == Source::User)
                return e.id;
        return {};
    }

    void showSource(int item)
    {
        drawer().source.setSelectedId(item, juce::sendNotificationSync);
    }
    void openBrowser()
    {
        if (!drawer().isVisible())
            click("preset.browse");
    }
    juce::StringArray rowNames()
    {
        juce::StringArray names;
        for (const auto& row : drawer().listModel.rows)
            names.add(row.name);
        return names;
    }
    int rowOf(const juce::String& name) { return rowNames().indexOf(name); }
    void selectRow(const juce::String& name)
    {
        const int row = rowOf(name);
        ASSERT_GE(row, 0) << name << " not in " << rowNames().joinIntoString(", ") << " (source "
                          << drawer().source.getSelectedId() << ", " << drawer().title.getText() << ")";
        drawer().list.selectRow(row);
    }
    juce::String selectedName()
    {
        const int row = drawer().list.getSelectedRow();
        return row >= 0 ? drawer().listModel.rows[static_cast<size_t>(row)].name : juce::String();
    }
    // Types into the search field (its change message is otherwise posted).
    void search(const juce::String& text)
    {
        drawer().search.setText(text, false);
        drawer().search.onTextChange();
    }
    int factoryCount()
    {
        int count = 0;
        for (const auto& e : manager().entries)
            count += e.source == Source::Factory ? 1 : 0;
        return count;
    }
};

TEST_F(PresetBrowserDrawer, LoadRecordsARecentAndFlashesTheManagersText)
{
    const auto coldId = saveUser("Cold Lead", "Lead");
    saveUser("Warm Pad", "Pad");
    click("preset.init");
    openBrowser();
    showSource(userItem);
    selectRow("Cold Lead");

    click("preset.load");
    EXPECT_EQ(manager().currentPresetId, coldId);
    EXPECT_EQ(manager().recentRank(coldId), 0);
    EXPECT_EQ(manager().statusText, "User / Lead / Cold Lead");
    EXPECT_EQ(status().getText(), manager().statusText);
    EXPECT_FALSE(editor->isHeaderStatusError());
    EXPECT_DOUBLE_EQ(editor->getHeaderStatusDeadline(), clock.nowMs + 3000.0);
    auto& saveDrawer = *dynamic_cast<tembra::ui::PresetManageDrawer*>(find("preset.save.drawer"));
    EXPECT_EQ(saveDrawer.name.getText(), "Cold Lead");
    EXPECT_EQ(saveDrawer.type.getText(), "Lead");
    ASSERT_GE(rowOf("Cold Lead"), 0);
    EXPECT_TRUE(drawer().listModel.rows[static_cast<size_t>(rowOf("Cold Lead"))].loaded);
    EXPECT_EQ(selectedName(), "Cold Lead");

    // An audition of the loaded preset neither reloads nor records it.
    clock.advance(5000.0);
    manager().clearRecentPresets();
    const int sequence = manager().getLoadSequence();
    const auto undo = processor->getUndoManager().getUndoDescription();
    EXPECT_TRUE(drawer().loadPresetBrowserSelection(true));
    EXPECT_EQ(manager().getLoadSequence(), sequence);
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), undo);
    EXPECT_EQ(manager().recentRank(coldId), -1);
    EXPECT_LT(editor->getHeaderStatusDeadline(), clock.nowMs) << "no flash after an audition load";

    // An audition of another row loads it without recording it.
    selectRow("Warm Pad");
    EXPECT_TRUE(drawer().loadPresetBrowserSelection(true));
    EXPECT_EQ(manager().currentName, "Warm Pad");
    EXPECT_FALSE(manager().isRecent(manager().currentPresetId));
}

TEST_F(PresetBrowserDrawer, AFailedLoadFlashesTheReasonAsFailedAndKeepsTheSelection)
{
    saveUser("Vanishing", "Keys");
    saveUser("Staying", "Keys");
    click("preset.init");
    openBrowser();
    showSource(userItem);
    selectRow("Vanishing");
    ASSERT_GE(rowOf("Vanishing"), 0);
    const auto* entry = manager().findEntryById(drawer().listModel.rows[static_cast<size_t>(rowOf("Vanishing"))].id);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->file.deleteFile());

    EXPECT_FALSE(drawer().loadPresetBrowserSelection(false));
    EXPECT_EQ(manager().currentPresetId, "factory:init");
    EXPECT_TRUE(editor->isHeaderStatusError());
    EXPECT_EQ(status().getText(), manager().statusText);
    EXPECT_FALSE(manager().statusText.startsWith("User / "));
    EXPECT_EQ(selectedName(), "Vanishing");
}

TEST_F(PresetBrowserDrawer, StepsWrapAndStartAtTheEndsOfTheResults)
{
    saveUser("Alpha", "Bass");
    saveUser("Beta", "Bass");
    saveUser("Gamma", "Bass");
    click("preset.init");
    openBrowser();
    showSource(userItem);
    ASSERT_EQ(rowNames(), juce::StringArray({ "Alpha", "Beta", "Gamma" }));

    click("preset.next"); // Init is not among the results: the first row
    EXPECT_EQ(manager().currentName, "Alpha");
    EXPECT_TRUE(manager().isRecent(manager().currentPresetId));
    click("preset.previous");
    EXPECT_EQ(manager().currentName, "Gamma");
    click("preset.next"); // the last row wraps to the first
    EXPECT_EQ(manager().currentName, "Alpha");

    click("preset.init");
    click("preset.previous"); // from outside the results: the last row
    EXPECT_EQ(manager().currentName, "Gamma");

    // An empty result: no stepping, no loading, the no-match details.
    search("no such preset anywhere");
    EXPECT_TRUE(drawer().listModel.rows.empty());
    EXPECT_FALSE(button("preset.previous").isEnabled());
    EXPECT_FALSE(button("preset.next").isEnabled());
    EXPECT_EQ(drawer().name.getText(), "No matching presets");
    EXPECT_EQ(drawer().details.getText(),
              "Try a different search or choose RESET FILTERS to show the full library.");
    EXPECT_FALSE(drawer().load.isEnabled());
    EXPECT_FALSE(drawer().favorite.isEnabled());
    EXPECT_FALSE(drawer().manage.isEnabled());
    const auto loaded = manager().currentPresetId;
    drawer().stepFilteredPreset(1);
    EXPECT_FALSE(drawer().loadPresetBrowserSelection(false));
    EXPECT_EQ(manager().currentPresetId, loaded);

    search({});
    EXPECT_TRUE(button("preset.next").isEnabled());
    EXPECT_EQ(button("preset.next").getTooltip(),
              "Browse the 3 presets matching the Browser filters. Use Source in BROWSE to switch libraries.");
}

TEST_F(PresetBrowserDrawer, DetailsNameThePackTheMissingWavetablesAndTheReadOnlyEntries)
{
    openBrowser();
    Entry pack;
    pack.id = "user:pack-entry";
    pack.name = "Pack Glass";
    pack.category = "Keys";
    pack.bank = "Night Pack";
    pack.contentPack = "Night Pack";
    pack.source = Source::User;
    pack.author = "Ona";
    pack.oscBWavetableId = "user:gone-one.wav";
    pack.oscDWavetableId = " user:gone-two.wav ";
    pack.oscCWavetableId = "";
    manager().entries.push_back(pack);
    manager().indexEntries();
    showSource(packsItem);
    ASSERT_EQ(rowNames(), juce::StringArray("Pack Glass"));

    EXPECT_EQ(drawer().artwork.titleOverride, "PRESET PACKS");
    const auto text = drawer().details.getText();
    EXPECT_TRUE(text.startsWith("Preset Packs  /  Keys  /  Night Pack\nAuthor: Ona\n")) << text;
    EXPECT_TRUE(text.contains("Brightness 50   Motion 50   CPU 50   MPE No\n")) << text;
    EXPECT_TRUE(text.endsWith("\nWavetables: 2/4 available\n  WT B missing: user:gone-one.wav\n  WT D missing: "
                              "user:gone-two.wav"))
        << text;
    EXPECT_EQ(drawer().details.getTooltip(), "user:pack-entry");
    EXPECT_EQ(drawer().manage.getButtonText(), "MANAGE USER");
    EXPECT_TRUE(drawer().manage.isEnabled());

    // A legacy user file: read-only until it is saved again.
    auto file = manager().userPresetDirectory().getChildFile("Old Sound" + Tembra3PresetManager::presetExtension);
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithText("<?xml version=\"1.0\"?>\n<Tembra3Preset formatVersion=\"1\" name=\"Old Sound\"/>"));
    editor->refreshPresetBrowser(true);
    showSource(userItem);
    selectRow("Old Sound");
    EXPECT_EQ(drawer().manage.getButtonText(), "UPGRADE VIA SAVE");
    EXPECT_FALSE(drawer().manage.isEnabled());
    EXPECT_TRUE(drawer().details.getText().endsWith(
        "\n\nLEGACY v1 - load is safe; load it and use top SAVE to upgrade explicitly to v2."));
    EXPECT_EQ(drawer().artwork.titleOverride, "");

    showSource(factoryItem);
    ASSERT_FALSE(drawer().listModel.rows.empty());
    EXPECT_EQ(drawer().manage.getButtonText(), "FACTORY READ ONLY");
    EXPECT_FALSE(drawer().manage.isEnabled());
    EXPECT_EQ(drawer().manage.getTooltip(),
              "Factory presets are read-only. Load one and use the top SAVE button to create a User copy.");
    EXPECT_TRUE(drawer().details.getText().endsWith(
        "\n\nFactory preset is read-only. Load it and use top SAVE to create a User copy."));
}

TEST_F(PresetBrowserDrawer, TitleCountsTheResultsAndSearchMatchesEveryWordInAnyField)
{
    saveUser("Warm Pad", "Pad");
    saveUser("Soft Keys", "Keys", "A WARM evening PAD");
    saveUser("Warm Lead", "Lead");
    click("preset.init");
    openBrowser();
    EXPECT_EQ(drawer().title.getText(), "PRESET BROWSER   /   " + juce::String(factoryCount()));

    showSource(userItem);
    EXPECT_EQ(drawer().title.getText(), "PRESET BROWSER   /   3");
    search("pad  WARM");
    EXPECT_EQ(rowNames(), juce::StringArray({ "Soft Keys", "Warm Pad" })) << "type A-Z: Keys before Pad";
    EXPECT_EQ(drawer().title.getText(), "PRESET BROWSER   /   2 OF 3");
    EXPECT_TRUE(drawer().resetFiltersButton.isEnabled());

    drawer().sort.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(rowNames(), juce::StringArray({ "Soft Keys", "Warm Pad" }));
    search("warm");
    EXPECT_EQ(rowNames(), juce::StringArray({ "Soft Keys", "Warm Lead", "Warm Pad" })) << "name A-Z";
}

TEST_F(PresetBrowserDrawer, FurtherFiltersCountAndResetKeepsSourceSortAndMoreFilters)
{
    saveUser("Rave Stab", "Keys", {}, "Club", "Techno", true);
    saveUser("Rave Bass", "Bass", {}, "Club", "Techno", false);
    saveUser("Quiet Bell", "Keys", {}, "Home", "Ambient", true);
    click("preset.init");
    openBrowser();
    showSource(userItem);

    drawer().genre.setText("Techno", juce::sendNotificationSync);
    drawer().mpe.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_FALSE(drawer().moreFilters.getToggleState());
    EXPECT_FALSE(drawer().genre.isVisible());
    EXPECT_EQ(drawer().moreFilters.getButtonText(), "MORE FILTERS (2)");
    EXPECT_EQ(rowNames(), juce::StringArray("Rave Stab"));

    drawer().moreFilters.setToggleState(true, juce::sendNotificationSync);
    EXPECT_TRUE(drawer().genre.isVisible());
    drawer().sort.setSelectedId(2, juce::sendNotificationSync);
    drawer().bank.setText("Club", juce::sendNotificationSync);
    search("rave");
    click("preset.filters.reset");
    EXPECT_EQ(drawer().search.getText(), "");
    EXPECT_EQ(drawer().bank.getText(), "All Banks");
    EXPECT_EQ(drawer().genre.getText(), "All Genres");
    EXPECT_EQ(drawer().mpe.getSelectedId(), 1);
    EXPECT_EQ(drawer().moreFilters.getButtonText(), "MORE FILTERS");
    EXPECT_FALSE(drawer().resetFiltersButton.isEnabled());
    EXPECT_EQ(drawer().source.getSelectedId(), userItem);
    EXPECT_EQ(drawer().sort.getSelectedId(), 2);
    EXPECT_TRUE(drawer().moreFilters.getToggleState());
    EXPECT_EQ(rowNames(), juce::StringArray({ "Quiet Bell", "Rave Bass", "Rave Stab" }));
}

TEST_F(PresetBrowserDrawer, AUserOnlyBankFallsBackToAllBanksOnFactory)
{
    saveUser("Night One", "Pad", {}, "Night Bank");
    saveUser("Day One", "Bass", {}, "Day Bank");
    click("preset.init");
    openBrowser();
    showSource(userItem);
    drawer().bank.setText("Night Bank", juce::sendNotificationSync);
    EXPECT_EQ(rowNames(), juce::StringArray("Night One"));
    EXPECT_EQ(drawer().type.getAvailableTypes(), juce::StringArray("Pad")) << "types of the chosen bank";

    showSource(factoryItem);
    EXPECT_EQ(drawer().bank.getText(), "All Banks");
    juce::StringArray factoryTypes;
    for (const auto& e : manager().entries)
        if (e.source == Source::Factory)
            factoryTypes.add(e.category);
    EXPECT_EQ(drawer().type.getAvailableTypes(), Tembra3BrowserTypeFilter::cleanChoices(factoryTypes));
    EXPECT_EQ(static_cast<int>(drawer().listModel.rows.size()), factoryCount());
}

TEST_F(PresetBrowserDrawer, RecentsPutTheNewestFirstAndStarringOrLoadingKeepsRowsInPlace)
{
    for (const char* name : { "One", "Two", "Three" })
        saveUser(name, "Lead");
    click("preset.init");
    openBrowser();
    showSource(userItem);
    for (const char* name : { "One", "Two", "Three" })
    {
        selectRow(name);
        click("preset.load");
    }
    drawer().recents.setToggleState(true, juce::sendNotificationSync);
    EXPECT_FALSE(drawer().sort.isEnabled());
    ASSERT_EQ(rowNames(), juce::StringArray({ "Three", "Two", "One" }));

    const auto firstId = drawer().listModel.rows.front().id;
    drawer().togglePresetFavorite(firstId);
    EXPECT_TRUE(manager().isFavorite(firstId));
    EXPECT_EQ(rowNames(), juce::StringArray({ "Three", "Two", "One" }));
    EXPECT_TRUE(drawer().listModel.rows.front().favorite);

    selectRow("One");
    click("preset.load"); // One is now the newest recent
    EXPECT_EQ(manager().recentRank(manager().currentPresetId), 0);
    EXPECT_EQ(rowNames(), juce::StringArray({ "Three", "Two", "One" }));

    drawer().recents.setToggleState(false, juce::sendNotificationSync);
    EXPECT_TRUE(drawer().sort.isEnabled());
    EXPECT_EQ(rowNames(), juce::StringArray({ "One", "Three", "Two" }));
}

TEST_F(PresetBrowserDrawer, ReopeningWithTheSamePresetRestoresSelectionTopRowAndOffset)
{
    constexpr int position = 2 * Tembra3PresetBrowserDrawer::rowHeight + 20;
    for (int i = 0; i < 20; ++i)
        saveUser("Pad " + juce::String(i + 10), "Pad");
    click("preset.init");
    openBrowser();
    showSource(userItem);
    drawer().list.selectRow(9);
    search("pad");
    drawer().list.getViewport()->setViewPosition(0, position);
    click("preset.close");
    EXPECT_FALSE(drawer().isVisible());
    ASSERT_TRUE(manager().browserSession.has_value());
    EXPECT_EQ(manager().browserSession->scrollOffset, 20);

    // The session lives with the processor: a new editor brings it back too.
    open();
    openBrowser();
    EXPECT_EQ(drawer().source.getSelectedId(), userItem);
    EXPECT_EQ(drawer().search.getText(), "pad");
    EXPECT_EQ(selectedName(), "Pad 19");
    EXPECT_EQ(drawer().list.getViewport()->getViewPositionY(), position);
    EXPECT_FALSE(drawer().isSelecting());
}

TEST_F(PresetBrowserDrawer, AfterAUserPresetWasLoadedElsewhereTheBrowserOpensOnIt)
{
    const auto id = saveUser("Hidden Gem", "Bass");
    saveUser("Other", "Lead");
    click("preset.init");
    openBrowser();
    search("nothing like it");
    click("preset.close");

    ASSERT_TRUE(manager().loadPresetById(id)); // from the toolbar's list, say
    openBrowser();
    EXPECT_EQ(drawer().source.getSelectedId(), userItem);
    EXPECT_EQ(drawer().search.getText(), "") << "the filters that hid it are reset";
    EXPECT_EQ(selectedName(), "Hidden Gem");
    EXPECT_EQ(drawer().name.getText(), "Hidden Gem");
}

TEST_F(PresetBrowserDrawer, HideThenReopenShowsTheDrawerUnchangedWithoutARescan)
{
    saveUser("Kept", "Keys");
    click("preset.init");
    openBrowser();
    showSource(userItem);
    search("kep");
    click("preset.browser.hide");
    EXPECT_TRUE(editor->isPresetBrowserParked());
    EXPECT_FALSE(drawer().isVisible());

    saveUser("Kept Too", "Keys"); // rescans the manager, but not the drawer
    const auto rowsBefore = rowNames();
    click("preset.browse");
    EXPECT_TRUE(drawer().isVisible());
    EXPECT_FALSE(editor->isPresetBrowserParked());
    EXPECT_EQ(rowNames(), rowsBefore);
    EXPECT_EQ(drawer().search.getText(), "kep");
}

TEST_F(PresetBrowserDrawer, NothingOfTheSessionIsSaved)
{
    saveUser("Plain", "Keys");
    openBrowser();
    showSource(userItem);
    search("plainzq");
    click("preset.close");
    ASSERT_TRUE(manager().browserSession.has_value());

    juce::MemoryBlock state;
    processor->getStateInformation(state);
    EXPECT_FALSE(state.toString().contains("plainzq"));
    for (const auto& file : manager().presetRootDirectory().findChildFiles(juce::File::findFiles, true))
        EXPECT_FALSE(file.loadFileAsString().contains("plainzq")) << file.getFullPathName();
    EXPECT_FALSE(manager().browserStateFile().loadFileAsString().contains("plainzq"));

    Tembra3AudioProcessor fresh;
    EXPECT_FALSE(fresh.getPresetManager().browserSession.has_value());
}

TEST_F(PresetBrowserDrawer, ProgrammaticSelectionsQueueNoAuditionAndRestoreTheFlag)
{
    saveUser("First", "Keys");
    saveUser("Second", "Keys");
    click("preset.init");
    openBrowser();
    showSource(userItem);

    int queued = 0;
    bool flagSeenInsideSelection = false;
    Tembra3PresetBrowserDrawer::Owner owner;
    owner.queueAudition = [&] { ++queued; };
    drawer().attach(owner);
    drawer().listModel.onSelectionChanged = [&, previous = drawer().listModel.onSelectionChanged](int row) {
        flagSeenInsideSelection = flagSeenInsideSelection || drawer().isSelecting();
        previous(row);
    };
    queued = 0;

    drawer().refreshPresetBrowserView(false);
    drawer().restorePresetBrowser();
    drawer().listModel.onDoubleClick(rowOf("Second"));
    EXPECT_TRUE(flagSeenInsideSelection);
    EXPECT_EQ(queued, 0);
    EXPECT_FALSE(drawer().isSelecting());

    // A user's selection queues one.
    drawer().list.selectRow(rowOf("First"));
    EXPECT_EQ(queued, 1);
    EXPECT_FALSE(drawer().isSelecting());
}
