// Internal to the source architectures' four-lane kernels not yet written
// once for every width (ArchitectureLaneSteps.h): the same steps on AVX2
// registers, four copies side by side.
#pragma once

#include "engine/oscillators/sources/ArchitectureLaneState.h"

#if TEMBRA_ARCHITECTURE_LANES
#include <immintrin.h>
#endif

namespace tembra::architectureLanes
{
constexpr int lanes = 4; // Oscillator::laneGroupSize

#if TEMBRA_ARCHITECTURE_LANES
#pragma GCC push_options
#pragma GCC target("avx2")
[[gnu::target("avx2"), gnu::always_inline]] inline bool allInside(__m256d x) noexcept
{
    const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_GE_OQ),
                                         _mm256_cmp_pd(x, _mm256_set1_pd(1.0), _CMP_LT_OQ));
    return _mm256_movemask_pd(inside) == 0xF;
}

// wrapUnitPhase in every lane (rare: a lane outside [0, 1)).
[[gnu::target("avx2"), gnu::noinline]] inline __m256d wrapLanes(__m256d x) noexcept
{
    alignas(32) double v[lanes];
    _mm256_store_pd(v, x);
    for (double& p : v)
        p = wrapUnitPhase(p);
    return _mm256_load_pd(v);
}

// sourceSine in every lane (rare: a lane outside [0, 1)).
[[gnu::target("avx2"), gnu::noinline]] inline __m256d sineLanesOutside(__m256d x) noexcept
{
    alignas(32) double v[lanes];
    _mm256_store_pd(v, x);
    for (double& p : v)
        p = static_cast<double>(sourceSine(p));
    return _mm256_load_pd(v);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256d wrapPhases(__m256d x) noexcept
{
    if (!allInside(x)) [[unlikely]]
        return wrapLanes(x);
    return x;
}

// frac: x less its floor (the select of frac is the floor wherever it applies).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d fracLanes(__m256d x) noexcept
{
    return _mm256_sub_pd(x, _mm256_floor_pd(x));
}

// sourceSine's steps: index 2048 x truncated, its fraction rounded to float,
// the entries interpolated in float.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d sineLanes(__m256d x) noexcept
{
    if (!allInside(x)) [[unlikely]]
        return sineLanesOutside(x);
    const __m256d scaled = _mm256_mul_pd(x, _mm256_set1_pd(2048.0));
    const __m128i index = _mm256_cvttpd_epi32(scaled);
    const __m128 t = _mm256_cvtpd_ps(_mm256_sub_pd(scaled, _mm256_cvtepi32_pd(index)));
    const __m128 a = _mm_i32gather_ps(sourceSines.data(), index, 4);
    const __m128 b = _mm_i32gather_ps(sourceSines.data() + 1, index, 4);
    return _mm256_cvtps_pd(_mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t)));
}

// bandLimitedStep(t, d), top = 1 - d: both polynomials, the one that applies picked.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d stepLanes(__m256d t, __m256d d, __m256d top) noexcept
{
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d two = _mm256_set1_pd(2.0);
    const __m256d low = _mm256_cmp_pd(t, d, _CMP_LT_OQ);
    const __m256d high = _mm256_cmp_pd(t, top, _CMP_GT_OQ);
    const __m256d u = _mm256_div_pd(_mm256_blendv_pd(_mm256_sub_pd(t, one), t, low), d);
    const __m256d uu = _mm256_mul_pd(u, u);
    const __m256d u2 = _mm256_mul_pd(two, u);
    const __m256d rising = _mm256_sub_pd(_mm256_sub_pd(u2, uu), one);
    const __m256d falling = _mm256_add_pd(_mm256_add_pd(uu, u2), one);
    return _mm256_blendv_pd(_mm256_and_pd(falling, high), rising, low);
}


// sineLanes with each lane's two entries in one gather (a float pair read
// as one double), the same steps after.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d sinePairLanes(__m256d x) noexcept
{
    if (!allInside(x)) [[unlikely]]
        return sineLanesOutside(x);
    const __m256d scaled = _mm256_mul_pd(x, _mm256_set1_pd(2048.0));
    const __m128i index = _mm256_cvttpd_epi32(scaled);
    const __m128 t = _mm256_cvtpd_ps(_mm256_sub_pd(scaled, _mm256_cvtepi32_pd(index)));
    const auto* entries = reinterpret_cast<const double*>(sourceSines.data());
    const __m256d pairs =
        _mm256_mask_i32gather_pd(_mm256_setzero_pd(), entries, index, _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 4);
    const __m256 ab = _mm256_permutevar8x32_ps(_mm256_castpd_ps(pairs), _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    const __m128 a = _mm256_castps256_ps128(ab);
    const __m128 b = _mm256_extractf128_ps(ab, 1);
    return _mm256_cvtps_pd(_mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t)));
}

// stepLanes, its division skipped while no lane is within a step of an
// edge (at low pitch nearly every sample): the step is then +0 in every
// lane, as stepLanes makes it.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d sparseStepLanes(__m256d t, __m256d d, __m256d top) noexcept
{
    const __m256d near = _mm256_or_pd(_mm256_cmp_pd(t, d, _CMP_LT_OQ), _mm256_cmp_pd(t, top, _CMP_GT_OQ));
    if (_mm256_movemask_pd(near) == 0) [[likely]]
        return _mm256_setzero_pd();
    return stepLanes(t, d, top);
}


// stepLanes, or sparseStepLanes where Sparse.
template <bool Sparse>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d stepLanesOf(__m256d t, __m256d d, __m256d top) noexcept
{
    if constexpr (Sparse)
        return sparseStepLanes(t, d, top);
    else
        return stepLanes(t, d, top);
}

// sineLanes, or sinePairLanes where Sparse.
template <bool Sparse>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d sineLanesOf(__m256d x) noexcept
{
    if constexpr (Sparse)
        return sinePairLanes(x);
    else
        return sineLanes(x);
}

// pulse(t, w, d) with top = 1 - d (its steps by stepLanesOf<Sparse>).
template <bool Sparse = false>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d pulseLanes(__m256d t, __m256d w, __m256d d,
                                                                     __m256d top) noexcept
{
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d sign = _mm256_blendv_pd(_mm256_set1_pd(-1.0), one, _mm256_cmp_pd(t, w, _CMP_LT_OQ));
    const __m256d offset = _mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), w), one);
    const __m256d edges = _mm256_sub_pd(_mm256_add_pd(sign, stepLanesOf<Sparse>(t, d, top)),
                                        stepLanesOf<Sparse>(fracLanes(_mm256_sub_pd(t, w)), d, top));
    return _mm256_sub_pd(edges, offset);
}

// pulseLanes through sparseStepLanes: the same bits, faster at low pitch.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d sparsePulseLanes(__m256d t, __m256d w, __m256d d,
                                                                           __m256d top) noexcept
{
    return pulseLanes<true>(t, w, d, top);
}

// architectureWaveInline's shapes but the triangle (x a phase; its wrap
// here), at the held terms of w; where Sparse, its steps by sparseStepLanes
// and its sines by sinePairLanes (the same bits, faster at low pitch).
template <SourceShape Shape, bool Sparse = false>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d waveLanes(const WaveLanes& w, __m256d x) noexcept
{
    const __m256d t = wrapPhases(x);
    const __m256d d = _mm256_load_pd(w.step);
    const __m256d top = _mm256_load_pd(w.stepTop);
    if constexpr (Shape == SourceShape::pulse)
        return _mm256_cvtps_pd(_mm256_cvtpd_ps(pulseLanes<Sparse>(t, _mm256_load_pd(w.width), d, top)));
    else
    {
        __m256d base, harmonicPhase;
        if constexpr (Shape == SourceShape::saw)
        {
            base = _mm256_sub_pd(_mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), t), _mm256_set1_pd(1.0)),
                                 stepLanesOf<Sparse>(t, d, top));
            harmonicPhase = fracLanes(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), t), _mm256_set1_pd(0.13)));
        }
        else
        {
            base = sineLanesOf<Sparse>(t);
            harmonicPhase = fracLanes(_mm256_mul_pd(_mm256_set1_pd(3.0), t));
        }
        const __m256d h = _mm256_and_pd(sineLanesOf<Sparse>(harmonicPhase), _mm256_load_pd(w.harmonicOn));
        const __m256d v = _mm256_div_pd(_mm256_add_pd(base, _mm256_mul_pd(_mm256_load_pd(w.harmonic), h)),
                                        _mm256_load_pd(w.divisor));
        return _mm256_cvtps_pd(_mm256_cvtpd_ps(v));
    }
}

// waveLanes through sparseStepLanes and sinePairLanes.
template <SourceShape Shape>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d sparseWaveLanes(const WaveLanes& w, __m256d x) noexcept
{
    return waveLanes<Shape, true>(w, x);
}

// architectureWaveInline's triangle (x a phase; its wrap here) at the held
// terms of w: readTableRows' clamped index and float interpolation, the
// rows gathered lane by lane, then the harmonic.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d triangleLanes(const TriangleWaveLanes& w, __m256d x) noexcept
{
    const __m256d t = wrapPhases(x);
    const __m256d scaled = _mm256_mul_pd(t, _mm256_set1_pd(WavetableBank::tableSize));
    const __m128i index = _mm_max_epi32(_mm_min_epi32(_mm256_cvttpd_epi32(scaled),
                                                      _mm_set1_epi32(WavetableBank::tableSize - 1)),
                                        _mm_setzero_si128());
    const __m128 fraction = _mm256_cvtpd_ps(_mm256_sub_pd(scaled, _mm256_cvtepi32_pd(index)));
    const __m256i at = _mm256_add_epi64(_mm256_load_si256(reinterpret_cast<const __m256i*>(w.row)),
                                        _mm256_slli_epi64(_mm256_cvtepi32_epi64(index), 2));
    const __m128 a = _mm256_i64gather_ps(w.base, at, 1);
    const __m128 b = _mm256_i64gather_ps(w.base + 1, at, 1);
    const __m256d base = _mm256_cvtps_pd(_mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), fraction)));
    const __m256d harmonicPhase =
        fracLanes(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), t), _mm256_set1_pd(0.19)));
    const __m256d h = _mm256_and_pd(sineLanes(harmonicPhase), _mm256_load_pd(w.harmonicOn));
    const __m256d v = _mm256_div_pd(_mm256_add_pd(base, _mm256_mul_pd(_mm256_load_pd(w.harmonic), h)),
                                    _mm256_load_pd(w.divisor));
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(v));
}

// clampTo(x, lo, hi) in every lane: the same selects (lo below, hi above).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d clampLanes(__m256d x, __m256d lo, __m256d hi) noexcept
{
    const __m256d above = _mm256_blendv_pd(x, hi, _mm256_cmp_pd(x, hi, _CMP_GT_OQ));
    return _mm256_blendv_pd(above, lo, _mm256_cmp_pd(x, lo, _CMP_LT_OQ));
}

// wrappedSine in every lane (lanes outside [0, 2^20) take its general steps).
[[gnu::target("avx2"), gnu::noinline]] inline __m256d wrappedSineLanesOutside(__m256d x) noexcept
{
    alignas(32) double v[lanes];
    _mm256_store_pd(v, x);
    for (double& p : v)
        p = static_cast<double>(wrappedSine(p));
    return _mm256_load_pd(v);
}

// wrappedSine of phases known to be in [0, 2^20): sourceSine of the phase
// wrapped, its table index the low 11 bits of 2048 x truncated.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d tableSineLanes(__m256d x) noexcept
{
    const __m256d scaled = _mm256_mul_pd(x, _mm256_set1_pd(2048.0));
    const __m128i whole = _mm256_cvttpd_epi32(scaled);
    const __m128i index = _mm_and_si128(whole, _mm_set1_epi32(2047));
    const __m128 t = _mm256_cvtpd_ps(_mm256_sub_pd(scaled, _mm256_cvtepi32_pd(whole)));
    const __m128 a = _mm_i32gather_ps(sourceSines.data(), index, 4);
    const __m128 b = _mm_i32gather_ps(sourceSines.data() + 1, index, 4);
    return _mm256_cvtps_pd(_mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t)));
}

// wrappedSine in every lane.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d wrappedSineLanes(__m256d x) noexcept
{
    const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_GE_OQ),
                                         _mm256_cmp_pd(x, _mm256_set1_pd(1048576.0), _CMP_LT_OQ));
    if (_mm256_movemask_pd(inside) != 0xF) [[unlikely]]
        return wrappedSineLanesOutside(x);
    return tableSineLanes(x);
}

// A basic wave's fade of its harmonic at a step d (per sample where d moves):
// clampTo(float((0.45 - 7 d) / 0.3), 0, 1).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d waveFadeLanes(__m256d d) noexcept
{
    const __m128 x = _mm256_cvtpd_ps(
        _mm256_div_pd(_mm256_sub_pd(_mm256_set1_pd(0.45), _mm256_mul_pd(_mm256_set1_pd(7.0), d)),
                      _mm256_set1_pd(0.3)));
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 above = _mm_blendv_ps(x, one, _mm_cmp_ps(x, one, _CMP_GT_OQ));
    return _mm256_cvtps_pd(_mm_blendv_ps(above, zero, _mm_cmp_ps(x, zero, _CMP_LT_OQ)));
}

// waveLanes with its terms as vectors (a step and harmonic that move per
// sample) at a phase x in [0, 1] (1 wraps to 0; sourceSine of the sine and
// of the harmonics' phases, all in [0, 2^20), reads the table unchecked):
// the step d (clamped), the pulse's width, the harmonic's weight, all bits
// set where the harmonic sounds, the divisor.
template <SourceShape Shape>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d waveLanesOf(__m256d x, __m256d d, __m256d width,
                                                                      __m256d harmonic, __m256d harmonicOn,
                                                                      __m256d divisor) noexcept
{
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d t = _mm256_andnot_pd(_mm256_cmp_pd(x, one, _CMP_GE_OQ), x);
    const __m256d top = _mm256_sub_pd(_mm256_set1_pd(1.0), d);
    if constexpr (Shape == SourceShape::pulse)
        return _mm256_cvtps_pd(_mm256_cvtpd_ps(pulseLanes(t, width, d, top)));
    else
    {
        __m256d base, harmonicPhase;
        if constexpr (Shape == SourceShape::saw)
        {
            base = _mm256_sub_pd(_mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), t), one), stepLanes(t, d, top));
            harmonicPhase = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), t), _mm256_set1_pd(0.13));
        }
        else
        {
            base = tableSineLanes(t);
            harmonicPhase = _mm256_mul_pd(_mm256_set1_pd(3.0), t);
        }
        const __m256d h = _mm256_and_pd(tableSineLanes(harmonicPhase), harmonicOn);
        const __m256d v = _mm256_div_pd(_mm256_add_pd(base, _mm256_mul_pd(harmonic, h)), divisor);
        return _mm256_cvtps_pd(_mm256_cvtpd_ps(v));
    }
}

// The main phase's read (phase + input, wrapped), then its advance; wrapped
// holds the lanes whose phase wrapped last.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d readAndAdvance(__m256d& phase, __m256d increment,
                                                                         __m256d input, __m256d& wrapped) noexcept
{
    const __m256d r = wrapPhases(_mm256_add_pd(phase, input));
    __m256d p = _mm256_add_pd(phase, increment);
    wrapped = _mm256_cmp_pd(p, _mm256_set1_pd(1.0), _CMP_GE_OQ);
    p = _mm256_blendv_pd(p, _mm256_sub_pd(p, _mm256_floor_pd(p)), wrapped);
    phase = wrapPhases(p);
    return r;
}

// The drive (driveRun's steps) of a source y: its input rounded to float,
// the history in previousU / previousRoot (a lane without one takes its
// first sample's while first is set).
[[gnu::target("avx2"), gnu::always_inline]] inline __m128 driveLanes(const DriveLanes& s, __m256d y,
                                                                    __m256d& previousU, __m256d& previousRoot,
                                                                    bool& first) noexcept
{
    const __m256d x = _mm256_cvtps_pd(_mm256_cvtpd_ps(y));
    const __m256d gain = _mm256_load_pd(s.gain);
    const __m256d u = _mm256_add_pd(_mm256_mul_pd(gain, x), _mm256_load_pd(s.bias));
    const __m256d root = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(u, u), _mm256_set1_pd(1.0)));
    if (first) [[unlikely]]
    {
        const __m256d valid = _mm256_load_pd(s.historyValid);
        previousU = _mm256_blendv_pd(u, previousU, valid);
        previousRoot = _mm256_blendv_pd(root, previousRoot, valid);
        first = false;
    }
    const __m256d t = _mm256_div_pd(_mm256_add_pd(u, previousU), _mm256_add_pd(root, previousRoot));
    previousU = u;
    previousRoot = root;
    const __m256d shaped = _mm256_sub_pd(
        _mm256_div_pd(_mm256_mul_pd(_mm256_load_pd(s.scale), _mm256_sub_pd(t, _mm256_load_pd(s.biasTerm))), gain), x);
    return _mm256_cvtpd_ps(_mm256_add_pd(x, _mm256_mul_pd(_mm256_load_pd(s.amount), shaped)));
}

// The gain after the drive, then the DC block.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128 gainAndDcBlock(__m128 driven, __m256d gain, __m128& dc,
                                                                        __m128 coefficient) noexcept
{
    const __m128 z = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(driven), gain));
    dc = _mm_add_ps(dc, _mm_mul_ps(coefficient, _mm_sub_ps(z, dc)));
    return _mm_sub_ps(z, dc);
}

// Four rows of four floats (row k: the lanes of sample k) stored as the
// lanes' runs out[l] + k.
[[gnu::target("avx2"), gnu::always_inline]] inline void storeColumns(__m128 a, __m128 b, __m128 c, __m128 d,
                                                                    float (*out)[chunk], int k) noexcept
{
    _MM_TRANSPOSE4_PS(a, b, c, d);
    _mm_storeu_ps(out[0] + k, a);
    _mm_storeu_ps(out[1] + k, b);
    _mm_storeu_ps(out[2] + k, c);
    _mm_storeu_ps(out[3] + k, d);
}

// m samples of step() (four lanes each) into the lanes' runs.
template <typename Step>
[[gnu::target("avx2"), gnu::always_inline]] inline void runLanes(Step&& step, float (*out)[chunk], int m) noexcept
{
    int k = 0;
    for (; k + 4 <= m; k += 4)
    {
        const __m128 a = step();
        const __m128 b = step();
        const __m128 c = step();
        const __m128 d = step();
        storeColumns(a, b, c, d, out, k);
    }
    for (; k < m; ++k)
    {
        alignas(16) float v[lanes];
        _mm_store_ps(v, step());
        for (int l = 0; l < lanes; ++l)
            out[l][k] = v[l];
    }
}
#pragma GCC pop_options
#endif
} // namespace tembra::architectureLanes
