// Vector shelf: a resonant high shelf built from one trapezoidal
// state-variable filter. The shelf control runs from 0 (everything above
// the cutoff removed) through 0.5 (the driven input exactly) to 1 (highs
// lifted by a factor 9).
#pragma once

#include "engine/filters/VectorDrive.h"

namespace tembra
{
class VectorShelf
{
public:
    // [any] Rate max(rate, 8000) (48000 when not finite); clears the state
    // and forgets cutoff and resonance.
    void prepare(double newSampleRate) noexcept;
    void reset() noexcept;
    // [any] Cutoff 1 Hz .. 0.44 fs, resonance 0..0.995.
    void set(float cutoffHz, float resonance) noexcept;
    // [audio] One sample; shelf 0..1.
    float process(float input, float drive, float shelf) noexcept;
    // [any] Linear magnitude (1 before the first set).
    double magnitude(double frequencyHz, float shelf) const noexcept;

    // [any] The shelf gain for a shelf value: 0 at 0, 1 at 0.5, 9 at 1.
    static double shelfGain(float shelf) noexcept;

private:
    double sampleRate = 48000.0;
    float lastCutoff = -1.0f, lastResonance = -1.0f;
    vector::SvfCoefficients c;
    double q = 0.5;
    VectorDrive drive;
    double ic1 = 0.0, ic2 = 0.0;
};
} // namespace tembra
