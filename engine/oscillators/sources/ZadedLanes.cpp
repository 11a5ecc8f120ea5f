// Zaded copies side by side (four or eight lanes). Copies whose controls have
// settled, without drift, with a held table position, no warp at work, no
// declick pending and a drive at work hold their increment and controls over
// a block: the values made of them are made per copy as the block renderer
// makes them, then the samples' steps run in lanes (ZadedLaneKernel.h): the
// phase and its read, the motion (the four drift phases stepped, phase A's
// sine) where the third detail is up, the circuit (the bent basic wave, the
// layer pulse, the sub square, the harmonic), the drive with its history, the
// gain and the DC block. The triangle shape (a table read) renders copy by
// copy.
#include "engine/oscillators/sources/ArchitectureLaneState.h"
#include "engine/oscillators/sources/WideLanes.h"

#include <cstring>

#if TEMBRA_ARCHITECTURE_LANES
#include <immintrin.h>
// The four-lane kernel, compiled for AVX2 (taken only where it is present;
// every header it needs is included above).
#pragma GCC push_options
#pragma GCC target("avx2")
#include "engine/oscillators/sources/ZadedLaneKernel.h"

namespace tembra::architectureLanes
{
namespace
{
[[gnu::target("avx2"), gnu::noinline]] void zadedLanesFour(ZadedLanes& s, SourceShape shape, bool motion,
                                                           float (*out)[chunk], int m) noexcept
{
    zadedLanesOf<4>(s, shape, motion, out, m);
}

// Four samples of one copy a step, each lane architectureSource's Zaded
// steps up to the drive at its sample's values.
template <SourceShape Shape>
[[gnu::target("avx2"), gnu::always_inline]] inline void zadedSamplesOf(const ZadedSampleRun& s, float* sources,
                                                                       int m) noexcept
{
    using D = LaneTypes<4>::D;
    using M = LaneTypes<4>::M;
    constexpr bool sineShape = Shape == SourceShape::sine;
    const D zero {}, one = splat<D>(1.0);
    const D smallest = splat<D>(1.0e-10), largest = splat<D>(0.49);
    for (int k = 0; k < m; k += 4)
    {
        const D r = load<D>(s.read + k);
        const D inc = load<D>(s.step + k);
        const D p = load<D>(s.amount + k);
        const D C = load<D>(s.character + k);
        const D P3 = load<D>(s.detail3 + k);
        const D fadeA = clampLanes((0.45 - 10.0 * inc) / 0.35, zero, one);
        // The motion, the bent phase and the basic wave's amount.
        const D motion = P3 * sineLanes(load<D>(s.driftA + k));
        const D bent = fracLanes(r + ((0.025 * motion) * fadeA) * sineLanes(r));
        D a = p;
        if constexpr (Shape == SourceShape::pulse)
            a = throughFloat(clampLanes(p + 0.14 * motion, zero, one));
        const D d = clampLanes(inc * (1.0 + (0.16 * P3) * fadeA), smallest, largest);
        D main;
        if constexpr (Shape == SourceShape::triangle)
        {
            // readTableRows on the sample's row, then the harmonic (triangleLanes' steps).
            const D t = wrapPhases(bent);
            const D scaled = t * static_cast<double>(WavetableBank::tableSize);
            auto index = truncated(scaled);
            index = index < WavetableBank::tableSize - 1 ? index : decltype(index) {} + (WavetableBank::tableSize - 1);
            index = index > 0 ? index : decltype(index) {};
            const auto fraction = toFloat(scaled - toDouble(index));
            const M at = load<M>(s.row + k) + (__builtin_convertvector(index, M) << 2);
            const auto low = gatherAt(s.triangleBase, at);
            const auto high = gatherAt(s.triangleBase + 1, at);
            const D base = toDouble(low + (high - low) * fraction);
            const D h = keep(2.0 * d < 0.45, sineLanes(fracLanes(2.0 * t + 0.19)));
            main = throughFloat((base + ((0.36 * a) * waveFadeLanes(d)) * h) / (1.0 + 0.08 * a));
        }
        else
        {
            D weight = (sineShape ? 0.55 : 0.5) * a;
            M waveOn = ~M {};
            if constexpr (Shape != SourceShape::pulse)
            {
                weight = weight * waveFadeLanes(d);
                waveOn = (sineShape ? 3.0 : 2.0) * d < 0.45;
            }
            main = waveLanesOf<Shape>(bent, d, 0.5 - 0.42 * a, weight, waveOn, 1.0 + (sineShape ? 0.1 : 0.16) * a);
        }
        // The layer pulse, the sub square and the harmonic.
        const D layerWidth = 0.5 - 0.42 * clampLanes((0.15 + 0.52 * p) + 0.12 * motion, zero, one);
        const D layerStep = clampLanes(inc, smallest, largest);
        const D layer = pulseLanes(fracLanes(r + 0.125), layerWidth, layerStep, 1.0 - layerStep);
        const D halfStep = clampLanes(inc / 2.0, smallest, largest);
        const D square = pulseLanes(load<D>(s.subPhase + k), splat<D>(0.5), halfStep, 1.0 - halfStep);
        const D h = keep(2.0 * inc < 0.45, 0.08 * sineLanes(fracLanes(2.0 * r + 0.13)));
        const D y = ((0.82 * main + (0.57 * load<D>(s.detail2 + k)) * layer) + (0.54 * load<D>(s.detail1 + k)) * square)
            + (C * fadeA) * h;
        store(sources + k, toFloat(y));
    }
}

[[gnu::target("avx2"), gnu::noinline]] void zadedSamplesFour(const ZadedSampleRun& s, SourceShape shape,
                                                             float* sources, int m) noexcept
{
    switch (shape)
    {
        case SourceShape::pulse: zadedSamplesOf<SourceShape::pulse>(s, sources, m); break;
        case SourceShape::sine: zadedSamplesOf<SourceShape::sine>(s, sources, m); break;
        case SourceShape::triangle: zadedSamplesOf<SourceShape::triangle>(s, sources, m); break;
        default: zadedSamplesOf<SourceShape::saw>(s, sources, m); break;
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
bool zadedSampleLanes(const ZadedSampleRun& s, SourceShape shape, float* sources, int m) noexcept
{
#if TEMBRA_ARCHITECTURE_LANES
    if (laneWidth() == LaneWidth::one
        || (shape != SourceShape::saw && shape != SourceShape::pulse && shape != SourceShape::sine
            && !(shape == SourceShape::triangle && s.triangleBase != nullptr)))
        return false;
    zadedSamplesFour(s, shape, sources, m);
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

namespace
{
// A variant: the shape, twice, plus one with the motion.
constexpr int zadedVariant(SourceShape shape, bool motion) noexcept
{
    return 2 * static_cast<int>(shape) + (motion ? 1 : 0);
}
} // namespace

// The copy's variant when it is ready for the lanes, or -1: a drive not at
// work, the triangle shape, or a third detail below zero.
int Oscillator::zadedLaneShape() const noexcept
{
    const auto shape = static_cast<SourceShape>(stored_.sourceShape);
    if (shape != SourceShape::saw && shape != SourceShape::pulse && shape != SourceShape::sine)
        return -1;
    if (!(static_cast<float>(0.32 * characterNow_ + 0.06) > 0.0f) || !(detailNow_[2] >= 0.0f))
        return -1;
    return zadedVariant(shape, detailNow_[2] > 0.0f);
}

// m samples of `lanes` ready Zaded copies of one variant into out[copy].
void Oscillator::renderZadedLanes(Oscillator* copies, const float* phaseModulation, int variant, int lanes,
                                  float (*out)[architectureLaneBlock], int m) noexcept
{
    static_assert(architectureLanes::chunk == architectureLaneBlock
                  && architectureLanes::maxLanes == widestLaneGroup);
#if TEMBRA_ARCHITECTURE_LANES
    using namespace architectureSteps;
    using namespace architectureLanes;
    const auto shape = static_cast<SourceShape>(variant / 2);
    const bool motion = variant % 2 != 0;
    ZadedLanes s; // every field the steps read is set below
    for (int l = 0; l < lanes; ++l)
    {
        Oscillator& o = copies[l];
        o.secondOutput = 0.0f;
        s.subPhase[l] = o.subPhase_;
        if (motion)
            o.settleDrift(); // then one step per sample, as the source steps them
        const double driftPhases[4] = {o.driftA_, o.driftB_, o.driftC_, o.driftD_};
        const double driftIncrements[4] = {o.driftIncA_, o.driftIncB_, o.driftIncC_, o.driftIncD_};
        for (int i = 0; i < 4; ++i)
        {
            s.drift[i][l] = driftPhases[i];
            s.driftIncrement[i][l] = driftIncrements[i];
        }
        // The values of architectureSource's Zaded steps at the held increment and controls.
        const double inc = clampTo(o.increment_, 1.0e-10, 0.49);
        const double C = o.characterNow_, P1 = o.detailNow_[0], P2 = o.detailNow_[1], P3 = o.detailNow_[2];
        const double p = o.positionNow_;
        const double fadeA = clampTo((0.45 - 10.0 * inc) / 0.35, 0.0, 1.0);
        s.motion[l] = P3;
        s.fade[l] = fadeA;
        s.position[l] = p;
        s.layerBase[l] = 0.15 + 0.52 * p;
        s.layerWidth[l] = 0.5 - 0.42 * clampTo(s.layerBase[l], 0.0, 1.0);
        s.wave.set(l, clampIncrement(inc * (1.0 + 0.16 * P3 * fadeA)), static_cast<float>(p), shape);
        s.layerStep[l] = clampIncrement(inc);
        s.layerStepTop[l] = 1.0 - s.layerStep[l];
        s.halfStep[l] = clampIncrement(inc / 2.0);
        s.halfStepTop[l] = 1.0 - s.halfStep[l];
        s.half[l] = inc / 2.0;
        s.layerGain[l] = 0.57 * P2;
        s.subGain[l] = 0.54 * P1;
        s.harmonicGain[l] = C * fadeA;
        s.harmonicOn[l] = laneMask(2.0 * inc < 0.45);
        o.loadLaneDrive(s.drive, l, static_cast<float>(0.32 * C + 0.06), static_cast<float>(0.012 * C));
        s.outputScale[l] = 0.88;
        s.set(l, o.phase_, o.increment_, phaseModulation[l], o.dcState_, o.smooth5Hz_);
    }
    if (lanes == widestLaneGroup)
        zadedLanesEight(s, shape, motion, out, m);
    else
        zadedLanesFour(s, shape, motion, out, m);
    for (int l = 0; l < lanes; ++l)
    {
        Oscillator& o = copies[l];
        o.subPhase_ = s.subPhase[l];
        o.storeLaneDrive(s.drive, l);
        o.finishLaneBlock(s.phase[l], s.wrapped[l], s.dc[l], out[l][m - 1], m);
        if (motion)
        {
            // The lanes stepped the drift phases every sample: nothing lags.
            o.driftA_ = s.drift[0][l];
            o.driftB_ = s.drift[1][l];
            o.driftC_ = s.drift[2][l];
            o.driftD_ = s.drift[3][l];
            o.driftLag_ = 0;
        }
    }
#else
    (void) copies;
    (void) phaseModulation;
    (void) variant;
    (void) lanes;
    (void) out;
    (void) m;
#endif
}
} // namespace tembra
