// A picture of all 15 skins (name, background layers, text levels, accents,
// knob cap and meter colours) drawn headlessly with a pinned font file and
// compared with the reviewed golden PNG. TEMBRA_RECORD_GOLDEN_PNGS=1 records
// it; a mismatch leaves the picture and a difference image in the build folder.
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"

#include <gtest/gtest.h>

namespace
{
constexpr int rowHeight = 28;
// Each row spends 150 pixels on the name panel and 21 x 22 = 462 on the swatches, which leaves 148
// for the meter. Another swatch narrows the meter and changes the golden picture.
constexpr int width = 760;

// Loads the font from a fixed path instead of asking the system for one by name, so the glyphs do
// not depend on the machine's font setup. Gives null when the file is missing or empty.
juce::Typeface::Ptr pinnedTypeface()
{
    juce::MemoryBlock data;
    juce::File("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf").loadFileAsData(data);
    return data.isEmpty() ? nullptr : juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
}

juce::Image drawSwatches(juce::Typeface::Ptr typeface)
{
    juce::Image image(juce::Image::ARGB, width, rowHeight * Tembra3SkinRegistry::skinCount, true);
    juce::Graphics g(image);
    for (int id = 0; id < Tembra3SkinRegistry::skinCount; ++id)
    {
        const auto p = Tembra3SkinRegistry::palette(static_cast<Tembra3SkinId>(id));
        // The row is used up from the left as parts are drawn, so the background has to fill it
        // while it is still whole.
        auto row = juce::Rectangle<int>(0, id * rowHeight, width, rowHeight);
        g.setColour(p.background);
        g.fillRect(row);
        g.setColour(p.panel);
        g.fillRect(row.removeFromLeft(150).reduced(2));
        g.setColour(p.text);
        g.setFont(juce::Font(typeface).withHeight(14.0f));
        // Takes its own rectangle, since the name panel has already been cut from the row.
        tembra::ui::typography::drawFittedText(g, p.name, { 8, id * rowHeight, 140, rowHeight },
                                               juce::Justification::centredLeft, 1, 1.0f);
        const juce::Colour swatches[] = { p.panelRaised, p.surface,       p.well,        p.outline,     p.accentSoft,
                                          p.text,        p.textSecondary, p.textMuted,   p.accent,      p.roleAccent1,
                                          p.roleAccent2, p.roleAccent3,   p.roleAccent4, p.roleAccent5, p.roleAccent6,
                                          p.roleAccent7, p.track,         p.grid,        p.knobCapTop,  p.knobCapBottom,
                                          p.knobHighlight };
        for (const auto colour : swatches)
        {
            g.setColour(colour);
            g.fillRect(row.removeFromLeft(22).reduced(2, 5));
        }
        auto meter = row.reduced(6, 9);
        juce::ColourGradient gradient(p.meterLow, meter.toFloat().getTopLeft(), p.meterClip, meter.toFloat().getTopRight(), false);
        gradient.addColour(0.72, p.meterMid);
        // Hot holds from 59/66 to 60/66, then turns to clip within 0.1/66 of the width, about 0.2
        // pixels of the 136, which looks like a hard edge.
        gradient.addColour(59.0 / 66.0, p.meterHot);
        gradient.addColour(60.0 / 66.0, p.meterHot);
        gradient.addColour(60.1 / 66.0, p.meterClip);
        g.setGradientFill(gradient);
        g.fillRect(meter);
        // Lines of background colour over the finished gradient, one pixel in every four, leave
        // blocks three pixels wide.
        if (p.segmentedMeters)
        {
            g.setColour(p.background);
            for (int x = meter.getX() + 3; x < meter.getRight(); x += 4)
                g.fillRect(x, meter.getY(), 1, meter.getHeight());
        }
    }
    return image;
}
} // namespace

TEST(SkinSwatchSnapshot, MatchesTheReviewedPicture)
{
    auto typeface = pinnedTypeface();
    // Stops here when the font is absent, so that this is not reported as a picture mismatch.
    ASSERT_NE(typeface, nullptr) << "fonts-noto-core (scripts/common.sh) provides the pinned font";
    // Colour blocks must match exactly; glyph edges may differ by a little antialiasing.
    tembra::test::lookandfeel::expectMatchesGolden(drawSwatches(typeface), "skin-swatches", 40);
}
