// Circular delay line of the reverb networks.
//
// A line keeps its write position and the number of samples written since the
// last clear; everything older reads as silence, so clear() costs two integer
// stores and the contents never need wiping. Delay 1 is the most recent write:
// a network that reads before it writes in the same sample gets a true delay
// of n samples. Every write is sanitised (non-finite -> 0, clamp +-32).
#pragma once

#include "engine/effects/FxSampleRules.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tembra
{
struct FxDelayLine
{
    std::vector<float> buffer;
    std::int32_t writeIndex = 0;
    std::int32_t filled = 0;

    // [message] Sizes the line (zero-filled) and clears it.
    void prepare(std::size_t length)
    {
        buffer.assign(length, 0.0f);
        clear();
    }

    void clear() noexcept { writeIndex = filled = 0; }

    std::int32_t length() const noexcept { return static_cast<std::int32_t>(buffer.size()); }

    void write(float x) noexcept
    {
        const std::int32_t n = length();
        if (n == 0)
            return;
        buffer[static_cast<std::size_t>(writeIndex)] = sanitiseFxSample(x);
        writeIndex = writeIndex + 1 == n ? 0 : writeIndex + 1;
        filled = filled < n ? filled + 1 : n;
    }

    // Sample written n writes ago (n >= 1); 0 when not written since the clear.
    float tap(std::int32_t n) const noexcept
    {
        if (n < 1 || n > filled)
            return 0.0f;
        std::int32_t i = writeIndex - n;
        if (i < 0)
            i += length();
        return buffer[static_cast<std::size_t>(i)];
    }

    // write() of a value already through sanitiseFxSample, to a sized line.
    void writeSanitised(float x) noexcept
    {
        const std::int32_t n = length();
        buffer[static_cast<std::size_t>(writeIndex)] = x;
        writeIndex = writeIndex + 1 == n ? 0 : writeIndex + 1;
        filled = filled < n ? filled + 1 : n;
    }

    // tap() for 1 <= n <= filled, unchecked.
    float tapWritten(std::int32_t n) const noexcept
    {
        std::int32_t i = writeIndex - n;
        if (i < 0)
            i += length();
        return buffer[static_cast<std::size_t>(i)];
    }

    bool full() const noexcept { return filled == length(); }

    // Linear read; the delay is clamped to 1..length - 3. `Full`: the caller
    // knows full() holds, so no tap needs its range checked.
    template <bool Full = false>
    float readLinear(double delay) const noexcept
    {
        const std::int32_t n = length();
        if (!std::isfinite(delay) || n == 0)
            return 0.0f;
        const double hi = static_cast<double>(n - 3);
        const double d = delay < 1.0 ? 1.0 : (delay > hi ? hi : delay);
        const auto i = static_cast<std::int32_t>(d);
        const auto f = static_cast<float>(d - i);
        const float a = Full ? tapWritten(i) : tap(i);
        return a + f * ((Full ? tapWritten(i + 1) : tap(i + 1)) - a);
    }

    // Four-point Catmull-Rom read; the delay is clamped to 1..length - 4.
    template <bool Full = false>
    float readCubic(double delay) const noexcept
    {
        const std::int32_t n = length();
        if (!std::isfinite(delay) || n == 0)
            return 0.0f;
        const double hi = static_cast<double>(n - 4);
        const double a = delay < 1.0 ? 1.0 : (delay > hi ? hi : delay);
        const auto i = static_cast<std::int32_t>(a);
        if (i <= 1)
        {
            const auto f = static_cast<float>(a - 1.0);
            const float y1 = Full ? tapWritten(1) : tap(1);
            return y1 + f * ((Full ? tapWritten(2) : tap(2)) - y1);
        }
        const auto f = static_cast<float>(a - i);
        const float ym1 = Full ? tapWritten(i - 1) : tap(i - 1), y0 = Full ? tapWritten(i) : tap(i);
        const float y1 = Full ? tapWritten(i + 1) : tap(i + 1), y2 = Full ? tapWritten(i + 2) : tap(i + 2);
        return y0 + 0.5f * f * ((y1 - ym1) + f * ((2.0f * ym1 - 5.0f * y0 + 4.0f * y1 - y2) + f * (3.0f * (y0 - y1) + y2 - ym1)));
    }
};
} // namespace tembra
