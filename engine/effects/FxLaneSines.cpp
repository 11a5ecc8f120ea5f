#include "engine/effects/FxLaneSines.h"

#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tembra
{
namespace laneSines
{
#if defined(__x86_64__)
// pi / 2 in two parts; the first has 33 significant bits, so n x part1 is
// exact for the quadrants reduced here and x - n x part1 loses nothing.
constexpr double twoOverPi = 6.36619772367581382433e-01;
constexpr double halfPi1 = 1.57079632673412561417e+00;
constexpr double halfPi1Tail = 6.07710050650619224932e-11;
// Arguments up to this size reduce with an absolute error under 1e-24.
constexpr double largestArgument = 64.0;

// Taylor terms of sin and cos on |r| <= pi / 4, highest first, with z = r^2:
// sin r = r + r z (-1/3! + z (1/5! - ...)), cos r = 1 - z / 2 + z^2 (1/4! - ...).
// The first omitted term is below 2^-62 of the value there.
constexpr double sineTerms[8] = {1.0 / 355687428096000.0, -1.0 / 1307674368000.0, 1.0 / 6227020800.0, -1.0 / 39916800.0,
                                 1.0 / 362880.0, -1.0 / 5040.0, 1.0 / 120.0, -1.0 / 6.0};
constexpr double cosineTerms[8] = {-1.0 / 6402373705728000.0, 1.0 / 20922789888000.0, -1.0 / 87178291200.0, 1.0 / 479001600.0,
                                   -1.0 / 3628800.0, 1.0 / 40320.0, -1.0 / 720.0, 1.0 / 24.0};
// The polynomial's value is within 2^-50 of the true sine (relative) plus
// 2^-79 (absolute), and std::sin's within one double ulp. A margin well
// above both: every value within it rounds to the same float, or the lane
// falls back.
constexpr double relativeMargin = 0x1p-44;
constexpr double absoluteMargin = 0x1p-72;

[[gnu::target("avx2"), gnu::always_inline]] inline __m256d set4(double v) noexcept { return _mm256_set1_pd(v); }

[[gnu::target("avx2"), gnu::always_inline]] inline __m256d horner(__m256d z, const double (&terms)[8]) noexcept
{
    __m256d p = set4(terms[0]);
    for (int i = 1; i < 8; ++i)
        p = _mm256_add_pd(set4(terms[i]), _mm256_mul_pd(z, p));
    return p;
}

// Four lanes (AVX2, no fused multiply-add): the rounded results, and in
// `accepted` a four-bit mask of the lanes whose result stands.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128 fourSines(__m256d x, int& accepted) noexcept
{
    const __m128i n = _mm256_cvtpd_epi32(_mm256_mul_pd(x, set4(twoOverPi)));
    const __m256d nd = _mm256_cvtepi32_pd(n);
    const __m256d r = _mm256_sub_pd(_mm256_sub_pd(x, _mm256_mul_pd(nd, set4(halfPi1))), _mm256_mul_pd(nd, set4(halfPi1Tail)));
    const __m256d z = _mm256_mul_pd(r, r);

    const __m256d sine = _mm256_add_pd(r, _mm256_mul_pd(_mm256_mul_pd(r, z), horner(z, sineTerms)));
    const __m256d cosine = _mm256_add_pd(set4(1.0), _mm256_add_pd(_mm256_mul_pd(z, set4(-0.5)), _mm256_mul_pd(_mm256_mul_pd(z, z), horner(z, cosineTerms))));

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

[[gnu::target("avx2")]] void fourLaneRuns(const double* x, float* out, int count) noexcept
{
    alignas(16) float y[4];
    for (int k = 0; k < count; k += 4)
    {
        const int lanes = count - k < 4 ? count - k : 4;
        __m256d v;
        if (lanes == 4)
            v = _mm256_loadu_pd(x + k);
        else
        {
            // A short run repeats its last argument in the spare lanes.
            double padded[4];
            for (int j = 0; j < 4; ++j)
                padded[j] = x[k + (j < lanes ? j : lanes - 1)];
            v = _mm256_loadu_pd(padded);
        }
        int accepted = 0;
        const __m128 four = fourSines(v, accepted);
        if (lanes == 4 && accepted == 15)
        {
            _mm_storeu_ps(out + k, four);
            continue;
        }
        _mm_store_ps(y, four);
        for (int j = 0; j < lanes; ++j)
            out[k + j] = (accepted & (1 << j)) != 0 ? y[j] : static_cast<float>(std::sin(x[k + j]));
    }
}

const bool fourLanes = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
#endif
} // namespace laneSines

void fxLaneSines(const double* x, float* out, int count) noexcept
{
#if defined(__x86_64__)
    if (laneSines::fourLanes)
    {
        laneSines::fourLaneRuns(x, out, count);
        return;
    }
#endif
    for (int k = 0; k < count; ++k)
        out[k] = static_cast<float>(std::sin(x[k]));
}
} // namespace tembra
