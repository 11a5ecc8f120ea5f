/*
 * Turns XML bytes or a file into a juce::XmlElement tree, or returns null with a reason.
 * readXmlFile collects a bounded number of bytes and hands them to parseXmlBytes, which checks
 * size, byte-order mark and encoding, then runs scanXmlStructure before juce::XmlDocument is
 * built. The scan drives an XmlScanner, a cursor over the text whose skip methods move past one
 * construct or return false. The order matters: the recursive parser must see just the text whose
 * depth and element count the scan has already accepted. Failures leave through fail, so the error
 * code and message are filled alike.
 */
#include "services/platform/SafeXmlReader.h"

#include "services/platform/RegularFileInput.h"

#include <cstring>

namespace tembra::platform
{
namespace
{
bool startsWith(const char* text, std::size_t size, std::size_t at, const char* prefix) noexcept
{
    const auto length = std::strlen(prefix);
    // The length test comes first, so memcmp is not asked to read beyond the end of the text.
    return at + length <= size && std::memcmp(text + at, prefix, length) == 0;
}

// Position just past `terminator` at or after `from`, or size + 1 when absent.
std::size_t skipPast(const char* text, std::size_t size, std::size_t from, const char* terminator) noexcept
{
    const auto length = std::strlen(terminator);
    for (std::size_t i = from; i + length <= size; ++i)
        if (std::memcmp(text + i, terminator, length) == 0)
            return i + length;
    // A terminator that ends the text gives size, a valid end position, so "absent" needs the
    // larger value size + 1. A start beyond the end skips the loop and gives the same answer.
    return size + 1;
}

bool isXmlSpace(char c) noexcept
{
    // The range 9 to 13 covers tab, line feed, vertical tab, form feed and carriage return.
    return c == ' ' || (c >= 9 && c <= 13);
}

bool isNameChar(char c) noexcept
{
    // ASCII only: a byte of a multi-byte UTF-8 character ends a name here, so a tag with accented
    // letters is refused by the scan.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':'
           || c == '.';
}

bool isHexDigit(char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A cursor over text it does not own. The skip methods that return bool may leave the position
// part-way through a construct on false, so callers give up then instead of trying another
// reading.
struct XmlScanner
{
    const char* text;
    std::size_t size;
    std::size_t at = 0;

    bool atEnd() const noexcept { return at >= size; }
    // Past the end this gives NUL, which matches no delimiter. Callers can therefore look ahead
    // without a bounds check, but a loop that waits for a certain character must also test atEnd.
    char peek(std::size_t ahead = 0) const noexcept { return at + ahead < size ? text[at + ahead] : '\0'; }
    void advance(std::size_t n) noexcept { at += n; }
    bool startsWith(const char* prefix) const noexcept { return ::tembra::platform::startsWith(text, size, at, prefix); }

    // Past `terminator`, searched from `from` characters ahead; false when absent.
    bool skipPast(std::size_t from, const char* terminator) noexcept
    {
        const auto end = ::tembra::platform::skipPast(text, size, at + from, terminator);
        if (end > size)
            return false;
        at = end;
        return true;
    }

    void skipSpace() noexcept
    {
        while (!atEnd() && isXmlSpace(peek()))
            ++at;
    }

    // A tag or attribute name: the framework asserts on a name that starts
    // with a digit, "-" or ".", so those are refused here.
    bool skipName() noexcept
    {
        const char first = peek();
        // An underscore or colon may start a name, since of the characters isNameChar accepts just
        // the digits, "-" and "." are ruled out.
        if (atEnd() || !isNameChar(first) || first == '-' || first == '.' || (first >= '0' && first <= '9'))
            return false;
        while (!atEnd() && isNameChar(peek()))
            ++at;
        return true;
    }

    // One of the five named entities or a character reference of a real,
    // non-zero code point, ended by ";".
    bool skipEntity() noexcept
    {
        for (const char* named : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
            if (startsWith(named))
            {
                at += std::strlen(named);
                return true;
            }
        // The position is still on the "&" here, so the "#" is one character ahead and a possible
        // "x" two ahead.
        if (peek(1) != '#')
            return false;
        const bool hex = peek(2) == 'x' || peek(2) == 'X';
        std::size_t i = at + (hex ? 3 : 2);
        long long code = 0;
        int digits = 0;
        for (; i < size && text[i] != ';'; ++i, ++digits)
        {
            const char d = text[i];
            // At most eight digits are taken, leading zeros included, so the sum stays far inside
            // long long and a long run of digits cannot overflow it.
            if (digits >= 8 || !(hex ? isHexDigit(d) : (d >= '0' && d <= '9')))
                return false;
            // Setting bit 0x20 lowers a letter, so "F" and "f" both give 15. For "&#x41;" the code
            // goes 4, then 4 * 16 + 1 = 65, and the position ends six characters further on.
            code = code * (hex ? 16 : 10) + (d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
        }
        // Refuses a reference without ";" or digits, code point zero, values above the Unicode
        // range and the surrogate range D800 to DFFF, which stands for no character.
        if (i >= size || digits == 0 || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        at = i + 1;
        return true;
    }

    // "<" name, then name="value" pairs, then ">" (opens) or "/>".
    bool skipStartTag(bool& opens) noexcept
    {
        ++at;
        if (!skipName())
            return false;
        for (;;)
        {
            // Remembered before the space is skipped: an attribute must be set off by white space,
            // so a="1"b="2" is refused, while ">" and "/>" may follow directly.
            const bool spaced = isXmlSpace(peek());
            skipSpace();
            if (startsWith("/>"))
            {
                at += 2;
                opens = false;
                return true;
            }
            if (peek() == '>')
            {
                ++at;
                opens = true;
                return true;
            }
            if (!spaced || !skipName())
                return false;
            skipSpace();
            if (peek() != '=')
                return false;
            ++at;
            skipSpace();
            const char quote = peek();
            if (quote != '"' && quote != '\'')
                return false;
            ++at;
            while (peek() != quote)
            {
                // At the end of the text peek gives NUL, which never equals the quote, so without
                // the atEnd test an unclosed value would loop for ever. A raw "<" in a value is
                // refused too.
                if (atEnd() || peek() == '<')
                    return false;
                if (peek() == '&')
                {
                    if (!skipEntity())
                        return false;
                }
                else
                    ++at;
            }
            ++at;
        }
    }
};

const char* describe(XmlReadError error) noexcept
{
    switch (error)
    {
        case XmlReadError::none: return "";
        case XmlReadError::missing: return "The file does not exist.";
        case XmlReadError::unreadable: return "The file cannot be read.";
        case XmlReadError::tooLarge: return "The file exceeds its size limit.";
        case XmlReadError::notText: return "The file is not UTF-8 text.";
        case XmlReadError::doctype: return "XML declarations and entities are not allowed.";
        case XmlReadError::tooDeep: return "XML nesting or element limit exceeded.";
        case XmlReadError::malformed: return "The XML cannot be parsed.";
    }
    return "";
}

std::unique_ptr<juce::XmlElement> fail(XmlReadError reason, XmlReadError* error, juce::String* message)
{
    // Both outputs are optional. The null result lets a caller report and return in one statement.
    if (error != nullptr)
        *error = reason;
    if (message != nullptr)
        *message = describe(reason);
    return nullptr;
}
} // namespace

XmlReadError scanXmlStructure(const char* text, std::size_t size, const XmlReadLimits& limits) noexcept
{
    // A strict tokeniser: every document it passes is read by the framework's
    // parser token for token the same way, so the depth counted here is the
    // parser's recursion depth. Anything the two could read differently
    // (attribute syntax errors, stray entities, names with other characters,
    // instructions inside elements) is refused instead of guessed.
    XmlScanner scan { text, size };
    // For <a><b/></a> the count reaches 2 elements while depth goes to 1 at <a>, stays there for
    // <b/>, and returns to 0 at </a>, which ends the scan.
    long long elements = 0;
    int depth = 0;
    bool rootSeen = false;
    while (!scan.atEnd())
    {
        const char c = scan.peek();
        if (c != '<')
        {
            // Before the root only white space may stand between constructs. Afterwards text is
            // passed byte by byte, which suits UTF-8 because no byte of a multi-byte character
            // equals "<" or "&".
            if (!rootSeen)
            {
                if (!isXmlSpace(c))
                    return XmlReadError::malformed;
                scan.advance(1);
            }
            else if (c == '&')
            {
                if (!scan.skipEntity())
                    return XmlReadError::malformed;
            }
            else
                scan.advance(1);
            continue;
        }
        // The longer prefixes are tested first: comments and CDATA sections also begin with "<!"
        // and would otherwise be reported as doctype.
        if (scan.startsWith("<!--"))
        {
            // The search starts after the four opening characters, so the dashes of "<!--" cannot
            // serve as part of the closing "-->".
            if (!scan.skipPast(4, "-->"))
                return XmlReadError::malformed;
        }
        else if (scan.startsWith("<![CDATA["))
        {
            if (!rootSeen || !scan.skipPast(9, "]]>"))
                return XmlReadError::malformed;
        }
        else if (scan.startsWith("<!"))
            return XmlReadError::doctype;
        else if (scan.startsWith("<?"))
        {
            // The framework's parser loops for ever on an instruction followed
            // by text inside an element; only the prolog may hold them.
            if (rootSeen || !scan.skipPast(2, "?>"))
                return XmlReadError::malformed;
        }
        else if (scan.startsWith("</"))
        {
            // An end tag needs an open element, which keeps depth from going below zero. Its name
            // is not compared with that of the start tag.
            if (depth == 0 || !scan.skipPast(2, ">"))
                return XmlReadError::malformed;
            if (--depth == 0)
                return XmlReadError::none; // the parser reads nothing after the root
        }
        else
        {
            bool opens = false;
            if (!scan.skipStartTag(opens))
                return XmlReadError::malformed;
            // Each start tag counts as an element, but only one that opens raises the depth. With
            // maxDepth 64, the 65th nested opening tag gives tooDeep.
            if (++elements > limits.maxElements || (opens && ++depth > limits.maxDepth))
                return XmlReadError::tooDeep;
            rootSeen = true;
            if (depth == 0)
                return XmlReadError::none; // a self-closing root
        }
    }
    return XmlReadError::malformed; // no root, or an element left open
}

std::unique_ptr<juce::XmlElement> parseXmlBytes(const void* data, std::size_t size, const XmlReadLimits& limits,
                                                XmlReadError* error, juce::String* message)
{
    // Checked before the byte-order mark is removed, so those three bytes count towards the cap.
    if (size > limits.maxBytes)
        return fail(XmlReadError::tooLarge, error, message);
    auto text = static_cast<const char*>(data);
    // The casts matter where char is signed: 0xef would otherwise compare as a negative number and
    // the mark would not be recognised.
    if (size >= 3 && (unsigned char) text[0] == 0xef && (unsigned char) text[1] == 0xbb && (unsigned char) text[2] == 0xbf)
    {
        text += 3;
        size -= 3;
    }
    // Size zero is tested first, so memchr is not called on an empty range. Input of nothing but a
    // byte-order mark ends here as notText.
    if (size == 0 || std::memchr(text, 0, size) != nullptr
        || !juce::CharPointer_UTF8::isValidString(text, (int) size))
        return fail(XmlReadError::notText, error, message);

    const auto structure = scanXmlStructure(text, size, limits);
    if (structure != XmlReadError::none)
        return fail(structure, error, message);

    juce::XmlDocument document(juce::String::fromUTF8(text, (int) size));
    auto root = document.getDocumentElement();
    if (root == nullptr)
    {
        // The general text goes in first, then the parser's own message replaces it when there is
        // one.
        fail(XmlReadError::malformed, error, message);
        if (message != nullptr && document.getLastParseError().isNotEmpty())
            *message = document.getLastParseError();
        return nullptr;
    }
    if (error != nullptr)
        *error = XmlReadError::none;
    // Clears text left from an earlier call, so a non-empty message goes with a failure.
    if (message != nullptr)
        message->clear();
    return root;
}

std::unique_ptr<juce::XmlElement> readXmlFile(const juce::File& file, const XmlReadLimits& limits,
                                              XmlReadError* error, juce::String* message)
{
    RegularFileInputStream stream(file);
    if (!stream.openedOk())
    {
        const auto why = stream.getError();
        // Anything but a missing file becomes unreadable. A path that is not a regular file keeps
        // that code but gets its own more exact message.
        fail(why == FileOpenError::missing ? XmlReadError::missing : XmlReadError::unreadable, error, message);
        if (message != nullptr && why == FileOpenError::notRegular)
            *message = describeFileOpenError(why);
        return nullptr;
    }
    // Refuses early on the reported length. The loop below still enforces the cap on the bytes
    // that really arrive.
    if (stream.getTotalLength() > (juce::int64) limits.maxBytes)
        return fail(XmlReadError::tooLarge, error, message);

    // The file may grow while it is read: never take more than the cap + 1.
    juce::MemoryBlock bytes;
    // The one extra byte is how parseXmlBytes notices an oversized file. With maxBytes 1048576, 64
    // full chunks of 16384 reach the limit, the next request is for 1 byte, and getting it makes
    // the size exceed maxBytes.
    const auto cap = limits.maxBytes + 1;
    char chunk[16384];
    while (bytes.getSize() < cap)
    {
        const auto wanted = (int) std::min<std::size_t>(sizeof(chunk), cap - bytes.getSize());
        const int got = stream.read(chunk, wanted);
        if (got < 0)
            return fail(XmlReadError::unreadable, error, message);
        if (got == 0)
            break;
        bytes.append(chunk, (std::size_t) got);
    }
    return parseXmlBytes(bytes.getData(), bytes.getSize(), limits, error, message);
}
} // namespace tembra::platform
