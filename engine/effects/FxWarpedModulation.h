// Modulation of a control on a warped axis (curve constant k > 0): the value
// is mapped to log1p(expm1(k) x (v - lo) / (hi - lo)) / k, the offset is added
// there, and the sum is mapped back. Values in the middle of the axis sit near
// the lower end of the range, and one unit of offset sweeps the whole range.
#pragma once

#include "engine/core/FiniteValue.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
// [any] v modulated by offset m over lo..hi; a zero or non-finite offset just clamps.
inline float warpedModulation(float v, float m, float lo, float hi, float k) noexcept
{
    if (m == 0.0f || !isFiniteValue(m))
        return std::clamp(v, lo, hi);
    const double ek = std::expm1(static_cast<double>(k));
    const double n = std::log1p(ek * (static_cast<double>(v) - lo) / (static_cast<double>(hi) - lo)) / k + m;
    return static_cast<float>(lo + (static_cast<double>(hi) - lo) * std::expm1(k * std::clamp(n, 0.0, 1.0)) / ek);
}
} // namespace tembra
