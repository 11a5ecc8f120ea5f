// Modulation of a control on a warped axis with curve constant k > 0: the
// value's position n = log1p(expm1(k) x (v - lo) / (hi - lo)) / k moves by the
// offset m and maps back through expm1(k n) / expm1(k). Mid-axis lies near the
// lower end of the range; one unit of offset sweeps the whole range. A zero or
// non-finite offset only clamps.
#pragma once

#include "engine/core/FiniteValue.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
// [any]
inline float warpedModulation(float value, float offset, float lo, float hi, float k) noexcept
{
    if (offset == 0.0f || !isFiniteValue(offset))
        return std::clamp(value, lo, hi);
    const double span = static_cast<double>(hi) - lo;
    const double e = std::expm1(static_cast<double>(k));
    const double position = std::clamp((static_cast<double>(value) - lo) / span, 0.0, 1.0);
    const double n = std::log1p(e * position) / k + offset;
    return static_cast<float>(lo + span * std::expm1(k * std::clamp(n, 0.0, 1.0)) / e);
}
} // namespace tembra
