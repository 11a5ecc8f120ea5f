// The character filter: the one filter object of the instrument.
//
// Every voice holds filters 1-4 for the left and the right channel (eight
// objects); effect algorithms and the FX rack hold more. It is a hub: it owns
// one instance of every filter kernel by value plus a set of small filters of
// its own (clean state-variable pair, ladder, OTA, comb, formant bank, all-pass
// network, one-pole, band notch, feedback-drive loop), and the control logic
// that decides from the model, the response mode and a few switches which of
// them runs and how cutoff and resonance reach it.
//
// Control protocol (owner, on every parameter update): the configuration
// setters, setModel, setMode and setSlope24, then setCutoffAndResonance last;
// setCutoffAndResonance brings the coefficients of the active path up to date,
// so a model or switch change takes effect with the following call. Every
// setter compares with the stored value and returns early.
//
// Per sample, processSample drives the input by the drive style, runs only the
// selected path and then applies:
//  - bypass (requested mode 3) as a 5 ms cross-fade to the dry input; the path
//    keeps running in the last non-bypass ("effective") mode, so leaving bypass
//    fades back into a live filter;
//  - a declick after structural changes (model, mode, slope, variant switches,
//    ...): the first sample after the switch repeats the last output exactly and
//    the difference decays with a 5 ms time constant.
// Inputs, states and outputs are flushed, so a non-finite sample yields 0 and
// clean state afterwards.
//
// The clean route (model 0 through its state-variable pair with no kernel,
// switch or formant/comb mode in the way) is what most voices run; while it is
// settled (no bypass, fade or declick under way) processSample and processPair
// take a short inline step that gives exactly what the full path gives, and
// processPairBlock runs whole blocks of it. Which route applies is decided in
// the setters (refreshRoute), never per sample.
//
// Files: CharacterFilter.cpp holds the set-up and the control that routes
// cutoff and resonance to the active path; under character/, each model's
// path has its own file (with its switches), SamplePath.cpp the per-sample
// dispatch with bypass and declick, PairRunner.cpp the stereo pairs,
// CleanBlockRunner.cpp and DriveBlock.cpp (DriveLanes.h) the clean route's
// block runs. A new kernel adds its own file there and one case to the
// dispatch. The clean route's step (cleanSections, contourOutput, the drive
// curves) is written once here and in StateVariableFilter.h, for the
// per-sample paths and the block runs alike.
#pragma once

#include "engine/core/DspFlush.h"
#include "engine/filters/CoupledLoopFilter.h"
#include "engine/filters/FastTanh.h"
#include "engine/filters/FilterCircuitKernels.h"
#include "engine/filters/FilterCircuitParameters.h"
#include "engine/filters/FilterMode.h"
#include "engine/filters/FilterModel.h"
#include "engine/filters/PhaseBlendFilter.h"
#include "engine/filters/PureAnalogFilter.h"
#include "engine/filters/VectorFilterKernel.h"
#include "engine/filters/BiquadKernel.h"
#include "engine/filters/TunedCombKernel.h"
#include "engine/filters/MatchedLadderKernel.h"
#include "engine/filters/VowelBankKernel.h"
#include "engine/filters/StateVariableFilter.h"
#include "engine/filters/SteepSplitFilter.h"
#include "engine/filters/TappedCascadeFilter.h"
#include "engine/filters/VectorCircuitFilter.h"
#include "engine/filters/VectorDiscreteFilter.h"
#include "engine/filters/VectorDistCombFilter.h"
#include "engine/filters/VectorFormants.h"
#include "engine/filters/VectorGraphicFilter.h"
#include "engine/filters/VectorLadderFilter.h"
#include "engine/filters/VectorMorph24.h"
#include "engine/filters/VectorOnePole.h"
#include "engine/filters/VectorRing.h"
#include "engine/filters/VectorShelf.h"
#include "engine/filters/VectorStateFilter.h"
#include "engine/filters/ZadedResonantHighpass.h"
#include "engine/filters/ZadedReverbFilter.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace tembra
{
// What the clean route's block run reads of a filter's tuning: both
// sections' coefficients and the resonance contour's gain.
struct CleanTuning
{
    StateVariableFilter::StepCoefficients main, second;
    float contourGain;
};

// Tunings a clean-route block run switches between: segment s holds up to
// sample ends[s] of the run (the last one to its end) with tunings[s * stride].
// The control blocks of a stretch retune ahead of the run that spans them.
struct CleanTuningRun
{
    const CleanTuning* tunings = nullptr;
    std::ptrdiff_t stride = 1;
    const int* ends = nullptr;
    int segments = 0;
    int done = 0;    // samples of the run processed
    int loaded = -1; // the segment whose tuning the filter holds
    // Every segment's tuning is the same bits in both runs of the pair (the
    // other channel's): lockstep needs no comparison per stretch.
    bool sidesAlike = false;
};

class CharacterFilter
{
public:
    static constexpr int combLength = 8192;
    static constexpr int maxAllpassStages = 128;
    static constexpr int phaseRingLength = 32;

    // Declared here and defaulted in the .cpp, so that a value-initialised
    // filter (make_unique<CharacterFilter[]>, T()) is not zero-filled first:
    // the comb line below stays unwritten until a comb model runs.
    CharacterFilter();
    // Takes the kernel area and the comb line from `heap` (storageBytes,
    // aligned to 64), which the caller keeps for the filter's life:
    // construction then allocates nothing.
    explicit CharacterFilter(std::byte* heap) noexcept;
    CharacterFilter(const CharacterFilter&) = delete;
    CharacterFilter& operator=(const CharacterFilter&) = delete;

    // [message or audio, wherever the owner prepares] referenceRate is the host
    // rate (0 or less: half the sample rate). Clears the audio state.
    void prepare(double newSampleRate, double referenceRate);
    void reset() noexcept;

    void setModel(FilterModel newModel) noexcept;
    void setMode(FilterMode newMode) noexcept;
    void setSlope24(bool flag) noexcept;
    // Resonance 0..1. A NaN cutoff or resonance keeps the stored value. A twin
    // (the other channel's filter, set up alike and tuned first) lends the
    // clean pair's coefficients where it already holds the same tuning.
    void setCutoffAndResonance(float cutoff, float newResonance, const CharacterFilter* twin = nullptr) noexcept;

    // [audio] The tuning the clean route's block run reads, and a kept one
    // taken back (a retune to the same cutoff and resonance gives the same).
    CleanTuning cleanTuning() const noexcept
    {
        return { svfMain.stepCoefficients(), svfSecond.stepCoefficients(), contourGain };
    }
    void useCleanTuning(const CleanTuning& t) noexcept
    {
        svfMain.useStepCoefficients(t.main);
        svfSecond.useStepCoefficients(t.second);
        contourGain = t.contourGain;
    }
    // [audio] A pair's block runs take the clean route's block runner from
    // the first sample (both settled on it, or both on its settled bypass):
    // they then follow a run of tunings handed to followTunings. A retune of
    // a plain clean filter moves nothing else that those runs read.
    static bool pairRunsCleanBlocks(const CharacterFilter& left, const CharacterFilter& right) noexcept
    {
        return (left.settledClean && right.settledClean) || (left.settledCleanBypass() && right.settledCleanBypass());
    }
    // [audio] The tunings the next clean-route block runs switch between
    // (null: the filter's own); both filters of a pair take runs with the
    // same ends. The per-sample steps do not read it.
    void followTunings(CleanTuningRun* run) noexcept { tuningRun = run; }

    void setPhaseFeedback(float value) noexcept;
    void setPhaseNetwork(bool enabled, int delaySamples) noexcept;
    void setCombLoopToneHz(float hz) noexcept;
    void setCoupledLoop(bool enabled) noexcept;
    void setTappedCascade(bool flag) noexcept;
    void setSteepSplit(bool enabled, float spread) noexcept;
    void setPhaseBlend(bool flag) noexcept;
    void setCircuitParameters(const FilterCircuitParameters& p) noexcept;
    void setFormantParameters(int vowelA, int vowelB, float morph, float shiftSemitones) noexcept;

    // Configuration operations (filled by the owner from its filter settings).
    void setVectorDistComb(bool enabled, float position, float drive, bool pad) noexcept;
    void setVectorKernel(int kernel) noexcept;
    void setVectorVowel(float position, float structure) noexcept;
    void setResonanceCurve(bool flag) noexcept { resonanceCurve = flag; }
    void setCombFeedforward(bool flag) noexcept { combFeedforward = flag; }
    void setCoupledLoopDrive(float amount) noexcept;
    void setAllpassStages(int stages) noexcept;
    void setLowHighBalance(float value) noexcept;
    void setSpectrumVowelEnabled(bool flag) noexcept { spectrumVowelEnabled = flag; }
    // The vowel kernel's controls: vowel 0..1, shift, sharpness, dry level in dB.
    void setSpectrumVowel(float vowel, float shift, float sharpness, float levelDb) noexcept
    {
        spectrumVowel.set(vowel, shift, sharpness, levelDb);
    }
    void setSpectrumComb(const float controls[6]) noexcept;
    // Room for the spectrum comb's delay line at rates up to highestRate, so that a later
    // prepare (a quality change) up to that rate allocates nothing.
    void setZadedReverb(const float controls[3]) noexcept;
    void setSpectrumBiquad(bool enabled, float response) noexcept;
    void setZadedHighpass(bool flag) noexcept;
    void setLadderCircuit(bool flag) noexcept;
    void setGraphicEnabled(bool flag) noexcept;

    // Internal recomputations, also called by the setters above.
    void updatePoleCoefficient() noexcept;
    void updateFormantFilters() noexcept;
    // twin: the other side, whose circuit coefficients are taken where they agree.
    void updateCircuitParameters(const CharacterFilter* twin = nullptr) noexcept;

    // [audio] One sample; drive is a linear gain (limited to 1..32 by most models).
    float processSample(float input, float drive, DriveStyle style) noexcept
    {
        if (onSettledCleanRoute())
            return cleanRouteStep(applyDrive(flush(input), finiteDrive(drive), style));
        return processSampleFull(input, drive, style);
    }
    // [audio] processSample through the full path, never the clean-route step
    // (same result; the reference the step is checked against).
    float processSampleFull(float input, float drive, DriveStyle style) noexcept;

    // [audio] One sample of a stereo pair with shared drive and style; the same
    // as processSample on each. On the settled clean route an input equal on
    // both sides is driven once; otherwise, when both run the plain clean path
    // in lockstep on the same input, the right filter takes the left one's
    // step instead of computing it.
    static void processPair(CharacterFilter& left, CharacterFilter& right, float inputLeft, float inputRight,
                            float drive, DriveStyle style, float& outLeft, float& outRight) noexcept
    {
        if (left.onSettledCleanRoute() && right.onSettledCleanRoute())
        {
            const float x = flush(inputLeft);
            const float g = finiteDrive(drive);
            const float dL = left.applyDrive(x, g, style);
            if (std::bit_cast<std::uint32_t>(inputLeft) == std::bit_cast<std::uint32_t>(inputRight))
            {
                if (static_cast<std::uint32_t>(style) <= 3u) // the styles that fill the drive cache
                {
                    right.driveCache = left.driveCache;
                    right.driveRoot = left.driveRoot;
                }
                // Both steps are cheaper than testing whether they are the same.
                outLeft = left.cleanRouteStep(dL);
                outRight = right.cleanRouteStep(dL);
                return;
            }
            const float dR = right.applyDrive(flush(inputRight), g, style);
            outLeft = left.cleanRouteStep(dL);
            outRight = right.cleanRouteStep(dR);
            return;
        }
        processPairFull(left, right, inputLeft, inputRight, drive, style, outLeft, outRight);
    }

    // [audio] n samples (n <= 0: nothing) of a stereo pair with one drive and
    // style; the same output and state as n processPair calls. An output may
    // be an input's own buffer (not a partly overlapping one). Cheapest for
    // long blocks: settings are read once, the drive curve runs vectorised.
    static void processPairBlock(CharacterFilter& left, CharacterFilter& right, const float* inputLeft,
                                 const float* inputRight, float* outLeft, float* outRight, int n, float drive,
                                 DriveStyle style) noexcept;

    // [audio] processPairBlock that may leave the right output unwritten: it
    // returns true when it did, and then the right output is the left one bit
    // for bit (the inputs were equal and both sides ran in lockstep), which
    // spares the copy.
    static bool processPairBlockShared(CharacterFilter& left, CharacterFilter& right, const float* inputLeft,
                                       const float* inputRight, float* outLeft, float* outRight, int n, float drive,
                                       DriveStyle style) noexcept;

    // [audio] processPairBlock with each output mixed with its input,
    // input + (output - input) * mix, as a dry/wet control does it; the
    // filters' own state (their last output included) is processPairBlock's.
    static void processPairBlockMixed(CharacterFilter& left, CharacterFilter& right, const float* inputLeft,
                                      const float* inputRight, float* outLeft, float* outRight, int n, float drive,
                                      DriveStyle style, float mix) noexcept;

    // [audio] processPairBlockMixed on two voices' pairs (a's, then b's) over n
    // samples each: the same outputs and states. Circuits whose kernels pair
    // across the voices (pairsCircuitsTwo) run both kernels' stretches side by
    // side, plain ladders and OTA pairs (pairsPlainTwo) all four filters in
    // lanes.
    struct MixedPairRun
    {
        CharacterFilter* left;
        CharacterFilter* right;
        const float* inputLeft;
        const float* inputRight;
        float* outLeft;
        float* outRight;
        float drive;
        DriveStyle style;
        float mix;
    };
    static void processPairBlockMixedTwo(const MixedPairRun& a, const MixedPairRun& b, int n) noexcept;
    // [audio] processPairBlockMixedTwo on r[0] and r[1], then on r[2] and
    // r[3]: the same outputs and states. Plain ladders or OTA pairs of one
    // model on all four (pairsPlainTwo on both halves) run all eight filters
    // in the lanes of one AVX2 vector where the machine has it.
    static void processPairBlockMixedFour(const MixedPairRun (&r)[4], int n) noexcept;
    // [any] True when processPairBlockMixedFour runs all eight filters in lanes.
    static bool pairsPlainFour(const CharacterFilter* const (&pairs)[4][2]) noexcept;
    // One voice's pair over a run in segments: segment k takes drives[k] and
    // mixes[k], and its tuning from retunes (FilterCircuitKernels::RunRetunes:
    // retune gives both filters of the pair segment k's cutoff and resonance).
    struct RetunedPairRun
    {
        CharacterFilter* left;
        CharacterFilter* right;
        const float* inputLeft;
        const float* inputRight;
        float* outLeft;
        float* outRight;
        DriveStyle style;
        const float* drives;
        const float* mixes;
        FilterCircuitKernels::RunRetunes retunes;
    };
    // [audio] processPairBlockMixedTwo between any two segment starts of
    // either, each pair's retunes made in turn: the same outputs and states.
    // Circuits that pair (pairsCircuitsTwo) over at most
    // FilterCircuitKernels::maxRetunedRun samples run their kernels once over
    // all n.
    static void processPairBlockMixedTwoRetuned(const RetunedPairRun& a, const RetunedPairRun& b, int n) noexcept;
    // [audio] processPairBlockMixed segment by segment, each segment's retunes
    // made before it: the same outputs and states. Circuits that pair
    // (pairsCircuitsTwo with themselves) over at most
    // FilterCircuitKernels::maxRetunedRun samples run their kernels once over
    // all n.
    static void processPairBlockMixedRetuned(const RetunedPairRun& r, int n) noexcept;
    // [any] True when processPairBlockMixedTwo runs these pairs' circuits side by side.
    static bool pairsCircuitsTwo(const CharacterFilter& aLeft, const CharacterFilter& aRight,
                                 const CharacterFilter& bLeft, const CharacterFilter& bRight) noexcept;
    // [any] True when processPairBlockMixedTwo runs these pairs' plain
    // "Ladder" or "OTA 12" filters (one model on all four) side by side.
    static bool pairsPlainTwo(const CharacterFilter& aLeft, const CharacterFilter& aRight,
                              const CharacterFilter& bLeft, const CharacterFilter& bRight) noexcept;

    // How a serial link makes the second pair's inputs [from, to) from the
    // first pair's (mixed) outputs: make(context, firstLeft, firstRight,
    // from, to, secondLeft, secondRight), every buffer indexed from 0.
    struct SerialLink
    {
        void (*make)(const void* context, const float* firstLeft, const float* firstRight, int from, int to,
                     float* secondLeft, float* secondRight) noexcept;
        const void* context;
    };
    // [audio] Two pairs in series over n samples: processPairBlockMixed of
    // the first pair on the inputs into firstOut, the link's second inputs
    // from those, then processPairBlockMixed of the second pair on them into
    // out; the same outputs and states as those three steps one after the
    // other. While both pairs run the clean route in lockstep with the tanh
    // drive, the second pair's steps over one stretch run beside the first
    // pair's over the next (each recurrence waits on its own latency).
    // No buffer may overlap another.
    static void processSerialPairBlocksMixed(CharacterFilter& firstLeft, CharacterFilter& firstRight,
                                             CharacterFilter& secondLeft, CharacterFilter& secondRight,
                                             const float* inputLeft, const float* inputRight, float* firstOutLeft,
                                             float* firstOutRight, SerialLink link, float* secondInLeft,
                                             float* secondInRight, float* outLeft, float* outRight, int n,
                                             float drive1, DriveStyle style1, float mix1, float drive2,
                                             DriveStyle style2, float mix2) noexcept;

    // One voice's arguments of processSerialPairBlocksMixed.
    struct SerialRun
    {
        CharacterFilter* firstLeft;
        CharacterFilter* firstRight;
        CharacterFilter* secondLeft;
        CharacterFilter* secondRight;
        const float* inputLeft;
        const float* inputRight;
        float* firstOutLeft;
        float* firstOutRight;
        SerialLink link;
        float* secondInLeft;
        float* secondInRight;
        float* outLeft;
        float* outRight;
        float drive1;
        DriveStyle style1;
        float mix1;
        float drive2;
        DriveStyle style2;
        float mix2;
    };
    // [any] True when processSerialPairBlocksMixed runs these pairs with these
    // drive styles as one pipeline (both settled on the clean route with their
    // own tunings, the tanh drive on both).
    static bool serialPairsPipeline(const CharacterFilter& firstLeft, const CharacterFilter& firstRight,
                                    const CharacterFilter& secondLeft, const CharacterFilter& secondRight,
                                    DriveStyle style1, DriveStyle style2) noexcept;
    // [audio] Two voices' processSerialPairBlocksMixed over n samples each:
    // the same outputs and states as a's run and then b's. While both
    // pipelines step in lockstep, a stretch's four sections (each voice's
    // first pair beside its second) run in the four lanes of one vector.
    static void processSerialPairBlocksTwo(const SerialRun& a, const SerialRun& b, int n) noexcept;
    // [audio] processSerialPairBlocksTwo on r[0] and r[1], then on r[2] and
    // r[3]: the same outputs and states. First pairs that run in eight lanes
    // (pairsPlainFour) run so, then each voice's link and second pair.
    static void processSerialPairBlocksFour(const SerialRun (&r)[4], int n) noexcept;

    // The per-model steps. applyDrive takes a drive that is finite or NaN
    // (counted as 1); a style outside 0..3 leaves the input undriven.
    [[gnu::always_inline]] float applyDrive(float x, float drive, DriveStyle style) noexcept
    {
        const int s = static_cast<int>(style);
        if (s < 0 || s > 3)
            return x;
        // A NaN drive counts as 1 (it would otherwise poison the cached root).
        const float g = drive >= 1.0f ? (drive < 32.0f ? drive : 32.0f) : 1.0f;
        if (g != driveCache)
        {
            driveCache = g;
            driveRoot = std::sqrt(g);
        }
        return shapeDrive(x, g, driveRoot, style);
    }
    float processClean(float d) noexcept;
    float processLadder(float d) noexcept;
    float processOTA(float d) noexcept;
    float processComb(float d) noexcept;
    float processFormant(float d) noexcept;
    float processFeedbackDrive(float input, float drive) noexcept;
    float processStateVariable(float d) noexcept;
    float processAllpassNetwork(float d) noexcept;

    // [any] Q of the contour resonance law (0.5 to 15).
    static float contourResonanceQ(float r) noexcept;
    // [any] Level correction in dB of the contour resonance law.
    static float contourResonanceGainDb(float r, bool slope24) noexcept;
    // [any] Gain of the phase network for a feedback amount.
    static float phaseNetworkGain(float feedback) noexcept;

    // Read-only views for owners, previews and tests.
    FilterModel currentModel() const noexcept { return model; }
    FilterMode requestedFilterMode() const noexcept { return requestedMode; }
    FilterMode effectiveMode() const noexcept { return mode; }
    bool isSlope24() const noexcept { return slope24; }
    float currentCutoffHz() const noexcept { return cutoffHz; }
    float currentResonance() const noexcept { return resonance; }
    double currentSampleRate() const noexcept { return sampleRate; }
    int phaseNetworkDelaySamples() const noexcept { return phaseNetworkDelay; }
    float combLoopTone() const noexcept { return combLoopToneHz; }
    float combToneCoefficientValue() const noexcept { return combToneCoefficient; }
    float poleCoefficientValue() const noexcept { return poleCoefficient; }
    float allpassCoefficientValue() const noexcept { return allpassCoefficient; }
    float contourGainValue() const noexcept { return contourGain; }
    float bypassTargetValue() const noexcept { return bypassTarget; }
    float bypassMixValue() const noexcept { return bypassMix; }
    bool isSwitchPending() const noexcept { return switchPending; }
    float lastOutputValue() const noexcept { return lastOutput; }
    int vectorKernelIndex() const noexcept { return storedCode(vectorKernel); }
    double coupledLoopDriveGain() const noexcept { return coupledLoopDrive; }
    const StateVariableFilter& cleanMain() const noexcept { return svfMain; }
    const StateVariableFilter& cleanSecond() const noexcept { return svfSecond; }
    const StateVariableFilter& formantBand(int i) const noexcept { return formantBands[static_cast<size_t>(i)]; }
    float formantLevel(int i) const noexcept { return formantLevels[static_cast<size_t>(i)]; }
    const PureAnalogFilter& pureAnalogFilter() const noexcept { return pureAnalog; }
    const CoupledLoopFilter& coupledLoopFilter() const noexcept { return coupledLoop; }
    const FilterCircuitKernels& circuits() const noexcept { return circuitKernels; }
    // The graphic filter, which the owner sets while the graphic switch is on.
    VectorGraphicFilter& graphic() noexcept { return graphicFilter; }
    const VectorGraphicFilter& graphic() const noexcept { return graphicFilter; }
    const SpectrumVowel& vowelKernel() const noexcept { return spectrumVowel; }
    bool vowelKernelOn() const noexcept { return spectrumVowelEnabled; }
    // The work area shared by the reverb filter, the distortion comb and the
    // spectrum comb, which never run together: the distortion comb's
    // histories with a full fade up to a 192 kHz base rate. Taken once, so
    // no prepare (a quality change on the audio thread included) allocates;
    // the reverb filter takes what fits (down to 20 Hz up to about 115 kHz,
    // a higher lowest frequency above), and so does the spectrum comb (down
    // to 10 Hz up to about 241 kHz).
    static constexpr std::size_t kernelAreaBytes
        = VectorDistCombFilter::historyBytes + KernelStorage::aligned((2 * 192000 / 200 + 4) * sizeof(double));
    // Bytes of the storage CharacterFilter(std::byte*) takes its area and line from.
    static constexpr std::size_t storageBytes = kernelAreaBytes + combLength * sizeof(float);
    // Heap bytes this filter holds (the kernels' shared work area, the comb line).
    std::size_t heapBytes() const noexcept
    {
        return kernelAreaBytes + combLength * sizeof(float) + zadedReverb.ownedBytes() + vectorDistComb.ownedBytes()
               + spectrumComb.ownedBytes();
    }

private:
    [[gnu::always_inline]] static float finiteDrive(float drive) noexcept { return isFiniteValue(drive) ? drive : 1.0f; }

    // The drive curves on u = g x, before the division by sqrt(g).
    [[gnu::always_inline]] static float softClipCurve(float u) noexcept { return 1.25f * u / (1.0f + std::fabs(u)); }
    static constexpr float asymmetricPositive = 1.35f, asymmetricNegative = 0.72f;
    // The asymmetric style's tanh argument, u scaled by its side's factor; F
    // is float or a vector of floats (the per-sample path and the block runs
    // take the same arithmetic in each lane).
    template <typename F>
    [[gnu::always_inline]] static F asymmetricArgument(F u) noexcept
    {
        if constexpr (std::is_same_v<F, float>)
        {
            return (u >= 0.0f ? asymmetricPositive : asymmetricNegative) * u;
        }
        else
        {
            const auto positive = u >= 0.0f; // all bits set in the lanes where it holds
            using Bits = decltype(positive);
            const auto scale = (positive & std::bit_cast<std::int32_t>(asymmetricPositive))
                               | (~positive & std::bit_cast<std::int32_t>(asymmetricNegative));
            return std::bit_cast<F>(static_cast<Bits>(scale)) * u;
        }
    }

    // The drive curve of a style 0..3 at gain g (1..32) with root = sqrt(g).
    [[gnu::always_inline]] static float shapeDrive(float x, float g, float root, DriveStyle style) noexcept
    {
        const float u = g * x;
        float v;
        switch (style)
        {
            case DriveStyle::clean: v = u; break;
            case DriveStyle::softClip: v = softClipCurve(u); break;
            case DriveStyle::tanh: v = fastTanh(u); break;
            case DriveStyle::asymmetric:
            default: v = fastTanh(asymmetricArgument(u)); break;
        }
        return root == 1.0f ? v : v / root; // v / 1 is v
    }

    // Settings allow the clean route and nothing is fading or pending (kept by
    // refreshSettled).
    [[gnu::always_inline]] bool onSettledCleanRoute() const noexcept { return settledClean; }
    bool settledCleanBypass() const noexcept
    {
        return cleanRoute && bypassTarget == 1.0f && bypassMix == 1.0f && declickOffset == 0.0f && !switchPending;
    }
    void refreshSettled() noexcept
    {
        settledClean = cleanRoute && bypassTarget == 0.0f && bypassMix == 0.0f && declickOffset == 0.0f
                       && !switchPending;
    }

    // The clean route on a driven input; with no fade or declick the output is
    // the flushed path output (the dry share is exactly zero).
    [[gnu::always_inline]] float cleanRouteStep(float d) noexcept
    {
        float out = cleanSections(d);
        if (resonanceCurve)
            out = contourOutput(out); // the sections' outputs are flushed already
        lastOutput = out;
        hasOutput = true;
        return out;
    }

    // The clean route's state-variable sections on a driven input, the second
    // one for 24 dB low-pass and high-pass: the step the per-sample paths
    // take (the block runner takes the sections' block runs).
    [[gnu::always_inline]] float cleanSections(float d) noexcept
    {
        const float y = svfMain.processSample(d);
        return secondSection ? svfSecond.processSample(y) : y;
    }
    // The contour law's level correction on a clean-route output, flushed.
    [[gnu::always_inline]] float contourOutput(float y) const noexcept { return flush(y * contourGain); }
    // An input mixed with its filtered output, as a dry/wet control does it.
    [[gnu::always_inline]] static float dryWet(float x, float y, float mix) noexcept { return x + (y - x) * mix; }

    // Brings cleanRoute, secondSection and settledClean up to date; called by
    // every setter that changes the model, the mode, the slope, a switch of
    // model 0, the bypass target or a pending switch.
    void refreshRoute() noexcept;
    // On the clean route, a step on the same driven input gives the same output
    // and state here as in `o`.
    [[gnu::always_inline]] bool cleanStepsLike(const CharacterFilter& o) const noexcept
    {
        return svfMain.stepsLike(o.svfMain) && secondSection == o.secondSection
               && (!secondSection || svfSecond.stepsLike(o.svfSecond)) && resonanceCurve == o.resonanceCurve
               && (!resonanceCurve
                   || std::bit_cast<std::uint32_t>(contourGain) == std::bit_cast<std::uint32_t>(o.contourGain));
    }
    // d = flush(shapeDrive(flush(x), g, root, style)) over m samples (a style
    // outside 0..3: the flushed input).
    static void driveBlock(const float* x, float* d, int m, float g, float root, DriveStyle style) noexcept;
    // d[j] = applyDrive(flush(x[j]), drive, style) over m samples: the same
    // values and drive cache.
    void driveRun(const float* x, float* d, int m, float drive, DriveStyle style) noexcept;
    template <bool FlushOut>
    static void driveCurve(const float* x, float* d, int m, float g, float root, DriveStyle style) noexcept;
    template <bool Mixed>
    static void runPairBlock(CharacterFilter& left, CharacterFilter& right, const float* inputLeft,
                             const float* inputRight, float* outLeft, float* outRight, int n, float drive,
                             DriveStyle style, float mix) noexcept;
    struct RetunedSide; // a retuned pair run's drives and finishing steps (PairRunner.cpp)
    struct MixedSide;   // a pair run's drives and finishing steps over a stretch (PairRunner.cpp)
    struct SerialPipe; // one voice's serial pipeline, stretch by stretch (CleanBlockRunner.cpp)
    template <bool Mixed, bool Shared = false>
    static bool runCleanBlock(CharacterFilter& left, CharacterFilter& right, const float* inputLeft,
                              const float* inputRight, float* outLeft, float* outRight, int n, float drive,
                              DriveStyle style, float mix) noexcept;
    static void processPairFull(CharacterFilter& left, CharacterFilter& right, float inputLeft, float inputRight,
                                float drive, DriveStyle style, float& outLeft, float& outRight) noexcept;

    // The formant bands were set up for the present vowels, morph, shift and
    // resonance. The resonance first: the other keys move only with the
    // formant settings.
    [[gnu::always_inline]] bool formantsCurrent() const noexcept
    {
        return formantCacheValid && resonance == formantCache[4] && formantMorph == formantCache[2]
               && formantShift == formantCache[3] && static_cast<float>(formantVowelA) == formantCache[0]
               && static_cast<float>(formantVowelB) == formantCache[1];
    }
    void raiseDeclick() noexcept
    {
        if (hasOutput && requestedMode != FilterMode::bypass)
        {
            switchPending = true;
            settledClean = false;
        }
    }
    void clearVectorKernels() noexcept;
    void setCleanPair(const CharacterFilter* twin) noexcept;
    bool vectorKernelRendersMode() const noexcept;
    float runVectorKernel(float x, float drive) noexcept;
    float runModelZero(float x, float d, float drive) noexcept;
    bool runsPlainClean() const noexcept;
    bool runsPairedCircuit() const noexcept;
    bool runsPairedVoltageLowPass() const noexcept;
    bool runsPlainLadderOrOta() const noexcept;
    // The comb model's own step (processComb) throughout: no graphic filter,
    // Zaded reverb or other comb kernel in its place.
    bool runsPlainComb() const noexcept;
    // processComb over m samples: on the saturated loop with a delay of four
    // samples or more, four samples' tanh at a time in lanes.
    void processCombRun(const float* d, float* y, int m) noexcept;
    // processLadder (processOTA) on each side over m samples: the two
    // ladders stepped together in lanes, the OTA pairs in turn.
    static void processLadderPairRun(CharacterFilter& left, CharacterFilter& right, const float* dL,
                                     const float* dR, float* yL, float* yR, int m) noexcept;
    static void processOtaPairRun(CharacterFilter& left, CharacterFilter& right, const float* dL, const float* dR,
                                  float* yL, float* yR, int m) noexcept;
    // processLadder (processOTA) on four filters over m samples, the four
    // stepped together in the lanes of one vector.
    static void processLadderFour(CharacterFilter* const f[4], const float* const d[4], float* const y[4],
                                  int m) noexcept;
    static void processOtaFour(CharacterFilter* const f[4], const float* const d[4], float* const y[4],
                               int m) noexcept;
    // The same on eight filters in the lanes of one AVX2 vector (callers
    // check eightLanesAvailable).
    static void processLadderEight(CharacterFilter* const f[8], const float* const d[8], float* const y[8],
                                   int m) noexcept;
    static void processOtaEight(CharacterFilter* const f[8], const float* const d[8], float* const y[8],
                                int m) noexcept;
    static bool eightLanesAvailable() noexcept;
    float finishSample(float x, float y) noexcept;
    // out[j] = finishSample(x[j], y[j]) over m samples (out may be y): the
    // same values and state.
    void finishRun(const float* x, const float* y, float* out, int m) noexcept;
    bool usesSecondSection() const noexcept;
    bool inLockstepWith(const CharacterFilter& other) const noexcept;
    void updateCombDelay() noexcept;
    void takeStepOf(const CharacterFilter& other) noexcept;

    // The clean route's working set, kept together at the front: a voice
    // touches it every sample, the rest of this object rarely.
    bool cleanRoute = true;     // as refreshRoute sets it for the defaults
    bool secondSection = false; // slope24 in low-pass or high-pass
    bool settledClean = true;   // onSettledCleanRoute
    bool resonanceCurve = false;
    bool hasOutput = false;
    float lastOutput = 0.0f;
    float contourGain = 1.0f;
    float driveCache = -1.0f;
    float driveRoot = 1.0f;
    CleanTuningRun* tuningRun = nullptr; // see followTunings
    StateVariableFilter svfMain;
    StateVariableFilter svfSecond;

    // Kernels
    // Left uninitialised: each kernel clears what it reads before it runs.
    // Frees what the filter allocated itself, nothing that was lent to it.
    struct HeapRelease
    {
        constexpr HeapRelease(bool isOwned = true) noexcept : owned(isOwned) {}
        bool owned;
        template <class T>
        void operator()(T* p) const noexcept
        {
            if (owned)
                delete[] p;
        }
    };
    std::unique_ptr<std::byte[], HeapRelease> kernelArea { new std::byte[kernelAreaBytes], HeapRelease(true) };
    VectorDistCombFilter vectorDistComb;
    VectorGraphicFilter graphicFilter;
    bool graphicEnabled = false;
    bool distCombEnabled = false;
    bool distCombPad = true;
    float distCombPosition = 0.5f;
    float distCombDrive = 0.0f;
    SpectrumVowel spectrumVowel;
    bool spectrumVowelEnabled = false;
    SpectrumComb spectrumComb;
    ZadedReverbFilter zadedReverb;
    bool zadedReverbEnabled = false;
    std::array<float, 3> zadedReverbControls {};
    SpectrumBiquad spectrumBiquad;
    bool spectrumBiquadEnabled = false;
    std::int32_t biquadResponse = 2;
    ZadedResonantHighpass zadedHighpass;
    bool zadedHighpassEnabled = false;
    SpectrumLadderFilter spectrumLadder;
    bool ladderCircuitEnabled = false;
    std::int32_t ladderMatchCountdown = 0;
    TappedCascadeFilter tappedCascade;
    bool tappedCascadeEnabled = false;
    SteepSplitFilter steepSplit;
    bool steepSplitEnabled = false;
    float steepSpread = 0.5f;
    PhaseBlendFilter phaseBlend;
    bool phaseBlendEnabled = false;

    // Settings
    double sampleRate = 44100.0;
    FilterModel model = FilterModel::clean;
    FilterMode requestedMode = FilterMode::lowPass;
    FilterMode mode = FilterMode::lowPass;
    bool slope24 = false;

public:
    // Written directly by the effects (clamped on use): the low/high balance
    // (0..1) and the all-pass stage count (1..128).
    float lowHighBalance = 0.5f;
    std::array<float, maxAllpassStages> allpassStates {};
    std::int32_t allpassStages = 32;

private:
    float allpassCoefficient = 0.0f;
    bool combFeedforward = false;
    float phaseFeedback = 0.0f;
    float phaseFeedbackMemory = 0.0f;
    bool phaseNetworkEnabled = false;
    std::int32_t phaseNetworkIndex = 0;
    std::int32_t phaseNetworkDelay = 1;
    float networkGain = 1.0f; // phaseNetworkGain(phaseFeedback)
    std::array<float, phaseRingLength> phaseNetworkRing {};
    std::array<float, 4> feedbackDriveStates {};
    float feedbackDriveLast = 0.0f;

    // Bypass cross-fade and declick
    float bypassMix = 0.0f;
    float bypassTarget = 0.0f;
    float declickCoefficient = 0.0f;
    bool bypassInitialised = false;
    bool switchPending = false;
    float declickOffset = 0.0f;

    float cutoffHz = 1000.0f;
    float resonance = 0.0f;
    VectorFilterKernel vectorKernel = VectorFilterKernel::off;
    VectorStateFilter vectorState;
    VectorLadderFilter vectorLadder;
    VectorCircuitFilter vectorCircuit;
    VectorRing vectorRing;
    VectorMorph24 vectorMorph24;
    VectorShelf vectorShelf;
    VectorDiscreteFilter vectorDiscrete;
    VectorOnePole vectorOnePole;
    VectorFormants vectorFormants;
    float vectorVowelPosition = 0.5f;
    float vectorVowelStructure = 0.5f;
    float vectorFormantAmount = 0.0f;
    float vectorFormantDrive = -1.0f;

    std::array<StateVariableFilter, 3> formantBands {};
    std::int32_t formantVowelA = 0;
    std::int32_t formantVowelB = 3;
    float formantMorph = 0.0f;
    float formantShift = 0.0f;
    std::array<float, 3> formantLevels {};

    std::array<float, 4> ladderStates {};
    std::array<float, 3> ladderTanh {};
    std::array<float, 2> otaStates {};

    PureAnalogFilter pureAnalog;
    CoupledLoopFilter coupledLoop;
    bool coupledLoopEnabled = false;
    float coupledLoopDrive = 1.0f;
    FilterCircuitKernels circuitKernels;
    FilterCircuitParameters circuitParameters {};

    // On the heap and left unwritten at construction, so a line no comb model
    // uses costs no page, even where the filter itself sits in memory that is
    // touched whole (the voice pool's huge pages): reset() clears it whenever
    // the model is a comb one, and the model only changes through setModel(),
    // which resets, so no comb reads it first.
    std::unique_ptr<float[], HeapRelease> combDelay { new float[combLength], HeapRelease(true) };
    std::int32_t combWriteIndex = 0;
    float combDelaySamples = 44.1f; // sampleRate / cutoffHz, 1..combLength - 1
    float combLoopToneHz = 0.0f;
    float combToneCoefficient = 0.0f;
    float combToneState = 0.0f;

    // Formant cache
    std::array<float, 5> formantCache {}; // vowel A, vowel B, morph, shift, resonance
    bool formantCacheValid = false;
    // Pole cache
    double poleCacheCutoff = 0.0;
    double poleCacheRate = 0.0;
    bool poleCacheValid = false;
    float poleCoefficient = 0.0f;
    float onePoleState = 0.0f;

};
} // namespace tembra
