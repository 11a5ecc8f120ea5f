// What the FX picture tests share: the default skin, fixed light records, a
// reader over a small table of slot values (catalogue defaults for the rest),
// pictures drawn straight into images, and the check that a painter leaves
// the graphics state as it found it.
#pragma once

#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/fx/pictures/FxResponsePicture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace tembra::test::fxpictures
{
inline Tembra3Palette skin()
{
    return Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
}

// A live signal with a recent transient, at the given quality.
inline ui::FxResponseLight litLight(int quality, float time = 1.7f)
{
    ui::FxResponseLight light;
    light.time = time;
    light.input = 0.55f;
    light.output = 0.7f;
    light.flare = 0.9f;
    light.flareAge = 0.12f;
    light.mix = 0.8f;
    light.quality = quality;
    return light;
}

// Slot values by suffix; catalogue controls not set read their default,
// everything else 0.
struct SlotValues
{
    int type = 0;
    std::map<juce::String, float> values;

    float operator()(const juce::String& name) const
    {
        if (const auto it = values.find(name); it != values.end())
            return it->second;
        if (type >= firstExpandedFxType && type <= lastExpandedFxType)
        {
            const auto& entry = expandedFxSpec(type);
            const juce::String prefix = juce::String(entry.id) + "P";
            if (name.startsWith(prefix) && name.substring(prefix.length()).containsOnly("0123456789"))
            {
                const int k = name.substring(prefix.length()).getIntValue();
                if (k >= 1 && k <= entry.controlCount)
                    return entry.controls[static_cast<std::size_t>(k - 1)].defaultValue;
            }
        }
        return 0.0f;
    }
};

inline juce::Image blank(int w, int h)
{
    return juce::Image(juce::Image::ARGB, w, h, true);
}

inline bool untouched(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                return false;
    return true;
}

// Paints with a set origin, clip, colour and font, then checks that all four
// are as they were: a fill afterwards lands in the clip in the set colour.
inline void expectStateKept(const std::function<void(juce::Graphics&)>& paint)
{
    auto image = blank(260, 200);
    juce::Graphics g(image);
    g.setOrigin(10, 10);
    g.reduceClipRegion(0, 0, 230, 170);
    const juce::Colour colour(0xff123456);
    g.setColour(colour);
    const juce::Font font(17.0f, juce::Font::italic);
    g.setFont(font);
    const auto clip = g.getClipBounds();
    paint(g);
    EXPECT_EQ(g.getClipBounds(), clip);
    EXPECT_EQ(g.getCurrentFont(), font);
    g.fillRect(0, 0, 4, 4);
    EXPECT_EQ(image.getPixelAt(11, 11), colour) << "the colour or the origin changed";
    g.fillRect(225, 0, 40, 4);
    EXPECT_EQ(image.getPixelAt(245, 11).getAlpha(), 0) << "the clip grew";
}
} // namespace tembra::test::fxpictures
