// Seven-voice and vector-stack gain curves, interpolated through the generated
// tables (VoiceUnisonTableData.h).
#include "engine/voice/VoiceUnisonTables.h"
#include "engine/voice/VoiceUnisonTableData.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tembra
{
namespace
{
using voiceUnisonTables::sevenCentre;
using voiceUnisonTables::sevenCentreEndSlope;
using voiceUnisonTables::sevenSide;
using voiceUnisonTables::sevenSideEndSlope;
using voiceUnisonTables::vectorStackRows;

// Cubic through p0 at t = 0 and p1 at t = 1, with slopes m0 and m1 there. The slopes are per unit
// of the control, so they are multiplied by the segment width to match t, which always spans 0 to
// 1.
double hermite(double p0, double p1, double m0, double m1, double t, double width) noexcept
{
    const double t2 = t * t;
    const double t3 = t2 * t;
    return (2.0 * t3 - 3.0 * t2 + 1.0) * p0 + (t3 - 2.0 * t2 + t) * width * m0 + (-2.0 * t3 + 3.0 * t2) * p1
           + (t3 - t2) * width * m1;
}
} // namespace

// Spreads the mix over eight equal segments between nine table entries. A mix of 0.3 becomes 2.4,
// which is 0.4 of the way from entry 2 to entry 3. A non-finite mix counts as 0.
float sevenVoiceGain(bool centre, float mix) noexcept
{
    const auto& table = centre ? sevenCentre : sevenSide;
    const float endSlope = centre ? sevenCentreEndSlope : sevenSideEndSlope;
    const double s = std::clamp(std::isfinite(mix) ? static_cast<double>(mix) : 0.0, 0.0, 1.0) * 8.0;
    // At mix 1 the floor would be 8 and the next entry would lie past the table; holding it at 7
    // gives t = 1, which lands exactly on the last entry.
    const int step = std::min(static_cast<int>(std::floor(s)), 7);
    auto tangent = [&](int i) -> double {
        if (i <= 0)
            return table[1] - table[0];
        if (i >= 8)
            return endSlope;
        // The slope is the harmonic mean of the neighbouring steps: 1 and 3 give 1.5. At a peak,
        // dip or flat stretch it is 0, which prevents overshoot and also avoids dividing by zero.
        const double d0 = table[static_cast<std::size_t>(i)] - table[static_cast<std::size_t>(i - 1)];
        const double d1 = table[static_cast<std::size_t>(i + 1)] - table[static_cast<std::size_t>(i)];
        if (d0 * d1 <= 0.0)
            return 0.0;
        return 2.0 * d0 * d1 / (d0 + d1);
    };
    return static_cast<float>(hermite(table[static_cast<std::size_t>(step)], table[static_cast<std::size_t>(step + 1)],
                                      tangent(step), tangent(step + 1), s - step, 1.0));
}

// Each row interleaves centre and side gains at four unevenly spaced blends, so one offset selects
// the curve and a stride of two walks along it.
float vectorStackVoiceGain(int count, bool centre, float blend) noexcept
{
    const auto& row = vectorStackRows[static_cast<std::size_t>(std::clamp(count, 1, 16) - 1)];
    const std::size_t first = centre ? 0 : 1;
    const std::array<double, 4> v { row[first], row[first + 2], row[first + 4], row[first + 6] };
    const std::array<double, 4> x { 0.0, 0.5, 0.75, 1.0 };
    const double b = std::clamp(std::isfinite(blend) ? static_cast<double>(blend) : 0.0, 0.0, 1.0);
    const double d0 = (v[1] - v[0]) / 0.5;
    const double d1 = (v[2] - v[1]) / 0.25;
    const double d2 = (v[3] - v[2]) / 0.25;
    // A weighted harmonic mean, with the weights taken from the widths of the two segments. Equal
    // weights of 0.75 fit the two quarter-wide ones, while 1 and 1.25 allow for the half-wide
    // first one.
    auto inner = [](double a, double c, double wa, double wc) -> double {
        if (a * c <= 0.0)
            return 0.0;
        return (wa + wc) / (wa / a + wc / c);
    };
    const std::array<double, 4> m { d0, inner(d0, d1, 1.0, 1.25), inner(d1, d2, 0.75, 0.75), d2 };
    // A blend exactly on a knot belongs to the segment that starts there, with t = 0; a blend of
    // 0.6 is 0.4 of the way through the middle one.
    const std::size_t seg = b < 0.5 ? 0 : (b < 0.75 ? 1 : 2);
    const double width = x[seg + 1] - x[seg];
    const double t = (b - x[seg]) / width;
    return static_cast<float>(std::max(hermite(v[seg], v[seg + 1], m[seg], m[seg + 1], t, width), 0.0));
}
} // namespace tembra
