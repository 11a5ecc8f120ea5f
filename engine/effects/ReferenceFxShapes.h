// Transfer curves of the drive shapers (the FX rack's drive inserts and the
// Vector effect set's Saturation): 16 shapes x 9 curves x 1,025 points,
// shape-major, then curve, then sample. Curve k is the shape at drive k / 8;
// sample i is the output for the input -3 + 6 i / 1024, so sample 512 is
// input 0, where every curve gives 0.
//
// The table is generated once (thread-safe) from the rule in
// ReferenceFxShapes.cpp and is read-only afterwards; the FX rack builds it in
// its constructor, so that no block does.
#pragma once

#include "engine/core/StoredCode.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tembra
{
// A drive insert's shape (the slot's stored `shape`): 0 the insert mode's
// built-in curve, 1..16 a family of the table below (row shape - 1), any
// other number no curve at all.
enum class DriveShape : std::int32_t
{
    builtIn = 0,
    softLimit = 1,
    tanh = 2,
    smoothHardClip = 3,
    asymmetricTanh = 4, // the overdrive
    sineFold = 5,
    wideSoftLimit = 6,
    scaledTanh = 7,
    asymmetricRational = 8,
    biasedTanh = 9,
    invertedRectifier = 10,
    cubicSoftClip = 11,
    exponentialDiode = 12,
    asymmetricFoldback = 13,
    arctangent = 14,
    harmonicSineFold = 15,
    softKnee = 16,
};

template <>
inline constexpr bool namesStoredCodes<DriveShape> = true;

inline constexpr int referenceFxShapeCount = storedCode(DriveShape::softKnee);
inline constexpr int referenceFxCurveCount = 9;
inline constexpr int referenceFxCurvePoints = 1025;

using ReferenceFxShapeTable = std::array<float, static_cast<std::size_t>(referenceFxShapeCount) * referenceFxCurveCount
                                                    * referenceFxCurvePoints>;

// [any] The whole table.
const ReferenceFxShapeTable& referenceFxShapes() noexcept;

// [any] One point: shape 0..15 (the "shape - 1" of the callers), curve 0..8, sample 0..1024.
inline float referenceFxShapePoint(int shape, int curve, int sample) noexcept
{
    return referenceFxShapes()[(static_cast<std::size_t>(shape) * referenceFxCurveCount + static_cast<std::size_t>(curve))
                                   * referenceFxCurvePoints
                               + static_cast<std::size_t>(sample)];
}

// [any] Bilinear read of shape 0..15 at input x and drive 0..1: between curve
// floor(8 drive) (at most 7) and the next, and between sample
// floor((clamp(x, -3, 3) + 3) x 170.66667) (at most 1023) and the next.
float referenceFxShapeValue(int shape, double x, double drive) noexcept;
} // namespace tembra
