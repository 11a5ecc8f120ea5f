// Helpers of the look-and-feel tests: headless pictures of bare components,
// colour comparisons with a tolerance, the text size and language restored
// after a test, a look-and-feel that draws text from a pinned font file, and
// the comparison of a picture with its reviewed golden PNG.
#pragma once

#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Typography.h"

#include <gtest/gtest.h>

namespace tembra::test::lookandfeel
{
inline juce::Image snapshot(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

// The component painted over an opaque background.
inline juce::Image paintOver(juce::Component& component, juce::Colour background)
{
    juce::Image image(juce::Image::ARGB, std::max(component.getWidth(), 1), std::max(component.getHeight(), 1), true);
    juce::Graphics g(image);
    g.fillAll(background);
    component.paintEntireComponent(g, true);
    return image;
}

inline int colourDistance(juce::Colour a, juce::Colour b)
{
    return std::max({ std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                      std::abs(a.getBlue() - b.getBlue()), std::abs(a.getAlpha() - b.getAlpha()) });
}

inline void expectNear(juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    EXPECT_LE(colourDistance(actual, expected), tolerance)
        << "actual " << actual.toDisplayString(true) << ", expected " << expected.toDisplayString(true);
}

inline bool sameImage(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// The accent fill of the component over the area, applied to a whole
// 100 x 100 picture, read at one pixel.
inline juce::Colour fillPixel(const Tembra3LookAndFeel& lnf, const juce::Component& component, juce::Rectangle<float> area,
                              bool vertical, float alpha, juce::Point<int> at)
{
    juce::Image image(juce::Image::ARGB, 100, 100, true);
    juce::Graphics g(image);
    lnf.setAccentFill(g, component, area, alpha, vertical);
    g.fillAll();
    return image.getPixelAt(at.x, at.y);
}

inline juce::Label* textBoxOf(juce::Component& component)
{
    for (auto* child : component.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return label;
    return nullptr;
}

struct TextSizeRestore
{
    ~TextSizeRestore() { ui::typography::setIndex(previous, false); }
    int previous = ui::typography::state().index;
};

struct LanguageRestore
{
    ~LanguageRestore() { ui::i18n::setLanguage(previous, false); }
    juce::String previous = ui::i18n::selection();
};

// Text in golden pictures comes from fixed font files, whatever the system's
// font set: this look-and-feel becomes the default one, which JUCE asks for
// every typeface, while the test runs. Arrows and symbols the text font lacks
// come from the Noto symbol fonts.
class PinnedFontScope
{
public:
    PinnedFontScope();
    ~PinnedFontScope();
    bool loaded() const { return regular != nullptr && bold != nullptr; }

private:
    struct Source;
    static int openScopes;
    juce::Typeface::Ptr regular, bold;
    std::unique_ptr<Source> source;
};

// Compares with tests/ui/golden/<name>.png (TEMBRA_RECORD_GOLDEN_PNGS=1
// records it): a channel may differ by 6, at most `allowedPixels` pixels by
// more. The picture, and on failure a difference image, go to the build folder.
void expectMatchesGolden(const juce::Image& image, const juce::String& name, int allowedPixels = 30);
} // namespace tembra::test::lookandfeel
