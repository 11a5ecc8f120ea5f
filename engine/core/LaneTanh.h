// Four single-precision tanh at once, each lane exactly the bits of the C
// library's tanhf (the Debian 12 libm the render checksums were made with)
// for every float, in every rounding-to-nearest flush mode.
//
// The library's form: |x| < 2^-55 gives x * (1 + x); |x| >= 22 gives +-1;
// otherwise t = expm1f(2|x|) and 1 - 2 / (t + 2) from |x| = 1 up, t =
// expm1f(-2|x|) and -t / (t + 2) below, the sign put back last. Its expm1f
// reduces by k = trunc(u / ln 2 +- 0.5) in two parts (k = -1 taken whole
// between 0.5 ln 2 and 1.5 ln 2, k = 0 below), runs a five-term rational
// form and rebuilds with one of four endings by k. Here every lane runs
// every step the library may take for its own branch and keeps the one it
// takes; each step is the same operation on the same operands, so each lane
// rounds as the library does (no contraction: the engine builds with
// -ffp-contract=off). tools/lane-tanh-check compares all 2^32 inputs.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace tembra
{
namespace laneTanhDetail
{
[[gnu::always_inline]] inline __m128 bits(std::uint32_t u) noexcept
{
    return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(u)));
}

[[gnu::always_inline]] inline __m128 select(__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// The library's expm1f for u in [2, 44) or (-2, -2^-54], the arguments its
// tanhf passes (other lanes give values that are not used).
[[gnu::always_inline]] inline __m128 expm1Tanh(__m128 u) noexcept
{
    const __m128i ui = _mm_castps_si128(u);
    const __m128i hx = _mm_and_si128(ui, _mm_set1_epi32(0x7fffffff));
    const __m128 negative = _mm_castsi128_ps(_mm_srai_epi32(ui, 31));
    const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    // Reduction: k from the rounded quotient, -1 or 0 in the two low ranges.
    const __m128 halfSigned = _mm_or_ps(half, _mm_and_ps(negative, bits(0x80000000u)));
    __m128i k = _mm_cvttps_epi32(_mm_add_ps(halfSigned, _mm_mul_ps(bits(0x3fb8aa3bu), u)));
    const __m128i belowMid = _mm_cmplt_epi32(hx, _mm_set1_epi32(0x3f851592));
    const __m128i atMostLow = _mm_cmplt_epi32(hx, _mm_set1_epi32(0x3eb17219));
    k = _mm_or_si128(_mm_andnot_si128(belowMid, k), _mm_and_si128(belowMid, _mm_set1_epi32(-1)));
    k = _mm_andnot_si128(atMostLow, k);
    const __m128 kf = _mm_cvtepi32_ps(k);
    const __m128 hi = _mm_sub_ps(u, _mm_mul_ps(bits(0x3f317180u), kf));
    const __m128 lo = _mm_mul_ps(kf, bits(0x3717f7d1u));
    const __m128 x = _mm_sub_ps(hi, lo);
    const __m128 c = _mm_sub_ps(_mm_sub_ps(hi, x), lo);
    // The rational form on the reduced argument.
    const __m128 hfx = _mm_mul_ps(x, half);
    const __m128 hxs = _mm_mul_ps(x, hfx);
    __m128 r1 = _mm_mul_ps(bits(0xb457edbbu), hxs);
    r1 = _mm_mul_ps(_mm_add_ps(r1, bits(0x36867e54u)), hxs);
    r1 = _mm_mul_ps(_mm_sub_ps(r1, bits(0x38a670cdu)), hxs);
    r1 = _mm_mul_ps(_mm_add_ps(r1, bits(0x3ad00d01u)), hxs);
    r1 = _mm_mul_ps(_mm_sub_ps(r1, bits(0x3d088889u)), hxs);
    r1 = _mm_add_ps(r1, one);
    const __m128 t = _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(r1, hfx));
    const __m128 e = _mm_mul_ps(_mm_div_ps(_mm_sub_ps(r1, t), _mm_sub_ps(_mm_set1_ps(6.0f), _mm_mul_ps(t, x))), hxs);
    // The endings: k = 0; k = -1; 2 <= k <= 22; 23 <= k <= 56; the rest.
    const __m128 endZero = _mm_sub_ps(x, _mm_sub_ps(_mm_mul_ps(e, x), hxs));
    const __m128 f = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(_mm_sub_ps(e, c), x), c), hxs);
    const __m128 endMinusOne = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(x, f), half), half);
    const __m128i exponentStep = _mm_slli_epi32(k, 23);
    const __m128 power = _mm_castsi128_ps(_mm_sub_epi32(_mm_set1_epi32(0x3f800000), exponentStep)); // 2^-k
    const __m128i mid = _mm_and_si128(_mm_cmpgt_epi32(k, _mm_set1_epi32(1)), _mm_cmplt_epi32(k, _mm_set1_epi32(23)));
    const __m128i upper = _mm_and_si128(_mm_cmpgt_epi32(k, _mm_set1_epi32(22)), _mm_cmplt_epi32(k, _mm_set1_epi32(57)));
    const __m128 base = select(_mm_castsi128_ps(mid), _mm_sub_ps(one, power), one);
    const __m128 yLow = _mm_sub_ps(base, _mm_sub_ps(f, x));
    const __m128 yUpper = _mm_add_ps(_mm_sub_ps(x, _mm_add_ps(f, power)), one);
    const __m128 y = select(_mm_castsi128_ps(upper), yUpper, yLow);
    const __m128 scaled = _mm_castsi128_ps(_mm_add_epi32(_mm_castps_si128(y), exponentStep));
    const __m128i inRange = _mm_or_si128(mid, upper);
    const __m128 endK = select(_mm_castsi128_ps(inRange), scaled, _mm_sub_ps(scaled, one));
    __m128 r = select(_mm_castsi128_ps(_mm_cmpeq_epi32(k, _mm_set1_epi32(-1))), endMinusOne, endK);
    r = select(_mm_castsi128_ps(_mm_cmpeq_epi32(k, _mm_setzero_si128())), endZero, r);
    return select(_mm_castsi128_ps(_mm_cmplt_epi32(hx, _mm_set1_epi32(0x33000000))), u, r);
}
} // namespace laneTanhDetail

// [any] tanhf of each lane, the library's bits.
[[gnu::always_inline]] inline __m128 laneTanh(__m128 v) noexcept
{
    using namespace laneTanhDetail;
    const __m128i vi = _mm_castps_si128(v);
    const __m128i ix = _mm_and_si128(vi, _mm_set1_epi32(0x7fffffff));
    const __m128 signBit = _mm_castsi128_ps(_mm_andnot_si128(_mm_set1_epi32(0x7fffffff), vi));
    const __m128 ax = _mm_castsi128_ps(ix);
    const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
    const __m128 upper = _mm_castsi128_ps(_mm_cmpgt_epi32(ix, _mm_set1_epi32(0x3f7fffff)));
    const __m128 t = expm1Tanh(_mm_mul_ps(ax, select(upper, two, bits(0xc0000000u))));
    const __m128 negT = _mm_xor_ps(t, bits(0x80000000u));
    const __m128 q = _mm_div_ps(select(upper, two, negT), _mm_add_ps(t, two));
    const __m128 z = _mm_xor_ps(select(upper, _mm_sub_ps(one, q), q), signBit);
    // |x| >= 22 and infinities: +-1; NaN: itself, quiet; |x| < 2^-55: x (1 + x).
    const __m128 unit = _mm_or_ps(one, signBit);
    __m128 r = select(_mm_castsi128_ps(_mm_cmpgt_epi32(ix, _mm_set1_epi32(0x41afffff))), unit, z);
    const __m128i nan = _mm_cmpgt_epi32(ix, _mm_set1_epi32(0x7f800000));
    r = select(_mm_castsi128_ps(nan), _mm_castsi128_ps(_mm_or_si128(vi, _mm_set1_epi32(0x00400000))), r);
    const __m128 tiny = _mm_castsi128_ps(_mm_cmplt_epi32(ix, _mm_set1_epi32(0x24000000)));
    return select(tiny, _mm_mul_ps(_mm_add_ps(one, v), v), r);
}
} // namespace tembra
