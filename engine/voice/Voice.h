// Voice: one note of the synthesizer.
//
// A voice is one large object of fixed layout that owns every per-note DSP
// object by value: four oscillators with 16 unison copies each and the sub,
// four grain clouds, two exciters, the noise source, filters 1..4 (left and
// right), eight envelopes, eight LFOs, four MSEGs, its own modulation matrix
// and the decimators that bring its oversampled signal back to the host rate.
// The engine builds each of its 64 once (at its first note, or all with the
// engine) and never moves them; after prepare() nothing allocates, and a
// voice built in storage its owner keeps (Voice(void*)) allocates nothing. The Overtone engine's per-copy state is lent by the
// engine, which builds it only for the oscillator slots that play it.
//
// Rates. The voice renders at its internal rate, host rate x 1, 2 or 4 (the
// quality mode ECO, NORMAL, HIGH). Every DSP object inside runs at the
// internal rate; smoother ramps and envelope times are in seconds, so a sound
// lasts the same at every quality. The control block runs once per
// tuningInterval = 8 x factor internal samples, i.e. every 8 host samples.
//
// Parameters. The engine hands the voice its parameter snapshot with
// setParameters(); the voice keeps its own copy (`parameters`) and derives
// everything from it, its note state and its per-voice modulation frame.
// Its state is private: the engine goes through the interface at the top of
// the class, tests through test::VoiceTestProbe.
//
// The engine renders a voice with renderBlock(), which takes settled stretches
// block-wise (VoiceBlockRendering.cpp) and everything else as below.
//
// One sample:
//   processSample (host rate)
//     -> processInternalSample x factor
//          smoothers, glide, modulation, control block, wave positions,
//          amplitude envelope, oscillators with unison / FM / sync,
//          source mix (sub, noise, clouds, exciters), filter router or
//          routing graph, filters 3/4, amplitude stage
//     -> decimation (low-pass pair, or the half-band cascade while a
//        circuit filter or circuit source sounds) and the accumulator guard
//
// The member functions live in several files:
//   Voice.cpp            structure, quality set-up, reset
//   VoiceTuning.cpp      pitch law, independent frequency, glide, start phases
//   VoiceUnison.cpp      unison layout, pan gains, oscillator tuning
//                        (gain curves in VoiceUnisonTables.cpp)
//   VoiceSmoothers.cpp   parameter smoothing
//   VoiceIntake.cpp      parameter intake, banks, tempo, envelope set-up
//   VoiceLightIntake.cpp intake of a record whose cutoffs or levels alone moved
//   VoiceNotes.cpp       note start, transition, release
//   VoiceControl.cpp     control block
//   VoiceRendering.cpp   host and internal sample, oscillators with their
//                        warp stages, source mix, amplitude stage, decimation
//                        (shaper curves in ReferenceWaveShapes.cpp)
//   VoiceBlockRendering.cpp  renderBlock: settled stretches rendered source by
//                        source, equal bit for bit to host sample by host sample
//   VoiceRouting.cpp     filter router (per sample and per run), filters 3/4
//   VoiceGraph.cpp       audio routing graph
//   VoiceFilterSetup.cpp filter pair configuration
//   VoiceModulation.cpp  per-voice modulation
//   VoiceNoise.cpp       noise sources
//   VoiceSequences.cpp   sample sequences
//   VoiceTelemetry.cpp   telemetry capture and read-out
//
// Audio thread only; no locks.
#pragma once

#include "engine/core/LinearSmoother.h"
#include "engine/filters/CharacterFilter.h"
#include "engine/filters/OversamplingLowpass.h"
#include "engine/filters/ParametricSection.h"
#include "engine/filters/StateVariableFilter.h"
#include "engine/modulation/AdditionalModulation.h"
#include "engine/modulation/Adsr.h"
#include "engine/modulation/AudioEnvelopeFollower.h"
#include "engine/modulation/HomeScene.h"
#include "engine/modulation/Lfo.h"
#include "engine/modulation/ModulationFrame.h"
#include "engine/modulation/ModulationMatrix.h"
#include "engine/modulation/Mseg.h"
#include "engine/oscillators/DoraziCloud.h"
#include "engine/oscillators/ExcitationSource.h"
#include "engine/oscillators/NoiseSource.h"
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/WavetableBank.h"
#include "engine/records/SynthVoiceParameters.h"
#include "engine/records/VisualTelemetry.h"
#include "engine/voice/DecimationPairing.h"
#include "engine/voice/FilterCutoffPlan.h"
#include "engine/voice/Halfband2x.h"
#include "engine/voice/OscFilterRoute.h"
#include "engine/voice/PhaseTapOrder.h"
#include "engine/voice/QualityMode.h"
#include "engine/voice/RestingRouteMarks.h"
#include "engine/voice/SampleSequenceState.h"
#include "engine/voice/VoiceDetailParameters.h"
#include "engine/voice/VoiceGlobalInputs.h"
#include "engine/voice/VoiceRenderingHelpers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace tembra
{
// [any] The routes a voice evaluates: FX destinations and global-only
// destinations removed, LFO-rate positions turned into LFO-rate targets of
// per-voice LFOs, routes to settings of global LFOs and MSEGs dropped, and
// per-voice routes to the scene XY dropped while the scenes drive it.
ModulationSlots voiceOnlyModulationSlots(ModulationSlots slots, const SynthVoiceParameters& parameters) noexcept;

// [any] The details a voice derives from its parameter copy: per-oscillator
// detune and own-unison mask, vector stacks, sub and noise levels, sub
// polarity, ENV 1..4 level words and the ENV 1 amount, the velocity floor and
// curve, ratio tuning.
VoiceDetailParameters voiceDetailsOf(const SynthVoiceParameters& parameters) noexcept;

// What runFilterPairBlock left in its outputs: nothing (all +0), the mixed
// outputs, the filters' own (unmixed) outputs, or the left one's alone
// (the right one equal to it, as are the inputs).
enum class FilterRunOutput : std::uint8_t
{
    silent,
    mixed,
    unmixed,
    unmixedShared
};

namespace test
{
// The tests' way to the state below (tests/engine/voice/VoiceTestProbe.h).
template <class V>
struct BasicVoiceTestProbe;
}
struct LeanStretchScratch;

// A record's place in the engine's sequence of records handed to the voices.
struct VoiceRecordStamp
{
    std::uint64_t sequence = 0;  // 0: not from the sequence
    bool restAsPrevious = false; // only the light fields moved since the previous record
};

class Voice
{
public:
    static constexpr int oscillatorCount = 4;
    static constexpr int maxUnisonVoices = 16;
    static constexpr int envelopeCount = 8;
    static constexpr int lfoCount = 8;
    static constexpr int msegCount = 4;
    static constexpr int graphSendCount = 6;
    static constexpr std::uint32_t initialUnisonRandomState = 0x13579BDFu;

    Voice();
    // Builds what a voice otherwise takes from the heap (filters 3/4, every
    // filter's work area and comb line, the sub's sample players) in
    // `storage` (storageBytes, aligned to 64), which the caller keeps for the
    // voice's life: then neither construction nor prepare allocates.
    explicit Voice(void* storage);
    static constexpr std::size_t filterObjectBytes = (4 * sizeof(CharacterFilter) + 63) & ~std::size_t { 63 };
    static constexpr std::size_t filterHeapBytes = (CharacterFilter::storageBytes + 63) & ~std::size_t { 63 };
    static constexpr std::size_t subPlayerBytes = (sizeof(OscillatorSamplePlayers) + 63) & ~std::size_t { 63 };
    static constexpr std::size_t storageBytes = filterObjectBytes + 8 * filterHeapBytes + subPlayerBytes;
    // Filter i's work area in such storage: 0..3 filters 3/4, 4..7 filters 1/2.
    static std::byte* filterHeap(void* storage, int i) noexcept
    {
        return static_cast<std::byte*>(storage) + filterObjectBytes + static_cast<std::size_t>(i) * filterHeapBytes;
    }
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // ---- The engine's interface -------------------------------------------
    // Structure and lifecycle (Voice.cpp)
    // [audio] Host rate (at least 1 Hz) and the four oscillator banks (null: factory bank).
    void prepare(double sampleRate, const WavetableBank* bank1, const WavetableBank* bank2,
                 const WavetableBank* bank3, const WavetableBank* bank4);
    void reset() noexcept;
    void forceStop() noexcept { reset(); }

    bool isActive() const noexcept { return envelopes[0].isActive(); }
    bool isReleasing() const noexcept { return envelopes[0].isReleasing(); }
    bool isKeyDown() const noexcept { return keyDown; }
    int getMidiNote() const noexcept { return midiNote; }
    int getMidiChannel() const noexcept { return midiChannel; }
    std::uint64_t getAge() const noexcept { return age; }
    float getVelocity() const noexcept { return velocity; }
    double getCurrentPitch() const noexcept { return currentPitch; }
    double getTargetPitch() const noexcept { return targetPitch; }
    int getOversamplingFactor() const noexcept { return oversamplingFactor; }
    double getInternalSampleRate() const noexcept { return internalSampleRate; }
    double getHostSampleRate() const noexcept { return hostSampleRate; }
    int getTuningInterval() const noexcept { return tuningInterval; }
    const SynthVoiceParameters& getParameters() const noexcept { return parameters; }
    // [audio] Amplitude envelope level (the engine compares it when it steals a voice).
    float getEnvelopeLevel() const noexcept { return envelopes[0].getCurrentLevel(); }
    const Oscillator& getOscillator(int slot, int copy) const noexcept
    {
        return oscillators[static_cast<std::size_t>(slot)][static_cast<std::size_t>(copy)];
    }
    const Oscillator& getSubOscillator() const noexcept { return subOscillator; }

    // Tuning and phases (VoiceTuning.cpp)
    static double midiNoteToFrequency(double note) noexcept;
    double tunedFrequencyForOsc1(int copy) const noexcept { return tunedFrequency(0, copy); }
    double tunedFrequencyForOsc2(int copy) const noexcept { return tunedFrequency(1, copy); }
    double tunedFrequencyForOsc3(int copy) const noexcept { return tunedFrequency(2, copy); }
    double tunedFrequencyForOsc4(int copy) const noexcept { return tunedFrequency(3, copy); }
    double tunedFrequency(int slot, int copy) const noexcept;
    double independentFrequency(int slot, int copy) const noexcept;
    double subFrequency() const noexcept;
    float osc2ResetPhase(int copy) const noexcept { return sharedResetPhase(1, copy); }
    float osc3ResetPhase(int copy) const noexcept { return sharedResetPhase(2, copy); }
    float osc4ResetPhase(int copy) const noexcept { return sharedResetPhase(3, copy); }
    float sharedResetPhase(int slot, int copy) const noexcept;
    std::array<float, oscillatorCount * maxUnisonVoices> oscillatorPhases() const noexcept;
    // [any] Snaps a pitch modulation (semitones) to the nearest pitch class of a
    // 12-bit mask, within +-12 of its floor; the lower candidate wins a tie.
    static double snapToScale(double modulation, std::uint32_t mask) noexcept;

    // Parameter intake (VoiceIntake.cpp)
    void setParameters(const SynthVoiceParameters& p) noexcept;
    // [audio] setParameters() unless the copy is this record already; a record
    // that differs only in the filter 1/2 cutoffs and resonances or the source
    // levels (what hosts automate most) is taken on a short path that leaves
    // the voice exactly as setParameters() would (VoiceLightIntake.cpp). A
    // stamp from the engine's sequence of handed records spares the whole
    // record's comparison where the record before this one differed from it
    // in those fields only and the copy holds the rest of that one.
    void takeParameters(const SynthVoiceParameters& p, VoiceRecordStamp stamp = {}) noexcept;
    // [any] Writes the light fields of `incoming` into `kept`; true when the two
    // records then match, that is, they differed in the light fields at most.
    static bool adoptLightFields(SynthVoiceParameters& kept, const SynthVoiceParameters& incoming) noexcept;
    // [any] Writes the light fields of `incoming` into `kept`, for a caller that
    // knows the rest of the two records to be the same.
    static void copyLightFields(SynthVoiceParameters& kept, const SynthVoiceParameters& incoming) noexcept;
    // [any] True when the two records hold the same light fields, bit for bit.
    static bool sameLightFields(const SynthVoiceParameters& a, const SynthVoiceParameters& b) noexcept;
    // [audio] Overrides the details taken from the parameter copy (until the next setParameters).
    void setDetailParameters(const VoiceDetailParameters& p) noexcept;
    void setWavetableBanks(const WavetableBank* bank1, const WavetableBank* bank2, const WavetableBank* bank3,
                           const WavetableBank* bank4);
    void setTempoBpm(double bpm) noexcept;
    void armFirstNoteLfos() noexcept;
    void transportStartLfos() noexcept;
    // [any] An enabled route with a source aims at the additional destination "Unison Voices".
    static bool routesUnisonVoices(const SynthVoiceParameters& p) noexcept;

    // Notes (VoiceNotes.cpp)
    void noteOn(int note, float velocity, int channel, std::uint64_t age, double glideFromNote,
                float glideSeconds, bool fixedVelocity, const float* noteRandomPair) noexcept;
    void transitionToNote(int note, float velocity, int channel, std::uint64_t age, float glideSeconds,
                          bool retrigger, bool restartModulators, bool fixedVelocity,
                          const float* noteRandomPair) noexcept;
    void setGlideTarget(double targetNote, float glideSeconds) noexcept;
    void setReleaseVelocity(float value) noexcept;
    void markKeyReleased() noexcept;
    void noteOff() noexcept;
    static std::uint32_t lowbias32(std::uint32_t x) noexcept;
    static std::uint32_t lcgStep(std::uint32_t state) noexcept { return state * 1664525u + 1013904223u; }

    // Performance inputs and engine-wide state (VoiceModulation.cpp)
    // [audio] Performance inputs; each is clamped and stored.
    void setChannelPerformanceModulators(float wheel, float pressure, float timbre, float selectedCc,
                                         const float* eightMacros) noexcept;
    void setPolyAftertouch(float value) noexcept;
    void setMpePressure(float value) noexcept;
    void setPitchBendSemitones(float semitones) noexcept;
    void setVectorMotionOffsets(float x, float y) noexcept;
    // [audio] This sample's global LFO 1..4 and MSEG 1..2 outputs.
    void setGlobalModulationGenerators(float lfo1, float lfo2, float lfo3, float lfo4, float mseg1,
                                       float mseg2) noexcept;
    // [audio] The engine's home-scene state whose custom lanes feed sources 49..56, or null.
    void setHomeSceneState(const HomeSceneAudioState* state) noexcept { homeSceneState = state; }
    // [audio] Velocity through the velocity floor and curve.
    float curvedVelocity() const noexcept;
    // [audio] The engine's four shared sequence states (OSC 1..4), or null.
    void setSampleSequenceStates(SampleSequenceState* fourStates) noexcept { sampleSequenceStates = fourStates; }
    // [message] Oscillator k's phase-vocoder player slots, one per unison copy in a row (null: none).
    void setSpectralPlaybackSlots(std::size_t k, std::atomic<VectorSpectralPlayback*>* slots) noexcept;
    // [message] The engine's shared lean stretch rows (a voice built in storage needs them; Voice() owns its own).
    void shareLeanScratch(LeanStretchScratch* rows) noexcept { leanScratch = rows; }

    // [audio] Oscillator slot k's Overtone engine state, one per unison copy in
    // a row, owned by the caller (null: none, the engine plays silence). Until
    // a slot is given one, each copy builds its own at its first prepare.
    void borrowOvertoneStates(std::size_t k, OvertoneEngineState* sixteen) noexcept
    {
        for (std::size_t c = 0; c < static_cast<std::size_t>(maxUnisonVoices) && k < static_cast<std::size_t>(oscillatorCount); ++c)
            oscillators[k][c].borrowOvertoneState(sixteen != nullptr ? sixteen + c : nullptr);
    }

    // [audio] Oscillator slot k's sample players, one per unison copy in a row,
    // owned by the caller (null: none, a recording plays silence). Until a slot
    // is given some, each copy builds its own at its first prepare.
    void borrowSamplePlayers(std::size_t k, OscillatorSamplePlayers* sixteen) noexcept
    {
        for (std::size_t c = 0; c < static_cast<std::size_t>(maxUnisonVoices) && k < static_cast<std::size_t>(oscillatorCount); ++c)
            oscillators[k][c].borrowSamplePlayers(sixteen != nullptr ? sixteen + c : nullptr);
    }

    // Engine-written note-start state: the slot among eight voices, the
    // noise start value and the phase rows a phase stream or the newest
    // voice hands a new note, and the global generators of this sample.
    void setSlotIndex(int index) noexcept { slotIndex = index; }
    void setNoiseRandomValue(double value) noexcept { noiseRandomValue = value; }
    using PhaseRows = std::array<std::array<float, maxUnisonVoices>, oscillatorCount>;
    PhaseRows& phaseStreamMemory() noexcept { return phaseStreamTable; }
    const PhaseRows& phaseStreamMemory() const noexcept { return phaseStreamTable; }
    PhaseRows& contiguousPhaseMemory() noexcept { return contiguousPhases; }
    // [audio] Global LFO 5..8, MSEG 3..4, Lorenz Z and phases of this sample (the rest through setGlobalModulationGenerators).
    using GlobalGenerators = VoiceGlobalGenerators;
    GlobalGenerators& globalGeneratorInputs() noexcept { return globalGenerators; }
    const GlobalGenerators& globalGeneratorInputs() const noexcept { return globalGenerators; }
    // [audio] One host sample's global inputs.
    using GlobalInputRow = VoiceGlobalInputRow;
    // [audio] This sample's global inputs, as the per-sample hand-over sets them.
    void takeGlobalInputs(const GlobalInputRow& row) noexcept;
    // [audio] The next renderBlock call's global inputs, one row per host
    // sample from its first (null: they hold through the call).
    void feedGlobalInputs(const GlobalInputRow* rows) noexcept { globalFeed = rows; }
    // [audio] The per-voice modulation sources as the last sample left them (lent to global routes).
    const ModulationSources& getModulationSources() const noexcept { return modulationSources; }
    // [audio] Graph send outputs of the last host sample.
    const std::array<float, graphSendCount>& getGraphSendOutputs() const noexcept { return graphSendOutputs; }
    // [audio] Back to the state of a freshly prepared engine: the unison random
    // state restarts, the voice is reset and its smoothers start over at the next
    // record. The motion phase and the motion amount run across notes: they
    // start again as a new voice's do (phase 0, the amount gliding in from 0).
    void restartForEngine() noexcept
    {
        unisonRandomState = initialUnisonRandomState;
        reset();
        smoothersInitialised = false;
        motionPhase = 0.0;
        motionWobble = 0.0f;
        const float motionTarget = smoothers.soundDnaMotion.target;
        smoothers.soundDnaMotion.reset(0.0f);
        smoothers.soundDnaMotion.setTarget(motionTarget);
    }

    // Rendering (VoiceRendering.cpp, VoiceBlockRendering.cpp)
    // [audio] Adds the voice to the caller's accumulators; never clears them.
    void processSample(float& left, float& right, bool telemetryRequest, bool keepSources,
                       unsigned int generatorMask) noexcept;
    // [audio] Adds numSamples host samples to left/right: the same as that many
    // processSample calls without telemetry, kept sources or generator
    // requests. Stops where the note ends. Stretches a settled voice can take
    // in one go (no modulation read, no glide, no per-sample coupling between
    // its sources) run block-wise. With a pairing, a stretch's filters or its
    // decimation may wait for the next voice's (see DecimationPairing.h): the
    // caller settles the pairing before it reads left/right.
    void renderBlock(float* left, float* right, int numSamples, DecimationPairing* pairing = nullptr) noexcept;
    // [audio] renderBlock in parts, so that several voices' calls may take
    // turns: beginBlockCall, then renderCallUntil over [done, end) for
    // growing ends (left/right the call's first sample, done where the last
    // part ended), then endBlockCall. The same samples and states as one
    // renderBlock call over the whole.
    void beginBlockCall(DecimationPairing* pairing) noexcept;
    void renderCallUntil(float* left, float* right, int done, int end) noexcept;
    void endBlockCall() noexcept;
    // [audio] The host samples the next stretch takes at most (0: not a whole number).
    int nextStretchHostSamples() const noexcept;
    // [audio] True when this voice's stretches are one control interval each
    // and its filters may wait for another voice's at their ends (see
    // DecimationPairing.h): voices rendered in turns, stretch by stretch, pair them.
    bool stretchesMeetInRounds() const noexcept;
    // The filter router's settings of this sample: drive gains, mixes, stereo spread, balance gains.
    struct RouterSettings
    {
        float drive1 = 1.0f, drive2 = 1.0f, mix1 = 1.0f, mix2 = 1.0f, spread = 0.0f, firstGain = 1.0f, secondGain = 1.0f;
    };
    // One side's cutoff retune of filters 1/2 (what retuneFilterPair hands
    // the pair: left and right cutoffs, the resonance), or none.
    struct FilterSideRetune
    {
        float leftHz, rightHz, resonance;
        bool tuned;
    };
    // A lean stretch's filter runs kept behind its control blocks: segment k
    // runs up to sample ends[k] on routers[k], after retunes[k] (k >= 1: its
    // control block's cutoff retunes, taken back when the filters run).
    // (Left unwritten until used: a stretch builds one only when it keeps.)
    struct DeferredFilterSegments
    {
        static constexpr int maxSegments = 8 * 8 * 4 / 8 + 1; // maxStretchSamples / 8 + 1
        int count = 0;
        std::array<int, maxSegments> ends;
        std::array<RouterSettings, maxSegments> routers;
        std::array<std::array<FilterSideRetune, 2>, maxSegments> retunes;
    };
    // What a lean stretch's amplitude stage and host samples take once its
    // filters have run (finishLeanStretch).
    struct LeanStretchEnd
    {
        float* left = nullptr;
        float* right = nullptr;
        int count = 0;
        bool circuitBefore = false;
        float reference = 0.0f, envelopeGain = 0.0f, ampLevel = 0.0f, outputLevel = 0.0f;
        bool outputGlides = false;
        RouterSettings router; // the filter router's, taken where the filters would have run
        const DeferredFilterSegments* segments = nullptr; // runs kept behind control blocks (null: one, router)
        const float* envelope = nullptr;
        const float* outputLevels = nullptr; // while the output level glides
    };
    // Internal samples of a block-wise stretch at most (one control block at
    // the highest quality, eight times).
    static constexpr int maxStretchSamples = 8 * 8 * 4;
    // [audio] Off: every control block runs every step even when its inputs are
    // unchanged (the reference the skipping shortcuts must match bit for bit).
    void setControlSkipping(bool enabled) noexcept { controlSkipDisabled = !enabled; }

    // Telemetry (VoiceTelemetry.cpp)
    // [audio] The frame of the last sample that carried a telemetry request,
    // completed with the note, envelopes and oscillator phases of now.
    VisualTelemetry getVisualTelemetry() const noexcept;
    float getPolyAftertouch() const noexcept { return polyAftertouch; }
    // [audio] The performance inputs as stored (clamped) by their setters.
    float getModWheel() const noexcept { return modWheel; }
    float getChannelPressure() const noexcept { return channelPressure; }
    float getMpeTimbre() const noexcept { return mpeTimbre; }
    float getSelectedCcValue() const noexcept { return midiCcValue; }
    const std::array<float, 8>& getMacros() const noexcept { return macros; }
    float getPitchBendSemitones() const noexcept { return pitchBendSemitones; }
    const std::array<float, 2>& getVectorMotionOffsets() const noexcept { return vectorMotionOffset; }
    // [audio] Host tempo as the voice uses it (clamped), the master tuning of
    // the last control block (semitones) and the level a fixed-velocity note plays at.
    double getTempoBpm() const noexcept { return tempoBpm; }
    float getMasterTuning() const noexcept { return masterTuning; }
    float getFixedVelocityLevel() const noexcept { return fixedVelocityLevel; }
    // [audio] Note-start state the engine handed over or the note drew: the
    // slot among eight voices, the noise start value and the note's seeds.
    int getSlotIndex() const noexcept { return slotIndex; }
    double getNoiseRandomValue() const noexcept { return noiseRandomValue; }
    std::uint32_t getNoteSeed() const noexcept { return noteSeed; }
    std::uint32_t getNoiseSeed() const noexcept { return noiseSeed; }
    // [audio] The note's random value (-0.5..0.5) and the two note-random sources as drawn or handed over.
    float getNoteRandom() const noexcept { return noteRandom; }
    float getNoteRandomSource() const noexcept { return noteRandomSource; }
    float getNoteRandom2Source() const noexcept { return noteRandom2Source; }
    // [audio] The unison random generator the engine restarts (restartForEngine).
    std::uint32_t getUnisonRandomState() const noexcept { return unisonRandomState; }
    // [audio] The voice's modulators as they stand (ENV 1 is the amplitude
    // envelope), the per-voice modulation the last sample left and the detail
    // record in use: what a display of the voice's modulation reads.
    const std::array<ADSR, envelopeCount>& getEnvelopes() const noexcept { return envelopes; }
    const std::array<LFO, lfoCount>& getLfos() const noexcept { return lfos; }
    const std::array<MSEG, msegCount>& getMsegs() const noexcept { return msegs; }
    const VoiceModulationFrame& getModulationFrame() const noexcept { return modulationFrame; }
    const VoiceDetailParameters& getDetailParameters() const noexcept { return details; }
    // [audio] Filter 1 and 2 as the last control block tuned them (Hz, 0..1), live between telemetry frames.
    const std::array<float, 2>& getFilterCutoffs() const noexcept { return filterTelemetryCutoff; }
    const std::array<float, 2>& getFilterResonances() const noexcept { return filterTelemetryResonance; }
    // [audio] How the control blocks ran since prepare: skipped as unchanged,
    // taken by the filters' set-up, and the filter updates that retuned from
    // the plan; the internal samples renderBlock took as lean stretches; the
    // records takeParameters() took on its short path.
    struct ControlBlockCounts
    {
        std::uint64_t skipped = 0;
        std::uint64_t filterBlocks = 0;
        std::uint64_t filterRetunes = 0;
        std::uint64_t leanSamples = 0;
        std::uint64_t lightIntakes = 0;
        std::uint64_t filterSamplesAcrossRetunes = 0; // filter runs that took kept tunings
    };
    ControlBlockCounts getControlBlockCounts() const noexcept
    {
        return { controlBlocksSkipped, filterControlBlocks, filterRetunes, leanStretchSamples, lightIntakes,
                 filterSamplesAcrossRetunes };
    }
    // [audio] Internal samples rendered one by one (processSample) since the
    // voice was built: in all, and those renderBlock rendered so because the
    // call's settings, a stretch's state or the stretch's alignment refused a
    // lean stretch. The rest came from callers outside renderBlock.
    // What in a stretch's state may refuse it (a bit each in leanStateRefusals).
    enum class LeanRefusal : std::uint8_t
    {
        rowRouteControlBlock, // a row route's control block is due
        fmBankDepth,
        phaseGlide,
        filterDrive,
        filterMix,
        filterBalance,
        filterStereoSpread,
        vectorMix,
        oscPan,
        oscWarp,
        sculptWeight,
        oscLevel,
        doraziAmount,
        envelopeLevel,
        fmRingPair, // FM or ring while OSC 1 and 2 cannot render as rows
        sampleRouteSync,
        sampleRouteLevel,
        sculpt,
        count
    };
    static const char* leanRefusalName(LeanRefusal r) noexcept;
    struct SampleBySampleCounts
    {
        std::uint64_t all = 0;
        std::uint64_t settingsRefused = 0;
        std::uint64_t stateRefused = 0;
        std::uint64_t unaligned = 0;
        // By the first reason found (sums to stateRefused), and by every reason found.
        std::array<std::uint64_t, static_cast<std::size_t>(LeanRefusal::count)> stateRefusedBy {};
        std::array<std::uint64_t, static_cast<std::size_t>(LeanRefusal::count)> stateRefusedAmong {};
    };
    const SampleBySampleCounts& getSampleBySampleCounts() const noexcept { return sampleBySample; }
    // [audio] Oscillator k's round-robin and choke choice of this note, or null when it has none.
    const SampleSequenceSelection* getSampleSequenceSelection(std::size_t k) const noexcept
    {
        return k < sequenceSelectionValid.size() && sequenceSelectionValid[k] ? &sequenceSelections[k] : nullptr;
    }

    // Level reference of the amplitude stage: 0.16 with OSC 3 and 4 silent,
    // down to 0.12 with both audible, blended back to 0.16 by the vector morph.
    float levelReference() const noexcept;

private:
    void initialiseDefaults(); // what both constructors set up
    template <class V>
    friend struct test::BasicVoiceTestProbe;

    // ---- Structure (Voice.cpp) ---------------------------------------------
    void configureQuality(QualityMode mode);
    void refreshInstrumentSources() noexcept;
    void resetNoiseState() noexcept;
    void resetCircuitDecimation() noexcept;

    // ---- Tuning and phases (VoiceTuning.cpp) -------------------------------
    void updateGlide() noexcept;
    void resetOscillatorPhases() noexcept;
    double independentPhase(int slot, int copy) noexcept;

    // ---- Unison and oscillator tuning (VoiceUnison.cpp) --------------------
    void updateUnisonConfiguration() noexcept;
    void updateOscillatorTuning() noexcept;

    // ---- Smoothers (VoiceSmoothers.cpp) ------------------------------------
    void initialiseOrRetargetSmoothers() noexcept;
    // After a light intake: the smoothers of the light fields alone.
    void retargetSmoothersAfterLightIntake() noexcept;
    void retargetLightFieldSmoothers() noexcept;
    void retargetSmoother(LinearSmoother& smoother, float value, bool glide, float seconds) noexcept;
    void updateSmootherCountdown() noexcept;
    void advanceSmoothers() noexcept;

    // ---- Parameter intake (VoiceIntake.cpp) --------------------------------
    void updateEnvelopeParameters() noexcept;
    void updateModulationGeneratorParameters() noexcept;
    // The LFOs (bits 0..7) and MSEGs (bits 8..11) in `mask` take their records.
    void applyModulationGeneratorParameters(std::uint32_t mask) noexcept;
    void updateExtraSourceRouting() noexcept;
    void sanitiseParameters() noexcept;
    // The clamps of the light fields alone (a copy whose rest is sanitised).
    void sanitiseLightFields() noexcept;
    // lightIntake: only the light fields moved (the filter settings stand).
    void finishIntake(bool active, bool lightIntake = false) noexcept;

    // ---- Light intake (VoiceLightIntake.cpp) -------------------------------
    bool lightIntakeAllowed() const noexcept;

    // ---- Notes (VoiceNotes.cpp) --------------------------------------------
    void primeStartingEnvelopeControls() noexcept;
    float nextRandomSigned() noexcept;
    void refreshUnisonRandomness() noexcept;

    // ---- Per-voice modulation (VoiceModulation.cpp) ------------------------
    // [audio] Loads the per-voice routes of the parameter copy into the matrix.
    void loadVoiceModulationSlots() noexcept;
    void evaluateModulation() noexcept;
    // The per-voice home scenes join here once the scene layer reaches the
    // voice; until then the scene values stay as the parameters give them.
    void updateSceneModulation() noexcept {}
    void updateLfoOutputDependencies() noexcept;
    void followFmBankDepths() noexcept;
    // [audio] ENV 2..4 restarts by oscillator cycles and LFO or MSEG phases.
    void updateEnvelopeTriggers() noexcept;

    // ---- Filter configuration (VoiceFilterSetup.cpp) -----------------------
    // skipWhenUnchanged: a control block's update (nothing prepared since the
    // last one). afterLightIntake: an intake that moved only the cutoff knobs,
    // resonances and levels; its settings may stand as in a control block.
    void updateFilterParameters(bool skipWhenUnchanged, bool afterLightIntake = false) noexcept;

    // ---- Noise and sample sequences (VoiceNoise.cpp, VoiceSequences.cpp) ---
    float nextNoiseSample() noexcept;
    // [audio] One sample of the independent stereo side of noise types 0..2
    // (0 for the textures); seeded with the note's noise seed at its first use in a note.
    float nextNoiseSide() noexcept;
    void startSampleSequences() noexcept;
    void clearSampleSequences() noexcept;

    // ---- Control block and rendering ---------------------------------------
    void runControlBlock() noexcept;
    void processInternalSample(float& left, float& right) noexcept;
    // An internal sample's smoothers, glide, motion, modulation and control
    // block; processInternalSample and renderLeanStretch skip them once when
    // internalHeadDone (renderBlock ran them to judge a stretch after a
    // control block), and a host sample then takes headCircuitBefore, its
    // decimator choice from before them.
    void runInternalHead() noexcept;
    bool internalHeadDone = false;
    bool headCircuitBefore = false;

    // What the oscillators of one internal sample render with: levels, gains,
    // wave positions and warps, the vector sculpt and per-slot constants.
    struct SourcePlan
    {
        std::array<float, oscillatorCount> positions {}, warps {}, gains {};
        std::array<bool, oscillatorCount> renderFlags {}, bankSide {};
        std::array<OscWarpMode, oscillatorCount> classicWarps {};
        std::array<float, 4> sculptDepth {}, sculptWeights {};
        float fmAmount = 0.0f, ringAmount = 0.0f;
        bool sculpting = false, splitCounts = false;
    };
    void computeSourcePlan(SourcePlan& plan) noexcept;
    // An oscillator slot's gain at a smoothed level (the mixer weights as last computed).
    float sourceGainAt(std::size_t k, float smoothedLevel) const noexcept;
    // sourceGainAt for each of n smoothed levels, in place.
    void sourceGainsAt(std::size_t k, float* levels, int n) const noexcept;
    // The slot's wave position and warp in the modulation frame as it stands;
    // the position before the frame's wave floats are added.
    float slotPosition(std::size_t k) const noexcept;
    float slotPositionBase(std::size_t k) const noexcept;
    float slotWarp(std::size_t k) const noexcept;
    void advancePhaseGlide() noexcept;

    // ---- Routing (VoiceRouting.cpp) ----------------------------------------
    void routeStereoSource(float left, float right, OscFilterRoute route, float& filter1Left, float& filter1Right,
                           float& filter2Left, float& filter2Right, float& directLeft,
                           float& directRight) const noexcept;
    void processFilterRouter(float filter1Left, float filter1Right, float filter2Left, float filter2Right,
                             float directLeft, float directRight, float& outLeft, float& outRight) noexcept;
    // Inputs of the filter router for a run of internal samples.
    struct RouterInputs
    {
        const float* filter1Left;
        const float* filter1Right;
        const float* filter2Left;
        const float* filter2Right;
        const float* directLeft;
        const float* directRight;
    };
    RouterSettings routerSettings() noexcept;
    // [audio] processFilterRouter for count samples whose settings hold (no
    // modulation frame change, settled smoothers, no envelope followers):
    // these settings when given (taken earlier), else this sample's.
    void processFilterRouterBlock(const RouterInputs& in, int count, float* outLeft, float* outRight,
                                  const RouterSettings* taken = nullptr) noexcept;
    static constexpr int maxRouterBlock = 256;
    void applyRouterFade(int mode, float& outL, float& outR) noexcept;
    void finishRouterBlock(int mode, int count, float* outLeft, float* outRight) noexcept;
    // [audio] Two voices' processFilterRouterBlock over count samples each
    // (count <= maxRouterBlock): the same outputs and states as a's run then
    // b's, both serial pipelines' filters stepped together.
    static void processFilterRouterPair(Voice& a, const RouterInputs& inA, const RouterSettings& settingsA,
                                        float* outALeft, float* outARight, Voice& b, const RouterInputs& inB,
                                        const RouterSettings& settingsB, float* outBLeft, float* outBRight,
                                        int count) noexcept;
    // [any] Filters 1/2 in series with both pairs on processSerialPairBlocksMixed's pipeline.
    bool filterRouterPipelines() const noexcept;
    // [any] Filters 1/2 in series whose run pairs with another voice's in
    // processFilterRouterPair: on the pipeline, or the first pair's circuits
    // on kernels that run two voices side by side.
    bool filterRouterPairs() const noexcept;

    FilterRunOutput runFilterPairBlock(int index, CharacterFilter& left, CharacterFilter& right, const float* inLeft,
                                       const float* inRight, int count, float drive, DriveStyle style, float mix,
                                       float* outLeft, float* outRight) noexcept;
    void processFilters34(float in3Left, float in3Right, float in4Left, float in4Right, float& outLeft,
                          float& outRight) noexcept;

    // ---- Audio routing graph (VoiceGraph.cpp) ------------------------------
    // Sources: OSC A, OSC B, OSC C, noise, sub; exciters 1 and 2. The output
    // is the main pair; the three buses land in graphSendInputs.
    void processAudioRoutingGraph(const std::array<std::array<float, 2>, 5>& sources, float oscDLeft, float oscDRight,
                                  OscFilterRoute oscDRoute, const std::array<std::array<float, 2>, 2>& exciterPairs,
                                  float& outLeft, float& outRight) noexcept;
    void refreshGraphCoefficients() noexcept;

    // ---- Members -----------------------------------------------------------
    // Placement and graph sends
    std::int32_t slotIndex = 0;
    double tempoBpm = 120.0;
    std::array<float, graphSendCount> graphSendOutputs {};
    std::array<float, graphSendCount> graphSendInputs {};
    std::array<OversamplingLowpass, graphSendCount> graphSendDecimators {};
    std::array<ExcitationSource, 2> exciters {};
    bool wasActiveAtNoteOn = false;

    // Sources
    std::array<std::array<Oscillator, maxUnisonVoices>, oscillatorCount> oscillators;
    // FM Operators copies' lane states, kept across blocks per oscillator slot.
    std::array<Fm4LaneStore, oscillatorCount> fmLaneStores {};
    Oscillator subOscillator;
    OscillatorSamplePlayers* lentSubPlayers = nullptr; // built in the storage the voice was built with
    std::array<DoraziCloud, oscillatorCount> doraziClouds {};
    std::array<Oscillator::InstrumentCloudColour, oscillatorCount> instrumentCloudColours {};
    LinearSmoother doraziAmountSmoother;

    // Filters: 3/4 out of line (filter 3 L, 3 R, 4 L, 4 R), on the heap or in
    // the storage the voice was built with; 1/2 inline
    class OutOfLineFilters
    {
    public:
        OutOfLineFilters() : owned(std::make_unique<CharacterFilter[]>(4)), filters(owned.get()) {}
        explicit OutOfLineFilters(void* storage) noexcept : filters(static_cast<CharacterFilter*>(storage))
        {
            static_assert(alignof(CharacterFilter) <= 64);
            for (int i = 0; i < 4; ++i)
                ::new (static_cast<void*>(filters + i)) CharacterFilter(filterHeap(storage, i));
        }
        ~OutOfLineFilters()
        {
            if (owned == nullptr)
                std::destroy_n(filters, 4);
        }
        OutOfLineFilters(const OutOfLineFilters&) = delete;
        OutOfLineFilters& operator=(const OutOfLineFilters&) = delete;
        CharacterFilter& operator[](std::size_t i) noexcept { return filters[i]; }
        const CharacterFilter& operator[](std::size_t i) const noexcept { return filters[i]; }

    private:
        std::unique_ptr<CharacterFilter[]> owned;
        CharacterFilter* filters;
    };
    OutOfLineFilters filters34;
    CharacterFilter filter1Left, filter1Right, filter2Left, filter2Right;

    // Decimation
    std::array<OversamplingLowpass, 2> outputDecimators {};
    std::array<StereoHalfband2x, 2> halfbandDecimators {}; // per section, left and right side by side

    struct DecimatorSwitch
    {
        bool halfband = false;       // current decimator: half-band cascade
        bool circuitSource = false;  // written by the internal chain
        bool hasOutput = false;
        std::int32_t holdCounter = 0;
        std::array<float, 2> lastOutput {};
        std::array<float, 2> offset {};
        float offsetDecay = 0.0f;
    } decimatorSwitch;

    // Smoothers
    struct Smoothers
    {
        std::array<LinearSmoother, 4> oscLevel;
        LinearSmoother subLevel, noiseLevel;
        std::array<LinearSmoother, 4> oscPan;
        std::array<LinearSmoother, 2> filterCutoff;    // log2 Hz
        std::array<LinearSmoother, 2> filterResonance;
        std::array<LinearSmoother, 2> filterDrive;
        std::array<LinearSmoother, 2> filterMix;
        LinearSmoother filterBalance, filterStereoSpread;
        std::array<LinearSmoother, 2> filterCutoffSpread;
        std::array<LinearSmoother, 2> filterStereoSwitch;
        LinearSmoother fmAmount, ringAmount;
        std::array<LinearSmoother, 4> oscWarp;
        LinearSmoother vectorX, vectorY, vectorAmount;
        std::array<LinearSmoother, 4> sculptWeight;
        LinearSmoother outputLevel;
        std::array<LinearSmoother, 4> envelopeLevel;   // ENV 1..4
        std::array<LinearSmoother, 2> filter34Cutoff;  // log2 Hz
        std::array<LinearSmoother, 2> filter34Resonance;
        std::array<LinearSmoother, 2> filter34Drive;
        std::array<LinearSmoother, 2> filter34Mix;
        std::array<LinearSmoother, 6> routeGain;       // sub A, B, C, noise A, B, C
        LinearSmoother soundDnaMotion;
    } smoothers;
    bool smoothersInitialised = false;
    bool filters34Smoothing = false;
    std::int32_t smootherCountdown = 0;
    std::int32_t newRampSamples = 0;

    // Modulation generators
    std::array<ADSR, envelopeCount> envelopes {};
    std::array<LFO, lfoCount> lfos {};
    std::array<MSEG, msegCount> msegs {};
    std::array<AudioEnvelopeFollower, 4> envelopeFollowers {};
    bool anyFollowerEnabled = false;
    ModulationMatrix modulationMatrix;
    VoiceModulationFrame modulationFrame {};
    VoiceModulationFrame controlFrame {};
    ModulationSources modulationSources {};

    // Parameters
    SynthVoiceParameters parameters;
    VoiceDetailParameters details;
    std::array<const WavetableBank*, oscillatorCount> banks {};
    std::array<const SamplePlaybackData*, oscillatorCount> instrumentData {};
    std::array<bool, oscillatorCount> playsInstrument {};
    bool anyInstrument = false;
    bool instrumentGraphActive = false;

    // Rates
    double hostSampleRate = 48000.0;
    double internalSampleRate = 96000.0;
    double inverseInternalRate = 1.0 / 96000.0;
    std::int32_t oversamplingFactor = 2;
    std::int32_t tuningInterval = 16;
    QualityMode qualityMode = QualityMode::normal;

    // Note state
    std::int32_t midiNote = -1;
    std::int32_t midiChannel = 1;
    float velocity = 0.0f;
    float secondVelocity = 1.0f;
    float fixedVelocityLevel = 1.0f;
    std::uint64_t age = 0;
    bool keyDown = false;
    float polyAftertouch = 0.0f, mpePressure = 0.0f, releaseVelocity = 0.0f;
    float perNoteExpression = 0.0f;
    double currentPitch = 69.0, targetPitch = 69.0;
    double glideIncrement = 0.0;
    std::int32_t glideSamplesLeft = 0;
    float noteRandom = 0.0f;
    float noteRandomSource = 0.0f, noteRandom2Source = 0.0f;
    std::uint32_t noteSeed = 1, noiseSeed = 1;
    double noiseRandomValue = -1.0;
    std::uint32_t unisonRandomState = initialUnisonRandomState;
    std::array<float, maxUnisonVoices> unisonRandomDetune {};
    std::array<float, maxUnisonVoices> unisonRandomPan {};

    // Performance inputs the engine sets per channel
    float pitchBendSemitones = 0.0f;
    float modWheel = 0.0f, channelPressure = 0.0f, mpeTimbre = 0.0f, midiCcValue = 0.0f;
    std::array<float, 8> macros {};
    float masterTuning = 0.0f;      // control-block copy of the master tuning, semitones
    float pitchOffset = 0.0f;       // vector pitch offset, semitones
    std::array<float, 2> vectorMotionOffset {}; // -2..2
    // Global generators, written by the engine before each sample: LFO 1..8,
    // MSEG 1..4, the Lorenz Z of LFO 1 and 2 and the phases 0..1 of LFO 1..4
    // and MSEG 1..2.
    GlobalGenerators globalGenerators;
    const GlobalInputRow* globalFeed = nullptr; // renderBlock's rows of global inputs
    bool globalFeedRead = false;                // and the routes read them
    int globalFeedBase = 0;                     // host sample of the lean stretch's start
    bool readsGlobalInputs() const noexcept;
    // Before an evaluation at internal sample i of the lean stretch: that host sample's inputs.
    void feedGlobalsAt(int internal) noexcept
    {
        if (globalFeedRead)
            takeGlobalInputs(globalFeed[globalFeedBase + internal / std::max(oversamplingFactor, 1)]);
    }

    // Per-voice modulation state
    std::array<bool, 4> lfoNeeded {};   // LFO 1..4 output read by a route or an FM bank
    struct LeanGenerators                // per-voice generators the lean modulation path advances
    {
        std::uint32_t lfoMask = 0;       // per-voice LFO 1..4, and 5..8 when enabled
        std::uint32_t msegMask = 0;      // per-voice MSEG 1..4
        std::uint32_t envelopeMask = 0;  // ENV 5..8 (bits 4..7) not replaced by a follower
        bool fmReadsEnvelope = false;    // an FM bank selects ENV 2..4
        bool fmDepthsZero = false;       // every FM bank's depth is 0 or it selects no source
        bool envelopeTriggers = false;   // ENV 2..4 restart on an oscillator, LFO or MSEG cycle
    } leanGenerators;
    struct EnvelopeTrigger               // ENV 2..4 restarted by an LFO or MSEG cycle or an oscillator
    {
        double lastPhase = 0.0;
        bool armed = false;
        bool gateOpen = false;
    };
    std::array<EnvelopeTrigger, 3> envelopeTriggers {};
    const HomeSceneAudioState* homeSceneState = nullptr;
    std::array<float, 8> customLaneValues {}; // refreshed once per control block

    // Phase memory written by the engine before a note
    std::array<std::array<float, maxUnisonVoices>, oscillatorCount> phaseStreamTable {};
    std::array<std::array<float, maxUnisonVoices>, oscillatorCount> contiguousPhases {};

    // Unison state
    struct UnisonState
    {
        std::int32_t sharedCount = 1;
        std::int32_t largestCount = 1;
        std::uint32_t independentMask = 0;
        std::array<std::int32_t, oscillatorCount> counts { 1, 1, 1, 1 };
        float detune = 0.0f;           // cents
        float curve = 0.0f;
        float spread = 0.0f;
        float randomDetune = 0.0f;     // cents
        float randomPan = 0.0f;
        float levelNormalisation = 1.0f;
        std::array<std::array<float, maxUnisonVoices>, oscillatorCount> leftGains {};
        std::array<std::array<float, maxUnisonVoices>, oscillatorCount> rightGains {};
        std::array<float, 12> cache {};
        bool cacheValid = false;
        std::array<double, 28> tuningCache {};
        bool tuningCacheValid = false;
        std::array<double, oscillatorCount> cloudBaseFrequency {};
    } unison;
    std::int32_t modulatedUnisonCount = 1;
    bool unisonCountModulated = false;
    bool unisonCountPending = false;

    // Intake state
    PhaseTapOrder phaseTapOrder {};
    bool filter3InUse = false, filter4InUse = false;
    bool warpPhaseTap = false, crossWarp = false;
    bool defaultAnchors = true;
    bool graphRefreshRequested = true;
    bool routingPending = false;
    std::array<bool, oscillatorCount> fmBankChanged {};
    std::int32_t additionalEntryCount = -1;
    AdditionalModulation rememberedAdditional {};
    // The source fields each oscillator's routes wrote at the last refresh, and
    // whether its copies hold the record exactly in every other field.
    std::array<SourceFieldMarks, oscillatorCount> routedSourceFields {};
    std::array<bool, oscillatorCount> sourcesHeldExactly {};
    // The generators and exciters hold what the last refresh handed them (no
    // intake, note, rate or reset since), for the voice's activity then; the
    // LFOs, MSEGs (bit 8 + m) and exciters (bit 12 + e) that refresh's routes
    // wrote, and bit 31 when they wrote a field outside those records and the
    // oscillators' source records.
    bool refreshedDerivedHeld = false;
    bool refreshedWhileIdle = false;
    std::uint32_t routedDerivedObjects = 0;
    // Copies 0..currentCopies[k]-1 of oscillator k hold what copy 0 holds. A
    // refresh hands its records to the sounding copies only (those below the
    // largest unison count); a copy that starts sounding takes them then
    // (bringSoundingCopiesCurrent, from the unison step).
    std::array<std::int32_t, oscillatorCount> currentCopies { maxUnisonVoices, maxUnisonVoices, maxUnisonVoices,
                                                              maxUnisonVoices };
    bool parametersModulated = false; // the control block's additional modulation is in force
    void bringSoundingCopiesCurrent() noexcept;
    bool additionalHasEntries = false;
    bool unisonModulationValid = false;
    std::array<float, 4> envelopeVelocity {};

    // Internal chain state
    std::int32_t controlCountdown = 0;
    double motionPhase = 0.0;
    float motionWobble = 0.0f;
    struct VectorMixerCache
    {
        float x = -1.0f, y = -1.0f, morph = -1.0f;
        std::array<float, 4> weights { 1.0f, 1.0f, 1.0f, 1.0f };
        bool valid = false;
    } vectorMixerCache;
    std::array<std::array<float, maxUnisonVoices>, oscillatorCount> phaseInputs {};
    std::array<std::array<float, maxUnisonVoices>, oscillatorCount> phaseTargets {};
    bool phaseGlide = false;
    std::array<float, oscillatorCount> sideOutputs {};
    // Warp stages: FM accumulators per slot and stage, each copy's output of
    // this and of the previous internal sample (read by taps).
    std::array<std::array<double, 2>, oscillatorCount> fmAccumulators {};
    std::array<std::array<float, maxUnisonVoices>, oscillatorCount> slotOutputs {};
    std::array<std::array<float, maxUnisonVoices>, oscillatorCount> previousSlotOutputs {};
    std::array<float, oscillatorCount> couplingValues {};
    float subTap = 0.0f, noiseTap = 0.0f;
    std::array<std::array<float, 2>, 9> followerTaps {};

    // Amplitude stage state
    std::int32_t changeCrossfadeLength = 1;
    std::int32_t changeCrossfadeCountdown = 0;
    std::array<float, 2> heldOutput {};
    std::array<float, 2> lastFilteredOutput {};
    bool lastFilteredValid = false;
    std::array<float, 2> restartOffset {};
    float restartDecay = 0.0f;
    std::array<float, 2> lastOutput {};
    std::array<float, graphSendCount> previousSends {};
    std::array<float, graphSendCount> sendOffsets {};
    bool sendOffsetsActive = false;
    float fmBankSmoothing = 0.001f;
    std::array<float, oscillatorCount> fmBankValues {};
    std::array<float, oscillatorCount> fmBankDepths {}; // clamped, row routes applied

    // The telemetry frame, written on the sample that carries the request.
    VisualTelemetry telemetry {};
    void captureTelemetry() noexcept;

    // Observation requests of the current host sample
    bool telemetryRequested = false;
    bool keepSourcesRequested = false;
    unsigned int generatorMaskRequested = 0;

    // Filter router state
    std::array<float, 2> driveCacheSmoothed { -1.0f, -1.0f };
    std::array<float, 2> driveCacheModulation { 0.0f, 0.0f };
    std::array<float, 2> driveCacheGain { 1.0f, 1.0f };
    static constexpr std::int32_t filterSilenceHold = 64;
    std::array<std::int32_t, 2> filterSilentSamples {};
    std::int32_t routerMode = -1;
    std::int32_t routerFadeLength = 1;
    std::int32_t routerFadeCount = 0;
    bool routerFadeActive = false;
    std::array<float, 2> routerHeld {};
    std::array<float, 2> routerLastOutput {};
    std::array<float, 2> filter34Mix { 1.0f, 1.0f };
    std::array<float, 2> filter34Drive { 1.0f, 1.0f };
    // Filter configuration: the inputs it last ran with (cleared to force a run),
    // the output gains of filters 3/4 and the cutoffs and resonances for telemetry.
    bool filterConfigurationValid = false;
    std::array<float, 10> filter34Inputs {};
    bool filter34InputsValid = false;
    std::array<float, 23> filter12Inputs {};
    bool filter12InputsValid = false;
    // The inputs the filter step compares with the ones it last ran with.
    bool filters34Fed() const noexcept { return parameters.filter34Input != 0 || filter3InUse || filter4InUse; }
    std::array<float, 10> filter34InputArray() const noexcept;
    std::array<float, 23> filter12InputArray(const VoiceModulationFrame& frame) const noexcept;
    // The filter step would now find its inputs, with this frame, as it last
    // ran with them and leave every filter as it is.
    bool filterStepHolds(const VoiceModulationFrame& frame) const noexcept;
    std::array<float, 2> filter34OutputGain { 1.0f, 1.0f };
    std::array<float, 2> filterTelemetryCutoff { 1000.0f, 1000.0f };
    std::array<float, 2> filterTelemetryResonance {};

    // Routing graph coefficients
    struct GraphCoefficients
    {
        float voiceSendAmount = -1.0f;
        float voiceSendGain = 0.0f;
        float seriesToParallel = 0.0f;
        std::array<std::array<float, 2>, 8> sendGains {};
        std::array<std::array<float, 2>, 8> weights {};
        std::array<std::array<float, 3>, 2> contourCache { { { -1.0f, 0.0f, 0.0f }, { -1.0f, 0.0f, 0.0f } } };
    } graph;

    // Noise state
    std::array<StateVariableFilter, 3> noiseColourFilters {}; // noise, noise side, white tap
    std::array<float, 3> noiseColourCache { -1.0f, -1.0f, -1.0f };
    ParametricSection noiseTone {};
    float noiseGainNormalisation = 1.0f;
    float brownPole = 0.0f, brownGain = 0.0f;
    NoiseState voiceNoise {};          // seeded by unisonRandomState
    NoiseTextures noiseTextures {};
    VectorNoiseSide noiseSide {};      // seeded with noiseSeed at each note start
    std::uint64_t noiseSideNote = ~std::uint64_t { 0 }; // order stamp the side was seeded for
    VectorNoiseSampleClock noiseSampleClock {};
    std::uint32_t whiteTapState = 0x6D2B79F5u;
    std::int32_t whiteTapRatio = 1;
    std::int32_t whiteTapCountdown = 0;
    float whiteTapHeld = 0.0f;
    double whiteTapRate = 48000.0;
    std::int64_t noiseSampleCursor = 0;

    // Sample sequences: the engine's shared counters and this note's choice
    // per oscillator (the same for all of its unison copies).
    SampleSequenceState* sampleSequenceStates = nullptr;
    std::array<SampleSequenceSelection, oscillatorCount> sequenceSelections {};
    std::array<bool, oscillatorCount> sequenceSelectionValid {};

    // ---- Control block change detection (VoiceControl.cpp) -----------------
    // A control block skips the steps whose inputs are those of the last
    // block, with nothing re-derived in between (see runControlBlock). The
    // inputs that move without a call into the steps, compared bit for bit.
    struct ControlInputs
    {
        double currentPitch = 0.0;
        float pitchBend = 0.0f;
        std::int32_t slot = 0;
        std::int32_t modulatedUnisonCount = 0;
        std::int32_t unisonCountModulated = 0;
        std::array<float, oscillatorCount> oscPan {};
        std::array<float, 8> filter12 {};  // cutoff, resonance, cutoff spread, stereo switch (A, B)
        std::array<float, 8> filter34 {};  // cutoff, resonance, drive, mix (3, 4)
        VoiceModulationFrame frame {};
    };
    ControlInputs controlInputs {};
    bool controlInputsRecorded = false; // controlInputs hold the inputs of the last control block
    bool controlSettled = false;        // ... and that block ran in full and re-derived nothing
    bool controlInputsTouched = true;   // a step ran, or an input was re-derived, outside the control block
    bool controlComparable = false;     // the running block may skip steps whose own inputs did not move
    bool controlStepRedone = false;     // a step of the running control block found changed inputs
    bool unisonStepQuiet = false;       // the last unison step hit its cache
    bool tuningStepQuiet = false;       // the last tuning step hit its cache
    bool controlSkipDisabled = false;   // every control block runs every step (reference for tests)
    std::uint64_t controlBlocksSkipped = 0;
    std::uint64_t leanStretchSamples = 0;
    SampleBySampleCounts sampleBySample {};
    std::uint64_t filterSamplesAcrossRetunes = 0;
    std::uint64_t lightIntakes = 0;
    // The sequence number of the handed record whose fields outside the light
    // ones the copy holds (0: none known; setParameters() clears it).
    std::uint64_t heldRestSequence = 0;
    void readControlInputs(ControlInputs& inputs) const noexcept;
    void readFilterInputs(ControlInputs& inputs) const noexcept; // the filter smoothers' part
    bool controlStepsComparable() const noexcept;
    bool filterInputsUnchanged() const noexcept;
    void applyLfoModulation() noexcept;
    // Filters 1/2: their resonances when the settings were last handed to them.
    std::array<float, 4> filterStep1Resonance {};
    bool filterStep1Valid = false;
    // ... and the pair record (its bytes), quality factor and formant modulation they came from.
    FilterPairParameters filterStep1Pair {};
    std::int32_t filterStep1Factor = 0;
    std::array<float, 4> filterStep1Formants {};
    bool filterSettingsStand(bool mayStand) const noexcept;

    // ---- Filter set-up costs (VoiceFilterSetup.cpp, VoiceControl.cpp) -----
    FilterPairPowers filter12Powers {}, filter34Powers {};
    // Filters 1/2: the plan and the inputs it was derived from besides the
    // configuration's input list (valid: a later block whose settings stand
    // and whose other inputs are these bits only retunes the filters).
    struct FilterRetune
    {
        std::array<FilterSidePlan, 2> sides {};
        double pitch = 0.0;
        float pitchOffset = 0.0f;
        std::array<float, 2> keyCenterModulation {};
        bool valid = false;
    };
    FilterRetune filter12Retune {};
    std::array<FilterSidePlan, 2> filter34Plans {};
    // A control block whose only moved inputs are the filter smoothers.
    void runFilterControlBlock() noexcept;
    // What the next control block would do, judged from the inputs now.
    bool controlFrameSame(bool comparable) const noexcept;
    bool controlBlockSettles(bool frameSame) const noexcept;
    bool controlBlockRetunesFiltersOnly(bool frameSame) const noexcept;
    std::uint64_t filterControlBlocks = 0; // control blocks that took it
    std::uint64_t filterRetunes = 0;       // filter updates that retuned from the plan

    // Note start and legato transition share these (VoiceNotes.cpp).
    void takeNote(int note, float velocity, int channel, std::uint64_t age, bool fixedVelocity) noexcept;
    std::uint32_t noteKeyHash() const noexcept;
    void seedExciters() noexcept;
    void seedDriftIdentities() noexcept;
    void drawNoteRandoms(const float* noteRandomPair) noexcept;
    void clearLfoModulationOffsets(bool restartNoteLfos) noexcept;
    void restartGenerators(bool restartLfos) noexcept;
    bool restartsFromZero(std::size_t envelope) const noexcept; // ENV 2..8 (index 1..7)
    void applyQualityToClouds() noexcept;
    void applyOscillatorSources() noexcept;
    void unisonLayoutForOscillator(int slot, float numerator) noexcept;
    // afterIntake: the copies may hold anything (a new record or note), so
    // every source record is handed over whole.
    // routedObjects and routed: the objects and source fields the list's rows reach.
    void refreshFromAdditionalModulation(const AdditionalModulation& list, bool afterIntake, std::uint32_t routedObjects,
                                         const std::array<SourceFieldMarks, oscillatorCount>& routed) noexcept;
    float envelopeFactor() const noexcept;
    void advanceUnreadModulation() noexcept;
    void runModulatedControlBlock() noexcept;
    void finishControlBlock() noexcept;
    void fillPerformanceSources() noexcept;
    void updateFmBankValues(const std::array<float, 8>& lfoValues, const std::array<float, 8>& envValues) noexcept;
    float filterDriveGain(int filter, float smoothedDrive, float modulationDb) noexcept;
    bool circuitFilterSounding() const noexcept;
    // Kernels both rendering paths run (VoiceRendering.cpp; the formulas in VoiceRenderingHelpers.h).
    // The sub oscillator's gain, whether it is heard and its wave position.
    struct SubStage
    {
        voice_rendering::SubGain gain;
        bool heard = false;
        float position = 0.0f;
    };
    SubStage subStage() const noexcept
    {
        SubStage s;
        voice_rendering::sourceLevel(parameters.sourceLevelLaw, parameters.subEnabled != 0, smoothers.subLevel.current,
                                     modulationFrame.subLevel, s.gain.level, s.gain.factor);
        s.gain.outputGain = parameters.subOutputGain;
        s.gain.invert = details.subPolarity;
        s.heard = s.gain.level * s.gain.factor != 0.0f || smoothers.subLevel.target != 0.0f;
        s.position = (parameters.subWaveform == 1 && parameters.subSource == 0) ? 1.0f : 0.0f;
        return s;
    }
    // The noise level law of this sample, and one noise sample through the
    // tone section, the output trim and that level.
    void noiseLevel(float& level, float& factor) const noexcept
    {
        voice_rendering::sourceLevel(parameters.sourceLevelLaw, parameters.noiseEnabled != 0, smoothers.noiseLevel.current,
                                     modulationFrame.noiseLevel, level, factor);
    }
    float shapeNoise(float noiseSample, float level, float factor) noexcept
    {
        const float toned = parameters.noiseToneMode != 0 ? noiseTone.process(noiseSample, 0) : noiseSample;
        const float trimmed = parameters.noiseOutputGain != 1.0f ? toned * parameters.noiseOutputGain : toned;
        return trimmed * level * factor * voice_rendering::sqrtHalf;
    }
    // An oscillator bus's scale: unison level normalisation (unless it has its own count) times its gain.
    float busGain(std::size_t k, float gain) const noexcept
    {
        const float unisonGain = (unison.independentMask & (1u << k)) != 0u ? 1.0f : unison.levelNormalisation;
        return unisonGain * gain;
    }
    // A circuit source sounds at these oscillator gains (the decimator choice).
    bool circuitSourceSounds(const std::array<float, oscillatorCount>& gains) const noexcept
    {
        bool circuit = false;
        for (std::size_t k = 0; k < oscillatorCount; ++k)
            circuit = circuit || (parameters.oscillatorSources[k].engine >= SourceEngine::reed && gains[k] > 1.0e-8f);
        return circuit;
    }
    // The motion phase's step at a motion amount, and one step of it.
    double motionStep(float motion) const noexcept { return (0.08 + 0.42 * motion) * inverseInternalRate; }
    void stepMotionPhase(double step) noexcept
    {
        motionPhase += step;
        if (motionPhase >= 1.0)
            motionPhase -= 1.0;
    }
    // The amplitude stage's gain of one sample.
    float amplitudeGain(float reference, float envelope, float envelopeGain, float ampLevel) const noexcept
    {
        return withVoiceAmp(voice_rendering::amplitudeGainBeforeVoiceAmp(reference, envelope, envelopeGain, ampLevel));
    }
    static float ampLevelOf(const VoiceModulationFrame& frame) noexcept
    {
        return voice_rendering::clampTo(1.0f + frame.ampLevel, 0.0f, 2.0f);
    }
    // One sample of a parallel filter pair that rests while silence goes in and out (VoiceRouting.cpp).
    void runRestingFilterPair(int index, CharacterFilter& left, CharacterFilter& right, float inL, float inR, float drive,
                              DriveStyle style, float mix, float& outL, float& outR) noexcept;
    // Amplitude stage and host-sample output, shared by both rendering paths (VoiceRendering.cpp).
    void applyChangeCrossfade(float& outL, float& outR) noexcept;
    // The post-unison pan of an oscillator with its own count (or a spatial vector stack); false: none.
    bool postUnisonPanGains(std::size_t k, float& leftGain, float& rightGain) const noexcept;
    // The vector voice amp on a gain (off below 0).
    float withVoiceAmp(float gain) const noexcept
    {
        if (!(parameters.vectorVoiceAmp >= 0.0f))
            return gain;
        return gain * 2.0f * std::min(parameters.vectorVoiceAmp, 2.0f);
    }
    void applyRestartDeclick(float& outL, float& outR) noexcept;
    // The amplitude stage of one sample, the one both rendering paths run:
    // the parameter-change crossfade, the end of the note, the gain and the
    // output level, then the restart declick. `gain()` takes the sample's gain
    // (called only while the note sounds), `scaleSends(g)` scales what else
    // that gain reaches. Settled: no crossfade, no restart offset and no graph
    // sends pending, so the stage is the gain alone plus the +0 the zero offset
    // adds; the caller keeps lastFilteredOutput and lastOutput. False: the note
    // ended at this sample, which adds nothing.
    template <bool settled = false, class Gain, class ScaleSends>
    [[gnu::always_inline]] bool amplitudeStage(float& outL, float& outR, bool noteEnds, Gain&& gain, float outputLevel,
                                               ScaleSends&& scaleSends) noexcept
    {
        if constexpr (!settled)
            applyChangeCrossfade(outL, outR);
        if (noteEnds)
            return false;
        const float g = gain();
        scaleSends(g * outputLevel);
        voice_rendering::applyGainAndLevel(outL, outR, g, outputLevel);
        if constexpr (settled)
        {
            outL += 0.0f;
            outR += 0.0f;
        }
        else
            applyRestartDeclick(outL, outR);
        return true;
    }
    // The decimator of one host sample: half-band cascade while a circuit sounds
    // (held 30 ms); true when it switched (both decimators cleared).
    bool chooseDecimator(bool circuitSounding) noexcept;
    void decimateHalfband(const float* bufferLeft, const float* bufferRight, float& outLeft, float& outRight) noexcept;
    void finishHostSample(float outLeft, float outRight, bool decimatorChanged, float& left, float& right) noexcept;
    // n finishHostSample calls without a decimator switch.
    void finishHostSamples(const float* outLeft, const float* outRight, int n, float* left, float* right) noexcept;
    // A stretch's usual decimation (the low-pass pair, no switch) and host
    // samples: beside a waiting voice's, waiting itself, or alone.
    void decimateStretch(const float* outLeft, const float* outRight, int count, int hostCount, float* left,
                         float* right) noexcept;
    // The waiting stretch of the call's pairing (if any) decimates alone and
    // adds its host samples: before this voice adds anything else.
    void settleWaitingDecimation() noexcept;
    friend class DecimationPairing;
    friend struct FilterGroupScratch;
    // A stretch's output while its decimation waits for another voice's.
    struct WaitingDecimation
    {
        std::array<float, maxStretchSamples> left {}, right {};
        int count = 0, hostCount = 0;
        float* targetLeft = nullptr;
        float* targetRight = nullptr;
    };
    // The amplitude stage and host samples of a lean stretch whose filters
    // have run; returns the host samples.
    inline int finishLeanStretch(const LeanStretchEnd& end, const float* filteredLeft,
                                 const float* filteredRight) noexcept; // (VoiceLeanStretch.cpp alone calls it)
    // The filters of a lean stretch that runs them last, then
    // finishLeanStretch: beside the waiting voice's, waiting itself (when
    // mayWait: the call's last stretch), or alone. pairs: filterRouterPairs() if known (-1: not).
    int filterLeanStretch(const RouterInputs& in, const LeanStretchEnd& end, float* filteredLeft,
                          float* filteredRight, bool mayWait, int pairs = -1) noexcept;
    // A stretch's filter segments: the kept ones, or one over all of it on
    // the router's settings of its end.
    struct SegmentView
    {
        int count;
        const int* ends;
        const RouterSettings* routers;
        const std::array<FilterSideRetune, 2>* retunes; // null: none
    };
    static SegmentView segmentsOf(const LeanStretchEnd& end) noexcept
    {
        if (end.segments != nullptr)
            return { end.segments->count, end.segments->ends.data(), end.segments->routers.data(),
                     end.segments->retunes.data() };
        return { 1, &end.count, &end.router, nullptr };
    }
    // The segments [from, d.count) of a stretch alone: each one's retunes,
    // then its router run into out (all indexed from the stretch's start).
    void runFilterSegments(const RouterInputs& in, const SegmentView& d, int from, float* outLeft,
                           float* outRight) noexcept;
    void applyFilterRetunes(const std::array<FilterSideRetune, 2>& r) noexcept;
    static RouterInputs segmentInputs(const RouterInputs& in, int start) noexcept;
    // Two voices' segments (the same ends) side by side: the same outputs and
    // states as a's, then b's.
    static void runFilterSegmentsPair(Voice& a, const RouterInputs& inA, const SegmentView& da, float* outALeft,
                                      float* outARight, Voice& b, const RouterInputs& inB, const SegmentView& db,
                                      float* outBLeft, float* outBRight) noexcept;
    // [audio] runFilterSegmentsPair on voices whose first serial pairs run
    // their circuits side by side (filterStretchPairs): each voice's router
    // steps segment by segment, both first pairs' circuits once over the
    // stretch (each taking its retunes at its own segments), then each voice's
    // second pair segment by segment. The same outputs and states.
    static bool filterStretchPairs(const Voice& a, const Voice& b, int count) noexcept;
    static void processFilterRouterStretchPair(Voice& a, const RouterInputs& inA, const SegmentView& da,
                                               float* outALeft, float* outARight, Voice& b, const RouterInputs& inB,
                                               const SegmentView& db, float* outBLeft, float* outBRight,
                                               int count) noexcept;
    // [audio] runFilterSegments from 0 on a voice whose first serial pair
    // runs its circuits over the stretch (filterStretchPairs with itself), as
    // processFilterRouterStretchPair runs one voice. The same outputs and states.
    void processFilterRouterStretch(const RouterInputs& in, const SegmentView& d, float* outLeft, float* outRight,
                                    int count) noexcept;
    static void processFilterRouterStretches(Voice& a, const RouterInputs& inA, const SegmentView& da,
                                             float* outALeft, float* outARight, Voice* b, const RouterInputs& inB,
                                             const SegmentView& db, float* outBLeft, float* outBRight,
                                             int count) noexcept;
    void applyFilterSideRetune(std::size_t side, const FilterSideRetune& r) noexcept;
    // The running stretch's kept filter runs (null: none). A control block
    // that would configure filters 1/2 (not only retune them) runs the kept
    // segments first (flushDeferredFilters) and ends the keeping.
    struct FilterDeferral
    {
        DeferredFilterSegments segments;
        RouterInputs inputs {}; // the whole stretch's
        float* outLeft = nullptr;
        float* outRight = nullptr;
        bool flushed = false;
    };
    FilterDeferral* filterDeferral = nullptr;
    void flushDeferredFilters(FilterDeferral& d) noexcept;
    // The pairing's waiting stretches and then the given one (self may be
    // null): filters (four voices at once, or two, or alone), then each one's
    // amplitude stage and host samples in turn; self's host count.
    static int finishWaitingFilters(DecimationPairing& pairing, Voice* self, const RouterInputs* in,
                                    const LeanStretchEnd* end, float* filteredLeft, float* filteredRight) noexcept;
    // Four voices' segments (the same ends) side by side: the same outputs
    // and states as a's, b's, c's, then d's.
    struct SegmentsRun
    {
        Voice* v;
        RouterInputs in;
        SegmentView d;
        float* outLeft;
        float* outRight;
    };
    static void runFilterSegmentsFour(const SegmentsRun (&r)[4], FilterGroupScratch& scratch) noexcept;
    // processFilterRouterPair on r[0] and r[1], then on r[2] and r[3]: the four
    // voices' serial pipelines' filters stepped together.
    struct RouterRun
    {
        Voice* v;
        RouterInputs in;
        const RouterSettings* settings;
        float* outLeft;
        float* outRight;
    };
    static void processFilterRouterFour(const RouterRun (&r)[4], int count, FilterGroupScratch& scratch) noexcept;
    // The waiting filters of the call's pairing (if any) finish: before
    // this voice's filters run on their own.
    void settleWaitingFilters() noexcept;
    // Block rendering (VoiceBlockRendering.cpp).
    bool leanSettingsAllow() noexcept; // what intake decides (sets sampleRoutesInCall and its slots)
    // Oscillator k plays a stereo renderer of engine 13 (partial structure,
    // struck body or partial core): the voice reads its side output.
    bool rendersStereoOvertone(std::size_t k) const noexcept
    {
        const OscillatorSourceParameters& s = oscillators[k][0].sourceParameters();
        return s.engine == SourceEngine::overtone && (s.partialStructureEnabled || s.synthesisCore == SynthesisCore::spectralTable);
    }
    template <bool every>
    std::uint32_t leanStateRefusals() const noexcept; // what moves while rendering: a bit per LeanRefusal, 0 lets a stretch start
    void countStateRefusal(std::uint32_t first, std::uint64_t samples) noexcept;
    bool levelGlideKeepsSourcePlan(std::size_t k) const noexcept;
    bool plainPairRendersInStretch() const noexcept;
    bool sculptRendersInStretch() const noexcept;
    static float sculpted(const SourcePlan& plan, std::size_t k, float y) noexcept;
    static void sculptRow(const SourcePlan& plan, std::size_t k, float* y, int n) noexcept;
    // fmAmounts: each sample's FM amount while it glides (else the plan's).
    void renderPlainPairRows(const SourcePlan& plan, int largest, int rendered0, int rendered1, bool sync, float* carriers,
                             float* modulators, std::size_t stride, int n, const float* fmAmounts = nullptr) noexcept;
    // The copies of a slot whose routes move it sample by sample, added to its
    // buses: each sample at its own position, silent where its gain is at or
    // below the render threshold; `row` holds one copy's run.
    void renderMovedSlotCopies(const SourcePlan& plan, std::size_t k, int copies, const float* positions,
                               const float* gains, float* row, float* busLeft, float* busRight, int n) noexcept;
    void advanceUnreadGenerators(int samples, bool deferClocks) noexcept;
    void settleUnreadGenerators() noexcept;
    std::int32_t unreadClockDebt = 0; // LFO and MSEG samples still to advance unread (inside renderBlock only)
    bool generatorControlsAtRest() const noexcept;
    bool routesReachControlBlockOnly() const noexcept;
    // accepts(i) for every per-voice route i that does not rest through the call.
    template <typename Accepts>
    bool everyMovingRoute(Accepts&& accepts) const noexcept;
    bool routeHoldsStretchField(std::size_t slot) const noexcept;
    // Routes that also move, sample by sample, the wave positions (`positions`)
    // or levels (`levels`) of slots rendering mono copies (or silent); every
    // other moving route reaches a control-rate destination or holds its value
    // through the call, and none reaches an FX row or an LFO rate.
    bool routesReachSampleFields(std::uint8_t& positions, std::uint8_t& levels) const noexcept;
    // The slot's copies give a mono sample each (any engine up to the
    // Overtone, the FM operators too; no instrument, recording or stereo
    // Overtone): a stretch renders them as rows.
    bool slotRendersPlainCopies(std::size_t k) const noexcept;
    // The call's stretches evaluate the routes at every sample (taken at its
    // start with the slots whose positions and levels they move).
    bool sampleRoutesInCall = false;
    // A stretch's route evaluations in runs of up to routeRunLength samples,
    // the first at internal sample firstSample of the lean stretch (whose row
    // of global inputs it reads, as feedGlobalsAt gives it), giving the frame
    // floats `fields`; with wholeLast the run's last one leaves the frame and
    // the source record whole.
    static constexpr int routeRunLength = 64;
    bool routeRunsAllowed() const noexcept;
    // Samples the route runs left to the per-voice LFO and MSEG clocks no
    // route reads; settleRouteRunClocks advances them in one step after the
    // runs (nothing changes their settings in between).
    std::int32_t routeRunClockDebt = 0;
    void settleRouteRunClocks() noexcept;
    bool routeRunsInCall = false;
    void evaluateRouteRun(int n, int firstSample, float* envelopeOut, const std::int16_t* fields, int fieldCount,
                          float* sums, std::size_t stride, bool wholeLast) noexcept;
    std::uint8_t sampleRoutePositions = 0, sampleRouteLevels = 0;
    bool routeRestsThroughCall(std::size_t slot) const noexcept; // adds nothing to any frame during this call
    bool routeRestsFromNow(std::size_t slot) const noexcept;
    void markRestingRoutes() noexcept;
    mutable RestingRouteMarks restingRoutes; // marked at the start of a renderBlock call, targets kept
    void leaveOutRestingRoutes() noexcept;                        // from the call's evaluations
    bool routesRestInCall = false; // every per-voice route rests through this renderBlock call
    // hostSamples reach the next control block; a settled voice may run on to hostLimit.
    int renderLeanStretch(float* left, float* right, int hostSamples, int hostLimit) noexcept;
    bool controlBlocksKeepStretchValues() const noexcept;
    bool routesReachFiltersOnly(bool frameSame) const noexcept;
    // With routes evaluated at every sample: each one rests, moves a sampled
    // slot's position or level, holds its value through the call, or reaches
    // a filter setting the control block alone reads (not smoothed).
    bool sampleRoutesLeaveSourcesAlone() const noexcept;
    void skipControlRateSmoothers(int samples) noexcept;
    void crossSkippedControlBlocks(int samples) noexcept;
    std::unique_ptr<LeanStretchScratch> ownLeanScratch; // a voice built alone
    LeanStretchScratch* leanScratch = nullptr;          // the rows renderLeanStretch works in
    // Last, so that the members the render reads most keep their places.
    WaitingDecimation waitingDecimation;
    DecimationPairing* callPairing = nullptr; // the pairing of the running renderBlock call
    bool callSettingsAllow = false;           // leanSettingsAllow() at the running call's start
};
// A voice stretch's router inputs and amplitude stage while its filters wait
// for another voice's (see DecimationPairing.h); the engine owns one.
struct WaitingFilterStretch
{
    std::array<std::array<float, Voice::maxStretchSamples>, 6> sums {};
    std::array<const float*, 6> inputs {}; // sums, or the silence read for a sum no source reaches
    std::array<float, Voice::maxStretchSamples> envelope {}, outputLevels {};
    Voice::DeferredFilterSegments segments {};
    Voice::LeanStretchEnd end;
};
// The engine's room for a full group's filter run (Voice::finishWaitingFilters):
// kept off the audio thread's stack, which hosts may make small.
struct FilterGroupScratch
{
    static constexpr int voices = DecimationPairing::filterGroup;
    // The waiting voices' filtered outputs, left then right.
    std::array<std::array<float, Voice::maxStretchSamples>, 2 * (voices - 1)> filtered {};
    // One serial router block a voice (laid out in VoiceRouting.cpp).
    static constexpr std::size_t routerBlockBytes = 8 * sizeof(float) * Voice::maxRouterBlock + 64;
    struct alignas(64) RouterBlockRoom
    {
        std::array<std::byte, routerBlockBytes> bytes;
    };
    std::array<RouterBlockRoom, voices> routerBlocks {};
};
} // namespace tembra
