/*
 * Draws a breakpoint curve and lets the mouse reshape it, for an LFO or, in transfer mode, for an
 * input-to-output shape. The host parameters hold the curve: curve() rebuilds it from them
 * whenever it is needed, and edits go back through write(), so a later read already sees them. A
 * press chooses a point or segment and opens an undo transaction, drags write new values, and the
 * release closes the parameter gestures. Painting samples the curve through previewValues() and
 * puts the points on top.
 */
#include "ui/modulation/Tembra3LfoCurveEditor.h"

#include "engine/modulation/LfoPreview.h"
#include "ui/foundation/Tembra3LookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
// Margin in pixels on all four sides of the curve area. Two insets take 16 pixels, so minimumSide
// has to stay above that for the divisions by the inner width and height to work.
constexpr float inset = 8.0f;
constexpr int previewLength = 512;
// Narrower or lower editors have no curve area; clicks on them are ignored.
constexpr int minimumSide = 17;
// Horizontal distance as a fraction of the curve width, not pixels: in a 216 pixel wide editor the
// area is 200 pixels, so a click within 7 pixels of a point grabs it.
constexpr float nearPoint = 0.035f;
constexpr float bendLimit = 80.0f;

// k counts from 1 while the curve arrays count from 0, so numbered("X", 3) gives "X3V6", which
// belongs to pointX[2].
juce::String numbered(const char* field, int k)
{
    return juce::String(field) + juce::String(k) + "V6";
}
} // namespace

// parameterId() reads the number back from behind the three letters "lfo", so this prefix format
// must not change on its own.
Tembra3LfoCurveEditor::Tembra3LfoCurveEditor(juce::AudioProcessorValueTreeState& s, int lfoNumber)
    : state(&s), prefix("lfo" + juce::String(lfoNumber))
{
    setComponentID("mod.lfo" + juce::String(lfoNumber) + ".curve");
    setTooltip("Click to add a point; drag to move. Shift-click an interior point to remove it. Selecting a waveform "
               "restores the standard shape.");
}

Tembra3LfoCurveEditor::Tembra3LfoCurveEditor(juce::AudioProcessorValueTreeState& s, juce::String shapePrefix)
    : state(&s), prefix(std::move(shapePrefix)), transferMode(true)
{
    setComponentID("mod.transfer.curve");
    setTooltip("Input runs left to right; output runs bottom to top. Click to add a point, drag to move it, "
               "Shift-click to remove an interior point. Alt-drag a segment to bend it.");
}

// An editor destroyed in the middle of a drag still has to end the gestures it began, or the host
// would go on treating those parameters as held.
Tembra3LfoCurveEditor::~Tembra3LfoCurveEditor()
{
    endGestures();
}

// Callers use one naming scheme ending in "V6", and this maps it to the real ID. "X3V6" becomes
// "lfo2CustomX3V2" for LFO 2, "lfo5X3V6" for LFO 5, and prefix + "X3V89" in transfer mode. The
// two-character suffix is cut blindly, so a name without it would lose part of its stem.
juce::String Tembra3LfoCurveEditor::parameterId(const juce::String& name) const
{
    const auto stem = name.dropLastCharacters(2);
    if (transferMode)
        return prefix + stem + "V89";
    if (prefix.substring(3).getIntValue() >= 5)
        return prefix + name;
    return prefix + "Custom" + stem + "V2";
}

// A parameter that doesn't exist reads as 0, so a missing count gives an empty curve.
float Tembra3LfoCurveEditor::raw(const juce::String& name) const
{
    const auto* value = state->getRawParameterValue(parameterId(name));
    return value == nullptr ? 0.0f : value->load();
}

tembra::BreakpointCurve Tembra3LfoCurveEditor::curve() const
{
    tembra::BreakpointCurve c;
    const float count = raw("CountV6");
    // Converting a NaN or infinity to int is undefined, hence the check first; the clamp keeps the
    // loop inside the fixed arrays.
    c.pointCount = std::isfinite(count) ? juce::jlimit(0, tembra::BreakpointCurve::maximumPoints, static_cast<int>(count)) : 0;
    for (int k = 1; k <= c.pointCount; ++k)
    {
        const auto i = static_cast<std::size_t>(k - 1);
        // Positions are stored as 0 to 100 and used as 0 to 1; the bend value is passed through
        // unscaled.
        c.pointX[i] = raw(numbered("X", k)) * 0.01f;
        c.pointY[i] = raw(numbered("Y", k)) * 0.01f;
        c.pointShape[i] = raw(numbered("Curve", k));
    }
    return c;
}

// Takes the value in the parameter's own units. The first write to a parameter during a drag opens
// its change gesture and remembers it, so repeated writes stay within one gesture until
// endGestures().
void Tembra3LfoCurveEditor::write(const juce::String& name, float value)
{
    auto* parameter = state->getParameter(parameterId(name));
    if (parameter == nullptr)
        return;
    if (std::find(gestureParameters.begin(), gestureParameters.end(), parameter) == gestureParameters.end())
    {
        parameter->beginChangeGesture();
        gestureParameters.push_back(parameter);
    }
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

void Tembra3LfoCurveEditor::endGestures()
{
    for (auto* parameter : gestureParameters)
        parameter->endChangeGesture();
    gestureParameters.clear();
}

void Tembra3LfoCurveEditor::mouseDown(const juce::MouseEvent& event)
{
    // Too small to hold a curve area: a click would divide by zero.
    if (getWidth() < minimumSide || getHeight() < minimumSide)
        return;
    (void) state->copyState();
    // The copyState() call before this flushes pending parameter values into the tree, so earlier
    // changes don't slip into the new undo step.
    if (state->undoManager != nullptr)
        state->undoManager->beginNewTransaction(transferMode ? "Edit transfer shape" : "Edit LFO curve");

    auto c = curve();
    const float w = static_cast<float>(getWidth());
    const float at = juce::jlimit(0.0f, 1.0f, (event.position.x - inset) / (w - 2.0f * inset));
    bentSegment = -1;
    draggedPoint = -1;
    dragStartY = event.getPosition().y;

    // Fewer than two points is no usable curve, so editing starts from a default: a diagonal in
    // transfer mode, a flat line at half height for an LFO.
    if (c.pointCount < 2)
    {
        c = {};
        c.pointCount = 2;
        c.pointX[1] = 1.0f;
        c.pointY[0] = transferMode ? 0.0f : 0.5f;
        c.pointY[1] = transferMode ? 1.0f : 0.5f;
        if (transferMode)
        {
            // Written at once because the Alt branch below returns before the general write loop,
            // and bending needs the points to exist as parameters. The count goes last, when both
            // points are in place.
            write("X1V6", 0.0f);
            write("Y1V6", 0.0f);
            write("Curve1V6", 0.0f);
            write("X2V6", 100.0f);
            write("Y2V6", 100.0f);
            write("Curve2V6", 0.0f);
            write("CountV6", 2.0f);
        }
    }

    if (transferMode && event.mods.isAltDown())
    {
        // Counts the interior points at or left of the click. With points at 0, 0.4, 0.7 and 1, a
        // click at 0.5 gives segment 1, whose bend is stored with its left point.
        int segment = 0;
        for (int i = 1; i < c.pointCount - 1; ++i)
            if (c.pointX[static_cast<std::size_t>(i)] <= at)
                ++segment;
        bentSegment = std::min(segment, c.pointCount - 2);
        bendStart = juce::jlimit(-bendLimit, bendLimit, c.pointShape[static_cast<std::size_t>(bentSegment)]);
        repaint();
        return;
    }

    // Only the horizontal distance counts, and on a tie the left point wins.
    int nearest = 0;
    for (int i = 1; i < c.pointCount; ++i)
        if (std::abs(c.pointX[static_cast<std::size_t>(i)] - at) < std::abs(c.pointX[static_cast<std::size_t>(nearest)] - at))
            nearest = i;
    draggedPoint = nearest;

    const auto n = [](int i) { return static_cast<std::size_t>(i); };
    // Removes the nearest interior point however far away the click is; the two end points can't
    // be removed. Clearing draggedPoint makes the dragTo() call below do nothing.
    if (event.mods.isShiftDown() && nearest > 0 && nearest < c.pointCount - 1)
    {
        for (int i = nearest; i < c.pointCount - 1; ++i)
        {
            c.pointX[n(i)] = c.pointX[n(i + 1)];
            c.pointY[n(i)] = c.pointY[n(i + 1)];
            c.pointShape[n(i)] = c.pointShape[n(i + 1)];
        }
        --c.pointCount;
        draggedPoint = -1;
    }
    else if (c.pointCount < tembra::BreakpointCurve::maximumPoints && std::abs(c.pointX[n(nearest)] - at) > nearPoint)
    {
        // Finds the slot that keeps the points sorted by x, then shifts from the end down so that
        // nothing is overwritten before it is copied. When the curve is full this branch is
        // skipped and the nearest point is dragged instead.
        int index = 0;
        while (index < c.pointCount && c.pointX[n(index)] < at)
            ++index;
        for (int i = c.pointCount; i > index; --i)
        {
            c.pointX[n(i)] = c.pointX[n(i - 1)];
            c.pointY[n(i)] = c.pointY[n(i - 1)];
            c.pointShape[n(i)] = c.pointShape[n(i - 1)];
        }
        c.pointX[n(index)] = at;
        // The new point's right-hand segment starts unbent, while the left-hand one keeps its
        // bend. The height is not set here, since dragTo() takes it from the mouse.
        c.pointShape[n(index)] = 0.0f;
        ++c.pointCount;
        draggedPoint = index;
    }

    for (int k = 1; k <= c.pointCount; ++k)
    {
        write(numbered("X", k), c.pointX[n(k - 1)] * 100.0f);
        write(numbered("Y", k), c.pointY[n(k - 1)] * 100.0f);
        write(numbered("Curve", k), c.pointShape[n(k - 1)]);
    }
    // The count follows the points, so a reader never counts an added slot before it is filled.
    // dragTo() reads the curve back from the parameters and therefore has to run after these
    // writes.
    write("CountV6", static_cast<float>(c.pointCount));
    dragTo(event.position);
}

void Tembra3LfoCurveEditor::mouseDrag(const juce::MouseEvent& event)
{
    if (bentSegment >= 0)
    {
        // Measured from the press, not from the last event, so rounding doesn't build up. Ten
        // pixels down add 1: a start of 5 becomes 6.
        const float shape = juce::jlimit(-bendLimit, bendLimit,
                                         bendStart + 0.1f * static_cast<float>(event.getPosition().y - dragStartY));
        write(numbered("Curve", bentSegment + 1), shape);
        repaint();
        return;
    }
    dragTo(event.position);
}

void Tembra3LfoCurveEditor::dragTo(juce::Point<float> position)
{
    const auto c = curve();
    if (draggedPoint < 0 || draggedPoint >= c.pointCount || getWidth() < minimumSide || getHeight() < minimumSide)
        return;
    const auto n = [](int i) { return static_cast<std::size_t>(i); };
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    const float at = juce::jlimit(0.0f, 1.0f, (position.x - inset) / (w - 2.0f * inset));
    const bool last = draggedPoint == c.pointCount - 1;
    const float lo = draggedPoint == 0 ? 0.0f : c.pointX[n(draggedPoint - 1)];
    // The max keeps the range valid even if the stored points are out of order.
    const float hi = last ? 1.0f : std::max(lo, c.pointX[n(draggedPoint + 1)]);
    float x;
    // The end points move only vertically, so the curve always spans the full width.
    if (draggedPoint == 0)
        x = 0.0f;
    else if (last)
        x = 100.0f;
    else
    {
        // Keeps an interior point just clear of its neighbours: between 0.2 and 0.5 it may go from
        // 20.01 to 49.99. In a tiny gap the margin shrinks to half the gap, which leaves the
        // midpoint.
        const float margin = std::min((hi - lo) * 0.5f, 0.0001f);
        x = juce::jlimit(lo + margin, std::max(lo + margin, hi - margin), at) * 100.0f;
    }
    // Pixels grow downwards, so the axis is flipped: at height 116, pixel 8 gives 100 and pixel
    // 108 gives 0.
    const float y = juce::jlimit(0.0f, 100.0f, ((h - inset) - position.y) / (h - 2.0f * inset) * 100.0f);
    write(numbered("X", draggedPoint + 1), x);
    write(numbered("Y", draggedPoint + 1), y);
    repaint();
}

void Tembra3LfoCurveEditor::mouseUp(const juce::MouseEvent&)
{
    // Ends the gestures before the final copyState(), which flushes the drag's last values into
    // the tree while its transaction is still the current one.
    endGestures();
    draggedPoint = -1;
    bentSegment = -1;
    (void) state->copyState();
}

std::vector<float> Tembra3LfoCurveEditor::previewValues() const
{
    std::vector<float> values(static_cast<std::size_t>(previewLength));
    const auto c = curve();
    if (transferMode)
    {
        // Dividing by 511 makes the last sample fall exactly on input 1.
        for (int i = 0; i < previewLength; ++i)
            values[static_cast<std::size_t>(i)] = c.evaluateTransfer(static_cast<float>(i) / (previewLength - 1));
        return values;
    }
    // One cycle of what the engine plays with this curve: 512 samples at 1 Hz.
    tembra::LfoPreview lfo;
    // The generator is created afresh on each call, so no phase carries over between paints. The
    // sample rate equals the sample count, so changing previewLength still gives one cycle.
    lfo.prepare(static_cast<double>(previewLength));
    lfo.setRateHz(1.0f);
    lfo.setWaveform(tembra::LfoWaveform::sine);
    lfo.setShape(c);
    lfo.setPolarity(tembra::LfoPolarity::unipolar);
    lfo.setAmount(1.0f, true);
    lfo.noteOn(true);
    for (auto& v : values)
        v = lfo.processSample();
    return values;
}

void Tembra3LfoCurveEditor::paint(juce::Graphics& g)
{
    const auto* lnf = dynamic_cast<const Tembra3LookAndFeel*>(&getLookAndFeel());
    const auto line = lnf != nullptr ? lnf->getPalette().roleColour(1) : juce::Colour(0xffbb66ffu);
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());

    g.setColour(juce::Colours::black.withAlpha(0.35f));
    g.fillRoundedRectangle(1.0f, 1.0f, std::max(w - 2.0f, 0.0f), std::max(h - 2.0f, 0.0f), 5.0f);

    g.setColour(line.withAlpha(0.12f));
    for (int k = 1; k <= 7; ++k)
    {
        const float x = std::floor(1.0f + (w - 2.0f) * static_cast<float>(k) / 8.0f);
        g.drawLine(x, 1.0f, x, h - 1.0f);
    }
    const float middle = static_cast<float>(getHeight() / 2);
    g.drawLine(1.0f, middle, w - 1.0f, middle);

    const auto values = previewValues();
    juce::Path trace;
    for (int i = 0; i < previewLength; ++i)
    {
        const float x = inset + (w - 2.0f * inset) * static_cast<float>(i) / (previewLength - 1);
        // Expects values from 0 to 1, which is why the LFO preview is set to unipolar.
        const float y = (h - inset) - values[static_cast<std::size_t>(i)] * (h - 2.0f * inset);
        if (i == 0)
            trace.startNewSubPath(x, y);
        else
            trace.lineTo(x, y);
    }
    g.setColour(line);
    g.strokePath(trace, juce::PathStrokeType(1.7f));

    const auto c = curve();
    // Handles use the same mapping as the trace, and an empty curve shows the trace alone.
    for (int i = 0; i < c.pointCount; ++i)
    {
        const float x = inset + (w - 2.0f * inset) * c.pointX[static_cast<std::size_t>(i)];
        const float y = (h - inset) - c.pointY[static_cast<std::size_t>(i)] * (h - 2.0f * inset);
        g.fillEllipse(x - 3.0f, y - 3.0f, 6.0f, 6.0f);
    }
}
