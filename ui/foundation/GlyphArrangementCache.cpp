/*
 * Finds laid-out texts through a map into a list ordered by last use; fontIndex supplies the
 * number that stands for the font in the key given to get.
 */
#include "ui/foundation/GlyphArrangementCache.h"

namespace tembra::ui::typography
{
int GlyphArrangementCache::fontIndex(const juce::Font& font)
{
    const int found = fonts.indexOf(font);
    if (found >= 0)
        return found;
    if (fonts.size() >= maxFonts)
        clear(); // indices must never point at another font
    fonts.add(font);
    return fonts.size() - 1;
}

const juce::GlyphArrangement& GlyphArrangementCache::get(const Key& key, const juce::Font& font)
{
    if (const auto found = lookup.find(key); found != lookup.end())
    {
        // Splicing moves the node but keeps its iterator valid, so lookup needs no change.
        entries.splice(entries.begin(), entries, found->second);
        return found->second->second;
    }

    juce::GlyphArrangement arrangement;
    arrangement.addFittedText(font, key.text, 0.0f, 0.0f, static_cast<float>(key.width), static_cast<float>(key.height),
                              juce::Justification(key.justification), key.maximumLines, key.minimumHorizontalScale);
    ++builds;
    entries.emplace_front(key, std::move(arrangement));
    lookup.emplace(key, entries.begin());
    if (static_cast<int>(entries.size()) > maxArrangements)
    {
        // The key is read from the last node, so the map entry goes before the node does.
        lookup.erase(entries.back().first);
        entries.pop_back();
    }
    return entries.front().second;
}

// References from get and indices from fontIndex end here, while builds keeps counting.
void GlyphArrangementCache::clear()
{
    entries.clear();
    lookup.clear();
    fonts.clear();
}
} // namespace tembra::ui::typography
