// The preset browser's filter: source, flags, bands, types and wildcards, the
// word search, and the recents order.
#include "content/presets/PresetBrowserFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace tembra::preset;
using Rows = std::vector<std::size_t>;

// Checks which row indices the preset browser's filter returns, using small hand-built lists. A
// helper makes a plain row, each test changes just the fields it is about, and the expected result
// is a list of indices into the input. One filter field is usually set at a time, so a wrong index
// points at one rule. The band test asks about a single item directly, and the recents test is the
// one place where the output order differs from the input order.
BrowserItem row(std::string name, std::string type = "Bass")
{
    BrowserItem item;
    // The ID is built before the next line moves name away; swapped, it would be read from a
    // moved-from string.
    item.id = "factory:" + name;
    item.name = std::move(name);
    item.type = std::move(type);
    item.bank = "Core";
    // A score of 50 lies in the middle band, so a band test that sets one score leaves the other
    // two at a known value.
    item.brightness = item.motion = item.cpu = 50;
    return item;
}

TEST(PresetBrowserFilter, EmptyFilterReturnsEveryRowInOrder)
{
    const std::vector<BrowserItem> items { row("A"), row("B"), row("C"), row("D") };
    EXPECT_EQ(filterPresetBrowser(items, {}), (Rows { 0, 1, 2, 3 }));
    BrowserFilter blanks;
    // Holds all six ASCII whitespace characters. They separate words and leave none behind, so the
    // search asks for nothing and every row passes.
    blanks.search = " \t \r\n\v\f ";
    EXPECT_EQ(filterPresetBrowser(items, blanks), (Rows { 0, 1, 2, 3 }));
    EXPECT_TRUE(filterPresetBrowser({}, blanks).empty());
}

TEST(PresetBrowserFilter, SearchWordsMustAllOccur)
{
    auto subbass = row("Deep Subbass");
    auto pad = row("Deep Pad", "Pad");
    pad.bank = "Ambient";
    auto byAuthor = row("Wide", "Lead");
    byAuthor.author = "DeepMind Bassist";
    auto byId = row("Other", "Lead");
    // Only the ID of this row contains the searched words, so it turns up in a result if the ID is
    // ever searched.
    byId.id = "deep-bass";
    const std::vector<BrowserItem> items { subbass, pad, byAuthor, byId };

    BrowserFilter filter;
    // Extra spaces and letter case must not matter. Row 0 has both words in its name and row 2 has
    // both in its author, while row 1 has "deep" but no "bass" in any field.
    filter.search = "  DEEP   bass ";
    EXPECT_EQ(filterPresetBrowser(items, filter), (Rows { 0, 2 }));

    // The words may come from different fields: "pad" is in the name and type of row 1, "ambient"
    // in its bank.
    filter.search = "pad ambient";
    EXPECT_EQ(filterPresetBrowser(items, filter), (Rows { 1 }));
    // A word matches inside longer words, and the ID is not searched.
    filter.search = "SUB";
    EXPECT_EQ(filterPresetBrowser(items, filter), (Rows { 0 }));
    // A hyphen does not split a word. If it did, this would be the search "deep bass" again and
    // return rows 0 and 2.
    filter.search = "deep-bass";
    EXPECT_TRUE(filterPresetBrowser(items, filter).empty());
}

TEST(PresetBrowserFilter, NonAsciiLettersCompareByteForByte)
{
    const std::vector<BrowserItem> items { row("Caf\xC3\xA9 Noir") };
    BrowserFilter filter;
    // The plain letters fold, but the accented letter is two bytes whose second differs, 0x89
    // against 0xA9, and bytes outside ASCII are not folded.
    filter.search = "CAF\xC3\x89"; // upper-case accented E
    EXPECT_TRUE(filterPresetBrowser(items, filter).empty());
    filter.search = "CAF\xC3\xA9";
    EXPECT_EQ(filterPresetBrowser(items, filter), (Rows { 0 }));
}

TEST(PresetBrowserFilter, BrightnessMotionAndCpuBands)
{
    struct Case
    {
        int score;
        bool low, mid, high;
    };
    // The cases sit on both sides of each edge: low ends at 33, middle runs from 34 to 66, high
    // starts at 67. Scores below 0 or above 100 fall into the nearest band and are not refused.
    const std::vector<Case> cases {
        { -5, true, false, false }, { 0, true, false, false },  { 33, true, false, false },
        { 34, false, true, false }, { 66, false, true, false }, { 67, false, false, true },
        { 100, false, false, true }, { 250, false, false, true },
    };
    for (const auto& c : cases)
    {
        for (int field = 0; field < 3; ++field)
        {
            auto item = row("X");
            // Pointers into the fresh item let one loop body set any of the three scores; the
            // criterion array below must list the fields in the same order.
            int* score[] = { &item.brightness, &item.motion, &item.cpu };
            *score[field] = c.score;
            // Indexed by band. Band 4 repeats the high answer, so a criterion above 3 acts like 3:
            // score 67 passes bands 3 and 4 and fails 1 and 2.
            const bool expected[] = { true, c.low, c.mid, c.high, c.high };
            for (int band = -1; band <= 4; ++band)
            {
                BrowserFilter filter;
                int* criterion[] = { &filter.brightness, &filter.motion, &filter.cpu };
                *criterion[field] = band;
                // Zero and negative bands mean no restriction. They are handled before the lookup
                // because band -1 would read outside the array.
                const bool want = band <= 0 ? true : expected[band];
                EXPECT_EQ(browserMatches(item, filter), want) << "field " << field << " score " << c.score
                                                              << " band " << band;
            }
        }
    }
}

TEST(PresetBrowserFilter, SourceFavouritesAndMpe)
{
    auto factory = row("F");
    factory.factory = true;
    auto user = row("U");
    user.favourite = true;
    user.mpe = true;
    auto packUser = row("P"); // a user preset that came with a pack
    packUser.pack = true;
    auto factoryPack = row("FP");
    factoryPack.factory = factoryPack.pack = true;
    const std::vector<BrowserItem> items { factory, user, packUser, factoryPack };

    // Source 1 asks for factory rows, 2 for user rows that are not from a pack, and 3 for pack
    // rows. The sets overlap: row 3 is both factory and pack and shows under 1 and 3, while row 2
    // shows under 3 alone. Other values do not restrict.
    const std::vector<std::pair<int, Rows>> sources {
        { 0, { 0, 1, 2, 3 } }, { 1, { 0, 3 } }, { 2, { 1 } }, { 3, { 2, 3 } }, { 4, { 0, 1, 2, 3 } }, { -1, { 0, 1, 2, 3 } },
    };
    for (const auto& [source, rows] : sources)
    {
        BrowserFilter filter;
        filter.source = source;
        EXPECT_EQ(filterPresetBrowser(items, filter), rows) << "source " << source;
    }

    BrowserFilter favourites;
    favourites.favouritesOnly = true;
    EXPECT_EQ(filterPresetBrowser(items, favourites), (Rows { 1 }));

    BrowserFilter mpe;
    // 1 keeps rows with the MPE flag, 2 keeps rows without it, and a value outside those two, such
    // as 3, keeps both.
    mpe.mpe = 1;
    EXPECT_EQ(filterPresetBrowser(items, mpe), (Rows { 1 }));
    mpe.mpe = 2;
    EXPECT_EQ(filterPresetBrowser(items, mpe), (Rows { 0, 2, 3 }));
    mpe.mpe = 3;
    EXPECT_EQ(filterPresetBrowser(items, mpe), (Rows { 0, 1, 2, 3 }));
}

TEST(PresetBrowserFilter, TypesBanksAndWildcards)
{
    auto bass = row("A", "Bass");
    auto pad = row("B", "Pad");
    pad.bank = "Ambient";
    pad.character = "Warm";
    pad.genre = "Film";
    auto lead = row("C", "Lead");
    const std::vector<BrowserItem> items { bass, pad, lead };

    BrowserFilter ticked;
    ticked.types = { "pad", "LEAD" };
    ticked.type = "Bass"; // ignored while types are ticked
    EXPECT_EQ(filterPresetBrowser(items, ticked), (Rows { 1, 2 }));
    // A ticked type must equal the whole type apart from letter case, so "Pa" does not find "Pad",
    // unlike a search word.
    ticked.types = { "Pa" };
    EXPECT_TRUE(filterPresetBrowser(items, ticked).empty());

    struct Case
    {
        // A pointer to member lets one table drive four different text fields of the filter.
        std::string BrowserFilter::*field;
        std::string criterion;
        Rows rows;
    };
    const std::vector<Case> cases {
        { &BrowserFilter::type, "ALL TYPES", { 0, 1, 2 } },
        { &BrowserFilter::type, "bass", { 0 } },
        { &BrowserFilter::type, " Bass", {} }, // no trimming
        { &BrowserFilter::bank, "all", { 0, 1, 2 } },
        { &BrowserFilter::bank, "All Banks", { 0, 1, 2 } },
        { &BrowserFilter::bank, "ambient", { 1 } },
        { &BrowserFilter::bank, "All Genres", { 0, 1, 2 } }, // any wildcard in any field
        { &BrowserFilter::character, "All Characters", { 0, 1, 2 } },
        { &BrowserFilter::character, "warm", { 1 } },
        { &BrowserFilter::genre, "FILM", { 1 } },
        { &BrowserFilter::genre, "Films", {} },
    };
    for (const auto& c : cases)
    {
        BrowserFilter filter;
        filter.*(c.field) = c.criterion;
        EXPECT_EQ(filterPresetBrowser(items, filter), c.rows) << c.criterion;
    }
}

TEST(PresetBrowserFilter, RecentsComeInRankOrder)
{
    std::vector<BrowserItem> items;
    // Rank 0 is first and a negative rank means not recent, so rows 1 and 4 drop out. The rest
    // sort by rank: row 2 (0), rows 5 and 6 (1), row 0 (2), row 3 (3).
    for (const int rank : { 2, -1, 0, 3, -1, 1, 1 })
    {
        std::string name = "R";
        name += std::to_string(rank);
        items.push_back(row(name));
        items.back().recentRank = rank;
    }
    BrowserFilter recents;
    recents.recentsOnly = true;
    // Ties keep the smaller index first.
    EXPECT_EQ(filterPresetBrowser(items, recents), (Rows { 2, 5, 6, 0, 3 }));

    // The search and the recents order combine. "R-1" does not contain "r1", so only the two rows
    // of rank 1 match.
    recents.search = "r1";
    EXPECT_EQ(filterPresetBrowser(items, recents), (Rows { 5, 6 }));

    // A long list with many ties still keeps input order within a rank.
    recents.search.clear();
    std::vector<BrowserItem> many;
    for (int i = 0; i < 60; ++i)
    {
        many.push_back(row("M"));
        // i = 0, 1, 2, 3 gives -1, 2, 1, 0 and then repeats. Each rank occurs 15 times in 60 rows,
        // and dropping the -1 rows leaves the 45 expected below.
        many.back().recentRank = (i * 7) % 4 - 1; // ranks -1..2
    }
    const auto rows = filterPresetBrowser(many, recents);
    ASSERT_EQ(rows.size(), 45u);
    for (std::size_t i = 1; i < rows.size(); ++i)
    {
        const int before = many[rows[i - 1]].recentRank;
        const int after = many[rows[i]].recentRank;
        // Equal ranks must keep rising indices; a sort that is not stable and does not compare the
        // index could break this.
        EXPECT_TRUE(before < after || (before == after && rows[i - 1] < rows[i])) << i;
    }
}

TEST(PresetBrowserFilter, TextEquality)
{
    EXPECT_TRUE(browserTextEquals("", ""));
    EXPECT_TRUE(browserTextEquals("Deep Pad", "dEEP pAD"));
    EXPECT_FALSE(browserTextEquals("Pad", "Pads"));
    EXPECT_FALSE(browserTextEquals("\xC3\x89", "\xC3\xA9"));
    // These two characters differ by 0x20, just as upper and lower case letters do, so folding by
    // that bit alone would make them equal.
    EXPECT_FALSE(browserTextEquals("[", "{")); // only A-Z are folded
}
} // namespace
