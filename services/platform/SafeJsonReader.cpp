/*
 * Reads JSON from outside files in stages and gives a void var if one of them fails. The bytes are
 * loaded under a size cap, checked as UTF-8 without null bytes, and passed through three scans for
 * depth, number length and parser preconditions. Only then does the framework's parser run. Each
 * scan keeps its own small state and builds nothing, so their order among themselves does not
 * matter.
 */
#include "services/platform/SafeJsonReader.h"

#include "services/platform/RegularFileInput.h"

#include <cstring>

namespace tembra::platform
{
bool jsonDepthWithin(const char* text, std::size_t size, int maxDepth) noexcept
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < size; ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
        {
            // With maxDepth 2, the third bracket of "[[[" makes depth 3 and fails.
            if (++depth > maxDepth)
                return false;
        }
        else if (c == '}' || c == ']')
            --depth;
    }
    return true;
}

bool jsonNumbersFit(const char* text, std::size_t size) noexcept
{
    constexpr int maxIntegerDigits = 18; // 10^18 - 1 fits a signed 64-bit integer
    constexpr int maxExponentDigits = 9; // and 10^9 - 1 a 32-bit one
    enum class Place
    {
        outside,
        inString,
        integer,
        fraction,
        exponentStart,
        exponent
    };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    auto place = Place::outside;
    int digits = 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        const char c = text[i];
        // In this switch, continue means the character belongs to the number or string being read;
        // break sends the same character to the code below, which may start something new with it.
        switch (place)
        {
            case Place::inString:
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    place = Place::outside;
                continue;
            case Place::integer:
                if (isDigit(c))
                {
                    // Leading zeros count as digits too, and a 19th digit fails.
                    if (++digits > maxIntegerDigits)
                        return false;
                    continue;
                }
                if (c == '.')
                {
                    place = Place::fraction;
                    continue;
                }
                if (c == 'e' || c == 'E')
                {
                    place = Place::exponentStart;
                    continue;
                }
                break;
            case Place::fraction:
                if (isDigit(c))
                    continue;
                if (c == 'e' || c == 'E')
                {
                    place = Place::exponentStart;
                    continue;
                }
                break;
            case Place::exponentStart:
                // digits still holds the integer part's count: in "12e+345" it is 2 here, goes to
                // 0 and then counts 3. A sign is used up; anything else falls through to be read
                // as an exponent character.
                digits = 0;
                place = Place::exponent;
                if (c == '+' || c == '-')
                    continue;
                [[fallthrough]];
            case Place::exponent:
                if (isDigit(c))
                {
                    if (++digits > maxExponentDigits)
                        return false;
                    continue;
                }
                break;
            case Place::outside:
                break;
        }
        // Outside any number: a quote opens a string, a digit starts a number.
        place = Place::outside;
        if (c == '"')
            place = Place::inString;
        else if (isDigit(c))
        {
            place = Place::integer;
            digits = 1;
        }
    }
    return true;
}

bool jsonParserPreconditionsHold(const char* text, std::size_t size) noexcept
{
    // Follows the parser's view of the text up to where it would stop: strings
    // in either quote, escapes, and whether an object waits for a name. What
    // the parser would refuse anyway may be read loosely here.
    constexpr int maxNesting = 256;
    // One entry for each open container, true for an object, so a comma can tell whether a name
    // comes next.
    bool inObject[maxNesting] {};
    int depth = 0;
    bool expectName = false;
    const auto isSpace = [](char c) { return c == ' ' || (c >= 9 && c <= 13); };
    for (std::size_t i = 0; i < size; ++i)
    {
        const char c = text[i];
        if (c == '"' || c == '\'')
        {
            // A single-quoted string is skipped like the others but is not treated as a name.
            const bool name = expectName && c == '"';
            const auto start = i + 1;
            for (++i; i < size && text[i] != c; ++i)
                if (text[i] == '\\')
                    ++i;
            // In {"":1} the closing quote sits at start, so i has not moved.
            if (name && i == start)
                return false; // an empty property name
            expectName = false;
            continue;
        }
        if (isSpace(c))
            continue;
        // The minus in "1e-5" is part of an exponent and is passed over; "- 5" goes on, "-x"
        // fails.
        if (c == '-' && (i == 0 || (text[i - 1] != 'e' && text[i - 1] != 'E')))
        {
            auto next = i + 1;
            while (next < size && isSpace(text[next]))
                ++next;
            if (next >= size || text[next] < '0' || text[next] > '9')
                return false; // a minus sign the parser reads a digit after
        }
        if (c == '{' || c == '[')
        {
            // Keeps the write below inside the array, whatever depth limit the caller chose.
            if (depth == maxNesting)
                return false;
            inObject[depth++] = c == '{';
            expectName = c == '{';
            continue;
        }
        if (c == '}' || c == ']')
        {
            // A closing bracket with nothing open also ends the scan here, before depth could be
            // used as an index.
            if (--depth <= 0)
                return true; // the parser reads nothing after the outermost value
            expectName = false;
            continue;
        }
        if (c == ',' && depth > 0)
        {
            // In {"a":[1,2],"b":3} the first comma sees the array and expects no name; the second
            // sees the object and does.
            expectName = inObject[depth - 1];
            continue;
        }
        // A visible character where a name is due stops the parser; a control
        // or non-ASCII one may be a space to it: keep waiting for the name.
        if (expectName && c > ' ' && c < 0x7f)
            expectName = false;
    }
    return true;
}

juce::var parseJsonBytes(const void* data, std::size_t size, const JsonReadLimits& limits)
{
    if (data == nullptr || size == 0 || size > limits.maxBytes)
        return {};
    auto* text = static_cast<const char*>(data);
    if (size >= 3 && std::memcmp(text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        size -= 3;
    }
    // A null byte could end the string early, so that the parser saw less text than the scans.
    if (std::memchr(text, 0, size) != nullptr || !juce::CharPointer_UTF8::isValidString(text, static_cast<int>(size)))
        return {};
    if (!jsonDepthWithin(text, size, limits.maxDepth) || !jsonNumbersFit(text, size)
        || !jsonParserPreconditionsHold(text, size))
        return {};
    juce::var result;
    if (juce::JSON::parse(juce::String::fromUTF8(text, static_cast<int>(size)), result).failed())
        return {};
    return result;
}

juce::var readJsonFile(const juce::File& file, const JsonReadLimits& limits)
{
    juce::MemoryBlock bytes;
    // Bytes that pass here are within maxBytes, so the size test in parseJsonBytes then refuses
    // only an empty file.
    if (readRegularFile(file, limits.maxBytes, bytes) != FileOpenError::none)
        return {};
    return parseJsonBytes(bytes.getData(), bytes.getSize(), limits);
}
} // namespace tembra::platform
