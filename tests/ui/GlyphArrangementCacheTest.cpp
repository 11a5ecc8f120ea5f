// The laid-out text cache: least recently used entries go first, and a font
// beyond the list's limit empties both lists so no index names another font.
#include "ui/foundation/GlyphArrangementCache.h"

#include <gtest/gtest.h>

using tembra::ui::typography::GlyphArrangementCache;

namespace
{
GlyphArrangementCache::Key key(int fontIndex, int n)
{
    return { fontIndex, "text " + juce::String(n), 100, 20, juce::Justification::centred, 1, 0.7f };
}
} // namespace

TEST(GlyphArrangementCache, EvictsTheLeastRecentlyUsedArrangement)
{
    GlyphArrangementCache cache;
    const juce::Font font(12.0f);
    const int index = cache.fontIndex(font);
    for (int n = 0; n < GlyphArrangementCache::maxArrangements; ++n)
        cache.get(key(index, n), font);
    EXPECT_EQ(cache.size(), GlyphArrangementCache::maxArrangements);
    cache.get(key(index, 0), font); // used again: now the most recent
    const auto built = cache.built();
    cache.get(key(index, GlyphArrangementCache::maxArrangements), font);
    EXPECT_EQ(cache.size(), GlyphArrangementCache::maxArrangements);
    cache.get(key(index, 0), font);
    EXPECT_EQ(cache.built(), built + 1) << "entry 0 stayed";
    cache.get(key(index, 1), font);
    EXPECT_EQ(cache.built(), built + 2) << "entry 1 was the oldest and went";
}

TEST(GlyphArrangementCache, FontsKeepTheirIndexUntilTheListOverflows)
{
    GlyphArrangementCache cache;
    for (int i = 0; i < GlyphArrangementCache::maxFonts; ++i)
        EXPECT_EQ(cache.fontIndex(juce::Font(5.0f + static_cast<float>(i))), i);
    EXPECT_EQ(cache.fontIndex(juce::Font(5.0f)), 0);
    cache.get(key(0, 1), juce::Font(5.0f));
    EXPECT_EQ(cache.fontIndex(juce::Font(500.0f)), 0) << "the 257th font starts a new list";
    EXPECT_EQ(cache.fontCount(), 1);
    EXPECT_EQ(cache.size(), 0);
}
