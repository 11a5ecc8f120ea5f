// The effect slot's sample rule: a non-finite sample becomes 0, any other is
// limited to -32..32. Applied to what enters and leaves the expanded
// algorithms and to what they keep in filter states and feedback paths.
#pragma once

#include "engine/core/DspFlush.h"

namespace tembra
{
// [any]
inline float sanitiseFxSample(float x) noexcept
{
    if (!isFiniteValue(x))
        return 0.0f;
    return x < -32.0f ? -32.0f : (x > 32.0f ? 32.0f : x);
}
} // namespace tembra
