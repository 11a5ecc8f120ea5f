// Tembra3LookAndFeel: colours, skin switching, the focus-ring flag, accents,
// labels, popup menus, tooltips, call-out boxes, tab buttons and scroll bars.
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/AccentUse.h"

#include "ui/foundation/AccentStyles.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Typography.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>

namespace
{
namespace i18n = tembra::ui::i18n;
namespace typography = tembra::ui::typography;

// installColours uses this only to choose the MIDI keyboard's colours.
bool isLightSkin(Tembra3SkinId id)
{
    return id == Tembra3SkinId::classic || id == Tembra3SkinId::pearl;
}

// Accepts null, because callers pass on parents, cast results and menu targets that may not exist.
// A property that was never set counts as false.
bool hasTrueProperty(const juce::Component* component, const juce::Identifier& key)
{
    return component != nullptr && static_cast<bool>(component->getProperties().getWithDefault(key, false));
}

// JUCE's own tooltip layout and drawing apply at 100 % in English.
bool usesPlainTooltips()
{
    // getTooltipBounds and drawTooltip both branch on this, so a tooltip is measured and drawn by
    // the same layout code.
    return typography::state().index == 0 && i18n::language() == "en";
}

// Call-out boxes with this component ID get the border and background defined here; others keep
// JUCE's.
const juce::String inspectorCalloutId { "tembra.inspector.callout" };
} // namespace

// installColours reads the palette member, so it runs in the body, after the initialiser list has
// filled it and after the base class has installed its own default colours.
Tembra3LookAndFeel::Tembra3LookAndFeel()
    : animatedAccent(tembra::ui::accentGradient({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.0, false, false, 1.0f)),
      logoAccentColour(tembra::ui::logoAccent(0.0)),
      palette(Tembra3SkinRegistry::palette(Tembra3SkinId::spectral))
{
    installColours();
}

Tembra3LookAndFeel::~Tembra3LookAndFeel()
{
    // The desktop keeps a plain pointer to its listeners, so a look-and-feel destroyed while rings
    // are showing has to take itself off the list. Removing a listener that isn't registered does
    // nothing.
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
}

// The desktop asks the window system for the pointer ten times a second
// while it has a global mouse listener: the look-and-feel listens only while
// there are rings for a press to hide.
void Tembra3LookAndFeel::listenForPresses(bool shouldListen)
{
    if (shouldListen)
        juce::Desktop::getInstance().addGlobalMouseListener(this);
    else
        juce::Desktop::getInstance().removeGlobalMouseListener(this);
}

// The ID and the palette are both replaced before installColours, which reads the two of them.
// Nothing is repainted here, so showing the new colours is left to the caller.
void Tembra3LookAndFeel::setSkin(Tembra3SkinId id)
{
    skinId = id;
    palette = Tembra3SkinRegistry::palette(id);
    installColours();
}

void Tembra3LookAndFeel::installColours()
{
    const auto& p = palette;
    // This has to come first: setting the scheme makes LookAndFeel_V4 reassign its whole set of
    // colour IDs, which would overwrite the individual colours set below.
    setColourScheme({ p.background, p.well, p.surface, p.outline, p.text, p.accent, p.text, p.accent.withAlpha(0.22f),
                      p.text });

    const bool light = isLightSkin(skinId);
    setColour(juce::TextEditor::focusedOutlineColourId, p.accent.withAlpha(0.65f));
    setColour(juce::TextEditor::highlightColourId, p.accent.withAlpha(0.25f));
    setColour(juce::TextEditor::highlightedTextColourId, p.text);
    setColour(juce::Slider::textBoxHighlightColourId, p.accent.withAlpha(0.25f));
    setColour(juce::TooltipWindow::backgroundColourId, p.surface);
    setColour(juce::TooltipWindow::textColourId, p.text);
    setColour(juce::TooltipWindow::outlineColourId, p.accentSoft);
    // White keys and their labels are chosen as a pair: surface with text on light skins, text
    // with background on the others. Changing one without the other can make the key labels
    // unreadable.
    setColour(juce::MidiKeyboardComponent::whiteNoteColourId, light ? p.surface : p.text);
    setColour(juce::MidiKeyboardComponent::blackNoteColourId, light ? p.knobCapBottom : p.well);
    setColour(juce::MidiKeyboardComponent::keySeparatorLineColourId, p.outline);
    setColour(juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, p.accent.withAlpha(0.16f));
    setColour(juce::MidiKeyboardComponent::keyDownOverlayColourId, p.accent.withAlpha(0.48f));
    setColour(juce::MidiKeyboardComponent::textLabelColourId, light ? p.text : p.background);
    setColour(juce::ResizableWindow::backgroundColourId, p.background);
    setColour(juce::Label::textColourId, p.textSecondary);
    setColour(juce::Slider::thumbColourId, p.accent);
    setColour(juce::Slider::rotarySliderFillColourId, p.accent);
    setColour(juce::Slider::rotarySliderOutlineColourId, p.track);
    setColour(juce::Slider::textBoxTextColourId, p.text);
    setColour(juce::Slider::textBoxBackgroundColourId, p.well);
    setColour(juce::Slider::textBoxOutlineColourId, p.outline);
    setColour(juce::ComboBox::backgroundColourId, p.well);
    setColour(juce::ComboBox::textColourId, p.text);
    setColour(juce::ComboBox::outlineColourId, p.outline);
    setColour(juce::ComboBox::arrowColourId, p.accent);
    setColour(juce::PopupMenu::backgroundColourId, p.surface);
    setColour(juce::PopupMenu::textColourId, p.text);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, p.accent.withAlpha(0.18f));
    setColour(juce::PopupMenu::highlightedTextColourId, p.text);
    setColour(juce::TextButton::buttonColourId, p.surface);
    setColour(juce::TextButton::buttonOnColourId, p.accent.withAlpha(0.22f));
    setColour(juce::TextButton::textColourOffId, p.textSecondary);
    setColour(juce::TextButton::textColourOnId, p.text);
    setColour(juce::TextEditor::backgroundColourId, p.well);
    setColour(juce::TextEditor::textColourId, p.text);
    setColour(juce::TextEditor::outlineColourId, p.outline);
    setColour(juce::TabbedButtonBar::tabOutlineColourId, p.outline);
    setColour(juce::TabbedButtonBar::frontOutlineColourId, p.accent);
    setColour(juce::TabbedComponent::outlineColourId, p.outline);
}

//==============================================================================
void Tembra3LookAndFeel::setKeyboardFocusVisible(bool visible)
{
    // An unchanged flag returns early, which keeps the global listener's registration in step with
    // the flag and avoids needless repaints of the window.
    if (visible == focusRingVisible)
        return;
    focusRingVisible = visible;
    listenForPresses(visible);
    repaintFocusedWindow();
}

bool Tembra3LookAndFeel::keyboardFocusVisible() const
{
    return focusRingVisible;
}

void Tembra3LookAndFeel::mouseDown(const juce::MouseEvent& event)
{
    // A global listener also hears presses on components that use another look-and-feel. Those are
    // ignored, so a press elsewhere leaves the rings up. The body then does what
    // setKeyboardFocusVisible(false) would do.
    if (focusRingVisible && event.eventComponent != nullptr && &event.eventComponent->getLookAndFeel() == this)
    {
        focusRingVisible = false;
        listenForPresses(false);
        repaintFocusedWindow();
    }
}

void Tembra3LookAndFeel::repaintFocusedWindow()
{
    // Repaints the whole window of the focused component, since a ring may be drawn by something
    // other than that component itself. With no focus, or with focus under another look-and-feel,
    // nothing is repainted.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && &focused->getLookAndFeel() == this)
        focused->getTopLevelComponent()->repaint();
}

//==============================================================================
juce::Colour Tembra3LookAndFeel::accentFor(const juce::Component& component) const
{
    // The first match wins: an explicit spectrum position on any skin, then the time-dependent
    // accent on the spectral skin, then the palette's role colour. For example, with accentRole 2
    // on the spectral skin a slider still gets the time-dependent accent while a button gets role
    // 2; on other skins both get role 2. A component without a role falls back to role 0 there.
    const auto& properties = component.getProperties();
    if (const auto* position = properties.getVarPointer("sourceSpectrumPosition"))
        return tembra::ui::vectorCoreColour(static_cast<float>(static_cast<double>(*position)));

    const bool hasRole = properties.contains("accentRole");
    if (skinId == Tembra3SkinId::spectral && (dynamic_cast<const juce::Slider*>(&component) != nullptr || !hasRole))
    {
        // Called only on this branch, the one whose colour depends on animationTime.
        tembra::ui::accentuse::used(component);
        return tembra::ui::breathingAccent(animationTime);
    }
    return palette.roleColour(hasRole ? static_cast<int>(properties["accentRole"]) : 0);
}

void Tembra3LookAndFeel::setAccentFill(juce::Graphics& g, const juce::Component& component, juce::Rectangle<float> area,
                                       float alpha, bool vertical) const
{
    // Sets the fill and draws nothing; the caller fills its own shape next. The gradient is kept
    // for enabled components on the spectral skin that are sliders or have no accentRole. The rest
    // get a flat accentFor colour, so a disabled slider is filled flat.
    const bool isSlider = dynamic_cast<const juce::Slider*>(&component) != nullptr;
    if (skinId != Tembra3SkinId::spectral || !component.isEnabled()
        || (!isSlider && component.getProperties().contains("accentRole")))
    {
        g.setColour(accentFor(component).withAlpha(alpha));
        return;
    }
    // An empty area would put both gradient ends on the same point and leave it without a
    // direction, so the gradient's first colour is used flat.
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
    {
        tembra::ui::accentuse::used(component);
        g.setColour(animatedAccent.getColour(0).withAlpha(alpha));
        return;
    }
    // A copy, because animatedAccent is shared by everything drawn with this look-and-feel, while
    // the end points and opacity belong to this one fill.
    auto gradient = animatedAccent;
    gradient.isRadial = false;
    if (!vertical)
    {
        gradient.point1 = { area.getX(), area.getCentreY() };
        gradient.point2 = { area.getRight(), area.getCentreY() };
    }
    else
    {
        // Vertical fills run from bottom to top, except on scroll bars, where they run downwards.
        // For an area from y 10 to y 110 the first colour sits at 110, and on a scroll bar at 10.
        gradient.point1 = { area.getCentreX(), area.getBottom() };
        gradient.point2 = { area.getCentreX(), area.getY() };
        if (dynamic_cast<const juce::ScrollBar*>(&component) != nullptr)
            std::swap(gradient.point1, gradient.point2);
    }
    // Has to follow the swap above, so that the reported end points are the ones really drawn.
    tembra::ui::accentuse::usedGradient(component, gradient.point1, gradient.point2);
    gradient.multiplyOpacity(alpha);
    g.setGradientFill(gradient);
}

void Tembra3LookAndFeel::drawFocusRing(juce::Graphics& g, juce::Rectangle<float> area, float outerCorner,
                                       float innerCorner) const
{
    // For an area of 100 x 30 at the origin, the inner line is a 99 x 29 rectangle at 0.5, which
    // puts its 1 px stroke on the area's edge pixels. The outer one is 101 x 31 at -0.5, and its
    // 2.2 px stroke reaches 1.6 px outside the area. Callers therefore need to inset the area, or
    // the component's clip cuts the outer line.
    const float w = std::max(area.getWidth() - 2.0f, 0.0f);
    const float h = std::max(area.getHeight() - 2.0f, 0.0f);
    g.setColour(palette.accent.withAlpha(0.22f));
    g.drawRoundedRectangle(area.getX() - 0.5f, area.getY() - 0.5f, w + 3.0f, h + 3.0f, outerCorner, 2.2f);
    g.setColour(palette.accent.withAlpha(0.82f));
    g.drawRoundedRectangle(area.getX() + 0.5f, area.getY() + 0.5f, w + 1.0f, h + 1.0f, innerCorner, 1.0f);
}

//==============================================================================
juce::Font Tembra3LookAndFeel::getLabelFont(juce::Label& label)
{
    // The scaled height goes only into the returned font. The label's own font stays unscaled, so
    // repeated calls don't enlarge it further.
    const auto font = label.getFont();
    return font.withHeight(font.getHeight() * typography::scale());
}

void Tembra3LookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    // While the label is being edited its text editor shows the text, so the effective value below
    // must not be drawn in its place.
    if (label.isBeingEdited())
    {
        LookAndFeel_V4::drawLabel(g, label);
        return;
    }

    // The parent is a slider or combo box when this label is that control's text box; otherwise
    // both casts give null. Because hasTrueProperty is false for null, a true readout also
    // guarantees that slider can be dereferenced further down.
    auto* parent = label.getParentComponent();
    auto* slider = dynamic_cast<juce::Slider*>(parent);
    auto* combo = dynamic_cast<juce::ComboBox*>(parent);
    const bool readout = hasTrueProperty(slider, "tembraValueReadout");

    auto text = label.getText();
    // The effective value replaces the stored one in the text, formatted by the slider itself.
    // While the mouse button is held on the slider the label's own text returns, so the user sees
    // the value being set.
    if (slider != nullptr && slider->getProperties().contains("tembraEffectiveValue") && !slider->isMouseButtonDown())
        text = slider->getTextFromValue(static_cast<double>(slider->getProperties()["tembraEffectiveValue"]));
    else if (combo != nullptr && combo->getProperties().contains("tembraEffectiveChoiceText"))
        text = combo->getProperties()["tembraEffectiveChoiceText"].toString();
    // Comes after the substitution above, so effective texts are translated too. Setting the
    // literal flag on either the label or its parent keeps the text as it is.
    if (!hasTrueProperty(&label, "tembraLiteralText") && !hasTrueProperty(parent, "tembraLiteralText"))
        text = i18n::tr(text);

    g.fillAll(readout ? palette.well : label.findColour(juce::Label::backgroundColourId));
    const float alpha = label.isEnabled() ? 1.0f : 0.5f;
    g.setColour((readout ? palette.text : label.findColour(juce::Label::textColourId)).withMultipliedAlpha(alpha));

    const auto sized = getLabelFont(label);
    // Only the height and the bold flag are carried over from the label's font; its typeface is
    // replaced by the one i18n picks.
    const auto font = i18n::fontOptions(sized.getHeight(), sized.isBold()).toFont();
    g.setFont(font);
    const auto area = label.getBorderSize().subtractedFrom(label.getLocalBounds());
    // As many lines as fit at 1.15 times the font height, and at least one. An area 40 px high
    // with a 14 px font gives 40 / 16.1 = 2.48, so two lines; one 12 px high still gets a single
    // line.
    const int lines = std::max(1, static_cast<int>(std::floor(static_cast<float>(area.getHeight()) / (font.getHeight() * 1.15f))));
    const auto justification = hasTrueProperty(&label, "tembraFixedTextAlignment")
                                   ? label.getJustificationType()
                                   : i18n::textAlignment(text, label.getJustificationType());
    // Text may be squeezed to 72 % of its width at the most: a label that allows 0.5 gets 0.72,
    // one that asks for 0.9 keeps 0.9.
    g.drawFittedText(text, area, justification, lines, std::max(label.getMinimumHorizontalScale(), 0.72f));

    if (readout)
    {
        // isMouseOver(true) includes child components. This label is a child of the slider, so
        // pointing at the readout lights its outline as well.
        const bool lit = slider->isEnabled() && (slider->isMouseOver(true) || tembra::ui::style::focusRingVisible(*slider));
        g.setColour(lit ? accentFor(*slider).withAlpha(0.7f) : palette.outline);
    }
    else
    {
        g.setColour(label.findColour(juce::Label::outlineColourId));
    }
    g.drawRect(label.getLocalBounds());
}

//==============================================================================
juce::Font Tembra3LookAndFeel::getPopupMenuFont()
{
    // JUCE measures menu rows with this font as well as drawing them with it, so rows grow along
    // with the text scale.
    const auto font = tembra::ui::style::font(12.0f, false);
    return font.withHeight(font.getHeight() * typography::scale());
}

void Tembra3LookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColour)
{
    // Left alignment is the request, and textAlignment answers with a right-aligned one where the
    // text needs it. Separators and text that stays left-aligned take the stock drawing with the
    // translated text.
    const auto translated = i18n::tr(text);
    const auto justification = i18n::textAlignment(translated, juce::Justification::centredLeft);
    if (isSeparator || !justification.testFlags(juce::Justification::right))
    {
        LookAndFeel_V4::drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, translated,
                                          shortcutKeyText, icon, textColour);
        return;
    }

    // Right-to-left text: JUCE draws the background, tick, arrow and shortcut,
    // the text goes over it right-aligned.
    LookAndFeel_V4::drawPopupMenuItem(g, area, false, isActive, isHighlighted, isTicked, hasSubMenu, {}, shortcutKeyText,
                                      icon, textColour);
    // From here the free space is worked out again, so that the text stays clear of what the call
    // above has drawn. The font height is capped by the row: a 22 px row allows 20 / 1.3 = 15.4
    // px.
    auto font = getPopupMenuFont();
    const float m = std::min(font.getHeight(), static_cast<float>(std::max(area.getHeight() - 2, 0)) / 1.3f);
    font.setHeight(m);
    const int arrowSpace = hasSubMenu ? juce::roundToInt(font.getAscent() * 0.6f) + 3 : 3;
    const int shortcutWidth =
        shortcutKeyText.isEmpty() ? 0 : static_cast<int>(std::ceil(font.getStringWidthFloat(shortcutKeyText))) + 12;
    const int available = std::max(area.getWidth() - 12, 0);
    const int iconSpace = std::min(available, icon != nullptr ? juce::roundToInt(m * 1.5f) : juce::roundToInt(m));
    // The inner minimum keeps the width from going negative. A 200 px row with a 15 px icon space
    // and neither shortcut nor submenu leaves 188 - 15 - 3 = 170. A 20 px row has 8 px available,
    // all taken by the icon space, and leaves 0.
    const int textWidth = available - iconSpace - std::min(available - iconSpace, shortcutWidth + arrowSpace);

    juce::Colour colour = textColour != nullptr ? *textColour : findColour(juce::PopupMenu::textColourId);
    // The highlight colour overrides an item's own colour, but only on active items; an inactive
    // one stays at half opacity even under the pointer.
    if (isActive && isHighlighted)
        colour = findColour(juce::PopupMenu::highlightedTextColourId);
    else
        colour = colour.withMultipliedAlpha(isActive ? 1.0f : 0.5f);
    g.setColour(colour);
    g.setFont(font);
    g.drawFittedText(translated, { area.getX() + iconSpace + 6, area.getY() + 1, textWidth, std::max(area.getHeight() - 2, 0) },
                     justification, 1, 0.85f);
}

void Tembra3LookAndFeel::drawPopupMenuItemWithOptions(juce::Graphics& g, const juce::Rectangle<int>& area,
                                                      bool isHighlighted, const juce::PopupMenu::Item& item,
                                                      const juce::PopupMenu::Options& options)
{
    // Menus whose target component is marked literal show their item texts untranslated. The
    // explicitly qualified base call below matters: an unqualified one would reach this class's
    // drawPopupMenuItem, which translates.
    if (hasTrueProperty(options.getTargetComponent(), "tembraLiteralText"))
    {
        // A default-constructed colour means the item has none of its own, and null lets the base
        // class choose the menu's text colour.
        const auto* colour = item.colour != juce::Colour() ? &item.colour : nullptr;
        // An item with a non-zero ID and an empty submenu gets no arrow, while one with ID 0 keeps
        // it even when the submenu is empty.
        const bool hasSubMenu = item.subMenu != nullptr && (item.itemID == 0 || item.subMenu->getNumItems() > 0);
        LookAndFeel_V4::drawPopupMenuItem(g, area, item.isSeparator, item.isEnabled, isHighlighted, item.isTicked, hasSubMenu,
                                          item.text, item.shortcutKeyDescription, item.image.get(), colour);
        return;
    }
    // The base version ends up in the virtual drawPopupMenuItem, so the translation happens there
    // and must not be done here too.
    LookAndFeel_V4::drawPopupMenuItemWithOptions(g, area, isHighlighted, item, options);
}

void Tembra3LookAndFeel::drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                                    const juce::String& sectionName)
{
    LookAndFeel_V4::drawPopupMenuSectionHeader(g, area, i18n::tr(sectionName));
}

void Tembra3LookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                   int& idealWidth, int& idealHeight)
{
    // Measures the translated text, since that is what gets drawn; measuring the original could
    // leave a row too narrow.
    LookAndFeel_V4::getIdealPopupMenuItemSize(i18n::tr(text), isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
}

void Tembra3LookAndFeel::getIdealPopupMenuItemSizeWithOptions(const juce::String& text, bool isSeparator,
                                                              int standardMenuItemHeight, int& idealWidth, int& idealHeight,
                                                              const juce::PopupMenu::Options& options)
{
    // Has to make the same literal test as drawPopupMenuItemWithOptions, or the measured width
    // would belong to a different text.
    const bool literal = hasTrueProperty(options.getTargetComponent(), "tembraLiteralText");
    LookAndFeel_V4::getIdealPopupMenuItemSize(literal ? text : i18n::tr(text), isSeparator, standardMenuItemHeight, idealWidth,
                                              idealHeight);
}

//==============================================================================
juce::TextLayout Tembra3LookAndFeel::enlargedTooltipLayout(const juce::String& text, juce::Colour colour) const
{
    // Both the measuring and the drawing of a tooltip build their layout here, so the lines break
    // in the same places. The wrapping width grows with the font: a scale of 1.5 wraps at 600 px
    // instead of 400.
    const float scale = typography::scale();
    juce::AttributedString attributed;
    attributed.setJustification(juce::Justification::centred);
    if (i18n::language() == "ar")
        attributed.setReadingDirection(juce::AttributedString::rightToLeft);
    const auto font = i18n::fontOptions(13.0f, false).toFont();
    attributed.append(text, font.withHeight(font.getHeight() * scale), colour);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(attributed, 400.0f * scale);
    return layout;
}

juce::Rectangle<int> Tembra3LookAndFeel::getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    const auto text = i18n::tr(tipText);
    if (usesPlainTooltips())
        return LookAndFeel_V4::getTooltipBounds(text, screenPos, parentArea);

    // The colour has no effect on the size, so any will do for measuring.
    const auto layout = enlargedTooltipLayout(text, juce::Colours::black);
    int width = static_cast<int>(std::ceil(layout.getWidth())) + 14;
    int height = static_cast<int>(std::ceil(layout.getHeight())) + 6;
    // The tooltip goes to the side of the pointer that has more room. In a parent from 0 to 1000,
    // a 214 px wide tooltip for a pointer at 900 starts at 900 - 226 = 674, and for one at 100 it
    // starts at 124.
    int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (width + 12) : screenPos.x + 24;
    int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (height + 6) : screenPos.y + 6;
    // The outer maximum makes the left and top edges win when the tooltip is larger than the
    // parent. At 414 px in a 300 px parent starting at 0, x becomes 0 rather than -114, and the
    // width is then cut to 300.
    x = std::max(parentArea.getX(), std::min(x, parentArea.getRight() - width));
    y = std::max(parentArea.getY(), std::min(y, parentArea.getBottom() - height));
    width = std::min(width, parentArea.getWidth());
    height = std::min(height, parentArea.getHeight());
    return { x, y, width, height };
}

void Tembra3LookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    // The text arrives untranslated here as well, so it needs the same translation that
    // getTooltipBounds applied before measuring.
    const auto translated = i18n::tr(text);
    if (usesPlainTooltips())
    {
        LookAndFeel_V4::drawTooltip(g, translated, width, height);
        return;
    }
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    g.setColour(findColour(juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 5.0f);
    g.setColour(findColour(juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle(0.5f, 0.5f, std::max(w - 1.0f, 0.0f), std::max(h - 1.0f, 0.0f), 5.0f, 1.0f);
    // The layout is centred in the whole box, which spreads the 14 and 6 px added in
    // getTooltipBounds evenly around the text.
    enlargedTooltipLayout(translated, findColour(juce::TooltipWindow::textColourId)).draw(g, { w, h });
}

//==============================================================================
int Tembra3LookAndFeel::getCallOutBoxBorderSize(const juce::CallOutBox& box)
{
    if (box.getComponentID() == inspectorCalloutId)
        return 12;
    return LookAndFeel_V4::getCallOutBoxBorderSize(box);
}

void Tembra3LookAndFeel::drawCallOutBoxBackground(juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                                  juce::Image& cachedImage)
{
    if (box.getComponentID() != inspectorCalloutId)
    {
        LookAndFeel_V4::drawCallOutBoxBackground(box, g, path, cachedImage);
        return;
    }
    const auto bounds = path.getBounds();
    // The shadow is the same shape moved down 3 px. It is filled first, so the body covers all of
    // it but the lower rim. This branch paints straight to the graphics context and leaves
    // cachedImage untouched.
    g.setColour(palette.shadow.withAlpha(0.5f));
    g.fillPath(path, juce::AffineTransform::translation(0.0f, 3.0f));
    g.setGradientFill(juce::ColourGradient(palette.surface, bounds.getTopLeft(), palette.panelRaised, bounds.getBottomRight(), false));
    g.fillPath(path);
    g.setColour(palette.accentSoft.withAlpha(0.9f));
    g.strokePath(path, juce::PathStrokeType(1.0f));
}

//==============================================================================
void Tembra3LookAndFeel::drawTabButton(juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    const auto area = button.getActiveArea();
    const bool front = button.isFrontTab();
    const bool enabled = button.isEnabled();
    // Dims the finished tab as one picture, so overlapping parts don't show through each other.
    // The layer has to be closed by the matching test at the end; an early return in between would
    // leave it open.
    if (!enabled)
        g.beginTransparencyLayer(0.38f);

    // Hover and press add up, so a pressed tab under the pointer is first brightened and then
    // darkened. A disabled tab reacts to neither.
    auto fill = front ? palette.surface : palette.panel;
    if (enabled && isMouseOver)
        fill = fill.brighter(0.065f);
    if (enabled && isMouseDown)
        fill = fill.darker(0.09f);
    g.setColour(fill);
    g.fillRect(area);
    if (front)
    {
        // A 2 px strip along the bottom edge marks the front tab: for an active area from y 0 to
        // 30 it covers 28 to 30.
        g.setColour(palette.accent);
        g.fillRect(area.withTop(area.getBottom() - 2));
    }

    const auto local = button.getLocalBounds();
    g.setColour(front ? palette.text : palette.textSecondary);
    g.setFont(tembra::ui::style::font(12.0f, front));
    typography::drawFittedText(g, i18n::tr(button.getButtonText()),
                               { local.getX() + 6, local.getY() + 2, std::max(local.getWidth() - 12, 0),
                                 std::max(local.getHeight() - 4, 0) },
                               juce::Justification::centred, 1, 0.72f);

    if (enabled && tembra::ui::style::focusRingVisible(button))
        drawFocusRing(g, area.toFloat(), 4.5f, 3.5f);
    if (!enabled)
        g.endTransparencyLayer();
}

//==============================================================================
void Tembra3LookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                       bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                                       bool isMouseDown)
{
    // Placed before the skin checks, so it runs on each draw, including those that return early
    // and never reach setAccentFill.
    tembra::ui::accentuse::beginDrawing(bar);
    // This one scroll bar gets the older V2 look on this skin; the skin's other scroll bars fall
    // through to the V4 drawing below.
    if (skinId == Tembra3SkinId::protytype && bar.getComponentID() == "preset.list.scrollbar")
    {
        LookAndFeel_V2::drawScrollbar(g, bar, x, y, width, height, isScrollbarVertical, thumbStartPosition, thumbSize,
                                      isMouseOver, isMouseDown);
        return;
    }
    if (skinId != Tembra3SkinId::spectral)
    {
        LookAndFeel_V4::drawScrollbar(g, bar, x, y, width, height, isScrollbarVertical, thumbStartPosition, thumbSize,
                                      isMouseOver, isMouseDown);
        return;
    }

    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    const auto fw = static_cast<float>(width);
    const auto fh = static_cast<float>(height);
    g.setColour(palette.well);
    g.fillRoundedRectangle(fx + 1.0f, fy + 1.0f, std::max(fw - 2.0f, 0.0f), std::max(fh - 2.0f, 0.0f), 4.0f);

    const auto start = static_cast<float>(thumbStartPosition);
    const auto size = static_cast<float>(thumbSize);
    // The thumb's start is already a position in the bar's coordinates, so x or y isn't added
    // along the scrolling axis. A vertical thumb starting at 40 with size 60 is drawn from 41 to
    // 99. One smaller than 2 px ends up empty and takes setAccentFill's flat colour.
    const auto thumb = isScrollbarVertical
                           ? juce::Rectangle<float>(fx + 1.0f, start + 1.0f, std::max(fw - 2.0f, 0.0f), std::max(size - 2.0f, 0.0f))
                           : juce::Rectangle<float>(start + 1.0f, fy + 1.0f, std::max(size - 2.0f, 0.0f), std::max(fh - 2.0f, 0.0f));
    // The disabled state is tested first, so a disabled bar stays dim even under the pointer.
    const float alpha = !bar.isEnabled() ? 0.38f : (isMouseOver || isMouseDown ? 1.0f : 0.85f);
    setAccentFill(g, bar, thumb, alpha, isScrollbarVertical);
    g.fillRoundedRectangle(thumb, 4.0f);
}
