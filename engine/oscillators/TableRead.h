// The linear read of one or two wavetable frames at a phase, the one read
// every wavetable renderer (per sample and per block) takes.
#pragma once

#include "engine/oscillators/WavetableBank.h"

namespace tembra
{
// Frame a (and b, faded in by fraction, when pair) at a phase in [0, 1]:
// the index is clamped, since the phase may be exactly 1.
[[gnu::always_inline]] inline float readTableRows(const float* a, const float* b, bool pair, float fraction,
                                                  double r) noexcept
{
    const double x = r * WavetableBank::tableSize;
    int i = static_cast<int>(x);
    i = i < 0 ? 0 : (i < WavetableBank::tableSize - 1 ? i : WavetableBank::tableSize - 1);
    const float t = static_cast<float>(x - i);
    const float va = a[i] + (a[i + 1] - a[i]) * t;
    if (!pair)
        return va;
    const float vb = b[i] + (b[i + 1] - b[i]) * t;
    return va + (vb - va) * fraction;
}

// The same with b null for a single frame.
[[gnu::always_inline]] inline float readTableRows(const float* a, const float* b, float fraction, double r) noexcept
{
    return readTableRows(a, b, b != nullptr, fraction, r);
}

// The same at a phase in [0, 1): no clamp, and whether b is read is known
// at compile time.
template <bool Pair>
[[gnu::always_inline]] inline float readTableRowsNarrow(const float* a, const float* b, float fraction,
                                                        double phase) noexcept
{
    const double x = phase * WavetableBank::tableSize;
    const int i = static_cast<int>(x);
    const float t = static_cast<float>(x - i);
    const float va = a[i] + (a[i + 1] - a[i]) * t;
    if constexpr (!Pair)
        return va;
    const float vb = b[i] + (b[i + 1] - b[i]) * t;
    return va + (vb - va) * fraction;
}
} // namespace tembra
