// Operations of RecordedVectorPath: evaluation, looping, crop, pause removal,
// smoothing and the geometric transform. All fixed-size, no allocation.
#include "engine/modulation/RecordedVectorPath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tembra
{
namespace
{
// Evaluates a recorded path of points and derives edited copies of it. stroke reads one pass by
// either of two laws: timed paths search their time stamps and join points by lines, untimed ones
// space the points evenly and run a cubic through them. cycle adds a blended return to the start,
// and cropped samples its new points through stroke. The editing methods are const and start from
// a copy, so the source path stays as it was. A flag on a point describes the step that leads into
// it, which evaluation, pause removal and smoothing rely on.
constexpr int maxPoints = RecordedVectorPath::maximumPoints;

// Runs from 0 to 1 with zero slope at both ends, so a blend starts and stops without a kink; u =
// 0.5 gives 0.5.
float smootherStep(float u) noexcept
{
    return u * u * u * (u * (u * 6.0f - 15.0f) + 10.0f);
}

float finiteOr(float value, float fallback) noexcept
{
    return std::isfinite(value) ? value : fallback;
}

// Monotone cubic Hermite between p0 and p1 (one coordinate); never overshoots.
float monotoneCubic(float before, bool hasBefore, float p0, float p1, float after, bool hasAfter, float t) noexcept
{
    // Each tangent is the harmonic mean of the two neighbouring differences: 1 and 3 give 1.5.
    // Where the direction turns, or a neighbour is missing, it stays 0 and the curve flattens at
    // that point.
    const float d = p1 - p0;
    float m0 = 0.0f;
    float m1 = 0.0f;
    if (hasBefore)
    {
        const float dPrev = p0 - before;
        // A positive product means equal signs and no zero, so the sum below can't vanish.
        if (d * dPrev > 0.0f)
            m0 = 2.0f * d * dPrev / (d + dPrev);
    }
    if (hasAfter)
    {
        const float dNext = after - p1;
        if (d * dNext > 0.0f)
            m1 = 2.0f * d * dNext / (d + dNext);
    }
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float v = (2.0f * t3 - 3.0f * t2 + 1.0f) * p0 + (t3 - 2.0f * t2 + t) * m0
                  + (-2.0f * t3 + 3.0f * t2) * p1 + (t3 - t2) * m1;
    return std::clamp(v, std::min(p0, p1), std::max(p0, p1));
}

VectorPathPoint lerpPoint(const VectorPathPoint& a, const VectorPathPoint& b, float t) noexcept
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// The path's point at a fractional index, clamped to the points.
VectorPathPoint atIndex(const std::array<VectorPathPoint, maxPoints>& pts, int count, double index) noexcept
{
    index = std::clamp(index, 0.0, static_cast<double>(count - 1));
    // The last index would have no right neighbour, so it is read as the end of the segment
    // before: count 5 and index 4 give i = 3 with fraction 1. This needs at least two points.
    const int i = std::min(static_cast<int>(index), count - 2);
    return lerpPoint(pts[static_cast<size_t>(i)], pts[static_cast<size_t>(i + 1)], static_cast<float>(index - i));
}
} // namespace

bool operator==(const VectorPathPoint& a, const VectorPathPoint& b) noexcept
{
    // Comparing bits makes a NaN equal to itself, but also makes 0.0 and -0.0 differ.
    return std::memcmp(&a, &b, sizeof(VectorPathPoint)) == 0;
}

bool operator==(const VectorPathTools& a, const VectorPathTools& b) noexcept
{
    return std::memcmp(&a.smooth, &b.smooth, sizeof(float)) == 0
        && std::memcmp(&a.rotationDegrees, &b.rotationDegrees, sizeof(float)) == 0
        && a.flipX == b.flipX && a.flipY == b.flipY;
}

// Bit-wise on the arrays, so a NaN compares equal to itself and an unchanged
// path never looks changed.
bool operator==(const RecordedVectorPath& a, const RecordedVectorPath& b) noexcept
{
    // The arrays are compared at full size, so entries beyond count matter too: two paths with the
    // same used points can still differ.
    return a.count == b.count && a.hasFlags == b.hasFlags && a.timed == b.timed && a.revision == b.revision
        && std::memcmp(&a.cycleSeconds, &b.cycleSeconds, sizeof(float)) == 0
        && std::memcmp(a.points.data(), b.points.data(), sizeof(a.points)) == 0
        && std::memcmp(a.times.data(), b.times.data(), sizeof(a.times)) == 0
        && std::memcmp(a.flags.data(), b.flags.data(), sizeof(a.flags)) == 0;
}

VectorPathPoint RecordedVectorPath::stroke(float phase, bool reverse, bool quantize, int steps) const noexcept
{
    if (!isValid())
        return {};
    float q = reverse ? 1.0f - phase : phase;
    q = std::isfinite(q) ? std::clamp(q, 0.0f, 1.0f) : 0.0f;
    const int n = count;

    if (timed)
    {
        const auto first = times.begin();
        // Finds the first time later than q, so h - 1 is the last point already reached; of
        // several points with one time the last wins. The first n times must be ascending.
        const int h = static_cast<int>(std::upper_bound(first, first + n, q) - first);
        const VectorPathPoint& held = points[static_cast<size_t>(std::max(h - 1, 0))];
        // On a timed path quantize holds the recorded points themselves and `steps` has no effect.
        // h == 0 means q lies before the first time, h >= n at or after the last.
        if (quantize || h == 0 || h >= n)
            return held;
        // The mark sits on the point being approached, so the old position is held until that
        // point's time comes.
        if (hasFlags && (flags[static_cast<size_t>(h)] & jumpMark) != 0)
            return held;
        const float t0 = times[static_cast<size_t>(h - 1)];
        const float t1 = times[static_cast<size_t>(h)];
        const float span = t1 - t0;
        if (!(span > 0.0f))
            return held;
        const float t = std::clamp((q - t0) / span, 0.0f, 1.0f);
        return lerpPoint(held, points[static_cast<size_t>(h)], t);
    }

    // Phase 1 is left alone so that the last point can be reached. With 8 steps, q = 0.3 becomes 2
    // / 8 = 0.25.
    if (quantize && q < 1.0f)
    {
        const float s = static_cast<float>(std::max(steps, 2));
        q = std::floor(q * s) / s;
    }
    const float u = q * static_cast<float>(n - 1);
    // At q = 1 this picks the last segment with t = 1 rather than reading past the points.
    const int f = std::min(static_cast<int>(u), n - 2);
    const float t = u - static_cast<float>(f);
    const auto k = static_cast<size_t>(f);
    const bool hasBefore = f > 0;
    const bool hasAfter = f + 2 < n;
    const VectorPathPoint& before = points[hasBefore ? k - 1 : k];
    const VectorPathPoint& after = points[hasAfter ? k + 2 : k + 1];
    return {monotoneCubic(before.x, hasBefore, points[k].x, points[k + 1].x, after.x, hasAfter, t),
            monotoneCubic(before.y, hasBefore, points[k].y, points[k + 1].y, after.y, hasAfter, t)};
}

VectorPathPoint RecordedVectorPath::cycle(float phase, float returnFraction, bool reverse) const noexcept
{
    if (!isValid())
        return {};
    const float r = std::isfinite(returnFraction) ? std::clamp(returnFraction, 0.0f, 0.5f) : 0.0f;
    float p = std::isfinite(phase) ? phase - std::floor(phase) : 0.0f;
    // A tiny negative phase can round up to exactly 1 in the line above; it belongs to the start
    // of the cycle.
    if (p >= 1.0f)
        p = 0.0f;
    // With r = 0.2 the stroke fills phases 0 to 0.8: phase 0.4 reads the stroke at 0.5, and 0.9
    // lies halfway along the return. As r is at most 0.5, the division by c is never by zero.
    const float c = 1.0f - r;
    if (r <= 0.0f || p <= c)
        return stroke(p / c, reverse, false, 8);
    const float u = std::clamp((p - c) / r, 0.0f, 1.0f);
    const float w = smootherStep(u);
    const VectorPathPoint end = stroke(1.0f, reverse, false, 8);
    const VectorPathPoint start = stroke(0.0f, reverse, false, 8);
    return {end.x + (start.x - end.x) * w, end.y + (start.y - end.y) * w};
}

RecordedVectorPath RecordedVectorPath::cropped(float start, float end, bool quantize) const noexcept
{
    RecordedVectorPath out = *this;
    // The end is settled first, at 0.01 or more, so the start's upper limit can't go negative and
    // the kept window has a width of at least about 0.01.
    const float e = std::isfinite(end) ? std::clamp(end, 0.01f, 1.0f) : 1.0f;
    const float s = std::isfinite(start) ? std::clamp(start, 0.0f, e - 0.01f) : 0.0f;
    if (!isValid() || (s == 0.0f && e == 1.0f))
        return out;
    // Scaling the length keeps the speed of movement: 0.25..0.75 of a 4 s path lasts 2 s.
    out.cycleSeconds = (e - s) * cycleSeconds;
    const float length = e - s;

    if (timed)
    {
        int n = 0;
        out.points[0] = stroke(s, false, quantize, 8);
        out.times[0] = 0.0f;
        out.flags[0] = 0;
        ++n;
        // Interior points: at most maxPoints - 2 so the end point always fits.
        for (int i = 0; i < count && n < maxPoints - 1; ++i)
        {
            const auto k = static_cast<size_t>(i);
            // Both comparisons are strict because points at s and e are made separately by stroke.
            // For a crop of 0.25..0.75, time 0.6 becomes 0.7.
            if (times[k] > s && times[k] < e)
            {
                out.points[static_cast<size_t>(n)] = points[k];
                out.times[static_cast<size_t>(n)] = (times[k] - s) / length;
                out.flags[static_cast<size_t>(n)] = flags[k];
                ++n;
            }
        }
        // The new end point cuts the step into the first point at or after e, so it takes over
        // that point's flag; a jump stays a jump.
        std::uint8_t endFlag = flags[static_cast<size_t>(count - 1)];
        for (int i = 0; i < count; ++i)
        {
            if (times[static_cast<size_t>(i)] >= e)
            {
                endFlag = flags[static_cast<size_t>(i)];
                break;
            }
        }
        out.points[static_cast<size_t>(n)] = stroke(e, false, quantize, 8);
        out.times[static_cast<size_t>(n)] = 1.0f;
        out.flags[static_cast<size_t>(n)] = endFlag;
        ++n;
        out.count = n;
        out.timed = true;
        return out;
    }

    // Untimed points carry no times to cut at, so the curve is sampled afresh at even distances,
    // reaching e at k = 255.
    for (int k = 0; k < maxPoints; ++k)
        out.points[static_cast<size_t>(k)] = stroke(s + length * static_cast<float>(k) / 255.0f, false, false, 8);
    out.count = maxPoints;
    return out;
}

RecordedVectorPath RecordedVectorPath::withoutPauses(bool equalSteps) const noexcept
{
    RecordedVectorPath out = *this;
    if (!isValid())
        return out;
    const int n = count;
    std::array<double, maxPoints> durations {};
    double total = 0.0;
    // Remembers a gesture start until the next movement, so that a closing pause after it keeps
    // 0.125 s instead of vanishing.
    bool gestureSinceMove = false;
    for (int i = 0; i + 1 < n; ++i)
    {
        const auto k = static_cast<size_t>(i);
        const std::uint8_t nextFlags = hasFlags ? flags[k + 1] : 0;
        if ((nextFlags & gestureStartMark) != 0)
            gestureSinceMove = true;
        const double dx = static_cast<double>(points[k + 1].x) - points[k].x;
        const double dy = static_cast<double>(points[k + 1].y) - points[k].y;
        const bool moves = std::fabs(dx) + std::fabs(dy) >= 1.0e-6;
        const bool last = i + 2 == n;
        // The order of the tests matters: a jump gets 0.125 s even if it doesn't move, and pauses
        // shrink to a microsecond rather than zero. Four untimed points over 3 s with a still
        // middle step give 1, 0.000001 and 1 s.
        double d;
        if ((nextFlags & jumpMark) != 0)
            d = 0.125;
        else if (equalSteps && timed && moves)
            d = 0.125;
        else if (!moves || (nextFlags & holdMark) != 0)
            d = (last && gestureSinceMove) ? 0.125 : 1.0e-6;
        else
        {
            const double t0 = timed ? static_cast<double>(times[k]) : static_cast<double>(i) / (n - 1);
            const double t1 = timed ? static_cast<double>(times[k + 1]) : static_cast<double>(i + 1) / (n - 1);
            d = (t1 - t0) * static_cast<double>(cycleSeconds);
        }
        if (!(d >= 1.0e-6)) // also catches NaN from damaged times
            d = 1.0e-6;
        if (moves)
            gestureSinceMove = false;
        durations[k] = d;
        total += d;
    }
    // The floor applies to the stored length only; the times below are divided by the true total,
    // which is above zero because each step lasts at least a microsecond.
    out.cycleSeconds = static_cast<float>(std::max(total, 0.01));
    out.timed = true;
    out.times[0] = 0.0f;
    double running = 0.0;
    for (int i = 1; i < n - 1; ++i)
    {
        running += durations[static_cast<size_t>(i - 1)];
        // Shrunken pauses can round to the same float, so each time is pushed at least one float
        // above the one before, while `hi` leaves room below 1 for the points still to come.
        const float lo = std::nextafter(out.times[static_cast<size_t>(i - 1)], 2.0f);
        const float hi = 1.0f - 1.0e-7f * static_cast<float>(n - i);
        out.times[static_cast<size_t>(i)] = std::min(std::max(static_cast<float>(running / total), lo), hi);
    }
    out.times[static_cast<size_t>(n - 1)] = 1.0f;
    return out;
}

RecordedVectorPath RecordedVectorPath::smoothed(float amount) const noexcept
{
    RecordedVectorPath out = *this;
    const float a = (std::isfinite(amount) && amount > 0.0f) ? std::min(amount, 1.0f) : 0.0f;
    if (a <= 0.0f || !isValid() || count < 3)
        return out;
    const int n = count;
    // The reach grows with the number of points, so the smoothed share of the path stays similar:
    // at full amount 256 points give 8, 52 points give 2.4.
    const double radius = 1.0 + 7.0 * a * (n - 1) / 255.0;
    // At most 0.25, where a point becomes half itself and a quarter of each neighbour.
    const float k = a / 4.0f;

    // Per point: the last marked point before it and the point before the
    // next marked point after it, so smoothing never crosses a mark.
    std::array<int, maxPoints> lowBound {};
    std::array<int, maxPoints> highBound {};
    std::array<bool, maxPoints> pinned {};
    if (hasFlags)
    {
        int lastMark = 0;
        for (int l = 0; l < n; ++l)
        {
            // Stored before the update, so a marked point looks back to the mark before it, not to
            // itself.
            lowBound[static_cast<size_t>(l)] = lastMark;
            if (flags[static_cast<size_t>(l)] != 0)
                lastMark = l;
        }
        int nextMark = -1;
        for (int l = n - 1; l >= 0; --l)
        {
            // Stops one short of the next mark, as that point already lies beyond the marked step.
            // With a mark at 5 alone, point 3 may read up to 4, and point 7 down to 5.
            highBound[static_cast<size_t>(l)] = nextMark < 0 ? n - 1 : nextMark - 1;
            if (flags[static_cast<size_t>(l)] != 0)
                nextMark = l;
        }
        for (int l = 1; l + 1 < n; ++l)
        {
            const auto i = static_cast<size_t>(l);
            // Marked points stay put, and so does the point just before a jump or hold, which
            // keeps both ends of such a step in place.
            pinned[i] = flags[i] != 0 || (flags[i + 1] & (jumpMark | holdMark)) != 0;
        }
    }
    else
    {
        lowBound.fill(0);
        highBound.fill(n - 1);
    }

    // Each pass reads only the result of the pass before, so the order of the points has no
    // influence.
    std::array<VectorPathPoint, maxPoints> previous = points;
    for (int pass = 0; pass < 3; ++pass)
    {
        for (int l = 1; l + 1 < n; ++l)
        {
            const auto i = static_cast<size_t>(l);
            if (pinned[i])
                continue;
            const VectorPathPoint A = atIndex(previous, n, std::max(l - radius, static_cast<double>(lowBound[i])));
            const VectorPathPoint B = atIndex(previous, n, std::min(l + radius, static_cast<double>(highBound[i])));
            const VectorPathPoint& P = previous[i];
            out.points[i] = {P.x + k * (A.x + B.x - 2.0f * P.x), P.y + k * (A.y + B.y - 2.0f * P.y)};
        }
        previous = out.points;
    }
    return out;
}

RecordedVectorPath RecordedVectorPath::transformed(const VectorPathTools& tools) const noexcept
{
    RecordedVectorPath out = smoothed(tools.smooth);
    if (!isValid())
        return out;
    const float degrees = finiteOr(tools.rotationDegrees, 0.0f);
    const float angle = degrees * 0.017453292f;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    for (int i = 0; i < count; ++i)
    {
        auto& p = out.points[static_cast<size_t>(i)];
        // Flipping comes before rotation, and swapping them changes the result: (1, 0) with flipX
        // and 90 degrees ends at (0, -1), the other way round at (0, 1).
        const float x = tools.flipX ? -p.x : p.x;
        const float y = tools.flipY ? -p.y : p.y;
        // Rotates about the origin without limiting the result, so (1, 1) turned by 45 degrees
        // reaches y = 1.41.
        p = {x * c - y * s, x * s + y * c};
    }
    return out;
}
} // namespace tembra
