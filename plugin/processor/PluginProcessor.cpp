#include "plugin/processor/PluginProcessor.h"
#include "plugin/parameterstate/SharedShapeParameters.h"
#include "plugin/processor/ProcessorRecords.h"
#include "content/presets/Tembra3PresetManager.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "plugin/fxmodel/Tembra3FxFactory.h"
#include "plugin/fxmodel/Tembra3FxImpulses.h"
#include "plugin/fxmodel/Tembra3FxPresetTree.h"
#include "plugin/fxmodel/Tembra3FxSlotClipboard.h"
#include "plugin/processor/audition/Tembra3PresetAudition.h"
#include "plugin/processor/operations/Tembra3WavetableSelections.h"
#include "plugin/state/Tembra3VectorMotionPathState.h"
#include "services/updates/SharedUpdateService.h"
#include "engine/records/SynthParameters.h"
#include "services/platform/ImagePages.h"
#include "services/platform/WorkerThreads.h"
#include "content/factory/CollectionStoreCheck.h"
#include "content/factory/FactoryCollection.h"
#include "plugin/fxmodel/Tembra3FxSlotDefaults.h"
#include "plugin/parameterstate/ParameterStateFlush.h"
#include "plugin/parameterstate/ParameterHandOver.h"
#include "plugin/parameterstate/ParameterTreeOnDemand.h"
#include "plugin/parameterstate/ParameterStateHistory.h"
#include "plugin/processor/EditorFactory.h"
#include "plugin/processor/ParameterIdIndex.h"
#include "plugin/processor/ParameterReading.h"
#include "plugin/processor/PrepareLimits.h"
#include "plugin/state/Tembra3HostStateChunk.h"
#include "plugin/state/VectorPlaybackPath.h"
#include "engine/fxrack/FxParameters.h"
#include "engine/fxrack/FxSlotStates.h"
#include "engine/synth/SynthEngine.h"
#include "plugin/processor/audition/Tembra3WavetableAudition.h"
#include "plugin/processor/output/Tembra3OutputChain.h"

namespace
{
// The collection store's once-per-process check starts on a thread of its own
// before anything else of the processor is built, which goes on meanwhile.
template <class Buses>
Buses withCollectionCheckStarted(Buses buses)
{
    tembra::factoryCollection::beginSharedAssetStoreCheck();
    return buses;
}

// The parameter record's defaults, built once per process (by the first
// constructor, before any block): a refill starts from a copy of them, which
// costs half of constructing the record again.
const tembra::SynthParameters& defaultSynthParameters()
{
    static const tembra::SynthParameters defaults;
    return defaults;
}

// The loader's relocation entries are read once, while the image loads;
// the process's first instance gives their pages back. The Voltage cycle
// table keeps its pages: the audio thread reads it.
void releaseReadOncePages()
{
    static std::once_flag released;
    std::call_once(released, [] { (void) tembra::platform::releaseRelocationPages(); });
}
} // namespace

Tembra3AudioProcessor::Tembra3AudioProcessor()
    : juce::AudioProcessor(withCollectionCheckStarted(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true))),
      instanceNumber(diagnostics->nextInstance.fetch_add(1)),
      engineBuild([] { return std::make_unique<tembra::SynthEngine>(); }),
      snapshot(std::make_unique<tembra::SynthParameters>()),
      parameters(*this, &undoManager, juce::Identifier(stateType), tembra::withParameterTreeDeferred(tembra::withParametersHandedOver(createLayoutParameters()))),
      records(std::make_unique<Tembra3ProcessorRecords>()),
      wavetableLibraryStore(std::make_unique<Tembra3WavetableLibrary>()),
      wavetableLibrary(*wavetableLibraryStore),
      wavetablesStore(std::make_unique<Tembra3WavetableSelections>(wavetableLibrary, parameters.state, undoManager)),
      wavetables(*wavetablesStore),
      fxImpulsesStore(std::make_unique<Tembra3FxImpulses>(
          parameters, [this](int slot) { return fxRack.getFxSlotType(slot); },
          [] { return Tembra3WavetableLibrary::userDirectory().getSiblingFile("Impulses"); })),
      fxImpulses(*fxImpulsesStore),
      fxFactoryStore(std::make_unique<Tembra3FxFactory>(parameters, fxEditing, fxImpulses, fxWriter())),
      fxFactory(*fxFactoryStore),
      fxClipboardStore(std::make_unique<Tembra3FxSlotClipboard>(parameters, fxEditing, fxImpulses, fxWriter())),
      fxClipboard(*fxClipboardStore),
      fxPresetsStore(std::make_unique<Tembra3FxPresetTree>(parameters, fxEditing, fxImpulses, fxWriter(),
                                                           [this] { restoreFxRackStateFromValueTree(); })),
      fxPresets(*fxPresetsStore),
      presetAuditionStore(std::make_unique<Tembra3PresetAudition>()),
      presetAudition(*presetAuditionStore),
      outputChainStore(std::make_unique<Tembra3OutputChain>()),
      outputChain(*outputChainStore),
      wavetableAudition(std::make_unique<Tembra3WavetableAudition>())
{
    // The start-up sound's undo history is cleared below: its steps leave the
    // per-parameter trees to the first that needs them (a save, the editor).
    const tembra::ScopedParameterTreeDeferred startUpHistory;
    engine = engineBuild.take();
    (void) defaultSynthParameters(); // built here, not in the first block
    diagnostics->record(tembra::services::diagnostics::Event::instanceCreated, instanceNumber, 0.0, 0.0);
    tembra::learnParameterIds(parameters);
    // The factory collection's first binding checks every parameter against the
    // compiled bank. It only reads the parameters, so it runs beside the rest of
    // this constructor; the preset manager's binding below reuses it.
    auto firstBinding = tembra::factoryCollection::beginFirstBinding(parameters);
    engine->setFxStatesOnDemand(true);
    engine->setOvertoneStatesOnDemand(true);
    engine->setSamplePlayersOnDemand(true);
    // Voices are built at their first notes, on the audio thread; those the
    // pool's first huge page holds (five) are built at prepare, so a first
    // chord builds only the rest.
    engine->setVoicesBuiltAhead(tembra::SynthEngine::voicesInFirstHugePage());
    for (int k = 0; k < (int) overtoneSwitches.size(); ++k)
        overtoneSwitches[(size_t) k] = parameters.getRawParameterValue("osc" + juce::String(k + 1) + "OvertoneV17");
    cacheMidiParameters();
    masterGainIndex = rawCache.add("masterGain");
    patchTrimIndex = rawCache.add("patchTrimDbV85");
    records->snapshotFill.bind(rawCache);
    records->lightFields.bind(records->snapshotFill, rawCache, parameters);
    vectorMotionPath = std::make_unique<Tembra3VectorMotionPathState>(parameters.state);
    // The note clip plays into each block's events between the merge and the sort.
    midiContext.notePhase = [](void* self, Tembra3MidiInputConverter& events) {
        auto& p = *static_cast<Tembra3AudioProcessor*>(self);
        return p.noteClipPlayer.process(p.clipBlock, p.noteClip.panicMute(), events);
    };
    midiContext.notePhaseContext = this;
    midiContext.midiXY = [](void* self, const juce::MidiMessage& m) { static_cast<Tembra3AudioProcessor*>(self)->processMidiXY(m); };
    midiContext.midiXYContext = this;

    // A bank with a recording gets its sample players (and, with spectral
    // frames, its phase-vocoder players) before the audio thread sees it.
    wavetables.setSampleReserve([this](int osc, const tembra::WavetableBank& bank) {
        {
            const std::lock_guard<std::recursive_mutex> building(fxStateBuild);
            engine->prepareSamplePlayers(1u << osc);
        }
        if (Tembra3WavetableSelections::hasSpectralFrames(&bank))
            engine->reserveSpectralPlayback(osc);
    });
    wavetables.publishFactoryBanks();
    noteClip.restoreNoteClipV92();
    macroState.restoreMacro20StateFromValueTree();
    restoreFxRackStateFromValueTree();

    if (firstBinding.valid())
        firstBinding.wait();
    releaseReadOncePages();
    presetManager = std::make_unique<Tembra3PresetManager>(*this, parameters, undoManager, [this] { handleSoundApplied(); });
    presetManager->setWavetableRepickHook([this](std::uint32_t seed, float amount, bool enabled) {
        return repickWavetable(seed, amount, enabled);
    });
    loadMidiXYSettings();

    addListener(this);
    applyStartUpSound();
    presetManager->preparePerformanceControls("Init", {});
    presetManager->completePerformanceMacros("Init", "Init");
    // Write the start-up values into the state tree now: left to the state's
    // timer, the first flush would run on a plug-in message thread while the
    // host still calls in from its own thread. Only the flush: no copy.
    tembra::flushParameterState(parameters);
    // The start-up sound is where the history begins: nothing to undo.
    undoManager.clearUndoHistory();
    Tembra3MessageThreadExclusion::release();
}

void Tembra3AudioProcessor::handleSoundApplied()
{
    diagnostics->record(tembra::services::diagnostics::Event::soundStateApplied, instanceNumber, 0.0, 0.0);
    discardPendingMidiXY();
    soundAppliedFlag.store(true, std::memory_order_release);
    vectorCursorPublished.store(false, std::memory_order_release);
    noteClip.restoreNoteClipV92();
    wavetables.restoreFromState();
    macroState.restoreMacro20StateFromValueTree();
    restoreFxRackStateFromValueTree();
}

tembra::RecordedVectorPath Tembra3AudioProcessor::getVectorPlaybackPath() const
{
    return tembra::vectorPlaybackPath(vectorMotionPath->get(), tembra::readVectorPlaybackSettings(parameters));
}

Tembra3AudioProcessor::RepickPlan Tembra3AudioProcessor::planWavetableRepick(std::uint32_t seed, float amount,
                                                                           const std::array<RepickOscillator, 4>& oscillators,
                                                                           int candidateCount) noexcept
{
    RepickPlan plan;
    if (candidateCount < 2)
        return plan;

    // The loudest enabled oscillator is protected; ties keep the lower number.
    int loudest = -1;
    float loudestDb = -100.0f;
    for (int k = 0; k < 4; ++k)
        if (oscillators[(size_t) k].enabled && oscillators[(size_t) k].gainDb > loudestDb)
        {
            loudest = k;
            loudestDb = oscillators[(size_t) k].gainDb;
        }

    // 32-bit xorshift (13, 17, 5); the visiting order rotates by the state
    // after the first two shifts of the first step.
    std::uint32_t x = seed == 0 ? 0x9E3779B9u : seed;
    x ^= x << 13;
    x ^= x >> 17;
    const std::uint32_t rotation = x;
    x ^= x << 5;
    auto step = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };

    for (int i = 0; i < 4; ++i)
    {
        const int k = (int) ((static_cast<unsigned>(i) + rotation) % 4u);
        const auto& o = oscillators[(size_t) k];
        if (k == loudest || !o.wavetableEngine || !o.enabled || o.gainDb <= -100.0f || o.playsSample)
            continue;
        if (step() / 4294967295.0 > amount)
            continue;
        plan.attempts[(size_t) plan.count++] = { k, (int) (step() % (std::uint32_t) candidateCount) };
    }
    return plan;
}

int Tembra3AudioProcessor::repickWavetable(std::uint32_t seed, float amount, bool enabled)
{
    if (!enabled)
        return 0;
    wavetableLibrary.refresh();
    juce::StringArray ids;
    for (const auto& e : wavetableLibrary.getEntries())
        if (e.kind == 0 && e.file == juce::File() && e.sampleMode == 0)
            ids.add(e.id);
    ids.sort(false);
    if (ids.size() < 2)
        return 0;

    static const char* const gainIds[] = { "oscillatorGain", "osc2Gain", "osc3Gain", "osc4Gain" };
    std::array<RepickOscillator, 4> oscillators;
    for (int k = 0; k < 4; ++k)
    {
        auto& o = oscillators[(size_t) k];
        o.enabled = writes.value("osc" + juce::String(k + 1) + "Enabled") >= 0.5f;
        o.gainDb = writes.value(gainIds[k]);
        o.wavetableEngine = getOscillatorEngine(k) == 0;
        const auto bank = getOscillatorWavetableBank(k);
        o.playsSample = bank != nullptr && bank->sample() != nullptr;
    }

    const auto plan = planWavetableRepick(seed, amount, oscillators, ids.size());
    for (int a = 0; a < plan.count; ++a)
    {
        const auto [k, start] = plan.attempts[(size_t) a];
        for (int j = 0; j < ids.size(); ++j)
        {
            const auto& id = ids[(start + j) % ids.size()];
            if (id == wavetables.id(k))
                continue;
            juce::String error;
            if (selectWavetableForOscillator(k, id, error, true))
                return 1;
        }
    }
    return 0;
}

void Tembra3AudioProcessor::applyStartUpSound()
{
    // The "Init" sound, written as host-notified changes in this order.
    static const std::pair<const char*, float> startUpWrites[] = {
        { "fxRackMode", 1.0f },      { "vectorAmount", 100.0f },     { "sceneOwnXY", 1.0f },
        { "sceneLayered", 1.0f },    { "sceneLayerDepth0", 100.0f }, { "sceneCustom1Target", 0.0f },
        { "sceneCustom2Target", 0.0f }, { "sceneCustom3Target", 0.0f }, { "sceneCustom4Target", 0.0f },
        { "sceneCustom5Target", 0.0f }, { "sceneCustom6Target", 0.0f }, { "sceneCustom7Target", 0.0f },
        { "sceneCustom8Target", 0.0f }, { "filterRouting", 1.0f },    { "masterGain", 0.0f },
        { "subFilterRoute", 0.0f },  { "noiseFilterRoute", 0.0f },   { "osc1Enabled", 1.0f },
        { "oscillatorGain", -6.0f }, { "osc2Enabled", 1.0f },        { "osc2Gain", -6.0f },
        { "osc3Enabled", 1.0f },     { "osc3Gain", -6.0f },          { "osc4Enabled", 1.0f },
        { "osc4Gain", -6.0f },
    };
    for (const auto& [id, value] : startUpWrites)
        setParameterActualValueOnMessageThread(id, value);
}

Tembra3AudioProcessor::LoadStatistics Tembra3AudioProcessor::getLoadStatistics() const noexcept
{
    return { smoothedLoad.load(std::memory_order_acquire), peakLoad.load(std::memory_order_acquire),
             activeVoices.load(std::memory_order_acquire), overrunCount.load(std::memory_order_acquire) };
}

Tembra3AudioProcessor::~Tembra3AudioProcessor()
{
    // A pack or folder worker still running finishes before the code goes.
    tembra::platform::WorkerThreads::retire(this);
    // Held until the base goes, after every member: no timer or async
    // callback of this processor runs on a plug-in message thread meanwhile.
    Tembra3MessageThreadExclusion::hold();
    diagnostics->record(tembra::services::diagnostics::Event::instanceClosed, instanceNumber, 0.0, 0.0);
    if (live() == 1) // the last instance: its allocator pages go back too
        tembra::hoststate::releaseKeptSave();
    cancelPendingUpdate();
    removeListener(this);
}

void Tembra3AudioProcessor::cacheMidiParameters()
{
    auto& c = rawCache;
    auto& m = midiIndices;
    m.inputMode = c.add("midiInputMode");
    m.inputChannel = c.add("midiInputChannel");
    m.memberChannels = c.add("mpeMemberChannels");
    m.tempo = c.add("performanceTempoBpm");
    m.noteClipEnabled = c.add("noteClipEnabledV92");
    m.noteClipInput = c.add("noteClipInputV92");
    for (int i = 0; i < 8; ++i)
    {
        const auto n = juce::String(i + 1);
        m.macro[(size_t) i] = c.add("macro" + n);
        m.macroCc[(size_t) i] = c.add("macro" + n + "CC");
    }
    for (int i = 0; i < 16; ++i)
    {
        const auto slot = "fxSlot" + juce::String(i + 1);
        m.holdCc[(size_t) i] = c.add(slot + "HoldCc");
        m.holdLatch[(size_t) i] = c.add(slot + "HoldLatch");
        m.typeCode[(size_t) i] = c.add(slot + "TypeCode");
        m.spaceHold[(size_t) i] = c.add(slot + "SpaceP7");
        m.bufferHold[(size_t) i] = c.add(slot + "BufferP6");
        m.spectralHold[(size_t) i] = c.add(slot + "SpectralP1");
    }
}

void Tembra3AudioProcessor::readMidiSettings() noexcept
{
    const auto& c = rawCache;
    const auto& m = midiIndices;
    auto& s = midiSettings;
    s.inputMode = c.read(m.inputMode);
    s.inputChannel = c.read(m.inputChannel);
    s.memberChannels = c.read(m.memberChannels);
    for (size_t i = 0; i < 8; ++i)
    {
        s.macroParameters[i] = c.read(m.macro[i]);
        s.macroControllers[i] = c.read(m.macroCc[i]);
    }
    for (size_t i = 0; i < 16; ++i)
    {
        s.fxHoldController[i] = c.read(m.holdCc[i]);
        s.fxHoldLatch[i] = c.read(m.holdLatch[i]);
        s.fxTypeCode[i] = c.read(m.typeCode[i]);
        s.fxSpaceHold[i] = c.read(m.spaceHold[i]);
        s.fxBufferHold[i] = c.read(m.bufferHold[i]);
        s.fxSpectralHold[i] = c.read(m.spectralHold[i]);
    }
}

double Tembra3AudioProcessor::readTransport() noexcept
{
    double tempo = rawCache.read(midiIndices.tempo);
    bool playing = false;
    bool synced = false;
    clipBlock.hasPosition = false;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
        {
            playing = position->getIsPlaying() || position->getIsRecording();
            if (const auto bpm = position->getBpm())
                tempo = *bpm;
            if (const auto ppq = position->getPpqPosition())
            {
                engine->setTransportState(tempo, *ppq, playing);
                synced = true;
                clipBlock.hasPosition = true;
                clipBlock.beat = *ppq;
            }
        }
    if (!synced)
    {
        engine->clearTransportSync();
        engine->setTempoBpm(tempo);
    }
    hostPlaying.store(playing, std::memory_order_relaxed);
    clipBlock.hostPlaying = playing;
    clipBlock.bpm = tempo;
    displayTempo.store(std::isfinite(tempo) ? (float) juce::jlimit(20.0, 400.0, tempo) : 120.0f, std::memory_order_relaxed);
    return tempo;
}

const juce::String Tembra3AudioProcessor::getName() const
{
    return "Tembra3";
}

// A host must be able to list the one program: VST3 validators reject an
// empty program name, so it is called "Default".
const juce::String Tembra3AudioProcessor::getProgramName(int)
{
    return "Default";
}

double Tembra3AudioProcessor::getTailLengthSeconds() const
{
    // Long and endless tails (reverb, freeze, granular hold) raise the tail
    // so hosts keep rendering after the last note.
    double tail = baseTailSeconds;
    for (int slot = 0; slot < 16; ++slot)
    {
        // "fxSlot<N>TypeCode" holds the slot's FX type + 1.
        const int c = tembra::snapshot::nearest(rawCache.read(midiIndices.typeCode[(size_t) slot]));
        if (c < 12 || c > 57)
            continue;
        if (c == 15 || c == 22 || c == 23)
            return 3600.0;
        if (c == 16)
            tail = std::max(tail, 600.0);
        else if (c == 17)
            tail = std::max(tail, 120.0);
    }
    return tail;
}

void Tembra3AudioProcessor::restoreFxRackStateFromValueTree()
{
    fxRack.restoreFxRackStateFromValueTree();
    fxImpulses.restoreFxImpulses(fxRack.getOrCreateFxRackState());
}

Tembra3FxRackEditing::Hooks Tembra3AudioProcessor::makeFxEditingHooks()
{
    Tembra3FxRackEditing::Hooks hooks;
    hooks.write = [this](juce::StringRef id, float value) { setParameterActualValueOnMessageThread(id, value); };
    hooks.rebuildImpulses = [this] { fxImpulses.restoreFxImpulses(parameters.state.getChildWithName("FxRackState")); };
    hooks.recordEffect = [this](bool added, int slot, int type) {
        using tembra::services::diagnostics::Event;
        diagnostics->record(added ? Event::effectAdded : Event::effectRemoved, instanceNumber, slot, added ? type : 0);
    };
    hooks.tempo = [this] { return (double) getDisplayTempoBpm(); };
    hooks.newEffectVoicing = [this](int slot, int type, int variant, bool sendReturn, const Tembra3FxRackEditing::Writer& to) {
        fxFactory.applyNewFxVoicing(slot, type, variant, sendReturn, to);
    };
    return hooks;
}

void Tembra3AudioProcessor::resetFxSlotBanksToDefaults(int slot)
{
    tembra::fxslot::resetFxSlotBanksToDefaults(slot, [this](juce::StringRef id, float value) {
        setParameterActualValueOnMessageThread(id, value);
    });
}

void Tembra3AudioProcessor::applyFxRackTopology(const tembra::history::FxRackTopology& topology) noexcept
{
    fxRack.setOrder(topology.order);
    fxRack.setRouting(topology.routingMode, topology.branches);
}

int Tembra3AudioProcessor::computeFxLatencySamples(double sampleRate) const noexcept
{
    std::array<int, 3> perBranch {};
    int total = 0;
    for (int slot = 0; slot < 16; ++slot)
    {
        // "fxSlot<N>TypeCode" holds the slot's FX type + 1.
        const int c = tembra::snapshot::nearest(rawCache.read(midiIndices.typeCode[(size_t) slot]));
        if (c < 12 || c > 57)
            continue;
        int latency = 0;
        if (c == 23)
            latency = 1024;
        else if (c == 30)
            latency = (int) std::ceil(0.005 * sampleRate);
        else if (c == 33)
            latency = 128;
        perBranch[(size_t) fxRack.getFxSlotBranch(slot)] += latency;
        total += latency;
    }
    if (fxRack.getFxRackRoutingMode() == 1)
        return std::max(perBranch[0], perBranch[1]) + perBranch[2];
    return total;
}

void Tembra3AudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    using tembra::services::diagnostics::Event;
    // A rate outside the served range, or anything thrown while preparing,
    // leaves the instance refused: silent blocks, no latency; the log's
    // "prepared" record holds the rate. Nothing thrown here reaches the host.
    auto refuse = [&](bool engineMayBeHalfPrepared) noexcept {
        prepared.store(false, std::memory_order_release);
        prepareRefused.store(true, std::memory_order_release);
        preparedSampleRate.store(0.0, std::memory_order_release);
        lastFxLatency = 0;
        pendingLatency.store(-1, std::memory_order_release);
        try
        {
            if (engineMayBeHalfPrepared)
            {
                // Sizes made consistent again for the message thread's own
                // calls into the engine; the blocks stay silent regardless.
                const std::lock_guard<std::recursive_mutex> building(fxStateBuild);
                engine->prepare(48000.0, 512);
            }
        }
        catch (...)
        {
        }
        try
        {
            setLatencySamples(0);
        }
        catch (...)
        {
        }
    };

    try
    {
        diagnostics->record(Event::prepared, instanceNumber, sampleRate, (double) maximumExpectedSamplesPerBlock);
        resetFxHoldStates();
        discardPendingMidiXY();
        midiControl.sustainMask.store(0, std::memory_order_release);
        engineRequests.drop(); // a request made before the prepare is dropped
        statisticsResetRequested.store(true, std::memory_order_release);
        peakLeft.store(0.0f);
        peakRight.store(0.0f);
        if (!tembra::prepare::servesSampleRate(sampleRate))
        {
            refuse(false);
            return;
        }
        panicFade.prepare(sampleRate);
        {
            const std::lock_guard<std::recursive_mutex> building(fxStateBuild);
            engine->prepare(sampleRate, maximumExpectedSamplesPerBlock);
            engine->prepareFxSlotStates(wantedFxStateMask());
            engine->prepareOvertoneStates(wantedOvertoneStateMask());
            engine->prepareSamplePlayers(sampleSlotsOf({ wavetables.bank(0), wavetables.bank(1), wavetables.bank(2), wavetables.bank(3) }));
        }
        parametersDirty.store(true, std::memory_order_release);
        presetAudition.resetPlayer();
        outputChain.prepare(sampleRate, Tembra3OutputChain::linearGain(rawCache.read(patchTrimIndex)), presetAudition.requestPending());
        wavetableAudition->prepare(sampleRate);
        fxImpulses.setSampleRate(sampleRate);
        fxImpulses.restoreFxImpulses(parameters.state.getChildWithName("FxRackState"));

        const int latency = computeFxLatencySamples(sampleRate);
        lastFxLatency = latency;
        pendingLatency.store(-1, std::memory_order_release);
        lastBlockBypassed = false;
        setLatencySamples(latency);
        preparedSampleRate.store(sampleRate, std::memory_order_release);
        prepareRefused.store(false, std::memory_order_release);
        prepared.store(true, std::memory_order_release);
        firstPrepareDone();
    }
    catch (...)
    {
        refuse(true);
    }
}

void Tembra3AudioProcessor::resetFxHoldStates() noexcept
{
    for (size_t i = 0; i < midiControl.fxHoldWords.size(); ++i)
    {
        midiControl.fxHoldWords[i].store(0, std::memory_order_release);
        midiControl.fxHoldPressed[i].store(0, std::memory_order_release);
    }
}

void Tembra3AudioProcessor::releaseResources()
{
    diagnostics->record(tembra::services::diagnostics::Event::released, instanceNumber, 0.0, 0.0);
    prepared.store(false, std::memory_order_release);
    hostPlaying.store(false, std::memory_order_release);
    engine->reset();
    parametersDirty.store(true, std::memory_order_release);
}

bool Tembra3AudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // Mono or stereo main output; a layout without an output bus is a disabled
    // main output and is refused. Input buses are not examined.
    if (layouts.outputBuses.isEmpty())
        return false;
    const auto main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}

void Tembra3AudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    renderBlock(buffer, midi, false);
}

void Tembra3AudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    renderBlock(buffer, midi, true);
}

void Tembra3AudioProcessor::processBlockBypassed(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    // Double precision is not offered; should a host bypass with it anyway,
    // the on-screen keyboard still follows its notes and the block is silent.
    keyboardState.processNextMidiBuffer(midi, 0, buffer.getNumSamples(), true);
    buffer.clear();
}

// One block of the road. While bypassed the road runs as usual (parameters,
// sound hand-over, latency watch, controllers and pedals) with every note
// event taken out of the engine's list and the output cleared: the latency
// stays the one reported, and nothing held before or during the bypass
// sounds on return.
void Tembra3AudioProcessor::renderBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed)
{
    juce::ScopedNoDenormals noDenormals;
    const auto startTicks = juce::Time::getHighResolutionTicks();
    const int n = buffer.getNumSamples();

    // A refused prepare left the engine without a rate it can play at.
    if (prepareRefused.load(std::memory_order_acquire))
    {
        keyboardState.processNextMidiBuffer(midi, 0, n, true);
        buffer.clear();
        return;
    }

    // A preset load in progress must never reach the engine half applied:
    // banks and parameters are handed over only when the load sequence was
    // even and unchanged across the block so far.
    const int loadSequenceAtStart = presetManager->getLoadSequence();
    wavetables.copyForBlock(blockBanks);
    const bool stableAtStart = (loadSequenceAtStart & 1) == 0 && presetManager->getLoadSequence() == loadSequenceAtStart;
    // A recording plays silence until its slot's sample players are built (a
    // bank published the usual way gets them first).
    if (const auto missing = sampleSlotsOf(blockBanks) & ~engine->samplePlayerMask(); missing != 0)
    {
        missingSamplePlayers.fetch_or(missing, std::memory_order_acq_rel);
        triggerAsyncUpdate();
    }

    keyboardState.processNextMidiBuffer(midi, 0, n, true);
    const double tempo = readTransport();

    // Processor state the record carries besides the parameters; a change
    // rebuilds the record like a parameter change does.
    const auto& vectorPath = vectorMotionPath->audioSnapshot();
    const auto stateInputs = readStateInputs(vectorPath.revision);
    if (!(stateInputs == records->lastStateInputs))
    {
        records->lastStateInputs = stateInputs;
        parametersDirty.store(true, std::memory_order_release);
    }

    readMidiSettings();
    midiContext.numSamples = n;
    // Voices the engine ended for an instrument change: latched notes strike again.
    midiContext.instrumentChangeCounter = engine->instrumentChanges();
    // So do they on the return from a bypass, which ended every voice.
    if (lastBlockBypassed && !bypassed)
        midiInput.resetRememberedInstrumentChanges(midiContext.instrumentChangeCounter + 1);
    clipBlock.clip = noteClip.current();
    clipBlock.enabled = rawCache.read(midiIndices.noteClipEnabled) >= 0.5f;
    clipBlock.clipOnly = rawCache.read(midiIndices.noteClipInput) >= 0.5f;
    clipBlock.sampleRate = getSampleRate();
    clipBlock.numSamples = n;

    // The audition gate: the block's flags, then the phrase's events.
    const auto scan = Tembra3MidiInputConverter::preScan(midi);
    const bool soundApplied = stableAtStart && soundAppliedFlag.exchange(false, std::memory_order_acq_rel);
    const auto conditions = auditionConditions(scan);
    const auto gate = presetAudition.beginBlock(conditions);
    presetAudition.phraseStep(n, getSampleRate(), gate, conditions);
    const bool auditionRequested = presetAudition.requestPending();
    const bool vectorVoicing = gate.allowed && presetAudition.vectorPassSeconds() >= 1;
    midiContext.soundApplied = soundApplied;
    midiContext.auditionEvents = presetAudition.events();
    midiContext.auditionCount = presetAudition.eventCount();
    midiXYStored = false;
    if (midiInput.convert(midi, midiSettings, midiContext, midiControl, midiMappings, keyboardLatch) || midiXYStored)
    {
        parametersDirty.store(true, std::memory_order_release); // a pending FX hold acts in this block's record
        triggerAsyncUpdate();
    }
    if (bypassed)
        midiInput.removeNoteEvents();


    const bool tempoChanged = !(tempo == lastSnapshotTempo);
    if (soundApplied || vectorVoicing || vectorVoicingInRecord)
        parametersDirty.store(true, std::memory_order_release);
    if (stableAtStart && fxImpulses.publishedSinceHandOver())
    {
        // A convolution slot published another response: hand it over, and
        // let the message thread release the replaced one afterwards.
        parametersDirty.store(true, std::memory_order_release);
        triggerAsyncUpdate();
    }
    bool filled = false;
    bool lightWrite = false; // only the light fields moved since the last record
    // Light groups changed since the last record: taken before the values are
    // read, so a change during the fill is written again next block.
    const std::uint32_t lightChanges = stableAtStart ? lightFieldsDirty.exchange(0u, std::memory_order_acq_rel) : 0u;
    if (stableAtStart && (parametersDirty.exchange(false, std::memory_order_acq_rel) || tempoChanged))
    {
        filled = true;
        recordRefills.fetch_add(1, std::memory_order_relaxed);
        // The parameter record starts from its defaults (a copy) and is refilled in full.
        lastSnapshotTempo = tempo;
        *snapshot = defaultSynthParameters();
        auto& rec = *records;
        for (int r = 0; r < Tembra3MacroState::routeCount; ++r)
            rec.blockMacroRanges[(size_t) r] = macroState.getMacroRouteRange(r);
        rec.guardedShares.usedCopy = false;
        rec.snapshotFill.fill({ rawCache, tempo, hostPlaying.load(std::memory_order_relaxed),
                                { fxRack.routingModeMember(), &fxRack.branchMembers(), &midiControl.fxHoldWords, &fxRack.orderMembers() },
                                stateInputs, &vectorPath, &rec.blockMacroRanges,
                                { editBatch.readSequence(), &editBatch.sequence(), &rec.guardedShares }, &midiXY.slots() },
                              *snapshot);
        if (rec.guardedShares.usedCopy) // a batch was under way: rebuild once it is done
            parametersDirty.store(true, std::memory_order_release);
        fxImpulses.handOver(snapshot->fx);
        // A type whose state is not built yet (a type changed from the audio
        // thread) passes through until the message thread has built it.
        if (const auto missing = tembra::expandedFxSlotMask(snapshot->fx) & ~engine->fxSlotStateMask(); missing != 0)
        {
            missingFxStates.fetch_or(missing, std::memory_order_acq_rel);
            triggerAsyncUpdate();
        }
        // Likewise an oscillator's Overtone engine plays silence until its state is built.
        if (const auto missing = tembra::SynthEngine::overtoneSlotsOf(*snapshot) & ~engine->overtoneStateMask(); missing != 0)
        {
            missingOvertoneStates.fetch_or(missing, std::memory_order_acq_rel);
            triggerAsyncUpdate();
        }
        if (vectorVoicing)
            Tembra3PresetAudition::applyVectorVoicing(*snapshot, presetAudition.vectorPassSeconds(), presetAudition.passProgress());
        vectorVoicingInRecord = vectorVoicing;
    }
    else if (lightChanges != 0u)
    {
        // Only automated cutoffs, resonances or levels moved: the kept record
        // takes their fields, the rest is what the last refill wrote.
        filled = true;
        lightWrite = true;
        lightRecordWrites.fetch_add(1, std::memory_order_relaxed);
        tembra::snapshot::LightRecordFields::write(records->snapshotFill, rawCache, lightChanges, snapshot->voicePart());
    }

    // The trim and master gain belong to the sound the record holds: read
    // before the load sequence is checked again, like the fill.
    const float trim = Tembra3OutputChain::linearGain(rawCache.read(patchTrimIndex));
    const float masterDb = rawCache.read(masterGainIndex);

    // The hand-over: only when no load started or ended since the block
    // began, read again now that the record is filled.
    std::atomic_thread_fence(std::memory_order_acquire); // every read of the fill comes before this one
    const bool stable = stableAtStart && presetManager->getLoadSequence() == loadSequenceAtStart;
    if (stable)
    {
        const float master = Tembra3OutputChain::linearGain(masterDb);
        engine->setWavetableBanks(blockBanks[0].get(), blockBanks[1].get(), blockBanks[2].get(), blockBanks[3].get());
        if (soundApplied && !gate.startsNow && gate.effectiveState != Tembra3PresetAudition::prepare
            && gate.effectiveState != Tembra3PresetAudition::ready)
            engine->beginPresetTransition(projectOptions.preservesFxTails(),
                                          Tembra3OutputChain::transitionLevel(previousTrim, previousMaster, trim, master));
        // A light write follows a record the engine took: an unstable block
        // that fills leaves the record dirty, and the next one refills it.
        if (filled)
            engine->setParameters(*snapshot, lightWrite ? tembra::SynthEngine::RecordChange::lightFieldsOnly
                                                        : tembra::SynthEngine::RecordChange::any);
        if (soundApplied)
            engine->usePostTrimHandoff();
        previousTrim = trim;
        previousMaster = master;
        if (gate.startsNow)
            engine->beginAuditionPatch(vectorVoicing);
    }
    else
    {
        // Half applied: the next stable block hands the sound over whole.
        if (soundApplied)
            soundAppliedFlag.store(true, std::memory_order_release);
        if (filled)
            parametersDirty.store(true, std::memory_order_release);
    }
    const bool handedOver = stable && soundApplied;

    // Requests made before this block: panic wins over clear FX. The first
    // bypassed block ends every voice, tail and pedal the same way (the host
    // hears silence from it on, so nothing fades).
    const auto requests = engineRequests.take();
    const bool panic = (requests & Tembra3EngineRequests::panicBit) != 0;
    const bool bypassBegins = bypassed && !lastBlockBypassed;
    lastBlockBypassed = bypassed;
    if (panic || bypassBegins)
    {
        engine->reset();
        noteClipPlayer.reset();
        if (panic)
            panicFade.start();
        presetAudition.cancelForReset();
        outputChain.cancelAudition(previousTrim);
        midiControl.sustainMask.store(0, std::memory_order_release);
        midiInput.clearEvents();
        parametersDirty.store(true, std::memory_order_release);
    }
    else if ((requests & Tembra3EngineRequests::clearFxBit) != 0)
        engine->clearFx();

    // The master gain of the last block that handed parameters over.
    engine->setMasterGainLinear(previousMaster);

    // The effect rack's latency changed (a slot's type or branch moved): tell
    // the host from the message thread.
    const int fxLatency = engine->getLiveFxLatencySamples();
    if (fxLatency != lastFxLatency)
    {
        lastFxLatency = fxLatency;
        pendingLatency.store(fxLatency, std::memory_order_release);
        triggerAsyncUpdate();
    }

    // The adaptive voice budget measures only real-time ECO rendering at the
    // sound's own polyphony.
    const bool measureVoiceCost = snapshot->qualityMode == 0 && !stateInputs.offline && stateInputs.polyphonyOverride < 0
                                  && !auditionRequested;
    if (!measureVoiceCost || gate.startsNow || handedOver)
        engine->resetVoiceBudget();

    float* left = n > 0 && buffer.getNumChannels() > 0 ? buffer.getWritePointer(0) : nullptr;
    float* right = n > 0 && buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : nullptr;
    if (left != nullptr)
        engine->process(left, right, n, midiInput.data(), midiInput.size());
    for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
        buffer.clear(ch, 0, n);

    // The output chain after the engine.
    const bool reset = panic || bypassBegins;
    Tembra3OutputChain::Block chain;
    chain.trim = previousTrim; // the handed-over sound's, while a load is half written
    chain.soundApplied = handedOver;
    chain.reset = reset;
    chain.auditionStartsNow = gate.startsNow;
    chain.preparing = gate.preparing;
    chain.liveInputCondition = !gate.allowed || !conditions.quiet();
    chain.offline = stateInputs.offline;
    chain.monoMonitor = monoMonitor.load(std::memory_order_acquire);
    if (outputChain.processBeforeAudition(left, right, n, chain))
    {
        int expected = Tembra3PresetAudition::prepare;
        presetAudition.state.compare_exchange_strong(expected, Tembra3PresetAudition::ready, std::memory_order_acq_rel);
    }
    if (reset)
        wavetableAudition->clear();
    wavetableAudition->mix(left, right, n, gate.allowed && !scan.allNotesOff,
                           std::min(previousMaster, 1.0f));
    outputChain.processAfterAudition(left, right, n, chain);
    if (bypassed)
        buffer.clear();
    else
        panicFade.apply(buffer);
    panicFade.remember(buffer);

    updateMeters(buffer);

    // Publish the vector cursor: values first, then the flag.
    const auto& motion = engine->vectorMotionOutput();
    const bool fold = snapshot->vectorMotion.boundaryMode == 1;
    cursorValues[0].store(vectorCursorAxis(snapshot->vectorX, motion.x, fold), std::memory_order_relaxed);
    cursorValues[1].store(vectorCursorAxis(snapshot->vectorY, motion.y, fold), std::memory_order_relaxed);
    cursorValues[2].store(motion.x, std::memory_order_relaxed);
    cursorValues[3].store(motion.y, std::memory_order_relaxed);
    cursorValues[4].store(motion.phase, std::memory_order_relaxed);
    cursorOneShotEnded.store(motion.finished, std::memory_order_relaxed);
    vectorCursorPublished.store(true, std::memory_order_release);

    const auto elapsed = juce::Time::highResolutionTicksToSeconds(juce::Time::getHighResolutionTicks() - startTicks);
    updateLoadStatistics(elapsed, n, measureVoiceCost);
}

tembra::snapshot::ProcessorStateInputs Tembra3AudioProcessor::readStateInputs(std::uint64_t pathRevision) const noexcept
{
    tembra::snapshot::ProcessorStateInputs in;
    in.engineQualityOverride = projectOptions.getEngineQualityOverride();
    in.renderQualityOverride = projectOptions.getRenderQualityOverride();
    in.polyphonyOverride = projectOptions.getPolyphonyOverride();
    in.offline = isNonRealtime();
    const auto preview = vectorMotionPath->readPreview();
    in.previewActive = preview.active;
    in.previewX = preview.x;
    in.previewY = preview.y;
    const auto requests = vectorMotionPath->readRequests();
    in.restartRequests = requests.restart;
    in.seekRequests = requests.seek;
    in.seekPhase = requests.seekPhase;
    in.pathRevision = pathRevision;
    return in;
}

float Tembra3AudioProcessor::vectorCursorAxis(float base, float offset, bool fold) noexcept
{
    const float sum = base + offset;
    if (!std::isfinite(sum))
        return 0.5f;
    if (!fold)
        return juce::jlimit(0.0f, 1.0f, sum);
    const float v = juce::jlimit(0.0f, 1.0f, base) + offset;
    const float w = v - 2.0f * std::floor(v / 2.0f);
    return w <= 1.0f ? w : 2.0f - w;
}

bool Tembra3AudioProcessor::readVectorCursor(VectorCursor& out) const noexcept
{
    if (!vectorCursorPublished.load(std::memory_order_acquire))
        return false;
    out.x = cursorValues[0].load(std::memory_order_relaxed);
    out.y = cursorValues[1].load(std::memory_order_relaxed);
    out.offsetX = cursorValues[2].load(std::memory_order_relaxed);
    out.offsetY = cursorValues[3].load(std::memory_order_relaxed);
    out.phase = cursorValues[4].load(std::memory_order_relaxed);
    out.oneShotEnded = cursorOneShotEnded.load(std::memory_order_relaxed);
    return true;
}

void Tembra3AudioProcessor::updateMeters(const juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    if (!metering.load(std::memory_order_relaxed) || n < 1 || buffer.getNumChannels() < 1)
        return;
    auto magnitude = [&](int ch) {
        const auto range = juce::FloatVectorOperations::findMinAndMax(buffer.getReadPointer(ch), n);
        const float m = std::max(std::abs(range.getStart()), std::abs(range.getEnd()));
        return std::isfinite(m) ? m : 0.0f;
    };
    const float l = magnitude(0);
    const float r = buffer.getNumChannels() > 1 ? magnitude(1) : l;
    auto raise = [](std::atomic<float>& held, float value) {
        float current = held.load(std::memory_order_relaxed);
        while (value > current && !held.compare_exchange_weak(current, value, std::memory_order_acq_rel))
        {
        }
    };
    raise(peakLeft, l);
    raise(peakRight, r);
}

void Tembra3AudioProcessor::updateLoadStatistics(double elapsedSeconds, int numSamples, bool measureVoiceCost) noexcept
{
    const double sr = std::max(getSampleRate(), 1.0);
    const double duration = numSamples / sr;
    const int voices = engine->getActiveVoiceCount();
    if (duration > 0.0 && measureVoiceCost)
        engine->recordRealtimeVoiceCost(elapsedSeconds / duration, voices);

    if (statisticsResetRequested.exchange(false, std::memory_order_acq_rel))
    {
        smoothedLoadState = 0.0f;
        peakLoadState = 0.0f;
        overrunCount.store(0, std::memory_order_release);
    }
    if (duration <= 0.0)
        return;
    const float load = (float) (100.0 * elapsedSeconds / duration);
    const float alpha = (float) (1.0 - std::exp(-2.0 * duration));
    smoothedLoadState += alpha * (load - smoothedLoadState);
    peakLoadState = std::max(peakLoadState, load);
    smoothedLoad.store(smoothedLoadState, std::memory_order_release);
    peakLoad.store(peakLoadState, std::memory_order_release);
    activeVoices.store(voices, std::memory_order_release);
    if (load > 100.0f)
        overrunCount.fetch_add(1, std::memory_order_acq_rel);
}

juce::AudioProcessorEditor* Tembra3AudioProcessor::createEditor()
{
    return tembra::createPluginEditor(*this);
}

void Tembra3AudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    tembra::hoststate::saveHostState(*this, destData);
}

std::shared_ptr<const juce::MemoryBlock> Tembra3AudioProcessor::getStateInformationOrKept(juce::MemoryBlock& destData)
{
    return tembra::hoststate::saveHostStateOrKept(*this, destData);
}

void Tembra3AudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    hostStateRestore.restore(data, sizeInBytes);
}

std::uint32_t Tembra3AudioProcessor::wantedFxStateMask() const noexcept
{
    std::uint32_t mask = 0;
    for (int k = 0; k < tembra::fxSlotCount; ++k)
        if (tembra::fxTypeUsesExpandedState(fxRack.getFxSlotType(k)))
            mask |= 1u << k;
    return mask;
}

std::uint32_t Tembra3AudioProcessor::wantedOvertoneStateMask() const noexcept
{
    std::uint32_t mask = 0;
    for (size_t k = 0; k < overtoneSwitches.size(); ++k)
        if (overtoneSwitches[k] != nullptr && overtoneSwitches[k]->load(std::memory_order_relaxed) >= 0.5f)
            mask |= 1u << k;
    return mask;
}

std::uint32_t Tembra3AudioProcessor::sampleSlotsOf(const std::array<std::shared_ptr<const tembra::WavetableBank>, 4>& banks) noexcept
{
    std::uint32_t mask = 0;
    for (size_t k = 0; k < banks.size(); ++k)
        if (banks[k] != nullptr && banks[k]->sample() != nullptr)
            mask |= 1u << k;
    return mask;
}

void Tembra3AudioProcessor::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float)
{
    if (const auto bit = records->lightFields.groupBit(index); bit != 0u)
    {
        lightFieldsDirty.fetch_or(bit, std::memory_order_acq_rel);
        return;
    }
    parametersDirty.store(true, std::memory_order_release);
    requestFxStates();
}

void Tembra3AudioProcessor::requestFxStates()
{
    if (!isPrepared() || ((wantedFxStateMask() & ~engine->fxSlotStateMask()) == 0
                          && (wantedOvertoneStateMask() & ~engine->overtoneStateMask()) == 0))
        return;
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        const std::lock_guard<std::recursive_mutex> building(fxStateBuild);
        engine->prepareFxSlotStates(wantedFxStateMask());
        engine->prepareOvertoneStates(wantedOvertoneStateMask());
    }
    else
        triggerAsyncUpdate();
}

void Tembra3AudioProcessor::handleAsyncUpdate()
{
    // Everything written here comes from MIDI input (mapped and learned
    // controllers, hold switches, macros): none of it enters the undo history.
    const tembra::ScopedParameterWritesOutsideHistory fromMidi;
    midiMappings.flush();
    flushMidiXYValues();
    if (midiXY.takeLearned())
        saveMidiXYSettings();
    engine->releaseRetiredImpulses();
    fxImpulses.releaseUnusedRetired();
    if (isPrepared())
    {
        const std::lock_guard<std::recursive_mutex> building(fxStateBuild);
        engine->prepareFxSlotStates(wantedFxStateMask() | missingFxStates.exchange(0, std::memory_order_acq_rel));
        engine->prepareOvertoneStates(wantedOvertoneStateMask() | missingOvertoneStates.exchange(0, std::memory_order_acq_rel));
        engine->prepareSamplePlayers(missingSamplePlayers.exchange(0, std::memory_order_acq_rel));
    }

    // FX hold switches moved by controllers; a newer word stays pending.
    for (int slot = 0; slot < Tembra3MidiControlState::fxSlotCount; ++slot)
    {
        auto& word = midiControl.fxHoldWords[(size_t) slot];
        int w = word.load(std::memory_order_acquire);
        if (w <= 0)
            continue;
        const int type = w / 2;
        const char* suffix = type == tembra::FxKind::space ? "SpaceP7" : (type == tembra::FxKind::buffer ? "BufferP6" : "SpectralP1");
        setParameterActualValueOnMessageThread("fxSlot" + juce::String(slot + 1) + suffix, (float) (w % 2));
        word.compare_exchange_strong(w, 0, std::memory_order_acq_rel);
    }

    const int latency = pendingLatency.exchange(-1, std::memory_order_acq_rel);
    if (latency >= 0)
        setLatencySamples(latency);

    const auto learned = midiControl.learnedMacro.exchange(-1, std::memory_order_acq_rel);
    const int macro = Tembra3MidiControlState::learnedMacroIndex(learned);
    const int controller = Tembra3MidiControlState::learnedMacroController(learned);
    if (macro >= 0 && macro <= 7 && controller >= 0 && controller <= 127)
        setParameterActualValueOnMessageThread("macro" + juce::String(macro + 1) + "CC", (float) (controller + 1));

    const int modController = midiControl.learnedModController.exchange(-1, std::memory_order_acq_rel);
    if (modController >= 0 && modController <= 127)
        setParameterActualValueOnMessageThread("modMidiCcNumber", (float) modController);

    const auto changed = midiControl.changedMacros.exchange(0, std::memory_order_acq_rel);
    for (int k = 0; k < 8; ++k)
        if ((changed & (1u << k)) != 0)
            setParameterActualValueOnMessageThread("macro" + juce::String(k + 1),
                                                   100.0f * midiControl.macroValues[(size_t) k].load(std::memory_order_acquire));
}

void Tembra3AudioProcessor::setParameterActualValueOnMessageThread(juce::StringRef parameterId, float plainValue)
{
    auto* parameter = parameters.getParameter(parameterId);
    if (parameter == nullptr)
        return;
    const float v = parameter->convertTo0to1(plainValue);
    const float current = parameter->getValue();
    bool unchanged = std::abs(current - v) < 1.0e-6f;
    if (tembra::parameterTypeOf(parameter) == tembra::ParameterType::floating)
    {
        const auto& range = parameter->getNormalisableRange();
        if (range.interval == 1.0f && range.end - range.start > 1000000.0f)
            unchanged = current == v;
    }
    if (unchanged)
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(v);
    parameter->endChangeGesture();
}

void Tembra3AudioProcessor::beginMacroMidiLearn(int macro)
{
    midiMappings.cancelLearning();
    midiXY.controller().cancelLearn();
    midiControl.learningMacro.store(juce::jlimit(0, 7, macro), std::memory_order_release);
}

int Tembra3AudioProcessor::getMacroCcAssignment(int macro) const
{
    const auto* value = parameters.getRawParameterValue("macro" + juce::String(juce::jlimit(0, 7, macro) + 1) + "CC");
    return value == nullptr ? -1 : (int) value->load() - 1;
}

void Tembra3AudioProcessor::clearMacroMidiMapping(int macro)
{
    macro = juce::jlimit(0, 7, macro);
    setParameterActualValueOnMessageThread("macro" + juce::String(macro + 1) + "CC", 0.0f);
    int expected = macro;
    midiControl.learningMacro.compare_exchange_strong(expected, -1, std::memory_order_acq_rel);
}

void Tembra3AudioProcessor::beginModCcMidiLearn()
{
    midiMappings.cancelLearning();
    midiXY.controller().cancelLearn();
    midiControl.learningModCc.store(true, std::memory_order_release);
}

int Tembra3AudioProcessor::getModCcAssignment() const
{
    const auto* value = parameters.getRawParameterValue("modMidiCcNumber");
    return value == nullptr ? 0 : juce::jlimit(0, 127, (int) value->load());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Tembra3AudioProcessor();
}

Tembra3OutputAnalysisTap& Tembra3AudioProcessor::getOutputAnalysisTap() noexcept
{
    return outputChain.analysisTap();
}

tembra::FxRackTelemetry Tembra3AudioProcessor::getFxTelemetrySnapshot() const noexcept
{
    return engine->getFxTelemetrySnapshot();
}

tembra::VisualTelemetry Tembra3AudioProcessor::getVisualTelemetry() const noexcept
{
    return engine->getVisualTelemetry();
}

void Tembra3AudioProcessor::setVisualTelemetryEnabled(bool enabled) noexcept
{
    engine->setVisualTelemetryEnabled(enabled);
}

float Tembra3AudioProcessor::finishMatchingGainDb() const noexcept
{
    return engine->finishMatchingGainDb();
}

void Tembra3AudioProcessor::releaseInstrumentKeyPreview() noexcept
{
    wavetableAudition->releaseKeyPreview();
}

void Tembra3AudioProcessor::stopWavetableAudition() noexcept
{
    wavetableAudition->stop();
}
