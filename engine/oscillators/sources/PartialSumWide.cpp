// The partial loop in 256-bit lanes: the same operations as the portable
// loop in ChromaPartialCore.cpp, four doubles or eight floats at a time.
#include "engine/oscillators/sources/PartialSumWide.h"

#include "engine/oscillators/OscillatorTables.h"
#include "engine/oscillators/sources/WideLanes.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TEMBRA_WIDE_PARTIALS 1
#endif

namespace tembra::partialLaw
{
#if defined(TEMBRA_WIDE_PARTIALS)
namespace
{
#define TEMBRA_WIDE [[gnu::target("avx2"), gnu::always_inline]] inline

// floor with -0 where it is zero (the portable loop's floorNear): x minus
// it is frac(x) bit for bit.
TEMBRA_WIDE __m256d floorNear(__m256d x) noexcept
{
    const __m256d f = _mm256_floor_pd(x);
    const __m256d zero = _mm256_cmp_pd(f, _mm256_setzero_pd(), _CMP_EQ_OQ);
    return _mm256_or_pd(f, _mm256_and_pd(zero, _mm256_set1_pd(-0.0)));
}

TEMBRA_WIDE __m256d near(__m256d v) noexcept
{
    return _mm256_and_pd(_mm256_cmp_pd(v, _mm256_set1_pd(0x1p31), _CMP_LT_OQ),
                         _mm256_cmp_pd(v, _mm256_set1_pd(-0x1p31), _CMP_GT_OQ));
}

// Lanes 0, 2, 4, 6 of two 64-bit masks as one 32-bit mask each.
TEMBRA_WIDE __m128 narrowMask(__m256d m) noexcept
{
    const __m256 f = _mm256_castpd_ps(m);
    return _mm_shuffle_ps(_mm256_castps256_ps128(f), _mm256_extractf128_ps(f, 1), 0x88);
}

// Index trunc(2048 frac x) clamped to 2047 and the float fraction, four lanes.
TEMBRA_WIDE void sineIndex(__m256d x, __m128i& index, __m128& fraction) noexcept
{
    const __m256d s = _mm256_mul_pd(_mm256_sub_pd(x, floorNear(x)), _mm256_set1_pd(2048.0));
    const __m256d f = _mm256_min_pd(_mm256_cvtepi32_pd(_mm256_cvttpd_epi32(s)), _mm256_set1_pd(2047.0));
    fraction = _mm256_cvtpd_ps(_mm256_sub_pd(s, f));
    index = _mm256_cvttpd_epi32(f);
}

// sineIndex with a plain floor: x - floor(x) is x - floorNear(x) bit for
// bit (floor is +0 only on [+0, 1), where x - +0 and x - -0 are both x, and
// -0 at -0, as floorNear is).
TEMBRA_WIDE void sineIndexPlainFloor(__m256d x, __m128i& index, __m128& fraction) noexcept
{
    const __m256d s = _mm256_mul_pd(_mm256_sub_pd(x, _mm256_floor_pd(x)), _mm256_set1_pd(2048.0));
    const __m256d f = _mm256_min_pd(_mm256_cvtepi32_pd(_mm256_cvttpd_epi32(s)), _mm256_set1_pd(2047.0));
    fraction = _mm256_cvtpd_ps(_mm256_sub_pd(s, f));
    index = _mm256_cvttpd_epi32(f);
}

// Entries i and i + 1 of the sine table for two indices, as four floats.
// Each pair is copied as 8 bytes (a float pair needs no 8-byte alignment, a
// double read would); the compiler still makes one load per pair.
TEMBRA_WIDE __m128 pairsAt(const float* table, int i, int j) noexcept
{
    double lo, hi;
    std::memcpy(&lo, table + i, sizeof lo);
    std::memcpy(&hi, table + j, sizeof hi);
    return _mm_castpd_ps(_mm_set_pd(hi, lo));
}

template <bool Masked>
TEMBRA_WIDE __m256d loadDoubles(const double* x, __m256i keep) noexcept
{
    if constexpr (Masked)
        return _mm256_maskload_pd(x, keep);
    else
        return _mm256_loadu_pd(x);
}

template <bool Masked>
TEMBRA_WIDE __m256 loadFloats(const float* x, __m256i keep) noexcept
{
    if constexpr (Masked)
        return _mm256_maskload_ps(x, keep);
    else
        return _mm256_loadu_ps(x);
}

// Eight partials from j: their sums into mid and side and their next
// phases, false (having changed nothing) where a phase is far out. Masked:
// only the first `valid` (1 to 7) of them, read and written through masks,
// the others adding +0 (a lane sum, starting at +0, is never -0, so +0
// leaves it as it is).
template <bool Windowed, bool Masked>
TEMBRA_WIDE bool wideStep(const RatioTable& ratios, __m256d bb, __m256d dd, const float* amplitudes,
                          const float* midGains, const float* sideGains, double* phases, int j, int valid,
                          __m128& mid, __m128& side) noexcept
{
    const double* base = ratios.bases();
    const double* window = ratios.windows();
    const __m256d modulatorTerm = _mm256_set1_pd(ratios.modulatorTerm());
    const __m256d windowTerm = _mm256_set1_pd(ratios.windowTerm());
    const __m256d limit = _mm256_set1_pd(0.49), negativeLimit = _mm256_set1_pd(-0.49);
    // Lane masks of the partials in range (all ones when not masked).
    __m256i keepA = _mm256_set1_epi64x(-1), keepB = keepA;
    __m256i keepFloats = _mm256_set1_epi32(-1);
    if constexpr (Masked)
    {
        const __m256i lanes = _mm256_set_epi64x(3, 2, 1, 0);
        keepA = _mm256_cmpgt_epi64(_mm256_set1_epi64x(valid), lanes);
        keepB = _mm256_cmpgt_epi64(_mm256_set1_epi64x(valid - 4), lanes);
        keepFloats = _mm256_cmpgt_epi32(_mm256_set1_epi32(valid), _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    }
    __m256d rA = _mm256_add_pd(loadDoubles<Masked>(base + j, keepA), modulatorTerm);
    __m256d rB = _mm256_add_pd(loadDoubles<Masked>(base + j + 4, keepB), modulatorTerm);
    if constexpr (Windowed)
    {
        rA = _mm256_add_pd(rA, _mm256_mul_pd(windowTerm, loadDoubles<Masked>(window + j, keepA)));
        rB = _mm256_add_pd(rB, _mm256_mul_pd(windowTerm, loadDoubles<Masked>(window + j + 4, keepB)));
    }
    const __m256d stepA = _mm256_mul_pd(bb, rA), stepB = _mm256_mul_pd(bb, rB);
    const __m256d phA = loadDoubles<Masked>(phases + j, keepA), phB = loadDoubles<Masked>(phases + j + 4, keepB);
    __m256d xA = _mm256_add_pd(phA, _mm256_mul_pd(dd, rA));
    __m256d xB = _mm256_add_pd(phB, _mm256_mul_pd(dd, rB));
    const __m256d pA = _mm256_add_pd(phA, stepA), pB = _mm256_add_pd(phB, stepB);
    __m256d allNear;
    if constexpr (!Masked)
        allNear = _mm256_and_pd(_mm256_and_pd(near(xA), near(xB)), _mm256_and_pd(near(pA), near(pB)));
    else
    {
        // Lanes out of range read phase 0 (their loads gave 0): near, and a table index of 0.
        const __m256d outA = _mm256_castsi256_pd(_mm256_xor_si256(keepA, _mm256_set1_epi64x(-1)));
        const __m256d outB = _mm256_castsi256_pd(_mm256_xor_si256(keepB, _mm256_set1_epi64x(-1)));
        xA = _mm256_andnot_pd(outA, xA);
        xB = _mm256_andnot_pd(outB, xB);
        allNear = _mm256_and_pd(_mm256_and_pd(_mm256_or_pd(near(xA), outA), _mm256_or_pd(near(xB), outB)),
                                _mm256_and_pd(_mm256_or_pd(near(pA), outA), _mm256_or_pd(near(pB), outB)));
    }
    if (_mm256_movemask_pd(allNear) != 0xF) [[unlikely]]
        return false; // the portable loop takes phases far out (or not finite)

    const float* table = sourceSines.data();
    __m128i iA, iB;
    __m128 tA, tB;
    sineIndex(xA, iA, tA);
    sineIndex(xB, iB, tB);
    alignas(32) std::int32_t index[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(index), iA);
    _mm_store_si128(reinterpret_cast<__m128i*>(index + 4), iB);
    const __m256 lo = _mm256_set_m128(pairsAt(table, index[4], index[5]), pairsAt(table, index[0], index[1]));
    const __m256 hi = _mm256_set_m128(pairsAt(table, index[6], index[7]), pairsAt(table, index[2], index[3]));
    const __m256 a = _mm256_shuffle_ps(lo, hi, 0x88);
    const __m256 an = _mm256_shuffle_ps(lo, hi, 0xDD);
    const __m256 t = _mm256_set_m128(tB, tA);
    const __m256 sine = _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(an, a), t));
    const __m256 y = _mm256_mul_ps(loadFloats<Masked>(amplitudes + j, keepFloats), sine);

    const __m256d audibleA = _mm256_and_pd(_mm256_cmp_pd(stepA, limit, _CMP_LT_OQ),
                                           _mm256_cmp_pd(stepA, negativeLimit, _CMP_GT_OQ));
    const __m256d audibleB = _mm256_and_pd(_mm256_cmp_pd(stepB, limit, _CMP_LT_OQ),
                                           _mm256_cmp_pd(stepB, negativeLimit, _CMP_GT_OQ));
    __m256 audible = _mm256_set_m128(narrowMask(audibleB), narrowMask(audibleA));
    if constexpr (Masked)
        audible = _mm256_and_ps(audible, _mm256_castsi256_ps(keepFloats));
    const __m256 toMid = _mm256_and_ps(_mm256_mul_ps(y, loadFloats<Masked>(midGains + j, keepFloats)), audible);
    const __m256 toSide = _mm256_and_ps(_mm256_mul_ps(y, loadFloats<Masked>(sideGains + j, keepFloats)), audible);
    // Lane j mod 4 in order: the first four partials, then the next four.
    mid = _mm_add_ps(_mm_add_ps(mid, _mm256_castps256_ps128(toMid)), _mm256_extractf128_ps(toMid, 1));
    side = _mm_add_ps(_mm_add_ps(side, _mm256_castps256_ps128(toSide)), _mm256_extractf128_ps(toSide, 1));

    const __m256d nextA = _mm256_sub_pd(pA, floorNear(pA)), nextB = _mm256_sub_pd(pB, floorNear(pB));
    if constexpr (Masked)
    {
        _mm256_maskstore_pd(phases + j, keepA, nextA);
        _mm256_maskstore_pd(phases + j + 4, keepB, nextB);
    }
    else
    {
        _mm256_storeu_pd(phases + j, nextA);
        _mm256_storeu_pd(phases + j + 4, nextB);
    }
    return true;
}

template <bool Windowed>
[[gnu::target("avx2")]] int sumWide(const RatioTable& ratios, double b, double delta, const float* amplitudes,
                                    const float* midGains, const float* sideGains, double* phases, int j, int count,
                                    float* midOut, float* sideOut) noexcept
{
    const __m256d bb = _mm256_set1_pd(b), dd = _mm256_set1_pd(delta);
    __m128 mid = _mm_loadu_ps(midOut), side = _mm_loadu_ps(sideOut);
    bool stopped = false;
    for (; j + 8 <= count; j += 8)
        if (!wideStep<Windowed, false>(ratios, bb, dd, amplitudes, midGains, sideGains, phases, j, 8, mid, side))
        {
            stopped = true;
            break;
        }
    // The last one to seven partials in one masked step.
    if (!stopped && j < count
        && wideStep<Windowed, true>(ratios, bb, dd, amplitudes, midGains, sideGains, phases, j, count - j, mid, side))
        j = count;
    _mm_storeu_ps(midOut, mid);
    _mm_storeu_ps(sideOut, side);
    return j;
}
} // namespace

bool wideKernelAvailable() noexcept
{
    return wideLanesAvailable();
}

// Four partials a group, the group's ratios, steps, levels, gains and
// guard held in registers over the run's samples; lanes past the count read
// phase 0 and add +0, and their phases are not written. The floors are
// plain ones (see sineIndexPlainFloor).
[[gnu::target("avx2")]] void sumPartialRunWide(const RatioTable& ratios, double b, const double* deltas,
                                               const float* amplitudes, const float* midGains, const float* sideGains,
                                               double* phases, int count, float* mid, float* side, int n) noexcept
{
    const double* base = ratios.bases();
    const __m256d modulatorTerm = _mm256_set1_pd(ratios.modulatorTerm());
    const __m256d bb = _mm256_set1_pd(b);
    const __m256d limit = _mm256_set1_pd(0.49), negativeLimit = _mm256_set1_pd(-0.49);
    const float* table = sourceSines.data();
    for (int j = 0; j < count; j += 4)
    {
        const int valid = count - j < 4 ? count - j : 4;
        const __m256i keep = _mm256_cmpgt_epi64(_mm256_set1_epi64x(valid), _mm256_set_epi64x(3, 2, 1, 0));
        const __m128 keepFloats = _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_set1_epi32(valid), _mm_set_epi32(3, 2, 1, 0)));
        const __m256d keepDoubles = _mm256_castsi256_pd(keep);
        const __m256d r = _mm256_add_pd(_mm256_maskload_pd(base + j, keep), modulatorTerm);
        const __m256d step = _mm256_mul_pd(bb, r);
        const __m256d audible64 = _mm256_and_pd(_mm256_cmp_pd(step, limit, _CMP_LT_OQ),
                                                _mm256_cmp_pd(step, negativeLimit, _CMP_GT_OQ));
        const __m128 audible = _mm_and_ps(narrowMask(audible64), keepFloats);
        const __m128 amplitude = _mm_and_ps(_mm_loadu_ps(amplitudes + j), keepFloats);
        const __m128 midGain = _mm_loadu_ps(midGains + j);
        const __m128 sideGain = _mm_loadu_ps(sideGains + j);
        __m256d ph = _mm256_maskload_pd(phases + j, keep);
        for (int k = 0; k < n; ++k)
        {
            const __m256d x = _mm256_and_pd(_mm256_add_pd(ph, _mm256_mul_pd(_mm256_set1_pd(deltas[k]), r)), keepDoubles);
            __m128i index;
            __m128 t;
            sineIndexPlainFloor(x, index, t);
            const int i0 = _mm_cvtsi128_si32(index), i1 = _mm_extract_epi32(index, 1);
            const int i2 = _mm_extract_epi32(index, 2), i3 = _mm_extract_epi32(index, 3);
            const __m128 lo = pairsAt(table, i0, i1), hi = pairsAt(table, i2, i3);
            const __m128 a = _mm_shuffle_ps(lo, hi, 0x88);
            const __m128 an = _mm_shuffle_ps(lo, hi, 0xDD);
            const __m128 y = _mm_mul_ps(amplitude, _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(an, a), t)));
            float* m = mid + 4 * k;
            float* sd = side + 4 * k;
            _mm_storeu_ps(m, _mm_add_ps(_mm_loadu_ps(m), _mm_and_ps(_mm_mul_ps(y, midGain), audible)));
            _mm_storeu_ps(sd, _mm_add_ps(_mm_loadu_ps(sd), _mm_and_ps(_mm_mul_ps(y, sideGain), audible)));
            const __m256d p = _mm256_add_pd(ph, step);
            ph = _mm256_sub_pd(p, _mm256_floor_pd(p));
        }
        _mm256_maskstore_pd(phases + j, keep, ph);
    }
}

int sumPartialsWide(const RatioTable& ratios, double b, double delta, const float* amplitudes,
                    const float* midGains, const float* sideGains, double* phases, int begin, int count, float* mid,
                    float* side) noexcept
{
    if (!wideLanesAvailable())
        return begin;
    if (ratios.windowed())
        return sumWide<true>(ratios, b, delta, amplitudes, midGains, sideGains, phases, begin, count, mid, side);
    return sumWide<false>(ratios, b, delta, amplitudes, midGains, sideGains, phases, begin, count, mid, side);
}
#else
bool wideKernelAvailable() noexcept
{
    return false;
}

int sumPartialsWide(const RatioTable&, double, double, const float*, const float*, const float*, double*, int begin,
                    int, float*, float*) noexcept
{
    return begin;
}

void sumPartialRunWide(const RatioTable&, double, const double*, const float*, const float*, const float*, double*, int,
                       float*, float*, int) noexcept
{
}
#endif
} // namespace tembra::partialLaw
