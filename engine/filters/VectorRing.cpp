/*
 * Multiplies the driven input by a sine whose phase, counted in cycles, runs on from sample to
 * sample.
 */
#include "engine/filters/VectorRing.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
void VectorRing::prepare(double newSampleRate) noexcept
{
    sampleRate = std::max(newSampleRate, 8000.0);
    reset();
}

void VectorRing::set(float frequencyHz) noexcept
{
    const double f = isFiniteValue(frequencyHz) ? frequencyHz : 1000.0;
    // Cycles per sample: 1000 Hz at 48000 gives 0.0208. prepare leaves it alone, so call set after
    // a rate change.
    increment = std::clamp(f, 1.0, 0.44 * sampleRate) / sampleRate;
}

float VectorRing::process(float input, float driveValue) noexcept
{
    const double x = drive.apply(input, driveValue);
    const double out = x * 1.03175 * std::sin(2.0 * vector::pi * phase);
    phase += increment;
    phase -= std::floor(phase);
    return static_cast<float>(out);
}
} // namespace tembra
