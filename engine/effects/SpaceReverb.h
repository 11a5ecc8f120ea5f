// Space reverb, FX type 14: twelve modes ("Room", "Hall", "Plate", "Spring",
// "Cave", "Cosmic", "Shimmer", "Reverse", "Gated", "Dual", "Ducked",
// "Distorted") over the slot's shared input history.
//
// Three settings replace the whole algorithm, in this order: the tank circuit
// runs the DiffusionTank (its 13 circuit controls glided and modulated, set
// every 16 samples); mode 6 runs the DarknessShimmer; the moving-space switch
// runs the VectorSpace186 network. Otherwise twelve early reflections are read
// from the history, a late network chosen by the mode (SpatialReverb, or the
// DispersiveSpring for Spring; Dual blends a second, Plate SpatialReverb) is
// fed from the pre-delayed history, early and late are blended by EARLY /
// LATE, then the mode's gate or ducker, a three-band output tone and stereo
// width apply. The final high cut (D22) follows on the common and shimmer
// paths: a Butterworth state-variable low-pass that fades in between 20000 and
// 19000 Hz and is bypassed exactly at 20000 Hz.
//
// The slot (ExpandedFx) owns one SpaceReverb and dispatches to it; this class
// reads the slot's controls, details, followers and history as its friend.
#pragma once

#include "engine/effects/DarknessShimmer.h"
#include "engine/effects/DiffusionTank.h"
#include "engine/effects/DispersiveSpring.h"
#include "engine/effects/FxHistoryView.h"
#include "engine/effects/SpatialReverb.h"
#include "engine/effects/VectorSpace186.h"

#include <array>
#include <vector>

namespace tembra
{
class ExpandedFx;

class SpaceReverb
{
public:
    enum class Mode
    {
        room = 0, hall, plate, spring, cave, cosmic, shimmer, reverse, gated, dual, ducked, distorted
    };

    // [message] Prepares every network for the slot's (clamped) rate.
    void prepare(double sampleRate);
    // [audio] Clears every network and state; coefficients are recomputed on the next sample.
    void reset() noexcept;

    // [audio] Pre-section of the slot: true when the tank or shimmer path took the sample.
    bool runCircuit(ExpandedFx& slot, float& left, float& right) noexcept;
    // [audio] The common path: early reflections, late network, blend, gate or ducker, tone, width.
    void space(const ExpandedFx& slot, float& left, float& right) noexcept;
    // [audio] Final high cut at `cutoffHz` (D22).
    void highCut(float& left, float& right, float cutoffHz) noexcept;

    // [audio] Hands the slot's stored record to the shimmer reverb (mode 6, tank off).
    void setShimmerParameters(const ExpandedFxParameters& record) noexcept;
    // [audio] The rack's slot-disabled flag for the first shimmer reverb, when one exists.
    void setShimmerSlotDisabled(bool disabled) noexcept;
    const DarknessShimmer* shimmer() const noexcept { return shimmers.empty() ? nullptr : &shimmers.front(); }
    // The second late network; the pitch type's crystal echo borrows it (one type runs at a time).
    SpatialReverb& secondNetwork() noexcept { return dualReverb; }

    std::size_t memoryBytes() const noexcept;

private:
    void tankPath(ExpandedFx& slot, float& left, float& right) noexcept;
    void movingSpace(const ExpandedFx& slot, float& left, float& right) noexcept;
    void updateToneCoefficients(const std::array<float, 24>& details) noexcept;

    // A history read worked out ahead: whole delay and fraction, as FxHistoryView::read
    // splits them. The reads of the late input, the dual network and the early
    // reflections stay put while PREDELAY, SIZE, REVERSE RISE and the mode rest.
    struct HistoryTap
    {
        std::int32_t index = 0;
        float fraction = 0.0f;
        std::int32_t channel = 0;
        bool silent = false; // a non-finite delay reads 0
    };
    static HistoryTap planTap(int channel, double delaySamples, std::int32_t historyLength) noexcept;
    static float readTap(const FxHistoryView& history, const HistoryTap& tap) noexcept;
    static void readTaps(const FxHistoryView& history, const HistoryTap* taps, float* out, int count, bool inside,
                         std::int32_t deepest) noexcept;
    void planReads(const FxHistoryView& history, Mode mode, float pre, float ms, float size, float rise) noexcept;

    // Settings
    double sampleRate = 48000.0;
    // Networks
    DiffusionTank spaceTank;
    SpatialReverb spaceReverb, dualReverb;
    VectorSpace186 movingSpaceNetwork;
    DispersiveSpring springNetwork;
    std::vector<DarknessShimmer> shimmers; // exactly one after prepare()
    // Tank path
    std::array<float, 13> tankValues {};
    std::int32_t tankCountdown = 0;
    // Output tone and early reflections
    std::array<float, 2> toneLowState {}, toneHighState {}, earlyToneState {};
    float lowCrossover = 0.0f, highCrossover = 0.0f, lowLevel = 1.0f, midLevel = 1.0f, highLevel = 1.0f;
    float earlyToneCoefficient = 0.0f;
    // Gate
    float gateGain = 0.0f;
    std::int32_t gateHold = 0;
    // Planned history reads (late input: pairs L, R; early: four a reflection)
    std::array<HistoryTap, 64> lateTaps {};
    std::array<HistoryTap, 2> dualTaps {};
    std::array<HistoryTap, 48> earlyTaps {};
    std::array<float, 12> earlyGains {};
    std::int32_t lateTapCount = 0, planDeepest = 0, planLength = -1;
    bool planSilent = false;
    float planPre = 0.0f, planMs = 0.0f, planSize = 0.0f, planRise = 0.0f;
    Mode planMode = Mode::room;
    // High cut
    std::array<std::array<float, 2>, 2> highCutState {};
    float highCutA1 = 0.0f, highCutA2 = 0.0f, highCutA3 = 0.0f;
    std::int32_t highCutCountdown = 0;
};
} // namespace tembra
