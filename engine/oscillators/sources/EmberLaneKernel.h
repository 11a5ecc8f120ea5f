// Ember copies side by side, W lanes: what the copies hand the lanes
// (EmberLanes, made per copy in EmberLanes.cpp) and the samples' steps, for
// the kernels' files (EmberLanes.cpp at four lanes,
// ArchitectureLanesWide.cpp at eight) after they choose the instruction set.
#pragma once

#include "engine/oscillators/sources/ArchitectureLaneSteps.h"

namespace tembra::architectureLanes
{
// What W Ember copies step side by side, one lane each.
struct EmberLanes : MainLanes
{
    alignas(64) double fadeA[maxLanes];       // held (no glide)
    alignas(64) double harmonicOn[maxLanes];  // 2 inc < 0.45, held (no glide)
    alignas(64) double bendBase[maxLanes];    // 0.025 + 0.055 C
    alignas(64) double levelBase[maxLanes];   // 0.025 + 0.12 C
    alignas(64) double accentDepth[maxLanes]; // P2
    alignas(64) double width[maxLanes];       // the pulse's width
    alignas(64) double halfAmount[maxLanes];  // the harmonic's weight before its fade
    alignas(64) double divisor[maxLanes];
    // The glide: start and target frequency, the sample rate, the glide
    // coefficient before and after the refresh.
    alignas(64) double slide[maxLanes];
    alignas(64) double frequency[maxLanes];
    alignas(64) double rate[maxLanes];
    alignas(64) double glideOld[maxLanes];
    alignas(64) double glideNew[maxLanes];
    alignas(32) float accent[maxLanes];
    alignas(32) float accentOld[maxLanes];
    alignas(32) float accentNew[maxLanes];
    alignas(32) float refreshAt[maxLanes]; // the sample of the first refresh
    DriveLanes drive;
    bool stale; // a lane's coefficients change in the block
};

// Eight lanes (AVX-512; ArchitectureLanesWide.cpp).
void emberLanesEight(EmberLanes& s, SourceShape shape, bool heldFade, bool glide, float (*out)[chunk],
                     int m) noexcept;

namespace
{
// A sample's source and its gain after the drive (the accent's).
template <typename D>
struct SourceAndGain
{
    D source;
    D gain;
};

// Ember's bend at read position r: the bent phase and the basic wave's
// moving step d.
template <typename D>
[[gnu::always_inline]] inline void emberBend(D r, D twice, D increment, D b, D& bent, D& d) noexcept
{
    const D curve =
        (tableSineLanes(r) + 0.17 * tableSineLanes(twice)) + 0.35 * (tableSineLanes(r + 0.25) - 1.0);
    bent = fracLanes(r + b * curve);
    const D grown = increment * (1.0 + 12.0 * b);
    d = clampLanes(grown < 0.49 ? grown : splat<D>(0.49), splat<D>(1.0e-10), splat<D>(0.49));
}

// m samples of W Ember copies: per sample the glide (Glide), the read and
// phase advance, the accent, the bend, the basic wave (its fade 1 over the
// block where HeldFade), the harmonic; then (runSourceLanes' second pass)
// the drive, the gain and the DC block.
template <int W, SourceShape Shape, bool HeldFade, bool Glide>
void emberLanes(EmberLanes& s, float (*out)[chunk], int m) noexcept
{
    using D = typename LaneTypes<W>::D;
    using F = typename LaneTypes<W>::F;
    using M = typename LaneTypes<W>::M;
    MainLaneState<D> lane(s);
    D slide = load<D>(s.slide);
    DriveHistory<D> history(s.drive);
    F accent = load<F>(s.accent);
    const bool stale = s.stale;
    F sample {};
    const auto source = [&]() __attribute__((always_inline)) {
        D increment, fadeA;
        M harmonicOn;
        // The refresh at sample refreshAt: the glide reads its coefficient
        // before it, the accent after it.
        F accentCoefficient = load<F>(s.accentNew);
        D glideCoefficient = load<D>(s.glideNew);
        if (stale) [[unlikely]]
        {
            const F at = load<F>(s.refreshAt);
            accentCoefficient = sample >= at ? accentCoefficient : load<F>(s.accentOld);
            glideCoefficient = __builtin_convertvector(sample > at, M) ? glideCoefficient : load<D>(s.glideOld);
            sample = sample + 1.0f;
        }
        if constexpr (Glide)
        {
            slide = slide + glideCoefficient * (load<D>(s.frequency) - slide);
            increment = clampLanes(slide / load<D>(s.rate), splat<D>(1.0e-10), splat<D>(0.49));
            fadeA = clampLanes((0.45 - 10.0 * increment) / 0.35, D {}, splat<D>(1.0));
            harmonicOn = 2.0 * increment < 0.45;
        }
        else
        {
            (void) glideCoefficient;
            increment = load<D>(s.increment);
            fadeA = load<D>(s.fadeA);
            harmonicOn = loadMask<D>(s.harmonicOn);
        }
        // r is in [0, 1], so every phase the sine table reads below is in [0, 2.1).
        const D r = lane.readAndAdvance(increment);
        // The accent, then its decay (in float).
        const D A = load<D>(s.accentDepth) * toDouble(accent);
        accent = accent * accentCoefficient;
        const D b = (load<D>(s.bendBase) + 0.025 * A) * fadeA;
        // The bent phase, and the basic wave at its moving step.
        const D twice = 2.0 * r;
        D bent, d;
        emberBend(r, twice, increment, b, bent, d);
        D weight = load<D>(s.halfAmount);
        M waveOn = ~M {};
        if constexpr (!HeldFade && Shape != SourceShape::pulse)
        {
            weight = weight * waveFadeLanes(d);
            waveOn = (Shape == SourceShape::sine ? 3.0 : 2.0) * d < 0.45;
        }
        const D main = waveLanesOf<Shape>(bent, d, load<D>(s.width), weight, waveOn, load<D>(s.divisor));
        // The harmonic.
        const D h = keep(harmonicOn, tableSineLanes(twice + 0.09));
        const D y = main + (fadeA * h) * (load<D>(s.levelBase) + 0.36 * A);
        return SourceAndGain<D> {y, 0.86 + 0.65 * A};
    };
    const auto finish = [&](SourceAndGain<D> y) __attribute__((always_inline)) {
        const F driven = driveLanes(s.drive, y.source, history);
        return gainAndDcBlock(driven, y.gain, lane);
    };
    runSourceLanes<W>(source, finish, out, m);
    lane.storeTo(s);
    store(s.slide, slide);
    history.storeTo(s.drive);
    store(s.accent, accent);
}

template <int W, SourceShape Shape>
[[gnu::always_inline]] inline void emberLanesShaped(EmberLanes& s, bool heldFade, bool glide, float (*out)[chunk],
                                                int m) noexcept
{
    if (glide)
        emberLanes<W, Shape, false, true>(s, out, m);
    else if (heldFade)
        emberLanes<W, Shape, true, false>(s, out, m);
    else
        emberLanes<W, Shape, false, false>(s, out, m);
}

// emberLanes of the shape and variant.
template <int W>
[[gnu::always_inline]] inline void emberLanesOf(EmberLanes& s, SourceShape shape, bool heldFade, bool glide,
                                                float (*out)[chunk], int m) noexcept
{
    switch (shape)
    {
        case SourceShape::pulse: emberLanesShaped<W, SourceShape::pulse>(s, heldFade, glide, out, m); break;
        case SourceShape::sine: emberLanesShaped<W, SourceShape::sine>(s, heldFade, glide, out, m); break;
        default: emberLanesShaped<W, SourceShape::saw>(s, heldFade, glide, out, m); break;
    }
}
} // namespace
} // namespace tembra::architectureLanes
