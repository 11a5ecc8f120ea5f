// Synth engine: construction, prepare and reset, and the between-block
// requests (master gain, FX clears, instrument changes, preset transitions,
// auditions). The other parts live beside it: SynthEngineIntake.cpp,
// SynthEngineReferenceRandomness.cpp, SynthEngineGlobalModulation.cpp and
// SynthEngineBlock.cpp.
#include "engine/synth/SynthEngine.h"
#include "engine/core/EngineLimits.h"

#include "engine/modulation/AdditionalModDescriptor.h"
#include "engine/modulation/AdditionalModValue.h"
#include "engine/synth/SynthEngineDetail.h"
#include "engine/voice/LeanStretchScratch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

// Sets the engine up, returns it to its starting state and carries out the changes asked for
// between blocks. Built voices are acted on directly, and the matching step goes into idleHistory
// for voices not built yet, so both paths must change together. prepare() ends in reset(), while
// beginAuditionPatch() does a similar restart that also gives the voices their parameters. Two
// effect racks take turns: a preset handoff swaps them, so the old one can ring out while the
// other goes live.
static_assert(tembra::SynthEngine::maxVoices == tembra::limits::voiceCount);
static_assert(tembra::RealtimeVoiceBudget::maxVoices == tembra::limits::voiceCount);

namespace tembra
{
using namespace synth_engine_detail;

SynthEngine::SynthEngine(VoiceBuilding building)
    : pool(VoicePool::BuiltOnFirstSound { Voice::storageBytes }),
      current(std::make_unique<SynthParameters>()),
      voiceSnapshot(std::make_unique<SynthVoiceParameters>()),
      lastHanded(std::make_unique<SynthVoiceParameters>()),
      dispatch(pool, *current, *current),
      routeScratch(std::make_unique<ModulationSlots>()),
      liveRack(std::make_unique<FxRack>(0)),
      transitionRack(std::make_unique<FxRack>(1)),
      tailFxParameters(std::make_unique<FxParameters>()),
      finish(std::make_unique<OutputFinish>()),
      declick(std::make_unique<OutputDeclick>())
{
    (void) rowTable();
    waitingFilters = std::make_unique<WaitingFilterStretch[]>(DecimationPairing::filterGroup - 1);
    filterGroupScratch = std::make_unique<FilterGroupScratch>();
    // The scratch is placed by hand into its own block and no destructor is ever called for it,
    // which is only correct while the type is trivial. Trivial construction also writes nothing,
    // so its pages stay untouched until first used.
    static_assert(std::is_trivially_default_constructible_v<LeanStretchScratch>
                  && std::is_trivially_destructible_v<LeanStretchScratch>);
    leanScratchRoom = LargeZeroedBlock(sizeof(LeanStretchScratch), LargeZeroedBlock::Pages::small);
    leanScratch = ::new (leanScratchRoom.data()) LeanStretchScratch;
    reseedRandom();
    // Zeroes every byte, padding included, replacing whatever values construction left there.
    std::memset(static_cast<void*>(voiceSnapshot.get()), 0, sizeof(SynthVoiceParameters));
    for (auto& lfo : lfos)
        lfo.prepare(44100.0);
    // These pointers keep their order for the engine's life, while liveRack and transitionRack
    // exchange owners. Code that needs both racks, or needs one by index, goes through this array.
    rackObjects = { liveRack.get(), transitionRack.get() };
    // sounding() calls this for a voice never built; without the hook it would fall back to the
    // default constructor. The hook holds a plain pointer to this engine, so the engine must stay
    // at one address.
    pool.setBuildHook([](void* engine, int index) noexcept -> Voice& { return static_cast<SynthEngine*>(engine)->buildVoice(index); },
                      this);
    if (building == VoiceBuilding::allAtOnce)
        for (int i = 0; i < maxVoices; ++i)
            constructVoice(i);
    // The stand-in for voices never built reads as one that was reset.
    pool.standIn()->restartForEngine();
    dispatch.setNoteStartHook(
        [](void* engine, Voice& voice) noexcept { return static_cast<SynthEngine*>(engine)->prepareNoteRandomness(voice); },
        this);
    masterGain.prepare(sampleRate);
    masterGain.snap();
}

// Frees the racks in a set order whatever the member order is. After an odd number of handoffs,
// transitionRack owns the rack that was live at construction.
SynthEngine::~SynthEngine()
{
    transitionRack.reset();
    liveRack.reset();
}

void SynthEngine::usePostTrimHandoff() noexcept
{
    declick->cancel();
}

// Follows whichever rack is live now, so the result can change after a preset handoff.
int SynthEngine::getLiveFxLatencySamples() const noexcept
{
    return liveRack->latencySamples();
}

FxRackTelemetry SynthEngine::getFxTelemetrySnapshot() const noexcept
{
    // Reads the rack through the atomic index, not liveRack, because beginPresetTransition() swaps
    // that pointer. The acquire pairs with the release store there.
    return rackObjects[static_cast<std::size_t>(liveRackIndex.load(std::memory_order_acquire))]->getTelemetrySnapshot();
}

void SynthEngine::releaseRetiredImpulses() noexcept
{
    for (FxRack* rack : rackObjects)
        rack->releaseRetiredImpulses();
}

void SynthEngine::setFxStatesOnDemand(bool onDemand) noexcept
{
    for (FxRack* rack : rackObjects)
        rack->setExpandedStatesOnDemand(onDemand);
}

int SynthEngine::prepareFxSlotStates(std::uint32_t slotMask)
{
    int built = 0;
    for (FxRack* rack : rackObjects)
        built += rack->prepareExpandedStates(slotMask);
    return built;
}

std::uint32_t SynthEngine::fxSlotStateMask() const noexcept
{
    // A slot counts only when both racks have its state, since a handoff can make either one live:
    // masks 0110 and 0011 give 0010.
    return rackObjects[0]->expandedStateMask() & rackObjects[1]->expandedStateMask();
}

void SynthEngine::lendSlotStates() noexcept
{
    // A voice never built borrows its states when it is built.
    overtoneStates.lendNew([this](int slot, int voice, OvertoneEngineState* sixteen) noexcept {
        if (pool.isBuilt(voice))
            pool.voice(voice).borrowOvertoneStates(static_cast<std::size_t>(slot), sixteen);
    });
    samplePlayers.lendNew([this](int slot, int voice, OscillatorSamplePlayers* sixteen) noexcept {
        if (pool.isBuilt(voice))
            pool.voice(voice).borrowSamplePlayers(static_cast<std::size_t>(slot), sixteen);
    });
}

// Sizes the buffers, so it allocates, and must run before rendering at a new rate or block size.
// Slot states are built and lent first, then voices are built and prepared, then the shared
// modulators and racks.
void SynthEngine::prepare(double newSampleRate, int blockSize)
{
    // NaN needs its own test because std::max(NaN, 1.0) returns the NaN. Zero and negative rates
    // become 1.
    sampleRate = std::isnan(newSampleRate) ? 1.0 : std::max(newSampleRate, 1.0);
    const int size = clampTo(blockSize, 0, maxBlockSize);
    spanLeft.assign(static_cast<std::size_t>(size), 0.0f);
    spanRight.assign(static_cast<std::size_t>(size), 0.0f);
    spanSends.assign(static_cast<std::size_t>(size), std::array<float, 6> {});
    spanGenerators.assign(static_cast<std::size_t>(size), SpanGenerators {});
    spanGlobals.assign(static_cast<std::size_t>(size), Voice::GlobalInputRow {});
    tailLeft.assign(static_cast<std::size_t>(size), 0.0f);
    tailRight.assign(static_cast<std::size_t>(size), 0.0f);

    generatorTempoKnown = false;
    // Stores that are not on demand must be filled before lendSlotStates(), which can only lend
    // what exists.
    if (!overtoneOnDemand)
        overtoneStates.build(OvertoneStateStore::allSlots);
    if (!samplePlayersOnDemand)
        samplePlayers.build(SamplePlayerStore::allSlots);
    lendSlotStates();
    banks.fill(&WavetableBank::factory());
    instrumentFlags.fill(0);
    takeUnbuiltStop();
    for (int i = 0; i < voicesBuiltAhead; ++i)
        (void) buildVoice(i);
    for (int i = 0; i < maxVoices; ++i)
        if (pool.isBuilt(i))
            prepareOneVoice(pool.voice(i), i, sampleRate, current->voicePart());
    // Records the same rate, parameters and lent states that the loop above gave the built voices.
    idleHistory.prepared(sampleRate, current->voicePart(), overtoneStates.lentMask(), samplePlayers.lentMask());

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
    finish->prepare(sampleRate);
    finish->setParameters(current->finish);
    transitionRack->prepare(sampleRate);
    // Only the live rack gets parameters here; the transition rack receives its own when a tail is
    // handed to it.
    liveRack->setParameters(current->fx);

    masterGain.prepare(sampleRate);
    declickCoefficient = OutputDeclick::coefficientFor(sampleRate);
    // Comes last, because it resets what was just prepared and snaps the master gain to its
    // target.
    reset();
}

// Clears playing state but keeps the current parameters, the sample rate and the base master gain.
// Allocates no buffers, unlike prepare().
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

    // As freshly prepared: each voice's unison random sequence starts over too.
    takeUnbuiltStop();
    for (int i = 0; i < maxVoices; ++i)
        if (pool.isBuilt(i))
            pool.voice(i).restartForEngine();
    idleHistory.add(IdleVoiceHistory::Step::restart);

    tailCountdown = 0;
    transitionRack->reset();
    declick->reset();
    // Until this is set again, beginPresetTransition() stops early and
    // endVoicesForInstrumentChange() starts no declick, as there is no earlier output to smooth.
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

    // Modulation was cleared above, so the target is the plain gain again; the snap further down
    // removes the ramp to it.
    masterGain.retarget(baseMasterGain);
    dispatch.glideSeconds = clampFiniteTo(current->glideMs, 0.0f, 5.0f);

    liveRack->reset();
    finish->reset();
    finishMatchingGain.store(0.0f, std::memory_order_relaxed);

    dispatch.reset();
    // The note stamps seed each note's randomness: a reset engine starts them
    // again, so that it plays like a new one.
    dispatch.noteOrderCounter = 0;
    dispatch.held.monoPressCounter = 0;
    masterGain.snap();
    clearOutputScope();
    telemetryWasEnabled = false;
    telemetrySources = {};
    telemetryFrame = {};
    if (isVisualTelemetryEnabled())
        publishVisualTelemetry(VisualTelemetry {});
}

void SynthEngine::clearOutputScope() noexcept
{
    scopeRing.fill(0.0f);
    scopeWriteIndex = 0;
    scopeSum = 0.0f;
    scopeCount = 0;
    blockPeak = 0.0f;
    peakHold = 0.0f;
}

int SynthEngine::getActiveVoiceCount() const noexcept { return dispatch.activeVoiceCount(); }

// Stores the unmodulated gain and returns the target actually set, which differs from the clamped
// input while the master gain is modulated.
float SynthEngine::setMasterGainLinear(float gain) noexcept
{
    const float g = MasterGainSmoother::clampGain(gain);
    baseMasterGain = g;
    // Kept in decibels: 0.5 becomes about -6.02. Zero is written as -100, since its logarithm
    // would be minus infinity.
    current->masterGain = g > 0.0f ? 20.0f * std::log10(g) : -100.0f;
    float target = g;
    if ((dependencySet & groupMasterGain) != 0)
    {
        const auto& table = rowTable();
        if (table.masterGainRow >= 0)
        {
            const auto& d = additionalModDescriptors[static_cast<std::size_t>(table.masterGainRow)];
            const float db = additionalModulatedValue(current->masterGain, additionalValue(table.masterGainRow), d);
            // Modulation is applied in decibels and then converted back: -12 gives about 0.251. At
            // -100 or below the gain is exactly 0, matching the value stored for silence, and the
            // upper limit is applied again because modulation can raise the gain past it.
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
    declick->start();
}

// The counter moves on even when nothing sounds. Held notes are forgotten only if at least one
// voice was stopped.
void SynthEngine::endVoicesForInstrumentChange() noexcept
{
    ++instrumentChangeCounter;
    bool anyStopped = false;
    for (int i = 0; i < maxVoices; ++i)
    {
        Voice& v = pool.voice(i);
        if (pool.isBuilt(i) && v.isActive())
        {
            v.forceStop();
            anyStopped = true;
        }
    }
    if (!anyStopped)
        return;
    if (hasRendered)
        declick->start();
    else
        declick->startPending = false;
    dispatch.held.clearHeldNotes();
}

// Must run while current still holds the outgoing preset, because the tail is made from its effect
// parameters. First-note arming always happens; the declick and the tail need an engine that has
// rendered.
void SynthEngine::beginPresetTransition(bool handoff, float level) noexcept
{
    for (auto& lfo : lfos)
        lfo.armFirstNote();
    // Taken before the new step is added to idleHistory, so an earlier stop is not recorded after
    // it.
    takeUnbuiltStop();
    for (int i = 0; i < maxVoices; ++i)
        if (pool.isBuilt(i))
            pool.voice(i).armFirstNoteLfos();
    idleHistory.add(IdleVoiceHistory::Step::armFirstNote);
    for (auto& sequence : sampleSequences)
        sequence.clear();
    if (!hasRendered)
        return;

    declick->start();
    presetChangePending = true;
    // Without a handoff, a tail still ringing from an earlier change is cut off as well.
    if (!handoff)
    {
        tailCountdown = 0;
        return;
    }

    // Only a preset with a sounding effect slot (an insert processor, a rack
    // character unit or any later type) leaves a tail.
    const FxParameters& outgoing = current->fx;
    bool worthATail = false;
    for (const auto& slot : outgoing.slots)
        worthATail = worthATail
            || (slot.enabled
                && (slot.insertMode != FxInsertMode::none
                    || (slot.type >= FxKind::vortrix && slot.type <= FxKind::vocoder)));
    if (!worthATail)
        return;

    handOffLevel = std::isfinite(level) ? clampTo(level, 0.0f, 1.0f) : 0.0f;
    // Only the owning pointers change places; the racks stay where they are. The first handoff
    // makes rackObjects[1] live and stores index 1, the next one returns to 0.
    std::swap(liveRack, transitionRack);
    liveRackIndex.store(liveRack.get() == rackObjects[0] ? 0 : 1, std::memory_order_release);

    // The tail rings out with freeze and hold released, so nothing sustains forever.
    FxParameters& tail = *tailFxParameters;
    // Works on a copy, so releasing freeze and hold leaves the parameters in current unchanged.
    tail = outgoing;
    for (auto& slot : tail.slots)
    {
        slot.bank(14).controls[6] = 0.0f; // Space: freeze
        slot.bank(21).controls[5] = 0.0f; // Buffer: hold
        slot.bank(22).controls[0] = 0.0f; // Spectral: freeze
    }
    transitionRack->setParameters(tail);
    // Thirty seconds counted in samples, for example 1440000 at 48000 Hz.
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

// Expects current to hold the patch to audition already, since the voices take their parameters
// from it. Unlike reset(), it leaves the master gain target as it is and restarts vector motion
// only on request.
void SynthEngine::beginAuditionPatch(bool resetVectorMotion) noexcept
{
    SynthParameters& c = *current;
    resetReferenceRandomness();
    for (auto& sequence : sampleSequences)
        sequence.clear();

    takeUnbuiltStop();
    for (int i = 0; i < maxVoices; ++i)
    {
        if (!pool.isBuilt(i))
            continue;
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

    // Runs after the restarts above, so the performance values are not wiped from the voices
    // again.
    for (int i = 0; i < maxVoices; ++i)
        if (pool.isBuilt(i))
            dispatch.updateVoicePerformance(pool.voice(i), 0);
    {
        // What updateVoicePerformance hands a voice on channel 1, as a reset voice is.
        const auto& ch = dispatch.channels;
        const auto slot = static_cast<std::size_t>(ChannelPerformanceState::channelIndex(1));
        IdleVoiceHistory::Performance values;
        values.wheel = ch.channelModWheel[slot];
        values.pressure = ch.channelPressure[slot];
        values.timbre = ch.channelTimbre[slot];
        values.controller = ch.channelControllers[slot][static_cast<std::size_t>(dispatch.modMidiCc())];
        for (int i = 0; i < ChannelPerformanceState::macroCount; ++i)
            values.macros[static_cast<std::size_t>(i)] = ch.effectiveMacro(i);
        // Stands in for the restart, the parameters and the performance values that built voices
        // received one by one above.
        idleHistory.auditionStarted(c.voicePart(), values);
    }

    finish->reset();
    finishMatchingGain.store(0.0f, std::memory_order_relaxed);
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
    // Drops any declick in progress first, then starts a fresh one for the jump into the audition.
    declick->reset();
    declick->start();
}

} // namespace tembra
