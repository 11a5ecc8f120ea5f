// Vector ladder: four trapezoidal one-pole stages in a feedback loop with a
// tap after stage 1, 2, 3 or 4 (6 to 24 dB). Cutoff factor, feedback and
// output level are interpolated over resonance from tabled fits per pole
// count; above resonance 0.9 the feedback rises to 3.995 at 1.
#pragma once

#include "engine/filters/VectorDrive.h"

#include <array>
#include <cstdint>

namespace tembra
{
class VectorLadderFilter
{
public:
    // Per pole count 1..4, at resonance 0, 0.3, 0.6, 0.9: cutoff factor,
    // feedback k and gain in dB.
    static const std::array<std::array<std::array<double, 3>, 4>, 4> curves_;

    // [any] Rate max(rate, 8000); clears the states, forgets the settings.
    void prepare(double newSampleRate) noexcept;
    void reset() noexcept;
    // [any] Poles 1..4, cutoff 1 Hz .. 0.44 fs, resonance 0..1.
    void set(int poles, float cutoffHz, float resonance) noexcept;
    // [audio] One sample.
    float process(float input, float drive) noexcept;
    // [any] Linear magnitude (1 before the first set).
    double magnitude(double frequencyHz) const noexcept;

    double feedback() const noexcept { return k; }

private:
    double sampleRate = 48000.0;
    float lastCutoff = -1.0f, lastResonance = -1.0f;
    std::int32_t poles = 4;
    double G = 0.0, k = 0.0, loopGain = 1.0, outputGain = 1.0;
    VectorDrive drive;
    double s[4] {};
};
} // namespace tembra
