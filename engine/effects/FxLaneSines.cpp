#include "engine/effects/FxLaneSines.h"

#include <cmath>

#if defined(__SSE2__)
#include <immintrin.h>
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

// The same operations in four lanes, on processors with AVX2.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d set4(double v) noexcept { return _mm256_set1_pd(v); }

[[gnu::target("avx2"), gnu::always_inline]] inline __m128 fourSines(__m256d x, int& accepted) noexcept
{
    const __m128i n = _mm256_cvtpd_epi32(_mm256_mul_pd(x, set4(twoOverPi)));
    const __m256d nd = _mm256_cvtepi32_pd(n);
    const __m256d r = _mm256_sub_pd(_mm256_sub_pd(x, _mm256_mul_pd(nd, set4(halfPi1))), _mm256_mul_pd(nd, set4(halfPi1Tail)));
    const __m256d z = _mm256_mul_pd(r, r);

    __m256d ps = _mm256_add_pd(set4(s7), _mm256_mul_pd(z, set4(s8)));
    ps = _mm256_add_pd(set4(s6), _mm256_mul_pd(z, ps));
    ps = _mm256_add_pd(set4(s5), _mm256_mul_pd(z, ps));
    ps = _mm256_add_pd(set4(s4), _mm256_mul_pd(z, ps));
    ps = _mm256_add_pd(set4(s3), _mm256_mul_pd(z, ps));
    ps = _mm256_add_pd(set4(s2), _mm256_mul_pd(z, ps));
    ps = _mm256_add_pd(set4(s1), _mm256_mul_pd(z, ps));
    const __m256d sine = _mm256_add_pd(r, _mm256_mul_pd(_mm256_mul_pd(r, z), ps));

    __m256d pc = _mm256_add_pd(set4(c8), _mm256_mul_pd(z, set4(c9)));
    pc = _mm256_add_pd(set4(c7), _mm256_mul_pd(z, pc));
    pc = _mm256_add_pd(set4(c6), _mm256_mul_pd(z, pc));
    pc = _mm256_add_pd(set4(c5), _mm256_mul_pd(z, pc));
    pc = _mm256_add_pd(set4(c4), _mm256_mul_pd(z, pc));
    pc = _mm256_add_pd(set4(c3), _mm256_mul_pd(z, pc));
    pc = _mm256_add_pd(set4(c2), _mm256_mul_pd(z, pc));
    const __m256d cosine = _mm256_add_pd(set4(1.0), _mm256_add_pd(_mm256_mul_pd(z, set4(-0.5)), _mm256_mul_pd(_mm256_mul_pd(z, z), pc)));

    const __m256i q = _mm256_cvtepi32_epi64(n);
    const __m256d useCos = _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(q, _mm256_set1_epi64x(1)), _mm256_set1_epi64x(1)));
    const __m256d negate = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_and_si256(q, _mm256_set1_epi64x(2)), 62));
    const __m256d v = _mm256_xor_pd(_mm256_blendv_pd(sine, cosine, useCos), negate);

    const __m256d magnitude = _mm256_andnot_pd(set4(-0.0), v);
    const __m256d margin = _mm256_add_pd(_mm256_mul_pd(magnitude, set4(relativeMargin)), set4(absoluteMargin));
    const __m128 below = _mm256_cvtpd_ps(_mm256_sub_pd(v, margin));
    const __m128 above = _mm256_cvtpd_ps(_mm256_add_pd(v, margin));
    const int same = _mm_movemask_ps(_mm_cmpeq_ps(below, above));
    const int inRange = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_andnot_pd(set4(-0.0), x), set4(largestArgument), _CMP_LE_OQ));
    accepted = same & inRange;
    return above;
}

[[gnu::target("avx2")]] int fourLaneRuns(const double* x, float* out, int count) noexcept
{
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        int accepted = 0;
        const __m128 y = fourSines(_mm256_loadu_pd(x + k), accepted);
        _mm_storeu_ps(out + k, y);
        if (accepted != 15)
            for (int j = 0; j < 4; ++j)
                if ((accepted & (1 << j)) == 0)
                    out[k + j] = static_cast<float>(std::sin(x[k + j]));
    }
    return k;
}

bool detectFourLanes() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

const bool fourLanes = detectFourLanes();
#endif
} // namespace laneSines

void fxLaneSines(const double* x, float* out, int count) noexcept
{
    int k = 0;
#if defined(__SSE2__)
    if (laneSines::fourLanes)
        k = laneSines::fourLaneRuns(x, out, count);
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
