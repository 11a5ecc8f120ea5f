#include "plugin/state/NaturalTextOrder.h"

#include <algorithm>

namespace tembra::text
{
namespace
{
// Reads past the end as the terminating zero, as a C string would.
struct Cursor
{
    std::string_view text;
    std::size_t at = 0;

    unsigned char peek() const noexcept { return at < text.size() ? (unsigned char) text[at] : 0; }
    unsigned char next() noexcept
    {
        const auto c = peek();
        ++at;
        return c;
    }
};

bool isSpace(unsigned char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }
bool isDigit(unsigned char c) noexcept { return c >= '0' && c <= '9'; }
bool isLetterOrDigit(unsigned char c) noexcept { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
unsigned char upper(unsigned char c) noexcept { return c >= 'a' && c <= 'z' ? (unsigned char) (c - 'a' + 'A') : c; }

// Digit runs with a leading zero compare digit by digit, as fractions would.
int compareLeftAligned(Cursor a, Cursor b) noexcept
{
    for (;;)
    {
        const auto c1 = a.next(), c2 = b.next();
        const bool d1 = isDigit(c1), d2 = isDigit(c2);
        if (!(d1 || d2))
            return 0;
        if (!d1)
            return -1;
        if (!d2)
            return 1;
        if (c1 != c2)
            return c1 < c2 ? -1 : 1;
    }
}

// Other digit runs compare as numbers: the longer run is larger, else the first differing digit.
int compareRightAligned(Cursor a, Cursor b) noexcept
{
    for (int bias = 0;;)
    {
        const auto c1 = a.next(), c2 = b.next();
        const bool d1 = isDigit(c1), d2 = isDigit(c2);
        if (!(d1 || d2))
            return bias;
        if (!d1)
            return -1;
        if (!d2)
            return 1;
        if (c1 != c2 && bias == 0)
            bias = c1 < c2 ? -1 : 1;
    }
}
} // namespace

bool isPlainAscii(std::string_view text) noexcept
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char) c < 0x80 && c != 0; });
}

int compareNaturalAscii(std::string_view first, std::string_view second) noexcept
{
    // Names share long prefixes ("FX Slot 12 Space ..."). Within a common
    // prefix both texts move in step and compare equal; after a character that
    // is neither space nor digit the walk is at the start of a round, so it
    // may start there (not the first round) with the same result.
    const auto common = std::mismatch(first.begin(), first.begin() + (std::ptrdiff_t) std::min(first.size(), second.size()),
                                      second.begin()).first - first.begin();
    std::size_t start = (std::size_t) common;
    while (start > 0 && (isSpace((unsigned char) first[start - 1]) || isDigit((unsigned char) first[start - 1])))
        --start;
    Cursor a{first, start}, b{second, start};
    for (bool firstLoop = start == 0;; firstLoop = false)
    {
        const bool space1 = isSpace(a.peek()), space2 = isSpace(b.peek());
        if (!firstLoop && (space1 != space2))
        {
            if (a.peek() == 0)
                return -1;
            if (b.peek() == 0)
                return 1;
            return space2 ? 1 : -1;
        }
        while (isSpace(a.peek()))
            ++a.at;
        while (isSpace(b.peek()))
            ++b.at;

        if (isDigit(a.peek()) && isDigit(b.peek()))
        {
            const int result = (a.peek() == '0' || b.peek() == '0') ? compareLeftAligned(a, b) : compareRightAligned(a, b);
            if (result != 0)
                return result;
        }

        auto c1 = a.next(), c2 = b.next();
        if (c1 != c2)
        {
            c1 = upper(c1);
            c2 = upper(c2);
        }
        if (c1 == c2)
        {
            if (c1 == 0)
                return 0;
            continue;
        }
        const bool alnum1 = isLetterOrDigit(c1), alnum2 = isLetterOrDigit(c2);
        if (alnum2 && !alnum1)
            return -1;
        if (alnum1 && !alnum2)
            return 1;
        return c1 < c2 ? -1 : 1;
    }
}
} // namespace tembra::text
