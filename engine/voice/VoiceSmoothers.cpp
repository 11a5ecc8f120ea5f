// Parameter smoothing of a voice: which controls glide, when they glide and
// when they jump, and the countdown that lets a settled voice skip the work.
//
// Groups: the main group (levels, pans, filter 1/2 controls, FM, ring, warps,
// vector) glides once the voice has been initialised, sounding or not; the
// gain group (output level, ENV 1..4 levels) and the filters 3/4 group jump
// while the voice is silent.
#include "engine/voice/Voice.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
float finiteOr(float v, float fallback) noexcept
{
    return std::isfinite(v) ? v : fallback;
}

float clampTo(float v, float lo, float hi, float fallback = 0.0f) noexcept
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

float log2Cutoff(float hz) noexcept
{
    return std::log2(std::max(finiteOr(hz, 10.0f), 10.0f));
}

void apply(LinearSmoother& s, float value, bool glide) noexcept
{
    if (glide)
        s.setTarget(value);
    else
        s.reset(value);
}
} // namespace

void Voice::retargetSmoother(LinearSmoother& smoother, float value, bool glide, float seconds) noexcept
{
    // A glide started here lasts exactly its ramp; the countdown must cover the longest.
    const float before = smoother.target;
    apply(smoother, value, glide);
    if (glide && smoother.target != before)
        newRampSamples = std::max(newRampSamples, std::max(1, static_cast<int>(internalSampleRate * seconds + 1.0e-3)));
}

void Voice::retargetLightFieldSmoothers() noexcept
{
    // The smoothers whose targets read the light fields, as the full retarget
    // sets them (the same glide flags and ramps).
    const auto& p = parameters;
    const auto& pair = p.filterPair12;
    auto& s = smoothers;
    const bool glide = smoothersInitialised;
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        const float gain = k == 0 ? p.oscillatorGain : p.oscillatorBasics[k - 1].gain;
        retargetSmoother(s.oscLevel[k], p.oscillatorEnabled[k] != 0 ? clampTo(gain, 0.0f, 2.0f) : 0.0f, glide, 0.015f);
    }
    retargetSmoother(s.filterCutoff[0], log2Cutoff(pair.cutoffHz), glide, 0.02f);
    retargetSmoother(s.filterCutoff[1], log2Cutoff(pair.cutoffHzB), glide, 0.02f);
    retargetSmoother(s.filterResonance[0], clampTo(pair.resonance, 0.0f, 1.0f), glide, 0.02f);
    retargetSmoother(s.filterResonance[1], clampTo(pair.resonanceB, 0.0f, 1.0f), glide, 0.02f);
}

void Voice::retargetSmoothersAfterLightIntake() noexcept
{
    // Every other smoother's inputs (the rest of the record, the details,
    // the voice's activity and the filters 3/4 flag) are those the last
    // retarget saw, and a second retarget with the same inputs leaves a
    // smoother as it is while the voice sounds and was initialised: it sets
    // the target it holds or finds it within its tolerance, and no glide
    // flag falls. Only the light fields' smoothers can move.
    if (!smoothersInitialised || !isActive())
    {
        initialiseOrRetargetSmoothers();
        return;
    }
    controlInputsTouched = true;
    newRampSamples = 0;
    retargetLightFieldSmoothers();
    updateSmootherCountdown();
}

void Voice::initialiseOrRetargetSmoothers() noexcept
{
    controlInputsTouched = true;
    const auto& p = parameters;
    auto& s = smoothers;
    const bool active = isActive();

    newRampSamples = 0;

    // Output level.
    const float db = clampTo(p.ampOutputDb, -12.0f, 18.0f, 0.0f);
    const float outputGain = db == 0.0f ? 1.0f : std::pow(10.0f, db / 20.0f);
    apply(s.outputLevel, outputGain, smoothersInitialised && active);

    // ENV 1..4 levels.
    for (std::size_t i = 0; i < 4; ++i)
    {
        const float level = details.envelopeLevel[i];
        const float amount = i == 0 ? details.ampEnvelopeAmount : p.envelopes[i - 1].amount;
        const float value = (std::isfinite(level) && level <= 1.0f) ? level : clampTo(amount, 0.0f, 1.0f, 1.0f);
        apply(s.envelopeLevel[i], value, smoothersInitialised && active);
    }

    // Filters 3/4.
    const bool perSource = std::any_of(p.sourceFilter.begin(), p.sourceFilter.end(), [](std::int32_t v) { return v != 0; });
    const bool input34 = p.filter34Input != 0;
    if (input34 || perSource)
    {
        const bool glide = smoothersInitialised && filters34Smoothing && active;
        const auto& pair34 = p.filterPair34;
        retargetSmoother(s.filter34Cutoff[0], log2Cutoff(p.sourceFilter3Cutoff), glide, 0.02f);
        retargetSmoother(s.filter34Cutoff[1], log2Cutoff(p.sourceFilter4Cutoff), glide, 0.02f);
        retargetSmoother(s.filter34Resonance[0], clampTo(p.sourceFilter3Resonance, 0.0f, 1.0f), glide, 0.02f);
        retargetSmoother(s.filter34Resonance[1], clampTo(p.sourceFilter4Resonance, 0.0f, 1.0f), glide, 0.02f);
        retargetSmoother(s.filter34Drive[0], clampTo(pair34.drive, 1.0f, 32.0f, 1.0f), glide, 0.012f);
        retargetSmoother(s.filter34Drive[1], clampTo(pair34.driveB, 1.0f, 32.0f, 1.0f), glide, 0.012f);
        retargetSmoother(s.filter34Mix[0], clampTo(pair34.mix, 0.0f, 1.0f, 1.0f), glide, 0.012f);
        retargetSmoother(s.filter34Mix[1], clampTo(pair34.mixB, 0.0f, 1.0f, 1.0f), glide, 0.012f);
    }
    filters34Smoothing = input34 ? true : perSource;

    // Main group.
    const bool glide = smoothersInitialised;
    const auto& pair = p.filterPair12;
    retargetLightFieldSmoothers(); // the source levels, cutoffs and resonances
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        const float pan = k == 0 ? p.pan : p.oscillatorBasics[k - 1].pan;
        const float warp = k == 0 ? p.warpAmount : p.oscillatorBasics[k - 1].warpAmount;
        retargetSmoother(s.oscPan[k], clampTo(pan, -1.0f, 1.0f), glide, 0.015f);
        retargetSmoother(s.oscWarp[k], clampTo(warp, 0.0f, 1.0f), glide, 0.015f);
    }
    retargetSmoother(s.subLevel, p.subEnabled != 0 ? clampTo(details.subLevel, 0.0f, 2.0f) : 0.0f, glide, 0.015f);
    retargetSmoother(s.noiseLevel, p.noiseEnabled != 0 ? clampTo(details.noiseLevel, 0.0f, 2.0f) : 0.0f, glide, 0.015f);
    retargetSmoother(s.filterDrive[0], clampTo(pair.drive, 1.0f, 32.0f, 1.0f), glide, 0.012f);
    retargetSmoother(s.filterDrive[1], clampTo(pair.driveB, 1.0f, 32.0f, 1.0f), glide, 0.012f);
    retargetSmoother(s.filterMix[0], clampTo(pair.mix, 0.0f, 1.0f, 1.0f), glide, 0.012f);
    retargetSmoother(s.filterMix[1], clampTo(pair.mixB, 0.0f, 1.0f, 1.0f), glide, 0.012f);
    retargetSmoother(s.filterBalance, clampTo(pair.balance, 0.0f, 1.0f, 0.5f), glide, 0.012f);
    retargetSmoother(s.filterStereoSpread, clampTo(pair.stereoSpread, -1.0f, 1.0f), glide, 0.02f);
    retargetSmoother(s.filterCutoffSpread[0], clampTo(pair.cutoffSpread[0], -24.0f, 24.0f), glide, 0.02f);
    retargetSmoother(s.filterCutoffSpread[1], clampTo(pair.cutoffSpread[1], -24.0f, 24.0f), glide, 0.02f);
    retargetSmoother(s.filterStereoSwitch[0], pair.stereoEnabled[0] ? 1.0f : 0.0f, glide && active, 0.02f);
    retargetSmoother(s.filterStereoSwitch[1], pair.stereoEnabled[1] ? 1.0f : 0.0f, glide && active, 0.02f);
    retargetSmoother(s.fmAmount, clampTo(p.fmAmount, 0.0f, 1.0f), glide, 0.012f);
    retargetSmoother(s.ringAmount, clampTo(p.ringAmount, 0.0f, 1.0f), glide, 0.012f);
    retargetSmoother(s.vectorX, clampTo(p.vectorX, 0.0f, 1.0f, 0.5f), glide, 0.012f);
    retargetSmoother(s.vectorY, clampTo(p.vectorY, 0.0f, 1.0f, 0.5f), glide, 0.012f);
    retargetSmoother(s.vectorAmount, clampTo(parameters.vectorAmount, 0.0f, 1.0f), glide, 0.02f);
    const int sculptMode = parameters.vectorSculptMode;
    const float sculptAmount = clampTo(p.vectorSculptAmount, 0.0f, 1.0f);
    for (int i = 0; i < 4; ++i)
        retargetSmoother(s.sculptWeight[static_cast<std::size_t>(i)], sculptMode == i + 1 ? sculptAmount : 0.0f, glide,
                         0.03f);

    if (smoothersInitialised)
        updateSmootherCountdown();
    else
    {
        smootherCountdown = 0;
        smoothersInitialised = true;
    }
}

void Voice::updateSmootherCountdown() noexcept
{
    // The running countdown already covers the ramps started earlier (it
    // counts down with them); the ramps started by this intake last exactly
    // their own length.
    smootherCountdown = std::max(smootherCountdown, newRampSamples);
    newRampSamples = 0;
}

void Voice::advanceSmoothers() noexcept
{
    auto& s = smoothers;
    s.outputLevel.nextValue();
    if (smootherCountdown <= 0)
        return;
    --smootherCountdown;
    s.subLevel.nextValue();
    s.noiseLevel.nextValue();
    for (auto& sm : s.oscLevel)
        sm.nextValue();
    for (auto& sm : s.oscPan)
        sm.nextValue();
    if (filters34Smoothing)
    {
        for (auto& sm : s.filter34Cutoff)
            sm.nextValue();
        for (auto& sm : s.filter34Resonance)
            sm.nextValue();
        for (auto& sm : s.filter34Drive)
            sm.nextValue();
        for (auto& sm : s.filter34Mix)
            sm.nextValue();
    }
    for (auto& sm : s.filterCutoff)
        sm.nextValue();
    for (auto& sm : s.filterResonance)
        sm.nextValue();
    s.filterDrive[0].nextValue();
    s.filterDrive[1].nextValue();
    s.filterMix[0].nextValue();
    s.filterMix[1].nextValue();
    s.filterBalance.nextValue();
    s.filterStereoSpread.nextValue();
    for (auto& sm : s.filterCutoffSpread)
        sm.nextValue();
    for (auto& sm : s.filterStereoSwitch)
        sm.nextValue();
    s.fmAmount.nextValue();
    s.ringAmount.nextValue();
    for (auto& sm : s.oscWarp)
        sm.nextValue();
    s.vectorX.nextValue();
    s.vectorY.nextValue();
    s.vectorAmount.nextValue();
    for (auto& sm : s.sculptWeight)
        sm.nextValue();
}
} // namespace tembra
