// Vector discrete filter: a Chamberlin state-variable filter run in two half
// steps per sample on a linearly interpolated input, one stage (12 dB) or
// two (24 dB), low-pass, high-pass or band-pass, with a variation control
// that keeps (1) or compensates (0) the level rise of the resonance.
#pragma once

#include "engine/filters/FilterMode.h"
#include "engine/filters/VectorDrive.h"

#include <complex>
#include <cstdint>

namespace tembra
{
class VectorDiscreteFilter
{
public:
    // [any] Rate clamped to 8000..384000 (48000 when not finite); clears the
    // states and forgets cutoff, resonance, drive and variation.
    void prepare(double newSampleRate) noexcept;
    void reset() noexcept;
    // [any] Mode 0 low-pass, 1 high-pass, any other band-pass; cutoff
    // 1 Hz .. 0.44 fs, resonance 0..0.995.
    void set(FilterMode mode, bool slope24, float cutoffHz, float resonance) noexcept;
    // [audio] One sample; variation 0..1.
    float process(float input, float drive, float variation) noexcept;
    // [any] The exact transfer of one stage at z for a damping.
    std::complex<double> transfer(std::complex<double> z, double damping) const noexcept;
    // [any] Linear magnitude (1 before the first set).
    double magnitude(double frequencyHz, float variation) const noexcept;

private:
    struct Stage
    {
        double low = 0.0, band = 0.0, previous = 0.0;
    };
    // One stage step; returns the output and leaves the new states in `s`.
    double runStage(Stage& s, double x, double q) const noexcept;
    double variationGain(float variation) const noexcept;

    double sampleRate = 48000.0;
    float lastCutoff = -1.0f, lastResonance = -1.0f, lastVariation = -1.0f;
    std::int32_t mode = 0;
    bool slope24 = false;
    double f = 0.0654381656, q1 = 2.0, q2 = 2.0;
    VectorDrive drive;
    double outputGain = 1.0;
    Stage stages[2];
};
} // namespace tembra
