// FINISH stage: set-up, parameter intake and gain-match target.
#include "engine/fxrack/OutputFinish.h"

#include "engine/effects/CharacterUnitCommon.h"

namespace tembra
{
using character::clampOr;

namespace
{
float decibelsToGain(float dB) noexcept
{
    return std::pow(10.0f, dB / 20.0f);
}
} // namespace

OutputFinish::OutputFinish() noexcept
{
    prepare(48000.0);
}

void OutputFinish::prepare(double newSampleRate) noexcept
{
    // The finite test has to come before the clamp: a NaN compares false on both sides of it and
    // would spread into every coefficient.
    if (!isFiniteValue(newSampleRate))
        newSampleRate = 48000.0;
    sampleRate = newSampleRate < 8000.0 ? 8000.0 : (newSampleRate > 768000.0 ? 768000.0 : newSampleRate);
    const double twoPiD = 6.283185307179586;
    // One-pole step per sample, 1 - exp(-2 pi f / rate). At 48000 Hz the 180 Hz step is about
    // 0.0233 and the 6000 Hz step about 0.544.
    c180 = static_cast<float>(1.0 - std::exp(-twoPiD * 180.0 / sampleRate));
    c6k = static_cast<float>(1.0 - std::exp(-twoPiD * 6000.0 / sampleRate));
    cDetect = static_cast<float>(1.0 - std::exp(-1.0 / (0.4 * sampleRate)));
    cMatch = static_cast<float>(1.0 - std::exp(-1.0 / (0.35 * sampleRate)));
    for (LinearSmoother* s : {&body, &air, &density, &width, &monoFrequency, &monoEnabled, &trim, &mix})
        s->prepare(sampleRate, 0.025f);
    reset();
}

void OutputFinish::reset() noexcept
{
    clearHistory();
    const auto t = targets();
    // Paired with targets() by index, so this list, the one in setParameters and the order of the
    // returned array must change together.
    LinearSmoother* controls[8] = {&body, &air, &density, &width, &monoFrequency, &monoEnabled, &trim, &mix};
    for (int i = 0; i < 8; ++i)
        controls[i]->reset(t[static_cast<std::size_t>(i)]);
}

void OutputFinish::clearHistory() noexcept
{
    low = {};
    high = {};
    previousDriven = {};
    sideLow = 0.0f;
    dryPower = 0.0;
    processedPower = 0.0;
    matchGain = 1.0f;
    matchTarget = 1.0f;
    counter = 0;
    // With this false, processSample does not clear again at zero mix until a sample with a
    // non-zero mix has run.
    active = false;
}

void OutputFinish::setParameters(const OutputFinishParameters& p) noexcept
{
    params.enabled = p.enabled;
    params.body = clampOr(p.body, -6.0f, 6.0f, 0.0f);
    params.air = clampOr(p.air, -6.0f, 6.0f, 0.0f);
    params.density = clampOr(p.density, 0.0f, 1.0f, 0.0f);
    params.width = clampOr(p.width, 0.0f, 2.0f, 1.0f);
    params.monoBassHz = clampOr(p.monoBassHz, 0.0f, 300.0f, 0.0f);
    params.gainMatch = p.gainMatch;
    params.mix = clampOr(p.mix, 0.0f, 1.0f, 1.0f);
    params.trim = clampOr(p.trim, -12.0f, 12.0f, 0.0f);

    const auto t = targets();
    LinearSmoother* controls[8] = {&body, &air, &density, &width, &monoFrequency, &monoEnabled, &trim, &mix};
    for (int i = 0; i < 8; ++i)
        controls[i]->setTarget(t[static_cast<std::size_t>(i)]);
}

std::array<float, 8> OutputFinish::targets() const noexcept
{
    // shapeTone adds its bands on top of the input, so body and air are stored as gain minus 1: 0
    // dB adds nothing, +6 dB gives about 0.995 and -6 dB about -0.499.
    return {decibelsToGain(params.body) - 1.0f,
            decibelsToGain(params.air) - 1.0f,
            params.density,
            params.width,
            params.monoBassHz,
            params.monoBassHz > 0.0f ? 1.0f : 0.0f,
            decibelsToGain(params.trim),
            params.enabled ? params.mix : 0.0f};
}

void OutputFinish::updateMatchTarget() noexcept
{
    float target = 1.0f;
    // Near silence the power ratio means nothing, so the target returns to unity; this also keeps
    // the division away from zero.
    if ((params.gainMatch & 0xff) != 0 && dryPower > 1.0e-10 && processedPower > 1.0e-10)
    {
        // The root turns a power ratio into an amplitude gain: dry 0.01 against processed 0.04
        // gives 0.5. processedPower is measured before the match gain is applied, so the gain does
        // not feed back into its own target.
        const double g = std::sqrt(dryPower / processedPower);
        target = static_cast<float>(g < 0.251188643 ? 0.251188643 : (g > 3.981071706 ? 3.981071706 : g));
    }
    matchTarget = target;
}
} // namespace tembra
