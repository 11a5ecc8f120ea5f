// Vector equalizer (FX type 48, "Dual Band"): a low band (shelf, peak or
// high-pass) and a high band (shelf, peak or low-pass) whose Q follows the
// resonance control (a gentle law for the shelves, a steep one otherwise).
// Identical controls skip the redesign.
#pragma once

#include "engine/filters/ParametricSection.h"

#include <array>

namespace tembra
{
class VectorEqualizer
{
public:
    // [message] Rate, design forgotten, states zeroed.
    void prepare(double sampleRate) noexcept;
    // [audio] States zeroed; the design stays.
    void reset() noexcept;
    // [audio] Mapped controls 0..7.
    void set(const std::array<float, 32>& controls) noexcept;
    // [audio] One stereo sample in place.
    void process(float& left, float& right) noexcept;

    // [any] Q for a resonance in percent: shelf law (0.4 + (pi - 1.4) r^3) or
    // the steep law (0.1 + 18.9 r^4).
    static float qFor(float resonancePercent, bool shelf) noexcept;

    const ParametricSection& low() const noexcept { return lowBand; }
    const ParametricSection& high() const noexcept { return highBand; }

private:
    double sampleRate = 48000.0;
    ParametricSection lowBand, highBand;
    std::array<float, 8> stored {};
    bool designed = false;
};
} // namespace tembra
