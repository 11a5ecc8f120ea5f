// The browser drawer's view: the choices that depend on the library (bank,
// type, character, genre), the list rebuilt from every entry on each change,
// and the session remembered in the preset manager between openings.
#include "ui/presets/Tembra3PresetBrowserDrawer.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/presets/PresetBrowserView.h"

namespace presets = tembra::ui::presets;

namespace
{
// Replaces a combo's items by the all-text and the cleaned values, keeping
// the chosen text when it is still offered (else the all-text).
void rebuildChoice(juce::ComboBox& combo, const juce::String& allText, const juce::StringArray& values)
{
    // The text is read before clear, which would drop it. It is text and not an ID that is kept,
    // because IDs follow the position in the new list and may now mean another value.
    const auto remembered = combo.getText();
    const auto cleaned = Tembra3BrowserTypeFilter::cleanChoices(values);
    combo.clear(juce::dontSendNotification);
    combo.addItem(allText, 1);
    // IDs start at 2 because 1 is the all-text: two values get IDs 2 and 3. An ID above 1
    // therefore means a real choice, which the bank test and activeFurtherFilters depend on.
    for (int i = 0; i < cleaned.size(); ++i)
        combo.addItem(cleaned[i], i + 2);
    int selected = 1;
    // Case is ignored so that a choice survives when the library now spells it with different
    // capitals.
    for (int i = 0; i < combo.getNumItems(); ++i)
        if (combo.getItemText(i).equalsIgnoreCase(remembered))
        {
            selected = combo.getItemId(i);
            break;
        }
    combo.setSelectedId(selected, juce::dontSendNotification);
}

// Selects the item whose text is exactly `text`, else item 1.
void selectText(juce::ComboBox& combo, const juce::String& text)
{
    int selected = 1;
    for (int i = 0; i < combo.getNumItems(); ++i)
        if (combo.getItemText(i) == text)
        {
            selected = combo.getItemId(i);
            break;
        }
    combo.setSelectedId(selected, juce::dontSendNotification);
}

// A band combo's filter value: item ID - 1, 0 for "Any" or no selection.
int bandOf(const juce::ComboBox& combo)
{
    // No selection gives ID 0, and 0 - 1 is raised from -1 to 0. Item ID 3 gives 2.
    return juce::jmax(0, combo.getSelectedId() - 1);
}
} // namespace

// Counts the combos behind MORE FILTERS whose ID is above 1, so both "no selection" (0) and the
// first item (1) count as inactive. Bank, type, search and the two toggles are left out here and
// tested separately for the reset button.
int Tembra3PresetBrowserDrawer::activeFurtherFilters() const
{
    int active = 0;
    for (const auto* combo : { &character, &genre, &brightness, &motion, &cpu, &mpe })
        active += combo->getSelectedId() > 1 ? 1 : 0;
    return active;
}

// Rebuilds the choices from the entries of the chosen source. The bank combo must be rebuilt
// before the types are gathered, since the types are narrowed by whichever bank is still selected
// afterwards. Characters and genres depend on the source alone. The rows are not touched, so a
// caller follows this with refreshPresetBrowserView.
void Tembra3PresetBrowserDrawer::rebuildPresetBrowserFilters()
{
    const auto& entries = processor.getPresetManager().entries;
    const int sourceItem = source.getSelectedId();
    juce::StringArray banks, characters, genres;
    for (const auto& entry : entries)
        if (presets::belongsToSource(entry, sourceItem))
        {
            banks.add(entry.bank);
            characters.add(entry.character);
            genres.add(entry.genre);
        }
    rebuildChoice(bank, "All Banks", banks);

    // Read after the rebuild: if the new source lacks the old bank, the combo has fallen back to
    // ID 1 and the types of every bank in the source are offered.
    const bool oneBank = bank.getSelectedId() >= 2;
    const auto bankText = bank.getText();
    juce::StringArray types;
    for (const auto& entry : entries)
        if (presets::belongsToSource(entry, sourceItem) && (!oneBank || entry.bank.equalsIgnoreCase(bankText)))
            types.add(entry.category);
    type.setAvailableTypes(types);

    rebuildChoice(character, "All Characters", characters);
    rebuildChoice(genre, "All Genres", genres);
}

// Runs the whole chain from controls to rows: remember the selected ID, filter, order, replace the
// rows, then select again by ID. preserveOrder skips stopping an audition and, in the recents
// view, keeps rows where they were; it does not affect the other sort orders.
void Tembra3PresetBrowserDrawer::refreshPresetBrowserView(bool preserveOrder)
{
    auto& manager = processor.getPresetManager();
    // Only a live audition is stopped, so typing in the search field keeps the status text.
    if (!preserveOrder && owner.auditionBusy && owner.auditionBusy())
        stopAudition({});
    // Held until the function returns, so it covers the selectRow calls below, which make the
    // ListBox report a selection change much as a click would.
    const ScopedSelecting guard(selecting);

    // Taken before the rows are replaced, since a row number means nothing in the new list.
    // getSelectedRow gives -1 without a selection, in which case the loaded preset is the one to
    // keep.
    const int selectedRow = list.getSelectedRow();
    const auto keepId = selectedRow >= 0 && selectedRow < static_cast<int>(listModel.rows.size())
                            ? listModel.rows[static_cast<size_t>(selectedRow)].id
                            : manager.currentPresetId;

    const auto items = presets::browserItems(manager);
    tembra::preset::BrowserFilter filter;
    filter.search = search.getText().toStdString();
    filter.bank = bank.getText().toStdString();
    filter.character = character.getText().toStdString();
    filter.genre = genre.getText().toStdString();
    filter.source = presets::filterSourceFor(source.getSelectedId());
    filter.brightness = bandOf(brightness);
    filter.motion = bandOf(motion);
    filter.cpu = bandOf(cpu);
    filter.mpe = bandOf(mpe);
    filter.favouritesOnly = favorites.getToggleState();
    filter.recentsOnly = recents.getToggleState();
    for (const auto& selectedType : type.selectedTypes)
        filter.types.push_back(selectedType.toStdString());

    // Counted before search and the other filters, so the title can show how many of the source's
    // presets are left.
    const int total = presets::sourceTotal(items, source.getSelectedId());
    auto indices = tembra::preset::filterPresetBrowser(items, filter);
    // The sort combo has no effect in the recents view, whose order comes from the filter or from
    // the previous rows, so it is disabled there.
    sort.setEnabled(!filter.recentsOnly);
    if (!filter.recentsOnly)
    {
        presets::sortIndices(indices, manager.entries, static_cast<presets::SortItem>(sort.getSelectedId()));
    }
    else if (preserveOrder)
    {
        // listModel.rows still holds the old list here and is replaced further down. Using its IDs
        // stops presets from jumping about when their recent rank has changed since the last
        // refresh.
        juce::StringArray previousIds;
        for (const auto& row : listModel.rows)
            previousIds.add(row.id);
        presets::keepPreviousOrder(indices, manager.entries, previousIds);
    }

    const int furtherActive = activeFurtherFilters();
    moreFilters.setButtonText(presets::moreFiltersText(furtherActive));
    // Source and sort are not part of this test, so changing just those leaves the reset button
    // disabled.
    resetFiltersButton.setEnabled(furtherActive > 0 || search.getText().isNotEmpty() || !type.selectedTypes.isEmpty()
                                  || bank.getSelectedId() > 1 || filter.favouritesOnly || filter.recentsOnly);
    const int shown = static_cast<int>(indices.size());
    if (owner.stepButtons)
        owner.stepButtons(shown > 0, "Browse the " + juce::String(shown)
                                         + " presets matching the Browser filters. Use Source in BROWSE to switch "
                                           "libraries.");
    title.setText(presets::browserTitle(shown, total), juce::dontSendNotification);

    // The new rows must be in the model before updateContent, which asks the model for its row
    // count.
    listModel.rows = presets::rowsFor(indices, manager);
    list.updateContent();
    list.repaint();

    // If the kept preset was filtered out, the first row is selected instead, so a list with rows
    // has a selection. With no rows the selection is cleared.
    const int keepRow = rowOfId(keepId);
    if (keepRow >= 0)
        list.selectRow(keepRow);
    else if (!listModel.rows.empty())
        list.selectRow(0);
    else
        list.deselectAllRows();
    updatePresetBrowserDetails();
    if (owner.enableAudition)
        owner.enableAudition(!listModel.rows.empty());
}

// Saves the view so that restorePresetBrowser can rebuild it. emplace starts from a fresh session,
// so selectedId and topRowId keep their defaults when no valid row exists, and nothing from an
// earlier session remains.
void Tembra3PresetBrowserDrawer::rememberPresetBrowser()
{
    auto& manager = processor.getPresetManager();
    auto& session = manager.browserSession.emplace();
    const int selectedRow = list.getSelectedRow();
    if (selectedRow >= 0 && selectedRow < static_cast<int>(listModel.rows.size()))
        session.selectedId = listModel.rows[static_cast<size_t>(selectedRow)].id;

    // The scroll position is split into the top row's ID and a pixel remainder, so it can follow
    // that preset if it moves. With a row height of 24, position 250 becomes row 10 and offset 10,
    // and restoring computes 10 * 24 + 10 = 250.
    const int position = list.getViewport()->getViewPositionY();
    const int topRow = position / rowHeight;
    if (topRow >= 0 && topRow < static_cast<int>(listModel.rows.size()))
        session.topRowId = listModel.rows[static_cast<size_t>(topRow)].id;
    session.scrollOffset = position - topRow * rowHeight;

    // Lets restorePresetBrowser tell whether another preset has been loaded since.
    session.loadedId = manager.currentPresetId;
    session.search = search.getText();
    session.source = source.getSelectedId();
    // Bank, character and genre are stored as text because their item IDs are handed out by
    // position at each rebuild.
    session.bank = bank.getText();
    session.types = type.selectedTypes;
    session.character = character.getText();
    session.genre = genre.getText();
    session.sort = sort.getSelectedId();
    session.brightness = brightness.getSelectedId();
    session.motion = motion.getSelectedId();
    session.cpu = cpu.getSelectedId();
    session.mpe = mpe.getSelectedId();
    session.favoritesOnly = favorites.getToggleState();
    session.recentsOnly = recents.getToggleState();
    session.moreFilters = moreFilters.getToggleState();
}

// Restores the remembered controls, then decides what to select. If the loaded preset is unchanged
// since the session was saved, its selection and scroll position come back. Otherwise the drawer
// moves to the loaded preset, switching source and, if necessary, resetting the filters to show
// it.
void Tembra3PresetBrowserDrawer::restorePresetBrowser()
{
    auto& manager = processor.getPresetManager();
    const auto& session = manager.browserSession;
    const bool followSession = session.has_value() && session->loadedId == manager.currentPresetId;

    int sourceItem = session.has_value() ? session->source : source.getSelectedId();
    juce::String targetId;
    if (followSession)
    {
        targetId = session->selectedId;
    }
    else
    {
        // The pack test comes first because a pack entry whose source is User is not listed under
        // the user item. If the loaded preset is not in the library, the source chosen above
        // stays.
        if (const auto* loaded = manager.findEntryById(manager.currentPresetId))
            sourceItem = static_cast<int>(loaded->contentPack.isNotEmpty() ? presets::SourceItem::packs
                                          : loaded->source == Tembra3PresetManager::Source::User
                                              ? presets::SourceItem::user
                                              : presets::SourceItem::factory);
        targetId = manager.currentPresetId;
    }
    // The controls are set without notification so that one explicit refresh below does the work.
    // The choices are rebuilt first because selectText can pick a text only if the combo already
    // offers it.
    source.setSelectedId(sourceItem, juce::dontSendNotification);
    rebuildPresetBrowserFilters();

    if (session.has_value())
    {
        selectText(bank, session->bank);
        rebuildPresetBrowserFilters(); // the types depend on the bank
        type.restoreSelection(session->types);
        selectText(character, session->character);
        selectText(genre, session->genre);
        search.setText(session->search, false);
        sort.setSelectedId(session->sort, juce::dontSendNotification);
        brightness.setSelectedId(session->brightness, juce::dontSendNotification);
        motion.setSelectedId(session->motion, juce::dontSendNotification);
        cpu.setSelectedId(session->cpu, juce::dontSendNotification);
        mpe.setSelectedId(session->mpe, juce::dontSendNotification);
        favorites.setToggleState(session->favoritesOnly, juce::dontSendNotification);
        recents.setToggleState(session->recentsOnly, juce::dontSendNotification);
        moreFilters.setToggleState(session->moreFilters, juce::dontSendNotification);
    }
    layoutPresetBrowser();
    refreshPresetBrowserView(false);

    // A new guard is needed because the one inside refreshPresetBrowserView ended with that call.
    const ScopedSelecting guard(selecting);
    int row = rowOfId(targetId);
    // The filters are reset just when the loaded preset exists but is hidden. When following the
    // session they stay as they were left, even if the remembered selection is no longer listed.
    if (!followSession && row < 0 && manager.findEntryById(targetId) != nullptr)
    {
        resetFilters(); // the filters hid the loaded preset
        row = rowOfId(targetId);
    }
    if (row >= 0)
    {
        // The first true stops selectRow from scrolling, and the second drops the row the refresh
        // selected. Scrolling is left to the next call.
        list.selectRow(row, true, true);
        list.scrollToEnsureRowIsOnscreen(row);
    }
    if (followSession)
    {
        // Done after the scroll above, which would otherwise override the remembered position. If
        // the old top row is no longer listed, that scroll position stands.
        const int topRow = rowOfId(session->topRowId);
        if (topRow >= 0)
            list.getViewport()->setViewPosition(0, topRow * rowHeight + session->scrollOffset);
    }
    updatePresetBrowserDetails();
}
