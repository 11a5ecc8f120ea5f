// Vector circuit filter: a fourth-order circuit model of four trapezoidal
// integrators with feedback from every integrator. Its six coefficients are
// interpolated over resonance from tabled fits of three circuit variants and
// held under a stability limit.
#pragma once

#include "engine/filters/VectorDrive.h"

#include <array>
#include <cstdint>

namespace tembra
{
class VectorCircuitFilter
{
public:
    static constexpr int numVariants = 3;
    static constexpr int numKnots = 7;
    static const std::array<double, numKnots> resonanceKnots_;
    static const std::array<std::array<std::array<double, 6>, numKnots>, numVariants> coefficients_;

    // [any] Rate max(rate, 8000); clears the states, forgets the settings.
    void prepare(double newSampleRate) noexcept;
    void reset() noexcept;
    // [any] Variant 0..2, cutoff 1 Hz .. 0.44 fs, resonance 0..1.
    void set(int variant, float cutoffHz, float resonance) noexcept;
    // [audio] One sample.
    float process(float input, float drive) noexcept;
    // [any] Linear magnitude (1 before the first set).
    double magnitude(double frequencyHz) const noexcept;

    // [any] The interpolated coefficients c0..c5 in force.
    const std::array<double, 6>& coefficients() const noexcept { return c; }

private:
    double sampleRate = 48000.0;
    float lastCutoff = -1.0f, lastResonance = -1.0f;
    std::int32_t variant = 0;
    std::array<double, 6> c {};
    double g = 0.0, loopGain = 1.0, p1 = 0.0, p2 = 0.0, p3 = 0.0;
    VectorDrive drive;
    double s[4] {};
};
} // namespace tembra
