// Crosswind copies side by side (four or eight lanes). Copies whose controls
// have settled, without drift, with a held table position, no warp at work,
// no declick pending and their second oscillator's ratio refreshed to the
// settled first detail hold their increment, controls and every value made of
// them over a block: those values are made per copy as the block renderer
// makes them, then the samples' steps run in lanes (CrosswindLaneKernel.h):
// the phase and its read, the three basic waves (main, partner, synced), the
// hard sync where the main phase wraps (its correction now and on the next
// sample, the synced phase's reset), the mix and ring, the drive with its
// history, the gain and the DC block. The triangle shape (a table read)
// renders copy by copy. A lone copy's main, partner and synced waves run
// four samples side by side (crosswindSampleLanes, every shape) at each
// sample's phases, steps and table position.
#include "engine/oscillators/sources/ArchitectureLaneState.h"
#include "engine/oscillators/sources/WideLanes.h"

#include <cstring>

#if TEMBRA_ARCHITECTURE_LANES
#include <immintrin.h>
// The four-lane kernel, compiled for AVX2 (taken only where it is present;
// every header it needs is included above).
#pragma GCC push_options
#pragma GCC target("avx2")
#include "engine/oscillators/sources/CrosswindLaneKernel.h"

namespace tembra::architectureLanes
{
namespace
{
[[gnu::target("avx2"), gnu::noinline]] void crosswindLanesFour(CrosswindLanes& s, SourceShape shape,
                                                               float (*out)[chunk], int m) noexcept
{
    crosswindLanesOf<4>(s, shape, out, m);
}

// architectureWaveInline in four lanes at each lane's phase (in [0, 1)),
// clamped step d, amount a and, for the triangle, row offset.
template <SourceShape Shape>
[[gnu::target("avx2"), gnu::always_inline]] inline LaneTypes<4>::D basicWaveFour(const float* triangleBase,
                                                                                 LaneTypes<4>::D x,
                                                                                 LaneTypes<4>::D d,
                                                                                 LaneTypes<4>::D a,
                                                                                 LaneTypes<4>::M row) noexcept
{
    using D = LaneTypes<4>::D;
    using M = LaneTypes<4>::M;
    constexpr bool sineShape = Shape == SourceShape::sine;
    if constexpr (Shape == SourceShape::triangle)
    {
        // readTableRows on the row, then the harmonic (triangleLanes' steps).
        const D t = x;
        const D scaled = t * static_cast<double>(WavetableBank::tableSize);
        auto index = truncated(scaled);
        index = index < WavetableBank::tableSize - 1 ? index : decltype(index) {} + (WavetableBank::tableSize - 1);
        index = index > 0 ? index : decltype(index) {};
        const auto fraction = toFloat(scaled - toDouble(index));
        const M at = row + (__builtin_convertvector(index, M) << 2);
        const auto low = gatherAt(triangleBase, at);
        const auto high = gatherAt(triangleBase + 1, at);
        const D base = toDouble(low + (high - low) * fraction);
        const D h = keep(2.0 * d < 0.45, sineLanes(fracLanes(2.0 * t + 0.19)));
        return throughFloat((base + ((0.36 * a) * waveFadeLanes(d)) * h) / (1.0 + 0.08 * a));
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
        return waveLanesOf<Shape>(x, d, 0.5 - 0.42 * a, weight, waveOn, 1.0 + (sineShape ? 0.1 : 0.16) * a);
    }
}

template <SourceShape Shape>
[[gnu::target("avx2"), gnu::noinline]] int crosswindSamplesFour(const CrosswindSampleRun& s, double* main,
                                                                double* partner, double* synced, int m) noexcept
{
    using D = LaneTypes<4>::D;
    using M = LaneTypes<4>::M;
    int done = 0;
    for (; done < m; done += 4)
    {
        const D r = load<D>(s.read + done);
        const D x2 = load<D>(s.partnerPhase + done);
        const D x3 = load<D>(s.syncedPhase + done);
        if (!(allInside(r) && allInside(x2) && allInside(x3))) [[unlikely]]
            break;
        const D a = load<D>(s.amount + done);
        const D d1 = load<D>(s.step + done);
        const D d2 = load<D>(s.partnerStep + done);
        const M row2 = load<M>(s.partnerRow + done);
        store(main + done, basicWaveFour<Shape>(s.triangleBase, r, d1, a, load<M>(s.row + done)));
        store(partner + done, basicWaveFour<Shape>(s.triangleBase, x2, d2, a, row2));
        store(synced + done, basicWaveFour<Shape>(s.triangleBase, x3, d2, a, row2));
    }
    return done < m ? done : m;
}
} // namespace
} // namespace tembra::architectureLanes
#pragma GCC pop_options
#endif

namespace tembra
{
namespace architectureLanes
{
int crosswindSampleLanes(const CrosswindSampleRun& s, SourceShape shape, double* main, double* partner,
                         double* synced, int m) noexcept
{
#if TEMBRA_ARCHITECTURE_LANES
    if (laneWidth() == LaneWidth::one || (shape == SourceShape::triangle && s.triangleBase == nullptr))
        return 0;
    switch (shape)
    {
        case SourceShape::saw: return crosswindSamplesFour<SourceShape::saw>(s, main, partner, synced, m);
        case SourceShape::pulse: return crosswindSamplesFour<SourceShape::pulse>(s, main, partner, synced, m);
        case SourceShape::triangle: return crosswindSamplesFour<SourceShape::triangle>(s, main, partner, synced, m);
        case SourceShape::sine: return crosswindSamplesFour<SourceShape::sine>(s, main, partner, synced, m);
        default: return 0;
    }
#else
    (void) s;
    (void) shape;
    (void) main;
    (void) partner;
    (void) synced;
    (void) m;
    return 0;
#endif
}
} // namespace architectureLanes

namespace
{
// The second oscillator's ratio at the first detail (architectureSource's refresh).
double crosswindRatio(float detail1) noexcept
{
    return std::exp2((48.0 * static_cast<double>(detail1) - 24.0) / 12.0);
}
} // namespace

// The copy's shape when it is ready for the lanes, or -1: a drive not at
// work, the triangle shape, or a ratio not yet refreshed to the first
// detail (the lanes hold it over the block).
int Oscillator::crosswindLaneShape() const noexcept
{
    const auto shape = static_cast<SourceShape>(stored_.sourceShape);
    if (shape != SourceShape::saw && shape != SourceShape::pulse && shape != SourceShape::sine)
        return -1;
    if (!(static_cast<float>(0.15 * static_cast<double>(detailNow_[1]) + 0.12) > 0.0f))
        return -1;
    if (std::bit_cast<std::uint64_t>(secondRatio_) != std::bit_cast<std::uint64_t>(crosswindRatio(detailNow_[0])))
        return -1;
    return static_cast<int>(shape);
}

// m samples of `lanes` ready Crosswind copies of one shape into out[copy].
void Oscillator::renderCrosswindLanes(Oscillator* copies, const float* phaseModulation, int shapeIndex, int lanes,
                                      float (*out)[architectureLaneBlock], int m) noexcept
{
    static_assert(architectureLanes::chunk == architectureLaneBlock
                  && architectureLanes::maxLanes == widestLaneGroup);
#if TEMBRA_ARCHITECTURE_LANES
    using namespace architectureSteps;
    using namespace architectureLanes;
    const auto shape = static_cast<SourceShape>(shapeIndex);
    CrosswindLanes s; // every field the steps read is set below
    for (int l = 0; l < lanes; ++l)
    {
        Oscillator& o = copies[l];
        o.secondOutput = 0.0f;
        s.partnerPhase[l] = o.partnerPhase_;
        s.syncedPhase[l] = o.syncedPhase_;
        s.pendingSync[l] = o.pendingSyncStep_;
        // The values of architectureSource's Crosswind steps at the held increment and controls.
        const double inc = clampTo(o.increment_, 1.0e-10, 0.49);
        const double C = o.characterNow_, P2 = o.detailNow_[1], P3 = o.detailNow_[2];
        const double ratio = o.secondRatio_;
        const double i2 = clampIncrement(inc * ratio);
        const float position = o.positionNow_;
        s.step[l] = inc;
        s.partnerStep[l] = i2;
        // The partner's wave at phase 0, read only where the main phase
        // wraps: none can within m samples while it stays clearly below 1.
        const double reach = o.phase_ + (m + 1) * std::max(inc, o.increment_);
        s.syncStart[l] =
            reach < 0.99 ? 0.0 : static_cast<double>(o.architectureWaveInline(0.0, i2, position, shape));
        s.syncFade[l] = clampTo((0.49 - inc * ratio) / 0.06, 0.0, 1.0);
        s.detune[l] = P3;
        s.dryGain[l] = 1.0 - C;
        s.character[l] = C;
        s.ringFade[l] = clampTo((0.3 - std::max(inc, i2)) / 0.2, 0.0, 1.0);
        s.mixGain[l] = 1.0 - 0.65 * P2;
        s.ringGain[l] = 0.95 * P2;
        s.main.set(l, clampIncrement(inc), static_cast<double>(position), shape);
        s.partner.set(l, clampIncrement(i2), static_cast<double>(position), shape);
        o.loadLaneDrive(s.drive, l, static_cast<float>(0.15 * P2 + 0.12), 0.015f);
        s.outputScale[l] = 0.9;
        s.set(l, o.phase_, o.increment_, phaseModulation[l], o.dcState_, o.smooth5Hz_);
    }
    if (lanes == widestLaneGroup)
        crosswindLanesEight(s, shape, out, m);
    else
        crosswindLanesFour(s, shape, out, m);
    for (int l = 0; l < lanes; ++l)
    {
        Oscillator& o = copies[l];
        o.partnerPhase_ = s.partnerPhase[l];
        o.syncedPhase_ = s.syncedPhase[l];
        o.pendingSyncStep_ = static_cast<float>(s.pendingSync[l]);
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
