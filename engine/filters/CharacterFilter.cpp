// Character filter: set-up, and the model, mode, slope and cutoff control
// that routes the coefficients to the active path (see CharacterFilter.h).
// The paths of the models and the block runners have files of their own
// under character/.
#include "engine/filters/CharacterFilter.h"
#include "engine/core/SampleRateLimits.h"
#include "engine/filters/character/CharacterFilterShared.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
using namespace characterFilterDetail;

// ---------------------------------------------------------------------------
// Set-up

CharacterFilter::CharacterFilter() = default;

// Works in memory supplied by the caller: the first kernelAreaBytes are the work area shared by
// the reverb and two combs, and the comb delay's floats follow directly.
CharacterFilter::CharacterFilter(std::byte* heap) noexcept
    : kernelArea(heap, HeapRelease { false }),
      combDelay(reinterpret_cast<float*>(heap + kernelAreaBytes), HeapRelease { false })
{
    // Keeps the delay aligned for float behind the work area, given that heap itself is aligned.
    static_assert(kernelAreaBytes % alignof(float) == 0);
}

// Sets every path to the new rate, whichever model is active, then clears the states and rebuilds
// the coefficients from the stored cutoff and resonance. Nothing is rendered on old-rate values
// when the model changes later.
void CharacterFilter::prepare(double newSampleRate, double referenceRate)
{
    sampleRate = clampSampleRate(newSampleRate);
    updateCombDelay();
    const double kernelRate = std::max(sampleRate, 8000.0);
    // A zero, negative or non-finite reference falls back to half the filter's own clamped rate.
    const double reference = (referenceRate > 0.0 && isFiniteValue(referenceRate)) ? referenceRate : sampleRate * 0.5;

    vectorState.prepare(kernelRate);
    vectorLadder.prepare(kernelRate);
    vectorCircuit.prepare(kernelRate);
    vectorRing.prepare(kernelRate);
    vectorMorph24.prepare(kernelRate);
    vectorShelf.prepare(kernelRate);
    vectorDiscrete.prepare(kernelRate);
    vectorOnePole.prepare(kernelRate);
    vectorFormants.prepare(kernelRate);
    tappedCascade.prepare(kernelRate);
    steepSplit.prepare(kernelRate);
    phaseBlend.prepare(kernelRate);
    zadedHighpass.prepare(kernelRate);
    circuitKernels.prepare(kernelRate);
    spectrumBiquad.prepare(std::clamp(sampleRate, 8000.0, 384000.0));
    spectrumLadder.setBandLimitedProfile(2);
    spectrumLadder.prepare(sampleRate, 2);
    spectrumVowel.prepare(sampleRate);
    // The reverb filter, the distortion comb and the spectrum comb never run
    // together: they share one work area.
    vectorDistComb.prepare(sampleRate, reference, { kernelArea.get(), kernelAreaBytes });
    zadedReverb.prepare(sampleRate, { kernelArea.get(), kernelAreaBytes });
    spectrumComb.prepare(sampleRate, { kernelArea.get(), kernelAreaBytes });
    graphicFilter.prepare(sampleRate, reference);
    pureAnalog.prepare(sampleRate);
    coupledLoop.prepare(sampleRate);
    svfMain.prepare(sampleRate);
    svfSecond.prepare(sampleRate);
    for (auto& band : formantBands)
        band.prepare(sampleRate);

    combToneCoefficient = combToneCoefficientFor(combLoopToneHz, sampleRate);
    // Per-sample decay with a 5 ms time constant: at 48000 Hz about 0.99584, which falls to 1/e
    // after 240 samples.
    declickCoefficient = static_cast<float>(std::exp(-1.0 / (0.005 * sampleRate)));
    // Makes the next setMode() jump straight to its bypass state instead of leaving the mix to
    // travel there.
    bypassInitialised = false;
    formantCacheValid = false;
    poleCacheValid = false;

    // Comes after all the prepare calls and before the coefficient updates, so every path starts
    // from silence at the new rate.
    reset();
    updateFormantFilters();

    if (usesPoleCoefficient(model))
        updatePoleCoefficient();
    if (model == FilterModel::voltageLowPass)
        pureAnalog.setParameters(cutoffHz, resonance);
    updateCircuitParameters();
    refreshRoute();
}

void CharacterFilter::clearVectorKernels() noexcept
{
    vectorState.reset();
    vectorLadder.reset();
    vectorCircuit.reset();
    vectorRing.reset(); // phase back to its start value
    vectorMorph24.reset();
    vectorShelf.reset();
    vectorDiscrete.reset();
    vectorOnePole.reset();
    vectorFormants.reset();
}

// Clears signal memory across all paths but leaves model, mode, cutoff and resonance alone.
// setModel() relies on this to enter a new model without leftovers from its last use.
void CharacterFilter::reset() noexcept
{
    svfMain.reset();
    svfSecond.reset();
    for (auto& band : formantBands)
        band.reset();

    vectorDistComb.reset();
    graphicFilter.reset();
    spectrumVowel.reset();
    spectrumComb.reset();
    // While the reverb is off its states may stay stale, because setZadedReverb() resets it
    // whenever it is switched.
    if (zadedReverbEnabled)
        zadedReverb.reset();
    spectrumBiquad.reset();
    // Only the two states are zeroed, so the coefficients from the last setCutoffAndResonance()
    // remain valid.
    zadedHighpass.state1 = 0.0;
    zadedHighpass.state2 = 0.0;
    spectrumLadder.reset();
    tappedCascade.reset();
    steepSplit.reset();
    phaseBlend.reset();
    clearVectorKernels();
    pureAnalog.reset();
    coupledLoop.clear();
    circuitKernels.reset();

    ladderStates = {};
    ladderTanh = {};
    otaStates = {};
    feedbackDriveStates = {};
    feedbackDriveLast = 0.0f;
    allpassStates = {};
    phaseFeedbackMemory = 0.0f;
    phaseNetworkRing = {};
    phaseNetworkIndex = 0;
    ladderMatchCountdown = 0;
    combWriteIndex = 0;
    combToneState = 0.0f;
    onePoleState = 0.0f;
    // The delay is cleared just for these two models. Others may leave old samples in it, since
    // setModel() assigns the model before calling reset() and so clears it on entry.
    if (model == FilterModel::comb || model == FilterModel::dampedComb)
        std::fill_n(combDelay.get(), combLength, 0.0f);

    // The bypass mix lands on its target and hasOutput drops, so the first sample after a reset is
    // not treated as the continuation of an earlier signal.
    bypassMix = bypassTarget;
    hasOutput = false;
    switchPending = false;
    lastOutput = 0.0f;
    declickOffset = 0.0f;
    refreshSettled();
}

void CharacterFilter::setModel(FilterModel newModel) noexcept
{
    if (newModel == model)
        return;
    // reset() wipes both values, so they are saved here and put back afterwards; otherwise the
    // switch would forget that a signal was running and switchPending could not be raised.
    const bool hadOutput = hasOutput;
    const float previousOutput = lastOutput;
    // The pole cache is keyed by cutoff and rate only, but the formula depends on the model, and
    // several models write poleCoefficient without touching the cache. Without this line a switch
    // at an unchanged cutoff would keep the previous model's pole.
    poleCacheValid = false;
    model = newModel;
    reset();
    hasOutput = hadOutput;
    lastOutput = previousOutput;
    // A switch is marked only when something has been output and bypass is not requested.
    switchPending = hasOutput && requestedMode != FilterMode::bypass;
    refreshRoute();

    // setCutoffAndResonance() updates just the active model's path, so the new model has to catch
    // up with the stored cutoff and resonance here.
    if (model == FilterModel::voltageLowPass)
        pureAnalog.setParameters(cutoffHz, resonance);
    if (readsCombDelay(model))
        updateCombDelay();
    if (usesPoleCoefficient(model))
        updatePoleCoefficient();
    updateCircuitParameters();
}

void CharacterFilter::setMode(FilterMode newMode) noexcept
{
    // Only a change between two filtering modes counts as a switch. Going into or out of bypass is
    // expressed through bypassTarget instead.
    if (newMode != requestedMode && newMode != FilterMode::bypass && requestedMode != FilterMode::bypass && hasOutput)
        switchPending = true;
    requestedMode = newMode;
    if (newMode == FilterMode::bypass)
    {
        bypassTarget = 1.0f;
    }
    else
    {
        // mode keeps the last filtering mode while bypass is requested, so it is never set to
        // bypass here; requestedMode records what the caller asked for.
        mode = newMode;
        svfMain.setMode(newMode);
        svfSecond.setMode(newMode);
        bypassTarget = 0.0f;
    }
    // On the first call after prepare() there is nothing to fade from, so the mix takes its target
    // directly.
    if (!bypassInitialised)
    {
        bypassMix = bypassTarget;
        bypassInitialised = true;
    }
    refreshRoute();
    updateCircuitParameters();
}

void CharacterFilter::setSlope24(bool flag) noexcept
{
    // The declick is raised before the slope changes, and only on a real change, so repeated calls
    // with the same flag do not disturb the sound.
    if (flag != slope24)
        raiseDeclick();
    slope24 = flag;
    refreshRoute();
    updateCircuitParameters();
}

// Both sections get the same settings; the second copies the first one's
// coefficients (the same values, one tangent less) when their rates agree,
// and the first copies the twin's when it holds the same tuning.
// (Only setCutoffAndResonance calls it: inlined there.)
[[gnu::always_inline]] inline void CharacterFilter::setCleanPair(const CharacterFilter* twin) noexcept
{
    // The contour curve replaces the usual resonance mapping for the clean model alone. Its level
    // correction is for low-pass and high-pass and is converted from dB, so 6 dB becomes a factor
    // of about 1.995; other modes use 1.
    if (resonanceCurve && model == FilterModel::clean)
    {
        const float q = contourResonanceQ(resonance);
        svfMain.setCutoffAndQ(cutoffHz, q, twin != nullptr ? &twin->svfMain : nullptr);
        // Separate settings are computed only if the second section refuses the first one's
        // coefficients. That call passes no twin, because the twin's section is matched with
        // svfMain.
        if (!svfSecond.takeCoefficientsOf(svfMain))
            svfSecond.setCutoffAndQ(cutoffHz, q);
        contourGain = (mode == FilterMode::lowPass || mode == FilterMode::highPass)
                          ? static_cast<float>(std::pow(10.0, contourResonanceGainDb(resonance, slope24) / 20.0))
                          : 1.0f;
    }
    else
    {
        svfMain.setCutoffAndResonance(cutoffHz, resonance, twin != nullptr ? &twin->svfMain : nullptr);
        if (!svfSecond.takeCoefficientsOf(svfMain))
            svfSecond.setCutoffAndResonance(cutoffHz, resonance);
    }
}

// Stores the clamped values, then updates the path that will use them. Most branches return once
// their own path is set; the rest fall through to the clean pair at the end. The order of the
// tests is the priority when several options are enabled, so moving a branch changes which path
// receives the cutoff.
void CharacterFilter::setCutoffAndResonance(float cutoff, float newResonance, const CharacterFilter* twin) noexcept
{
    // A NaN keeps the stored value, so it never reaches a coefficient or a state.
    if (cutoff == cutoff)
    {
        // The vector kernels and the distortion comb may go down to 1 Hz, the other paths to 10
        // Hz. The ceiling is 21600 Hz at a rate of 48000, and the floor wins should the two ever
        // cross.
        const float lower = (vectorKernel != VectorFilterKernel::off || distCombEnabled) ? 1.0f : 10.0f;
        const float upper = static_cast<float>(0.45 * sampleRate);
        cutoffHz = std::max(lower, std::min(cutoff, upper));
        // Only the comb models read the delay; setModel() brings it up to date.
        if (readsCombDelay(model))
            updateCombDelay();
    }
    if (newResonance == newResonance)
        resonance = clampFloat(newResonance, 0.0f, 1.0f);
    const float c = cutoffHz;
    const float r = resonance;

    // Tested before the vector kernels, so this high-pass takes the cutoff even when a kernel is
    // selected.
    if (model == FilterModel::clean && mode == FilterMode::highPass && zadedHighpassEnabled)
    {
        zadedHighpass.setCutoffAndResonance(c, r);
        return;
    }
    // The distortion comb comes ahead of the spectrum comb, and its early return leaves the
    // latter's settings untouched; both work in the same memory.
    if (model == FilterModel::comb && distCombEnabled)
    {
        vectorDistComb.set(c, r, distCombPosition, distCombDrive, distCombPad);
        return;
    }
    if (model == FilterModel::clean)
    {
        // A kernel that cannot render the current mode is passed over, and the cutoff goes on to
        // steep split, phase blend and tapped cascade, in that order.
        if (vectorKernel != VectorFilterKernel::off && vectorKernelRendersMode())
        {
            using K = VectorFilterKernel;
            switch (vectorKernel)
            {
                case K::stateVariable: vectorState.set(mode, slope24, c, r); break;
                case K::ladder1:
                case K::ladder2:
                case K::ladder3:
                case K::ladder4: vectorLadder.set(vectorLadderPoles(vectorKernel), c, r); break;
                case K::circuitA:
                case K::circuitB:
                case K::circuitC: vectorCircuit.set(vectorCircuitVariant(vectorKernel), c, r); break;
                case K::ring: vectorRing.set(c); break;
                // The formant kernel is placed by vowel position and structure, so the cutoff
                // plays no part here.
                case K::formants: vectorFormants.set(vectorVowelPosition, vectorVowelStructure, r, vectorFormantAmount); break;
                case K::morph24: vectorMorph24.set(c, r); break;
                case K::shelf: vectorShelf.set(c, r); break;
                case K::discrete: vectorDiscrete.set(mode, slope24, c, r); break;
                case K::off:
                case K::onePole: vectorOnePole.set(mode, c); break;
            }
            return;
        }
        if (steepSplitEnabled)
        {
            steepSplit.set(mode, c, steepSpread);
            return;
        }
        if (phaseBlendEnabled)
        {
            phaseBlend.set(c, r, clampFloat(lowHighBalance, 0.0f, 1.0f));
            return;
        }
        if (tappedCascadeEnabled)
        {
            tappedCascade.set(mode, slope24, c, r);
            return;
        }
        // There is no return here, so the clean pair below follows the cutoff as well.
        if (spectrumBiquadEnabled)
            spectrumBiquad.set(SpectrumBiquad::modeForResponse(mode, biquadResponse), c, r);
    }
    else if (model == FilterModel::comb && spectrumComb.enabled)
    {
        // The magnitude test belongs with the finite test: converting a float beyond the range of
        // int is undefined in C++. A mode of 2.9 becomes 2, and the last argument turns a
        // percentage into a fraction.
        const auto& k = spectrumComb.controls;
        // The comb mode is a truncated float control; a non-finite one counts as 0.
        const int combMode = (isFiniteValue(k[1]) && std::fabs(k[1]) < 1.0e6f) ? static_cast<int>(k[1]) : 0;
        spectrumComb.set(combMode, c, r, k[4], k[5] * 0.01f);
    }
    else if (model == FilterModel::feedbackDrive)
    {
        if (coupledLoopEnabled)
        {
            coupledLoop.setParameters(c, r);
            return;
        }
        // The corner stops at 0.18 of the rate, 8640 Hz at 48000, where the pole is about 0.39.
        // Dividing by 1 + g keeps it below 1 for any cutoff.
        const double g = std::tan(pi * std::min(0.18 * sampleRate, static_cast<double>(c)) / sampleRate);
        poleCoefficient = static_cast<float>(g / (1.0 + g));
        return;
    }
    else if (model == FilterModel::dampedComb)
    {
        // This pole ignores the cutoff: it sits at 9409 Hz, or at 0.45 of the rate when that is
        // lower, which happens below about 20.9 kHz.
        const double f = std::min(static_cast<double>(static_cast<float>(0.45 * sampleRate)), 9409.0);
        const double g = std::tan(pi * f / sampleRate);
        poleCoefficient = static_cast<float>(g / (1.0 + g));
        return;
    }
    else if (model == FilterModel::bandNotch)
    {
        // This model borrows the clean pair as a band-pass and a notch. setMode() writes its own
        // mode into both sections, so the two modes are set again on each call.
        svfMain.setMode(FilterMode::bandPass);
        // Q runs from 0.5 at resonance 0 through 1 at 0.0625 up to 50 at full resonance, where the
        // 0.02 floor prevents a division by zero.
        svfMain.setCutoffAndQ(c, 1.0f / std::max(2.0f * (1.0f - std::pow(r, 0.25f)), 0.02f));
        svfSecond.setMode(FilterMode::notch);
        const float balance = clampFloat(lowHighBalance, 0.0f, 1.0f);
        // The balance places the notch independently of the cutoff, on an exponential scale: about
        // 8.2 Hz at 0, 330 Hz at 0.5 and 13290 Hz at 1.
        svfSecond.setCutoffAndQ(8.175799f * std::exp2(10.666667f * balance), 0.5f);
        return;
    }
    else if ((model >= FilterModel::diffuserCascade && model <= FilterModel::phaseHigh6) || model > FilterModel::feedbackDrive)
    {
        // One tangent serves both coefficients. A cutoff at a quarter of the rate gives t = 1,
        // hence an all-pass coefficient of 0 and a pole of 0.5.
        const double t = std::tan(pi * std::min(0.49 * sampleRate, static_cast<double>(c)) / sampleRate);
        allpassCoefficient = static_cast<float>((t - 1.0) / (t + 1.0));
        poleCoefficient = static_cast<float>(t / (1.0 + t));
        // Models above 20 render the clean path, so its pair must follow the cutoff too.
        if (model <= FilterModel::phaseHigh6)
            return;
    }
    else if (model == FilterModel::voltageLowPass)
    {
        pureAnalog.setParameters(c, r);
    }

    setCleanPair(twin);
    // updateFormantFilters' own early-out check, without the call.
    if (!formantsCurrent())
        updateFormantFilters();
    if (usesPoleCoefficient(model))
        updatePoleCoefficient();
    if (isCircuitModel(model))
        updateCircuitParameters(twin);
}

void CharacterFilter::updatePoleCoefficient() noexcept
{
    const double c = cutoffHz;
    // Skips the tangent or exponential when nothing changed. Whoever changes the model must clear
    // poleCacheValid, because the model is not part of the key.
    if (poleCacheValid && poleCacheCutoff == c && poleCacheRate == sampleRate)
        return;
    poleCacheCutoff = c;
    poleCacheRate = sampleRate;
    poleCacheValid = true;
    if (model == FilterModel::onePole)
    {
        const double g = std::tan(pi * std::min(0.45 * sampleRate, c) / sampleRate);
        poleCoefficient = static_cast<float>(g / (g + 1.0));
    }
    else
    {
        // Matches an exponential decay to the cutoff: 1000 Hz at 48000 gives about 0.123. The
        // limits keep the pole strictly between 0 and 1.
        const double p = 1.0 - std::exp(-2.0 * pi * c / sampleRate);
        poleCoefficient = static_cast<float>(p < 1.0e-5 ? 1.0e-5 : (p > 0.95 ? 0.95 : p));
    }
}

void CharacterFilter::setVectorDistComb(bool enabled, float position, float drive, bool pad) noexcept
{
    // Only a real toggle clears the comb and tells the spectrum comb that its memory was used;
    // repeated calls leave the sound alone. Position, drive and pad are just stored, and
    // setCutoffAndResonance() hands them to the comb.
    if (enabled != distCombEnabled)
    {
        vectorDistComb.reset();
        spectrumComb.areaTouched(); // the two combs take turns in one area
        distCombEnabled = enabled;
    }
    if (position == position)
        distCombPosition = position;
    if (drive == drive)
        distCombDrive = drive;
    distCombPad = pad;
}

void CharacterFilter::setLowHighBalance(float value) noexcept
{
    // The self-comparison fails for NaN, so the previous balance stays. The phase blend and the
    // notch of the band-notch model pick up a new value at the next setCutoffAndResonance().
    if (value == value)
        lowHighBalance = clampFloat(value, 0.0f, 1.0f);
}

// Reads three floats, the first being the switch: 0.5 or more is on, and a NaN counts as off
// because the comparison fails.
void CharacterFilter::setZadedReverb(const float controls[3]) noexcept
{
    const bool enabled = controls[0] >= 0.5f;
    if (enabled != zadedReverbEnabled)
    {
        // Runs in both directions, so the reverb neither starts on samples the combs left in the
        // shared memory nor keeps a tail for its next use.
        zadedReverb.reset();
        // The reverb worked in the combs' memory: they start afresh.
        if (!enabled)
            vectorDistComb.reset();
        spectrumComb.areaTouched();
        zadedReverbEnabled = enabled;
        refreshRoute();
    }
    // The values are copied on every call, so they can move while the reverb runs without
    // resetting it.
    for (size_t i = 0; i < 3; ++i)
        zadedReverbControls[i] = controls[i];
}

void CharacterFilter::setGraphicEnabled(bool flag) noexcept
{
    if (flag == graphicEnabled)
        return;
    graphicFilter.reset();
    graphicEnabled = flag;
    // Before the first output there is no earlier sound to switch from, so nothing is left
    // pending.
    switchPending = hasOutput;
    refreshRoute();
}
} // namespace tembra
