// The SOURCES browser's rows through the real processor and library: the
// result count, the source, bank, group and search filters, group order and
// headers in INSTRUMENTS, the group combos and the target oscillator.
#include "tests/ui/sources/WavetableBrowserTestKit.h"

using tembra::test::browser::BrowserFixture;
namespace fixture = tembra::test::browser;
using Library = Tembra3WavetableLibrary;

namespace
{
// The kind stays User even with a pack list; only the comma-separated bank text says which packs
// hold the entry. That is how the tests tell a pack entry from a plain user file.
Library::Entry tableEntry(const juce::String& id, const juce::String& name, const juce::String& packs)
{
    Library::Entry e;
    e.id = id;
    e.name = name;
    e.kind = Library::User;
    e.bank = packs;
    return e;
}

// The ID of the item with this text (exact, or ignoring case), or 0.
int itemIdOf(const juce::ComboBox& combo, const juce::String& text, bool ignoreCase = false)
{
    for (int i = 0; i < combo.getNumItems(); ++i)
        if (ignoreCase ? combo.getItemText(i).equalsIgnoreCase(text) : combo.getItemText(i) == text)
            return combo.getItemId(i);
    // Zero is the ID JUCE keeps for no selection, so a miss can't be mistaken for an item. Callers
    // check for an ID above 1, which also rules out the leading All Banks or All groups entry.
    return 0;
}
} // namespace

class WavetableBrowserRows : public BrowserFixture
{
protected:
    // Writes straight to the library, so add entries before openBrowser, or follow with
    // refreshLibrary as the group test does.
    void addTable(const juce::String& id, const juce::String& name, const juce::String& packs)
    {
        processor->getWavetableLibrary().addBank(tableEntry(id, name, packs),
                                                 tembra::WavetableBank::fromFrames(fixture::morphFrames(1), name.toStdString(), false));
    }
    void addInstrument(const juce::String& id, const juce::String& name, const juce::String& group)
    {
        // The path is a dummy: the zones come from keysInstrument in memory, so the rows can be
        // tested without loading an SFZ.
        processor->getWavetableLibrary().addBank(
            fixture::instrumentEntry(id, name, group, juce::File("/nonexistent/" + name + ".sfz")), fixture::keysInstrument());
    }
    void search(const juce::String& text)
    {
        browser().searchField.setText(text, false);
        // setText with false sends no change message, and JUCE would deliver one later through the
        // message queue. Calling the handler by hand applies the filter before the next assertion.
        browser().searchField.onTextChange();
    }
};

TEST_F(WavetableBrowserRows, TheCountTotalsWhatTheSourceKeepsBeforePackGroupAndSearch)
{
    // With the two fixture tables in packs, 38 more make 40 pack entries; 12 of them are "Bright".
    for (int i = 0; i < 38; ++i)
        addTable("deck:" + juce::String(i), (i < 12 ? "Bright " : "Dark ") + juce::String(i), "Deck");
    auto& b = openBrowser(false);
    b.sourceCombo.setSelectedId(4, juce::sendNotificationSync);
    EXPECT_EQ(b.resultCountLabel.getText(), "40 OF 40 WAVETABLES");
    search("bright");
    // The lower-case term finds the names made for i = 0 to 11, so the first number drops to 12
    // while the total stays at 40.
    EXPECT_EQ(b.resultCountLabel.getText(), "12 OF 40 WAVETABLES");
    const int deck = itemIdOf(b.bankCombo, "Deck");
    ASSERT_GT(deck, 1);
    b.bankCombo.setSelectedId(deck, juce::sendNotificationSync);
    EXPECT_EQ(b.resultCountLabel.getText(), "12 OF 40 WAVETABLES");
    search({});
    // Without the search term the bank alone decides: 38 tables carry Deck and the two fixture
    // tables do not. The total still reads 40, because the bank doesn't narrow it.
    EXPECT_EQ(b.resultCountLabel.getText(), "38 OF 40 WAVETABLES");
    b.sourceCombo.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(b.bankCombo.getText(), "Deck");
    EXPECT_FALSE(b.resetButton.isEnabled()) << "the bank alone never enables RESET FILTERS";
}

TEST_F(WavetableBrowserRows, UserHidesPackEntriesAndBanksMatchTrimmedAndExactWhileSearchIgnoresCase)
{
    addTable("lower:a", "Lower Pack", "bank a");
    auto& b = openBrowser(false);
    const auto userFile = juce::String("user:Fixture Saw.wav");

    b.sourceCombo.setSelectedId(3, juce::sendNotificationSync); // User
    EXPECT_GE(rowOf(userFile), 0);
    EXPECT_EQ(rowOf(fixture::glassId), -1) << "a user entry in a pack is not a plain User entry";
    b.sourceCombo.setSelectedId(4, juce::sendNotificationSync); // Preset Packs
    EXPECT_GE(rowOf(fixture::glassId), 0);
    EXPECT_EQ(rowOf(userFile), -1);

    // "Bank B , Bank A" holds "Bank A" after trimming; "bank a" is another bank.
    const int bankA = itemIdOf(b.bankCombo, "Bank A");
    ASSERT_GT(itemIdOf(b.bankCombo, "bank a"), 1) << "a bank of its own";
    ASSERT_GT(bankA, 1);
    b.bankCombo.setSelectedId(bankA, juce::sendNotificationSync);
    // lower:a is missing although its bank differs only in case: the bank filter compares exactly,
    // while the search below does not.
    EXPECT_EQ(b.getVisibleIds(), std::vector<juce::String>({ fixture::glassId, fixture::reedId }));

    b.bankCombo.setSelectedId(1, juce::sendNotificationSync);
    search("GLASS");
    EXPECT_EQ(b.getVisibleIds(), std::vector<juce::String>({ fixture::glassId }));
    search("bank b"); // found in the pack list
    EXPECT_EQ(b.getVisibleIds(), std::vector<juce::String>({ fixture::glassId }));
    search("BANK A");
    EXPECT_EQ(b.getVisibleIds(), std::vector<juce::String>({ fixture::glassId, juce::String("lower:a"), fixture::reedId }))
        << "library order";
}

TEST_F(WavetableBrowserRows, GroupsDifferingInCaseSortAsOneWithAHeaderAtEveryExactChange)
{
    // The library lists by name: Bass One, Fixture Keys, Pad A, Pad B, Pad C.
    addInstrument("i:a", "Pad A", "Pads");
    addInstrument("i:b", "Bass One", "Bass");
    addInstrument("i:c", "Pad B", "pads");
    addInstrument("i:d", "Pad C", "Pads");
    auto& b = openBrowser(true);
    // Groups sort first, ignoring case, and names decide within a group: Pads and pads interleave
    // as Pad A, Pad B, Pad C instead of forming two runs.
    const std::vector<juce::String> expected { "i:b", fixture::keysId, "i:a", "i:c", "i:d" };
    EXPECT_EQ(b.getVisibleIds(), expected);
    // Rows 2 to 4 read Pads, pads, Pads. The header check compares the exact text with the row
    // before, so all three start a band although they sort as one group.
    const std::vector<bool> headers { true, true, true, true, true };
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(b.startsGroupHeader(row), headers[static_cast<std::size_t>(row)]) << row;
    // Two rows of one exact group share the band.
    addInstrument("i:e", "Pad D", "Pads");
    b.refreshLibrary();
    ASSERT_EQ(b.getVisibleIds().back(), "i:e");
    EXPECT_FALSE(b.startsGroupHeader(5));

    // A header row paints its band above the row surface.
    const auto rowImage = [&b](int row) {
        // 56 is the INSTRUMENTS row height. Both rows are painted unselected, so 2 pixels from the
        // top the band is the expected difference.
        juce::Image image(juce::Image::ARGB, 300, 56, true);
        juce::Graphics g(image);
        b.paintListBoxItem(row, g, 300, 56, false);
        return image;
    };
    EXPECT_NE(rowImage(4).getPixelAt(150, 2), rowImage(5).getPixelAt(150, 2));

    // The group filter matches ignoring case and hands its group to the import combo.
    const int pads = itemIdOf(b.groupFilterCombo, "Pads", true);
    ASSERT_GE(pads, 2);
    b.groupFilterCombo.setSelectedId(pads, juce::sendNotificationSync);
    EXPECT_EQ(b.getVisibleIds(), std::vector<juce::String>({ "i:a", "i:c", "i:d", "i:e" }));
    EXPECT_TRUE(b.importGroupCombo.getText().equalsIgnoreCase("pads"));
    // Four pad rows out of Bass One, Fixture Keys and Pad A to Pad D: the group filter narrows the
    // first number and not the total.
    EXPECT_EQ(b.resultCountLabel.getText(), "4 OF 6 INSTRUMENTS");
    EXPECT_TRUE(b.resetButton.isEnabled());
}

TEST_F(WavetableBrowserRows, GroupCombosPopulateWithAllGroupsOrFallBackToUngrouped)
{
    juce::ComboBox combo;
    const juce::StringArray groups { "Bass", "Keys", "Ungrouped" };
    // The flag puts All groups in front, and the wanted group is matched ignoring case: keys
    // selects Keys.
    tembra::ui::populateInstrumentGroups(combo, groups, "keys", true);
    EXPECT_EQ(combo.getItemText(0), "All groups");
    EXPECT_EQ(combo.getText(), "Keys");
    tembra::ui::populateInstrumentGroups(combo, groups, "Nothing", true);
    EXPECT_EQ(combo.getSelectedId(), 1);
    // Without the All groups entry the real groups start at ID 1, so that ID has a different
    // meaning in the two modes. An unknown name then falls back to Ungrouped, or to the first
    // group when the list has no Ungrouped.
    tembra::ui::populateInstrumentGroups(combo, groups, "Nothing", false);
    EXPECT_EQ(combo.getItemId(0), 1);
    EXPECT_EQ(combo.getText(), "Ungrouped");
    tembra::ui::populateInstrumentGroups(combo, { "Bass", "Keys" }, {}, false);
    EXPECT_EQ(combo.getText(), "Bass");
}

TEST_F(WavetableBrowserRows, TargetOscillatorClampsAndTheSameChoiceDoesNothing)
{
    auto& b = openBrowser(false);
    int followed = -1, calls = 0;
    b.onTargetOscillatorChanged = [&](int index) {
        followed = index;
        ++calls;
    };
    b.setTargetOscillator(7);
    // Combo IDs are the oscillator index plus one: 7 clamps to index 3, shown as ID 4. The
    // selection also moves to the table that oscillator holds.
    EXPECT_EQ(b.targetCombo.getSelectedId(), 4);
    EXPECT_EQ(b.targetOscillator(), 3);
    EXPECT_EQ(b.getSelectedId(), processor->getOscillatorWavetableId(3));
    EXPECT_EQ(calls, 0) << "the editor's own choice is not reported back";

    b.targetCombo.setSelectedId(4, juce::sendNotificationSync);
    EXPECT_EQ(calls, 0) << "the same target again";
    b.targetCombo.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(followed, 1);
    b.setTargetOscillator(-3);
    EXPECT_EQ(b.targetOscillator(), 0);
}

TEST_F(WavetableBrowserRows, AFilterThatHidesTheSelectionPreviewsTheFirstRowAndAnEmptyListSaysSo)
{
    auto& b = openBrowser(false);
    ASSERT_TRUE(selectId(fixture::reedId));
    b.sourceCombo.setSelectedId(2, juce::sendNotificationSync); // Factory
    ASSERT_FALSE(b.getVisibleIds().empty());
    // The selected table is a pack entry, so Factory hides it and the first remaining row takes
    // over the preview.
    EXPECT_EQ(b.getSelectedId(), b.getVisibleIds().front());
    EXPECT_NE(b.getPreviewBank(), nullptr);
    search("no such source at all");
    EXPECT_TRUE(b.getSelectedId().isEmpty());
    EXPECT_EQ(b.statusLabel.getText(), "No wavetables match the current filters. Use RESET FILTERS to show all sources.");
    EXPECT_FALSE(b.assignButton.isEnabled());
    EXPECT_FALSE(b.deleteButton.isEnabled());

    // Entering INSTRUMENTS resets the search, the source and the group filter.
    editor->showSourceWorkspace(static_cast<int>(tembra::ui::SourceView::instruments), false);
    EXPECT_TRUE(b.searchField.getText().isEmpty());
    EXPECT_EQ(b.sourceCombo.getSelectedId(), 1);
    EXPECT_EQ(b.groupFilterCombo.getSelectedId(), 1);
}
