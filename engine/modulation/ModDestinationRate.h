// Which modulation destinations the voice follows at control rate.
#pragma once

#include <cstdint>

namespace tembra
{
// [any] Destinations whose frame fields only the voice's control block reads:
// filter cutoffs, resonances, key tracks, spreads, vowels and formants,
// pitches, pans, unison, character and drift, LFO rate, phase and amount,
// envelope times. Every other destination is followed at audio rate.
constexpr bool modDestinationIsControlRate(std::int32_t code) noexcept
{
    return code == 3 || code == 4 || (code >= 5 && code <= 8) || code == 11 || code == 12 || (code >= 19 && code <= 22)
           || code == 31 || code == 36 || code == 37 || code == 40 || code == 43 || (code >= 46 && code <= 88);
}
} // namespace tembra
