// Ferrix character unit: set-up, intake and resonator coefficients.
#include "engine/effects/FerrixFx.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
using character::clamp;
using character::clampOr;

namespace
{
// Derives the coefficients and control targets that the per-sample code in the header consumes.
// prepare computes the rate-dependent values, then runs setParameters and reset, so audio starts
// with settled controls and matching resonators. Parameter changes only move smoother targets,
// whereas reset jumps straight to them. Resonator coefficients are shared by both channels and are
// recomputed here on behalf of reset and processSample.
constexpr double resonatorRatios[8] = {1.0, 1.414213562, 1.932, 2.618, 3.743, 4.311, 5.273, 6.791};
}

FerrixFx::FerrixFx() noexcept
{
    prepare(48000.0);
}

void FerrixFx::prepare(double newSampleRate) noexcept
{
    prepareCore(newSampleRate);
    fastCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.0008 * sampleRate)));
    slowCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.025 * sampleRate)));
    // No sample rate enters here, so the corner scales with the rate: the coefficient is about
    // 0.805 at any rate.
    smoothCoefficient = static_cast<float>(1.0 - std::exp(-6.283185307179586 * 0.26));
    // The smoothers get their ramp time before setParameters hands them targets; reset then
    // cancels the ramps by snapping.
    forEachControl([this](LinearSmoother& smoother, float) noexcept { smoother.prepare(sampleRate, 0.03f); });
    setParameters(params);
    reset();
}

void FerrixFx::setParameters(const FerrixFxParameters& p) noexcept
{
    const FerrixFxParameters defaults;
    params.metal = clampOr(p.metal, 0.0f, 1.0f, defaults.metal);
    params.toneHz = clampOr(p.toneHz, 80.0f, 5000.0f, defaults.toneHz);
    params.attack = clampOr(p.attack, 0.0f, 1.0f, defaults.attack);
    params.raw = clampOr(p.raw, 0.0f, 1.0f, defaults.raw);
    params.keepLow = p.keepLow;
    params.quality = p.quality;

    forEachControl([](LinearSmoother& smoother, float target) noexcept { smoother.setTarget(target); });
}

void FerrixFx::snapControls() noexcept
{
    forEachControl([](LinearSmoother& smoother, float target) noexcept { smoother.reset(target); });
}

void FerrixFx::reset() noexcept
{
    clear();
    snapControls();
    restartCore();
    qualityWasOn = params.quality;
    // Same path as the per-sample update, so a reset unit and a running one agree.
    updateCoefficients(clamp(static_cast<float>(std::exp2(std::log2(params.toneHz))), 80.0f, 5000.0f),
                       params.quality ? 1.0f : 0.0f);
    // processSample decrements before testing, so the next coefficient update falls on the 16th
    // processed sample.
    countdown = 15;
}

void FerrixFx::setModulation(float metal, float toneOctaves, float attack, float raw) noexcept
{
    modulationTarget[0] = clampOr(metal, -1.0f, 1.0f, 0.0f);
    modulationTarget[1] = clampOr(toneOctaves, -4.0f, 4.0f, 0.0f);
    modulationTarget[2] = clampOr(attack, -1.0f, 1.0f, 0.0f);
    modulationTarget[3] = clampOr(raw, -1.0f, 1.0f, 0.0f);
}

void FerrixFx::suspend() noexcept
{
    if (latchSuspend())
        clear();
}

void FerrixFx::clear() noexcept
{
    channels = {};
    fast = slow = 0.0f;
    phase1 = phase2 = 0.0f;
}

void FerrixFx::updateCoefficients(float toneHz, float quality) noexcept
{
    const double fs = sampleRate;
    const int count = quality > 0.0f ? 8 : 4;
    for (int i = 0; i < count; ++i)
    {
        // High ratios can pass the usable band: 6.791 times 5000 Hz is 33955 Hz, held to 19200 Hz
        // at 48 kHz.
        const double f = clamp(resonatorRatios[i] * static_cast<double>(toneHz), 20.0, 0.4 * fs);
        const double w = 6.283185307179586 * f / fs;
        cosine[static_cast<std::size_t>(i)] = std::cos(w);
        sine[static_cast<std::size_t>(i)] = std::sin(w);
        // Decay per sample for a resonance of Q 18, so higher modes ring shorter. At 1100 Hz and
        // 48 kHz the radius is about 0.996.
        radius[static_cast<std::size_t>(i)] = std::exp(-3.141592653589793 * f / (18.0 * fs));
    }
}
} // namespace tembra
