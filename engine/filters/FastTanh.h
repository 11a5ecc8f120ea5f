// Fast hyperbolic tangent for single-precision audio paths (drive stages).
//
// fastTanh(x) is within 1 ulp of the exactly rounded tanh over the whole float
// range (its double-precision value has a relative error below 2e-10 before
// the one final rounding, so it is almost always the exactly rounded result).
// It keeps the sign of zero and sub-normal inputs exactly, gives +-1 from
// |x| = 9.5 on and for +-inf, and 0 for NaN. Branch-free, no library calls;
// several times faster than the C library's tanhf.
//
// Method: tanh|x| = e / (e + 2) with e = expm1(2|x|) = 2^(k/32) (1 + p(r)) - 1,
// 2^(k/32) from a 32-entry table and an exponent shift, p a degree-4 Taylor
// polynomial of expm1 at the remainder r = 2|x| - k ln2/32, |r| <= ln2/64.
// Nothing cancels: for k = 0 the result is p itself, for k >= 1 e >= 0.02.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace tembra
{
namespace fastTanhDetail
{
// 2^(j/32), j = 0..31, each rounded to nearest double.
inline constexpr std::array<double, 32> powers = {
    0x1.0000000000000p+0, 0x1.059b0d3158574p+0, 0x1.0b5586cf9890fp+0, 0x1.11301d0125b51p+0,
    0x1.172b83c7d517bp+0, 0x1.1d4873168b9aap+0, 0x1.2387a6e756238p+0, 0x1.29e9df51fdee1p+0,
    0x1.306fe0a31b715p+0, 0x1.371a7373aa9cbp+0, 0x1.3dea64c123422p+0, 0x1.44e086061892dp+0,
    0x1.4bfdad5362a27p+0, 0x1.5342b569d4f82p+0, 0x1.5ab07dd485429p+0, 0x1.6247eb03a5585p+0,
    0x1.6a09e667f3bcdp+0, 0x1.71f75e8ec5f74p+0, 0x1.7a11473eb0187p+0, 0x1.82589994cce13p+0,
    0x1.8ace5422aa0dbp+0, 0x1.93737b0cdc5e5p+0, 0x1.9c49182a3f090p+0, 0x1.a5503b23e255dp+0,
    0x1.ae89f995ad3adp+0, 0x1.b7f76f2fb5e47p+0, 0x1.c199bdd85529cp+0, 0x1.cb720dcef9069p+0,
    0x1.d5818dcfba487p+0, 0x1.dfc97337b9b5fp+0, 0x1.ea4afa2a490dap+0, 0x1.f50765b6e4540p+0,
};
inline constexpr double ln2Over32 = 0x1.62e42fefa39efp-6;
inline constexpr double twoTimes32OverLn2 = 0x1.71547652b82fep+6; // 2 * 32 / ln2
inline constexpr double roundingShift = 0x1.8p52;                 // adding it rounds to an integer
inline constexpr double saturation = 9.5;                          // tanh rounds to 1 from 9.01 on
} // namespace fastTanhDetail

// [any]
inline float fastTanh(float x) noexcept
{
    namespace d = fastTanhDetail;
    const double xd = static_cast<double>(x);
    double a = std::fabs(xd);
    a = a < d::saturation ? a : d::saturation; // NaN takes the saturated value here, 0 at the end
    // k = round(2a * 32 / ln2), 0..877; its low bits land in the shifted sum's mantissa.
    const double shifted = a * d::twoTimes32OverLn2 + d::roundingShift;
    const auto kBits = std::bit_cast<std::uint64_t>(shifted);
    const double k = shifted - d::roundingShift;
    const double r = (a + a) - k * d::ln2Over32;
    const double p = r * (1.0 + r * (0.5 + r * (1.0 / 6.0 + r * (1.0 / 24.0))));
    const std::uint64_t octave = (kBits >> 5) & 0x3ffu;
    const double scale = std::bit_cast<double>(std::bit_cast<std::uint64_t>(d::powers[kBits & 31u]) + (octave << 52));
    const double e = (scale - 1.0) + scale * p;
    const auto t = static_cast<float>(std::copysign(e / (e + 2.0), xd));
    return x == x ? t : 0.0f;
}
} // namespace tembra
