/*
 * Turns the preset manager's entries into what the browser drawer shows. browserItems makes one
 * filter item per entry, the filter's result comes back as entry indices, sortIndices or
 * keepPreviousOrder puts these in order, and rowsFor turns them into list rows. Those steps hold
 * together because items and entries share the same indices, so the entries must not change
 * between them. The remaining functions map source items to filter values and labels, work out the
 * step target and build the texts. Nothing here keeps state between calls.
 */
#include "ui/presets/PresetBrowserView.h"

#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "ui/foundation/I18n.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace tembra::ui::presets
{
namespace
{
constexpr const char* separator = "  /  ";

std::string utf8(const juce::String& text)
{
    return text.toStdString();
}

// Decided by the pack name alone, whatever the entry's source is.
bool isPack(const Entry& entry)
{
    return entry.contentPack.isNotEmpty();
}

bool isFactory(const Entry& entry)
{
    return entry.source == Tembra3PresetManager::Source::Factory;
}
} // namespace

// A user entry with a pack name is listed under packs and not under user. SourceItem has a fixed
// int type, so casting an ID outside its values is well defined: 0 or 1 matches no case and
// reaches the final return, which accepts the entry.
bool belongsToSource(const Entry& entry, int sourceItem)
{
    switch (static_cast<SourceItem>(sourceItem))
    {
        case SourceItem::packs: return isPack(entry);
        case SourceItem::user: return entry.source == Tembra3PresetManager::Source::User && !isPack(entry);
        case SourceItem::factory: return isFactory(entry);
    }
    return true;
}

// The pack test comes first, so an entry with a pack name is labelled as a pack even if its source
// is User or Factory.
juce::String sourceLabel(const Entry& entry)
{
    if (isPack(entry))
        return "Preset Packs";
    return isFactory(entry) ? "Factory" : "User";
}

int filterSourceFor(int sourceItem)
{
    using tembra::preset::BrowserSource;
    switch (static_cast<SourceItem>(sourceItem))
    {
        case SourceItem::factory: return static_cast<int>(BrowserSource::factory);
        case SourceItem::user: return static_cast<int>(BrowserSource::user);
        case SourceItem::packs: return static_cast<int>(BrowserSource::packs);
    }
    return static_cast<int>(BrowserSource::all);
}

// Item k must describe entries[k], because the filter's indices are later used directly on
// manager.entries. Skipping an entry here would shift all the later ones.
std::vector<tembra::preset::BrowserItem> browserItems(const Tembra3PresetManager& manager)
{
    std::vector<tembra::preset::BrowserItem> items;
    items.reserve(manager.entries.size());
    for (const auto& entry : manager.entries)
    {
        auto& item = items.emplace_back();
        item.id = utf8(entry.id);
        item.name = utf8(entry.name);
        item.type = utf8(entry.category);
        item.bank = utf8(entry.bank);
        item.author = utf8(entry.author);
        item.description = utf8(entry.description);
        item.character = utf8(entry.character);
        item.genre = utf8(entry.genre);
        item.tags = utf8(entry.tags);
        item.brightness = entry.brightness;
        item.motion = entry.motion;
        item.cpu = entry.cpu;
        item.mpe = entry.mpe;
        item.factory = isFactory(entry);
        item.pack = isPack(entry);
        item.favourite = manager.isFavorite(entry.id);
        item.legacy = entry.legacy;
        item.recentRank = manager.recentRank(entry.id);
    }
    return items;
}

// Repeats the rules of belongsToSource on the item flags, so the two must be changed together or
// the total in the title will disagree with the filter choices. An unknown source item counts
// everything.
int sourceTotal(const std::vector<tembra::preset::BrowserItem>& items, int sourceItem)
{
    const auto counts = [&](const tembra::preset::BrowserItem& item) {
        switch (static_cast<SourceItem>(sourceItem))
        {
            case SourceItem::factory: return item.factory;
            case SourceItem::user: return !item.factory && !item.pack;
            case SourceItem::packs: return item.pack;
        }
        return true;
    };
    return static_cast<int>(std::count_if(items.begin(), items.end(), counts));
}

// Any value other than nameAZ sorts by type, including 0 from a combo without a selection. Given
// Bass / Zed and Keys / Alpha, the type order puts Zed first and the name order puts Alpha first.
// The indices must be within entries, as they are not checked here.
void sortIndices(std::vector<std::size_t>& indices, const std::vector<Entry>& entries, SortItem sort)
{
    const auto byName = [&](std::size_t a, std::size_t b) { return entries[a].name.compareIgnoreCase(entries[b].name) < 0; };
    if (sort == SortItem::nameAZ)
    {
        std::stable_sort(indices.begin(), indices.end(), byName);
        return;
    }
    std::stable_sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) {
        const int type = entries[a].category.compareIgnoreCase(entries[b].category);
        return type != 0 ? type < 0 : byName(a, b);
    });
}

// With previous IDs a, b, c and indices for c, d, a, the rows are 2, 3 and 0, so the result is a,
// c, d. The unseen d gets previousIds.size(), one past the last real row, and the stable sort
// keeps several unseen entries in their given order.
void keepPreviousOrder(std::vector<std::size_t>& indices, const std::vector<Entry>& entries,
                       const juce::StringArray& previousIds)
{
    std::unordered_map<juce::String, int> previousRow;
    previousRow.reserve(static_cast<std::size_t>(previousIds.size()));
    for (int row = previousIds.size(); --row >= 0;) // the first row of an ID wins
        previousRow[previousIds[row]] = row;
    const auto rowOf = [&](std::size_t index) {
        const auto found = previousRow.find(entries[index].id);
        return found != previousRow.end() ? found->second : previousIds.size();
    };
    std::stable_sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) { return rowOf(a) < rowOf(b); });
}

std::vector<Tembra3PresetBrowserListModel::Row> rowsFor(const std::vector<std::size_t>& indices,
                                                       const Tembra3PresetManager& manager)
{
    std::vector<Tembra3PresetBrowserListModel::Row> rows;
    rows.reserve(indices.size());
    for (const auto index : indices)
    {
        if (index >= manager.entries.size())
            continue;
        const auto& entry = manager.entries[index];
        auto& row = rows.emplace_back();
        // This is the position in manager.entries, not the row number in the list; the two differ
        // as soon as anything is filtered or sorted.
        row.entryIndex = static_cast<int>(index);
        row.id = entry.id;
        row.name = entry.name;
        row.type = entry.category;
        row.bank = entry.bank;
        row.source = sourceLabel(entry);
        row.favorite = manager.isFavorite(entry.id);
        row.recent = manager.isRecent(entry.id);
        row.legacy = entry.legacy;
        row.loaded = entry.id == manager.currentPresetId;
    }
    return rows;
}

// 12 shown of 12 ends in "12", while 12 of 40 ends in "12 OF 40". The second form goes through the
// translation table.
juce::String browserTitle(int shown, int total)
{
    const juce::String title("PRESET BROWSER   /   ");
    if (total == shown)
        return title + juce::String(shown);
    return title + tembra::ui::i18n::format("%1 OF %2", { juce::String(shown), juce::String(total) });
}

juce::String moreFiltersText(int active)
{
    juce::String text("MORE FILTERS");
    if (active > 0)
        text << " (" << active << ")";
    return text;
}

int stepTarget(int current, int delta, int count) noexcept
{
    if (count <= 0)
        return -1;
    // With no valid current row, stepping forward starts at the first row and stepping back starts
    // at the last.
    if (current < 0 || current >= count)
        return delta <= 0 ? count - 1 : 0;
    // C++ keeps the sign of the left operand in %, so count is added before the second %. With 5
    // rows, going back from 0 gives (-1 + 5) % 5 = 4, and going forward from 4 gives 5 % 5 = 0.
    return ((current + delta) % count + count) % count;
}

// Builds the text from top to bottom and leaves out the bank, tag and description lines when they
// are empty. The library is used just to check whether each oscillator's wavetable can be found.
juce::String detailsText(const Entry& entry, const Tembra3WavetableLibrary& library)
{
    juce::String text;
    text << sourceLabel(entry) << separator << entry.category;
    if (entry.bank.isNotEmpty())
        text << separator << entry.bank;
    text << "\n";
    text << "Author: " << entry.author << "\n";
    // Holds pointers into entry, so the strings are not copied. Empty values are skipped together
    // with their caption.
    const std::array<std::pair<const char*, const juce::String*>, 3> tags { { { "Character: ", &entry.character },
                                                                             { "Genre: ", &entry.genre },
                                                                             { "Tags: ", &entry.tags } } };
    for (const auto& [caption, value] : tags)
        if (value->isNotEmpty())
            text << caption << *value << "\n";
    text << tembra::ui::i18n::format("Brightness %1   Motion %2   CPU %3   MPE %4",
                                     { juce::String(entry.brightness), juce::String(entry.motion), juce::String(entry.cpu),
                                       tembra::ui::i18n::tr(entry.mpe ? "Yes" : "No") })
         << "\n";
    if (entry.description.isNotEmpty())
        text << "\n" << entry.description << "\n";

    const std::array<const juce::String*, 4> wavetables { &entry.oscAWavetableId, &entry.oscBWavetableId,
                                                          &entry.oscCWavetableId, &entry.oscDWavetableId };
    // The missing lines are collected apart because the count that precedes them is known after
    // the loop.
    juce::String missing;
    int available = 0;
    for (std::size_t i = 0; i < wavetables.size(); ++i)
    {
        // A blank ID stands for the built-in core table, so an oscillator without a stored
        // wavetable is looked up like the others.
        auto id = wavetables[i]->trim();
        if (id.isEmpty())
            id = "factory:core";
        if (library.findEntry(id) != nullptr)
            ++available;
        else
            missing << "\n  WT " << juce::String::charToString(static_cast<juce::juce_wchar>('A' + i)) << " missing: " << id;
    }
    text << "\n" << tembra::ui::i18n::format("Wavetables: %1/4 available", { juce::String(available) }) << missing;

    // Legacy is tested first, so a legacy factory entry gets the legacy note and not the read-only
    // one.
    if (entry.legacy)
        text << "\n\nLEGACY v1 - load is safe; load it and use top SAVE to upgrade explicitly to v2.";
    else if (isFactory(entry))
        text << "\n\nFactory preset is read-only. Load it and use top SAVE to create a User copy.";
    return text;
}
} // namespace tembra::ui::presets
