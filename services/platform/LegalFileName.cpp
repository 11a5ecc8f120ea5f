/*
 * Turns user text into a file name by removing control characters, applying the framework's own
 * filter and trimming the ends. The result is then tested against the reserved device names and
 * gets an underscore if it matches. Because that can lengthen the name, it is cut and trimmed once
 * more.
 */
#include "services/platform/LegalFileName.h"

namespace tembra::platform
{
namespace
{
constexpr int maxLength = 128; // juce::File::createLegalFileName's cap

bool isControl(juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

juce::String withoutControls(const juce::String& text)
{
    juce::String kept;
    kept.preallocateBytes(text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (!isControl(c))
            kept += juce::String::charToString(c);
    }
    return kept;
}

juce::String withoutTrailingDotsAndSpaces(juce::String name)
{
    name = name.trim();
    // Each removal can expose another: "a. ." becomes "a." and then "a".
    while (name.endsWithChar('.') || name.endsWithChar(' '))
        name = name.dropLastCharacters(1).trimEnd();
    return name;
}
} // namespace

bool isReservedDeviceName(const juce::String& name)
{
    // Windows also ignores spaces before the extension ("CON .txt").
    const auto stem = name.upToFirstOccurrenceOf(".", false, false).trimEnd().toUpperCase();
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;
    // COM1 to COM9 match; COM0 and COM10 do not.
    return stem.length() == 4 && (stem.startsWith("COM") || stem.startsWith("LPT")) && stem[3] >= '1'
           && stem[3] <= '9';
}

juce::String legalFileName(const juce::String& text)
{
    auto name = withoutTrailingDotsAndSpaces(juce::File::createLegalFileName(withoutControls(text)));
    if (name.isNotEmpty() && isReservedDeviceName(name))
    {
        const auto dot = name.indexOfChar('.');
        // "con .txt" becomes "con_.txt".
        name = dot < 0 ? name + "_" : name.substring(0, dot).trimEnd() + "_" + name.substring(dot);
        // A reserved name of 128 characters can grow to 129, and the cut can leave a dot or space
        // at the end.
        name = withoutTrailingDotsAndSpaces(name.substring(0, maxLength));
    }
    return name;
}
} // namespace tembra::platform
