// Filter response mode shared by the parameter layout, the character filter and
// every state-variable filter. A state-variable filter renders 0 to 5 and
// passes the input for 6 to 8 (its state still advancing); those three only
// mean something in the character filter's formant and comb models.
#pragma once

#include <cstdint>

namespace tembra
{
enum class FilterMode : std::int32_t
{
    lowPass = 0,
    highPass = 1,
    bandPass = 2,
    bypass = 3,
    notch = 4,
    peak = 5, // band boost
    vowelMorph = 6,
    combPositive = 7,
    combNegative = 8,
};

inline constexpr int filterModeCount = 9;
} // namespace tembra
