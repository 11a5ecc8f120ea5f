// Character filter: the drive curve over a block (see DriveLanes.h).
#include "engine/filters/CharacterFilter.h"
#include "engine/filters/character/DriveLanes.h"

#include <type_traits>

namespace tembra
{
using namespace characterDrive;

void CharacterFilter::driveBlock(const float* x, float* d, int m, float g, float root, DriveStyle style) noexcept
{
    if (static_cast<std::uint32_t>(style) > 3u)
    {
        for (int j = 0; j < m; ++j)
            d[j] = flushLanes(x[j]); // undriven
        return;
    }
    withDivide(root, [&](auto divide) {
        constexpr bool Divide = decltype(divide)::value;
        switch (style)
        {
            case DriveStyle::clean: driveStretch<Divide>(x, d, m, g, root, [](float u) { return u; }); break;
            case DriveStyle::softClip:
                driveStretch<Divide>(x, d, m, g, root, [](float u) { return softClipCurve(u); });
                break;
            case DriveStyle::tanh: tanhStretch<Divide, true>(x, d, m, g, root, [](auto u) { return u; }); break;
            default:
                tanhStretch<Divide, false>(x, d, m, g, root, [](auto u) {
                    if constexpr (std::is_same_v<decltype(u), float>)
                        return asymmetricScale(u) * u;
#if defined(__GNUC__)
                    else
                    {
                        // asymmetricScale in each lane.
                        const LaneBits positive = std::bit_cast<LaneBits>(u >= 0.0f);
                        const LaneBits scale = (positive & std::bit_cast<std::uint32_t>(asymmetricPositive))
                                               | (~positive & std::bit_cast<std::uint32_t>(asymmetricNegative));
                        return std::bit_cast<Lanes>(scale) * u;
                    }
#endif
                });
                break;
        }
    });
}
} // namespace tembra
