// Block rendering of a voice.
//
// A settled voice spends most of each internal sample re-deriving values that
// only move once per control block: levels, positions, gains, routing, the
// filter settings. renderBlock() splits a span into stretches that end where
// the next control block would run. A stretch runs on across the control
// blocks ahead (up to maxStretch internal samples) when they cannot move what
// it derives once: a settled voice's blocks find nothing to redo and are only
// counted down; others (an automated cutoff, routes to pitches, pans or
// filter settings) run at their sample between two runs of the sources and
// filters, with the routes evaluated there. A stretch whose voice is "lean" is
// rendered with those values derived once and the per-sample work done source
// by source: nothing is read per sample from the modulation (per-voice routes
// may reach what only the control block reads, or hold their value through
// the call) but the wave positions and levels of slots rendering mono copies
// (the routes are then evaluated at every sample and those slots' copies
// render at each sample's position and gain); row routes act through the
// control blocks, each run ahead of the stretch it starts, which is judged
// after it (the rest of a sample it refuses goes through processSample); no
// smoother that a sample reads is gliding but the source levels (each
// sample's bus scale is taken from its own step), the sub and noise levels,
// their routing gains, the FM and ring amounts, the output level, the motion
// amount and the grain clouds' amount on its way to a set amount (each sample
// takes its own), no cross-fade of sources runs (a pitch glide retunes the
// oscillators at its own points, where the stretch's runs stop; routes
// evaluated at every sample then see each sample's key), and no source
// hears another source's samples but OSC 1 those of OSC 2 through FM (OSC 2's
// copies render first, OSC 1's then sample by sample with each sample's FM
// phase). Routes from the wheel or a macro resting at
// 0 count as none (they add nothing until the value moves between calls);
// when every route rests, the stretch evaluates them at its first and last
// samples only, so it runs on across settled control blocks as an unrouted
// voice does. A release runs in stretches with or without routes.
// Every other stretch, and every host sample that a stretch cannot start on,
// goes through processSample().
//
// Both give the same samples and the same state, bit for bit: the lean stretch
// performs the same arithmetic in the same order for each sample (sums over
// unison copies and sources accumulate in the same order, each filter of a
// serial pair only hears the one before it), and state nobody reads inside
// the stretch (unread generators, control-rate smoothers, the motion phase)
// advances in block steps that equal the per-sample ones. LFO and MSEG clocks
// nobody reads may run up a debt inside one renderBlock call; it is paid
// before anything could observe them and at the end of the call.
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceBlockStretch.h"

#include "engine/core/SameValues.h"
#include "engine/modulation/AdditionalModDescriptor.h"
#include "engine/modulation/LfoPhaseSteps.h"
#include "engine/oscillators/OscillatorLanes.h"
#include "engine/oscillators/StereoOvertoneRun.h"
#include "engine/voice/VoiceRenderingHelpers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>
namespace tembra
{
using namespace voice_rendering;
using namespace voice_block;

bool Voice::leanSettingsAllow() noexcept
{
    // What only intake changes; renderBlock asks once per call. Notes whether
    // the routes move wave positions or levels sample by sample.
    sampleRoutesInCall = false;
    sampleRoutePositions = sampleRouteLevels = 0;
    if (oversamplingFactor < 1 || tuningInterval > maxChunk || tuningInterval < oversamplingFactor)
        return false;
    // Modulation: per-voice routes only. They reach what the control block
    // alone reads (without smoothing) or values that hold through the call,
    // or else wave positions and levels the stretch takes sample by sample
    // from routes evaluated at every sample (routesReachSampleFields). Row
    // routes act through the control block alone, which renderBlock runs
    // ahead of the stretch it starts (leanStateRefusals); routes to FX rows do
    // not render lean.
    const auto& m = modulationMatrix;
    for (int r = 0; r < m.frameRouteCount && m.hasAdditionalRoutes; ++r)
        if (static_cast<std::int32_t>(m.slots[m.routeOrder[static_cast<std::size_t>(r)]].destination) >= additionalModFirstCode)
            return false;
    if ((m.additionalRouteCount != 0 || additionalHasEntries) && parameters.ampEnvelope.adMode)
        return false;
    if (modulationMatrix.frameRouteCount != 0)
    {
        if (parameters.ampEnvelope.adMode)
            return false;
        if (!routesReachControlBlockOnly())
        {
            std::uint8_t positions = 0, levels = 0;
            if (!routesReachSampleFields(positions, levels))
                return false;
            sampleRoutePositions = positions;
            sampleRouteLevels = levels;
            sampleRoutesInCall = true;
        }
    }
    const auto& lean = leanGenerators;
    if (lean.envelopeTriggers || lean.fmReadsEnvelope || !lean.fmDepthsZero)
        return false;
    // Sources that interact per sample or need the general path: sync, FM and
    // ring between OSC 1 and 2 (below), a recording other than through the
    // plain sample player (whose side channel the lean runs sum).
    if (crossWarp || warpPhaseTap || anyInstrument || instrumentGraphActive
        || (parameters.syncMode == 1 && !plainPairRendersInStretch()))
        return false;
    for (std::size_t k = 0; k < oscillatorCount; ++k)
        if (banks[k] != nullptr && banks[k]->sample() != nullptr)
        {
            if (parameters.oscillatorSources[k].waveCircuitEnabled) // its stacked unison layout
                return false;
            for (int c = 0; c < std::clamp(unison.largestCount, 1, maxUnisonVoices); ++c) // the sounding copies
                if (!oscillators[k][static_cast<std::size_t>(c)].playsPlainSample())
                    return false;
        }
    for (const auto& source : parameters.oscillatorSources)
        if ((source.waveCircuitEnabled || source.synthesisCore == SynthesisCore::spectralTable) && source.waveCircuit[34] >= 0.5f)
            return false;
    for (const auto& e : exciters)
        if (e.isEnabled())
            return false;
    // Routing: the filter router only.
    return !parameters.audioGraphEnabled && !anyFollowerEnabled && !filter3InUse && !filter4InUse
           && parameters.filter34Input == 0;
}

template <bool every>
std::uint32_t Voice::leanStateRefusals() const noexcept
{
    // One bit per reason found; the first ends the search unless every
    // reason is asked for (counting only, once a stretch was refused).
    static_assert(static_cast<unsigned>(LeanRefusal::count) <= 32u);
    std::uint32_t found = 0;
    auto refuse = [&found](LeanRefusal r) {
        found |= 1u << static_cast<unsigned>(r);
        return !every;
    };
    // Row routes modulate the parameter copy for a control block, whose
    // re-derived smoothers and sources the stretch reads: a stretch starts
    // after it (renderBlock runs a control block due at the first sample
    // ahead, and asks here after it) and ends before the next.
    if ((modulationMatrix.additionalRouteCount != 0 || additionalHasEntries) && controlCountdown <= 1
        && refuse(LeanRefusal::rowRouteControlBlock))
        return found;
    // A row route may have moved an FM bank's depth off 0 in that block.
    if (!leanGenerators.fmDepthsZero && refuse(LeanRefusal::fmBankDepth))
        return found;
    for (float v : fmBankValues)
        if (v != 0.0f && refuse(LeanRefusal::fmBankDepth))
            return found;
    // Smoothers and phase glides that move per sample. Smoothers the control
    // block alone reads (filter cutoffs, resonances, spreads, switches) may
    // glide, and so may the pitch (the stretch stops where it retunes), the
    // sub and noise levels, their routing gains and the FM and ring amounts
    // (each sample takes its own).
    const auto& s = smoothers;
    if (phaseGlide && refuse(LeanRefusal::phaseGlide))
        return found;
    if (smootherCountdown > 0)
    {
        using enum LeanRefusal;
        const std::pair<const LinearSmoother*, LeanRefusal> perSample[] = {
            { &s.filterDrive[0], filterDrive }, { &s.filterDrive[1], filterDrive },
            { &s.filterMix[0], filterMix },    { &s.filterMix[1], filterMix },
            { &s.filterBalance, filterBalance }, { &s.filterStereoSpread, filterStereoSpread },
            { &s.vectorX, vectorMix },         { &s.vectorY, vectorMix },
            { &s.vectorAmount, vectorMix }
        };
        for (const auto& [smoother, reason] : perSample)
            if (!settled(*smoother) && refuse(reason))
                return found;
        for (std::size_t k = 0; k < oscillatorCount; ++k)
        {
            if (!settled(s.oscPan[k]) && refuse(oscPan))
                return found;
            if (!settled(s.oscWarp[k]) && refuse(oscWarp))
                return found;
            if (!settled(s.sculptWeight[k]) && refuse(sculptWeight))
                return found;
            if (!settled(s.oscLevel[k]) && !levelGlideKeepsSourcePlan(k) && refuse(oscLevel))
                return found;
        }
    }
    // (The output level and the motion amount may glide: the stretch steps
    // them sample by sample. So may the grain clouds' amount on its way to a
    // set amount: the control blocks then take the clouds' base frequencies
    // whatever it is.)
    if (!settled(doraziAmountSmoother) && !(parameters.doraziAmount > 0.0f)
        && refuse(LeanRefusal::doraziAmount))
        return found;
    for (const auto& e : s.envelopeLevel)
        if (!settled(e) && refuse(LeanRefusal::envelopeLevel))
            return found;
    // FM and ring between OSC 1 and 2 while both render as rows: any engine
    // but a recording or an instrument, a stereo Overtone where its copies
    // render ahead of the other's (OSC 2, and OSC 1 without FM). Hard sync
    // keeps to plain sources. The vector sculpt without recordings. A
    // gliding amount counts as on when it starts or ends off 0.
    auto on = [](const LinearSmoother& amount) {
        return clampTo(amount.current, 0.0f, 1.0f) != 0.0f || clampTo(amount.target, 0.0f, 1.0f) != 0.0f;
    };
    const bool fmOn = on(s.fmAmount);
    auto rendersAsRows = [&](std::size_t k, bool perSample) {
        const bool recording = banks[k] != nullptr && banks[k]->sample() != nullptr;
        const auto engine = parameters.oscillatorSources[k].engine;
        return engine >= 0 && engine <= static_cast<std::int32_t>(SourceEngine::overtone) && !playsInstrument[k]
               && !recording && !(perSample && rendersStereoOvertone(k));
    };
    const bool pairRows = parameters.syncMode == 1 ? plainPairRendersInStretch()
                                                   : rendersAsRows(0, fmOn) && rendersAsRows(1, false);
    if ((on(s.ringAmount) || fmOn) && !pairRows && refuse(LeanRefusal::fmRingPair))
        return found;
    // Routes evaluated sample by sample: the routed slots' levels settled and
    // outside sync (under FM or ring their copies render as rows).
    if (sampleRoutesInCall)
    {
        const unsigned moved = sampleRoutePositions | sampleRouteLevels;
        if ((moved & 3u) != 0u && parameters.syncMode == 1 && refuse(LeanRefusal::sampleRouteSync))
            return found;
        for (std::size_t k = 0; k < oscillatorCount; ++k)
            if (((moved >> k) & 1u) != 0u && !settled(s.oscLevel[k]) && refuse(LeanRefusal::sampleRouteLevel))
                return found;
    }
    for (const auto& w : s.sculptWeight)
        if (w.current != 0.0f)
        {
            if (!sculptRendersInStretch())
                refuse(LeanRefusal::sculpt);
            break;
        }
    return found;
}

const char* Voice::leanRefusalName(LeanRefusal r) noexcept
{
    static constexpr const char* names[] = { "row route control block",
                                             "FM bank depth",
                                             "phase glide",
                                             "filter drive",
                                             "filter mix",
                                             "filter balance",
                                             "filter stereo spread",
                                             "vector mix",
                                             "oscillator pan",
                                             "oscillator warp",
                                             "sculpt weight",
                                             "oscillator level",
                                             "dorazi amount",
                                             "envelope level",
                                             "FM/ring pair",
                                             "sync under sample routes",
                                             "routed level gliding",
                                             "sculpt" };
    static_assert(std::size(names) == static_cast<std::size_t>(LeanRefusal::count));
    const auto i = static_cast<std::size_t>(r);
    return i < std::size(names) ? names[i] : "?";
}

void Voice::countStateRefusal(std::uint32_t first, std::uint64_t samples) noexcept
{
    // Off the lean path: the stretch was refused already.
    auto& c = sampleBySample;
    c.stateRefusedBy[static_cast<std::size_t>(std::countr_zero(first))] += samples;
    for (std::uint32_t every = leanStateRefusals<true>(); every != 0u; every &= every - 1u)
        c.stateRefusedAmong[static_cast<std::size_t>(std::countr_zero(every))] += samples;
}

bool Voice::levelGlideKeepsSourcePlan(std::size_t k) const noexcept
{
    // A source level may glide inside a stretch when it changes only the
    // slot's bus scale: the slot renders all through (its gain stays far above
    // the render threshold at both ends of the ramp, which runs monotonically
    // between them, and the gain rises with the level) and, for OSC 3/4, the
    // level reference stays in its full band. The frame's level offsets do not
    // move inside a stretch (levels are no control-rate destination).
    constexpr float clearOfThreshold = 1.0e-4f; // 100 times the render threshold
    constexpr float fullBand = 0.011f;          // the reference counts a level >= 0.01 in full
    const auto& level = smoothers.oscLevel[k];
    if (!vectorMixerCache.valid)
        return false;
    if (k >= 2 && parameters.oscillatorSources[k].engine != SourceEngine::voltage
        && std::min(level.current, level.target) < fullBand)
        return false;
    return sourceGainAt(k, level.current) >= clearOfThreshold && sourceGainAt(k, level.target) >= clearOfThreshold;
}

bool Voice::generatorControlsAtRest() const noexcept
{
    // Every value looked at, no early exit (asked once per control block;
    // the loops vectorise).
    const auto& f = controlFrame;
    int moved = 0;
    for (std::size_t i = 0; i < 4; ++i)
        moved |= static_cast<int>(!(f.lfoRate[i] == 0.0f)) | static_cast<int>(!(f.lfoPhase[i] == 0.0f))
                 | static_cast<int>(!(f.lfoAmount[i] == 0.0f));
    static constexpr std::array<std::array<float, 3>, 4> restingTimes {};
    moved |= static_cast<int>(!sameValues(f.envTime, restingTimes));
    for (float base : parameters.lfoRateBase)
        moved |= static_cast<int>(base >= 0.0f);
    return moved == 0;
}

void Voice::advanceUnreadGenerators(int samples, bool deferClocks) noexcept
{
    // LFO and MSEG clocks nobody reads may run up a debt inside one
    // renderBlock call: one catch-up of many samples costs about what one
    // stretch's does (their block entries take whole binade runs at once).
    if (!deferClocks)
        settleUnreadGenerators();
    const auto& lean = leanGenerators;
    for (std::size_t i = 0; i < 4; ++i)
        if ((lean.lfoMask & (1u << i)) != 0u)
        {
            if (lfoNeeded[i])
            {
                std::array<float, maxChunk> unused;
                for (int done = 0; done < samples; done += maxChunk)
                    lfos[i].processBlock(unused.data(), std::min(maxChunk, samples - done));
            }
            else if (!deferClocks)
                lfos[i].advanceUnobserved(samples);
        }
    for (std::size_t i = 4; i < 8 && !deferClocks; ++i)
        if ((lean.lfoMask & (1u << i)) != 0u)
            lfos[i].advanceUnobserved(samples);
    // A settled sustain is taken here, without the call (once per control block).
    auto advanceEnvelope = [samples](ADSR& envelope) {
        float held;
        if (samples <= 0 || !envelope.holdSustain(held))
            envelope.advanceUnobserved(samples);
    };
    for (std::size_t i = 1; i < 4; ++i)
        advanceEnvelope(envelopes[i]);
    for (std::size_t i = 4; i < 8; ++i)
        if ((lean.envelopeMask & (1u << i)) != 0u)
            advanceEnvelope(envelopes[i]);
    for (std::size_t i = 0; i < msegCount && !deferClocks; ++i)
        if ((lean.msegMask & (1u << i)) != 0u)
            msegs[i].advanceUnobserved(samples);
    if (deferClocks && samples > 0)
        unreadClockDebt += samples;
}

void Voice::renderBlock(float* left, float* right, int numSamples, DecimationPairing* pairing) noexcept
{
    if (left == nullptr || right == nullptr)
        return;
    beginBlockCall(pairing);
    renderCallUntil(left, right, 0, numSamples);
    endBlockCall();
}

void Voice::beginBlockCall(DecimationPairing* pairing) noexcept
{
    callPairing = pairing;
    telemetryRequested = false;
    keepSourcesRequested = false;
    generatorMaskRequested = 0u;
    markRestingRoutes();
    callSettingsAllow = leanSettingsAllow(); // no intake happens inside the call
    sampleRoutesInCall = sampleRoutesInCall && callSettingsAllow;
    // Global inputs moving under the routes: each evaluation takes its own
    // sample's (route runs take them as rows).
    globalFeedRead = globalFeed != nullptr && readsGlobalInputs();
    routeRunsInCall = sampleRoutesInCall && routeRunsAllowed();
    if (isActive())
        leaveOutRestingRoutes();
    routesRestInCall = callSettingsAllow && modulationMatrix.frameRouteCount != 0 && modulationMatrix.evaluatedCount == 0;
}

void Voice::renderCallUntil(float* left, float* right, int done, int numSamples) noexcept
{
    const int factor = oversamplingFactor;
    const bool settingsAllow = callSettingsAllow;
    // This voice's stretch still waiting from the last part finishes first.
    if (callPairing != nullptr && (callPairing->filterWaits(this) || callPairing->waiting == this))
        callPairing->settle();
    while (done < numSamples)
    {
        if (!isActive())
        {
            midiNote = -1;
            break;
        }
        // A stretch runs up to the next control block (exclusive).
        const int internalLength = controlCountdown <= 1 ? tuningInterval : controlCountdown - 1;
        const int hostLength = std::min(internalLength / std::max(factor, 1), numSamples - done);
        if (globalFeed != nullptr)
            takeGlobalInputs(globalFeed[done]);
        const bool aligned = hostLength >= 1 && internalLength % factor == 0;
        if (aligned && settingsAllow && controlCountdown <= 1
            && (modulationMatrix.additionalRouteCount != 0 || additionalHasEntries))
        {
            // Row routes modulate the parameter copy for a control block,
            // whose re-derived smoothers, phases and sources the stretch
            // reads: the first internal sample runs up to and through it
            // here, and the stretch (or the rest of the sample) goes on from
            // there.
            headCircuitBefore = decimatorSwitch.circuitSource || circuitFilterSounding();
            settleUnreadGenerators();
            runInternalHead();
            internalHeadDone = true;
        }
        const std::uint32_t refusals = aligned && settingsAllow ? leanStateRefusals<false>() : 0u;
        if (aligned && settingsAllow && refusals == 0u)
        {
            globalFeedBase = done;
            done += renderLeanStretch(left + done, right + done, hostLength, numSamples - done);
            if (globalFeed != nullptr)
                takeGlobalInputs(globalFeed[done - 1]);
            continue;
        }
        // Why this sample goes one by one (after settingsAllow and alignment
        // held, leanStateRefusals() found a reason).
        const auto oneByOne = static_cast<std::uint64_t>(std::max(factor, 1));
        if (!settingsAllow)
            sampleBySample.settingsRefused += oneByOne;
        else if (!aligned)
            sampleBySample.unaligned += oneByOne;
        else
        {
            sampleBySample.stateRefused += oneByOne;
            countStateRefusal(refusals, oneByOne);
        }
        settleUnreadGenerators();
        settleWaitingDecimation();
        processSample(left[done], right[done], false, false, 0u);
        internalHeadDone = false;
        ++done;
    }
}

void Voice::endBlockCall() noexcept
{
    callPairing = nullptr;
    globalFeed = nullptr;
    globalFeedRead = false;
    settleUnreadGenerators();
    modulationMatrix.evaluatedCount = -1;
    restingRoutes.marked = false;
    sampleRoutesInCall = routeRunsInCall = false;
    graphSendOutputs = {};
}

int Voice::nextStretchHostSamples() const noexcept
{
    const int factor = std::max(oversamplingFactor, 1);
    const int internalLength = controlCountdown <= 1 ? tuningInterval : controlCountdown - 1;
    return internalLength % factor == 0 ? internalLength / factor : 0;
}

bool Voice::stretchesMeetInRounds() const noexcept
{
    // Row routes keep every stretch within one control interval; circuits
    // that pair with another voice's wait for it at the stretch's end.
    return isActive() && (modulationMatrix.additionalRouteCount != 0 || additionalHasEntries) && filterRouterPairs()
           && !filterRouterPipelines();
}

void Voice::decimateStretch(const float* outLeft, const float* outRight, int count, int hostCount, float* left,
                            float* right) noexcept
{
    std::array<float, maxStretch> decimatedLeft, decimatedRight;
    DecimationPairing* pairing = callPairing;
    const int factor = oversamplingFactor;
    if (pairing != nullptr && pairing->waiting != nullptr && pairing->waiting != this
        && pairing->waiting->waitingDecimation.count == count && pairing->waiting->oversamplingFactor == factor)
    {
        // Beside the waiting stretch, whose host samples come first.
        Voice& other = *pairing->waiting;
        WaitingDecimation& w = other.waitingDecimation;
        std::array<float, maxStretch> otherLeft, otherRight;
        using Run = OversamplingLowpass::StereoRun;
        OversamplingLowpass::decimateStereoPair(
            Run { other.outputDecimators[0], other.outputDecimators[1], w.left.data(), w.right.data(), otherLeft.data(),
                  otherRight.data() },
            Run { outputDecimators[0], outputDecimators[1], outLeft, outRight, decimatedLeft.data(),
                  decimatedRight.data() },
            count, factor);
        pairing->waiting = nullptr;
        pairing->paired += 2;
        other.finishHostSamples(otherLeft.data(), otherRight.data(), w.hostCount, w.targetLeft, w.targetRight);
        finishHostSamples(decimatedLeft.data(), decimatedRight.data(), hostCount, left, right);
        return;
    }
    settleWaitingDecimation();
    if (pairing != nullptr && pairing->pairDecimations && factor == 2)
    {
        // Waits for the next voice's stretch.
        WaitingDecimation& w = waitingDecimation;
        std::copy_n(outLeft, count, w.left.begin());
        std::copy_n(outRight, count, w.right.begin());
        w.count = count;
        w.hostCount = hostCount;
        w.targetLeft = left;
        w.targetRight = right;
        pairing->waiting = this;
        return;
    }
    OversamplingLowpass::decimateStereo(outputDecimators[0], outputDecimators[1], outLeft, outRight, count, factor,
                                        decimatedLeft.data(), decimatedRight.data());
    finishHostSamples(decimatedLeft.data(), decimatedRight.data(), hostCount, left, right);
}

void Voice::settleWaitingDecimation() noexcept
{
    if (callPairing != nullptr)
        callPairing->settle();
}

void DecimationPairing::settleFilters() noexcept
{
    if (filterWaitingCount == 0)
        return;
    Voice::finishWaitingFilters(*this, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void DecimationPairing::settle() noexcept
{
    settleFilters();
    if (waiting == nullptr)
        return;
    Voice& v = *waiting;
    waiting = nullptr;
    auto& w = v.waitingDecimation;
    std::array<float, maxStretch> decimatedLeft, decimatedRight;
    OversamplingLowpass::decimateStereo(v.outputDecimators[0], v.outputDecimators[1], w.left.data(), w.right.data(),
                                        w.count, v.oversamplingFactor, decimatedLeft.data(), decimatedRight.data());
    v.finishHostSamples(decimatedLeft.data(), decimatedRight.data(), w.hostCount, w.targetLeft, w.targetRight);
}

bool Voice::controlBlocksKeepStretchValues() const noexcept
{
    // A stretch derives its levels, positions, warps, gains and routing once:
    // control blocks inside it may retune the oscillators and filters, but
    // must not move the wave positions (the motion wobble rests) nor the
    // filters 3/4. Routes reach control-rate destinations only (intake).
    return !filters34Smoothing && motionWobble == 0.0f && smoothers.soundDnaMotion.current == 0.0f
           && settled(smoothers.soundDnaMotion);
}

void Voice::skipControlRateSmoothers(int samples) noexcept
{
    // Gliding smoothers here are read by the control block only.
    const int steps = std::min(samples, smootherCountdown);
    if (steps <= 0)
        return;
    smootherCountdown -= steps;
    auto& sm = smoothers;
    for (std::size_t i = 0; i < 2; ++i)
    {
        sm.filterCutoff[i].skip(steps);
        sm.filterResonance[i].skip(steps);
        sm.filterCutoffSpread[i].skip(steps);
        sm.filterStereoSwitch[i].skip(steps);
        if (filters34Smoothing)
        {
            sm.filter34Cutoff[i].skip(steps);
            sm.filter34Resonance[i].skip(steps);
            sm.filter34Drive[i].skip(steps);
            sm.filter34Mix[i].skip(steps);
        }
    }
}

void Voice::crossSkippedControlBlocks(int samples) noexcept
{
    // samples internal samples after the stretch's first; each control block
    // met on the way takes the settled branch.
    const int interval = std::max(tuningInterval, 1);
    if (samples < controlCountdown)
    {
        controlCountdown -= samples;
        return;
    }
    const int crossed = 1 + (samples - controlCountdown) / interval;
    const int after = (samples - controlCountdown) % interval;
    controlCountdown = 1;
    fillPerformanceSources(); // the same values at each of them: no input moves
    controlComparable = true;
    motionWobble = 0.0f;
    controlBlocksSkipped += static_cast<std::uint64_t>(crossed);
    controlCountdown = interval - after;
}
} // namespace tembra
