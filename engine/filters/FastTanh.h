// Fast hyperbolic tangent for single-precision audio paths (drive stages).
//
// fastTanh(x) is within 1.5 ulp of the exact tanh and at most 1 ulp from the
// exactly rounded result over the whole float range (checked for every float;
// over 99.7 % of the results are exactly rounded). It is odd, keeps signed zeros
// and sub-normal inputs exact, gives +-1 from |x| = 9.1 on and for +-inf, and
// 0 for NaN.
//
// Plain single-precision arithmetic, no table and no library calls, in two
// forms that give the same bits for every input: fastTanh branches between
// its two ranges (cheapest one at a time; audio crosses the range boundary
// rarely) and fastTanhLanes selects with bit masks, so a loop over it
// vectorises (SSE2: four at a time).
//
// Method: below |x| = 0.35 the Taylor series to x^11 (the next term stays
// below a fifth of an ulp); above, tanh a = e / (e + 2) with e = expm1(2a) =
// 2^k (1 + p(r)) - 1, where r = 2a - k ln2 (|r| <= ln2 / 2, ln2 split in two so
// k ln2 is exact enough) and p is the Taylor polynomial of expm1 to r^7; from
// a = 0.35 on e >= 1, so nothing cancels.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace tembra
{
namespace fastTanhDetail
{
inline constexpr float seriesLimit = 0.35f;

// |x| limited to 9.1 (tanh rounds to 1 from 9.011 on) on the bit patterns,
// which order like the values; infinity and NaN become 9.1.
[[gnu::always_inline]] inline float limitedMagnitude(float x) noexcept
{
    const std::int32_t magnitudeBits = std::bit_cast<std::int32_t>(x) & 0x7fffffff;
    const std::int32_t limitBits = std::bit_cast<std::int32_t>(9.1f);
    const std::int32_t over = magnitudeBits - limitBits; // no overflow: both are non-negative
    return std::bit_cast<float>(limitBits + (over & (over >> 31))); // the smaller one, branch-free
}

// A constant as F: the float itself, or the four- or eight-lane vector with
// it in every lane.
template <typename F>
[[gnu::always_inline]] inline F splat(float c) noexcept
{
    if constexpr (std::is_same_v<F, float>)
    {
        return c;
    }
    else if constexpr (sizeof(F) == 8 * sizeof(float))
    {
        return F { c, c, c, c, c, c, c, c };
    }
    else
    {
        static_assert(sizeof(F) == 4 * sizeof(float));
        return F { c, c, c, c };
    }
}

// The coefficients of the odd Taylor series of tanh: -1/3, 2/15, -17/315,
// 62/2835, -1382/155925.
template <typename F>
struct SeriesTerms
{
    F c3 = splat<F>(-0x1.555556p-2f);
    F c5 = splat<F>(0x1.111112p-3f);
    F c7 = splat<F>(-0x1.ba1ba2p-5f);
    F c9 = splat<F>(0x1.664f48p-6f);
    F c11 = splat<F>(-0x1.226e36p-7f);
};

// tanh a for 0 <= a < 0.35 by that series. F is float or a vector of floats
// (the same arithmetic in each lane).
template <typename F>
[[gnu::always_inline]] inline F series(F a, const SeriesTerms<F>& t = {}) noexcept
{
    const F a2 = a * a;
    return a + a * a2 * (t.c3 + a2 * (t.c5 + a2 * (t.c7 + a2 * (t.c9 + a2 * t.c11))));
}

// tanh a for 0.35 <= a <= 9.1. F is float or a vector of floats, U the
// unsigned integer type of the same shape.
template <typename F, typename U = std::uint32_t>
[[gnu::always_inline]] inline F ratio(F a) noexcept
{
    // k = round(2a / ln2) in 0..27, through the mantissa of a shifted sum.
    const F y = a + a;
    const F shifted = y * splat<F>(0x1.715476p+0f) + splat<F>(0x1.8p23f);
    const F k = shifted - splat<F>(0x1.8p23f);
    const F r = (y - k * splat<F>(0x1.62e4p-1f)) - k * splat<F>(0x1.7f7d1cp-20f);
    // expm1(r): r + r^2 (1/2 + r/6 + r^2/24 + ... + r^5/5040).
    const F p =
        r
        + r * r
              * (splat<F>(0.5f)
                 + r
                       * (splat<F>(0x1.555556p-3f)
                          + r
                                * (splat<F>(0x1.555556p-5f)
                                   + r
                                         * (splat<F>(0x1.111112p-7f)
                                            + r * (splat<F>(0x1.6c16c2p-10f) + r * splat<F>(0x1.a01a02p-13f))))));
    const F scale = std::bit_cast<F>((std::bit_cast<U>(shifted) - 0x4b400000u + 127u) << 23);
    const F e = (scale - splat<F>(1.0f)) + scale * p;
    return e / (e + splat<F>(2.0f));
}

// fastTanh(x) for |x| < seriesLimit (no NaN): the series with the sign of x.
[[gnu::always_inline]] inline float seriesTanh(float x) noexcept
{
    const std::uint32_t sign = std::bit_cast<std::uint32_t>(x) & 0x80000000u;
    const float a = std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) & 0x7fffffffu);
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(series(a)) | sign);
}
} // namespace fastTanhDetail

// [any]
[[gnu::always_inline]] inline float fastTanh(float x) noexcept
{
    namespace d = fastTanhDetail;
    if (x != x)
        return 0.0f;
    const float a = std::fabs(x);
    // Below the series limit the magnitude needs no limiting.
    const float t = a < d::seriesLimit ? d::series(a) : d::ratio(d::limitedMagnitude(x));
    return std::copysign(t, x);
}

// [any] fastTanh with mask selects, for loops that should vectorise.
[[gnu::always_inline]] inline float fastTanhLanes(float x) noexcept
{
    namespace d = fastTanhDetail;
    const float a = d::limitedMagnitude(x);
    const std::uint32_t useSeries = 0u - static_cast<std::uint32_t>(a < d::seriesLimit);
    const std::uint32_t isNumber = 0u - static_cast<std::uint32_t>(x == x);
    const std::uint32_t sign = std::bit_cast<std::uint32_t>(x) & 0x80000000u;
    const std::uint32_t magnitude = (std::bit_cast<std::uint32_t>(d::series(a)) & useSeries)
                                    | (std::bit_cast<std::uint32_t>(d::ratio(a)) & ~useSeries);
    return std::bit_cast<float>((magnitude | sign) & isNumber);
}
} // namespace tembra
