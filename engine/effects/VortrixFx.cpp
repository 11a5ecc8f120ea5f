// Vortrix character unit: set-up, intake and lattice coefficients.
#include "engine/effects/VortrixFx.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
using character::clamp;
using character::clampOr;

// Settles at 48000 Hz at once, so smoothers, lattice coefficients and cleared channels are ready
// before the host calls prepare().
VortrixFx::VortrixFx() noexcept
{
    prepare(48000.0);
}

void VortrixFx::prepare(double newSampleRate) noexcept
{
    // prepareCore() goes first because the lambda below hands the smoothers the member sampleRate,
    // not the raw argument.
    prepareCore(newSampleRate);
    forEachControl([this](LinearSmoother& smoother, float) noexcept { smoother.prepare(sampleRate, 0.03f); });
    setParameters(params);
    reset();
}

void VortrixFx::setParameters(const VortrixFxParameters& p) noexcept
{
    const VortrixFxParameters defaults;
    params.enabled = p.enabled;
    params.twist = clampOr(p.twist, 0.0f, 1.0f, defaults.twist);
    params.bodyHz = clampOr(p.bodyHz, 40.0f, 8000.0f, defaults.bodyHz);
    params.bite = clampOr(p.bite, 0.0f, 1.0f, defaults.bite);
    params.coupling = clampOr(p.coupling, 0.0f, 1.0f, defaults.coupling);
    params.keepLow = p.keepLow;
    params.character = p.character < 0 ? 0 : (p.character > 2 ? 2 : p.character);
    params.quality = p.quality;

    forEachControl([](LinearSmoother& smoother, float target) noexcept { smoother.setTarget(target); });
}

void VortrixFx::snapControls() noexcept
{
    forEachControl([](LinearSmoother& smoother, float target) noexcept { smoother.reset(target); });
}

void VortrixFx::reset() noexcept
{
    clearAudioState();
    // Smoothers jump to their targets here; after a plain setParameters() they would still be
    // ramping.
    snapControls();
    restartCore();
    qualityWasOn = params.quality;
    updateCoefficients(params.twist, std::log2(params.bodyHz));
    // processSample() decrements before it tests, so 15 puts the next coefficient update on the
    // 16th sample. Until then the lattice runs on the unmodulated record values set above.
    countdown = 15;
}

void VortrixFx::setModulation(float twist, float bodyOctaves, float bite, float coupling) noexcept
{
    modulationTarget[0] = clampOr(twist, -1.0f, 1.0f, 0.0f);
    modulationTarget[1] = clampOr(bodyOctaves, -4.0f, 4.0f, 0.0f);
    modulationTarget[2] = clampOr(bite, -1.0f, 1.0f, 0.0f);
    modulationTarget[3] = clampOr(coupling, -1.0f, 1.0f, 0.0f);
}

void VortrixFx::suspend() noexcept
{
    if (latchSuspend())
        clearAudioState();
}

void VortrixFx::clearAudioState() noexcept
{
    channels = {};
}

void VortrixFx::updateCoefficients(float twist, float log2Body) noexcept
{
    const double fs = sampleRate;
    // The input is a log2 frequency with an octave offset already added, so modulation can
    // overshoot: 600 Hz plus 4 octaves gives 9600 Hz, held at 8000.
    const double body = clamp(std::exp2(static_cast<double>(log2Body)), 40.0, 8000.0);
    const double t = clamp(static_cast<double>(twist), 0.0, 1.0);
    for (int i = 0; i < 16; ++i)
    {
        // A body of 600 Hz puts stage 0 at 420 Hz and stage 15 at 1095 Hz. The cap below keeps the
        // tangent away from its pole at half the rate.
        double f = body * (0.7 + 0.075 * i);
        f = std::min(f, 0.4 * fs);
        if (f < 20.0)
            f = 20.0;
        const double tw = std::tan(3.141592653589793 * f / fs);
        const double a = (tw - 1.0) / (tw + 1.0);
        // Twist slides k from 1 (stage passes its input through) to the all-pass value a. For 600
        // Hz at 48000, a is about -0.924, so twist 0.5 gives k near 0.038.
        const double k = clamp(1.0 + t * (a - 1.0), -0.99999, 1.0);
        reflection[static_cast<std::size_t>(i)] = static_cast<float>(k);
        // With k squared plus s squared equal to 1, stage() only rotates the input and state pair
        // and adds no energy. The max() stops rounding from handing sqrt a negative number.
        transmission[static_cast<std::size_t>(i)] = static_cast<float>(std::sqrt(std::max(1.0 - k * k, 0.0)));
    }
}
} // namespace tembra
