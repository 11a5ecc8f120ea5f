#include "services/platform/SafeXmlReader.h"

#include <cstring>

namespace tembra::platform
{
namespace
{
bool startsWith(const char* text, std::size_t size, std::size_t at, const char* prefix) noexcept
{
    const auto length = std::strlen(prefix);
    return at + length <= size && std::memcmp(text + at, prefix, length) == 0;
}

// Position just past `terminator` at or after `from`, or size + 1 when absent.
std::size_t skipPast(const char* text, std::size_t size, std::size_t from, const char* terminator) noexcept
{
    const auto length = std::strlen(terminator);
    for (std::size_t i = from; i + length <= size; ++i)
        if (std::memcmp(text + i, terminator, length) == 0)
            return i + length;
    return size + 1;
}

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
    if (error != nullptr)
        *error = reason;
    if (message != nullptr)
        *message = describe(reason);
    return nullptr;
}
} // namespace

XmlReadError scanXmlStructure(const char* text, std::size_t size, const XmlReadLimits& limits) noexcept
{
    int depth = 0;
    long long elements = 0;
    std::size_t i = 0;
    while (i < size)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        if (startsWith(text, size, i, "<?"))
            i = skipPast(text, size, i + 2, "?>");
        else if (startsWith(text, size, i, "<!--"))
            i = skipPast(text, size, i + 4, "-->");
        else if (startsWith(text, size, i, "<![CDATA["))
            i = skipPast(text, size, i + 9, "]]>");
        else if (startsWith(text, size, i, "<!"))
            return XmlReadError::doctype;
        else if (startsWith(text, size, i, "</"))
        {
            i = skipPast(text, size, i + 2, ">");
            depth = depth > 0 ? depth - 1 : 0;
        }
        else
        {
            // A start tag: find its end outside quoted attribute values.
            char quote = 0;
            std::size_t j = i + 1;
            for (; j < size; ++j)
            {
                const char c = text[j];
                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }
            if (j >= size)
                return XmlReadError::malformed;
            if (++elements > limits.maxElements)
                return XmlReadError::tooDeep;
            if (text[j - 1] != '/' && ++depth > limits.maxDepth)
                return XmlReadError::tooDeep;
            i = j + 1;
        }
        if (i > size)
            return XmlReadError::malformed;
    }
    return XmlReadError::none;
}

std::unique_ptr<juce::XmlElement> parseXmlBytes(const void* data, std::size_t size, const XmlReadLimits& limits,
                                                XmlReadError* error, juce::String* message)
{
    if (size > limits.maxBytes)
        return fail(XmlReadError::tooLarge, error, message);
    auto text = static_cast<const char*>(data);
    if (size >= 3 && (unsigned char) text[0] == 0xef && (unsigned char) text[1] == 0xbb && (unsigned char) text[2] == 0xbf)
    {
        text += 3;
        size -= 3;
    }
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
        fail(XmlReadError::malformed, error, message);
        if (message != nullptr && document.getLastParseError().isNotEmpty())
            *message = document.getLastParseError();
        return nullptr;
    }
    if (error != nullptr)
        *error = XmlReadError::none;
    if (message != nullptr)
        message->clear();
    return root;
}

std::unique_ptr<juce::XmlElement> readXmlFile(const juce::File& file, const XmlReadLimits& limits,
                                              XmlReadError* error, juce::String* message)
{
    if (!file.existsAsFile())
        return fail(XmlReadError::missing, error, message);
    juce::FileInputStream stream(file);
    if (!stream.openedOk())
        return fail(XmlReadError::unreadable, error, message);
    if (stream.getTotalLength() > (juce::int64) limits.maxBytes)
        return fail(XmlReadError::tooLarge, error, message);

    // The file may grow while it is read: never take more than the cap + 1.
    juce::MemoryBlock bytes;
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
