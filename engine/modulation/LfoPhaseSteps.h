// Exact shortcut for a double-precision phase clock that adds a constant
// increment once per sample (LFO and MSEG clocks advanced unobserved).
//
// Within one binade [2^e, 2^(e+1)) the doubles are the multiples of
// u = 2^(e-52). While the sum p + increment stays below 2^(e+1) - u/2 it
// rounds to p + r, where r is the increment rounded to a multiple of u
// (unless the increment lies exactly half-way between two multiples: then
// the tie goes by the parity of p, and the shortcut declines). So k steps
// inside a binade give p + k r, which is exact in double: the same bits as k
// rounded additions, for one multiplication.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

namespace tembra
{
// Advances `phase` by up to maxSteps additions of `increment` while every sum
// stays inside the phase's binade and below `limit`, and returns the number
// of steps taken: 0 when none can be taken this way (a plain addition is
// due: a binade or the limit is near, or the phase is 0 or not finite).
// Requires increment >= 0.
inline int addWithinBinade(double& phase, double increment, int maxSteps, double limit) noexcept
{
    const double p = phase;
    if (maxSteps < 1 || !(p >= 0x1p-900 && p < 0x1p+900))
        return 0;
    const std::uint64_t exponent = std::bit_cast<std::uint64_t>(p) >> 52; // biased; p is positive
    const double ulp = std::bit_cast<double>((exponent - 52u) << 52);
    const double top = std::bit_cast<double>((exponent + 1u) << 52);
    const double inverseUlp = std::bit_cast<double>((2098u - exponent) << 52);
    const double t = increment * inverseUlp; // exact: a power-of-two scaling
    if (!(t < 0x1p+51))
        return 0;
    const double n = (t + 0x1p+52) - 0x1p+52; // t to the nearest integer, ties to even
    if (t - n == 0.5 || n - t == 0.5)
        return 0;
    const double r = n * ulp; // exact
    // With the last (largest) phase p + k r <= top - u, every exact sum lies
    // below p_j + u/2 <= top - u/2 and so rounds inside the binade; every
    // phase must also stay below the limit. Exact tests: below top, p + k r
    // is a multiple of u inside the binade (k r is exact while k n < 2^53,
    // and beyond that it is far above top).
    auto fits = [&](int k) {
        const double last = p + static_cast<double>(k) * r;
        return last < top && last < limit;
    };
    int k = maxSteps;
    if (!fits(k))
    {
        const double room = std::min(top, limit) - p;
        const double guess = room / r - 1.0; // inexact; checked below
        if (!(guess >= 1.0))
            return 0;
        k = guess < static_cast<double>(maxSteps) ? static_cast<int>(guess) : maxSteps;
        if (!fits(k))
            return 0;
    }
    phase = p + static_cast<double>(k) * r;
    return k;
}

// n steps of such a clock: the runs addWithinBinade allows at once, every
// other sample through step(), which makes that sample's own addition (with
// its wrap or clamp) and returns false once the clock rests for good.
template <typename Step>
inline void advanceClockInRuns(double& phase, double increment, int n, double limit, Step step) noexcept
{
    for (int i = 0; i < n;)
    {
        const int run = addWithinBinade(phase, increment, n - i, limit);
        if (run > 0)
        {
            i += run;
            continue;
        }
        if (!step())
            return;
        ++i;
    }
}
} // namespace tembra
