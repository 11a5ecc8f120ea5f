// Evaluation of BreakpointCurve (see the header for the two forms).
#include "engine/modulation/BreakpointCurve.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
int clampedCount(std::int32_t count) noexcept
{
    // Only the upper end is limited, so a negative count passes through; callers test for n <= 0
    // before they index a point.
    return std::min<int>(count, BreakpointCurve::maximumPoints);
}

// First segment i with x < x(i+1) and a positive span, or -1 when none.
int findSegment(const BreakpointCurve& c, int n, double x) noexcept
{
    // Taking the first match relies on non-decreasing x. With points at 0, 0.5, 0.5 and 1, an x of
    // exactly 0.5 fails segment 0 and the zero-width segment 1 and lands in segment 2, so a jump
    // yields its right-hand value.
    for (int i = 0; i + 1 < n; ++i)
    {
        const double x0 = c.pointX[static_cast<size_t>(i)];
        const double x1 = c.pointX[static_cast<size_t>(i + 1)];
        if (x < x1 && x1 - x0 > 0.0)
            return i;
    }
    return -1;
}

float waveformBend(float t, float c) noexcept
{
    if (!(std::fabs(c) >= 1.0e-5f)) // near zero, or NaN: linear
        return t;
    // The limit keeps expm1 finite in single precision, which overflows near an argument of 88.
    c = std::clamp(c, -20.0f, 20.0f);
    return std::expm1(c * t) / std::expm1(c);
}

double transferBend(double t, double c) noexcept
{
    // The extreme bends become steps: the strongly negative one jumps to 1 just after the segment
    // starts, the strongly positive one stays at 0 until its end.
    if (c <= -999.0)
        return t > 0.0 ? 1.0 : 0.0;
    if (c >= 999.0)
        return t >= 1.0 ? 1.0 : 0.0;
    if (!(std::fabs(c) >= 1.0e-5)) // near zero, or NaN: linear
        return t;
    c = std::clamp(c, -1000.0, 1000.0);
    if (c < 0.0)
        return std::expm1(c * t) / std::expm1(c);
    // Overflow-free form of expm1(c t) / expm1(c) for large positive c.
    return (std::exp((t - 1.0) * c) - std::exp(-c)) / (1.0 - std::exp(-c));
}
} // namespace

float BreakpointCurve::evaluate(float x) const noexcept
{
    const int n = clampedCount(pointCount);
    if (n <= 0)
        return 0.0f;
    if (n == 1 || x < pointX[0])
        return pointY[0];
    const int i = findSegment(*this, n, x);
    // No segment matches at or beyond the last point, and none matches a NaN input, so both give
    // the last y.
    if (i < 0)
        return pointY[static_cast<size_t>(n - 1)];
    const auto k = static_cast<size_t>(i);
    const float t = std::clamp((x - pointX[k]) / (pointX[k + 1] - pointX[k]), 0.0f, 1.0f);
    return pointY[k] + (pointY[k + 1] - pointY[k]) * waveformBend(t, pointShape[k]);
}

float BreakpointCurve::evaluateTransfer(float input) const noexcept
{
    float x = input;
    if (!std::isfinite(x) || x < 0.0f)
        x = 0.0f;
    else if (x > 1.0f)
        x = 1.0f;
    const int n = clampedCount(pointCount);
    if (n <= 0)
        return x;
    // Rounding goes down to the grid: 0.5 becomes 32767/65535, while 1 stays exactly 1.
    const double q = std::floor(static_cast<double>(x) * 65535.0) / 65535.0;
    if (q < pointX[0])
        return pointY[0];
    // This last y stands when there is a single point or when q lies at or past the final one.
    double result = pointY[static_cast<size_t>(n - 1)];
    const int i = n >= 2 ? findSegment(*this, n, q) : -1;
    if (i >= 0)
    {
        const auto k = static_cast<size_t>(i);
        const double x0 = pointX[k];
        const double x1 = pointX[k + 1];
        const double t = std::clamp((q - x0) / (x1 - x0), 0.0, 1.0);
        result = pointY[k] + (static_cast<double>(pointY[k + 1]) - pointY[k]) * transferBend(t, pointShape[k]);
    }
    return static_cast<float>(std::clamp(result, 0.0, 1.0));
}
} // namespace tembra
