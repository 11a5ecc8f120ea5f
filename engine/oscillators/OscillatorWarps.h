// Internal to the oscillator's source files: the phase warps, forced inline
// into the renderers that read them per sample.
#pragma once

#include "engine/oscillators/OscillatorSteps.h"

namespace tembra
{
TEMBRA_OSC_INLINE double Oscillator::warpPhaseInline(double p, OscWarpMode mode, float amount) noexcept
{
    const double a = std::isfinite(amount) ? clampTo(static_cast<double>(amount), 0.0, 1.0) : 0.0;
    // Zero amount leaves the phase unchanged in the other modes, but bendBipolar is neutral at a =
    // 0.5 and must still bend here.
    if (a <= 1.0e-6 && mode != OscWarpMode::bendBipolar)
        return p;
    // b is the phase that maps to 0.5; the cases below keep it within 0.1..0.95, so neither
    // divisor reaches zero.
    const auto asym = [p](double b) { return p < b ? p * 0.5 / b : (p - b) * 0.5 / (1.0 - b) + 0.5; };
    // Phases 0, 0.5 and 1 stay fixed, and f = 0 is the identity; |f| up to 0.8 keeps the divisor
    // at least 0.2 for p in 0..1.
    const auto bend = [p](double f) {
        const double x = 2.0 * p - 1.0;
        return x * 0.5 * (f + 1.0) / (2.0 * f * std::abs(x) + 1.0 - f) + 0.5;
    };
    switch (mode)
    {
        case OscWarpMode::off: return p;
        case OscWarpMode::bendUp: return std::pow(p, 1.0 + 4.0 * a);
        case OscWarpMode::bendDown: return 1.0 - std::pow(1.0 - p, 1.0 + 4.0 * a);
        case OscWarpMode::asym:
        case OscWarpMode::pwm: return asym(0.5 + 0.45 * a);
        case OscWarpMode::fold:
        {
            // fmod by 2 is x itself below 2 and x - 2 (exact) below 4.
            const double x = p * (1.0 + 3.0 * a);
            double f = x >= 0.0 && x < 4.0 ? (x < 2.0 ? x : x - 2.0) : std::fmod(x, 2.0);
            // fmod keeps the sign of x, so negative phases need lifting before the mirror.
            if (f < 0.0)
                f += 2.0;
            return f <= 1.0 ? f : 2.0 - f;
        }
        case OscWarpMode::cycleSync:
        {
            // With a = 0.5 the rate is 2.875, so p = 0.5 gives 1.4375 and wraps to 0.4375.
            const double d = p * (1.0 + 15.0 * a * a * a);
            return d - std::floor(d);
        }
        case OscWarpMode::bendPositive: return bend(0.8 * a);
        case OscWarpMode::bendNegative: return bend(-0.8 * a);
        case OscWarpMode::bendBipolar: return bend(0.8 * (1.0 - 2.0 * a));
        case OscWarpMode::pulseWidth:
        {
            const double c = 1.0 - a;
            // The second test prevents division by zero at a = 1.
            return p < c && c > 1.0e-6 ? p / c : 0.0;
        }
        case OscWarpMode::asymPositive: return asym(0.5 - 0.4 * a);
        case OscWarpMode::asymNegative: return asym(0.5 + 0.4 * a);
        case OscWarpMode::selfPhaseDistortion: return p;
    }
    return p;
}
} // namespace tembra
