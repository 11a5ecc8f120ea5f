// std::remainder(x, 1.0) without the library call for the read offsets the
// partial renderers take every sample (x a difference of two phases).
#pragma once

#include <cmath>

namespace tembra
{
// x minus the integer nearest to x (ties to even), exactly as
// std::remainder(x, 1.0), the sign of a zero result that of x. Inside
// (-1.5, 1.5) the nearest integer is -1, 0 or 1 and the difference is
// exact (Sterbenz); anything else (and NaN) goes to the library.
[[gnu::always_inline]] inline double unitRemainder(double x) noexcept
{
    if (x >= -0.5 && x <= 0.5)
        return x;
    if (x > 0.5 && x < 1.5)
        return x - 1.0; // x = 1 gives +0, as x's sign
    if (x < -0.5 && x > -1.5)
        return -(-x - 1.0); // x = -1 gives -0
    return std::remainder(x, 1.0);
}
} // namespace tembra
