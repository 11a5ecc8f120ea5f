// Character filter: the drive curve over a block (see DriveLanes.h).
#include "engine/filters/CharacterFilter.h"
#include "engine/filters/character/DriveLanes.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace tembra
{
using namespace characterDrive;

template <bool FlushOut>
void CharacterFilter::driveCurve(const float* x, float* d, int m, float g, float root, DriveStyle style) noexcept
{
    // The unsigned cast turns negative values into large ones, so one compare catches a style
    // outside 0 to 3 on either side. Such a run ignores g and root.
    if (static_cast<std::uint32_t>(style) > 3u)
    {
        for (int j = 0; j < m; ++j)
            d[j] = flushLanes(x[j]); // undriven
        return;
    }
    // The division is chosen once for the run and passed as a type, so the sample loops carry no
    // test for it.
    withDivide(root, [&](auto divide) {
        constexpr bool Divide = decltype(divide)::value;
        const auto same = [](float u) { return u; };
        const auto soft = [](float u) { return softClipCurve(u); };
        // The tanh curves take generic lambdas because tanhStretch calls them with four lanes for
        // groups and with one float for the remainder.
        const auto plain = [](auto u) { return u; };
        const auto skewed = [](auto u) { return asymmetricArgument(u); };
        switch (style)
        {
            case DriveStyle::clean: driveStretch<Divide, decltype(same), FlushOut>(x, d, m, g, root, same); break;
            case DriveStyle::softClip: driveStretch<Divide, decltype(soft), FlushOut>(x, d, m, g, root, soft); break;
            case DriveStyle::tanh: tanhStretch<Divide, true, decltype(plain), FlushOut>(x, d, m, g, root, plain); break;
            default: tanhStretch<Divide, false, decltype(skewed), FlushOut>(x, d, m, g, root, skewed); break;
        }
    });
}

void CharacterFilter::driveBlock(const float* x, float* d, int m, float g, float root, DriveStyle style) noexcept
{
    driveCurve<true>(x, d, m, g, root, style);
}

// Gain is held to 1 to 32, and NaN gives 1 because its comparison fails.
void CharacterFilter::driveRun(const float* x, float* d, int m, float drive, DriveStyle style) noexcept
{
    if (m <= 0)
        return;
    // Tested here as well as in driveCurve, so an undriven run leaves driveCache and driveRoot
    // untouched.
    if (static_cast<std::uint32_t>(style) > 3u)
    {
        for (int j = 0; j < m; ++j)
            d[j] = flushLanes(x[j]); // undriven
        return;
    }
    // applyDrive's gain and cached root, taken once for the run.
    const float g = drive >= 1.0f ? (drive < 32.0f ? drive : 32.0f) : 1.0f;
    // The square root is taken only when the gain changes; driveRoot must always belong to
    // driveCache, so both are set together.
    if (g != driveCache)
    {
        driveCache = g;
        driveRoot = std::sqrt(g);
    }
    driveCurve<false>(x, d, m, g, driveRoot, style);
}
} // namespace tembra
