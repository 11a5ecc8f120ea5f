// The lean stretch: a voice's sources, filters and output over a stretch with
// the values a control block derives taken once and the per-sample work done
// source by source (VoiceBlockRendering.cpp decides when a stretch may run).
#include "engine/voice/Voice.h"
#include "engine/voice/LeanStretchScratch.h"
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
#include <new>
#include <type_traits>
namespace tembra
{
using namespace voice_rendering;
using namespace voice_block;

namespace
{
// Destinations the control block hands to the generators: LFO rates, envelope
// times, LFO phases and amounts, envelope amounts.
constexpr std::int32_t firstGeneratorDestination = 61;
constexpr std::int32_t lastGeneratorDestination = 92;
constexpr int maxRunFields = LeanStretchScratch::maxRunFields;


// sum (+)= half? 0.5 v : v with v = bus * scale (* pan): the per-sample
// bus scaling, post-unison pan and router sum in one pass. A gliding level
// gives each sample its own scale.
template <bool First, bool Panned, bool Half, bool Gliding>
void addScaledRun(const float* bus, float scale, const float* scales, float pan, float* sum, int count) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        float v = bus[j] * (Gliding ? scales[j] : scale);
        if constexpr (Panned)
            v *= pan;
        float s = First ? 0.0f : sum[j];
        addToRouterSum(s, v, Half);
        sum[j] = s;
    }
}

void addScaledBus(const float* bus, float scale, const float* scales, const float* pan, bool half, bool first, float* sum,
                  int count) noexcept
{
    using Run = void (*)(const float*, float, const float*, float, float*, int) noexcept;
    static constexpr Run runs[16] = {
        addScaledRun<false, false, false, false>, addScaledRun<false, false, true, false>,
        addScaledRun<false, true, false, false>,  addScaledRun<false, true, true, false>,
        addScaledRun<true, false, false, false>,  addScaledRun<true, false, true, false>,
        addScaledRun<true, true, false, false>,   addScaledRun<true, true, true, false>,
        addScaledRun<false, false, false, true>,  addScaledRun<false, false, true, true>,
        addScaledRun<false, true, false, true>,   addScaledRun<false, true, true, true>,
        addScaledRun<true, false, false, true>,   addScaledRun<true, false, true, true>,
        addScaledRun<true, true, false, true>,    addScaledRun<true, true, true, true>,
    };
    const int index = (scales != nullptr ? 8 : 0) + (first ? 4 : 0) + (pan != nullptr ? 2 : 0) + (half ? 1 : 0);
    runs[index](bus, scale, scales, pan != nullptr ? *pan : 1.0f, sum, count);
}

// The ring of OSC 1 and 2 over a run of n samples (rows from 0): each sample's
// copy products summed copy by copy with the pair's gains, added to filter 1
// (split routing) or half to each filter, as the per-sample chain adds it.
// A gliding ring takes each sample's scale from scales (none added at a 0,
// as the per-sample chain skips it).
template <typename Gains>
void addRingRun(const float* carriers, const float* modulators, std::size_t stride, int largest, const Gains& leftGains,
                const Gains& rightGains, float ringScale, const float* scales, bool split, float* aL, float* aR, float* bL,
                float* bR, int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        if (scales != nullptr)
        {
            ringScale = scales[j];
            if (ringScale == 0.0f)
                continue;
        }
        float ringLeft = 0.0f, ringRight = 0.0f;
        for (int c = 0; c < largest; ++c)
        {
            const auto copy = static_cast<std::size_t>(c);
            const std::size_t i = copy * stride + static_cast<std::size_t>(j);
            const float product = carriers[i] * modulators[i];
            ringLeft += product * 0.5f * (leftGains[0][copy] + leftGains[1][copy]);
            ringRight += product * 0.5f * (rightGains[0][copy] + rightGains[1][copy]);
        }
        if (split)
        {
            aL[j] += ringLeft * ringScale;
            aR[j] += ringRight * ringScale;
        }
        else
        {
            aL[j] += 0.5f * ringLeft * ringScale;
            aR[j] += 0.5f * ringRight * ringScale;
            bL[j] += 0.5f * ringLeft * ringScale;
            bR[j] += 0.5f * ringRight * ringScale;
        }
    }
}

// Copies playing a recording with its side channel: bus += (mid +- side) *
// gain, copy by copy (out of the common loop's way).
[[gnu::noinline]] void addRecordingCopies(std::span<Oscillator> copies, float position, const float* phaseInputs,
                                          OscWarpMode warpMode, float warpAmount, float* left, float* right,
                                          const float* leftGains, const float* rightGains, int n) noexcept
{
    for (std::size_t c = 0; c < copies.size(); ++c)
        copies[c].addStereoSamples(position, phaseInputs[c], warpMode, warpAmount, left, right, leftGains[c],
                                   rightGains[c], n);
}
} // namespace

int Voice::renderLeanStretch(float* left, float* right, int hostSamples, int hostLimit) noexcept
{
    const int factor = oversamplingFactor;
    LeanStretchScratch& scratch = *leanScratch;

    // Decimator choice of the first host sample sees the state before the stretch.
    const bool headDone = internalHeadDone; // renderBlock ran the first sample's head (row routes' control block)
    internalHeadDone = false;
    const bool circuitBefore = headDone ? headCircuitBefore : decimatorSwitch.circuitSource || circuitFilterSounding();

    // First internal sample: motion, unread generators, the control block when due.
    // The motion amount may glide: each sample steps it, then the phase.
    auto& motion = smoothers.soundDnaMotion;
    auto advanceMotion = [this, &motion]() { stepMotionPhase(motionStep(motion.nextValue())); };
    // Row routes read the sources at each control block: evaluated as for
    // routes (taken before the head, whose control block may empty the list).
    const bool rowRoutes = headDone || modulationMatrix.additionalRouteCount != 0 || additionalHasEntries;
    const bool routed = modulationMatrix.frameRouteCount != 0 || rowRoutes;
    bool generatorsInBatch = false;
    if (!headDone)
    {
        advanceSmoothers();
        updateGlide();
        advanceMotion();
        // While the control block hands the generators nothing new (its LFO and
        // envelope-time settings were at rest last time and stay so), it cannot
        // tell whether they advanced before it: the first sample joins the batch.
        generatorsInBatch = !routed && generatorControlsAtRest();
        if (!generatorsInBatch)
            settleUnreadGenerators();
        if (generatorsInBatch)
        {
            if (controlCountdown <= 1)
                fillPerformanceSources();
            modulationFrame = {};
        }
        else
            evaluateModulation(); // the lean path, or the routes of this sample (its global inputs are set)
        updateSceneModulation();
        if (--controlCountdown <= 0)
            runControlBlock();
    }

    // A settled voice runs on across the control blocks ahead, which change
    // nothing. One whose control blocks may retune its oscillators or filters
    // (an automated cutoff, routes to pitches, pans or filter settings) but
    // leave what the stretch derives once as it is runs on too, rendered in
    // runs that stop at each of them (with routes, evaluated there).
    // When they can only retune the filters, the sources render in one run.
    // Routes are evaluated at each control block met and at the stretch's
    // last sample, where the per-sample chain evaluates them.
    // Routes that all rest through the call (the wheel or a macro at 0) keep
    // the frame this sample's evaluation made: the generators are only
    // stepped at the control blocks met, and the routes evaluated once more
    // at the last sample, which leaves the sources' record and the routes'
    // smoothers as the per-sample chain does.
    const bool routesRest = routed && routesRestInCall;
    const bool routeStops = routed && !routesRest;
    bool controlStops = routed, sourcesOnce = false;
    if (hostLimit > hostSamples && !rowRoutes && controlBlocksKeepStretchValues())
    {
        // Judged now: nothing the next blocks read moves inside the stretch
        // but the control-rate smoothers and, with routes, the frame fields
        // the routes reach.
        const bool comparable = controlStepsComparable();
        const bool frameSame = controlFrameSame(comparable);
        if ((generatorsInBatch || routesRest) && smootherCountdown <= 0 && controlBlockSettles(frameSame))
        {
            hostSamples = std::min(hostLimit, maxStretch / factor);
            controlStops = false;
        }
        else if (generatorsInBatch || routed)
        {
            hostSamples = std::min(hostLimit, maxStretch / factor);
            controlStops = true;
            // Routes reaching filter settings only leave the rest of the frame as it was.
            sourcesOnce = routed ? controlBlockRetunesFiltersOnly(comparable) && routesReachFiltersOnly(frameSame)
                                 : controlBlockRetunesFiltersOnly(frameSame);
        }
    }
    // A pitch glide retunes the oscillators every control interval at its own
    // points (and moves what the control blocks read): the runs stop at both.
    const bool glides = glideSamplesLeft >= 1;
    // Routes moving positions or levels: evaluated at every sample, each run
    // rendered from its samples' frames (see renderRun's stops below).
    const bool sampleRoutes = routed && sampleRoutesInCall;
    if (glides || sampleRoutes)
    {
        controlStops = true;
        sourcesOnce = false;
    }
    // Routes evaluated ahead at every sample whose control blocks can only
    // retune the filters: the sources render in one run once every sample's
    // position and gain is known (below).
    bool sourcesAhead = sampleRoutes && !glides && controlBlockRetunesFiltersOnly(controlStepsComparable())
                        && sampleRoutesLeaveSourcesAlone();
    const int length = hostSamples * factor; // internal samples, at most maxStretch
    leanStretchSamples += static_cast<std::uint64_t>(length);

    // Values that hold for the whole stretch.
    SourcePlan plan;
    computeSourcePlan(plan);
    const auto& frame = modulationFrame;

    // Amplitude envelope; the note may end inside the stretch.
    auto& envelope = scratch.envelope;
    // (Once idle, the envelope's later samples are 0 and change nothing.)
    int count = length;
    if (!routed)
        count = envelopes[0].processBlock(envelope.data(), length);
    else if (envelopes[0].isReleasing())
    {
        // The note may end inside: a copy finds where; the envelope itself
        // steps with the routes' evaluations below.
        ADSR probe = envelopes[0];
        count = probe.processBlock(envelope.data(), length);
    }
    // (With routes the envelope, the generators and the routes move with the
    // runs' stops, below.)

    // The other internal samples' motion and unread generators. (A gliding
    // motion amount keeps the stretch within one control interval: the
    // control block that reads the motion comes after it.)
    // (Runs of steps that neither wrap nor leave the phase's binade cost one multiply.)
    int motionSteps = 1;
    for (; motionSteps < count && !settled(motion); ++motionSteps)
        advanceMotion();
    const double step = motionStep(motion.current);
    advanceClockInRuns(motionPhase, step, count - motionSteps, 1.0, [&] {
        stepMotionPhase(step);
        return true;
    });
    for (int j = 1; j < count; ++j)
        updateSceneModulation();
    if (!routed)
    {
        advanceUnreadGenerators(generatorsInBatch ? count : count - 1, generatorsInBatch);
        if (!controlStops)
            crossSkippedControlBlocks(count - 1);
    }
    // Source levels gliding through the stretch: each sample's gain, the
    // level stepped as the per-sample chain steps it (while the countdown
    // runs); each run turns its samples' gains into bus scales in place.
    auto& glidingScales = scratch.glidingScales;
    std::array<bool, oscillatorCount> levelGlides {};
    // The sub and noise levels likewise: each sample's level and factor.
    auto &subLevels = scratch.subLevels, &subFactors = scratch.subFactors;
    auto &noiseLevels = scratch.noiseLevels, &noiseFactors = scratch.noiseFactors;
    bool subGlides = false, noiseGlides = false;
    // The FM amount and the ring's scale likewise, each sample's.
    auto &fmAmounts = scratch.fmAmounts, &ringScales = scratch.ringScales;
    bool fmGlides = false, ringGlides = false;
    if (smootherCountdown > 0)
    {
        const int steps = std::min(count - 1, smootherCountdown);
        auto glideSourceLevel = [&](LinearSmoother& smoother, bool enabled, float modulation, float* levels, float* factors) {
            levels[0] = smoother.current;
            smoother.nextValues(levels + 1, steps);
            std::fill(levels + 1 + steps, levels + count, smoother.current);
            for (int j = 0; j < count; ++j)
                sourceLevel(parameters.sourceLevelLaw, enabled, levels[j], modulation, levels[j], factors[j]);
        };
        subGlides = !settled(smoothers.subLevel);
        if (subGlides)
            glideSourceLevel(smoothers.subLevel, parameters.subEnabled != 0, frame.subLevel, subLevels.data(),
                             subFactors.data());
        noiseGlides = !settled(smoothers.noiseLevel);
        if (noiseGlides)
            glideSourceLevel(smoothers.noiseLevel, parameters.noiseEnabled != 0, frame.noiseLevel, noiseLevels.data(),
                             noiseFactors.data());
        auto glideAmount = [&](LinearSmoother& smoother, float modulation, float* amounts) {
            amounts[0] = smoother.current;
            smoother.nextValues(amounts + 1, steps);
            std::fill(amounts + 1 + steps, amounts + count, smoother.current);
            for (int j = 0; j < count; ++j)
                amounts[j] = clampTo(amounts[j] + modulation, 0.0f, 1.0f);
        };
        fmGlides = !settled(smoothers.fmAmount);
        if (fmGlides)
            glideAmount(smoothers.fmAmount, frame.fmAmount, fmAmounts.data());
        ringGlides = !settled(smoothers.ringAmount);
        if (ringGlides)
        {
            glideAmount(smoothers.ringAmount, frame.ringAmount, ringScales.data());
            for (int j = 0; j < count; ++j)
            {
                float& scale = ringScales[static_cast<std::size_t>(j)];
                scale = scale * 0.5f * unison.levelNormalisation;
            }
        }
        for (std::size_t k = 0; k < oscillatorCount; ++k)
        {
            LinearSmoother& level = smoothers.oscLevel[k];
            if (settled(level))
                continue;
            levelGlides[k] = true;
            float* gains = glidingScales[k].data();
            gains[0] = plan.gains[k];
            level.nextValues(gains + 1, steps);
            std::fill(gains + 1 + steps, gains + count, level.current);
            sourceGainsAt(k, gains + 1, count - 1);
        }
    }
    if (!controlStops)
        skipControlRateSmoothers(count - 1);

    // Slots whose routes move their positions or levels: each evaluated
    // sample's position and gain (turned into bus scales per run, as gliding
    // levels are). Their warps follow the first sample's frame.
    const unsigned sampleSlots = sampleRoutes ? (sampleRoutePositions | sampleRouteLevels) : 0u;
    auto& samplePositions = scratch.samplePositions;
    auto recordSampleFields = [&](int j) {
        const auto i = static_cast<std::size_t>(j);
        for (std::size_t k = 0; k < oscillatorCount; ++k)
            if (((sampleSlots >> k) & 1u) != 0u)
            {
                samplePositions[k][i] = slotPosition(k);
                glidingScales[k][i] = sourceGainAt(k, smoothers.oscLevel[k].current);
            }
    };
    for (std::size_t k = 0; k < oscillatorCount; ++k)
        if (((sampleSlots >> k) & 1u) != 0u)
        {
            levelGlides[k] = true;
            plan.warps[k] = slotWarp(k);
        }
    recordSampleFields(0);

    // Noise, for the whole stretch (no control block changes it).
    float noiseLevelValue = 0.0f, noiseFactor = 1.0f;
    noiseLevel(noiseLevelValue, noiseFactor);
    auto& noise = scratch.noise;
    // Silent white noise without a tone section adds only zeros: its
    // generator just steps on.
    const bool noiseSilent = !noiseGlides && noiseLevelValue * noiseFactor == 0.0f && parameters.noiseType == 0
                             && parameters.noiseToneMode == 0;
    if (noiseSilent)
        skipWhiteNoise(unisonRandomState, count);
    else if (noiseGlides)
        for (int j = 0; j < count; ++j)
        {
            const auto i = static_cast<std::size_t>(j);
            noise[i] = shapeNoise(nextNoiseSample(), noiseLevels[i], noiseFactors[i]);
        }
    else
        for (int j = 0; j < count; ++j)
            noise[static_cast<std::size_t>(j)] = shapeNoise(nextNoiseSample(), noiseLevelValue, noiseFactor);

    // Sub: rendered while heard (the warp-phase tap is not lean). A gliding
    // level is heard at the samples where it sounds or is headed somewhere
    // but 0; the others render nothing and give the gain of a 0.
    const SubStage subSource = subStage();
    auto& subHeardAt = scratch.subHeardAt;
    bool subHeard = subSource.heard;
    if (subGlides)
    {
        const bool headed = smoothers.subLevel.target != 0.0f;
        subHeard = false;
        for (int j = 0; j < count; ++j)
        {
            const auto i = static_cast<std::size_t>(j);
            subHeardAt[i] = headed || subLevels[i] * subFactors[i] != 0.0f;
            subHeard = subHeard || subHeardAt[i];
        }
    }

    // Routing into the filter router, then the amplitude stage, sample by sample.
    const bool split12 = parameters.filterPair12.routing == 3;
    std::array<OscFilterRoute, oscillatorCount> routes {};
    for (std::size_t k = 0; k < oscillatorCount; ++k)
        routes[k] = effectiveRoute(parameters.filterRoute[k], split12);
    const auto& routeGains = smoothers.routeGain;
    // The sub's and the noise's routing gains gliding (their filter routes
    // changed while the voice sounds): each sample's, every gain stepped at
    // every sample as the per-sample chain steps them.
    auto& routeGainRuns = scratch.routeGainRuns;
    const bool routeGainsGlide = std::any_of(routeGains.begin(), routeGains.end(),
                                             [](const LinearSmoother& g) { return !settled(g); });
    if (routeGainsGlide)
        for (std::size_t i = 0; i < routeGains.size(); ++i)
            smoothers.routeGain[i].nextValues(routeGainRuns[i].data(), count);
    if (routingPending && parameters.filterRoute[4] == 2 && parameters.filterRoute[5] == 2
        && std::none_of(routeGains.begin(), routeGains.end(), [](const LinearSmoother& g) { return g.isSmoothing(); }))
        routingPending = false;
    const float reference = levelReference();
    const float envelopeGain = envelopeFactor();
    const float ampLevel = ampLevelOf(frame);
    // The output level, or each sample's while it glides (the first sample's
    // step is taken; the others are taken here, as the per-sample chain takes them).
    const float outputLevel = smoothers.outputLevel.current;
    const bool outputGlides = !settled(smoothers.outputLevel);
    auto& outputLevels = scratch.outputLevels;
    if (outputGlides)
    {
        outputLevels[0] = outputLevel;
        smoothers.outputLevel.nextValues(outputLevels.data() + 1, count - 1);
    }

    // One run of samples [from, to): the sources and their router sums, then
    // the filters. The oscillators' settings are read per run: a control
    // block between two runs may retune them.
    auto& buses = scratch.buses; // rendering slots only
    auto& sub = scratch.sub;
    auto& sums = scratch.sums;
    auto &filteredLeft = scratch.filteredLeft, &filteredRight = scratch.filteredRight;
    enum Sum : std::size_t { sumFilter1Left, sumFilter1Right, sumFilter2Left, sumFilter2Right, sumDirectLeft, sumDirectRight };
    const auto& silence = leanSilence;
    std::array<bool, 6> reached {}; // the sums some source reaches (the same in every run)
    auto anyOn = [count](const std::array<float, maxStretch>& values) {
        return std::any_of(values.begin(), values.begin() + count, [](float v) { return v != 0.0f; });
    };
    const bool fm = fmGlides ? anyOn(fmAmounts) : plan.fmAmount != 0.0f;
    // The ring of OSC 1 and 2, added to the filter sums copy by copy, as the
    // per-sample chain adds it (after the sources, before the sub and noise).
    const float ringScale = plan.ringAmount * 0.5f * unison.levelNormalisation;
    const bool ring = ringGlides ? anyOn(ringScales) : ringScale != 0.0f;
    // FM, ring and hard sync between OSC 1 and 2: their copies render as rows.
    const bool sync = parameters.syncMode == 1;
    const bool pairRows = fm || ring || sync;
    auto& modulators = scratch.modulators; // OSC 2's copies, one row each
    auto& carriers = scratch.carriers;     // OSC 1's copies, one row each
    auto& shaped = scratch.shaped;         // a copy of a sculpted slot outside the pair
    auto& overtoneSides = scratch.overtoneSides; // a stereo Overtone copy's side samples
    std::array<float, oscillatorCount> lastSides {}; // each slot's side output as the per-sample chain leaves it
    // OSC 1 and 2 as rows without sync when either plays a stereo Overtone
    // (OSC 1 only without FM) or routes move them: each copy's mid renders
    // into its row, OSC 2's first (a stereo Overtone's mid and side go to the
    // bus copy by copy; a moved slot renders at each sample's position, silent
    // where its gain is), then OSC 1's (under FM sample by sample with each
    // sample's FM phase). The rows run from the run's first sample.
    // Grain clouds (no instrument plays on this path) at their settled
    // amount, or at each sample's while it glides, stepped for every sample
    // as the per-sample chain steps it.
    const float cloudAmount = doraziAmountSmoother.current;
    const bool cloudGlides = !settled(doraziAmountSmoother);
    auto& cloudAmounts = scratch.cloudAmounts;
    if (cloudGlides)
        doraziAmountSmoother.nextValues(cloudAmounts.data(), count);
    const std::array<bool, 2> stereoPair { pairRows && !sync && !fm && rendersStereoOvertone(0),
                                           pairRows && !sync && rendersStereoOvertone(1) };
    auto renderPairRows = [&](int n, std::size_t at, int largest, const std::array<int, 2>& rendered,
                              const std::array<bool, oscillatorCount>& renders, const std::array<bool, oscillatorCount>& perSample,
                              const std::array<float, oscillatorCount>& positions) {
        auto busOf = [&](std::size_t k) {
            float* busL = buses[k][0].data() + at;
            float* busR = buses[k][1].data() + at;
            if (renders[k])
            {
                std::fill_n(busL, n, 0.0f);
                std::fill_n(busR, n, 0.0f);
            }
            return std::pair { busL, busR };
        };
        // (The FM operators render whatever their gain, as the per-sample chain has them.)
        auto heardAt = [&](std::size_t k, int j) {
            return parameters.oscillatorSources[k].engine == SourceEngine::fmOperators
                   || glidingScales[k][at + static_cast<std::size_t>(j)] > sourceRenderThreshold;
        };
        auto rowsOf = [&](std::size_t k) {
            float(*rows)[maxStretch] = k == 0 ? carriers : modulators;
            const auto [busL, busR] = busOf(k);
            const float* movedPositions = samplePositions[k].data() + at;
            for (int c = 0; c < rendered[k]; ++c)
            {
                const auto copy = static_cast<std::size_t>(c);
                Oscillator& osc = oscillators[k][copy];
                float* row = rows[c];
                if (stereoPair[k])
                {
                    renderStereoOvertone(osc, positions[k], phaseInputs[k][copy], plan.classicWarps[k], plan.warps[k], row,
                                         overtoneSides, n);
                    sculptRow(plan, k, row, n);
                    addMidSideRun(row, overtoneSides, unison.leftGains[k][copy], unison.rightGains[k][copy], busL, busR, n);
                    continue;
                }
                if (!perSample[k])
                    osc.renderSamples(positions[k], phaseInputs[k][copy], plan.classicWarps[k], plan.warps[k], row, n);
                else
                    for (int j = 0; j < n;)
                    {
                        if (!heardAt(k, j))
                        {
                            row[j++] = 0.0f;
                            continue;
                        }
                        int end = j + 1;
                        while (end < n && heardAt(k, end))
                            ++end;
                        osc.renderSamplesAt(movedPositions + j, phaseInputs[k][copy], plan.classicWarps[k], plan.warps[k],
                                            row + j, end - j);
                        j = end;
                    }
                sculptRow(plan, k, row, n);
            }
            if (stereoPair[k])
                lastSides[k] = rendered[k] > 0 && n > 0 ? overtoneSides[n - 1] : 0.0f;
            for (int c = rendered[k]; c < largest; ++c)
                std::fill_n(rows[c], n, 0.0f);
            if (!stereoPair[k] && renders[k])
                oscillatorSteps::addCopyTerms(busL, busR, &rows[0][0], maxStretch, unison.leftGains[k].data(),
                                              unison.rightGains[k].data(), rendered[k], n);
        };
        rowsOf(1);
        if (!fm)
        {
            rowsOf(0);
            return;
        }
        // OSC 1 under FM, sample by sample, each copy hearing its OSC 2 copy's sample.
        const auto [busL, busR] = busOf(0);
        const double amount = plan.fmAmount;
        const float* movedPositions = samplePositions[0].data() + at;
        for (int c = 0; c < largest; ++c)
        {
            const auto copy = static_cast<std::size_t>(c);
            Oscillator& one = oscillators[0][copy];
            const float* heard = modulators[c];
            float* kept = carriers[c];
            const bool renders0 = c < rendered[0];
            for (int j = 0; j < n; ++j)
            {
                float y = 0.0f;
                if (renders0 && (!perSample[0] || heardAt(0, j)))
                {
                    const double depth = fmGlides ? static_cast<double>(fmAmounts[at + static_cast<std::size_t>(j)]) : amount;
                    const double phase = phaseInputs[0][copy] + 0.25 * static_cast<double>(heard[j]) * depth;
                    y = one.processSample(perSample[0] ? movedPositions[j] : positions[0], phase, plan.classicWarps[0],
                                          plan.warps[0], 0.0f, OscWarpMode::off, 0.0f, false);
                }
                kept[j] = sculpted(plan, 0, y);
            }
        }
        if (renders[0])
            oscillatorSteps::addCopyTerms(busL, busR, &carriers[0][0], maxStretch, unison.leftGains[0].data(),
                                          unison.rightGains[0].data(), rendered[0], n);
    };
    auto sourceRun = [&](int from, int to) {
        const int n = to - from;
        const auto at = static_cast<std::size_t>(from);

        // Oscillators: copy by copy, in the order of the per-sample sums.
        const int largest = std::clamp(unison.largestCount, 1, maxUnisonVoices);
        auto copiesOf = [&](std::size_t k) { return plan.splitCounts ? std::min(largest, unison.counts[k]) : largest; };
        const int rendered0 = plan.renderFlags[0] ? copiesOf(0) : 0;
        const int rendered1 = plan.renderFlags[1] ? copiesOf(1) : 0;
        // A slot whose routes move it renders in this run while any of its
        // samples does; copy by copy at each sample's position (and silent
        // where its gain falls to the render threshold) unless only its
        // level moves and every sample renders.
        std::array<bool, oscillatorCount> renders = plan.renderFlags;
        std::array<bool, oscillatorCount> perSample {};
        std::array<float, oscillatorCount> positions = plan.positions;
        for (std::size_t k = 0; k < oscillatorCount; ++k)
        {
            if (((sampleSlots >> k) & 1u) == 0u)
                continue;
            int rendered = 0; // samples whose gain renders (counted: the loop vectorises)
            for (int j = from; j < to; ++j)
                rendered += glidingScales[k][static_cast<std::size_t>(j)] > sourceRenderThreshold ? 1 : 0;
            if (parameters.oscillatorSources[k].engine == SourceEngine::fmOperators)
                rendered = to - from; // rendered whatever the gain
            const bool any = rendered > 0;
            const bool all = rendered == to - from;
            renders[k] = any;
            perSample[k] = any && (!all || ((sampleRoutePositions >> k) & 1u) != 0u);
            positions[k] = samplePositions[k][at];
        }
        if (pairRows && (stereoPair[0] || stereoPair[1] || (sampleSlots & 3u) != 0u))
            renderPairRows(n, at, largest, { renders[0] ? copiesOf(0) : 0, renders[1] ? copiesOf(1) : 0 }, renders,
                           perSample, positions);
        else if (pairRows)
        {
            renderPlainPairRows(plan, largest, rendered0, rendered1, sync, &carriers[0][0], &modulators[0][0], maxStretch, n,
                                fm && fmGlides ? fmAmounts.data() + at : nullptr);
            for (std::size_t k = 0; k < 2; ++k)
                if (plan.renderFlags[k])
                {
                    float* busL = buses[k][0].data() + at;
                    float* busR = buses[k][1].data() + at;
                    std::fill_n(busL, n, 0.0f);
                    std::fill_n(busR, n, 0.0f);
                    oscillatorSteps::addCopyTerms(busL, busR, k == 0 ? &carriers[0][0] : &modulators[0][0], maxStretch,
                                                  unison.leftGains[k].data(), unison.rightGains[k].data(),
                                                  k == 0 ? rendered0 : rendered1, n);
                }
        }
        // Bus scaling and the post-unison pan of oscillators with their own count.
        std::array<float, oscillatorCount> busScale {};
        std::array<std::array<float, 2>, oscillatorCount> panScale {};
        std::array<bool, oscillatorCount> panned {};
        std::array<bool, oscillatorCount> clouded {}; // its bus scaled and clouded in place
        // Router inputs, summed source by source in the per-sample order: each
        // bus sample scaled (and panned) as it is added. A sum nothing reaches
        // stays all zeros and is read from a shared silent run; the first
        // source a sum takes is added to 0 (the same bits as filling it with 0 first).
        std::array<bool, 6> touched {};
        auto addBus = [&](std::size_t k, std::size_t ch, std::size_t sum, bool half) {
            const float pan = panScale[k][ch];
            const bool scales = levelGlides[k] && !clouded[k];
            addScaledBus(buses[k][ch].data() + at, clouded[k] ? 1.0f : busScale[k],
                         scales ? glidingScales[k].data() + at : nullptr, panned[k] ? &pan : nullptr, half, !touched[sum],
                         sums[sum].data() + at, n);
            touched[sum] = true;
        };
        // With nothing between a slot's bus and the sums (no clouds, gliding
        // levels, shaping or moved rows), each slot's bus goes into the sums
        // as soon as it renders, slot after slot as below (OSC 1 and 2 first
        // when they render as plain rows); a lone copy on the settled clean
        // table read goes there without its buses.
        bool immediate = !(cloudAmount > 0.0f || cloudGlides)
                         && !(pairRows && (stereoPair[0] || stereoPair[1] || (sampleSlots & 3u) != 0u));
        for (std::size_t k = 0; k < oscillatorCount && immediate; ++k)
            immediate = !renders[k]
                        || (!perSample[k] && !levelGlides[k] && !rendersStereoOvertone(k)
                            && !(plan.sculpting && plan.sculptDepth[k] > 0.0f) && !plan.bankSide[k]);
        auto addBusTargets = [&](std::size_t k) {
            forEachRouteTarget(routes[k], [&](int pair, bool half) {
                const auto leftSum = static_cast<std::size_t>(2 * pair); // left, then right
                addBus(k, 0, leftSum, half);
                addBus(k, 1, leftSum + 1, half);
            });
        };
        if (immediate)
        {
            for (std::size_t k = 0; k < oscillatorCount; ++k)
            {
                busScale[k] = busGain(k, plan.gains[k]);
                panned[k] = postUnisonPanGains(k, panScale[k][0], panScale[k][1]);
            }
            for (std::size_t k = 0; k < 2 && pairRows; ++k)
                if (renders[k])
                    addBusTargets(k);
        }
        for (std::size_t k = pairRows ? 2 : 0; k < oscillatorCount; ++k)
        {
            if (!renders[k])
                continue;
            const int copies = copiesOf(k);
            if (immediate && copies == 1)
            {
                Oscillator::RoutedBuses direct { unison.leftGains[k][0], unison.rightGains[k][0], busScale[k],
                                                 panned[k], panScale[k][0], panScale[k][1], 0, {}, {}, {} };
                forEachRouteTarget(routes[k], [&](int pair, bool half) {
                    const auto leftSum = static_cast<std::size_t>(2 * pair);
                    for (std::size_t sum : { leftSum, leftSum + 1 })
                        if (!touched[sum])
                        {
                            std::fill_n(sums[sum].data() + at, n, 0.0f);
                            touched[sum] = true;
                        }
                    const auto t = static_cast<std::size_t>(direct.targets++);
                    direct.left[t] = sums[leftSum].data() + at;
                    direct.right[t] = sums[leftSum + 1].data() + at;
                    direct.half[t] = half;
                });
                if (oscillators[k][0].addRoutedSamples(positions[k], phaseInputs[k][0], plan.classicWarps[k],
                                                       plan.warps[k], direct, n))
                    continue;
            }
            float* busL = buses[k][0].data() + at;
            float* busR = buses[k][1].data() + at;
            std::fill_n(busL, n, 0.0f);
            std::fill_n(busR, n, 0.0f);
            if (immediate)
            {
                Oscillator::addUnisonSamples(std::span(oscillators[k].data(), static_cast<std::size_t>(copies)),
                                             &fmLaneStores[k], positions[k], phaseInputs[k].data(),
                                             plan.classicWarps[k], plan.warps[k], busL, busR,
                                             unison.leftGains[k].data(), unison.rightGains[k].data(), n);
                addBusTargets(k);
                continue;
            }
            if (perSample[k])
            {
                renderMovedSlotCopies(plan, k, copies, samplePositions[k].data() + at, glidingScales[k].data() + at,
                                      shaped, busL, busR, n);
                continue;
            }
            if (rendersStereoOvertone(k))
            {
                // Mid and side copy by copy; the sculpt shapes the mid alone.
                for (int c = 0; c < copies; ++c)
                {
                    const auto copy = static_cast<std::size_t>(c);
                    renderStereoOvertone(oscillators[k][copy], positions[k], phaseInputs[k][copy], plan.classicWarps[k],
                                         plan.warps[k], shaped, overtoneSides, n);
                    sculptRow(plan, k, shaped, n);
                    addMidSideRun(shaped, overtoneSides, unison.leftGains[k][copy], unison.rightGains[k][copy], busL,
                                  busR, n);
                }
                lastSides[k] = copies > 0 && n > 0 ? overtoneSides[n - 1] : 0.0f;
                continue;
            }
            if (plan.sculpting && plan.sculptDepth[k] > 0.0f)
            {
                // Each copy's samples shaped by the sculpt and added, copy by copy.
                for (int c = 0; c < copies; ++c)
                {
                    const auto copy = static_cast<std::size_t>(c);
                    oscillators[k][copy].renderSamples(positions[k], phaseInputs[k][copy], plan.classicWarps[k],
                                                       plan.warps[k], shaped, n);
                    sculptRow(plan, k, shaped, n);
                    oscillatorSteps::addCopyTerms(busL, busR, shaped, maxStretch, &unison.leftGains[k][copy],
                                                  &unison.rightGains[k][copy], 1, n);
                }
                continue;
            }
            if (plan.bankSide[k]) [[unlikely]] // (only the plain sample player's recordings are lean)
            {
                addRecordingCopies(std::span(oscillators[k].data(), static_cast<std::size_t>(copies)), positions[k],
                                   phaseInputs[k].data(), plan.classicWarps[k], plan.warps[k], busL, busR,
                                   unison.leftGains[k].data(), unison.rightGains[k].data(), n);
                continue;
            }
            // The same samples as n processSample calls per copy, bus += mid * gain, copy by copy.
            Oscillator::addUnisonSamples(std::span(oscillators[k].data(), static_cast<std::size_t>(copies)),
                                         &fmLaneStores[k], positions[k], phaseInputs[k].data(), plan.classicWarps[k], plan.warps[k],
                                         busL, busR, unison.leftGains[k].data(), unison.rightGains[k].data(), n);
        }

        for (std::size_t k = 0; k < oscillatorCount; ++k)
        {
            busScale[k] = busGain(k, plan.gains[k]);
            panned[k] = postUnisonPanGains(k, panScale[k][0], panScale[k][1]);
            if ((cloudAmount > 0.0f || cloudGlides) && renders[k])
            {
                // The grain cloud over the scaled bus, each sample above the
                // cloud's gain floor, as the per-sample chain mixes it in.
                clouded[k] = true;
                float* busL = buses[k][0].data() + at;
                float* busR = buses[k][1].data() + at;
                const bool moved = ((sampleSlots >> k) & 1u) != 0u;
                const float pan = smoothers.oscPan[k].current;
                const double frequency = oscillators[k][0].frequency();
                const bool shape = plan.sculptDepth[k] > 0.0f && plan.sculpting;
                std::array<float, 64> runL, runR;
                if (!levelGlides[k] && !cloudGlides)
                {
                    // Settled level and amount: the same mix as below, each
                    // call of 64 mixed in one pass (or the bus only scaled).
                    const float gain = plan.gains[k];
                    const float scale = busScale[k];
                    const bool sounds = gain > 1.0e-6f && cloudAmount > 0.0f;
                    for (int j = 0; j < n; j += 64)
                    {
                        const int m = std::min(64, n - j);
                        float* outL = busL + j;
                        float* outR = busR + j;
                        if (!sounds)
                        {
                            for (int i = 0; i < m; ++i)
                            {
                                outL[i] = outL[i] * scale;
                                outR[i] = outR[i] * scale;
                            }
                            continue;
                        }
                        const auto i0 = at + static_cast<std::size_t>(j);
                        doraziClouds[k].processRun(*banks[k], frequency, moved ? samplePositions[k].data() + i0 : nullptr,
                                                   positions[k], pan, runL.data(), runR.data(), m);
                        if (shape)
                            for (int i = 0; i < m; ++i)
                            {
                                const auto s = static_cast<std::size_t>(i);
                                runL[s] = vectorSculpt(runL[s], plan.sculptWeights, plan.sculptDepth[k]);
                                runR[s] = vectorSculpt(runR[s], plan.sculptWeights, plan.sculptDepth[k]);
                            }
                        for (int i = 0; i < m; ++i)
                        {
                            const auto s = static_cast<std::size_t>(i);
                            float l = outL[i] * scale, r = outR[i] * scale;
                            l += cloudAmount * (runL[s] * gain - l);
                            r += cloudAmount * (runR[s] * gain - r);
                            outL[i] = l;
                            outR[i] = r;
                        }
                    }
                    continue;
                }
                // The cloud sounds at every sample of the run: it renders the run in calls of 64.
                bool run = true;
                for (int j = 0; j < n && run; ++j)
                {
                    const auto i = at + static_cast<std::size_t>(j);
                    run = (levelGlides[k] ? glidingScales[k][i] : plan.gains[k]) > 1.0e-6f
                          && (cloudGlides ? cloudAmounts[i] : cloudAmount) > 0.0f;
                }
                for (int j = 0; j < n; ++j)
                {
                    const auto i = at + static_cast<std::size_t>(j);
                    const float gain = levelGlides[k] ? glidingScales[k][i] : plan.gains[k];
                    const float scale = levelGlides[k] ? busGain(k, gain) : busScale[k];
                    float l = busL[j] * scale, r = busR[j] * scale;
                    const float amount = cloudGlides ? cloudAmounts[i] : cloudAmount;
                    if (gain > 1.0e-6f && amount > 0.0f)
                    {
                        float cl = 0.0f, cr = 0.0f;
                        if (run)
                        {
                            const auto slot = static_cast<std::size_t>(j % 64);
                            if (slot == 0)
                                doraziClouds[k].processRun(*banks[k], frequency, moved ? samplePositions[k].data() + i : nullptr,
                                                           positions[k], pan, runL.data(), runR.data(), std::min(64, n - j));
                            cl = runL[slot];
                            cr = runR[slot];
                        }
                        else
                            doraziClouds[k].process(*banks[k], frequency, moved ? samplePositions[k][i] : positions[k], pan,
                                                    cl, cr);
                        if (shape)
                        {
                            cl = vectorSculpt(cl, plan.sculptWeights, plan.sculptDepth[k]);
                            cr = vectorSculpt(cr, plan.sculptWeights, plan.sculptDepth[k]);
                        }
                        l += amount * (cl * gain - l);
                        r += amount * (cr * gain - r);
                    }
                    busL[j] = l;
                    busR[j] = r;
                }
            }
            if (levelGlides[k])
                for (int j = from; j < to; ++j)
                    glidingScales[k][static_cast<std::size_t>(j)] = busGain(k, glidingScales[k][static_cast<std::size_t>(j)]);
        }
        decimatorSwitch.circuitSource = circuitSourceSounds(plan.gains);

        if (subHeard && !subGlides)
        {
            float* out = sub.data() + at;
            subOscillator.renderSamples(subSource.position, 0.0, OscWarpMode::off, 0.0f, out, n);
            const SubGain gain = subSource.gain;
            for (int j = 0; j < n; ++j)
                out[j] = gain(out[j]);
        }
        else if (subHeard)
        {
            float* out = sub.data() + at;
            const bool* heard = subHeardAt.data() + at;
            for (int j = 0; j < n;)
            {
                if (!heard[j])
                {
                    out[j++] = 0.0f;
                    continue;
                }
                int end = j + 1;
                while (end < n && heard[end])
                    ++end;
                subOscillator.renderSamples(subSource.position, 0.0, OscWarpMode::off, 0.0f, out + j, end - j);
                j = end;
            }
            SubGain gain = subSource.gain;
            for (int j = 0; j < n; ++j)
            {
                gain.level = subLevels[at + static_cast<std::size_t>(j)];
                gain.factor = subFactors[at + static_cast<std::size_t>(j)];
                out[j] = gain(out[j]);
            }
        }

        for (std::size_t k = 0; k < oscillatorCount && !immediate; ++k)
            if (renders[k])
                addBusTargets(k);
        // A sum's run, all zeros when no source reached it yet (as the
        // per-sample sums start at +0).
        auto sumRun = [&](Sum t) {
            if (!touched[t])
            {
                std::fill_n(sums[t].data() + at, n, 0.0f);
                touched[t] = true;
            }
            return sums[t].data() + at;
        };
        // A mono source into the three routes with its route gains; a silent one adds only zeros.
        auto addMono = [&](const float* v, float gainA, float gainB, float gainC) {
            float* aL = sumRun(sumFilter1Left);
            float* aR = sumRun(sumFilter1Right);
            float* bL = sumRun(sumFilter2Left);
            float* bR = sumRun(sumFilter2Right);
            float* cL = sumRun(sumDirectLeft);
            float* cR = sumRun(sumDirectRight);
            for (int j = 0; j < n; ++j)
                addMonoToRouter(v[j], gainA, gainB, gainC, aL[j], aR[j], bL[j], bR[j], cL[j], cR[j]);
        };
        if (ring)
            addRingRun(&carriers[0][0], &modulators[0][0], maxStretch, largest, unison.leftGains, unison.rightGains,
                       ringScale, ringGlides ? ringScales.data() + at : nullptr, split12, sumRun(sumFilter1Left),
                       sumRun(sumFilter1Right), sumRun(sumFilter2Left), sumRun(sumFilter2Right), n);
        // The same with each sample's routing gains.
        auto addMonoGliding = [&](const float* v, std::size_t first) {
            float* aL = sumRun(sumFilter1Left);
            float* aR = sumRun(sumFilter1Right);
            float* bL = sumRun(sumFilter2Left);
            float* bR = sumRun(sumFilter2Right);
            float* cL = sumRun(sumDirectLeft);
            float* cR = sumRun(sumDirectRight);
            const float* gainA = routeGainRuns[first].data() + at;
            const float* gainB = routeGainRuns[first + 1].data() + at;
            const float* gainC = routeGainRuns[first + 2].data() + at;
            for (int j = 0; j < n; ++j)
                addMonoToRouter(v[j], gainA[j], gainB[j], gainC[j], aL[j], aR[j], bL[j], bR[j], cL[j], cR[j]);
        };
        if (subHeard && routeGainsGlide)
            addMonoGliding(sub.data() + at, 0);
        else if (subHeard)
            addMono(sub.data() + at, routeGains[0].current, routeGains[1].current, routeGains[2].current);
        if (!noiseSilent && routeGainsGlide)
            addMonoGliding(noise.data() + at, 3);
        else if (!noiseSilent)
            addMono(noise.data() + at, routeGains[3].current, routeGains[4].current, routeGains[5].current);
        reached = touched;
    };
    auto filterRun = [&](int from, int to) {
        settleWaitingFilters();
        const auto at = static_cast<std::size_t>(from);
        auto input = [&](Sum s) { return reached[s] ? sums[s].data() + at : silence.data(); };
        processFilterRouterBlock({ input(sumFilter1Left), input(sumFilter1Right), input(sumFilter2Left), input(sumFilter2Right),
                                   input(sumDirectLeft), input(sumDirectRight) },
                                 to - from, filteredLeft.data() + at, filteredRight.data() + at);
    };
    // The router's run of the stretch takes the clean route's block runs from
    // the first sample in every pair it runs: serial pairs always run; a
    // parallel pair is passed over while it rests silent, else runs in one
    // block run when no sample of its inputs is quiet (or sample by sample).
    auto filterPairsRunCleanBlocks = [&] {
        const bool clean1 = CharacterFilter::pairRunsCleanBlocks(filter1Left, filter1Right);
        const bool clean2 = CharacterFilter::pairRunsCleanBlocks(filter2Left, filter2Right);
        const int mode = std::clamp(parameters.filterPair12.routing, 0, 3);
        if (mode == 1 || mode == 2)
            return clean1 && clean2;
        auto parallelPair = [&](std::size_t index, bool clean, Sum sumL, Sum sumR) {
            const float* inL = reached[sumL] ? sums[sumL].data() : silence.data();
            const float* inR = reached[sumR] ? sums[sumR].data() : silence.data();
            std::int32_t quiet = 0;
            std::uint32_t any = 0u;
            for (int j = 0; j < count; ++j)
            {
                const std::uint32_t magnitudes =
                    (std::bit_cast<std::uint32_t>(inL[j]) | std::bit_cast<std::uint32_t>(inR[j])) & 0x7fffffffu;
                quiet += static_cast<std::int32_t>(magnitudes == 0u);
                any |= magnitudes;
            }
            if (any == 0u && filterSilentSamples[index] >= filterSilenceHold)
                return true;
            return clean && quiet == 0;
        };
        return parallelPair(0, clean1, sumFilter1Left, sumFilter1Right)
               && parallelPair(1, clean2, sumFilter2Left, sumFilter2Right);
    };
    // With the sources rendered ahead, a filter run may go on across the
    // control blocks that leave the filters and the router's settings as they
    // are (nothing glides; the router reads its frame fields at a run's start).
    bool filtersAhead = false;
    int filterFrom = 0; // the first sample the filters have not run yet
    // Control blocks that can only retune the filters while both filters
    // run the clean route's block runs throughout: the control blocks run
    // first, each keeping the tunings the filters held up to it, and the
    // filters then run once across the stretch, taking each kept tuning up
    // to its control block's sample. A retune of such a filter writes only
    // what the tunings hold, and a control block reads nothing a run writes.
    bool filtersBehind = false;
    auto routerFieldsSame = [](const VoiceModulationFrame& a, const VoiceModulationFrame& b) {
        const float x[] = { a.filter1Drive, a.filter2Drive, a.filter1Mix, a.filter2Mix, a.filterStereoSpread, a.filterBalance };
        const float y[] = { b.filter1Drive, b.filter2Drive, b.filter1Mix, b.filter2Mix, b.filterStereoSpread, b.filterBalance };
        return std::memcmp(x, y, sizeof x) == 0;
    };
    bool filtersLast = false; // the filters run over the whole stretch after everything else
    RouterSettings routerAtRun; // the router's settings where the filters would run (filtersLast)
    // A stretch whose filters run once, over all of it, at its end: with a
    // pairing they run with the amplitude stage below, on the router's
    // settings of that point, where they may wait for the next voice's.
    // (Nothing after that point reaches the filters, their inputs or the
    // router but a glide's retune.)
    const bool pairsAsked = !glides && callPairing != nullptr && callPairing->store != nullptr
                            && count <= maxRouterBlock;
    const bool filtersMayDefer = pairsAsked && filterRouterPairs();
    // That answer for filterLeanStretch while no filter run or control block
    // came between (-1: ask again).
    int pairsKnown = pairsAsked ? static_cast<int>(filtersMayDefer) : -1;
    // A stretch whose control blocks stop the filter runs (they may retune
    // them) keeps the runs behind them instead: each run's end and router
    // settings, each control block's retunes kept for the filters to take
    // when they run, all at the stretch's end, beside a waiting voice's or
    // waiting themselves (the call's last stretch; see runFilterSegments).
    // (Raw storage: an empty optional of it would still be zero-filled at every stretch.)
    static_assert(std::is_trivially_destructible_v<FilterDeferral>);
    alignas(FilterDeferral) std::byte keptBytes[sizeof(FilterDeferral)];
    FilterDeferral* kept = nullptr;
    bool keeping = false;
    auto filterRunOrKeep = [&](int from, int to) {
        pairsKnown = -1;
        if (keeping && !kept->flushed && kept->segments.count < DeferredFilterSegments::maxSegments)
        {
            auto& d = kept->segments;
            auto input = [&](Sum s) { return reached[s] ? sums[s].data() : silence.data(); };
            kept->inputs = { input(sumFilter1Left), input(sumFilter1Right), input(sumFilter2Left),
                             input(sumFilter2Right), input(sumDirectLeft),   input(sumDirectRight) };
            d.ends[static_cast<std::size_t>(d.count)] = to;
            d.routers[static_cast<std::size_t>(d.count)] = routerSettings();
            ++d.count;
            if (d.count < DeferredFilterSegments::maxSegments)
                d.retunes[static_cast<std::size_t>(d.count)] = {};
            return;
        }
        if (keeping)
            flushDeferredFilters(*kept);
        filterRun(from, to);
    };
    auto renderRun = [&](int from, int to) {
        if (!sourcesOnce && !sourcesAhead)
            sourceRun(from, to);
        if (filtersAhead || filtersBehind)
            return;
        if (filtersMayDefer && from == 0 && to == count)
        {
            filtersLast = true;
            routerAtRun = routerSettings();
            return;
        }
        filterRunOrKeep(from, to);
    };

    if (sourcesOnce)
        sourceRun(0, count);
    if (!controlStops && routed)
    {
        // Resting routes, settled control blocks: the blocks met only count
        // down; the last sample's routes are evaluated after the envelope's
        // sample before. The filters run with the amplitude stage below, on
        // the router's settings of this point.
        if (!sourcesOnce && !sourcesAhead)
            sourceRun(0, count);
        filtersLast = true;
        routerAtRun = routerSettings();
        if (count >= 2)
        {
            (void)envelopes[0].processBlock(envelope.data(), count - 1);
            advanceUnreadGenerators(count - 2, false);
            crossSkippedControlBlocks(count - 2);
            feedGlobalsAt(count - 1);
            evaluateModulation();
            crossSkippedControlBlocks(1);
        }
        envelope[static_cast<std::size_t>(count - 1)] = envelopes[0].processSample();
    }
    else if (!controlStops)
    {
        // The filters run with the amplitude stage below, where they may wait
        // for the next voice's.
        if (!sourcesOnce && !sourcesAhead)
            sourceRun(0, count);
        filtersLast = true;
        routerAtRun = routerSettings();
    }
    else
    {
        // Runs up to each control block met, which may then retune the
        // oscillators and filters; its smoothers and clock (and, with routes,
        // the envelope, the generators and the routes' frame) are brought to
        // that sample first.
        int done = 0;       // samples rendered
        int clock = 0;      // samples whose smoother and clock steps are taken (the first one's already)
        int enveloped = 0;  // amplitude envelope samples taken (routed stops)
        int glided = 0;     // samples whose glide steps are taken (the first one's already)
        auto glideTo = [&](int sample) {
            for (; glided < sample && glideSamplesLeft >= 1; ++glided)
                updateGlide();
            glided = std::max(glided, sample); // the steps after the glide's end do nothing
        };
        // Routes evaluated at every sample: the amplitude envelope's sample
        // before, then the routes at the control countdown that sample sees;
        // or, where the sources allow, in runs whose last evaluation leaves
        // the frame and the source record whole and whose others give the
        // frame floats the stretch reads (the moved slots' waves and levels
        // and the wave of all). While the control blocks hand the generators
        // nothing (their settings at rest, no route reaching them), every
        // sample is evaluated ahead in such runs, with every float the routes
        // reach: each control block met then takes its sample's frame from
        // those (a frame holds 0 wherever no route reaches).
        int evaluated = 0; // the last sample whose routes are evaluated
        std::array<std::int16_t, maxRunFields> runFields {};
        int runFieldCount = 0;
        auto addRunField = [&](int field) {
            for (int f = 0; f < runFieldCount; ++f)
                if (runFields[static_cast<std::size_t>(f)] == field)
                    return true;
            if (runFieldCount == maxRunFields)
                return false;
            runFields[static_cast<std::size_t>(runFieldCount++)] = static_cast<std::int16_t>(field);
            return true;
        };
        if (sampleSlots != 0u)
        {
            addRunField(frameField(offsetof(VoiceModulationFrame, allOscWave)));
            for (std::size_t k = 0; k < oscillatorCount; ++k)
                if (((sampleSlots >> k) & 1u) != 0u)
                {
                    addRunField(frameField(offsetof(VoiceModulationFrame, oscWave)) + static_cast<int>(k));
                    addRunField(frameField(offsetof(VoiceModulationFrame, oscLevel)) + static_cast<int>(k));
                }
        }
        const int movedCount = runFieldCount;
        // A gliding pitch moves the key, a route source, at every sample: the
        // routes are then evaluated one sample at a time, each after its
        // sample's glide step, and never ahead of the runs (the glide retunes
        // the oscillators at its own points).
        const bool routeRuns = routeRunsInCall && !glides;
        bool ahead = sampleRoutes && routeRuns && generatorControlsAtRest();
        for (const std::size_t i : modulationMatrix.evaluatedRoutes())
        {
            if (!ahead)
                break;
            const auto& m = modulationMatrix;
            const auto code = static_cast<std::int32_t>(m.slots[i].destination);
            ahead = !(code >= firstGeneratorDestination && code <= lastGeneratorDestination)
                    && (m.prepared[i].frameIndex < 0 || addRunField(m.prepared[i].frameIndex));
        }
        const int fieldCount = ahead ? runFieldCount : movedCount;
        auto& fieldRows = scratch.fieldRows;
        // recordSampleFields over samples first.. of a run, from its rows.
        auto rowOfField = [&](int field) -> const float* {
            for (int f = 0; f < movedCount; ++f)
                if (runFields[static_cast<std::size_t>(f)] == field)
                    return fieldRows[static_cast<std::size_t>(f)].data();
            return nullptr;
        };
        auto recordSampleRun = [&](std::size_t first, std::size_t run) {
            const float* all = rowOfField(frameField(offsetof(VoiceModulationFrame, allOscWave)));
            for (std::size_t k = 0; k < oscillatorCount; ++k)
            {
                if (((sampleSlots >> k) & 1u) == 0u)
                    continue;
                const float* wave = rowOfField(frameField(offsetof(VoiceModulationFrame, oscWave)) + static_cast<int>(k));
                const float* level = rowOfField(frameField(offsetof(VoiceModulationFrame, oscLevel)) + static_cast<int>(k));
                const float base = slotPositionBase(k);
                float* positions = samplePositions[k].data();
                for (std::size_t j = first; j < first + run; ++j)
                    positions[j] = clampTo(base + wave[j] + all[j], 0.0f, 1.0f);
                const auto& source = parameters.oscillatorSources[k];
                const std::int32_t law = parameters.sourceLevelLaw;
                const bool enabled = parameters.oscillatorEnabled[k] != 0;
                const float smoothed = smoothers.oscLevel[k].current;
                const bool inKeyRange = midiNote >= source.vectorSample.keyLow && midiNote <= source.vectorSample.keyHigh;
                const float weight = vectorMixerCache.weights[k];
                sourceGainRun<false, true>(law, enabled, &smoothed, level + first, inKeyRange, weight,
                                           glidingScales[k].data() + first, static_cast<int>(run));
            }
        };
        auto evaluateThrough = [&](int last) {
            while (routeRuns && evaluated < last)
            {
                const int run = std::min(last - evaluated, routeRunLength);
                const bool whole = evaluated + run == last;
                const auto first = static_cast<std::size_t>(evaluated + 1);
                evaluateRouteRun(run, evaluated + 1, envelope.data() + enveloped, runFields.data(), fieldCount,
                                 &fieldRows[0][first], maxStretch, whole);
                recordSampleRun(first, static_cast<std::size_t>(run));
                // The frame holds the run's last evaluation (whole, or its moved floats).
                float* frameFloats = reinterpret_cast<float*>(&modulationFrame);
                for (int f = 0; f < movedCount; ++f)
                    frameFloats[runFields[static_cast<std::size_t>(f)]] =
                        fieldRows[static_cast<std::size_t>(f)][first + static_cast<std::size_t>(run) - 1];
                evaluated += run;
                enveloped += run;
            }
            settleRouteRunClocks();
            const int held = controlCountdown;
            for (; evaluated < last; ++enveloped)
            {
                envelope[static_cast<std::size_t>(enveloped)] = envelopes[0].processSample();
                ++evaluated;
                controlCountdown = held - (evaluated - 1 - clock);
                glideTo(evaluated);
                feedGlobalsAt(evaluated);
                evaluateModulation();
                recordSampleFields(evaluated);
            }
            controlCountdown = held;
        };
        // The frame of sample stop, evaluated ahead. (The last sample's,
        // kept in raw storage: the other stretches take no zero fill of it.)
        static_assert(std::is_trivially_destructible_v<VoiceModulationFrame>);
        alignas(VoiceModulationFrame) std::byte lastFrameBytes[sizeof(VoiceModulationFrame)];
        const VoiceModulationFrame* lastFrame = nullptr;
        auto fieldsInto = [&](VoiceModulationFrame& into, int stop) {
            float* frameFloats = reinterpret_cast<float*>(&into);
            for (int f = 0; f < fieldCount; ++f)
                frameFloats[runFields[static_cast<std::size_t>(f)]] =
                    fieldRows[static_cast<std::size_t>(f)][static_cast<std::size_t>(stop)];
        };
        auto frameAt = [&](int stop) {
            modulationFrame = {};
            fieldsInto(modulationFrame, stop);
        };
        // A control block's frame beside the one the pending filter run reads.
        alignas(VoiceModulationFrame) std::byte nextFrameBytes[sizeof(VoiceModulationFrame)];
        sourcesAhead = sourcesAhead && ahead;
        filtersAhead = sourcesAhead && smootherCountdown <= 0;
        // Each control block met ends a segment of kept tunings (filters 1
        // left, 1 right, 2 left, 2 right); the last one's are the filters' own.
        constexpr int maxTuningSegments = maxStretch / 8 + 1; // control blocks come every 8 host samples
        std::array<CleanTuning, 4 * maxTuningSegments> tunings;
        std::array<int, maxTuningSegments> tuningEnds;
        int tuningSegments = 0;
        const std::array<CharacterFilter*, 4> pairFilters { &filter1Left, &filter1Right, &filter2Left, &filter2Right };
        filtersBehind = sourcesOnce && (count - 1) / std::max(tuningInterval, 1) + 2 <= maxTuningSegments
                        && filterPairsRunCleanBlocks();
        keeping = filtersMayDefer && !filtersBehind && !rowRoutes;
        if (keeping)
        {
            kept = ::new (static_cast<void*>(keptBytes)) FilterDeferral();
            kept->segments.retunes[0] = {};
            kept->outLeft = filteredLeft.data();
            kept->outRight = filteredRight.data();
        }
        auto keepTunings = [&](int end) {
            for (std::size_t f = 0; f < 4; ++f)
                tunings[4 * static_cast<std::size_t>(tuningSegments) + f] = pairFilters[f]->cleanTuning();
            tuningEnds[static_cast<std::size_t>(tuningSegments++)] = end;
        };
        auto runFiltersBehind = [&] {
            pairsKnown = -1;
            keepTunings(count);
            // Whether a pair's two filters hold the same tunings throughout.
            auto sidesAlike = [&](std::size_t first) {
                for (std::size_t i = first; i < 4 * static_cast<std::size_t>(tuningSegments); i += 4)
                    if (std::memcmp(&tunings[i], &tunings[i + 1], sizeof(CleanTuning)) != 0)
                        return false;
                return true;
            };
            const std::array<bool, 2> alike { sidesAlike(0), sidesAlike(2) };
            std::array<CleanTuningRun, 4> runs;
            for (std::size_t f = 0; f < 4; ++f)
            {
                runs[f] = { &tunings[f], 4, tuningEnds.data(), tuningSegments, 0, -1, alike[f / 2] };
                pairFilters[f]->followTunings(&runs[f]);
            }
            filterRun(0, count);
            const auto last = 4 * static_cast<std::size_t>(tuningSegments - 1);
            for (std::size_t f = 0; f < 4; ++f)
            {
                pairFilters[f]->followTunings(nullptr);
                pairFilters[f]->useCleanTuning(tunings[last + f]);
            }
            if (tuningSegments > 1)
                filterSamplesAcrossRetunes += static_cast<std::uint64_t>(count);
        };
        // Resting routes whose control blocks can only retune the filters:
        // the generators nobody reads take the samples up to each control
        // block met in one catch-up before anything reads them (their block
        // entries step as the single ones would), and the performance
        // sources are filled at the first one (no input moves inside the call).
        const bool unreadInBatch = routed && sourcesOnce;
        int unreadPending = 0;
        bool unreadDefer = false;
        bool performanceFilled = false;
        auto catchUpUnread = [&] {
            if (unreadPending > 0)
                advanceUnreadGenerators(unreadPending, unreadDefer);
            unreadPending = 0;
        };
        if (ahead)
        {
            evaluateThrough(count - 1);
            lastFrame = ::new (static_cast<void*>(lastFrameBytes)) VoiceModulationFrame(modulationFrame);
            if (sourcesAhead)
                sourceRun(0, count);
        }
        while (done < count)
        {
            const int controlStop = controlCountdown > count - 1 - clock ? count : clock + controlCountdown;
            int stop = controlStop;
            if (glides && glideSamplesLeft >= 1)
            {
                // The next sample whose glide step retunes (glideSamplesLeft
                // reaches a multiple of the interval, or 0).
                const int interval = std::max(tuningInterval, 1);
                const int remainder = glideSamplesLeft % interval;
                const int retune = glided + (remainder == 0 ? interval : remainder);
                if (retune < count)
                    stop = std::min(stop, retune);
            }
            if (sampleRoutes)
                evaluateThrough(stop - 1);
            renderRun(done, stop);
            done = stop;
            if (stop == count)
            {
                if (filtersAhead && filtersMayDefer && filterFrom == 0)
                {
                    filtersLast = true;
                    routerAtRun = routerSettings();
                }
                else if (filtersAhead)
                    filterRunOrKeep(filterFrom, count);
                if (filtersBehind)
                    runFiltersBehind();
                break;
            }
            glideTo(stop);
            if (stop != controlStop)
                continue;
            // The control block of sample stop, after that sample's smoother steps.
            skipControlRateSmoothers(stop - clock);
            if (filtersAhead)
            {
                // The filters run up to here first, on the frame they ran
                // with, unless this control block leaves them and the
                // router's settings as they are.
                auto* next = ::new (static_cast<void*>(nextFrameBytes)) VoiceModulationFrame();
                fieldsInto(*next, stop);
                if (!filterStepHolds(*next) || !routerFieldsSame(modulationFrame, *next))
                {
                    filterRunOrKeep(filterFrom, stop);
                    filterFrom = stop;
                }
                modulationFrame = *next;
            }
            else if (ahead)
                frameAt(stop);
            else if (sampleRoutes)
                evaluateThrough(stop); // the frame of sample stop (its countdown at 1)
            else if (routeStops || (routed && stop == count - 1))
            {
                // The routes' frame of sample stop, evaluated after the
                // envelope's sample before; the samples between feed nobody.
                catchUpUnread();
                controlCountdown = 1;
                (void)envelopes[0].processBlock(envelope.data() + enveloped, stop - enveloped);
                enveloped = stop;
                advanceUnreadGenerators(stop - 1 - clock, false);
                feedGlobalsAt(stop);
                evaluateModulation();
            }
            else
            {
                // Resting routes: the generators reach sample stop unread.
                // Their clocks may run up a debt while the control block
                // neither held a generator setting nor hands one (the frame of
                // resting routes holds none): it cannot tell.
                controlCountdown = 1;
                if (routed)
                {
                    const bool defer = generatorControlsAtRest();
                    if (!unreadInBatch)
                        advanceUnreadGenerators(stop - clock, defer);
                    else
                    {
                        if (defer != unreadDefer)
                            catchUpUnread();
                        unreadPending += stop - clock;
                        unreadDefer = defer;
                    }
                }
                if (!unreadInBatch || !performanceFilled)
                    fillPerformanceSources();
                performanceFilled = true;
            }
            clock = stop;
            controlCountdown = 0;
            if (filtersBehind)
                keepTunings(stop);
            filterDeferral = keeping && !kept->flushed ? kept : nullptr;
            pairsKnown = -1;
            runControlBlock();
            filterDeferral = nullptr;
        }
        catchUpUnread();
        glideTo(count - 1);
        skipControlRateSmoothers(count - 1 - clock);
        if (routed && clock < count - 1 && !sampleRoutes)
        {
            // The last sample's frame, as the per-sample chain leaves it.
            (void)envelopes[0].processBlock(envelope.data() + enveloped, count - 1 - enveloped);
            enveloped = count - 1;
            advanceUnreadGenerators(count - 2 - clock, false);
            controlCountdown -= count - 2 - clock;
            feedGlobalsAt(count - 1);
            evaluateModulation();
            controlCountdown -= 1;
        }
        else
            controlCountdown -= count - 1 - clock;
        if (lastFrame != nullptr)
            modulationFrame = *lastFrame;
        if (routed)
            envelope[static_cast<std::size_t>(count - 1)] = envelopes[0].processSample();
    }
    sideOutputs = lastSides;

    LeanStretchEnd end;
    end.left = left;
    end.right = right;
    end.count = count;
    end.circuitBefore = circuitBefore;
    end.reference = reference;
    end.envelopeGain = envelopeGain;
    end.ampLevel = ampLevel;
    end.outputLevel = outputLevel;
    end.outputGlides = outputGlides;
    end.router = routerAtRun;
    end.envelope = envelope.data();
    end.outputLevels = outputLevels.data();
    if (keeping && !kept->flushed && kept->segments.count > 0)
    {
        end.segments = &kept->segments;
        return filterLeanStretch(kept->inputs, end, filteredLeft.data(), filteredRight.data(),
                                 hostSamples == hostLimit && count == length);
    }
    if (filtersLast)
    {
        auto input = [&](Sum s) { return reached[s] ? sums[s].data() : silence.data(); };
        const RouterInputs in { input(sumFilter1Left), input(sumFilter1Right), input(sumFilter2Left),
                                input(sumFilter2Right), input(sumDirectLeft),   input(sumDirectRight) };
        return filterLeanStretch(in, end, filteredLeft.data(), filteredRight.data(),
                                 hostSamples == hostLimit && count == length, pairsKnown);
    }
    return finishLeanStretch(end, filteredLeft.data(), filteredRight.data());
}
} // namespace tembra
