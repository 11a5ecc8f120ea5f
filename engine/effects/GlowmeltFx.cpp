// Glowmelt character unit: set-up and intake.
#include "engine/effects/GlowmeltFx.h"

#include <cmath>

namespace tembra
{
using character::clamp;
using character::clampOr;

GlowmeltFx::GlowmeltFx() noexcept
{
    prepare(48000.0);
}

// The smoothers get their ramp time before setParameters() hands them targets, and reset() then
// jumps them there, so playback starts without a glide.
void GlowmeltFx::prepare(double newSampleRate) noexcept
{
    prepareCore(newSampleRate);
    attackCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.004 * sampleRate)));
    releaseCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.12 * sampleRate)));
    dcCoefficient = static_cast<float>(1.0 - std::exp(-6.283185307179586 * 10.0 / sampleRate));
    forEachControl([this](LinearSmoother& smoother, float) noexcept { smoother.prepare(sampleRate, 0.03f); });
    setParameters(params);
    reset();
}

// prepare() passes params itself as p, which works because each field is read before it is
// overwritten. The lower limit on toneHz keeps the log2 taken for its smoother finite.
void GlowmeltFx::setParameters(const GlowmeltFxParameters& p) noexcept
{
    const GlowmeltFxParameters defaults;
    params.heat = clampOr(p.heat, 0.0f, 1.0f, defaults.heat);
    params.body = clampOr(p.body, 0.0f, 1.0f, defaults.body);
    params.pressure = clampOr(p.pressure, 0.0f, 1.0f, defaults.pressure);
    params.toneHz = clampOr(p.toneHz, 400.0f, 18000.0f, defaults.toneHz);
    params.keepLow = p.keepLow;
    params.mode = p.mode;

    forEachControl([](LinearSmoother& smoother, float target) noexcept { smoother.setTarget(target); });
}

void GlowmeltFx::snapControls() noexcept
{
    forEachControl([](LinearSmoother& smoother, float target) noexcept { smoother.reset(target); });
}

void GlowmeltFx::reset() noexcept
{
    clear();
    snapControls();
    restartCore();
    // processSample() decrements before testing, so 0 makes the next sample that is not bypassed
    // refresh the tone coefficient at once.
    countdown = 0;
}

// Stores targets only; processSample() moves towards them. Tone is added to a log2 frequency, so
// +1 doubles it.
void GlowmeltFx::setModulation(float heat, float body, float pressure, float toneOctaves) noexcept
{
    modulationTarget[0] = clampOr(heat, -1.0f, 1.0f, 0.0f);
    modulationTarget[1] = clampOr(body, -1.0f, 1.0f, 0.0f);
    modulationTarget[2] = clampOr(pressure, -1.0f, 1.0f, 0.0f);
    modulationTarget[3] = clampOr(toneOctaves, -4.0f, 4.0f, 0.0f);
}

void GlowmeltFx::suspend() noexcept
{
    if (latchSuspend())
        clear();
}

// Leaves the control smoothers alone, since processSample() calls this on entering bypass while
// the controls keep running.
void GlowmeltFx::clear() noexcept
{
    channels = {};
    envelope = 0.0f;
    gainReductionDb = 0.0f;
}
} // namespace tembra
