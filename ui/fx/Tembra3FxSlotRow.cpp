/*
 * Paints one row of the effect chain and turns a drag between rows into a move request. The
 * dragged row puts its slot number into the drag description; the row under the pointer parses it
 * back, shows an insertion line above or below itself, and on drop calls onMove. The row reorders
 * nothing itself. The dragging flag links the mouse handlers, so that a gesture that became a drag
 * does not also count as a click.
 */
#include "ui/fx/Tembra3FxSlotRow.h"

#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"

Tembra3FxSlotRow::Tembra3FxSlotRow(int slotIndex, MoveReceiver receiver) : onMove(std::move(receiver)), slot(slotIndex)
{
    // A click must not flip the toggle state, because paintButton reads it as the selection.
    setClickingTogglesState(false);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

Tembra3FxSlotRow::~Tembra3FxSlotRow() = default;

int Tembra3FxSlotRow::sourceSlot(const SourceDetails& details)
{
    const auto text = details.description.toString();
    if (!text.startsWith(dragPrefix))
        return -1;
    const auto digits = text.substring(juce::String(dragPrefix).length());
    // Checking for digits and at most two of them keeps signs, blanks and overflowing numbers out
    // of the conversion. "tembra-fx-slot:7" gives 7, while "tembra-fx-slot:16" and
    // "tembra-fx-slot:007" give -1.
    if (digits.isEmpty() || !digits.containsOnly("0123456789") || digits.length() > 2)
        return -1;
    const int value = digits.getIntValue();
    return value < 16 ? value : -1;
}

void Tembra3FxSlotRow::mouseDown(const juce::MouseEvent& event)
{
    // Each press starts clean, even if the previous gesture never delivered its mouse up.
    dragging = false;
    juce::TextButton::mouseDown(event);
}

void Tembra3FxSlotRow::mouseDrag(const juce::MouseEvent& event)
{
    if (dragging || event.getDistanceFromDragStart() < dragThreshold)
        return;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    // Without a container the flag stays false, so the release is still handled as an ordinary
    // button release.
    if (container == nullptr)
        return;
    // Later drag events of the same gesture now return early, so startDragging runs once per
    // gesture.
    dragging = true;
    container->startDragging(juce::String(dragPrefix) + juce::String(slot), this, juce::ScaledImage(), false, nullptr,
                             &event.source);
}

void Tembra3FxSlotRow::mouseUp(const juce::MouseEvent& event)
{
    if (dragging)
    {
        // The base mouseUp is skipped because it would fire a click and select the row after a
        // drag. It would also have released the pressed look, so the state is reset by hand.
        dragging = false;
        setState(juce::Button::buttonNormal);
        return;
    }
    juce::TextButton::mouseUp(event);
}

bool Tembra3FxSlotRow::isInterestedInDragSource(const SourceDetails& details)
{
    const int source = sourceSlot(details);
    // A row refuses itself as a target, since moving a slot onto itself means nothing.
    return source >= 0 && source != slot;
}

void Tembra3FxSlotRow::updateHover(const SourceDetails& details)
{
    const int source = sourceSlot(details);
    dropHighlight = source >= 0 && source != slot;
    // The middle counts as the lower half: in a row 40 high, y = 20 means after and y = 19 means
    // before.
    dropAfter = details.localPosition.y >= getHeight() / 2;
    repaint();
}

void Tembra3FxSlotRow::itemDragEnter(const SourceDetails& details)
{
    updateHover(details);
}

void Tembra3FxSlotRow::itemDragMove(const SourceDetails& details)
{
    updateHover(details);
}

void Tembra3FxSlotRow::itemDragExit(const SourceDetails&)
{
    dropHighlight = false;
    repaint();
}

void Tembra3FxSlotRow::itemDropped(const SourceDetails& details)
{
    dropHighlight = false;
    const int source = sourceSlot(details);
    if (source >= 0 && source != slot && onMove && position >= 0)
        onMove(source, slot, details.localPosition.y >= getHeight() / 2);
    repaint();
}

void Tembra3FxSlotRow::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    auto* lnf = dynamic_cast<Tembra3LookAndFeel*>(&getLookAndFeel());
    // Under any other look and feel the row still paints, using the spectral palette.
    const auto palette = lnf != nullptr ? lnf->getPalette() : Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
    const auto& props = getProperties();
    const int role = props.contains("accentRole") ? static_cast<int>(props["accentRole"]) : 0;
    const auto c = palette.roleColour(role);
    const auto t = findColour(juce::Label::textColourId);
    const bool selected = getToggleState();
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());

    const juce::Rectangle<float> body(2.0f, 2.0f, std::max(w - 4.0f, 0.0f), std::max(h - 4.0f, 0.0f));
    // Selection outranks pressing, and pressing outranks hovering. Only a row in none of these
    // states is dimmed by its power state, to 0.11 or 0.035.
    float alpha = selected ? 0.22f : (down ? 0.2f : 0.16f);
    if (!highlighted && !down && !selected)
        alpha = powered ? 0.11f : 0.035f;
    g.setGradientFill(juce::ColourGradient(c.withAlpha(alpha), body.getTopLeft(), palette.well.withAlpha(0.8f),
                                           body.getBottomRight(), false));
    g.fillRoundedRectangle(body, 6.0f);

    // The focus outline looks the same as the selection outline and appears only while the look
    // and feel says keyboard focus should be visible.
    const bool focused = hasKeyboardFocus(false) && lnf != nullptr && lnf->keyboardFocusVisible();
    if (selected || focused)
    {
        g.setColour(c.withAlpha(0.95f));
        g.drawRoundedRectangle(body, 6.0f, 1.5f);
    }
    else
    {
        g.setColour(c.withAlpha(powered ? 0.48f : 0.2f));
        g.drawRoundedRectangle(body, 6.0f, 1.0f);
    }

    g.setColour(c.withAlpha(powered ? 0.9f : 0.3f));
    g.fillRoundedRectangle(3.0f, 8.0f, 3.0f, std::max(h - 16.0f, 0.0f), 1.5f);

    g.setColour(t.withAlpha(powered ? 0.94f : 0.48f));
    g.setFont(tembra::ui::style::font(13.0f, true));
    // The name gets 72 units less width when showsControls is set, ending at x = 202 instead of
    // 274.
    const juce::Rectangle<int> nameArea(70, 4, showsControls ? 132 : 204, 23);
    // "01  Space Reverb": the position stays, the effect's name is translated.
    const auto caption = getButtonText();
    // The first double space separates number from name. Without one, name is empty and the whole
    // caption is translated.
    const auto name = caption.fromFirstOccurrenceOf("  ", false, false);
    const auto shown = name.isNotEmpty() ? caption.upToFirstOccurrenceOf("  ", true, false) + tembra::ui::i18n::tr(name)
                                         : tembra::ui::i18n::tr(caption);
    g.drawFittedText(shown, nameArea, juce::Justification::centredLeft, 1, 0.72f);

    // The family is upper-cased before translation, so the translation lookup receives "FX" and
    // not "fx".
    const auto family = props.getWithDefault("fxFamily", "FX").toString().toUpperCase();
    g.setColour(c.withAlpha(powered ? 0.85f : 0.35f));
    g.setFont(tembra::ui::style::font(9.0f, true));
    g.drawFittedText(tembra::ui::i18n::tr(family), { 70, 27, 130, 17 }, juce::Justification::centredLeft, 1, 0.72f);

    g.setColour(t.withAlpha(0.42f));
    const float m = body.getCentreY();
    // Nine grip dots, three by three, centred 24 units from the right edge.
    for (int column = -1; column <= 1; ++column)
        for (int row = -1; row <= 1; ++row)
        {
            const float cx = w - 24.0f + 5.6f * static_cast<float>(column), cy = m + 6.0f * static_cast<float>(row);
            g.fillEllipse(cx - 1.4f, cy - 1.4f, 2.8f, 2.8f);
        }

    // Drawn last so that the insertion line lies over the rest of the row, 2 units inside the edge
    // where the slot would land.
    if (dropHighlight)
    {
        const float y = dropAfter ? h - 2.0f : 2.0f;
        g.setColour(c);
        g.drawLine(5.0f, y, w - 5.0f, y, 3.0f);
        g.fillEllipse(2.0f, y - 3.0f, 6.0f, 6.0f);
    }
}
