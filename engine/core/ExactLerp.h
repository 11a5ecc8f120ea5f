// Linear interpolation that lands exactly on its end points: a at t = 0, b at
// t = 1, and never overshoots when a and b lie on either side of 0.
#pragma once

namespace tembra
{
// [any] Exact-endpoint linear interpolation: exactly a at t = 0 and b at
// t = 1, and no overshoot when a and b straddle 0.
inline float exactLerp(float a, float b, float t) noexcept
{
    if (t == 1.0f)
        return b;
    if ((a <= 0.0f && b >= 0.0f) || (a >= 0.0f && b <= 0.0f))
        return t * b + (1.0f - t) * a;
    return a + t * (b - a);
}
} // namespace tembra
