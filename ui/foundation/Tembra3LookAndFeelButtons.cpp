// Tembra3LookAndFeel: text buttons by role, toggle buttons, combo boxes and
// text-editor outlines.
//
// A text button's role is a set of boolean properties: "quiet",
// "primaryAction", "destructiveAction" and "chromeControl" (written by
// style::setButtonRole), "transparent", "power", "fxRow" and "sourceRow"
// (set by pages). Hover and press count only while the button is enabled; a
// disabled widget is drawn at 0.38 opacity.
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/AccentUse.h"
#include "ui/foundation/SilentLabelText.h"

#include "ui/foundation/I18n.h"
#include "ui/foundation/Typography.h"

namespace
{
namespace i18n = tembra::ui::i18n;

// A property that was never set reads as false, so pages only write the roles they want to turn
// on.
bool flag(const juce::Component& component, const juce::Identifier& key)
{
    return static_cast<bool>(component.getProperties().getWithDefault(key, false));
}

// The role names, made once: an Identifier made from text looks it up in
// the string pool, eight times a button paint.
namespace roleKey
{
// Unlike the other keys, accentRole is not read through flag(): drawButtonBackground only asks
// whether the property exists, whatever its value.
const juce::Identifier transparent { "transparent" }, quiet { "quiet" }, power { "power" }, fxRow { "fxRow" },
    sourceRow { "sourceRow" }, primary { "primaryAction" }, destructive { "destructiveAction" },
    chrome { "chromeControl" }, accentRole { "accentRole" };
} // namespace roleKey

// A snapshot of the role flags taken once per paint call. Nothing makes the roles exclusive, so
// when several are set the order of the if-chains in the drawing code decides which one shows.
struct ButtonRoles
{
    explicit ButtonRoles(const juce::Button& button)
        : transparent(flag(button, roleKey::transparent)),
          quiet(flag(button, roleKey::quiet)),
          power(flag(button, roleKey::power)),
          fxRow(flag(button, roleKey::fxRow)),
          sourceRow(flag(button, roleKey::sourceRow)),
          primary(flag(button, roleKey::primary)),
          destructive(flag(button, roleKey::destructive)),
          chrome(flag(button, roleKey::chrome))
    {
    }
    bool row() const { return fxRow || sourceRow; }

    bool transparent, quiet, power, fxRow, sourceRow, primary, destructive, chrome;
};

// Ends a transparency layer begun for a disabled widget, whatever path the
// drawing takes out of the function.
struct DisabledLayer
{
    // The layer fades the finished widget as one image. Giving each fill 0.38 alpha instead would
    // let overlapping shapes show through one another. The Graphics reference must outlive this
    // object.
    DisabledLayer(juce::Graphics& graphics, bool enabled) : g(graphics), active(!enabled)
    {
        if (active)
            g.beginTransparencyLayer(0.38f);
    }
    ~DisabledLayer()
    {
        if (active)
            g.endTransparencyLayer();
    }
    juce::Graphics& g;
    bool active;
};

// Width of the arrow area at a combo box's right end: height 20 gives 22 (18.4 raised), 30 gives
// 27.6, 40 gives 32 (36.8 cut). drawComboBox and positionComboBoxText both use it, which keeps the
// text clear of the separator.
float arrowZone(int height)
{
    return juce::jlimit(22.0f, 32.0f, static_cast<float>(height) * 0.92f);
}
} // namespace

void Tembra3LookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool hoverArgument,
                                              bool downArgument)
{
    // Comes before any accentFor or setAccentFill call for this button; the toggle and combo box
    // functions keep the same order.
    tembra::ui::accentuse::beginDrawing(button);
    const auto& p = palette;
    const ButtonRoles roles(button);
    const bool enabled = button.isEnabled();
    const bool hover = hoverArgument && enabled;
    const bool down = downArgument && enabled;
    const bool toggled = button.getToggleState();
    const bool focus = enabled && tembra::ui::style::focusRingVisible(button);
    DisabledLayer layer(g, enabled);

    const auto bounds = button.getLocalBounds().toFloat();
    // The half-pixel inset puts a stroke about 1 px wide on pixel centres, inside the component: a
    // 100 x 24 button gives 99 x 23 at (0.5, 0.5). The max calls keep a zero-sized button from
    // getting a negative size.
    const juce::Rectangle<float> r(bounds.getX() + 0.5f, bounds.getY() + 0.5f, std::max(bounds.getWidth() - 1.0f, 0.0f),
                                   std::max(bounds.getHeight() - 1.0f, 0.0f));
    constexpr float corner = 4.0f;

    // An explicit accentRole or the destructive role asks for a fixed colour, and a disabled
    // button stands still, so these use the solid accent even in the spectral skin.
    const bool animated = skinId == Tembra3SkinId::spectral && enabled && !roles.destructive
                          && !button.getProperties().contains(roleKey::accentRole);
    // Animated, the accent reaches the pixels only through setAccentFill.
    const auto accent = [&] {
        // Tested first, so destructive wins over any accentRole; drawButtonText uses the same
        // colour for the hovered text.
        if (roles.destructive)
            return p.roleAccent3;
        if (!animated)
            return accentFor(button);
        // The guard has to be a named local: it is destroyed only after the return value has been
        // computed, so it covers the accentFor call below.
        const tembra::ui::accentuse::Unmarked unmarked;
        return accentFor(button);
    }();
    // Only sets the current fill, so the shape must be drawn right after it. Callers pass the
    // whole body as the area, even for a narrow stripe, so that the stripe shows the part of the
    // gradient that lies at its position.
    const auto accentFill = [&](juce::Rectangle<float> area, float alpha) {
        if (animated)
            setAccentFill(g, button, area, alpha, false);
        else
            g.setColour(accent.withAlpha(alpha));
    };

    if (roles.transparent)
    {
        // A transparent button is invisible at rest, and its pressed and toggled states change
        // nothing here. When hover and focus coincide, the stronger hover values apply.
        if (hover || focus)
        {
            setAccentFill(g, button, r, hover ? 0.12f : 0.07f, false);
            g.fillRoundedRectangle(r, corner);
            setAccentFill(g, button, r, hover ? 0.42f : 0.28f, false);
            g.drawRoundedRectangle(r, corner, 0.9f);
        }
        if (focus)
            drawFocusRing(g, r, 5.5f, 4.5f);
        return;
    }

    // Base colour of the body.
    juce::Colour base;
    // The first match wins: a row ignores primary and destructive here, and a toggled quiet button
    // gets the toggled body. Animated primary and toggled bodies start from the plain well because
    // their tint is laid over it further down.
    if (roles.row())
        base = p.well.interpolatedWith(p.surface, roles.fxRow && !toggled ? 0.32f : 0.62f);
    else if (roles.primary)
        base = animated ? p.well : accent.withAlpha(down ? 0.25f : (hover ? 0.21f : 0.16f));
    else if (roles.destructive)
        base = accent.withAlpha(down ? 0.18f : (hover ? 0.13f : 0.07f));
    else if (toggled)
        base = animated ? p.well : accent.withAlpha(roles.power ? 0.2f : 0.11f);
    else if (roles.quiet || roles.chrome)
        base = p.well.withAlpha(hover ? 0.54f : 0.25f);
    else
        base = p.surface;
    // Primary and destructive buttons already express hover and press through their accent alpha,
    // so shifting the brightness too would count the state twice. For the others, a hovered and
    // pressed button is first brightened, then darkened.
    if (!roles.primary && !roles.destructive)
    {
        if (hover)
            base = base.brighter(0.065f);
        if (down)
            base = base.darker(0.09f);
    }

    g.setGradientFill(juce::ColourGradient::vertical(base.brighter(toggled || roles.primary ? 0.1f : 0.025f), r.getY(),
                                                     base.darker(0.1f), r.getBottom()));
    g.fillRoundedRectangle(r, corner);

    // The animated counterpart of the accent alphas in the base colour. Press beats hover, and
    // hover beats role: a primary button goes from 0.16 to 0.21 to 0.25. Rows are left out because
    // the glow below tints them.
    if (animated && (toggled || roles.primary) && !roles.row())
    {
        float alpha = 0.11f;
        if (down)
            alpha = 0.25f;
        else if (hover)
            alpha = 0.21f;
        else if (roles.primary)
            alpha = 0.16f;
        else if (roles.power)
            alpha = 0.2f;
        setAccentFill(g, button, r, alpha, false);
        g.fillRoundedRectangle(r, corner);
    }

    if (roles.row())
    {
        // Hover adds to the resting value instead of replacing it: an idle fxRow rises from 0.045
        // to 0.11, a toggled sourceRow from 0.34 to 0.405.
        const float glow = (toggled ? (roles.sourceRow ? 0.34f : 0.3f) : (roles.sourceRow ? 0.19f : 0.045f)) + (hover ? 0.065f : 0.0f);
        if (animated)
        {
            setAccentFill(g, button, r, glow, false);
        }
        else
        {
            // A radial gradient centred on the top edge, above the status dot, that fades to
            // nothing at a radius reaching 88 % of the width at the bottom edge. The extra stop
            // keeps 68 % of the glow at 0.38 of that radius, for example 0.204 of 0.3.
            juce::ColourGradient gradient(accent.interpolatedWith(p.text, 0.12f).withAlpha(glow), r.getX() + 12.0f, r.getY(),
                                          accent.withAlpha(0.0f), r.getX() + 0.88f * r.getWidth(), r.getBottom(), true);
            gradient.addColour(0.38, accent.withAlpha(0.68f * glow));
            g.setGradientFill(gradient);
        }
        g.fillRoundedRectangle(r, corner);
    }

    // Outline.
    bool accentOutline = true;
    // The first matching state decides, so hovering a toggled or primary button leaves its outline
    // as it is. With no match, an idle destructive button included, the neutral palette outline is
    // used.
    float outlineAlpha = 0.0f;
    if (down)
        outlineAlpha = 0.88f;
    else if (roles.primary)
        outlineAlpha = 0.72f;
    else if (toggled)
        outlineAlpha = roles.row() ? 0.82f : 0.62f;
    else if (hover)
        outlineAlpha = 0.58f;
    else if (roles.sourceRow)
        outlineAlpha = 0.42f;
    else
    {
        accentOutline = false;
        outlineAlpha = roles.quiet || roles.chrome ? 0.42f : 0.82f;
    }
    if (!accentOutline)
        g.setColour(p.outline.withAlpha(outlineAlpha));
    else if (animated)
        setAccentFill(g, button, r, outlineAlpha, false);
    else
        g.setColour(accent.withAlpha(outlineAlpha));
    g.drawRoundedRectangle(r, corner, roles.primary ? 1.0f : 0.9f);

    // A short shadow line just below the top edge makes the pressed body look sunken; it stops 5
    // px short of both sides to stay clear of the rounded corners.
    if (down)
    {
        g.setColour(p.shadow.withAlpha(0.28f));
        g.drawLine(r.getX() + 5.0f, r.getY() + 2.0f, r.getRight() - 5.0f, r.getY() + 2.0f, 1.4f);
    }

    // The marker stripe at the left edge. Power buttons show their state in the symbol and fxRow
    // buttons in the dot and the ON/OFF badge, so neither gets it.
    if ((toggled || roles.primary) && !roles.power && !roles.fxRow)
    {
        accentFill(r, roles.primary || roles.sourceRow ? 0.95f : 0.75f);
        g.fillRoundedRectangle(1.0f, 4.0f, 2.5f, r.getHeight() - 8.0f, 1.0f);
        // A sourceRow already carries the row glow, so the additional wash over the body is
        // skipped.
        if (!roles.sourceRow)
        {
            accentFill(r, roles.primary ? 0.055f : 0.08f);
            g.fillRoundedRectangle(r.getX() + 1.0f, r.getY() + 1.0f, std::max(r.getWidth() - 2.0f, 0.0f), r.getHeight() - 2.0f, corner);
        }
    }

    if (roles.row())
    {
        // A sourceRow's dot has the accent even when it is off and differs only in strength, while
        // an fxRow's dot turns muted grey text colour when off.
        const bool lit = toggled || roles.sourceRow;
        const float alpha = !enabled ? 0.25f : (toggled ? 0.95f : (roles.sourceRow ? 0.8f : 0.45f));
        const auto colour = lit ? accent : p.textMuted;
        const float centreY = r.getCentreY();
        const auto paint = [&](float a) {
            if (animated && lit)
                setAccentFill(g, button, r, a, false);
            else
                g.setColour(colour.withAlpha(a));
        };
        // Halo and core share the centre x = 11.5. The halo ends at 16.5, and drawButtonText
        // starts row text at 21; move them together.
        paint(0.18f);
        g.fillEllipse(6.5f, centreY - 5.0f, 10.0f, 10.0f);
        paint(alpha);
        g.fillEllipse(9.0f, centreY - 2.5f, 5.0f, 5.0f);
    }

    if (roles.power)
    {
        const auto centre = r.getCentre();
        juce::Path symbol;
        // JUCE measures arc angles clockwise from the top, so running from 0.6 to 2 pi - 0.6
        // leaves a gap of 0.6 radians on each side of twelve o'clock, through which the vertical
        // stroke passes.
        symbol.addCentredArc(centre.x, centre.y, 5.0f, 5.0f, 0.0f, 0.6f, juce::MathConstants<float>::twoPi - 0.6f, true);
        symbol.startNewSubPath(centre.x, centre.y - 7.0f);
        symbol.lineTo(centre.x, centre.y - 1.0f);
        if (toggled)
            accentFill(r, 1.0f);
        else
            g.setColour(p.textSecondary);
        g.strokePath(symbol, juce::PathStrokeType(1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Drawn last so that no fill covers it. Focus requires an enabled button, so the ring is not
    // dimmed by the disabled layer.
    if (focus)
        drawFocusRing(g, r, 5.5f, 4.5f);
}

// Height 24 gives size 11, 28 gives 12, and from 30 up the second font argument turns true as
// well. The text scale is applied last, so the thresholds depend on the button's height alone.
juce::Font Tembra3LookAndFeel::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    const auto font = tembra::ui::style::font(buttonHeight < 26 ? 11.0f : 12.0f, buttonHeight >= 30);
    return font.withHeight(font.getHeight() * tembra::ui::typography::scale());
}

void Tembra3LookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool hoverArgument, bool)
{
    const ButtonRoles roles(button);
    // Power buttons show their drawn symbol instead of text, and transparent ones show no text at
    // all.
    if (roles.power || roles.transparent)
        return;
    const auto& p = palette;
    const bool enabled = button.isEnabled();
    const bool toggled = button.getToggleState();

    auto colour = roles.primary || toggled ? p.text : p.textSecondary;
    // Later assignments override earlier ones: an idle sourceRow gets a hint of accent, but a
    // hovered destructive button ends up in its warning accent whatever was chosen before.
    if (roles.sourceRow && !toggled)
        colour = p.text.interpolatedWith(accentFor(button), 0.27f);
    if (roles.destructive && hoverArgument && enabled)
        colour = p.roleAccent3;
    // JUCE calls this separately from drawButtonBackground, whose transparency layer has ended by
    // now, so the disabled opacity has to be put into the colour here.
    colour = colour.withAlpha(enabled ? 1.0f : 0.38f);

    const auto font = getTextButtonFont(button, button.getHeight());
    const int width = button.getWidth();
    juce::Rectangle<int> area;
    // Rows keep 16 px for the dot besides the 5 px margins: a 100 px row leaves 74 px starting at
    // x = 21. A width of 26 or less leaves nothing, and the text is skipped.
    if (roles.row())
        area = { 5 + 16, 0, width - 10 > 16 ? width - 26 : 0, button.getHeight() };
    else
        area = { 5, 0, std::max(width - 10, 0), button.getHeight() };

    if (roles.fxRow)
    {
        const auto badge = toggled ? i18n::tr("ON") : i18n::tr("OFF");
        const auto badgeFont = tembra::ui::style::font(9.0f * tembra::ui::typography::scale(), true);
        const int badgeWidth = std::min({ static_cast<int>(std::ceil(badgeFont.getStringWidthFloat(badge))), 31, area.getWidth() });
        // removeFromRight also shrinks area, so the badge must be cut off before the label is
        // drawn. With a 20 px badge, a 100 px row leaves 54 px for the label. The 31 px cap stops
        // a long translation from crowding out the label.
        const auto badgeArea = area.removeFromRight(badgeWidth);
        g.setColour(toggled ? colour.interpolatedWith(accentFor(button), 0.38f) : colour);
        g.setFont(badgeFont);
        if (!badgeArea.isEmpty())
            g.drawFittedText(badge, badgeArea, juce::Justification::centred, 1);
    }

    g.setColour(colour);
    g.setFont(font);
    // With tembraLiteralText set the button text is shown as it is; otherwise it serves as the
    // lookup text for the translation.
    const auto text = flag(button, "tembraLiteralText") ? button.getButtonText() : i18n::tr(button.getButtonText());
    if (!area.isEmpty())
        g.drawFittedText(text, area,
                         i18n::textAlignment(text, roles.row() ? juce::Justification::centredLeft : juce::Justification::centred),
                         1, 0.72f);
}

void Tembra3LookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool hoverArgument, bool downArgument)
{
    tembra::ui::accentuse::beginDrawing(button);
    const auto& p = palette;
    const bool enabled = button.isEnabled();
    const bool on = button.getToggleState();
    DisabledLayer layer(g, enabled);

    const auto w = static_cast<float>(button.getWidth());
    const auto h = static_cast<float>(button.getHeight());
    // The box is centred in a zone of up to 24 px: from 25 px width on it starts at x = 4.5, while
    // a 20 px wide button has a zone of 19 and starts it at 2. The label begins 2 px after the
    // zone.
    const float zone = std::min(std::max(w - 1.0f, 0.0f), 24.0f);
    const float boxY = h - 1.0f > 0.0f ? 0.5f + (h - 1.0f - 16.0f) / 2.0f : 0.5f - 8.0f;
    const juce::Rectangle<float> box(0.5f + (zone - 16.0f) / 2.0f, boxY, 16.0f, 16.0f);

    auto fill = on ? accentFor(button).withAlpha(0.22f) : p.well;
    if (enabled && hoverArgument)
        fill = fill.brighter(0.065f);
    if (enabled && downArgument)
        fill = fill.darker(0.09f);
    g.setColour(fill);
    g.fillRoundedRectangle(box, 3.0f);

    if (on)
    {
        // The gradient area is the box itself, so the outline shows the accent's whole range
        // within 16 px. Disabled boxes take this path too and are faded by the layer.
        setAccentFill(g, button, box, 0.88f, false);
        g.drawRoundedRectangle(box, 3.0f, 1.0f);
        juce::Path tick;
        tick.startNewSubPath(box.getX() + 3.3f, box.getY() + 8.0f);
        tick.lineTo(box.getX() + 6.6f, box.getY() + 12.2f);
        tick.lineTo(box.getX() + 13.0f, box.getY() + 3.5f);
        g.setColour(p.text);
        g.strokePath(tick, juce::PathStrokeType(1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else
    {
        g.setColour(p.outline);
        g.drawRoundedRectangle(box, 3.0f, 1.0f);
    }

    const auto text = i18n::tr(button.getButtonText());
    g.setColour(on ? p.text : p.textSecondary);
    g.setFont(tembra::ui::style::font(12.0f, on));
    const auto labelArea = juce::Rectangle<float>(0.5f + zone + 2.0f, 0.5f, std::max(w - 1.0f - zone - 4.0f, 0.0f),
                                                  std::max(h - 1.0f, 0.0f))
                               .toNearestInt();
    tembra::ui::typography::drawFittedText(g, text, labelArea, i18n::textAlignment(text, juce::Justification::centredLeft), 1,
                                           0.72f);

    // The ring surrounds the whole component, label included, not just the box.
    if (enabled && tembra::ui::style::focusRingVisible(button))
        drawFocusRing(g, button.getLocalBounds().toFloat(), 5.5f, 4.5f);
}

void Tembra3LookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    const auto& p = palette;
    const juce::Rectangle<float> r(0.5f, 0.5f, static_cast<float>(width) - 1.0f, static_cast<float>(height) - 1.0f);
    if (!editor.isEnabled())
    {
        // No transparency layer is needed for a single stroke, so the disabled opacity goes
        // straight into the colour. The early return also keeps hover and focus from showing on a
        // disabled editor.
        g.setColour(p.outline.withAlpha(0.38f));
        g.drawRoundedRectangle(r, 4.0f, 1.0f);
        return;
    }
    // Passing true counts child components, because the pointer normally rests on the editor's
    // inner viewport rather than on the editor itself.
    if (editor.isMouseOver(true))
    {
        g.setColour(p.accent.withAlpha(0.58f));
        g.drawRoundedRectangle(r, 4.0f, 1.15f);
    }
    else
    {
        g.setColour(p.outline);
        g.drawRoundedRectangle(r, 4.0f, 1.0f);
    }
    if (tembra::ui::style::focusRingVisible(editor))
        drawFocusRing(g, r, 5.5f, 4.5f);
}

void Tembra3LookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                      juce::ComboBox& box)
{
    tembra::ui::accentuse::beginDrawing(box);
    const auto& p = palette;
    const bool enabled = box.isEnabled();
    // JUCE passes no hover flag here, so the box is asked directly. Its text label is a child
    // component and has to count as part of it.
    const bool hover = enabled && box.isMouseOver(true);
    const bool down = enabled && isButtonDown;
    DisabledLayer layer(g, enabled);

    auto top = p.well.brighter(hover ? 0.065f : 0.04f);
    if (down)
        top = top.darker(0.09f);
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    const juce::Rectangle<float> r(0.5f, 0.5f, w - 1.0f, h - 1.0f);
    g.setGradientFill(juce::ColourGradient::vertical(top, r.getY(), p.well, r.getBottom()));
    g.fillRoundedRectangle(r, 4.0f);

    const auto accent = accentFor(box);
    // The arrow area comes from arrowZone, not from the button rectangle JUCE passes in. For a 160
    // x 28 box it is 25.76 wide and the separator lands at x = 134.
    const float zone = arrowZone(height);
    g.setColour(hover ? accent.withAlpha(0.28f) : p.outline.withAlpha(0.42f));
    const auto separatorX = static_cast<float>(juce::roundToInt(w - 0.5f - zone));
    g.drawLine(separatorX, 5.5f, separatorX, h - 5.5f, 1.0f);

    if (hover)
    {
        g.setColour(accent.withAlpha(0.72f));
        g.drawRoundedRectangle(r, 4.0f, 1.0f);
    }
    else
    {
        g.setColour(p.outline.withAlpha(0.82f));
        g.drawRoundedRectangle(r, 4.0f, 0.9f);
    }

    const float cx = w - 0.5f - zone / 2.0f;
    const float cy = (h - 1.0f) / 2.0f + 0.5f;
    // Flips the chevron: y grows downwards, so 1 puts its tip below the ends and -1, while
    // pressed, makes it point up.
    const float d = down ? -1.0f : 1.0f;
    juce::Path chevron;
    chevron.startNewSubPath(cx - 4.0f, cy - 2.0f * d);
    chevron.lineTo(cx, cy + 2.0f * d);
    chevron.lineTo(cx + 4.0f, cy - 2.0f * d);
    g.setColour(accent.withAlpha(0.92f));
    g.strokePath(chevron, juce::PathStrokeType(1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    if (enabled && tembra::ui::style::focusRingVisible(box))
        drawFocusRing(g, r, 5.5f, 4.5f);
}

juce::Label* Tembra3LookAndFeel::createComboBoxTextBox(juce::ComboBox& box)
{
    // The combo box takes ownership of the returned label, so nothing here may keep or delete it.
    return tembra::ui::withSilentText(LookAndFeel_V4::createComboBoxTextBox(box));
}

juce::Font Tembra3LookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return tembra::ui::style::font(12.0f, false);
}

void Tembra3LookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    const bool navigation = box.getComponentID() == "nav.editors";
    const int zone = juce::roundToInt(arrowZone(box.getHeight()));
    // Both variants end at the same x, 4 px before the separator: for a 160 x 28 box the zone is
    // 26, so the label spans 6 to 130, or 10 to 130 for navigation. Very narrow boxes get width 0.
    label.setBounds(navigation ? 10 : 6, 1, std::max(box.getWidth() + (navigation ? 0 : 4) - zone - 10 - 4, 0),
                    std::max(box.getHeight() - 2, 0));
    // Without a border the text starts exactly at the bounds set above, which already contain the
    // margins.
    label.setBorderSize({});
    label.setFont(tembra::ui::style::font(12.0f, false));
}

void Tembra3LookAndFeel::drawComboBoxTextWhenNothingSelected(juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    // This text is painted outside drawComboBox's disabled layer, so it carries its own opacity.
    // Multiplying preserves any transparency the text colour already has.
    g.setColour(box.findColour(juce::ComboBox::textColourId).withMultipliedAlpha(box.isEnabled() ? 0.5f : 0.38f));
    g.setFont(label.getFont());
    // Uses the label's own bounds, border and justification, so the placeholder sits where a
    // selected item's text would appear.
    i18n::drawFittedText(g, box.getTextWhenNothingSelected(), label.getBorderSize().subtractedFrom(label.getBounds()),
                         label.getJustificationType(), 1, 0.72f);
}
