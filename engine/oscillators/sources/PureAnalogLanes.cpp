// The Voltage engine's lanes: the contour's bend and the cycle reads of one
// plan, or of four plans (drift), four samples at a time. The cycle reads:
// each sample's steps those of pureAnalogRead in the same order and
// precision (the plans' choices are the same for the four), so the bits are
// the same. Each read fetches a sample's two neighbouring 16-bit values as
// one 32-bit load, lane by lane (plain loads: a gather is slower on the
// processors measured, the values the same). Compiled for AVX2 and taken
// only where the processor has it; other processors, and the sine shape
// under one plan, read sample by sample.
#include "engine/oscillators/sources/PureAnalogOscillator.h"

#include "engine/oscillators/OscillatorTables.h"
#include "engine/oscillators/SourceShape.h"
#include "engine/oscillators/sources/WideLanes.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TEMBRA_PURE_ANALOG_LANES 1
#endif

namespace tembra
{
#if TEMBRA_PURE_ANALOG_LANES
namespace
{
struct Four
{
    __m128i column;
    __m128 fraction;
};

// Phases outside [0, 1) less their floor, or 0 when not finite.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d unitPhases(__m256d phase) noexcept
{
    const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(phase, _mm256_setzero_pd(), _CMP_GE_OQ),
                                         _mm256_cmp_pd(phase, _mm256_set1_pd(1.0), _CMP_LT_OQ));
    if (_mm256_movemask_pd(inside) == 0xF)
        return phase;
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    const __m256d finite = _mm256_cmp_pd(_mm256_and_pd(phase, magnitude), _mm256_set1_pd(__builtin_inf()), _CMP_LT_OQ);
    const __m256d wrapped = _mm256_and_pd(_mm256_sub_pd(phase, _mm256_floor_pd(phase)), finite);
    return _mm256_blendv_pd(wrapped, phase, inside);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256d widen(__m128 x) noexcept
{
    return _mm256_cvtps_pd(x);
}

// The two 16-bit values at row[column] and row[column + 1] as one 32-bit word.
[[gnu::always_inline]] inline int voltagePairAt(const std::int16_t* row, int column) noexcept
{
    int v;
    std::memcpy(&v, row + column, sizeof v);
    return v;
}

// read(): the row's values at column and column + 1, blended by the fraction.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128 readRow(const std::int16_t* row, const Four& at) noexcept
{
    const __m128i pairs = _mm_setr_epi32(voltagePairAt(row, _mm_cvtsi128_si32(at.column)),
                                         voltagePairAt(row, _mm_extract_epi32(at.column, 1)),
                                         voltagePairAt(row, _mm_extract_epi32(at.column, 2)),
                                         voltagePairAt(row, _mm_extract_epi32(at.column, 3)));
    const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
    const __m128 a = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16)), scale);
    const __m128 b = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(pairs, 16)), scale);
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), at.fraction));
}

// The pitch, level and step blends of the four samples (one plan's, or
// each sample's own plan's).
struct Blends
{
    __m256d pf, lf, sf;
};

[[gnu::target("avx2"), gnu::always_inline]] inline Blends planBlends(const PureAnalogPlan& p) noexcept
{
    return {_mm256_set1_pd(p.pf), _mm256_set1_pd(p.lf), _mm256_set1_pd(p.sf)};
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256d pitched(const PureAnalogPlan& p, int v, std::size_t offset,
                                                                  const Four& at, const Blends& blends) noexcept
{
    const __m128 lower = readRow(p.rows[v][0] + offset, at);
    if (!(p.pf > 0.0))
        return widen(lower);
    const __m128 upper = readRow(p.rows[v][1] + offset, at);
    return _mm256_add_pd(widen(lower), _mm256_mul_pd(widen(_mm_sub_ps(upper, lower)), blends.pf));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256d levelBlended(const PureAnalogPlan& p, int v,
                                                                       std::size_t stepOffset, const Four& at,
                                                                       const Blends& blends) noexcept
{
    const __m256d high = pitched(p, v, stepOffset + p.levelOffsets[0], at, blends);
    if (p.singleLevel)
        return high;
    const __m256d low = pitched(p, v, stepOffset + p.levelOffsets[1], at, blends);
    if (!(p.lf > 0.0))
        return low;
    return _mm256_add_pd(low, _mm256_mul_pd(_mm256_sub_pd(high, low), blends.lf));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256d variant(const PureAnalogPlan& p, int v, const Four& at,
                                                                  const Blends& blends) noexcept
{
    const __m256d base = levelBlended(p, v, p.stepOffsets[0], at, blends);
    if (!(p.sf > 0.0))
        return base;
    const __m256d next = levelBlended(p, v, p.stepOffsets[1], at, blends);
    return _mm256_add_pd(base, _mm256_mul_pd(_mm256_sub_pd(next, base), blends.sf));
}

// Both variants of four samples at once: variant 0 in lanes 0-3 and
// variant 1 in lanes 4-7 of each read and float step; the blends in
// double as variant() takes them, on each variant's half.
struct Eight
{
    __m256i column; // the four columns, then the same four a variant apart
    __m256 fraction;
};

struct VariantPair
{
    __m256d v0, v1;
};

[[gnu::target("avx2"), gnu::always_inline]] inline __m256 readRowPair(const std::int16_t* row, const Eight& at) noexcept
{
    const __m256i pairs = _mm256_setr_epi32(
        voltagePairAt(row, _mm256_extract_epi32(at.column, 0)), voltagePairAt(row, _mm256_extract_epi32(at.column, 1)),
        voltagePairAt(row, _mm256_extract_epi32(at.column, 2)), voltagePairAt(row, _mm256_extract_epi32(at.column, 3)),
        voltagePairAt(row, _mm256_extract_epi32(at.column, 4)), voltagePairAt(row, _mm256_extract_epi32(at.column, 5)),
        voltagePairAt(row, _mm256_extract_epi32(at.column, 6)), voltagePairAt(row, _mm256_extract_epi32(at.column, 7)));
    const __m256 scale = _mm256_set1_ps(1.0f / 32768.0f);
    const __m256 a = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 16)), scale);
    const __m256 b = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srai_epi32(pairs, 16)), scale);
    return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), at.fraction));
}

[[gnu::target("avx2"), gnu::always_inline]] inline VariantPair blendPair(const VariantPair& a, const VariantPair& b,
                                                                        __m256d f) noexcept
{
    return {_mm256_add_pd(a.v0, _mm256_mul_pd(_mm256_sub_pd(b.v0, a.v0), f)),
            _mm256_add_pd(a.v1, _mm256_mul_pd(_mm256_sub_pd(b.v1, a.v1), f))};
}

[[gnu::target("avx2"), gnu::always_inline]] inline VariantPair pitchedPair(const PureAnalogPlan& p, std::size_t offset,
                                                                          const Eight& at, const Blends& blends) noexcept
{
    const __m256 lower = readRowPair(p.rows[0][0] + offset, at);
    const VariantPair low {widen(_mm256_castps256_ps128(lower)), widen(_mm256_extractf128_ps(lower, 1))};
    if (!(p.pf > 0.0))
        return low;
    const __m256 d = _mm256_sub_ps(readRowPair(p.rows[0][1] + offset, at), lower);
    const __m256d pf = blends.pf;
    return {_mm256_add_pd(low.v0, _mm256_mul_pd(widen(_mm256_castps256_ps128(d)), pf)),
            _mm256_add_pd(low.v1, _mm256_mul_pd(widen(_mm256_extractf128_ps(d, 1)), pf))};
}

[[gnu::target("avx2"), gnu::always_inline]] inline VariantPair levelBlendedPair(const PureAnalogPlan& p,
                                                                               std::size_t stepOffset,
                                                                               const Eight& at,
                                                                               const Blends& blends) noexcept
{
    const VariantPair high = pitchedPair(p, stepOffset + p.levelOffsets[0], at, blends);
    if (p.singleLevel)
        return high;
    const VariantPair low = pitchedPair(p, stepOffset + p.levelOffsets[1], at, blends);
    if (!(p.lf > 0.0))
        return low;
    return blendPair(low, high, blends.lf);
}

// Four samples of a plan whose shape is not the sine and whose colour
// blends both variants (0 < k < 1).
[[gnu::target("avx2")]] void readFourBlended(const PureAnalogPlan& plan, const double* phases, float* out,
                                             int n) noexcept
{
    const PureAnalogPlan p = plan; // a copy: out cannot alias it
    const auto apart = static_cast<int>(p.rows[1][0] - p.rows[0][0]);
    const __m256i variantApart = _mm256_setr_epi32(0, 0, 0, 0, apart, apart, apart, apart);
    const __m256d gain = _mm256_set1_pd(p.gain);
    const __m256d colour = _mm256_set1_pd(static_cast<double>(p.k));
    const Blends blends = planBlends(p);
    for (int k = 0; k + 4 <= n; k += 4)
    {
        const __m256d scaled = _mm256_mul_pd(unitPhases(_mm256_loadu_pd(phases + k)), _mm256_set1_pd(512.0));
        const __m128i column = _mm_min_epi32(_mm256_cvttpd_epi32(scaled), _mm_set1_epi32(511));
        const __m128 fraction = _mm256_cvtpd_ps(_mm256_sub_pd(scaled, _mm256_cvtepi32_pd(column)));
        const Eight at {_mm256_add_epi32(_mm256_set_m128i(column, column), variantApart),
                        _mm256_set_m128(fraction, fraction)};
        VariantPair v = levelBlendedPair(p, p.stepOffsets[0], at, blends);
        if (p.sf > 0.0)
            v = blendPair(v, levelBlendedPair(p, p.stepOffsets[1], at, blends), blends.sf);
        const __m256d w = _mm256_add_pd(v.v0, _mm256_mul_pd(_mm256_sub_pd(v.v1, v.v0), colour));
        _mm_storeu_ps(out + k, _mm256_cvtpd_ps(_mm256_mul_pd(gain, w)));
    }
}

// Four samples of a plan whose shape is not the sine, at the blends and gains given.
[[gnu::target("avx2"), gnu::always_inline]] inline void readFourAt(const PureAnalogPlan& p, const double* phases,
                                                                  float* out, const Blends& blends,
                                                                  __m256d gain) noexcept
{
    const __m256d colour = _mm256_set1_pd(static_cast<double>(p.k));
    const __m256d scaled = _mm256_mul_pd(unitPhases(_mm256_loadu_pd(phases)), _mm256_set1_pd(512.0));
    const __m128i column = _mm_min_epi32(_mm256_cvttpd_epi32(scaled), _mm_set1_epi32(511));
    const Four at {column, _mm256_cvtpd_ps(_mm256_sub_pd(scaled, _mm256_cvtepi32_pd(column)))};
    __m256d w;
    if (p.k >= 1.0f)
        w = variant(p, 1, at, blends);
    else
    {
        w = variant(p, 0, at, blends);
        if (p.k > 0.0f)
            w = _mm256_add_pd(w, _mm256_mul_pd(_mm256_sub_pd(variant(p, 1, at, blends), w), colour));
    }
    _mm_storeu_ps(out, _mm256_cvtpd_ps(_mm256_mul_pd(gain, w)));
}

// Four samples of a plan whose shape is not the sine.
[[gnu::target("avx2")]] void readFour(const PureAnalogPlan& p, const double* phases, float* out, int n) noexcept
{
    const __m256d gain = _mm256_set1_pd(p.gain);
    const Blends blends = planBlends(p);
    for (int k = 0; k + 4 <= n; k += 4)
        readFourAt(p, phases + k, out + k, blends, gain);
}

// Whether plan b reads its rows as plan a does, up to the pitch, level and
// step blends' amounts and the gain.
bool sameChoices(const PureAnalogPlan& a, const PureAnalogPlan& b) noexcept
{
    return a.shape == b.shape && std::bit_cast<std::uint32_t>(a.k) == std::bit_cast<std::uint32_t>(b.k)
        && (a.sf > 0.0) == (b.sf > 0.0) && a.singleLevel == b.singleLevel
        && (a.pf > 0.0) == (b.pf > 0.0) && (a.lf > 0.0) == (b.lf > 0.0) && a.rows[0][0] == b.rows[0][0]
        && a.rows[0][1] == b.rows[0][1] && a.rows[1][0] == b.rows[1][0] && a.rows[1][1] == b.rows[1][1]
        && a.stepOffsets[0] == b.stepOffsets[0] && a.stepOffsets[1] == b.stepOffsets[1]
        && a.levelOffsets[0] == b.levelOffsets[0] && a.levelOffsets[1] == b.levelOffsets[1];
}

// Four samples, each of its own plan, where the four make the same choices
// (false, having written nothing, otherwise or for the sine shape).
[[gnu::target("avx2")]] bool readFourPlans(const PureAnalogPlan* plans, const double* phases, float* out) noexcept
{
    const PureAnalogPlan& p = plans[0];
    if (p.shape == SourceShape::sine || !sameChoices(p, plans[1]) || !sameChoices(p, plans[2])
        || !sameChoices(p, plans[3]))
        return false;
    const Blends blends {_mm256_setr_pd(plans[0].pf, plans[1].pf, plans[2].pf, plans[3].pf),
                         _mm256_setr_pd(plans[0].lf, plans[1].lf, plans[2].lf, plans[3].lf),
                         _mm256_setr_pd(plans[0].sf, plans[1].sf, plans[2].sf, plans[3].sf)};
    readFourAt(p, phases, out, blends,
               _mm256_setr_pd(plans[0].gain, plans[1].gain, plans[2].gain, plans[3].gain));
    return true;
}
// sourceSines[i] and sourceSines[i + 1] as one double's bits.
[[gnu::always_inline]] inline double voltageSinePairAt(int i) noexcept
{
    double v;
    std::memcpy(&v, sourceSines.data() + i, sizeof v);
    return v;
}

// sourceSine at four phases, the same steps (the wrap by floor in every
// lane: x - floor(x) is x in [0, 1), a -0 becoming +0 that reads the same
// +0 entry); false, having read nothing, where a phase is not finite.
[[gnu::target("avx2"), gnu::always_inline]] inline bool sineFour(__m256d x, __m256d& out) noexcept
{
    const __m256d s = _mm256_mul_pd(_mm256_sub_pd(x, _mm256_floor_pd(x)), _mm256_set1_pd(2048.0));
    __m128i i = _mm256_cvttpd_epi32(s);
    if (_mm_movemask_ps(_mm_castsi128_ps(i)) != 0)
        return false;
    i = _mm_min_epi32(i, _mm_set1_epi32(2047));
    const __m128 t = _mm256_cvtpd_ps(_mm256_sub_pd(s, _mm256_cvtepi32_pd(i)));
    // Each lane's two neighbours as one 8-byte load, then split.
    const __m256 pairs = _mm256_castpd_ps(_mm256_setr_pd(
        voltageSinePairAt(_mm_cvtsi128_si32(i)), voltageSinePairAt(_mm_extract_epi32(i, 1)),
        voltageSinePairAt(_mm_extract_epi32(i, 2)), voltageSinePairAt(_mm_extract_epi32(i, 3))));
    const __m256 split = _mm256_permutevar8x32_ps(pairs, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    const __m128 a = _mm256_castps256_ps128(split);
    const __m128 an = _mm256_extractf128_ps(split, 1);
    out = _mm256_cvtps_pd(_mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(an, a), t)));
    return true;
}

// voltageContoured four samples at a time; returns how many it did.
[[gnu::target("avx2")]] int contourFour(const double* phases, const double* amounts, double* out, int n) noexcept
{
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        const __m256d p = _mm256_loadu_pd(phases + k);
        __m256d s, c;
        if (!sineFour(p, s) || !sineFour(_mm256_add_pd(p, _mm256_set1_pd(0.25)), c))
            break;
        const __m256d bend = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.72), s),
                                           _mm256_mul_pd(_mm256_set1_pd(0.28), _mm256_sub_pd(c, _mm256_set1_pd(1.0))));
        _mm256_storeu_pd(out + k, _mm256_add_pd(p, _mm256_mul_pd(_mm256_loadu_pd(amounts + k), bend)));
    }
    return k;
}
struct SineFour
{
    __m256d s, c, s3, c3, thirdLevel; // the sines at the phase and three times it, the third's level
};

// A variant of the sine shape at four samples of their own plans.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d sineVariant(const PureAnalogPlan* plans, int v,
                                                                      const SineFour& at) noexcept
{
    const __m256d cosine =
        _mm256_setr_pd(plans[0].cosine[v], plans[1].cosine[v], plans[2].cosine[v], plans[3].cosine[v]);
    const __m256d sine = _mm256_setr_pd(plans[0].sine[v], plans[1].sine[v], plans[2].sine[v], plans[3].sine[v]);
    const __m256d g = _mm256_add_pd(_mm256_mul_pd(cosine, at.c), _mm256_mul_pd(sine, at.s));
    const __m256d g3 = _mm256_add_pd(_mm256_mul_pd(cosine, at.c3), _mm256_mul_pd(sine, at.s3));
    return _mm256_add_pd(g, _mm256_mul_pd(at.thirdLevel, g3));
}

// Four samples of the sine shape, each of its own plan, where the four
// share the colour (false, having written nothing, otherwise or where a
// phase is not finite).
[[gnu::target("avx2")]] bool readFourSinePlans(const PureAnalogPlan* plans, const double* phases, float* out) noexcept
{
    const PureAnalogPlan& p = plans[0];
    const auto k = std::bit_cast<std::uint32_t>(p.k);
    for (int j = 1; j < 4; ++j)
        if (plans[j].shape != SourceShape::sine || std::bit_cast<std::uint32_t>(plans[j].k) != k)
            return false;
    const __m256d phase = unitPhases(_mm256_loadu_pd(phases));
    const __m256d quarter = _mm256_set1_pd(0.25);
    const __m256d third = _mm256_mul_pd(_mm256_set1_pd(3.0), phase);
    __m256d s, c, s3, c3;
    if (!sineFour(phase, s) || !sineFour(_mm256_add_pd(phase, quarter), c) || !sineFour(third, s3)
        || !sineFour(_mm256_add_pd(third, quarter), c3))
        return false;
    const __m256d thirdLevel =
        _mm256_setr_pd(plans[0].thirdLevel, plans[1].thirdLevel, plans[2].thirdLevel, plans[3].thirdLevel);
    const SineFour sines {s, c, s3, c3, thirdLevel};
    __m256d w;
    if (p.k >= 1.0f)
        w = sineVariant(plans, 1, sines);
    else
    {
        w = sineVariant(plans, 0, sines);
        if (p.k > 0.0f)
            w = _mm256_add_pd(
                w, _mm256_mul_pd(_mm256_sub_pd(sineVariant(plans, 1, sines), w), _mm256_set1_pd(static_cast<double>(p.k))));
    }
    const __m256d gain = _mm256_setr_pd(plans[0].gain, plans[1].gain, plans[2].gain, plans[3].gain);
    _mm_storeu_ps(out, _mm256_cvtpd_ps(_mm256_mul_pd(gain, w)));
    return true;
}
} // namespace
#endif

void voltageContourRun(const double* phases, const double* amounts, double* out, int n) noexcept
{
    int done = 0;
#if TEMBRA_PURE_ANALOG_LANES
    if (wideLanesAvailable())
        done = contourFour(phases, amounts, out, n);
#endif
    for (int k = done; k < n; ++k)
    {
        const double p = phases[k];
        const double s = sourceSine(p), c = sourceSine(p + 0.25);
        out[k] = p + amounts[k] * (0.72 * s + 0.28 * (c - 1.0));
    }
}

void pureAnalogReadPlans(const PureAnalogPlan* plans, const double* phases, float* out, int n) noexcept
{
    int k = 0;
#if TEMBRA_PURE_ANALOG_LANES
    if (wideLanesAvailable())
        for (; k + 4 <= n; k += 4)
            if (plans[k].shape == SourceShape::sine ? !readFourSinePlans(plans + k, phases + k, out + k)
                                                     : !readFourPlans(plans + k, phases + k, out + k))
                for (int j = k; j < k + 4; ++j)
                    out[j] = pureAnalogRead(plans[j], phases[j]);
#endif
    for (; k < n; ++k)
        out[k] = pureAnalogRead(plans[k], phases[k]);
}

void pureAnalogReadRun(const PureAnalogPlan& plan, const double* phases, float* out, int n) noexcept
{
    int done = 0;
#if TEMBRA_PURE_ANALOG_LANES
    if (plan.shape != SourceShape::sine && n >= 4 && wideLanesAvailable())
    {
        done = n & ~3;
        if (plan.k > 0.0f && plan.k < 1.0f)
            readFourBlended(plan, phases, out, done);
        else
            readFour(plan, phases, out, done);
    }
#endif
    for (int k = done; k < n; ++k)
        out[k] = pureAnalogRead(plan, phases[k]);
}
} // namespace tembra
