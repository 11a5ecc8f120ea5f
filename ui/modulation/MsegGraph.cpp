/*
 * Draws an editable multi-segment envelope from plugin parameters and turns mouse gestures into
 * parameter writes. Count, times, values, segment types and curves are read from the parameter
 * state whenever they are needed; the component itself holds just the MSEG index, selection, drag
 * flags, open edit and playback phase. Painting, hit testing and phase lookup share pointTime, so
 * they agree on where a point lies. Writes go through setParameterActual, which opens an edit if
 * none is open and begins one host gesture per parameter. endEdit must follow to close those
 * gestures, and mouse up, hiding, switching MSEG and destruction each call it.
 */
#include "ui/modulation/MsegGraph.h"
#include "ui/foundation/StoredParameterValue.h"

#include "engine/modulation/Mseg.h"
#include "engine/modulation/MsegShapes.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include "ui/foundation/ShowingCheck.h"

namespace tembra::ui
{
namespace
{
constexpr int maximumPoints = 32;
// The selection ring reaches about ten pixels from its point, so this margin keeps a point on the
// plot's edge, and its ring, inside the component.
constexpr float plotInset = 18.0f;
constexpr float separatedGap = 0.0005f;   // the engine's minimum spacing of explicit times
constexpr float separatedMargin = 0.001f; // what a drag or typed time keeps from a neighbour
constexpr float pickRadius = 14.0f;
// Pixels, used twice in mouseDrag: once to begin a drag at all, and once more for horizontal
// travel before a point's time may change.
constexpr int dragThreshold = 3;
constexpr int curvePieces = 23;

juce::String numbered(const char* field, int k)
{
    return juce::String(field) + juce::String(k);
}

// Needs a count of at least 2, or it divides by zero; pointCount and the clamp in
// repairPointTimesForCount guarantee that. Index 1 of 5 points gives 0.25.
float evenTime(int index, int count)
{
    return static_cast<float>(index) / static_cast<float>(count - 1);
}
} // namespace

// Returns the parameter only when a write would change it. An unknown id, a non-finite value, or a
// normalised value within 1e-7 of the current one gives nullptr, which keeps no-op writes from
// opening edits and gestures. The caller may use normalised only when the result is not null.
juce::RangedAudioParameter* msegParameterToWrite(juce::AudioProcessorValueTreeState& state, const juce::String& id,
                                                 float actualValue, float& normalised)
{
    auto* parameter = state.getParameter(id);
    if (parameter == nullptr || !std::isfinite(actualValue))
        return nullptr;
    normalised = parameter->convertTo0to1(actualValue);
    return std::abs(normalised - parameter->getValue()) < 1.0e-7f ? nullptr : parameter;
}

MsegGraph::MsegGraph(juce::AudioProcessorValueTreeState& s) : state(s)
{
    setComponentID("mseg.graph");
    setTooltip("Drag points to edit the function. Right-click to select instant edges at coincident point times.");
    setMouseCursor(juce::MouseCursor::CrosshairCursor);
}

MsegGraph::~MsegGraph()
{
    endEdit();
}

juce::String MsegGraph::prefix() const
{
    // The index counts from 0 but parameter ids count from 1, so index 0 reads ids such as
    // mseg1Point1.
    return "mseg" + juce::String(msegIndex + 1);
}

float MsegGraph::raw(const juce::String& suffix, float fallback) const
{
    return tembra::ui::storedValueOr(state, prefix() + suffix, fallback);
}

// The parameter holds a choice index, not a count: choice 0 means 2 points and the fallback 6
// means 8. Results stay within 2 to 32, which callers rely on for n - 1 divisions and n - 2
// segment limits.
int MsegGraph::pointCount() const
{
    const float choice = raw("PointCount", 6.0f);
    if (!std::isfinite(choice))
        return 8;
    const int i = static_cast<int>(choice);
    return i < 0 ? 2 : std::min(i, 30) + 2;
}

// Returns 0 when snapping is off or the stored index is out of range; indices 1 to 4 select 4, 8,
// 16 or 32 divisions.
int MsegGraph::gridDivision() const
{
    const float v = raw("Grid", 0.0f);
    const int index = std::isfinite(v) ? static_cast<int>(std::lround(v)) : 0;
    static constexpr int divisions[] = { 4, 8, 16, 32 };
    return index >= 1 && index <= 4 ? divisions[index - 1] : 0;
}

bool MsegGraph::usesInstantTimes() const { return raw("InstantTimesV27", 0.0f) >= 0.5f; }
bool MsegGraph::usesExplicitTimes() const { return raw("UsePointTimes", 0.0f) >= 0.5f; }
bool MsegGraph::usesExponentialCurves() const { return raw("CurveLawV27", 0.0f) >= 0.5f; }

// Converts a stored percentage to a fraction, so 37.5 becomes 0.375. The value is neither ordered
// nor checked for being finite here; pointTime and repairPointTimesForCount do that.
float MsegGraph::storedPointTime(int index) const
{
    return raw(numbered("Time", std::clamp(index, 0, maximumPoints - 1) + 1), 0.0f) / 100.0f;
}

// Gives the effective time, not the raw stored one. The ends are pinned to 0 and 1, and inner
// times are resolved from left to right without writing anything back, so unordered parameters
// still yield an ordered curve.
float MsegGraph::pointTime(int index) const
{
    const int n = pointCount();
    const int i = std::clamp(index, 0, n - 1);
    if (!usesExplicitTimes())
        return evenTime(i, n);
    if (i == 0)
        return 0.0f;
    if (i == n - 1)
        return 1.0f;
    const float gap = usesInstantTimes() ? 0.0f : separatedGap;
    float v = 0.0f;
    // Each time depends on the resolved one before it, so the walk has to start at the first inner
    // point. With 4 points, a gap of 0.0005 and stored inner times 0.5 and 0.3, point 1 stays at
    // 0.5 and point 2 is pushed to 0.5005.
    for (int j = 1; j <= i; ++j)
    {
        const float stored = storedPointTime(j);
        const float e = std::isfinite(stored) ? stored : evenTime(j, n);
        const float lo = v + gap;
        // Leaves one gap for each point still to come, including the last at 1. With 8 points,
        // point 6 can go no higher than 0.9995.
        const float hi = 1.0f - gap * static_cast<float>(n - 1 - j);
        v = e < lo ? lo : std::min(hi, e);
    }
    return v;
}

juce::Point<float> MsegGraph::pointPosition(int index, juce::Rectangle<float> area) const
{
    // Values run from -100 to 100 while screen y grows downwards, so the height is subtracted from
    // the bottom: a value of 50 sits at three quarters of the plot height.
    return { area.getX() + area.getWidth() * pointTime(index),
             area.getBottom() - area.getHeight() * (pointValue(index) + 100.0f) / 200.0f };
}

float MsegGraph::pointValue(int index) const
{
    return raw(numbered("Point", std::clamp(index, 0, maximumPoints - 1) + 1), 0.0f);
}

// 0 is a shaped curve, 1 a straight line and 2 a step that holds the left value. There is one
// segment fewer than points, hence the lower index limit.
int MsegGraph::segmentType(int index) const
{
    const float v = raw(numbered("SegmentType", std::clamp(index, 0, maximumPoints - 2) + 1), 0.0f);
    return std::isfinite(v) ? std::clamp(static_cast<int>(v), 0, 2) : 0;
}

float MsegGraph::curveValue(int index) const
{
    return raw(numbered("Curve", std::clamp(index, 0, maximumPoints - 2) + 1), 0.0f) / 100.0f;
}

float MsegGraph::segmentShape(int index, float t) const
{
    t = std::clamp(t, 0.0f, 1.0f);
    const float c = curveValue(index);
    if (usesExponentialCurves())
        return static_cast<float>(msegExponentialShape(t, c));
    return MSEG::shapeSegment(t, c);
}

// Finds the segment containing the phase, then blends its two end values by the shaped position
// within it. A non-finite phase counts as 0, and phases outside 0 to 1 are clamped.
float MsegGraph::valueAtPhase(float phase) const
{
    // In double, as the engine evaluates its line.
    const int n = pointCount();
    const double x = std::isfinite(phase) ? std::clamp(static_cast<double>(phase), 0.0, 1.0) : 0.0;
    if (x >= 1.0)
        return pointValue(n - 1);
    const bool explicitTimes = usesExplicitTimes();
    const auto timeOf = [&](int i) {
        return explicitTimes ? static_cast<double>(pointTime(i)) : static_cast<double>(i) / static_cast<double>(n - 1);
    };
    int i = 0;
    // The <= moves past a point lying exactly at x. When several points share a time, the search
    // ends after the last of them, so the result is the value after the jump. Stopping at n - 2
    // keeps i + 1 a valid point.
    while (i < n - 2 && timeOf(i + 1) <= x)
        ++i;
    const double start = timeOf(i);
    // The floor of 1e-6 prevents a division by zero when both ends of the segment have the same
    // time, which instant edges allow.
    const double t = std::clamp((x - start) / std::max(timeOf(i + 1) - start, 1.0e-6), 0.0, 1.0);
    double s = t;
    switch (segmentType(i))
    {
        case 2: s = 0.0; break;
        case 1: break;
        default:
            s = usesExponentialCurves() ? msegExponentialShape(t, curveValue(i))
                                        : static_cast<double>(MSEG::shapeSegment(static_cast<float>(t), curveValue(i)));
            break;
    }
    const float a = pointValue(i);
    return a + (pointValue(i + 1) - a) * static_cast<float>(s);
}

juce::Rectangle<float> MsegGraph::plotArea() const
{
    const auto b = getLocalBounds().toFloat();
    // Width and height stop at zero when the component is smaller than its two insets; mouseDrag
    // relies on this to detect an empty plot.
    return { b.getX() + plotInset, b.getY() + plotInset, std::max(b.getWidth() - 2.0f * plotInset, 0.0f),
             std::max(b.getHeight() - 2.0f * plotInset, 0.0f) };
}

juce::Path MsegGraph::curvePath(juce::Rectangle<float> area) const
{
    juce::Path path;
    const int n = pointCount();
    path.startNewSubPath(pointPosition(0, area));
    for (int i = 0; i < n - 1; ++i)
    {
        const auto a = pointPosition(i, area);
        const auto b = pointPosition(i + 1, area);
        switch (segmentType(i))
        {
            case 1:
                path.lineTo(b);
                break;
            case 2:
                // A step runs level at the left value up to the next point's time, then goes
                // vertically to the new value, matching the held value in valueAtPhase.
                path.lineTo(b.x, a.y);
                path.lineTo(b);
                break;
            default:
                for (int j = 1; j <= curvePieces; ++j)
                {
                    const float t = static_cast<float>(j) / static_cast<float>(curvePieces);
                    path.lineTo(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * segmentShape(i, t));
                }
                break;
        }
    }
    return path;
}

void MsegGraph::setMsegIndex(int index)
{
    // Close any edit before the index changes, so that writes to the next MSEG cannot join
    // gestures and an undo step begun for the previous one.
    endEdit();
    msegIndex = std::clamp(index, 0, 3);
    dragIndex = -1;
    selectedPoint = 0;
    selectedSegment = 0;
    repaint();
}

// Clamps both indices to the current point count. Unlike mouseDown, it does not call
// onSelectionChanged, so a listener can set the selection from its callback without looping.
void MsegGraph::setSelection(int point, int segment)
{
    const int n = pointCount();
    selectedPoint = std::clamp(point, 0, n - 1);
    selectedSegment = std::clamp(segment, 0, n - 2);
    repaint();
}

void MsegGraph::beginEdit(const juce::String& transactionName, bool newTransaction)
{
    if (editing)
        return;
    (void) state.copyState();
    // The copyState call above makes JUCE flush pending parameter values into the tree. Doing that
    // first leaves earlier changes in the previous undo transaction instead of this one.
    if (newTransaction && state.undoManager != nullptr)
        state.undoManager->beginNewTransaction(transactionName);
    editing = true;
}

// Does nothing without an open edit, so callers may invoke it freely. The flush through copyState
// comes first, so the edit's last values reach the tree before another transaction can begin.
void MsegGraph::endEdit()
{
    if (!editing)
        return;
    (void) state.copyState();
    for (auto* parameter : gestureParameters)
        parameter->endChangeGesture();
    gestureParameters.clear();
    editing = false;
}

// Takes a value in the parameter's own units. Unchanged values return before an edit is opened, so
// they leave no empty undo step.
void MsegGraph::setParameterActual(const juce::String& id, float actualValue)
{
    float normalised = 0.0f;
    auto* parameter = msegParameterToWrite(state, id, actualValue, normalised);
    if (parameter == nullptr)
        return;
    // A caller wanting its own transaction name, or none, has to call beginEdit beforehand. An
    // edit opened here stays open until endEdit runs.
    if (!editing)
        beginEdit("Edit MSEG point", true);
    // A drag writes the same parameter many times, yet the host should see one gesture, so it
    // begins on the first write and is remembered for endEdit to finish.
    if (std::find(gestureParameters.begin(), gestureParameters.end(), parameter) == gestureParameters.end())
    {
        parameter->beginChangeGesture();
        gestureParameters.push_back(parameter);
    }
    parameter->setValueNotifyingHost(normalised);
}

void MsegGraph::setPointValue(int index, float value)
{
    setParameterActual(prefix() + numbered("Point", index + 1), std::clamp(value, -100.0f, 100.0f));
}

void MsegGraph::setPointTime(int index, float time)
{
    setParameterActual(prefix() + numbered("Time", index + 1), std::clamp(time * 100.0f, 0.0f, 100.0f));
}

// Switches from even to stored times without moving a point. The even positions are written first
// and the switch last, since the stored times may hold anything while they are not in use.
void MsegGraph::ensureExplicitTimes()
{
    if (usesExplicitTimes())
        return;
    const int n = pointCount();
    for (int i = 0; i < n; ++i)
        setPointTime(i, evenTime(i, n));
    setParameterActual(prefix() + "UsePointTimes", 1.0f);
}

// Rewrites stored times so that they satisfy the ordering and spacing rules for the requested
// count. Valid times are kept apart from pinning the ends and limiting the inner points; one bad
// time makes all of them even. With even timing active the stored times are unused, so it just
// repaints.
void MsegGraph::repairPointTimesForCount(int requested)
{
    if (!usesExplicitTimes())
    {
        repaint();
        return;
    }
    const int n = std::clamp(requested, 2, maximumPoints);
    const float gap = usesInstantTimes() ? 0.0f : separatedGap;
    std::array<float, maximumPoints> t {};
    bool valid = true;
    for (int j = 0; j < n; ++j)
    {
        const float stored = storedPointTime(j);
        if (std::isfinite(stored))
            t[static_cast<size_t>(j)] = std::clamp(stored, 0.0f, 1.0f);
        else
        {
            t[static_cast<size_t>(j)] = evenTime(j, n);
            valid = false;
        }
    }
    // Instant edges accept equal times, while otherwise each step must exceed the gap. With 4
    // points, times 0, 0.3, 0.2 and 1 fail either way and become 0, 1/3, 2/3 and 1.
    const bool instant = gap == 0.0f;
    for (int j = 1; j < n && valid; ++j)
    {
        const float previous = t[static_cast<size_t>(j - 1)], current = t[static_cast<size_t>(j)];
        valid = instant ? current >= previous : current > previous + gap;
    }
    if (valid)
    {
        // Pinning the ends can crowd the inner points, so the loop below limits each one again
        // between its left neighbour and the room needed on its right.
        t[0] = 0.0f;
        t[static_cast<size_t>(n - 1)] = 1.0f;
        for (int j = 1; j < n - 1; ++j)
        {
            const float lo = t[static_cast<size_t>(j - 1)] + gap;
            const float hi = 1.0f - gap * static_cast<float>(n - 1 - j);
            t[static_cast<size_t>(j)] = lo > hi ? evenTime(j, n) : std::max(lo, std::min(hi, t[static_cast<size_t>(j)]));
        }
    }
    else
    {
        for (int j = 0; j < n; ++j)
            t[static_cast<size_t>(j)] = evenTime(j, n);
    }

    // Remember whether an edit was already open: during a drag the repair must join it and leave
    // it open, and only an edit begun below is closed here.
    const bool openedHere = !editing;
    for (int j = 0; j < n; ++j)
    {
        const float stored = storedPointTime(j);
        if (std::isfinite(stored) && std::abs(stored - t[static_cast<size_t>(j)]) <= 1.0e-5f)
            continue;
        // Opened without a new transaction, so the repair joins the current undo step. Opening it
        // before setPointTime also stops setParameterActual from starting a named one.
        if (!editing)
            beginEdit({}, false);
        setPointTime(j, t[static_cast<size_t>(j)]);
    }
    if (openedHere)
        endEdit();
    repaint();
}

// Moves the selected inner point to a time in percent, limited by its neighbours. The end points
// are fixed, and a request within 0.0001 percent of the current time is ignored, so it does not
// switch on explicit times.
void MsegGraph::setSelectedPointTime(float percent)
{
    const int n = pointCount();
    const int i = selectedPoint;
    if (!std::isfinite(percent) || i <= 0 || i >= n - 1 || std::abs(pointTime(i) * 100.0f - percent) <= 1.0e-4f)
        return;
    // Both calls must precede the limits below: the neighbours' stored times have to be in force
    // and in order before they can bound this point.
    ensureExplicitTimes();
    repairPointTimesForCount(pointCount());
    const float margin = usesInstantTimes() ? 0.0f : separatedMargin;
    const float lo = pointTime(i - 1) + margin;
    const float hi = pointTime(i + 1) - margin;
    // With neighbours at 0.3 and 0.5, a request for 70 percent ends at 0.499. If they are too
    // close to leave both margins, nothing is written.
    if (lo <= hi)
        setPointTime(i, std::clamp(percent / 100.0f, lo, hi));
    repaint();
}

void MsegGraph::setPlaybackPhase(float phase)
{
    // A negative phase means no playhead, as paint tests for it; non-finite input is turned into
    // that state.
    playbackPhase = std::isfinite(phase) ? phase : -1.0f;
    getProperties().set("playbackPhase", static_cast<double>(playbackPhase));
}

bool MsegGraph::isPopupClick(const juce::MouseEvent& event) const
{
    return event.mods.isPopupMenu();
}

void MsegGraph::showTimingMenu()
{
    const bool instant = usesInstantTimes();
    const auto id = prefix() + "InstantTimesV27";
    juce::PopupMenu menu;
    menu.addItem(1, "Instant edges", true, instant);
    // The menu answers asynchronously, possibly after this component is gone, so the callback
    // checks a SafePointer. It also captures the id and state from opening time, so changing the
    // MSEG meanwhile does not redirect the choice.
    juce::Component::SafePointer<MsegGraph> self(this);
    menu.setLookAndFeel(&getLookAndFeel()); // its window would use the default look
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this), [self, instant, id](int result) {
        if (self != nullptr)
            self->applyTimingMenuResult(result, instant, id);
    });
}

void MsegGraph::applyTimingMenuResult(int result, bool instantWhenOpened, const juce::String& parameterId)
{
    // Dismissing the menu gives 0 and must change nothing.
    if (result != 1)
        return;
    beginEdit("Change MSEG point timing", true);
    setParameterActual(parameterId, instantWhenOpened ? 0.0f : 1.0f);
    endEdit();
    repaint();
}

// Selects a point within the pick radius, or else the segment under the cursor together with its
// left point. Only a picked point sets dragIndex, so dragging from empty space edits nothing.
void MsegGraph::mouseDown(const juce::MouseEvent& event)
{
    endEdit();
    dragIndex = -1;
    dragMoved = false;
    dragMovedHorizontally = false;
    if (isPopupClick(event))
    {
        showTimingMenu();
        return;
    }

    const auto plot = plotArea();
    const int n = pointCount();
    int nearest = 0;
    float nearestDistance = std::numeric_limits<float>::max();
    for (int i = 0; i < n; ++i)
    {
        const float d = pointPosition(i, plot).getDistanceFrom(event.position);
        // The strict comparison gives a tie to the lower index, so of points at the same position
        // the first is picked.
        if (d < nearestDistance)
        {
            nearest = i;
            nearestDistance = d;
        }
    }
    if (nearestDistance <= pickRadius)
    {
        dragIndex = nearest;
        selectedPoint = std::min(n - 1, nearest);
        // Select the segment that starts at the point; the last point starts none, so it takes the
        // one ending there.
        selectedSegment = std::min(n - 2, nearest);
    }
    else
    {
        const float fraction = plot.getWidth() > 0.0f
                                   ? std::clamp((event.position.x - plot.getX()) / plot.getWidth(), 0.0f, 1.0f)
                                   : 0.0f;
        int segment = 0;
        while (segment < n - 2 && fraction > pointTime(segment + 1))
            ++segment;
        selectedSegment = std::clamp(segment, 0, n - 2);
        selectedPoint = std::clamp(segment, 0, n - 1);
    }
    repaint();
    if (onSelectionChanged)
        onSelectionChanged(selectedPoint, selectedSegment);
}

void MsegGraph::mouseDrag(const juce::MouseEvent& event)
{
    const auto plot = plotArea();
    // An empty plot has no value or time under the mouse: nothing to write.
    if (dragIndex < 0 || plot.getWidth() <= 0.0f || plot.getHeight() <= 0.0f)
        return;
    if (!dragMoved && event.getDistanceFromDragStart() < dragThreshold)
        return;
    dragMoved = true;
    // Checked on every move but true just for the first one past the threshold, so one drag forms
    // one undo step. A plain click never opens an edit.
    if (!editing)
    {
        beginEdit("Move MSEG point", true);
        repairPointTimesForCount(pointCount());
    }

    const float d = 1.0f - (event.position.y - plot.getY()) / plot.getHeight();
    // d is 0 at the bottom and 1 at the top, so a mouse a quarter of the way down gives 0.75 and a
    // value of 50. Positions beyond the plot stop at -100 or 100.
    setPointValue(dragIndex, d < 0.0f ? -100.0f : std::min(d, 1.0f) * 200.0f - 100.0f);

    const int n = pointCount();
    if (dragIndex > 0 && dragIndex < n - 1)
    {
        // Stays set once reached, so the point can return to its starting time. Until then a
        // mostly vertical drag changes the value alone and does not switch even timing to explicit
        // times.
        if (!dragMovedHorizontally && std::abs(event.getDistanceFromDragStartX()) >= dragThreshold)
            dragMovedHorizontally = true;
        if (dragMovedHorizontally)
        {
            float f = std::clamp((event.position.x - plot.getX()) / plot.getWidth(), 0.0f, 1.0f);
            // With 8 divisions, 0.3 becomes 2.4, rounds to 2 and snaps to 0.25. The neighbour
            // limits apply afterwards, so the final time can lie off the grid.
            if (const int g = gridDivision(); g != 0)
                f = std::round(f * static_cast<float>(g)) / static_cast<float>(g);
            // This acts on selectedPoint, which mouseDown set to the same index as dragIndex.
            setSelectedPointTime(f * 100.0f);
        }
    }
    repaint();
}

void MsegGraph::mouseUp(const juce::MouseEvent&)
{
    endEdit();
    dragIndex = -1;
}

void MsegGraph::visibilityChanged()
{
    // A component hidden in mid-drag may not get its mouse up, which would leave host gestures
    // open, so the drag ends here.
    if (!tembra::ui::showing(*this))
    {
        endEdit();
        dragIndex = -1;
    }
}

void MsegGraph::paintMarkers(juce::Graphics& g, juce::Rectangle<float> plot, int n, juce::Colour accent,
                             juce::Colour sustainColour) const
{
    const auto lineAt = [&](int point, juce::Colour colour) {
        const float x = plot.getX() + plot.getWidth() * pointTime(point);
        g.setColour(colour);
        g.drawLine(x, plot.getY(), x, plot.getBottom(), 1.0f);
    };
    const auto clampedIndex = [&](const char* suffix, float fallback) {
        const float v = raw(suffix, fallback);
        // Stopping at n - 2 leaves a point to the right of the marker, which the loop end below
        // needs.
        return std::isfinite(v) ? std::clamp(static_cast<int>(v), 0, n - 2) : 0;
    };
    if (raw("EnvelopeMode", 0.0f) >= 0.5f)
    {
        if (raw("Scope", 0.0f) >= 0.5f)
            lineAt(clampedIndex("SustainPoint", 0.0f), sustainColour.withAlpha(0.72f));
        return;
    }
    // Rounding first makes the exact float comparisons below reliable.
    const float mode = std::round(raw("Mode", 0.0f));
    if (mode == 2.0f)
        lineAt(clampedIndex("SustainPoint", 0.0f), sustainColour.withAlpha(0.72f));
    else if (mode == 1.0f)
    {
        const int s = clampedIndex("LoopStart", 0.0f);
        const float storedEnd = raw("LoopEnd", static_cast<float>(n - 1));
        const int end = std::isfinite(storedEnd) ? static_cast<int>(storedEnd) : n - 1;
        // The loop spans at least one segment: a start of 5 with a stored end of 3 uses 6, and an
        // end past the last point is brought back to it.
        const int e = end > s ? std::min(end, n - 1) : s + 1;
        const float x0 = plot.getX() + plot.getWidth() * pointTime(s);
        const float x1 = plot.getX() + plot.getWidth() * pointTime(e);
        g.setColour(accent.withAlpha(0.06f));
        g.fillRect(juce::Rectangle<float>(x0, plot.getY(), std::max(x1 - x0, 0.0f), plot.getHeight()));
        g.setColour(accent.withAlpha(0.48f));
        g.drawLine(x0, plot.getY(), x0, plot.getBottom(), 1.0f);
        g.drawLine(x1, plot.getY(), x1, plot.getBottom(), 1.0f);
    }
}

void MsegGraph::paint(juce::Graphics& g)
{
    auto& skin = getLookAndFeel();
    const auto* tembraSkin = dynamic_cast<const Tembra3LookAndFeel*>(&skin);
    const auto palette = tembraSkin != nullptr ? tembraSkin->getPalette()
                                                      : Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
    const auto accent = palette.roleColour(msegIndex == 0 ? 6 : 2);
    const auto textColour = palette.text;
    const auto outline = skin.findColour(juce::ComboBox::outlineColourId);
    const auto plot = plotArea();
    const int n = pointCount();

    g.setColour(skin.findColour(juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle(plot, 5.0f);
    g.setColour(outline.withAlpha(0.7f));
    g.drawRoundedRectangle(plot, 5.0f, 1.0f);

    g.setColour(outline.withAlpha(0.34f));
    // With snapping off, 8 divisions are still drawn as a visual guide; mouseDrag asks
    // gridDivision itself and does not snap.
    const int grid = gridDivision() != 0 ? gridDivision() : 8;
    for (int i = 1; i < grid; ++i)
    {
        const float x = plot.getX() + plot.getWidth() * static_cast<float>(i) / static_cast<float>(grid);
        g.drawLine(x, plot.getY(), x, plot.getBottom(), 1.0f);
    }
    for (int i = 1; i <= 3; ++i)
    {
        const float y = plot.getY() + plot.getHeight() * static_cast<float>(i) / 4.0f;
        g.drawLine(plot.getX(), y, plot.getRight(), y, 1.0f);
    }
    const float zeroY = plot.getCentreY();
    g.setColour(outline.withAlpha(0.78f));
    g.drawLine(plot.getX(), zeroY, plot.getRight(), zeroY, 1.0f);

    paintMarkers(g, plot, n, accent, palette.roleColour(3));

    // The selection can outlast a drop in point count. pointTime clamps its index, so going from 8
    // points to 4 with segment 6 selected puts both edges at 1 and the highlight has no width.
    const float segmentStart = plot.getX() + plot.getWidth() * pointTime(selectedSegment);
    const float segmentEnd = plot.getX() + plot.getWidth() * pointTime(selectedSegment + 1);
    g.setColour(accent.withAlpha(0.055f));
    g.fillRect(juce::Rectangle<float>(segmentStart, plot.getY(), std::max(segmentEnd - segmentStart, 0.0f), plot.getHeight()));

    const auto path = curvePath(plot);
    // Fill a copy closed along the bottom edge; the open original is kept for the strokes, which
    // would otherwise outline the plot's sides too.
    auto fill = path;
    fill.lineTo(plot.getBottomRight());
    fill.lineTo(plot.getBottomLeft());
    fill.closeSubPath();
    g.setGradientFill(juce::ColourGradient(accent.withAlpha(0.21f), plot.getTopLeft(), palette.roleColour(1).withAlpha(0.015f),
                                           plot.getBottomRight(), false));
    g.fillPath(fill);
    // Widest and faintest first, so that the narrower strokes land on top and the line appears to
    // glow.
    g.setColour(accent.withAlpha(0.08f));
    g.strokePath(path, juce::PathStrokeType(10.0f));
    g.setColour(accent.withAlpha(0.2f));
    g.strokePath(path, juce::PathStrokeType(4.5f));
    g.setColour(accent);
    g.strokePath(path, juce::PathStrokeType(1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    for (int i = 0; i < n; ++i)
    {
        const auto p = pointPosition(i, plot);
        const bool selected = i == selectedPoint;
        g.setColour(accent.withAlpha(selected ? 0.36f : 0.12f));
        g.fillEllipse(p.x - 8.0f, p.y - 8.0f, 16.0f, 16.0f);
        g.setColour(accent);
        g.fillEllipse(p.x - 4.0f, p.y - 4.0f, 8.0f, 8.0f);
        g.setColour(textColour.withAlpha(0.85f));
        g.drawEllipse(p.x - 4.0f, p.y - 4.0f, 8.0f, 8.0f, 0.7f);
        if (selected)
            g.drawEllipse(p.x - 9.0f, p.y - 9.0f, 18.0f, 18.0f, 1.4f);
    }

    if (playbackPhase >= 0.0f)
    {
        const float x = plot.getX() + plot.getWidth() * std::min(playbackPhase, 1.0f);
        g.setColour(textColour.withAlpha(0.45f));
        g.drawLine(x, plot.getY() + 2.0f, x, plot.getBottom() - 2.0f, 1.0f);
        g.setColour(accent);
        g.fillEllipse(x - 2.5f, plot.getY() + 2.0f, 5.0f, 5.0f);
    }

    g.setColour(skin.findColour(juce::Label::textColourId).withAlpha(0.6f));
    g.setFont(style::font(11.0f, false));
    const auto left = static_cast<int>(plot.getX()) + 4;
    const auto justification = juce::Justification::centredLeft;
    i18n::drawText(g, "+100", { left, static_cast<int>(plot.getY()) + 4, 50, 16 }, justification);
    i18n::drawText(g, "0", { left, static_cast<int>(zeroY) - 8, 30, 16 }, justification);
    i18n::drawText(g, "-100", { left, static_cast<int>(plot.getBottom()) - 20, 50, 16 }, justification);
}
} // namespace tembra::ui
