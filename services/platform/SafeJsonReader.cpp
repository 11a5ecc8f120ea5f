#include "services/platform/SafeJsonReader.h"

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
            if (++depth > maxDepth)
                return false;
        }
        else if (c == '}' || c == ']')
            --depth;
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
    if (std::memchr(text, 0, size) != nullptr || !juce::CharPointer_UTF8::isValidString(text, static_cast<int>(size)))
        return {};
    if (!jsonDepthWithin(text, size, limits.maxDepth))
        return {};
    juce::var result;
    if (juce::JSON::parse(juce::String::fromUTF8(text, static_cast<int>(size)), result).failed())
        return {};
    return result;
}

juce::var readJsonFile(const juce::File& file, const JsonReadLimits& limits)
{
    if (!file.existsAsFile())
        return {};
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return {};
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock(bytes, static_cast<::ssize_t>(limits.maxBytes + 1));
    return parseJsonBytes(bytes.getData(), bytes.getSize(), limits);
}
} // namespace tembra::platform
