// Tempo-synced cycle lengths shared by the LFOs and the MSEGs, in quarter notes.
//
// The note table has 27 entries: for L = 32, 16, ... 0.125 quarter notes
// (L = 32 / 2^k, k = 0..8) entries 3k, 3k + 1 and 3k + 2 are the dotted,
// straight and triplet lengths 1.5 L, L and 2L/3. The grid form is
// 32 / 2^k times 1, 2/3 or 1.5 (straight, triplet, dotted).
#pragma once

#include <algorithm>
#include <cmath>

namespace tembra
{
inline constexpr int syncNoteTableSize = 27;

// Entry of the 27-entry note table; the index is clamped to 0..26.
inline double syncNoteTableQuarterNotes(int index) noexcept
{
    index = std::clamp(index, 0, syncNoteTableSize - 1);
    const double length = 32.0 / static_cast<double>(1 << (index / 3));
    switch (index % 3)
    {
        case 0: return 1.5 * length;
        case 1: return length;
        default: return length * 2.0 / 3.0;
    }
}

// Length for a contour 0..1: grid 0 picks entry floor(26 c + 0.5) of the
// note table, grids 1, 2, 3 pick 32 / 2^floor(8 c + 0.5) times 1, 2/3, 1.5.
inline double syncContourQuarterNotes(float contour, int grid) noexcept
{
    const double c = std::isfinite(contour) ? std::clamp(static_cast<double>(contour), 0.0, 1.0) : 0.0;
    if (grid <= 0)
        return syncNoteTableQuarterNotes(static_cast<int>(std::floor(26.0 * c + 0.5)));
    const double straight = 32.0 / std::exp2(std::floor(8.0 * c + 0.5));
    switch (std::min(grid, 3))
    {
        case 2: return straight * 2.0 / 3.0;
        case 3: return straight * 1.5;
        default: return straight;
    }
}
} // namespace tembra
