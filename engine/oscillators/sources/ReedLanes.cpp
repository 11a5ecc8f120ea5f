// Reed copies side by side (four or eight lanes). Copies whose controls
// have settled, without drift, with a held table position, no warp at work,
// no declick pending and a drive at work hold their increment, controls and
// every value made of them over a block: those values are made per copy as
// the block renderer makes them, then the samples' steps run in lanes
// (ReedLaneKernel.h): the phase and its read, the circuit (basic wave, layer
// pulse, sub pulses), the drive with its history, the gain and the DC block.
// The triangle shape (a table read) renders copy by copy. A lone copy (a
// voice's one) renders its samples' circuit four at a time in the same
// lanes (reedSampleLanes), its frame's steps, drive and DC block sample by
// sample.
#include "engine/oscillators/sources/ArchitectureLaneState.h"
#include "engine/oscillators/sources/WideLanes.h"

#include <cstring>

#if TEMBRA_ARCHITECTURE_LANES
#include <immintrin.h>
// The four-lane kernel, compiled for AVX2 (taken only where it is present;
// every header it needs is included above).
#pragma GCC push_options
#pragma GCC target("avx2")
#include "engine/oscillators/sources/ReedLaneKernel.h"

namespace tembra::architectureLanes
{
namespace
{
[[gnu::target("avx2"), gnu::noinline]] void reedLanesFour(ReedLanes& s, SourceShape shape, float (*out)[chunk],
                                                          int m) noexcept
{
    reedLanesOf<4>(s, shape, out, m);
}

// Four samples of one copy a step, each lane architectureSource's Reed
// steps up to the drive at its sample's values.
template <SourceShape Shape>
[[gnu::target("avx2"), gnu::always_inline]] inline void reedSamplesOf(const ReedSampleRun& s, float* sources,
                                                                      int m) noexcept
{
    using D = LaneTypes<4>::D;
    using M = LaneTypes<4>::M;
    constexpr bool sineShape = Shape == SourceShape::sine;
    const D one = splat<D>(1.0);
    const D smallest = splat<D>(1.0e-10), largest = splat<D>(0.49);
    const D range = splat<D>(s.range);
    const M rangeLow = range < 1.0;
    for (int k = 0; k < m; k += 4)
    {
        const D r = load<D>(s.read + k);
        const D inc = load<D>(s.step + k);
        const D a = load<D>(s.amount + k);
        const D fadeA = clampLanes((0.45 - 10.0 * inc) / 0.35, D {}, one);
        // The basic wave at the bent phase and grown step.
        const D bent = fracLanes(r + (s.bend * fadeA) * sineLanes(r));
        const D d = clampLanes(inc * (1.0 + s.growth * fadeA), smallest, largest);
        D weight = (sineShape ? 0.55 : 0.5) * a;
        M waveOn = ~M {};
        if constexpr (Shape != SourceShape::pulse)
        {
            weight = weight * waveFadeLanes(d);
            waveOn = (sineShape ? 3.0 : 2.0) * d < 0.45;
        }
        const D main = waveLanesOf<Shape>(bent, d, 0.5 - 0.42 * a, weight, waveOn, 1.0 + (sineShape ? 0.1 : 0.16) * a);
        // The layer pulse and the sub pulses.
        const D layerStep = clampLanes(inc, smallest, largest);
        const D layer = pulseLanes(fracLanes(r + 0.11), splat<D>(s.layerWidth), layerStep, 1.0 - layerStep);
        const D d2 = clampLanes(inc / 2.0, smallest, largest);
        const D d4 = clampLanes(inc / 4.0, smallest, largest);
        const D subPhase = load<D>(s.subPhase + k);
        const D thirdPhase = load<D>(s.thirdPhase + k);
        const D square1 = pulseLanes(subPhase, splat<D>(0.5), d2, 1.0 - d2);
        const D square2 = pulseLanes(thirdPhase, splat<D>(0.5), d4, 1.0 - d4);
        const D narrow2 = pulseLanes(thirdPhase, splat<D>(0.248), d4, 1.0 - d4);
        const D low = square1 + range * (square2 - square1);
        const D high = square2 + (range - 1.0) * (narrow2 - square2);
        const D sub = rangeLow ? low : high;
        const D y = (main * s.mainGain + s.layerGain * layer) + s.subGain * sub;
        store(sources + k, toFloat(y));
    }
}

[[gnu::target("avx2"), gnu::noinline]] void reedSamplesFour(const ReedSampleRun& s, SourceShape shape, float* sources,
                                                            int m) noexcept
{
    switch (shape)
    {
        case SourceShape::pulse: reedSamplesOf<SourceShape::pulse>(s, sources, m); break;
        case SourceShape::sine: reedSamplesOf<SourceShape::sine>(s, sources, m); break;
        default: reedSamplesOf<SourceShape::saw>(s, sources, m); break;
    }
}
} // namespace
} // namespace tembra::architectureLanes
#pragma GCC pop_options
#endif

namespace tembra
{
namespace architectureLanes
{
bool reedSampleLanes(const ReedSampleRun& s, SourceShape shape, float* sources, int m) noexcept
{
#if TEMBRA_ARCHITECTURE_LANES
    if (laneWidth() == LaneWidth::one
        || (shape != SourceShape::saw && shape != SourceShape::pulse && shape != SourceShape::sine))
        return false;
    reedSamplesFour(s, shape, sources, m);
    return true;
#else
    (void) s;
    (void) shape;
    (void) sources;
    (void) m;
    return false;
#endif
}
} // namespace architectureLanes

// The copy's shape when it is ready for the lanes, or -1: a drive not at
// work or the triangle shape.
int Oscillator::reedLaneShape() const noexcept
{
    const auto shape = static_cast<SourceShape>(stored_.sourceShape);
    if (shape != SourceShape::saw && shape != SourceShape::pulse && shape != SourceShape::sine)
        return -1;
    if (!(static_cast<float>(0.28 * characterNow_ + 0.14) > 0.0f))
        return -1;
    return static_cast<int>(shape);
}

// m samples of `lanes` ready Reed copies of one shape into out[copy].
void Oscillator::renderReedLanes(Oscillator* copies, const float* phaseModulation, int shapeIndex, int lanes,
                                 float (*out)[architectureLaneBlock], int m) noexcept
{
    static_assert(architectureLanes::chunk == architectureLaneBlock
                  && architectureLanes::maxLanes == widestLaneGroup);
#if TEMBRA_ARCHITECTURE_LANES
    using namespace architectureSteps;
    using namespace architectureLanes;
    const auto shape = static_cast<SourceShape>(shapeIndex);
    ReedLanes s; // every field the steps read is set below
    for (int l = 0; l < lanes; ++l)
    {
        Oscillator& o = copies[l];
        o.secondOutput = 0.0f;
        s.subPhase[l] = o.subPhase_;
        s.thirdPhase[l] = o.thirdPhase_;
        // The values of architectureSource's Reed steps at the held increment and controls.
        const double inc = clampTo(o.increment_, 1.0e-10, 0.49);
        const double C = o.characterNow_, P1 = o.detailNow_[0], P2 = o.detailNow_[1], P3 = o.detailNow_[2];
        const double fadeA = clampTo((0.45 - 10.0 * inc) / 0.35, 0.0, 1.0);
        s.bend[l] = 0.035 * C * fadeA;
        s.wave.set(l, clampIncrement(inc * (1.0 + 0.22 * C * fadeA)),
                   static_cast<float>(static_cast<double>(o.positionNow_)), shape);
        s.layerWidth[l] = 0.5 - 0.42 * (0.18 + 0.42 * C);
        s.layerStep[l] = clampIncrement(inc);
        s.layerStepTop[l] = 1.0 - s.layerStep[l];
        s.halfStep[l] = clampIncrement(inc / 2.0);
        s.halfStepTop[l] = 1.0 - s.halfStep[l];
        s.quarterStep[l] = clampIncrement(inc / 4.0);
        s.quarterStepTop[l] = 1.0 - s.quarterStep[l];
        s.half[l] = inc / 2.0;
        s.quarter[l] = inc / 4.0;
        s.range[l] = 2.0 * P2;
        s.rangeLow[l] = laneMask(s.range[l] < 1.0);
        s.mainGain[l] = 1.0 - 0.38 * P3;
        s.layerGain[l] = 0.65 * P3;
        s.subGain[l] = 0.64 * P1;
        o.loadLaneDrive(s.drive, l, static_cast<float>(0.28 * C + 0.14), static_cast<float>(0.025 * C));
        s.outputScale[l] = 0.86;
        s.set(l, o.phase_, o.increment_, phaseModulation[l], o.dcState_, o.smooth5Hz_);
    }
    if (lanes == widestLaneGroup)
        reedLanesEight(s, shape, out, m);
    else
        reedLanesFour(s, shape, out, m);
    for (int l = 0; l < lanes; ++l)
    {
        Oscillator& o = copies[l];
        o.subPhase_ = s.subPhase[l];
        o.thirdPhase_ = s.thirdPhase[l];
        o.storeLaneDrive(s.drive, l);
        o.finishLaneBlock(s.phase[l], s.wrapped[l], s.dc[l], out[l][m - 1], m);
    }
#else
    (void) copies;
    (void) phaseModulation;
    (void) shapeIndex;
    (void) lanes;
    (void) out;
    (void) m;
#endif
}
} // namespace tembra
