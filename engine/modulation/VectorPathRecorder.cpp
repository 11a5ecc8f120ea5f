// The vector pad's recorder and its reduction to a path, and the reachable
// range of a motion under the edge modes.
#include "engine/modulation/VectorPathRecorder.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
float clampUnit(float v) noexcept
{
    return std::clamp(v, 0.0f, 1.0f);
}

// A triangle wave between 0 and 1 with period 2: the mirror edge mode.
float fold(float v) noexcept
{
    // Flooring, unlike truncation, folds negative values too: -0.3 gives w = 1.7 and then 0.3, and
    // 1.2 gives 0.8.
    const float w = v - 2.0f * std::floor(v / 2.0f);
    return w > 1.0f ? 2.0f - w : w;
}
} // namespace

// Takes the two ends of the travel first and, in mirror mode, widens the range by the turning
// points the motion passes between them.
std::pair<float, float> vectorExtent(float centre, float depth, VectorBoundaryMode mode) noexcept
{
    const float lo = centre - depth;
    const float hi = centre + depth;
    const bool finiteEnds = std::isfinite(lo) && std::isfinite(hi);
    if (mode == VectorBoundaryMode::clamp)
    {
        // A non-finite end counts as the middle, 0.5, so the returned pair is finite.
        const float a = std::isfinite(lo) ? clampUnit(lo) : 0.5f;
        const float b = std::isfinite(hi) ? clampUnit(hi) : 0.5f;
        // A negative depth swaps the ends, so they are sorted again here.
        return {std::min(a, b), std::max(a, b)};
    }

    const float c = std::isfinite(centre) ? clampUnit(centre) : 0.5f;
    const float a = std::isfinite(lo) ? fold(c - depth) : 0.5f;
    const float b = std::isfinite(hi) ? fold(c + depth) : 0.5f;
    std::pair<float, float> extent {std::min(a, b), std::max(a, b)};
    if (finiteEnds)
    {
        // A span of a whole period reaches both edges (also where float
        // steps are too coarse to find the turns one by one).
        if (static_cast<double>(hi) - static_cast<double>(lo) >= 2.0)
            return {0.0f, 1.0f};
        // The fold turns at the integers; consecutive integers give the two
        // turning values alternately, so two of them cover every case.
        const double first = std::ceil(static_cast<double>(lo));
        const double last = std::floor(static_cast<double>(hi));
        for (int step = 0; step < 2 && first + step <= last; ++step)
        {
            const double k = first + step;
            // For a centre within 0..1 this is the fold of the integer k itself, 0 when even and 1
            // when odd. Centre 0.8 with depth 0.4 spans 0.4..1.2: the ends fold to 0.4 and 0.8,
            // but the turn at 1 raises the range to 0.4..1.
            const float turn = fold(c + static_cast<float>(k - static_cast<double>(centre)));
            extent.first = std::min(extent.first, turn);
            extent.second = std::max(extent.second, turn);
        }
    }
    return extent;
}

VectorPathRecorder::VectorPathRecorder()
{
    // append refuses events at this count and begin's clear keeps the capacity, so recording never
    // reallocates.
    recorded.reserve(static_cast<size_t>(maximumEvents));
    keptMarks.reserve(static_cast<size_t>(maximumEvents));
}

float VectorPathRecorder::cleanTime(float time) noexcept
{
    // Finiteness is tested first because a NaN would pass through the clamp; an infinite time
    // becomes 0, not 30.
    return std::isfinite(time) ? std::clamp(time, 0.0f, maximumSeconds) : 0.0f;
}

bool VectorPathRecorder::sameSpot(float ax, float ay, float bx, float by) noexcept
{
    return std::abs(ax - bx) + std::abs(ay - by) < samePosition;
}

void VectorPathRecorder::begin(VectorPathPoint point, bool gestures)
{
    recorded.clear();
    gestureMode = gestures;
    pressed = true;
    // lastTime is the time of the last press or movement, not of the last event: hold events leave
    // it alone, so the resting time keeps growing while holds are written.
    lastTime = 0.0f;
    // This event also marks the recording as started; the other operations that add events do
    // nothing while the buffer is empty.
    recorded.push_back({0.0f, point.x, point.y, gestures ? firstGestureEvent : plainEvent});
}

void VectorPathRecorder::append(float time, VectorPathPoint point, std::uint8_t flags)
{
    // Event times must strictly increase. The comparison is negated so that a NaN time is refused
    // as well.
    if (recorded.empty() || eventCount() >= maximumEvents || !(time > recorded.back().time + minimumTimeStep))
        return;
    auto& last = recorded.back();
    const bool plainHold = (flags & (RecordedVectorPath::jumpMark | RecordedVectorPath::holdMark)) == holdEvent;
    // A rest therefore costs two events: after a movement at 1.0 s, holds at 1.1, 1.2 and 1.3 s
    // leave the movement and one hold at 1.3 s. The movement itself is not a hold, so its time
    // stays as the start of the rest.
    if (plainHold && sameSpot(point.x, point.y, last.x, last.y) && recorded.size() >= 2 && last.flags == holdEvent)
    {
        last.time = time; // a repeated hold only moves forward
        return;
    }
    recorded.push_back({time, point.x, point.y, flags});
}

void VectorPathRecorder::drag(float time, VectorPathPoint point)
{
    if (!pressed || recorded.empty())
        return;
    const float t = cleanTime(time);
    const Event last = recorded.back();
    if (sameSpot(point.x, point.y, last.x, last.y))
    {
        // Holds begin only after 0.1 s without movement, so closely spaced samples of a slow drag
        // are not broken up by rests.
        if (t - lastTime >= holdRepeatSeconds)
            append(t, {last.x, last.y}, holdEvent);
        return;
    }
    append(t, point, plainEvent);
    lastTime = t;
}

void VectorPathRecorder::tick(float time)
{
    if (recorded.empty())
        return;
    const float t = cleanTime(time);
    // With the pointer up the point cannot move, so every tick extends the rest at once; while
    // pressed the same 0.1 s wait as in drag applies.
    if (!pressed || t - lastTime >= holdRepeatSeconds)
        append(t, {recorded.back().x, recorded.back().y}, holdEvent);
}

void VectorPathRecorder::press(float time, VectorPathPoint point)
{
    if (recorded.empty())
        return;
    const float t = cleanTime(time);
    std::uint8_t flags = plainEvent;
    if (gestureMode)
    {
        // This hold cannot stay in the buffer: it lies at time t, and append would refuse the new
        // gesture's event at the same time.
        if (!pressed || t - lastTime >= holdRepeatSeconds)
            append(t, {recorded.back().x, recorded.back().y}, holdEvent);
        // The pause before the new gesture is carried by the new event's hold mark.
        if (recorded.size() >= 2 && (recorded.back().flags & RecordedVectorPath::holdMark) != 0)
            recorded.pop_back();
        flags = gestureAfterPauseEvent;
    }
    else
    {
        // Rest on the last point, then travel to the new press within 10 ms.
        const Event last = recorded.back();
        // After a release at 1.0 s, a press at 2.0 s moves the hold to 1.99 s and puts the new
        // point at 2.0 s. If a tick has already carried the hold past t - 10 ms, max keeps its
        // time and append drops the request.
        append(std::max(last.time, t - pressLeadInSeconds), {last.x, last.y}, holdEvent);
    }
    append(t, point, flags);
    pressed = true;
    lastTime = t;
}

// Records the final position, as a movement if the pointer moved and otherwise as the end of a
// rest. Later ticks then extend the rest until the next press.
void VectorPathRecorder::release(float time, VectorPathPoint point)
{
    if (!pressed)
        return;
    const float t = cleanTime(time);
    const Event last = recorded.back();
    if (!sameSpot(point.x, point.y, last.x, last.y))
    {
        append(t, point, plainEvent);
        lastTime = t;
    }
    else
        append(t, {last.x, last.y}, holdEvent);
    pressed = false;
}

// Reads the event after j, so j must not be the last; both callers stay within 1..n-2. An event
// also counts when the next one is a jump, as it is the point the jump leaves from.
bool VectorPathRecorder::structural(int j) const noexcept
{
    const auto& e = recorded[static_cast<size_t>(j)];
    const auto& next = recorded[static_cast<size_t>(j + 1)];
    constexpr auto jumpOrGesture = RecordedVectorPath::jumpMark | RecordedVectorPath::gestureStartMark;
    // For flags 0, 2, 0 both the first and second event qualify, being the start and end of the
    // rest.
    return (e.flags & jumpOrGesture) != 0 || (next.flags & RecordedVectorPath::jumpMark) != 0
        || (e.flags & RecordedVectorPath::holdMark) != (next.flags & RecordedVectorPath::holdMark);
}

int VectorPathRecorder::structuralPointCount() const noexcept
{
    const int n = eventCount();
    if (n < 3)
        return n;
    int count = 2;
    for (int j = 1; j <= n - 2; ++j)
        if (structural(j))
            ++count;
    return count;
}

RecordedVectorPath VectorPathRecorder::finish(float time)
{
    if (recorded.empty())
        return {};
    pressed = false;
    float cycle = std::max(cleanTime(time), minimumCycleSeconds);
    // The margin exceeds append's minimum time step, so the closing hold is not refused for lying
    // too close to the last event.
    cycle = std::max(cycle, recorded.back().time + endMarginSeconds);
    append(cycle, {recorded.back().x, recorded.back().y}, holdEvent);

    // Keep rule: the events the gesture structure depends on.
    constexpr int maxPoints = RecordedVectorPath::maximumPoints;
    const int n = eventCount();
    auto& kept = keptMarks;
    kept.assign(static_cast<size_t>(n), 0);
    kept.front() = 1;
    kept.back() = 1;
    int keptCount = n >= 2 ? 2 : 1;
    // When the structure alone has more points than fit, the earliest ones win, since the scan
    // stops at the limit; the last event is already counted.
    for (int j = 1; j <= n - 2 && keptCount <= maxPoints - 1; ++j)
        if (structural(j))
        {
            kept[static_cast<size_t>(j)] = 1;
            ++keptCount;
        }

    // Deviation rule: add the event farthest from its kept neighbours' timed line.
    while (keptCount < maxPoints)
    {
        int best = -1;
        // Starting at the threshold with a strict comparison means that points within tolerance
        // are never chosen, and the earliest wins a tie.
        float bestDeviation = deviationThreshold;
        int f = 0;
        for (int j = 1; j < n; ++j)
        {
            if (!kept[static_cast<size_t>(j)])
                continue;
            const auto& a = recorded[static_cast<size_t>(f)];
            const auto& b = recorded[static_cast<size_t>(j)];
            const float span = std::max(b.time - a.time, minimumSegmentSeconds);
            for (int k = f + 1; k < j; ++k)
            {
                const auto& e = recorded[static_cast<size_t>(k)];
                // The line is evaluated at the event's own time, so uneven speed along a straight
                // stroke counts as deviation too. Between (0, 0) at 0 s and (1, 0) at 1 s, an
                // event (0.4, 0.1) at 0.5 s is compared with (0.5, 0) and deviates by 0.1 + 0.1 =
                // 0.2.
                const float u = (e.time - a.time) / span;
                const float px = a.x + (b.x - a.x) * u;
                const float py = a.y + (b.y - a.y) * u;
                const float deviation = std::abs(e.x - px) + std::abs(e.y - py);
                if (deviation > bestDeviation)
                {
                    bestDeviation = deviation;
                    best = k;
                }
            }
            f = j;
        }
        if (best < 0)
            break;
        // Only one point is added per pass, because it changes the line its neighbours are
        // measured against.
        kept[static_cast<size_t>(best)] = 1;
        ++keptCount;
    }

    RecordedVectorPath path;
    int m = 0;
    for (int j = 0; j < n; ++j)
    {
        if (!kept[static_cast<size_t>(j)])
            continue;
        const auto& e = recorded[static_cast<size_t>(j)];
        const auto k = static_cast<size_t>(m++);
        path.points[k] = {e.x, e.y};
        // Times become shares of the cycle: 1.5 s in a 6 s cycle is stored as 0.25.
        path.times[k] = e.time / cycle;
        path.flags[k] = e.flags;
    }
    path.count = m;
    path.times[0] = 0.0f;
    if (m > 0)
        path.times[static_cast<size_t>(m - 1)] = 1.0f;
    path.hasFlags = true;
    path.timed = true;
    path.cycleSeconds = cycle;
    return path;
}
} // namespace tembra
