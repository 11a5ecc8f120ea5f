// The laws of the multi-segment envelope that its editor draws with too: the
// exponential curve of a segment, the function-rate frequency and the
// lengths of the 13 sync divisions. Plain functions; any thread.
#pragma once

#include <algorithm>
#include <cmath>

namespace tembra
{
// Exponential law of a curved segment: 0..1 over t 0..1 for a curve -1..1
// (k = 1000 c; |k| < 1e-5 is a straight line).
inline double msegExponentialShape(double t, float curve) noexcept
{
    const double k = std::clamp(1000.0 * curve, -1000.0, 1000.0);
    if (!(std::fabs(k) >= 1.0e-5))
        return t;
    return k > 0.0 ? (std::exp((t - 1.0) * k) - std::exp(-k)) / (1.0 - std::exp(-k)) : std::expm1(k * t) / std::expm1(k);
}

// Cycle frequency of a function-rate position (at most 1): 0.01 + 19.99 p^5 Hz.
inline double msegFunctionRateHz(double position) noexcept
{
    return 0.01 + 19.99 * std::pow(std::min(position, 1.0), 5.0);
}

// Quarter notes per cycle of the 13 sync divisions, in the order "4 Bars",
// "2 Bars", "1 Bar", "1/2", "1/4", "1/8", "1/16", "1/8T", "1/16T", "8 Bars",
// "16 Bars", "1/32", "1/64"; any other index means one bar.
inline double msegDivisionQuarterNotes(int index) noexcept
{
    static constexpr double table[] = { 16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 0.25, 1.0 / 3.0, 1.0 / 6.0, 32.0, 64.0, 0.125, 0.0625 };
    return index >= 0 && index <= 12 ? table[index] : 4.0;
}
} // namespace tembra
