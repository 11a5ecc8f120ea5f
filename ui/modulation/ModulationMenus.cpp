/*
 * Sorts the flat items of a modulation chooser into named submenus. Both public functions copy the
 * combo's items, distribute them over one popup per group, add the groups that received something
 * to a new root menu and assign that to the combo at the end. Sources are placed by their numeric
 * code, destinations by words in their text, with FX slot entries collected apart. Item IDs pass
 * through unchanged.
 */
#include "ui/modulation/ModulationMenus.h"

#include <array>

namespace tembra::ui
{
namespace
{
struct Item
{
    int id;
    juce::String text;
    bool enabled;
};

// The combo's items in order, wherever they sit in its current menu.
// One walk over the menu: asking the combo item by item walks it again for each.
juce::Array<Item> itemsOf(juce::ComboBox& combo)
{
    juce::Array<Item> items;
    // The true makes the iterator enter submenus, so an already grouped combo can be grouped
    // again. Entries with ID 0, such as separators and submenu titles, cannot be chosen and are
    // left out.
    for (juce::PopupMenu::MenuItemIterator it(*combo.getRootMenu(), true); it.next();)
        if (const auto& item = it.getItem(); item.itemID != 0)
            items.add({ item.itemID, item.text, item.isEnabled });
    return items;
}

void addTo(juce::PopupMenu& menu, const Item& item)
{
    menu.addItem(item.id, item.text, item.enabled);
}

// The order here is the order of the submenus, and each value indexes sourceGroupTitles; count has
// to stay last.
enum class SourceGroup
{
    lfo,
    env,
    mseg,
    macros,
    midi,
    note,
    vector,
    count
};

// Takes the source code, which is the item ID less one. Codes 8 to 15 are macros. A code with no
// case, such as 22, falls to MIDI / expression, so a new source lands there until it gets a case.
SourceGroup sourceGroup(int code)
{
    switch (code)
    {
        case 1: case 2: case 28: case 29: case 34: case 35: case 36: case 37: return SourceGroup::lfo;
        case 3: case 4: case 18: case 30: case 38: case 39: case 40: case 41: return SourceGroup::env;
        case 16: case 17: case 42: case 43: return SourceGroup::mseg;
        case 19: case 20: case 21: return SourceGroup::note;
        case 25: case 26: return SourceGroup::vector;
        default: return code >= 8 && code <= 15 ? SourceGroup::macros : SourceGroup::midi;
    }
}

constexpr std::array<const char*, static_cast<size_t>(SourceGroup::count)> sourceGroupTitles {
    "LFO", "ENV", "MSEG", "Macros", "MIDI / expression", "Note / keyboard", "Vector"
};

enum class DestinationGroup
{
    lfo,
    env,
    oscillators,
    filters,
    vector,
    ampSubNoise,
    other,
    count
};

constexpr std::array<const char*, static_cast<size_t>(DestinationGroup::count)> destinationGroupTitles {
    "LFO", "ENV", "Oscillators / unison", "Filters", "Vector", "Amp / sub / noise", "Other"
};

// The first rule whose word the lower-case text contains decides.
struct DestinationRule
{
    std::array<const char*, 3> words; // unused entries are null
    DestinationGroup group;
};
// Order decides when a text matches more than one rule: one containing both "env" and "amp" goes
// to ENV.
constexpr DestinationRule destinationRules[] = {
    { { "lfo", nullptr, nullptr }, DestinationGroup::lfo },
    { { "env", nullptr, nullptr }, DestinationGroup::env },
    { { "osc", "unison", "detune" }, DestinationGroup::oscillators },
    { { "filter", nullptr, nullptr }, DestinationGroup::filters },
    { { "vector", nullptr, nullptr }, DestinationGroup::vector },
    { { "sub", "noise", "amp" }, DestinationGroup::ampSubNoise },
};

// Expects lower-case text, because contains is case-sensitive. "filter1 cutoff" goes to Filters,
// while "fm amount" holds none of the words and goes to Other.
DestinationGroup destinationGroup(const juce::String& lower)
{
    for (const auto& rule : destinationRules)
        for (const auto* word : rule.words)
            if (word != nullptr && lower.contains(word))
                return rule.group;
    return DestinationGroup::other;
}

constexpr int fxSlotCount = 16;
const juce::String fxSlotPrefix { "fx slot " };
} // namespace

void groupModulationSources(juce::ComboBox& combo)
{
    juce::PopupMenu root;
    std::array<juce::PopupMenu, static_cast<size_t>(SourceGroup::count)> groups;
    for (const auto& item : itemsOf(combo))
    {
        if (item.id == 1)
            root.addItem(item.id, item.text, true);
        else
            addTo(groups[static_cast<size_t>(sourceGroup(item.id - 1))], item);
    }
    for (size_t g = 0; g < groups.size(); ++g)
        if (groups[g].getNumItems() > 0)
            root.addSubMenu(sourceGroupTitles[g], groups[g], true);
    *combo.getRootMenu() = root;
}

void groupModulationDestinations(juce::ComboBox& combo)
{
    juce::PopupMenu root;
    std::array<juce::PopupMenu, static_cast<size_t>(DestinationGroup::count)> groups;
    std::array<juce::PopupMenu, fxSlotCount> slots;
    for (const auto& item : itemsOf(combo))
    {
        if (item.id == 1)
        {
            root.addItem(item.id, item.text, true);
            continue;
        }
        const auto lower = item.text.toLowerCase();
        // Tested before the word rules, which would otherwise send an FX entry that mentions a
        // filter to Filters.
        if (lower.startsWith(fxSlotPrefix))
        {
            // "FX Slot 0 ..." and "FX Slot" without a number land in slot 1.
            const int slot = juce::jlimit(1, fxSlotCount, lower.substring(fxSlotPrefix.length()).getIntValue());
            // Slot 3 goes to index 2, and a number above 16 has been limited to the last slot.
            addTo(slots[static_cast<size_t>(slot - 1)], item);
        }
        else
            addTo(groups[static_cast<size_t>(destinationGroup(lower))], item);
    }
    for (size_t g = 0; g < groups.size(); ++g)
        if (groups[g].getNumItems() > 0)
            root.addSubMenu(destinationGroupTitles[g], groups[g], true);
    juce::PopupMenu fx;
    for (size_t s = 0; s < slots.size(); ++s)
        if (slots[s].getNumItems() > 0)
            fx.addSubMenu("Slot " + juce::String(static_cast<int>(s) + 1), slots[s], true);
    if (fx.getNumItems() > 0)
        root.addSubMenu("FX", fx, true);
    *combo.getRootMenu() = root;
}
} // namespace tembra::ui
