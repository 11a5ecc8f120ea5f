// The browser drawer's details pane, loading of the selected row, stepping
// through the filtered list, favourites, the manage action and RESET FILTERS.
#include "ui/presets/Tembra3PresetBrowserDrawer.h"

#include "plugin/processor/PluginProcessor.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "ui/presets/PresetBrowserView.h"

namespace presets = tembra::ui::presets;

// Turns the selected list row into an index into the manager's entries, or -1. Both ranges are
// checked because the row list and the entries are separate and can get out of step. Use the index
// at once: it is only good until the entries change.
int Tembra3PresetBrowserDrawer::selectedPresetBrowserEntryIndex() const
{
    const int row = list.getSelectedRow();
    if (row < 0 || row >= static_cast<int>(listModel.rows.size()))
        return -1;
    // Rows are the filtered view, so row 0 may well stand for entry 57.
    const int index = listModel.rows[static_cast<size_t>(row)].entryIndex;
    const auto& entries = processor.getPresetManager().entries;
    return index >= 0 && index < static_cast<int>(entries.size()) ? index : -1;
}

// Gives -1 when the filters hide the preset, which callers must expect even for the sound now
// loaded.
int Tembra3PresetBrowserDrawer::rowOfId(const juce::String& presetId) const
{
    for (size_t row = 0; row < listModel.rows.size(); ++row)
        if (listModel.rows[row].id == presetId)
            return static_cast<int>(row);
    return -1;
}

// JUCE calls the list's selection callback from inside selectRow, so the guard has to be alive
// around that call.
void Tembra3PresetBrowserDrawer::selectRowWithoutAudition(int row)
{
    const ScopedSelecting guard(selecting);
    list.selectRow(row);
}

// Fills the pane from the selected entry, or shows a hint and disables the three action buttons
// when nothing is selected. It reads the selection itself, so the list must be up to date before
// the call.
void Tembra3PresetBrowserDrawer::updatePresetBrowserDetails()
{
    auto& manager = processor.getPresetManager();
    const int index = selectedPresetBrowserEntryIndex();
    if (index < 0)
    {
        artwork.clearSelection();
        name.setText("No matching presets", juce::dontSendNotification);
        name.setTooltip({});
        details.setText("Try a different search or choose RESET FILTERS to show the full library.",
                        juce::dontSendNotification);
        details.setTooltip({});
        favorite.setEnabled(false);
        favorite.setToggleState(false, juce::dontSendNotification);
        load.setEnabled(false);
        manage.setEnabled(false);
        manage.setButtonText("MANAGE USER");
        return;
    }

    const auto& entry = manager.entries[static_cast<size_t>(index)];
    const juce::String titleOverride = entry.contentPack.isNotEmpty() ? "PRESET PACKS" : "";
    // Repainted only when the title changes, since stepping through presets of the same kind
    // leaves it alone.
    if (artwork.titleOverride != titleOverride)
    {
        artwork.titleOverride = titleOverride;
        artwork.repaint();
    }
    const bool factory = entry.source == Tembra3PresetManager::Source::Factory;
    artwork.setArtwork(factory, entry.bank, entry.category, Tembra3PresetArtwork::glyphFor(entry.category));

    name.getProperties().set("tembraLiteralText", true);
    name.setText(entry.name, juce::dontSendNotification);
    name.setTooltip(entry.name);
    details.setText(presets::detailsText(entry, processor.getWavetableLibrary()), juce::dontSendNotification);
    details.setTooltip(entry.id);

    const bool isFavourite = manager.isFavorite(entry.id);
    favorite.setButtonText(isFavourite ? "UNFAVORITE" : "FAVORITE");
    favorite.setToggleState(isFavourite, juce::dontSendNotification);
    favorite.setTooltip(isFavourite ? "Remove the selected preset from favorites." : "Add the selected preset to favorites.");
    favorite.setEnabled(true);
    load.setEnabled(true);

    const bool user = entry.source == Tembra3PresetManager::Source::User;
    // Legacy is tested before user, so a legacy User preset shows the upgrade text and its button
    // stays disabled; only a current User preset can be managed.
    manage.setButtonText(entry.legacy ? "UPGRADE VIA SAVE" : user ? "MANAGE USER" : "FACTORY READ ONLY");
    manage.setEnabled(user && !entry.legacy);
    if (manage.isEnabled())
        manage.setTooltip("Edit metadata, rename, duplicate or delete this User preset without loading it.");
    else if (entry.legacy)
        manage.setTooltip("Legacy v1 is read-only here. Load it and use the top SAVE button to upgrade to v2.");
    else
        manage.setTooltip("Factory presets are read-only. Load one and use the top SAVE button to create a User copy.");
}

// Loads the selected row, either for good or as an audition. A normal load first stops a running
// audition; an audition load must not, as it is part of one. False means no selection or a failed
// load.
bool Tembra3PresetBrowserDrawer::loadPresetBrowserSelection(bool auditionLoad)
{
    if (!auditionLoad)
        stopAudition({});
    auto& manager = processor.getPresetManager();
    const int index = selectedPresetBrowserEntryIndex();
    if (index < 0)
        return false;

    // An audition of the sound already loaded changes nothing.
    const bool alreadyLoaded = auditionLoad && manager.entries[static_cast<size_t>(index)].id == manager.currentPresetId;
    // The skip applies to auditions only: a normal load of the current preset loads it again,
    // which drops back to the stored sound. A skipped load still runs the refreshes below and
    // returns true.
    if (!alreadyLoaded && !manager.loadPreset(static_cast<size_t>(index), !auditionLoad))
    {
        // Failures are reported for auditions too, while success is reported only for a normal
        // load.
        if (owner.showActionStatus)
            owner.showActionStatus(manager.statusText, true);
        return false;
    }
    if (owner.presetLoaded)
        owner.presetLoaded();
    // The refresh may rebuild the rows, so the index found above is not used after it.
    refreshPresetBrowserView(true);
    if (!auditionLoad && owner.showActionStatus)
        owner.showActionStatus(manager.statusText, false);
    if (owner.repaintEditor)
        owner.repaintEditor();
    return true;
}

// Moves by delta within the filtered rows, then auditions or loads the row it reaches.
void Tembra3PresetBrowserDrawer::stepFilteredPreset(int delta)
{
    const int count = static_cast<int>(listModel.rows.size());
    if (count == 0)
        return;
    const bool audition = shouldAutoAudition();
    // With auto audition on, stepping starts at the selected row, because a queued sound may not
    // be loaded yet. Otherwise it starts at the loaded preset, wherever the selection is; if the
    // filters hide that preset, stepTarget gets -1.
    const int current = audition ? list.getSelectedRow() : rowOfId(processor.getPresetManager().currentPresetId);
    const int target = presets::stepTarget(current, delta, count);
    // The row must be selected first, because the load below takes its preset from the selection.
    list.selectRow(target);
    if (audition)
        queueAudition();
    else
        loadPresetBrowserSelection(false);
}

void Tembra3PresetBrowserDrawer::toggleSelectedPresetFavorite()
{
    const int index = selectedPresetBrowserEntryIndex();
    if (index >= 0)
        togglePresetFavorite(processor.getPresetManager().entries[static_cast<size_t>(index)].id);
}

// Works by id, so the preset need not be the selected one. The view is refreshed because a
// favourites filter can gain or lose the row.
void Tembra3PresetBrowserDrawer::togglePresetFavorite(const juce::String& presetId)
{
    processor.getPresetManager().toggleFavorite(presetId);
    refreshPresetBrowserView(true);
}

// Checks again that the preset is a current User preset rather than relying on the button being
// disabled. The id is copied and passed on, as an index could point elsewhere once the entries
// change.
void Tembra3PresetBrowserDrawer::manageSelectedPreset()
{
    const int index = selectedPresetBrowserEntryIndex();
    if (index < 0 || !owner.manageUserPreset)
        return;
    auto& manager = processor.getPresetManager();
    const auto id = manager.entries[static_cast<size_t>(index)].id;
    const auto* entry = manager.findEntryById(id);
    if (entry != nullptr && entry->source == Tembra3PresetManager::Source::User && !entry->legacy)
        owner.manageUserPreset(id);
}

// Each control is reset silently, so the filters are rebuilt and the view refreshed once at the
// end and not after every control.
void Tembra3PresetBrowserDrawer::resetFilters()
{
    search.setText({}, false);
    type.selectedTypes.clear();
    type.updateCaption();
    // Item id 1 has to remain the unfiltered choice in all seven boxes. The types are not in this
    // list because they are held as a set, cleared above.
    for (auto* combo : { &bank, &character, &genre, &brightness, &motion, &cpu, &mpe })
        combo->setSelectedId(1, juce::dontSendNotification);
    favorites.setToggleState(false, juce::dontSendNotification);
    recents.setToggleState(false, juce::dontSendNotification);
    rebuildPresetBrowserFilters();
    refreshPresetBrowserView(false);
}
