// Read-only view of the slot's shared input history: the newest sample (the
// current input) is at delay 0, and samples at delays outside 0..fill - 1 read
// as 0. Fractional reads are linear, or four-point Catmull-Rom when the
// quality switch is on and all four points lie in the written part. The view
// is taken per sample (it holds the write position), so algorithms that read
// the history many times per sample avoid a call per read.
#pragma once

#include <cmath>
#include <cstdint>

namespace tembra
{
struct FxHistoryView
{
    const float* left = nullptr;
    const float* right = nullptr;
    std::int32_t length = 0;
    std::int32_t write = 0;
    std::int32_t fill = 0;
    bool quality = false;

    float at(const float* line, int delay) const noexcept
    {
        if (delay < 0 || delay >= fill)
            return 0.0f;
        int position = write - delay;
        if (position < 0)
            position += length;
        return line[position];
    }

    float read(int channel, double delaySamples) const noexcept
    {
        const float* line = channel == 0 ? left : right;
        if (!std::isfinite(delaySamples) || length == 0)
            return 0.0f;
        const double hi = static_cast<double>(length - 3);
        const double delay = delaySamples < 0.0 ? 0.0 : (delaySamples > hi ? hi : delaySamples);
        const int i = static_cast<int>(delay);
        const float t = static_cast<float>(delay - i);
        const float x0 = at(line, i);
        const float x1 = at(line, i + 1);
        if (quality && i >= 1 && i + 2 < fill)
        {
            const float xm1 = at(line, i - 1);
            const float x2 = at(line, i + 2);
            return x0 + 0.5f * t * (x1 - xm1 + t * (2.0f * xm1 - 5.0f * x0 + 4.0f * x1 - x2 + t * (3.0f * (x0 - x1) + x2 - xm1)));
        }
        return x0 + t * (x1 - x0);
    }
};
} // namespace tembra
