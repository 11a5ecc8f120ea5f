// Synth engine: lifecycle, parameter intake, event handling, the block loop
// and the global modulation inside it.
#include "engine/synth/SynthEngine.h"

#include "engine/core/DspFlush.h"
#include "engine/core/TableBuilds.h"
#include "engine/modulation/AdditionalModDescriptor.h"
#include "engine/modulation/AdditionalModFields.h"
#include "engine/modulation/CustomScene.h"
#include "engine/modulation/HomeSceneSynthParameters.h"
#include "engine/modulation/ModDestination.h"
#include "engine/modulation/ModSource.h"
#include "engine/modulation/ScopedAdditionalModulation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace tembra
{
namespace
{
constexpr int rowCount = additionalModRowCount;

// Engine-level groups of every additional-modulation row, and the rows the
// engine reads by name; built once from the descriptor table.
struct AdditionalRowTable
{
    std::array<std::uint16_t, rowCount> groups {};
    std::array<std::int32_t, 8> macroRows {};
    std::int32_t masterGainRow = -1;
    std::int32_t postSendRow = -1;
    std::int32_t vectorSmoothRow = -1;
    std::int32_t vectorRotateRow = -1;

    AdditionalRowTable() noexcept
    {
        macroRows.fill(-1);
        for (int row = 0; row < rowCount; ++row)
        {
            const auto& d = additionalModDescriptors[static_cast<std::size_t>(row)];
            const std::string_view id = d.parameterId != nullptr ? d.parameterId : "";
            std::uint16_t g = 0;
            if (d.owner >= 2)
                g |= SynthEngine::groupGenerators;
            if (id.starts_with("vectorMotion"))
                g |= SynthEngine::groupVectorMotion;
            if (id.starts_with("finish"))
                g |= SynthEngine::groupFinish;
            if (id.starts_with("macro"))
                g |= SynthEngine::groupMacros;
            if (id == "masterGain")
            {
                g |= SynthEngine::groupMasterGain;
                masterGainRow = row;
            }
            if (id == "glideMs")
                g |= SynthEngine::groupGlide;
            if (id.starts_with("arp") || id.starts_with("seq") || id.starts_with("chord") || id == "performanceTempoBpm")
                g |= SynthEngine::groupPerformance;
            if (id == "vectorMotionSmooth" || id == "vectorMotionRotate")
                g |= SynthEngine::groupVectorSmoothing;
            if (id == "vectorMotionSmooth")
                vectorSmoothRow = row;
            if (id == "vectorMotionRotate")
                vectorRotateRow = row;
            if (id == "audioGraphPostSendV37")
            {
                g |= SynthEngine::groupGraphPostSend;
                postSendRow = row;
            }
            if (id.starts_with("fxSlot"))
                g |= SynthEngine::groupFxSlots;
            groups[static_cast<std::size_t>(row)] = g;
            if (id.size() == 6 && id.starts_with("macro") && id[5] >= '1' && id[5] <= '8')
                macroRows[static_cast<std::size_t>(id[5] - '1')] = row;
        }
    }
};

const AdditionalRowTable& rowTable() noexcept
{
    static const AdditionalRowTable table = [] {
        countTableBuild();
        return AdditionalRowTable {};
    }();
    return table;
}

float clampUnit(float v) noexcept { return ChannelPerformanceState::sanitiseUnit(v); }

float clampSigned(float v) noexcept { return ChannelPerformanceState::sanitiseBipolar(v); }

template <class T>
T clampTo(T v, T lo, T hi) noexcept
{
    return v < lo ? lo : (v > hi ? hi : v);
}

float clampFiniteTo(float v, float lo, float hi) noexcept
{
    if (!std::isfinite(v))
        return lo;
    return clampTo(v, lo, hi);
}

ModulationScope scopeOf(std::int32_t field) noexcept
{
    return field == 0 ? ModulationScope::global : ModulationScope::perVoice;
}

bool isExpandedTypeWithBank(int type) noexcept { return type >= 14 && type != 32; }

bool phaseSequenceInUse(const SynthVoiceParameters& p) noexcept
{
    return p.osc1PhaseStream || p.phaseStream[1] || p.phaseStream[2] || p.phaseStream[3] || p.noisePhaseStream;
}

bool anySequenceInUse(const SynthVoiceParameters& p) noexcept { return p.noteRandom || phaseSequenceInUse(p); }

// Draws each note off skips, kept below the strides so that a note and its
// note off together consume exactly the stride the patch sets.
int noteOffDrawsFor(const SynthVoiceParameters& p) noexcept
{
    if (!anySequenceInUse(p))
        return 0;
    int e = clampTo(p.noteOffRandomDraws, 0, 16);
    if (p.noteRandom)
        e = std::min(e, p.noteRandomStride < 3 ? 0 : p.noteRandomStride - 2);
    if (phaseSequenceInUse(p))
        e = std::min(e, p.osc1PhaseStride < 2 ? 0 : p.osc1PhaseStride - 1);
    return e;
}

std::int64_t releaseLengthFor(double sampleRate, float seconds) noexcept
{
    const double rate = clampTo(sampleRate, 8000.0, 384000.0);
    const double s = std::isfinite(seconds) ? clampTo(static_cast<double>(seconds), 0.0, 120.0) : 0.0;
    return std::llround(rate * s);
}

bool trackingFor(const SynthVoiceParameters& p) noexcept
{
    return std::isfinite(p.referenceRandomRelease) && p.referenceRandomRelease > 0.0f && p.voiceMode == 0 && anySequenceInUse(p);
}

bool carriesInstrument(const WavetableBank* bank) noexcept
{
    const SamplePlaybackData* data = bank != nullptr ? bank->sample() : nullptr;
    return data != nullptr && data->sampleMode == 4;
}

bool playsBank(const SynthVoiceParameters& p, int k) noexcept
{
    const auto u = static_cast<std::size_t>(k);
    return p.oscillatorEnabled[u] != 0 && p.oscillatorSources[u].engine == 0;
}

// The MSEG record carries no scope of its own yet: the global MSEGs count as
// per voice and run only while a global route reads them.
std::int32_t msegScopeField(const SynthVoiceParameters&, int) noexcept { return 1; }
} // namespace

// ------------------------------------------------------------------ lifecycle

SynthEngine::SynthEngine()
    : current(std::make_unique<SynthParameters>()),
      voiceSnapshot(std::make_unique<SynthVoiceParameters>()),
      dispatch(pool, *current, *current),
      routeScratch(std::make_unique<ModulationSlots>()),
      liveRack(std::make_unique<FxRack>(0)),
      transitionRack(std::make_unique<FxRack>(1)),
      tailFxParameters(std::make_unique<FxParameters>())
{
    (void) rowTable();
    reseedRandom();
    std::memset(static_cast<void*>(voiceSnapshot.get()), 0, sizeof(SynthVoiceParameters));
    for (auto& lfo : lfos)
        lfo.prepare(44100.0);
    for (int i = 0; i < maxVoices; ++i)
        pool.voice(i).setSampleSequenceStates(sampleSequences.data());
    rackObjects = { liveRack.get(), transitionRack.get() };
    for (int i = 0; i < maxVoices; ++i)
        pool.voice(i).setHomeSceneState(&storedScene);
    dispatch.setNoteStartHook(
        [](void* engine, Voice& voice) noexcept { return static_cast<SynthEngine*>(engine)->prepareNoteRandomness(voice); },
        this);
    masterGain.prepare(sampleRate);
    masterGain.snap();
}

SynthEngine::~SynthEngine()
{
    transitionRack.reset();
    liveRack.reset();
}

void SynthEngine::reseedRandom() noexcept { noteRandom.reseed(); }

void SynthEngine::resetReferenceRandomness() noexcept
{
    noteRandom.reseed();
    phaseRandom.reset();
    releaseLength = releaseLengthFor(sampleRate, current->referenceRandomRelease);
    referenceVoiceCount = 0;
    referenceVoices.clear();
    referenceOrderCounter = 0;
    referenceClock = 0;
    for (auto& channel : referenceHeldKeys)
        channel.fill(false);
}

bool SynthEngine::referenceTracking() const noexcept { return trackingFor(*current); }

void SynthEngine::applyReferenceRandomSettings(const SynthVoiceParameters& next) noexcept
{
    const SynthVoiceParameters& old = *current;
    const int e = noteOffDrawsFor(next);
    noteOffDrawCount = e;

    const std::int64_t length = releaseLengthFor(sampleRate, next.referenceRandomRelease);
    if (length != releaseLength || trackingFor(next) != trackingFor(old))
    {
        releaseLength = length;
        referenceVoices.clear();
        referenceVoiceCount = 0;
        referenceOrderCounter = 0;
        referenceClock = 0;
        for (auto& channel : referenceHeldKeys)
            channel.fill(false);
        noteRandom.reseed();
        phaseRandom.reset();
    }

    const std::int32_t start = clampTo(next.noteRandomStart, 0, 4096);
    const std::int32_t stride = clampTo(next.noteRandomStride - e, 2, 4096);
    if (start != noteRandom.start || stride != noteRandom.stride)
    {
        noteRandom.start = start;
        noteRandom.stride = stride;
        noteRandom.reseed();
    }

    const std::int32_t aStart = clampTo(next.osc1PhaseFirst, 0, 4096);
    const std::int32_t bStart = clampTo(next.osc1PhaseExtra, 0, 4096);
    const std::int32_t phaseStride = clampTo(next.osc1PhaseStride - e, 1, 4096);
    if (aStart != phaseRandom.aStart || bStart != phaseRandom.bStart || phaseStride != phaseRandom.stride)
    {
        phaseRandom.aStart = aStart;
        phaseRandom.bStart = bStart;
        phaseRandom.stride = phaseStride;
        phaseRandom.reset();
    }

    if (next.noteOffRandomDraws != old.noteOffRandomDraws)
    {
        referenceVoiceCount = 0;
        for (auto& channel : referenceHeldKeys)
            channel.fill(false);
    }
    if (next.voiceStartRandomDraws != old.voiceStartRandomDraws)
    {
        referenceVoiceCount = 0;
        noteRandom.reseed();
        phaseRandom.reset();
    }
    if (next.osc1PhaseStream != old.osc1PhaseStream || next.phaseStream != old.phaseStream)
        phaseRandom.reset();
    if (next.noteRandom != old.noteRandom)
        noteRandom.reseed();
}

void SynthEngine::handleReferenceRandomEvent(const MidiEvent& e) noexcept
{
    const int draws = noteOffDrawCount;
    const bool tracking = referenceTracking();
    if (draws <= 0 && !tracking)
        return;
    const auto slot = static_cast<std::size_t>(ChannelPerformanceState::channelIndex(e.channel));
    const int k = clampTo(e.note, 0, 127);
    const auto key = static_cast<std::size_t>(k);

    if (e.type == MidiEventType::allNotesOff)
    {
        if (tracking)
            for (auto& r : referenceVoices.records)
                if (e.channel <= 0 || r.channel == e.channel)
                    r = VectorRandomVoiceActivity::Record {};
        if (e.channel <= 0)
            for (auto& channel : referenceHeldKeys)
                channel.fill(false);
        else
            referenceHeldKeys[slot].fill(false);
        return;
    }
    if (e.type == MidiEventType::noteOff)
    {
        if (!referenceHeldKeys[slot][key])
            return;
        referenceHeldKeys[slot][key] = false;
        long long released = 0;
        if (tracking)
        {
            referenceVoices.active(referenceClock);
            for (auto& r : referenceVoices.records)
            {
                if (r.active == 0 || r.note != k || r.channel != e.channel)
                    continue;
                r.keyHeld = 0;
                r.releaseEnd = referenceClock + static_cast<std::uint64_t>(releaseLength);
                ++released;
            }
        }
        else
        {
            for (int i = 0; i < maxVoices; ++i)
            {
                const Voice& v = pool[i];
                if (v.isActive() && v.getMidiNote() == k && v.getMidiChannel() == e.channel)
                    ++released;
            }
        }
        if (draws * released >= 1)
            skipAllSequences(draws * released);
        return;
    }
    if (e.type == MidiEventType::noteOn)
    {
        referenceHeldKeys[slot][key] = true;
        if (!tracking)
            return;
        referenceVoices.active(referenceClock);
        const int limit = std::min(dispatch.polyphonyLimit, static_cast<int>(referenceVoices.records.size()));
        VectorRandomVoiceActivity::Record* target = nullptr;
        for (auto& r : referenceVoices.records)
            if (r.active == 0)
            {
                target = &r;
                break;
            }
        bool belowLimitFull = true;
        for (int i = 0; i < limit; ++i)
            belowLimitFull = belowLimitFull && referenceVoices.records[static_cast<std::size_t>(i)].active != 0;
        if (target == nullptr || belowLimitFull)
        {
            target = &referenceVoices.records[0];
            for (int i = 1; i < limit; ++i)
                if (referenceVoices.records[static_cast<std::size_t>(i)].order < target->order)
                    target = &referenceVoices.records[static_cast<std::size_t>(i)];
        }
        *target = { 1, 1, k, e.channel, 0, ++referenceOrderCounter };
    }
}

const float* SynthEngine::prepareNoteRandomness(Voice& voice) noexcept
{
    const SynthParameters& c = *current;
    prepareReferenceRandomVoice(voice);
    const float* pair = nullptr;
    if (c.noteRandom)
    {
        notePairValues = noteRandom.next();
        pair = notePairValues.data();
    }
    if (phaseSequenceInUse(c))
    {
        if (c.noisePhaseStream)
            voice.setNoiseRandomValue(phaseRandom.peekA(c.noisePhaseOffset));
        phaseRandom.nextAll(c.phaseExtraOffset, voice.phaseStreamMemory());
    }
    prepareContiguousPhaseMemory(voice);
    return pair;
}

void SynthEngine::prepareReferenceRandomVoice(const Voice& voice) noexcept
{
    const SynthParameters& c = *current;
    int n = c.voiceStartRandomDraws;
    if (n <= 0 || !anySequenceInUse(c))
        return;
    n = std::min(n, 16);
    int count = 0;
    if (referenceTracking())
    {
        count = referenceVoices.active(referenceClock);
    }
    else
    {
        for (int i = 0; i < dispatch.polyphonyLimit; ++i)
            count += pool[i].isActive() ? 1 : 0;
        if (!voice.isActive())
            ++count;
    }
    if (count > referenceVoiceCount)
    {
        const int skip = count - std::max(referenceVoiceCount, 1);
        if (skip > 0)
            skipAllSequences(static_cast<long long>(n) * skip);
        referenceVoiceCount = count;
    }
}

void SynthEngine::prepareContiguousPhaseMemory(Voice& voice) noexcept
{
    const SynthParameters& c = *current;
    if (!(c.contiguousPhase[0] || c.contiguousPhase[1] || c.contiguousPhase[2] || c.contiguousPhase[3]))
        return;
    const Voice* newest = nullptr;
    for (int i = 0; i < maxVoices; ++i)
    {
        const Voice& v = pool.voice(i);
        if (v.getAge() != 0 && (newest == nullptr || v.getAge() > newest->getAge()))
            newest = &v;
    }
    if (newest == nullptr)
    {
        for (auto& row : voice.contiguousPhaseMemory())
            row.fill(0.0f);
        return;
    }
    const auto phases = newest->oscillatorPhases();
    auto& rows = voice.contiguousPhaseMemory();
    for (std::size_t k = 0; k < rows.size(); ++k)
        for (std::size_t j = 0; j < rows[k].size(); ++j)
            rows[k][j] = phases[k * rows[k].size() + j];
}

void SynthEngine::prepare(double newSampleRate, int blockSize)
{
    sampleRate = std::isnan(newSampleRate) ? 1.0 : std::max(newSampleRate, 1.0);
    const int size = clampTo(blockSize, 0, maxBlockSize);
    spanLeft.assign(static_cast<std::size_t>(size), 0.0f);
    spanRight.assign(static_cast<std::size_t>(size), 0.0f);
    spanSends.assign(static_cast<std::size_t>(size), std::array<float, 6> {});
    tailLeft.assign(static_cast<std::size_t>(size), 0.0f);
    tailRight.assign(static_cast<std::size_t>(size), 0.0f);

    generatorTempoKnown = false;
    const WavetableBank* factory = &WavetableBank::factory();
    banks.fill(factory);
    instrumentFlags.fill(0);
    for (int i = 0; i < maxVoices; ++i)
    {
        Voice& v = pool.voice(i);
        v.setSlotIndex(i % 8);
        v.prepare(sampleRate, factory, factory, factory, factory);
        v.setParameters(*current);
    }

    performance.prepare(sampleRate);
    performance.setParameters(current->performance);
    vectorMotion.prepare(sampleRate);
    vectorMotion.setParameters(current->vectorMotion);
    for (auto& lfo : lfos)
        lfo.prepare(sampleRate);
    for (auto& m : msegs)
        m.prepare(sampleRate);
    matrix.prepare(sampleRate);
    updateGlobalModulationParameters();
    updateGlobalFxModulationSlots();

    liveRack->prepare(sampleRate);
    finish.prepare(sampleRate);
    finish.setParameters(current->finish);
    transitionRack->prepare(sampleRate);
    liveRack->setParameters(current->fx);

    masterGain.prepare(sampleRate);
    declickCoefficient = OutputDeclick::coefficientFor(sampleRate);
    reset();
}

void SynthEngine::reset() noexcept
{
    parametersReceived = false;
    resetReferenceRandomness();

    sceneCountdown = 0;
    sceneCacheValid = false;
    sceneModulationActive = false;
    sceneCache.valid = false;
    for (auto& sequence : sampleSequences)
        sequence.clear();

    for (int i = 0; i < maxVoices; ++i)
        pool.voice(i).reset();

    tailCountdown = 0;
    transitionRack->reset();
    declick.reset();
    hasRendered = false;

    performance.reset();
    vectorMotion.reset();
    vectorOutput = {};
    for (auto& lfo : lfos)
        lfo.reset();
    transportPlaying = false;
    for (auto& m : msegs)
        m.reset();
    matrix.reset();
    additionalList.count = 0;
    dispatch.channels.macroModulationOffsets.fill(0.0f);
    additionalCountdown = 0;
    dependencySet = 0;
    vectorRefreshCountdown = 0;
    appliedVectorSmooth = appliedVectorRotate = 0.0f;

    masterGain.retarget(baseMasterGain);
    dispatch.glideSeconds = clampFiniteTo(current->glideMs, 0.0f, 5.0f);

    liveRack->reset();
    finish.reset();
    finishMatchingGain = 0.0f;

    dispatch.reset();
    masterGain.snap();
    clearOutputScope();
    telemetryWasEnabled = false;
}

void SynthEngine::clearOutputScope() noexcept
{
    scopeRing.fill(0.0f);
    scopeWriteIndex = 0;
    scopeSum = 0.0f;
    scopeCount = 0;
    blockPeak = 0.0f;
}

int SynthEngine::getActiveVoiceCount() const noexcept { return dispatch.activeVoiceCount(); }

float SynthEngine::setMasterGainLinear(float gain) noexcept
{
    const float g = MasterGainSmoother::clampGain(gain);
    baseMasterGain = g;
    current->masterGain = g > 0.0f ? 20.0f * std::log10(g) : -100.0f;
    float target = g;
    if ((dependencySet & groupMasterGain) != 0)
    {
        const auto& table = rowTable();
        if (table.masterGainRow >= 0)
        {
            const auto& d = additionalModDescriptors[static_cast<std::size_t>(table.masterGainRow)];
            const float db = additionalModulatedValue(current->masterGain, additionalValue(table.masterGainRow), d);
            target = db <= -100.0f ? 0.0f : std::min(std::pow(10.0f, db / 20.0f), MasterGainSmoother::maxGain);
        }
    }
    masterGain.retarget(target);
    return masterGain.targetGain();
}

void SynthEngine::clearFx() noexcept
{
    liveRack->reset();
    transitionRack->reset();
    tailCountdown = 0;
    declick.start();
}

void SynthEngine::endVoicesForInstrumentChange() noexcept
{
    ++instrumentChangeCounter;
    bool anyStopped = false;
    for (int i = 0; i < maxVoices; ++i)
    {
        Voice& v = pool.voice(i);
        if (v.isActive())
        {
            v.forceStop();
            anyStopped = true;
        }
    }
    if (!anyStopped)
        return;
    if (hasRendered)
        declick.start();
    else
        declick.startPending = false;
    dispatch.held.clearHeldNotes();
}

void SynthEngine::beginPresetTransition(bool handoff, float level) noexcept
{
    for (auto& lfo : lfos)
        lfo.armFirstNote();
    for (int i = 0; i < maxVoices; ++i)
        pool.voice(i).armFirstNoteLfos();
    for (auto& sequence : sampleSequences)
        sequence.clear();
    if (!hasRendered)
        return;

    declick.start();
    presetChangePending = true;
    if (!handoff)
    {
        tailCountdown = 0;
        return;
    }

    // Only a preset with a sounding effect slot leaves a tail.
    const FxParameters& outgoing = current->fx;
    bool worthATail = false;
    for (const auto& slot : outgoing.slots)
        worthATail = worthATail || (slot.enabled && (slot.insertMode != 0 || (slot.type >= 11 && slot.type <= 56)));
    if (!worthATail)
        return;

    handOffLevel = std::isfinite(level) ? clampTo(level, 0.0f, 1.0f) : 0.0f;
    std::swap(liveRack, transitionRack);

    // The tail rings out with freeze and hold released, so nothing sustains forever.
    FxParameters& tail = *tailFxParameters;
    tail = outgoing;
    for (auto& slot : tail.slots)
    {
        slot.bank(14).controls[6] = 0.0f; // Space: freeze
        slot.bank(21).controls[5] = 0.0f; // Buffer: hold
        slot.bank(22).controls[0] = 0.0f; // Spectral: freeze
    }
    transitionRack->setParameters(tail);
    tailCountdown = static_cast<std::int32_t>(sampleRate * 30.0);
}

void SynthEngine::restartModulationGenerators() noexcept
{
    for (int k = 0; k < 4; ++k)
        lfos[static_cast<std::size_t>(k)].reset();
    for (auto& m : msegs)
        m.reset();
    for (int k = 4; k < lfoCount; ++k)
        lfos[static_cast<std::size_t>(k)].reset();
}

void SynthEngine::beginAuditionPatch(bool resetVectorMotion) noexcept
{
    SynthParameters& c = *current;
    resetReferenceRandomness();
    for (auto& sequence : sampleSequences)
        sequence.clear();

    for (int i = 0; i < maxVoices; ++i)
    {
        Voice& v = pool.voice(i);
        v.restartForEngine();
        v.setParameters(c);
    }

    dispatch.held.clearHeldNotes();
    dispatch.held.monoPressCounter = 0;
    dispatch.noteOrderCounter = 0;

    performance.reseedRandom();
    performance.reset();
    sceneCountdown = 0;
    sceneCacheValid = false;
    sceneModulationActive = false;

    restartModulationGenerators();
    matrix.reset();
    frame = ModulationFrame {};
    dispatch.channels.macroModulationOffsets.fill(0.0f);
    additionalList.count = 0;
    additionalCountdown = 0;
    dependencySet = 0;
    dispatch.glideSeconds = clampFiniteTo(c.glideMs, 0.0f, 5.0f);

    for (int i = 0; i < maxVoices; ++i)
        dispatch.updateVoicePerformance(pool.voice(i), 0);

    finish.reset();
    finishMatchingGain = 0.0f;
    if (resetVectorMotion)
    {
        vectorMotion.reset();
        vectorOutput = {};
    }

    liveRack->reset();
    transitionRack->reset();
    tailCountdown = 0;
    liveRack->beginAudition();

    hasRendered = false;
    masterGain.snap();
    declick.reset();
    declick.start();
}

// ------------------------------------------------------------------ intake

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
        pool.voice(i).setTempoBpm(bpm);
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
        for (int i = 0; i < maxVoices; ++i)
            pool.voice(i).transportStartLfos();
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
    for (int i = 0; i < maxVoices; ++i)
        pool.voice(i).setWavetableBanks(banks[0], banks[1], banks[2], banks[3]);
}

void SynthEngine::setParameters(const SynthParameters& p) noexcept
{
    SynthParameters& c = *current;
    const SynthVoiceParameters& incoming = p.voicePart();

    // An oscillator that starts or stops playing its bank's instrument ends every voice.
    for (int k = 0; k < 4; ++k)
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

    // Voices take the snapshot only when its voice-level part changed.
    const bool push = !sameScene || !parametersReceived || presetChangePending
                      || std::memcmp(static_cast<const void*>(&incoming), static_cast<const void*>(voiceSnapshot.get()),
                                     sizeof(SynthVoiceParameters)) != 0;
    if (push)
        std::memcpy(static_cast<void*>(voiceSnapshot.get()), static_cast<const void*>(&incoming), sizeof(SynthVoiceParameters));
    parametersReceived = true;
    if (sceneModulationActive && sameScene)
        keptScene = captureHomeSceneAudioState(c);

    // Changes that would click: glide the output over 2 ms.
    bool declickNow = p.qualityMode != c.qualityMode || clampTo(p.voiceLimit, 1, maxVoices) != dispatch.polyphonyLimit
                      || p.performance.arpEnabled != c.performance.arpEnabled
                      || p.performance.sequencer.seqEnabled != c.performance.sequencer.seqEnabled
                      || p.performance.chordEnabled != c.performance.chordEnabled || p.fx.routingMode != c.fx.routingMode;
    for (int s = 0; s < FxRack::slotCount && !declickNow; ++s)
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
        declick.start();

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
    c.fx.copyInUse(p.fx);

    finish.setParameters(c.finish);
    if (!hasRendered)
        finish.reset();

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

    for (int i = 0; i < maxVoices; ++i)
    {
        Voice& v = pool[i];
        // A changed scene input may leave the voice-level part as it was.
        if (push && v.isActive() && !v.holdsParameters(c))
            v.setParameters(c);
    }
    dispatch.refreshActiveVoices();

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
            finish.setParameters(c.finish);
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
        finish.reset();
        presetChangePending = false;
    }
    if (!hasRendered)
        liveRack->snapControlsToParameters();
}

bool SynthEngine::lfoEnabled(int k) const noexcept
{
    return k < 4 || current->lfoFlags[static_cast<std::size_t>(k - 4)] != 0;
}

void SynthEngine::updateGlobalModulationParameters() noexcept
{
    const SynthParameters& c = *current;
    for (int k = 0; k < lfoCount; ++k)
    {
        if (!lfoEnabled(k))
            continue;
        LFO& lfo = lfos[static_cast<std::size_t>(k)];
        const LfoParameters& lp = c.lfos[static_cast<std::size_t>(k)];
        lfo.setParameters(lp, false);
        if (k >= 4)
            lfo.setReferenceRateHz(lp.rateHz, false);
    }
    applyRateContours(false);
    for (int k = 0; k < lfoCount; ++k)
    {
        const float level = c.lfoLevels[static_cast<std::size_t>(k)];
        if (level <= 1.0f)
            lfos[static_cast<std::size_t>(k)].setSignedAmount(level, false);
    }
    for (int k = 0; k < msegCount; ++k)
        msegs[static_cast<std::size_t>(k)].setParameters(c.msegs[static_cast<std::size_t>(k)]);
}

void SynthEngine::applyRateContours(bool withFrame) noexcept
{
    for (int k = 0; k < lfoCount; ++k)
    {
        if (withFrame && !lfoEnabled(k))
            continue;
        const float base = current->lfoRateBase[static_cast<std::size_t>(k)];
        if (!(base >= 0.0f))
            continue;
        const float mod = withFrame ? frame.lfoRateTarget[static_cast<std::size_t>(k)] : 0.0f;
        const auto u = static_cast<std::size_t>(k);
        lfos[u].setRateContour(clampTo(base + (std::isfinite(mod) ? mod : 0.0f), 0.0f, 1.0f), current->lfoRateLaw[u] != 0,
                               clampTo(current->lfoSyncGrid[u], 0, 3));
    }
}

void SynthEngine::updateGlobalFxModulationSlots() noexcept
{
    const SynthParameters& c = *current;
    ModulationSlots& routes = *routeScratch;
    routes = c.modulationSlots;
    fxSlotRoutes = false;

    auto generatorScope = [&c](ModSource s) noexcept -> ModulationScope {
        switch (s)
        {
            case ModSource::lfo1:
            case ModSource::lfo1LorenzZ: return scopeOf(c.lfos[0].scope);
            case ModSource::lfo2:
            case ModSource::lfo2LorenzZ: return scopeOf(c.lfos[1].scope);
            case ModSource::lfo3: return scopeOf(c.lfos[2].scope);
            case ModSource::lfo4: return scopeOf(c.lfos[3].scope);
            case ModSource::lfo5: return scopeOf(c.lfos[4].scope);
            case ModSource::lfo6: return scopeOf(c.lfos[5].scope);
            case ModSource::lfo7: return scopeOf(c.lfos[6].scope);
            case ModSource::lfo8: return scopeOf(c.lfos[7].scope);
            case ModSource::mseg1: return scopeOf(msegScopeField(c, 0));
            case ModSource::mseg2: return scopeOf(msegScopeField(c, 1));
            case ModSource::mseg3: return scopeOf(msegScopeField(c, 2));
            case ModSource::mseg4: return scopeOf(msegScopeField(c, 3));
            default: return ModulationScope::global;
        }
    };
    auto lfoGlobal = [&c](int k) noexcept { return k >= 0 && k < lfoCount && c.lfos[static_cast<std::size_t>(k)].scope == 0; };
    auto msegGlobal = [&c](int k) noexcept { return k >= 0 && k < msegCount && msegScopeField(c, k) == 0; };

    for (auto& r : routes)
    {
        auto dest = static_cast<std::int32_t>(r.destination);
        if (dest >= 1803 && dest <= 1810)
        {
            if (r.fxDestination == FxModDestination::none)
                r.lfoRateTarget = dest - 1802;
            r.destination = ModDestination::none;
            dest = 0;
        }
        if (r.fxDestination != FxModDestination::none)
        {
            const ModulationScope scope =
                combinedModRouteScope(r.source, ModulationScope::global, r.via, ModulationScope::global);
            if (!c.audioGraphEnabled && !fxModDestinationAcceptsScope(r.fxDestination, scope))
                r.enabled = false;
            r.destination = ModDestination::none;
            continue;
        }

        ModulationScope scope = combinedModRouteScope(r.source, generatorScope(r.source), r.via, generatorScope(r.via));
        const int additionalRow = dest >= additionalModFirstCode ? dest - additionalModFirstCode : -1;
        const AdditionalModDescriptor* descriptor =
            additionalRow >= 0 && additionalRow < rowCount ? &additionalModDescriptors[static_cast<std::size_t>(additionalRow)] : nullptr;

        bool targetsGenerator = false;
        if (dest >= 61 && dest <= 64)
            targetsGenerator = lfoGlobal(dest - 61);
        else if (dest >= 81 && dest <= 84)
            targetsGenerator = lfoGlobal(dest - 81);
        else if (dest >= 85 && dest <= 88)
            targetsGenerator = lfoGlobal(dest - 85);
        if (descriptor != nullptr && descriptor->owner >= 2 && descriptor->owner <= 5)
            targetsGenerator = targetsGenerator || lfoGlobal(descriptor->owner - 2);
        if (descriptor != nullptr && descriptor->owner >= 6 && descriptor->owner <= 9)
            targetsGenerator = targetsGenerator || msegGlobal(descriptor->owner - 6);
        if (r.lfoRateTarget >= 1 && r.lfoRateTarget <= 8)
            targetsGenerator = targetsGenerator || lfoGlobal(r.lfoRateTarget - 1);
        if (targetsGenerator)
            scope = combinedModRouteScope(r.source, ModulationScope::global, r.via, ModulationScope::global);

        if (descriptor != nullptr && descriptor->parameterId != nullptr
            && std::string_view(descriptor->parameterId).starts_with("fxSlot"))
        {
            scope = ModulationScope::global;
            if (r.enabled)
                fxSlotRoutes = true;
        }

        const bool served = (dest >= 27 && dest <= 29) || (dest >= 61 && dest <= 64) || (dest >= 81 && dest <= 88)
                            || (descriptor != nullptr && descriptor->owner == 1) || targetsGenerator;
        if (scope != ModulationScope::global || !served)
            r.enabled = false;
    }

    for (int curve = 0; curve < modulationCustomCurveCount; ++curve)
    {
        const BreakpointCurve& in = c.customCurves[static_cast<std::size_t>(curve)];
        BreakpointCurve& out = matrix.curves[static_cast<std::size_t>(curve)];
        out = in;
        const int count = clampTo(in.pointCount, 0, 32);
        out.pointCount = count;
        float previousX = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            const auto u = static_cast<std::size_t>(i);
            float x = in.pointX[u];
            x = std::isfinite(x) ? clampTo(x, 0.0f, 1.0f) : previousX;
            x = std::round(x * 65535.0f) / 65535.0f;
            if (i > 0)
                x = std::max(x, previousX);
            out.pointX[u] = x;
            previousX = x;
            const float y = in.pointY[u];
            out.pointY[u] = std::isfinite(y) && y > 0.0f ? std::min(y, 1.0f) : 0.0f;
            const float shape = in.pointShape[u];
            out.pointShape[u] = std::isfinite(shape) ? clampTo(shape, -1000.0f, 1000.0f) : 0.0f;
        }
    }

    matrix.setSlots(routes);
    refreshGeneratorRunMasks();
}

void SynthEngine::refreshGeneratorRunMasks() noexcept
{
    lfoRunMask = 0;
    msegRunMask = 0;
    for (int k = 0; k < lfoCount; ++k)
        if (lfoRunsGlobally(k))
            lfoRunMask |= 1u << k;
    for (int k = 0; k < msegCount; ++k)
        if (msegRunsGlobally(k))
            msegRunMask |= 1u << k;
}

// ------------------------------------------------------------------ events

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

void SynthEngine::notifyGlobalModulatorsOfNote(bool firstNote) noexcept
{
    const SynthParameters& c = *current;
    static constexpr std::array<ModSource, lfoCount> lfoSources { ModSource::lfo1, ModSource::lfo2, ModSource::lfo3,
                                                                  ModSource::lfo4, ModSource::lfo5, ModSource::lfo6,
                                                                  ModSource::lfo7, ModSource::lfo8 };
    static constexpr std::array<ModSource, msegCount> msegSources { ModSource::mseg1, ModSource::mseg2, ModSource::mseg3,
                                                                    ModSource::mseg4 };
    for (int k = 0; k < lfoCount; ++k)
    {
        const auto u = static_cast<std::size_t>(k);
        if (k >= 4 && !lfoEnabled(k))
            continue;
        const bool readGlobally = globalRouteReads(lfoSources[u]) && (k < 4 || !c.audioGraphEnabled);
        if (c.lfos[u].scope == 0 || readGlobally)
            lfos[u].noteOn(firstNote);
    }
    if (!firstNote)
        return;
    for (int k = 0; k < msegCount; ++k)
    {
        const auto u = static_cast<std::size_t>(k);
        if (msegScopeField(c, k) == 0 || globalRouteReads(msegSources[u]))
            msegs[u].noteOn();
    }
}

// ------------------------------------------------------------------ block

bool SynthEngine::lfoRunsGlobally(int k) const noexcept
{
    static constexpr std::array<ModSource, lfoCount> lfoSources { ModSource::lfo1, ModSource::lfo2, ModSource::lfo3,
                                                                  ModSource::lfo4, ModSource::lfo5, ModSource::lfo6,
                                                                  ModSource::lfo7, ModSource::lfo8 };
    const SynthParameters& c = *current;
    const auto u = static_cast<std::size_t>(k);
    if (k >= 4)
    {
        if (!lfoEnabled(k))
            return false;
        return c.lfos[u].scope == 0 || (!c.audioGraphEnabled && globalRouteReads(lfoSources[u]));
    }
    if (c.lfos[u].scope == 0)
        return true;
    if (globalRouteReads(lfoSources[u]))
        return true;
    if (k == 0)
        return globalRouteReads(ModSource::lfo1LorenzZ);
    if (k == 1)
        return globalRouteReads(ModSource::lfo2LorenzZ);
    return false;
}

bool SynthEngine::msegRunsGlobally(int k) const noexcept
{
    static constexpr std::array<ModSource, msegCount> msegSources { ModSource::mseg1, ModSource::mseg2, ModSource::mseg3,
                                                                    ModSource::mseg4 };
    const auto u = static_cast<std::size_t>(k);
    return msegScopeField(*current, k) == 0 || globalRouteReads(msegSources[u]);
}

bool SynthEngine::canRenderVoiceSpan(int numSamples, int numEvents) const noexcept
{
    return numEvents == 0 && current->voiceMode == 0 && voiceSpanSettingsAllow(numSamples) && !performance.needsTick();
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

void SynthEngine::renderVoiceSpan(int numSamples, bool collectTelemetry, int offset) noexcept
{
    // Spans at an offset serve quiet blocks only, which never use the graph.
    const bool graph = current->audioGraphEnabled;
    std::fill_n(spanLeft.begin() + offset, numSamples, 0.0f);
    std::fill_n(spanRight.begin() + offset, numSamples, 0.0f);
    if (graph)
        std::fill_n(spanSends.begin(), numSamples, std::array<float, 6> {});
    float* left = spanLeft.data() + offset;
    float* right = spanRight.data() + offset;
    const int limit = current->voiceMode != 0 ? 1 : dispatch.polyphonyLimit; // mono and legato play voice 0
    for (int i = 0; i < limit; ++i)
    {
        Voice& v = pool[i];
        if (!v.isActive())
            continue;
        voice_inputs::setVectorMotionOffsets(v, 0.0f, 0.0f);
        voice_inputs::setGlobalModulationGenerators(v, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        v.globalGeneratorInputs() = {};
        if (!graph && !collectTelemetry)
        {
            v.renderBlock(left, right, numSamples);
            continue;
        }
        for (int k = 0; k < numSamples; ++k)
        {
            if (!v.isActive())
                break;
            v.processSample(left[k], right[k], collectTelemetry && k == numSamples - 1, false, 0u);
            if (graph)
            {
                auto& sends = spanSends[static_cast<std::size_t>(k)];
                for (int j = 0; j < 6; ++j)
                    sends[static_cast<std::size_t>(j)] += v.getGraphSendOutputs()[static_cast<std::size_t>(j)];
            }
        }
    }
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

float SynthEngine::additionalValue(std::int32_t row) const noexcept
{
    const int n = clampTo(additionalList.count, 0, modulationSlotCount);
    for (int i = 0; i < n; ++i)
        if (additionalList.entries[static_cast<std::size_t>(i)].row == row)
            return additionalList.entries[static_cast<std::size_t>(i)].value;
    return 0.0f;
}

void SynthEngine::evaluateGlobalModulation(int sample, const GlobalOutputs& g, const Voice* newest) noexcept
{
    const bool inUse = globalModulationInUse();
    const SynthParameters& c = *current;

    if (storedScene.performance.laneModulation && sample % additionalModulationInterval == 0)
        evaluateCustomModulationLanes(storedScene, vectorOutput.x, vectorOutput.y, customLaneValues);

    if (inUse)
    {
        // With the audio graph or FX-slot routes the newest voice lends the
        // per-voice values it kept this sample, and its own output of every
        // per-voice generator; otherwise per-voice sources read 0.
        const bool fromVoice = newest != nullptr && (c.audioGraphEnabled || fxSlotRoutes);
        if (fromVoice)
            sources = newest->getModulationSources();
        else
            sources = ModulationSources {};
        auto pick = [fromVoice](bool global, float globalValue, float voiceValue) noexcept {
            return global || !fromVoice ? globalValue : voiceValue;
        };
        const auto lfoGlobal = [&c](int k) noexcept { return c.lfos[static_cast<std::size_t>(k)].scope == 0; };
        const auto msegGlobal = [&c](int k) noexcept { return msegScopeField(c, k) == 0; };
        sources.lfo1 = pick(lfoGlobal(0), g.lfo[0], sources.lfo1);
        sources.lfo2 = pick(lfoGlobal(1), g.lfo[1], sources.lfo2);
        sources.lfo3 = pick(lfoGlobal(2), g.lfo[2], sources.lfo3);
        sources.lfo4 = pick(lfoGlobal(3), g.lfo[3], sources.lfo4);
        sources.lfo5 = pick(lfoGlobal(4), g.lfo[4], sources.lfo5);
        sources.lfo6 = pick(lfoGlobal(5), g.lfo[5], sources.lfo6);
        sources.lfo7 = pick(lfoGlobal(6), g.lfo[6], sources.lfo7);
        sources.lfo8 = pick(lfoGlobal(7), g.lfo[7], sources.lfo8);
        sources.mseg1 = pick(msegGlobal(0), g.mseg[0], sources.mseg1);
        sources.mseg2 = pick(msegGlobal(1), g.mseg[1], sources.mseg2);
        sources.mseg3 = pick(msegGlobal(2), g.mseg[2], sources.mseg3);
        sources.mseg4 = pick(msegGlobal(3), g.mseg[3], sources.mseg4);
        sources.lfo1LorenzZ = pick(lfoGlobal(0), g.lorenzZ1, sources.lfo1LorenzZ);
        sources.lfo2LorenzZ = pick(lfoGlobal(1), g.lorenzZ2, sources.lfo2LorenzZ);
        sources.customLanes = customLaneValues;
        sources.modWheel = dispatch.channels.lastModWheel;
        for (int i = 0; i < 8; ++i)
            sources.macros[static_cast<std::size_t>(i)] = dispatch.channels.effectiveMacro(i);
        sources.vectorMotionX = clampSigned(2.0f * vectorOutput.x);
        sources.vectorMotionY = clampSigned(2.0f * vectorOutput.y);

        matrix.evaluate(sources, frame);
        updateSceneModulation(frame);
        for (int k = 0; k < 4; ++k)
        {
            LFO& lfo = lfos[static_cast<std::size_t>(k)];
            lfo.setRateModulationOctaves(frame.lfoRate[static_cast<std::size_t>(k)]);
            lfo.setPhaseModulationCycles(frame.lfoPhase[static_cast<std::size_t>(k)]);
            lfo.setAmountModulation(frame.lfoAmount[static_cast<std::size_t>(k)]);
        }
        applyRateContours(true);
    }
    else
    {
        updateSceneModulation(frame);
        if (sample == 0)
            applyRateContours(true);
    }

    if (matrix.hasAdditionalRoutes || dependencySet != 0)
        runAdditionalModulation();

    if (inUse)
        liveRack->setGlobalModulation(frame);
    (void) c;
}

void SynthEngine::runAdditionalModulation() noexcept
{
    if (--additionalCountdown > 0)
        return;
    additionalCountdown = additionalModulationInterval;

    matrix.evaluateAdditional(sources, additionalModulationInterval, additionalList);

    const auto& table = rowTable();
    std::uint32_t own = 0;
    const int n = clampTo(additionalList.count, 0, modulationSlotCount);
    for (int i = 0; i < n; ++i)
    {
        const std::int32_t row = additionalList.entries[static_cast<std::size_t>(i)].row;
        if (row >= 0 && row < rowCount)
            own |= table.groups[static_cast<std::size_t>(row)];
    }
    const std::uint32_t dispatchSet = own | dependencySet;

    SynthParameters& c = *current;
    {
        ScopedAdditionalModulation guard(c, additionalList);
        if ((dispatchSet & groupGenerators) != 0)
            updateGlobalModulationParameters();
        if ((dispatchSet & groupVectorMotion) != 0)
        {
            vectorRefreshCountdown -= additionalModulationInterval;
            float* smooth = table.vectorSmoothRow >= 0 ? additionalModParameter(c, table.vectorSmoothRow) : nullptr;
            float* rotate = table.vectorRotateRow >= 0 ? additionalModParameter(c, table.vectorRotateRow) : nullptr;
            if ((own & groupVectorSmoothing) != 0 && vectorRefreshCountdown > 0)
            {
                if (smooth != nullptr)
                    guard.setFloat(smooth, appliedVectorSmooth);
                if (rotate != nullptr)
                    guard.setFloat(rotate, appliedVectorRotate);
            }
            else
            {
                appliedVectorSmooth = smooth != nullptr ? *smooth : 0.0f;
                appliedVectorRotate = rotate != nullptr ? *rotate : 0.0f;
                vectorRefreshCountdown = std::max(additionalModulationInterval, static_cast<int>(sampleRate * 0.01));
            }
            vectorMotion.setParameters(c.vectorMotion);
        }
        if ((dispatchSet & groupFinish) != 0)
            finish.setParameters(c.finish);
        if ((dispatchSet & groupMacros) != 0)
        {
            for (int i = 0; i < 8; ++i)
            {
                const std::int32_t row = table.macroRows[static_cast<std::size_t>(i)];
                dispatch.channels.macroModulationOffsets[static_cast<std::size_t>(i)] = row >= 0 ? additionalValue(row) : 0.0f;
            }
            dispatch.updateAllMacroSources();
        }
        if ((dispatchSet & groupMasterGain) != 0)
        {
            const float db = c.masterGain;
            const float gain = db > -100.0f ? std::min(std::pow(10.0f, db / 20.0f), MasterGainSmoother::maxGain) : 0.0f;
            masterGain.retarget(gain);
        }
        if ((dispatchSet & groupGlide) != 0)
            dispatch.glideSeconds = clampFiniteTo(c.glideMs, 0.0f, 5.0f);
        if ((dispatchSet & groupPerformance) != 0)
            performance.setParameters(c.performance);
        if ((dispatchSet & groupFxSlots) != 0)
            liveRack->setStackUnisonControls(c.fx);
    }
    dependencySet = own;
}

void SynthEngine::updateSceneModulation(const ModulationFrame& globalFrame) noexcept
{
    const HomeSceneAudioState& state = storedScene;
    const bool sceneKind = state.performance.bank != 0;
    const bool frameMoves = globalFrame.vectorX != 0.0f || globalFrame.vectorY != 0.0f || globalFrame.vectorMorph != 0.0f;
    const bool motionMoves = vectorOutput.x != 0.0f || vectorOutput.y != 0.0f;
    const bool needed = (sceneKind && frameMoves) || (state.motionEnabled && sceneKind && motionMoves);
    if (!needed && !sceneModulationActive)
        return;

    if (sceneCountdown-- > 1)
        return;
    sceneCountdown = std::max(1, static_cast<int>(sampleRate * 0.001));

    const std::array<float, 5> inputs { globalFrame.vectorX, globalFrame.vectorY, globalFrame.vectorMorph, vectorOutput.x,
                                        vectorOutput.y };
    if (sceneCacheValid && inputs == sceneInputs)
    {
        sceneModulationActive = needed;
        return;
    }
    sceneInputs = inputs;
    sceneCacheValid = true;

    SynthParameters& c = *current;
    const FxParameters& fx = c.fx;
    const float distDrive = fx.distortion.driveDb, chorusMix = fx.chorus.mix, delayMix = fx.delay.mix,
                reverbMix = fx.reverb.mix;
    std::array<float, FxRack::slotCount> slotMix {}, slotDrive {};
    for (int i = 0; i < FxRack::slotCount; ++i)
    {
        slotMix[static_cast<std::size_t>(i)] = fx.slots[static_cast<std::size_t>(i)].mix;
        slotDrive[static_cast<std::size_t>(i)] = fx.slots[static_cast<std::size_t>(i)].distortion.driveDb;
    }

    applyHomeSceneAudioState(c, sceneCache.evaluate(state, globalFrame, vectorOutput.x, vectorOutput.y));

    bool rackChanged = fx.distortion.driveDb != distDrive || fx.chorus.mix != chorusMix || fx.delay.mix != delayMix
                       || fx.reverb.mix != reverbMix;
    for (int i = 0; i < FxRack::slotCount && !rackChanged; ++i)
        rackChanged = fx.slots[static_cast<std::size_t>(i)].mix != slotMix[static_cast<std::size_t>(i)]
                      || fx.slots[static_cast<std::size_t>(i)].distortion.driveDb != slotDrive[static_cast<std::size_t>(i)];
    if (rackChanged)
        liveRack->setSceneMix(c.fx);
    sceneModulationActive = needed;
}

void SynthEngine::outputStage(float& left, float& right) noexcept
{
    finish.processSample(left, right);
    const float gain = masterGain.next();
    left = flush(left * gain);
    right = flush(right * gain);
    declick.process(left, right, declickCoefficient);
    if (current->vectorOutputLimit)
    {
        left = clampTo(left, -4.0f, 4.0f);
        right = clampTo(right, -4.0f, 4.0f);
    }
    declick.remember(left, right);
}

void SynthEngine::outputStageBlock(float* left, float* right, int numSamples) noexcept
{
    // With FINISH bypassed, the gain settled and no declick running, the
    // stage is a plain gain: the same operations as outputStage, per sample.
    if (numSamples < 1 || !finish.isBypassed() || masterGain.remainingSteps() != 0 || declick.active())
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
    declick.remember(left[numSamples - 1], right[numSamples - 1]);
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
    if (usedSpanPath)
    {
        renderVoices(0, numSamples, telemetry);
        voiceSpanCount = 1;
    }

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

    for (int s = from; s < numSamples; ++s)
    {
        if (!(started && s == from))
        {
            if (referenceClockRuns)
                ++referenceClock;

            // Caller events due at this sample, each through the performance engine.
            takeCallerEvents(cursor, s);

            tickPerformance();
            handleGenerated();
        }

        const auto motion = vectorMotion.processSample();
        vectorOutput = motion;

        runGlobalGenerators(g);

        float l = 0.0f;
        float r = 0.0f;
        std::array<float, 6> sends {};
        const Voice* newest = nullptr;
        const bool request = telemetry && s == numSamples - 1;
        if (usedSpanPath)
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
    finishMatchingGain = finish.matchingGainDb();
    hasRendered = true;
    masterGain.clearSnap();
}

} // namespace tembra
