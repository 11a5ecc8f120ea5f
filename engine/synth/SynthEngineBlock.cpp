// Synth engine: the block loop. Events, the voice spans, the stage-wise
// path of quiet blocks, the per-sample loop with the global generators'
// hand-over, and the output stage.
#include "engine/synth/SynthEngine.h"

#include "engine/core/DspFlush.h"
#include "engine/modulation/ModSource.h"
#include "engine/synth/SynthEngineDetail.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
using namespace synth_engine_detail;

void SynthEngine::handleEvent(const MidiEvent& event) noexcept
{
    MidiEvent e = event;
    if (!dispatch.applyFixedVelocity(e))
        return;
    handleReferenceRandomEvent(e);
    if (e.type == MidiEventType::noteOn)
    {
        if (e.velocity > 0.0f)
            liveRack->noteOn();
        liveRack->setKeyOffset(static_cast<float>(clampTo(e.note, 0, 127) - 60));
        notifyGlobalModulatorsOfNote(!dispatch.anyKeyDown());
        vectorMotion.noteOn();
    }
    dispatch.dispatch(e);
}

bool SynthEngine::canRenderVoiceSpan(int numSamples, int numEvents) const noexcept
{
    if (current->voiceMode != 0 || performance.needsTick())
        return false;
    if (voiceSpanSettingsAllow(numSamples))
        return numEvents == 0;
    // Moving global generators are run ahead of the voices, to the block's end
    // or to its next event (never in the reference mode, which keeps the
    // per-sample loop for them).
    return !sampleBySampleReference && numSamples >= 1 && static_cast<std::size_t>(numSamples) <= spanLeft.size()
           && movingGlobalsAllowSpan();
}

bool SynthEngine::movingGlobalsAllowSpan() const noexcept
{
    // The span's generators may run ahead when nothing the engine evaluates
    // per sample feeds back into them or into the voices: no global routes
    // or additional modulation (the frame stays empty). Scene modulation by
    // the vector motion may run: it rewrites the engine's record and the
    // rack's mixes at the loop's samples, which the voices read only at the
    // next intake.
    return !globalModulationInUse() && !matrix.hasAdditionalRoutes && dependencySet == 0;
}

void SynthEngine::runGlobalSpan(int from, int to) noexcept
{
    // The same steps as the per-sample loop's, in its order: the motion, the
    // generators, and after the block's first sample the rate contours its
    // evaluation applies (an empty frame, the same settings at every later one).
    frame = ModulationFrame {}; // as the loop has it (nothing evaluates into it)
    GlobalOutputs g;
    for (int s = from; s < to; ++s)
    {
        const auto u = static_cast<std::size_t>(s);
        vectorOutput = vectorMotion.processSample();
        runGlobalGenerators(g);
        spanGenerators[u] = { g, vectorOutput };
        Voice::GlobalInputRow& row = spanGlobals[u];
        row.generators.lfo = g.lfo;
        row.generators.mseg = g.mseg;
        row.generators.lorenzZ = { g.lorenzZ1, g.lorenzZ2 };
        row.generators.phase = g.phases;
        row.phasesWanted = g.phasesWanted;
        row.vectorMotion = { vectorOutput.x, vectorOutput.y };
        if (s == 0)
            applyRateContours(true);
    }
}

bool SynthEngine::canRenderQuiet(int numSamples) const noexcept
{
    return voiceSpanSettingsAllow(numSamples) && canRenderStageWise();
}

bool SynthEngine::voiceSpanSettingsAllow(int numSamples) const noexcept
{
    const SynthParameters& c = *current;
    if (numSamples < 1)
        return false;
    if (static_cast<std::size_t>(numSamples) > spanLeft.size())
        return false;
    if (c.vectorMotion.enabled)
        return false;
    for (int k = 0; k < lfoCount; ++k)
        if (c.lfos[static_cast<std::size_t>(k)].scope == 0 && (k < 4 || lfoEnabled(k)))
            return false;
    for (int k = 0; k < msegCount; ++k)
        if (msegScopeField(c, k) == 0)
            return false;
    return !sceneModulationActive && !globalModulationInUse();
}

void SynthEngine::renderVoiceRounds(float* left, float* right, int numSamples, int offset, int limit,
                                    DecimationPairing& pairing) noexcept
{
    // Every sounding voice's call in turns: each round renders every voice up
    // to the same sample, in voice order (so each sample takes the voices'
    // contributions in that order), one stretch each while their stretches
    // meet, so that a voice's stretch may wait for the next voice's.
    const Voice::GlobalInputRow* rows = spanGlobalsMove ? spanGlobals.data() + offset : nullptr;
    std::array<bool, maxVoices> inCall {};
    for (int i = 0; i < limit; ++i)
    {
        Voice& v = pool[i];
        if (!v.isActive())
            continue;
        if (rows == nullptr)
        {
            voice_inputs::setVectorMotionOffsets(v, 0.0f, 0.0f);
            voice_inputs::setGlobalModulationGenerators(v, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
            v.globalGeneratorInputs() = {};
        }
        v.feedGlobalInputs(rows);
        v.beginBlockCall(&pairing);
        inCall[static_cast<std::size_t>(i)] = true;
    }
    int start = 0;
    while (start < numSamples)
    {
        // The round ends with the first sounding voice's next stretch (a
        // voice whose stretches end elsewhere splits one there).
        int end = numSamples;
        for (int i = 0; i < limit; ++i)
            if (inCall[static_cast<std::size_t>(i)] && pool[i].isActive())
            {
                if (pool[i].stretchesMeetInRounds())
                    end = std::min(numSamples, start + std::max(pool[i].nextStretchHostSamples(), 1));
                break;
            }
        for (int i = 0; i < limit; ++i)
            if (inCall[static_cast<std::size_t>(i)])
                pool[i].renderCallUntil(left, right, start, end);
        start = end;
    }
    for (int i = 0; i < limit; ++i)
        if (inCall[static_cast<std::size_t>(i)])
            pool[i].endBlockCall();
    pairing.settle();
    pairedDecimations += pairing.pairedStretches();
    pairedFilterStretches += pairing.pairedFilterStretches();
}

void SynthEngine::renderVoiceSpan(int numSamples, bool collectTelemetry, int offset) noexcept
{
    const bool graph = current->audioGraphEnabled;
    std::fill_n(spanLeft.begin() + offset, numSamples, 0.0f);
    std::fill_n(spanRight.begin() + offset, numSamples, 0.0f);
    if (graph)
        std::fill_n(spanSends.begin() + offset, numSamples, std::array<float, 6> {});
    float* left = spanLeft.data() + offset;
    float* right = spanRight.data() + offset;
    const int limit = current->voiceMode != 0 ? 1 : dispatch.polyphonyLimit; // mono and legato play voice 0
    // Voices rendered block-wise run their serial filters and decimate two at
    // a time (see DecimationPairing.h), when two or more sound.
    DecimationPairing pairing(pairDecimations, pairFilters ? waitingFilters.get() : nullptr,
                              pairFilters ? filterGroupScratch.get() : nullptr);
    int sounding = 0;
    for (int i = 0; i < limit && sounding < 2; ++i)
        sounding += pool[i].isActive() ? 1 : 0;
    DecimationPairing* const pairs = (pairDecimations || pairFilters) && sounding >= 2 ? &pairing : nullptr;
    if (pairs != nullptr && pairFilters && !graph && !collectTelemetry)
    {
        int meeting = 0;
        for (int i = 0; i < limit && meeting < 2; ++i)
            meeting += pool[i].stretchesMeetInRounds() ? 1 : 0;
        if (meeting >= 2)
        {
            renderVoiceRounds(left, right, numSamples, offset, limit, pairing);
            return;
        }
    }
    for (int i = 0; i < limit; ++i)
    {
        Voice& v = pool[i];
        if (!v.isActive())
            continue;
        const Voice::GlobalInputRow* rows = spanGlobalsMove ? spanGlobals.data() + offset : nullptr;
        if (rows == nullptr)
        {
            voice_inputs::setVectorMotionOffsets(v, 0.0f, 0.0f);
            voice_inputs::setGlobalModulationGenerators(v, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
            v.globalGeneratorInputs() = {};
        }
        if (!graph && !collectTelemetry)
        {
            v.feedGlobalInputs(rows);
            v.renderBlock(left, right, numSamples, pairs);
            continue;
        }
        pairing.settle();
        for (int k = 0; k < numSamples; ++k)
        {
            if (!v.isActive())
                break;
            if (rows != nullptr)
                v.takeGlobalInputs(rows[k]);
            v.processSample(left[k], right[k], collectTelemetry && k == numSamples - 1, false, 0u);
            if (graph)
            {
                auto& sends = spanSends[static_cast<std::size_t>(offset + k)];
                for (int j = 0; j < 6; ++j)
                    sends[static_cast<std::size_t>(j)] += v.getGraphSendOutputs()[static_cast<std::size_t>(j)];
            }
        }
    }
    pairing.settle();
    pairedDecimations += pairing.pairedStretches();
    pairedFilterStretches += pairing.pairedFilterStretches();
}

void SynthEngine::renderVoices(int offset, int numSamples, bool collectTelemetry) noexcept
{
    // The telemetry capture of the last sample needs the per-sample call; the
    // samples before it still render as a block.
    if (collectTelemetry && numSamples > 1 && !current->audioGraphEnabled)
    {
        renderVoiceSpan(numSamples - 1, false, offset);
        renderVoiceSpan(1, true, offset + numSamples - 1);
        return;
    }
    renderVoiceSpan(numSamples, collectTelemetry, offset);
}

bool SynthEngine::canRenderStageWise() const noexcept
{
    // Nothing global moves within a span and no stage feeds an earlier one:
    // no global routes or additional modulation, no scene modulation (the
    // vector motion is off, so it outputs 0 all block) and no audio graph.
    // Then every stage may run over the whole span.
    return !current->audioGraphEnabled && !vectorMotion.getParameters().enabled && !sceneModulationActive
           && !globalModulationInUse() && !matrix.hasAdditionalRoutes && dependencySet == 0;
}

void SynthEngine::renderStageWise(float* left, float* right, int offset, int numSamples, bool telemetry,
                                  int scopeDecimation) noexcept
{
    // The global generators run for nobody; the vector motion keeps its phase.
    vectorOutput = vectorMotion.processSamples(numSamples);
    if (offset == 0)
        applyRateContours(true);
    renderOutputStretch(left, right, offset, numSamples, telemetry, scopeDecimation);
}

bool SynthEngine::outputMayRunBehind() const noexcept
{
    return !sampleBySampleReference && !current->audioGraphEnabled && !globalModulationInUse()
           && !matrix.hasAdditionalRoutes && dependencySet == 0;
}

void SynthEngine::renderOutputStretch(float* left, float* right, int offset, int numSamples, bool telemetry,
                                      int scopeDecimation) noexcept
{
    if (numSamples < 1)
        return;
    float* l = spanLeft.data() + offset;
    float* r = spanRight.data() + offset;
    left += offset;
    if (right != nullptr)
        right += offset;
    liveRack->processBlock(l, r, numSamples);

    if (tailCountdown >= 1)
    {
        const int m = std::min(numSamples, static_cast<int>(tailCountdown));
        float* tl = tailLeft.data();
        float* tr = tailRight.data();
        std::fill_n(tl, m, 0.0f);
        std::fill_n(tr, m, 0.0f);
        transitionRack->processBlock(tl, tr, m);
        for (int s = 0; s < m; ++s)
        {
            const float fade = std::min(static_cast<float>(tailCountdown) / static_cast<float>(0.2 * sampleRate), 1.0f);
            const float gTail = handOffLevel * fade;
            l[s] += tl[s] * gTail;
            r[s] += tr[s] * gTail;
            --tailCountdown;
        }
    }

    outputStageBlock(l, r, numSamples);

    if (telemetry)
        for (int s = 0; s < numSamples; ++s)
            recordTelemetrySample(l[s], r[s], scopeDecimation);

    std::copy_n(l, numSamples, left);
    if (right != nullptr)
        std::copy_n(r, numSamples, right);
}

void SynthEngine::recordTelemetrySample(float l, float r, int scopeDecimation) noexcept
{
    blockPeak = std::max({ blockPeak, std::fabs(l), std::fabs(r) });
    scopeSum += (l + r) * 0.5f;
    if (++scopeCount >= scopeDecimation)
    {
        scopeRing[static_cast<std::size_t>(scopeWriteIndex)] = scopeSum / static_cast<float>(scopeCount);
        scopeWriteIndex = (scopeWriteIndex + 1) % scopeSize;
        scopeSum = 0.0f;
        scopeCount = 0;
    }
}

void SynthEngine::runGlobalGenerators(GlobalOutputs& g) noexcept
{
    for (int k = 0; k < lfoCount; ++k)
    {
        const auto u = static_cast<std::size_t>(k);
        g.lfo[u] = (lfoRunMask >> k) & 1u ? lfos[u].processSample() : 0.0f;
    }
    g.lorenzZ1 = (lfoRunMask & 1u) != 0 && current->lfos[0].lorenz ? lfos[0].getLorenzZ() : 0.0f;
    g.lorenzZ2 = (lfoRunMask & 2u) != 0 && current->lfos[1].lorenz ? lfos[1].getLorenzZ() : 0.0f;
    for (int k = 0; k < msegCount; ++k)
    {
        const auto u = static_cast<std::size_t>(k);
        g.mseg[u] = (msegRunMask >> k) & 1u ? msegs[u].processSample() : 0.0f;
    }
    const auto& triggers = current->envelopeTriggerSource;
    g.phasesWanted = triggers[0] != 0 || triggers[1] != 0 || triggers[2] != 0;
    if (g.phasesWanted)
    {
        for (int k = 0; k < 4; ++k)
        {
            const auto u = static_cast<std::size_t>(k);
            const double p = lfos[u].getPhase() + static_cast<double>(frame.lfoPhase[u]);
            g.phases[u] = static_cast<float>(p - std::floor(p));
        }
        g.phases[4] = static_cast<float>(msegs[0].phase01());
        g.phases[5] = static_cast<float>(msegs[1].phase01());
    }
}

void SynthEngine::handOverGlobals(Voice& v, const GlobalOutputs& g) noexcept
{
    voice_inputs::setVectorMotionOffsets(v, vectorOutput.x, vectorOutput.y);
    voice_inputs::setGlobalModulationGenerators(v, g.lfo[0], g.lfo[1], g.lfo[2], g.lfo[3], g.mseg[0], g.mseg[1]);
    auto& globals = v.globalGeneratorInputs();
    for (std::size_t k = 4; k < 8; ++k)
        globals.lfo[k] = g.lfo[k];
    globals.lorenzZ = { g.lorenzZ1, g.lorenzZ2 };
    globals.mseg[2] = g.mseg[2];
    globals.mseg[3] = g.mseg[3];
    if (g.phasesWanted)
        globals.phase = g.phases;
}

void SynthEngine::outputStage(float& left, float& right) noexcept
{
    OutputDeclick& fade = *declick;
    finish->processSample(left, right);
    const float gain = masterGain.next();
    left = flush(left * gain);
    right = flush(right * gain);
    fade.process(left, right, declickCoefficient);
    if (current->vectorOutputLimit)
    {
        left = clampTo(left, -4.0f, 4.0f);
        right = clampTo(right, -4.0f, 4.0f);
    }
    fade.remember(left, right);
}

void SynthEngine::outputStageBlock(float* left, float* right, int numSamples) noexcept
{
    // With FINISH bypassed, the gain settled and no declick running, the
    // stage is a plain gain: the same operations as outputStage, per sample.
    if (numSamples < 1 || !finish->isBypassed() || masterGain.remainingSteps() != 0 || declick->active())
    {
        for (int s = 0; s < numSamples; ++s)
            outputStage(left[s], right[s]);
        return;
    }
    const float gain = masterGain.next();
    for (int s = 0; s < numSamples; ++s)
    {
        left[s] = flush(left[s] * gain);
        right[s] = flush(right[s] * gain);
    }
    if (current->vectorOutputLimit)
        for (int s = 0; s < numSamples; ++s)
        {
            left[s] = clampTo(left[s], -4.0f, 4.0f);
            right[s] = clampTo(right[s], -4.0f, 4.0f);
        }
    declick->remember(left[numSamples - 1], right[numSamples - 1]);
}

void SynthEngine::process(float* left, float* right, int numSamples, const MidiEvent* events, int numEvents) noexcept
{
    if (left == nullptr || numSamples < 1)
        return;
    if (events == nullptr || numEvents < 0)
        numEvents = 0;

    std::fill_n(left, numSamples, 0.0f);
    if (right != nullptr)
        std::fill_n(right, numSamples, 0.0f);
    liveRack->adoptExpandedStates();
    transitionRack->adoptExpandedStates();
    lendSlotStates();
    liveRack->beginTelemetryBlock();

    const bool telemetry = telemetryEnabled.load(std::memory_order_relaxed);
    if (telemetry && !telemetryWasEnabled)
        clearOutputScope();
    telemetryWasEnabled = telemetry;
    const int scopeDecimation = std::max(1, static_cast<int>(sampleRate / 12000.0));
    if (telemetry)
        blockPeak = 0.0f;

    // Quiet blocks run stage by stage; events (the caller's and those the
    // performance engine generates) split them into spans, each span starting
    // with the events due at its first sample. Should an event make the block
    // unquiet, the rest of the block runs sample by sample.
    const bool quiet = !sampleBySampleReference && canRenderQuiet(numSamples);
    usedSpanPath = !quiet && canRenderVoiceSpan(numSamples, numEvents);
    voiceSpanCount = 0;
    outputStretchCount = 0;
    spanGlobalsMove = usedSpanPath && !voiceSpanSettingsAllow(numSamples);
    // The voices are rendered up to here; with events (only while the global
    // generators move) the loop renders them span by span, each span starting
    // after the events due at its first sample.
    int spanEnd = 0;
    if (usedSpanPath && numEvents == 0)
    {
        if (spanGlobalsMove)
            runGlobalSpan(0, numSamples);
        renderVoices(0, numSamples, telemetry);
        voiceSpanCount = 1;
        spanEnd = numSamples;
    }
    bool readSpans = usedSpanPath;

    frame = ModulationFrame {};
    customLaneValues.fill(0.0f);
    if (!globalModulationInUse())
        liveRack->setGlobalModulation(frame);

    const bool referenceClockRuns = referenceTracking();
    BlockEventCursor cursor(events, numEvents, numSamples);
    int from = 0;
    bool started = false; // the sample `from` has had its clock step, events and tick
    if (quiet)
    {
        bool ticked = false; // the tick of `from` ran; its events wait in `generated`
        while (from < numSamples)
        {
            bool handled = from > 0; // a later span starts at events
            if (ticked)
            {
                handleGenerated();
                ticked = false;
            }
            else
            {
                if (referenceClockRuns)
                    ++referenceClock;
                takeCallerEvents(cursor, from);
                tickPerformance();
                handled = handled || cursor.taken() > 0 || generated.count > 0;
                handleGenerated();
            }
            // Events may have made the block unquiet (it was quiet before them).
            if (handled && !canRenderQuiet(numSamples))
            {
                started = true;
                break;
            }
            // The span runs to the next caller event or the next sample whose
            // tick generates events, whichever comes first.
            const int callerDue = cursor.finished() ? numSamples : cursor.dueSample(events[cursor.taken()]);
            int to = from + 1;
            if (performance.needsTick())
                for (; to < callerDue; ++to)
                {
                    if (referenceClockRuns)
                        ++referenceClock;
                    tickPerformance();
                    if (generated.count > 0)
                    {
                        ticked = true;
                        break;
                    }
                }
            else
            {
                if (referenceClockRuns)
                    referenceClock += static_cast<std::uint64_t>(callerDue - to);
                to = callerDue;
            }
            renderVoices(from, to - from, telemetry && to == numSamples);
            ++voiceSpanCount;
            renderStageWise(left, right, from, to - from, telemetry, scopeDecimation);
            from = to;
        }
        if (from >= numSamples)
        {
            if (telemetry)
            {
                // No global generator ran for anyone in this block.
                assembleGlobalSources(telemetrySources, GlobalOutputs {}, nullptr);
                telemetryFrame = frame;
            }
            usedSpanPath = numEvents == 0 && voiceSpanCount == 1;
            finishBlock(numSamples);
            return;
        }
    }

    const SynthParameters& c = *current;
    const bool graph = c.audioGraphEnabled;
    const bool keepSources = globalModulationInUse() && (graph || fxSlotRoutes);
    unsigned int generatorMask = 0u;
    if (keepSources)
    {
        static constexpr std::array<ModSource, 4> polyReadable { ModSource::lfo1, ModSource::lfo2, ModSource::lfo3,
                                                                 ModSource::lfo4 };
        for (int k = 0; k < 4; ++k)
            if (c.lfos[static_cast<std::size_t>(k)].scope != 0 && globalRouteReads(polyReadable[static_cast<std::size_t>(k)]))
                generatorMask |= 1u << k;
    }
    GlobalOutputs g;

    // While the voices' rows are rendered ahead and nothing evaluated here
    // reaches the rack but the scenes' mixes, the rack and the output stage
    // run behind the loop in stretches from `behind`: each stretch ends
    // before the events of a sample and before a scene evaluation.
    int behind = readSpans && outputMayRunBehind() ? from : -1;
    auto catchUp = [&](int to) noexcept {
        if (behind < 0)
            return;
        if (to > behind)
        {
            renderOutputStretch(left, right, behind, to - behind, telemetry, scopeDecimation);
            ++outputStretchCount;
        }
        behind = to;
    };

    for (int s = from; s < numSamples; ++s)
    {
        if (!(started && s == from))
        {
            if (referenceClockRuns)
                ++referenceClock;

            // Caller events due at this sample, each through the performance engine.
            if (behind >= 0 && !cursor.finished() && cursor.dueSample(events[cursor.taken()]) <= s)
                catchUp(s);
            takeCallerEvents(cursor, s);

            tickPerformance();
            if (generated.count > 0)
                catchUp(s);
            handleGenerated();
        }

        if (readSpans && s == spanEnd)
        {
            // The events may have stopped the span path: the rest of the block
            // runs sample by sample.
            if (!canRenderVoiceSpan(numSamples, numEvents))
            {
                catchUp(s);
                behind = -1;
                readSpans = spanGlobalsMove = false;
            }
            else
            {
                spanEnd = cursor.finished() ? numSamples : cursor.dueSample(events[cursor.taken()]);
                runGlobalSpan(s, spanEnd);
                renderVoices(s, spanEnd - s, telemetry && spanEnd == numSamples);
                ++voiceSpanCount;
            }
        }

        if (spanGlobalsMove)
        {
            // Run ahead of the voices (runGlobalSpan).
            const SpanGenerators& ahead = spanGenerators[static_cast<std::size_t>(s)];
            vectorOutput = ahead.motion;
            g = ahead.outputs;
        }
        else
        {
            vectorOutput = vectorMotion.processSample();
            runGlobalGenerators(g);
        }

        const bool request = telemetry && s == numSamples - 1;
        if (behind >= 0)
        {
            if (!outputMayRunBehind())
            {
                catchUp(s);
                behind = -1;
            }
            else
            {
                if (sceneUpdateDue(frame))
                    catchUp(s);
                evaluateGlobalModulation(s, g, nullptr);
                if (request)
                    keepTelemetryGlobals(g);
                continue;
            }
        }

        float l = 0.0f;
        float r = 0.0f;
        std::array<float, 6> sends {};
        const Voice* newest = nullptr;
        if (readSpans)
        {
            l = spanLeft[static_cast<std::size_t>(s)];
            r = spanRight[static_cast<std::size_t>(s)];
            if (graph)
                sends = spanSends[static_cast<std::size_t>(s)];
        }
        else if (c.voiceMode != 0)
        {
            // Mono and legato play voice 0 only.
            Voice& v = pool[0];
            if (v.isActive())
            {
                handOverGlobals(v, g);
                v.processSample(l, r, request, keepSources, generatorMask);
                if (graph)
                    sends = v.getGraphSendOutputs();
                newest = &v;
            }
        }
        else
        {
            const int limit = dispatch.polyphonyLimit;
            for (int i = 0; i < limit; ++i)
            {
                Voice& v = pool[i];
                if (!v.isActive())
                    continue;
                handOverGlobals(v, g);
                v.processSample(l, r, request, keepSources, generatorMask);
                if (graph)
                    for (int j = 0; j < 6; ++j)
                        sends[static_cast<std::size_t>(j)] += v.getGraphSendOutputs()[static_cast<std::size_t>(j)];
                if (newest == nullptr || v.getAge() > newest->getAge())
                    newest = &v;
            }
        }

        evaluateGlobalModulation(s, g, keepSources ? newest : nullptr);
        if (request)
            keepTelemetryGlobals(g);

        if (graph)
        {
            const auto& table = rowTable();
            const float post = c.audioGraphPostSend + (table.postSendRow >= 0 ? additionalValue(table.postSendRow) : 0.0f);
            liveRack->setGraphSendToA(clampFiniteTo(post, 0.0f, 1.0f));
            liveRack->processGraphSample(l, r, sends[2], sends[3], sends[4], sends[5], sends[0], sends[1]);
        }
        else
        {
            liveRack->processSample(l, r);
        }

        if (tailCountdown >= 1)
        {
            float tl = 0.0f;
            float tr = 0.0f;
            transitionRack->processSample(tl, tr);
            const float fade = std::min(static_cast<float>(tailCountdown) / static_cast<float>(0.2 * sampleRate), 1.0f);
            const float gTail = handOffLevel * fade;
            l += tl * gTail;
            r += tr * gTail;
            --tailCountdown;
        }

        outputStage(l, r);

        if (telemetry)
            recordTelemetrySample(l, r, scopeDecimation);

        left[s] = l;
        if (right != nullptr)
            right[s] = r;
    }

    catchUp(numSamples);
    usedSpanPath = usedSpanPath && numEvents == 0;
    finishBlock(numSamples);
}

void SynthEngine::takeCallerEvents(BlockEventCursor& cursor, int s) noexcept
{
    cursor.takeDue(s, [this](const MidiEvent& e) {
        generated.clear();
        performance.processInputEvent(e, generated);
        for (int i = 0; i < generated.count; ++i)
            handleEvent(generated.events[static_cast<std::size_t>(i)]);
        generated.clear();
    });
}

void SynthEngine::tickPerformance() noexcept
{
    generated.clear();
    performance.tick(generated);
}

void SynthEngine::handleGenerated() noexcept
{
    for (int i = 0; i < generated.count; ++i)
        handleEvent(generated.events[static_cast<std::size_t>(i)]);
    generated.clear();
}

void SynthEngine::finishBlock(int numSamples) noexcept
{
    liveRack->endTelemetryBlock(numSamples);
    if (telemetryWasEnabled)
        assembleTelemetry(numSamples);
    finishMatchingGain.store(finish->matchingGainDb(), std::memory_order_relaxed);
    hasRendered = true;
    masterGain.clearSnap();
}

} // namespace tembra
