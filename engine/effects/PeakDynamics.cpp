/*
 * Turns compressor settings in dB and milliseconds into the coefficients and linear makeup gain
 * that process() reads; set() depends on the rate stored by prepare(), so it must run again after
 * a rate change.
 */
#include "engine/effects/PeakDynamics.h"

#include "engine/core/SampleRateLimits.h"

namespace tembra
{
void PeakDynamics::prepare(double newSampleRate) noexcept
{
    sampleRate = clampSampleRate(newSampleRate, 8000.0);
    reset();
}

void PeakDynamics::set(float threshold, float newRatio, float attackMs, float releaseMs, float knee, float outputDb,
                       bool autoGain) noexcept
{
    thresholdDb = std::clamp(threshold, -60.0f, 20.0f);
    ratio = std::clamp(newRatio, 1.0f, 100.0f);
    kneeDb = std::clamp(knee, 0.0f, 24.0f);
    const double perMs = 0.001 * sampleRate;
    attackCoefficient = static_cast<float>(std::exp(-1.0 / (perMs * std::clamp(attackMs, 0.01f, 1000.0f) * 1.15)));
    releaseCoefficient = static_cast<float>(std::exp(-1.0 / (perMs * std::clamp(releaseMs, 1.0f, 2000.0f) * 0.56)));
    // Threshold -18 dB at ratio 4 gives 0.7071 x 0.75 x 18 = 9.5 dB of makeup.
    const float makeup = autoGain ? -0.70710677f * (1.0f - 1.0f / ratio) * thresholdDb : 0.0f;
    makeupGain = std::pow(10.0f, (std::clamp(outputDb, -24.0f, 24.0f) + makeup) / 20.0f);
}
} // namespace tembra
