/*
 * Tests preset rows against the drawer's settings in two stages: passesFields for the switches,
 * bands and box texts, then passesSearch for the typed words. A row must satisfy both, and a
 * criterion left empty or at its "any" setting lets it through. browserMatches answers for one
 * row, while filterPresetBrowser walks the list and returns positions into it. Nothing is kept
 * between calls, so those positions hold only for the vector that was passed in.
 */
#include "content/presets/PresetBrowserFilter.h"

#include "content/presets/AsciiText.h"

#include <algorithm>

namespace tembra::preset
{
namespace
{
// Unlike std::isspace, this does not depend on the locale and is well defined for negative char
// values, such as bytes of UTF-8 text.
constexpr bool isBlank(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The first items of the drawer's bank, character and genre boxes match every row.
bool isWildcard(std::string_view criterion) noexcept
{
    for (const std::string_view wildcard : { "all", "all types", "all banks", "all genres", "all characters" })
        if (browserTextEquals(criterion, wildcard))
            return true;
    return false;
}

// Compares the whole text, not a part: "Bass" accepts "bass" but not "Bass Lead".
bool fieldMatches(std::string_view value, std::string_view criterion) noexcept
{
    return criterion.empty() || isWildcard(criterion) || browserTextEquals(value, criterion);
}

bool bandMatches(int score, int band) noexcept
{
    if (band <= static_cast<int>(BrowserBand::any))
        return true;
    if (band == static_cast<int>(BrowserBand::low))
        return score < 34;
    if (band == static_cast<int>(BrowserBand::mid))
    {
        const int clamped = std::clamp(score, 0, 100);
        return clamped >= 34 && clamped <= 66;
    }
    return score >= 67;
}

std::string searchableText(const BrowserItem& item)
{
    std::string text;
    for (const std::string* field : { &item.name, &item.type, &item.bank, &item.author, &item.description,
                                      &item.character, &item.genre, &item.tags })
    {
        if (field->empty())
            continue;
        // The space keeps fields apart. Search words hold no blanks, so none can match across a
        // border: name "Sub" and type "Bass" give "sub bass", which "subbass" does not find.
        if (! text.empty())
            text.push_back(' ');
        text += *field;
    }
    for (auto& c : text)
        c = lowerAsciiChar(c);
    return text;
}

// Lowers the search the same way as searchableText lowers the row, so a plain find is enough
// later. "  Warm  pad" becomes "warm" and "pad"; text of blanks alone gives no words.
std::vector<std::string> searchWords(std::string_view search)
{
    const std::string lowered = lowerAscii(search);
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < lowered.size())
    {
        while (i < lowered.size() && isBlank(lowered[i]))
            ++i;
        const std::size_t start = i;
        while (i < lowered.size() && ! isBlank(lowered[i]))
            ++i;
        // After trailing blanks i equals start. An empty word would match every row, yet it would
        // make the list non-empty and force the row text to be built.
        if (i > start)
            words.emplace_back(lowered.substr(start, i - start));
    }
    return words;
}

// Every criterion except the search, cheapest first.
bool passesFields(const BrowserItem& item, const BrowserFilter& filter) noexcept
{
    // A source number outside the enum reaches default and restricts nothing. The factory and
    // packs cases each look at one flag, so a row with both set appears under either.
    switch (static_cast<BrowserSource>(filter.source))
    {
        case BrowserSource::factory:
            if (! item.factory)
                return false;
            break;
        case BrowserSource::user:
            if (item.factory || item.pack)
                return false;
            break;
        case BrowserSource::packs:
            if (! item.pack)
                return false;
            break;
        case BrowserSource::all:
        default: break;
    }
    if (filter.favouritesOnly && ! item.favourite)
        return false;
    if (filter.recentsOnly && item.recentRank < 0)
        return false;
    if (! bandMatches(item.brightness, filter.brightness) || ! bandMatches(item.motion, filter.motion)
        || ! bandMatches(item.cpu, filter.cpu))
        return false;
    if (filter.mpe == static_cast<int>(BrowserMpe::only) && ! item.mpe)
        return false;
    if (filter.mpe == static_cast<int>(BrowserMpe::without) && item.mpe)
        return false;

    // Ticked types are alternatives, one match being enough, and they replace filter.type
    // entirely. They are compared directly, so a wildcard text has no special meaning here.
    if (! filter.types.empty())
    {
        const bool ticked = std::any_of(filter.types.begin(), filter.types.end(),
                                        [&item](const std::string& type) { return browserTextEquals(item.type, type); });
        if (! ticked)
            return false;
    }
    else if (! fieldMatches(item.type, filter.type))
    {
        return false;
    }
    return fieldMatches(item.bank, filter.bank) && fieldMatches(item.character, filter.character)
        && fieldMatches(item.genre, filter.genre);
}

bool passesSearch(const BrowserItem& item, const std::vector<std::string>& words)
{
    if (words.empty())
        return true;
    const std::string text = searchableText(item);
    // Every word must occur, in any order, in any field and also inside a longer word: "ad" finds
    // "pad".
    for (const auto& word : words)
        if (text.find(word) == std::string::npos)
            return false;
    return true;
}
} // namespace

bool browserTextEquals(std::string_view a, std::string_view b) noexcept
{
    // Must come before the loop, which indexes b by the length of a.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAsciiChar(a[i]) != lowerAsciiChar(b[i]))
            return false;
    return true;
}

bool browserMatches(const BrowserItem& item, const BrowserFilter& filter)
{
    return passesFields(item, filter) && passesSearch(item, searchWords(filter.search));
}

std::vector<std::size_t> filterPresetBrowser(const std::vector<BrowserItem>& items, const BrowserFilter& filter)
{
    // The words are split once for the whole list.
    const auto words = searchWords(filter.search);
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (passesFields(items[i], filter) && passesSearch(items[i], words))
            rows.push_back(i);

    // std::sort is not stable, so equal ranks are settled by position. Ranks 2, 0, 2 at positions
    // 0, 1, 2 give 1, 0, 2. passesFields has already removed the negative ranks.
    if (filter.recentsOnly)
        std::sort(rows.begin(), rows.end(), [&items](std::size_t a, std::size_t b) {
            const int rankA = items[a].recentRank;
            const int rankB = items[b].recentRank;
            return rankA != rankB ? rankA < rankB : a < b; // ties: the earlier row first
        });
    return rows;
}
} // namespace tembra::preset
