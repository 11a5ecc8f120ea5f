// The kinds of an oscillator's warp stage, by the number a sound stores: the
// warps (saved warp to cycle sync) and the source shapers (tube to diode 2).
#pragma once

#include "engine/core/StoredCode.h"

#include <cstdint>

namespace tembra
{
enum class SourceShaperKind : std::int32_t
{
    savedWarp = 0,
    phaseDistortion = 1,
    linearFm = 2,
    ringModulation = 3,
    amplitudeModulation = 4,
    selfPhaseDistortion = 5,
    bendPositive = 6,
    bendNegative = 7,
    bendBipolar = 8,
    pulseWidth = 9,
    asymPositive = 10,
    asymNegative = 11,
    cycleSync = 12,
    tube = 13, // the rational soft clip
    // The shapers read from the reference wave shape table, in its order.
    softClip = 14,
    hardClip = 15,
    stompBox = 16,
    tapeSaturation = 17,
    linearFold = 18,
    softSaturation = 19,
    asymmetricDistortion = 20,
    diode1 = 21,
    diode2 = 22,
};

template <>
inline constexpr bool namesStoredCodes<SourceShaperKind> = true;
} // namespace tembra
