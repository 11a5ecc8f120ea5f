/*
 * Checks outside bytes before a juce::String is made of them. utf8Text relies on isUtf8Text for
 * the null, size and encoding tests, so its own conversion needs none.
 */
#include "services/platform/Utf8Text.h"

#include <cstring>
#include <limits>

namespace tembra::platform
{
bool isUtf8Text(const void* data, std::size_t size) noexcept
{
    if (size == 0)
        return true;
    // The framework calls take an int length, so a larger size is refused before the casts could
    // cut it short.
    if (data == nullptr || size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return false;
    const auto* text = static_cast<const char*>(data);
    return std::memchr(text, 0, size) == nullptr && juce::CharPointer_UTF8::isValidString(text, static_cast<int>(size));
}

std::optional<juce::String> utf8Text(const void* data, std::size_t size)
{
    if (!isUtf8Text(data, size))
        return std::nullopt;
    if (size == 0)
        return juce::String();
    return juce::String::fromUTF8(static_cast<const char*>(data), static_cast<int>(size));
}
} // namespace tembra::platform
