// Character filter: the contour resonance law (Q and level correction).
#include "engine/filters/CharacterFilter.h"
#include "engine/filters/character/CharacterFilterTables.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
using characterFilterTables::contourGainTable;

// An exponential rise from Q 0.5 at r = 0 to 15 at r = 1, with about 1.6 at the midpoint. NaN
// counts as 0.
float CharacterFilter::contourResonanceQ(float r) noexcept
{
    const double x = r == r ? std::clamp(static_cast<double>(r), 0.0, 1.0) : 0.0;
    return static_cast<float>(0.5 + 14.5 * std::expm1(5.0 * x) / std::expm1(5.0));
}

float CharacterFilter::contourResonanceGainDb(float r, bool slope24) noexcept
{
    const double x = r == r ? std::clamp(static_cast<double>(r), 0.0, 1.0) : 0.0;
    // Twenty segments, each 0.05 wide: r = 0.52 gives segment 10 and t = 0.02. The limit of 19
    // keeps r = 1 inside the table.
    const int i = std::min(static_cast<int>(20.0 * x), 19);
    const double t = x - 0.05 * i;
    const double* c = contourGainTable[slope24 ? 1 : 0][i];
    return static_cast<float>(((c[0] * t + c[1]) * t + c[2]) * t + c[3]);
}
} // namespace tembra
