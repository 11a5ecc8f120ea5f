// Sines of doubles rounded to float, several at once. Each result has the
// bits of static_cast<float>(std::sin(x)): a polynomial runs in four SIMD
// lanes (AVX2; other processors take std::sin throughout), and a lane whose
// value lies too close to a float rounding boundary for the polynomial's
// error bound (or whose argument is out of its range) takes std::sin itself.
#pragma once

#include <cmath>

namespace tembra
{
// [any] The argument of the effects' sine LFO at `phase`: 2 pi times the
// phase's fraction rounded to float, as ExpandedFx::lfo takes it. GCC 12 has
// been seen to drop the rounding where it vectorises a caller's loop; the
// empty asm keeps the float.
inline double fxLfoSineArgument(double phase) noexcept
{
    // Inside (0, 2) the floor is known (0 or 1).
    const double wrapped = phase > 0.0 && phase < 1.0   ? phase
                           : phase >= 1.0 && phase < 2.0 ? phase - 1.0
                                                         : phase - std::floor(phase);
    float fraction = static_cast<float>(wrapped);
#if defined(__GNUC__) && defined(__SSE2__)
    asm("" : "+x"(fraction));
#endif
    return 6.283185307179586 * static_cast<double>(fraction);
}

// [audio] out[k] = static_cast<float>(std::sin(x[k])) for k < count.
void fxLaneSines(const double* x, float* out, int count) noexcept;
} // namespace tembra
