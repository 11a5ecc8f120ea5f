// Characteristic drive: a memoryless transfer curve of one sample for a drive
// in dB (0..48) and a curve number. Curves 1 to 4 are analytic saturators
// (the drive scales the input); curves 5 to 7 are tabulated over -4..+4 at
// nine drive levels (0, 6 .. 48 dB), with points dense near 0, and the drive
// picks and blends the levels. characteristicDriveCompensation holds the
// level compensation (dB) per curve and drive that the compensated variants
// apply as automatic gain.
//
// The tables are built once (thread-safe) and read-only afterwards; owners
// build them in their constructors (prepareFxTables), never in a block.
#pragma once

#include "engine/core/ExactLerp.h"

#include <array>
#include <cstddef>

namespace tembra
{
inline constexpr int characteristicDriveTabulatedCurves = 3;  // curves 5, 6, 7
inline constexpr int characteristicDriveLevels = 9;           // 0, 6 .. 48 dB
inline constexpr int characteristicDrivePoints = 2049;        // input 4 s |s|, s = (p - 1024) / 1024

using CharacteristicDriveTable =
    std::array<float, static_cast<std::size_t>(characteristicDriveTabulatedCurves) * characteristicDriveLevels
                          * characteristicDrivePoints>;

// [any] The tabulated curves, [curve - 5][level][point] flattened.
const CharacteristicDriveTable& characteristicDriveCurves() noexcept;

// [any] One table entry: curve 5..7, level 0..8, point 0..2048.
inline float characteristicDrivePoint(int curve, int level, int point) noexcept
{
    return characteristicDriveCurves()[(static_cast<std::size_t>(curve - 5) * characteristicDriveLevels
                                        + static_cast<std::size_t>(level))
                                           * characteristicDrivePoints
                                       + static_cast<std::size_t>(point)];
}

// Level compensation in dB: row curve - 1 (curves 1..7), column drive / 6 dB.
extern const std::array<std::array<float, 9>, 7> characteristicDriveCompensation;

// [any] Compensation gain factor for a curve (1..7) at a drive in dB
// (non-finite 0, clamped 0..48), interpolated between the columns.
float characteristicDriveCompensationGain(int curve, float driveDb) noexcept;

// [any] The curve's output for one sample. A non-finite input gives 0; the
// input is limited to +-1e6, the drive to 0..48 dB (non-finite 0); curves
// below 2 act as 1, above 7 as 7.
float characteristicDriveTransfer(float input, float driveDb, int curve) noexcept;

// [any] The input gain curves 1..4 take at a drive in dB (the same limits):
// callers that hold a drive take it once and hand it to the transfer below.
float characteristicDriveInputGain(float driveDb) noexcept;
// [any] characteristicDriveTransfer with `inputGain` taken from
// characteristicDriveInputGain(driveDb): the same output, bit for bit.
float characteristicDriveTransferAt(float input, float driveDb, float inputGain, int curve) noexcept;

} // namespace tembra
