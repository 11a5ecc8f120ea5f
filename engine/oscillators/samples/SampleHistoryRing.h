#pragma once

#include <array>
#include <climits>
#include <cmath>

namespace tembra
{
// The Zaded-sample renderer's own past outputs, read by its feedback warp at
// the slot about to be overwritten. Kept apart from the table renderers' tap
// ring so neither disturbs the other. The index advances modulo the length; a
// length of -1 keeps it at 0 and a length of 0 lets it count up without
// wrapping (slots past the storage read as 0 and are not written).
struct SampleHistoryRing
{
    static constexpr int capacity = 2;
    std::array<float, capacity> slots {};
    int index = 0;
    int length = 1;

    float oldest() const noexcept { return index >= 0 && index < capacity ? slots[static_cast<std::size_t>(index)] : 0.0f; }

    void write(float value) noexcept
    {
        const float clamped = !std::isfinite(value) ? 0.0f : (value > 8.0f ? 8.0f : (value < -8.0f ? -8.0f : value));
        if (index >= 0 && index < capacity)
            slots[static_cast<std::size_t>(index)] = clamped;
        if (length == 0)
            index = index < INT_MAX ? index + 1 : index;
        else
            index = (index + 1) % length;
    }

    void clear() noexcept
    {
        slots = {};
        index = 0;
    }
};
} // namespace tembra
