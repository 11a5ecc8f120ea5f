// The browser's rows: filtering the library into the list, painting a row
// with its group header, the group combos, the view switch, the target
// oscillator and the selection rules.
#include "ui/sources/Tembra3WavetableBrowser.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/FormattedText.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3Palette.h"
#include "ui/foundation/Typography.h"
#include "ui/presets/Tembra3PresetBrowserList.h"
#include "ui/sources/Tembra3InstrumentRecorder.h"

#include <algorithm>

using Library = Tembra3WavetableLibrary;

namespace
{
// The two text lines drawn in a row take 36 pixels (20 for the name, 16 for the detail), so every
// row height must leave at least that much.
constexpr int instrumentRowHeight = 56;
constexpr int tableRowHeight = 46;
// The header is cut out of the first row of a group rather than added to it: 56 - 17 leaves 39
// pixels, still enough for the 36 of text.
constexpr int groupHeaderHeight = 17;

// The values are the item ids of sourceCombo, because rebuildVisibleRows casts the selected id
// straight to this type. Renumbering one side means renumbering the other.
enum class Source
{
    all = 1,
    factory = 2,
    user = 3,
    packs = 4
};

// A default juce::File stands for "no path", so an entry belongs to the instrument view exactly
// when instrumentSource has been set.
bool isInstrumentEntry(const Library::Entry& entry)
{
    return entry.instrumentSource != juce::File();
}

// An entry's bank may be a comma-separated list of packs. Each token is trimmed and compared whole
// and case-sensitively, so "Bass, Keys" contains "Keys" but not "Key". An empty list yields false.
bool packContains(const juce::String& packs, const juce::String& bank)
{
    juce::StringArray tokens;
    tokens.addTokens(packs, ",", {});
    for (const auto& token : tokens)
        if (token.trim() == bank)
            return true;
    return false;
}

// A user entry that carries a bank is listed under packs and not under user. The bank alone
// decides for packs, whatever the entry's kind.
bool sourceKeeps(Source source, const Library::Entry& entry)
{
    switch (source)
    {
        case Source::factory: return entry.kind == Library::Factory;
        case Source::user: return entry.kind == Library::User && entry.bank.isEmpty();
        case Source::packs: return entry.bank.isNotEmpty();
        case Source::all: break;
    }
    return true;
}
} // namespace

void tembra::ui::populateInstrumentGroups(juce::ComboBox& combo, const juce::StringArray& groups,
                                           const juce::String& selection, bool withAll)
{
    // Nothing in this function notifies, so refilling the combo cannot be taken for a choice by
    // the user.
    combo.clear(juce::dontSendNotification);
    // Id 0 means "nothing selected" in a ComboBox, so ids start at 1. With the "All groups" item
    // holding id 1, the groups move up to start at 2.
    const int first = withAll ? 2 : 1;
    if (withAll)
        combo.addItem("All groups", 1);
    for (int i = 0; i < groups.size(); ++i)
        combo.addItem(groups[i], first + i);
    // The lookup ignores case. Without an "All groups" item an unknown selection falls back to
    // "Ungrouped", then to the first group: for groups "Keys", "Ungrouped" and selection "Pads",
    // chosen becomes 1 and id 2 is selected.
    int chosen = groups.indexOf(selection, true);
    if (chosen < 0 && !withAll)
        chosen = std::max(groups.indexOf("Ungrouped", true), 0);
    // The upper bound matters when groups is empty: the fallback above then gives 0, which is no
    // valid index, and the combo is left without a selection.
    if (chosen >= 0 && chosen < groups.size())
        combo.setSelectedId(first + chosen, juce::dontSendNotification);
    else if (withAll)
        combo.setSelectedId(1, juce::dontSendNotification);
}

// ---- List model

int Tembra3WavetableBrowser::getNumRows()
{
    return static_cast<int>(visibleIds.size());
}

juce::String Tembra3WavetableBrowser::getNameForRow(int row)
{
    if (row < 0 || row >= getNumRows())
        return {};
    const auto* entry = processor.getWavetableLibrary().findEntry(visibleIds[static_cast<std::size_t>(row)]);
    return entry != nullptr ? entry->name : juce::String();
}

void Tembra3WavetableBrowser::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= getNumRows())
        return;
    auto& library = processor.getWavetableLibrary();
    // Rows hold ids, not pointers, so the entry is looked up on each paint. An id that the library
    // no longer knows leaves its row blank.
    const auto* entry = library.findEntry(visibleIds[static_cast<std::size_t>(row)]);
    if (entry == nullptr)
        return;
    const auto& palette = libraryPalette(*this);
    namespace i18n = tembra::ui::i18n;

    // A bank takes precedence over the kind, so a factory or user entry that came with a pack is
    // labelled with the pack.
    const juce::String sourceLabel = entry->bank.isNotEmpty() ? "Preset Packs / " + entry->bank
                                     : entry->kind == Library::Factory ? juce::String("FACTORY")
                                                                       : juce::String("USER");
    const juce::String detail = instrumentView ? entry->group
                                : entry->analysed ? i18n::format("%1 frames", { juce::String(entry->frames) })
                                                  : i18n::tr("not analysed");

    juce::Rectangle<int> area(0, 0, width, height);
    if (startsGroupHeader(row))
    {
        {
            const int hb = std::min(height, groupHeaderHeight);
            g.setColour(palette.accent.withAlpha(0.13f));
            g.fillRoundedRectangle(4.0f, 0.0f, static_cast<float>(std::max(width - 8, 0)), static_cast<float>(hb), 3.0f);
            g.setColour(palette.text.interpolatedWith(palette.accent, 0.35f));
            g.setFont(tembra::ui::style::font(10.0f, true));
            tembra::ui::typography::drawFittedText(g, entry->group.toUpperCase(),
                                                   { 14, 0, width - 8 <= 20 ? 0 : width - 28, hb },
                                                   juce::Justification::centredLeft, 1, 1.0f);
            // Shrinking the area moves the row surface and both text lines below the header, while
            // the list box keeps one height for all its rows.
            area.removeFromTop(hb);
        }
    }
    tembra::ui::style::browserRowSurface(g, area, palette.accent, palette.textSecondary, selected);

    // Centres the 36-pixel text block in what the header left. A 56-pixel row gives 10 without a
    // header, and 17 + (39 - 36) / 2 = 18 with one; a 46-pixel table row gives 5.
    const int titleTop = area.getY() + (area.getHeight() - 36) / 2;
    g.setColour(palette.text);
    g.setFont(tembra::ui::style::font(12.0f, true));
    tembra::ui::typography::drawFittedText(g, entry->name, { 14, titleTop, width - 28, 20 },
                                           i18n::textAlignment(entry->name, juce::Justification::centredLeft), 1, 0.72f);
    const auto second = i18n::tr(sourceLabel) + "  /  " + detail;
    g.setColour(palette.textSecondary);
    g.setFont(tembra::ui::style::font(9.0f, false));
    tembra::ui::typography::drawFittedText(g, second, { 14, titleTop + 20, width - 28, 16 },
                                           i18n::textAlignment(second, juce::Justification::centredLeft), 1, 0.72f);
}

// Compares a row with the one above it, which only works because rebuildVisibleRows sorts the
// instrument rows by group. The first row has no neighbour and gets a header, as does a row whose
// predecessor is no longer in the library.
bool Tembra3WavetableBrowser::startsGroupHeader(int row) const
{
    if (!instrumentView || row < 0 || row >= static_cast<int>(visibleIds.size()))
        return false;
    if (row == 0)
        return true;
    const auto& library = processor.getWavetableLibrary();
    const auto* entry = library.findEntry(visibleIds[static_cast<std::size_t>(row)]);
    const auto* previous = library.findEntry(visibleIds[static_cast<std::size_t>(row - 1)]);
    return entry != nullptr && (previous == nullptr || previous->group != entry->group);
}

// Clicking the row that is already selected changes no selection, so selectedRowsChanged would not
// restart the audition; this does. If both ask for it, the triggers merge into one async update.
// Ctrl and right clicks are left out.
void Tembra3WavetableBrowser::listBoxItemClicked(int row, const juce::MouseEvent& event)
{
    if (row < 0 || row >= getNumRows() || event.mods.isCtrlDown() || event.mods.isRightButtonDown())
        return;
    if (visibleIds[static_cast<std::size_t>(row)] == selectedId && showing() && viewAutoAuditionOn())
        triggerAsyncUpdate();
}

void Tembra3WavetableBrowser::listBoxItemDoubleClicked(int row, const juce::MouseEvent&)
{
    if (row < 0 || row >= getNumRows())
        return;
    // Selecting first makes selectedId name the clicked row before anything is loaded. Passing
    // false keeps the double click from starting an automatic audition.
    selectPreviewRow(row, false);
    if (!instrumentView || previewCancel == nullptr)
    {
        loadSelectedToTarget();
        return;
    }
    // With previewCancel set, the assignment is put off: the target is recorded as 0 to 3
    // (selectCurrentTarget resets it to -1), and the queued audition is dropped.
    cancelPendingUpdate();
    assignWhenReadyTarget = targetOscillator();
    auditionWhenReady = false;
}

// Code that moves the selection itself raises suppressSelectionCallback, so what arrives here
// counts as a user action and may start an audition.
void Tembra3WavetableBrowser::selectedRowsChanged(int lastRowSelected)
{
    if (!suppressSelectionCallback)
        selectPreviewRow(lastRowSelected, true);
}

bool Tembra3WavetableBrowser::viewAutoAuditionOn() const
{
    return instrumentView ? processor.isInstrumentAutoPlayEnabled() : processor.isWavetableAuditionEnabled();
}

// Clicks, double clicks and rebuilds all change the selection through here. A row out of range
// gives an empty id, which clears the selection. When the id stays the same the preview is
// refreshed but no audition starts.
void Tembra3WavetableBrowser::selectPreviewRow(int row, bool userAction)
{
    const auto id = row >= 0 && row < getNumRows() ? visibleIds[static_cast<std::size_t>(row)] : juce::String();
    if (id != selectedId)
    {
        selectedId = id;
        // The queued audition and the sounding one belong to the previous id, so both end before
        // the new one can be triggered.
        cancelPendingUpdate();
        processor.stopWavetableAudition();
        userAction = userAction && showing();
    }
    else
        userAction = false;
    updatePreview();
    if (userAction && viewAutoAuditionOn())
        triggerAsyncUpdate();
}

// ---- Rows

void Tembra3WavetableBrowser::rebuildVisibleRows()
{
    // The selection follows the id and not the row number, since filtering can move the same entry
    // to another row.
    const auto kept = selectedId;
    visibleIds.clear();
    const auto search = searchField.getText().trim();
    // With nothing selected the combo reports 0, which the clamp turns into Source::all.
    const auto source = static_cast<Source>(juce::jlimit(1, 4, sourceCombo.getSelectedId()));
    // Id 1 is "All groups", so only ids from 2 up name a group. An empty string means no filter,
    // here and for the bank below.
    const auto groupFilter = instrumentView && groupFilterCombo.getSelectedId() >= 2 ? groupFilterCombo.getText()
                                                                                     : juce::String();
    const auto bank = !instrumentView && bankCombo.getSelectedId() > 1 ? bankCombo.getText() : juce::String();

    // These pointers serve only for sorting within this call; what is kept afterwards is the ids.
    std::vector<const Library::Entry*> rows;
    int counted = 0;
    for (const auto& entry : processor.getWavetableLibrary().getEntries())
    {
        if (isInstrumentEntry(entry) != instrumentView || !sourceKeeps(source, entry))
            continue;
        // Counted before the bank, group and search tests, so the label compares the result with
        // the whole source: if 40 tables pass the source and a search leaves 3, it reads "3 OF 40
        // WAVETABLES".
        ++counted;
        if (bank.isNotEmpty() && !packContains(entry.bank, bank))
            continue;
        if (groupFilter.isNotEmpty() && !entry.group.equalsIgnoreCase(groupFilter))
            continue;
        if (search.isNotEmpty() && !entry.name.containsIgnoreCase(search) && !entry.group.containsIgnoreCase(search)
            && !entry.bank.containsIgnoreCase(search))
            continue;
        rows.push_back(&entry);
    }
    // Brings each group's rows together for startsGroupHeader. The sort is stable, so entries keep
    // the library's order within a group, and natural, so "Pad 2" comes before "Pad 10".
    if (instrumentView)
        std::stable_sort(rows.begin(), rows.end(), [](const Library::Entry* a, const Library::Entry* b) {
            return a->group.compareNatural(b->group, false) < 0;
        });
    for (const auto* entry : rows)
        visibleIds.push_back(entry->id);

    tembra::ui::i18n::setFormattedText(resultCountLabel, instrumentView ? "%1 OF %2 INSTRUMENTS" : "%1 OF %2 WAVETABLES",
                                       { juce::String(visibleIds.size()), juce::String(counted) });

    // Falls back to the first row if the kept id was filtered out, and to -1 if no rows are left.
    const auto found = std::find(visibleIds.begin(), visibleIds.end(), kept);
    const int row = found != visibleIds.end() ? static_cast<int>(found - visibleIds.begin()) : (visibleIds.empty() ? -1 : 0);
    {
        // selectRow would otherwise reach selectedRowsChanged and count as a user action, so that
        // typing in the search field could set off auditions.
        const juce::ScopedValueSetter<bool> quiet(suppressSelectionCallback, true);
        // The list box has to learn the new row count before a row is selected in it.
        wavetableList.updateContent();
        if (row >= 0)
        {
            wavetableList.selectRow(row, false, true);
            wavetableList.scrollToEnsureRowIsOnscreen(row);
        }
        else
            wavetableList.deselectAllRows();
    }
    wavetableList.repaint();
    // Since the callback was held back, the new selection is passed on here, without an audition.
    selectPreviewRow(row, false);
    resetButton.setEnabled(searchField.getText().isNotEmpty() || source != Source::all || groupFilter.isNotEmpty());
}

// One group list fills both combos. The import combo has no "All groups" item, because an import
// needs one actual group.
void Tembra3WavetableBrowser::refreshInstrumentGroups(const juce::String& filterSelection, const juce::String& importSelection)
{
    const auto groups = processor.getWavetableLibrary().instrumentGroups();
    tembra::ui::populateInstrumentGroups(groupFilterCombo, groups, filterSelection, true);
    tembra::ui::populateInstrumentGroups(importGroupCombo, groups, importSelection, false);
}

// ---- Target oscillator

int Tembra3WavetableBrowser::targetOscillator() const
{
    // Ids 1 to 4 become 0 to 3. With no selection, 0 - 1 is clamped to the first oscillator.
    return juce::jlimit(0, 3, targetCombo.getSelectedId() - 1);
}

void Tembra3WavetableBrowser::selectCurrentTarget()
{
    // An audition or assignment still waiting was meant for the earlier target, so it is dropped
    // before the switch.
    cancelPendingUpdate();
    auditionWhenReady = false;
    assignWhenReadyTarget = -1;
    refreshRecipientContext();
    selectedId = processor.getOscillatorWavetableId(targetOscillator());
    const auto found = std::find(visibleIds.begin(), visibleIds.end(), selectedId);
    // If the filters hide the target's table, the rebuild cannot keep its id and selects the first
    // visible row, or nothing.
    if (found == visibleIds.end())
    {
        rebuildVisibleRows();
        return;
    }
    const int row = static_cast<int>(found - visibleIds.begin());
    {
        const juce::ScopedValueSetter<bool> quiet(suppressSelectionCallback, true);
        wavetableList.selectRow(row, false, true);
        wavetableList.scrollToEnsureRowIsOnscreen(row);
    }
    updatePreview();
}

void Tembra3WavetableBrowser::setTargetOscillator(int index)
{
    // Runs before the combo and targetIndex change, so the gesture ends while they still name the
    // old oscillator.
    endMapGesture();
    targetCombo.setSelectedId(juce::jlimit(0, 3, index) + 1, juce::dontSendNotification);
    targetIndex = targetOscillator();
    selectCurrentTarget();
}

// ---- Views

void Tembra3WavetableBrowser::setInstrumentView(bool instruments, bool switchEngine)
{
    switchEngineOnAssign = switchEngine && !instruments;
    // Asking for the current view again keeps its search, filters and selection; just the engine
    // switch flag and the recipient context are updated.
    if (instruments == instrumentView)
    {
        refreshRecipientContext();
        return;
    }
    // The old view's pending work is ended while instrumentView still has its old value.
    // Everything after the assignment below reads the new one.
    cancelPendingUpdate();
    endMapGesture();
    cancelInstrumentPreview();
    if (!instruments && recorder != nullptr)
        recorder->setVisible(false);
    instrumentView = instruments;
    showViewControls();
    if (instrumentView)
        groupFilterCombo.setSelectedId(1, juce::dontSendNotification);
    const int height = instrumentView ? instrumentRowHeight : tableRowHeight;
    wavetableList.setRowHeight(height);
    wavetableList.getViewport()->setSingleStepSizes(height, height);
    processor.stopWavetableAudition();
    // Cleared without notification, like the combos, so the rows are rebuilt once, at the end,
    // with every filter reset.
    searchField.setText({}, false);
    sourceCombo.changeItemText(1, instrumentView ? "Factory / User" : "All");
    sourceCombo.setSelectedId(1, juce::dontSendNotification);
    importButton.setButtonText(instrumentView ? "IMPORT SFZ" : "IMPORT WAV");
    deleteButton.setButtonText(instrumentView ? "REMOVE LINK" : "DELETE WAV");
    lookAndFeelChanged();
    resized();
    // Set before the rebuild, which keeps this id selected if the new view lists it.
    selectedId = processor.getOscillatorWavetableId(targetOscillator());
    rebuildVisibleRows();
}

void Tembra3WavetableBrowser::showViewControls()
{
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &recordButton, &groupFilterCombo, &importGroupCombo, &importToLabel, &groupCreateButton, &groupMoveButton,
             &rawSampleButton, &autoPlayButton, &playPatchButton })
        c->setVisible(instrumentView);
    // Unlike the other instrument controls, the sample list also needs rows to show.
    sampleList.setVisible(instrumentView && sampleRows.getNumRows() > 0);
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &autoAuditionButton, &replayButton, &bankCombo, &regionButton, &startSlider, &endSlider, &startLabel,
             &endLabel, &grainCombo, &grainLabel })
        c->setVisible(!instrumentView);
}
