#include "ui/foundation/FontOptions.h"
#include "services/platform/RegularFileInput.h"

#include <map>
#include <mutex>

namespace tembra::ui
{
namespace
{
bool isScanned(const juce::String& family)
{
    static const juce::StringArray installed = juce::Font::findAllTypefaceNames();
    return family.isNotEmpty() && installed.contains(family);
}

juce::File collectionFile(const juce::String& family, bool bold)
{
    if (!family.startsWith("Noto Sans CJK "))
        return {};
    return juce::File("/usr/share/fonts/opentype/noto").getChildFile(bold ? "NotoSansCJK-Bold.ttc" : "NotoSansCJK-Regular.ttc");
}

// The first face of a collection file, loaded once per file (fonts may be
// made on a render worker too).
juce::Typeface::Ptr collectionTypeface(const juce::File& file)
{
    static std::mutex lock;
    static std::map<juce::String, juce::Typeface::Ptr> loaded;
    const std::lock_guard<std::mutex> guard(lock);
    auto& typeface = loaded[file.getFullPathName()];
    if (typeface == nullptr && file.existsAsFile())
    {
        juce::MemoryBlock data;
        if (tembra::platform::RegularFileInputStream in(file); in.openedOk() && in.readIntoMemoryBlock(data) > 0)
            typeface = juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
    }
    return typeface;
}

// The typeface of one family as the system has it (or from its collection file).
juce::Typeface::Ptr plainTypeface(const juce::String& family, bool bold)
{
    if (!isScanned(family))
    {
        auto file = collectionFile(family, bold);
        if (!file.existsAsFile())
            file = collectionFile(family, false);
        return collectionTypeface(file);
    }
    // Straight from the system, not through the default look-and-feel: the
    // face is kept for the whole process, whatever look-and-feel asked first.
    return juce::Typeface::createSystemTypefaceFor(juce::Font(family, 10.0f, bold ? juce::Font::bold : juce::Font::plain));
}

// True when the typeface draws the character with a glyph of its own, not
// its missing-glyph box.
bool hasGlyph(juce::Typeface& typeface, juce::juce_wchar character)
{
    juce::Path box;
    typeface.getOutlineForGlyph(0x10fffd, box); // a character no font has
    juce::Path glyph;
    typeface.getOutlineForGlyph(static_cast<int>(character), glyph);
    return !(glyph == box);
}

// A typeface that takes each glyph from the first of its faces that has it:
// JUCE 7 on Linux falls back per glyph to nothing, and some script families
// (Devanagari, Thai) carry no Latin letters, which every untranslated text needs.
class FallbackTypeface : public juce::CustomTypeface
{
public:
    FallbackTypeface(juce::Array<juce::Typeface::Ptr> typefaces, bool bold) : faces(std::move(typefaces))
    {
        setCharacteristics(faces.getFirst()->getName(), bold ? "Bold" : "Regular", faces.getFirst()->getAscent(), 0);
    }

    bool loadGlyphIfPossible(juce::juce_wchar character) override
    {
        auto source = faces.getFirst(); // its missing-glyph box when no face has the character
        for (auto& face : faces)
            if (hasGlyph(*face, character))
            {
                source = face;
                break;
            }
        juce::Path outline;
        source->getOutlineForGlyph(static_cast<int>(character), outline);
        addGlyph(character, outline, source->getStringWidth(juce::String::charToString(character)));
        return true;
    }

private:
    juce::Array<juce::Typeface::Ptr> faces;
};

// The family alone when it has Latin letters; otherwise the family with the
// available fallback families behind it. Built once per family and weight.
juce::Typeface::Ptr typefaceWithFallbacks(const juce::String& family, const juce::StringArray& fallbacks, bool bold)
{
    static std::mutex lock;
    static std::map<juce::String, juce::Typeface::Ptr> built;
    const std::lock_guard<std::mutex> guard(lock);
    auto& typeface = built[family + (bold ? "|bold|" : "|plain|") + fallbacks.joinIntoString("|")];
    if (typeface != nullptr)
        return typeface;
    auto primary = plainTypeface(family, bold);
    if (primary == nullptr || hasGlyph(*primary, 'A'))
        return typeface = primary;
    juce::Array<juce::Typeface::Ptr> faces { primary };
    for (const auto& name : fallbacks)
        if (name != family && (isScanned(name) || collectionFile(name, false).existsAsFile()))
            if (auto face = plainTypeface(name, bold))
                faces.add(face);
    return typeface = new FallbackTypeface(std::move(faces), bold);
}
} // namespace

bool isFontFamilyInstalled(const juce::String& family)
{
    return isScanned(family) || collectionFile(family, false).existsAsFile();
}

FontOptions FontOptions::withName(const juce::String& familyName) const
{
    auto copy = *this;
    copy.name = familyName;
    return copy;
}

FontOptions FontOptions::withHeight(float newHeight) const
{
    auto copy = *this;
    copy.height = newHeight;
    return copy;
}

FontOptions FontOptions::withStyle(const juce::String& newStyle) const
{
    auto copy = *this;
    copy.style = newStyle;
    return copy;
}

FontOptions FontOptions::withFallbacks(const juce::StringArray& families) const
{
    auto copy = *this;
    copy.fallbacks = families;
    return copy;
}

juce::String FontOptions::resolvedFamily() const
{
    if (name.isEmpty() || isFontFamilyInstalled(name))
        return name;
    for (const auto& family : fallbacks)
        if (isFontFamilyInstalled(family))
            return family;
    return {};
}

juce::Font FontOptions::toFont() const
{
    const bool bold = style.containsIgnoreCase("Bold");
    const auto family = resolvedFamily();
    const int flags = bold ? juce::Font::bold : juce::Font::plain;
    if (family.isEmpty())
        return juce::Font(height, flags);
    if (auto typeface = typefaceWithFallbacks(family, fallbacks, bold))
        return juce::Font(typeface).withHeight(height);
    return juce::Font(family, height, flags);
}
} // namespace tembra::ui
