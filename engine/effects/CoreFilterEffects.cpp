/*
 * Turns mapped control values into settings for seven filter effects and runs stereo samples
 * through the one named by the `type` argument. set() gives both channels the same settings and
 * keeps the drives, positions and amounts that some kernels take per sample; process() passes
 * these in with the audio, and magnitude() and linearDrive() read them back. prepare() must come
 * first, because cutoff limits in set() depend on the rate it stores. The effects share no kernel
 * state, so switching type leaves the previous effect's history in place until reset() or
 * prepare().
 */
#include "engine/effects/CoreFilterEffects.h"

#include "engine/core/FiniteValue.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tembra
{
namespace
{
// First-tap (one-pole) configuration of the tapped cascade: the loop keeps
// running and the first stage is tapped, low-pass or input minus low-pass.
// Kernels without a one-pole configuration take their nearest plain
// response until they gain one.
template <typename Kernel>
void configureFirstTap(Kernel& kernel, bool highPass, double cutoffHz, double amount) noexcept
{
    // Decided at compile time from the kernel's own interface, so a kernel that gains setOnePole()
    // switches over without a change here.
    if constexpr (requires { kernel.setOnePole(highPass, cutoffHz, amount); })
        kernel.setOnePole(highPass, cutoffHz, amount);
    else
        kernel.set(highPass ? FilterMode::highPass : FilterMode::lowPass, false, static_cast<float>(cutoffHz),
                   static_cast<float>(amount));
}

// Applied before clamping, because std::clamp hands a NaN straight through.
float finiteOr(float value, float fallback) noexcept
{
    return isFiniteValue(value) ? value : fallback;
}
} // namespace

// The list must agree with the switches in set() and process(): a type named here but not there
// would pass its input through unchanged.
bool CoreFilterEffects::runs(FxType type) noexcept
{
    switch (type)
    {
        case fxType(FxKind::vectorTap):
        case fxType(FxKind::vectorResonantPhase):
        case fxType(FxKind::vectorRing):
        case fxType(FxKind::vectorFormants):
        case fxType(FxKind::contour24):
        case fxType(FxKind::contourShelf):
        case fxType(FxKind::vectorDiscrete): return true;
        default: return false;
    }
}

float CoreFilterEffects::driveGain(float percent) noexcept
{
    // A non-finite percentage counts as 0 % and gives gain 1. Example: 50 % gives 10^0.45, about
    // 2.82.
    return std::pow(10.0f, 0.009f * finiteOr(percent, 0.0f));
}

void CoreFilterEffects::prepare(double sampleRate) noexcept
{
    rate = sampleRate;
    for (int c = 0; c < 2; ++c)
    {
        const auto i = static_cast<std::size_t>(c);
        tapped[i].prepare(sampleRate);
        phase[i].prepare(sampleRate);
        rings[i].prepare(sampleRate);
        morph[i].prepare(sampleRate);
        shelves[i].prepare(sampleRate);
        discrete[i].prepare(sampleRate);
    }
    formants.prepare(sampleRate);
    // set() computes a tap cutoff that is never negative, so -1 can't match it, and the next call
    // configures the kernels for the new rate even if the controls did not move.
    tapCutoff = tapResonance = -1.0f;
    phaseCutoff = phaseResonance = -1.0f;
}

void CoreFilterEffects::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        const auto i = static_cast<std::size_t>(c);
        tapped[i].reset();
        phase[i].reset();
        rings[i].reset();
        morph[i].reset();
        shelves[i].reset();
        discrete[i].reset();
    }
    formants.reset();
}

void CoreFilterEffects::set(FxType type, int mode, const std::array<float, 32>& v) noexcept
{
    switch (type)
    {
        case fxType(FxKind::vectorTap):
        {
            const float P = std::clamp(finiteOr(v[1], 0.0f) / 100.0f, 0.0f, 1.0f);
            const float cutoff = finiteOr(v[0], 1000.0f);
            // Limits the cutoff to 8 Hz at the bottom and 0.48 of the rate at the top, 23040 Hz at
            // 48 kHz. The comparison below uses the limited value, so moving the control beyond
            // the ceiling triggers no new configuration.
            const float fc = cutoff < 8.0f ? 8.0f : std::min(cutoff, static_cast<float>(0.48 * rate));
            const bool highPass = mode == 1;
            if (fc != tapCutoff || P != tapResonance || highPass != tapHighPass)
            {
                tapCutoff = fc;
                tapResonance = P;
                tapHighPass = highPass;
                for (auto& k : tapped)
                    configureFirstTap(k, highPass, fc, P);
            }
            // Decibels to linear gain, outside the comparison because it touches no filter
            // coefficient. Example: 6 dB gives about 1.995.
            tapInputGain = std::pow(10.0f, finiteOr(v[2], 0.0f) / 20.0f);
            break;
        }
        case fxType(FxKind::vectorResonantPhase):
        {
            const float cutoff = finiteOr(v[0], 1000.0f), resonance = finiteOr(v[1], 0.0f);
            // Compares the control values before limiting, unlike the tap filter above.
            if (cutoff != phaseCutoff || resonance != phaseResonance)
            {
                phaseCutoff = cutoff;
                phaseResonance = resonance;
                // Half the angular frequency per sample, as tan() below expects. Example: 1000 Hz
                // at 48 kHz gives w = 0.0654 and an all-pass coefficient of about 0.934.
                const double w = cutoff < 8.0f ? 8.0 * std::numbers::pi / rate
                                               : std::numbers::pi * std::min(static_cast<double>(cutoff), 0.45 * rate) / rate;
                // Feedback stays below 1 even at 100 % resonance, so the loop keeps some loss.
                const double k = std::clamp(resonance / 100.0, 0.0, 0.9995);
                for (auto& f : phase)
                {
                    // Capping the tangent at pi/2 keeps the coefficient at or above about -0.571.
                    // Without the cap, the top cutoff of 0.45 of the rate would give 1 - 6.31, far
                    // outside -1..1. At 48 kHz the cap takes hold near 15.3 kHz.
                    f.allpassCoefficient = 1.0 - std::min(std::tan(w), std::numbers::pi / 2.0);
                    f.feedback = k;
                    // Falls from 1 without feedback to about 0.5 at full feedback; k = 0.5 gives
                    // 0.667.
                    f.mix = 1.0 / (1.0 + k);
                }
            }
            const float drive = finiteOr(v[2], 0.0f);
            // This drive is in decibels, not percent: negative values give unity gain and the top
            // is 32 dB, a gain of about 39.8.
            const double gain = drive < 0.0f ? 1.0 : std::pow(10.0, std::min(drive, 32.0f) / 20.0);
            for (auto& f : phase)
                f.inputGain = gain;
            break;
        }
        case fxType(FxKind::vectorRing):
            for (auto& k : rings)
                k.set(finiteOr(v[0], 1000.0f));
            ringDrive = driveGain(v[1]);
            break;
        case fxType(FxKind::vectorFormants):
            // The argument order differs from the control order: controls 0, 3, 1 and 2, each
            // scaled from percent to a fraction.
            formants.set(v[0] / 100.0f, v[3] / 100.0f, v[1] / 100.0f, v[2] / 100.0f);
            break;
        case fxType(FxKind::contour24):
            for (auto& k : morph)
                k.set(finiteOr(v[0], 1000.0f), finiteOr(v[1], 0.0f) / 100.0f);
            morphDrive = driveGain(v[2]);
            morphPosition = finiteOr(v[3], 0.0f) / 100.0f;
            break;
        case fxType(FxKind::contourShelf):
            for (auto& k : shelves)
                k.set(finiteOr(v[0], 1000.0f), finiteOr(v[1], 0.0f) / 100.0f);
            shelfDrive = driveGain(v[2]);
            shelfAmount = finiteOr(v[3], 50.0f) / 100.0f;
            break;
        case fxType(FxKind::vectorDiscrete):
        {
            // Modes come in pairs: 0 and 1 low-pass, 2 and 3 high-pass, 4 and up band-pass. The
            // odd mode of a pair sets the kernel's second argument, so mode 3 is a high-pass with
            // that flag on.
            const FilterMode response = mode <= 1 ? FilterMode::lowPass : (mode <= 3 ? FilterMode::highPass : FilterMode::bandPass);
            for (auto& k : discrete)
                k.set(response, (mode & 1) != 0, finiteOr(v[0], 1000.0f), finiteOr(v[1], 0.0f) / 100.0f);
            discreteDrive = driveGain(v[2]);
            discreteVariation = finiteOr(v[3], 0.0f) / 100.0f;
            break;
        }
        default: break;
    }
}

void CoreFilterEffects::process(FxType type, float& left, float& right) noexcept
{
    switch (type)
    {
        case fxType(FxKind::vectorTap):
            left = tapped[0].process(left * tapInputGain);
            right = tapped[1].process(right * tapInputGain);
            break;
        case fxType(FxKind::vectorResonantPhase):
            // No drive is passed here because set() already stored it in the kernel's inputGain.
            left = phase[0].process(left);
            right = phase[1].process(right);
            break;
        case fxType(FxKind::vectorRing):
            left = rings[0].process(left, ringDrive);
            right = rings[1].process(right, ringDrive);
            break;
        case fxType(FxKind::vectorFormants):
            formants.processStereo(left, right);
            break;
        case fxType(FxKind::contour24):
            left = morph[0].process(left, morphDrive, morphPosition);
            right = morph[1].process(right, morphDrive, morphPosition);
            break;
        case fxType(FxKind::contourShelf):
            left = shelves[0].process(left, shelfDrive, shelfAmount);
            right = shelves[1].process(right, shelfDrive, shelfAmount);
            break;
        case fxType(FxKind::vectorDiscrete):
            left = discrete[0].process(left, discreteDrive, discreteVariation);
            right = discrete[1].process(right, discreteDrive, discreteVariation);
            break;
        default: break;
    }
}

double CoreFilterEffects::magnitude(FxType type, double frequencyHz) const noexcept
{
    // The left kernel can stand for both channels because set() configures the two alike.
    // Position, amount and variation are passed in, since they are kept in this class.
    switch (type)
    {
        case fxType(FxKind::vectorResonantPhase): return std::abs(phase[0].response(frequencyHz));
        case fxType(FxKind::vectorFormants): return formants.magnitude(frequencyHz);
        case fxType(FxKind::contour24): return morph[0].magnitude(frequencyHz, morphPosition);
        case fxType(FxKind::contourShelf): return shelves[0].magnitude(frequencyHz, shelfAmount);
        case fxType(FxKind::vectorDiscrete): return discrete[0].magnitude(frequencyHz, discreteVariation);
        default: return 1.0;
    }
}

float CoreFilterEffects::linearDrive(FxType type) const noexcept
{
    switch (type)
    {
        case fxType(FxKind::vectorTap): return tapInputGain;
        case fxType(FxKind::vectorRing): return ringDrive;
        case fxType(FxKind::contour24): return morphDrive;
        case fxType(FxKind::contourShelf): return shelfDrive;
        case fxType(FxKind::vectorDiscrete): return discreteDrive;
        // Also covers the resonant phase effect, whose gain sits in its kernels, so 1 here does
        // not mean that it has no drive.
        default: return 1.0f;
    }
}
} // namespace tembra
