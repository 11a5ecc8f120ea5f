// The preset browser drawer's view rules, apart from its controls: which
// entries belong to a source, the browser items and rows made from the
// preset manager's entries, the two sort orders, the order kept while the
// recents view refreshes, the step target of "<" and ">", and the texts of
// the title and the details pane. Pure functions over the manager's entries;
// the drawer reads its controls and calls them. [message]
#pragma once

#include "content/presets/PresetBrowserFilter.h"
#include "content/presets/Tembra3PresetManager.h"
#include "ui/presets/Tembra3PresetBrowserList.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

class Tembra3WavetableLibrary;

namespace tembra::ui::presets
{
// Item IDs of the SOURCE combo (there is no item 1).
enum class SourceItem : int
{
    factory = 2,
    user = 3,
    packs = 4,
};

// Item IDs of the SORT combo.
enum class SortItem : int
{
    typeAZ = 1,
    nameAZ = 2,
};

using Entry = Tembra3PresetManager::Entry;

// Whether an entry is listed under a SOURCE item: packs by their pack name,
// user files outside packs, factory entries; any other item takes all.
bool belongsToSource(const Entry& entry, int sourceItem);
// "Preset Packs", "User" or "Factory".
juce::String sourceLabel(const Entry& entry);
// The browser filter's source for a SOURCE item (0 = all sources).
int filterSourceFor(int sourceItem);

// One browser item per entry, in entry order, with favourite and recent rank.
std::vector<tembra::preset::BrowserItem> browserItems(const Tembra3PresetManager& manager);
// The number of items of a SOURCE item before any other filter.
int sourceTotal(const std::vector<tembra::preset::BrowserItem>& items, int sourceItem);

// Stable sorts of entry indices: by category then name, or by name, both
// ignoring case.
void sortIndices(std::vector<std::size_t>& indices, const std::vector<Entry>& entries, SortItem sort);
// Stable sort by each entry's row in `previousIds`; entries not shown before
// go after them in their current order.
void keepPreviousOrder(std::vector<std::size_t>& indices, const std::vector<Entry>& entries,
                       const juce::StringArray& previousIds);
// The list rows of the matching entry indices (indices past the list are skipped).
std::vector<Tembra3PresetBrowserListModel::Row> rowsFor(const std::vector<std::size_t>& indices,
                                                       const Tembra3PresetManager& manager);

// "PRESET BROWSER   /   " + shown, plus " OF " + total when they differ.
juce::String browserTitle(int shown, int total);
// "MORE FILTERS", plus " (" + active + ")" when further filters are set.
juce::String moreFiltersText(int active);

// The row "<" or ">" reaches from row `current` (-1: none) among `count`
// rows, wrapping at both ends; -1 when the list is empty.
int stepTarget(int current, int delta, int count) noexcept;

// The details pane's text of an entry: source, category, bank, author and
// metadata, description, wavetable availability, the read-only note.
juce::String detailsText(const Entry& entry, const Tembra3WavetableLibrary& library);
} // namespace tembra::ui::presets
