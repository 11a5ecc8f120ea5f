// Internal to the source architectures' lane kernels: the steps W copies
// take side by side (four lanes with AVX2, eight with AVX-512), one copy
// per lane, each the same steps in the same order and precision as
// architectureSource's, so a lane holds the bits its copy makes alone.
// Branches are selects of both sides; rare cases (a phase outside [0, 1))
// leave the lanes for the scalar step.
//
// Included by the kernels' files after they choose the instruction set
// (four lanes: AVX2; eight: TEMBRA_ARCHITECTURE_LANES_EIGHT, AVX-512):
// everything here is internal to that file.
#pragma once

#include "engine/core/LaneMemory.h"
#include "engine/oscillators/sources/ArchitectureLaneState.h"
#include "engine/oscillators/sources/LaneVectors.h"

#include <cstring>

#include <immintrin.h>

// The 32- and 64-byte lanes below pass only between inlined functions.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tembra::architectureLanes
{
namespace
{
using F4Pairs = float __attribute__((vector_size(32)));
using F8Pairs = float __attribute__((vector_size(64)));

// The lanes of a vector of doubles, and its float, mask and index vectors.
template <typename D>
constexpr int widthOf = static_cast<int>(sizeof(D) / sizeof(double));
template <typename D>
using FloatsOf = typename LaneTypes<widthOf<D>>::F;
template <typename D>
using MaskOf = typename LaneTypes<widthOf<D>>::M;
template <typename D>
using IndexOf = typename LaneTypes<widthOf<D>>::N;

// The first lanes of an array (sized for the widest group).
using lanes::load;
using lanes::store;

// A mask stored as doubles (laneMask).
template <typename D>
[[gnu::always_inline]] inline MaskOf<D> loadMask(const double* p) noexcept
{
    return load<MaskOf<D>>(p);
}

template <typename V>
[[gnu::always_inline]] inline V splat(double x) noexcept
{
    return V {} + x;
}

// x where the mask is set, +0 elsewhere.
template <typename M, typename D>
[[gnu::always_inline]] inline D keep(M mask, D x) noexcept
{
    return std::bit_cast<D>(mask & std::bit_cast<M>(x));
}

// Whether each lane's mask is set, into flags.
template <typename M>
[[gnu::always_inline]] inline void storeFlags(bool* flags, M mask) noexcept
{
    for (std::size_t l = 0; l < sizeof(M) / sizeof(mask[0]); ++l)
        flags[l] = mask[l] != 0;
}

// The instruction-set primitives, one form per width: floor, square root,
// conversions (rounded to nearest, truncated), any / all of a mask, and the
// gathers.
[[gnu::always_inline]] inline D4 floorOf(D4 x) noexcept
{
    return std::bit_cast<D4>(_mm256_floor_pd(std::bit_cast<__m256d>(x)));
}

[[gnu::always_inline]] inline D4 rootOf(D4 x) noexcept
{
    return std::bit_cast<D4>(_mm256_sqrt_pd(std::bit_cast<__m256d>(x)));
}

[[gnu::always_inline]] inline F4 toFloat(D4 x) noexcept
{
    return std::bit_cast<F4>(_mm256_cvtpd_ps(std::bit_cast<__m256d>(x)));
}

[[gnu::always_inline]] inline D4 toDouble(F4 x) noexcept
{
    return std::bit_cast<D4>(_mm256_cvtps_pd(std::bit_cast<__m128>(x)));
}

[[gnu::always_inline]] inline N4 truncated(D4 x) noexcept
{
    return std::bit_cast<N4>(_mm256_cvttpd_epi32(std::bit_cast<__m256d>(x)));
}

[[gnu::always_inline]] inline D4 toDouble(N4 x) noexcept
{
    return std::bit_cast<D4>(_mm256_cvtepi32_pd(std::bit_cast<__m128i>(x)));
}

[[gnu::always_inline]] inline bool any(M4 m) noexcept
{
    return _mm256_movemask_pd(std::bit_cast<__m256d>(m)) != 0;
}

[[gnu::always_inline]] inline bool all(M4 m) noexcept
{
    return _mm256_movemask_pd(std::bit_cast<__m256d>(m)) == 0xF;
}

// The reads below take plain loads lane by lane: a gather of four or eight
// is slower on the processors measured (the same values either way).

// The float at base plus a byte offset.
[[gnu::always_inline]] inline float floatAt(const float* base, std::int64_t bytes) noexcept
{
    float v;
    std::memcpy(&v, reinterpret_cast<const char*>(base) + bytes, sizeof v);
    return v;
}

// The float pair at base plus a byte offset, as one double.
[[gnu::always_inline]] inline double pairAt(const float* base, std::int64_t bytes) noexcept
{
    double v;
    std::memcpy(&v, reinterpret_cast<const char*>(base) + bytes, sizeof v);
    return v;
}

// base[i] in each lane.
[[gnu::always_inline]] inline F4 gather(const float* base, N4 i) noexcept
{
    return std::bit_cast<F4>(_mm_setr_ps(base[i[0]], base[i[1]], base[i[2]], base[i[3]]));
}

// The float at base plus a byte offset in each lane.
[[gnu::always_inline]] inline F4 gatherAt(const float* base, M4 bytes) noexcept
{
    return std::bit_cast<F4>(_mm_setr_ps(floatAt(base, bytes[0]), floatAt(base, bytes[1]), floatAt(base, bytes[2]),
                                         floatAt(base, bytes[3])));
}

// The float pair at base plus a byte offset in each lane.
[[gnu::always_inline]] inline void gatherPairsAt(const float* base, M4 bytes, F4& a, F4& b) noexcept
{
    const auto pairs = std::bit_cast<F4Pairs>(_mm256_setr_pd(pairAt(base, bytes[0]), pairAt(base, bytes[1]),
                                                             pairAt(base, bytes[2]), pairAt(base, bytes[3])));
    a = __builtin_shufflevector(pairs, pairs, 0, 2, 4, 6);
    b = __builtin_shufflevector(pairs, pairs, 1, 3, 5, 7);
}

// base[i] and base[i + 1] in each lane, in one read (a float pair read as
// one double), i counted in floats.
[[gnu::always_inline]] inline void gatherPairs(const float* base, N4 i, F4& a, F4& b) noexcept
{
    gatherPairsAt(base, __builtin_convertvector(i, M4) << 2, a, b);
}

#if TEMBRA_ARCHITECTURE_LANES_EIGHT
[[gnu::always_inline]] inline D8 floorOf(D8 x) noexcept
{
    return std::bit_cast<D8>(
        _mm512_roundscale_pd(std::bit_cast<__m512d>(x), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}

[[gnu::always_inline]] inline D8 rootOf(D8 x) noexcept
{
    return std::bit_cast<D8>(_mm512_sqrt_pd(std::bit_cast<__m512d>(x)));
}

[[gnu::always_inline]] inline F8 toFloat(D8 x) noexcept
{
    return std::bit_cast<F8>(_mm512_cvtpd_ps(std::bit_cast<__m512d>(x)));
}

[[gnu::always_inline]] inline D8 toDouble(F8 x) noexcept
{
    return std::bit_cast<D8>(_mm512_cvtps_pd(std::bit_cast<__m256>(x)));
}

[[gnu::always_inline]] inline N8 truncated(D8 x) noexcept
{
    return std::bit_cast<N8>(_mm512_cvttpd_epi32(std::bit_cast<__m512d>(x)));
}

[[gnu::always_inline]] inline D8 toDouble(N8 x) noexcept
{
    return std::bit_cast<D8>(_mm512_cvtepi32_pd(std::bit_cast<__m256i>(x)));
}

[[gnu::always_inline]] inline bool any(M8 m) noexcept
{
    const auto bits = std::bit_cast<__m512i>(m);
    return _mm512_test_epi64_mask(bits, bits) != 0;
}

[[gnu::always_inline]] inline bool all(M8 m) noexcept
{
    const auto bits = std::bit_cast<__m512i>(m);
    return _mm512_test_epi64_mask(bits, bits) == 0xFF;
}

[[gnu::always_inline]] inline F8 gather(const float* base, N8 i) noexcept
{
    return std::bit_cast<F8>(_mm256_setr_ps(base[i[0]], base[i[1]], base[i[2]], base[i[3]], base[i[4]], base[i[5]],
                                            base[i[6]], base[i[7]]));
}

[[gnu::always_inline]] inline F8 gatherAt(const float* base, M8 bytes) noexcept
{
    return std::bit_cast<F8>(_mm256_setr_ps(floatAt(base, bytes[0]), floatAt(base, bytes[1]), floatAt(base, bytes[2]),
                                            floatAt(base, bytes[3]), floatAt(base, bytes[4]), floatAt(base, bytes[5]),
                                            floatAt(base, bytes[6]), floatAt(base, bytes[7])));
}

[[gnu::always_inline]] inline void gatherPairsAt(const float* base, M8 bytes, F8& a, F8& b) noexcept
{
    const auto pairs = std::bit_cast<F8Pairs>(_mm512_setr_pd(pairAt(base, bytes[0]), pairAt(base, bytes[1]),
                                                             pairAt(base, bytes[2]), pairAt(base, bytes[3]),
                                                             pairAt(base, bytes[4]), pairAt(base, bytes[5]),
                                                             pairAt(base, bytes[6]), pairAt(base, bytes[7])));
    a = __builtin_shufflevector(pairs, pairs, 0, 2, 4, 6, 8, 10, 12, 14);
    b = __builtin_shufflevector(pairs, pairs, 1, 3, 5, 7, 9, 11, 13, 15);
}

[[gnu::always_inline]] inline void gatherPairs(const float* base, N8 i, F8& a, F8& b) noexcept
{
    gatherPairsAt(base, __builtin_convertvector(i, M8) << 2, a, b);
}
#endif

// x rounded to float and back (the steps' float hand-overs).
template <typename D>
[[gnu::always_inline]] inline D throughFloat(D x) noexcept
{
    return toDouble(toFloat(x));
}

// A 4 x 4 transpose of floats: rows r[k] into columns v[l].
[[gnu::always_inline]] inline void transpose(const F4* r, F4* v) noexcept
{
    const F4 t0 = __builtin_shufflevector(r[0], r[1], 0, 4, 1, 5);
    const F4 t1 = __builtin_shufflevector(r[0], r[1], 2, 6, 3, 7);
    const F4 t2 = __builtin_shufflevector(r[2], r[3], 0, 4, 1, 5);
    const F4 t3 = __builtin_shufflevector(r[2], r[3], 2, 6, 3, 7);
    v[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    v[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    v[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    v[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// Four samples' lanes (rows[k]: sample k) stored as the lanes' runs out[l] + k.
[[gnu::always_inline]] inline void storeColumns(const F4* rows, float (*out)[chunk], int k) noexcept
{
    F4 v[4];
    transpose(rows, v);
    for (int l = 0; l < 4; ++l)
        store(out[l] + k, v[l]);
}

[[gnu::always_inline]] inline void storeColumns(const F8* rows, float (*out)[chunk], int k) noexcept
{
    F4 low[4], high[4];
    for (int s = 0; s < 4; ++s)
    {
        low[s] = __builtin_shufflevector(rows[s], rows[s], 0, 1, 2, 3);
        high[s] = __builtin_shufflevector(rows[s], rows[s], 4, 5, 6, 7);
    }
    storeColumns(low, out, k);
    storeColumns(high, out + 4, k);
}

// Whether every lane is in [0, 1).
template <typename D>
[[gnu::always_inline]] inline bool allInside(D x) noexcept
{
    return all((x >= 0.0) & (x < 1.0));
}

#if TEMBRA_ARCHITECTURE_LANES_EIGHT
// (Eight lanes: the comparisons' mask bits tested as they are.)
[[gnu::always_inline]] inline bool allInside(D8 x) noexcept
{
    const auto v = std::bit_cast<__m512d>(x);
    const __mmask8 low = _mm512_cmp_pd_mask(v, _mm512_setzero_pd(), _CMP_GE_OQ);
    return _mm512_mask_cmp_pd_mask(low, v, _mm512_set1_pd(1.0), _CMP_LT_OQ) == 0xFF;
}
#endif

// f applied lane by lane through memory (the rare lanes' scalar steps).
template <int W, double (*f)(double)>
[[gnu::noinline]] void eachLane(double* v) noexcept
{
    for (int l = 0; l < W; ++l)
        v[l] = f(v[l]);
}

template <double (*f)(double), typename D>
[[gnu::always_inline]] inline D laneByLane(D x) noexcept
{
    alignas(64) double v[maxLanes];
    store(v, x);
    eachLane<widthOf<D>, f>(v);
    return load<D>(v);
}

inline double wrapOne(double x) noexcept
{
    return wrapUnitPhase(x);
}

inline double sineOne(double x) noexcept
{
    return static_cast<double>(sourceSine(x));
}

inline double wrappedSineOne(double x) noexcept
{
    return static_cast<double>(wrappedSine(x));
}

// wrapUnitPhase in every lane (rare: a lane outside [0, 1)).
template <typename D>
[[gnu::always_inline]] inline D wrapPhases(D x) noexcept
{
    if (!allInside(x)) [[unlikely]]
        return laneByLane<wrapOne>(x);
    return x;
}

// frac: x less its floor (the select of frac is the floor wherever it applies).
template <typename D>
[[gnu::always_inline]] inline D fracLanes(D x) noexcept
{
    return x - floorOf(x);
}

// The sine table read at index i and fraction t: the entries interpolated in float.
template <typename N, typename F>
[[gnu::always_inline]] inline F sineEntries(N i, F t) noexcept
{
    const F a = gather(sourceSines.data(), i);
    const F b = gather(sourceSines.data() + 1, i);
    return a + (b - a) * t;
}

// sourceSine's steps: index 2048 x truncated, its fraction rounded to float,
// the entries interpolated in float.
template <typename D>
[[gnu::always_inline]] inline D sineLanes(D x) noexcept
{
    if (!allInside(x)) [[unlikely]]
        return laneByLane<sineOne>(x);
    const D scaled = x * 2048.0;
    const auto index = truncated(scaled);
    return toDouble(sineEntries(index, toFloat(scaled - toDouble(index))));
}

// sourceSine at index i and fraction t (a phase in [0, 1)), each lane's two
// entries in one read.
template <typename N, typename F>
[[gnu::always_inline]] inline auto sineAt(N i, F t) noexcept
{
    F a, b;
    gatherPairs(sourceSines.data(), i, a, b);
    return toDouble(a + (b - a) * t);
}

// sineLanes with each lane's two entries in one read, the same steps after.
template <typename D>
[[gnu::always_inline]] inline D sinePairLanes(D x) noexcept
{
    if (!allInside(x)) [[unlikely]]
        return laneByLane<sineOne>(x);
    const D scaled = x * 2048.0;
    const auto index = truncated(scaled);
    return sineAt(index, toFloat(scaled - toDouble(index)));
}

// bandLimitedStep(t, d), top = 1 - d: both polynomials, the one that applies picked.
template <typename D>
[[gnu::always_inline]] inline D stepLanes(D t, D d, D top) noexcept
{
    const auto low = t < d;
    const auto high = t > top;
    const D u = (low ? t : t - 1.0) / d;
    const D uu = u * u;
    const D u2 = 2.0 * u;
    const D rising = (u2 - uu) - 1.0;
    const D falling = (uu + u2) + 1.0;
    return low ? rising : keep(high, falling);
}

// stepLanes, its division skipped while no lane is within a step of an
// edge (at low pitch nearly every sample): the step is then +0 in every
// lane, as stepLanes makes it.
template <typename D>
[[gnu::always_inline]] inline D sparseStepLanes(D t, D d, D top) noexcept
{
    if (!any((t < d) | (t > top))) [[likely]]
        return D {};
    return stepLanes(t, d, top);
}

// stepLanes, or sparseStepLanes where Sparse.
template <bool Sparse, typename D>
[[gnu::always_inline]] inline D stepLanesOf(D t, D d, D top) noexcept
{
    if constexpr (Sparse)
        return sparseStepLanes(t, d, top);
    else
        return stepLanes(t, d, top);
}

// sineLanes, or sinePairLanes where Sparse.
template <bool Sparse, typename D>
[[gnu::always_inline]] inline D sineLanesOf(D x) noexcept
{
    if constexpr (Sparse)
        return sinePairLanes(x);
    else
        return sineLanes(x);
}

// pulse(t, w, d) with top = 1 - d (its steps by stepLanesOf<Sparse>).
template <bool Sparse = false, typename D>
[[gnu::always_inline]] inline D pulseLanes(D t, D w, D d, D top) noexcept
{
    const D sign = t < w ? splat<D>(1.0) : splat<D>(-1.0);
    const D offset = 2.0 * w - 1.0;
    const D edges = (sign + stepLanesOf<Sparse>(t, d, top)) - stepLanesOf<Sparse>(fracLanes(t - w), d, top);
    return edges - offset;
}

// architectureWaveInline's shapes but the triangle (x a phase; its wrap
// here), at the held terms of w, up to their last division: the pulse, or
// the sum of the base wave and the harmonic (waveOfSum finishes both).
// Where Sparse, its steps by sparseStepLanes and its sines by sinePairLanes
// (the same bits, faster at low pitch).
template <SourceShape Shape, bool Sparse = false, typename D>
[[gnu::always_inline]] inline D waveSumLanes(const WaveLanes& w, D x) noexcept
{
    const D t = wrapPhases(x);
    const D d = load<D>(w.step);
    const D top = load<D>(w.stepTop);
    if constexpr (Shape == SourceShape::pulse)
        return pulseLanes<Sparse>(t, load<D>(w.width), d, top);
    else
    {
        D base, harmonicPhase;
        if constexpr (Shape == SourceShape::saw)
        {
            base = (2.0 * t - 1.0) - stepLanesOf<Sparse>(t, d, top);
            harmonicPhase = fracLanes(2.0 * t + 0.13);
        }
        else
        {
            base = sineLanesOf<Sparse>(t);
            harmonicPhase = fracLanes(3.0 * t);
        }
        const D h = keep(loadMask<D>(w.harmonicOn), sineLanesOf<Sparse>(harmonicPhase));
        return base + load<D>(w.harmonic) * h;
    }
}

// A wave of waveSumLanes' sum: divided (but the pulse), rounded to float.
template <SourceShape Shape, typename D>
[[gnu::always_inline]] inline D waveOfSum(const WaveLanes& w, D sum) noexcept
{
    if constexpr (Shape == SourceShape::pulse)
        return throughFloat(sum);
    else
        return throughFloat(sum / load<D>(w.divisor));
}

// The whole wave (waveSumLanes, waveOfSum).
template <SourceShape Shape, bool Sparse = false, typename D>
[[gnu::always_inline]] inline D waveLanes(const WaveLanes& w, D x) noexcept
{
    return waveOfSum<Shape>(w, waveSumLanes<Shape, Sparse>(w, x));
}

// waveLanes through sparseStepLanes and sinePairLanes.
template <SourceShape Shape, typename D>
[[gnu::always_inline]] inline D sparseWaveLanes(const WaveLanes& w, D x) noexcept
{
    return waveLanes<Shape, true>(w, x);
}

// architectureWaveInline's triangle (x a phase; its wrap here) at the held
// terms of w: readTableRows' clamped index and float interpolation, the
// rows gathered lane by lane, then the harmonic.
template <typename D>
[[gnu::always_inline]] inline D triangleLanes(const TriangleWaveLanes& w, D x) noexcept
{
    using N = IndexOf<D>;
    using M = MaskOf<D>;
    const D t = wrapPhases(x);
    const D scaled = t * static_cast<double>(WavetableBank::tableSize);
    N index = truncated(scaled);
    index = index < WavetableBank::tableSize - 1 ? index : N {} + (WavetableBank::tableSize - 1);
    index = index > 0 ? index : N {};
    const auto fraction = toFloat(scaled - toDouble(index));
    const M at = load<M>(w.row) + (__builtin_convertvector(index, M) << 2);
    const auto a = gatherAt(w.base, at);
    const auto b = gatherAt(w.base + 1, at);
    const D base = toDouble(a + (b - a) * fraction);
    const D harmonicPhase = fracLanes(2.0 * t + 0.19);
    const D h = keep(loadMask<D>(w.harmonicOn), sineLanes(harmonicPhase));
    return throughFloat((base + load<D>(w.harmonic) * h) / load<D>(w.divisor));
}

// clampTo(x, lo, hi) in every lane: the same selects (lo below, hi above).
template <typename D>
[[gnu::always_inline]] inline D clampLanes(D x, D lo, D hi) noexcept
{
    const D above = x > hi ? hi : x;
    return x < lo ? lo : above;
}

// wrappedSine of phases known to be in [0, 2^20): sourceSine of the phase
// wrapped, its table index the low 11 bits of 2048 x truncated.
template <typename D>
[[gnu::always_inline]] inline D tableSineLanes(D x) noexcept
{
    const D scaled = x * 2048.0;
    const auto whole = truncated(scaled);
    return toDouble(sineEntries(whole & 2047, toFloat(scaled - toDouble(whole))));
}

// wrappedSine in every lane (lanes outside [0, 2^20) take its general steps).
template <typename D>
[[gnu::always_inline]] inline D wrappedSineLanes(D x) noexcept
{
    if (!all((x >= 0.0) & (x < 1048576.0))) [[unlikely]]
        return laneByLane<wrappedSineOne>(x);
    return tableSineLanes(x);
}

// A basic wave's fade of its harmonic at a step d (per sample where d moves):
// clampTo(float((0.45 - 7 d) / 0.3), 0, 1).
template <typename D>
[[gnu::always_inline]] inline D waveFadeLanes(D d) noexcept
{
    using F = FloatsOf<D>;
    const F x = toFloat((0.45 - 7.0 * d) / 0.3);
    const F above = x > 1.0f ? F {} + 1.0f : x;
    return toDouble(x < 0.0f ? F {} : above);
}

// waveLanes with its terms as vectors (a step and harmonic that move per
// sample) at a phase x in [0, 1] (1 wraps to 0; sourceSine of the sine and
// of the harmonics' phases, all in [0, 2^20), reads the table unchecked):
// the step d (clamped), the pulse's width, the harmonic's weight, all bits
// set where the harmonic sounds, the divisor.
template <SourceShape Shape, typename D>
[[gnu::always_inline]] inline D waveLanesOf(D x, D d, D width, D harmonic, MaskOf<D> harmonicOn, D divisor) noexcept
{
    const D t = x >= 1.0 ? D {} : x;
    const D top = 1.0 - d;
    if constexpr (Shape == SourceShape::pulse)
        return throughFloat(pulseLanes(t, width, d, top));
    else
    {
        D base, harmonicPhase;
        if constexpr (Shape == SourceShape::saw)
        {
            base = (2.0 * t - 1.0) - stepLanes(t, d, top);
            harmonicPhase = 2.0 * t + 0.13;
        }
        else
        {
            base = tableSineLanes(t);
            harmonicPhase = 3.0 * t;
        }
        const D h = keep(harmonicOn, tableSineLanes(harmonicPhase));
        return throughFloat((base + harmonic * h) / divisor);
    }
}

// The main phase's read (phase + input, wrapped), then its advance; wrapped
// holds the lanes whose phase wrapped last.
template <typename D>
[[gnu::always_inline]] inline D readAndAdvance(D& phase, D increment, D input, MaskOf<D>& wrapped) noexcept
{
    const D r = wrapPhases(phase + input);
    D p = phase + increment;
    wrapped = p >= 1.0;
    p = wrapped ? p - floorOf(p) : p;
    phase = wrapPhases(p);
    return r;
}

// The drive (driveRun's steps) of a source y: its input rounded to float,
// the history in previousU / previousRoot (a lane without one takes its
// first sample's while first is set).
template <typename D>
[[gnu::always_inline]] inline FloatsOf<D> driveLanes(const DriveLanes& s, D y, D& previousU, D& previousRoot,
                                                     bool& first) noexcept
{
    const D x = throughFloat(y);
    const D gain = load<D>(s.gain);
    const D u = gain * x + load<D>(s.bias);
    const D root = rootOf(u * u + 1.0);
    if (first) [[unlikely]]
    {
        const auto valid = loadMask<D>(s.historyValid);
        previousU = valid ? previousU : u;
        previousRoot = valid ? previousRoot : root;
        first = false;
    }
    const D t = (u + previousU) / (root + previousRoot);
    previousU = u;
    previousRoot = root;
    const D shaped = load<D>(s.scale) * (t - load<D>(s.biasTerm)) / gain - x;
    return toFloat(x + load<D>(s.amount) * shaped);
}

// The drive's history in registers over a run (driveLanes').
template <typename D>
struct DriveHistory
{
    D previousU;
    D previousRoot;
    bool first = true;

    [[gnu::always_inline]] explicit DriveHistory(const DriveLanes& s) noexcept
        : previousU(load<D>(s.previousU)), previousRoot(load<D>(s.previousRoot))
    {
    }

    [[gnu::always_inline]] void storeTo(DriveLanes& s) const noexcept
    {
        store(s.previousU, previousU);
        store(s.previousRoot, previousRoot);
    }
};

template <typename D>
[[gnu::always_inline]] inline FloatsOf<D> driveLanes(const DriveLanes& s, D y, DriveHistory<D>& history) noexcept
{
    return driveLanes(s, y, history.previousU, history.previousRoot, history.first);
}

// The main lanes in registers over a run: the phase, its read and advance,
// and the DC block.
template <typename D>
struct MainLaneState
{
    using F = FloatsOf<D>;
    D phase;
    D increment;
    D input;
    MaskOf<D> wrapped {};
    F dc;
    F coefficient;

    [[gnu::always_inline]] explicit MainLaneState(const MainLanes& s) noexcept
        : phase(load<D>(s.phase)), increment(load<D>(s.increment)), input(load<D>(s.input)), dc(load<F>(s.dc)),
          coefficient(load<F>(s.coefficient))
    {
    }

    // The read at the held increment.
    [[gnu::always_inline]] D readAndAdvance() noexcept
    {
        return architectureLanes::readAndAdvance(phase, increment, input, wrapped);
    }

    // The read at a per-sample increment (a glide).
    [[gnu::always_inline]] D readAndAdvance(D step) noexcept
    {
        return architectureLanes::readAndAdvance(phase, step, input, wrapped);
    }

    [[gnu::always_inline]] F dcBlock(F z) noexcept
    {
        dc = dc + coefficient * (z - dc);
        return z - dc;
    }

    [[gnu::always_inline]] void storeTo(MainLanes& s) const noexcept
    {
        store(s.phase, phase);
        store(s.dc, dc);
        storeFlags(s.wrapped, wrapped);
    }
};

// The gain after the drive, then the DC block.
template <typename D>
[[gnu::always_inline]] inline FloatsOf<D> gainAndDcBlock(FloatsOf<D> driven, D gain, MainLaneState<D>& lane) noexcept
{
    return lane.dcBlock(toFloat(toDouble(driven) * gain));
}

// Samples first to m - 1 of step() (W lanes each) into the lanes' runs.
template <int W, typename Step>
[[gnu::always_inline]] inline void runLanes(Step&& step, float (*out)[chunk], int m, int first = 0) noexcept
{
    using F = typename LaneTypes<W>::F;
    int k = first;
    for (; k + 4 <= m; k += 4)
    {
        F rows[4];
        for (F& row : rows)
            row = step();
        storeColumns(rows, out, k);
    }
    for (; k < m; ++k)
    {
        const F v = step();
        for (int l = 0; l < W; ++l)
            out[l][k] = v[l];
    }
}

// m samples in two passes over runs of up to 16 samples: source() makes
// each sample's source (one sample's waits on another's only through the
// phases, so the table reads and divisions of several samples overlap),
// then finish(y) of what it made the drive and DC block (W lanes each)
// into the lanes' runs, sample after sample as the one-pass order takes
// them.
template <int W, typename Source, typename Finish>
[[gnu::always_inline]] inline void runSourceLanes(Source&& source, Finish&& finish, float (*out)[chunk],
                                                  int m) noexcept
{
    constexpr int run = 16;
    for (int done = 0; done < m; done += run)
    {
        const int n = m - done < run ? m - done : run;
        decltype(source()) y[run];
        for (int k = 0; k < n; ++k)
            y[k] = source();
        int k = 0;
        runLanes<W>([&]() __attribute__((always_inline)) { return finish(y[k++]); }, out, done + n, done);
    }
}
} // namespace
} // namespace tembra::architectureLanes
