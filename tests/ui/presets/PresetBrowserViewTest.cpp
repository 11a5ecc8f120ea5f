// The browser's view rules apart from the drawer: the step target of "<" and
// ">", the two stable sorts, the order kept in the recents view, which
// entries a source lists, and the title and MORE FILTERS texts.
#include "ui/presets/PresetBrowserView.h"

#include <gtest/gtest.h>

namespace presets = tembra::ui::presets;
using Entry = Tembra3PresetManager::Entry;
using Source = Tembra3PresetManager::Source;

namespace
{
// Source and contentPack keep their defaults, and the source test below relies on such an entry
// counting as Factory.
Entry entry(const char* id, const char* name, const char* category)
{
    Entry e;
    e.id = id;
    e.name = name;
    e.category = category;
    return e;
}

// The identity order 0, 1, 2 and so on. The sorts rearrange these indices and leave the entries
// where they are.
std::vector<std::size_t> allOf(const std::vector<Entry>& entries)
{
    std::vector<std::size_t> indices(entries.size());
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = i;
    return indices;
}
} // namespace

TEST(PresetBrowserView, StepTargetsWrapAndStartAtTheEnds)
{
    struct Case
    {
        int current, delta, count, expected;
    };
    // A current of -1 means nothing is selected: a positive delta then goes to the first entry,
    // zero or a negative one to the last. 2 - 7 = -5 wraps to 0 in a list of 5. 7 lies outside the
    // list and is treated as no selection, since plain wrapping of 8 would give 3. An empty list
    // yields -1.
    const Case cases[] = {
        { -1, 1, 5, 0 },  { -1, -1, 5, 4 }, { -1, 0, 5, 4 }, { 4, 1, 5, 0 },  { 0, -1, 5, 4 },
        { 2, 1, 5, 3 },   { 2, -7, 5, 0 },  { 7, 1, 5, 0 },  { 0, 1, 0, -1 }, { -1, -1, 1, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(presets::stepTarget(c.current, c.delta, c.count), c.expected)
            << c.current << " + " << c.delta << " of " << c.count;
}

TEST(PresetBrowserView, SortsAreStableAndIgnoreCase)
{
    const std::vector<Entry> entries { entry("a", "beta", "pad"), entry("b", "Alpha", "Pad"), entry("c", "alpha", "bass"),
                                       entry("d", "Beta", "PAD"), entry("e", "gamma", "Bass") };
    auto byType = allOf(entries);
    presets::sortIndices(byType, entries, presets::SortItem::typeAZ);
    // The bass entries 2 and 4 come first, then the pads. Within a type the name decides, so Alpha
    // (1) precedes both betas; 0 and 3 are equal in both keys and keep their original order.
    EXPECT_EQ(byType, (std::vector<std::size_t> { 2, 4, 1, 0, 3 }));
    auto byName = allOf(entries);
    presets::sortIndices(byName, entries, presets::SortItem::nameAZ);
    // Entries 1 and 2 share the name and stay in that order although "bass" sorts before "Pad":
    // the category does not break a tie here.
    EXPECT_EQ(byName, (std::vector<std::size_t> { 1, 2, 0, 3, 4 }));
}

TEST(PresetBrowserView, RecentsKeepTheirPreviousRowsAndNewOnesGoLast)
{
    const std::vector<Entry> entries { entry("one", "One", "Lead"), entry("two", "Two", "Lead"),
                                       entry("three", "Three", "Lead"), entry("four", "Four", "Lead") };
    // Newest first now: four (new), one, three, two; shown before: three, two, one.
    std::vector<std::size_t> indices { 3, 0, 2, 1 };
    presets::keepPreviousOrder(indices, entries, { "three", "two", "one" });
    // The previous order is matched by id: three is index 2, two is 1, one is 0. Four was not
    // shown before, so its index 3 goes last although it is the newest.
    EXPECT_EQ(indices, (std::vector<std::size_t> { 2, 1, 0, 3 }));
}

TEST(PresetBrowserView, SourcesTellPacksUserFilesAndFactoryEntriesApart)
{
    auto factory = entry("f", "F", "Pad");
    auto user = entry("u", "U", "Pad");
    user.source = Source::User;
    // Copied from the user entry, so its source is still User. The pack name has to take
    // precedence, or the entry would be listed among the user files as well.
    auto pack = user;
    pack.contentPack = "Night Pack";
    struct Case
    {
        const Entry* e;
        bool factoryItem, userItem, packsItem;
        const char* label;
    };
    const Case cases[] = { { &factory, true, false, false, "Factory" },
                           { &user, false, true, false, "User" },
                           { &pack, false, false, true, "Preset Packs" } };
    for (const auto& c : cases)
    {
        // The filter items 2, 3 and 4 must each admit just their own sort of entry, while item 0
        // admits all three.
        EXPECT_EQ(presets::belongsToSource(*c.e, 2), c.factoryItem) << c.label;
        EXPECT_EQ(presets::belongsToSource(*c.e, 3), c.userItem) << c.label;
        EXPECT_EQ(presets::belongsToSource(*c.e, 4), c.packsItem) << c.label;
        EXPECT_TRUE(presets::belongsToSource(*c.e, 0)) << c.label;
        EXPECT_EQ(presets::sourceLabel(*c.e), c.label);
    }
}

TEST(PresetBrowserView, TitleAndMoreFiltersTexts)
{
    // When every entry is shown a single number is enough; any smaller count, zero included, is
    // given as a part of the total.
    EXPECT_EQ(presets::browserTitle(12, 12), "PRESET BROWSER   /   12");
    EXPECT_EQ(presets::browserTitle(3, 12), "PRESET BROWSER   /   3 OF 12");
    EXPECT_EQ(presets::browserTitle(0, 12), "PRESET BROWSER   /   0 OF 12");
    // With no filter set the parentheses disappear instead of showing a zero.
    EXPECT_EQ(presets::moreFiltersText(0), "MORE FILTERS");
    EXPECT_EQ(presets::moreFiltersText(2), "MORE FILTERS (2)");
}
