// Vector morph 24: two trapezoidal state-variable filters in series whose
// output morphs from a 24 dB low-pass (morph 0) through a notch at the
// cutoff (0.5, the sum of both) to a 24 dB high-pass (1). The second stage
// keeps Q at most 1.
#pragma once

#include "engine/filters/VectorDrive.h"

namespace tembra
{
class VectorMorph24
{
public:
    // [any] Rate max(rate, 8000); clears the states, forgets the settings.
    void prepare(double newSampleRate) noexcept;
    void reset() noexcept;
    // [any] Cutoff 1 Hz .. 0.44 fs, resonance 0..0.995.
    void set(float cutoffHz, float resonance) noexcept;
    // [audio] One sample; morph 0..1.
    float process(float input, float drive, float morph) noexcept;
    // [any] Linear magnitude (1 before the first set).
    double magnitude(double frequencyHz, float morph) const noexcept;

private:
    double sampleRate = 48000.0;
    float lastCutoff = -1.0f, lastResonance = -1.0f;
    vector::SvfCoefficients stage1, stage2;
    float q1 = 0.5f, q2 = 0.5f;
    VectorDrive drive;
    double ic[4] {};
};
} // namespace tembra
