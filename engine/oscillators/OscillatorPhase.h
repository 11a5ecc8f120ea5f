// An oscillator phase in [0, 1): its wrap and its advance by an increment,
// the one step every renderer (per sample and per block) takes.
#pragma once

#include <cmath>

namespace tembra
{
// Wraps into [0, 1) only when outside; a non-finite phase becomes 0.
inline double wrapUnitPhase(double p) noexcept
{
    if (p >= 0.0 && p < 1.0)
        return p;
    if (!std::isfinite(p))
        return 0.0;
    p -= std::floor(p);
    return p < 0.0 ? p + 1.0 : p;
}

// phase += inc; at or past 1 the whole part comes off (wrapped says so);
// anything left outside [0, 1) is wrapped.
[[gnu::always_inline]] inline void advanceUnitPhase(double& phase, double inc, bool& wrapped) noexcept
{
    double p = phase + inc;
    wrapped = false;
    if (p >= 1.0)
    {
        p -= std::floor(p);
        wrapped = true;
    }
    if (!(p >= 0.0 && p < 1.0))
        p = wrapUnitPhase(p);
    phase = p;
}
} // namespace tembra
