/*
 * Draws a preset list's rows and keeps a favourite star on each one. The list model formats and
 * paints rows from its own vector, and recycles one transparent overlay per visible row to hold
 * the star. Each refresh binds the star to the row's preset, and the star then animates by itself
 * from a clock, stepped by both its timer and its paints. A click on the star only reports the
 * preset ID through a callback; the picture changes when the row data changes and the row is
 * refreshed.
 */
#include "ui/presets/Tembra3PresetBrowserList.h"

#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"

#include <cmath>

namespace
{
constexpr double starAnimationMs = 230.0;
constexpr int starHz = 60;
constexpr const char* separator = "  /  ";

// The star's path: ten points from the top, clockwise, alternating the
// outer and the inner radius.
juce::Path starPath(juce::Point<float> centre, float outer)
{
    // With an outer radius of 6 the inner one is about 2.8.
    const float inner = 0.4667f * outer;
    juce::Path path;
    for (int i = 0; i < 10; ++i)
    {
        const float radius = i % 2 == 0 ? outer : inner;
        // Ten steps of 36 degrees make the full circle. Sine goes to x and the negated cosine to
        // y, so step 0 lies straight above the centre.
        const float angle = juce::degreesToRadians(36.0f * static_cast<float>(i));
        const juce::Point<float> p(centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle));
        if (i == 0)
            path.startNewSubPath(p);
        else
            path.lineTo(p);
    }
    path.closeSubPath();
    return path;
}

// One list row's overlay: clicks on the star reach the star, every other
// click falls through to the list.
class StarOverlay : public juce::Component
{
public:
    StarOverlay()
    {
        // The overlay itself lets the mouse through while its child still receives it. Without
        // this the overlay would cover the row and swallow the list's clicks.
        setInterceptsMouseClicks(false, true);
        addAndMakeVisible(star);
    }
    // The star takes x 9 to 37, just left of the text that paintListBoxItem() starts at x 40.
    void resized() override { star.setBounds(9, 0, 28, getHeight()); }

    Tembra3PresetFavoriteStar star;
};
} // namespace

namespace tembra::ui::style
{
void browserRowSurface(juce::Graphics& g, juce::Rectangle<int> area, juce::Colour accent, juce::Colour divider, bool selected)
{
    if (selected)
    {
        // Each subtraction is clamped at 0 so that a tiny row never gives a negative size. A 300
        // by 46 row gives a 291 by 39 surface from x 4.5 to 295.5.
        const float w = static_cast<float>(std::max(std::max(area.getWidth() - 8, 0) - 1, 0));
        const float h = static_cast<float>(std::max(std::max(area.getHeight() - 6, 0) - 1, 0));
        const float x = static_cast<float>(area.getX()) + 4.5f, y = static_cast<float>(area.getY()) + 3.5f;
        g.setColour(accent.withAlpha(0.12f));
        g.fillRoundedRectangle(x, y, w, h, 4.0f);
        g.setColour(accent.withAlpha(0.78f));
        // The marker bar is inset 4 px from the surface's top and bottom: a 39 px surface gets a
        // 31 px bar.
        g.fillRoundedRectangle(x, static_cast<float>(area.getY()) + 7.5f, 2.0f, std::max(h - 8.0f, 0.0f), 1.0f);
    }
    g.setColour(divider.withAlpha(0.12f));
    g.drawHorizontalLine(area.getBottom() - 1, static_cast<float>(area.getX() + 10), static_cast<float>(area.getRight() - 10));
}
} // namespace tembra::ui::style

Tembra3PresetFavoriteStar::Tembra3PresetFavoriteStar() : juce::Button("Favorite")
{
    setComponentID("preset.favorite.star");
    setWantsKeyboardFocus(true);
    // A click on the star leaves the keyboard focus where it was, while Tab can still reach the
    // star.
    setMouseClickGrabsKeyboardFocus(false);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void Tembra3PresetFavoriteStar::setPreset(const juce::String& id, const juce::String& name, bool favorite)
{
    // Compared before presetId is overwritten; this decides between jumping and animating.
    const bool changed = presetId != id;
    presetId = id;
    setButtonText("Favorite: " + name);
    setTooltip(favorite ? "Remove this preset from favorites." : "Add this preset to favorites.");
    const bool wasFavorite = getToggleState();
    // The toggle state only mirrors the row data. It is set silently so that binding a row doesn't
    // look like a click.
    setToggleState(favorite, juce::dontSendNotification);
    const float target = favorite ? 1.0f : 0.0f;
    if (changed)
    {
        // Another preset in this row: show its state at once.
        stopTimer();
        // Making all three equal also turns later advance() calls into no-ops.
        amount = from = to = target;
    }
    else if (favorite != wasFavorite)
    {
        // Brings amount up to the present before it becomes the new start. Reversed after 115 ms
        // of filling, the star holds 0.5 and takes a full 230 ms to go from there back to 0.
        advance();
        from = amount;
        to = target;
        startMs = clock();
        startTimerHz(starHz);
    }
    repaint();
}

void Tembra3PresetFavoriteStar::advance()
{
    if (amount == to)
        return;
    // The limit keeps late ticks from overshooting. At 57.5 ms t is 0.25, and the smoothstep gives
    // 0.0625 * 2.5 = 0.156 of the way.
    const double t = juce::jlimit(0.0, 1.0, (clock() - startMs) / starAnimationMs);
    amount = from + (to - from) * static_cast<float>(t * t * (3.0 - 2.0 * t));
    if (t >= 1.0)
    {
        // Assigned exactly, because the early return above compares the floats for equality.
        amount = to;
        stopTimer();
    }
}

void Tembra3PresetFavoriteStar::timerCallback()
{
    advance();
    repaint();
}

void Tembra3PresetFavoriteStar::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    // A paint may come between two timer ticks, so the amount is brought up to date here as well.
    advance();
    const auto bounds = getLocalBounds().toFloat();
    const auto centre = bounds.getCentre();
    // A pressed star under the mouse has radius 6.15: 6.45 for the hover, less 0.3.
    const float outer = (highlighted ? 6.45f : 6.0f) - (down ? 0.3f : 0.0f);
    const auto path = starPath(centre, outer);
    const juce::PathStrokeType thin(1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

    if (amount > 0.001f)
    {
        // The glow fades out at radius 13, so its 26 px circle fits the star's 28 px width.
        juce::ColourGradient glow(activeColour.withAlpha(0.19f * amount), centre.x, centre.y, juce::Colours::transparentBlack,
                                  centre.x + 13.0f, centre.y, true);
        glow.addColour(0.45, activeColour.withAlpha(0.065f * amount));
        g.setGradientFill(glow);
        g.fillEllipse(centre.x - 13.0f, centre.y - 13.0f, 26.0f, 26.0f);

        g.setColour(activeColour.withAlpha(0.07f * amount));
        g.strokePath(path, juce::PathStrokeType(3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

        g.setGradientFill(juce::ColourGradient(activeColour.interpolatedWith(juce::Colours::white, 0.24f).withAlpha(amount),
                                               centre.x, centre.y - outer, activeColour.withAlpha(amount), centre.x,
                                               centre.y + outer, false));
        g.fillPath(path);
    }
    // The outline blends from idle to active with the fill. At amount 1 it is purely activeColour,
    // so the hover alpha no longer shows.
    g.setColour(idleColour.withAlpha(highlighted ? 0.65f : 0.38f).interpolatedWith(activeColour, amount));
    g.strokePath(path, thin);

    if (hasKeyboardFocus(false))
    {
        g.setColour(activeColour.withAlpha(0.65f));
        g.drawRoundedRectangle(bounds.reduced(2.0f), 4.0f, 1.0f);
    }
}

Tembra3PresetBrowserListModel::Tembra3PresetBrowserListModel()
{
    // Starting colours only; the fields are public and are read again at each row paint and
    // refresh.
    const auto palette = Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
    textColour = palette.text;
    subtextColour = palette.textSecondary;
    accentColour = palette.accent;
}

int Tembra3PresetBrowserListModel::getNumRows()
{
    return static_cast<int>(rows.size());
}

juce::String Tembra3PresetBrowserListModel::subtitleFor(const Row& row)
{
    auto text = row.source + separator + row.type;
    // The bank is left out when it would repeat the source. Source "Factory", type "Bass", bank
    // "factory" and the loaded mark give "Factory  /  Bass  /  LOADED".
    if (row.bank.isNotEmpty() && !row.bank.equalsIgnoreCase(row.source))
        text << separator << row.bank;
    if (row.legacy)
        text << separator << "LEGACY v1";
    if (row.recent)
        text << separator << "RECENT";
    if (row.loaded)
        text << separator << "LOADED";
    return text;
}

void Tembra3PresetBrowserListModel::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    // The list can ask for rows beyond the data, for instance to fill the space below the last
    // entry.
    if (row < 0 || row >= getNumRows())
        return;
    const auto& r = rows[static_cast<size_t>(row)];
    tembra::ui::style::browserRowSurface(g, { 0, 0, width, height }, accentColour, subtextColour, selected);

    g.setColour(textColour);
    g.setFont(tembra::ui::style::font(12.0f, true));
    // The name stops 215 px before the right edge: in a 600 px row it is 345 px wide. Below 335 px
    // the width stays at 80.
    tembra::ui::typography::drawFittedText(g, r.name, { 40, 5, std::max(width, 335) - 255, 20 },
                                           tembra::ui::i18n::textAlignment(r.name, juce::Justification::centredLeft), 1,
                                           0.72f);
    g.setColour(subtextColour);
    g.setFont(tembra::ui::style::font(9.0f, false));
    // The subtitle runs to 12 px before the right edge, and is never narrower than 80 px.
    tembra::ui::i18n::drawFittedText(g, subtitleFor(r), { 40, 25, std::max(width, 132) - 52, 16 },
                                     juce::Justification::centredLeft, 1, 0.72f);
}

// The list hands over the row's old component, and this method must return it or delete it.
// Whatever is returned belongs to the list again.
juce::Component* Tembra3PresetBrowserListModel::refreshComponentForRow(int row, bool, juce::Component* existing)
{
    if (row < 0 || row >= getNumRows())
    {
        delete existing;
        return nullptr;
    }
    // Gives null both for no component and for one of another type; deleting null is harmless.
    auto* overlay = dynamic_cast<StarOverlay*>(existing);
    if (overlay == nullptr)
    {
        delete existing;
        overlay = new StarOverlay();
    }
    auto& star = overlay->star;
    // Must come before setPreset(), which reads the clock when it starts an animation.
    if (starClock)
        star.clock = starClock;
    star.idleColour = subtextColour;
    star.activeColour = accentColour;
    star.repaint();
    const auto& r = rows[static_cast<size_t>(row)];
    // A recycled overlay usually gets another ID here and jumps to its state; the same ID with a
    // changed flag animates.
    star.setPreset(r.id, r.name, r.favorite);
    // The ID is captured by value, not the row number or a reference, so the click still names the
    // right preset after rows has been refilled. The model itself is captured by pointer and must
    // outlive the overlay's clicks.
    star.onClick = [this, id = r.id] {
        if (onFavoriteToggled)
            onFavoriteToggled(id);
    };
    return overlay;
}

void Tembra3PresetBrowserListModel::listBoxItemClicked(int row, const juce::MouseEvent& e)
{
    // Right clicks are not reported.
    if (onClick && e.mods.isLeftButtonDown())
        onClick(row);
}

void Tembra3PresetBrowserListModel::listBoxItemDoubleClicked(int row, const juce::MouseEvent&)
{
    if (onDoubleClick)
        onDoubleClick(row);
}

void Tembra3PresetBrowserListModel::selectedRowsChanged(int lastRow)
{
    // Passed on unfiltered; JUCE may send -1 when no row is selected, so the callback must accept
    // it.
    if (onSelectionChanged)
        onSelectionChanged(lastRow);
}
