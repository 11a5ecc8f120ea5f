// The words that end the host parameter IDs of the thirteen reverb tank
// controls of an FX slot, in the order of the tank control table.
#pragma once

#include <array>

namespace tembra
{
inline constexpr std::array<const char*, 13> tankParameterIds = {
    "TankPredelayV42",     "TankDecayV42",       "TankDampingV42",       "TankHighCutV42",        "TankLowCutV42",
    "TankSizeV42",         "TankWidthV42",       "TankMotionDepthV42",   "TankMotionRateV42",     "TankMotionPhaseV42",
    "TankStereoPhaseV42",  "TankMotionOffsetV42", "TankRightRateV42",
};
} // namespace tembra
