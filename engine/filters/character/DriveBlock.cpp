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
                tanhStretch<Divide, false>(x, d, m, g, root, [](auto u) { return asymmetricArgument(u); });
                break;
        }
    });
}
} // namespace tembra
