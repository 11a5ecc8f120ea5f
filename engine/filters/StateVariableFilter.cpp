// Coefficient side of the state-variable filter (see StateVariableFilter.h).
#include "engine/filters/StateVariableFilter.h"
#include "engine/core/SampleRateLimits.h"

#include <cmath>
#include <numbers>

namespace tembra
{
void StateVariableFilter::prepare(double newSampleRate) noexcept
{
    // NaN and anything below 1 Hz become 1 Hz; the engine never runs above 768 kHz.
    sampleRate = clampSampleRate(newSampleRate);
    coefficientsValid = false;
    reset();
}

void StateVariableFilter::updateCoefficients(float newCutoff, float newQ) noexcept
{
    if (coefficientsValid && newCutoff == cutoffHz && newQ == q)
        return;
    cutoffHz = newCutoff;
    q = newQ;
    coefficientsValid = true;
    k = 1.0f / newQ;
    const float g = static_cast<float>(std::tan(std::numbers::pi * static_cast<double>(newCutoff) / sampleRate));
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}
} // namespace tembra
