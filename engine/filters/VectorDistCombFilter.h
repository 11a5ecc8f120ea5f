// Vector distortion comb: a saturating comb whose recirculating path is a
// fitted circuit model - a fourth-order recursion with five-tap kernels at
// one and at two comb periods, designed at 96 kHz and re-tuned to the
// running rate. The period follows a pitch control; a change of period
// cross-fades from the running kernel to a fresh one; a tone stage
// low-passes the result. The filter runs at twice the base rate, with
// half-band conversion when the caller's rate differs. No response function.
//
// Storage: both kernels hear the same input, so they share one input
// history; the kernel being faded in keeps its few outputs in a short ring
// and hands them to the long one when it takes over (lags read exactly as
// with two full histories). The ring holds one fade (5 ms); in a fixed area
// lent by an owner, fades at very high rates shorten to what it holds.
#pragma once

#include "engine/filters/HalfbandChains.h"
#include "engine/filters/KernelWorkArea.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tembra
{
class VectorDistCombFilter
{
public:
    static constexpr int historyLength = 16400;
    static constexpr int maxValidCount = 16399;
    static constexpr int maxDelay = 8192;
    static constexpr int numCoefficients = 29;
    static constexpr double designRate = 96000.0;
    static constexpr float characterPlane = 0.2865497f;

    static const std::array<double, 5> resonanceKnots_;
    static const std::array<std::array<std::array<double, 32>, 5>, 2> nodes_;
    static const std::array<std::array<std::array<double, 33>, 33>, 4> safeScale_; // [interval][resonance][character]

    VectorDistCombFilter() = default;
    VectorDistCombFilter(const VectorDistCombFilter&) = delete;
    VectorDistCombFilter& operator=(const VectorDistCombFilter&) = delete;

    static constexpr std::size_t historyBytes
        = KernelStorage::aligned(historyLength * sizeof(float)) + KernelStorage::aligned(historyLength * sizeof(double));

    // [any] Bytes of history memory at a base rate (a full fade).
    static std::size_t storageBytes(double baseRate) noexcept;
    // [message or audio] Internal rate 2 x max(baseRate, 8000); sizes the
    // histories and resets; forgets the controls. With a lent area of at
    // least historyBytes plus a few entries nothing is allocated.
    void prepare(double sampleRate, double baseRate, KernelWorkArea lent = {});
    // [audio] Clears the audio state; coefficients stay.
    void reset() noexcept;
    // [audio] Cutoff Hz, resonance, pitch and character 0..1, headroom flag.
    void set(float cutoffHz, float resonance, float pitch, float character, bool headroom) noexcept;
    // [audio] One sample at the caller's rate.
    float process(float input) noexcept;
    // [audio] One sample at the internal rate: drive and cross-fade.
    float step(float input) noexcept;

    double internalSampleRate() const noexcept { return internalRate; }
    int rateMode() const noexcept { return mode; }
    int activeDelay() const noexcept { return active.delay; }
    int requestedDelayValue() const noexcept { return requestedDelay; }
    bool fading() const noexcept { return fadeCounter > 0; }
    int fadeLength() const noexcept;
    double retuneAlpha() const noexcept { return alpha; }
    double driveGainValue() const noexcept { return driveGain; }
    const std::array<double, numCoefficients>& coefficients() const noexcept { return coefficient; }
    std::size_t ownedBytes() const noexcept { return storage.ownedBytes(); }

    // [any] The comb delay in samples (1..8192) for a pitch at internal rate R.
    static int delayForPitch(float pitch, double internalRate) noexcept;

private:
    struct Kernel
    {
        std::int32_t validCount = 0;
        std::int32_t delay = 1;
        double previousTone = 0.0; // y'
        double ic1 = 0.0, ic2 = 0.0;
    };
    struct Ring
    {
        double* data = nullptr;
        std::int32_t length = 0;
        std::int32_t position = 0; // the slot of this step
    };

    static void clearKernel(Kernel& k) noexcept { k = { 0, k.delay, 0.0, 0.0, 0.0 }; }
    float stepCircuit(Kernel& kernel, Ring& ring) noexcept;
    void adaptCoefficients() noexcept;
    void stabiliseFeedback() noexcept;
    void handOver() noexcept;

    std::array<double, numCoefficients> coefficient {};
    double internalRate = 96000.0, callerRate = 96000.0, alpha = 0.0;
    std::int32_t mode = 0;
    double cutoffFactor = 1.0, toneG = 0.0, toneLoopGain = 1.0, toneDamping = 2.0;
    double leakOmega = 0.0, leakPhase = 0.0;
    double driveGain = 1.0;
    bool headroom = false;
    Kernel active, incoming;
    std::int32_t requestedDelay = 1;
    std::int32_t fadeCounter = 0;
    float lastResonance = -1.0f, lastCharacter = -1.0f, lastPitch = -1.0f, lastCutoff = -1.0f;
    bool pairFlag = false;
    float storedFirst = 0.0f, storedSecond = 0.0f;
    HalfbandChains upConverter, downConverter;
    double downDelay = 0.0, upDelay = 0.0;

    float* inputs = nullptr;   // shared input history, historyLength entries
    std::int32_t inputPosition = 0;
    Ring longRing, shortRing; // outputs of the active and of the incoming kernel
    KernelStorage storage;
};
} // namespace tembra
