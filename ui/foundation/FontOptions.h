// A small stand-in for the font options of newer framework versions, which
// JUCE 7 lacks: a family name, a height, a style and an ordered list of
// fallback families. JUCE 7 on Linux draws every glyph from one typeface and
// has no per-glyph fallback, so `toFont` picks the first available family of
// the name and the fallbacks; a script's glyphs show when that family covers
// them (the set-up scripts install the Noto families the languages name).
//
// JUCE 7's font scan skips font collections (.ttc), where the Noto CJK
// families live; those load from their collection file instead. Its first
// face (the Japanese one) carries every CJK glyph, so Korean and Chinese text
// draws in full, with Japanese glyph forms for shared Han characters.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tembra::ui
{
class FontOptions
{
public:
    FontOptions() = default;

    FontOptions withName(const juce::String& familyName) const;
    FontOptions withHeight(float newHeight) const;
    FontOptions withStyle(const juce::String& newStyle) const;
    FontOptions withFallbacks(const juce::StringArray& families) const;

    const juce::String& getName() const noexcept { return name; }
    float getHeight() const noexcept { return height; }
    const juce::String& getStyle() const noexcept { return style; }
    const juce::StringArray& getFallbacks() const noexcept { return fallbacks; }

    // The family actually used: the name when installed, else the first
    // installed fallback, else empty (the framework's default sans-serif).
    juce::String resolvedFamily() const;

    juce::Font toFont() const;

private:
    juce::String name; // empty: the framework's default sans-serif family
    juce::String style = "Regular";
    float height = 15.0f;
    juce::StringArray fallbacks;
};

// True when the system's font list holds this family (read once), or it is
// one of the CJK families and its collection file is installed. [message]
bool isFontFamilyInstalled(const juce::String& family);
} // namespace tembra::ui
