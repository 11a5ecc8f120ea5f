// The FM bank's guards of all four operators at once, guardAt's steps in
// four lanes. Included by the bank's source files, each instantiating it
// with a type of its own (Isa) for the instruction set it compiles for, so
// that each copy stays its file's.
#pragma once

#include "engine/oscillators/sources/Fm4OperatorBank.h"

#include <cstring>
#include <limits>

namespace tembra
{
namespace
{
using Fm4GuardLanes = double __attribute__((vector_size(32)));
using Fm4GuardFloats = float __attribute__((vector_size(16)));

// static_cast<float>(std::clamp(over / width, 0.0, 1.0)) lane by lane (NaN
// stays). With a finite, positive width a lane whose numerator is at least
// the width comes out exactly 1 and one at most minus the width exactly 0
// (the quotient rounds to at least 1, at most -1): the division runs only
// where some lane lies between. (By reference: a 32-byte vector by value
// would depend on the target.)
[[gnu::always_inline]] inline Fm4GuardFloats fm4UnitQuotients(const Fm4GuardLanes& over, double width,
                                                              bool widthFinite) noexcept
{
    const Fm4GuardLanes zero = {0.0, 0.0, 0.0, 0.0}, one = {1.0, 1.0, 1.0, 1.0};
    const auto high = over >= width, low = over <= -width;
    if (widthFinite && ((high | low)[0] & (high | low)[1] & (high | low)[2] & (high | low)[3]) != 0)
        return __builtin_convertvector(high ? one : zero, Fm4GuardFloats);
    const Fm4GuardLanes v = over / width;
    const Fm4GuardLanes clamped = v < zero ? zero : (one < v ? one : v);
    return __builtin_convertvector(clamped, Fm4GuardFloats);
}
} // namespace

template <typename Isa>
[[gnu::always_inline]] inline void Fm4OperatorBank::findAllGuards(double frequency) noexcept
{
    const double fs = sampleRate_;
    const Fm4GuardLanes ratio = {static_cast<double>(ratioNow_[0]), static_cast<double>(ratioNow_[1]),
                                 static_cast<double>(ratioNow_[2]), static_cast<double>(ratioNow_[3])};
    const Fm4GuardLanes m = frequency * ratio;
    const Fm4GuardLanes cap = {0.49, 0.49, 0.49, 0.49};
    const Fm4GuardLanes q = m / fs;
    const Fm4GuardLanes increment = cap < q ? cap : q;
    for (std::size_t o = 0; o < operatorCount; ++o)
    {
        cachedRatio_[o] = ratioNow_[o];
        increments_[o] = increment[o];
    }
    // Every guard and fade is exactly 1 well below the limit (below).
    const bool sameRatios = std::memcmp(clearRatios_.data(), ratioNow_.data(), sizeof clearRatios_) == 0;
    if (frequency <= clearFrequency_ && sameRatios) [[likely]]
    {
        nyquistFade_.fill(1.0f);
        indexGuard_.fill(1.0f);
        secondFade_.fill(1.0f);
        thirdFade_.fill(1.0f);
        return;
    }
    const double fadeWidth = 0.06 * fs, guardWidth = std::max(16.0 * frequency, 1.0);
    const Fm4GuardLanes nyquistOver = 0.48 * fs - m, indexOver = 0.42 * fs - m;
    const Fm4GuardLanes secondOver = 0.46 * fs - 2.0 * m, thirdOver = 0.46 * fs - 3.0 * m;
    // A numerator not below its finite, positive denominator makes a
    // quotient of at least 1, which the clamp takes to exactly 1. With
    // positive ratios each numerator falls and each denominator rises
    // with the frequency (every rounding step is monotonic), so all
    // lower frequencies are clear too: the highest clear one is kept
    // for these ratios (and this rate: prepare forgets it).
    constexpr double huge = std::numeric_limits<double>::max();
    const bool fadeFinite = fadeWidth > 0.0 && fadeWidth <= huge;
    const bool guardFinite = guardWidth > 0.0 && guardWidth <= huge;
    const auto clear = (nyquistOver >= fadeWidth) & (indexOver >= guardWidth) & (secondOver >= fadeWidth)
        & (thirdOver >= fadeWidth) & (ratio > 0.0);
    if ((clear[0] & clear[1] & clear[2] & clear[3]) != 0 && fadeFinite && guardWidth <= huge)
    {
        clearFrequency_ = frequency; // (above the kept one, or new ratios)
        clearRatios_ = ratioNow_;
        nyquistFade_.fill(1.0f);
        indexGuard_.fill(1.0f);
        secondFade_.fill(1.0f);
        thirdFade_.fill(1.0f);
        return;
    }
    const Fm4GuardFloats nyquist = fm4UnitQuotients(nyquistOver, fadeWidth, fadeFinite);
    const Fm4GuardFloats index = fm4UnitQuotients(indexOver, guardWidth, guardFinite);
    const Fm4GuardFloats second = fm4UnitQuotients(secondOver, fadeWidth, fadeFinite);
    const Fm4GuardFloats third = fm4UnitQuotients(thirdOver, fadeWidth, fadeFinite);
    for (std::size_t o = 0; o < operatorCount; ++o)
    {
        nyquistFade_[o] = nyquist[o];
        indexGuard_[o] = index[o];
        secondFade_[o] = second[o];
        thirdFade_[o] = third[o];
    }
}
} // namespace tembra
