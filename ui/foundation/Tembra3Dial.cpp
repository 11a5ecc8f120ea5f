/*
 * Joins a rotary knob, an editable number label and painted caption and value text into one
 * control bound to a plugin parameter. The knob holds the value: drags and typed entries both go
 * through it, and its change callback refreshes the tooltip, the label and the painting. Binding
 * must attach the parameter first and then adjust travel, reset value and text, since the
 * attachment installs the range these build on. Whatever rebinds, disables or destroys the dial
 * first closes the text editor and discards its contents, so a half-typed number is not committed
 * to the wrong state.
 */
#include "ui/foundation/Tembra3Dial.h"

#include "ui/foundation/ControlValueText.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/SliderTravel.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"

#include <charconv>
#include <cmath>
#include <optional>

using namespace tembra::ui;

namespace
{
constexpr int popupHideMilliseconds = 2000;
constexpr float minimumTextScale = 0.72f;

// A whole decimal or scientific number after one optional leading "+" (which
// may not precede another sign); nothing else, nothing non-finite.
std::optional<double> parseTypedNumber(const juce::String& text)
{
    auto s = text.toStdString();
    // std::from_chars accepts a leading minus but no plus, so the plus is removed here. Without
    // the second check "+-5" would then pass as -5.
    if (!s.empty() && s.front() == '+')
    {
        s.erase(0, 1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-'))
            return std::nullopt;
    }
    if (s.empty() || s.find_first_not_of("0123456789.eE+-") != std::string::npos)
        return std::nullopt; // also keeps out "inf", "nan" and hexadecimal forms
    double value = 0.0;
    const auto* end = s.data() + s.size();
    const auto [rest, error] = std::from_chars(s.data(), end, value, std::chars_format::general);
    // The whole text must be used up: "3.5.1" stops at the second dot and is refused, and "1e999"
    // comes back as a range error.
    if (error != std::errc() || rest != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

Tembra3Palette paletteFor(juce::Component& component)
{
    if (const auto* lookAndFeel = dynamic_cast<const Tembra3LookAndFeel*>(&component.getLookAndFeel()))
        return lookAndFeel->getPalette();
    return Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
}

void drawLine(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification)
{
    i18n::drawFittedText(g, text, area, justification, 1, minimumTextScale);
}
} // namespace

Tembra3Dial::Tembra3Dial()
{
    knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    // The sweep runs from 1.25 pi to 2.75 pi, three quarters of a turn, and stops at the ends
    // instead of wrapping round.
    knob.setRotaryParameters(juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    knob.setMouseDragSensitivity(240);
    knob.setScrollWheelEnabled(true);
    knob.setWantsKeyboardFocus(true);
    knob.setPopupDisplayEnabled(true, false, nullptr, popupHideMilliseconds);
    knob.getProperties().set("tembraDragValuePopup", true);
    knob.onValueChange = [this] {
        updateTooltip();
        repaint();
    };

    // One click opens the editor, and losing focus discards the text, so clicking elsewhere does
    // not change the parameter.
    readout.setEditable(true, false, true);
    // Keyboard focus belongs to the knob; keyPressed opens this editor from there.
    readout.setWantsKeyboardFocus(false);
    readout.setJustificationType(juce::Justification::centred);
    readout.setBorderSize({});
    readout.setMouseCursor(juce::MouseCursor::IBeamCursor);
    readout.onEditorShow = [this] { prepareNumericField(); };
    readout.onEditorHide = [this] { repaint(); };
    readout.onTextChange = [this] { commitNumericEntry(); };

    // The children receive their own mouse events, so the dial listens to both to repaint its
    // highlight and drop the keyboard focus mark.
    knob.addMouseListener(this, false);
    readout.addMouseListener(this, false);
    addAndMakeVisible(knob);
    addAndMakeVisible(readout);
}

Tembra3Dial::~Tembra3Dial()
{
    readout.hideEditor(true);
    knob.removeMouseListener(this);
    readout.removeMouseListener(this);
    generatorAttachment.reset();
    // The display binding is looked up by the attachment's address, so it is removed while the
    // attachment still exists.
    if (sliderAttachment != nullptr)
        removeParameterDisplayBinding(sliderAttachment.get());
    sliderAttachment.reset();
}

void Tembra3Dial::dropAttachments()
{
    if (sliderAttachment != nullptr)
        removeParameterDisplayBinding(sliderAttachment.get());
    sliderAttachment.reset();
    generatorAttachment.reset();
}

void Tembra3Dial::bind(juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                       const juce::String& newCaption, const juce::String& newUnit, int accentRole)
{
    // Typed text belongs to the parameter shown so far; it is dropped before the knob gets a new
    // one.
    readout.hideEditor(true);
    dropAttachments();
    knob.onValueCallback = nullptr;
    readOnly = false;
    negativeText.clear();
    knob.getProperties().remove("allowReadOnlyModTarget");

    knob.state = &state;
    caption = newCaption;
    unit = newUnit;
    help = parameterId == "releaseMs" || parameterId.endsWith("ReleaseMs")
             ? juce::String("Release starts at the current level; zero has no tail. ENV 2-4 act while the AMP "
                            "envelope keeps the voice alive.")
             : juce::String();
    parameter = state.getParameter(parameterId);

    setName(parameterId);
    knob.setName(parameterId);
    knob.setTitle(caption);
    readout.setComponentID("home.value." + parameterId);
    readout.setTitle(readoutTitle());
    knob.getProperties().set("accentRole", accentRole);
    // An unknown ID gives a null parameter: the dial keeps its caption but has no attachment, and
    // knob and readout are disabled.
    knob.setEnabled(parameter != nullptr);

    const bool tooltips = state.state.getProperty("uiTooltipsEnabled", true);
    knob.setPopupDisplayEnabled(tooltips, false, nullptr, popupHideMilliseconds);

    if (parameter != nullptr)
    {
        sliderAttachment = std::make_unique<ParameterSliderAttachment>(state, parameterId, knob, unit);
        configureGeneratorInteraction(knob, parameterId);
        // Double-click returns to the parameter's default in plain units, except for
        // "vectorAmount", which returns to 100.
        knob.setDoubleClickReturnValue(true, parameterId == "vectorAmount"
                                                 ? 100.0
                                                 : static_cast<double>(parameter->convertFrom0to1(parameter->getDefaultValue())));
        // Set after the attachment is made, so that this formatter is the one left in place. It
        // reads interval and unit at each call.
        knob.textFromValueFunction = [this](double value) {
            return formatControlValue(value, knob.getInterval(), unit, false);
        };
    }
    readout.setEnabled(parameter != nullptr);
    updateTooltip();
    repaint();
}

void Tembra3Dial::bindGeneratorLevel(juce::AudioProcessorValueTreeState& state, const juce::String& levelParameterId,
                                     const juce::String& fallbackParameterId, const juce::String& newCaption,
                                     int accentRole)
{
    // bind does the common setup and makes an ordinary attachment. That one is removed before the
    // generator attachment is created, so two attachments never drive the knob at once.
    bind(state, levelParameterId, newCaption, "%", accentRole);
    if (sliderAttachment != nullptr)
        removeParameterDisplayBinding(sliderAttachment.get());
    sliderAttachment.reset();
    generatorAttachment = std::make_unique<GeneratorLevelAttachment>(state, levelParameterId, fallbackParameterId, knob);
    // Double-click goes to the fallback parameter's default; if that ID is unknown, the value bind
    // chose stays.
    if (const auto* fallback = state.getParameter(fallbackParameterId))
        knob.setDoubleClickReturnValue(true, static_cast<double>(fallback->convertFrom0to1(fallback->getDefaultValue())));
    updateTooltip();
    repaint();
}

void Tembra3Dial::setReadOnly(bool shouldBeReadOnly)
{
    if (readOnly == shouldBeReadOnly)
        return;
    readOnly = shouldBeReadOnly;
    readout.hideEditor(true);
    knob.getProperties().set("allowReadOnlyModTarget", readOnly);
    // Leaving read-only mode must not enable a dial that has no parameter.
    const bool editable = parameter != nullptr && !readOnly;
    knob.setEnabled(editable);
    readout.setEnabled(editable);
    updateTooltip();
    repaint();
}

void Tembra3Dial::setCaption(const juce::String& text)
{
    if (caption == text)
        return;
    caption = text;
    knob.setTitle(caption);
    readout.setTitle(readoutTitle());
    updateTooltip();
    repaint();
}

void Tembra3Dial::setHelpText(const juce::String& text)
{
    if (help == text)
        return;
    help = text;
    updateTooltip();
}

juce::String Tembra3Dial::readoutTitle() const
{
    return unit.isEmpty() ? caption : caption + " (" + unit + ")";
}

bool Tembra3Dial::isActive() const
{
    // Read-only disables the knob, but the dial still counts as active, so paint keeps its normal
    // text colours.
    return parameter != nullptr && (knob.isEnabled() || readOnly);
}

juce::String Tembra3Dial::formattedValue() const
{
    const double value = displayedParameterValue(knob);
    // The replacement texts win over the number: negativeText for values below zero, zeroText for
    // exactly zero. An empty text leaves the number in place.
    if (negativeText.isNotEmpty() && value < 0.0)
        return negativeText;
    if (zeroText.isNotEmpty() && value == 0.0)
        return zeroText;
    return formatControlValue(value, knob.getInterval(), unit, true);
}

void Tembra3Dial::updateTooltip()
{
    if (!isBound())
        return;
    const double interval = knob.getInterval();
    const double shown = displayedParameterValue(knob);
    auto text = caption + ": " + formatControlValue(shown, interval, unit, false);
    // The shown value can differ from the knob's own. The base line appears only when they differ
    // by more than 0.00001, so rounding alone does not add it.
    if (std::abs(shown - knob.getValue()) > 1.0e-5)
        text << "\nBase: " << formatControlValue(knob.getValue(), interval, unit, false);
    if (knob.isEnabled())
        text << "\nDrag to edit; Shift: fine adjustment. Double-click: reset. Click the readout or press Enter to type a value.";
    else if (readOnly)
        text << "\nTempo sync is active. Set the cycle length with DIV, or choose Free to edit Hz.";
    else
        text << "\nInactive for the current configuration.";
    if (help.isNotEmpty())
        text << "\n" << help;
    if (static_cast<bool>(knob.getProperties().getWithDefault("tembraSceneLocked", false)))
        text << "\n" << i18n::tr("SCENE") << " / 100%";

    knob.setTooltip(text);
    readout.setTooltip(text);
    readout.setFont(style::font(11.0f, false));
    // The label keeps the knob's base value as a bare number. Setting it during an edit would
    // close the editor and lose the typing, and a notification would run commitNumericEntry, which
    // calls this method again.
    if (!readout.isBeingEdited())
        readout.setText(formatControlNumber(knob.getValue(), interval), juce::dontSendNotification);
}

void Tembra3Dial::prepareNumericField()
{
    if (auto* editor = readout.getCurrentTextEditor())
    {
        editor->setInputRestrictions(32, "0123456789.,+-eE");
        editor->setText(formatControlNumber(knob.getValue(), knob.getInterval()), false);
        editor->selectAll();
        editor->setTooltip(readoutTitle());
    }
    repaint();
}

void Tembra3Dial::commitNumericEntry()
{
    if (isBound() && knob.isEnabled())
    {
        const auto text = readout.getText().trim();
        // A comma is taken as the decimal mark, so "1,5" is 1.5, and "1,000" is 1, not a thousand.
        auto typed = parseTypedNumber(text.replaceCharacter(',', '.'));
        if (typedWord.isNotEmpty() && text.startsWithIgnoreCase(typedWord))
            typed = typedWordValue;
        if (typed)
        {
            const double minimum = knob.getMinimum();
            const double maximum = knob.getMaximum();
            // Out-of-range entries go to the nearest end: 30000 on a 20 to 20000 knob gives 20000.
            // The snap then rounds to the interval, so 3.26 with steps of 0.1 from 0 becomes 3.3.
            // It is skipped for an empty range, which NormalisableRange does not accept.
            double value = juce::jlimit(minimum, maximum, *typed);
            if (maximum > minimum)
                value = juce::NormalisableRange<double>(minimum, maximum, knob.getInterval()).snapToLegalValue(value);
            // Retyping the current value starts no gesture. Otherwise the scoped notification
            // brackets the change as one drag, and the synchronous send makes it arrive before
            // that drag ends.
            if (value != knob.getValue())
            {
                const juce::Slider::ScopedDragNotification gesture(knob);
                knob.setValue(value, juce::sendNotificationSync);
            }
        }
    }
    // Runs for refused entries too, which puts the knob's current value back in the label.
    updateTooltip();
    repaint();
}

bool Tembra3Dial::keyPressed(const juce::KeyPress& key)
{
    // Return with a modifier does not match. A false result passes the key on to the parent.
    if (key != juce::KeyPress::returnKey || !isBound() || !knob.isEnabled())
        return false;
    readout.showEditor();
    return true;
}

void Tembra3Dial::mouseEnter(const juce::MouseEvent&)
{
    repaint();
}

void Tembra3Dial::mouseExit(const juce::MouseEvent&)
{
    repaint();
}

void Tembra3Dial::mouseDown(const juce::MouseEvent&)
{
    keyboardFocusVisible = false;
    repaint();
}

void Tembra3Dial::mouseDrag(const juce::MouseEvent&)
{
    repaint();
}

void Tembra3Dial::mouseUp(const juce::MouseEvent&)
{
    repaint();
}

void Tembra3Dial::focusOfChildComponentChanged(FocusChangeType cause)
{
    // Focus gained by a click leaves the mark off. paint also checks that the knob has focus, so
    // the flag may stay set after focus has moved on.
    keyboardFocusVisible = cause != focusChangedByMouseClick;
    knob.repaint();
    repaint();
}

void Tembra3Dial::enablementChanged()
{
    if (!isEnabled())
        readout.hideEditor(true);
    updateTooltip();
    repaint();
}

void Tembra3Dial::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    if (sideLayout)
    {
        // The readout needs 52 pixels beside the knob. At 140 by 50, with a maximum of at least
        // 40, the knob is 40 wide at y = 5 and the readout starts at x = 50 with 90 left.
        const int k = juce::jmax(0, juce::jmin(maximumKnobSize, w - 52, h - 10));
        knob.setBounds(0, (h - k) / 2, k, k);
        readout.setBounds(k + 10, 22, juce::jmax(w - k - 10, 0), 20);
        return;
    }
    const int badge = badgeNumber >= 1 ? 13 : 0;
    // The compact layout reserves 38 pixels: 16 for the caption, 2 for the gap and 20 for the
    // readout. At 70 by 80 without a badge the knob is at most 42, ends at 58, and the readout
    // fills 60 to 80. Otherwise one 17-pixel line under the knob is enough. jmax keeps tiny sizes
    // from going negative.
    const int k = juce::jmax(0, juce::jmin(maximumKnobSize, w - 8, h - 17 - (compactReadout ? 21 : 0) - badge));
    const int y = (compactReadout ? 16 : 0) + badge;
    knob.setBounds((w - k) / 2, y, k, k);
    readout.setBounds(0, knob.getBottom() + (compactReadout ? 2 : 0), w, compactReadout ? 20 : 17);
}

void Tembra3Dial::paint(juce::Graphics& g)
{
    const auto palette = paletteFor(*this);
    const bool active = isActive();
    const bool editing = readout.isBeingEdited();
    const bool highlighted = active && (readout.isMouseOver(true) || editing || knob.hasKeyboardFocus(true));
    const int w = getWidth();

    if (sideLayout)
    {
        const auto box = readout.getBounds();
        g.setColour(active ? palette.textSecondary : palette.textMuted);
        g.setFont(style::font(11.0f, false));
        drawLine(g, caption, { box.getX(), 3, box.getWidth(), 16 }, juce::Justification::centredLeft);
        g.setColour(palette.well);
        g.fillRoundedRectangle(box.toFloat(), 3.0f);
        g.setColour(highlighted ? palette.accent.withAlpha(0.7f) : palette.outline.withAlpha(0.65f));
        g.drawRoundedRectangle(box.toFloat().reduced(0.5f), 3.0f, 1.0f);
        if (!editing)
        {
            g.setColour(active ? palette.text : palette.textMuted);
            g.setFont(style::font(12.0f, false));
            drawLine(g, formatControlValue(displayedParameterValue(knob), knob.getInterval(), unit, false),
                     box.reduced(5, 0), juce::Justification::centredLeft);
        }
        return;
    }

    auto colour = active ? palette.textSecondary : palette.textMuted.withAlpha(0.65f);
    g.setFont(style::font(11.0f, false));
    if (badgeNumber >= 1)
    {
        g.setColour(colour);
        i18n::drawText(g, juce::String(badgeNumber), { 0, 0, w, 13 }, juce::Justification::centred);
    }
    const bool focused = active && keyboardFocusVisible && knob.hasKeyboardFocus(true);
    if (focused)
        colour = palette.text;
    g.setColour(colour);
    if (compactReadout)
        drawLine(g, caption, { 0, badgeNumber >= 1 ? 13 : 0, w, 17 }, juce::Justification::centred);
    else if (!editing)
        drawLine(g, focused ? formattedValue() : caption, { 0, knob.getBottom(), w, 17 }, juce::Justification::centred);

    if (compactReadout)
    {
        // The box is drawn at most 82 wide and centred, though the readout that takes clicks spans
        // the full width. Its top and height must match what resized gives the readout.
        const int b = juce::jmin(w, 82);
        const juce::Rectangle<int> box((w - b) / 2, knob.getBottom() + 2, b, 20);
        g.setColour(palette.well);
        g.fillRect(box);
        g.setColour(highlighted ? palette.accent.withAlpha(0.7f) : palette.outline);
        g.drawRect(box, 1);
        if (!editing)
        {
            g.setColour(active ? palette.text : palette.textMuted);
            g.setFont(style::font(12.0f, false));
            drawLine(g, formattedValue(), box, juce::Justification::centred);
        }
    }
}
