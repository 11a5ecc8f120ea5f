/*
 * Reads an oscillator's waveform at a phase by linear interpolation, from one of two sources.
 * cycleSample wraps the phase, then takes the preview if it is both selected and present, else the
 * bank, mixing two neighbouring frames. cycleSamples is built on it, so both agree.
 */
#include "ui/home/dreamwave/OscillatorCycle.h"

#include "engine/oscillators/WavetableBank.h"

#include <algorithm>
#include <cmath>

namespace tembra::ui::dreamwave
{
namespace
{
float wrap(float phase)
{
    if (phase >= 0.0f && phase < 1.0f)
        return phase;
    const float w = phase - std::floor(phase);
    // A tiny negative phase such as -1e-9 rounds to exactly 1 in the subtraction, outside the
    // half-open range, so it becomes 0.
    return w >= 1.0f ? 0.0f : w;
}

float tableSample(const WavetableBank& bank, int frame, float phase)
{
    const float* table = bank.table(frame, bandLimitedTable);
    const float u = phase * static_cast<float>(WavetableBank::tableSize);
    const int k = std::clamp(static_cast<int>(std::floor(u)), 0, WavetableBank::tableSize - 1);
    // At the last cell k + 1 equals tableSize, so a table needs one readable point past that
    // length.
    return table[k] + (table[k + 1] - table[k]) * (u - static_cast<float>(k));
}
} // namespace

float cycleSample(const OscillatorCycle& oscillator, float phase)
{
    const float f = wrap(phase);
    if ((oscillator.engineKind != 0 || oscillator.previewOverride) && oscillator.preview != nullptr)
    {
        const auto& preview = *oscillator.preview;
        const float u = 128.0f * f;
        const int k = std::clamp(static_cast<int>(u), 0, 127);
        // At k = 127 this reads point 128, the start of the second cycle, so the seam needs no
        // wrap.
        return preview[static_cast<std::size_t>(k)]
               + (preview[static_cast<std::size_t>(k + 1)] - preview[static_cast<std::size_t>(k)]) * (u - static_cast<float>(k));
    }
    const auto& bank = oscillator.bank != nullptr ? *oscillator.bank : WavetableBank::factory();
    const int frames = bank.frameCount();
    if (frames == 0)
        return 0.0f;
    if (frames == 1)
        return tableSample(bank, 0, f);
    // With 5 frames, position 0.3 gives x = 1.2: frame 1 plus 0.2 of the way to frame 2.
    const float x = std::clamp(oscillator.position, 0.0f, 1.0f) * static_cast<float>(frames - 1);
    const int lower = std::clamp(static_cast<int>(x), 0, frames - 1);
    const int upper = std::min(lower + 1, frames - 1);
    const float a = tableSample(bank, lower, f);
    return a + (tableSample(bank, upper, f) - a) * (x - static_cast<float>(lower));
}

std::array<float, 256> cycleSamples(const OscillatorCycle& oscillator)
{
    std::array<float, 256> samples {};
    for (int l = 0; l < 256; ++l)
        samples[static_cast<std::size_t>(l)] = cycleSample(oscillator, static_cast<float>(l) / 256.0f);
    return samples;
}
} // namespace tembra::ui::dreamwave
