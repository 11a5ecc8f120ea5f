#include "engine/effects/FxLaneSines.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tembra
{
namespace laneSines
{
#if defined(__SSE2__)
// pi / 2 in two parts; the first has 33 significant bits, so n x part1 is
// exact for the quadrants reduced here and x - n x part1 loses nothing.
constexpr double twoOverPi = 6.36619772367581382433e-01;
constexpr double halfPi1 = 1.57079632673412561417e+00;
constexpr double halfPi1Tail = 6.07710050650619224932e-11;
// Arguments up to this size reduce with an absolute error under 1e-24.
constexpr double largestArgument = 64.0;

// Taylor terms of sin and cos on |r| <= pi / 4; the first omitted term is
// below 2^-62 of the value there.
constexpr double s1 = -1.0 / 6.0, s2 = 1.0 / 120.0, s3 = -1.0 / 5040.0, s4 = 1.0 / 362880.0,
                 s5 = -1.0 / 39916800.0, s6 = 1.0 / 6227020800.0, s7 = -1.0 / 1307674368000.0,
                 s8 = 1.0 / 355687428096000.0;
constexpr double c2 = 1.0 / 24.0, c3 = -1.0 / 720.0, c4 = 1.0 / 40320.0, c5 = -1.0 / 3628800.0,
                 c6 = 1.0 / 479001600.0, c7 = -1.0 / 87178291200.0, c8 = 1.0 / 20922789888000.0,
                 c9 = -1.0 / 6402373705728000.0;
// The polynomial's value is within 2^-50 of the true sine (relative) plus
// 2^-79 (absolute), and std::sin's within one double ulp. A margin well
// above both: every value within it rounds to the same float, or the lane
// falls back.
constexpr double relativeMargin = 0x1p-44;
constexpr double absoluteMargin = 0x1p-72;

inline __m128d mul(__m128d a, __m128d b) noexcept { return _mm_mul_pd(a, b); }
inline __m128d add(__m128d a, __m128d b) noexcept { return _mm_add_pd(a, b); }
inline __m128d set(double v) noexcept { return _mm_set1_pd(v); }

// Two lanes: the rounded results in the low half of the return, and in
// `accepted` a two-bit mask of the lanes whose result stands.
inline __m128 twoSines(__m128d x, int& accepted) noexcept
{
    const __m128i n = _mm_cvtpd_epi32(mul(x, set(twoOverPi)));
    const __m128d nd = _mm_cvtepi32_pd(n);
    const __m128d r = _mm_sub_pd(_mm_sub_pd(x, mul(nd, set(halfPi1))), mul(nd, set(halfPi1Tail)));
    const __m128d z = mul(r, r);

    __m128d ps = add(set(s7), mul(z, set(s8)));
    ps = add(set(s6), mul(z, ps));
    ps = add(set(s5), mul(z, ps));
    ps = add(set(s4), mul(z, ps));
    ps = add(set(s3), mul(z, ps));
    ps = add(set(s2), mul(z, ps));
    ps = add(set(s1), mul(z, ps));
    const __m128d sine = add(r, mul(mul(r, z), ps));

    __m128d pc = add(set(c8), mul(z, set(c9)));
    pc = add(set(c7), mul(z, pc));
    pc = add(set(c6), mul(z, pc));
    pc = add(set(c5), mul(z, pc));
    pc = add(set(c4), mul(z, pc));
    pc = add(set(c3), mul(z, pc));
    pc = add(set(c2), mul(z, pc));
    const __m128d cosine = add(set(1.0), add(mul(z, set(-0.5)), mul(mul(z, z), pc)));

    // Quadrant n mod 4: sin, cos, -sin, -cos.
    const __m128i q = _mm_shuffle_epi32(n, _MM_SHUFFLE(1, 1, 0, 0)); // each int32 into its 64-bit lane
    const __m128d useCos = _mm_castsi128_pd(_mm_cmpeq_epi32(_mm_and_si128(q, _mm_set1_epi32(1)), _mm_set1_epi32(1)));
    const __m128d negate = _mm_castsi128_pd(_mm_slli_epi64(_mm_and_si128(q, _mm_set1_epi64x(2)), 62));
    const __m128d v = _mm_xor_pd(_mm_or_pd(_mm_and_pd(useCos, cosine), _mm_andnot_pd(useCos, sine)), negate);

    const __m128d magnitude = _mm_andnot_pd(set(-0.0), v);
    const __m128d margin = add(mul(magnitude, set(relativeMargin)), set(absoluteMargin));
    const __m128 below = _mm_cvtpd_ps(_mm_sub_pd(v, margin));
    const __m128 above = _mm_cvtpd_ps(add(v, margin));
    const int same = _mm_movemask_ps(_mm_cmpeq_ps(below, above)) & 3;
    const int inRange = _mm_movemask_pd(_mm_cmple_pd(_mm_andnot_pd(set(-0.0), x), set(largestArgument)));
    accepted = same & inRange;
    return above;
}
#endif
} // namespace laneSines

void fxLaneSines(const double* x, float* out, int count) noexcept
{
    int k = 0;
#if defined(__SSE2__)
    alignas(16) float y[4];
    const auto finish = [&](int lanes, int accepted) noexcept {
        for (int j = 0; j < lanes; ++j)
            out[k + j] = (accepted & (1 << j)) != 0 ? y[j] : static_cast<float>(std::sin(x[k + j]));
    };
    for (; k + 2 <= count; k += 2)
    {
        int accepted = 0;
        _mm_store_ps(y, laneSines::twoSines(_mm_loadu_pd(x + k), accepted));
        finish(2, accepted);
    }
    if (k < count)
    {
        int accepted = 0;
        _mm_store_ps(y, laneSines::twoSines(_mm_set1_pd(x[k]), accepted));
        finish(1, accepted);
        ++k;
    }
#endif
    for (; k < count; ++k)
        out[k] = static_cast<float>(std::sin(x[k]));
}
} // namespace tembra
