// Point edits of a recorded path for the vector pad: the matching phase in an
// edited copy, and a point drag that follows the pointer through smoothing.
#include "engine/modulation/RecordedVectorPath.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
float timeAt(const RecordedVectorPath& path, int i) noexcept
{
    return path.timed ? path.times[static_cast<size_t>(i)] : static_cast<float>(i) / static_cast<float>(path.count - 1);
}

bool sameSpot(const VectorPathPoint& a, const VectorPathPoint& b) noexcept
{
    return std::abs(a.x - b.x) + std::abs(a.y - b.y) < 1.0e-6f;
}
} // namespace

float RecordedVectorPath::remapTime(float phase, const RecordedVectorPath& other) const noexcept
{
    if (!isValid() || other.count != count)
        return phase;
    const float p = std::isfinite(phase) ? std::clamp(phase, 0.0f, 1.0f) : 0.0f;
    int e = count - 1;
    for (int j = 1; j <= count - 2; ++j)
        if (timeAt(*this, j) >= p)
        {
            e = j;
            break;
        }
    const int s = e - 1;
    const float t0 = timeAt(*this, s);
    const float local = (p - t0) / std::max(timeAt(*this, e) - t0, 1.0e-9f);
    const float o0 = timeAt(other, s);
    return o0 + (timeAt(other, e) - o0) * local;
}

RecordedVectorPath RecordedVectorPath::movedPoint(int index, VectorPathPoint target, float smoothing, int radius) const noexcept
{
    RecordedVectorPath out = *this;
    if (!isValid())
        return out;
    const int i = std::clamp(index, 0, count - 1);
    const int r = std::max(radius, 1);
    const auto& anchor = points[static_cast<size_t>(i)];
    int lo = i;
    while (lo > 0 && sameSpot(points[static_cast<size_t>(lo - 1)], anchor))
        --lo;
    int hi = i;
    while (hi < count - 1 && sameSpot(points[static_cast<size_t>(hi + 1)], anchor))
        ++hi;

    RecordedVectorPath weights = *this;
    for (int h = 0; h < count; ++h)
    {
        const int d = h < lo ? lo - h : (h > hi ? h - hi : 0);
        const float w = std::max(1.0f - static_cast<float>(d) / static_cast<float>(r), 0.0f);
        weights.points[static_cast<size_t>(h)] = {w, w};
    }
    // Smoothing is linear in the points, so moving every point by delta * w
    // moves the smoothed point i by delta * (smoothed weight at i).
    const auto smoothedPath = smoothed(smoothing);
    const auto smoothedWeights = weights.smoothed(smoothing);
    const auto& s = smoothedPath.points[static_cast<size_t>(i)];
    const float scale = std::max(smoothedWeights.points[static_cast<size_t>(i)].x, 0.001f);
    const float dx = (target.x - s.x) / scale;
    const float dy = (target.y - s.y) / scale;
    for (int h = 0; h < count; ++h)
    {
        const auto k = static_cast<size_t>(h);
        const float w = weights.points[k].x;
        out.points[k] = {std::clamp(points[k].x + dx * w, -1.0f, 1.0f), std::clamp(points[k].y + dy * w, -1.0f, 1.0f)};
    }
    return out;
}
} // namespace tembra
