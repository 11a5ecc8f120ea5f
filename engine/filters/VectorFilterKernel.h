// The Vector core's filter kernels a clean filter can run in its place (the
// filter pair record's `vectorKernel`, a stored number 0..14).
#pragma once

#include "engine/core/StoredCode.h"

#include <algorithm>
#include <cstdint>

namespace tembra
{
enum class VectorFilterKernel : std::int32_t
{
    off = 0,
    stateVariable = 1,
    ladder1 = 2, // ladders of one to four poles
    ladder2 = 3,
    ladder3 = 4,
    ladder4 = 5,
    circuitA = 6, // three circuit variants
    circuitB = 7,
    circuitC = 8,
    ring = 9,
    formants = 10,
    morph24 = 11,
    shelf = 12,
    discrete = 13,
    onePole = 14,
};

template <>
inline constexpr bool namesStoredCodes<VectorFilterKernel> = true;

// A stored number clamped to the kernels.
constexpr VectorFilterKernel vectorFilterKernel(std::int32_t stored) noexcept
{
    return static_cast<VectorFilterKernel>(
        std::clamp(stored, storedCode(VectorFilterKernel::off), storedCode(VectorFilterKernel::onePole)));
}

// Pole count of a ladder kernel, variant of a circuit kernel.
constexpr int vectorLadderPoles(VectorFilterKernel k) noexcept
{
    return storedCode(k) - storedCode(VectorFilterKernel::ladder1) + 1;
}
constexpr int vectorCircuitVariant(VectorFilterKernel k) noexcept
{
    return storedCode(k) - storedCode(VectorFilterKernel::circuitA);
}
} // namespace tembra
