#include "ui/foundation/FontOptions.h"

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
        if (file.loadFileAsData(data))
            typeface = juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
    }
    return typeface;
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
    if (!isScanned(family))
    {
        auto file = collectionFile(family, bold);
        if (!file.existsAsFile())
            file = collectionFile(family, false);
        if (auto typeface = collectionTypeface(file))
            return juce::Font(typeface).withHeight(height);
    }
    return juce::Font(family, height, flags);
}
} // namespace tembra::ui
