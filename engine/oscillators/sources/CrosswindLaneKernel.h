// Crosswind copies side by side, W lanes: what the copies hand the lanes
// (CrosswindLanes, made per copy in CrosswindLanes.cpp) and the samples'
// steps, for the kernels' files (CrosswindLanes.cpp at four lanes,
// ArchitectureLanesWide.cpp at eight) after they choose the instruction set.
#pragma once

#include "engine/oscillators/sources/ArchitectureLaneSteps.h"

namespace tembra::architectureLanes
{
// What W Crosswind copies step side by side, one lane each: the state, then
// the values their held increment and controls make.
struct CrosswindLanes : MainLanes
{
    alignas(64) double partnerPhase[maxLanes];
    alignas(64) double syncedPhase[maxLanes];
    alignas(64) double pendingSync[maxLanes]; // the sync correction for the next sample (a float)
    alignas(64) double step[maxLanes];        // the clamped increment
    alignas(64) double partnerStep[maxLanes]; // clampIncrement(inc * secondRatio)
    alignas(64) double syncStart[maxLanes];   // the partner's wave at phase 0
    alignas(64) double syncFade[maxLanes];
    alignas(64) double detune[maxLanes];    // P3: from the partner to the synced wave
    alignas(64) double dryGain[maxLanes];   // 1 - C
    alignas(64) double character[maxLanes]; // C
    alignas(64) double ringFade[maxLanes];
    alignas(64) double mixGain[maxLanes];     // 1 - 0.65 P2
    alignas(64) double ringGain[maxLanes];    // 0.95 P2
    alignas(64) double outputScale[maxLanes]; // the source's gain after the drive
    WaveLanes main;
    WaveLanes partner; // the partner's and the synced wave's terms
    DriveLanes drive;
};

// Eight lanes (AVX-512; ArchitectureLanesWide.cpp).
void crosswindLanesEight(CrosswindLanes& s, SourceShape shape, float (*out)[chunk], int m) noexcept;

namespace
{
// m samples of W Crosswind copies: per sample the read and phase advance,
// the three waves and the sync, the mix and ring; then (runSourceLanes'
// second pass) the drive, the gain and the DC block, in every lane.
template <int W, SourceShape Shape>
void crosswindLanes(CrosswindLanes& s, float (*out)[chunk], int m) noexcept
{
    using D = typename LaneTypes<W>::D;
    using F = typename LaneTypes<W>::F;
    using M = typename LaneTypes<W>::M;
    MainLaneState<D> lane(s);
    D partnerPhase = load<D>(s.partnerPhase);
    D syncedPhase = load<D>(s.syncedPhase);
    D pending = load<D>(s.pendingSync);
    const D inc = load<D>(s.step);
    const D i2 = load<D>(s.partnerStep);
    DriveHistory<D> history(s.drive);
    const auto source = [&]() __attribute__((always_inline)) {
        // The sync reads the main phase before its advance (not the read).
        const D before = lane.phase;
        const D r = lane.readAndAdvance();
        const D w1 = waveLanes<Shape>(s.main, r);
        const D w2 = waveLanes<Shape>(s.partner, partnerPhase);
        D w3 = waveLanes<Shape>(s.partner, syncedPhase) + pending;
        D syncedNext = fracLanes(syncedPhase + i2);
        pending = D {};
        const M sync = before + inc >= 1.0;
        if (any(sync)) [[unlikely]]
        {
            const D tau = clampLanes((1.0 - before) / inc, D {}, splat<D>(1.0));
            const D b = waveLanes<Shape>(s.partner, fracLanes(syncedPhase + i2 * tau));
            const D difference = load<D>(s.syncStart) - b;
            const D rest = 1.0 - tau;
            const D now = 0.5 * difference * rest * rest;
            const D next = -0.5 * difference * tau * tau;
            w3 = sync ? w3 + now : w3;
            pending = keep(sync, throughFloat(next));
            syncedNext = sync ? fracLanes(i2 * rest) : syncedNext;
        }
        syncedPhase = syncedNext;
        partnerPhase = fracLanes(partnerPhase + i2);
        const D second = load<D>(s.syncFade) * (w2 + load<D>(s.detune) * (w3 - w2));
        const D mix = w1 * load<D>(s.dryGain) + load<D>(s.character) * second;
        const D ring = load<D>(s.ringFade) * w1 * second;
        return mix * load<D>(s.mixGain) + load<D>(s.ringGain) * ring;
    };
    const auto finish = [&](D y) __attribute__((always_inline)) {
        const F driven = driveLanes(s.drive, y, history);
        return gainAndDcBlock(driven, load<D>(s.outputScale), lane);
    };
    runSourceLanes<W>(source, finish, out, m);
    lane.storeTo(s);
    store(s.partnerPhase, partnerPhase);
    store(s.syncedPhase, syncedPhase);
    store(s.pendingSync, pending);
    history.storeTo(s.drive);
}

// crosswindLanes of the shape.
template <int W>
[[gnu::always_inline]] inline void crosswindLanesOf(CrosswindLanes& s, SourceShape shape, float (*out)[chunk],
                                                    int m) noexcept
{
    switch (shape)
    {
        case SourceShape::pulse: crosswindLanes<W, SourceShape::pulse>(s, out, m); break;
        case SourceShape::sine: crosswindLanes<W, SourceShape::sine>(s, out, m); break;
        default: crosswindLanes<W, SourceShape::saw>(s, out, m); break;
    }
}
} // namespace
} // namespace tembra::architectureLanes
