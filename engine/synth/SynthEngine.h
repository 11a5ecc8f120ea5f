// The synth engine: one block of MidiEvents and one SynthParameters snapshot
// become one block of stereo audio.
//
// It owns everything that lives longer than a block: the 64-voice pool, the
// global LFOs, MSEGs, vector motion and modulation matrix, the performance
// engine (chord memory, arpeggiator, step sequencer), the live FX rack and
// the transition-tail rack, the FINISH stage and the master gain ramp. All of
// it is built in the constructor and sized in prepare(), but the voices: the
// pool's storage is reserved up front and a voice is built there when a note
// first needs it (SynthEngineVoiceBuild.cpp), replaying what it missed while
// idle. Rendering a block allocates nothing, takes no lock and keeps every
// large record (the parameter copies, the voice snapshot, the route scratch)
// in engine-owned memory rather than on the audio thread's stack.
//
// Per block the processor calls, in this order: the transport, the wavetable
// banks, setParameters, (reset or clearFx on request), setMasterGainLinear,
// process, then getActiveVoiceCount and recordRealtimeVoiceCost.
//
// Within process() every sample runs: the caller events that are due (each
// through the performance engine, which passes, transforms or generates
// events), the generated events, the global vector motion, LFOs and MSEGs
// that someone reads, the voices, the global modulation matrix (every sample
// while global routes exist; engine-level additional modulation every 32
// samples), the live FX rack and the fading transition rack, FINISH, master
// gain and output safety. That order is kept bit for bit, but where nothing
// global moves (no global routes, additional or scene modulation, vector
// motion or audio graph) the block is cut into spans at its events (the
// caller's and the performance engine's): each span takes the events due at
// its first sample, then its voices render as a block and the FX racks and
// the output stage run over the whole span. While global LFOs, MSEGs or
// vector motion move, they run ahead into buffers span by span (split at the
// events) and the voices render each span from them; the rest of the loop
// still runs sample by sample.
//
// Event offsets are clamped into the block and events are always taken in
// list order: an offset past the block's end plays on its last sample, an
// offset lower than its predecessor's plays together with it. No event of a
// block is ever dropped, so no note can hang because of a bad offset.
#pragma once

#include "engine/core/LargeZeroedBlock.h"
#include "engine/core/MidiEvent.h"
#include "engine/fxrack/FxRackTelemetry.h"
#include "engine/modulation/AdditionalModulation.h"
#include "engine/modulation/HomeScene.h"
#include "engine/modulation/HomeSceneDerivation.h"
#include "engine/modulation/Lfo.h"
#include "engine/modulation/ModulationFrame.h"
#include "engine/modulation/ModulationMatrix.h"
#include "engine/modulation/Mseg.h"
#include "engine/modulation/VectorMotion.h"
#include "engine/oscillators/WavetableBank.h"
#include "engine/records/SynthParameters.h"
#include "engine/records/VisualTelemetry.h"
#include "engine/synth/BlockEventCursor.h"
#include "engine/synth/MasterGainSmoother.h"
#include "engine/synth/OvertoneStateStore.h"
#include "engine/synth/PerformanceEngine.h"
#include "engine/synth/ReferenceRandomness.h"
#include "engine/synth/StableVoicePool.h"
#include "engine/synth/TelemetryPublication.h"
#include "engine/synth/VoiceEventDispatch.h"
#include "engine/synth/IdleVoiceHistory.h"
#include "engine/synth/BinPlayerTable.h"
#include "engine/voice/SampleSequenceState.h"
#include "engine/voice/VoiceGlobalInputs.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace tembra
{
class DecimationPairing;
// Held through owned pointers, so includers of this header do not compile the DSP.
class FxRack;
struct FxParameters;
class OutputDeclick;
class OutputFinish;
class Voice;
struct WaitingFilterStretch;
struct FilterGroupScratch;
struct LeanStretchScratch;

class SynthEngine
{
public:
    static constexpr int maxVoices = 64;
    static constexpr int maxBlockSize = 16384;
    static constexpr int additionalModulationInterval = 32;
    static constexpr int lfoCount = 8;
    static constexpr int msegCount = 4;

    using VoicePool = StableVoicePool<Voice, maxVoices>;
    using Dispatch = VoiceEventDispatch<Voice, SynthVoiceParameters, maxVoices>;

    // Groups of engine-level parameters that additional modulation touches.
    enum AdditionalGroup : std::uint32_t
    {
        groupGenerators = 1u << 0,
        groupVectorMotion = 1u << 1,
        groupFinish = 1u << 2,
        groupMacros = 1u << 3,
        groupMasterGain = 1u << 4,
        groupGlide = 1u << 5,
        groupPerformance = 1u << 6,
        groupVectorSmoothing = 1u << 7,
        groupGraphPostSend = 1u << 8,
        groupFxSlots = 1u << 9,
    };

    // How the 64 voices are built: each at its first note (its memory stays
    // untouched until then; it takes what it missed, see IdleVoiceHistory),
    // or all with the engine.
    enum class VoiceBuilding
    {
        onFirstNote,
        allAtOnce
    };
    explicit SynthEngine(VoiceBuilding building = VoiceBuilding::onFirstNote); // [message]
    ~SynthEngine(); // [message]
    SynthEngine(const SynthEngine&) = delete;
    SynthEngine& operator=(const SynthEngine&) = delete;

    // [message] Sizes buffers, prepares every sub-object, then resets.
    void prepare(double sampleRate, int maxBlockSize);
    // [audio] Clears all audio state and restarts the random generators.
    void reset() noexcept;

    // [audio] Per-block intake.
    void setTempoBpm(double bpm) noexcept;
    void setTransportState(double bpm, double ppqPosition, bool playing) noexcept;
    void clearTransportSync() noexcept;
    void setWavetableBanks(const WavetableBank* a, const WavetableBank* b, const WavetableBank* c,
                           const WavetableBank* d) noexcept;
    // What the caller knows of a record against the one it handed over last.
    enum class RecordChange
    {
        any,
        lightFieldsOnly, // at most the voices' light fields moved (cutoffs, resonances, levels)
    };
    void setParameters(const SynthParameters& parameters, RecordChange change = RecordChange::any) noexcept;
    // [any] Records taken on the short path of a light change.
    std::uint64_t getLightRecordIntakes() const noexcept { return lightRecordIntakes; }
    // [any] Voice stretches whose decimation ran beside another voice's.
    std::uint64_t getPairedDecimations() const noexcept { return pairedDecimations; }
    // [any] Off: every voice decimates alone (the reference the pairing matches bit for bit).
    void setDecimationPairing(bool enabled) noexcept { pairDecimations = enabled; }
    // [any] Voice stretches whose serial filters ran beside another voice's;
    // off, every voice runs its filters alone (the reference, bit for bit).
    std::uint64_t getPairedFilterStretches() const noexcept { return pairedFilterStretches; }
    void setFilterPairing(bool enabled) noexcept { pairFilters = enabled; }
    // [audio] Clears both racks' tails; the output glides over 2 ms to the new signal.
    void clearFx() noexcept;
    // [message] Makes sure every voice and unison copy of oscillator 0..3 has a
    // phase-vocoder player (built here, installed lock-free; never removed).
    void reserveSpectralPlayback(int oscillator) { spectralPlayers.reserve(oscillator); }
    const SpectralPlayerTable& spectralPlayerTable() const noexcept { return spectralPlayers; }
    // [audio] Stops every voice when an oscillator starts or stops playing an instrument.
    void endVoicesForInstrumentChange() noexcept;

    // [audio] Preset changes and auditions, between blocks. A preset change
    // with hand-off lets the outgoing preset's effects ring out for up to 30 s
    // through the transition rack while the new preset plays through the live
    // one; an audition starts a preview from a defined state.
    void beginPresetTransition(bool handoff, float level) noexcept;
    void usePostTrimHandoff() noexcept;
    void beginAuditionPatch(bool resetVectorMotion) noexcept;
    void restartModulationGenerators() noexcept;
    int transitionTailSamples() const noexcept { return tailCountdown; }
    float transitionHandOffLevel() const noexcept { return handOffLevel; }
    std::uint64_t instrumentChanges() const noexcept { return instrumentChangeCounter; }

    // [audio] Master gain (linear, clamped 0..4); returns the gain the ramp heads to.
    float setMasterGainLinear(float gain) noexcept;
    void retargetMasterGain(float gain) noexcept { masterGain.retarget(gain); }
    void updateGainSmoother() noexcept { masterGain.next(); }

    // [audio] Renders one block. `right` may be null (then only left is written).
    void process(float* left, float* right, int numSamples, const MidiEvent* events, int numEvents) noexcept;

    // [audio] After process().
    int getActiveVoiceCount() const noexcept;
    void recordRealtimeVoiceCost(double load, int activeVoices) noexcept
    {
        dispatch.budget.recordRealtimeVoiceCost(load, activeVoices);
    }

    // [audio] One event at the current sample (the block loop's entry).
    void handleEvent(const MidiEvent& event) noexcept;
    void notifyGlobalModulatorsOfNote(bool firstNote) noexcept;

    // [audio] Reference randomness: event bookkeeping, and the per-note values
    // a voice takes before its note starts (returns the note-random pair or null).
    void handleReferenceRandomEvent(const MidiEvent& event) noexcept;
    const float* prepareNoteRandomness(Voice& voice) noexcept;
    void prepareReferenceRandomVoice(const Voice& voice) noexcept;
    void prepareContiguousPhaseMemory(Voice& voice) noexcept;

    // [audio] Global generator and route set-up from the parameter copy.
    void updateGlobalModulationParameters() noexcept;
    void updateGlobalFxModulationSlots() noexcept;
    // [audio] Scene modulation from the global frame, at most once per millisecond.
    void updateSceneModulation(const ModulationFrame& globalFrame) noexcept;
    // True when updateSceneModulation would evaluate the scenes at this sample.
    bool sceneUpdateDue(const ModulationFrame& globalFrame) const noexcept;
    bool sceneModulationIsActive() const noexcept { return sceneModulationActive; }

    bool canRenderVoiceSpan(int numSamples, int numEvents) const noexcept;
    // [audio] The voices' next numSamples into the span buffers from `offset` on.
    void renderVoiceSpan(int numSamples, bool collectTelemetry, int offset = 0) noexcept;
    // [audio] renderVoiceSpan's voices in rounds (see renderVoiceRounds in SynthEngineBlock.cpp).
    void renderVoiceRounds(float* left, float* right, int numSamples, int offset, int limit,
                           DecimationPairing& pairing) noexcept;

    // [any] Reference mode for tests: every block through the plain
    // sample-by-sample loop (no spans at events, no stage-wise rendering).
    void setSampleBySampleReference(bool on) noexcept { sampleBySampleReference = on; }

    // [message] Switches the per-block telemetry work (output scope, voice
    // capture on the last sample) on or off; read once per block.
    void setVisualTelemetryEnabled(bool enabled) noexcept { telemetryEnabled.store(enabled, std::memory_order_relaxed); }
    bool isVisualTelemetryEnabled() const noexcept { return telemetryEnabled.load(std::memory_order_relaxed); }
    // [any thread] The last published record with its sequence number; the
    // neutral record (sequence 0) while telemetry is off, before anything was
    // published, or when every attempt met a write in progress.
    VisualTelemetry getVisualTelemetry() const noexcept;
    // [audio] Publishes a record under the sequence protocol (the end of
    // process, and reset while telemetry is on).
    void publishVisualTelemetry(const VisualTelemetry& record) noexcept { telemetryPublication.publish(record); }

    // Output scope: 128 points of the mono output, one point per
    // max(1, sampleRate / 12000) samples, written while telemetry is on.
    static constexpr int scopeSize = 128;
    const std::array<float, scopeSize>& outputScope() const noexcept { return scopeRing; }
    std::uint64_t outputScopeWriteIndex() const noexcept { return scopeWriteIndex; }
    float lastBlockPeak() const noexcept { return blockPeak; }

    // [audio] Latency of the live rack's effects, for the host.
    int getLiveFxLatencySamples() const noexcept;
    // [any] Meters of the rack that plays now (a preset hand-off swaps the racks).
    FxRackTelemetry getFxTelemetrySnapshot() const noexcept;
    // [message] Frees impulse responses either rack has retired.
    void releaseRetiredImpulses() noexcept;
    // [message] Expanded FX states on demand (see FxRack): set before prepare();
    // then prepareFxSlotStates() builds them for the slots in `slotMask` in
    // both racks (a hand-off swaps the racks) before the audio thread hears them.
    void setFxStatesOnDemand(bool onDemand) noexcept;
    int prepareFxSlotStates(std::uint32_t slotMask);
    // [any] Slots whose expanded state both racks hold.
    std::uint32_t fxSlotStateMask() const noexcept;
    // [message] The voices' Overtone engine state on demand (see
    // OvertoneStateStore): set before prepare(); then prepareOvertoneStates()
    // builds it for the oscillator slots in `slotMask`. Off, prepare() builds it
    // for all four slots.
    void setOvertoneStatesOnDemand(bool onDemand) noexcept { overtoneOnDemand = onDemand; }
    int prepareOvertoneStates(std::uint32_t slotMask) { return overtoneStates.build(slotMask); }
    // [any] Oscillator slots whose Overtone state is built.
    std::uint32_t overtoneStateMask() const noexcept { return overtoneStates.builtMask(); }
    // [message] The voices' sample players on demand, the same way (see
    // SamplePlayerStore): prepareSamplePlayers() builds them for the slots in
    // `slotMask`, before a bank with a recording reaches them. Off, prepare()
    // builds them for all four slots.
    void setSamplePlayersOnDemand(bool onDemand) noexcept { samplePlayersOnDemand = onDemand; }
    int prepareSamplePlayers(std::uint32_t slotMask) { return samplePlayers.build(slotMask); }
    // [any] Oscillator slots whose sample players are built.
    std::uint32_t samplePlayerMask() const noexcept { return samplePlayers.builtMask(); }
    // [any] Oscillator slots of a record that play the Overtone engine.
    static std::uint32_t overtoneSlotsOf(const SynthVoiceParameters& p) noexcept
    {
        return OvertoneStateStore::slotsPlaying(p.oscillatorSources);
    }
    // [audio] Adaptive budget back to all 64 voices, measurement forgotten.
    void resetVoiceBudget() noexcept { dispatch.budget.reset(); }
    // [audio] The global vector motion's output of the last sample.
    const VectorMotion::Output& vectorMotionOutput() const noexcept { return vectorOutput; }

    // [message] Voices 0..count-1 are built at the next prepare, ahead of their first notes.
    void setVoicesBuiltAhead(int count) noexcept { voicesBuiltAhead = count < 0 ? 0 : (count > maxVoices ? maxVoices : count); }
    // [any] The voices the pool's first huge page holds whole: built ahead,
    // they make one page resident; one more makes it two.
    static int voicesInFirstHugePage() noexcept;

    // Inspection (tests, telemetry).
    const SynthParameters& currentParameters() const noexcept { return *current; }
    const VoicePool& voices() const noexcept { return pool; }
    VoicePool& voices() noexcept { return pool; }
    const Dispatch& noteState() const noexcept { return dispatch; }
    int polyphonyLimit() const noexcept { return dispatch.polyphonyLimit; }
    int realtimeVoiceBudget() const noexcept { return dispatch.budget.realtimeVoiceBudget; }
    double averageVoiceCost() const noexcept { return dispatch.budget.averageVoiceCost; }
    float currentMasterGain() const noexcept { return masterGain.currentGain(); }
    float targetMasterGain() const noexcept { return masterGain.targetGain(); }
    double getSampleRate() const noexcept { return sampleRate; }
    int preparedBlockSize() const noexcept { return static_cast<int>(spanLeft.size()); }
    bool globalModulationInUse() const noexcept { return matrix.frameRouteCount != 0 || matrix.additionalRouteCount != 0; }
    // The last block rendered its voices as one span (it had no events).
    bool lastBlockUsedVoiceSpan() const noexcept { return usedSpanPath; }
    // Voice spans of the last block: 0 sample by sample, more when events split it.
    int lastBlockVoiceSpans() const noexcept { return voiceSpanCount; }
    // Stretches of the last block whose rack and output stage ran behind the
    // per-sample loop of the global generators (0 when they ran with it).
    int lastBlockOutputStretches() const noexcept { return outputStretchCount; }
    const ModulationMatrix& globalMatrix() const noexcept { return matrix; }
    bool hasFxSlotRoutes() const noexcept { return fxSlotRoutes; }
    std::uint64_t nextEngineRandom() noexcept { return noteRandom.generator(); }
    std::uint64_t referenceClockSamples() const noexcept { return referenceClock; }
    int referenceVoiceCountSeen() const noexcept { return referenceVoiceCount; }
    // The FINISH stage's gain-match compensation, published after each block. [any]
    float finishMatchingGainDb() const noexcept { return finishMatchingGain.load(std::memory_order_relaxed); }

private:
    struct GlobalOutputs
    {
        std::array<float, lfoCount> lfo {};
        std::array<float, msegCount> mseg {};
        float lorenzZ1 = 0.0f;
        float lorenzZ2 = 0.0f;
        std::array<float, 6> phases {}; // LFO 1..4, MSEG 1..2, for envelope phase triggers
        bool phasesWanted = false;
    };

    // Tempo for the vector motion, the global LFOs and MSEGs and every voice.
    void setGeneratorTempo(double bpm) noexcept;
    void reseedRandom() noexcept;
    void resetReferenceRandomness() noexcept;
    void applyReferenceRandomSettings(const SynthVoiceParameters& next) noexcept;
    bool referenceTracking() const noexcept;
    int noteOffDraws() const noexcept { return noteOffDrawCount; }
    void skipAllSequences(long long n) noexcept
    {
        noteRandom.skip(n);
        phaseRandom.skip(n);
    }
    void clearOutputScope() noexcept;
    void runGlobalGenerators(GlobalOutputs& out) noexcept;
    void handOverGlobals(Voice& voice, const GlobalOutputs& g) noexcept;
    // The global generators and the vector motion of the block's samples
    // from..to-1, run ahead of their voices (spanGenerators, and the voices'
    // rows in spanGlobals).
    void runGlobalSpan(int from, int to) noexcept;
    bool movingGlobalsAllowSpan() const noexcept;
    void evaluateGlobalModulation(int sample, const GlobalOutputs& g, const Voice* newest) noexcept;
    void runAdditionalModulation() noexcept;
    void applyRateContours(bool withFrame) noexcept;
    bool lfoRunsGlobally(int k) const noexcept;
    bool msegRunsGlobally(int k) const noexcept;
    void refreshGeneratorRunMasks() noexcept;
    bool lfoEnabled(int k) const noexcept;
    bool globalRouteReads(ModSource source) const noexcept
    {
        const auto code = static_cast<std::uint32_t>(source);
        return code < 64 && ((matrix.usedSources >> code) & 1u) != 0 && globalModulationInUse();
    }
    float additionalValue(std::int32_t row) const noexcept;
    void outputStage(float& left, float& right) noexcept;
    void outputStageBlock(float* left, float* right, int numSamples) noexcept; // outputStage per sample
    bool canRenderStageWise() const noexcept;
    // The span [offset, offset + numSamples) after its voices, one stage at a
    // time over all its samples.
    void renderStageWise(float* left, float* right, int offset, int numSamples, bool telemetry,
                         int scopeDecimation) noexcept;
    // The rack, the hand-off tail and the output stage over the voices' rows
    // [offset, offset + numSamples), one stage at a time.
    void renderOutputStretch(float* left, float* right, int offset, int numSamples, bool telemetry,
                             int scopeDecimation) noexcept;
    // The loop over the global generators may leave the rack and the output
    // stage to stretches: the voices' rows are rendered ahead and nothing the
    // loop evaluates reaches the rack but the scenes' mixes.
    bool outputMayRunBehind() const noexcept;
    void takeCallerEvents(BlockEventCursor& cursor, int s) noexcept;
    void tickPerformance() noexcept;  // one sample's tick; its events stay in `generated`
    void handleGenerated() noexcept;  // handles and clears `generated`
    // Settings under which voices may render as spans (any voice mode; the
    // whole-block span of a non-quiet block also needs poly mode).
    bool voiceSpanSettingsAllow(int numSamples) const noexcept;
    bool canRenderQuiet(int numSamples) const noexcept;
    void renderVoices(int offset, int numSamples, bool collectTelemetry) noexcept;
    void finishBlock(int numSamples) noexcept;
    void recordTelemetrySample(float left, float right, int scopeDecimation) noexcept;
    // The global side of a sample's sources (generators, wheel, macros, vector
    // motion, and what the newest voice lends).
    void assembleGlobalSources(ModulationSources& out, const GlobalOutputs& g, const Voice* newest) const noexcept;
    // Keeps the global sources and frame of the block's last sample for telemetry.
    void keepTelemetryGlobals(const GlobalOutputs& g) noexcept;
    void assembleTelemetry(int numSamples) noexcept; // SynthEngineTelemetry.cpp

    // Reference randomness: the engine random generator is the note-random
    // sequence; the phase sequences and the reference voices beside it.
    VectorNoteRandom noteRandom;
    VectorPhaseRandom phaseRandom;
    VectorRandomVoiceActivity referenceVoices;
    std::int32_t referenceVoiceCount = 0;
    std::uint64_t referenceOrderCounter = 0;
    std::uint64_t referenceClock = 0;
    std::array<std::array<bool, 128>, 16> referenceHeldKeys {};
    std::int64_t releaseLength = 0;
    std::int32_t noteOffDrawCount = 0;
    std::array<float, 2> notePairValues {};

    // Voices and note state.
    OvertoneStateStore overtoneStates { maxVoices }; // before the voices, which borrow from it
    bool overtoneOnDemand = false;
    SamplePlayerStore samplePlayers { maxVoices };
    bool samplePlayersOnDemand = false;
    void lendSlotStates() noexcept;
    VoicePool pool; // built on first sound, with each voice's storage (SynthEngine.cpp)
    // What voices never built missed; see IdleVoiceHistory.
    IdleVoiceHistory idleHistory;
    int voicesBuiltAhead = 0;
    // [audio] Builds voice `index`, wires it and replays what it missed.
    Voice& buildVoice(int index) noexcept;
    // Constructs voice `index` and hands it the engine's own objects.
    Voice& constructVoice(int index) noexcept;
    void prepareOneVoice(Voice& v, int index, double rate, const SynthVoiceParameters& record) noexcept;
    // A stop that reached voices never built goes into their history.
    void takeUnbuiltStop() noexcept;
    std::unique_ptr<SynthParameters> current;
    std::unique_ptr<SynthVoiceParameters> voiceSnapshot;
    // The record last handed to the voices and its number in their sequence.
    std::unique_ptr<SynthVoiceParameters> lastHanded;
    std::uint64_t handedSequence = 0;
    std::uint64_t lightRecordIntakes = 0;
    std::uint64_t pairedDecimations = 0, pairedFilterStretches = 0;
    bool pairDecimations = true, pairFilters = true;
    // The stretches whose filters wait for the next voices' (DecimationPairing::filterGroup - 1).
    std::unique_ptr<WaitingFilterStretch[]> waitingFilters;
    std::unique_ptr<FilterGroupScratch> filterGroupScratch; // where a full group of them runs
    // The voices' lean stretch rows (one renders at a time), page-aligned in
    // small pages (rows whose lines start on lines; a huge page cost Init 3 %).
    LargeZeroedBlock leanScratchRoom;
    LeanStretchScratch* leanScratch = nullptr;
    Dispatch dispatch;
    bool parametersReceived = false;

    // Span buffers, sized in prepare.
    std::vector<float> spanLeft;
    std::vector<float> spanRight;
    std::vector<std::array<float, 6>> spanSends;
    struct SpanGenerators
    {
        GlobalOutputs outputs;
        VectorMotion::Output motion;
    };
    std::vector<SpanGenerators> spanGenerators;
    std::vector<VoiceGlobalInputRow> spanGlobals;
    bool spanGlobalsMove = false; // this block's span took the global generators ahead
    std::vector<float> tailLeft;  // transition rack output of a stage-wise block
    std::vector<float> tailRight;

    std::array<const WavetableBank*, 4> banks {};
    std::array<std::uint8_t, 4> instrumentFlags {}; // the bank of OSC k carries an instrument
    std::uint64_t instrumentChangeCounter = 0;
    // Round-robin and choke counting shared by all voices, one per oscillator.
    std::array<SampleSequenceState, 4> sampleSequences {};
    SpectralPlayerTable spectralPlayers;

    // Performance engine and the buffer of the events it emits.
    PerformanceEngine performance;
    PerformanceEngine::EventBuffer generated;

    // Global modulation.
    VectorMotion vectorMotion;
    VectorMotion::Output vectorOutput;
    std::array<LFO, lfoCount> lfos;
    std::array<MSEG, msegCount> msegs;
    ModulationMatrix matrix;
    std::unique_ptr<ModulationSlots> routeScratch;
    bool fxSlotRoutes = false;
    std::uint32_t lfoRunMask = 0;   // global LFOs that run this block (bit k: LFO k + 1)
    std::uint32_t msegRunMask = 0;  // global MSEGs that run this block
    ModulationSources sources;
    ModulationFrame frame;
    AdditionalModulation additionalList;
    std::int32_t additionalCountdown = 0;
    std::uint32_t dependencySet = 0;
    float baseMasterGain = 1.0f;
    std::int32_t vectorRefreshCountdown = 0;
    float appliedVectorSmooth = 0.0f;
    float appliedVectorRotate = 0.0f;

    // Home scenes: the scene input of the last intake, the scene-modulated
    // result and the state the block loop keeps between evaluations.
    HomeSceneAudioState storedScene;
    HomeSceneAudioState incomingScene;
    HomeSceneAudioState keptScene;
    HomeSceneModulationCache sceneCache;
    bool sceneModulationActive = false;
    bool sceneCacheValid = false;
    std::int32_t sceneCountdown = 0;
    std::array<float, 5> sceneInputs {};
    std::array<float, 8> customLaneValues {};

    // Output side.
    std::unique_ptr<FxRack> liveRack;
    std::unique_ptr<FxRack> transitionRack;
    std::array<FxRack*, 2> rackObjects {}; // both racks, never swapped (message-thread access)
    std::atomic<int> liveRackIndex { 0 };  // which of rackObjects is liveRack
    // The outgoing preset's effects for the tail rack: engine-owned, since the
    // record is far too large for the audio thread's stack.
    std::unique_ptr<FxParameters> tailFxParameters;
    bool presetChangePending = false;
    std::unique_ptr<OutputFinish> finish;
    std::int32_t tailCountdown = 0;
    float handOffLevel = 0.0f;
    std::atomic<float> finishMatchingGain { 0.0f };
    std::unique_ptr<OutputDeclick> declick;
    float declickCoefficient = 0.0f;
    MasterGainSmoother masterGain;
    bool hasRendered = false;
    bool usedSpanPath = false;
    bool sampleBySampleReference = false;
    int voiceSpanCount = 0;
    int outputStretchCount = 0;

    double sampleRate = 44100.0;
    bool transportPlaying = false;
    double generatorTempo = 120.0; // the last tempo handed to the generators and voices
    bool generatorTempoKnown = false;

    // Telemetry side of the block loop.
    std::atomic<bool> telemetryEnabled { false };
    bool telemetryWasEnabled = false;
    std::array<float, scopeSize> scopeRing {};
    std::uint64_t scopeWriteIndex = 0;
    float scopeSum = 0.0f;
    int scopeCount = 0;
    float blockPeak = 0.0f;
    float peakHold = 0.0f;
    ModulationSources telemetrySources {};
    ModulationFrame telemetryFrame {};
    VisualTelemetry telemetryRecord {};
    TelemetryPublication<VisualTelemetry> telemetryPublication;
};

} // namespace tembra
