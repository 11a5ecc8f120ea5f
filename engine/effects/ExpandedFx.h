// The multi-algorithm effect of one FX slot.
//
// One object holds the state of every algorithm it can run, all sized in
// prepare(), so a type change never allocates; it runs exactly one type at a
// time (types 14-31: expanded algorithms, 34-56: Vector / Spectrum core
// effects). The FX rack drives it:
//   prepare(rate) when the rack is prepared;
//   setParameters(type, record) once per block with the slot's record;
//   reset() when the slot's type changes or the rack is cleared;
//   per sample: write slotMix, controlModulation (and vocoderInput for the
//   vocoder), call processSample(left, right), read reductionMeter; or per
//   stretch: processRun over it with the mixes, the same bits.
//
// Road of one sample of an expanded type (14-31): sanitise the input (non-finite
// -> 0, clamp to +-32), glide and modulate the main controls, glide the detail
// values, apply tempo sync to control 1, update the input peak followers, write
// the input into the shared history, run the algorithm (which may add its
// feedback to the history sample just written), sanitise the output, advance the
// history. Core types map their normalised controls through the variant's
// CoreFxSpec every 16 samples instead.
//
// The shared input history is two plain float lines of floor(6.9 x rate) + 8
// samples; algorithms read it through read()/readInteger() and never keep
// pointers into it, so re-preparing at another rate cannot leave one dangling.
// A type whose algorithm is not part of the object yet passes its (sanitised)
// input through.
#pragma once

#include "engine/core/LinearSmoother.h"
#include "engine/effects/CoreFxControls.h"
#include "engine/effects/GranularState.h"
#include "engine/effects/HarmonyState.h"
#include "engine/effects/ResonanceState.h"
#include "engine/effects/FreezeState.h"
#include "engine/effects/StereoMotionState.h"
#include "engine/effects/SweepState.h"
#include "engine/effects/TapFieldState.h"
#include "engine/effects/ExpandedFxParameters.h"
#include "engine/effects/FuzzLoFiState.h"
#include "engine/effects/FxCatalogue.h"
#include "engine/effects/FxHistoryView.h"
#include "engine/effects/SpaceReverb.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tembra
{
class ContourEqualizer;
class CoreFilterEffects;
struct DynamicsToolsState;
struct EnsembleState;
class OversamplingLowpass;
class SpectrumCoreEffects;
class VectorCoreEffects;

class ExpandedFx
{
public:
    // One peaking-EQ section (transposed direct form II) with cached inputs.
    struct Biquad
    {
        float process(float input) noexcept;
        void bell(float rate, float frequencyHz, float gainDb, float q) noexcept;
        void reset() noexcept { z1 = z2 = 0.0f; }

        // Coefficients (a0 = 1)
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        // Audio state
        float z1 = 0.0f, z2 = 0.0f;
        // Cached bell inputs
        float cachedRate = 0.0f, cachedFrequency = 0.0f, cachedGain = 0.0f, cachedQ = 0.0f;
        bool valid = false;
    };

    ExpandedFx();
    ~ExpandedFx();

    // [message] Sizes every memory for the rate (non-finite -> 48000, clamped to
    // 8000..384000), re-applies the stored record and resets.
    void prepare(double newSampleRate);

    // [audio] Validates a copy of the record and retargets the smoothers; resets
    // on a change of type or structure. Never allocates.
    void setParameters(FxType type, const ExpandedFxParameters& record) noexcept;

    // [audio] Clears the audio state; the controls snap to their targets.
    void reset() noexcept;

    // [audio] One stereo sample in place; a no-op before prepare().
    void processSample(float& left, float& right) noexcept;

    // [audio] count samples in place, slotMix taken from mixes sample by
    // sample; each sample's finite reductionMeter above meterPeak raises it.
    // Bit for bit the same as processSample a sample at a time.
    void processRun(float* left, float* right, const float* mixes, int count, float& meterPeak) noexcept;

    // [audio] Stack-unison controls of the ensemble type (validated, stored, retargeted).
    void setStackUnisonControls(const std::array<float, 7>& values) noexcept;

    // [audio] The FX rack tells the slot's first shimmer reverb whether the slot is disabled.
    void setShimmerSlotDisabled(bool disabled) noexcept { spaceAlgorithm.setShimmerSlotDisabled(disabled); }
    const DarknessShimmer* shimmerReverb() const noexcept { return spaceAlgorithm.shimmer(); }

    // [any] Samples of delay the current type adds.
    int latencySamples() const noexcept;

    // Shared operations of the algorithms.
    float read(int channel, double delaySamples) const noexcept;
    float readInteger(int channel, int delaySamples) const noexcept;
    float lfo(double phase, int shape) const noexcept;
    float lowpass(float input, float cutoffHz, float& state) const noexcept;
    // lowpass() in two parts: the pole for a cutoff, then a step with it.
    float lowpassPole(float cutoffHz) const noexcept;
    static float lowpassStep(float input, float pole, float& state) noexcept;
    float randomBipolar() noexcept;
    // In-place 1024-point radix-2 transform (the inverse scales by 1 / 1024).
    static void fft(std::array<std::complex<float>, SpectralChannel::size>& data, bool inverse) noexcept;

    // Inspection (tests, FX page telemetry).
    FxType type() const noexcept { return currentType; }
    double preparedSampleRate() const noexcept { return sampleRate; }
    bool isPrepared() const noexcept { return !historyLeft.empty(); }
    const ExpandedFxParameters& storedParameters() const noexcept { return parameters; }
    float control(int index) const noexcept { return controls[static_cast<std::size_t>(index & 15)]; }
    float detail(int index) const noexcept { return details[static_cast<std::size_t>(index < 0 ? 0 : (index > 23 ? 23 : index))]; }
    float coreValue(int index) const noexcept { return coreValues[static_cast<std::size_t>(index & 31)]; }
    const CoreFxSpec& currentCoreSpec() const noexcept { return coreSpec; }
    const CoreFilterEffects& coreFilterEffects() const noexcept { return coreFilters; }
    const SpectrumCoreEffects& spectrumCoreEffects() const noexcept { return spectrumCore; }
    const VectorCoreEffects& vectorCoreEffects() const noexcept { return vectorCore; }
    std::uint64_t processedSamples() const noexcept { return sampleCounter; }
    int historyLength() const noexcept { return static_cast<int>(historyLeft.size()); }
    // Heap bytes held by the object's memories (for the rack's memory budget).
    std::size_t memoryBytes() const noexcept;

    // Written by the FX rack before every processSample.
    std::array<float, 16> controlModulation {};  // normalised offsets; non-finite counts as 0
    float slotMix = 1.0f;                        // wet mix 0..1
    std::array<std::array<float, 2>, 2> vocoderInput {}; // two stereo aux signals (type 56)
    // Read by the FX rack after every processSample (dB of gain reduction).
    float reductionMeter = 0.0f;

private:
    // The algorithms in files of their own read the frame's state as friends.
    friend class SpaceReverb;

    // The filter, dynamics and core-effect states (ExpandedFxCircuits.h): one
    // heap object, reached through the references below, so that includers of
    // this header do not compile those DSP objects.
    struct Circuits;

    struct EchoDiffuser
    {
        std::array<std::vector<float>, 3> lines;
        std::array<std::int32_t, 3> writeIndex {};
        std::array<std::int32_t, 3> filled {};

        void prepare(double sampleRate, double scale, const double (&seconds)[3], int padding);
        void clearPositions() noexcept;
        // Stage s's sample written (length - lag) samples ago; 0 until written.
        float delayed(std::size_t s, std::int32_t lag) const noexcept;
        // Writes stage s's next sample and advances its position.
        void push(std::size_t s, float value) noexcept;
    };

    struct EchoDrift
    {
        float value = 0.0f;
        float target = 0.0f;
        float coefficient = 0.0f;
        std::int32_t countdown = 0;
    };

    struct EchoState
    {
        // Phases in cycles
        double wowPhase = 0.0, flutterPhase = 0.0, motionPhase = 0.0;
        EchoDrift drift1, drift2;
        float bloom = 0.0f;
        // Cached coefficients (refreshed every 32 samples)
        float bloomRise = 0.0f, bloomFall = 0.0f, repeatLowpass = 0.0f, repeatHighpass = 0.0f;
        float characterLowpass = 0.0f, driveGain = 1.0f;
        // Tone and band one-poles: coefficients cached per cutoff
        float toneCutoff = -1.0f, toneCoefficient = 0.0f, bandCutoff = -1.0f, bandCoefficient = 0.0f;
        // Per channel state
        std::array<float, 2> toneState {}, bandState {}, characterState {};
        std::array<double, 2> saturatorPrevious {};
        // log cosh of the previous saturator input, valid while gain and bias hold
        std::array<double, 2> previousLogCosh {};
        std::array<double, 2> previousLogCoshGain {}, previousLogCoshBias {};
        std::array<bool, 2> previousLogCoshValid {};
        // cosh and tanh of the saturator bias, kept with the bias they belong to
        double biasFor = 0.0, coshBias = 1.0, tanhBias = 0.0;
        // Diffuse Taps: (k / n)^p cached per tap count and curve exponent
        std::array<double, 8> tapShares {};
        int tapSharesCount = 0;
        double tapSharesExponent = -1.0;
        std::array<float, 2> repeat1 {}, repeat2 {}, repeatHigh {};
        // Diffusers: index 0 left, 1 right
        std::array<EchoDiffuser, 2> echoDiffuser;
        std::array<EchoDiffuser, 2> repeatDiffuser;
    };

    // The shared history as it stands this sample.
    FxHistoryView historyView() const noexcept;

    // Frame steps
    bool runPreSection(float& left, float& right) noexcept;
    void runCorePath(float& left, float& right) noexcept;
    void runCoreRun(float* left, float* right, const float* mixes, int count, float& meterPeak) noexcept;
    void stepCoreControls() noexcept;
    void runSpectrumCore(float& left, float& right) noexcept;
    void runVectorCore(float& left, float& right) noexcept;
    void updateControls() noexcept;
    void applyTempoSync() noexcept;
    void dispatch(float& left, float& right) noexcept;
    // processSample's expanded road over a run, the type fixed.
    template <FxType Type>
    void runExpanded(float* left, float* right, const float* mixes, int count, float& meterPeak) noexcept;
    template <FxType Type>
    void dispatchFixed(float& left, float& right) noexcept;
    bool resetDue(FxType effectiveType, int effectiveMode, const ExpandedFxParameters& record) const noexcept;
    void validateCircuitFields() noexcept;
    void snapSmoothers() noexcept;

    // Character delay (type 15)
    void prepareEcho();
    void resetEcho() noexcept;
    void echo(float& left, float& right) noexcept;
    float echoTap(int channel, double position) const noexcept;
    float diffuseEcho(int channel, float input, float amount) noexcept;
    float diffuseRepeats(int channel, float input, float amount) noexcept;
    float echoOnePole(float input, float cutoffHz, float& cachedCutoff, float& coefficient, float& state) const noexcept;

    // Dynamics tools (27), compressor (28), look-ahead limiter (29)
    void dynamics(float& left, float& right) noexcept;
    void compressor(float& left, float& right) noexcept;
    void limiter(float& left, float& right) noexcept;
    void bandsCircuit(float& left, float& right) noexcept;
    void peakCircuit(float& left, float& right) noexcept;
    int limiterLookAhead() const noexcept;

    // Four-band parametric EQ (26)
    void parametricEq(float& left, float& right) noexcept;

    // Fuzz / drive (19) and lo-fi (20)
    void fuzz(float& left, float& right) noexcept;
    void lofi(float& left, float& right) noexcept;
    // The fuzz's non-linearity on (low, high) band inputs of one channel, 4x
    // oversampled from the previous inputs when the quality switch is on.
    template <typename Shaper>
    float oversampled(int channel, float low, float high, Shaper&& shaper) noexcept;

    // Pitch and harmony (16); the stereo doubler shares the shifter
    void harmony(float& left, float& right) noexcept;
    void detune(float& left, float& right) noexcept;
    void crystalEcho(float& left, float& right) noexcept;
    float pitch(int channel, int voice, float semitones, float windowMs, float delayMs) const noexcept;
    void advanceHead(int voice, float semitones, float windowMs) noexcept;
    void trackPitch(float monoInput) noexcept;
    std::array<float, 2> harmonyInterval(int voice) const noexcept;

    // Stereo tools (17, level utility circuit) and motion / ring (18)
    void mixerCircuit(float& left, float& right) noexcept;
    void stereo(float& left, float& right) noexcept;
    void motion(float& left, float& right) noexcept;

    // Granular and glitch buffer (21): hold decides historyFrozen before the history write
    void granularHold(float left, float right) noexcept;
    void granular(float& left, float& right) noexcept;

    // Spectral freeze and formant (22)
    void spectral(float& left, float& right) noexcept;
    void spectralFrame(SpectralChannel& spectrum) noexcept;

    // Chorus ensemble and stack unison (23)
    void ensemble(float& left, float& right) noexcept;
    // One sample of a mode family (multi voice, tri chorus, dimension) with
    // the sine shape or another, its voice count fixed where the family fixes it.
    template <int Family, bool SineShape>
    void ensembleVoices(float& left, float& right) noexcept;
    void stackUnison(float& left, float& right) noexcept;

    // Phaser (24) and flanger (25)
    void phaser(float& left, float& right) noexcept;
    void flanger(float& left, float& right) noexcept;

    // Tuned resonance (30) and tap field (31, with its input gate)
    void resonance(float& left, float& right) noexcept;
    float tapFieldGate(float left, float right) noexcept;
    void tapField(float& left, float& right) noexcept;
    // The tap table's reads split once for the samples until the next table.
    void planTapReads() noexcept;

    std::unique_ptr<Circuits> circuits;

    // Settings
    FxType currentType = 14;
    double sampleRate = 48000.0;
    ExpandedFxParameters parameters;
    CoreFxSpec coreSpec;

    // Smoothed controls
    std::array<LinearSmoother, 16> controlSmoothers;
    std::array<float, 16> controls {};
    std::array<LinearSmoother, 24> detailSmoothers;
    std::array<float, 24> details {};
    // Settled controls: no control or detail smoother moves and the values
    // were computed for this modulation, so recomputing gives the same bits.
    bool controlsSettled = false;
    std::array<float, 16> settledModulation {};
    std::array<LinearSmoother, 13> tankSmoothers;
    std::array<LinearSmoother, 25> bandsSmoothers;
    std::array<LinearSmoother, 7> peakSmoothers;
    std::array<LinearSmoother, 4> contourSmoothers;
    LinearSmoother driveAmountSmoother;
    LinearSmoother mixerLevelSmoother;
    LinearSmoother stackRateSmoother, stackDetuneSmoother, stackWidthSmoother;
    std::array<float, 32> coreValues {};
    std::int32_t coreCountdown = 0;

    // Follower coefficients
    float slowAttack = 0.0f, slowRelease = 0.0f, fastAttack = 0.0f, fastRelease = 0.0f;

    // Shared input history
    std::vector<float> historyLeft, historyRight;
    std::int32_t historyWrite = 0;
    std::int32_t historyFill = 0;
    bool historyFrozen = false;

    // Shared audio state
    std::uint32_t randomState = 0x913724AFu;
    std::uint64_t sampleCounter = 0;
    float peakFollowerSlow = 0.0f, peakFollowerFast = 0.0f;

    // Oversampled paths that the quality switch restarts
    std::array<Biquad, 8> cachedSections;
    std::array<OversamplingLowpass, 2>& fuzzOversampler;
    std::array<std::array<float, 2>, 2> fuzzPrevious {}; // per channel: previous low and high inputs

    // Algorithms
    EchoState echoState;
    SpaceReverb spaceAlgorithm; // type 14
    DynamicsToolsState& dynamicsState;
    ContourEqualizer& contourEqualizer;
    FuzzLoFiState fuzzLoFi;
    CoreFilterEffects& coreFilters;
    HarmonyState harmonyState;
    StereoMotionState stereoMotion;
    GranularState granularState;
    SpectralState spectralState;
    EnsembleState& ensembleState;
    SweepState sweepState;
    ResonanceState resonanceState;
    TapFieldState tapFieldState;
    SpectrumCoreEffects& spectrumCore;
    VectorCoreEffects& vectorCore;
};

} // namespace tembra
