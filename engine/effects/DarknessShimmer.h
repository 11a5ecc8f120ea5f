// Shimmer reverb: the "Shimmer" mode of the space reverb.
//
// Input HOLD (a 0.15 s capture looped with a 6 ms splice correction) -> input
// pitch shifter (PITCH, SHIFT MIX) -> per-channel DC blocker, low cut and
// damping -> pre-delay -> four-stage all-pass diffuser -> eight-line feedback
// delay network mixed by a Walsh-Hadamard matrix. SIZE sets the line lengths,
// which a triangle or sample-and-hold modulator moves (MOD S&H / TRI, MOD
// RATE); lines lose 60 dB in DECAY seconds. The cascade feeds a pitch-shifted
// copy of the network's sum back into it under a peak limiter that never lets
// the network hold more than twice a decaying input peak. The output is gated
// (GATE THRESH / ATTACK / RELEASE), ducked by the input level and widened.
// Wet only; the slot applies its high cut afterwards.
//
// The alternative "Zaded" circuit (shimmerWidthLaw) uses shorter lines with a
// first-order all-pass interpolator, one-pole line damping that darkens longer
// lines, a signed output matrix and a power-preserving width law.
//
// HOLD on silence: once the 0.15 s capture proves silent the output fades to 0
// over 10 ms, the network is emptied once, and the output stays muted until
// HOLD is released. While the rack reports the slot disabled (it then feeds
// silence), a HOLD press waits and a running capture pauses, so the muted
// input never becomes the held loop.
#pragma once

#include "engine/core/LinearSmoother.h"
#include "engine/effects/ExpandedFxParameters.h"
#include "engine/effects/ShimmerPitchShifter.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tembra
{
class DarknessShimmer
{
public:
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double z1 = 0.0, z2 = 0.0;

        float process(float x) noexcept;
        void lowpass(double sampleRate, float cutoff) noexcept;
        void highpass(double sampleRate, float cutoff) noexcept;
        void clear() noexcept { z1 = z2 = 0.0; }
    };

    struct Delay
    {
        std::vector<float> buffer;
        std::int32_t writeIndex = 0;
        std::int32_t filled = 0;

        float read(double delay) const noexcept;
        void push(float x) noexcept;
        void clear() noexcept { writeIndex = filled = 0; }
        std::int32_t length() const noexcept { return static_cast<std::int32_t>(buffer.size()); }
    };

    DarknessShimmer();

    // [message] Sizes every line for the rate (non-finite -> 48000, clamped to
    // 8000..384000), prepares the shifters and smoothers, re-applies the stored
    // record and resets.
    void prepare(double sampleRate);
    // [audio] Stores the record; control values are validated against the space
    // type's catalogue entry and become smoother targets.
    void setParameters(const ExpandedFxParameters& record) noexcept;
    // [audio] Clears lines, filters and HOLD state; controls snap to the record.
    void reset() noexcept;
    // [audio] One stereo sample in place; passes the samples through before prepare().
    void processSample(float& left, float& right) noexcept;

    // [audio] The rack tells the first shimmer of a slot whether the slot is disabled.
    void setSlotDisabled(bool disabled) noexcept { slotDisabled = disabled; }
    bool isSlotDisabled() const noexcept { return slotDisabled; }

    std::size_t memoryBytes() const noexcept;
    float control(int index) const noexcept { return controls[static_cast<std::size_t>(index & 15)]; }

    // Normalised modulation offsets, written by the slot before every sample.
    std::array<float, 16> controlModulation {};

private:
    float randomBipolar() noexcept;
    void updateControls() noexcept;
    void updateCoefficients(float size) noexcept;
    void inputHold(float& left, float& right) noexcept;
    void clearNetwork() noexcept;

    double sampleRate = 48000.0;
    double modPhase = 0.0;
    ExpandedFxParameters parameters;
    std::array<LinearSmoother, 16> controlSmoothers;
    std::array<float, 16> controls {};
    std::array<Delay, 2> predelayLines;
    std::array<std::array<Delay, 4>, 2> diffusers;
    std::array<Delay, 8> networkLines;
    std::array<std::array<Biquad, 2>, 10> lineFilters; // [pair][0 high-pass, 1 low-pass]
    std::array<std::vector<float>, 2> holdBuffers;
    ShimmerPitchShifter inputShifter;
    ShimmerPitchShifter feedbackShifter;
    LinearSmoother holdMix, sizeSmoother, outputLevel, cascadeLevel;
    std::array<Biquad, 4> cascadeFilters; // high-pass L, low-pass L, high-pass R, low-pass R
    std::array<float, 8> lineLength {}, lineLengthStep {}, lineGain {};
    std::array<float, 2> dcState {};
    std::int32_t captureIndex = 0, loopIndex = 0;
    std::int32_t coefficientCountdown = 0;
    std::uint32_t randomState = 0x73A4261Du;
    float sampleHold = 0.0f;
    float gateLevel = 1.0f;
    float gateFollower = 0.0f, duckFollower = 0.0f;
    std::array<float, 2> gateFollowerCoefficients {}, duckFollowerCoefficients {};
    float dcCoefficient = 0.0f;
    float gateAttack = 0.0f, gateRelease = 0.0f, gateThreshold = 0.0f;
    float capturedPeak = 0.0f;
    float limiterReference = 0.0f, limiterDecay = 1.0f;
    float zadedDamping = 0.0f;
    bool capturing = false, looping = false, holdEngaged = false;
    bool lowCutOn = true, dampingOn = true;
    bool coefficientsReady = false, clearRequested = false, limiterPrimed = false;
    bool slotDisabled = false;
};
} // namespace tembra
