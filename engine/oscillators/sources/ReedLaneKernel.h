// Reed copies side by side, W lanes: what the copies hand the lanes
// (ReedLanes, made per copy in ReedLanes.cpp) and the samples' steps, for
// the kernels' files (ReedLanes.cpp at four lanes, ArchitectureLanesWide.cpp
// at eight) after they choose the instruction set.
#pragma once

#include "engine/oscillators/sources/ArchitectureLaneSteps.h"

namespace tembra::architectureLanes
{
// What W Reed copies step side by side, one lane each: the state, then the
// values their held increment and controls make.
struct ReedLanes : MainLanes
{
    alignas(64) double subPhase[maxLanes];
    alignas(64) double thirdPhase[maxLanes];
    alignas(64) double bend[maxLanes]; // 0.035 C fadeA
    alignas(64) double layerWidth[maxLanes];
    alignas(64) double layerStep[maxLanes];
    alignas(64) double layerStepTop[maxLanes];
    alignas(64) double halfStep[maxLanes]; // clampIncrement(inc / 2)
    alignas(64) double halfStepTop[maxLanes];
    alignas(64) double quarterStep[maxLanes]; // clampIncrement(inc / 4)
    alignas(64) double quarterStepTop[maxLanes];
    alignas(64) double half[maxLanes];     // inc / 2
    alignas(64) double quarter[maxLanes];  // inc / 4
    alignas(64) double range[maxLanes];    // 2 P2
    alignas(64) double rangeLow[maxLanes]; // all bits set where the range is below 1
    alignas(64) double mainGain[maxLanes];
    alignas(64) double layerGain[maxLanes];
    alignas(64) double subGain[maxLanes];
    alignas(64) double outputScale[maxLanes]; // the source's gain after the drive
    WaveLanes wave;
    DriveLanes drive;
};

// Eight lanes (AVX-512; ArchitectureLanesWide.cpp).
void reedLanesEight(ReedLanes& s, SourceShape shape, float (*out)[chunk], int m) noexcept;

namespace
{
// m samples of W Reed copies: per sample the read and phase advance, the
// circuit (basic wave, layer pulse, sub pulses); then (runSourceLanes'
// second pass) the drive, the gain and the DC block, in every lane.
template <int W, SourceShape Shape>
void reedLanes(ReedLanes& s, float (*out)[chunk], int m) noexcept
{
    using D = typename LaneTypes<W>::D;
    using F = typename LaneTypes<W>::F;
    MainLaneState<D> lane(s);
    D subPhase = load<D>(s.subPhase);
    D thirdPhase = load<D>(s.thirdPhase);
    DriveHistory<D> history(s.drive);
    const auto source = [&]() __attribute__((always_inline)) {
        const D r = lane.readAndAdvance();
        // The circuit.
        const D main = waveLanes<Shape>(s.wave, fracLanes(r + load<D>(s.bend) * sineLanes(r)));
        const D layer =
            pulseLanes(fracLanes(r + 0.11), load<D>(s.layerWidth), load<D>(s.layerStep), load<D>(s.layerStepTop));
        const D d2 = load<D>(s.halfStep), top2 = load<D>(s.halfStepTop);
        const D d4 = load<D>(s.quarterStep), top4 = load<D>(s.quarterStepTop);
        const D square1 = pulseLanes(subPhase, splat<D>(0.5), d2, top2);
        const D square2 = pulseLanes(thirdPhase, splat<D>(0.5), d4, top4);
        const D narrow2 = pulseLanes(thirdPhase, splat<D>(0.248), d4, top4);
        const D range = load<D>(s.range);
        const D low = square1 + range * (square2 - square1);
        const D high = square2 + (range - 1.0) * (narrow2 - square2);
        const D sub = loadMask<D>(s.rangeLow) ? low : high;
        subPhase = fracLanes(subPhase + load<D>(s.half));
        thirdPhase = fracLanes(thirdPhase + load<D>(s.quarter));
        return (main * load<D>(s.mainGain) + load<D>(s.layerGain) * layer) + load<D>(s.subGain) * sub;
    };
    const auto finish = [&](D y) __attribute__((always_inline)) {
        const F driven = driveLanes(s.drive, y, history);
        return gainAndDcBlock(driven, load<D>(s.outputScale), lane);
    };
    runSourceLanes<W>(source, finish, out, m);
    lane.storeTo(s);
    store(s.subPhase, subPhase);
    store(s.thirdPhase, thirdPhase);
    history.storeTo(s.drive);
}

// reedLanes of the shape.
template <int W>
[[gnu::always_inline]] inline void reedLanesOf(ReedLanes& s, SourceShape shape, float (*out)[chunk], int m) noexcept
{
    switch (shape)
    {
        case SourceShape::pulse: reedLanes<W, SourceShape::pulse>(s, out, m); break;
        case SourceShape::sine: reedLanes<W, SourceShape::sine>(s, out, m); break;
        default: reedLanes<W, SourceShape::saw>(s, out, m); break;
    }
}
} // namespace
} // namespace tembra::architectureLanes
