// Foundry copies side by side, W lanes: what the copies hand the lanes
// (FoundryLanes, made per copy in FoundryLanes.cpp) and the samples' steps,
// for the kernels' files (FoundryLanes.cpp at four lanes,
// ArchitectureLanesWide.cpp at eight) after they choose the instruction set.
#pragma once

#include "engine/oscillators/sources/ArchitectureLaneSteps.h"

namespace tembra::architectureLanes
{
// What W Foundry copies step side by side, one lane each: the state, then
// the values their held increment and controls make.
struct FoundryLanes : MainLanes
{
    alignas(64) double partnerPhase[maxLanes];
    alignas(64) double thirdPhase[maxLanes];
    alignas(64) double partnerStep[maxLanes]; // clampIncrement(inc * secondRatio)
    alignas(64) double thirdStep[maxLanes];   // clampIncrement(inc * thirdRatio)
    alignas(64) double partnerFade[maxLanes];
    alignas(64) double thirdFade[maxLanes];
    alignas(64) double partnerGain[maxLanes]; // 0.08 + 0.36 (1 - P3)
    alignas(64) double thirdGain[maxLanes];   // 0.08 + 0.36 P3
    alignas(64) double outputScale[maxLanes]; // the source's gain after the drive
    WaveLanes main, partner, third;                                 // saw, pulse and sine
    TriangleWaveLanes triangleMain, trianglePartner, triangleThird; // triangle
    DriveLanes drive;
    alignas(32) float toneA1[maxLanes];
    alignas(32) float toneA2[maxLanes];
    alignas(32) float toneA3[maxLanes];
    alignas(32) float toneIc1[maxLanes];
    alignas(32) float toneIc2[maxLanes];
    alignas(32) float toneBandPass[maxLanes];
    alignas(32) float toneLowPass[maxLanes];
};

// Eight lanes (AVX-512; ArchitectureLanesWide.cpp).
void foundryLanesEight(FoundryLanes& s, SourceShape shape, float (*out)[chunk], int m) noexcept;

namespace
{
// A basic wave of the shape at the held terms of one of the three.
template <SourceShape Shape, typename D>
[[gnu::always_inline]] inline D foundryWave(const WaveLanes& w, const TriangleWaveLanes& triangle, D x) noexcept
{
    if constexpr (Shape == SourceShape::triangle)
        return triangleLanes(triangle, x);
    else
        return sparseWaveLanes<Shape>(w, x);
}

// m samples of W Foundry copies: per sample the read and phase advance, the
// three waves and their phases, the mix, the tone filter (toneStep's float
// steps); then (runSourceLanes' second pass) the drive, the gain and the DC
// block, in every lane.
template <int W, SourceShape Shape>
void foundryLanes(FoundryLanes& s, float (*out)[chunk], int m) noexcept
{
    using D = typename LaneTypes<W>::D;
    using F = typename LaneTypes<W>::F;
    MainLaneState<D> lane(s);
    D partnerPhase = load<D>(s.partnerPhase);
    D thirdPhase = load<D>(s.thirdPhase);
    DriveHistory<D> history(s.drive);
    F ic1 = load<F>(s.toneIc1);
    F ic2 = load<F>(s.toneIc2);
    F bandPass = load<F>(s.toneBandPass);
    F lowPass = load<F>(s.toneLowPass);
    const F a1 = load<F>(s.toneA1);
    const F a2 = load<F>(s.toneA2);
    const F a3 = load<F>(s.toneA3);
    const auto source = [&]() __attribute__((always_inline)) {
        const D r = lane.readAndAdvance();
        // The three waves, then their phases.
        const D w1 = foundryWave<Shape>(s.main, s.triangleMain, r);
        const D w2 = load<D>(s.partnerFade) * foundryWave<Shape>(s.partner, s.trianglePartner, partnerPhase);
        const D w3 = load<D>(s.thirdFade) * foundryWave<Shape>(s.third, s.triangleThird, thirdPhase);
        partnerPhase = fracLanes(partnerPhase + load<D>(s.partnerStep));
        thirdPhase = fracLanes(thirdPhase + load<D>(s.thirdStep));
        const D mix = (0.52 * w1 + load<D>(s.partnerGain) * w2) + load<D>(s.thirdGain) * w3;
        // The tone filter.
        const F e = toFloat(mix) - ic2;
        bandPass = a1 * ic1 + a2 * e;
        lowPass = (ic2 + a2 * ic1) + a3 * e;
        ic1 = 2.0f * bandPass - ic1;
        ic2 = 2.0f * lowPass - ic2;
        return 1.8 * toDouble(lowPass);
    };
    const auto finish = [&](D y) __attribute__((always_inline)) {
        const F driven = driveLanes(s.drive, y, history);
        return gainAndDcBlock(driven, load<D>(s.outputScale), lane);
    };
    runSourceLanes<W>(source, finish, out, m);
    lane.storeTo(s);
    store(s.partnerPhase, partnerPhase);
    store(s.thirdPhase, thirdPhase);
    history.storeTo(s.drive);
    store(s.toneIc1, ic1);
    store(s.toneIc2, ic2);
    store(s.toneBandPass, bandPass);
    store(s.toneLowPass, lowPass);
}

// foundryLanes of the shape.
template <int W>
[[gnu::always_inline]] inline void foundryLanesOf(FoundryLanes& s, SourceShape shape, float (*out)[chunk],
                                                  int m) noexcept
{
    switch (shape)
    {
        case SourceShape::pulse: foundryLanes<W, SourceShape::pulse>(s, out, m); break;
        case SourceShape::sine: foundryLanes<W, SourceShape::sine>(s, out, m); break;
        case SourceShape::triangle: foundryLanes<W, SourceShape::triangle>(s, out, m); break;
        default: foundryLanes<W, SourceShape::saw>(s, out, m); break;
    }
}
} // namespace
} // namespace tembra::architectureLanes
