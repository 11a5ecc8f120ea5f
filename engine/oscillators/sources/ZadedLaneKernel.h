// Zaded copies side by side, W lanes: what the copies hand the lanes
// (ZadedLanes, made per copy in ZadedLanes.cpp) and the samples' steps, for
// the kernels' files (ZadedLanes.cpp at four lanes, ArchitectureLanesWide.cpp
// at eight) after they choose the instruction set.
#pragma once

#include "engine/oscillators/sources/ArchitectureLaneSteps.h"

namespace tembra::architectureLanes
{
// What W Zaded copies step side by side, one lane each: the state, then the
// values their held increment and controls make.
struct ZadedLanes : MainLanes
{
    alignas(64) double subPhase[maxLanes];
    alignas(64) double drift[4][maxLanes]; // the drift phases A to D
    alignas(64) double driftIncrement[4][maxLanes];
    alignas(64) double motion[maxLanes];     // P3: the motion is P3 sine(drift A)
    alignas(64) double fade[maxLanes];       // fadeA
    alignas(64) double position[maxLanes];   // p
    alignas(64) double layerBase[maxLanes];  // 0.15 + 0.52 p
    alignas(64) double layerWidth[maxLanes]; // without motion
    alignas(64) double layerStep[maxLanes];  // clampIncrement(inc)
    alignas(64) double layerStepTop[maxLanes];
    alignas(64) double halfStep[maxLanes]; // clampIncrement(inc / 2)
    alignas(64) double halfStepTop[maxLanes];
    alignas(64) double half[maxLanes];         // inc / 2
    alignas(64) double layerGain[maxLanes];    // 0.57 P2
    alignas(64) double subGain[maxLanes];      // 0.54 P1
    alignas(64) double harmonicGain[maxLanes]; // C fadeA
    alignas(64) double harmonicOn[maxLanes];   // all bits set where 2 inc < 0.45
    alignas(64) double outputScale[maxLanes];  // the source's gain after the drive
    WaveLanes wave;
    DriveLanes drive;
};

// Eight lanes (AVX-512; ArchitectureLanesWide.cpp).
void zadedLanesEight(ZadedLanes& s, SourceShape shape, bool motion, float (*out)[chunk], int m) noexcept;

namespace
{
// stepDriftPhase in every lane: the increment added, 1 off once it reaches 1.
template <typename D>
[[gnu::always_inline]] inline D driftStepLanes(D x, D increment) noexcept
{
    const D y = x + increment;
    return y - keep(y >= 1.0, splat<D>(1.0));
}

// m samples of W Zaded copies: per sample the read and phase advance, the
// motion (Motion: the third detail is up), the circuit; then
// (runSourceLanes' second pass) the drive, the gain and the DC block, in
// every lane.
template <int W, SourceShape Shape, bool Motion>
void zadedLanes(ZadedLanes& s, float (*out)[chunk], int m) noexcept
{
    using D = typename LaneTypes<W>::D;
    using F = typename LaneTypes<W>::F;
    const D zero {}, one = splat<D>(1.0);
    MainLaneState<D> lane(s);
    D subPhase = load<D>(s.subPhase);
    D driftA = load<D>(s.drift[0]);
    D driftB = load<D>(s.drift[1]);
    D driftC = load<D>(s.drift[2]);
    D driftD = load<D>(s.drift[3]);
    DriveHistory<D> history(s.drive);
    const auto source = [&]() __attribute__((always_inline)) {
        const D r = lane.readAndAdvance();
        D bent, main, layerWidth;
        if constexpr (Motion)
        {
            // The drift phases step inline, then the motion reads phase A.
            driftA = driftStepLanes(driftA, load<D>(s.driftIncrement[0]));
            driftB = driftStepLanes(driftB, load<D>(s.driftIncrement[1]));
            driftC = driftStepLanes(driftC, load<D>(s.driftIncrement[2]));
            driftD = driftStepLanes(driftD, load<D>(s.driftIncrement[3]));
            const D motion = load<D>(s.motion) * sineLanes(driftA);
            const D bend = 0.025 * motion * load<D>(s.fade) * sineLanes(r);
            bent = fracLanes(r + bend);
            if constexpr (Shape == SourceShape::pulse)
            {
                // The pulse's amount moves with the motion (rounded to float as the wave takes it).
                const D amount = throughFloat(clampLanes(load<D>(s.position) + 0.14 * motion, zero, one));
                const D width = 0.5 - 0.42 * amount;
                main = throughFloat(
                    pulseLanes(wrapPhases(bent), width, load<D>(s.wave.step), load<D>(s.wave.stepTop)));
            }
            else
                main = waveLanes<Shape>(s.wave, bent);
            const D spread = clampLanes(load<D>(s.layerBase) + 0.12 * motion, zero, one);
            layerWidth = 0.5 - 0.42 * spread;
        }
        else
        {
            // No motion: the bend adds a zero, the widths hold.
            bent = fracLanes(r);
            main = waveLanes<Shape>(s.wave, bent);
            layerWidth = load<D>(s.layerWidth);
        }
        const D layer = pulseLanes(fracLanes(r + 0.125), layerWidth, load<D>(s.layerStep), load<D>(s.layerStepTop));
        const D square = pulseLanes(subPhase, splat<D>(0.5), load<D>(s.halfStep), load<D>(s.halfStepTop));
        subPhase = fracLanes(subPhase + load<D>(s.half));
        const D h = keep(loadMask<D>(s.harmonicOn), 0.08 * sineLanes(fracLanes(2.0 * r + 0.13)));
        return ((0.82 * main + load<D>(s.layerGain) * layer) + load<D>(s.subGain) * square)
            + load<D>(s.harmonicGain) * h;
    };
    const auto finish = [&](D y) __attribute__((always_inline)) {
        const F driven = driveLanes(s.drive, y, history);
        return gainAndDcBlock(driven, load<D>(s.outputScale), lane);
    };
    runSourceLanes<W>(source, finish, out, m);
    lane.storeTo(s);
    store(s.subPhase, subPhase);
    store(s.drift[0], driftA);
    store(s.drift[1], driftB);
    store(s.drift[2], driftC);
    store(s.drift[3], driftD);
    history.storeTo(s.drive);
}

template <int W, bool Motion>
[[gnu::always_inline]] inline void zadedLanesMoving(ZadedLanes& s, SourceShape shape, float (*out)[chunk],
                                                    int m) noexcept
{
    switch (shape)
    {
        case SourceShape::pulse: zadedLanes<W, SourceShape::pulse, Motion>(s, out, m); break;
        case SourceShape::sine: zadedLanes<W, SourceShape::sine, Motion>(s, out, m); break;
        default: zadedLanes<W, SourceShape::saw, Motion>(s, out, m); break;
    }
}

// zadedLanes of the shape, with or without the motion.
template <int W>
[[gnu::always_inline]] inline void zadedLanesOf(ZadedLanes& s, SourceShape shape, bool motion, float (*out)[chunk],
                                                int m) noexcept
{
    if (motion)
        zadedLanesMoving<W, true>(s, shape, out, m);
    else
        zadedLanesMoving<W, false>(s, shape, out, m);
}
} // namespace
} // namespace tembra::architectureLanes
