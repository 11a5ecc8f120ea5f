// Parameter intake of a voice: copying and sanitising the snapshot, the
// recomputations each change sets off, wavetable banks, tempo, the envelope
// set-up and the generator set-up. Runs between samples on the audio thread.
#include "engine/voice/Voice.h"

#include "engine/core/TableBuilds.h"
#include "engine/modulation/AdditionalModDescriptor.h"
#include "engine/modulation/ScopedAdditionalModulation.h"
#include "engine/voice/VoiceTables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

namespace tembra
{
namespace
{
// A NaN or infinite input yields the fallback, not the nearest bound. The test comes first because
// std::clamp would let a NaN through. The fallback itself is not clamped, so it must lie inside
// the range.
float clampTo(float v, float lo, float hi, float fallback) noexcept
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

// The default fallback of 0 only suits ranges that contain 0; fields with a higher lower bound
// have to pass their own.
void clampField(float& v, float lo, float hi, float fallback = 0.0f) noexcept
{
    v = clampTo(v, lo, hi, fallback);
}

// Wraps into [0, 1) by removing the floor, so 1.25 becomes 0.25 and -0.25 becomes 0.75.
float wrapPhase(float v) noexcept
{
    if (!std::isfinite(v))
        return 0.0f;
    const float w = v - std::floor(v);
    // A tiny negative input rounds up to exactly 1.0 in the subtraction; folding it to 0 keeps the
    // upper bound exclusive.
    return w >= 1.0f ? 0.0f : w;
}

bool perSourceRouting(const SynthVoiceParameters& p) noexcept
{
    return std::any_of(p.sourceFilter.begin(), p.sourceFilter.end(), [](std::int32_t v) { return v != 0; });
}


// Picks the oscillator's own FM bank if it has one, else the shared one. The reference points into
// p and is valid only as long as p is.
const Fm4Parameters& effectiveFmBank(const SynthVoiceParameters& p, std::size_t k) noexcept
{
    return p.fmOwnBank[k] ? p.oscillatorFm4[k] : p.fm4;
}

// Forces the points in use into a curve whose x values never decrease, all lying on a grid of
// 1/65535 steps. Points beyond pointCount are left as they are.
void sanitiseCurve(BreakpointCurve& curve) noexcept
{
    curve.pointCount = std::clamp(curve.pointCount, 0, static_cast<int>(BreakpointCurve::maximumPoints));
    float previous = 0.0f;
    for (std::size_t i = 0; i < static_cast<std::size_t>(curve.pointCount); ++i)
    {
        // A non-finite x takes the previous point's place instead of jumping back to 0.
        float x = std::isfinite(curve.pointX[i]) ? std::clamp(curve.pointX[i], 0.0f, 1.0f) : previous;
        x = std::round(x * 65535.0f) / 65535.0f;
        // An x behind its predecessor is pulled up to it: 0.5 followed by 0.2 ends as two points
        // at the rounded 0.5.
        x = std::max(x, previous);
        curve.pointX[i] = x;
        previous = x;
        curve.pointY[i] = clampTo(curve.pointY[i], 0.0f, 1.0f, 0.0f);
        curve.pointShape[i] = clampTo(curve.pointShape[i], -1000.0f, 1000.0f, 0.0f);
    }
}
} // namespace

namespace
{
// The lookup by name runs once, at the first call, and the code is kept in a function-local
// static; later calls only read it.
std::int32_t unisonVoicesCode() noexcept
{
    static const std::int32_t code = [] {
        countTableBuild();
        return additionalModFirstCode + additionalModParameterIndex("unisonVoices");
    }();
    return code;
}
} // namespace

// Forces the one-time lookup ahead of use, so that routesUnisonVoices does not have to make it on
// the audio thread.
void prepareVoiceIntakeRows() noexcept
{
    (void) unisonVoicesCode();
}

// A slot counts when it is enabled, has a source and targets the unison count. Its depth is not
// examined, so a route with zero depth would count too.
bool Voice::routesUnisonVoices(const SynthVoiceParameters& p) noexcept
{
    const std::int32_t code = unisonVoicesCode();
    for (const auto& slot : p.modulationSlots)
        if (slot.enabled && slot.source != ModSource::none && static_cast<std::int32_t>(slot.destination) == code)
            return true;
    return false;
}

// Bit j of taps[i] means that oscillator i reads the phase of oscillator j. The result orders the
// oscillators so that a tapped one comes before its reader, after dropping taps that form a loop.
// With 0 tapping 1 and nothing else, the order is 1, 0, 2, 3.
PhaseTapOrder orderPhaseTaps(std::array<std::uint32_t, 4> taps) noexcept
{
    PhaseTapOrder result;
    // Bits above the four oscillators would never count as placed and would block the ordering
    // below.
    for (auto& t : taps)
        t &= 0xFu;
    if (taps == std::array<std::uint32_t, 4> {})
        return result;

    // Transitive closure.
    std::array<std::uint32_t, 4> reach = taps;
    // The intermediate node k has to be the outer loop, so that chains are fully followed in one
    // pass: with 0 -> 1 -> 2, reach[0] gains bit 2 when k is 1. An oscillator in a loop ends up
    // reaching itself, so self-taps are dropped below as well.
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 4; ++i)
            if ((reach[static_cast<std::size_t>(i)] & (1u << k)) != 0u)
                reach[static_cast<std::size_t>(i)] |= reach[static_cast<std::size_t>(k)];

    // Keep a tap i -> j only when j does not reach back to i.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if ((taps[static_cast<std::size_t>(i)] & (1u << j)) != 0u
                && (reach[static_cast<std::size_t>(j)] & (1u << i)) == 0u)
                result.taps[static_cast<std::size_t>(i)] |= 1u << j;

    // Lowest-numbered oscillator whose taps are all placed.
    std::uint32_t placed = 0;
    // With the loops gone, some unplaced oscillator has all its taps placed at each position, so
    // the four entries are filled without a gap.
    for (std::size_t position = 0; position < 4; ++position)
        for (int i = 0; i < 4; ++i)
        {
            // Passes over an oscillator that is already placed or still waits for one it taps. The
            // break below leaves only the inner search, so each position takes one oscillator.
            if ((placed & (1u << i)) != 0u || (result.taps[static_cast<std::size_t>(i)] & ~placed) != 0u)
                continue;
            result.order[position] = i;
            placed |= 1u << i;
            break;
        }
    return result;
}

// Extracts the detail record from a full snapshot. Several fields change name on the way: the
// envelope levels come from lfoGains, and the ratio tuning from vectorPitch of each source.
VoiceDetailParameters voiceDetailsOf(const SynthVoiceParameters& p) noexcept
{
    VoiceDetailParameters d;
    d.oscillatorDetuneCents = p.oscillatorDetuneCents;
    d.ownUnisonMask = static_cast<std::uint32_t>(p.ownUnisonMask) & 15u;
    d.vectorStack = p.vectorStack;
    d.vectorStackLevel = p.vectorStackLevel;
    d.subLevel = p.subGain;
    d.noiseLevel = p.noiseGain;
    d.subPolarity = p.subPolarity;
    for (std::size_t i = 0; i < d.envelopeLevel.size(); ++i)
        d.envelopeLevel[i] = p.lfoGains[i];
    d.ampEnvelopeAmount = p.ampEnvAmount;
    d.velocityFloor = p.velocityFloor;
    d.velocityCurve = p.velocityCurve;
    for (std::size_t k = 0; k < d.ratioTuning.size(); ++k)
    {
        d.ratioTuning[k] = p.oscillatorSources[k].vectorPitch;
        d.ratioReference[k] = p.oscillatorSources[k].vectorPitchSource;
    }
    return d;
}

// Replaces the detail record without touching the main parameters. It lasts until the next
// setParameters, which rebuilds the record from its own snapshot. Both unison caches are
// invalidated before the recomputations so that these do not reuse results of the old details.
void Voice::setDetailParameters(const VoiceDetailParameters& p) noexcept
{
    details = p;
    unison.cacheValid = false;
    unison.tuningCacheValid = false;
    initialiseOrRetargetSmoothers();
    updateEnvelopeParameters();
    updateUnisonConfiguration();
    if (isActive())
        updateOscillatorTuning();
}

// Takes over a complete snapshot. Everything that compares old with new must run before the copy,
// and everything that needs values in range must run after sanitiseParameters. Moving a step
// across either point changes what it sees.
void Voice::setParameters(const SynthVoiceParameters& p) noexcept
{
    heldRestSequence = 0;
    const bool active = isActive();

    // Stale derived state; remember what the copy will overwrite.
    graphRefreshRequested = true;
    unison.cacheValid = false;
    unison.tuningCacheValid = false;
    additionalEntryCount = -1;
    const std::int32_t previousQuality = parameters.qualityMode;
    const std::int32_t previousNoiseType = parameters.noiseType;
    const std::int32_t previousSubSource = parameters.subSource;

    // FM bank changes of a sounding voice.
    fmBankChanged = {};
    // Only a sounding voice raises these flags; for an idle one they stay clear.
    // applyOscillatorSources reads them later in this intake.
    if (active)
        for (std::size_t k = 0; k < oscillatorCount; ++k)
        {
            // An oscillator that uses the shared bank both before and after is skipped, so a
            // change of fm4 alone raises no flag here.
            if (!parameters.fmOwnBank[k] && !p.fmOwnBank[k])
                continue;
            const bool different = !(effectiveFmBank(parameters, k) == effectiveFmBank(p, k));
            if (different)
                fmBankChanged[k] = true;
            else if (parameters.fmOwnBank[k] != p.fmOwnBank[k])
                fmBankChanged[k] = true;
        }

    // Anchor points.
    if (std::memcmp(&parameters.homePerformance.activeAnchors, &p.homePerformance.activeAnchors,
                    sizeof(SceneAnchors)) != 0)
        vectorMixerCache.valid = false;

    // Filter resets on routing changes.
    const bool inputChanged = (parameters.filter34Input != 0) != (p.filter34Input != 0);
    // Only a switch between zero and non-zero counts; going from 1 to 2 does not.
    if (inputChanged)
    {
        // The filters are about to lose their state, so the last filtered output is held and the
        // change crossfade is started from it. This needs a valid last output.
        if (active && lastFilteredValid)
        {
            heldOutput = lastFilteredOutput;
            changeCrossfadeCountdown = changeCrossfadeLength;
        }
        for (int i = 0; i < 4; ++i)
            filters34[static_cast<std::size_t>(i)].reset();
    }
    else if (p.filter34Input == 0 && parameters.sourceFilter != p.sourceFilter)
    {
        // The input mode stays at zero but the per-source choices differ, so the filters start
        // over without a held output.
        for (int i = 0; i < 4; ++i)
            filters34[static_cast<std::size_t>(i)].reset();
    }

    // Filter-use flags.
    const bool was3 = filter3InUse;
    // The old use flags are read before they are recomputed, so that a filter falling out of use
    // can be detected below.
    const bool was4 = filter4InUse;
    if (p.filter34Input != 0)
        filter3InUse = filter4InUse = true;
    else if (!perSourceRouting(p))
        filter3InUse = filter4InUse = false;
    else if (p.filterPair34.routing == 1 || p.filterPair34.routing == 2)
        filter3InUse = filter4InUse = true;
    else
    {
        // With the remaining routings each source decides for itself: choice 1 uses filter 3,
        // choice 2 filter 4, and choice 3 both, except under routing 3, where it counts for filter
        // 3 alone.
        filter3InUse = filter4InUse = false;
        for (auto choice : p.sourceFilter)
        {
            filter3InUse = filter3InUse || choice == 1 || choice == 3;
            filter4InUse = filter4InUse || choice == 2 || (choice == 3 && p.filterPair34.routing != 3);
        }
    }
    // Filter 3 owns entries 0 and 1, filter 4 entries 2 and 3. Clearing them on leaving use keeps
    // old state from sounding when the filter comes back.
    if (was3 && !filter3InUse)
    {
        filters34[0].reset();
        filters34[1].reset();
    }
    if (was4 && !filter4InUse)
    {
        filters34[2].reset();
        filters34[3].reset();
    }

    // The copy, and the voice details it carries.
    parameters = p;
    // Discards details set through setDetailParameters since the last intake.
    details = voiceDetailsOf(parameters);

    // Custom curves.
    for (std::size_t i = 0; i < modulationMatrix.curves.size() && i < parameters.customCurves.size(); ++i)
    {
        // The curve is copied into the matrix and sanitised there; the one in parameters keeps its
        // incoming values.
        BreakpointCurve& curve = modulationMatrix.writeCurve(i);
        curve = parameters.customCurves[i];
        sanitiseCurve(curve);
    }

    // Exciters and instruments.
    for (std::size_t i = 0; i < exciters.size(); ++i)
        exciters[i].setParameters(parameters.excitations[i]);
    refreshInstrumentSources();

    // Phase taps.
    std::array<std::uint32_t, 4> taps {};
    bool anyWarp = false;
    bool anyCross = false;
    for (const auto& w : parameters.phaseWarps)
    {
        anyWarp = anyWarp || w.type[0] != 0 || w.type[1] != 0;
        anyCross = anyCross || w.source[0] != 0 || w.source[1] != 0;
    }
    if (anyWarp)
    {
        // One active warp type turns on both flags, whatever the sources say. The scan covers all
        // warps, including those of disabled oscillators.
        warpPhaseTap = crossWarp = true;
        for (std::size_t n = 0; n < oscillatorCount; ++n)
        {
            const auto& source = parameters.oscillatorSources[n];
            // Only an enabled vector-table oscillator with its live tap switched on may read
            // another's phase.
            if (parameters.oscillatorEnabled[n] == 0 || source.synthesisCore != SynthesisCore::vectorTable || !source.vectorLivePhaseTap)
                continue;
            for (std::size_t j = 0; j < 2; ++j)
            {
                // Tap positions count from 1, and type 1 is the one that taps: a tap of 3 on
                // oscillator 0 sets bit 2 of taps[0]. Position 0, a position above 4 or a disabled
                // target gives no tap.
                const int position = parameters.phaseWarps[n].tap[j];
                if (parameters.phaseWarps[n].type[j] == 1 && position >= 1 && position <= 4
                    && parameters.oscillatorEnabled[static_cast<std::size_t>(position - 1)] != 0)
                    taps[n] |= 1u << (position - 1);
            }
        }
    }
    else
    {
        warpPhaseTap = false;
        crossWarp = anyCross;
    }
    phaseTapOrder = orderPhaseTaps(taps);

    // Sub bank.
    if (previousSubSource != parameters.subSource)
        subOscillator.prepare(internalSampleRate, parameters.subSource != 0 ? banks[3] : &WavetableBank::factory(), 0.0);

    // Envelope velocity amounts.
    envelopeVelocity[0] = parameters.velocityAmount;
    // The amp envelope is stored apart from the others, so envelope i is found at index i - 1.
    for (std::size_t i = 1; i < 4; ++i)
        envelopeVelocity[i] = parameters.envelopes[i - 1].velocity;

    // From here on the copy is in range for the fields sanitiseParameters covers; the few it
    // leaves out are clamped where they are used below.
    sanitiseParameters();
    auto& q = parameters;

    // Grain clouds and the motion smoother.
    q.doraziAmount = clampTo(q.doraziAmount, 0.0f, 1.0f, 0.0f);
    doraziAmountSmoother.setTarget(q.doraziAmount);
    for (auto& cloud : doraziClouds)
        cloud.setSettings(q.doraziAmount, q.doraziSize, q.doraziSpread, q.doraziTravel);
    // Only the smoother target is clamped; the stored value stays as it came.
    smoothers.soundDnaMotion.setTarget(clampTo(q.homePerformance.soundDnaMotion, 0.0f, 1.0f, 0.0f));

    // Noise.
    q.noiseType = std::clamp(q.noiseType, 0, 14);
    // Mode 0 leaves the tone section with its last settings; 1 selects low pass and other values
    // high pass.
    if (q.noiseToneMode != 0)
        noiseTone.set(internalSampleRate, q.noiseToneMode == 1 ? ParametricSection::lowPass : ParametricSection::highPass,
                      q.noiseToneFrequency, 0.0f, q.noiseToneQ);
    // The previous type was stored after clamping, so clamped is compared with clamped: sending 20
    // twice gives 14 both times, and the second intake does not reset the noise.
    if (q.noiseType != previousNoiseType)
        resetNoiseState();

    // Quality.
    if (q.qualityMode != previousQuality)
        configureQuality(static_cast<QualityMode>(q.qualityMode));
    updateExtraSourceRouting();

    // Voice snapshot at start: a sounding voice takes its additional
    // modulation into the source, envelope and filter set-up below; the
    // replaced values go back when the guard ends with this intake.
    std::optional<BasicScopedAdditionalModulation<SynthVoiceParameters>> snapshot;
    AdditionalModulation snapshotList;
    if (parameters.voiceSnapshotStart && active)
    {
        // The slots must be loaded before the evaluation, which works from the matrix. They are
        // loaded again near the end of the intake, once the other recomputations are done.
        loadVoiceModulationSlots();
        modulationMatrix.evaluateAdditional(modulationSources, 1, snapshotList);
        snapshot.emplace(parameters, snapshotList);
    }

    // Oscillator sources.
    applyOscillatorSources();

    // Recomputations.
    initialiseOrRetargetSmoothers();
    updateEnvelopeParameters();
    updateModulationGeneratorParameters();
    loadVoiceModulationSlots();
    finishIntake(active);
}

// Last stage of an intake. The caller passes the active state it found at its start, and an idle
// voice skips the tuning.
void Voice::finishIntake(bool active, bool lightIntake) noexcept
{
    // What follows the routes and generators: unison, tuning, the filters.
    // (No route reaches the unison count on the light path: the flag is clear.)
    if (!lightIntake && !routesUnisonVoices(parameters))
        unisonCountModulated = false;
    updateLfoOutputDependencies();
    updateUnisonConfiguration();
    if (active)
        updateOscillatorTuning();
    // A light intake moves no filter input but the smoothers' values, which the
    // comparison sees: with none moved, the full update would redo what the
    // filters hold.
    updateFilterParameters(lightIntake, lightIntake);
}

// Brings the copied fields into range in place. Floats that are not finite take a fallback, while
// integers are simply clamped. The gains, cutoffs and resonances are handled by
// sanitiseLightFields.
void Voice::sanitiseParameters() noexcept
{
    // Ranges of the copy; clamping a clamped copy again changes nothing.
    auto& q = parameters;
    clampField(q.wavetablePosition, 0.0f, 1.0f);
    clampField(q.unisonPhaseSpread, 0.0f, 1.0f);
    clampField(q.stereoSpread, 0.0f, 1.0f);
    clampField(q.warpAmount, 0.0f, 1.0f);
    // Phases wrap instead of clamping, so a value of 1.25 keeps its meaning as 0.25.
    q.phase = wrapPhase(q.phase);
    q.unisonVoices = std::clamp(q.unisonVoices, 1, maxUnisonVoices);
    clampField(q.detuneCents, 0.0f, 100.0f);
    clampField(q.pan, -1.0f, 1.0f);
    q.coarseSemitones = std::clamp(q.coarseSemitones, -48, 48);
    clampField(q.fineCents, -100.0f, 100.0f);
    sanitiseLightFields();
    for (auto& b : q.oscillatorBasics)
    {
        clampField(b.wavetablePosition, 0.0f, 1.0f);
        b.phase = wrapPhase(b.phase);
        clampField(b.pan, -1.0f, 1.0f);
        b.coarseSemitones = std::clamp(b.coarseSemitones, -48, 48);
        clampField(b.fineCents, -100.0f, 100.0f);
        clampField(b.warpAmount, 0.0f, 1.0f);
    }
    for (auto& u : q.oscillatorUnisonVoices)
        u = std::clamp(u, 1, maxUnisonVoices);
    clampField(q.fmAmount, 0.0f, 1.0f);
    clampField(q.ringAmount, 0.0f, 1.0f);
    // The vector position falls back to the centre, not to a corner.
    clampField(q.vectorX, 0.0f, 1.0f, 0.5f);
    clampField(q.vectorY, 0.0f, 1.0f, 0.5f);
    clampField(q.unisonCurve, 0.0f, 1.0f);
    clampField(q.unisonRandomDetune, 0.0f, 50.0f);
    clampField(q.unisonRandomPan, 0.0f, 1.0f);
    clampField(q.randomPhase, 0.0f, 1.0f);
    clampField(q.vectorAmount, 0.0f, 1.0f);
    // The extended range allows 0 down to -4. Otherwise only two octaves exist: 0 becomes -1 and
    // -3 becomes -2.
    if (q.subOctaveExtended)
        q.subOctave = std::clamp(q.subOctave, -4, 0);
    else
        q.subOctave = q.subOctave >= -1 ? -1 : -2;
    auto& pair = q.filterPair12;
    clampField(pair.mix, 0.0f, 1.0f, 1.0f);
    clampField(pair.mixB, 0.0f, 1.0f, 1.0f);
    clampField(pair.balance, 0.0f, 1.0f, 0.5f);
    clampField(pair.drive, 1.0f, 32.0f, 1.0f);
    clampField(pair.driveB, 1.0f, 32.0f, 1.0f);
    clampField(pair.keyTracking, 0.0f, 2.0f);
    clampField(pair.keyTrackingB, 0.0f, 2.0f);
    clampField(pair.cutoffSpread[0], -24.0f, 24.0f);
    clampField(pair.cutoffSpread[1], -24.0f, 24.0f);
    clampField(pair.stereoSpread, -1.0f, 1.0f);
    // A non-zero scale raises the limits of the amp envelope to 60 seconds. Without it, an attack
    // of 25 seconds is cut to 10 and a release of 25 to 20.
    const bool longTimes = q.envelopeTimeScale[0] != 0.0f;
    clampField(q.ampEnvelope.attackSeconds, 0.0f, longTimes ? 60.0f : 10.0f);
    clampField(q.ampEnvelope.decaySeconds, 0.0f, longTimes ? 60.0f : 10.0f);
    clampField(q.ampEnvelope.releaseSeconds, 0.0f, longTimes ? 60.0f : 20.0f);
    clampField(q.ampEnvelope.sustainLevel, 0.0f, 1.0f);
    clampField(q.velocityAmount, 0.0f, 1.0f);
    for (auto& e : q.envelopes)
        clampField(e.amount, 0.0f, 1.0f, 1.0f);
    clampField(q.glideMs, 0.0f, 5.0f);
    // Entries 4 and 5 are the sub and noise routes that updateExtraSourceRouting reads.
    for (std::size_t i = 4; i < 6; ++i)
        q.filterRoute[i] = std::clamp(q.filterRoute[i], 0, 3);
    // Stays true only if all four anchors match the defaults exactly, in both x and y.
    defaultAnchors = true;
    for (std::size_t i = 0; i < 4; ++i)
        defaultAnchors = defaultAnchors && q.homePerformance.activeAnchors[i].x == defaultSceneAnchors[i].x
                         && q.homePerformance.activeAnchors[i].y == defaultSceneAnchors[i].y;
}

// The small group of fields that can be sanitised without running the whole pass;
// sanitiseParameters calls it as part of its own work.
void Voice::sanitiseLightFields() noexcept
{
    auto& q = parameters;
    clampField(q.oscillatorGain, 0.0f, 2.0f);
    for (auto& b : q.oscillatorBasics)
        clampField(b.gain, 0.0f, 2.0f);
    auto& pair = q.filterPair12;
    // The cutoffs need a fallback of their own, as the default 0 lies below the lower limit of 10
    // Hz.
    clampField(pair.cutoffHz, 10.0f, 20000.0f, 18000.0f);
    clampField(pair.cutoffHzB, 10.0f, 20000.0f, 18000.0f);
    clampField(pair.resonance, 0.0f, 1.0f);
    clampField(pair.resonanceB, 0.0f, 1.0f);
}

// Hands each oscillator's source record and its effective FM bank to all its unison copies,
// including those not sounding, unless nothing can have changed.
void Voice::applyOscillatorSources() noexcept
{
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        // When every copy holds what the first holds and that equals the
        // record, each copy's set-up would return at once.
        const auto& source = parameters.oscillatorSources[k];
        // The first copy may stand for the rest only if currentCopies says that all were set up.
        // FM sources never take this shortcut, because the comparison covers the source record but
        // not the FM bank passed beside it.
        if (!fmBankChanged[k] && source.engine != SourceEngine::fmOperators && currentCopies[k] == maxUnisonVoices
            && source == oscillators[k][0].sourceParameters())
            continue;
        const auto& fm = effectiveFmBank(parameters, k);
        for (auto& copy : oscillators[k])
        {
            // Raised before the set-up call, so that a bank change is marked even when the source
            // record is the same.
            if (fmBankChanged[k])
                copy.sourceChanged = true;
            copy.setSourceParameters(parameters.oscillatorSources[k], fm);
        }
        currentCopies[k] = maxUnisonVoices;
    }
}

// A null bank is replaced by the factory bank. The voice keeps plain pointers and takes no
// ownership, so a bank must outlive its use here.
void Voice::setWavetableBanks(const WavetableBank* bank1, const WavetableBank* bank2, const WavetableBank* bank3,
                              const WavetableBank* bank4)
{
    controlInputsTouched = true; // the next control block runs in full
    const WavetableBank* factory = &WavetableBank::factory();
    const std::array<const WavetableBank*, oscillatorCount> next { bank1 != nullptr ? bank1 : factory,
                                                                   bank2 != nullptr ? bank2 : factory,
                                                                   bank3 != nullptr ? bank3 : factory,
                                                                   bank4 != nullptr ? bank4 : factory };
    banks = next;
    refreshInstrumentSources();
    for (std::size_t k = 0; k < oscillatorCount; ++k)
        for (auto& copy : oscillators[k])
            copy.prepare(internalSampleRate, banks[k], hostSampleRate);
    // Same rule as in setParameters: the sub reads the fourth bank if subSource is non-zero, else
    // the factory bank.
    subOscillator.prepare(internalSampleRate, parameters.subSource != 0 ? banks[3] : factory, 0.0);
    // The oscillators were just prepared anew, so a sounding voice is retuned with a cleared
    // tuning cache and its phases are then reset.
    if (isActive())
    {
        unison.tuningCacheValid = false;
        updateOscillatorTuning();
        resetOscillatorPhases();
    }
}

void Voice::setTempoBpm(double bpm) noexcept
{
    const double stored = std::isfinite(bpm) ? std::clamp(bpm, 10.0, 1000.0) : 120.0;
    // The comparison uses the clamped tempo: 2000 followed by 3000 both store 1000, and the
    // envelopes are not recomputed.
    const bool changed = stored != tempoBpm;
    tempoBpm = stored;
    if (changed)
    {
        bool synced = false;
        // Only the first four envelopes can be synced, so the recomputation is skipped when none
        // of them is.
        for (std::size_t i = 0; i < 4; ++i)
            synced = synced || parameters.envelopeVectorSync[i];
        if (synced)
            updateEnvelopeParameters();
    }
    for (auto& l : lfos)
        l.setTempoBpm(bpm);
    for (auto& m : msegs)
        m.setTempoBpm(bpm);
}

void Voice::armFirstNoteLfos() noexcept
{
    for (auto& l : lfos)
        l.armFirstNote();
}

void Voice::transportStartLfos() noexcept
{
    for (auto& l : lfos)
        l.transportStart();
    for (auto& m : msegs)
        m.transportStart();
}

namespace
{
// Tempo-synced time: the note value nearest in the knob domain.
float syncedSeconds(float seconds, double bpm) noexcept
{
    // Written as a negated comparison so that NaN is caught too. A zero time stays zero and does
    // not become the shortest note.
    if (!(seconds > 0.0f) || !std::isfinite(seconds))
        return 0.0f;
    // The fifth root spreads 0 to 32 seconds evenly over 47 steps, where each group of three
    // doubles the length. At 120 bpm, 0.8 seconds gives a position near 0.478, index 22 and n =
    // 23, so 1.0 * 2^(7 - 8) = 0.5 beats, or 0.25 seconds.
    const double position = std::pow(std::min(seconds / 32.0, 1.0), 0.2);
    const int index = std::clamp(static_cast<int>(std::floor(position * 46.0 + 0.5)), 0, 46);
    const int n = index + 1;
    static constexpr double base[3] = { 2.0 / 3.0, 0.75, 1.0 };
    const double beats = base[n % 3] * std::exp2(n / 3 - 8);
    return static_cast<float>(beats * 60.0 / bpm);
}

// Shifts a time in the knob domain and converts it back. On the 20 second scale, 1.25 seconds sits
// at 0.5; a contour of 0.25 moves it to 0.75, which is about 6.33 seconds. On the 32 second scale
// the root is a fifth, and 1 second sits at 0.5. Times beyond the scale are first limited to its
// end.
float contourTime(float t, float contour, bool vectorTime) noexcept
{
    if (vectorTime)
    {
        const float position = std::pow(std::min(t / 32.0f, 1.0f), 0.2f);
        const float result = 32.0f * std::pow(std::clamp(position + contour, 0.0f, 1.0f), 5.0f);
        // A NaN contour passes the caller's test against zero and ends here as a time of 0.
        return std::isfinite(result) ? result : 0.0f;
    }
    const float position = std::pow(std::min(t / 20.0f, 1.0f), 0.25f);
    const float result = 20.0f * std::pow(std::clamp(position + contour, 0.0f, 1.0f), 4.0f);
    return std::isfinite(result) ? result : 0.0f;
}
} // namespace

// Derives the settings of the envelopes from the stored parameters. Each pass works on a local
// copy, so repeated calls never compound the changes. The order of the steps matters, since each
// one works on the result of the one before.
void Voice::updateEnvelopeParameters() noexcept
{
    const double bpm = std::isfinite(tempoBpm) ? std::clamp(tempoBpm, 10.0, 1000.0) : 120.0;
    for (std::size_t i = 0; i < 4; ++i)
    {
        AdsrParameters a = i == 0 ? parameters.ampEnvelope : parameters.envelopes[i - 1].adsr;

        // a. Time modulation in octaves.
        float* times[3] = { &a.attackSeconds, &a.decaySeconds, &a.releaseSeconds };
        for (std::size_t t = 0; t < 3; ++t)
        {
            // One octave doubles the time: 0.5 seconds with +1 becomes 1 second. The result is
            // capped at 60 seconds.
            const float octaves = modulationFrame.envTime[i][t];
            if (octaves != 0.0f && std::isfinite(octaves))
                *times[t] = std::clamp(*times[t] * std::exp2(octaves), 0.0f, 60.0f);
        }

        // b. Sustain contour.
        const float sustainContour = parameters.sustainContour[i];
        // The contour is added to the square root of the level: 0.25 has the root 0.5, a contour
        // of 0.25 gives 0.75, and the sustain becomes 0.5625.
        if (sustainContour != 0.0f && std::isfinite(sustainContour))
        {
            const float root = std::clamp(std::sqrt(std::clamp(a.sustainLevel, 0.0f, 1.0f)) + sustainContour, 0.0f, 1.0f);
            a.sustainLevel = root * root;
        }

        // c. Attack, decay and release contours.
        const bool vectorTime = parameters.envelopeVectorTime[i] != 0.0f;
        // A contour of zero skips the conversion, which would otherwise add rounding and cut long
        // times to the end of the scale.
        if (parameters.attackContour[i] != 0.0f)
            a.attackSeconds = contourTime(a.attackSeconds, parameters.attackContour[i], vectorTime);
        if (parameters.decayContour[i] != 0.0f)
            a.decaySeconds = contourTime(a.decaySeconds, parameters.decayContour[i], vectorTime);
        if (parameters.releaseContour[i] != 0.0f)
            a.releaseSeconds = contourTime(a.releaseSeconds, parameters.releaseContour[i], vectorTime);

        // d. Tempo sync.
        if (parameters.envelopeVectorSync[i])
        {
            // Runs after modulation and contours, so these select among note values instead of
            // moving the time off them.
            a.attackSeconds = syncedSeconds(a.attackSeconds, bpm);
            a.holdSeconds = syncedSeconds(a.holdSeconds, bpm);
            a.decaySeconds = syncedSeconds(a.decaySeconds, bpm);
            a.releaseSeconds = syncedSeconds(a.releaseSeconds, bpm);
        }

        // e. Duration position.
        const float position = parameters.envelopeDurationPosition;
        if (position != 0.5f && std::isfinite(position))
        {
            // The centre 0.5 is neutral, 0 gives a factor of 0.1 and 1 a factor of 10. Synced
            // times are scaled as well.
            const float factor = std::pow(100.0f, std::clamp(position, 0.0f, 1.0f) - 0.5f);
            a.attackSeconds *= factor;
            a.decaySeconds *= factor;
            a.releaseSeconds *= factor;
            a.holdSeconds *= factor;
        }

        // f. Curve law; sampled instruments never start or end abruptly.
        a.curveLaw = static_cast<std::uint8_t>(std::clamp(parameters.envelopeCurveLaw, 0, 1));
        // Only the amp envelope gets these minimum times, and only after the duration scaling,
        // which could otherwise shrink them again.
        if (i == 0 && anyInstrument)
        {
            a.attackSeconds = std::max(a.attackSeconds, 0.0003f);
            a.releaseSeconds = std::max(a.releaseSeconds, 0.001f);
        }
        envelopes[i].setParameters(a);
    }

    // ENV 5..8 unchanged, with their followers.
    anyFollowerEnabled = false;
    // These envelopes take their stored settings directly. The follower flag is rebuilt on each
    // call, and a disabled follower keeps its last settings.
    for (std::size_t i = 4; i < envelopeCount; ++i)
    {
        envelopes[i].setParameters(parameters.envelopes[i - 1].adsr);
        const auto& follow = parameters.audioFollow[i - 4];
        if (follow.enabled != 0)
        {
            envelopeFollowers[i - 4].setParameters(follow);
            anyFollowerEnabled = true;
        }
    }
}

void Voice::updateModulationGeneratorParameters() noexcept
{
    controlInputsTouched = true; // the next control block runs in full
    refreshedDerivedHeld = false; // the generators no longer hold a refresh's records
    applyModulationGeneratorParameters(~0u);
}

// Bits 0 to lfoCount - 1 of the mask select the LFOs, and the bits after them the MSEGs. A clear
// bit leaves that generator as it is. Both counts together must fit into 32 bits.
void Voice::applyModulationGeneratorParameters(std::uint32_t mask) noexcept
{
    const bool idle = !isActive();
    for (std::size_t i = 0; i < lfoCount; ++i)
    {
        // LFOs after the first four also need their flag to be exactly 1, even when the mask
        // selects them.
        if ((mask & (1u << i)) == 0u || (i >= 4 && parameters.lfoFlags[i - 4] != 1))
            continue;
        const auto& record = parameters.lfos[i];
        std::uint32_t seed = record.shiftSeed;
        // With a zero seed or scope 0 the patch seed is passed on unchanged, so it does not depend
        // on the note.
        if (record.shiftSeed != 0u && record.scope != 0)
        {
            // Each note gets its own sequence, fixed by the patch seed, the stamp,
            // channel and key; set once, so a later intake leaves it running.
            const auto low = static_cast<std::uint32_t>(age);
            const auto high = static_cast<std::uint32_t>(age >> 32);
            const std::uint32_t h = low ^ (high * 0xC2B2AE35u) ^ (static_cast<std::uint32_t>(midiChannel) * 0x27D4EB2Fu)
                                    ^ (static_cast<std::uint32_t>(std::max(midiNote, 0)) * 0x85EBCA6Bu)
                                    ^ ((record.shiftSeed + 1u) * 0x9E3779B9u) ^ 0x165667B1u;
            seed = lowbias32(h);
        }
        lfos[i].setParameters(record, idle, seed, parameters.lfoLevels[i]);
        // A negative base means that no rate contour is applied here.
        if (parameters.lfoRateBase[i] >= 0.0f)
            lfos[i].setRateContour(std::min(parameters.lfoRateBase[i], 1.0f), parameters.lfoRateLaw[i] != 0,
                                   std::clamp(parameters.lfoSyncGrid[i], 0, 3));
    }
    for (std::size_t i = 0; i < msegCount; ++i)
        if ((mask & (1u << (lfoCount + i))) != 0u)
            msegs[i].setParameters(parameters.msegs[i]);
}

// Gives the sub and the noise three gains each, according to their routes, and decides whether the
// smoothers glide or jump to them.
void Voice::updateExtraSourceRouting() noexcept
{
    const bool split = parameters.filterPair12.routing == 3;
    auto gains = [split](std::int32_t route) -> std::array<float, 3> {
        switch (route)
        {
        case 0: return { 1.0f, 0.0f, 0.0f };
        case 1: return { 0.0f, 1.0f, 0.0f };
        case 3: return { 0.0f, 0.0f, 1.0f };
        // Route 2 lands here and shares the signal equally between the first two paths, or sends
        // it all to the first when the filter pair is split.
        default: return split ? std::array<float, 3> { 1.0f, 0.0f, 0.0f } : std::array<float, 3> { 0.5f, 0.5f, 0.0f };
        }
    };
    const std::int32_t subRoute = std::clamp(parameters.filterRoute[4], 0, 3);
    const std::int32_t noiseRoute = std::clamp(parameters.filterRoute[5], 0, 3);
    const auto sub = gains(subRoute);
    const auto noise = gains(noiseRoute);
    std::array<float, 6> targets { sub[0], sub[1], sub[2], noise[0], noise[1], noise[2] };
    const bool bothDefault = subRoute == 2 && noiseRoute == 2;
    auto& g = smoothers.routeGain;

    // An idle voice has nothing to glide from, so the gains jump to their targets.
    if (!isActive())
    {
        for (std::size_t i = 0; i < 6; ++i)
            g[i].reset(targets[i]);
        routingPending = !bothDefault;
        return;
    }
    // A pending flag keeps the glide going after both routes return to default, so that the way
    // back is smoothed as well.
    if (!bothDefault || routingPending)
    {
        bool settled = true;
        for (std::size_t i = 0; i < 6; ++i)
        {
            g[i].setTarget(targets[i]);
            settled = settled && g[i].current == targets[i];
        }
        // Pending clears only when a call finds both routes at default and all six gains exactly
        // on target.
        routingPending = !bothDefault || !settled;
        return;
    }
    // Both routes are at default and no glide is pending, so the gains are set directly.
    for (std::size_t i = 0; i < 6; ++i)
        g[i].reset(targets[i]);
}
} // namespace tembra
