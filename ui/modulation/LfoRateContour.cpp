/*
 * Converts LFO rates between editor positions, Hz and beats, as pure functions that keep no state.
 * Each input is bounded before the arithmetic, so a non-finite or out-of-range value still gives a
 * finite result. The forward and inverse laws use the same constants and so undo each other within
 * the bounds. The nearest-position search measures candidates with the forward beat lookup, so
 * both agree on every grid.
 */
#include "ui/modulation/LfoRateContour.h"

#include "plugin/processor/snapshot/ModulatorSnapshot.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tembra::ui::lfo
{
namespace
{
// Used by both Zaded directions. Dividing by it makes position 1 land on 0.01 + 199.99 = 200 Hz.
const double zadedScale = std::expm1(8.0);

// "All divisions": every straight, dotted and triplet length from 48 beats
// down to 1/12, longest first.
constexpr std::array<double, 27> allDivisionBeats { 48.0, 32.0, 24.0, 64.0 / 3.0, 16.0, 12.0, 32.0 / 3.0, 8.0, 6.0,
                                                    16.0 / 3.0, 4.0, 3.0, 8.0 / 3.0, 2.0, 1.5, 4.0 / 3.0, 1.0, 0.75,
                                                    2.0 / 3.0, 0.5, 0.375, 1.0 / 3.0, 0.25, 0.1875, 1.0 / 6.0, 0.125,
                                                    1.0 / 12.0 };
} // namespace

double vectorRateHz(double position) noexcept
{
    // Infinity falls back to 0 here, not to the upper bound. A position of 0.5 gives 100 * 0.0625
    // = 6.25 Hz.
    const double b = std::clamp(std::isfinite(position) ? position : 0.0, 0.0, 1.0);
    return 100.0 * b * b * b * b;
}

double zadedRateHz(double position) noexcept
{
    const double b = std::clamp(std::isfinite(position) ? position : 0.0, 0.0, 1.0);
    return 0.01 + 199.99 * std::expm1(8.0 * b) / zadedScale;
}

double vectorPosition(double hz) noexcept
{
    // Leaves before the root, since pow of a negative base with exponent 0.25 is NaN.
    if (!std::isfinite(hz) || hz / 100.0 < 0.0)
        return 0.0;
    return std::pow(std::min(hz / 100.0, 1.0), 0.25);
}

double zadedPosition(double hz) noexcept
{
    const double h = (!std::isfinite(hz) || hz < 0.01) ? 0.0 : std::min(hz, 200.0) - 0.01;
    return std::log1p(h * zadedScale / 199.99) / 8.0;
}

double rateForPosition(double position, bool zadedLaw) noexcept
{
    return zadedLaw ? zadedRateHz(position) : vectorRateHz(position);
}

double positionForRate(double hz, bool zadedLaw) noexcept
{
    return zadedLaw ? zadedPosition(hz) : vectorPosition(hz);
}

double syncDivisionBeats(int division) noexcept
{
    return static_cast<double>(snapshot::modulation::syncDivisionBeats(static_cast<float>(division)));
}

double syncPositionBeats(int position, int grid) noexcept
{
    const int g = std::clamp(grid, 0, 3);
    if (g == 0)
        return allDivisionBeats[static_cast<std::size_t>(std::clamp(position, 0, 26))];
    // Position 3 gives 4 beats on grid 1, 2.667 on grid 2 and 6 on grid 3.
    const double factor = g == 2 ? 2.0 / 3.0 : (g == 3 ? 1.5 : 1.0);
    return factor * 32.0 / std::exp2(std::clamp(position, 0, 8));
}

double nearestSyncPosition(double beats, int grid) noexcept
{
    const double m = (std::isfinite(beats) && beats > 0.0) ? beats : 1.0;
    const int count = std::clamp(grid, 0, 3) == 0 ? 27 : 9;
    int best = 0;
    double bestDistance = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const double length = syncPositionBeats(i, grid);
        // For 3 beats on grid 1, 4 beats is 0.415 octaves away and 2 beats 0.585, so position 3
        // wins and 3 / 8 = 0.375 returns.
        const double distance = std::abs(std::log2(length / m));
        if (i == 0 || distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return static_cast<double>(best) / static_cast<double>(count - 1);
}
} // namespace tembra::ui::lfo
