// Sines of doubles rounded to float, several at once. Each result has the
// bits of static_cast<float>(std::sin(x)): a polynomial runs in SIMD lanes,
// and a lane whose value lies too close to a float rounding boundary for the
// polynomial's error bound (or whose argument is out of its range) takes
// std::sin itself.
#pragma once

namespace tembra
{
// [audio] out[k] = static_cast<float>(std::sin(x[k])) for k < count.
void fxLaneSines(const double* x, float* out, int count) noexcept;
} // namespace tembra
