// Vector ring: a sine ring modulator whose carrier frequency is the cutoff.
// The carrier always starts (and restarts after reset or prepare) at phase
// 0.123. It has no frequency response of its own.
#pragma once

#include "engine/filters/VectorDrive.h"

namespace tembra
{
class VectorRing
{
public:
    static constexpr double startPhase = 0.123;

    // [any] Rate max(rate, 8000); the phase starts again.
    void prepare(double newSampleRate) noexcept;
    void reset() noexcept { phase = startPhase; }
    // [any] Carrier frequency clamped to 1 Hz .. 0.44 fs (non-finite: 1000 Hz).
    void set(float frequencyHz) noexcept;
    // [audio] One sample.
    float process(float input, float drive) noexcept;

    double phase = startPhase;

private:
    double sampleRate = 48000.0;
    double increment = 1000.0 / 48000.0;
    VectorDrive drive;
};
} // namespace tembra
