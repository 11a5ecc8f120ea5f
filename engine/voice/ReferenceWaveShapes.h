// Source shapers of the voice's warp stages.
//
// referenceWaveShapes(): 9 kinds x 5 curves x 513 points. Kind k holds the
// curves of shaper kind 14 + k ("Soft clip" .. "Diode 2"); curve c is the
// transfer curve at drive c / 4; point i is the output for x = i / 256 - 1.
// Built once (thread-safe), by the voice's constructor (VoiceTables.h).
//
// applySourceShaper(): one stage. Kind 13 is a rational soft clip; kinds 14
// to 22 read the table (linear along the input, then between the two
// neighbouring curves); every other kind passes the sample through. Inputs
// are clamped to -1..1 before the table is read.
#pragma once

#include <array>
#include <cstdint>

namespace tembra
{
inline constexpr int referenceWaveShapeKinds = 9;
inline constexpr int referenceWaveShapeCurves = 5;
inline constexpr int referenceWaveShapePoints = 513;

using ReferenceWaveShapeTable =
    std::array<float, referenceWaveShapeKinds * referenceWaveShapeCurves * referenceWaveShapePoints>;

// [any] The shared table (thread-safe one-time construction).
const ReferenceWaveShapeTable& referenceWaveShapes() noexcept;

// [any] One table value: kind 0..8, curve 0..4, point 0..512.
inline float referenceWaveShapeAt(const ReferenceWaveShapeTable& table, int kind, int curve, int point) noexcept
{
    return table[static_cast<std::size_t>((kind * referenceWaveShapeCurves + curve) * referenceWaveShapePoints + point)];
}

// [any] One shaper stage of the given kind at amount 0..1 (clamped).
float applySourceShaper(std::int32_t kind, float amount, float x) noexcept;

// [any] Two stages in order, minus their output for input 0 (so a curve with
// an offset adds no DC).
float applySourceShapers(std::int32_t kind1, float amount1, std::int32_t kind2, float amount2, float x) noexcept;
} // namespace tembra
