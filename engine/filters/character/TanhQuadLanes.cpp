// The tanh-fed four- and two-filter runs for AVX2 (see TanhQuadLanes.h). Every header
// is included before the instruction set is switched, so none of their
// functions is compiled for AVX2 outside this run.
#include "engine/filters/character/TanhQuadLanes.h"

#include "engine/filters/StateVariableFilter.h"
#include "engine/filters/StateVariableFilterRuns.h"
#include "engine/filters/character/DriveLanes.h"

#include <atomic>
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
    // Fills in the processor data that the next call reads. The first use is the initializer of
    // quadLanesOn, during static initialization, when that data may not have been set up yet.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

// Set by tests between renders, read by the audio thread.
std::atomic<bool> quadLanesOn { hasAvx2() };

// runQuad's work, compiled for AVX2 below: taken only where it is present.
bool runQuadWide(StateVariableFilter* const (&filters)[4], const TanhInput (&sources)[4], float* const (&inputs)[4],
                 float* const (&outputs)[4], int n) noexcept;
bool runPairWide(StateVariableFilter& a, StateVariableFilter& b, const TanhInput (&sources)[2], float* inputA,
                 float* inputB, float* outA, float* outB, int n) noexcept;
} // namespace

bool available() noexcept
{
    // Relaxed order is enough because the flag stands alone: no other data is published through
    // it.
    return quadLanesOn.load(std::memory_order_relaxed);
}

void allow(bool on) noexcept
{
    // The processor check is repeated here, so allow(true) on a machine without AVX2 still leaves
    // the flag false and the wide code unreachable.
    quadLanesOn.store(on && hasAvx2(), std::memory_order_relaxed);
}

// The signal comes from each source's x; inputs are buffers of at least n floats that the run
// overwrites with the driven samples before the filters take them. With n of zero or less it
// returns false and touches nothing.
bool runQuad(StateVariableFilter* const (&filters)[4], const TanhInput (&sources)[4], float* const (&inputs)[4],
             float* const (&outputs)[4], int n) noexcept
{
    // The order matters: available() must be tested before runQuadWide is entered, as that
    // function may hold instructions the processor lacks.
    return available() && n > 0 && runQuadWide(filters, sources, inputs, outputs, n);
}

bool runPair(StateVariableFilter& a, StateVariableFilter& b, const TanhInput (&sources)[2], float* inputA,
             float* inputB, float* outA, float* outB, int n) noexcept
{
    return available() && n > 0 && runPairWide(a, b, sources, inputA, inputB, outA, outB, n);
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
    // Borrowed pointers to the undriven samples, indexed from the start of the run; they must stay
    // valid until it ends.
    const float* xa;
    const float* xb;
    // g scales a sample before the curve and root divides the curve's result. Lanes 0 to 3 belong
    // to the first filter, lanes 4 to 7 to the second.
    Eight g, root;
    EightBits divided; // all bits set in the lanes whose output is divided
    bool anyDivided;
    // The same choice as the mask, kept per filter for driveTail, which works on single samples.
    bool dividedA, dividedB;
};

[[gnu::always_inline]] inline Eight halves(float a, float b) noexcept
{
    return Eight { a, a, a, a, b, b, b, b };
}

DrivePair drivePair(const TanhInput& a, const TanhInput& b) noexcept
{
    // Dividing by exactly 1 changes nothing, so such a filter skips the division and the flush
    // that follows it.
    const bool dividedA = a.root != 1.0f, dividedB = b.root != 1.0f;
    const std::uint32_t ma = dividedA ? ~0u : 0u, mb = dividedB ? ~0u : 0u;
    return { a.x, b.x, halves(a.g, b.g), halves(a.root, b.root), EightBits { ma, ma, ma, ma, mb, mb, mb, mb },
             dividedA || dividedB, dividedA, dividedB };
}

// characterDrive::flushLanes4 in eight lanes.
[[gnu::always_inline]] inline Eight flushEight(Eight x) noexcept
{
    const EightBits bits = std::bit_cast<EightBits>(x);
    // Adding one exponent step lets a single signed compare catch both ends. Exponent 0 (zero and
    // denormals) gives 0x00800000, which is too small; exponent 255 (infinity and NaN) wraps to
    // 0x80000000, which is negative. Both become +0, while the smallest normal number gives
    // 0x01000000 and is kept.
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
    // Floats with the sign bit cleared sort in the same order as their bit patterns, so the limits
    // are held as integers and compared as such.
    constexpr std::int32_t limit = std::bit_cast<std::int32_t>(t::seriesLimit);
    constexpr std::int32_t magnitudeLimit = std::bit_cast<std::int32_t>(9.1f);
    // Four samples of the first filter go in the low half and four of the second in the high half.
    // The loads are unaligned, so xa + j may be any float address.
    const __m256 loaded = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p.xa + j)),
                                               _mm_loadu_ps(p.xb + j), 1);
    const Eight u = p.g * flushEight(std::bit_cast<Eight>(loaded));
    const EightBits bits = std::bit_cast<EightBits>(u);
    const EightBits sign = bits & 0x80000000u;
    const EightInts magnitude = std::bit_cast<EightInts>(bits & 0x7fffffffu);
    const EightInts reached = magnitude >= limit;
    // One bit per lane, bits 0 to 3 for the first filter and 4 to 7 for the second; 0 means the
    // series serves every lane, 0xff that none needs it.
    const int any = _mm256_movemask_ps(std::bit_cast<__m256>(reached));
    const t::SeriesTerms<Eight> terms {};
    EightBits curve;
    if (any == 0)
    {
        curve = std::bit_cast<EightBits>(t::series(std::bit_cast<Eight>(magnitude), terms)) | sign;
    }
    else
    {
        // Minimum without a branch: the shift gives all ones when over is negative, else zero. A
        // magnitude of 2.0 gives a negative difference, which is added back to yield 2.0; 20.0
        // gives a positive one, which is masked away to leave 9.1. An infinite product is limited
        // to 9.1 as well.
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
    // Undivided lanes must keep v bit for bit, so the mask picks them from the value before the
    // division and flush. With AnyDivided false the costly division is not compiled at all.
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
    // Each half holds one value repeated, so its first lane (0 or 4) gives the filter's scalar.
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

// The drives' inputs from j on (a group of four, fewer at the end, none from n on).
template <bool AnyDivided>
[[gnu::always_inline]] inline void driveGroup(const DrivePair& p, int j, int n, float* a, float* b) noexcept
{
    // With n = 10, j = 4 takes a full group, j = 8 takes samples 8 and 9 singly, and j = 12 does
    // nothing. No sample at or past n is read or written.
    if (j + 4 <= n) [[likely]]
        driveEight<AnyDivided>(p, j, a, b);
    else if (j < n)
        driveTail(p, j, n - j, a, b);
}

// StateVariableFilter::runQuadFed with the drives above as its feed.
template <FilterMode Mode, bool AnyDivided>
TEMBRA_SCALAR_RECURRENCE void runQuadLanes(StateVariableFilter* const (&filters)[4], const DrivePair& p01,
                                           const DrivePair& p23, float* const (&inputs)[4],
                                           float* const (&outputs)[4], int n) noexcept
{
    StateVariableFilter::StepCoefficients c[4];
    alignas(16) float ic1[4], ic2[4];
    for (int f = 0; f < 4; ++f)
    {
        // The states are worked on in local arrays and stored back once after the last stretch.
        // Until then the filter objects hold their values from before the run.
        c[f] = filters[f]->stepCoefficients();
        filters[f]->integratorStates(ic1[f], ic2[f]);
    }
    const auto feed = [&](int j) __attribute__((always_inline)) {
        driveGroup<AnyDivided>(p01, j, n, inputs[0], inputs[1]);
        driveGroup<AnyDivided>(p23, j, n, inputs[2], inputs[3]);
    };
    alignas(16) float s1[4 * svfRuns::stretch], s2[4 * svfRuns::stretch];
    svfRuns::QuadLaneSteps<Mode> run(c, ic1, ic2, s1, s2);
    // Primes the first group, since the loop only ever feeds the group after the one it steps. For
    // n below 4 this is the only feed that writes anything.
    feed(0);
    for (int start = 0; start < n; start += svfRuns::stretch)
    {
        const int m = run.open(inputs, outputs, start, n);
        int i = 0;
        for (; i + 4 <= m; i += 4)
        {
            // The next group's inputs first: they do not wait on these steps.
            feed(start + i + 4);
            // These inputs were written one pass earlier, or by feed(0). The last group of a
            // stretch likewise feeds the first group of the next, so feeding carries on across the
            // boundary.
            run.group(i);
        }
        // Here i is the first step no group has taken; at most three remain, and their inputs are
        // already driven.
        run.close(i);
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
    const StateVariableFilter::StepCoefficients cl = left.stepCoefficients(), cr = right.stepCoefficients();
    float ic1L, ic2L, ic1R, ic2R;
    left.integratorStates(ic1L, ic2L);
    right.integratorStates(ic1R, ic2R);
    const auto feed = [&](int j) __attribute__((always_inline)) {
        driveGroup<AnyDivided>(p, j, n, inputLeft, inputRight);
    };
    alignas(16) float s1[2 * svfRuns::stretch], s2[2 * svfRuns::stretch];
    svfRuns::PairLaneSteps<Mode> run(cl, cr, ic1L, ic2L, ic1R, ic2R, s1, s2);
    // Same lead as in runQuadLanes: one group is driven ahead of the steps throughout.
    feed(0);
    for (int start = 0; start < n; start += svfRuns::stretch)
    {
        const int m = run.open(inputLeft, inputRight, outLeft, outRight, start, n);
        int i = 0;
        for (; i + 4 <= m; i += 4)
        {
            // The next group's inputs first: they do not wait on these steps.
            feed(start + i + 4);
            run.group(i);
        }
        run.close(i);
    }
    // Only now do the filters receive their new states, ready for the next run to continue from.
    left.setIntegratorStates(ic1L, ic2L);
    right.setIntegratorStates(ic1R, ic2R);
}

bool runPairWide(StateVariableFilter& a, StateVariableFilter& b, const TanhInput (&sources)[2], float* inputA,
                 float* inputB, float* outA, float* outB, int n) noexcept
{
    // Both filters run through one instantiation, so their modes must agree. On a mismatch it
    // returns before any buffer or state is changed.
    const FilterMode mode = a.currentMode();
    if (b.currentMode() != mode)
        return false;
    const DrivePair p = drivePair(sources[0], sources[1]);
    // The runtime mode becomes a compile-time constant carried by the type of m, and the helper's
    // bool is passed on as the result.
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
        // One divided source among the four puts both pairs on the dividing version; the masks
        // keep the other filters' samples unchanged.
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
// Completes the declaration above for builds without the wide code. There hasAvx2() is false, so
// the flag can never be set and runQuad stops before calling this.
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
