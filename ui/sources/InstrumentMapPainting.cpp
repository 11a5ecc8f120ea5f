// Painting of the instrument key / velocity map: background and title, the
// status or legend, the zone grid with its zones, the velocity axis, the
// activity glows, the keyboard, the key names and the footers.
#include "ui/sources/Tembra3WavetableBrowser.h"

#include "engine/oscillators/SamplePlaybackData.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3Palette.h"
#include "ui/foundation/Typography.h"

#include <cmath>

namespace map = tembra::ui::instrumentMap;
using tembra::ui::InstrumentMapLayout;

namespace
{
// Limits how many keys get trails in one paint; each such key costs two stroked paths.
constexpr int maxTrails = 16;
constexpr int trailSegments = 16;
// Glow at or below this level counts as faded out, for the trails and dots on the grid as well as
// for the tint of the keys.
constexpr float glowVisible = 0.03f;

// Builds a line upward from the grid's bottom edge. The sideways swing is scaled by share, so the
// foot stays fixed at x and the tip moves by up to wobble pixels. Over 16 segments the angle
// advances 7 radians, a little more than one wave, and a growing phase makes the wave travel
// upward. The key term puts neighbouring keys out of step.
void drawTrail(juce::Graphics& g, float x, float gridBottom, float length, int key, float phase, float wobble, float offset,
               float width, juce::Colour colour, float level)
{
    juce::Path trail;
    trail.startNewSubPath(x, gridBottom);
    for (int j = 1; j <= trailSegments; ++j)
    {
        const float share = static_cast<float>(j) / trailSegments;
        const float dx = std::sin(0.37f * static_cast<float>(key) + 0.4375f * static_cast<float>(j) - phase + offset) * share * wobble;
        trail.lineTo(x + dx, gridBottom - length * share);
    }
    g.setGradientFill(juce::ColourGradient(colour.withAlpha(0.74f * level), 0.0f, gridBottom, colour.withAlpha(0.03f), 0.0f,
                                           gridBottom - length, false));
    g.strokePath(trail, juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

// Draws back to front, so the order of the steps matters: zones cover the grid's fill, glows cover
// the zones, and black keys cover white ones. The layout is rebuilt from mapArea by the same make
// call that the mouse handling uses, so a point picks the key that is drawn there. The selected
// zone and the arrays currentVel, lastVel and glow decide the highlights in the status, grid and
// keyboard.
void Tembra3WavetableBrowser::paintInstrumentMap(juce::Graphics& g, const tembra::SamplePlaybackData& data,
                                                 const Tembra3Palette& palette)
{
    if (data.regions.empty())
        return;
    const auto m = InstrumentMapLayout::make(data, mapArea);
    const map::Ramp ramp { map::lowZone(palette.accent), map::middleZone, map::highZone(palette.roleAccent1) };
    const auto area = mapArea.toFloat();
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // 1. Background and border.
    g.setGradientFill(juce::ColourGradient(palette.surface.interpolatedWith(map::middleZone, 0.17f), x, y,
                                           palette.panelRaised.interpolatedWith(ramp.high, 0.15f), x + w, y + h, false));
    g.fillRoundedRectangle(area, 9.0f);
    g.setColour(map::middleZone.withAlpha(0.46f));
    g.drawRoundedRectangle(x + 0.5f, y + 0.5f, w - 1.0f, h - 1.0f, 9.0f, 1.0f);

    // 2. Title.
    const int titleWidth = std::max(std::min((mapArea.getWidth() - 32) / 2, 190), 0);
    // Must agree with the header height computed in make, or title and status would no longer
    // share a centre line.
    const int headerHeight = std::max(std::min(mapArea.getHeight() - 24, 27), 0);
    const juce::Rectangle<int> titleArea(mapArea.getX() + 16, mapArea.getY() + 12, titleWidth, headerHeight);
    const auto titleFont = tembra::ui::style::font(12.0f, true);
    g.setFont(titleFont);
    g.setColour(palette.text);
    tembra::ui::i18n::drawText(g, "KEY / VELOCITY MAP", titleArea, juce::Justification::centredLeft);

    // 3. Status: sounding notes, the selected zone or the velocity legend.
    const auto statusArea = m.header.withTrimmedLeft(titleWidth);
    const int selectedRow = sampleList.getSelectedRow();
    // A list row is used directly as a region index. The bounds check covers both no selection,
    // which is -1, and a row beyond the current regions.
    const auto* selectedZone = selectedRow >= 0 && selectedRow < static_cast<int>(data.regions.size())
                                   ? &data.regions[static_cast<std::size_t>(selectedRow)]
                                   : nullptr;
    juce::StringArray sounding;
    int loudest = 0;
    for (int note = 0; note < 128; ++note)
        if (currentVel[static_cast<std::size_t>(note)] > 0)
        {
            sounding.add(map::noteName(note));
            loudest = std::max(loudest, static_cast<int>(currentVel[static_cast<std::size_t>(note)]));
        }
    if (!sounding.isEmpty())
    {
        // The count is taken before the list is cut to five names, because the suffix needs the
        // full number: eight sounding notes show five names and "+3". A velocity is added only for
        // a single note, where loudest is that note's own value.
        const int n = sounding.size();
        sounding.removeRange(5, n);
        juce::String text = "PLAYING   " + sounding.joinIntoString("  ");
        if (n >= 6)
            text << "  +" << (n - 5);
        if (n == 1)
            text << "  /  VEL " << loudest;
        g.setColour(ramp.low.brighter(0.3f));
        tembra::ui::typography::drawFittedText(g, text, statusArea, juce::Justification::centredRight, 1, 0.72f);
    }
    else if (selectedZone != nullptr)
    {
        g.setColour(map::selection);
        tembra::ui::typography::drawFittedText(g,
                                               tembra::ui::i18n::format("ROOT %1   /   VEL %2-%3",
                                                                        { map::noteName(selectedZone->root),
                                                                          juce::String(selectedZone->lowVelocity),
                                                                          juce::String(selectedZone->highVelocity) }),
                                               statusArea, juce::Justification::centredRight, 1, 0.72f);
    }
    else
    {
        const int edge = statusArea.getRight();
        // The legend is laid out from the right edge: the label ends 67 pixels before it and the
        // first swatch starts 56 before it. In a status area narrower than 134 pixels the label
        // starts at the left edge instead.
        const int boxX = std::max(edge - 134, statusArea.getX());
        g.setColour(palette.textSecondary);
        g.setFont(tembra::ui::style::font(10.0f, false));
        tembra::ui::i18n::drawText(g, "VELOCITY", { boxX, statusArea.getY(), 67, statusArea.getHeight() },
                                   juce::Justification::centredRight);
        // Centres the swatches on the header: its top margin of 12 less half the swatch height of
        // 6 gives the 9. With a height of 27 the swatch starts at y + 22.5 and its centre is at y
        // + 25.5, the header's own centre.
        const float swatchY = y + static_cast<float>(m.header.getHeight()) / 2.0f + 9.0f;
        const int offsets[] = { 56, 37, 18 };
        const int velocities[] = { 25, 73, 121 };
        for (int s = 0; s < 3; ++s)
        {
            g.setColour(ramp.at(velocities[s]));
            g.fillRoundedRectangle(static_cast<float>(edge - offsets[s]), swatchY, 16.0f, 6.0f, 3.0f);
        }
    }

    // 4. Zone grid.
    const auto& grid = m.zoneGrid;
    if (grid.getWidth() > 0.0f && grid.getHeight() > 0.0f)
    {
        const float keyWidth = m.keyWidth();
        g.setColour(palette.well.interpolatedWith(map::middleZone, 0.11f));
        g.fillRect(grid);
        g.setColour(map::middleZone.withAlpha(0.29f));
        // Marks the left edge of every C, the same keys that can get a name below the keyboard.
        for (int key = m.lowKey; key <= m.highKey; ++key)
            if (key % 12 == 0)
                g.drawVerticalLine(juce::roundToInt(m.keyLeft(key)), grid.getY(), grid.getBottom());

        // 5. Zones, in region order.
        for (std::size_t r = 0; r < data.regions.size(); ++r)
        {
            const auto& zone = data.regions[r];
            // Clips the zone to the shown keys, since an open-ended zone can reach past them. It
            // also keeps the key indices used below within 0..127.
            const int first = std::max(zone.lowKey, m.lowKey), last = std::min(zone.highKey, m.highKey);
            if (first > last)
                continue;
            const float boxX = grid.getX() + static_cast<float>(first - m.lowKey) * keyWidth;
            // The right edge is the start of the column after last. Taking 1.1 off the size and
            // shifting the box by 0.55 leaves a thin gap on every side, so adjoining zones stay
            // distinct.
            const float boxWidth = static_cast<float>(last + 1 - m.lowKey) * keyWidth
                                   - static_cast<float>(first - m.lowKey) * keyWidth - 1.1f;
            // Velocity v owns the band from (v - 1) / 127 to v / 127 of the height, matching what
            // gridNote picks. Zones 1..63 and 64..127 therefore meet at 63 / 127 without
            // overlapping.
            const float boxTop = grid.getBottom() - grid.getHeight() * static_cast<float>(zone.highVelocity) / 127.0f;
            const float boxHeight = (grid.getBottom() - grid.getHeight() * static_cast<float>(zone.lowVelocity - 1) / 127.0f)
                                    - boxTop - 1.1f;
            // Zones too narrow or too flat to survive the gap are skipped, as are those with an
            // inverted velocity range.
            if (!(boxWidth > 0.0f && boxHeight > 0.0f))
                continue;
            bool playing = false;
            for (int key = first; key <= last && !playing; ++key)
            {
                const int v = currentVel[static_cast<std::size_t>(key)];
                // The test for v > 0 keeps a silent key from matching a zone whose low velocity is
                // 0.
                playing = v > 0 && zone.lowVelocity <= v && v <= zone.highVelocity;
            }
            // Compares addresses, so of two zones with equal ranges only the selected one is
            // highlighted.
            const bool selected = selectedZone == &zone;
            const auto c = ramp.at((zone.lowVelocity + zone.highVelocity) / 2);
            const juce::Rectangle<float> box(boxX + 0.55f, boxTop + 0.55f, boxWidth, boxHeight);
            // Playing wins over selected in the fill, while selected wins in the outline below, so
            // a zone that is both shows both states.
            g.setGradientFill(juce::ColourGradient(c.withAlpha(playing ? 0.79f : selected ? 0.62f : 0.47f), 0.0f, box.getY(),
                                                   c.withAlpha(playing ? 0.52f : selected ? 0.40f : 0.25f), 0.0f, box.getBottom(),
                                                   false));
            g.fillRoundedRectangle(box, 3.0f);
            g.setColour(selected  ? map::selection
                        : playing ? c.brighter(0.55f).withAlpha(0.96f)
                                  : c.brighter(0.05f).withAlpha(0.53f));
            g.drawRoundedRectangle(box, 3.0f, selected || playing ? 1.35f : 0.75f);
            // A zone's root may lie outside its own key range; then no mark is drawn, because it
            // would fall outside the box.
            if (zone.root >= first && zone.root <= last)
            {
                const float rootX = m.keyLeft(zone.root) + keyWidth * 0.5f;
                g.setColour(selected ? map::selection.withAlpha(0.85f) : c.brighter(0.38f).withAlpha(0.47f));
                g.drawLine(rootX, boxTop + 2.0f, rootX, box.getBottom() - 2.0f, selected ? 1.3f : 0.75f);
            }
        }

        // 6. Velocity axis and the grid's outline.
        g.setFont(tembra::ui::style::font(10.0f, false));
        for (const int velocity : { 1, 32, 64, 96, 127 })
        {
            // Subtracting 0.5 puts the line in the middle of the velocity's band, so 127 lies just
            // inside the top edge and 1 just above the bottom.
            const int lineY = juce::roundToInt(grid.getBottom() - grid.getHeight() * (static_cast<float>(velocity) - 0.5f) / 127.0f);
            g.setColour(palette.text.withAlpha(0.2f));
            g.drawHorizontalLine(lineY, grid.getX(), grid.getRight());
            g.setColour(palette.text.withAlpha(0.83f));
            tembra::ui::typography::drawFittedText(g, juce::String(velocity), { m.velocityAxis.getX(), lineY - 8, 24, 16 },
                                                   juce::Justification::centredRight, 1, 1.0f);
        }
        g.setColour(map::middleZone.withAlpha(0.58f));
        g.drawRect(grid, 1.0f);

        // 7. Activity glows.
        const juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(grid.getSmallestIntegerContainer());
        // The remainder is taken in double before the cast, because a large time value in float
        // would lose the fine steps the motion needs. The wave advances 5 radians per second.
        const float phase = activityAnimated ? static_cast<float>(std::fmod(lastActivityMs * 0.001, 1000.0) * 5.0) : 0.0f;
        int trails = 0;
        for (int key = m.lowKey; key <= m.highKey; ++key)
        {
            const float level = glow[static_cast<std::size_t>(key)];
            if (!(level > glowVisible))
                continue;
            // Uses the last velocity rather than the current one, so a released key keeps its
            // colour and height while its glow fades.
            const int velocity = lastVel[static_cast<std::size_t>(key)];
            const auto colour = ramp.at(velocity).brighter(0.25f);
            const float cx = m.keyLeft(key) + keyWidth * 0.5f;
            const float vy = grid.getBottom() - grid.getHeight() * (static_cast<float>(velocity) - 0.5f) / 127.0f;
            // Keys are visited from low to high, so when more than 16 glow it is the lowest ones
            // that get trails. The others can still get a dot.
            if (activityAnimated && trails < maxTrails)
            {
                ++trails;
                // The trail reaches toward the velocity's height, with a floor of 12 pixels, and
                // shrinks as the glow fades. If that height is 63.5 pixels, level 1 gives 63.5 and
                // level 0.5 gives 0.88 of it, about 56.
                const float length = (0.76f + 0.24f * level) * std::min(std::max(grid.getBottom() - vy, 12.0f), grid.getHeight());
                drawTrail(g, cx, grid.getBottom(), length, key, phase, 4.0f, 0.0f, 5.0f, colour, level);
                drawTrail(g, cx, grid.getBottom(), length, key, phase, 8.0f, 1.8f, 1.5f, colour, level);
            }
            // The dot marks a note that is sounding now, so it goes at release while the trail may
            // still fade.
            if (currentVel[static_cast<std::size_t>(key)] > 0)
            {
                g.setColour(colour.withAlpha(0.47f));
                g.fillEllipse(cx - 6.0f, vy - 6.0f, 12.0f, 12.0f);
                g.setColour(palette.text);
                g.fillEllipse(cx - 2.25f, vy - 2.25f, 4.5f, 4.5f);
            }
        }
    }

    // 8. Keyboard: white keys, then black keys.
    const auto& keys = m.keyboard;
    const float keyWidth = m.keyWidth();
    // Paints one key over the extent that keyboardNote tests, less the gap between keys. The
    // selection tint goes on before the glow tint, so at level 1 the glow hides the selection
    // colour completely.
    const auto paintKey = [&](int key, bool black) {
        const float widenLeft = black ? 0.0f : m.whiteWidenLeft(key);
        const float widenRight = black ? 0.0f : m.whiteWidenRight(key);
        const float keyX = m.keyLeft(key) - widenLeft;
        const float width = (m.keyLeft(key) + keyWidth + widenRight) - keyX - 1.1f;
        // The 0.62 has to equal blackKeyDepth in the layout code; otherwise clicks near the lower
        // end of a black key would pick a different key from the one drawn.
        const float height = keys.getHeight() * (black ? 0.62f : 1.0f);
        if (!(width > 0.0f && height > 0.0f))
            return;
        auto base = black ? map::blackKey : map::whiteKey;
        const bool inSelection = selectedZone != nullptr && key >= selectedZone->lowKey && key <= selectedZone->highKey;
        const bool selectedRoot = selectedZone != nullptr && key == selectedZone->root;
        if (inSelection)
            base = base.interpolatedWith(map::selection, selectedRoot ? 0.84f : 0.27f);
        const float level = glow[static_cast<std::size_t>(key)];
        const bool glowing = level > glowVisible;
        const auto glowColour = ramp.at(lastVel[static_cast<std::size_t>(key)]);
        if (glowing)
            base = base.interpolatedWith(glowColour.brighter(0.22f), level);
        const juce::Rectangle<float> body(keyX + 0.55f, keys.getY(), width, height);
        g.setGradientFill(juce::ColourGradient(base.brighter(0.18f), 0.0f, body.getY(), base.darker(0.36f), 0.0f, body.getBottom(),
                                               false));
        g.fillRoundedRectangle(body, 2.0f);
        g.setColour(glowing ? glowColour.brighter(0.62f) : selectedRoot ? map::selection : palette.panelRaised.withAlpha(0.82f));
        g.drawRoundedRectangle(body, 2.0f, glowing || selectedRoot ? 1.4f : 0.65f);
    };
    if (keys.getWidth() > 0.0f && keys.getHeight() > 0.0f)
    {
        // White keys are widened by half a key under their black neighbours, so the black keys
        // must be painted second.
        for (int key = m.lowKey; key <= m.highKey; ++key)
            if (!InstrumentMapLayout::isBlack(key))
                paintKey(key, false);
        for (int key = m.lowKey; key <= m.highKey; ++key)
            if (InstrumentMapLayout::isBlack(key))
                paintKey(key, true);
    }

    // 9. Key names.
    g.setFont(tembra::ui::style::font(10.0f, false));
    // The box is a fixed 32 pixels around the key's centre, so a name can be wider than a narrow
    // key column.
    const auto nameBox = [&](int key) {
        const float centre = m.keyLeft(key) + keyWidth * 0.5f;
        return juce::Rectangle<float>(centre - 16.0f, static_cast<float>(m.keyLabels.getY()), 32.0f,
                                      static_cast<float>(m.keyLabels.getHeight()))
            .toNearestInt();
    };
    const float rootCentre = selectedZone != nullptr ? m.keyLeft(selectedZone->root) + keyWidth * 0.5f : 0.0f;
    for (int key = m.lowKey; key <= m.highKey; ++key)
    {
        if (selectedZone != nullptr && key == selectedZone->root)
            continue;
        if (key % 12 != 0)
            continue;
        // A C whose centre is less than 28 pixels from the root's gives way to the root name. With
        // keys 15 pixels wide and root 61, note 60 is dropped; with root 62 it is 30 away and
        // stays.
        if (selectedZone != nullptr && std::abs(m.keyLeft(key) + keyWidth * 0.5f - rootCentre) < 28.0f)
            continue;
        g.setColour(palette.text.withAlpha(0.82f));
        tembra::ui::typography::drawFittedText(g, map::noteName(key), nameBox(key), juce::Justification::centred, 1, 1.0f);
    }
    // The range check matters for a root outside 0..127: make clamps such a root when it picks the
    // range, so the key itself has no column.
    if (selectedZone != nullptr && selectedZone->root >= m.lowKey && selectedZone->root <= m.highKey)
    {
        g.setColour(map::selection);
        tembra::ui::typography::drawFittedText(g, map::noteName(selectedZone->root), nameBox(selectedZone->root),
                                               juce::Justification::centred, 1, 1.0f);
    }

    // 10. Footers.
    g.setColour(palette.textSecondary);
    g.setFont(tembra::ui::style::font(10.0f, false));
    tembra::ui::i18n::drawText(g, "Click map: note + velocity  /  Hold keyboard keys to play", mapFooter.withHeight(16),
                               juce::Justification::centredLeft);
    const auto zones = tembra::ui::i18n::format("%1 zones  /  Borders: sample ranges  /  Thin marks: root notes",
                                                { juce::String(static_cast<int>(data.regions.size())) });
    // Starts one pixel below the 16 pixel first line, so the two footers do not touch.
    const auto zonesArea = mapFooter.withTrimmedTop(17);
    tembra::ui::typography::drawFittedText(g, zones, zonesArea,
                                           tembra::ui::i18n::textAlignment(zones, juce::Justification::centredLeft), 1, 0.72f);
}
