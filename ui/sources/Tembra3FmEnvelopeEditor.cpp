/*
 * Draws one FM operator's envelope as four draggable points and turns mouse and key input into
 * changes of four host parameters. Apart from the values at the start of a drag, the editor keeps
 * no envelope of its own: painting and hit testing read the parameters through currentValues, and
 * pointFor maps them to pixels. Edits run through beginGesture, setActual and endGesture in that
 * order, so the host sees one change gesture and the undo manager one step. endGesture may be
 * called with nothing open, and the handlers use it to close whatever an earlier input left
 * behind.
 */
#include "ui/sources/Tembra3FmEnvelopeEditor.h"

#include "ui/foundation/KeyboardFocusVisibility.h"
#include "ui/foundation/ModuleTrace.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Typography.h"

#include <cmath>
#include "ui/foundation/ShowingCheck.h"

namespace
{
// These are the endings of the parameter ids, not only labels. Their order, and that of
// pointLetters, must match the Point enum, which indexes both.
constexpr std::array<const char*, 4> fieldNames { "Attack", "Decay", "Sustain", "Release" };
constexpr std::array<const char*, 4> pointLetters { "A", "D", "S", "R" };

// The sustain stretch always takes this many axis units; the axis is at
// least this long so short envelopes do not fill the width.
constexpr float sustainStretch = 15.0f;
// With all three times at 0 the sum is 15 and the headroom gives 19.5, so the axis stays at 30
// units.
constexpr float minimumSpan = 30.0f;
constexpr float spanHeadroom = 1.3f;

constexpr float margin = 8.0f;
constexpr float headerHeight = 18.0f;
constexpr float letterHeight = 16.0f;
constexpr float labelColumn = 24.0f;
// In pixels around a point's centre; the letter cells below the plot are hit by area instead.
constexpr float hitRadius = 15.0f;
constexpr float fineDrag = 0.1f;
// Steps in the normalised 0..1 range, so how much time one key press adds depends on the
// parameter's range and skew.
constexpr float arrowStep = 0.005f, fineArrowStep = 0.0005f;
constexpr float levelScale = 100.0f; // sustain is a percentage

const juce::String helpText = "Drag A: attack; D: decay and sustain; S: sustain; R: release. Shift: fine adjustment. "
                              "Click A/D/S/R to select; arrows: edit; Enter or double-click: type an exact value. "
                              "Escape cancels the current drag. The time axis is compressed, not a live envelope meter.";
} // namespace

// The index is limited to 0..3 before it goes into ids and titles, which count from 1. bankPrefix
// is still empty here, so the first bindBankPrefix does not take its early return.
Tembra3FmEnvelopeEditor::Tembra3FmEnvelopeEditor(juce::AudioProcessorValueTreeState& s, juce::UndoManager& undo, int index)
    : state(s), undoManager(undo), operatorIndex(juce::jlimit(0, 3, index))
{
    const auto number = juce::String(operatorIndex + 1);
    setComponentID("tone.fm.envelope." + number);
    setTitle("Operator " + number + " envelope");
    setWantsKeyboardFocus(true);
    setTooltip(helpText);
    bindBankPrefix("fm4");
}

// The gesture closes while the parameters are still bound and listened to. The pending update is
// cancelled last, because until the listeners are gone a parameter change could queue another one.
Tembra3FmEnvelopeEditor::~Tembra3FmEnvelopeEditor()
{
    endGesture();
    for (const auto& id : parameterIds)
        if (id.isNotEmpty())
            state.removeParameterListener(id, this);
    cancelPendingUpdate();
}

void Tembra3FmEnvelopeEditor::bindBankPrefix(const juce::String& prefix)
{
    if (prefix == bankPrefix)
        return;
    // Must come before the pointers change, or the end of the gesture would go to the new bank's
    // parameters and leave the old ones open.
    endGesture();
    for (const auto& id : parameterIds)
        if (id.isNotEmpty())
            state.removeParameterListener(id, this);
    bankPrefix = prefix;
    for (size_t k = 0; k < parameterIds.size(); ++k)
    {
        // Prefix "fm4" with operatorIndex 0 and k 0 gives "fm4Op1Attack".
        parameterIds[k] = bankPrefix + "Op" + juce::String(operatorIndex + 1) + fieldNames[k];
        // An id the state does not know gives null here; the readers and writers below test for
        // that.
        parameters[k] = state.getParameter(parameterIds[k]);
        state.addParameterListener(parameterIds[k], this);
    }
    repaint();
}

// ---- Geometry -----------------------------------------------------------------

Tembra3FmEnvelopeEditor::Plot Tembra3FmEnvelopeEditor::plot() const
{
    // The jmax calls keep sizes from going negative in a tiny component. At 300 x 150 the plot
    // starts at left 34 and top 31, is 256 wide and 90 high, and has its baseline at 121.
    const auto w = (float) getWidth(), h = (float) getHeight();
    const float iw = juce::jmax(w - 2.0f * margin, 0.0f), ih = juce::jmax(h - 2.0f * margin, 0.0f);
    const float hh = juce::jmin(ih, headerHeight), fh = juce::jmin(ih - hh, letterHeight);
    const float column = juce::jmin(iw, labelColumn);
    Plot p;
    p.left = margin + column + 2.0f;
    p.width = juce::jmax(iw - column - 4.0f, 0.0f);
    p.top = margin + hh + 5.0f;
    p.height = juce::jmax(ih - hh - fh - 10.0f, 0.0f);
    p.baseline = p.top + p.height;
    return p;
}

// Values in the parameters' own units, times and a sustain percentage, not 0..1. A parameter that
// is null reads as 0.
Tembra3FmEnvelopeEditor::Values Tembra3FmEnvelopeEditor::currentValues() const
{
    Values values {};
    for (size_t k = 0; k < values.size(); ++k)
        if (const auto* parameter = parameters[k])
            values[k] = parameter->convertFrom0to1(parameter->getValue());
    return values;
}

// Attack 100, decay 400 and release 225 have the roots 10, 20 and 15; with the sustain stretch
// that makes 60, and the headroom gives a span of 78.
float Tembra3FmEnvelopeEditor::span(const Values& v)
{
    const float total = std::sqrt(v[attackPoint]) + std::sqrt(v[decayPoint]) + sustainStretch + std::sqrt(v[releasePoint]);
    return juce::jmax(spanHeadroom * total, minimumSpan);
}

float Tembra3FmEnvelopeEditor::timeline() const
{
    // During a drag the span from mouseDown is used. A live span would rescale the axis as the
    // time changes, and the point would slip away from the pointer.
    return dragging ? frozenTimeline : span(currentValues());
}

// Each point lies at the sum of the stretches before it. With the roots 10, 20 and 15, D sits at
// 30 of 78 units, about 98 pixels into a plot 256 wide.
juce::Point<float> Tembra3FmEnvelopeEditor::pointFor(int point, const Values& v, float axisSpan) const
{
    const float a = std::sqrt(v[attackPoint]), d = std::sqrt(v[decayPoint]), r = std::sqrt(v[releasePoint]);
    const float sustain = v[sustainPoint] / levelScale;
    float units = a, level = 1.0f;
    switch (point)
    {
        case decayPoint: units = a + d; level = sustain; break;
        case sustainPoint: units = a + d + sustainStretch; level = sustain; break;
        case releasePoint: units = a + d + sustainStretch + r; level = 0.0f; break;
        default: break;
    }
    // The frozen span can become too short while a time is dragged upwards; the point then stops
    // at the right edge of the plot.
    const float fraction = juce::jmin(units / axisSpan, 1.0f);
    const auto p = plot();
    return { p.left + p.width * fraction, p.baseline - p.height * level };
}

juce::Point<float> Tembra3FmEnvelopeEditor::pointPosition(int point) const
{
    return pointFor(point, currentValues(), timeline());
}

int Tembra3FmEnvelopeEditor::hit(juce::Point<float> position) const
{
    const auto h = (float) getHeight();
    // The letter row is tested first and always yields a point, since x is limited to the outer
    // cells. At width 300 a cell is 71 wide, so x = 100 gives (100 - 8) / 71 = 1, the D cell.
    if (position.y >= h - letterHeight - margin && position.y < h - margin)
    {
        const float cell = juce::jmax(((float) getWidth() - 2.0f * margin) / 4.0f, 1.0f);
        return juce::jlimit(0, 3, (int) ((position.x - margin) / cell));
    }
    const auto values = currentValues();
    const float axisSpan = timeline();
    // Starting at the radius rejects points farther away. The comparison is strict, so of two
    // points at the same spot, such as A and D with decay 0 and sustain 100, the earlier one is
    // taken.
    float best = hitRadius;
    int found = -1;
    for (int point = attackPoint; point <= releasePoint; ++point)
        if (const float distance = pointFor(point, values, axisSpan).getDistanceFrom(position); distance < best)
        {
            best = distance;
            found = point;
        }
    return found;
}

// ---- Writes and gestures ----------------------------------------------------------

void Tembra3FmEnvelopeEditor::beginGesture(int first, int second)
{
    // mouseDrag calls this for each movement; only the first one opens the gesture, and the pair
    // stays fixed until endGesture.
    if (gestureOpen)
        return;
    // Pending parameter values go to the state tree before the step opens,
    // so they stay in the step before this one.
    (void) state.copyState();
    undoManager.beginNewTransaction("Shape operator " + juce::String(operatorIndex + 1) + " envelope");
    // Remembered so that endGesture closes exactly the parameters opened here; -1 stands for no
    // second parameter.
    gesturePair = { first, second };
    gestureOpen = true;
    for (const int index : gesturePair)
        if (index >= 0 && parameters[(size_t) index] != nullptr)
            parameters[(size_t) index]->beginChangeGesture();
}

// Copying the state first moves the last parameter values into the tree while this undo step is
// still current. The flags are reset even when no gesture was open, so a click without movement
// also ends its drag here.
void Tembra3FmEnvelopeEditor::endGesture()
{
    if (gestureOpen)
    {
        (void) state.copyState();
        for (const int index : gesturePair)
            if (index >= 0 && parameters[(size_t) index] != nullptr)
                parameters[(size_t) index]->endChangeGesture();
        // Later edits start a step of their own.
        undoManager.beginNewTransaction();
    }
    dragging = false;
    gestureOpen = false;
    gesturePair = { -1, -1 };
    repaint();
}

// Takes a value in the parameter's own units, limits it and snaps it to a legal step. Callers open
// a gesture first.
void Tembra3FmEnvelopeEditor::setActual(int point, float value)
{
    auto* parameter = parameters[(size_t) point];
    if (parameter == nullptr)
        return;
    const auto& range = parameter->getNormalisableRange();
    const float legal = range.snapToLegalValue(juce::jlimit(range.start, range.end, value));
    const float normalised = range.convertTo0to1(legal);
    // Pushing against the end of a range gives the same legal value again, and the host is not
    // notified then.
    if (std::abs(normalised - parameter->getValue()) > 1.0e-7f)
        parameter->setValueNotifyingHost(normalised);
}

// Each press is a complete gesture and thus an undo step of its own. A normalised 0.5 becomes
// 0.505, or 0.5005 when fine; the result goes through setActual for the same snapping as a drag.
void Tembra3FmEnvelopeEditor::stepWithKey(int point, int direction, bool fine)
{
    endGesture();
    auto* parameter = parameters[(size_t) point];
    if (parameter == nullptr)
        return;
    beginGesture(point, -1);
    const float step = fine ? fineArrowStep : arrowStep;
    const float normalised = juce::jlimit(0.0f, 1.0f, parameter->getValue() + (float) direction * step);
    setActual(point, parameter->convertFrom0to1(normalised));
    endGesture();
}

// ---- Mouse ----------------------------------------------------------------------

void Tembra3FmEnvelopeEditor::mouseMove(const juce::MouseEvent& event)
{
    hoveredPoint = hit(event.position);
    setMouseCursor(hoveredPoint >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void Tembra3FmEnvelopeEditor::mouseExit(const juce::MouseEvent&)
{
    hoveredPoint = -1;
    repaint();
}

void Tembra3FmEnvelopeEditor::mouseDown(const juce::MouseEvent& event)
{
    // No gesture starts here. It waits for the first real movement in mouseDrag, so a plain click
    // selects a point without adding an undo step.
    endGesture();
    const int point = hit(event.position);
    if (point < 0 || !isEnabled())
        return;
    selectedPoint = point;
    grabKeyboardFocus();
    lastDragPosition = event.position;
    dragStartValues = currentValues();
    frozenTimeline = span(dragStartValues);
    // The other buttons select a point but do not drag it.
    dragging = event.mods.isLeftButtonDown();
    repaint();
}

void Tembra3FmEnvelopeEditor::mouseDrag(const juce::MouseEvent& event)
{
    if (!dragging || !isEnabled())
        return;
    // Movement is taken from event to event, not from the start of the drag, so pressing or
    // releasing Shift midway changes the speed without a jump.
    const auto delta = (event.position - lastDragPosition) * (event.mods.isShiftDown() ? fineDrag : 1.0f);
    lastDragPosition = event.position;
    if (delta.getDistanceFromOrigin() < 0.001f)
        return;

    // D moves decay time and sustain level together, in one step.
    beginGesture(selectedPoint == decayPoint ? decayPoint : selectedPoint,
                 selectedPoint == decayPoint ? sustainPoint : -1);
    const auto p = plot();
    const auto values = currentValues();
    if (selectedPoint != sustainPoint)
    {
        // Pixels become axis units and are added to the root of the time. With a plot 256 wide and
        // a span of 78, 32 pixels are 9.75 units, which takes a decay of 400 to 29.75 squared,
        // about 885.
        const float root = std::sqrt(values[(size_t) selectedPoint]) + delta.x / juce::jmax(p.width, 1.0f) * frozenTimeline;
        // The root is held at 0 before squaring; a negative root would otherwise turn back into a
        // growing time as the pointer moves further left.
        setActual(selectedPoint, juce::square(juce::jmax(root, 0.0f)));
    }
    // Screen y grows downwards, hence the minus: 9 pixels up in a plot 90 high adds 10 to the
    // sustain percentage.
    if (selectedPoint == decayPoint || selectedPoint == sustainPoint)
        setActual(sustainPoint, values[sustainPoint] - delta.y / juce::jmax(p.height, 1.0f) * levelScale);
    repaint();
}

void Tembra3FmEnvelopeEditor::mouseUp(const juce::MouseEvent&)
{
    endGesture();
}

void Tembra3FmEnvelopeEditor::mouseDoubleClick(const juce::MouseEvent& event)
{
    const int point = hit(event.position);
    if (point < 0)
        return;
    endGesture();
    selectedPoint = point;
    if (onExactValueRequest)
        onExactValueRequest(point);
}

// ---- Keys and focus -----------------------------------------------------------------

bool Tembra3FmEnvelopeEditor::keyPressed(const juce::KeyPress& key)
{
    if (!isEnabled())
        return false;
    if (key == juce::KeyPress::escapeKey)
    {
        // Without a drag, Escape is passed on so that a parent can use it.
        if (!dragging)
            return false;
        // The start values are written back inside the open gesture, so the restoring belongs to
        // the same undo step. Without a gesture the drag has changed nothing.
        if (gestureOpen)
            for (const int index : gesturePair)
                if (index >= 0)
                    setActual(index, dragStartValues[(size_t) index]);
        endGesture();
        return true;
    }
    if (key == juce::KeyPress::returnKey)
    {
        endGesture();
        if (onExactValueRequest)
            onExactValueRequest(selectedPoint);
        return true;
    }
    // Upper-casing the typed character lets a letter select its point with or without Shift.
    const auto letter = juce::CharacterFunctions::toUpperCase(key.getTextCharacter());
    for (int point = attackPoint; point <= releasePoint; ++point)
        if (letter == (juce::juce_wchar) pointLetters[(size_t) point][0])
        {
            endGesture();
            selectedPoint = point;
            repaint();
            return true;
        }

    const bool fine = key.getModifiers().isShiftDown();
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        stepWithKey(sustainPoint, code == juce::KeyPress::upKey ? 1 : -1, fine);
        return true;
    }
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        // With S selected, Left and Right change the sustain level too, since S has no time of its
        // own.
        stepWithKey(selectedPoint, code == juce::KeyPress::rightKey ? 1 : -1, fine);
        return true;
    }
    return false;
}

void Tembra3FmEnvelopeEditor::focusGained(FocusChangeType)
{
    repaint();
}

void Tembra3FmEnvelopeEditor::focusLost(FocusChangeType)
{
    // A drag or gesture must not stay open once the keys, Escape among them, go elsewhere.
    endGesture();
}

void Tembra3FmEnvelopeEditor::visibilityChanged()
{
    if (!tembra::ui::showing(*this))
        endGesture();
}

void Tembra3FmEnvelopeEditor::parameterChanged(const juce::String&, float)
{
    // Several changes before the message thread gets to run are merged into one repaint.
    triggerAsyncUpdate();
}

void Tembra3FmEnvelopeEditor::handleAsyncUpdate()
{
    repaint();
}

// ---- Painting ---------------------------------------------------------------------------

void Tembra3FmEnvelopeEditor::paint(juce::Graphics& g)
{
    const auto* look = dynamic_cast<const Tembra3LookAndFeel*>(&getLookAndFeel());
    // Under another look and feel the spectral palette stands in, so painting does not depend on
    // the parent's style.
    const auto palette = look != nullptr ? look->getPalette() : Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
    const auto colour = palette.roleColour(operatorIndex);
    const auto w = (float) getWidth(), h = (float) getHeight();

    const juce::Rectangle<float> body(0.5f, 0.5f, juce::jmax(w - 1.0f, 0.0f), juce::jmax(h - 1.0f, 0.0f));
    g.setColour(palette.well);
    g.fillRoundedRectangle(body, 5.0f);
    g.setColour(colour.withAlpha(0.28f));
    g.drawRoundedRectangle(body, 5.0f, 1.0f);

    // The 16, 18 and 16 repeat the margins, header height and letter height that plot() and hit()
    // use. Change them together, or the drawn letters and their click areas drift apart.
    const int iw = juce::jmax(getWidth() - 16, 0), ih = juce::jmax(getHeight() - 16, 0);
    const int hh = juce::jmin(ih, 18), fh = juce::jmin(ih - hh, 16);
    const juce::Rectangle<int> header(8, 8, iw, hh);
    g.setFont(tembra::ui::style::font(10.0f));
    g.setColour(palette.textSecondary);
    tembra::ui::i18n::drawFittedText(g, "ENVELOPE", header, juce::Justification::centredLeft, 1, 0.72f);
    g.setFont(tembra::ui::style::font(9.0f));
    g.setColour(palette.textMuted);
    tembra::ui::i18n::drawFittedText(g, "DRAG TO SHAPE", header, juce::Justification::centredRight, 1, 0.72f);

    const auto p = plot();
    for (const float level : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
    {
        g.setColour(palette.grid.withAlpha(0.3f));
        const float y = p.baseline - p.height * level;
        g.drawLine(p.left, y, p.left + p.width, y);
    }
    g.setColour(palette.textMuted);
    for (const float level : { 0.0f, 0.5f, 1.0f })
    {
        const int y = juce::roundToInt(p.baseline - p.height * level);
        tembra::ui::typography::drawFittedText(g, juce::String(juce::roundToInt(level * levelScale)), { 8, y - 7, 20, 14 },
                                               juce::Justification::centredRight, 1, 0.72f);
    }

    const auto values = currentValues();
    const float axisSpan = timeline();
    std::array<juce::Point<float>, 4> points;
    for (int point = attackPoint; point <= releasePoint; ++point)
        points[(size_t) point] = pointFor(point, values, axisSpan);

    // The curve rises from the left end of the baseline through A, D and S to R, which has level
    // 0. One line back along the baseline therefore closes the filled area.
    juce::Path curve;
    curve.startNewSubPath(p.left, p.baseline);
    for (const auto& point : points)
        curve.lineTo(point);
    auto area = curve;
    area.lineTo(p.left, p.baseline);
    area.closeSubPath();
    g.setColour(colour.withAlpha(0.07f));
    g.fillPath(area);
    tembra::ui::module::trace(g, curve, colour, 1.5f);

    const bool focused = hasKeyboardFocus(false);
    const float cell = (float) iw / 4.0f;
    for (int point = attackPoint; point <= releasePoint; ++point)
    {
        // The selected point lights up only while the editor has keyboard focus; a hovered one
        // lights up regardless.
        const bool lit = (point == selectedPoint && focused) || point == hoveredPoint;
        const float radius = lit ? 5.0f : 3.5f;
        const auto centre = points[(size_t) point];
        g.setColour(palette.well);
        // A disc slightly larger than the ring covers the curve, so the line does not run through
        // the handle.
        g.fillEllipse(juce::Rectangle<float>(2.0f * radius + 2.0f, 2.0f * radius + 2.0f).withCentre(centre));
        g.setColour(lit ? palette.text : colour);
        g.drawEllipse(juce::Rectangle<float>(2.0f * radius, 2.0f * radius).withCentre(centre), 1.5f);

        const bool selected = point == selectedPoint;
        g.setFont(tembra::ui::style::font(10.0f, selected));
        g.setColour(selected ? palette.text : palette.textSecondary);
        const juce::Rectangle<float> letterCell(8.0f + cell * (float) point, 8.0f + (float) (ih - fh), cell, (float) fh);
        tembra::ui::typography::drawFittedText(g, pointLetters[(size_t) point], letterCell.toNearestInt(),
                                               juce::Justification::centred, 1, 0.72f);
    }

    if (tembra::ui::style::focusRingVisible(*this))
    {
        g.setColour(palette.accent.withAlpha(0.22f));
        g.drawRoundedRectangle(-0.5f, -0.5f, w + 1.0f, h + 1.0f, 6.5f, 2.2f);
        g.setColour(palette.accent.withAlpha(0.82f));
        g.drawRoundedRectangle(0.5f, 0.5f, w - 1.0f, h - 1.0f, 5.5f, 1.0f);
    }
}
