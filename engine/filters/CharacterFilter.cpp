// Character filter: control logic and per-sample paths (see CharacterFilter.h).
#include "engine/filters/CharacterFilter.h"
#include "engine/core/SampleRateLimits.h"
#include "engine/filters/FastTanh.h"
#include "engine/filters/FilterFlush.h"
#include "engine/filters/StateVariableFilterRuns.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numbers>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h> // _mm_movemask_ps: the lane signs in one step
#endif

namespace tembra
{
namespace
{
constexpr double pi = std::numbers::pi;

// Formant vowel profiles "A", "E", "I", "O", "U": three frequencies, three levels.
constexpr float vowelFrequencies[5][3] = {
    {800.0f, 1150.0f, 2900.0f}, {400.0f, 1700.0f, 2600.0f}, {300.0f, 2200.0f, 3000.0f},
    {500.0f, 1000.0f, 2400.0f}, {350.0f, 900.0f, 2200.0f},
};
constexpr float vowelLevels[5][3] = {
    {1.0f, 0.62f, 0.34f}, {1.0f, 0.58f, 0.32f}, {1.0f, 0.52f, 0.30f}, {1.0f, 0.64f, 0.36f}, {1.0f, 0.60f, 0.34f},
};

// Level correction of the contour resonance law: 20 cubic segments over 0..1.
constexpr double contourGainTable[2][20][4] = {
    {
        // 12 dB: {c3, c2, c1, c0} per 0.05 segment
         {5.2656381349779, -2.3799072636038, -0.63915607099418, 4.1272417765056e-05},
         {0.0096024477065804, -2.3803873859892, -0.83765451134223, -0.037208094524081},
         {0.011994158485251, -3.0559035013845, -1.0756212315833, -0.085040588250202},
         {-0.0039469452639551, -3.9220014152549, -1.3811216255332, -0.14645990931302},
         {-0.0068458390767745, -5.0360253086221, -1.7733513691481, -0.22532148749597},
         {-0.0047979618809535, -6.4670207479901, -2.2770052438034, -0.32657997495482},
         {0.011272960983888, -8.3050728574562, -2.9237433033165, -0.4565983887602},
         {153.00485060809, -18.31263204755, -3.7541660418548, -0.62354682694954},
         {139.21539227966, -10.192247887821, -4.4378928670491, -0.83791110283515},
         {-279.73970618111, 17.425682971834, -4.4130022137337, -1.0678844418722},
         {0.017962410222339, -13.545329289573, -4.7684817129087, -1.2799378084019},
         {689.32731336697, -51.85652267636, -6.1228799237893, -1.55222297197},
         {-324.38770514857, 29.579183823212, -6.138577341173, -1.9018423606795},
         {-226.43861143585, 8.3088559372119, -5.6135667474661, -2.1753717313237},
         {-0.04447547262103, -18.403976810939, -6.4809707395138, -2.4635827552835},
         {0.040706731661544, -23.639242770451, -8.3217019866524, -2.8336467937206},
         {-0.0160483934593, -30.34711341222, -10.68532096321, -3.3088249116379},
         {1354.2683290394, -106.68188661378, -13.720152667383, -3.9189607493781},
         {-454.37081284416, 46.63313230075, -14.231328860966, -4.7023895581518},
         {0.10923972035073, 1.1796650582814, -12.975796727222, -5.3541695220537},
    },
    {
        // 24 dB
         {7.8643061008236, -3.5609883066394, -0.95921395208859, 5.3485340834966e-05},
         {-0.16528575313082, -3.5527240189829, -1.2563304869964, -0.05582664476759},
         {-0.1903976471791, -4.5740960270763, -1.6128425320431, -0.12754563988401},
         {0.68898506418655, -5.9360280017153, -2.0716801171046, -0.21964680625975},
         {-0.90691946691344, -7.4820114415324, -2.6601155292947, -0.33798475898625},
         {0.67086833106593, -9.7638506869399, -3.4151185694498, -0.48980892898818},
         {-0.010945302607723, -12.44812909341, -4.3864721256608, -0.68489062563664},
         {229.14347218442, -27.439626926345, -5.6313671247714, -0.93533592281603},
         {209.03701066201, -15.30719811857, -6.6567537760228, -1.2568604123474},
         {-419.48271231923, 26.134375373013, -6.6196960079147, -1.6018364701122},
         {-0.42941823586915, -20.281381791966, -7.1523788130076, -1.9199206711153},
         {-1552.4525611309, 51.522042416326, -9.1837376289732, -2.3282967435251},
         {3702.5813222277, -491.74317158389, -15.674927595822, -2.8527350890743},
         {1320.1334513552, -246.68865271185, -37.079884837503, -4.4030167325467},
         {2672.4702233646, -280.86532449249, -51.847749223524, -6.7087159247821},
         {-960.04672618826, 34.067168339931, -59.890754997539, -9.6692079192689},
         {-1966.0722397732, 29.69327443185, -63.684388609957, -12.69858358907},
         {6622.6590156057, -545.45313140492, -75.460602965071, -16.054328863459},
         {-2485.4775463907, 226.25766356544, -80.335973488521, -20.363159463275},
         {6.7030879595336, -23.295554267553, -76.351288729906, -24.124998672086},
    },
};

// Phase network gain in dB, linear between knots of |feedback|.
constexpr float phaseGainKnots[7] = {0.0f, 0.1755f, 0.351f, 0.4875f, 0.6825f, 0.8775f, 0.975f};
constexpr float phaseGainDb[7] = {0.5f, 0.3829873f, 0.1098011f, -0.1923167f, -1.2282823f, -3.612877f, -8.1792733f};

constexpr int combMask = CharacterFilter::combLength - 1;

float clampFloat(float v, float lo, float hi) noexcept
{
    return v < lo ? lo : (v > hi ? hi : v);
}

bool isCircuitModel(int m) noexcept
{
    return m == 4 || (m >= 7 && m <= 12);
}

// Models whose step runs on poleCoefficient as set by updatePoleCoefficient.
bool usesPoleCoefficient(FilterModel model) noexcept
{
    return model == FilterModel::ladder || model == FilterModel::ota12 || model == FilterModel::onePole;
}

// One-pole smoothing coefficient of the comb loop tone; 0 (tone off) for 0 Hz.
float combToneCoefficientFor(float toneHz, double rate) noexcept
{
    return toneHz > 0.0f ? static_cast<float>(-std::expm1(-2.0 * pi * std::max(toneHz, 20.0f) / rate)) : 0.0f;
}
} // namespace

// ---------------------------------------------------------------------------
// Set-up

void CharacterFilter::prepare(double newSampleRate, double referenceRate)
{
    sampleRate = clampSampleRate(newSampleRate);
    updateCombDelay();
    const double kernelRate = std::max(sampleRate, 8000.0);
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
    spectrumLadder.prepare(sampleRate, 1);
    spectrumComb.prepare(sampleRate);
    // The reverb filter and the distortion comb share one work area.
    vectorDistComb.prepare(sampleRate, reference, { kernelArea.get(), kernelAreaBytes });
    zadedReverb.prepare(sampleRate, { kernelArea.get(), kernelAreaBytes });
    graphicFilter.prepare(sampleRate, reference);
    pureAnalog.prepare(sampleRate);
    coupledLoop.prepare(sampleRate);
    svfMain.prepare(sampleRate);
    svfSecond.prepare(sampleRate);
    for (auto& band : formantBands)
        band.prepare(sampleRate);

    combToneCoefficient = combToneCoefficientFor(combLoopToneHz, sampleRate);
    declickCoefficient = static_cast<float>(std::exp(-1.0 / (0.005 * sampleRate)));
    bypassInitialised = false;
    formantCacheValid = false;
    poleCacheValid = false;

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
    if (zadedReverbEnabled)
        zadedReverb.reset();
    spectrumBiquad.reset();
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
    if (model == FilterModel::comb || model == FilterModel::dampedComb)
        combDelay.fill(0.0f);

    bypassMix = bypassTarget;
    hasOutput = false;
    switchPending = false;
    lastOutput = 0.0f;
    declickOffset = 0.0f;
    refreshSettled();
}

// ---------------------------------------------------------------------------
// Model, mode, slope, cutoff and resonance

void CharacterFilter::setModel(FilterModel newModel) noexcept
{
    if (newModel == model)
        return;
    const bool hadOutput = hasOutput;
    const float previousOutput = lastOutput;
    poleCacheValid = false;
    model = newModel;
    reset();
    hasOutput = hadOutput;
    lastOutput = previousOutput;
    switchPending = hasOutput && requestedMode != FilterMode::bypass;
    refreshRoute();

    if (model == FilterModel::voltageLowPass)
        pureAnalog.setParameters(cutoffHz, resonance);
    if (usesPoleCoefficient(model))
        updatePoleCoefficient();
    updateCircuitParameters();
}

void CharacterFilter::setMode(FilterMode newMode) noexcept
{
    if (newMode != requestedMode && newMode != FilterMode::bypass && requestedMode != FilterMode::bypass && hasOutput)
        switchPending = true;
    requestedMode = newMode;
    if (newMode == FilterMode::bypass)
    {
        bypassTarget = 1.0f;
    }
    else
    {
        mode = newMode;
        svfMain.setMode(newMode);
        svfSecond.setMode(newMode);
        bypassTarget = 0.0f;
    }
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
    if (flag != slope24)
        raiseDeclick();
    slope24 = flag;
    refreshRoute();
    updateCircuitParameters();
}

bool CharacterFilter::vectorKernelRendersMode() const noexcept
{
    const int md = static_cast<int>(mode);
    switch (vectorKernel)
    {
        case 1:
        case 13: return md >= 0 && md <= 2;
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8: return md == 0;
        case 9:
        case 10:
        case 11:
        case 12: return true;
        case 14: return md == 0 || md == 1;
        default: return false;
    }
}

// Both sections get the same settings; the second copies the first one's
// coefficients (the same values, one tangent less) when their rates agree.
// (Only setCutoffAndResonance calls it: inlined there.)
[[gnu::always_inline]] inline void CharacterFilter::setCleanPair() noexcept
{
    if (resonanceCurve && model == FilterModel::clean)
    {
        const float q = contourResonanceQ(resonance);
        svfMain.setCutoffAndQ(cutoffHz, q);
        if (!svfSecond.takeCoefficientsOf(svfMain))
            svfSecond.setCutoffAndQ(cutoffHz, q);
        contourGain = (mode == FilterMode::lowPass || mode == FilterMode::highPass)
                          ? static_cast<float>(std::pow(10.0, contourResonanceGainDb(resonance, slope24) / 20.0))
                          : 1.0f;
    }
    else
    {
        svfMain.setCutoffAndResonance(cutoffHz, resonance);
        if (!svfSecond.takeCoefficientsOf(svfMain))
            svfSecond.setCutoffAndResonance(cutoffHz, resonance);
    }
}

void CharacterFilter::setCutoffAndResonance(float cutoff, float newResonance) noexcept
{
    // A NaN keeps the stored value, so it never reaches a coefficient or a state.
    if (cutoff == cutoff)
    {
        const float lower = (vectorKernel > 0 || distCombEnabled) ? 1.0f : 10.0f;
        const float upper = static_cast<float>(0.45 * sampleRate);
        cutoffHz = std::max(lower, std::min(cutoff, upper));
        updateCombDelay();
    }
    if (newResonance == newResonance)
        resonance = clampFloat(newResonance, 0.0f, 1.0f);
    const float c = cutoffHz;
    const float r = resonance;
    const int m = static_cast<int>(model);

    if (m == 0 && mode == FilterMode::highPass && zadedHighpassEnabled)
    {
        zadedHighpass.setCutoffAndResonance(c, r);
        return;
    }
    if (m == 3 && distCombEnabled)
    {
        vectorDistComb.set(c, r, distCombPosition, distCombDrive, distCombPad);
        return;
    }
    if (m == 0)
    {
        if (vectorKernel > 0 && vectorKernelRendersMode())
        {
            switch (vectorKernel)
            {
                case 1: vectorState.set(mode, slope24, c, r); break;
                case 2:
                case 3:
                case 4:
                case 5: vectorLadder.set(vectorKernel - 1, c, r); break;
                case 6:
                case 7:
                case 8: vectorCircuit.set(vectorKernel - 6, c, r); break;
                case 9: vectorRing.set(c); break;
                case 10: vectorFormants.set(vectorVowelPosition, vectorVowelStructure, r, vectorFormantAmount); break;
                case 11: vectorMorph24.set(c, r); break;
                case 12: vectorShelf.set(c, r); break;
                case 13: vectorDiscrete.set(mode, slope24, c, r); break;
                default: vectorOnePole.set(mode, c); break;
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
        if (spectrumBiquadEnabled)
            spectrumBiquad.set(SpectrumBiquad::modeForResponse(mode, biquadResponse), c, r);
    }
    else if (m == 3 && spectrumComb.enabled)
    {
        const auto& k = spectrumComb.controls;
        // The comb mode is a truncated float control; a non-finite one counts as 0.
        const int combMode = (isFiniteValue(k[1]) && std::fabs(k[1]) < 1.0e6f) ? static_cast<int>(k[1]) : 0;
        spectrumComb.set(combMode, c, r, k[4], k[5] * 0.01f);
    }
    else if (m == 20)
    {
        if (coupledLoopEnabled)
        {
            coupledLoop.setParameters(c, r);
            return;
        }
        const double g = std::tan(pi * std::min(0.18 * sampleRate, static_cast<double>(c)) / sampleRate);
        poleCoefficient = static_cast<float>(g / (1.0 + g));
        return;
    }
    else if (m == 19)
    {
        const double f = std::min(static_cast<double>(static_cast<float>(0.45 * sampleRate)), 9409.0);
        const double g = std::tan(pi * f / sampleRate);
        poleCoefficient = static_cast<float>(g / (1.0 + g));
        return;
    }
    else if (m == 18)
    {
        svfMain.setMode(FilterMode::bandPass);
        svfMain.setCutoffAndQ(c, 1.0f / std::max(2.0f * (1.0f - std::pow(r, 0.25f)), 0.02f));
        svfSecond.setMode(FilterMode::notch);
        const float balance = clampFloat(lowHighBalance, 0.0f, 1.0f);
        svfSecond.setCutoffAndQ(8.175799f * std::exp2(10.666667f * balance), 0.5f);
        return;
    }
    else if ((m >= 14 && m <= 17) || m > 20)
    {
        const double t = std::tan(pi * std::min(0.49 * sampleRate, static_cast<double>(c)) / sampleRate);
        allpassCoefficient = static_cast<float>((t - 1.0) / (t + 1.0));
        poleCoefficient = static_cast<float>(t / (1.0 + t));
        // Models above 20 render the clean path, so its pair must follow the cutoff too.
        if (m <= 17)
            return;
    }
    else if (m == 6)
    {
        pureAnalog.setParameters(c, r);
    }

    setCleanPair();
    // updateFormantFilters' own early-out check, without the call.
    if (!formantsCurrent())
        updateFormantFilters();
    if (usesPoleCoefficient(model))
        updatePoleCoefficient();
    if (isCircuitModel(m))
        updateCircuitParameters();
}

void CharacterFilter::updateCombDelay() noexcept
{
    const float delay = static_cast<float>(sampleRate / std::max(cutoffHz, 20.0f));
    combDelaySamples = clampFloat(delay, 1.0f, static_cast<float>(combLength - 1));
}

void CharacterFilter::updatePoleCoefficient() noexcept
{
    const double c = cutoffHz;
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
        const double p = 1.0 - std::exp(-2.0 * pi * c / sampleRate);
        poleCoefficient = static_cast<float>(p < 1.0e-5 ? 1.0e-5 : (p > 0.95 ? 0.95 : p));
    }
}

void CharacterFilter::updateFormantFilters() noexcept
{
    // (The set-up itself stays out of line, so this check costs a few compares.)
    if (formantsCurrent())
        return;
    [this]() __attribute__((noinline))
    {
        formantCache = {static_cast<float>(formantVowelA), static_cast<float>(formantVowelB), formantMorph,
                        formantShift, resonance};
        formantCacheValid = true;
        const float morph = formantMorph;
        const double shift = std::exp2(static_cast<double>(formantShift) / 12.0);
        const float upper = static_cast<float>(0.45 * sampleRate);
        for (size_t b = 0; b < 3; ++b)
        {
            const float la = vowelLevels[formantVowelA][b], lb = vowelLevels[formantVowelB][b];
            const float fa = vowelFrequencies[formantVowelA][b], fb = vowelFrequencies[formantVowelB][b];
            formantLevels[b] = la + (lb - la) * morph;
            float frequency = static_cast<float>(shift * static_cast<double>(fa + (fb - fa) * morph));
            frequency = std::max(40.0f, std::min(frequency, upper));
            formantBands[b].setMode(FilterMode::bandPass);
            formantBands[b].setCutoffAndResonance(frequency, 0.55f + 0.35f * resonance);
        }
    }();
}

void CharacterFilter::updateCircuitParameters() noexcept
{
    if (!isCircuitModel(static_cast<int>(model)))
        return;
    auto& k = circuitKernels;
    k.model = static_cast<int>(model);
    k.mode = mode;
    k.slope24 = slope24;
    auto unit = [](float v) { return isFiniteValue(v) ? clampFloat(v, 0.0f, 1.0f) : 0.0f; };
    k.circuitP1 = unit(circuitParameters.circuitP1);
    k.circuitP2 = unit(circuitParameters.circuitP2);
    k.duoRevision = std::clamp(circuitParameters.duoRevision, 0, 2);
    k.dcoHpf = std::clamp(circuitParameters.dcoHpf, 0, 3);
    const float upper = static_cast<float>(0.45 * k.internalSampleRate() / k.oversamplingFactor());
    k.cutoffHz = isFiniteValue(cutoffHz) ? clampFloat(cutoffHz, 10.0f, upper) : 1000.0f;
    k.resonance = unit(resonance);
    k.updateCoefficients();
}

// ---------------------------------------------------------------------------
// Switches and controls

void CharacterFilter::setPhaseFeedback(float value) noexcept
{
    if (value != value)
        return;
    const float v = clampFloat(value, -0.98f, 0.98f);
    if (v == phaseFeedback)
        return;
    phaseFeedback = v;
    networkGain = phaseNetworkGain(v);
}

void CharacterFilter::setPhaseNetwork(bool enabled, int delaySamples) noexcept
{
    const int delay = std::clamp(delaySamples, 1, phaseRingLength - 1);
    if (enabled == phaseNetworkEnabled && delay == phaseNetworkDelay)
        return;
    phaseNetworkEnabled = enabled;
    phaseNetworkDelay = delay;
    networkGain = phaseNetworkGain(phaseFeedback);
    phaseNetworkRing = {};
    phaseNetworkIndex = 0;
    phaseFeedbackMemory = 0.0f;
}

void CharacterFilter::setCombLoopToneHz(float hz) noexcept
{
    const float tone = (!isFiniteValue(hz) || hz < 0.0f) ? 0.0f : std::min(hz, 20000.0f);
    if (tone == combLoopToneHz)
        return;
    if ((combLoopToneHz > 0.0f) != (tone > 0.0f))
    {
        combToneState = 0.0f;
        if (model == FilterModel::comb)
            raiseDeclick();
    }
    combLoopToneHz = tone;
    combToneCoefficient = combToneCoefficientFor(tone, sampleRate);
}

void CharacterFilter::setCoupledLoop(bool enabled) noexcept
{
    if (enabled == coupledLoopEnabled)
        return;
    coupledLoopEnabled = enabled;
    coupledLoop.clear();
    coupledLoop.setParameters(cutoffHz, resonance);
    raiseDeclick();
}

void CharacterFilter::setTappedCascade(bool flag) noexcept
{
    if (flag == tappedCascadeEnabled)
        return;
    tappedCascadeEnabled = flag;
    refreshRoute();
    tappedCascade.reset();
    raiseDeclick();
}

void CharacterFilter::setSteepSplit(bool enabled, float spread) noexcept
{
    if (spread == spread)
        steepSpread = spread;
    if (enabled == steepSplitEnabled)
        return;
    steepSplitEnabled = enabled;
    refreshRoute();
    steepSplit.reset();
    raiseDeclick();
}

void CharacterFilter::setPhaseBlend(bool flag) noexcept
{
    if (flag == phaseBlendEnabled)
        return;
    phaseBlendEnabled = flag;
    refreshRoute();
    phaseBlend.reset();
    raiseDeclick();
}

void CharacterFilter::setCircuitParameters(const FilterCircuitParameters& p) noexcept
{
    if (hasOutput && requestedMode != FilterMode::bypass)
    {
        if ((model == FilterModel::palisade && p.dcoHpf != circuitParameters.dcoHpf)
            || (model == FilterModel::compass && p.duoRevision != circuitParameters.duoRevision))
            switchPending = true;
    }
    circuitParameters = p;
    refreshSettled();
    updateCircuitParameters();
}

void CharacterFilter::setFormantParameters(int vowelA, int vowelB, float morph, float shiftSemitones) noexcept
{
    formantVowelA = std::clamp(vowelA, 0, 4);
    formantVowelB = std::clamp(vowelB, 0, 4);
    if (morph == morph)
        formantMorph = clampFloat(morph, 0.0f, 1.0f);
    if (shiftSemitones == shiftSemitones)
        formantShift = clampFloat(shiftSemitones, -24.0f, 24.0f);
    updateFormantFilters();
}

void CharacterFilter::setVectorDistComb(bool enabled, float position, float drive, bool pad) noexcept
{
    if (enabled != distCombEnabled)
    {
        vectorDistComb.reset();
        distCombEnabled = enabled;
    }
    if (position == position)
        distCombPosition = position;
    if (drive == drive)
        distCombDrive = drive;
    distCombPad = pad;
}

void CharacterFilter::setVectorKernel(int kernel) noexcept
{
    if (kernel == vectorKernel)
        return;
    vectorKernel = std::clamp(kernel, 0, 14);
    refreshRoute();
    clearVectorKernels();
}

void CharacterFilter::setVectorVowel(float position, float structure) noexcept
{
    if (position == position)
        vectorVowelPosition = clampFloat(position, 0.0f, 1.0f);
    if (structure == structure)
        vectorVowelStructure = clampFloat(structure, 0.0f, 1.0f);
}

void CharacterFilter::setCoupledLoopDrive(float amount) noexcept
{
    coupledLoopDrive = static_cast<float>(CoupledLoopFilter::driveGain(amount));
}

void CharacterFilter::setAllpassStages(int stages) noexcept
{
    allpassStages = std::clamp(stages, 1, maxAllpassStages);
}

void CharacterFilter::setLowHighBalance(float value) noexcept
{
    if (value == value)
        lowHighBalance = clampFloat(value, 0.0f, 1.0f);
}

void CharacterFilter::setSpectrumComb(const float controls[6]) noexcept
{
    const bool enabled = controls[0] >= 0.5f;
    if (enabled != spectrumComb.enabled || (enabled && controls[1] != spectrumComb.controls[1]))
        spectrumComb.reset();
    spectrumComb.enabled = enabled;
    for (size_t i = 0; i < 6; ++i)
        spectrumComb.controls[i] = controls[i];
}

void CharacterFilter::setZadedReverb(const float controls[3]) noexcept
{
    const bool enabled = controls[0] >= 0.5f;
    if (enabled != zadedReverbEnabled)
    {
        zadedReverb.reset();
        // The reverb worked in the comb's memory: the comb starts afresh.
        if (!enabled)
            vectorDistComb.reset();
        zadedReverbEnabled = enabled;
        refreshRoute();
    }
    for (size_t i = 0; i < 3; ++i)
        zadedReverbControls[i] = controls[i];
}

void CharacterFilter::setSpectrumBiquad(bool enabled, float response) noexcept
{
    std::int32_t r = biquadResponse;
    if (isFiniteValue(response))
        r = static_cast<std::int32_t>(std::clamp(std::round(response), 0.0f, 3.0f));
    if (enabled != spectrumBiquadEnabled || r != biquadResponse)
        spectrumBiquad.reset();
    spectrumBiquadEnabled = enabled;
    biquadResponse = r;
    refreshRoute();
}

void CharacterFilter::setZadedHighpass(bool flag) noexcept
{
    if (flag == zadedHighpassEnabled)
        return;
    zadedHighpassEnabled = flag;
    refreshRoute();
    zadedHighpass.state1 = 0.0;
    zadedHighpass.state2 = 0.0;
    raiseDeclick();
}

void CharacterFilter::setLadderCircuit(bool flag) noexcept
{
    if (flag == ladderCircuitEnabled)
        return;
    ladderCircuitEnabled = flag;
    spectrumLadder.reset();
    ladderMatchCountdown = 0;
    raiseDeclick();
}

void CharacterFilter::setGraphicEnabled(bool flag) noexcept
{
    if (flag == graphicEnabled)
        return;
    graphicFilter.reset();
    graphicEnabled = flag;
    switchPending = hasOutput;
    refreshRoute();
}

// ---------------------------------------------------------------------------
// Laws

float CharacterFilter::contourResonanceQ(float r) noexcept
{
    const double x = r == r ? std::clamp(static_cast<double>(r), 0.0, 1.0) : 0.0;
    return static_cast<float>(0.5 + 14.5 * std::expm1(5.0 * x) / std::expm1(5.0));
}

float CharacterFilter::contourResonanceGainDb(float r, bool slope24) noexcept
{
    const double x = r == r ? std::clamp(static_cast<double>(r), 0.0, 1.0) : 0.0;
    const int i = std::min(static_cast<int>(20.0 * x), 19);
    const double t = x - 0.05 * i;
    const double* c = contourGainTable[slope24 ? 1 : 0][i];
    return static_cast<float>(((c[0] * t + c[1]) * t + c[2]) * t + c[3]);
}

float CharacterFilter::phaseNetworkGain(float feedback) noexcept
{
    float x = std::fabs(feedback);
    if (!(x <= 0.975f))
        x = 0.975f;
    int i = 0;
    while (i < 5 && x > phaseGainKnots[i + 1])
        ++i;
    const float t = (x - phaseGainKnots[i]) / (phaseGainKnots[i + 1] - phaseGainKnots[i]);
    const float db = phaseGainDb[i] + t * (phaseGainDb[i + 1] - phaseGainDb[i]);
    return static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0));
}

// ---------------------------------------------------------------------------
// Per-sample paths

float CharacterFilter::processClean(float d) noexcept
{
    if (mode == FilterMode::vowelMorph || mode == FilterMode::combPositive || mode == FilterMode::combNegative)
        return d;
    float y = svfMain.processSample(d);
    if (slope24 && (mode == FilterMode::lowPass || mode == FilterMode::highPass))
        y = svfSecond.processSample(y);
    return y;
}

float CharacterFilter::processLadder(float d) noexcept
{
    const float G = poleCoefficient;
    const float r = resonance;
    auto& s = ladderStates;
    auto& t = ladderTanh;
    const float a = std::tanh(d - 3.85f * r * s[3]);
    const float y1 = s[0] + G * (a - t[0]);
    t[0] = std::tanh(y1);
    const float y2 = s[1] + G * (t[0] - t[1]);
    t[1] = std::tanh(y2);
    const float y3 = s[2] + G * (t[1] - t[2]);
    t[2] = std::tanh(y3);
    const float y4 = s[3] + G * (t[2] - std::tanh(s[3]));
    const float ys[3] = {y1, y2, y3};
    for (size_t i = 0; i < 3; ++i)
    {
        s[i] = flush(ys[i]);
        if (s[i] != ys[i])
            t[i] = 0.0f;
    }
    s[3] = flush(y4);
    switch (mode)
    {
        case FilterMode::lowPass: return slope24 ? s[3] : s[1];
        case FilterMode::highPass: return d - s[3];
        case FilterMode::bandPass: return s[1] - s[3];
        default: return d;
    }
}

float CharacterFilter::processOTA(float d) noexcept
{
    const float G = poleCoefficient;
    auto& s = otaStates;
    const float a = std::tanh(d - 1.85f * resonance * s[1]);
    const float y1 = s[0] + G * (a - s[0]);
    const float b = std::tanh(1.15f * y1);
    const float y2 = s[1] + G * (b - s[1]);
    s[0] = flush(y1);
    s[1] = flush(y2);
    switch (mode)
    {
        case FilterMode::lowPass: return s[1];
        case FilterMode::highPass: return d - s[1];
        case FilterMode::bandPass: return s[0] - s[1];
        case FilterMode::notch: return d - 2.0f * (s[0] - s[1]);
        default: return d;
    }
}

float CharacterFilter::processComb(float d) noexcept
{
    const float delay = combDelaySamples;
    const int i = static_cast<int>(delay);
    const float f = delay - static_cast<float>(i);
    const int w = combWriteIndex;
    const float a = flush(combDelay[static_cast<size_t>((w - i) & combMask)]);
    const float b = flush(combDelay[static_cast<size_t>((w - i - 1) & combMask)]);
    float delayed = f == 0.0f ? a : a + f * (b - a);
    const float r = resonance;
    auto advance = [this] { combWriteIndex = (combWriteIndex + 1) & combMask; };
    auto& slot = combDelay[static_cast<size_t>(w)];

    if (model == FilterModel::dampedComb)
    {
        const float v = (delayed - onePoleState) * poleCoefficient;
        const float low = onePoleState + v;
        onePoleState = flush(v + low);
        slot = flush(d - std::min(1.019f * r, 0.98f) * low);
        advance();
        return (d - 0.1858f * low) * 0.3463f;
    }
    if (combFeedforward)
    {
        slot = d;
        advance();
        if (combLoopToneHz > 0.0f)
        {
            combToneState = flush(combToneState + combToneCoefficient * (delayed - combToneState));
            delayed = combToneState;
        }
        const float k = mode == FilterMode::combNegative ? -r : r;
        return d + 0.99f * k * delayed;
    }
    float t = delayed;
    if (combLoopToneHz > 0.0f)
    {
        t = flush(combToneState + combToneCoefficient * (delayed - combToneState));
        combToneState = t;
        float k = clampFloat(r, 0.0f, 1.0f);
        if (mode == FilterMode::combNegative)
            k = -k;
        slot = flush(d + 0.985f * k * t);
    }
    else
    {
        slot = flush(std::tanh(d + 0.94f * r * delayed));
    }
    advance();
    switch (mode)
    {
        case FilterMode::lowPass: return t;
        case FilterMode::highPass: return d - t;
        case FilterMode::bandPass:
        case FilterMode::combPositive: return 0.5f * (d + t);
        case FilterMode::combNegative: return 0.5f * (d - t);
        default: return d;
    }
}

float CharacterFilter::processFormant(float d) noexcept
{
    if (mode != FilterMode::vowelMorph)
        return d;
    const float b1 = formantBands[0].processSample(d);
    const float b2 = formantBands[1].processSample(d);
    const float b3 = formantBands[2].processSample(d);
    const auto& L = formantLevels;
    const float sum = L[0] + L[1] + L[2];
    if (sum > 0.0f)
        return 1.35f / sum * (L[0] * b1 + L[1] * b2 + L[2] * b3);
    return d;
}

float CharacterFilter::processAllpassNetwork(float d) noexcept
{
    const float a = allpassCoefficient;
    const int stages = std::clamp(static_cast<int>(allpassStages), 1, maxAllpassStages);
    auto chain = [&](float in)
    {
        for (int i = 0; i < stages; ++i)
        {
            float& z = allpassStates[static_cast<size_t>(i)];
            const float out = a * in + z;
            z = flush(in - a * out);
            in = out;
        }
        return in;
    };
    const int m = static_cast<int>(model);
    if (phaseNetworkEnabled)
    {
        const float c = clampFloat(phaseFeedback, -0.975f, 0.975f);
        const int tap = (phaseNetworkIndex - phaseNetworkDelay + phaseRingLength) % phaseRingLength;
        const float in = d + c * phaseNetworkRing[static_cast<size_t>(tap)];
        const float y = chain(in);
        phaseNetworkRing[static_cast<size_t>(phaseNetworkIndex)] = flush(y);
        phaseNetworkIndex = (phaseNetworkIndex + 1) % phaseRingLength;
        return m == 16 ? 0.5f * (in - y) * networkGain : 0.5f * (in + y) * networkGain;
    }
    const float in = phaseFeedback != 0.0f ? flush(d + phaseFeedback * phaseFeedbackMemory) : d;
    const float y = chain(in);
    if (phaseFeedback != 0.0f)
        phaseFeedbackMemory = y;
    switch (m)
    {
        case 14: return y;
        case 15: return 0.5f * (d + y);
        case 16: return 0.5f * (d - y);
        default:
        {
            const float low = onePoleState + (y - onePoleState) * poleCoefficient;
            onePoleState = flush(low + (y - onePoleState) * poleCoefficient);
            return y - low;
        }
    }
}

float CharacterFilter::processFeedbackDrive(float x, float drive) noexcept
{
    if (coupledLoopEnabled)
        return coupledLoop.process(x, coupledLoopDrive);
    const float g = drive >= 1.0f ? (drive < 16.0f ? drive : 16.0f) : 1.0f;
    const float k = 3.85f * resonance;
    float in = x - k * std::tanh(g * feedbackDriveLast) / g;
    const float G = poleCoefficient;
    for (float& s : feedbackDriveStates)
    {
        const float v = (in - s) * G;
        const float y = s + v;
        s = flush(v + y);
        in = y;
    }
    feedbackDriveLast = flush(in);
    return (1.0f + 0.65f * k) * feedbackDriveLast;
}

float CharacterFilter::processStateVariable(float d) noexcept
{
    const int md = static_cast<int>(mode);
    if (md >= 5 && md <= 8)
        return d;
    return circuitKernels.process(d);
}

float CharacterFilter::runVectorKernel(float x, float drive) noexcept
{
    switch (vectorKernel)
    {
        case 1: return vectorState.process(x, drive);
        case 2:
        case 3:
        case 4:
        case 5: return vectorLadder.process(x, drive);
        case 6:
        case 7:
        case 8: return vectorCircuit.process(x, drive);
        case 9: return vectorRing.process(x, drive);
        case 10:
            if (drive != vectorFormantDrive)
            {
                vectorFormantDrive = drive;
                vectorFormantAmount = clampFloat(20.0f * std::log10(std::max(drive, 1.0f)) / 18.0f, 0.0f, 1.0f);
            }
            vectorFormants.set(vectorVowelPosition, vectorVowelStructure, resonance, vectorFormantAmount);
            return vectorFormants.process(x);
        case 11: return vectorMorph24.process(x, drive, lowHighBalance);
        case 12: return vectorShelf.process(x, drive, lowHighBalance);
        case 13: return vectorDiscrete.process(x, drive, lowHighBalance);
        default: return vectorOnePole.process(x, drive);
    }
}

float CharacterFilter::runModelZero(float x, float d, float drive) noexcept
{
    if (zadedHighpassEnabled && mode == FilterMode::highPass)
        return zadedHighpass.process(d);
    if (vectorKernel > 0 && vectorKernelRendersMode())
        return runVectorKernel(x, drive);
    if (steepSplitEnabled)
        return steepSplit.process(d);
    if (phaseBlendEnabled)
        return phaseBlend.process(d);
    if (tappedCascadeEnabled)
        return tappedCascade.process(d);
    if (spectrumBiquadEnabled)
        return spectrumBiquad.process(d);
    const float y = processClean(d);
    return resonanceCurve ? y * contourGain : y;
}

float CharacterFilter::processSampleFull(float input, float drive, DriveStyle style) noexcept
{
    const float x = flush(input);
    const int m = static_cast<int>(model);
    if (!isFiniteValue(drive))
        drive = 1.0f; // a non-finite drive never reaches a path

    if ((m == 4 || m >= 7) && bypassTarget == 1.0f && bypassMix == 1.0f && declickOffset == 0.0f && !switchPending)
    {
        lastOutput = x;
        hasOutput = true;
        return x;
    }

    float y;
    if (zadedReverbEnabled)
    {
        // Takes the undriven input, in place of the graphic filter or any model.
        zadedReverb.set(cutoffHz, resonance, zadedReverbControls[1] * 0.01f, zadedReverbControls[2]);
        y = zadedReverb.process(x);
    }
    else if (graphicEnabled)
    {
        y = graphicFilter.process(x);
    }
    else
    {
        float d;
        if (m == 1 && ladderCircuitEnabled)
            d = x;
        else if (m == 18 || m == 19)
            d = flush(drive * x);
        else if (m == 6 || m == 20)
            d = x;
        else
            d = applyDrive(x, drive, style);

        switch (m)
        {
            case 0: y = runModelZero(x, d, drive); break;
            case 1:
                if (ladderCircuitEnabled)
                {
                    if (ladderMatchCountdown-- <= 0)
                    {
                        ladderMatchCountdown = 15;
                        spectrumLadder.setMatched(cutoffHz, resonance,
                                                  20.0f * std::log10(std::max(drive, 1.0e-12f)) / 24.0f);
                    }
                    y = spectrumLadder.processChannel(x, 0);
                }
                else
                {
                    y = processLadder(d);
                }
                break;
            case 2: y = processOTA(d); break;
            case 3:
                if (distCombEnabled)
                    y = vectorDistComb.process(x);
                else if (spectrumComb.enabled)
                    y = spectrumComb.process(d);
                else
                    y = processComb(d);
                break;
            case 4: y = processStateVariable(d); break;
            case 5: y = spectrumVowelEnabled ? spectrumVowel.process(d) : processFormant(d); break;
            case 6: y = pureAnalog.process(x, drive); break;
            case 7:
            case 8:
            case 9:
            case 10:
            case 11: y = circuitKernels.process(d); break;
            case 12: y = svfMain.processLowHighMorph(d, lowHighBalance); break;
            case 13:
            {
                const float v = (d - onePoleState) * poleCoefficient;
                const float low = onePoleState + v;
                onePoleState = flush(v + low);
                y = mode == FilterMode::highPass ? d - low : low;
                break;
            }
            case 14:
            case 15:
            case 16:
            case 17: y = processAllpassNetwork(d); break;
            case 18: y = svfSecond.processSample(svfMain.processSample(d)); break;
            case 19: y = processComb(d); break;
            case 20: y = processFeedbackDrive(x, drive); break;
            default: y = processClean(d); break;
        }
    }
    // A non-finite path output must not reach the declick offset, where it would stick.
    y = flush(y);

    bypassMix = bypassTarget + declickCoefficient * (bypassMix - bypassTarget);
    // In single precision the fade stalls a few ulps short of its target (the step
    // drops below half an ulp), which would keep bypass from ever settling; snap
    // once the remaining difference is inaudible.
    if (std::fabs(bypassMix - bypassTarget) < 2.0e-4f)
        bypassMix = bypassTarget;
    const float w = clampFloat(bypassMix, 0.0f, 1.0f);
    float out = y * (1.0f - w) + x * w;

    if (switchPending)
    {
        declickOffset = lastOutput - out;
        switchPending = false;
    }
    if (declickOffset != 0.0f)
    {
        out += declickOffset;
        declickOffset *= declickCoefficient;
        if (std::fabs(declickOffset) < 1.0e-9f)
            declickOffset = 0.0f;
    }
    out = flush(out);
    lastOutput = out;
    hasOutput = true;
    refreshSettled();
    return out;
}
// ---------------------------------------------------------------------------
// Stereo pairs

// Model 0 through processClean, with no kernel in the way.
[[gnu::always_inline]] inline bool CharacterFilter::runsPlainClean() const noexcept
{
    return model == FilterModel::clean && !graphicEnabled && !zadedReverbEnabled && !zadedHighpassEnabled
           && vectorKernel == 0 && !steepSplitEnabled && !phaseBlendEnabled && !tappedCascadeEnabled
           && !spectrumBiquadEnabled;
}

[[gnu::always_inline]] inline bool CharacterFilter::usesSecondSection() const noexcept
{
    return slope24 && (mode == FilterMode::lowPass || mode == FilterMode::highPass);
}

// Everything the plain clean step reads or writes is equal, bit for bit.
[[gnu::always_inline]] inline bool CharacterFilter::inLockstepWith(const CharacterFilter& o) const noexcept
{
    auto same = [](float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); };
    return mode == o.mode && slope24 == o.slope24 && resonanceCurve == o.resonanceCurve
           && switchPending == o.switchPending && hasOutput == o.hasOutput && same(contourGain, o.contourGain)
           && same(bypassMix, o.bypassMix) && same(bypassTarget, o.bypassTarget)
           && same(declickCoefficient, o.declickCoefficient) && same(declickOffset, o.declickOffset)
           && same(lastOutput, o.lastOutput) && same(driveCache, o.driveCache) && same(driveRoot, o.driveRoot)
           && std::memcmp(&svfMain, &o.svfMain, sizeof(StateVariableFilter)) == 0
           && (!usesSecondSection() || std::memcmp(&svfSecond, &o.svfSecond, sizeof(StateVariableFilter)) == 0);
}

[[gnu::always_inline]] inline void CharacterFilter::takeStepOf(const CharacterFilter& o) noexcept
{
    std::memcpy(static_cast<void*>(&svfMain), &o.svfMain, sizeof(StateVariableFilter));
    if (usesSecondSection())
        std::memcpy(static_cast<void*>(&svfSecond), &o.svfSecond, sizeof(StateVariableFilter));
    driveCache = o.driveCache;
    driveRoot = o.driveRoot;
    bypassMix = o.bypassMix;
    switchPending = o.switchPending;
    declickOffset = o.declickOffset;
    lastOutput = o.lastOutput;
    hasOutput = o.hasOutput;
    refreshSettled();
}

void CharacterFilter::refreshRoute() noexcept
{
    const bool svfMode = mode != FilterMode::vowelMorph && mode != FilterMode::combPositive
                         && mode != FilterMode::combNegative;
    cleanRoute = runsPlainClean() && svfMode;
    secondSection = usesSecondSection();
    refreshSettled();
}

void CharacterFilter::processPairFull(CharacterFilter& left, CharacterFilter& right, float inputLeft,
                                      float inputRight, float drive, DriveStyle style, float& outLeft,
                                      float& outRight) noexcept
{
    const bool lockstep = std::bit_cast<std::uint32_t>(inputLeft) == std::bit_cast<std::uint32_t>(inputRight)
                          && left.runsPlainClean() && right.runsPlainClean() && left.inLockstepWith(right);
    outLeft = left.processSample(inputLeft, drive, style);
    if (lockstep)
    {
        right.takeStepOf(left);
        outRight = outLeft;
    }
    else
        outRight = right.processSample(inputRight, drive, style);
}

void CharacterFilter::processPairBlock(CharacterFilter& left, CharacterFilter& right, const float* inputLeft,
                                       const float* inputRight, float* outLeft, float* outRight, int n, float drive,
                                       DriveStyle style) noexcept
{
    runPairBlock<false>(left, right, inputLeft, inputRight, outLeft, outRight, n, drive, style, 1.0f);
}

bool CharacterFilter::processPairBlockShared(CharacterFilter& left, CharacterFilter& right, const float* inputLeft,
                                             const float* inputRight, float* outLeft, float* outRight, int n,
                                             float drive, DriveStyle style) noexcept
{
    // Settled from the start: the clean route throughout (as runPairBlock).
    if (n > 0 && left.settledClean && right.settledClean)
        return runCleanBlock<false, true>(left, right, inputLeft, inputRight, outLeft, outRight, n, drive, style, 1.0f);
    runPairBlock<false>(left, right, inputLeft, inputRight, outLeft, outRight, n, drive, style, 1.0f);
    return false;
}

void CharacterFilter::processPairBlockMixed(CharacterFilter& left, CharacterFilter& right, const float* inputLeft,
                                            const float* inputRight, float* outLeft, float* outRight, int n,
                                            float drive, DriveStyle style, float mix) noexcept
{
    runPairBlock<true>(left, right, inputLeft, inputRight, outLeft, outRight, n, drive, style, mix);
}

template <bool Mixed>
void CharacterFilter::runPairBlock(CharacterFilter& left, CharacterFilter& right, const float* inputLeft,
                                   const float* inputRight, float* outLeft, float* outRight, int n, float drive,
                                   DriveStyle style, float mix) noexcept
{
    auto put = [mix](float x, float y) { return Mixed ? x + (y - x) * mix : y; };
    // A settled bypass of the clean route: the filters run on underneath (their
    // states step as the clean route's would), the output is the flushed input.
    if (left.settledCleanBypass() && right.settledCleanBypass() && n > 0)
    {
        const float lastL = flush(inputLeft[n - 1]), lastR = flush(inputRight[n - 1]);
        constexpr int stretch = 64;
        float wetL[stretch], wetR[stretch];
        for (int start = 0; start < n; start += stretch)
            runCleanBlock<false>(left, right, inputLeft + start, inputRight + start, wetL, wetR,
                                 std::min(stretch, n - start), drive, style, 1.0f);
        for (int j = 0; j < n; ++j)
            outLeft[j] = put(inputLeft[j], flushLanes(inputLeft[j]));
        for (int j = 0; j < n; ++j)
            outRight[j] = put(inputRight[j], flushLanes(inputRight[j]));
        left.lastOutput = lastL;
        right.lastOutput = lastR;
        left.hasOutput = right.hasOutput = true;
        return;
    }
    // Sample by sample until both settle on the clean route (a fade or declick
    // under way, another model or a switch); once settled they stay so.
    int i = 0;
    for (; i < n && !(left.settledClean && right.settledClean); ++i)
    {
        const float xL = inputLeft[i], xR = inputRight[i];
        float yL = 0.0f, yR = 0.0f;
        processPair(left, right, xL, xR, drive, style, yL, yR);
        outLeft[i] = put(xL, yL);
        outRight[i] = put(xR, yR);
    }
    if (i < n)
        runCleanBlock<Mixed>(left, right, inputLeft + i, inputRight + i, outLeft + i, outRight + i, n - i, drive,
                             style, mix);
}

namespace
{
// d = flush(curve(g x) / root) over a stretch, x flushed first; as shapeDrive
// does it, then the flush the state-variable sections give their inputs.
template <bool Divide, typename Curve>
[[gnu::always_inline]] inline void driveStretch(const float* x, float* d, int m, float g, float root,
                                                Curve curve) noexcept
{
    for (int j = 0; j < m; ++j)
    {
        const float v = curve(g * flushLanes(x[j]));
        d[j] = flushLanes(Divide ? v / root : v);
    }
}

#if defined(__GNUC__)
// Four lanes in the compiler's vector types; the arithmetic of each lane is
// the scalar one.
using Lanes = float __attribute__((vector_size(16)));
using LaneBits = std::uint32_t __attribute__((vector_size(16)));
using LaneInts = std::int32_t __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Lanes loadLanes(const float* p) noexcept
{
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void storeLanes(float* p, Lanes v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

// The sign bits of the four lanes, lane i at bit i.
[[gnu::always_inline]] inline int laneSigns(LaneInts v) noexcept
{
#if defined(__SSE2__)
    return _mm_movemask_ps(std::bit_cast<__m128>(v));
#else
    return static_cast<int>((static_cast<std::uint32_t>(v[0]) >> 31) | ((static_cast<std::uint32_t>(v[1]) >> 31) << 1)
                            | ((static_cast<std::uint32_t>(v[2]) >> 31) << 2)
                            | ((static_cast<std::uint32_t>(v[3]) >> 31) << 3));
#endif
}

// An optimisation barrier: v is to be kept as computed, in a register.
[[gnu::always_inline]] inline void keepInRegister(Lanes& v) noexcept
{
#if defined(__SSE2__)
    asm("" : "+x"(v));
#else
    (void)v;
#endif
}

// flushLanes in each lane.
[[gnu::always_inline]] inline Lanes flushLanes4(Lanes x) noexcept
{
    const LaneBits bits = std::bit_cast<LaneBits>(x);
    const LaneInts keep = std::bit_cast<LaneInts>((bits & 0x7f800000u) + 0x00800000u) > 0x00ffffff;
    return std::bit_cast<Lanes>(bits & std::bit_cast<LaneBits>(keep));
}
#endif

#if defined(__GNUC__)
// Four samples of a tanh curve (see tanhStretch).
template <bool Divide, bool PlainArgument, typename Argument>
[[gnu::always_inline]] inline void tanhGroup(const float* x, float* d, float g, float root,
                                             const fastTanhDetail::SeriesTerms<Lanes>& terms,
                                             Argument argument) noexcept
{
    namespace t = fastTanhDetail;
    constexpr std::int32_t limit = std::bit_cast<std::int32_t>(t::seriesLimit);
    constexpr std::int32_t magnitudeLimit = std::bit_cast<std::int32_t>(9.1f);
    const Lanes u = argument(g * flushLanes4(loadLanes(x)));
    const LaneBits bits = std::bit_cast<LaneBits>(u);
    const LaneBits sign = bits & 0x80000000u;
    const LaneInts magnitude = std::bit_cast<LaneInts>(bits & 0x7fffffffu);
    const LaneInts reached = magnitude >= limit; // all bits set where the ratio applies
    const int any = laneSigns(reached);
    LaneBits curve;
    if (any == 0)
    {
        curve = std::bit_cast<LaneBits>(t::series(std::bit_cast<Lanes>(magnitude), terms)) | sign;
    }
    else
    {
        // limitedMagnitude: at most 9.1, on the bit patterns.
        const LaneInts over = magnitude - magnitudeLimit;
        const Lanes a = std::bit_cast<Lanes>(magnitudeLimit + (over & (over >> 31)));
        const LaneBits ratio = std::bit_cast<LaneBits>(t::ratio<Lanes, LaneBits>(a));
        if (any == 15)
            curve = ratio | sign;
        else
            curve = ((std::bit_cast<LaneBits>(t::series(a, terms)) & ~std::bit_cast<LaneBits>(reached))
                     | (ratio & std::bit_cast<LaneBits>(reached)))
                    | sign;
    }
    const Lanes v = std::bit_cast<Lanes>(curve);
    if constexpr (Divide || !PlainArgument)
        storeLanes(d, flushLanes4(Divide ? v / root : v));
    else
        storeLanes(d, v);
}
#endif

// One sample of a tanh curve (see tanhStretch).
template <bool Divide, typename Argument>
[[gnu::always_inline]] inline void tanhSingle(const float* x, float* d, float g, float root,
                                              Argument argument) noexcept
{
    const float v = fastTanhLanes(argument(g * flushLanes(*x)));
    *d = flushLanes(Divide ? v / root : v);
}

// The tanh curves, with fastTanh's arithmetic: below its series limit the
// series, from it on the ratio of exponentials. Four samples at a time take
// only the form their arguments need (the vectorised fastTanhLanes takes both
// and selects); single samples take fastTanhLanes. The plain curve undivided
// needs no flush after it: its argument is +0 or a normal number (a flushed
// input times a gain of 1 or more), and so is its series below the limit (at
// least 0.95 of it, or exactly it where the cubic term underflows) and its
// ratio (0.33 or more).
template <bool Divide, bool PlainArgument, typename Argument>
[[gnu::always_inline]] inline void tanhStretch(const float* x, float* d, int m, float g, float root,
                                               Argument argument) noexcept
{
    int j = 0;
#if defined(__GNUC__)
    // The series terms held in registers across the loop (the compiler would
    // otherwise build them anew for each group).
    fastTanhDetail::SeriesTerms<Lanes> terms;
    keepInRegister(terms.c3);
    keepInRegister(terms.c5);
    keepInRegister(terms.c7);
    keepInRegister(terms.c9);
    keepInRegister(terms.c11);
    for (; j + 4 <= m; j += 4)
        tanhGroup<Divide, PlainArgument>(x + j, d + j, g, root, terms, argument);
#endif
    for (; j < m; ++j)
        tanhSingle<Divide>(x + j, d + j, g, root, argument);
}

// The plain tanh drive (DriveStyle::tanh) made four samples ahead of the
// state-variable steps that read it (StateVariableFilter::processFedBlock):
// the same values as driveBlock.
template <bool Divide>
struct TanhFeed
{
    const float* x;
    float g, root;
    [[gnu::always_inline]] void operator()(float* d, int j) noexcept
    {
#if defined(__GNUC__)
        tanhGroup<Divide, true>(x + j, d + j, g, root, fastTanhDetail::SeriesTerms<Lanes> {}, [](Lanes u) { return u; });
#else
        tail(d, j, 4);
#endif
    }
    [[gnu::noinline]] void tail(float* d, int j, int count) noexcept
    {
        for (int i = j; i < j + count; ++i)
            tanhSingle<Divide>(x + i, d + i, g, root, [](float u) { return u; });
    }
};

// TanhFeed for a stereo pair (StateVariableFilter::processFedPair); equal
// inputs are driven once.
template <bool Divide>
struct PairTanhFeed
{
    TanhFeed<Divide> left, right;
    bool sameInput;
    [[gnu::always_inline]] void operator()(float* dL, float* dR, int j) noexcept
    {
        left(dL, j);
        if (sameInput)
            std::memcpy(dR + j, dL + j, 4 * sizeof(float));
        else
            right(dR, j);
    }
    [[gnu::noinline]] void tail(float* dL, float* dR, int j, int count) noexcept
    {
        left.tail(dL, j, count);
        right.tail(dR, j, count);
    }
};

// Calls run with std::true_type when the drive curve's output is divided by
// root, std::false_type when root is 1 (v / 1 is v).
template <typename Run>
[[gnu::always_inline]] inline void withDivide(float root, Run&& run) noexcept
{
    if (root == 1.0f)
        run(std::false_type {});
    else
        run(std::true_type {});
}
} // namespace

void CharacterFilter::driveBlock(const float* x, float* d, int m, float g, float root, DriveStyle style) noexcept
{
    if (static_cast<std::uint32_t>(style) > 3u)
    {
        for (int j = 0; j < m; ++j)
            d[j] = flushLanes(x[j]); // undriven
        return;
    }
    withDivide(root, [&](auto divide) {
        constexpr bool Divide = decltype(divide)::value;
        switch (style)
        {
            case DriveStyle::clean: driveStretch<Divide>(x, d, m, g, root, [](float u) { return u; }); break;
            case DriveStyle::softClip:
                driveStretch<Divide>(x, d, m, g, root, [](float u) { return softClipCurve(u); });
                break;
            case DriveStyle::tanh: tanhStretch<Divide, true>(x, d, m, g, root, [](auto u) { return u; }); break;
            default:
                tanhStretch<Divide, false>(x, d, m, g, root, [](auto u) {
                    if constexpr (std::is_same_v<decltype(u), float>)
                        return asymmetricScale(u) * u;
#if defined(__GNUC__)
                    else
                    {
                        // asymmetricScale in each lane.
                        const LaneBits positive = std::bit_cast<LaneBits>(u >= 0.0f);
                        const LaneBits scale = (positive & std::bit_cast<std::uint32_t>(asymmetricPositive))
                                               | (~positive & std::bit_cast<std::uint32_t>(asymmetricNegative));
                        return std::bit_cast<Lanes>(scale) * u;
                    }
#endif
                });
                break;
        }
    });
}

// processPair's clean-route step over a block, stretch by stretch: the drive
// curve first (independent samples, vectorised; an input equal on both sides
// driven once), then the state-variable sections, both channels together (or
// the left one alone in lockstep), then the outputs (mixed with the inputs
// when asked). Over 16 samples or more the plain tanh drive is made inside
// the first section's run (of the left channel alone in lockstep, of both
// otherwise), a group ahead of its steps: the recurrence waits on the latency
// of each step, and the drive runs in its shadow. Shared: the right
// output stays unwritten while both sides run in lockstep (true returned
// when it stayed so throughout).
template <bool Mixed, bool Shared>
bool CharacterFilter::runCleanBlock(CharacterFilter& left, CharacterFilter& right, const float* inputLeft,
                                    const float* inputRight, float* outLeft, float* outRight, int n, float drive,
                                    DriveStyle style, float mix) noexcept
{
    constexpr int stretch = 64;
    const bool driven = static_cast<std::uint32_t>(style) <= 3u;
    const float g0 = finiteDrive(drive);
    const float g = g0 >= 1.0f ? (g0 < 32.0f ? g0 : 32.0f) : 1.0f;
    if (driven)
    {
        (void)left.applyDrive(0.0f, g, style); // brings the drive caches up to date
        (void)right.applyDrive(0.0f, g, style);
    }
    const float root = left.driveRoot;
    // Driven inputs (flushed), the first section's output when a second
    // follows, and the filter outputs.
    float dL[stretch], dR[stretch], tL[stretch], tR[stretch], wL[stretch], wR[stretch];
    float lastL = 0.0f, lastR = 0.0f;
    bool rightUnwritten = Shared;
    for (int start = 0; start < n; start += stretch)
    {
        const int m = std::min(stretch, n - start);
        const float* xL = inputLeft + start;
        const float* xR = inputRight + start;
        float* yL = outLeft + start;
        float* yR = outRight + start;
        std::uint32_t differ = 0;
        for (int j = 0; j < m; ++j)
            differ |= std::bit_cast<std::uint32_t>(xL[j]) ^ std::bit_cast<std::uint32_t>(xR[j]);
        const bool sameInput = differ == 0;
        // Unmixed, the sections write the outputs themselves (reading back a
        // run right after its scalar stores would stall).
        float* outL = Mixed ? wL : yL;
        float* outR = Mixed ? wR : yR;
        if (sameInput && left.cleanStepsLike(right))
        {
            // Lockstep: the right channel's step is the left one's.
            float* copy = !Mixed && !left.resonanceCurve && !rightUnwritten ? yR : nullptr;
            float* first = left.secondSection ? tL : outL;
            float* firstCopy = left.secondSection ? nullptr : copy;
            if (style == DriveStyle::tanh && m >= 16) // (a short run gains too little for the set-up)
            {
                withDivide(root, [&](auto divide) {
                    StateVariableFilter::processFedBlock(
                        left.svfMain, TanhFeed<decltype(divide)::value> { xL, g, root }, dL, first, m, firstCopy);
                });
            }
            else
            {
                driveBlock(xL, dL, m, g, root, style);
                StateVariableFilter::processFlushedBlock(left.svfMain, dL, first, m, firstCopy);
            }
            if (left.secondSection)
            {
                StateVariableFilter::processFlushedBlock(left.svfSecond, tL, outL, m, copy);
                right.svfSecond.takeStateOf(left.svfSecond);
            }
            right.svfMain.takeStateOf(left.svfMain);
            if (left.resonanceCurve)
            {
                for (int j = 0; j < m; ++j)
                    outL[j] = flush(outL[j] * left.contourGain);
                if (!Mixed && !rightUnwritten)
                    std::memcpy(yR, yL, static_cast<size_t>(m) * sizeof(float));
            }
            // Equal inputs and outputs: the right channel's values are the left one's.
            if (Mixed)
                for (int j = 0; j < m; ++j)
                {
                    const float y = xL[j] + (wL[j] - xL[j]) * mix;
                    yL[j] = y;
                    yR[j] = y;
                }
            lastL = lastR = outL[m - 1];
            continue;
        }
        if (Shared && rightUnwritten)
        {
            // The sides part: the right output so far is the left one.
            std::memcpy(outRight, outLeft, static_cast<size_t>(start) * sizeof(float));
            rightUnwritten = false;
        }
        const bool bothSecond = left.secondSection && right.secondSection;
        if (style == DriveStyle::tanh && m >= 16)
        {
            // The drive inside the sections' run, as in lockstep.
            withDivide(root, [&](auto divide) {
                constexpr bool Divide = decltype(divide)::value;
                StateVariableFilter::processFedPair(
                    left.svfMain, right.svfMain, PairTanhFeed<Divide> { { xL, g, root }, { xR, g, root }, sameInput },
                    dL, dR, bothSecond ? tL : outL, bothSecond ? tR : outR, m);
            });
        }
        else
        {
            driveBlock(xL, dL, m, g, root, style);
            if (sameInput)
                std::memcpy(dR, dL, static_cast<size_t>(m) * sizeof(float));
            else
                driveBlock(xR, dR, m, g, root, style);
            StateVariableFilter::processFlushedPair(left.svfMain, right.svfMain, dL, dR, bothSecond ? tL : outL,
                                                    bothSecond ? tR : outR, m);
        }
        if (bothSecond)
        {
            StateVariableFilter::processFlushedPair(left.svfSecond, right.svfSecond, tL, tR, outL, outR, m);
        }
        else
        {
            if (left.secondSection)
                for (int j = 0; j < m; ++j)
                    outL[j] = left.svfSecond.processSample(outL[j]);
            if (right.secondSection)
                for (int j = 0; j < m; ++j)
                    outR[j] = right.svfSecond.processSample(outR[j]);
        }
        if (left.resonanceCurve)
            for (int j = 0; j < m; ++j)
                outL[j] = flush(outL[j] * left.contourGain);
        if (right.resonanceCurve)
            for (int j = 0; j < m; ++j)
                outR[j] = flush(outR[j] * right.contourGain);
        if (Mixed)
        {
            for (int j = 0; j < m; ++j)
                yL[j] = xL[j] + (wL[j] - xL[j]) * mix;
            for (int j = 0; j < m; ++j)
                yR[j] = xR[j] + (wR[j] - xR[j]) * mix;
        }
        lastL = outL[m - 1];
        lastR = outR[m - 1];
    }
    if (n > 0)
    {
        left.lastOutput = lastL;
        right.lastOutput = lastR;
        left.hasOutput = true;
        right.hasOutput = true;
    }
    return Shared && rightUnwritten && n > 0;
}

template bool CharacterFilter::runCleanBlock<false>(CharacterFilter&, CharacterFilter&, const float*, const float*,
                                                    float*, float*, int, float, DriveStyle, float) noexcept;
template bool CharacterFilter::runCleanBlock<true>(CharacterFilter&, CharacterFilter&, const float*, const float*,
                                                   float*, float*, int, float, DriveStyle, float) noexcept;
template bool CharacterFilter::runCleanBlock<false, true>(CharacterFilter&, CharacterFilter&, const float*,
                                                          const float*, float*, float*, int, float, DriveStyle,
                                                          float) noexcept;
} // namespace tembra
