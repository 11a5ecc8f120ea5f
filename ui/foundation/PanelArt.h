// The shared panel art of the pages: the dark backdrop with two soft glows
// and a dot grid, the page header (kicker, title, subtitle, accent mark and
// rule, optionally a decorative wave with a ruler), rounded panel surfaces,
// titled section cards and the colour bloom of the generator artwork.
//
// Everything paints from the given palette in the fixed logical coordinates
// of the editor canvas (x 24 is the left margin whatever the area's x).
// Panel surfaces go through the per-thread PanelImageCache.
#pragma once

#include "ui/foundation/ModuleTrace.h"
#include "ui/foundation/Tembra3Palette.h"

#include <juce_graphics/juce_graphics.h>

namespace tembra::ui::module
{
// The colour that identifies a page by its title (case-insensitive, first
// match wins): "CHARACTER" or "ARP" roleAccent3, "MSEG" roleAccent6, "MOD"
// roleAccent1, "MACRO" roleAccent5, otherwise accent.
juce::Colour identity(const Tembra3Palette& palette, const juce::String& title);

// Width of the header's decorative wave: 95 for a compact header, else 405.
constexpr float compactWaveWidth = 95.0f;
constexpr float fullWaveWidth = 405.0f;

// Page, wavetable browser, MSEG editor and OUTPUT page backgrounds.
void backdrop(juce::Graphics& g, juce::Rectangle<int> area, const Tembra3Palette& palette, juce::Colour identity);

// The page header in the title's identity colour, optionally with the wave.
void header(juce::Graphics& g, juce::Rectangle<int> area, const Tembra3Palette& palette, const juce::String& title,
    const juce::String& subtitle, bool compact, bool showWave);

// A panel surface with an accent wash, inner outline and top highlight.
void panel(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette, juce::Colour accent,
    bool emphasised, bool headerStrip);
} // namespace tembra::ui::module

namespace tembra::ui::style
{
// Kicker, title, subtitle, accent mark and rule.
void pageHeader(juce::Graphics& g, juce::Rectangle<int> area, const Tembra3Palette& palette, const juce::String& title,
    const juce::String& subtitle, const juce::String& kicker);

// Drop shadow, body gradient, outline and accent stripe (and an optional
// header strip), drawn through the panel image cache when it can. Leaves the
// context's colour as the direct drawing leaves it.
void panelSurface(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette, juce::Colour accent,
    bool emphasised, bool headerStrip);

// The section card's dot and halo, title and subtitle.
void sectionIdentity(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette, juce::Colour colour,
    const juce::String& title, const juce::String& subtitle, bool emphasised);
} // namespace tembra::ui::style

namespace tembra::ui::workspaceArt
{
// A radial glow from the colour at `alpha` at the centre to transparent at
// `radius`.
void bloom(juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float alpha);
} // namespace tembra::ui::workspaceArt
