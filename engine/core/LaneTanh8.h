// Eight single-precision tanh at once in AVX2: laneTanh's steps (see
// LaneTanh.h for the library's form) on eight lanes, each lane exactly the
// bits of the C library's tanhf for every float, in every rounding-to-nearest
// flush mode. tools/lane-tanh-check compares all 2^32 inputs.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace tembra
{
namespace laneTanh8Detail
{
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 bits8(std::uint32_t u) noexcept
{
    return _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(u)));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i lt8(__m256i a, __m256i b) noexcept
{
    return _mm256_cmpgt_epi32(b, a);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256 select8(__m256 mask, __m256 a, __m256 b) noexcept
{
    return _mm256_blendv_ps(b, a, mask); // every mask is whole lanes
}

// The library's expm1f for u in [2, 44) or (-2, -2^-54], the arguments its
// tanhf passes (other lanes give values that are not used).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 expm1Tanh8(__m256 u) noexcept
{
    const __m256i ui = _mm256_castps_si256(u);
    const __m256i hx = _mm256_and_si256(ui, _mm256_set1_epi32(0x7fffffff));
    const __m256 negative = _mm256_castsi256_ps(_mm256_srai_epi32(ui, 31));
    const __m256 one = _mm256_set1_ps(1.0f), half = _mm256_set1_ps(0.5f);
    // Reduction: k from the rounded quotient, -1 or 0 in the two low ranges.
    const __m256 halfSigned = _mm256_or_ps(half, _mm256_and_ps(negative, bits8(0x80000000u)));
    __m256i k = _mm256_cvttps_epi32(_mm256_add_ps(halfSigned, _mm256_mul_ps(bits8(0x3fb8aa3bu), u)));
    const __m256i belowMid = lt8(hx, _mm256_set1_epi32(0x3f851592));
    const __m256i atMostLow = lt8(hx, _mm256_set1_epi32(0x3eb17219));
    k = _mm256_or_si256(_mm256_andnot_si256(belowMid, k), _mm256_and_si256(belowMid, _mm256_set1_epi32(-1)));
    k = _mm256_andnot_si256(atMostLow, k);
    const __m256 kf = _mm256_cvtepi32_ps(k);
    const __m256 hi = _mm256_sub_ps(u, _mm256_mul_ps(bits8(0x3f317180u), kf));
    const __m256 lo = _mm256_mul_ps(kf, bits8(0x3717f7d1u));
    const __m256 x = _mm256_sub_ps(hi, lo);
    const __m256 c = _mm256_sub_ps(_mm256_sub_ps(hi, x), lo);
    // The rational form on the reduced argument.
    const __m256 hfx = _mm256_mul_ps(x, half);
    const __m256 hxs = _mm256_mul_ps(x, hfx);
    __m256 r1 = _mm256_mul_ps(bits8(0xb457edbbu), hxs);
    r1 = _mm256_mul_ps(_mm256_add_ps(r1, bits8(0x36867e54u)), hxs);
    r1 = _mm256_mul_ps(_mm256_sub_ps(r1, bits8(0x38a670cdu)), hxs);
    r1 = _mm256_mul_ps(_mm256_add_ps(r1, bits8(0x3ad00d01u)), hxs);
    r1 = _mm256_mul_ps(_mm256_sub_ps(r1, bits8(0x3d088889u)), hxs);
    r1 = _mm256_add_ps(r1, one);
    const __m256 t = _mm256_sub_ps(_mm256_set1_ps(3.0f), _mm256_mul_ps(r1, hfx));
    const __m256 e = _mm256_mul_ps(_mm256_div_ps(_mm256_sub_ps(r1, t), _mm256_sub_ps(_mm256_set1_ps(6.0f), _mm256_mul_ps(t, x))), hxs);
    // The endings: k = 0; k = -1; 2 <= k <= 22; 23 <= k <= 56; the rest.
    const __m256 endZero = _mm256_sub_ps(x, _mm256_sub_ps(_mm256_mul_ps(e, x), hxs));
    const __m256 f = _mm256_sub_ps(_mm256_sub_ps(_mm256_mul_ps(_mm256_sub_ps(e, c), x), c), hxs);
    const __m256 endMinusOne = _mm256_sub_ps(_mm256_mul_ps(_mm256_sub_ps(x, f), half), half);
    const __m256i exponentStep = _mm256_slli_epi32(k, 23);
    const __m256 power = _mm256_castsi256_ps(_mm256_sub_epi32(_mm256_set1_epi32(0x3f800000), exponentStep)); // 2^-k
    const __m256i mid = _mm256_and_si256(_mm256_cmpgt_epi32(k, _mm256_set1_epi32(1)), lt8(k, _mm256_set1_epi32(23)));
    const __m256i upper = _mm256_and_si256(_mm256_cmpgt_epi32(k, _mm256_set1_epi32(22)), lt8(k, _mm256_set1_epi32(57)));
    const __m256 base = select8(_mm256_castsi256_ps(mid), _mm256_sub_ps(one, power), one);
    const __m256 yLow = _mm256_sub_ps(base, _mm256_sub_ps(f, x));
    const __m256 yUpper = _mm256_add_ps(_mm256_sub_ps(x, _mm256_add_ps(f, power)), one);
    const __m256 y = select8(_mm256_castsi256_ps(upper), yUpper, yLow);
    const __m256 scaled = _mm256_castsi256_ps(_mm256_add_epi32(_mm256_castps_si256(y), exponentStep));
    const __m256i inRange = _mm256_or_si256(mid, upper);
    const __m256 endK = select8(_mm256_castsi256_ps(inRange), scaled, _mm256_sub_ps(scaled, one));
    __m256 r = select8(_mm256_castsi256_ps(_mm256_cmpeq_epi32(k, _mm256_set1_epi32(-1))), endMinusOne, endK);
    r = select8(_mm256_castsi256_ps(_mm256_cmpeq_epi32(k, _mm256_setzero_si256())), endZero, r);
    return select8(_mm256_castsi256_ps(lt8(hx, _mm256_set1_epi32(0x33000000))), u, r);
}
} // namespace laneTanh8Detail

// [any] tanhf of each of eight lanes, the library's bits (callers check
// for AVX2 first).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 laneTanh8(__m256 v) noexcept
{
    using namespace laneTanh8Detail;
    const __m256i vi = _mm256_castps_si256(v);
    const __m256i ix = _mm256_and_si256(vi, _mm256_set1_epi32(0x7fffffff));
    const __m256 signBit = _mm256_castsi256_ps(_mm256_andnot_si256(_mm256_set1_epi32(0x7fffffff), vi));
    const __m256 ax = _mm256_castsi256_ps(ix);
    const __m256 one = _mm256_set1_ps(1.0f), two = _mm256_set1_ps(2.0f);
    const __m256 upper = _mm256_castsi256_ps(_mm256_cmpgt_epi32(ix, _mm256_set1_epi32(0x3f7fffff)));
    const __m256 t = expm1Tanh8(_mm256_mul_ps(ax, select8(upper, two, bits8(0xc0000000u))));
    const __m256 negT = _mm256_xor_ps(t, bits8(0x80000000u));
    const __m256 q = _mm256_div_ps(select8(upper, two, negT), _mm256_add_ps(t, two));
    const __m256 z = _mm256_xor_ps(select8(upper, _mm256_sub_ps(one, q), q), signBit);
    // |x| >= 22 and infinities: +-1; NaN: itself, quiet; |x| < 2^-55: x (1 + x).
    const __m256 unit = _mm256_or_ps(one, signBit);
    __m256 r = select8(_mm256_castsi256_ps(_mm256_cmpgt_epi32(ix, _mm256_set1_epi32(0x41afffff))), unit, z);
    const __m256i nan = _mm256_cmpgt_epi32(ix, _mm256_set1_epi32(0x7f800000));
    r = select8(_mm256_castsi256_ps(nan), _mm256_castsi256_ps(_mm256_or_si256(vi, _mm256_set1_epi32(0x00400000))), r);
    const __m256 tiny = _mm256_castsi256_ps(lt8(ix, _mm256_set1_epi32(0x24000000)));
    return select8(tiny, _mm256_mul_ps(_mm256_add_ps(one, v), v), r);
}
} // namespace tembra
