// The engine's 16-slot effect rack.
//
// Sixteen slots run in the order the parameters give (repaired into a
// permutation), in one of three routings: linear (every slot in series),
// parallel A/B (two lanes by branch, aligned by latency and mixed), or
// send/return (a main chain plus a return chain fed by a send, aligned to the
// main chain's delay); slots on branch 2 run in series after the routing. In
// graph mode the voices' routing graph feeds a main bus, two FX buses, a band
// split and a direct path instead. Each slot has input and output gains,
// a mix with one of several mix laws, a 12 ms on/off fade, and runs either its
// effect type (character unit, expanded algorithm, convolution) or a
// rack-native insert stage (filter, drives, width, EQ, all-pass chain,
// delay). Level matching, per-slot meters and latency reporting sit on top.
//
// Threads: everything runs on the audio thread except prepare() (sizes every
// buffer), the destructor, releaseRetiredImpulses() and the telemetry
// snapshot (message thread). Replaced impulse responses are never released
// on the audio thread: intake hands them to a retire queue that the message
// thread empties with releaseRetiredImpulses().
#pragma once

#include "engine/core/LargeZeroedBlock.h"
#include "engine/core/LinearSmoother.h"
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FerrixFx.h"
#include "engine/effects/GlowmeltFx.h"
#include "engine/effects/ReferenceDelay.h"
#include "engine/effects/VortrixFx.h"
#include "engine/filters/CharacterFilter.h"
#include "engine/filters/ParametricSection.h"
#include "engine/filters/StateVariableFilter.h"
#include "engine/fxrack/FxParameters.h"
#include "engine/fxrack/FxRackTelemetry.h"
#include "engine/fxrack/ImpulseRetireQueue.h"
#include "engine/fxrack/ImpulseReverb.h"
#include "engine/modulation/ModulationFrame.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tembra
{
struct FxMixWeights
{
    float dry = 1.0f;
    float wet = 0.0f;
};

// [any] Dry and wet weights of a mix law at a mix amount (0..1).
FxMixWeights fxMixWeights(float mix, int law) noexcept;

// A stereo delay ring: write one sample, read the sample written `delay`
// writes ago; 0 until that many samples have been written since clear().
// Nothing is read before it was written, so its storage may start as anything.
struct StereoDelayRing
{
    std::span<float> left, right;
    int writePosition = 0;
    int filled = 0;

    // [message] The ring over 2 * length floats of `storage` (left, then right).
    void attach(float* storage, int length)
    {
        const auto n = static_cast<std::size_t>(length);
        left = std::span<float>(storage, n);
        right = std::span<float>(storage + n, n);
        clear();
    }
    void clear() noexcept
    {
        writePosition = 0;
        filled = 0;
    }
    int length() const noexcept { return static_cast<int>(left.size()); }
    void process(float& l, float& r, int delay) noexcept
    {
        const int n = length();
        if (n == 0)
            return;
        delay = delay < 0 ? 0 : (delay > n - 1 ? n - 1 : delay);
        left[static_cast<std::size_t>(writePosition)] = l;
        right[static_cast<std::size_t>(writePosition)] = r;
        if (filled < n)
            ++filled;
        int read = writePosition - delay;
        if (read < 0)
            read += n;
        if (filled > delay)
        {
            l = left[static_cast<std::size_t>(read)];
            r = right[static_cast<std::size_t>(read)];
        }
        else
            l = r = 0.0f;
        if (++writePosition == n)
            writePosition = 0;
    }
};

// What the rack runs: each slot's settings and, of its banks, those in use
// (as FxSlotParameters::copyInUse copies them). The banks sit in the rack's
// zeroed bank storage, bank by bank across the slots, so a bank no slot runs
// is never written and its pages never become resident; nothing reads a bank
// before the intake has copied it.
struct FxRunSlotParameters : FxSlotSettings
{
    ExpandedFxParameters* banks = nullptr; // bank i of this slot at banks[i * fxSlotCount]

    ExpandedFxParameters& bank(int fxType) noexcept { return banks[FxSlotParameters::bankSlot(fxType) * fxSlotCount]; }
    const ExpandedFxParameters& bank(int fxType) const noexcept
    {
        return banks[FxSlotParameters::bankSlot(fxType) * fxSlotCount];
    }
    ExpandedFxParameters& bank(FxKind kind) noexcept { return bank(fxType(kind)); }
    const ExpandedFxParameters& bank(FxKind kind) const noexcept { return bank(fxType(kind)); }

    // [audio] The settings and the banks in use; the other banks keep what they held.
    void copyInUse(const FxSlotParameters& from) noexcept
    {
        static_cast<FxSlotSettings&>(*this) = from;
        bank(from.type) = from.bank(from.type);
        bank(FxSlotParameters::eqInsertBankType) = from.bank(FxSlotParameters::eqInsertBankType);
    }
};

struct FxRunParameters : FxRackSettings
{
    std::array<FxRunSlotParameters, fxSlotCount> slots {};
};

class FxRack
{
public:
    static constexpr int slotCount = fxSlotCount;
    static constexpr int typeCount = 57;
    static constexpr int convolutionLatency = impulseReverbLatency;

    // One polyphase half-band stage: two chains of first-order all-passes.
    struct HalfBand
    {
        std::array<double, 3> a {}, b {}; // section states of branches A and B
        double heldB = 0.0; // down stages: B output of the previous pair
    };

    struct SlotRuntime
    {
        int activeType = 0;
        std::array<std::uint8_t, typeCount> touched {};
        VortrixFx vortrix;
        FerrixFx ferrix;
        GlowmeltFx glowmelt;
        ExpandedFx* expanded = nullptr; // the slot's expanded state; null until one is prepared
        ImpulseReverb* impulse = nullptr;
        ReferenceDelay delay;
        ReferenceOverdrive overdrive;
        float overdriveAmount = -1.0f;
        bool overdriveSelected = false;
        int updateCountdown = 0;
        float toneTrackState = 0.0f;
        bool toneModulated = false; // P1 was non-zero at the last drive update
        // Built in the rack's filter storage when the slot first runs the filter
        // insert (the tone filter type included); null until then.
        CharacterFilter* filterLeft = nullptr;
        CharacterFilter* filterRight = nullptr;
        int filterStages = 32;
        ParametricSection band1, band2;
        float widthGain = 1.0f; // widthGainDb as a gain, set per block
        float allpassCoefficient = 0.0f;
        std::array<std::array<float, 128>, 2> allpassState {};
        std::array<float, 2> dcIn {}, dcOut {};
        // 4x oversampled shaper: two up and two down stages per channel
        std::array<std::array<HalfBand, 4>, 2> shaper {};
        StereoDelayRing dryLine, outputLine;
        bool outputDcBlockOn = false;
        std::array<double, 2> dcBlockIn {}, dcBlockOut {};
        LinearSmoother inputGain, outputGain, mix, onOff;
        int mixLaw = 0;
        float cachedMix = -1.0f;
        float dryWeight = 1.0f, wetWeight = 0.0f;
        // The slot's effect holds nothing it could still play: set by reset(),
        // cleared when the effect is fed signal, set again once it has stayed
        // quiet for restSamples while the slot is off. A slot that is off, faded
        // out and resting skips its effect.
        bool resting = true;
        int quietSamples = 0;
    };

    explicit FxRack(int lane = 0);
    ~FxRack();
    FxRack(const FxRack&) = delete;
    FxRack& operator=(const FxRack&) = delete;

    // [message] Sizes every ring for the rate and resets. Every slot gets its
    // expanded effect state unless states are prepared on demand; then only
    // the slots that already hold one are prepared again.
    void prepare(double sampleRate);
    // [message] On demand, a slot's expanded effect state (about 15 MiB at
    // 48 kHz) is built only by prepareExpandedStates(); a slot of an expanded
    // type without one passes its input through. Set before prepare().
    void setExpandedStatesOnDemand(bool onDemand) noexcept { expandedOnDemand = onDemand; }
    bool expandedStatesOnDemand() const noexcept { return expandedOnDemand; }
    // [message] Builds and prepares the expanded state of every slot in
    // `slotMask` (bit k = slot k) that has none; the audio thread takes them
    // at its next block. Never frees one while the rack lives. Returns the
    // number built.
    int prepareExpandedStates(std::uint32_t slotMask);
    // [any] True for the types an expanded state runs (14-31, 34-56).
    static bool usesExpandedState(int type) noexcept;
    // [any] Bit k set when slot k of the record has such a type.
    static std::uint32_t expandedSlotMask(const FxParameters& p) noexcept;
    // [any] Bit k set when slot k holds a prepared expanded state.
    std::uint32_t expandedStateMask() const noexcept { return ownedMask.load(std::memory_order_acquire); }
    // [audio] Installs the states built since the last block (one load when
    // nothing changed) and re-applies the settings of the rack when any was.
    void adoptExpandedStates() noexcept;
    // [audio] Once per block: copies, validates and applies the settings.
    void setParameters(const FxParameters& p) noexcept;
    // [audio]
    void reset() noexcept;
    void beginAudition() noexcept;
    void snapControlsToParameters() noexcept;
    void setSceneMix(const FxParameters& p) noexcept;
    void setGlobalModulation(const ModulationFrame& frame) noexcept;
    void setStackUnisonControls(const FxParameters& p) noexcept;
    void noteOn() noexcept;
    // [audio] Semitones of the last note from C4 (tone filter key tracking).
    void setKeyOffset(float semitones) noexcept { keyOffset = isFiniteValue(semitones) ? semitones : 0.0f; }
    // [audio] The engine's modulated send amount in graph mode (clamped 0..1).
    void setGraphSendToA(float amount) noexcept;
    void resetSlotAlgorithm(SlotRuntime& slot, FxType type) noexcept;

    // [audio] Signal path.
    void processSample(float& left, float& right) noexcept;
    // [audio] Exactly n calls of processSample over the two arrays (same bits,
    // same state), taken slot by slot: a slot that passes audio through
    // unchanged costs nothing. Global modulation must not change within it.
    void processBlock(float* left, float* right, int n) noexcept;
    void processGraphSample(float& left, float& right, float busALeft, float busARight, float busBLeft,
                            float busBRight, float directLeft, float directRight) noexcept;
    void processSlotRack(float& left, float& right) noexcept;
    void processLinearRack(float& left, float& right) noexcept;
    void processParallelRack(float& left, float& right) noexcept;
    void processSendReturn(float& left, float& right) noexcept;
    void processSlot(int slot, float& left, float& right) noexcept;
    // [audio] n calls of processSlot, one per sample of the arrays.
    void processSlotBlock(int slot, float* left, float* right, int n) noexcept;
    // What a slot's sample reads from its settings and the global modulation
    // alone: the same for every sample of a block.
    struct SlotHeld
    {
        float inGain = 1.0f;     // of the input modulation
        float outGain = 1.0f;    // of the output modulation
        int levelMode = 0;        // 1 the level law, 2 a modulated level
        float levelFactor = 1.0f; // the law's gain, or the modulated level squared
        float levelSquared = 0.0f; // the level squared
        float mixModulation = 0.0f;
        int outputLineDelay = 0;
        bool forceWet = false;
        bool tail = false;
        bool copiesControls = false; // the expanded effect takes the slot's control modulation
    };
    SlotHeld slotHeld(int slot) const noexcept;
    void processSlotHeld(int slot, const SlotHeld& held, float& left, float& right) noexcept;

    // [audio] Meters.
    void beginTelemetryBlock() noexcept;
    static void accumulatePeak(float& accumulator, float left, float right) noexcept;
    // [audio] accumulatePeak over n samples of the two arrays.
    static void accumulatePeakBlock(float& accumulator, const float* left, const float* right, int n) noexcept;
    void endTelemetryBlock(int samples) noexcept;
    static void publishBallistic(std::atomic<float>& meter, float peak, float decay) noexcept;
    // [any]
    FxRackTelemetry getTelemetrySnapshot() const noexcept;
    // [any] 0 dB is exactly unity without a pow.
    static float decibelsToGain(float dB) noexcept { return dB == 0.0f ? 1.0f : std::pow(10.0f, dB / 20.0f); }
    static float gainToDecibels(float gain) noexcept;

    // [message] Releases the impulse responses the audio thread has retired.
    std::size_t releaseRetiredImpulses() noexcept { return retired.releaseAll(); }
    std::size_t retiredImpulsesPending() const noexcept { return retired.pending(); }

    // Inspection.
    int latencySamples() const noexcept { return totalLatency; }
    int branchLatencySamples(int branch) const noexcept { return branchLatency[static_cast<std::size_t>(branch & 3) % 3]; }
    const FxRunParameters& currentParameters() const noexcept { return parameters; }
    const SlotRuntime& slot(int index) const noexcept { return slots[static_cast<std::size_t>(index & 15)]; }
    bool isAnyActive() const noexcept { return anyActive; }
    float levelMatchGain() const noexcept { return matchGain; }
    double preparedSampleRate() const noexcept { return sampleRate; }
    int laneLineLength() const noexcept { return laneA.length(); }
    // Heap bytes of the rings and effect memories after prepare (memory budget).
    std::size_t memoryBytes() const noexcept;

private:
    // [audio] Validates and applies the settings held in `parameters`.
    void applyParameters() noexcept;
    void applySlotSettings(int k) noexcept;
    // [audio, or message in prepare] Builds slot k's filter pair if it has none:
    // constructed in filterMemory, prepared for the rate and reset, as a pair
    // built with the rack and never run would be. Allocates nothing.
    void buildSlotFilters(int k) noexcept;
    void updateInsertCoefficients(int k, SlotRuntime& s) noexcept;
    void processInsert(int k, SlotRuntime& s, float& left, float& right) noexcept;
    float shapeSample(SlotRuntime& s, int channel, float x, int mode, int shape, float amount) noexcept;
    bool holdsTail(int k) const noexcept;
    bool skipsEffect(int k, const SlotRuntime& s) const noexcept;
    int chooseMixLaw(const FxRunSlotParameters& p) const noexcept;
    float slotParameter(int k, int index) const noexcept
    {
        return modulation.fxParameter[static_cast<std::size_t>(k)][static_cast<std::size_t>(index)];
    }

    float cachedSendAmount = -1.0f;
    float cachedSendGain = 0.0f;
    FxRunParameters parameters;
    LargeZeroedBlock bankMemory; // every slot's banks, bank-major (see FxRunSlotParameters)
    // Every slot's filter pair and the pair's work areas, mapped zeroed: a
    // slot that never runs the filter insert costs no page.
    LargeZeroedBlock filterMemory;
    static_assert(alignof(CharacterFilter) <= 64);
    static constexpr std::size_t filterStride = (sizeof(CharacterFilter) + CharacterFilter::storageBytes + 127) / 64 * 64;
    FxModulationFrame modulation {}; // the FX part of the engine's global frame
    double sampleRate = 44100.0;
    double dcCoefficient = 0.0;
    double dcBlocker5Hz = 0.0;
    float keyOffset = 0.0f;
    float toneTrackCoefficient = 0.0f;
    int lane = 0;
    int restSamples = 8 * 44100; // 8 s: longer than any echo the effects can hold
    std::array<SlotRuntime, slotCount> slots;
    ImpulseRetireQueue retired;

    // Expanded states: owned and built by the message thread, published by
    // pointer and counter, taken by the audio thread in adoptExpandedStates().
    bool takeExpandedStates() noexcept;
    bool expandedOnDemand = false;
    std::array<std::unique_ptr<ExpandedFx>, slotCount> ownedExpanded;
    std::array<std::atomic<ExpandedFx*>, slotCount> publishedExpanded {};
    std::atomic<std::uint32_t> ownedMask {0};
    std::atomic<std::uint32_t> expandedPublications {0};
    std::uint32_t adoptedPublications = 0;

    LinearSmoother parallelMixSmoother;
    // The storage of every delay ring (the slots' dry and output lines, the
    // lanes), mapped zeroed: a page becomes resident when a ring first writes
    // it, so the lanes of routings not in use and the lines of idle slots cost
    // nothing.
    LargeZeroedBlock ringMemory;
    StereoDelayRing laneA, laneB;
    std::array<int, 3> branchLatency {};
    int mainLatency = 0;
    LinearSmoother sendSmoother, returnSmoother, drySmoother;
    float inputPower = 0.0f, outputPower = 0.0f, matchGain = 1.0f, matchCoefficient = 0.0f;
    int totalLatency = 0;
    bool anyActive = false;
    std::array<float, 4> graphInputs {};
    int settleCount = 0;
    std::array<StateVariableFilter, 8> crossover; // low-pass 0..3 (L1, R1, L2, R2), high-pass 4..7

    // Meters: block accumulators, then the published values
    std::array<float, slotCount> inputPeak {}, outputPeak {}, activity {};
    float laneAPeak = 0.0f, laneBPeak = 0.0f, rackPeak = 0.0f, spareRackPeak = 0.0f;
    std::array<std::atomic<float>, slotCount> inputMeter {}, outputMeter {}, activityMeter {};
    std::atomic<float> laneAMeter {0.0f}, laneBMeter {0.0f}, rackMeter {0.0f};
};
} // namespace tembra
