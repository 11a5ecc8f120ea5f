/*
 * Tabulates sinc taps for each cutoff and sub-sample phase, and picks the cutoff that suits a read
 * ratio. The index from setForRatio() selects the first dimension of table(), so both depend on
 * the order of the cutoffs list. The first table() call does the trigonometry, and later calls
 * return the finished array.
 */
#include "engine/effects/FxPitchKernel.h"

#include "engine/core/TableBuilds.h"

#include <cmath>

namespace tembra
{
namespace
{
FxPitchKernel::Table buildTable() noexcept
{
    constexpr double pi = 3.141592653589793;
    FxPitchKernel::Table t {};
    for (int s = 0; s < FxPitchKernel::cutoffCount; ++s)
    {
        const double b = FxPitchKernel::cutoffs[static_cast<std::size_t>(s)];
        for (int j = 0; j < FxPitchKernel::rows; ++j)
        {
            auto& row = t[static_cast<std::size_t>(s)][static_cast<std::size_t>(j)];
            double sum = 0.0;
            for (int k = 0; k < FxPitchKernel::taps; ++k)
            {
                // Distance from the read point, which lies j / 64 past tap 7: row 32 is centred
                // midway between taps 7 and 8.
                const double x = k - 7 - j / 64.0;
                const double y = 2.0 * b * x;
                const double sinc = std::fabs(y) < 1.0e-9 ? 1.0 : std::sin(pi * y) / (pi * y);
                const double window = 0.42 - 0.5 * std::cos(2.0 * pi * k / 15.0) + 0.08 * std::cos(4.0 * pi * k / 15.0);
                row[static_cast<std::size_t>(k)] = static_cast<float>(window * 2.0 * b * sinc);
                sum += row[static_cast<std::size_t>(k)];
            }
            for (float& c : row)
                c = static_cast<float>(c / sum);
        }
    }
    return t;
}
} // namespace

const FxPitchKernel::Table& FxPitchKernel::table() noexcept
{
    static const Table t = [] {
        countTableBuild();
        return buildTable();
    }();
    return t;
}

int FxPitchKernel::setForRatio(double ratio) noexcept
{
    // A ratio of 1.5 gives 0.3, which passes over 0.48, 0.4 and 0.32 and takes index 3 (0.25).
    const double c = 0.45 / (ratio > 1.0 ? ratio : 1.0);
    for (int s = 0; s < cutoffCount - 1; ++s)
        if (c >= cutoffs[static_cast<std::size_t>(s)])
            return s;
    return cutoffCount - 1;
}
} // namespace tembra
