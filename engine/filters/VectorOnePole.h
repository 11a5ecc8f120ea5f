// Vector one-pole: a one-pole low-pass or high-pass run in two half steps
// per sample on a linearly interpolated input (twice-oversampled behaviour
// without a resampler), with the Vector input drive in front.
#pragma once

#include "engine/filters/FilterMode.h"
#include "engine/filters/VectorDrive.h"

namespace tembra
{
class VectorOnePole
{
public:
    // [any] Rate clamped to 8000..384000 (48000 when not finite); clears the
    // state and forgets the cutoff.
    void prepare(double newSampleRate) noexcept;
    void reset() noexcept;
    // [any] Mode 1 is high-pass, any other low-pass; cutoff clamped to
    // 1 Hz .. 0.44 fs (non-finite: 1000 Hz).
    void set(FilterMode mode, float cutoffHz) noexcept;
    // [audio] One sample; drive is a linear factor.
    float process(float input, float drive) noexcept;
    // [any] Linear magnitude at a frequency (1 before the first set).
    double magnitude(double frequencyHz) const noexcept;

private:
    double sampleRate = 48000.0;
    float lastCutoff = -1.0f;
    bool highPass = false;
    double g = 0.0654381656;
    VectorDrive drive;
    double y = 0.0;
    double previousInput = 0.0;
};
} // namespace tembra
