// Natural text order ("Osc 2" before "Osc 10", letter case ignored), the same
// order as juce::String::compareNatural without case sensitivity, with a fast
// path for plain ASCII text: sorting every parameter name by it at start-up
// through the framework's character decoding cost as much as the rest of the
// registry build.
#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

namespace tembra::text
{
// < 0, 0 or > 0 like compareNatural(b, false); both texts plain ASCII (no byte above 0x7f).
int compareNaturalAscii(std::string_view a, std::string_view b) noexcept;

bool isPlainAscii(std::string_view text) noexcept;

// A text prepared once for many natural comparisons.
class NaturalKey
{
public:
    NaturalKey() = default;
    explicit NaturalKey(const juce::String& text) noexcept
        : source(&text), bytes(text.toRawUTF8(), text.getNumBytesAsUTF8()), ascii(isPlainAscii(bytes))
    {
    }

    friend int compare(const NaturalKey& a, const NaturalKey& b) noexcept
    {
        if (a.ascii && b.ascii)
            return compareNaturalAscii(a.bytes, b.bytes);
        return a.source->compareNatural(*b.source, false);
    }

private:
    const juce::String* source = nullptr;
    std::string_view bytes;
    bool ascii = true;
};
} // namespace tembra::text
