// A least-recently-used cache of laid-out texts (JUCE 7 has no LRU cache of
// its own) and the list of fonts its keys refer to by index.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <list>
#include <map>
#include <tuple>

namespace tembra::ui::typography
{
class GlyphArrangementCache
{
public:
    static constexpr int maxArrangements = 4096;
    static constexpr int maxFonts = 256;

    struct Key
    {
        int fontIndex;
        juce::String text;
        int width;
        int height;
        int justification;
        int maximumLines;
        float minimumHorizontalScale;

        bool operator<(const Key& other) const
        {
            return std::tie(fontIndex, text, width, height, justification, maximumLines, minimumHorizontalScale)
                   < std::tie(other.fontIndex, other.text, other.width, other.height, other.justification,
                              other.maximumLines, other.minimumHorizontalScale);
        }
    };

    // The index of the font, appending it; a 257th font empties both lists first.
    int fontIndex(const juce::Font& font);

    // The arrangement of the text in a box at the origin, laid out on a miss.
    const juce::GlyphArrangement& get(const Key& key, const juce::Font& font);

    void clear();
    int size() const noexcept { return static_cast<int>(entries.size()); }
    int fontCount() const noexcept { return fonts.size(); }
    juce::Font font(int position) const { return fonts[position]; }
    std::uint64_t built() const noexcept { return builds; }

private:
    using Entries = std::list<std::pair<Key, juce::GlyphArrangement>>; // most recent first
    Entries entries;
    std::map<Key, Entries::iterator> lookup;
    juce::Array<juce::Font> fonts;
    std::uint64_t builds = 0;
};
} // namespace tembra::ui::typography
