/*
 * Draws a draggable handle over a filter response display and turns mouse and keyboard input into
 * edits of two plugin parameters, one per axis. Binding picks which parameters the axes drive, and
 * painting recomputes the handle position from their current values. Drags and arrow keys funnel
 * through one setter that lazily opens an undo transaction and a host change gesture per axis. A
 * matching close step ends both, and it also runs before rebinding, on focus loss and on
 * destruction, so an edit is not left open on a parameter the graph no longer points to.
 */
#include "ui/home/Tembra3FilterGraph.h"

#include "ui/filters/FilterMagnitudeResponse.h"
#include "ui/foundation/KeyboardFocusVisibility.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float defaultCutoffHz = 18000.0f;
constexpr float lowestHz = 20.0f;
constexpr float topDb = 48.0f, dbSpan = 102.0f; // +48 dB at the top, -54 dB at the bottom
constexpr float arrowStep = 0.005f, fineArrowStep = 0.0005f;
// Smaller normalised differences count as no change, which keeps empty edits out of the undo
// history.
constexpr float unchangedNormalised = 1.0e-7f;
const juce::String transactionName { "Edit filter response" };

const Tembra3Palette& paletteFor(const juce::Component& c)
{
    if (const auto* lookAndFeel = dynamic_cast<const Tembra3LookAndFeel*>(&c.getLookAndFeel()))
        return lookAndFeel->getPalette();
    // Used when the component has some other look and feel; built once on first use and then
    // shared.
    static const Tembra3Palette fallback = Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
    return fallback;
}
} // namespace

Tembra3FilterGraph::Tembra3FilterGraph() : juce::Button("Filter cutoff / resonance")
{
    setWantsKeyboardFocus(true);
    pauseButton.setTooltip("Pause / resume the response display");
    tembra::ui::style::setButtonRole(pauseButton, tembra::ui::style::ButtonRole::quiet);
    // The callback is looked up at click time, so it may be assigned or replaced after
    // construction.
    pauseButton.onClick = [this] {
        if (onClick)
            onClick();
    };
    addAndMakeVisible(pauseButton);
}

Tembra3FilterGraph::~Tembra3FilterGraph()
{
    endGesture();
}

// Can be called repeatedly: if the tree and both parameters are the same as before, a drag in
// progress carries on. The tree is kept by pointer, so it must outlive its use here.
void Tembra3FilterGraph::bind(juce::AudioProcessorValueTreeState& tree, int filterIndex, bool combControls)
{
    const juce::String n(filterIndex + 1);
    // The two naming schemes differ for the first filter: index 0 gives "filterCutoffHz" but
    // "filter1CombP3V56", while index 1 uses "filter2" in both.
    const juce::String prefix = filterIndex == 0 ? "filter" : "filter2";
    const auto raw = [&tree](const juce::String& id) {
        const auto* v = tree.getRawParameterValue(id);
        return v != nullptr ? v->load() : 0.0f;
    };
    juce::String xId = prefix + "CutoffHz";
    bool vowel = false;
    // A reference of 20 Hz or more keeps the horizontal axis on cutoff. A missing parameter reads
    // as 0, so it counts as no manual reference.
    if (raw("filter" + n + "ManualReferenceHz") < 20.0f)
    {
        if (raw("filter" + n + "VectorFormantsV95") >= 0.5f)
        {
            xId = "filter" + n + "VectorVowelPositionV95";
            vowel = true;
        }
        else if (combControls)
            xId = "filter" + n + "CombP3V56";
    }
    const juce::String yId = combControls ? "filter" + n + "CombP4V56" : prefix + "Resonance";
    pauseButton.setComponentID("home.filter" + n + ".pause");

    auto* x = tree.getParameter(xId);
    auto* y = tree.getParameter(yId);
    if (x != xParameter || y != yParameter || &tree != parameterTree)
    {
        // Must run before the pointers and the tree are replaced, because it ends the gestures on
        // the parameters that began them.
        endGesture();
        xParameter = x;
        yParameter = y;
    }
    parameterTree = &tree;
    vowelMode = vowel;
}

float Tembra3FilterGraph::actual(const juce::RangedAudioParameter* p, float fallback) const
{
    return p != nullptr ? p->convertFrom0to1(p->getValue()) : fallback;
}

bool Tembra3FilterGraph::horizontalEditable() const
{
    return !cutoffEditable || cutoffEditable();
}

juce::Point<float> Tembra3FilterGraph::handlePoint() const
{
    const auto b = getLocalBounds().toFloat();
    const auto inputs = responseInputs ? responseInputs() : tembra::ui::FilterResponseInputs { defaultCutoffHz, 0.0 };
    const float cutoff = displayCutoff ? displayCutoff() : actual(xParameter, defaultCutoffHz);
    const float resonance = actual(yParameter, 0.0f) / 100.0f;

    float p, frequency;
    if (vowelMode)
    {
        // The vowel position runs from 0 to 100, so 50 puts the handle halfway across. Without a
        // parameter it rests at the right edge.
        p = xParameter != nullptr ? std::clamp(actual(xParameter, 0.0f) * 0.01f, 0.0f, 1.0f) : 1.0f;
        frequency = lowestHz * std::pow(fullWidthRatio, p);
    }
    else
    {
        // Logarithmic position: 20 Hz gives 0 and 20 Hz times fullWidthRatio gives 1. Raising the
        // cutoff to at least 20 Hz first keeps the logarithm defined for zero or negative input.
        p = std::clamp(std::log(std::max(cutoff, lowestHz) / lowestHz) / std::log(fullWidthRatio), 0.0f, 1.0f);
        frequency = cutoff;
    }
    // The handle's height follows the computed response level, not the resonance value directly.
    const double db = tembra::ui::effectiveFilterPreviewDb(frequency, frequency, resonance, inputs.state, inputs.vowelA,
                                                           inputs.vowelB, inputs.vowelMorph, inputs.formantShift);
    const float hx = b.getX() + 6.0f + p * std::max(b.getWidth() - 12.0f, 0.0f);
    // With a height of 118 the usable span is 102 pixels, so 0 dB lands at y = 8 + 48 = 56.
    const float hy = b.getY() + 8.0f
                     + std::clamp((topDb - static_cast<float>(db)) / dbSpan, 0.0f, 1.0f) * std::max(b.getHeight() - 16.0f, 0.0f);
    return { hx, hy };
}

void Tembra3FilterGraph::refreshTree() const
{
    // Brings the state tree up to date with the parameter values.
    if (parameterTree != nullptr)
        juce::ignoreUnused(parameterTree->copyState());
}

// Takes a value in the parameter's own units; axis 0 is horizontal and any other number is
// vertical. Transaction and gesture open on the first real change, so a click without movement
// leaves no undo step.
void Tembra3FilterGraph::setActual(int axis, float value)
{
    auto* p = axis == 0 ? xParameter : yParameter;
    if (p == nullptr || !std::isfinite(value))
        return;
    const auto& range = p->getNormalisableRange();
    const float clamped = range.getRange().clipValue(value);
    // Clipped again because a custom snapping function may return a value outside the range.
    const float snapped = range.getRange().clipValue(range.snapToLegalValue(clamped));
    const float normalised = p->convertTo0to1(snapped);
    if (std::abs(normalised - p->getValue()) < unchangedNormalised)
        return;
    if (!transactionOpen)
    {
        // Flushing first puts earlier, unrelated changes into the previous transaction instead of
        // this one.
        refreshTree();
        if (parameterTree != nullptr && parameterTree->undoManager != nullptr)
            parameterTree->undoManager->beginNewTransaction(transactionName);
        transactionOpen = true;
    }
    auto& open = gestureOpen[static_cast<size_t>(axis == 0 ? 0 : 1)];
    if (!open)
    {
        p->beginChangeGesture();
        open = true;
    }
    p->setValueNotifyingHost(normalised);
}

void Tembra3FilterGraph::endGesture()
{
    if (transactionOpen)
    {
        // The edit's final values must reach the tree before the new transaction starts below, or
        // they would be recorded in the next undo step.
        refreshTree();
        if (gestureOpen[0] && xParameter != nullptr)
            xParameter->endChangeGesture();
        if (gestureOpen[1] && yParameter != nullptr)
            yParameter->endChangeGesture();
        if (parameterTree != nullptr && parameterTree->undoManager != nullptr)
            parameterTree->undoManager->beginNewTransaction();
    }
    gestureOpen = {};
    dragging = false;
    transactionOpen = false;
    repaint();
}

void Tembra3FilterGraph::mouseDown(const juce::MouseEvent& e)
{
    endGesture();
    if (e.mods.isPopupMenu())
    {
        if (onClick)
            onClick();
        return;
    }
    if (!e.mods.isLeftButtonDown() || !isEnabled())
        return;
    grabKeyboardFocus();
    lastMouse = e.position;
    // Starting values are kept so that Escape can restore them.
    startX = actual(xParameter, defaultCutoffHz);
    startY = actual(yParameter, 0.0f);
    dragging = true;
    if (onGestureStart)
        onGestureStart();
    repaint();
}

void Tembra3FilterGraph::mouseDrag(const juce::MouseEvent& e)
{
    if (!dragging || !isEnabled())
        return;
    const float scale = e.mods.isShiftDown() ? fineFactor : 1.0f;
    const float dx = (e.position.x - lastMouse.x) * scale;
    const float dy = (e.position.y - lastMouse.y) * scale;
    // Updated even when an axis is locked or the move is tiny. Working from increments also means
    // pressing Shift mid-drag changes the speed without making the handle jump.
    lastMouse = e.position;
    if (horizontalEditable() && std::abs(dx) > 0.001f)
    {
        const float span = std::max(std::max(static_cast<float>(getWidth()) - 12.0f, 0.0f), 1.0f);
        const float current = actual(xParameter, defaultCutoffHz);
        // A full-width drag covers 100 vowel units or multiplies the cutoff by fullWidthRatio,
        // matching the scale used to place the handle. The span is at least 1, so a very narrow
        // component cannot cause a division by zero.
        setActual(0, vowelMode ? current + 100.0f * dx / span
                               : current * std::exp(std::log(fullWidthRatio) * dx / span));
    }
    if (std::abs(dy) > 0.001f)
    {
        const float span = std::max(std::max(static_cast<float>(getHeight()) - 16.0f, 0.0f), 1.0f);
        // Screen y grows downwards, hence the minus: with a span of 100 pixels, dragging up 10
        // adds 10 units.
        setActual(1, actual(yParameter, 0.0f) - 100.0f * dy / span);
    }
    repaint();
}

void Tembra3FilterGraph::mouseUp(const juce::MouseEvent&)
{
    endGesture();
}

void Tembra3FilterGraph::mouseDoubleClick(const juce::MouseEvent&)
{
    endGesture();
    if (onExactCutoff)
        onExactCutoff();
}

void Tembra3FilterGraph::focusLost(FocusChangeType)
{
    endGesture();
}

// Closing before and after makes every key press its own undo step, and also ends a mouse drag in
// progress.
void Tembra3FilterGraph::stepNormalised(int axis, float delta)
{
    auto* p = axis == 0 ? xParameter : yParameter;
    endGesture();
    if (onGestureStart)
        onGestureStart();
    if (p != nullptr)
        setActual(axis, p->convertFrom0to1(std::clamp(p->getValue() + delta, 0.0f, 1.0f)));
    endGesture();
}

bool Tembra3FilterGraph::keyPressed(const juce::KeyPress& key)
{
    if (!isEnabled())
        return false;
    const int code = key.getKeyCode();
    const float step = key.getModifiers().isShiftDown() ? fineArrowStep : arrowStep;
    if (code == juce::KeyPress::escapeKey)
    {
        if (!dragging)
            return false;
        // An axis with no open gesture was not changed by this drag, so it is left alone.
        // Restoring happens before the close, inside the same transaction.
        if (gestureOpen[0])
            setActual(0, startX);
        if (gestureOpen[1])
            setActual(1, startY);
        endGesture();
        return true;
    }
    if (code == juce::KeyPress::returnKey)
    {
        endGesture();
        if (onExactCutoff)
            onExactCutoff();
        return true;
    }
    if (code == juce::KeyPress::spaceKey)
    {
        endGesture();
        if (onClick)
            onClick();
        return true;
    }
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        // The key is consumed even when the axis is locked, so it does not travel on to a parent
        // component.
        if (horizontalEditable())
            stepNormalised(0, code == juce::KeyPress::rightKey ? step : -step);
        return true;
    }
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        stepNormalised(1, code == juce::KeyPress::upKey ? step : -step);
        return true;
    }
    return false;
}

void Tembra3FilterGraph::resized()
{
    // Right-aligned with a 3 pixel margin: at width 200 the button spans x = 173 to 197.
    pauseButton.setBounds(getWidth() - 27, 3, 24, 20);
}

void Tembra3FilterGraph::paintButton(juce::Graphics& g, bool, bool)
{
    if (!isEnabled())
        return;
    const auto& palette = paletteFor(*this);
    const auto b = getLocalBounds().toFloat();
    const auto handle = handlePoint();
    const float top = b.getY() + 8.0f, bottom = top + std::max(b.getHeight() - 16.0f, 0.0f);
    // Rounding is applied to the guide line alone; the ring keeps its fractional position and so
    // moves smoothly during fine drags.
    const float guideX = std::round(handle.x);

    g.setColour(palette.text.withAlpha(dragging ? 0.3f : 0.12f));
    g.drawLine(guideX, top, guideX, bottom, 1.0f);

    const juce::Rectangle<float> ring { handle.x - 5.0f, handle.y - 5.0f, 10.0f, 10.0f };
    g.setColour(palette.well);
    g.fillEllipse(ring);
    const bool hovered = isMouseOverOrDragging(true) || dragging;
    g.setColour(palette.text.withAlpha(hovered ? 1.0f : 0.8f));
    g.drawEllipse(ring, 1.7f);

    if (tembra::ui::style::focusRingVisible(*this))
    {
        const auto r = getLocalBounds().toFloat().reduced(1.0f);
        g.setColour(palette.accent.withAlpha(0.22f));
        g.drawRoundedRectangle(r.expanded(1.5f), 5.5f, 2.2f);
        g.setColour(palette.accent.withAlpha(0.82f));
        g.drawRoundedRectangle(r.expanded(0.5f), 4.5f, 1.0f);
    }
}
