// Oscillator: one sound source of a voice (and of each of its unison copies).
//
// One object carries the state of every engine it can play (the Overtone
// engine's, about 50 KB, it borrows or builds at its first prepare: see
// OvertoneEngineState) and the stored,
// clamped OscillatorSourceParameters chooses which one sounds (SourceEngine,
// SynthesisCore). Per block the voice hands it the record
// (setSourceParameters), per note it seeds the drift identity and starts or
// releases the source, and per sample it calls processSample, which
// dispatches to a renderer:
//
//   Wavetable, no core          -> clean or warped wavetable renderer (bank tables)
//   Wavetable, vector core      -> Vector table core
//   other engines               -> model frame around processSource
//   bank with a recording       -> sample players
//
// Where the code lives: Oscillator.cpp only dispatches (per sample, per
// block, the model frame); OscillatorSetup.cpp holds set-up, parameters and
// the note lifecycle; OscillatorDrift.cpp the pitch drift; OscillatorColour.cpp
// the colour stage; OscillatorSteps.h, OscillatorLanes.h and
// OscillatorWarps.h the per-sample steps, lane kernels and warps every
// renderer shares. Each engine has its own file under sources/: the
// wavetable renderers (WavetableSource.cpp, WavetableKernels.h) and the
// classic engines (ClassicEngine.cpp). Renderers of the other engines (FM
// operators, analog-modelled and architecture sources, wave circuit and
// spectral table core, partial and overtone banks) join there, each in a
// file of its own, at the places the dispatcher marks. A bank's recording
// plays through the sample players under samples/ (one file pair each);
// OscillatorSamples.cpp chooses the player and feeds it the controls.
//
// The classic engines (Vintage, Hard Digital, Electric, Poly Circuit) render
// through one kernel compiled per engine and shape (runClassic), for a run of
// one sample (processSample) and for blocks (renderSamples, addSamples), with
// the terms that depend only on the increment or on the drive settings kept
// between samples. The wavetable engine's per-sample, gliding and settled
// renderers share its frame and colour kernel (tableFrame, tableColour) and
// run a plain table with drift, a warp, a colour, detail 1 or gliding
// controls in passes (phases first, then reads, colour and declick).
//
// The common case, a plain bank table whose controls have settled to no
// drift and the neutral colour ("clean steady"), has a short inline path in
// processSample and a block form (renderSamples, addSamples) for the voice's
// unison loops; both give exactly the samples and state of the general
// renderer. The drift phases, unread there, catch up lazily. The block form
// reads four samples at a time: table reads and arithmetic in lanes, and
// inside a binade of the phase (where every sum rounds by the same step) the
// phases too.
//
// Fixed size, no allocation after the first prepare, no locks: the bank is
// the only shared object and it is immutable.
#pragma once

#include "engine/oscillators/Fm4Parameters.h"
#include "engine/oscillators/OscWarpMode.h"
#include "engine/oscillators/OscillatorDrift.h"
#include "engine/oscillators/OscillatorPhase.h"
#include "engine/oscillators/OscillatorSourceParameters.h"
#include "engine/oscillators/SourceEngine.h"
#include "engine/oscillators/SourceFieldMarks.h"
#include "engine/oscillators/SourceShape.h"
#include "engine/oscillators/TableRead.h"
#include "engine/oscillators/VectorTableCore.h"
#include "engine/oscillators/WavetableBank.h"
#include "engine/oscillators/samples/SampleHistoryRing.h"
#include "engine/oscillators/samples/SamplePlayback.h"
#include "engine/oscillators/samples/VectorSamplePlayback.h"
#include "engine/oscillators/sources/Fm4OperatorBank.h"
#include "engine/oscillators/sources/OvertoneBank.h"
#include "engine/oscillators/sources/PureAnalogOscillator.h"
#include "engine/oscillators/sources/ChromaPartialCore.h"
#include "engine/oscillators/sources/ChromaTableCore.h"

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>

namespace tembra
{
class VectorSpectralPlayback;

// The state only the Overtone engine reads: its overtone bank and partial
// core, about 50 KB. A voice's oscillators borrow it from the engine, which
// builds it only for the oscillator slots that play the engine; a standalone
// oscillator builds its own at its first prepare.
struct OvertoneEngineState
{
    OvertoneState overtone {};
    SpectrumPartialCore partialCore {};
};
// The players of a bank's recording (about 8.5 KB). Voices borrow them from
// the engine, which builds them only for the oscillator slots whose bank has
// a recording; a standalone oscillator builds its own at its first prepare.
struct OscillatorSamplePlayers
{
    SamplePlayback playback {};
    VectorSamplePlayback vector {};
    VectorGrainPlayback grains {};
};
namespace architectureLanes
{
struct DriveLanes;
}
namespace oscillatorSteps
{
struct TableColour;
}


// `steps` times: x += increment, then 1 off once x reaches 1 (how the drift
// phases advance), bit for bit the same, in a few operations per binade of x
// crossed instead of per step. Meant for x in [0, 1] and increment in [0, 1).
double advanceDriftPhase(double x, double increment, std::int64_t steps) noexcept;

// Drift hash of a 32-bit value, a number in [0, 1).
double oscillatorDriftHash(std::uint32_t value) noexcept;

class Oscillator
{
public:
    static constexpr std::uint32_t defaultSeed = 0x4F524741u;

    Oscillator();

    // [audio] Rate (the voice's internal rate), bank (null allowed) and the
    // host rate before oversampling (0 when unknown). The first prepare of an
    // oscillator that borrows no Overtone state builds its own (allocates).
    void prepare(double sampleRate, const WavetableBank* bank, double baseSampleRate);
    // [audio] From now on the Overtone engine's state is `state` (null: none,
    // and the engine plays silence), owned by the caller and never built here.
    // A state handed over is brought to where this oscillator's own would be:
    // prepared at its rate and restarted at its last reset.
    void borrowOvertoneState(OvertoneEngineState* state) noexcept;
    bool hasOvertoneState() const noexcept { return overtone_ != nullptr; }
    // [audio] From now on the sample players are `players` (null: none, and a
    // recording plays silence), owned by the caller and never built here. Players
    // handed over take this oscillator's seed and controls.
    void borrowSamplePlayers(OscillatorSamplePlayers* players) noexcept;
    bool hasSamplePlayers() const noexcept { return players_ != nullptr; }
    void updateTuning() noexcept;
    // [audio] Non-finite or negative frequencies give 0 Hz.
    void setFrequency(double hz) noexcept;
    void reset(double startPhase) noexcept;
    void setDriftIdentity(std::uint32_t identity) noexcept;
    void setSourceParameters(const OscillatorSourceParameters& params, const Fm4Parameters& fm) noexcept;
    static void setUnisonSourceParameters(std::span<Oscillator> copies, const OscillatorSourceParameters& params,
                                          const Fm4Parameters& fm) noexcept;
    // setUnisonSourceParameters for copies known to hold `params` in every
    // field but the marked ones (and not on FM operators): only those fields
    // are compared, with the same outcome as the whole-record comparison.
    static void setUnisonSourceFields(std::span<Oscillator> copies, const OscillatorSourceParameters& params,
                                      const Fm4Parameters& fm, const SourceFieldMarks& moved) noexcept;
    // Per-voice modulation offsets added to character and drift before clamping.
    void setSourceOffsets(float characterOffset, float driftOffset) noexcept;
    void syncPhase(double phase) noexcept;
    bool playsInstrument() const noexcept;
    void primeAnalogAttack(float position) noexcept;
    void sourceNoteOn(bool newNote) noexcept;
    void setNoteExpression(float expression, bool legato, int note) noexcept;
    void restartInstrumentOneShots() noexcept;
    void sourceNoteOff() noexcept;
    void clearSource() noexcept;
    // The voice's phase-vocoder player slot for this copy (may stay null).
    void setSpectralPlayback(std::atomic<VectorSpectralPlayback*>* slot) noexcept { spectralPlayback_ = slot; }
    // [audio] The note's round-robin and choke choice for an instrument sample (after sourceNoteOn).
    void setSampleSequence(const SampleSequenceSelection& selection) noexcept;
    // [audio] The player installed in the phase-vocoder slot, or null.
    VectorSpectralPlayback* spectralPlayer() const noexcept
    {
        return spectralPlayback_ != nullptr ? spectralPlayback_->load(std::memory_order_acquire) : nullptr;
    }
    // Sample players (read by the voice's grain cloud, telemetry and tests);
    // idle players while this oscillator has none.
    const SamplePlayback& samplePlayback() const noexcept { return readPlayers().playback; }
    const VectorSamplePlayback& vectorSamplePlayer() const noexcept { return readPlayers().vector; }
    const VectorGrainPlayback& vectorGrainPlayer() const noexcept { return readPlayers().grains; }
    // [audio] The instrument-sample renderer (bank samples chosen by MIDI note).
    float processInstrumentSample(const SamplePlaybackData& data, float startPosition, double phaseModulation,
                                  OscWarpMode warp1, float warpAmount1, OscWarpMode warp2, float warpAmount2,
                                  bool exportGrains) noexcept;
    // Per-channel state of the colour filter applied to the voice's instrument cloud.
    struct InstrumentCloudColour
    {
        std::array<float, 2> s1 {}, s2 {}, dc {};
    };
    // [audio] Filters a pair of the instrument cloud in place with this oscillator's colour.
    void colourInstrumentCloud(InstrumentCloudColour& state, float& left, float& right) const noexcept;

    // [audio] One source sample (the mid value for stereo renderers). The
    // steady clean case at the held table position is inline; everything
    // else goes to dispatchSample.
    float processSample(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                        float modulationAmount, OscWarpMode warp2Mode, float warp2Amount, bool exportGrains) noexcept
    {
        if (cleanSteady_ && warp2Mode == OscWarpMode::off
            && (warpMode == OscWarpMode::off || (warpMode != OscWarpMode::bendBipolar && !(warpAmount > 1.0e-6f)))
            && std::bit_cast<std::uint32_t>(position) == cachedPositionBits_ && cachedTableLevel_ == mipLevel_)
            return heldSteadySample(phaseModulation);
        return dispatchSample(position, phaseModulation, warpMode, warpAmount, modulationAmount, warp2Mode, warp2Amount,
                              exportGrains);
    }
    float dispatchSample(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                         float modulationAmount, OscWarpMode warp2Mode, float warp2Amount, bool exportGrains) noexcept;

    // [audio] n samples of processSample(position, phaseModulation, warpMode, warpAmount, 0, OscWarpMode::off,
    // 0, false) into out[0..n), equal bit for bit in output and state (phase, wrap flag, last and second
    // output, declick, drift). Any source and warp may be given: a plain bank table whose controls have
    // settled (no drift, neutral character, details 1 and 2 at 0) with the warp off (or at an amount of
    // 1e-6 or less, bipolar bend excepted) takes a fast loop; the classic engines, and a plain table with
    // drift, a warp (self phase distortion excepted), a colour, detail 1 or gliding controls, take block
    // loops of their own; a recording through the plain sample player renders in runs (its side channel in
    // secondOutput as it stands after the last sample); everything else renders sample by sample.
    // n <= 0 renders nothing and changes nothing.
    void renderSamples(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount, float* out,
                       int n) noexcept;
    // [audio] The same samples added to two buses: left[i] += y * leftGain, right[i] += y * rightGain (the
    // buses may be the same array).
    void addSamples(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount, float* left,
                    float* right, float leftGain, float rightGain, int n) noexcept;
    // A copy's two buses taken on into router sums: per channel the bus sample is 0 + y * gain, scaled by
    // scale (then by the channel's pan when panned) and added to each target, half of it where halved.
    struct RoutedBuses
    {
        float leftGain, rightGain;
        float scale;
        bool panned;
        float leftPan, rightPan;
        int targets; // 0 to 2
        float* left[2];
        float* right[2];
        bool half[2];
    };
    // [audio] The sums of addSamples into zeroed buses, each bus then scaled into its targets as
    // `buses` gives, without the buses: the same bits. Only the settled clean table read takes this
    // way; false (nothing rendered, nothing changed) for anything else, or n <= 0.
    bool addRoutedSamples(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                          const RoutedBuses& buses, int n) noexcept;
    // [audio] addSamples of each copy in turn, copy i with phaseModulation[i] and the gains leftGains[i],
    // rightGains[i]: the same sums bit for bit. Copies of the FM Operators and Voltage engines render side
    // by side.
    static void addUnisonSamples(std::span<Oscillator> copies, float position, const float* phaseModulation,
                                 OscWarpMode warpMode, float warpAmount, float* left, float* right,
                                 const float* leftGains, const float* rightGains, int n) noexcept;
    // [audio] The same, FM Operators copies keeping their lanes' states in `fmStore` across blocks (one
    // store per row of copies; null: none).
    static void addUnisonSamples(std::span<Oscillator> copies, Fm4LaneStore* fmStore, float position,
                                 const float* phaseModulation, OscWarpMode warpMode, float warpAmount, float* left,
                                 float* right, const float* leftGains, const float* rightGains, int n) noexcept;
    // [audio] n samples of processSample(position, phaseModulation, warpMode, warpAmount, 0, OscWarpMode::off,
    // 0, false) as the voice sums a source with a side channel: left[i] += (y + s) * leftGain and
    // right[i] += (y - s) * rightGain, s the sample's secondOutput. A recording through the plain sample player
    // renders in runs; other sources sample by sample. left and right must not overlap.
    void addStereoSamples(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                          float* left, float* right, float leftGain, float rightGain, int n) noexcept;
    // [audio] n samples of processSample(positions[i], phaseModulation, warpMode, warpAmount, 0,
    // OscWarpMode::off, 0, false) into out[0..n): a table position moving sample by sample, equal bit for bit
    // in output and state. The steady clean case with no declick pending takes a loop of its own (the frame
    // pair chosen per sample, no phase input); the classic engines and the model frame's engines (FM
    // Operators, Voltage, the architectures, Overtone outside the Spectrum core) their block kernels with
    // each sample's position; anything else renders sample by sample. n <= 0 renders nothing.
    void renderSamplesAt(const float* positions, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                         float* out, int n) noexcept;
    // [any] True while a bank's recording plays through the plain sample player (no vector, bin or
    // instrument player, no core).
    bool playsPlainSample() const noexcept { return plainSample_; }
    // [audio] The two above with the warp off.
    void renderCleanWavetable(float position, double phaseModulation, float* out, int n) noexcept
    {
        renderSamples(position, phaseModulation, OscWarpMode::off, 0.0f, out, n);
    }
    void addCleanWavetable(float position, double phaseModulation, float* left, float* right, float leftGain,
                           float rightGain, int n) noexcept
    {
        addSamples(position, phaseModulation, OscWarpMode::off, 0.0f, left, right, leftGain, rightGain, n);
    }
    // [any] True while the settled plain-table state holds that the fast loop needs (until a parameter,
    // offset, rate or note change).
    bool cleanSteady() const noexcept { return cleanSteady_; }

    // [audio] Raw source of the non-wavetable engines at a phase and increment.
    float processSource(double phase, double increment, float modulationAmount, double phaseModulation,
                        float position) noexcept;

    // [audio] Analog-modelled sources: the Voltage engine's cycles and the
    // architectures (engines 7 to 13) at the model frame's phase and increment.
    float voltageSource(double phase, double increment, float position) noexcept;
    float processArchitecture(double phase, double increment, float position) noexcept;
    // [any] One sample of a band-limited basic wave (does not touch the oscillator).
    float architectureWave(double phase, double increment, float amount, SourceShape shape) const noexcept;
    // [audio] Engine 13's overtone bank (entered through processArchitecture).
    float processOvertone(double readPhase, double increment, float position) noexcept;
    // [audio] Engine 13's complete renderers of the Spectrum core: the struck
    // body and the independent partials (stereo: side in secondOutput).
    float processStruckBody(float position, double phaseModulation) noexcept;
    float processIndependentPartials(float position, double phaseModulation) noexcept;
    // n samples of processIndependentPartials by the core's rotating run; false where it does not apply.
    bool renderIndependentPartials(double phaseModulation, float* out, int n) noexcept;
    // n samples of processIndependentPartials(0, phaseModulation), the same bits: the outputs into mid and
    // each sample's secondOutput into side; the controls are handed to the core once.
    void renderIndependentPartialsStereo(double phaseModulation, float* mid, float* side, int n) noexcept;
    SpectrumPartialCore::Options independentPartialOptions() const noexcept;
    // [audio] The partial structure on the oscillator's own state (mid; side in secondOutput).
    float processPartialStructure(double readPhase, double increment) noexcept;
    // n samples of the model frame with the partial structure by rotating
    // runs (settled controls, no drift, no warp, ratios held); false, having
    // rendered nothing, where that does not apply.
    bool renderPartialStructure(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                                float* out, int n) noexcept;
    const OvertoneState& overtoneState() const noexcept { return *overtone_; }
    // [audio] The Classic core's wave circuit (0 without a bank).
    float processWaveCircuit(float position, double phaseModulation) noexcept;
    // n samples of processWaveCircuit (the same bits).
    void renderWaveCircuit(float position, double phaseModulation, float* out, int n) noexcept;
    const SpectrumTableCore& spectrumCore() const noexcept { return spectrumCore_; }
    const SpectrumPartialCore& partialCore() const noexcept { return *partialCore_; }
    double circuitModulatorPhase() const noexcept { return circuitModPhase_; }

    // [any] Phase warp of a phase in [0, 1); the amount is clamped to 0..1.
    static double warpPhase(double phase, OscWarpMode mode, float amount) noexcept;

    // Renderers (the dispatcher chooses; public for previews and tests).
    float processCleanWavetableSample(float position, double phaseModulation, OscWarpMode, float, float) noexcept;
    float processWavetableSample(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                                 float, OscWarpMode warp2Mode, float warp2Amount) noexcept;
    float processModelSample(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                             float modulationAmount) noexcept;
    float processIndependentTable(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                                  OscWarpMode warp2Mode, float warp2Amount) noexcept;

    // Colour stage and its building blocks.
    float colorSource(float sample, double increment, float* secondChannel) noexcept;
    void sourceTone(float cutoffHz, float resonance) noexcept;
    float driveSource(float sample, float amount, float bias) noexcept;
    float shapeWavetableColour(float dry, float bandPass, float lowPass) const noexcept;

    // Read access for the voice, previews and tests.
    const OscillatorSourceParameters& sourceParameters() const noexcept { return stored_; }
    const WavetableBank* bank() const noexcept { return bank_; }
    double sampleRate() const noexcept { return sampleRate_; }
    double frequency() const noexcept { return frequency_; }
    double increment() const noexcept { return increment_; }
    double phase() const noexcept { return phase_; }
    double samplePhaseOffset() const noexcept { return samplePhaseOffset_; }
    double subPhase() const noexcept { return subPhase_; }
    double partnerPhase() const noexcept { return partnerPhase_; }
    double syncedPhase() const noexcept { return syncedPhase_; }
    float pendingSyncStep() const noexcept { return pendingSyncStep_; }
    double thirdPhase() const noexcept { return thirdPhase_; }
    // The tone filter's state: its two integrators, then its last band-pass and low-pass outputs.
    std::array<float, 4> toneFilterState() const noexcept
    {
        return {toneIc1_, toneIc2_, toneBandPass_, toneLowPass_};
    }
    float prismLowPass() const noexcept { return prismLowPass_; }
    bool phaseWrapped() const noexcept { return phaseWrapped_; }
    int mipLevel() const noexcept { return mipLevel_; }
    int tapLength() const noexcept { return selfPd_.length; }
    std::uint32_t driftIdentity() const noexcept { return driftIdentity_; }
    std::uint32_t grainSeed() const noexcept { return grainSeed_; }
    std::array<double, 4> driftPhases() const noexcept;
    std::array<double, 2> driftRates() const noexcept { return {driftRateC_, driftRateD_}; }
    bool noteActive() const noexcept { return noteActive_; }
    bool legatoNote() const noexcept { return legatoNote_; }
    int noteNumber() const noexcept { return noteNumber_; }
    float noteExpression() const noexcept { return noteExpression_; }
    float characterNow() const noexcept { return characterNow_; }
    float driftNow() const noexcept { return driftNow_; }
    float characterTarget() const noexcept { return characterTarget_; }
    float driftTarget() const noexcept { return driftTarget_; }
    float detailNow(int index) const noexcept // 0..2 for details 1..3
    {
        return detailNow_[static_cast<std::size_t>(index < 0 ? 0 : (index > 2 ? 2 : index))];
    }
    float positionNow() const noexcept { return positionNow_; }
    float declickOffset() const noexcept { return declickOffset_; }
    double slideStartFrequency() const noexcept { return slideStartFrequency_; }
    float emberAccentLevel() const noexcept { return accentLevel_; }
    const Fm4OperatorBank& fmBank() const noexcept { return fmBank_; }

    // Zaded sample and resonator controls as the sample players will read them.
    struct ZadedControls
    {
        float grainRateFactor = 0.0f;  // 0: the sample's own rate
        float grainEnvelope = -1.0f;   // -1: the sample's own value
        float grainPitchRandom = -1.0f; // semitones, -1: the sample's own
        float grainStartWidth = -1.0f;
        bool pitchQuantize = false;
        std::int32_t pitchScale = 0xFFF;
        bool sourceLevels = false;
        bool normaliseSample = false;
        float resonatorMix = 0.0f;
        float resonatorCoarse = 0.0f;
        float resonatorResonance = 0.3f;
        float resonatorInharmonicity = 0.0f;
        std::uint8_t resonatorModel = 0;
    };
    const ZadedControls& zadedControls() const noexcept { return zaded_; }

    // Wave circuit levels derived from its controls.
    struct WaveCircuitLevels
    {
        float source = 0.0f;
        float noise = 0.0f;
        float modulator = 0.0f;
        float mixer = 0.0f;
        float fmDepthHz = 0.0f;
        float dcCutHz = 0.0f;
        float dcCutPole = 1.0f;
    };
    const WaveCircuitLevels& waveCircuitLevels() const noexcept { return circuit_; }

    // Written by the voice before each sample / read after it.
    float modulationInput = 0.0f;
    float lastOutput = 0.0f;
    float secondOutput = 0.0f;
    float coreOutput = 0.0f;
    // The voice may set this directly (FM parameters in force changed).
    bool sourceChanged = false;

private:
    // setSourceParameters after its comparison found the record changed.
    void applySourceParameters(const OscillatorSourceParameters& params, const Fm4Parameters& fm) noexcept;
    // setUnisonSourceParameters' shortcut for a spectral table core whose
    // wave circuit controls alone changed.
    static void setUnisonCoreControls(std::span<Oscillator> copies, const OscillatorSourceParameters& params) noexcept;
    struct FramePair
    {
        int frameA = 0;
        int frameB = 0;
        float fraction = 0.0f;
        int frameCount = 0;
    };

    // The stored record's engine and core (clamped to their ranges).
    SourceEngine sourceEngine() const noexcept { return static_cast<SourceEngine>(stored_.engine); }
    SynthesisCore synthesisCore() const noexcept { return static_cast<SynthesisCore>(stored_.synthesisCore); }

    void computeRateConstants() noexcept;
    void clearArchitectureState() noexcept;
    void refreshPlainTable() noexcept;
    void updateTargets() noexcept;
    void clearColourState() noexcept;
    void smoothControls() noexcept;
    void controlsChanged() noexcept;
    struct SteadyTables
    {
        const float* a = nullptr; // null: no frames
        const float* b = nullptr; // null: a single frame
        float fraction = 0.0f;
    };
    SteadyTables steadyTables(float position) noexcept;
    int readFramesFour(SteadyTables tables, const double* reads, float* out, int n) noexcept;
    void countDriftSamples(std::int64_t n) noexcept;
    void countDriftRun(int m) noexcept;
    void settleDrift() noexcept;
    void catchUpDriftForMotion() noexcept;
    float steadyCleanSample(float position, double phaseModulation) noexcept;
    float heldSteadySample(double phaseModulation) noexcept;
    float declickChange(float sample) noexcept;
    template <typename Sink>
    void renderSteadyClean(float position, double phaseModulation, int n, Sink sink) noexcept;
    template <typename Sink>
    [[gnu::noinline]] void renderSteadyCleanChunks(SteadyTables tables, double phaseModulation, int n,
                                                   Sink sink) noexcept;
    template <typename Sink>
    void renderBlock(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount, int n,
                     Sink sink) noexcept;
    template <typename Sink>
    [[gnu::noinline]] void renderOtherBlock(float position, double phaseModulation, OscWarpMode warpMode,
                                            float warpAmount, bool cleanWarp, int n, Sink sink) noexcept;
    // The wavetable engine's per-sample kernel, shared by its per-sample and
    // block renderers: the frame after the read phase (controls, drift step,
    // increment, detail 1's shaping), then the colour of the read.
    struct TableFrame
    {
        double read;
        double increment;
        int level;
        float character, detail1, detail2; // the controls the colour reads
    };
    [[gnu::always_inline]] TableFrame tableFrame(double read, bool drifted) noexcept;
    [[gnu::always_inline]] float tableColourAt(float x, const TableFrame& frame) noexcept;
    [[gnu::always_inline]] float tableColour(float x, double increment, float detail2,
                                             const oscillatorSteps::TableColour& colour) noexcept;
    void advanceDriftPhases() noexcept;
    void stepDriftPhases() noexcept;
    double driftedIncrement(double base) noexcept;
    const FramePair& framePair(float position) noexcept;
    float readFrames(const FramePair& pair, int level, double readPhase) noexcept;
    float declick(float sample) noexcept;
    void advancePhase(double inc) noexcept;
    float renderBankSample(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                           OscWarpMode warp2Mode, float warp2Amount, bool exportGrains) noexcept;
    // The recording through the plain sample player (no vector, bin or instrument player).
    float playPlainSample(const SamplePlaybackData& data, float position) noexcept
    {
        restartRequested_ = false;
        const std::optional<bool> lock =
            stored_.grainPhaseLock.present ? std::optional<bool>(stored_.grainPhaseLock.value) : std::nullopt;
        const float y = players_->playback.process(data, frequency_, sampleRate_, position, noteExpression_, lock,
                                                   noteNumber_, 0.0, false, false);
        secondOutput = players_->playback.lastSide();
        return y;
    }
    // n samples of playPlainSample: mids into mid, sides into side (secondOutput the last side).
    void renderPlainSample(float position, float* mid, float* side, int n) noexcept
    {
        if (n <= 0)
            return;
        restartRequested_ = false;
        const std::optional<bool> lock =
            stored_.grainPhaseLock.present ? std::optional<bool>(stored_.grainPhaseLock.value) : std::nullopt;
        players_->playback.render(*bank_->sample(), frequency_, sampleRate_, position, noteExpression_, lock,
                                  noteNumber_, mid, side, n);
        secondOutput = side[n - 1];
    }
    // Sample players: controls from the stored record, resets and seeds (OscillatorSamples.cpp).
    // (The previous record's spectral mode and grain switch: its two fields read.)
    void applySampleControls(bool previousSpectralMode, bool previousGrains, bool modeChanged) noexcept;
    void applyPlayerControls(OscillatorSamplePlayers& players) const noexcept;
    void takeSamplePlayers(OscillatorSamplePlayers* players) noexcept;
    const OscillatorSamplePlayers& readPlayers() const noexcept;
    void resetSamplePlayers() noexcept;
    void seedSamplePlayers(std::uint32_t seed) noexcept;
    float toneStep(float x) noexcept;
    float dcBlock(float y) noexcept;
    float drive(float sample, float amount, float bias) noexcept;
    // drive over a run of up to 64 samples at one amount and bias, the same
    // steps sample by sample (AnalogArchitectures.cpp).
    void driveRun(const float* x, float amount, float bias, float* y, int n) noexcept;
    float voltageColour(float x) noexcept;
    const PureAnalogPlan& voltagePlan(double increment, SourceShape shape, float position, float levelScale) noexcept;
    [[gnu::always_inline]] static double warpPhaseInline(double phase, OscWarpMode mode, float amount) noexcept;

    // Classic sources (the classic engines; the wavetable engine for processSource) with
    // the engine and shape fixed at compile time: the same steps as the
    // general model frame, bit for bit.
    struct ClassicTerms
    {
        std::uint64_t incrementBits = 0; // the increment these terms belong to
        double guard = 1.0;              // high-pitch fade of the phase modulation
        double layerFade = 1.0;          // high-pitch fade of the shape layers
        bool harmonic1 = true, harmonic2 = true, harmonic3 = true, harmonic5 = true, harmonic7 = true;
    };
    [[gnu::always_inline]] static const ClassicTerms& classicTerms(ClassicTerms& slot, double increment) noexcept;
    static void computeClassicTerms(ClassicTerms& slot, double increment) noexcept;
    struct ClassicControls // smoothed controls as one sample reads them
    {
        float character;
        float detail1;
        float detail2;
    };
    ClassicControls classicControls() const noexcept { return {characterNow_, detailNow_[0], detailNow_[1]}; }
    template <SourceEngine Engine, SourceShape Shape>
    [[gnu::always_inline]]
    double classicSource(double phase, double increment, double position, double subPhase, double partnerPhase,
                         ClassicControls controls) noexcept;
    template <SourceEngine Engine>
    [[gnu::always_inline]]
    float classicColour(float x, double increment, ClassicControls controls) noexcept;
    // targets (the model frames' kernels below too): sample k's table
    // position targets[k] in place of `position` (null: `position` for all).
    template <SourceEngine Engine, SourceShape Shape, int Chunk>
    [[gnu::always_inline]]
    void runClassic(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount, float* out,
                    int n, const float* targets = nullptr) noexcept;
    // runClassic over a block, one function per engine and shape.
    template <SourceEngine Engine, SourceShape Shape>
    [[gnu::noinline]]
    void renderClassic(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount, float* out,
                       int n, const float* targets) noexcept;
    bool rendersClassic() const noexcept;

    // The model frame of the synthesised engines (sources/ModelEngine.cpp):
    // one kernel per engine for a sample (Block false) and for blocks.
    template <SourceEngine Engine>
    [[gnu::always_inline]] float modelSource(double phase, double increment, float modulationAmount,
                                             double phaseModulation, float position) noexcept;
    template <SourceEngine Engine>
    [[gnu::always_inline]] float modelColour(float x, double increment) noexcept;
    template <SourceEngine Engine, bool Block>
    [[gnu::always_inline]] void runModel(float position, double phaseModulation, OscWarpMode warpMode,
                                         float warpAmount, float modulationAmount, float* out, int n,
                                         const float* targets = nullptr) noexcept;
    // The frame's steps of m FM samples; true when the frequency, position
    // and character they hand the bank are the same in all of them (then
    // written to element 0 only).
    bool fmFrameSteps(float target, bool positionHeld, double* frequencies, float* positions, float* characters,
                      int m, const float* targets = nullptr) noexcept;
    // Unison copies side by side where eight (up to `widest`) or four in a
    // row give the same lane plan (planOf >= 0), rendered by renderLanes;
    // other copies one by one (sources/UnisonLaneGroups.cpp).
    static constexpr int laneGroupSize = 4;
    static constexpr int widestLaneGroup = 8;
    static constexpr int laneGroupBlock = 64; // samples the lanes render at once
    using LanePlanOf = int (Oscillator::*)(float target, OscWarpMode warpMode, float warpAmount) const noexcept;
    using LaneRenderer = void (*)(Oscillator* copies, const float* phaseModulation, int plan, int lanes,
                                  float (*out)[laneGroupBlock], int m) noexcept;
    static void addLaneGroups(std::span<Oscillator> copies, int widest, LanePlanOf planOf, LaneRenderer renderLanes,
                              float position, const float* phaseModulation, OscWarpMode warpMode, float warpAmount,
                              float* left, float* right, const float* leftGains, const float* rightGains,
                              int n) noexcept;
    // Unison copies of the Voltage engine, four side by side where they are
    // ready (sources/VoltageUnison.cpp).
    static void addVoltageUnison(std::span<Oscillator> copies, float position, const float* phaseModulation,
                                 OscWarpMode warpMode, float warpAmount, float* left, float* right,
                                 const float* leftGains, const float* rightGains, int n) noexcept;
    int voltageLaneSteps(float target, OscWarpMode warpMode, float warpAmount) const noexcept;
    static constexpr int voltageLaneBlock = laneGroupBlock;
    static void renderVoltageLanes(Oscillator* copies, const float* phaseModulation, int steps, int lanes,
                                   float (*out)[voltageLaneBlock], int m) noexcept;
    // Unison copies of the source architectures, four side by side where
    // they are ready (sources/ArchitectureUnison.cpp).
    static void addArchitectureUnison(std::span<Oscillator> copies, float position, const float* phaseModulation,
                                      OscWarpMode warpMode, float warpAmount, float* left, float* right,
                                      const float* leftGains, const float* rightGains, int n) noexcept;
    int architectureLanePlan(float target, OscWarpMode warpMode, float warpAmount) const noexcept;
    static constexpr int architectureLaneBlock = laneGroupBlock;
    static void renderArchitectureLanes(Oscillator* copies, const float* phaseModulation, int plan, int lanes,
                                        float (*out)[architectureLaneBlock], int m) noexcept;
    // The lane kernels' shared hand-over (sources/ArchitectureUnison.cpp).
    void loadLaneDrive(architectureLanes::DriveLanes& lanes, int l, float amount, float bias) noexcept;
    void storeLaneDrive(const architectureLanes::DriveLanes& lanes, int l) noexcept;
    void finishLaneBlock(double phase, bool wrapped, float dc, float last, int m) noexcept;
    // Per engine: the kernel's variant for this copy (-1: not ready), and m
    // samples of `lanes` (four or eight) copies of one variant
    // (sources/<Engine>Lanes.cpp).
    int reedLaneShape() const noexcept;
    static void renderReedLanes(Oscillator* copies, const float* phaseModulation, int shapeIndex, int lanes,
                                float (*out)[architectureLaneBlock], int m) noexcept;
    int crosswindLaneShape() const noexcept;
    static void renderCrosswindLanes(Oscillator* copies, const float* phaseModulation, int shapeIndex, int lanes,
                                     float (*out)[architectureLaneBlock], int m) noexcept;
    int zadedLaneShape() const noexcept;
    static void renderZadedLanes(Oscillator* copies, const float* phaseModulation, int variant, int lanes,
                                 float (*out)[architectureLaneBlock], int m) noexcept;
    int foundryLaneShape() const noexcept;
    static void renderFoundryLanes(Oscillator* copies, const float* phaseModulation, int variant, int lanes,
                                   float (*out)[architectureLaneBlock], int m) noexcept;
    int emberLaneShape() const noexcept;
    static void renderEmberLanes(Oscillator* copies, const float* phaseModulation, int variant, int lanes,
                                 float (*out)[architectureLaneBlock], int m) noexcept;
    int prismLaneShape() const noexcept;
    static void renderPrismLanes(Oscillator* copies, const float* phaseModulation, int variant, int lanes,
                                 float (*out)[architectureLaneBlock], int m) noexcept;
    // How the table position steps over a block: held, towards each sample's
    // target (targets[k]) or towards target.
    struct PositionSteps
    {
        const float* targets = nullptr;
        float target = 0.0f;
        bool held = true;
    };
    // Prism over n samples with settled controls (sources/PrismVoices.cpp);
    // prismVoiceMix sums a run's three voices (moving: each sample's frames).
    void renderPrismVoices(double phaseModulation, OscWarpMode warpMode, float warpAmount,
                           const PositionSteps& position, float* out, int n) noexcept;
    template <SourceShape Shape>
    void prismVoiceMix(const void* run, const FramePair* pair, bool moving, double* mix, int from, int m) noexcept;
    // Prism's every-32-samples refresh of its voice ratios, table level and
    // low-pass coefficient (sources/ArchitectureKernels.h).
    [[gnu::always_inline]] void refreshPrismCoefficients(double P1, double P2, double inc, double fs) noexcept;
    template <SourceEngine Engine>
    [[gnu::noinline]] void renderModel(float position, double phaseModulation, OscWarpMode warpMode,
                                       float warpAmount, float* out, int n, const float* targets) noexcept;
    // n samples of processSample(positions[k], ...) for a classic engine or
    // a model frame's engine (the phase input finite); false, having
    // rendered nothing, for any other source.
    bool renderMovingSource(const float* positions, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                            float* out, int n) noexcept;
    // An architecture's source with the engine fixed (sources/ArchitectureKernels.h).
    // With a deferred drive, the drive's input and settings go to *deferred
    // and the source returns its input: the block renderer drives a run.
    struct DeferredDrive
    {
        float sample = 0.0f;
        float amount = 0.0f;
        float bias = 0.0f;
        double scale = 1.0;
    };
    template <SourceEngine Engine, bool Deferred = false>
    [[gnu::always_inline]] float architectureSource(double phase, double increment, float position,
                                                    DeferredDrive* deferred = nullptr) noexcept;
    [[gnu::always_inline]] float architectureWaveInline(double phase, double increment, float amount,
                                                        SourceShape shape) const noexcept;
    // The block renderer of a source that is neither a plain table nor a classic engine.
    enum class BlockSource : std::uint8_t
    {
        perSample,           // processSample, sample by sample
        model,               // the model frame (runModel)
        independentTable,    // the Vector or Spectrum table core
        waveCircuit,         // the Classic core's wave circuit
        struckBody,          // Overtone in the Spectrum core, modal
        independentPartials, // Overtone in the Spectrum core
    };
    BlockSource blockSource() const noexcept;
    float dispatchPosition(float position) const noexcept;
    void renderSourceBlock(BlockSource route, float position, double phaseModulation, OscWarpMode warpMode,
                           float warpAmount, float* out, int n) noexcept;
    // The classic engines' model sample, raw source (the wavetable engine's too) and colour.
    float processClassicSample(float position, double phaseModulation, OscWarpMode warpMode,
                               float warpAmount) noexcept;
    float classicSourceAt(double phase, double increment, float position) noexcept;
    float classicColourAt(float x, double increment) noexcept;
    void settledIncrements(double* out, int n) noexcept;
    int renderGlidingTable(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                           bool cleanWarp, float* out, int n) noexcept;
    int settledTableRenderer(OscWarpMode warpMode, bool cleanWarp) const noexcept;
    template <bool Clean>
    void renderSettledTable(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount, float* out,
                            int n) noexcept;
    void renderClassicBlock(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                            float* out, int n, const float* targets = nullptr) noexcept;

    // Settings
    const WavetableBank* bank_ = nullptr;
    const WavetableBank::Frame* factoryTriangle_ = nullptr; // the factory triangle's rows, taken in prepare
    std::atomic<VectorSpectralPlayback*>* spectralPlayback_ = nullptr;
    OscillatorSourceParameters stored_ {};
    ZadedControls zaded_ {};
    float grainRatioCache_ = -2.0f; // forces the first computation
    WaveCircuitLevels circuit_ {};
    double sampleRate_ = 44100.0;
    double frequency_ = 440.0;
    double increment_ = 0.0;
    int mipLevel_ = 0;
    bool plainTable_ = false; // Wavetable, no core, frame selection, recording, wave circuit or output tap
    bool plainSample_ = false; // a recording on the wavetable engine, no core, through the plain sample player
    bool controlsSettled_ = false; // a smoothing step would change no control value
    bool cleanSteady_ = false;     // settled, plain table, no drift, neutral colour, detail 1 off
    std::uint32_t driftIdentity_ = 0x01234567u;
    std::uint32_t grainSeed_ = defaultSeed;

    // Rate-dependent coefficients
    float smooth15ms_ = 0.0f;
    float smooth5Hz_ = 0.0f;
    float noise150Hz_ = 0.0f;
    float noise150HzGain_ = 0.0f;
    double driftIncA_ = 0.0, driftIncB_ = 0.0, driftIncC_ = 0.0, driftIncD_ = 0.0;
    double driftRateC_ = 0.36103038787841796;
    double driftRateD_ = 0.201616507768631;
    double glideCoefficient_ = 1.0; // set by the Ember architecture

    // Runtime control state
    float characterNow_ = 0.35f, driftNow_ = 0.0f;
    float characterTarget_ = 0.35f, driftTarget_ = 0.0f;
    float characterOffset_ = 0.0f, driftOffset_ = 0.0f;
    std::array<float, 3> detailNow_ {};
    float noteExpression_ = 1.0f;
    bool legatoNote_ = false;
    bool noteActive_ = false;
    bool restartRequested_ = false;
    int noteNumber_ = -1;
    float positionNow_ = 0.0f;
    float declickOffset_ = 0.0f;
    float accentLevel_ = 0.0f;

    // Phase state
    double phase_ = 0.0;
    double samplePhaseOffset_ = 0.0;
    double subPhase_ = 0.0;
    double partnerPhase_ = 0.0;
    double thirdPhase_ = 0.0;
    double syncedPhase_ = 0.0;
    double slideStartFrequency_ = 0.0;
    bool phaseWrapped_ = false;
    // The drift phases stand driftLag_ samples behind while only the steady
    // clean renderer runs (it does not read them); settleDrift() catches up.
    static constexpr std::int64_t driftLagLimit = 4096;
    std::int64_t driftLag_ = 0;
    double driftA_ = 0.0, driftB_ = 0.217;
    double driftC_ = 0.996583104133606, driftD_ = 0.4711759090423584;

    // Architecture state (engines 7 to 12)
    int architectureCountdown_ = 0; // samples to the next coefficient refresh
    double secondRatio_ = 1.0, thirdRatio_ = 1.0;
    float pendingSyncStep_ = 0.0f; // Crosswind: sync correction for the next sample
    float accentCoefficient_ = 0.0f;
    float prismLowPass_ = 0.0f, prismLowPassCoefficient_ = 0.0f;
    int prismLevel_ = 0;
    // The refresh's inputs and values Prism's lane kernel last found agreeing.
    std::array<std::uint64_t, 7> prismLaneChecked_ {};

    // Frame-selection cache
    FramePair pair_ {};
    std::uint32_t cachedPositionBits_ = 0;
    int cachedFrameCount_ = -1;
    int cachedTableLevel_ = -1; // table rows of pair_ at this mip level (-1: none)
    const float* cachedTableA_ = nullptr;
    const float* cachedTableB_ = nullptr;

    // Colour stage
    float toneIc1_ = 0.0f, toneIc2_ = 0.0f;
    float toneA1_ = 0.0f, toneA2_ = 0.0f, toneA3_ = 0.0f, toneDamping_ = 2.0f;
    float toneCutoff_ = -1.0f, toneResonance_ = -1.0f;
    float toneBandPass_ = 0.0f, toneLowPass_ = 0.0f;
    int toneCountdown_ = 0;
    float dcState_ = 0.0f;
    double drivePreviousU_ = 0.0, drivePreviousRoot_ = 0.0;
    bool driveHistoryValid_ = false;
    std::uint32_t driveAmountBits_ = 0, driveBiasBits_ = 0; // the drive terms below belong to these
    double driveScale_ = 1.0;                                // sqrt(g^2 + 1) at the drive's g
    float driveBiasTerm_ = 0.0f;                             // bias / sqrt(bias^2 + 1)
    PureAnalogPlan voltagePlan_ {}; // the Voltage engine's last cycle-read plan and what it was made of
    std::array<std::uint64_t, 4> voltagePlanKey_ {};
    bool voltagePlanKept_ = false;
    ClassicTerms incomingTerms_ {}; // at the increment handed to the source
    ClassicTerms layerTerms_ {};    // at the Hard Digital engine's widened increment
    float regenFeedback_ = 0.0f;
    float secondToneIc1_ = 0.0f, secondToneIc2_ = 0.0f, secondDcState_ = 0.0f;

    // Output tap ring for self phase distortion
    VectorSelfPD selfPd_ {};
    // Past outputs of the Zaded-sample renderer for its feedback warp
    SampleHistoryRing sampleHistory_ {};
    VectorTableCore vectorCore_ {};
    Fm4OperatorBank fmBank_ {};
    SpectrumTableCore spectrumCore_ {};
    // Overtone engine state: borrowed, or own (built at the first prepare);
    // null while there is none. The phase and identity of the last reset.
    std::unique_ptr<OvertoneEngineState> ownOvertoneState_;
    bool borrowsOvertoneState_ = false;
    OvertoneState* overtone_ = nullptr;
    SpectrumPartialCore* partialCore_ = nullptr;
    double resetPhase_ = 0.0;
    std::uint32_t resetIdentity_ = 0x01234567u;
    bool resetSeen_ = false;
    // Sample players: borrowed, or own (built at the first prepare); null while there are none.
    std::unique_ptr<OscillatorSamplePlayers> ownSamplePlayers_;
    bool borrowsSamplePlayers_ = false;
    OscillatorSamplePlayers* players_ = nullptr;
    std::uint32_t playerSeed_ = 1u; // the players' last seed (their own until one is given)
    // The Overtone engine's sample while it has no state: silence, the phase moving on.
    float silentOvertoneSample(double increment) noexcept;
    // Wave circuit state (Classic core)
    double circuitModPhase_ = 0.0;
    waveCircuit::Noise circuitNoise_ {};
    waveCircuit::DcCut circuitDcCut_ {};
};

// The steady clean renderer with the frame pair and its tables already
// cached for this position and mip level: the same steps as
// processCleanWavetableSample in that case, bit for bit.
inline float Oscillator::heldSteadySample(double phaseModulation) noexcept
{
    secondOutput = 0.0f;
    if (!std::isfinite(phaseModulation))
        phaseModulation = 0.0;
    double r = phase_ + phaseModulation;
    if (!(r >= 0.0 && r < 1.0))
        r = wrapUnitPhase(r); // in [0, 1] from here on
    float y = readTableRows(cachedTableA_, cachedTableB_, pair_.frameB != pair_.frameA, pair_.fraction, r);
    if (sourceChanged || declickOffset_ != 0.0f)
        y = declickChange(y);
    lastOutput = y;
    if (++driftLag_ >= driftLagLimit)
        settleDrift();
    advanceUnitPhase(phase_, increment_, phaseWrapped_);
    return y;
}
} // namespace tembra
