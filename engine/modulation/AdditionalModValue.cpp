// Value law of the additional modulation destinations.
#include "engine/modulation/AdditionalModValue.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
// Maximum first, minimum last: a minimum above the maximum would win.
inline float clampToRange(float v, const AdditionalModDescriptor& d) noexcept
{
    if (v > d.maximum)
        v = d.maximum;
    if (v < d.minimum)
        v = d.minimum;
    return v;
}

float warped(float base, float m, const AdditionalModDescriptor& d, double h) noexcept
{
    const double minimum = d.minimum;
    const double span = static_cast<double>(d.maximum) - minimum;
    // With h = -5 curve is about -0.993, so an x above about 1.007 would leave the domain of
    // log1p; the clamp prevents that.
    const double x = std::clamp((static_cast<double>(base) - minimum) / span, 0.0, 1.0);
    const double curve = std::expm1(h);
    double p = std::log1p(curve * x) / h;
    p = std::clamp(static_cast<double>(m) * d.depth + p, 0.0, 1.0);
    return static_cast<float>(span * std::expm1(h * p) / curve + minimum);
}

// Ratio 1 sits at dial position 0.5. Base 2 gives q = 1 and p = 2/3; a shift of -1/3 then lands at
// p = 1/3, ratio 0.5.
float ratioDial(float base, float m, const AdditionalModDescriptor& d) noexcept
{
    // The floor keeps the reciprocal finite for a base of 0 or below, which then ends at the
    // dial's low stop.
    const float q = base >= 1.0f ? base - 1.0f : 1.0f - 1.0f / std::max(base, 0.0001f);
    const float p = std::clamp(q / 6.0f + 0.5f + m * d.depth, 0.0f, 1.0f);
    const float r = p >= 0.5f ? 1.0f + 6.0f * (p - 0.5f) : 1.0f / (1.0f + 6.0f * (0.5f - p));
    return clampToRange(r, d);
}
} // namespace

float additionalModulatedValue(float base, float modulation, const AdditionalModDescriptor& d) noexcept
{
    if (!std::isfinite(base))
        base = d.minimum > 0.0f ? d.minimum : std::min(d.maximum, 0.0f);
    // A NaN must go before the clamp, whose comparisons it would all fail.
    float m = std::isfinite(modulation) ? modulation : 0.0f;
    m = std::clamp(m, -1.0f, 1.0f);

    switch (static_cast<AdditionalModLaw>(d.mapping))
    {
    case AdditionalModLaw::octave:
        return clampToRange(base * std::exp2(m * d.depth), d);
    case AdditionalModLaw::warpedPlus8:
        return warped(base, m, d, 8.0);
    case AdditionalModLaw::warpedMinus5:
        return warped(base, m, d, -5.0);
    case AdditionalModLaw::warpedPlus6:
        return warped(base, m, d, 6.0);
    case AdditionalModLaw::ratioDial:
        return ratioDial(base, m, d);
    case AdditionalModLaw::integer:
        return std::round(clampToRange(base + m * d.depth, d));
    default:
        return clampToRange(base + m * d.depth, d);
    }
}
} // namespace tembra
