// Synth engine: the per-block intake of tempo, transport, wavetable banks
// and the parameter snapshot.
#include "engine/synth/SynthEngine.h"

#include "engine/modulation/HomeSceneSynthParameters.h"
#include "engine/modulation/ScopedAdditionalModulation.h"
#include "engine/synth/SynthEngineDetail.h"

#include <cstring>

namespace tembra
{
using namespace synth_engine_detail;

namespace
{
float clampUnit(float v) noexcept { return ChannelPerformanceState::sanitiseUnit(v); }

bool isExpandedTypeWithBank(int type) noexcept { return type >= 14 && type != 32; }

bool carriesInstrument(const WavetableBank* bank) noexcept
{
    const SamplePlaybackData* data = bank != nullptr ? bank->sample() : nullptr;
    return data != nullptr && data->sampleMode == 4;
}

bool playsBank(const SynthVoiceParameters& p, int k) noexcept
{
    const auto u = static_cast<std::size_t>(k);
    return p.oscillatorEnabled[u] != 0 && p.oscillatorSources[u].engine == SourceEngine::wavetable;
}
} // namespace

void SynthEngine::setTempoBpm(double bpm) noexcept
{
    const double b = std::isfinite(bpm) ? clampTo(bpm, 20.0, 400.0) : 120.0;
    current->performance.tempo = static_cast<float>(b);
    performance.setTempoBpm(bpm);
    setGeneratorTempo(bpm);
}

void SynthEngine::setGeneratorTempo(double bpm) noexcept
{
    // Every receiver stores the tempo only from here and ignores a repeat.
    if (generatorTempoKnown && bpm == generatorTempo)
        return;
    generatorTempoKnown = true;
    generatorTempo = bpm;
    vectorMotion.setTempoBpm(bpm);
    for (auto& lfo : lfos)
        lfo.setTempoBpm(bpm);
    for (auto& m : msegs)
        m.setTempoBpm(bpm);
    for (int i = 0; i < maxVoices; ++i)
        if (pool.isBuilt(i))
            pool.voice(i).setTempoBpm(bpm);
    idleHistory.tempoChanged(bpm);
}

void SynthEngine::setTransportState(double bpm, double ppqPosition, bool playing) noexcept
{
    const bool start = playing && !transportPlaying;
    transportPlaying = playing;
    performance.setTransportState(bpm, ppqPosition, playing);
    setGeneratorTempo(bpm);
    if (start)
    {
        for (auto& lfo : lfos)
            lfo.transportStart();
        for (auto& m : msegs)
            m.transportStart();
        takeUnbuiltStop();
        for (int i = 0; i < maxVoices; ++i)
            if (pool.isBuilt(i))
                pool.voice(i).transportStartLfos();
        idleHistory.add(IdleVoiceHistory::Step::transportStart);
    }
}

void SynthEngine::clearTransportSync() noexcept
{
    performance.clearTransportSync();
    transportPlaying = false;
}

void SynthEngine::setWavetableBanks(const WavetableBank* a, const WavetableBank* b, const WavetableBank* c,
                                    const WavetableBank* d) noexcept
{
    const WavetableBank* factory = &WavetableBank::factory();
    const std::array<const WavetableBank*, 4> next { a != nullptr ? a : factory, b != nullptr ? b : factory,
                                                     c != nullptr ? c : factory, d != nullptr ? d : factory };
    if (next == banks)
        return;
    bool instrumentChange = false;
    for (int k = 0; k < 4; ++k)
    {
        const auto u = static_cast<std::size_t>(k);
        if (next[u] == banks[u])
            continue;
        sampleSequences[u].clear();
        const bool flag = carriesInstrument(next[u]);
        if ((flag || instrumentFlags[u] != 0) && playsBank(*current, k))
            instrumentChange = true;
        instrumentFlags[u] = flag ? 1 : 0;
    }
    if (instrumentChange)
        endVoicesForInstrumentChange();
    banks = next;
    takeUnbuiltStop();
    for (int i = 0; i < maxVoices; ++i)
        if (pool.isBuilt(i))
            pool.voice(i).setWavetableBanks(banks[0], banks[1], banks[2], banks[3]);
    idleHistory.banksChanged(banks);
}

void SynthEngine::setParameters(const SynthParameters& p, RecordChange change) noexcept
{
    SynthParameters& c = *current;
    const SynthVoiceParameters& incoming = p.voicePart();

    // A record whose light fields alone moved since the last one (the caller
    // knows) reads as the last one everywhere but in the voice part: the
    // instrument, declick, FX, performance and global modulation steps would
    // hand their objects what they hold. While nothing global moves those
    // steps read the record alone, so they are left out; the voice part and
    // the scene input go the whole way.
    const bool lightOnly = change == RecordChange::lightFieldsOnly && parametersReceived && hasRendered
                           && !presetChangePending && canRenderStageWise();
    if (lightOnly)
        ++lightRecordIntakes;

    // An oscillator that starts or stops playing its bank's instrument ends every voice.
    for (int k = 0; k < 4 && !lightOnly; ++k)
    {
        const auto u = static_cast<std::size_t>(k);
        if (instrumentFlags[u] != 0 && c.oscillatorSources[u].engine != p.oscillatorSources[u].engine
            && (playsBank(c, k) || playsBank(p, k)))
        {
            endVoicesForInstrumentChange();
            break;
        }
    }

    // Scene input: unchanged scenes keep what the scene modulation produced.
    incomingScene = captureHomeSceneAudioState(p);
    const bool sameScene = parametersReceived && sameHomeSceneInput(incomingScene, storedScene);

    // Voices take the snapshot only when its voice-level part changed. The
    // snapshot takes the incoming light fields first (automated cutoffs,
    // resonances, levels): one comparison then tells whether the rest moved,
    // and only then is the whole record copied.
    SynthVoiceParameters& snapshot = *voiceSnapshot;
    const bool lightSame = Voice::sameLightFields(snapshot, incoming);
    bool restSame = lightOnly;
    if (lightOnly)
        Voice::copyLightFields(snapshot, incoming);
    else
        restSame = Voice::adoptLightFields(snapshot, incoming);
    if (!restSame)
        std::memcpy(static_cast<void*>(&snapshot), static_cast<const void*>(&incoming), sizeof(SynthVoiceParameters));
    const bool push = !sameScene || !parametersReceived || presetChangePending || !lightSame || !restSame;
    parametersReceived = true;
    if (sceneModulationActive && sameScene)
        keptScene = captureHomeSceneAudioState(c);

    // Changes that would click: glide the output over 2 ms.
    bool declickNow = !lightOnly
                      && (p.qualityMode != c.qualityMode
                          || clampTo(p.voiceLimit, 1, maxVoices) != dispatch.polyphonyLimit
                          || p.performance.arpEnabled != c.performance.arpEnabled
                          || p.performance.sequencer.seqEnabled != c.performance.sequencer.seqEnabled
                          || p.performance.chordEnabled != c.performance.chordEnabled
                          || p.fx.routingMode != c.fx.routingMode);
    for (int s = 0; s < FxRack::slotCount && !declickNow && !lightOnly; ++s)
    {
        const auto& a = p.fx.slots[static_cast<std::size_t>(s)];
        const auto& b = c.fx.slots[static_cast<std::size_t>(s)];
        if (a.type != b.type || a.distortion.quality != b.distortion.quality || a.distortion.mode != b.distortion.mode)
            declickNow = true;
        else if (isExpandedTypeWithBank(a.type)
                 && (a.bank(a.type).echoVariant != b.bank(b.type).echoVariant || a.bank(a.type).quality != b.bank(b.type).quality))
            declickNow = true;
    }
    if (declickNow && hasRendered)
        declick->start();

    if (p.vectorWheelStart >= 0.0f && p.vectorWheelStart != c.vectorWheelStart)
        dispatch.channels.setAllModWheels(p.vectorWheelStart);

    applyReferenceRandomSettings(incoming);

    const std::int32_t previousInputMode = c.midiInputMode;
    const std::int32_t previousInputChannel = c.midiInputChannel;
    const std::int32_t previousVoiceMode = c.voiceMode;
    const std::int32_t previousMemberChannels = c.mpeMemberChannels;

    // Copy: the voice-level part as one block, the FX part member by member
    // and only the algorithm banks the slots run (the rest is never read).
    c.voicePart() = incoming; // trivially copyable: one block copy that never reaches into fx
    if (!lightOnly)
        c.fx.copyInUse(p.fx);

    finish->setParameters(c.finish);
    if (!hasRendered)
        finish->reset();

    const int limit = clampTo(c.voiceLimit, 1, maxVoices);
    c.voiceLimit = limit;
    dispatch.setPolyphonyLimit(limit);

    storedScene = incomingScene;
    if (sameScene && sceneModulationActive)
    {
        applyHomeSceneAudioState(c, keptScene);
    }
    else
    {
        if (!sameScene)
        {
            sceneCountdown = 0;
            sceneCacheValid = false;
            sceneCache.valid = false;
        }
        deriveHomePerformance(c, p, vectorOutput.x, vectorOutput.y);
    }

    c.pitchBendRange = clampFiniteTo(c.pitchBendRange, 1.0f, 96.0f);
    c.mpeMemberBendRange = clampFiniteTo(c.mpeMemberBendRange, 0.0f, 96.0f);
    c.mpeMasterBendRange = clampFiniteTo(c.mpeMasterBendRange, 0.0f, 24.0f);
    c.midiInputMode = clampTo(c.midiInputMode, 0, 3);
    c.midiInputChannel = clampTo(c.midiInputChannel, 1, 16);
    c.mpeMemberChannels = clampTo(c.mpeMemberChannels, 1, 15);
    for (auto& m : c.macros)
        m = clampUnit(m);
    dispatch.copyMacrosFromSettings();

    if (c.midiInputMode != previousInputMode || c.midiInputChannel != previousInputChannel || c.voiceMode != previousVoiceMode
        || c.mpeMemberChannels != previousMemberChannels)
        dispatch.stopAllVoices();

    // Handed records are numbered; where only the light fields moved since
    // the last one, the voices that hold its rest need not compare the whole
    // record (the sample-by-sample reference always compares).
    VoiceRecordStamp stamp;
    if (push && !sampleBySampleReference)
    {
        stamp.restAsPrevious = handedSequence != 0 && Voice::adoptLightFields(*lastHanded, c.voicePart());
        if (!stamp.restAsPrevious)
            std::memcpy(static_cast<void*>(lastHanded.get()), static_cast<const void*>(&c.voicePart()),
                        sizeof(SynthVoiceParameters));
        stamp.sequence = ++handedSequence;
    }
    for (int i = 0; i < maxVoices; ++i)
    {
        Voice& v = pool[i];
        // A changed scene input may leave the voice-level part as it was.
        if (push && v.isActive())
            v.takeParameters(c, stamp);
    }
    dispatch.refreshActiveVoices();
    if (lightOnly)
        return;

    {
        ScopedAdditionalModulation guard(c, additionalList);
        if ((dependencySet & groupVectorSmoothing) != 0)
        {
            const auto& table = rowTable();
            if (float* smooth = table.vectorSmoothRow >= 0 ? additionalModParameter(c, table.vectorSmoothRow) : nullptr)
                guard.setFloat(smooth, appliedVectorSmooth);
            if (float* rotate = table.vectorRotateRow >= 0 ? additionalModParameter(c, table.vectorRotateRow) : nullptr)
                guard.setFloat(rotate, appliedVectorRotate);
        }
        performance.setParameters(c.performance);
        vectorMotion.setParameters(c.vectorMotion);
        updateGlobalModulationParameters();
        if ((dependencySet & groupFinish) != 0)
            finish->setParameters(c.finish);
        dispatch.glideSeconds = clampFiniteTo(c.glideMs, 0.0f, 5.0f);
    }

    updateGlobalFxModulationSlots();

    if (!hasRendered || presetChangePending)
        for (int k = 0; k < lfoCount; ++k)
        {
            const auto& lp = c.lfos[static_cast<std::size_t>(k)];
            if (k >= 4 && !lfoEnabled(k))
                continue;
            if (lp.shiftBits > 0 || (lp.spectrumShape && lp.retriggerMode == LfoRetriggerMode::freeRunning))
                lfos[static_cast<std::size_t>(k)].reset();
        }

    {
        ScopedAdditionalModulation guard(c, additionalList);
        liveRack->setParameters(c.fx);
    }
    if (presetChangePending)
    {
        liveRack->reset();
        liveRack->beginAudition();
        finish->reset();
        presetChangePending = false;
    }
    if (!hasRendered)
        liveRack->snapControlsToParameters();
}

} // namespace tembra
