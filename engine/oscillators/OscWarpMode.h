// Phase-warp modes of an oscillator. 0 to 5 are the choices of the
// oscillator's warp parameter ("Off", "Bend +", "Bend -", "Asym", "PWM",
// "Fold"); the voice maps its newer warp types onto 6 to 13.
#pragma once

#include <cstdint>

namespace tembra
{
enum class OscWarpMode : std::int32_t
{
    off = 0,
    bendUp = 1,
    bendDown = 2,
    asym = 3,
    pwm = 4,
    fold = 5,
    cycleSync = 6,
    bendPositive = 7,
    bendNegative = 8,
    bendBipolar = 9,
    pulseWidth = 10,
    asymPositive = 11,
    asymNegative = 12,
    selfPhaseDistortion = 13,
};
} // namespace tembra
