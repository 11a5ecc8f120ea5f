// Step editing and the time line of the vector pad: the EDIT button and the
// editable step route, point handles dragged so that the heard position
// follows the pointer (through smoothing, rotation, flips, depth, amount and
// Mirror edges), time line markers moved, inserted and removed, scrubbing,
// and the mapping between the captured recording's time and the playback
// phase. Every committed change is one undo step.
#include "ui/vector/Tembra3VectorPad.h"
#include "plugin/state/Tembra3VectorMotionPathState.h"

#include "engine/modulation/VectorMotion.h"

#include <cmath>

namespace
{
using EditScope = Tembra3ParameterEditBatch::Scope;

// Both ends of the strip keep this margin, so the time line spans the pad's width minus twice this
// value.
constexpr float timeLineInset = 18.0f;
// Presses between this line and markerRowTop hit neither the fragment handles nor the step
// markers, so they scrub.
constexpr float rangeHandleRowBottom = 437.0f;
constexpr float markerRowTop = 464.0f;
constexpr float markerPickPixels = 8.0f;
constexpr float rangeHandlePickPixels = 8.0f;
constexpr float handlePickPixels = 18.0f;
constexpr float basePickPixels = 11.0f;
// As a fraction of the recording's length: a new step needs this much room on both sides, while a
// dragged marker may come closer when its neighbours are tight.
constexpr float minimumStepGap = 0.001f;
constexpr int maximumHandles = 16; // spans between handles of an untimed route

// The numbers are the plain values of vectorMotionPlayback, which is cast straight to this type.
// Any other value takes the default branch of the switches and plays as a loop.
enum class Playback
{
    loop = 0,
    pingPong = 1,
    oneShot = 2
};

// Casting a NaN or an infinity to int is undefined, so parameter values pass through here before
// they become an index or a mode.
float finiteOrZero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}
} // namespace

// ---- settings of the route ----------------------------------------------------------

tembra::VectorPathTools Tembra3VectorPad::pathTools() const
{
    tembra::VectorPathTools tools;
    // Smoothing is off in stepped mode. Because handles are drawn, picked and moved through these
    // same tools, all three agree on where a point is.
    tools.smooth = stepped() ? 0.0f : raw("vectorMotionSmooth") / 100.0f;
    tools.rotationDegrees = raw("vectorMotionRotate");
    tools.flipX = raw("vectorMotionFlipX") >= 0.5f;
    tools.flipY = raw("vectorMotionFlipY") >= 0.5f;
    return tools;
}

int Tembra3VectorPad::stepCount() const
{
    // The parameter is an index into the table of step counts, not the count itself. Fractions are
    // cut off and the index is held to 0..5.
    const int index = static_cast<int>(std::trunc(finiteOrZero(raw("vectorMotionStepsV84"))));
    return tembra::vectorMotionStepCounts[juce::jlimit(0, 5, index)];
}

// The part of a loop cycle that follows the stroke from start to end: 25 % gives 0.25, so the
// stroke is over at phase 0.75. Stepped playback has no such part.
float Tembra3VectorPad::returnShare() const
{
    return stepped() ? 0.0f : raw("vectorMotionReturn") / 100.0f;
}

// ---- EDIT and the step route -------------------------------------------------------------

void Tembra3VectorPad::onEditClicked()
{
    abandonPointPreview();
    selectedPoint = -1;
    // Only entering edit mode in stepped mode converts an untimed route. A route that is already
    // timed keeps its steps, and a smooth one is edited through handles spread along it.
    if (!editMode && stepped() && !path.timed)
        makeEditableSteps();
    editMode = !editMode;
    if (editMode)
        dropRecording();
    refreshButtons();
    repaint();
}

void Tembra3VectorPad::makeEditableSteps()
{
    // n steps need n + 1 points: the extra one at time 1 repeats the last step so that it is held
    // to the end. With n = 4 the times are 0, 0.25, 0.5, 0.75 and 1. movePoint and removeStep look
    // for this closing pair.
    const int n = stepCount();
    tembra::RecordedVectorPath steps;
    steps.count = n + 1;
    steps.timed = true;
    steps.hasFlags = false;
    // An existing route hands its captured length to the steps; without one they take the length
    // of the current cycle.
    steps.cycleSeconds = path.isValid() ? path.cycleSeconds : static_cast<float>(cycleSeconds());

    // The shape matters only when there is no route to sample. Random smooth and recorded are
    // replaced by the orbit.
    int shape = Tembra3VectorMotionExchange::shapeOf(state);
    if (shape == static_cast<int>(tembra::VectorMotionShape::randomSmooth)
        || shape == static_cast<int>(tembra::VectorMotionShape::recorded))
        shape = static_cast<int>(tembra::VectorMotionShape::orbit);
    for (int i = 0; i < n; ++i)
    {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        auto& point = steps.points[static_cast<size_t>(i)];
        steps.times[static_cast<size_t>(i)] = t;
        if (path.isValid())
            point = path.stroke(t, false, false, 8);
        else
        {
            const auto p = tembra::vectorMotionShapePoint(static_cast<tembra::VectorMotionShape>(shape), t);
            // Generated shapes are stored at half size, so a shape point at (1, 0) becomes the
            // offset (0.5, 0) and leaves room to drag steps outwards.
            point = { 0.5f * p.x, 0.5f * p.y };
        }
    }
    steps.times[static_cast<size_t>(n)] = 1.0f;
    steps.points[static_cast<size_t>(n)] = steps.points[static_cast<size_t>(n - 1)];

    // The path and the three parameters change between beginStep and closeStep, so that a single
    // undo takes back the whole conversion. The edit scope closes before the step does.
    beginStep("Create editable Vector steps");
    {
        EditScope scope(processor.getParameterEditBatch());
        processor.getVectorMotionPathState().set(steps, &processor.getUndoManager());
        write("vectorMotionRecorded", 1.0f, false);
        write("vectorMotionPathPlay", 0.0f, false);
        write("vectorMotionEnabled", 1.0f, false);
    }
    closeStep();
    // The steps were built in a local path and stored in the processor; the pad's working copy has
    // to be read back before handles use it.
    reloadPath();
}

// ---- handles -------------------------------------------------------------------------------

std::vector<int> Tembra3VectorPad::handleIndices() const
{
    std::vector<int> out;
    if (!path.isValid())
        return out;
    const float s = rangeStart();
    const float e = rangeEnd();
    // A timed route shows each point inside the START / END fragment, limits included.
    if (path.timed)
    {
        for (int i = 0; i < path.count; ++i)
            if (path.times[static_cast<size_t>(i)] >= s && path.times[static_cast<size_t>(i)] <= e)
                out.push_back(i);
        return out;
    }
    // An untimed route may hold many points, so at most 17 handles are spread evenly over the
    // fragment. For 101 points and the full range the span is 100, and integer division gives the
    // indices 0, 6, 12, 18, 25 and so on up to 100.
    const auto last = static_cast<float>(path.count - 1);
    const int a = static_cast<int>(std::lround(s * last));
    const int span = static_cast<int>(std::lround(e * last)) - a;
    // The lower limit of 1 keeps the division below valid when the fragment shrinks to a single
    // point. With fewer than 16 spans, neighbouring handles are neighbouring points.
    const int f = juce::jlimit(1, maximumHandles, span);
    for (int k = 0; k <= f; ++k)
    {
        const int index = juce::jlimit(0, path.count - 1, a + (k * span) / f);
        // A handle at the same place as the one before it is left out, so a pause in the recording
        // does not stack handles on top of each other.
        if (out.empty() || !(path.points[static_cast<size_t>(index)] == path.points[static_cast<size_t>(out.back())]))
            out.push_back(index);
    }
    return out;
}

int Tembra3VectorPad::pickHandle(juce::Point<float> pixel) const
{
    // Distances are measured to where the points are drawn, after tools, depth and edges, not to
    // the stored offsets. On equal distances the lower index wins.
    const auto shown = path.transformed(pathTools());
    int best = -1;
    float bestDistance = handlePickPixels;
    for (const int h : handleIndices())
    {
        const float d = pointToPixels(effectivePoint(shown.points[static_cast<size_t>(h)])).getDistanceFrom(pixel);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = h;
        }
    }
    return best;
}

void Tembra3VectorPad::beginPointPreview()
{
    // Must run before the path is changed: movePoint computes from this copy, and finishPointEdit
    // compares against it to see whether anything changed.
    backupPath = path;
    pointPreview = true;
}

bool Tembra3VectorPad::fieldPressInEditMode(juce::Point<float> pixel)
{
    // While a step of a timed route is selected, a press anywhere moves that step, even close to
    // the base. Otherwise a press near the base, or away from all handles, is refused by returning
    // false.
    const bool keepSelection = path.timed && selectedPoint >= 0;
    const int h = pickHandle(pixel);
    if (!keepSelection
        && (pixel.getDistanceFrom(pointToPixels(basePosition())) <= basePickPixels || h < 0))
        return false;
    if (h >= 0)
        selectedPoint = h;
    beginPointPreview();
    // Without a handle under the pointer the selected step jumps to it. A press on a handle just
    // previews the point where it is, so a plain click does not shift it.
    if (h < 0)
        movePoint(pixel);
    else
        previewEditedPoint();
    repaint();
    return true;
}

void Tembra3VectorPad::movePoint(juce::Point<float> pixel)
{
    // Works backwards from the pointer to the stored offset: undo edges, base and depth, then
    // rotation, then flips. The input is the backup, not the path already moved, so repeated drag
    // events do not add up.
    const int i = selectedPoint;
    if (!backupPath.isValid() || i < 0 || i >= backupPath.count || field.getWidth() <= 0.0f || field.getHeight() <= 0.0f)
        return;
    const auto tools = pathTools();
    const auto c = backupPath.transformed(tools).points[static_cast<size_t>(i)];
    const float amount = raw("vectorMotionAmount");
    // Depth and amount are both percentages, hence the 10000: a depth of 50 with an amount of 80
    // scales offsets by 0.4.
    const float dx = raw("vectorMotionDepthX") * amount / 10000.0f;
    const float dy = raw("vectorMotionDepthY") * amount / 10000.0f;
    const auto b = basePosition();
    const bool mirror = raw("vectorMotionBoundary") >= 0.5f;

    // The offset that puts the heard position under the pointer on one axis.
    auto axis = [mirror](float u, float base, float shown, float depth) {
        // With no usable depth on this axis the pointer cannot determine an offset, so the point
        // keeps its own and the division below is avoided. The negated test also catches NaN.
        if (!(depth > 0.001f))
            return shown;
        if (mirror)
        {
            // Unfold to the reflection nearest to where the point is now.
            const float w = base + shown * depth;
            // Both a and bb fold back to u; the one closer to the present unfolded position w is
            // taken, so the point does not leap to another reflection. With base 0.8, shown 0.5
            // and depth 1, w is 1.3. For u = 0.6 the candidates are 0.6 and 1.4; 1.4 wins and the
            // offset becomes 0.6.
            const float a = u + 2.0f * std::round((w - u) / 2.0f);
            const float bb = 2.0f * std::round((u + w) / 2.0f) - u;
            u = std::abs(a - w) <= std::abs(bb - w) ? a : bb;
        }
        return (u - base) / depth;
    };
    const float u = juce::jlimit(0.0f, 1.0f, (pixel.x - 30.0f) / field.getWidth());
    // Pixels grow downwards and pad positions upwards, so y is measured from the bottom edge of
    // the field.
    const float v = juce::jlimit(0.0f, 1.0f, (field.getY() + field.getHeight() - pixel.y) / field.getHeight());
    const float xs = axis(u, b.x, c.x, dx);
    const float ys = axis(v, b.y, c.y, dy);

    // Undo the rotation, then the flips.
    const float radians = std::isfinite(tools.rotationDegrees) ? -tools.rotationDegrees * juce::MathConstants<float>::pi / 180.0f : 0.0f;
    // The angle was negated above. At a rotation of 90 degrees the shown offset (0, 1) comes back
    // as the stored offset (1, 0).
    float x = xs * std::cos(radians) - ys * std::sin(radians);
    float y = xs * std::sin(radians) + ys * std::cos(radians);
    // Negation is its own inverse, so applying the flip again removes it.
    if (tools.flipX)
        x = -x;
    if (tools.flipY)
        y = -y;

    if (backupPath.timed)
    {
        const tembra::VectorPathPoint moved { juce::jlimit(-1.0f, 1.0f, x), juce::jlimit(-1.0f, 1.0f, y) };
        const auto original = backupPath.points[static_cast<size_t>(i)];
        path.points[static_cast<size_t>(i)] = moved;
        if (backupPath.hasFlags)
        {
            // The run of equal points (a hold) moves as one.
            auto joins = [&](int j) {
                // A jump mark on point j separates it from point j - 1, even when both lie at the
                // same place.
                return (backupPath.flags[static_cast<size_t>(j)] & tembra::RecordedVectorPath::jumpMark) == 0;
            };
            // Equality is tested on the backup, because the working points are overwritten along
            // the way. If points 3, 4 and 5 are equal and 4 is dragged, all three move; with a
            // jump mark on 5, that one stays.
            for (int j = i; j > 0 && joins(j) && backupPath.points[static_cast<size_t>(j - 1)] == original; --j)
                path.points[static_cast<size_t>(j - 1)] = moved;
            for (int j = i + 1; j < backupPath.count && joins(j) && backupPath.points[static_cast<size_t>(j)] == original; ++j)
                path.points[static_cast<size_t>(j)] = moved;
        }
        // The closing hold follows the last step.
        if (i == backupPath.count - 2 && backupPath.points[static_cast<size_t>(backupPath.count - 1)] == original)
            path.points[static_cast<size_t>(backupPath.count - 1)] = moved;
    }
    else
    {
        // The radius passed on grows with the number of points: 257 points give 16, and short
        // routes get at least 1.
        const int radius = std::max((backupPath.count - 1) / 16, 1);
        path = backupPath.movedPoint(i, { x, y }, tools.smooth, radius);
    }
    previewEditedPoint();
    repaint();
}

void Tembra3VectorPad::previewEditedPoint()
{
    // Sends the point's offset from the base, already scaled by depth and amount, to the
    // processor. An offset of 0.5 at depth 80 and amount 50 is sent as 0.2. The preview stands
    // until clearPreview.
    if (selectedPoint < 0 || selectedPoint >= path.count)
        return;
    const auto shown = path.transformed(pathTools()).points[static_cast<size_t>(selectedPoint)];
    const float amount = raw("vectorMotionAmount");
    processor.getVectorMotionPathState().setPreview(shown.x * raw("vectorMotionDepthX") * amount / 10000.0f,
                                                    shown.y * raw("vectorMotionDepthY") * amount / 10000.0f);
}

void Tembra3VectorPad::finishPointEdit()
{
    // Without beginPointPreview there is no backup to compare with, so nothing is stored.
    // Inserting and removing steps commit through here too.
    if (!pointPreview)
        return;
    pointPreview = false;
    markerDrag = false;
    auto& pathState = processor.getVectorMotionPathState();
    // A click that moved nothing must not leave an empty undo step.
    if (path == backupPath)
    {
        pathState.clearPreview();
        refreshButtons();
        repaint();
        return;
    }
    // The edit may have changed the number of points, so the index is limited again. Points of an
    // untimed route are evenly spaced in time, which makes i / (count - 1) the position of point
    // i.
    const int i = juce::jlimit(0, path.count - 1, selectedPoint);
    const float source = path.timed ? path.times[static_cast<size_t>(i)]
                                    : static_cast<float>(i) / static_cast<float>(std::max(path.count - 1, 1));
    const float phase = cyclePhaseForSource(source);
    const auto edited = path;
    beginStep("Edit Vector path point");
    {
        EditScope scope(processor.getParameterEditBatch());
        pathState.set(edited, &processor.getUndoManager());
        // Playback continues from the edited point.
        pathState.requestSeek(juce::jlimit(0.0f, 1.0f, phase));
        // The preview is released last, once the new path and the seek position are in place.
        pathState.clearPreview();
    }
    closeStep();
    reloadPath();
    refreshButtons();
    repaint();
}

// ---- time line ------------------------------------------------------------------------------

int Tembra3VectorPad::timelinePoint(juce::Point<float> pixel) const
{
    if (pixel.y < markerRowTop || !path.isValid())
        return -1;
    const float span = static_cast<float>(getWidth()) - 2.0f * timeLineInset;
    const float t = juce::jlimit(0.0f, 1.0f, timeFraction(pixel.x));
    int best = -1;
    // The pick distance is converted from pixels to time: on a strip 400 pixels long, 8 pixels are
    // 0.02.
    float bestDistance = markerPickPixels / span;
    for (int i = 0; i < path.count; ++i)
    {
        const float time = path.timed ? path.times[static_cast<size_t>(i)]
                                      : static_cast<float>(i) / static_cast<float>(path.count - 1);
        if (std::abs(time - t) < bestDistance)
        {
            bestDistance = std::abs(time - t);
            best = i;
        }
    }
    return best;
}

void Tembra3VectorPad::timeLinePress(juce::Point<float> pixel, bool shift)
{
    // Presses are tried in a fixed order: step editing first, then the fragment handles, and
    // whatever is left scrubs. Shift inserts a step and ends the press, even when insertStep finds
    // no room.
    if (editMode && path.timed)
    {
        if (shift)
        {
            insertStep(juce::jlimit(0.0f, 1.0f, timeFraction(pixel.x)));
            return;
        }
        if (const int j = timelinePoint(pixel); j >= 0)
        {
            selectedPoint = j;
            // The first and last markers can be selected but not dragged, which keeps both ends of
            // the route at their times.
            if (j > 0 && j < path.count - 1)
            {
                beginPointPreview();
                markerDrag = true;
                previewEditedPoint();
            }
            repaint();
            return;
        }
    }
    // The S and E handles of the fragment sit in the top row of the strip.
    if (pixel.y < rangeHandleRowBottom)
    {
        const float span = static_cast<float>(getWidth()) - 2.0f * timeLineInset;
        const float toEnd = std::abs(pixel.x - (timeLineInset + span * rangeEnd()));
        const float toStart = std::abs(pixel.x - (timeLineInset + span * rangeStart()));
        if (std::min(toEnd, toStart) < rangeHandlePickPixels)
        {
            // When both handles are equally near, START is taken.
            const int handle = toEnd < toStart ? 1 : 0;
            beginRangeGesture(handle);
            rangeDrag = handle;
            changeRange(handle, timeFraction(pixel.x));
            return;
        }
    }
    scrubbing = true;
    scrub(pixel);
}

void Tembra3VectorPad::dragMarker(float x)
{
    const int i = selectedPoint;
    if (i <= 0 || i >= path.count - 1)
        return;
    const float previous = path.times[static_cast<size_t>(i - 1)];
    const float next = path.times[static_cast<size_t>(i + 1)];
    // A quarter of the space between the neighbours replaces the fixed gap when they are close, so
    // the lower limit stays below the upper one. Neighbours at 0.5 and 0.502 give a gap of 0.0005
    // and a range of 0.5005 to 0.5015.
    const float gap = std::min((next - previous) * 0.25f, minimumStepGap);
    const float t = juce::jlimit(0.0f, 1.0f, timeFraction(x));
    path.times[static_cast<size_t>(i)] = juce::jlimit(previous + gap, next - gap, t);
    previewEditedPoint();
    repaint();
}

void Tembra3VectorPad::insertStep(float time)
{
    // The negated range test also refuses NaN, and the count test makes sure one array slot is
    // free.
    if (!path.isValid() || !path.timed || !(time > minimumStepGap && time < 1.0f - minimumStepGap)
        || path.count > tembra::RecordedVectorPath::maximumPoints - 1)
        return;
    // Finds the first point later than the new time, whose index the new step takes. With times 0,
    // 0.25, 0.5 and 1, a step at 0.3 gets index 2.
    int h = 0;
    while (h < path.count && !(path.times[static_cast<size_t>(h)] > time))
        ++h;
    if (h <= 0 || h >= path.count || time - path.times[static_cast<size_t>(h - 1)] < minimumStepGap
        || path.times[static_cast<size_t>(h)] - time < minimumStepGap)
        return;
    beginPointPreview();
    selectedPoint = h;
    // Sampled before the shift below, while the route is still intact.
    const auto added = path.stroke(time, false, stepped(), 8);
    // Copies from the end downwards; going upwards would overwrite points not yet moved.
    for (int j = path.count; j > h; --j)
    {
        path.points[static_cast<size_t>(j)] = path.points[static_cast<size_t>(j - 1)];
        path.times[static_cast<size_t>(j)] = path.times[static_cast<size_t>(j - 1)];
        path.flags[static_cast<size_t>(j)] = path.flags[static_cast<size_t>(j - 1)];
    }
    ++path.count;
    path.points[static_cast<size_t>(h)] = added;
    path.times[static_cast<size_t>(h)] = time;
    path.flags[static_cast<size_t>(h)] = 0;
    finishPointEdit();
}

void Tembra3VectorPad::removeStep()
{
    // The end points cannot be removed, so the route keeps its start and its end, and i - 1 below
    // is a valid selection.
    const int i = selectedPoint;
    if (!editMode || !path.isValid() || !path.timed || i <= 0 || i >= path.count - 1)
        return;
    beginPointPreview();
    // Has to be decided before the shift, which overwrites point i.
    const bool closingHold = i == path.count - 2
                          && path.points[static_cast<size_t>(path.count - 1)] == path.points[static_cast<size_t>(i)];
    for (int j = i; j < path.count - 1; ++j)
    {
        path.points[static_cast<size_t>(j)] = path.points[static_cast<size_t>(j + 1)];
        path.times[static_cast<size_t>(j)] = path.times[static_cast<size_t>(j + 1)];
        path.flags[static_cast<size_t>(j)] = path.flags[static_cast<size_t>(j + 1)];
    }
    --path.count;
    path.points[static_cast<size_t>(path.count)] = {};
    path.times[static_cast<size_t>(path.count)] = 0.0f;
    path.flags[static_cast<size_t>(path.count)] = 0;
    selectedPoint = i - 1;
    // The closing point must now hold the new last step: removing the second to last point from A
    // B C D D leaves A B C C.
    if (closingHold)
        path.points[static_cast<size_t>(path.count - 1)] = path.points[static_cast<size_t>(i - 1)];
    finishPointEdit();
}

// ---- scrubbing and time ----------------------------------------------------------------------

void Tembra3VectorPad::scrub(juce::Point<float> pixel)
{
    // Turns the pointer's place in the recording into a cycle phase, then samples the processor's
    // playback path at that phase, as the playback mode would, and previews the result.
    const float source = juce::jlimit(0.0f, 1.0f, finiteOrZero(timeFraction(pixel.x)));
    scrubPhase = cyclePhaseForSource(source);
    const auto played = processor.getVectorPlaybackPath();
    const bool reversed = raw("vectorMotionDirection") >= 0.5f;
    const bool step = stepped();
    const int steps = stepCount();
    const float wrapped = scrubPhase - std::floor(scrubPhase);
    tembra::VectorPathPoint point;
    switch (static_cast<Playback>(static_cast<int>(finiteOrZero(raw("vectorMotionPlayback")))))
    {
        case Playback::pingPong:
            // The first half of the cycle runs forwards and the second back: phases 0.25 and 0.75
            // both give the middle of the stroke.
            point = played.stroke(wrapped <= 0.5f ? 2.0f * wrapped : 2.0f - 2.0f * wrapped, reversed, step, steps);
            break;
        case Playback::oneShot:
            point = played.stroke(juce::jlimit(0.0f, 1.0f, scrubPhase), reversed, step, steps);
            break;
        case Playback::loop:
        default:
            // A stepped loop fills the whole cycle with the stroke, as returnShare is 0 there; a
            // smooth one passes its return share on.
            point = step ? played.stroke(wrapped, reversed, true, steps) : played.cycle(scrubPhase, returnShare(), reversed);
            break;
    }
    const float amount = raw("vectorMotionAmount");
    processor.getVectorMotionPathState().setPreview(point.x * raw("vectorMotionDepthX") * amount / 10000.0f,
                                                    point.y * raw("vectorMotionDepthY") * amount / 10000.0f);
    repaint();
}

void Tembra3VectorPad::finishScrub(juce::Point<float> pixel)
{
    // Scrubs once more so that the seek uses the release position. Nothing is written to the path
    // or the parameters, so no undo step arises.
    scrub(pixel);
    auto& pathState = processor.getVectorMotionPathState();
    pathState.requestSeek(juce::jlimit(0.0f, 1.0f, scrubPhase));
    pathState.clearPreview();
    scrubbing = false;
    repaint();
}

float Tembra3VectorPad::cyclePhaseForSource(float source) const
{
    const float s = rangeStart();
    const float e = rangeEnd();
    // Positions outside the fragment go to its nearer end, and an empty fragment, which divides by
    // zero, yields 0. With START 0.2 and END 0.6, source 0.5 gives 0.75; reversed that is 0.25,
    // and a loop with 20 % return makes it phase 0.2.
    float u = juce::jlimit(0.0f, 1.0f, finiteOrZero((source - s) / (e - s)));
    if (raw("vectorMotionPausesV87") >= 0.5f && path.isValid())
    {
        const auto cropped = path.cropped(s, e, stepped());
        u = cropped.remapTime(u, cropped.withoutPauses(stepped()));
    }
    if (raw("vectorMotionDirection") >= 0.5f)
        u = 1.0f - u;
    switch (static_cast<Playback>(static_cast<int>(finiteOrZero(raw("vectorMotionPlayback")))))
    {
        // Each position is passed twice in a ping-pong cycle; the phase on the way out is
        // returned.
        case Playback::pingPong: return u / 2.0f;
        case Playback::oneShot: return u;
        case Playback::loop:
        // Kept just below 1, because a phase of exactly 1 wraps round to the start of the loop.
        default: return std::min(u * (1.0f - returnShare()), std::nextafter(1.0f, 0.0f));
    }
}

float Tembra3VectorPad::sourceForCyclePhase(float phase) const
{
    // Undoes cyclePhaseForSource step by step in reverse order, so changes to one must be mirrored
    // in the other. Phase 0.2 with the settings of the example there leads back through 0.25 and
    // 0.75 to source 0.5.
    float p = juce::jlimit(0.0f, 1.0f, finiteOrZero(phase));
    if (!recordedOn())
        return p;
    switch (static_cast<Playback>(static_cast<int>(finiteOrZero(raw("vectorMotionPlayback")))))
    {
        case Playback::pingPong: p = p <= 0.5f ? 2.0f * p : 2.0f - 2.0f * p; break;
        case Playback::oneShot: break;
        case Playback::loop:
        // Phases in the return part stay at the end of the stroke: with 20 % return, 0.4 gives
        // 0.5, and everything from 0.8 on gives 1.
        default: p = std::min(p / std::max(1.0f - returnShare(), 0.5f), 1.0f); break;
    }
    if (raw("vectorMotionDirection") >= 0.5f)
        p = 1.0f - p;
    const float s = rangeStart();
    const float e = rangeEnd();
    if (raw("vectorMotionPausesV87") >= 0.5f && path.isValid())
    {
        const auto cropped = path.cropped(s, e, stepped());
        p = cropped.withoutPauses(stepped()).remapTime(p, cropped);
    }
    return s + p * (e - s);
}

double Tembra3VectorPad::cycleSeconds() const
{
    if (raw("vectorMotionRateMode") >= 0.5f)
    {
        static constexpr double beats[] = { 16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 0.25, 1.0 / 3.0, 1.0 / 6.0 };
        // The index picks a length in beats: index 2 means 4 beats, which last 2 seconds at 120
        // BPM.
        const int index = juce::jlimit(0, 8, static_cast<int>(std::trunc(finiteOrZero(raw("vectorMotionSyncRate")))));
        return beats[index] * 60.0 / static_cast<double>(processor.getDisplayTempoBpm());
    }
    double seconds = 1.0 / std::max(static_cast<double>(raw("vectorMotionRateHz")), 0.01);
    if (raw("vectorMotionPausesV87") >= 0.5f && path.isValid() && recordedOn())
    {
        // Skipping pauses shortens what plays in one cycle.
        const auto cropped = path.cropped(rangeStart(), rangeEnd(), stepped());
        const auto played = cropped.withoutPauses(stepped());
        // A fragment without length leaves the time as it is. Otherwise the cycle shrinks in
        // proportion: 4 seconds that become 3 without pauses turn a 2 second cycle into 1.5.
        if (cropped.cycleSeconds > 0.0f)
            seconds *= static_cast<double>(played.cycleSeconds) / static_cast<double>(cropped.cycleSeconds);
    }
    return seconds;
}
