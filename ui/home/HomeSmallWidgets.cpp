// The small HOME widgets that paint or route input themselves: the
// oscillator power symbol, the invisible preview button over a card's wave
// and the fixed-pitch Vector Motion status line. [message]
#include "ui/home/HomeSmallWidgets.h"

#include "ui/foundation/KeyboardFocusVisibility.h"
#include "ui/foundation/I18n.h"
#include "ui/home/HomePaintKit.h"
#include "ui/home/Tembra3Dashboard.h"
#include "ui/sources/SamplePopOverKit.h"

#include <algorithm>

// Draws and routes input for three small widgets. The power button is an ordinary toggle whose
// look follows its toggle, hover, press and focus states, with oscillatorIndex picking the accent.
// The preview button splits its presses: popup clicks go to onPopupMenu, others to the normal
// button handling. The status line, when its flag property is set, reads its text from component
// properties at paint time, so whoever changes them must also request a repaint.
Tembra3OscillatorPowerButton::Tembra3OscillatorPowerButton() : juce::TextButton("Oscillator power")
{
    setClickingTogglesState(true);
    setWantsKeyboardFocus(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

Tembra3OscillatorPowerButton::~Tembra3OscillatorPowerButton() = default;

juce::Colour Tembra3OscillatorPowerButton::accentFor(const Tembra3Palette& palette, int oscillatorIndex)
{
    using tembra::ui::home::paint::categoryAccent;
    if (oscillatorIndex <= 1)
        return categoryAccent(palette, 1);
    return categoryAccent(palette, oscillatorIndex == 2 ? 2 : 3);
}

void Tembra3OscillatorPowerButton::paintButton(juce::Graphics& g, bool over, bool down)
{
    const auto palette = tembra::ui::sampleinspector::paletteOf(*this);
    const bool on = getToggleState();
    const bool focus = tembra::ui::style::focusRingVisible(*this);
    const auto accent = accentFor(palette, oscillatorIndex);

    // Sizes under 4 pixels clamp to an empty area instead of a negative one.
    const juce::Rectangle<float> r { 2.0f, 2.0f, static_cast<float>(std::max(getWidth() - 4, 0)),
                                     static_cast<float>(std::max(getHeight() - 4, 0)) };
    if (over || down || focus)
    {
        g.setColour((on ? accent : palette.textSecondary).withAlpha(down ? 0.17f : 0.09f));
        g.fillRoundedRectangle(r, 5.0f);
    }
    if (focus)
    {
        g.setColour(palette.text.withAlpha(0.8f));
        g.drawRoundedRectangle(r.reduced(0.5f), 5.0f, 1.0f);
    }

    const float cx = static_cast<float>(getWidth()) / 2.0f + (down ? 0.5f : 0.0f);
    const float cy = static_cast<float>(getHeight()) / 2.0f + (down ? 0.5f : 0.0f);
    juce::Path symbol;
    // Arc angles run clockwise from twelve o'clock, so going from 45 to 315 degrees leaves a
    // quarter-circle gap at the top for the stem.
    symbol.addCentredArc(cx, cy + 0.6f, 6.0f, 6.0f, 0.0f, juce::MathConstants<float>::pi / 4.0f,
                         7.0f * juce::MathConstants<float>::pi / 4.0f, true);
    symbol.startNewSubPath(cx, cy - 7.0f);
    symbol.lineTo(cx, cy - 0.8f);

    // Dimming applies to the symbol alone; a disabled, hovered, switched-off button gets 0.85 *
    // 0.35, about 0.3 alpha.
    const float v = isEnabled() ? 1.0f : 0.35f;
    const auto stroke = [&](juce::Colour colour, float width) {
        g.setColour(colour);
        g.strokePath(symbol, juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    if (on)
    {
        // Widest and faintest first, so the solid 1.7 pixel core ends up on top of its halo.
        stroke(accent.withAlpha(0.08f * v), 7.0f);
        stroke(accent.withAlpha(0.18f * v), 3.7f);
        stroke(accent.withAlpha(v), 1.7f);
    }
    else
        stroke(palette.textMuted.withAlpha((over ? 0.85f : 0.58f) * v), 1.7f);
}

Tembra3Dashboard::OscillatorPreviewButton::OscillatorPreviewButton() : juce::Button("Oscillator preview") {}

Tembra3Dashboard::OscillatorPreviewButton::~OscillatorPreviewButton() = default;

bool Tembra3Dashboard::OscillatorPreviewButton::isPopupClick(const juce::MouseEvent& e)
{
    // isPopupMenu covers Ctrl+click only on macOS; the second test makes it open the menu on other
    // platforms too.
    return e.mods.isPopupMenu() || e.mods.isCtrlDown();
}

void Tembra3Dashboard::OscillatorPreviewButton::mouseDown(const juce::MouseEvent& e)
{
    if (isPopupClick(e))
    {
        if (onPopupMenu)
            onPopupMenu();
        return;
    }
    juce::Button::mouseDown(e);
}

void Tembra3Dashboard::OscillatorPreviewButton::mouseUp(const juce::MouseEvent& e)
{
    // A release that still counts as a popup click is withheld as well, so the base button does
    // not see half a click.
    if (!isPopupClick(e))
        juce::Button::mouseUp(e);
}

Tembra3Dashboard::FixedMotionStatus::~FixedMotionStatus() = default;

void Tembra3Dashboard::FixedMotionStatus::paint(juce::Graphics& g)
{
    const auto& props = getProperties();
    if (!static_cast<bool>(props.getWithDefault("fixedMotionStatus", false)))
    {
        juce::Label::paint(g);
        return;
    }
    const int w = getWidth(), h = getHeight();
    g.setColour(findColour(juce::Label::textColourId));
    g.setFont(getFont());
    const auto left = juce::Justification::centredLeft;
    // Every field is placed from the right edge and the line needs 270 pixels; a longer
    // translation cannot push its neighbours.
    g.drawText(tembra::ui::i18n::tr("MOTION") + " " + tembra::ui::i18n::tr(props["motionShape"].toString()), w - 270, 0, 126, h, left, false);
    g.drawText("| " + tembra::ui::i18n::tr(props["motionClock"].toString()), w - 144, 0, 52, h, left, false);
    g.drawText("|", w - 92, 0, 8, h, left, false);
    const auto degrees = props["motionDegrees"].toString();
    // One 8 pixel cell per character keeps the digits still as the angle changes. Six characters
    // end at w - 34, just before the unit at w - 31.
    for (int i = 0; i < degrees.length(); ++i)
        g.drawText(juce::String::charToString(degrees[i]), w - 82 + 8 * i, 0, 8, h, juce::Justification::centred, false);
    g.drawText("deg", w - 31, 0, 31, h, juce::Justification::centredRight, false);
}
