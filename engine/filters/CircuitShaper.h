// The rational saturator shared by the circuit models: a cheap tanh-like
// curve that reaches exactly +-1 at +-3 with zero slope there, so Newton
// solvers see a smooth, bounded nonlinearity.
//   T(u)  = u (u^2 + 27) / (9 u^2 + 27)    for -3 < u < 3, +-1 outside
//   T'(u) = 9 (u^2 - 9)^2 / (9 u^2 + 27)^2 inside, 0 outside
#pragma once

namespace tembra::circuit
{
inline double shape(double u) noexcept
{
    if (u >= 3.0)
        return 1.0;
    if (u <= -3.0)
        return -1.0;
    const double u2 = u * u;
    return u * (u2 + 27.0) / (9.0 * u2 + 27.0);
}

inline double shapeSlope(double u) noexcept
{
    if (u >= 3.0 || u <= -3.0)
        return 0.0;
    const double u2 = u * u;
    const double n = u2 - 9.0;
    const double d = 9.0 * u2 + 27.0;
    return 9.0 * n * n / (d * d);
}
} // namespace tembra::circuit
