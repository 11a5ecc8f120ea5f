// Spectrum gain dynamics: linked peak detector, separately smoothed gain.
#include "engine/effects/GainDynamics.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
// std::clamp would pass a NaN through, so NaN and infinities take the fallback first.
inline float clampedOr(float v, float lo, float hi, float fallback) noexcept
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}
} // namespace

void GainDynamics::prepare(double newSampleRate) noexcept
{
    sampleRate = std::isfinite(newSampleRate) ? std::max(newSampleRate, 8000.0) : 48000.0;
    reset();
}

// Needs the rate from prepare(), because the time coefficients are worked out from it here and are
// not refreshed when the rate changes.
void GainDynamics::set(const std::array<float, 32>& v) noexcept
{
    thresholdDb = clampedOr(v[0], -60.0f, 20.0f, -18.0f);
    // The share of the overshoot to remove: ratio 4 gives 0.75. The negated test also sends NaN to
    // 0, which means no compression.
    ratioSlope = !(v[1] >= 1.0f) ? 0.0f : 1.0f - 1.0f / std::min(v[1], 100.0f);
    float* coefficients[4] = {&detectAttack, &detectRelease, &gainAttack, &gainRelease};
    for (std::size_t i = 0; i < 4; ++i)
    {
        const double t = clampedOr(v[2 + i], 0.01f, 2000.0f, 10.0f);
        *coefficients[i] = static_cast<float>(std::exp(-1000.0 / (sampleRate * t)));
    }
    trimDb = clampedOr(v[6], -24.0f, 24.0f, 0.0f);
    outputDb = clampedOr(v[7], -24.0f, 24.0f, 0.0f);
}

void GainDynamics::process(float& left, float& right) noexcept
{
    const float level = std::max(std::fabs(left), std::fabs(right));
    const float kd = level > envelope ? detectAttack : detectRelease;
    // The coefficient is the part of the old distance that remains, so a longer time gives a value
    // nearer 1.
    envelope = level + kd * (envelope - level);
    // Written negated so that a NaN envelope also restarts from 0 instead of persisting.
    if (!(envelope > 1.0e-20f))
        envelope = 0.0f;
    const float over = 20.0f * std::log10(std::max(envelope, 1.0e-12f)) + trimDb - thresholdDb;
    // With the threshold at -18 dB, a -6 dB peak and ratio 4, over is 12 and the target 9 dB.
    const float target = ratioSlope * std::max(over, 0.0f);
    const float kg = target > reductionDb ? gainAttack : gainRelease;
    reductionDb = target + kg * (reductionDb - target);
    if (!(reductionDb > 1.0e-7f))
        reductionDb = 0.0f;
    const float g = std::pow(10.0f, (outputDb - reductionDb) / 20.0f);
    left *= g;
    right *= g;
}
} // namespace tembra
