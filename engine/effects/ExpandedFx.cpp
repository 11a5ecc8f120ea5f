// Frame of the FX slot effect: preparation, parameter mapping, the per-sample
// road (sanitising, control glide and modulation, tempo sync, followers, shared
// history, dispatch) and the shared operations the algorithms use.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/ExpandedFxCircuits.h"

#include "engine/effects/FxDetailControls.h"
#include "engine/effects/FxSampleRules.h"
#include "engine/effects/FxTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tembra
{
namespace
{

constexpr double twoPi = 6.283185307179586;

inline float sanitise(float x) noexcept
{
    return sanitiseFxSample(x);
}

// The finite test comes before the range test, so an infinite value takes the fallback and not a
// range end: with a range of 0 to 48 and fallback 0, +inf gives 0, while a finite 60 gives 48. The
// fallback passes through the clamp too.
inline float validate(float value, float fallback, float lo, float hi) noexcept
{
    const float v = isFiniteValue(value) ? value : fallback;
    return v < lo ? lo : (v > hi ? hi : v);
}

inline float finiteOr(float value, float fallback) noexcept
{
    return isFiniteValue(value) ? value : fallback;
}

// Validates the first `count` values against their table and retargets their
// smoothers. Entries beyond the count are unused; a non-finite one is stored
// as 0 so that no algorithm can ever pick it up.
template <std::size_t N, std::size_t T>
void applyControlTable(std::array<float, N>& values, const std::array<FxControlSpec, T>& table, int count,
                       std::array<LinearSmoother, N>& smoothers) noexcept
{
    // The loop reads table[i] for any i below both N and count, so the table has to be at least as
    // long as the value array. A count above N does no harm, as i stops at N.
    static_assert(T >= N);
    for (std::size_t i = 0; i < N; ++i)
    {
        if (static_cast<int>(i) < count)
        {
            values[i] = validateFxControl(table[i], values[i]);
            smoothers[i].setTarget(values[i]);
        }
        else
        {
            values[i] = finiteOr(values[i], 0.0f);
        }
    }
}

bool isCoreType(FxType type) noexcept
{
    // Core types form one unbroken run of type numbers. setParameters lets these numbers through
    // as they are and clamps all others to 14..31.
    return type >= FxKind::vectorSet && type <= lastExpandedFxType;
}

// The mode the record asks for: the echo variant overrides the echo's mode.
int requestedMode(FxType type, const ExpandedFxParameters& record) noexcept
{
    // Variant 1 gives mode 8, variant 2 or more gives mode 9, and 0 or below leaves record.mode in
    // charge. setParameters still clamps the result to the modes the type has.
    if (type == FxKind::echo && record.echoVariant >= 1)
        return 7 + std::min<int>(record.echoVariant, 2);
    return record.mode;
}

} // namespace

// ---- Biquad

float ExpandedFx::Biquad::process(float input) noexcept
{
    // Transposed direct form II: z1 and z2 carry the sums that the next two outputs need. z1 has
    // to be updated before z2, because it reads the z2 left by the previous sample.
    const float y = b0 * input + z1;
    z1 = b1 * input - a1 * y + z2;
    z2 = b2 * input - a2 * y;
    return sanitise(y);
}

// Works out a peaking filter around frequencyHz. At 0 dB, a is 1, so b0 becomes 1 and b2 equals
// a2, and the section returns its input unchanged.
void ExpandedFx::Biquad::bell(float rate, float frequencyHz, float gainDb, float q) noexcept
{
    // The unclamped arguments are compared exactly, so a caller may ask for the same bell every
    // sample and pay for sin, cos and pow only on a change. Clearing valid forces a recompute.
    // Neither road touches z1 and z2, so the filter keeps ringing through a coefficient change.
    if (valid && cachedRate == rate && cachedFrequency == frequencyHz && cachedGain == gainDb && cachedQ == q)
        return;
    valid = true;
    cachedRate = rate;
    cachedFrequency = frequencyHz;
    cachedGain = gainDb;
    cachedQ = q;
    const double fs = rate > 1.0f ? rate : 1.0;
    // The frequency stays at 10 Hz or more and below the Nyquist limit: at 48000 the ceiling is
    // 21600 Hz. This keeps w under pi, where the sine below is still positive.
    const double f = frequencyHz < 10.0f ? 10.0 : std::min(static_cast<double>(frequencyHz), 0.45 * fs);
    // Dividing by 40 and not 20 makes a the square root of the wanted gain, because it acts once
    // in the numerator and once in the denominator. For +12 dB, a is about 1.995 and the gain at
    // the centre is a squared, about 3.98.
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w = twoPi * f / fs;
    const double alpha = std::sin(w) / (2.0 * std::max(static_cast<double>(q), 0.2));
    const double d = 1.0 + alpha / a;
    b0 = static_cast<float>((1.0 + alpha * a) / d);
    // A bell has the same middle coefficient above and below, so one value serves both. Every
    // coefficient is already divided by d, which is why process needs no a0.
    b1 = a1 = static_cast<float>(-2.0 * std::cos(w) / d);
    b2 = static_cast<float>((1.0 - alpha * a) / d);
    a2 = static_cast<float>((1.0 - alpha / a) / d);
}

// ---- lifecycle

ExpandedFx::ExpandedFx()
    : circuits(std::make_unique<Circuits>()),
      parameters(expandedFxDefaults(14)),
      fuzzOversampler(circuits->fuzzOversampler),
      dynamicsState(circuits->dynamicsState),
      contourEqualizer(circuits->contourEqualizer),
      coreFilters(circuits->coreFilters),
      ensembleState(circuits->ensembleState),
      spectrumCore(circuits->spectrumCore),
      vectorCore(circuits->vectorCore)
{
    // The members initialised from circuits need the Circuits object to exist, so circuits must be
    // declared ahead of them in the class: members are built in declaration order, whatever the
    // order of this list.
    prepareFxTables();
    for (int i = 0; i < 16; ++i)
        controls[static_cast<std::size_t>(i)] = parameters.controls[static_cast<std::size_t>(i)];
    for (int i = 0; i < 24; ++i)
        details[static_cast<std::size_t>(i)] = parameters.details[static_cast<std::size_t>(i)];
}

// Defaulted here and not in the class, because the unique_ptr can only delete Circuits where its
// full type is known.
ExpandedFx::~ExpandedFx() = default;

// Allocates the history and the states' memories, so it must not run while audio is being
// processed. It sizes everything for the rate first, then applies the stored record again, then
// resets.
void ExpandedFx::prepare(double newSampleRate)
{
    controlsSettled = false;
    // clamp would let a NaN through, so non-finite rates are replaced first. A rate of 0 is finite
    // and ends up at 8000.
    const double rate = std::isfinite(newSampleRate) ? newSampleRate : 48000.0;
    sampleRate = std::clamp(rate, 8000.0, 384000.0);

    // The history is sized first: nothing may see a line of the old length.
    const std::size_t historySize = static_cast<std::size_t>(std::floor(6.9 * sampleRate)) + 8u;
    // The length is 6.9 seconds plus 8 samples, which is 331208 at 48000. The lines are ring
    // buffers and share one write position and one fill count, so they must stay equally long.
    historyLeft.assign(historySize, 0.0f);
    historyRight.assign(historySize, 0.0f);
    historyWrite = 0;
    historyFill = 0;

    for (auto& s : controlSmoothers)
        s.prepare(sampleRate, 0.030f);
    for (auto& s : detailSmoothers)
        s.prepare(sampleRate, 0.050f);
    for (auto& s : tankSmoothers)
        s.prepare(sampleRate, 0.015f);
    for (auto& s : bandsSmoothers)
        s.prepare(sampleRate, 0.015f);
    for (auto& s : peakSmoothers)
        s.prepare(sampleRate, 0.015f);
    for (auto& s : contourSmoothers)
        s.prepare(sampleRate, 0.015f);
    driveAmountSmoother.prepare(sampleRate, 0.015f);
    mixerLevelSmoother.prepare(sampleRate, 0.015f);
    stackRateSmoother.prepare(sampleRate, 0.010f);
    stackDetuneSmoother.prepare(sampleRate, 0.010f);
    stackWidthSmoother.prepare(sampleRate, 0.010f);

    for (auto& o : fuzzOversampler)
        o.prepare(sampleRate, 4);
    for (auto& b : cachedSections)
        b = Biquad {};

    prepareEcho();
    harmonyState.prepare(sampleRate);
    stereoMotion.prepare(sampleRate);
    spectralState.prepare();
    ensembleState.prepare(sampleRate);
    resonanceState.prepare(sampleRate);
    spaceAlgorithm.prepare(sampleRate);
    dynamicsState.prepare(sampleRate);
    coreFilters.prepare(sampleRate);
    spectrumCore.prepare(sampleRate);
    // The vector core is handed the raw buffer pointers, so the history may not be reallocated
    // anywhere without calling this again.
    vectorCore.prepare(sampleRate, historyLeft.data(), historyRight.data(), static_cast<int>(historySize));

    // One-pole coefficients for the two peak followers: 2 ms up and 120 ms down for the slow one,
    // 0.5 ms and 25 ms for the fast one. At 48000 the slow attack is 1 - exp(-1/96), about 0.0104,
    // so after 96 samples the follower has covered about 63 % of a step.
    slowAttack = static_cast<float>(1.0 - std::exp(-1.0 / (0.002 * sampleRate)));
    slowRelease = static_cast<float>(1.0 - std::exp(-1.0 / (0.12 * sampleRate)));
    fastAttack = static_cast<float>(1.0 - std::exp(-1.0 / (0.0005 * sampleRate)));
    fastRelease = static_cast<float>(1.0 - std::exp(-1.0 / (0.025 * sampleRate)));

    // setParameters overwrites and validates the member, so it gets a copy as its source. Applying
    // the record again gives the freshly prepared smoothers their targets. An unchanged type and
    // mode may make no reset due there, hence the explicit reset afterwards.
    const ExpandedFxParameters stored = parameters;
    setParameters(currentType, stored);
    reset();
}

void ExpandedFx::reset() noexcept
{
    // The sample buffers are not cleared. With a fill of 0, readInteger answers silence for every
    // delay, and old audio only comes within reach once it has been overwritten, so a reset costs
    // nothing in proportion to the buffer length.
    historyWrite = 0;
    historyFill = 0;
    historyFrozen = false;
    sampleCounter = 0;
    peakFollowerSlow = 0.0f;
    peakFollowerFast = 0.0f;
    reductionMeter = 0.0f;
    // A countdown of 0 makes the next stepCoreControls read and map the controls at once, so a
    // core processor gets its settings before its first sample after the reset.
    coreCountdown = 0;
    // A fixed seed makes the random sequence repeat after each reset. It has to be non-zero, since
    // an xorshift generator never leaves zero.
    randomState = 0x913724AFu;
    fuzzPrevious = {};
    for (auto& o : fuzzOversampler)
        o.reset();
    for (auto& b : cachedSections)
        b.reset();
    // Drops any glide in progress, so the first sample after a reset already uses the target
    // values.
    snapSmoothers();
    resetEcho();
    spaceAlgorithm.reset();
    dynamicsState.reset();
    contourEqualizer.reset();
    fuzzLoFi.reset();
    coreFilters.reset();
    vectorCore.reset();
    // setParameters stores the new type and mode before it calls reset, so this test sees the
    // settings about to run and not the ones being left.
    const bool detuneModes = currentType == FxKind::pitch && (parameters.mode == 4 || parameters.mode == 5);
    harmonyState.reset(detuneModes);
    stereoMotion.reset();
    granularState.reset();
    spectralState.reset();
    ensembleState.reset();
    sweepState.reset();
    resonanceState.reset();
    tapFieldState.reset();
    spectrumCore.reset();
}

void ExpandedFx::snapSmoothers() noexcept
{
    // The smoothers are about to change behind the cached controls, so the next updateControls has
    // to do its full pass. The values copied into controls here do not include modulation yet.
    controlsSettled = false;
    for (std::size_t i = 0; i < 16; ++i)
    {
        controlSmoothers[i].reset(parameters.controls[i]);
        controls[i] = parameters.controls[i];
    }
    for (std::size_t i = 0; i < 24; ++i)
    {
        detailSmoothers[i].reset(parameters.details[i]);
        details[i] = parameters.details[i];
    }
    for (std::size_t i = 0; i < tankSmoothers.size(); ++i)
        tankSmoothers[i].reset(parameters.tank[i]);
    for (std::size_t i = 0; i < bandsSmoothers.size(); ++i)
        bandsSmoothers[i].reset(parameters.bands[i]);
    for (std::size_t i = 0; i < peakSmoothers.size(); ++i)
        peakSmoothers[i].reset(parameters.peak[i]);
    // The four contour smoothers are told apart by index only: frequency, gain, Q, scale.
    // validateCircuitFields sets their targets in the same order, and the two have to agree.
    contourSmoothers[0].reset(parameters.contourEqFrequency);
    contourSmoothers[1].reset(parameters.contourEqGain);
    contourSmoothers[2].reset(parameters.contourEqQ);
    contourSmoothers[3].reset(parameters.contourEqScale);
    driveAmountSmoother.reset(parameters.driveAmount);
    mixerLevelSmoother.reset(parameters.mixerLevel);
    // These three follow mapped values, which parameters does not hold (it keeps the raw
    // controls), so they snap to their own last target.
    stackRateSmoother.reset(stackRateSmoother.target);
    stackDetuneSmoother.reset(stackDetuneSmoother.target);
    stackWidthSmoother.reset(stackWidthSmoother.target);
}

// Counts the heap memory held through this object, not the object itself. Capacity is used and not
// size, because a vector keeps its larger block when a lower rate asks for less.
std::size_t ExpandedFx::memoryBytes() const noexcept
{
    std::size_t bytes = sizeof(Circuits) + (historyLeft.capacity() + historyRight.capacity()) * sizeof(float);
    for (const EchoDiffuser* diffusers : {echoState.echoDiffuser.data(), echoState.repeatDiffuser.data()})
        for (int ch = 0; ch < 2; ++ch)
            for (const auto& line : diffusers[ch].lines)
                bytes += line.capacity() * sizeof(float);
    bytes += dynamicsState.lookAheadPeaks.capacity() * sizeof(DynamicsToolsState::WindowPeak);
    bytes += harmonyState.cloud.memoryBytes() + spectralState.channels.capacity() * sizeof(SpectralChannel);
    for (const auto& line : resonanceState.lines)
        bytes += line.buffer.capacity() * sizeof(float);
    return bytes + spaceAlgorithm.memoryBytes() + spectrumCore.memoryBytes() + vectorCore.memoryBytes();
}

// The answer depends on currentType, so it can change with a setParameters call and has to be
// asked for again after one.
int ExpandedFx::latencySamples() const noexcept
{
    if (currentType == FxKind::spectral)
        return 1024;
    if (currentType == FxKind::limiterV2)
        return limiterLookAhead();
    return 0;
}

// ---- parameter mapping

bool ExpandedFx::resetDue(FxType effectiveType, int m, const ExpandedFxParameters& r) const noexcept
{
    // Has to run before the new record is stored, or it would compare the record with itself. Both
    // m and s.mode are clamped, so asking again for the same out-of-range mode does not count as a
    // change.
    const ExpandedFxParameters& s = parameters;
    if (effectiveType != currentType)
        return true;
    // While the tank circuit stays on, this returns before the mode test, so a mode change does
    // not cut its sound. Switching it off skips this branch, and the switch below reports the
    // change. The bands and peak circuits work the same way.
    if (effectiveType == FxKind::space && r.tankCircuit)
        return s.tankCircuit != r.tankCircuit;
    if (effectiveType == FxKind::dynamics && r.bandsCircuit)
        return s.bandsCircuit != r.bandsCircuit || s.bandsTopology != r.bandsTopology;
    if (effectiveType == FxKind::compressorV2 && r.peakCircuit)
        return s.peakCircuit != r.peakCircuit;

    if (m != s.mode)
        return true;
    switch (effectiveType)
    {
        case fxType(FxKind::space): return s.tankCircuit != r.tankCircuit;
        case fxType(FxKind::stereo): return s.mixerCircuit != r.mixerCircuit;
        // The stored fields were clamped by validateCircuitFields, so the new ones are clamped
        // alike before comparing. Otherwise a mathFold of 5, stored as 2, would look like a change
        // on every call and reset the sound each time.
        case fxType(FxKind::fuzz): return std::clamp<int>(r.mathFold, 0, 2) != s.mathFold || std::clamp<int>(r.driveCircuit, 0, 7) != s.driveCircuit;
        case fxType(FxKind::ensemble): return s.stackUnison != r.stackUnison;
        case fxType(FxKind::comb): return s.zadedFlanger != r.zadedFlanger;
        case fxType(FxKind::parametricEq): return s.contourEq != r.contourEq;
        case fxType(FxKind::dynamics): return s.bandsCircuit != r.bandsCircuit;
        case fxType(FxKind::compressorV2): return s.peakCircuit != r.peakCircuit;
        // A topology change counts only when mode 3 is asked for; in the other modes of this type
        // the sound carries on.
        case fxType(FxKind::spectrumSet): return requestedMode(fxType(FxKind::spectrumSet), r) == 3 && s.bandsTopology != r.bandsTopology;
        default: return false;
    }
}

// Order matters here: the reset decision and the quality test need the old record, validation
// works on the stored copy, the effects that take the record get it validated, and reset comes
// last so that it snaps to the final values. When no reset is due, the smoothers glide to the new
// targets.
void ExpandedFx::setParameters(FxType type, const ExpandedFxParameters& record) noexcept
{
    controlsSettled = false;
    // Effective type and its catalogue entry.
    const FxType effectiveType = isCoreType(type) ? type : std::clamp<FxType>(type, 14, 31);
    // The lookup uses the clamped number: a non-core type of 3 runs as type 14, and a non-core
    // number above 31 runs as 31.
    const ExpandedFxSpec& spec = expandedFxSpec(effectiveType);
    const int m = std::clamp(requestedMode(effectiveType, record), 0, spec.modeCount - 1);

    // Reset decision against the stored record.
    const bool due = resetDue(effectiveType, m, record);

    // The quality switch restarts the oversampled paths.
    if (record.quality != parameters.quality)
    {
        fuzzPrevious = {};
        for (auto& o : fuzzOversampler)
            o.reset();
        // Only the coefficients are marked stale; the sections' filter states are kept. The fuzz
        // path above, in contrast, starts from silence.
        for (auto& b : cachedSections)
            b.valid = false;
    }

    // Store the copy; the steps below validate it in place.
    currentType = effectiveType;
    // From here on parameters holds unvalidated values until the steps below have passed over it,
    // so nothing may read a field before its own check.
    parameters = record;

    // Stack-unison controls.
    const auto& stackSpecs = fxStackUnisonControlSpecs();
    for (std::size_t i = 0; i < 7; ++i)
        parameters.stackUnisonControls[i] = validateFxControl(stackSpecs[i], parameters.stackUnisonControls[i]);
    // The argument is the member that the callee writes to. That works because each element is
    // read before the same element is written. With stack unison off, the values are stored but
    // the smoother targets stay as they were.
    if (record.stackUnison)
        setStackUnisonControls(parameters.stackUnisonControls);

    // Mode, and for core types the variant's control table.
    parameters.mode = m;
    // stepCoreControls maps its inputs through this table. The table depends on type and mode, and
    // a change of either also makes a reset due, which forces a fresh read of the controls.
    if (isCoreType(effectiveType))
        coreSpec = coreFxSpec(effectiveType, m);

    // Circuit fields of every type.
    validateCircuitFields();

    // Tempo and sync division.
    parameters.tempoBpm = std::isfinite(parameters.tempoBpm) ? std::clamp(parameters.tempoBpm, 20.0, 400.0) : 120.0;
    parameters.division = std::clamp<std::int32_t>(parameters.division, 0, 12);

    // Main controls and detail values.
    applyControlTable(parameters.controls, spec.controls, spec.controlCount, controlSmoothers);
    // Only smoothers below the type's count get a new target. Those above keep their old one until
    // a reset snaps them, which every type change brings about.
    const FxDetailSpec& detailSpec = expandedFxDetailSpec(effectiveType);
    applyControlTable(parameters.details, detailSpec.controls, detailSpec.controlCount, detailSmoothers);

    // The shimmer reverb, the transfer multiband and the Vector ensemble take the stored record.
    vectorCore.setRecord(effectiveType, parameters);
    // Needed only when the shimmer mode will really run: with the tank circuit on, the mode does
    // not choose the sound.
    if (effectiveType == FxKind::space && !parameters.tankCircuit && parameters.mode == static_cast<int>(SpaceReverb::Mode::shimmer))
        spaceAlgorithm.setShimmerParameters(parameters);
    if (effectiveType == FxKind::dynamics && parameters.referenceMultiband)
    {
        const auto& c = parameters.controls;
        dynamicsState.transfer.set(c[4], c[5], c[2], c[3], parameters.multibandCurves);
    }

    if (due)
        reset();
}

// Runs for every type, not just the one in use, so the circuit fields are in range and their
// smoothers have targets before a circuit is switched on.
void ExpandedFx::validateCircuitFields() noexcept
{
    ExpandedFxParameters& p = parameters;
    p.mathFold = std::clamp<std::int32_t>(p.mathFold, 0, 2);
    p.driveCircuit = std::clamp<std::int32_t>(p.driveCircuit, 0, 7);
    p.driveAmount = validate(p.driveAmount, 0.0f, 0.0f, 48.0f);
    p.mixerLevel = validate(p.mixerLevel, 0.66995054f, 0.0f, 1.0f);
    p.contourEqFrequency = validate(p.contourEqFrequency, 8000.0f, 20.0f, 20000.0f);
    p.contourEqGain = validate(p.contourEqGain, 0.0f, -18.0f, 18.0f);
    p.contourEqQ = validate(p.contourEqQ, 0.70710677f, 0.1f, 15.0f);
    p.contourEqScale = validate(p.contourEqScale, 1.0f, 0.0f, 1.0f);
    driveAmountSmoother.setTarget(p.driveAmount);
    mixerLevelSmoother.setTarget(p.mixerLevel);
    contourSmoothers[0].setTarget(p.contourEqFrequency);
    contourSmoothers[1].setTarget(p.contourEqGain);
    contourSmoothers[2].setTarget(p.contourEqQ);
    contourSmoothers[3].setTarget(p.contourEqScale);

    const auto& tankSpecs = fxTankControlSpecs();
    for (std::size_t i = 0; i < p.tank.size(); ++i)
    {
        p.tank[i] = validateFxControl(tankSpecs[i], p.tank[i]);
        tankSmoothers[i].setTarget(p.tank[i]);
    }
    const auto& bandsSpecs = fxBandsControlSpecs();
    for (std::size_t i = 0; i < p.bands.size(); ++i)
    {
        p.bands[i] = validateFxControl(bandsSpecs[i], p.bands[i]);
        bandsSmoothers[i].setTarget(p.bands[i]);
    }
    const auto& peakSpecs = fxPeakControlSpecs();
    for (std::size_t i = 0; i < p.peak.size(); ++i)
    {
        p.peak[i] = validateFxControl(peakSpecs[i], p.peak[i]);
        peakSmoothers[i].setTarget(p.peak[i]);
    }

    // Fields read by later algorithms without a range of their own: keep them finite.
    p.utilityWidthScale = validate(p.utilityWidthScale, 1.0f, 0.0f, 4.0f);
    // Weights and curve points are checked for being finite and nothing more, so code that reads
    // them must cope with large and negative values.
    for (float& w : p.bandWeights)
        w = finiteOr(w, 1.0f);
    for (auto& curve : p.multibandCurves)
        for (float& point : curve)
            point = finiteOr(point, 0.0f);
}

// Can also be called by itself between two setParameters calls: it changes no other setting and
// resets nothing, so rate, detune and width glide to their new targets.
void ExpandedFx::setStackUnisonControls(const std::array<float, 7>& values) noexcept
{
    controlsSettled = false;
    const auto& specs = fxStackUnisonControlSpecs();
    for (std::size_t i = 0; i < 7; ++i)
        parameters.stackUnisonControls[i] = validateFxControl(specs[i], values[i]);
    const auto& c = parameters.stackUnisonControls;
    // An exponential curve with fixed ends: 0 gives 0 and 1 gives 1, while 0.5 gives about 0.254,
    // so the lower half of the control moves the rate in finer steps.
    stackRateSmoother.setTarget(static_cast<float>(std::expm1(2.15 * c[2]) / std::expm1(2.15)));
    // The detune target is a factor that rests at 1: a control of 0.5 gives 1.07. The width below
    // turns from percent into a fraction.
    stackDetuneSmoother.setTarget(1.0f + 0.14f * c[1]);
    stackWidthSmoother.setTarget(c[3] / 100.0f);
}

// ---- per sample

namespace
{
// Keeps the largest value seen across calls and never lowers it; clearing it is up to the caller.
// An infinite value is refused, since nothing could exceed it afterwards.
inline void raiseMeterPeak(float& peak, float value) noexcept
{
    if (isFiniteValue(value) && value > peak)
        peak = value;
}
} // namespace

void ExpandedFx::processSample(float& left, float& right) noexcept
{
    // Not prepared: audio passes untouched.
    if (historyLeft.empty())
        return;

    // Pre-sections that end the call.
    if (runPreSection(left, right))
        return;

    // Input sanitising.
    left = sanitise(left);
    right = sanitise(right);

    // Controls, details, tempo sync.
    updateControls();
    // Has to follow updateControls, which writes control 0 from its smoother; in the other order
    // the synced value would be lost whenever the controls are moving.
    applyTempoSync();

    // Input peak followers.
    const float peak = std::max(std::fabs(left), std::fabs(right));
    peakFollowerSlow += (peak > peakFollowerSlow ? slowAttack : slowRelease) * (peak - peakFollowerSlow);
    peakFollowerFast += (peak > peakFollowerFast ? fastAttack : fastRelease) * (peak - peakFollowerFast);

    // Only the granular type freezes the history.
    if (currentType == FxKind::buffer)
        granularHold(left, right);
    else
        historyFrozen = false;

    // History write; the tap field gates what it stores.
    const int length = static_cast<int>(historyLeft.size());
    // The input is stored before the algorithm runs and the position moves on only afterwards, so
    // during dispatch a delay of 0 is the current sample. The fill stops at length - 1: with
    // 331208 samples it ends at 331207, and the longest delay readInteger accepts is 331206.
    if (!historyFrozen)
    {
        const float gate = currentType == FxKind::tapField ? tapFieldGate(left, right) : 1.0f;
        historyLeft[static_cast<std::size_t>(historyWrite)] = gate * left;
        historyRight[static_cast<std::size_t>(historyWrite)] = gate * right;
        historyFill = std::min(historyFill + 1, length - 1);
    }

    // The algorithm.
    dispatch(left, right);

    // Output sanitising and history advance.
    left = sanitise(left);
    right = sanitise(right);
    // While frozen, the write position stands still, so a given delay keeps pointing at the same
    // captured sample.
    if (!historyFrozen)
        historyWrite = (historyWrite + 1 == length) ? 0 : historyWrite + 1;
    ++sampleCounter;
}

void ExpandedFx::processRun(float* left, float* right, const float* mixes, int count, float& meterPeak) noexcept
{
    // Core types take the run with their processor chosen once, the
    // algorithms without a pre-section with their type fixed; every other
    // road goes sample by sample.
    const bool preSection = isCoreType(currentType) || currentType == FxKind::space
                            || (currentType == FxKind::dynamics && parameters.bandsCircuit)
                            || (currentType == FxKind::compressorV2 && parameters.peakCircuit)
                            || (currentType == FxKind::stereo && parameters.mixerCircuit);
    if (!historyLeft.empty() && isCoreType(currentType))
    {
        runCoreRun(left, right, mixes, count, meterPeak);
        return;
    }
    // preSection has to cover every case in which runPreSection can take the sample. runExpanded
    // never calls runPreSection, so a circuit left out of that condition would be skipped without
    // notice.
    if (!historyLeft.empty() && !preSection)
    {
        // Each case fixes the type as a template argument and leaves processRun. A type without a
        // case falls through to the sample loop below, which gives the same sound with the type
        // looked up per sample.
        switch (currentType)
        {
#define TEMBRA_EXPANDED_RUN(kind)                                                                                      \
    case fxType(FxKind::kind): runExpanded<fxType(FxKind::kind)>(left, right, mixes, count, meterPeak); return;
            TEMBRA_EXPANDED_RUN(echo)
            TEMBRA_EXPANDED_RUN(pitch)
            TEMBRA_EXPANDED_RUN(stereo)
            TEMBRA_EXPANDED_RUN(motion)
            TEMBRA_EXPANDED_RUN(buffer)
            TEMBRA_EXPANDED_RUN(spectral)
            TEMBRA_EXPANDED_RUN(ensemble)
            TEMBRA_EXPANDED_RUN(sweep)
            TEMBRA_EXPANDED_RUN(comb)
            TEMBRA_EXPANDED_RUN(resonance)
            TEMBRA_EXPANDED_RUN(tapField)
            TEMBRA_EXPANDED_RUN(fuzz)
            TEMBRA_EXPANDED_RUN(loFi)
            TEMBRA_EXPANDED_RUN(parametricEq)
            TEMBRA_EXPANDED_RUN(dynamics)
            TEMBRA_EXPANDED_RUN(compressorV2)
            TEMBRA_EXPANDED_RUN(limiterV2)
#undef TEMBRA_EXPANDED_RUN
            default: break;
        }
    }
    // Serves the space type, the circuits and the unprepared state, where processSample returns at
    // once and leaves the audio as it came.
    for (int i = 0; i < count; ++i)
    {
        slotMix = mixes[i];
        processSample(left[i], right[i]);
        raiseMeterPeak(meterPeak, reductionMeter);
    }
}

// Follows the same order per sample as processSample, without the pre-section and with the work
// that cannot change during a run moved ahead of the loop. A change to the steps of one has to be
// made in the other too.
template <FxType Type>
void ExpandedFx::runExpanded(float* left, float* right, const float* mixes, int count, float& meterPeak) noexcept
{
    if (count <= 0)
        return;
    // Per run: the modulation does not move inside it, so settled controls
    // stay settled; the synced control 1 and the history length hold.
    if (controlsSettled
        && std::memcmp(controlModulation.data(), settledModulation.data(), sizeof(settledModulation)) != 0)
        controlsSettled = false;
    const bool synced = parameters.sync && expandedFxSpec(Type).syncable;
    float syncedControl = 0.0f;
    if (synced)
    {
        // applyTempoSync can only deliver its result through controls[0], so that value is saved,
        // the synced one picked up, and the saved one put back.
        const float settled = controls[0];
        applyTempoSync();
        syncedControl = controls[0];
        controls[0] = settled;
    }
    constexpr bool freezes = Type == fxType(FxKind::buffer);
    // The granular type carries its freeze from one run to the next; all others clear it once
    // here, and nothing in their loop needs to test it.
    if constexpr (!freezes)
        historyFrozen = false;
    const int length = static_cast<int>(historyLeft.size());
    float* const lineLeft = historyLeft.data();
    float* const lineRight = historyRight.data();

    for (int i = 0; i < count; ++i)
    {
        slotMix = mixes[i];
        float l = sanitise(left[i]);
        float r = sanitise(right[i]);
        // When the smoothers come to rest, updateControls sets the flag itself, so the remaining
        // samples of the run skip the call.
        if (!controlsSettled)
            updateControls();
        // updateControls may just have written control 0 from its smoother, so the synced value
        // goes in after it, on every sample.
        if (synced)
            controls[0] = syncedControl;

        const float peak = std::max(std::fabs(l), std::fabs(r));
        peakFollowerSlow += (peak > peakFollowerSlow ? slowAttack : slowRelease) * (peak - peakFollowerSlow);
        peakFollowerFast += (peak > peakFollowerFast ? fastAttack : fastRelease) * (peak - peakFollowerFast);

        // Runs ahead of the write because the test below reads historyFrozen; a freeze that begins
        // on this sample then keeps this sample out of the history.
        if constexpr (freezes)
            granularHold(l, r);
        if (!freezes || !historyFrozen)
        {
            const auto w = static_cast<std::size_t>(historyWrite);
            if constexpr (Type == fxType(FxKind::tapField))
            {
                const float gate = tapFieldGate(l, r);
                lineLeft[w] = gate * l;
                lineRight[w] = gate * r;
            }
            else
            {
                lineLeft[w] = l;
                lineRight[w] = r;
            }
            historyFill = std::min(historyFill + 1, length - 1);
        }

        dispatchFixed<Type>(l, r);

        left[i] = sanitise(l);
        right[i] = sanitise(r);
        if (!freezes || !historyFrozen)
            historyWrite = (historyWrite + 1 == length) ? 0 : historyWrite + 1;
        ++sampleCounter;
        raiseMeterPeak(meterPeak, reductionMeter);
    }
}

// Twin of dispatch with the choice made at compile time. An algorithm added or renamed in one list
// has to be matched in the other, or the single-sample and the run road would differ.
template <FxType Type>
inline void ExpandedFx::dispatchFixed(float& left, float& right) noexcept
{
    if constexpr (Type == fxType(FxKind::echo)) echo(left, right);
    else if constexpr (Type == fxType(FxKind::pitch)) harmony(left, right);
    else if constexpr (Type == fxType(FxKind::stereo)) stereo(left, right);
    else if constexpr (Type == fxType(FxKind::motion)) motion(left, right);
    else if constexpr (Type == fxType(FxKind::buffer)) granular(left, right);
    else if constexpr (Type == fxType(FxKind::spectral)) spectral(left, right);
    else if constexpr (Type == fxType(FxKind::ensemble)) ensemble(left, right);
    else if constexpr (Type == fxType(FxKind::sweep)) phaser(left, right);
    else if constexpr (Type == fxType(FxKind::comb)) flanger(left, right);
    else if constexpr (Type == fxType(FxKind::resonance)) resonance(left, right);
    else if constexpr (Type == fxType(FxKind::tapField)) tapField(left, right);
    else if constexpr (Type == fxType(FxKind::fuzz)) fuzz(left, right);
    else if constexpr (Type == fxType(FxKind::loFi)) lofi(left, right);
    else if constexpr (Type == fxType(FxKind::parametricEq)) parametricEq(left, right);
    else if constexpr (Type == fxType(FxKind::dynamics)) dynamics(left, right);
    else if constexpr (Type == fxType(FxKind::compressorV2)) compressor(left, right);
    else if constexpr (Type == fxType(FxKind::limiterV2)) limiter(left, right);
    else dispatch(left, right);
}

// True means the sample is finished. processSample then returns without its own sanitising,
// control update, peak followers, history write or sample count, so a path that needs any of these
// has to do it itself.
bool ExpandedFx::runPreSection(float& left, float& right) noexcept
{
    if (isCoreType(currentType))
    {
        runCorePath(left, right);
        return true;
    }
    // Here the answer comes from the reverb: when it returns false, the sample goes on through the
    // normal road and reaches space in dispatch.
    if (currentType == FxKind::space)
        return spaceAlgorithm.runCircuit(*this, left, right);
    if (currentType == FxKind::dynamics && parameters.bandsCircuit)
    {
        bandsCircuit(left, right);
        return true;
    }
    if (currentType == FxKind::compressorV2 && parameters.peakCircuit)
    {
        peakCircuit(left, right);
        return true;
    }
    // The level utility circuit takes the whole sample.
    const bool circuit = currentType == FxKind::stereo && parameters.mixerCircuit;
    if (circuit)
        mixerCircuit(left, right);
    return circuit;
}

void ExpandedFx::updateControls() noexcept
{
    // Two things must hold to keep the cached values: the smoothers rest and the modulation is the
    // same as last time. The comparison is bytewise, so a lasting NaN equals itself and still
    // counts as unchanged, which a float comparison would deny.
    if (controlsSettled
        && std::memcmp(controlModulation.data(), settledModulation.data(), sizeof(settledModulation)) == 0)
        return;
    const ExpandedFxSpec& spec = expandedFxSpec(currentType);
    for (int i = 0; i < spec.controlCount; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        const FxControlSpec& c = spec.controls[k];
        float v = controlSmoothers[k].nextValue();
        const float m = isFiniteValue(controlModulation[k]) ? controlModulation[k] : 0.0f;
        // Controls whose unit is exactly " Hz" are modulated in octaves, four up or down at full
        // depth: 440 Hz with 0.25 becomes 880 Hz. The others move by a share of their range: with
        // -18 to 18, a modulation of 0.5 adds 18. The chain of tests stops at the first mismatch,
        // so a shorter unit string is not read past its end.
        if (c.unit[0] == ' ' && c.unit[1] == 'H' && c.unit[2] == 'z' && c.unit[3] == '\0')
        {
            if (m != 0.0f)
                v *= std::exp2(4.0f * m);
        }
        else
        {
            v += m * (c.maximum - c.minimum);
        }
        // A huge offset may overflow to +-inf, which clamps to the range ends.
        controls[k] = std::isnan(v) ? c.defaultValue : std::clamp(v, c.minimum, c.maximum);
    }
    const int detailCount = expandedFxDetailSpec(currentType).controlCount;
    for (int i = 0; i < detailCount; ++i)
        details[static_cast<std::size_t>(i)] = detailSmoothers[static_cast<std::size_t>(i)].nextValue();

    // Asked only after the values have been stepped, so controls and details already hold the end
    // values when the flag goes up.
    bool moving = false;
    for (int i = 0; i < spec.controlCount; ++i)
        moving = moving || controlSmoothers[static_cast<std::size_t>(i)].isSmoothing();
    for (int i = 0; i < detailCount; ++i)
        moving = moving || detailSmoothers[static_cast<std::size_t>(i)].isSmoothing();
    controlsSettled = !moving;
    // Kept even while the smoothers still move; it records which modulation is contained in the
    // cached controls.
    settledModulation = controlModulation;
}

void ExpandedFx::applyTempoSync() noexcept
{
    if (!parameters.sync || !expandedFxSpec(currentType).syncable)
        return;
    // The first cases take the length as a delay time in ms, the default turns it into a rate in
    // Hz. A length of 500 ms gives 500 or 2 Hz; 5000 ms gives 3000 for the echo, 4000 for the tap
    // field and 0.2 Hz for the rest. The result bypasses the smoother, so a tempo change takes
    // effect at once.
    const double lengthMs = expandedFxSyncLengthMs(parameters);
    switch (currentType)
    {
        case fxType(FxKind::echo):
        case fxType(FxKind::buffer):
        case fxType(FxKind::resonance): controls[0] = static_cast<float>(std::min(lengthMs, 3000.0)); break;
        case fxType(FxKind::tapField): controls[0] = static_cast<float>(std::min(lengthMs, 4000.0)); break;
        default: controls[0] = static_cast<float>(1000.0 / lengthMs); break;
    }
}

void ExpandedFx::runCorePath(float& left, float& right) noexcept
{
    // Comes before the processing because it may hand new settings to the processor that is about
    // to run, as it does on the first sample after a reset.
    stepCoreControls();
    left = sanitise(left);
    right = sanitise(right);
    // The other core processors join here as they land; until then their
    // sanitised input passes.
    if (CoreFilterEffects::runs(currentType))
        coreFilters.process(currentType, left, right);
    else if (SpectrumCoreEffects::runs(currentType))
        runSpectrumCore(left, right);
    else if (VectorCoreEffects::runs(currentType))
        runVectorCore(left, right);
}

void ExpandedFx::runCoreRun(float* left, float* right, const float* mixes, int count, float& meterPeak) noexcept
{
    // runCorePath a sample at a time, its processor chosen once.
    enum class Road { filters, spectrum, vector, passes };
    // The tests come in the same order as in stepCoreControls, so the processor that receives the
    // settings is the one that runs. The type cannot change within a run, so one choice holds for
    // all its samples.
    const Road road = CoreFilterEffects::runs(currentType)     ? Road::filters
                      : SpectrumCoreEffects::runs(currentType) ? Road::spectrum
                      : VectorCoreEffects::runs(currentType)   ? Road::vector
                                                               : Road::passes;
    for (int i = 0; i < count; ++i)
    {
        slotMix = mixes[i];
        // Settled controls between reads only count down.
        if (coreCountdown > 0 && controlsSettled)
            --coreCountdown;
        else
            stepCoreControls();
        float l = sanitise(left[i]);
        float r = sanitise(right[i]);
        switch (road)
        {
            case Road::filters: coreFilters.process(currentType, l, r); break;
            case Road::spectrum: runSpectrumCore(l, r); break;
            case Road::vector: runVectorCore(l, r); break;
            case Road::passes: break;
        }
        left[i] = l;
        right[i] = r;
        raiseMeterPeak(meterPeak, reductionMeter);
    }
}

void ExpandedFx::stepCoreControls() noexcept
{
    // The smoothers move every sample; their values are read every 16th.
    // Settled here means they rested at the last read: every new setting
    // clears it, so until then stepping them would change nothing.
    if (coreCountdown-- > 0)
    {
        if (!controlsSettled)
            for (std::size_t i = 0; i < 16; ++i)
            {
                // The returned values are dropped; the calls only keep the glide in step with real
                // time. Stepping only at the reads would stretch each glide sixteenfold.
                controlSmoothers[i].nextValue();
                detailSmoothers[i].nextValue();
            }
    }
    else
    {
        // Entries 0 to 15 are the main controls and 16 to 31 the first 16 details. A core control
        // numbered 20 therefore takes its value from detail 4.
        std::array<float, 32> inputs {};
        bool moving = false;
        for (std::size_t i = 0; i < 16; ++i)
        {
            const float m = isFiniteValue(controlModulation[i]) ? controlModulation[i] : 0.0f;
            // Modulation is added on the normalised scale before mapping and then clamped: 0.8
            // plus 0.5 gives 1. Details take no modulation.
            inputs[i] = std::clamp(controlSmoothers[i].nextValue() + m, 0.0f, 1.0f);
            inputs[16 + i] = detailSmoothers[i].nextValue();
            moving = moving || controlSmoothers[i].isSmoothing() || detailSmoothers[i].isSmoothing();
        }
        controlsSettled = !moving;
        // Fifteen samples count down before the next read, so reads fall on samples 0, 16, 32 and
        // so on. The control at the same time rests or moves according to the flag just set.
        coreCountdown = 15;
        for (int j = 0; j < maxCoreFxControls; ++j)
        {
            const auto k = static_cast<std::size_t>(j);
            // Slots past the variant's control count are set to 0, so no value from another
            // variant lingers there.
            coreValues[k] = j < coreSpec.controlCount ? coreFxMapNormalized(coreSpec.controls[k], inputs[k]) : 0.0f;
        }
        // Settings reach the processor only here, so mode, mix and control changes can take up to
        // 16 samples to arrive unless a reset has cleared the countdown.
        if (CoreFilterEffects::runs(currentType))
            coreFilters.set(currentType, parameters.mode, coreValues);
        else if (SpectrumCoreEffects::runs(currentType))
            spectrumCore.set(currentType, parameters, coreValues, slotMix, historyLength() - 8);
        else if (VectorCoreEffects::runs(currentType))
            vectorCore.set(currentType, parameters, coreValues, inputs, historyLength());
    }
}

void ExpandedFx::runSpectrumCore(float& left, float& right) noexcept
{
    // The pitch echo writes the current position itself: what it reads
    // (delay 1 and more) is everything written so far.
    const auto w = static_cast<std::size_t>(historyWrite);
    FxHistoryView view = historyView();
    // The current position is counted as written ahead of time. After one stored sample the fill
    // is 1, and by readInteger's rule a delay of 1 would be refused; with 2 it is allowed and
    // reaches that sample. Only this local copy is raised.
    view.fill = std::min(historyFill + 1, historyLength());
    spectrumCore.process(currentType, left, right, vocoderInput, {view, &historyLeft[w], &historyRight[w]});
    reductionMeter = spectrumCore.reductionDb(currentType);
    // The position advances only for types that store into the history, and only after processing,
    // since the pointers passed above refer to the current position.
    if (SpectrumCoreEffects::writesHistory(currentType))
    {
        const int length = historyLength();
        historyWrite = historyWrite + 1 == length ? 0 : historyWrite + 1;
        historyFill = std::min(historyFill + 1, length - 1);
    }
}

void ExpandedFx::runVectorCore(float& left, float& right) noexcept
{
    vectorCore.process(currentType, left, right, {historyView(), historyLeft.data(), historyRight.data()});
    // The other vector types leave the meter alone. It reads 0 for them, because the reset that
    // comes with a type change clears it.
    if (currentType == FxKind::vectorDynamics)
        reductionMeter = vectorCore.reductionDb();
    if (currentType == FxKind::vectorShift)
    {
        // The shifter stored its loop signal at the write position.
        const int length = static_cast<int>(historyLeft.size());
        historyWrite = (historyWrite + 1 == length) ? 0 : historyWrite + 1;
        historyFill = std::min(historyFill + 1, length - 1);
    }
}

void ExpandedFx::dispatch(float& left, float& right) noexcept
{
    switch (currentType)
    {
        // Reached only when the reverb's own circuit did not take the sample. The high cut works
        // in place on the result of space, so it has to come second.
        case fxType(FxKind::space):
            spaceAlgorithm.space(*this, left, right);
            spaceAlgorithm.highCut(left, right, details[21]);
            break;
        case fxType(FxKind::echo): echo(left, right); break;
        case fxType(FxKind::pitch): harmony(left, right); break;
        case fxType(FxKind::stereo): stereo(left, right); break;
        case fxType(FxKind::motion): motion(left, right); break;
        case fxType(FxKind::buffer): granular(left, right); break;
        case fxType(FxKind::spectral): spectral(left, right); break;
        case fxType(FxKind::ensemble): ensemble(left, right); break;
        case fxType(FxKind::sweep): phaser(left, right); break;
        case fxType(FxKind::comb): flanger(left, right); break;
        case fxType(FxKind::resonance): resonance(left, right); break;
        case fxType(FxKind::tapField): tapField(left, right); break;
        case fxType(FxKind::fuzz): fuzz(left, right); break;
        case fxType(FxKind::loFi): lofi(left, right); break;
        case fxType(FxKind::parametricEq): parametricEq(left, right); break;
        case fxType(FxKind::dynamics): dynamics(left, right); break;
        case fxType(FxKind::compressorV2): compressor(left, right); break;
        case fxType(FxKind::limiterV2): limiter(left, right); break;
        default: break; // algorithms not yet part of the object pass their input
    }
}

// ---- shared operations

float ExpandedFx::readInteger(int channel, int delaySamples) const noexcept
{
    // Delays at or beyond the fill give silence, so samples left from before a reset are not
    // heard.
    if (delaySamples < 0 || delaySamples >= historyFill)
        return 0.0f;
    const auto& line = channel == 0 ? historyLeft : historyRight;
    int position = historyWrite - delaySamples;
    // One addition is enough, since the delay is always shorter than the line: position 3 with a
    // delay of 5 gives -2, which becomes 331206 in a line of 331208.
    if (position < 0)
        position += static_cast<int>(line.size());
    return line[static_cast<std::size_t>(position)];
}

float ExpandedFx::read(int channel, double delaySamples) const noexcept
{
    return historyView().read(channel, delaySamples);
}

FxHistoryView ExpandedFx::historyView() const noexcept
{
    // The view owns nothing and holds the position and fill of this moment. It has to be taken
    // again after each advance, and its pointers do not outlast a new prepare.
    return {historyLeft.data(), historyRight.data(), static_cast<std::int32_t>(historyLeft.size()), historyWrite, historyFill,
            parameters.quality};
}

float ExpandedFx::lfo(double phase, int shape) const noexcept
{
    const float f = static_cast<float>(wrapFxPhase(phase));
    switch (shape)
    {
        // The shapes do not start at the same level. The triangle begins at -1, crosses 0 at a
        // quarter cycle and peaks at 1 half-way, while the sine begins at 0 and the square at 1.
        // The ramp rises from -1 towards 1, and any unknown shape number gives the sine.
        case 1: return 1.0f - 4.0f * std::fabs(f - 0.5f);
        case 2: return f < 0.5f ? 1.0f : -1.0f;
        case 3: return 2.0f * f - 1.0f;
        default: return static_cast<float>(std::sin(twoPi * f));
    }
}

float ExpandedFx::lowpass(float input, float cutoffHz, float& state) const noexcept
{
    // Works out an exponential on every call. Where the cutoff holds for a while, take lowpassPole
    // once and call lowpassStep per sample; the result is the same.
    return lowpassStep(input, lowpassPole(cutoffHz), state);
}

float ExpandedFx::lowpassPole(float cutoffHz) const noexcept
{
    float cutoff = std::min(cutoffHz, static_cast<float>(0.45 * sampleRate));
    // Written as a negated comparison so that a NaN cutoff, which fails every comparison, also
    // ends at 5 Hz.
    if (!(cutoff >= 5.0f))
        cutoff = 5.0f;
    // The pole is the share of the old state kept per sample: 1000 Hz at 48000 gives about 0.877,
    // so a step from 0 to 1 reaches about 0.123 on the first sample.
    return static_cast<float>(std::exp(-twoPi * cutoff / sampleRate));
}

float ExpandedFx::lowpassStep(float input, float pole, float& state) noexcept
{
    // The state takes the sanitised value and not the raw sum, so what is fed back into the next
    // sample is the same value the caller received.
    const float y = sanitise(state + (1.0f - pole) * (input - state));
    state = y;
    return y;
}

float ExpandedFx::randomBipolar() noexcept
{
    // Every call moves the one shared state on, so an extra call anywhere shifts the random values
    // all later callers receive until the next reset.
    return xorshiftBipolar(randomState);
}

} // namespace tembra
