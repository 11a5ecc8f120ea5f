/*
 * Paints backdrops, page headers, panel cards and section titles into the caller's Graphics and
 * keeps no state of its own. A page header runs from module::header to style::pageHeader and back,
 * so the identity colour lands on top. A card runs through module::panel, which hands
 * PanelImageCache a paint callback and a key, and calls the callback itself when the cache
 * declines. Whatever such a callback reads must be part of surfaceKey or of the rectangle. Text
 * goes in as English through drawLine, so the font and colour have to be set before it.
 */
#include "ui/foundation/PanelArt.h"

#include "ui/foundation/I18n.h"
#include "ui/foundation/PanelImageCache.h"
#include "ui/foundation/Typography.h"

#include <cmath>

namespace tembra::ui
{
namespace
{
constexpr float minimumTextScale = 0.72f;
// Shared by the shadow, the body, its outline and the clip of the wash, so that their curves
// follow each other.
constexpr float panelCorner = 7.0f;

void drawLine(
    juce::Graphics& g, const juce::String& english, juce::Rectangle<int> area, juce::Justification justification)
{
    i18n::drawFittedText(g, english, area, justification, 1, minimumTextScale);
}

// Drops the fraction, so 224.9 becomes 224 and a positive width is never rounded up. The value has
// to fit an int, because the conversion is undefined otherwise.
int truncated(float value)
{
    return static_cast<int>(value);
}

// A panel title stays beside the panel's identity dot: right-to-left text is
// right-aligned, so its box is narrowed to the text, which keeps it off the
// controls at the other end of the header.
void drawTitle(
    juce::Graphics& g, const juce::String& english, juce::Rectangle<int> area, juce::Justification justification)
{
    const auto text = i18n::tr(english);
    // Narrows only where the text's own direction turns another alignment into a right one. A
    // caller that asked for right alignment keeps the full box.
    if (i18n::textAlignment(text, justification).testFlags(juce::Justification::right)
        && !justification.testFlags(juce::Justification::right))
    {
        // Measures with a font rebuilt from the current height and weight and multiplied by the
        // typography scale, so the caller's setFont must come first. The width is rounded up with
        // 2 pixels to spare but stays within the given box: 61.3 gives 64, or 50 in a box of 50.
        const auto current = g.getCurrentFont();
        const auto shown = i18n::fontOptions(current.getHeight(), current.isBold()).toFont();
        const auto width = shown.withHeight(shown.getHeight() * typography::scale()).getStringWidthFloat(text);
        area.setWidth(juce::jmin(area.getWidth(), static_cast<int>(std::ceil(width)) + 2));
    }
    drawLine(g, english, area, justification);
}

// Fading to nothing in the same hue keeps the gradient's middle from greying.
juce::Colour clear(juce::Colour colour)
{
    return colour.withAlpha(0.0f);
}

void drawSurfaceDirectly(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette,
    juce::Colour accent, bool emphasised, bool headerStrip)
{
    const float x = rect.getX(), y = rect.getY(), w = rect.getWidth(), h = rect.getHeight();

    // The shadow comes first so that the body lies over it. The cached image ends 5 pixels below
    // the card, so a shadow reaching further would be cut off there but not in direct painting.
    // With the card's bottom at 100, the shadow ends at 103 and the image at 105.
    g.setColour(palette.shadow.withAlpha(palette.panelShadowAlpha));
    g.fillRoundedRectangle(x, y + 3.0f, w, h, panelCorner);

    const auto top = palette.surface.brighter(emphasised ? 0.075f : 0.035f);
    g.setGradientFill(juce::ColourGradient(top, x, y, palette.panelRaised, x + w, y + h, false));
    g.fillRoundedRectangle(rect, panelCorner);

    g.setColour(palette.outline.withAlpha(emphasised ? 0.95f : 0.78f));
    g.drawRoundedRectangle(rect, panelCorner, 1.0f);

    g.setColour(accent.withAlpha(emphasised ? 0.18f : 0.09f));
    // Sits 1 pixel inside the card; a radius of half the 3-pixel width rounds both ends. The clamp
    // keeps the height from going negative on a very low panel.
    g.fillRoundedRectangle(x + 1.0f, y + 1.0f, 3.0f, juce::jmax(h - 2.0f, 0.0f), 1.5f);

    if (headerStrip)
    {
        // The strip ends at y + 32, where its gradient reaches zero alpha and the divider is
        // drawn. Its corner radius is 6, one less than the card's 7, to match the 1-pixel inset.
        const auto strip = palette.surface.brighter(emphasised ? 0.13f : 0.075f);
        g.setGradientFill(juce::ColourGradient(strip, x + 1.0f, y + 1.0f, clear(strip), x + 1.0f, y + 32.0f, false));
        g.fillRoundedRectangle(x + 1.0f, y + 1.0f, juce::jmax(w - 2.0f, 0.0f), 31.0f, 6.0f);
        g.setColour(palette.outline.withAlpha(0.42f));
        // A horizontal line takes a whole y, so a card at y 10.6 gets its divider at 11 + 32 = 43.
        g.drawHorizontalLine(juce::roundToInt(y) + 32, x + 1.0f, x + w - 1.0f);
    }
}

// The colour the direct drawing leaves current, restored after a cached blit.
juce::Colour surfaceFinalColour(const Tembra3Palette& palette, juce::Colour accent, bool emphasised, bool headerStrip)
{
    // Both results repeat the last setColour of drawSurfaceDirectly: the divider with a header
    // strip, the accent stripe without. An alpha changed there must change here too.
    if (headerStrip)
        return palette.outline.withAlpha(0.42f);
    return accent.withAlpha(emphasised ? 0.18f : 0.09f);
}

// Lists what drawSurfaceDirectly reads apart from the rectangle, which the cache appends itself. A
// palette colour newly used in the drawing must be added here, or a theme change would bring back
// an image in the old colour. The colons keep neighbouring numbers from running together.
juce::String surfaceKey(const Tembra3Palette& palette, juce::Colour accent, bool emphasised, bool headerStrip)
{
    const auto argb = [](juce::Colour c) { return juce::String(c.getARGB()); };
    return argb(palette.shadow) + ":" + juce::String(palette.panelShadowAlpha, 8) + ":" + argb(palette.surface) + ":"
        + argb(palette.panelRaised) + ":" + argb(palette.outline) + ":" + argb(accent) + ":" + (emphasised ? "1" : "0")
        + ":" + (headerStrip ? "1" : "0");
}

// Strokes one path three times, from wide and faint to narrow and bright, which gives a glow
// without a blur, then adds a ruler of ticks. The left edge is fixed at 1170, so the wave ends at
// 1575 at the full width of 405 and at 1265 at the compact 95.
void drawHeaderWave(juce::Graphics& g, const Tembra3Palette& palette, juce::Colour identity, float width)
{
    constexpr float left = 1170.0f;
    constexpr float midline = 30.0f;
    constexpr int points = 159;
    const auto pi = juce::MathConstants<double>::pi;
    juce::Path wave;
    for (int i = 1; i <= points; ++i)
    {
        // d runs from 1/159 to 1. The inner sine makes three cycles, and the squared half-sine s *
        // s flattens them towards both ends. At i = 53, d is 1/3, the inner sine is 0 and the
        // point lies on the midline, y 30. Near d = 1/4 the sine is -1 and s * s is 0.5, so the
        // curve is 6 pixels higher, at y 24.
        const double d = static_cast<double>(i) / points;
        const double s = std::sin(pi * d);
        const auto p = juce::Point<float>(
            left + width * static_cast<float>(d), midline + static_cast<float>(12.0 * std::sin(6.0 * pi * d) * s * s));
        if (i == 1)
            wave.startNewSubPath(p);
        else
            wave.lineTo(p);
    }
    // Only the joint and end styles are taken from this stroke; each pass brings its own width.
    const juce::PathStrokeType soft(1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    for (const auto& [strokeWidth, alpha] : { std::pair { 12.0f, 0.08f }, std::pair { 5.0f, 0.2f } })
    {
        g.setColour(identity.withAlpha(alpha));
        g.strokePath(wave, juce::PathStrokeType(strokeWidth, soft.getJointStyle(), soft.getEndStyle()));
    }
    g.setGradientFill(juce::ColourGradient(
        identity.withAlpha(0.85f), left, midline, palette.roleAccent1.withAlpha(0.55f), left + width, midline, false));
    g.strokePath(wave, juce::PathStrokeType(1.4f, soft.getJointStyle(), soft.getEndStyle()));

    g.setColour(identity.withAlpha(0.4f));
    constexpr int ticks = 16;
    for (int k = 0; k < ticks; ++k)
    {
        // Ticks 0, 4, 8 and 12 are 5 high, the others 3. As k stops at 15, no tick stands at the
        // right end; at full width they are 405 / 16, about 25.3 pixels, apart.
        const float tickHeight = k % 4 == 0 ? 5.0f : 3.0f;
        g.fillRoundedRectangle(left + width * static_cast<float>(k) / ticks, 49.0f, 2.0f, tickHeight, 1.0f);
    }
}
} // namespace

namespace module
{
juce::Colour identity(const Tembra3Palette& palette, const juce::String& title)
{
    const auto has = [&title](const char* word) { return title.containsIgnoreCase(word); };
    // A word also matches inside a longer one, so "SHARP" counts as "ARP", and the order of the
    // tests decides between several matches: "ARP MOD" takes roleAccent3. The words are English,
    // so the title must come in untranslated.
    if (has("CHARACTER") || has("ARP"))
        return palette.roleAccent3;
    if (has("MSEG"))
        return palette.roleAccent6;
    if (has("MOD"))
        return palette.roleAccent1;
    if (has("MACRO"))
        return palette.roleAccent5;
    return palette.accent;
}

void backdrop(juce::Graphics& g, juce::Rectangle<int> area, const Tembra3Palette& palette, juce::Colour identity)
{
    const auto x = static_cast<float>(area.getX());
    const auto w = static_cast<float>(area.getWidth()), h = static_cast<float>(area.getHeight());

    g.setColour(palette.background);
    g.fillRect(area);

    // In a radial gradient the second point sets the radius by its distance from the first, so
    // this glow grows with the area. At 1000 by 800 that point is (720, 800) and the radius about
    // 998.
    g.setGradientFill(
        juce::ColourGradient(identity.withAlpha(0.095f), 40.0f, 70.0f, clear(identity), 0.72f * w, h, true));
    g.fillRect(area);

    g.setGradientFill(juce::ColourGradient(
        palette.roleAccent1.withAlpha(0.045f), x + w, 190.0f, clear(palette.roleAccent1), 0.5f * w, 700.0f, true));
    g.fillRect(area);

    constexpr int gridTop = 72;
    constexpr int gridLeft = 24;
    constexpr int gridPitch = 32;
    if (area.getBottom() > gridTop)
    {
        // The dots are 1 pixel wide and 32 apart, so none overlap and the list can skip merging;
        // one call then fills them all. Rows stop before the bottom edge: a bottom of 136 gives
        // rows at 72 and 104.
        juce::RectangleList<float> dots;
        for (int dy = gridTop; dy < area.getBottom(); dy += gridPitch)
            for (int dx = gridLeft; dx < area.getRight(); dx += gridPitch)
                dots.addWithoutMerging({ static_cast<float>(dx), static_cast<float>(dy), 1.0f, 1.0f });
        g.setColour(palette.grid.withAlpha(0.08f));
        g.fillRectList(dots);
    }
}

void header(juce::Graphics& g, juce::Rectangle<int> area, const Tembra3Palette& palette, const juce::String& title,
    const juce::String& subtitle, bool compact, bool showWave)
{
    const auto colour = identity(palette, title);
    // The fixed width gives the subtitle a box of 1050 - 60 = 990 pixels that ends at x 1026,
    // clear of the wave at 1170. This call has to come first, since the mark and rules below are
    // painted over its own.
    style::pageHeader(g, area.withWidth(1050), palette, title, subtitle, "TEMBRA3 / SOUND DESIGN");

    g.setColour(colour.withAlpha(0.8f));
    g.fillRoundedRectangle(24.0f, 14.0f, 3.0f, 30.0f, 1.5f);

    const auto right = static_cast<float>(area.getRight());
    g.setColour(palette.outline.withAlpha(0.45f));
    g.drawHorizontalLine(58, 22.0f, right - 22.0f);

    g.setGradientFill(juce::ColourGradient(colour.withAlpha(0.95f), 22.0f, 58.0f, clear(colour), right, 58.0f, false));
    g.fillRect(22.0f, 58.0f, static_cast<float>(area.getWidth() - 44), 1.0f);

    if (showWave)
        drawHeaderWave(g, palette, colour, compact ? compactWaveWidth : fullWaveWidth);
}

namespace
{
void paintPanelDirectly(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette,
    juce::Colour accent, bool emphasised, bool headerStrip);
}

void panel(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette, juce::Colour accent,
    bool emphasised, bool headerStrip)
{
    // The whole card (surface, wash through its rounded clip, outlines) is
    // one cached image; the wash's path clip over a large card is the costly
    // part of a repaint.
    const auto paint = [&](juce::Graphics& target) { paintPanelDirectly(target, rect, palette, accent, emphasised, headerStrip); };
    // The "card:" prefix keeps a whole card apart from the bare surface that panelSurface stores
    // for the same colours and rectangle. The card's extra layers depend only on the accent, the
    // emphasis and the rectangle, which the full key already covers.
    if (PanelImageCache::draw(g, rect, "card:" + surfaceKey(palette, accent, emphasised, headerStrip), paint))
    {
        const float x = rect.getX(), y = rect.getY(), w = rect.getWidth();
        g.setGradientFill(juce::ColourGradient(
            accent.withAlpha(0.42f), x + 12.0f, y, accent.withAlpha(0.03f), x + w - 12.0f, y, false));
        return;
    }
    // The cache declined, for instance at a pixel scale above 4, and has drawn nothing.
    paint(g);
}

namespace
{
void paintPanelDirectly(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette,
    juce::Colour accent, bool emphasised, bool headerStrip)
{
    // While the cache renders a card its bypass is set, so this call draws straight into the
    // card's image instead of storing a second one.
    style::panelSurface(g, rect, palette, accent, emphasised, headerStrip);

    const float x = rect.getX(), y = rect.getY(), w = rect.getWidth(), h = rect.getHeight();
    const juce::Graphics::ScopedSaveState saved(g);
    juce::Path inside;
    // The wash is a plain rectangle fill; this rounded clip, 1 pixel inside the card, keeps it out
    // of the corners and off the surface's outline. The saved state lifts the clip again on
    // return.
    inside.addRoundedRectangle(x + 1.0f, y + 1.0f, juce::jmax(w - 2.0f, 0.0f), juce::jmax(h - 2.0f, 0.0f), panelCorner);
    g.reduceClipRegion(inside);

    const auto wash = accent.withAlpha(emphasised ? 0.072f : 0.038f);
    g.setGradientFill(juce::ColourGradient(wash, x, y, clear(wash), x + w, y + h, false));
    g.fillRect(rect);

    g.setColour(accent.withAlpha(emphasised ? 0.24f : 0.12f));
    g.drawRoundedRectangle(
        x + 0.5f, y + 0.5f, juce::jmax(w - 1.0f, 0.0f), juce::jmax(h - 1.0f, 0.0f), panelCorner, 1.0f);

    g.setGradientFill(
        juce::ColourGradient(accent.withAlpha(0.42f), x + 12.0f, y, accent.withAlpha(0.03f), x + w - 12.0f, y, false));
    g.fillRect(x + 10.0f, y, juce::jmax(w - 20.0f, 0.0f), 1.0f);
}
} // namespace
} // namespace module

namespace style
{
void pageHeader(juce::Graphics& g, juce::Rectangle<int> area, const Tembra3Palette& palette, const juce::String& title,
    const juce::String& subtitle, const juce::String& kicker)
{
    g.setColour(palette.accent.withAlpha(0.72f));
    g.fillRoundedRectangle(24.0f, 14.0f, 3.0f, 20.0f, 1.5f);

    g.setColour(palette.textMuted);
    g.setFont(font(9.0f, true));
    // The three text boxes overlap slightly: kicker y 11 to 21, title 19 to 43, subtitle 39 to 55,
    // all above the rule at 58. Moving one affects its neighbours.
    drawLine(g, kicker, { 36, 11, 118, 10 }, juce::Justification::centredLeft);

    // Takes 60 pixels off the width but never goes below 228: a width of 288 gives 228, 289 gives
    // 229. The title is capped at 280, the subtitle uses it all.
    const int available = area.getWidth() < 289 ? 228 : area.getWidth() - 60;
    g.setColour(palette.text);
    g.setFont(font(19.0f, true));
    drawLine(g, title, { 36, 19, juce::jmin(available, 280), 24 }, juce::Justification::centredLeft);

    g.setColour(palette.textSecondary);
    g.setFont(font(11.0f, false));
    drawLine(g, subtitle, { 36, 39, available, 16 }, juce::Justification::centredLeft);

    g.setColour(palette.outline.withAlpha(0.46f));
    g.drawHorizontalLine(58, 22.0f, static_cast<float>(area.getRight() - 22));
    g.setColour(palette.accent.withAlpha(0.42f));
    g.drawHorizontalLine(58, 22.0f, 120.0f);
}

void panelSurface(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette, juce::Colour accent,
    bool emphasised, bool headerStrip)
{
    const auto paint
        = [&](juce::Graphics& target) { drawSurfaceDirectly(target, rect, palette, accent, emphasised, headerStrip); };
    if (PanelImageCache::draw(g, rect, surfaceKey(palette, accent, emphasised, headerStrip), paint))
    {
        // The blit leaves the context's colour alone, so it is set here; later painting then sees
        // the same colour on both paths.
        g.setColour(surfaceFinalColour(palette, accent, emphasised, headerStrip));
        return;
    }
    paint(g);
}

void sectionIdentity(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette, juce::Colour colour,
    const juce::String& title, const juce::String& subtitle, bool emphasised)
{
    const float x = rect.getX(), w = rect.getWidth();
    const float y1 = rect.getY() + 1.0f;
    const int tx = juce::roundToInt(x + 31.0f);
    const int ty = juce::roundToInt(y1);

    // Halo and dot share the centre x + 18, y1 + 15.5, the middle of the 31-pixel title row.
    g.setColour(colour.withAlpha(emphasised ? 0.18f : 0.1f));
    g.fillEllipse(x + 12.0f, y1 + 9.5f, 12.0f, 12.0f);
    g.setColour(colour.withAlpha(emphasised ? 1.0f : 0.72f));
    g.fillEllipse(x + 16.0f, y1 + 13.5f, 4.0f, 4.0f);

    const auto titleColour = emphasised ? palette.text : palette.textSecondary;
    const bool hasSubtitle = subtitle.isNotEmpty();
    if (hasSubtitle && w >= 500.0f)
    {
        // The subtitle takes 45 percent of the width, at most 360, and the title the rest with a
        // 5-pixel gap. For w = 1000, s is 360, the title runs from x + 31 to x + 623 and the
        // subtitle starts at x + 628.
        const int s = juce::jmin(truncated(0.45f * w), 360);
        g.setColour(palette.textMuted);
        g.setFont(font(9.0f, true));
        drawLine(g, subtitle, { truncated(x + w) - s - 12, ty, s, 31 }, juce::Justification::centredRight);
        g.setColour(titleColour);
        g.setFont(font(13.0f, true));
        drawTitle(g, title, { tx, ty, juce::jmax(truncated(w) - s - 48, 80), 31 }, juce::Justification::centredLeft);
        return;
    }

    // Ends the text 15 pixels before the card's right edge, with a floor of 80: w = 300 gives 254,
    // and 126 gives 80.
    const int tw = w < 127.0f ? 80 : truncated(w) - 46;
    g.setColour(titleColour);
    g.setFont(font(13.0f, true));
    if (hasSubtitle)
    {
        drawTitle(g, title, { tx, ty + 1, tw, 17 }, juce::Justification::centredLeft);
        g.setColour(palette.textMuted);
        g.setFont(font(9.0f, false));
        drawLine(g, subtitle, { tx, ty + 17, tw, 11 }, juce::Justification::centredLeft);
    }
    else
    {
        drawTitle(g, title, { tx, ty, tw, 31 }, juce::Justification::centredLeft);
    }
}
} // namespace style

namespace workspaceArt
{
void bloom(juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float alpha)
{
    // The negated comparison also rejects a NaN radius, along with zero and negative ones.
    if (!(radius > 0.0f) || !std::isfinite(radius) || !std::isfinite(centre.x) || !std::isfinite(centre.y))
        return;
    // The second point lies one radius to the right, so the gradient reaches zero alpha exactly at
    // the ellipse's edge. The given alpha replaces the colour's own.
    g.setGradientFill(juce::ColourGradient(
        colour.withAlpha(alpha), centre, colour.withAlpha(0.0f), centre.translated(radius, 0.0f), true));
    g.fillEllipse(centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
}
} // namespace workspaceArt
} // namespace tembra::ui
