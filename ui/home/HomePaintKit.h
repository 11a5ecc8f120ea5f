// What the HOME card painters share: the palette by role, the one text
// routine (one fitted, translated line), the card glow and small geometry
// helpers. [message]
#pragma once

#include "ui/foundation/Tembra3Palette.h"
#include "ui/foundation/Typography.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>
#include <cstddef>

namespace tembra::ui::style
{
// Text roles of the HOME painting, smallest first (heights: roleHeight).
enum class TextRole
{
    micro = 0,
    small,
    label,
    body,
    value,
    title,
    heading,
    display,
    hero
};
} // namespace tembra::ui::style

namespace tembra::ui::home::paint
{
// Category accents 1..4 and source colours 1..4 of the palette.
inline juce::Colour categoryAccent(const Tembra3Palette& p, int n)
{
    switch (n)
    {
        case 2: return p.roleAccent1;
        case 3: return p.roleAccent2;
        case 4: return p.roleAccent3;
        default: return p.accent;
    }
}

inline juce::Colour sourceColour(const Tembra3Palette& p, int n)
{
    switch (n)
    {
        case 2: return p.roleAccent5;
        case 3: return p.roleAccent6;
        case 4: return p.roleAccent7;
        default: return p.roleAccent4;
    }
}

// Font height of a text role on HOME.
inline float roleHeight(style::TextRole role)
{
    constexpr std::array<float, 9> heights { 9.0f, 11.0f, 11.0f, 12.0f, 12.0f, 13.0f, 15.0f, 16.0f, 19.0f };
    const auto index = static_cast<std::size_t>(role);
    return index < heights.size() ? heights[index] : heights[0];
}

// One translated line in the role's font, squeezed to at most 72 %.
void text(juce::Graphics& g, const juce::String& s, juce::Rectangle<int> area, style::TextRole role, juce::Colour colour,
          juce::Justification justification);
// The same at a font height of its own.
void label(juce::Graphics& g, const juce::String& s, juce::Rectangle<int> area, float height, juce::Colour colour,
           juce::Justification justification);

// The frame of a DEZUV EDU sub-panel: its surface inset by 1 (3 px shorter)
// and its title over the width less `titleInset`.
void subPanelFrame(juce::Graphics& g, juce::Rectangle<int> bounds, const Tembra3Palette& palette, juce::Colour accent,
                   const juce::String& title, int titleInset);

// Three soft mitred strokes under the curve, then the curve itself round.
void glowPath(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width);

// An oscillator well's trace: with `wide` two broad halos from `glow` (a
// thinned copy of the polyline through the `count` points of `line`: they
// are faint, and wide), then a soft stroke, the stroke itself and a bright
// core through every point.
void oscillatorTrace(juce::Graphics& g, const juce::Path& glow, const juce::Point<float>* line, std::size_t count,
                     juce::Colour colour, float width, bool wide);
// How far the halos reach from the path.
constexpr float oscillatorHaloReach(float width) noexcept { return (width + 12.0f) / 2.0f; }

// Plot grid: lines at k / columns of the width and k / rows of the height
// (k from 1, the edges left out).
void gridLines(juce::Graphics& g, juce::Rectangle<float> area, int columns, int rows, juce::Colour colour, float thickness);

// Truncation toward zero that a non-finite or huge value cannot break.
inline int whole(float v) noexcept
{
    return std::isfinite(v) ? static_cast<int>(std::fmax(std::fmin(v, 1.0e6f), -1.0e6f)) : 0;
}

// 0..1, with anything not finite as 0.
inline float unit(float v) noexcept
{
    return std::isfinite(v) ? std::fmin(std::fmax(v, 0.0f), 1.0f) : 0.0f;
}

// Whether the graphics context's clip meets a rectangle.
inline bool meets(const juce::Graphics& g, juce::Rectangle<int> r)
{
    return !r.isEmpty() && g.clipRegionIntersects(r);
}
} // namespace tembra::ui::home::paint
