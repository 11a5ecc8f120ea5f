// Cookbook biquad for two channels that share one set of coefficients: low
// shelf, peak, high-pass, high shelf, low-pass and 0 dB band-pass, all with the
// Q form of alpha. There is no reset operation: owners clear a section by
// zeroing the four state words z1[0..1], z2[0..1].
#pragma once

#include "engine/core/DspFlush.h"

#include <array>
#include <cstddef>

namespace tembra
{
struct ParametricSection
{
    enum Type : int
    {
        lowShelf = 0,
        peak = 1,
        highPass = 2,
        highShelf = 3, // also every unknown type
        lowPass = 4,
        bandPass = 5,
    };

    // [any] Frequency limited to 10 Hz..0.45 x sampleRate, Q to 0.05..20; the gain
    // acts in the shelves and the peak only. The states are left alone. A call
    // with a non-finite argument or a sample rate that is not positive keeps the
    // previous coefficients.
    void set(double sampleRate, int type, float frequencyHz, float gainDb, float q) noexcept;

    // Channel 0 or 1 (only the lowest bit counts, so no index leaves the states).
    float process(float input, int channel) noexcept
    {
        const auto c = static_cast<std::size_t>(channel & 1);
        const float x = input;
        const float y = b0 * x + z1[c];
        z1[c] = flush(z2[c] + b1 * x - a1 * y);
        z2[c] = flush(b2 * x - a2 * y);
        return flush(y);
    }

    // Coefficients (already divided by a0); pass-through until set.
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    // Audio state of the two channels
    std::array<float, 2> z1 {};
    std::array<float, 2> z2 {};
};
} // namespace tembra
