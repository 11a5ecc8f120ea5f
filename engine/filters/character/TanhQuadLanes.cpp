// The tanh-fed four- and two-filter runs for AVX2 (see TanhQuadLanes.h). Every header
// is included before the instruction set is switched, so none of their
// functions is compiled for AVX2 outside this run.
#include "engine/filters/character/TanhQuadLanes.h"

#include "engine/filters/StateVariableFilter.h"
#include "engine/filters/StateVariableFilterRuns.h"
#include "engine/filters/character/DriveLanes.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#define TEMBRA_TANH_QUAD_LANES 1
#endif

namespace tembra::tanhQuadLanes
{
namespace
{
bool hasAvx2() noexcept
{
#if TEMBRA_TANH_QUAD_LANES
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

bool quadLanesOn = hasAvx2();

// runQuad's work, compiled for AVX2 below: taken only where it is present.
bool runQuadWide(StateVariableFilter* const (&filters)[4], const TanhInput (&sources)[4], float* const (&inputs)[4],
                 float* const (&outputs)[4], int n) noexcept;
bool runPairWide(StateVariableFilter& a, StateVariableFilter& b, const TanhInput (&sources)[2], float* inputA,
                 float* inputB, float* outA, float* outB, int n) noexcept;
} // namespace

bool available() noexcept
{
    return quadLanesOn;
}

void allow(bool on) noexcept
{
    quadLanesOn = on && hasAvx2();
}

bool runQuad(StateVariableFilter* const (&filters)[4], const TanhInput (&sources)[4], float* const (&inputs)[4],
             float* const (&outputs)[4], int n) noexcept
{
    return quadLanesOn && n > 0 && runQuadWide(filters, sources, inputs, outputs, n);
}

bool runPair(StateVariableFilter& a, StateVariableFilter& b, const TanhInput (&sources)[2], float* inputA,
             float* inputB, float* outA, float* outB, int n) noexcept
{
    return quadLanesOn && n > 0 && runPairWide(a, b, sources, inputA, inputB, outA, outB, n);
}
} // namespace tembra::tanhQuadLanes

#if TEMBRA_TANH_QUAD_LANES
#pragma GCC push_options
#pragma GCC target("avx2")

namespace tembra::tanhQuadLanes
{
namespace
{
using Eight = float __attribute__((vector_size(32)));
using EightBits = std::uint32_t __attribute__((vector_size(32)));
using EightInts = std::int32_t __attribute__((vector_size(32)));

// Two filters' drives in the halves of eight lanes.
struct DrivePair
{
    const float* xa;
    const float* xb;
    Eight g, root;
    EightBits divided; // all bits set in the lanes whose output is divided
    bool anyDivided;
    bool dividedA, dividedB;
};

[[gnu::always_inline]] inline Eight halves(float a, float b) noexcept
{
    return Eight { a, a, a, a, b, b, b, b };
}

DrivePair drivePair(const TanhInput& a, const TanhInput& b) noexcept
{
    const bool dividedA = a.root != 1.0f, dividedB = b.root != 1.0f;
    const std::uint32_t ma = dividedA ? ~0u : 0u, mb = dividedB ? ~0u : 0u;
    return { a.x, b.x, halves(a.g, b.g), halves(a.root, b.root), EightBits { ma, ma, ma, ma, mb, mb, mb, mb },
             dividedA || dividedB, dividedA, dividedB };
}

// characterDrive::flushLanes4 in eight lanes.
[[gnu::always_inline]] inline Eight flushEight(Eight x) noexcept
{
    const EightBits bits = std::bit_cast<EightBits>(x);
    const EightInts keep = std::bit_cast<EightInts>((bits & 0x7f800000u) + 0x00800000u) > 0x00ffffff;
    return std::bit_cast<Eight>(bits & std::bit_cast<EightBits>(keep));
}

// characterDrive::tanhGroup (the plain argument) for four samples of each
// filter of a pair at j: each lane the same operations. A lane below the
// series limit takes the series of its magnitude either way (the limited
// magnitude is the magnitude there).
template <bool AnyDivided>
[[gnu::always_inline]] inline void driveEight(const DrivePair& p, int j, float* da, float* db) noexcept
{
    namespace t = fastTanhDetail;
    constexpr std::int32_t limit = std::bit_cast<std::int32_t>(t::seriesLimit);
    constexpr std::int32_t magnitudeLimit = std::bit_cast<std::int32_t>(9.1f);
    const __m256 loaded = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p.xa + j)),
                                               _mm_loadu_ps(p.xb + j), 1);
    const Eight u = p.g * flushEight(std::bit_cast<Eight>(loaded));
    const EightBits bits = std::bit_cast<EightBits>(u);
    const EightBits sign = bits & 0x80000000u;
    const EightInts magnitude = std::bit_cast<EightInts>(bits & 0x7fffffffu);
    const EightInts reached = magnitude >= limit;
    const int any = _mm256_movemask_ps(std::bit_cast<__m256>(reached));
    const t::SeriesTerms<Eight> terms {};
    EightBits curve;
    if (any == 0)
    {
        curve = std::bit_cast<EightBits>(t::series(std::bit_cast<Eight>(magnitude), terms)) | sign;
    }
    else
    {
        const EightInts over = magnitude - magnitudeLimit;
        const Eight a = std::bit_cast<Eight>(magnitudeLimit + (over & (over >> 31)));
        const EightBits ratio = std::bit_cast<EightBits>(t::ratio<Eight, EightBits>(a));
        if (any == 0xff)
            curve = ratio | sign;
        else
            curve = ((std::bit_cast<EightBits>(t::series(a, terms)) & ~std::bit_cast<EightBits>(reached))
                     | (ratio & std::bit_cast<EightBits>(reached)))
                    | sign;
    }
    Eight v = std::bit_cast<Eight>(curve);
    if constexpr (AnyDivided)
    {
        const EightBits w = std::bit_cast<EightBits>(flushEight(v / p.root));
        v = std::bit_cast<Eight>((w & p.divided) | (std::bit_cast<EightBits>(v) & ~p.divided));
    }
    const __m256 out = std::bit_cast<__m256>(v);
    _mm_storeu_ps(da + j, _mm256_castps256_ps128(out));
    _mm_storeu_ps(db + j, _mm256_extractf128_ps(out, 1));
}

// The last count (1..3) inputs from j, one at a time (TanhFeed::tail).
[[gnu::always_inline]] inline void driveTail(const DrivePair& p, int j, int count, float* da, float* db) noexcept
{
    const float ga = p.g[0], gb = p.g[4], ra = p.root[0], rb = p.root[4];
    for (int i = j; i < j + count; ++i)
    {
        if (p.dividedA)
            characterDrive::tanhSingle<true>(p.xa + i, da + i, ga, ra, [](float u) { return u; });
        else
            characterDrive::tanhSingle<false>(p.xa + i, da + i, ga, ra, [](float u) { return u; });
        if (p.dividedB)
            characterDrive::tanhSingle<true>(p.xb + i, db + i, gb, rb, [](float u) { return u; });
        else
            characterDrive::tanhSingle<false>(p.xb + i, db + i, gb, rb, [](float u) { return u; });
    }
}

// StateVariableFilter::runQuadFed with the drives above as its feed.
template <FilterMode Mode, bool AnyDivided>
TEMBRA_SCALAR_RECURRENCE void runQuadLanes(StateVariableFilter* const (&filters)[4], const DrivePair& p01,
                                           const DrivePair& p23, float* const (&inputs)[4],
                                           float* const (&outputs)[4], int n) noexcept
{
    using svfRuns::stretch;
    StateVariableFilter::StepCoefficients c[4];
    alignas(16) float ic1[4], ic2[4];
    for (int f = 0; f < 4; ++f)
    {
        c[f] = filters[f]->stepCoefficients();
        filters[f]->integratorStates(ic1[f], ic2[f]);
    }
    const svfLanes::Coefficients lanes { _mm_setr_ps(c[0].a1, c[1].a1, c[2].a1, c[3].a1),
                                         _mm_setr_ps(c[0].a2, c[1].a2, c[2].a2, c[3].a2),
                                         _mm_setr_ps(c[0].a3, c[1].a3, c[2].a3, c[3].a3),
                                         _mm_setr_ps(c[0].k, c[1].k, c[2].k, c[3].k) };
    // The four filters' states after each step, side by side.
    alignas(16) float s1[4 * stretch], s2[4 * stretch];
    float* const in0 = inputs[0];
    float* const in1 = inputs[1];
    float* const in2 = inputs[2];
    float* const in3 = inputs[3];
    const auto feed = [&](int j) __attribute__((always_inline)) {
        if (j + 4 <= n) [[likely]]
        {
            driveEight<AnyDivided>(p01, j, in0, in1);
            driveEight<AnyDivided>(p23, j, in2, in3);
        }
        else if (j < n)
        {
            driveTail(p01, j, n - j, in0, in1);
            driveTail(p23, j, n - j, in2, in3);
        }
    };
    feed(0);
    for (int start = 0; start < n; start += stretch)
    {
        const int m = n - start < stretch ? n - start : stretch;
        const float* x0 = in0 + start;
        const float* x1 = in1 + start;
        const float* x2 = in2 + start;
        const float* x3 = in3 + start;
        float* y0 = outputs[0] + start;
        float* y1 = outputs[1] + start;
        float* y2 = outputs[2] + start;
        float* y3 = outputs[3] + start;
        __m128 c1 = _mm_load_ps(ic1), c2 = _mm_load_ps(ic2);
        int i = 0;
        for (; i + 4 <= m; i += 4)
        {
            // The next group's inputs first: they do not wait on these steps.
            feed(start + i + 4);
            __m128 xa = _mm_loadu_ps(x0 + i), xb = _mm_loadu_ps(x1 + i), xc = _mm_loadu_ps(x2 + i),
                   xd = _mm_loadu_ps(x3 + i);
            _MM_TRANSPOSE4_PS(xa, xb, xc, xd);
            __m128 ya = svfLanes::step<Mode>(lanes, xa, c1, c2);
            _mm_store_ps(s1 + 4 * i, c1);
            _mm_store_ps(s2 + 4 * i, c2);
            __m128 yb = svfLanes::step<Mode>(lanes, xb, c1, c2);
            _mm_store_ps(s1 + 4 * i + 4, c1);
            _mm_store_ps(s2 + 4 * i + 4, c2);
            __m128 yc = svfLanes::step<Mode>(lanes, xc, c1, c2);
            _mm_store_ps(s1 + 4 * i + 8, c1);
            _mm_store_ps(s2 + 4 * i + 8, c2);
            __m128 yd = svfLanes::step<Mode>(lanes, xd, c1, c2);
            _mm_store_ps(s1 + 4 * i + 12, c1);
            _mm_store_ps(s2 + 4 * i + 12, c2);
            _MM_TRANSPOSE4_PS(ya, yb, yc, yd);
            _mm_storeu_ps(y0 + i, ya);
            _mm_storeu_ps(y1 + i, yb);
            _mm_storeu_ps(y2 + i, yc);
            _mm_storeu_ps(y3 + i, yd);
        }
        for (; i < m; ++i)
        {
            const __m128 y = svfLanes::step<Mode>(lanes, _mm_setr_ps(x0[i], x1[i], x2[i], x3[i]), c1, c2);
            _mm_store_ps(s1 + 4 * i, c1);
            _mm_store_ps(s2 + 4 * i, c2);
            alignas(16) float out[4];
            _mm_store_ps(out, y);
            y0[i] = out[0];
            y1[i] = out[1];
            y2[i] = out[2];
            y3[i] = out[3];
        }
        if (svfRuns::allNormal<2>({ s1, s2 }, 4 * m) && svfRuns::allNormal<4>({ y0, y1, y2, y3 }, m)) [[likely]]
        {
            _mm_store_ps(ic1, c1);
            _mm_store_ps(ic2, c2);
            continue;
        }
        // An unusual value: each filter's steps flushed from the stretch's start.
        const float* const xs[4] = { x0, x1, x2, x3 };
        float* const ys[4] = { y0, y1, y2, y3 };
        for (int f = 0; f < 4; ++f)
            svfRuns::flushedSteps<Mode, false>(c[f].a1, c[f].a2, c[f].a3, c[f].k, xs[f], ys[f], nullptr, m, ic1[f],
                                               ic2[f]);
    }
    for (int f = 0; f < 4; ++f)
        filters[f]->setIntegratorStates(ic1[f], ic2[f]);
}

// StateVariableFilter::runPairFed (its lanes) with the drives above as its feed.
template <FilterMode Mode, bool AnyDivided>
TEMBRA_SCALAR_RECURRENCE void runPairLanes(StateVariableFilter& left, StateVariableFilter& right, const DrivePair& p,
                                           float* inputLeft, float* inputRight, float* outLeft, float* outRight,
                                           int n) noexcept
{
    using svfRuns::stretch;
    const StateVariableFilter::StepCoefficients cl = left.stepCoefficients(), cr = right.stepCoefficients();
    float ic1L, ic2L, ic1R, ic2R;
    left.integratorStates(ic1L, ic2L);
    right.integratorStates(ic1R, ic2R);
    const svfLanes::Coefficients lanes = svfLanes::coefficients(cl.a1, cl.a2, cl.a3, cl.k, cr.a1, cr.a2, cr.a3, cr.k);
    // Both filters' states after each step, side by side.
    alignas(16) float s1[2 * stretch], s2[2 * stretch];
    const auto feed = [&](int j) __attribute__((always_inline)) {
        if (j + 4 <= n) [[likely]]
            driveEight<AnyDivided>(p, j, inputLeft, inputRight);
        else if (j < n)
            driveTail(p, j, n - j, inputLeft, inputRight);
    };
    feed(0);
    for (int start = 0; start < n; start += stretch)
    {
        const int m = n - start < stretch ? n - start : stretch;
        const float* xL = inputLeft + start;
        const float* xR = inputRight + start;
        float* yL = outLeft + start;
        float* yR = outRight + start;
        __m128 c1 = svfLanes::pair(ic1L, ic1R), c2 = svfLanes::pair(ic2L, ic2R);
        int i = 0;
        for (; i + 4 <= m; i += 4)
        {
            // The next group's inputs first: they do not wait on these steps.
            feed(start + i + 4);
            const __m128 xa = _mm_loadu_ps(xL + i), xb = _mm_loadu_ps(xR + i);
            const __m128 x01 = _mm_unpacklo_ps(xa, xb), x23 = _mm_unpackhi_ps(xa, xb);
            const __m128 y0 = svfLanes::step<Mode>(lanes, x01, c1, c2);
            const __m128 c10 = c1, c20 = c2;
            const __m128 y1 = svfLanes::step<Mode>(lanes, svfLanes::highHalf(x01), c1, c2);
            _mm_store_ps(s1 + 2 * i, svfLanes::lowHalves(c10, c1));
            _mm_store_ps(s2 + 2 * i, svfLanes::lowHalves(c20, c2));
            const __m128 y2 = svfLanes::step<Mode>(lanes, x23, c1, c2);
            const __m128 c12 = c1, c22 = c2;
            const __m128 y3 = svfLanes::step<Mode>(lanes, svfLanes::highHalf(x23), c1, c2);
            _mm_store_ps(s1 + 2 * i + 4, svfLanes::lowHalves(c12, c1));
            _mm_store_ps(s2 + 2 * i + 4, svfLanes::lowHalves(c22, c2));
            const __m128 y01 = svfLanes::lowHalves(y0, y1), y23 = svfLanes::lowHalves(y2, y3);
            _mm_storeu_ps(yL + i, _mm_shuffle_ps(y01, y23, _MM_SHUFFLE(2, 0, 2, 0)));
            _mm_storeu_ps(yR + i, _mm_shuffle_ps(y01, y23, _MM_SHUFFLE(3, 1, 3, 1)));
        }
        for (; i < m; ++i)
        {
            const __m128 y = svfLanes::step<Mode>(lanes, _mm_unpacklo_ps(_mm_load_ss(xL + i), _mm_load_ss(xR + i)),
                                                  c1, c2);
            _mm_storel_pi(reinterpret_cast<__m64*>(s1 + 2 * i), c1);
            _mm_storel_pi(reinterpret_cast<__m64*>(s2 + 2 * i), c2);
            _mm_store_ss(yL + i, y);
            _mm_store_ss(yR + i, _mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 1, 1)));
        }
        if (svfRuns::allNormal<2>({ s1, s2 }, 2 * m) && svfRuns::allNormal<2>({ yL, yR }, m)) [[likely]]
        {
            ic1L = _mm_cvtss_f32(c1);
            ic2L = _mm_cvtss_f32(c2);
            ic1R = _mm_cvtss_f32(_mm_shuffle_ps(c1, c1, _MM_SHUFFLE(1, 1, 1, 1)));
            ic2R = _mm_cvtss_f32(_mm_shuffle_ps(c2, c2, _MM_SHUFFLE(1, 1, 1, 1)));
            continue;
        }
        // An unusual value: both filters' steps flushed from the stretch's start.
        svfRuns::flushedPairSteps<Mode>({ cl.a1, cl.a2, cl.a3, cl.k, cr.a1, cr.a2, cr.a3, cr.k }, xL, xR, yL, yR, m,
                                        ic1L, ic2L, ic1R, ic2R);
    }
    left.setIntegratorStates(ic1L, ic2L);
    right.setIntegratorStates(ic1R, ic2R);
}

bool runPairWide(StateVariableFilter& a, StateVariableFilter& b, const TanhInput (&sources)[2], float* inputA,
                 float* inputB, float* outA, float* outB, int n) noexcept
{
    const FilterMode mode = a.currentMode();
    if (b.currentMode() != mode)
        return false;
    const DrivePair p = drivePair(sources[0], sources[1]);
    return svfRuns::withUnrolledMode(mode, [&](auto m) {
        if (p.anyDivided)
            runPairLanes<decltype(m)::value, true>(a, b, p, inputA, inputB, outA, outB, n);
        else
            runPairLanes<decltype(m)::value, false>(a, b, p, inputA, inputB, outA, outB, n);
    });
}

bool runQuadWide(StateVariableFilter* const (&filters)[4], const TanhInput (&sources)[4], float* const (&inputs)[4],
                 float* const (&outputs)[4], int n) noexcept
{
    const FilterMode mode = filters[0]->currentMode();
    if (filters[1]->currentMode() != mode || filters[2]->currentMode() != mode || filters[3]->currentMode() != mode)
        return false;
    const DrivePair p01 = drivePair(sources[0], sources[1]);
    const DrivePair p23 = drivePair(sources[2], sources[3]);
    return svfRuns::withUnrolledMode(mode, [&](auto m) {
        if (p01.anyDivided || p23.anyDivided)
            runQuadLanes<decltype(m)::value, true>(filters, p01, p23, inputs, outputs, n);
        else
            runQuadLanes<decltype(m)::value, false>(filters, p01, p23, inputs, outputs, n);
    });
}
} // namespace
} // namespace tembra::tanhQuadLanes

#pragma GCC pop_options
#else
namespace tembra::tanhQuadLanes
{
namespace
{
bool runQuadWide(StateVariableFilter* const (&)[4], const TanhInput (&)[4], float* const (&)[4], float* const (&)[4],
                 int) noexcept
{
    return false;
}
bool runPairWide(StateVariableFilter&, StateVariableFilter&, const TanhInput (&)[2], float*, float*, float*, float*,
                 int) noexcept
{
    return false;
}
} // namespace
} // namespace tembra::tanhQuadLanes
#endif
