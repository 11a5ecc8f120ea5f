// Grouped source and destination popups: where items land, and that the
// combo still selects and shows items by ID once they sit in submenus.
#include "ui/modulation/ModulationMenus.h"

#include "engine/modulation/ModSource.h"

#include <gtest/gtest.h>

namespace
{
// The submenu path of an item ID ("LFO", "FX / Slot 12"); "" for the top level.
std::optional<juce::String> pathOf(const juce::PopupMenu& menu, int itemId, const juce::String& path = {})
{
    // The iterator is told not to enter submenus, because the function recurses itself and needs
    // to know which submenu it is in to build the path.
    for (juce::PopupMenu::MenuItemIterator it(menu, false); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu != nullptr)
        {
            // Titles are joined with " / " from the outside in, so an item two levels down gives
            // "FX / Slot 12". A hit ends the search at once.
            if (auto found = pathOf(*item.subMenu, itemId, path.isEmpty() ? item.text : path + " / " + item.text))
                return found;
        }
        else if (item.itemID == itemId)
            return path;
    }
    // No value means the ID is nowhere in the menu, which stays distinct from the empty path of a
    // top level item.
    return std::nullopt;
}

// Lists plain items and submenu titles in menu order without looking inside the submenus.
juce::StringArray topLevelTitles(const juce::PopupMenu& menu)
{
    juce::StringArray titles;
    for (juce::PopupMenu::MenuItemIterator it(menu, false); it.next();)
        titles.add(it.getItem().text);
    return titles;
}

// Adds all 49 source codes, 0 to 48. IDs are the code plus one because JUCE reserves 0 for
// "nothing selected", so ID 20 is code 19.
void fillSources(juce::ComboBox& combo)
{
    for (int code = 0; code <= 48; ++code)
        combo.addItem(tembra::modSourceDescriptor(static_cast<tembra::ModSource>(code)).name, code + 1);
}

TEST(ModulationMenus, SourcesGoToTheirGroups)
{
    juce::ComboBox combo;
    fillSources(combo);
    // Disabled before grouping, so the check at the end shows that the state survives the
    // rebuilding of the menu.
    combo.setItemEnabled(20, false);
    tembra::ui::groupModulationSources(combo);
    const auto& menu = *combo.getRootMenu();

    juce::StringArray expected { "LFO", "ENV", "MSEG", "Macros", "MIDI / expression", "Note / keyboard", "Vector" };
    // The first item stays outside the groups, and its title is taken from the combo so the test
    // does not depend on its wording.
    expected.insert(0, combo.getItemText(0));
    EXPECT_EQ(topLevelTitles(menu), expected);
    struct Case
    {
        int id;
        const char* path;
    };
    // Groups do not follow unbroken ID ranges: 2 and 35 are both LFO, 19 and 42 both ENV, 17 and
    // 44 both MSEG. Grouping by position in the list would fail here.
    const Case cases[] = { { 1, "" },      { 2, "LFO" },    { 35, "LFO" },    { 48, "MIDI / expression" },
                           { 49, "MIDI / expression" },     { 19, "ENV" },    { 42, "ENV" },
                           { 17, "MSEG" }, { 44, "MSEG" },  { 9, "Macros" },  { 16, "Macros" },
                           { 21, "Note / keyboard" },       { 45, "MIDI / expression" },
                           { 26, "Vector" }, { 6, "MIDI / expression" } };
    for (const auto& c : cases)
        EXPECT_EQ(pathOf(menu, c.id), juce::String(c.path)) << "item ID " << c.id;

    // Nothing lost, nothing reordered inside, enabled states kept.
    EXPECT_EQ(combo.getNumItems(), 49);
    // ID 21 is the control: it was never disabled and must not pick up its neighbour's state.
    EXPECT_FALSE(combo.isItemEnabled(20));
    EXPECT_TRUE(combo.isItemEnabled(21));
}

TEST(ModulationMenus, ASourceComboWithOnlyNoneGetsNoSubmenus)
{
    juce::ComboBox combo;
    combo.addItem("None", 1);
    tembra::ui::groupModulationSources(combo);
    // Groups with nothing in them must not appear as empty submenus.
    EXPECT_EQ(topLevelTitles(*combo.getRootMenu()), juce::StringArray(juce::String("None")));
}

TEST(ModulationMenus, DestinationsGroupByText)
{
    struct Case
    {
        const char* text;
        const char* path;
    };
    // Slot numbers are limited to 1 to 16, so 40 goes to Slot 16 and 0 to Slot 1, and a text
    // without a number also goes to Slot 1. Upper and lower case make no difference, and unmatched
    // texts end up in Other.
    const Case cases[] = { { "None", "" },
                           { "FX Slot 12 Mix", "FX / Slot 12" },
                           { "fx slot 40 Input", "FX / Slot 16" },
                           { "FX Slot 0 Output", "FX / Slot 1" },
                           { "FX Slot Parameter", "FX / Slot 1" },
                           { "LFO 1 Amount", "LFO" },
                           { "ENV 3 Attack", "ENV" },
                           { "All OSC Pitch", "Oscillators / unison" },
                           { "Unison Width", "Oscillators / unison" },
                           { "Both Filter Cutoff", "Filters" },
                           { "Vector X", "Vector" },
                           { "Sub Level", "Amp / sub / noise" },
                           { "Amp Level", "Amp / sub / noise" },
                           { "FM Amount", "Other" } };
    juce::ComboBox combo;
    int id = 1;
    for (const auto& c : cases)
        combo.addItem(c.text, id++);
    tembra::ui::groupModulationDestinations(combo);
    const auto& menu = *combo.getRootMenu();
    // IDs were handed out in table order, so restarting at 1 pairs each text with its item again.
    id = 1;
    for (const auto& c : cases)
        EXPECT_EQ(pathOf(menu, id++), juce::String(c.path)) << c.text;
    // The group order is fixed and not taken from the items: FX comes last although its items were
    // added right after None.
    EXPECT_EQ(topLevelTitles(menu), juce::StringArray({ "None", "LFO", "ENV", "Oscillators / unison", "Filters", "Vector",
                                                        "Amp / sub / noise", "Other", "FX" }));
}

TEST(ModulationMenus, AnItemInsideASubmenuStillSelectsAndShowsItsText)
{
    juce::ComboBox sources;
    fillSources(sources);
    tembra::ui::groupModulationSources(sources);
    // ID 36 belongs to code 35, which is why the expected text below is looked up with 35.
    sources.setSelectedId(36, juce::dontSendNotification);
    EXPECT_EQ(sources.getSelectedId(), 36);
    EXPECT_EQ(sources.getText(), juce::String(tembra::modSourceDescriptor(static_cast<tembra::ModSource>(35)).name));

    juce::ComboBox destinations;
    destinations.addItem("None", 1);
    // Destination IDs may be large and far apart; 2027 + 36 = 2063 checks that lookup uses the ID
    // and not the position.
    destinations.addItem("FX Slot 12 Mix", 2027 + 36);
    tembra::ui::groupModulationDestinations(destinations);
    destinations.setSelectedId(2027 + 36, juce::dontSendNotification);
    EXPECT_EQ(destinations.getText(), "FX Slot 12 Mix");
    // The index still counts items in order across submenus, so the second item is 1 whatever its
    // ID.
    EXPECT_EQ(destinations.getSelectedItemIndex(), 1);
}
} // namespace
