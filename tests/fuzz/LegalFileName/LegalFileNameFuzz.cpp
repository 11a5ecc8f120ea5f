// Any UTF-8 text as a typed name: the file name made of it holds no control
// character, no character a file system refuses, no trailing dot or space and
// no reserved device name, and the rule leaves its own output unchanged.
#include "services/platform/LegalFileName.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* text = reinterpret_cast<const char*>(data);
    if (size > 4096 || !juce::CharPointer_UTF8::isValidString(text, static_cast<int>(size)))
        return 0;
    const auto typed = juce::String::fromUTF8(text, static_cast<int>(size));
    const auto name = tembra::platform::legalFileName(typed);
    if (name.isEmpty())
        return 0;
    for (auto p = name.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || juce::String("\"#@,;:<>*^|?\\/").containsChar(c))
            std::abort();
    }
    if (name.endsWithChar('.') || name.endsWithChar(' ') || name != name.trim() || name.length() > 128
        || tembra::platform::isReservedDeviceName(name) || tembra::platform::legalFileName(name) != name)
        std::abort();
    return 0;
}
