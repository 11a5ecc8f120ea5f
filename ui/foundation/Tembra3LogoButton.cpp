/*
 * Strokes a seven-glyph wordmark and puts it on a button. The glyph table holds polylines in a
 * unit cell; drawTembra3Wordmark scales each glyph into its column and strokes it twice, a faint
 * wide glow under the solid line. paintButton draws at a fixed place, and accentGlyphArea repeats
 * the same pitch arithmetic for the last glyph, so the two have to change together. The mouse
 * overrides bypass the base class's click handling, while keys other than Shift+F10 still reach
 * it.
 */
#include "ui/foundation/Tembra3LogoButton.h"

#include "ui/foundation/KeyboardFocusVisibility.h"
#include "ui/foundation/Tembra3LookAndFeel.h"

namespace tembra::ui::logo
{
// The table is built on the first call and returned by reference afterwards, so repaints don't
// allocate it again. Nothing closes a polyline: the B's outline gets back to its start only
// because it repeats the point (0, 0.06).
const std::array<Glyph, glyphCount>& wordmarkGlyphs()
{
    using P = juce::Point<float>;
    // Corners are chamfered 0.14 across and 0.1 down, like the "3".
    static const std::array<Glyph, glyphCount> glyphs {
        // T
        Glyph { { P(0.0f, 0.06f), P(0.94f, 0.06f) }, { P(0.47f, 0.06f), P(0.47f, 0.96f) } },
        // E
        Glyph { { P(0.94f, 0.06f), P(0.14f, 0.06f), P(0.0f, 0.16f), P(0.0f, 0.86f), P(0.14f, 0.96f), P(0.94f, 0.96f) },
                { P(0.0f, 0.51f), P(0.76f, 0.51f) } },
        // M
        Glyph { { P(0.0f, 0.96f), P(0.0f, 0.16f), P(0.14f, 0.06f), P(0.33f, 0.06f), P(0.47f, 0.16f), P(0.47f, 0.66f) },
                { P(0.47f, 0.16f), P(0.61f, 0.06f), P(0.8f, 0.06f), P(0.94f, 0.16f), P(0.94f, 0.96f) } },
        // B
        Glyph { { P(0.0f, 0.06f), P(0.8f, 0.06f), P(0.94f, 0.16f), P(0.94f, 0.4f), P(0.82f, 0.51f), P(0.94f, 0.61f),
                  P(0.94f, 0.86f), P(0.8f, 0.96f), P(0.0f, 0.96f), P(0.0f, 0.06f) },
                { P(0.0f, 0.51f), P(0.82f, 0.51f) } },
        // R
        Glyph { { P(0.0f, 0.96f), P(0.0f, 0.06f), P(0.8f, 0.06f), P(0.94f, 0.16f), P(0.94f, 0.41f), P(0.8f, 0.51f),
                  P(0.0f, 0.51f) },
                { P(0.8f, 0.51f), P(0.94f, 0.61f), P(0.94f, 0.96f) } },
        // A
        Glyph { { P(0.0f, 0.96f), P(0.0f, 0.16f), P(0.14f, 0.06f), P(0.8f, 0.06f), P(0.94f, 0.16f), P(0.94f, 0.96f) },
                { P(0.0f, 0.56f), P(0.94f, 0.56f) } },
        // 3
        Glyph { { P(0.0f, 0.06f), P(0.8f, 0.06f), P(0.94f, 0.16f), P(0.94f, 0.4f), P(0.82f, 0.51f), P(0.94f, 0.61f),
                  P(0.94f, 0.86f), P(0.8f, 0.96f), P(0.0f, 0.96f) },
                { P(0.35f, 0.51f), P(0.82f, 0.51f) } },
    };
    return glyphs;
}
} // namespace tembra::ui::logo

namespace
{
const juce::Rectangle<float> buttonWordmarkArea { 6.0f, 12.0f, 174.0f, 19.0f };
// Past the glyph lines: half the glow's 5.5 px stroke, its mitred corners and antialiasing.
constexpr float glowReach = 6.0f;
} // namespace

void drawTembra3Wordmark(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour textColour,
                         juce::Colour accentColour, const juce::ColourGradient* accentGradient)
{
    using namespace tembra::ui::logo;
    // The last glyph starts at 6 pitches and is 0.94 x 0.88 = 0.83 of a pitch wide, so it ends at
    // 6.83 and leaves about 0.27 free on the right.
    const float pitch = area.getWidth() / 7.1f;
    const auto& glyphs = wordmarkGlyphs();
    for (int i = 0; i < glyphCount; ++i)
    {
        juce::Path path;
        for (const auto& line : glyphs[static_cast<std::size_t>(i)])
        {
            path.startNewSubPath(line.front());
            for (std::size_t k = 1; k < line.size(); ++k)
                path.lineTo(line[k]);
        }
        // The points are transformed before they are stroked, so the pen widths below stay the
        // same whatever the area's size.
        path.applyTransform(juce::AffineTransform::scale(0.88f * pitch, area.getHeight())
                                .translated(area.getX() + static_cast<float>(i) * pitch, area.getY()));
        // The accent publish repaints the "3" alone: the other glyphs are left out.
        if (!g.clipRegionIntersects(path.getBounds().expanded(glowReach).getSmallestIntegerContainer()))
            continue;

        const bool accent = i == glyphCount - 1;
        const auto colour = accent ? accentColour : textColour;
        if (accent && accentGradient != nullptr)
        {
            // multiplyOpacity changes a gradient in place, so the glow works on a copy and the
            // caller's gradient keeps its full opacity for the solid stroke.
            auto glow = *accentGradient;
            glow.multiplyOpacity(0.075f);
            g.setGradientFill(glow);
            g.strokePath(path, juce::PathStrokeType(5.5f));
            g.setGradientFill(*accentGradient);
        }
        else
        {
            g.setColour(colour.withAlpha(0.075f));
            g.strokePath(path, juce::PathStrokeType(5.5f));
            g.setColour(colour);
        }
        g.strokePath(path, juce::PathStrokeType(2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void Tembra3LogoButton::mouseDown(const juce::MouseEvent& e)
{
    // Fires on the press rather than the release. The base class isn't called, so a plain left
    // press never puts the button into its down state.
    if ((e.mods.isRightButtonDown() || e.mods.isCtrlDown()) && onClick != nullptr)
        onClick();
}

void Tembra3LogoButton::mouseUp(const juce::MouseEvent&) {}

bool Tembra3LogoButton::keyPressed(const juce::KeyPress& key)
{
    // The key counts as handled even when no callback is set.
    if (key == juce::KeyPress(juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0))
    {
        if (onClick != nullptr)
            onClick();
        return true;
    }
    return juce::Button::keyPressed(key);
}

void Tembra3LogoButton::paintButton(juce::Graphics& g, bool, bool)
{
    auto* lnf = dynamic_cast<Tembra3LookAndFeel*>(&getLookAndFeel());
    if (lnf == nullptr)
        return;
    const auto& palette = lnf->getPalette();
    const auto accent = lnf->getSkin() == Tembra3SkinId::spectral ? lnf->logoAccentColour : palette.accent;
    drawTembra3Wordmark(g, buttonWordmarkArea, palette.text, accent, nullptr);
    if (hasKeyboardFocus(false) && tembra::ui::style::focusRingVisible(*this))
        lnf->drawFocusRing(g, getLocalBounds().toFloat().reduced(1.0f), 5.5f, 4.5f);
}

juce::Rectangle<int> Tembra3LogoButton::accentGlyphArea() const
{
    // The "3", the last glyph cell: 0.94 of its 0.88-pitch width, 0.06 to 0.96 down.
    const auto area = buttonWordmarkArea;
    // With the 174 px wide area the pitch is 24.5, so the glyph covers x 153.0 to 173.3 and y 13.1
    // to 30.2. Adding the glow and rounding outwards gives x 147 to 180 and y 7 to 37, which is
    // then cut to the button.
    const float pitch = area.getWidth() / 7.1f;
    const float x = area.getX() + static_cast<float>(tembra::ui::logo::glyphCount - 1) * pitch;
    const juce::Rectangle<float> glyph { x, area.getY() + 0.06f * area.getHeight(), 0.94f * 0.88f * pitch,
                                         0.9f * area.getHeight() };
    return glyph.expanded(glowReach).getSmallestIntegerContainer().getIntersection(getLocalBounds());
}
