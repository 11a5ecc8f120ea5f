// Coefficient side of the coupled loop filter (see CoupledLoopFilter.h).
#include "engine/filters/CoupledLoopFilter.h"
#include "engine/core/SampleRateLimits.h"

#include <numbers>

namespace tembra
{
namespace
{
// Turns the cutoff, resonance and drive controls into the numbers that process reads for each
// sample. prepare fixes the sample rate and a starting point; setParameters then renews the loop
// gain on each call, but the tangent only when the cutoff changes. The stage coefficient and its
// fourth power are always written together, since the Newton solve uses both.
constexpr double inverseSqrt3 = 0.5773502691896258;

double stageCoefficientFor(double frequency, double sampleRate) noexcept
{
    const double g = std::tan(std::numbers::pi * frequency / sampleRate);
    return g / (1.0 + g);
}
} // namespace

void CoupledLoopFilter::prepare(double newSampleRate) noexcept
{
    sampleRate = clampSampleRate(newSampleRate);
    feedback = 1.0;
    outputScale = 2.0 * inverseSqrt3;
    // Matches the coefficients set below, so a first setParameters at 1000 Hz can return early.
    cachedCutoff = 1000.0f;
    stageCoefficient = stageCoefficientFor(std::fmin(0.45 * sampleRate, 1000.0), sampleRate);
    cascadeGain = stageCoefficient * stageCoefficient * stageCoefficient * stageCoefficient;
    clear();
}

void CoupledLoopFilter::setParameters(float cutoffHz, float resonance) noexcept
{
    // NaN resonance counts as 0 like a negative one; k must stay finite.
    const double r = resonance > 0.0f ? (resonance < 1.0f ? static_cast<double>(resonance) : 1.0) : 0.0;
    const double d = 1.0 - r;
    // Resonance 0, 0.5 and 1 give k = 1, 3.25 and 4.
    feedback = 4.0 - 3.0 * d * d;
    outputScale = (feedback + 1.0) * inverseSqrt3;

    if (cutoffHz == cachedCutoff || cutoffHz != cutoffHz) // a NaN cutoff keeps the coefficients
        return;
    cachedCutoff = cutoffHz;
    // The 0.45 cap keeps the tangent's argument below its pole at pi / 2.
    const double fc = cutoffHz < 10.0f ? 10.0 : std::fmin(static_cast<double>(cutoffHz), 0.45 * sampleRate);
    stageCoefficient = stageCoefficientFor(fc, sampleRate);
    cascadeGain = stageCoefficient * stageCoefficient * stageCoefficient * stageCoefficient;
}

double CoupledLoopFilter::driveGain(float amount) noexcept
{
    const double a = amount > 0.0f ? (amount < 1.0f ? static_cast<double>(amount) : 1.0) : 0.0;
    // The ratio runs from 0 to 1, so the gain spans the 1..33 that process clamps to.
    return 1.0 + 32.0 * std::expm1(5.0 * a) / std::expm1(5.0);
}
} // namespace tembra
