// Vector state filter: one or two single-precision state-variable filters
// (12 or 24 dB; low-pass, high-pass or band-pass) whose Q and output level
// follow tabled curves over resonance.
#pragma once

#include "engine/filters/FilterMode.h"
#include "engine/filters/StateVariableFilter.h"

#include <array>
#include <cstdint>

namespace tembra
{
class VectorStateFilter
{
public:
    // Per group (slope flag + 2 for high-pass + 4 for band-pass), at
    // resonance 0, 0.3, 0.6, 0.9: Q and gain in dB.
    static const std::array<std::array<std::array<float, 2>, 4>, 6> curves_;

    // [any] Rate max(rate, 8000); both filters prepared and reset; forgets
    // cutoff, resonance and drive.
    void prepare(double newSampleRate) noexcept;
    void reset() noexcept;
    // [any] Cutoff 1 Hz .. 0.44 fs, resonance 0..1.
    void set(FilterMode mode, bool slope24, float cutoffHz, float resonance) noexcept;
    // [audio] One sample.
    float process(float input, float drive) noexcept;
    // [any] Linear magnitude (1 before the first set).
    double magnitude(double frequencyHz) const noexcept;

    float currentQ() const noexcept { return q; }
    float currentOutputGain() const noexcept { return outputGain; }

private:
    double sampleRate = 48000.0;
    std::int32_t mode = 3;
    bool slope24 = false;
    float lastCutoff = -1.0f, lastResonance = -1.0f, lastDrive = -1.0f;
    float q = 0.5f, outputGain = 1.0f, driveGain = 1.0f;
    StateVariableFilter first, second;
};
} // namespace tembra
