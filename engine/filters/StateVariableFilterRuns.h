// Building blocks of the state-variable filter's block runs (see
// StateVariableFilter.h), and processFedBlock: a run whose inputs are made as
// it goes, four at a time, one group ahead of the steps that read them. The
// recurrence waits on the latency of each step; work that does not depend on
// it (a drive curve, say) placed in the same loop runs in its shadow instead
// of in a pass of its own.
#pragma once

#include "engine/filters/FilterFlush.h"
#include "engine/filters/StateVariableFilter.h"
#include "engine/filters/StateVariableFilterLanes.h"

#include <bit>
#include <cstdint>
#include <type_traits>

// The recurrences are bound by the latency of their steps; GCC's
// straight-line vectoriser packs the two integrators into one register, which
// saves instructions but puts shuffles on that path and costs time.
#if defined(__GNUC__) && !defined(__clang__)
#define TEMBRA_SCALAR_RECURRENCE __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define TEMBRA_SCALAR_RECURRENCE
#endif

namespace tembra
{
namespace svfRuns
{
using svfKernel::modeOutput;

// processSample's steps, flushes included, of one filter over m samples (and
// a copy of each output when copy is given): the fallback of an optimistic run.
template <FilterMode Mode, bool Copy>
[[gnu::always_inline]] inline void flushedSteps(float a1, float a2, float a3, float k, const float* x, float* y,
                                                float* copy, int m, float& ic1, float& ic2) noexcept
{
    for (int j = 0; j < m; ++j)
    {
        float band, low;
        svfKernel::step<svfKernel::FlushedStates>(a1, a2, a3, x[j], ic1, ic2, band, low);
        y[j] = flushState(modeOutput<Mode>(x[j], band, low, k));
        if constexpr (Copy)
            copy[j] = y[j];
    }
}

// The coefficients of a left and a right filter run side by side.
struct PairCoefficients
{
    float a1L, a2L, a3L, kL, a1R, a2R, a3R, kR;
};

// processSample's steps, flushes included, of a left and a right filter over
// m samples: the fallback of an optimistic run that met an unusual value.
template <FilterMode Mode>
[[gnu::always_inline]] inline void flushedPairSteps(const PairCoefficients& c, const float* xL, const float* xR,
                                                    float* yL, float* yR, int m, float& ic1L, float& ic2L, float& ic1R,
                                                    float& ic2R) noexcept
{
    for (int j = 0; j < m; ++j)
    {
        float bandL, lowL, bandR, lowR;
        svfKernel::step<svfKernel::FlushedStates>(c.a1L, c.a2L, c.a3L, xL[j], ic1L, ic2L, bandL, lowL);
        svfKernel::step<svfKernel::FlushedStates>(c.a1R, c.a2R, c.a3R, xR[j], ic1R, ic2R, bandR, lowR);
        yL[j] = flushState(modeOutput<Mode>(xL[j], bandL, lowL, c.kL));
        yR[j] = flushState(modeOutput<Mode>(xR[j], bandR, lowR, c.kR));
    }
}

// Samples per optimistic run (a multiple of four).
constexpr int stretch = 64;

// True when every value of the given arrays is a finite normal number, so
// that flush leaves each as it is. Zeros count as not normal: they are rare
// in a running filter, and the check stays one compare per value.
template <std::size_t Arrays>
[[gnu::always_inline]] inline bool allNormal(const float* const (&arrays)[Arrays], int n) noexcept
{
    std::uint32_t normal = ~0u;
    for (int i = 0; i < n; ++i)
        for (std::size_t a = 0; a < Arrays; ++a)
        {
            // Normal magnitudes land in 0x01000000..0x7fffffff, zeros and
            // sub-normals below, infinities and NaNs at 0x80000000 and above.
            const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(arrays[a][i]) & 0x7fffffffu;
            const auto shifted = static_cast<std::int32_t>(magnitude + 0x00800000u);
            normal &= 0u - static_cast<std::uint32_t>(shifted > 0x00ffffff);
        }
    return normal != 0u;
}
} // namespace svfRuns

namespace svfRuns
{
// The inputs from j on (up to four, none from n on) into the given buffers: a
// whole group the common case.
template <typename Feed, typename... Buffers>
[[gnu::always_inline]] inline void feedGroup(Feed& feed, int j, int n, Buffers*... buffers) noexcept
{
    if (j + 4 <= n) [[likely]]
        feed(buffers..., j);
    else if (j < n)
        feed.tail(buffers..., j, n - j);
}

// Calls run with the response mode as a compile-time constant when the mode
// has an unrolled run (false, nothing called, for the others).
template <typename Run>
[[gnu::always_inline]] inline bool withUnrolledMode(FilterMode mode, Run&& run) noexcept
{
    switch (mode)
    {
        case FilterMode::lowPass: run(std::integral_constant<FilterMode, FilterMode::lowPass> {}); return true;
        case FilterMode::highPass: run(std::integral_constant<FilterMode, FilterMode::highPass> {}); return true;
        case FilterMode::bandPass: run(std::integral_constant<FilterMode, FilterMode::bandPass> {}); return true;
        case FilterMode::notch: run(std::integral_constant<FilterMode, FilterMode::notch> {}); return true;
        case FilterMode::peak: run(std::integral_constant<FilterMode, FilterMode::peak> {}); return true;
        default: return false;
    }
}

#if defined(TEMBRA_SVF_LANES)
// Two filters' steps in two lanes of one vector (coefficients cl, cr;
// integrators in and out), a stretch at a time: open, groups of four samples,
// close. Each group's four samples of each input are interleaved, stepped,
// and taken apart again into the two outputs. A stretch with an unusual value
// reruns both filters' steps flushed from the stretch's start. The caller
// makes the inputs between the groups: its feed may be compiled for another
// instruction set, which these steps then take on when inlined.
template <FilterMode Mode>
struct PairLaneSteps
{
    [[gnu::always_inline]] PairLaneSteps(const StateVariableFilter::StepCoefficients& left,
                                         const StateVariableFilter::StepCoefficients& right, float& c1L, float& c2L,
                                         float& c1R, float& c2R, float* states1, float* states2) noexcept
        : cl(left), cr(right), ic1L(c1L), ic2L(c2L), ic1R(c1R), ic2R(c2R),
          lanes(svfLanes::coefficients(cl.a1, cl.a2, cl.a3, cl.k, cr.a1, cr.a2, cr.a3, cr.k)), s1(states1),
          s2(states2)
    {
    }

    // The stretch from start: its length.
    [[gnu::always_inline]] int open(float* inputLeft, float* inputRight, float* outLeft, float* outRight, int start,
                                    int n) noexcept
    {
        m = n - start < stretch ? n - start : stretch;
        xL = inputLeft + start;
        xR = inputRight + start;
        yL = outLeft + start;
        yR = outRight + start;
        c1 = svfLanes::pair(ic1L, ic1R);
        c2 = svfLanes::pair(ic2L, ic2R);
        return m;
    }

    [[gnu::always_inline]] void group(int i) noexcept
    {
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

    // The stretch's samples from i on, one at a time, and its states.
    [[gnu::always_inline]] void close(int i) noexcept
    {
        for (; i < m; ++i)
        {
            const __m128 y = svfLanes::step<Mode>(lanes, _mm_unpacklo_ps(_mm_load_ss(xL + i), _mm_load_ss(xR + i)),
                                                  c1, c2);
            _mm_storel_pi(reinterpret_cast<__m64*>(s1 + 2 * i), c1);
            _mm_storel_pi(reinterpret_cast<__m64*>(s2 + 2 * i), c2);
            _mm_store_ss(yL + i, y);
            _mm_store_ss(yR + i, _mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 1, 1)));
        }
        if (allNormal<2>({ s1, s2 }, 2 * m) && allNormal<2>({ yL, yR }, m)) [[likely]]
        {
            ic1L = _mm_cvtss_f32(c1);
            ic2L = _mm_cvtss_f32(c2);
            ic1R = _mm_cvtss_f32(_mm_shuffle_ps(c1, c1, _MM_SHUFFLE(1, 1, 1, 1)));
            ic2R = _mm_cvtss_f32(_mm_shuffle_ps(c2, c2, _MM_SHUFFLE(1, 1, 1, 1)));
            return;
        }
        flushedPairSteps<Mode>({ cl.a1, cl.a2, cl.a3, cl.k, cr.a1, cr.a2, cr.a3, cr.k }, xL, xR, yL, yR, m, ic1L, ic2L,
                               ic1R, ic2R);
    }

    const StateVariableFilter::StepCoefficients cl, cr;
    float &ic1L, &ic2L, &ic1R, &ic2R;
    const svfLanes::Coefficients lanes;
    // Both filters' states after each step, side by side (2 * stretch each,
    // 16-byte aligned; outside so that the steps' values stay in registers).
    float* const s1;
    float* const s2;
    const float* xL = nullptr;
    const float* xR = nullptr;
    float* yL = nullptr;
    float* yR = nullptr;
    int m = 0;
    __m128 c1 {}, c2 {};
};

// Four filters' steps in the four lanes of one vector, filter f in lane f
// (coefficients c[f]; integrators ic1[f], ic2[f] in and out), a stretch at a
// time as PairLaneSteps: each group of four samples per filter is loaded and
// transposed so that a vector holds one sample of each filter, stepped, and
// transposed back.
template <FilterMode Mode>
struct QuadLaneSteps
{
    [[gnu::always_inline]] QuadLaneSteps(const StateVariableFilter::StepCoefficients (&coefficients)[4],
                                         float (&c1s)[4], float (&c2s)[4], float* states1, float* states2) noexcept
        : c(coefficients), ic1(c1s), ic2(c2s), s1(states1), s2(states2),
          lanes { _mm_setr_ps(c[0].a1, c[1].a1, c[2].a1, c[3].a1), _mm_setr_ps(c[0].a2, c[1].a2, c[2].a2, c[3].a2),
                  _mm_setr_ps(c[0].a3, c[1].a3, c[2].a3, c[3].a3), _mm_setr_ps(c[0].k, c[1].k, c[2].k, c[3].k) }
    {
    }

    // The stretch from start: its length.
    [[gnu::always_inline]] int open(float* const (&inputs)[4], float* const (&outputs)[4], int start, int n) noexcept
    {
        m = n - start < stretch ? n - start : stretch;
        x0 = inputs[0] + start;
        x1 = inputs[1] + start;
        x2 = inputs[2] + start;
        x3 = inputs[3] + start;
        y0 = outputs[0] + start;
        y1 = outputs[1] + start;
        y2 = outputs[2] + start;
        y3 = outputs[3] + start;
        c1 = _mm_load_ps(ic1);
        c2 = _mm_load_ps(ic2);
        return m;
    }

    [[gnu::always_inline]] void group(int i) noexcept
    {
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

    // The stretch's samples from i on, one at a time, and its states.
    [[gnu::always_inline]] void close(int i) noexcept
    {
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
        if (allNormal<2>({ s1, s2 }, 4 * m) && allNormal<4>({ y0, y1, y2, y3 }, m)) [[likely]]
        {
            _mm_store_ps(ic1, c1);
            _mm_store_ps(ic2, c2);
            return;
        }
        const float* const xs[4] = { x0, x1, x2, x3 };
        float* const ys[4] = { y0, y1, y2, y3 };
        for (size_t f = 0; f < 4; ++f)
            flushedSteps<Mode, false>(c[f].a1, c[f].a2, c[f].a3, c[f].k, xs[f], ys[f], nullptr, m, ic1[f], ic2[f]);
    }

    const StateVariableFilter::StepCoefficients (&c)[4];
    float (&ic1)[4];
    float (&ic2)[4];
    // The four filters' states after each step, side by side (4 * stretch
    // each, 16-byte aligned).
    float* const s1;
    float* const s2;
    const svfLanes::Coefficients lanes;
    const float *x0 = nullptr, *x1 = nullptr, *x2 = nullptr, *x3 = nullptr;
    float *y0 = nullptr, *y1 = nullptr, *y2 = nullptr, *y3 = nullptr;
    int m = 0;
    __m128 c1 {}, c2 {};
};
#endif
} // namespace svfRuns

// runOne on inputs made by feed (see processFedBlock); Switched runs take
// the coefficient switches at their samples.
template <FilterMode Mode, bool Copy, bool Switched, typename Feed>
TEMBRA_SCALAR_RECURRENCE void StateVariableFilter::runFed(StateVariableFilter& filter, Feed& feed, float* input,
                                                          float* output, float* copy, int n,
                                                          const StepSwitches* switches) noexcept
{
    using svfRuns::stretch;
    float a1 = filter.a1, a2 = filter.a2, a3 = filter.a3, k = filter.k;
    int next = 0;                                                        // the next switch
    int nextAt = Switched && switches->count > 0 ? switches->at[0] : n; // and its sample
    auto switchAt = [&](int j) __attribute__((always_inline)) {
        if constexpr (Switched)
            if (j == nextAt)
            {
                const StepCoefficients& c = switches->coefficients[next];
                a1 = c.a1;
                a2 = c.a2;
                a3 = c.a3;
                k = c.k;
                ++next;
                nextAt = next < switches->count ? switches->at[next] : n;
            }
    };
    float ic1 = filter.ic1eq, ic2 = filter.ic2eq;
    float s1[stretch], s2[stretch];
    svfRuns::feedGroup(feed, 0, n, input);
    for (int start = 0; start < n; start += stretch)
    {
        const int m = n - start < stretch ? n - start : stretch;
        const float* x = input + start;
        float* y = output + start;
        float c1 = ic1, c2 = ic2;
        // Where a flushed run of this stretch starts from.
        const StepCoefficients first { a1, a2, a3, k };
        const int firstNext = next, firstNextAt = nextAt;
        auto step = [&](int i) __attribute__((always_inline)) {
            switchAt(start + i);
            float band, low;
            svfKernel::step<svfKernel::RawStates>(a1, a2, a3, x[i], c1, c2, band, low);
            s1[i] = c1;
            s2[i] = c2;
            const float out = svfRuns::modeOutput<Mode>(x[i], band, low, k);
            y[i] = out;
            if constexpr (Copy)
                copy[start + i] = out;
        };
        int i = 0;
        for (; i + 4 <= m; i += 4)
        {
            // The next group's inputs first: they do not wait on these steps.
            svfRuns::feedGroup(feed, start + i + 4, n, input);
            step(i);
            step(i + 1);
            step(i + 2);
            step(i + 3);
        }
        for (; i < m; ++i)
            step(i);
        if (svfRuns::allNormal<3>({ s1, s2, y }, m)) [[likely]]
        {
            ic1 = c1;
            ic2 = c2;
            continue;
        }
        if constexpr (Switched)
        {
            a1 = first.a1;
            a2 = first.a2;
            a3 = first.a3;
            k = first.k;
            next = firstNext;
            nextAt = firstNextAt;
            for (int j = 0; j < m; ++j)
            {
                switchAt(start + j);
                svfRuns::flushedSteps<Mode, Copy>(a1, a2, a3, k, x + j, y + j, Copy ? copy + start + j : nullptr, 1,
                                                  ic1, ic2);
            }
        }
        else
            svfRuns::flushedSteps<Mode, Copy>(a1, a2, a3, k, x, y, Copy ? copy + start : nullptr, m, ic1, ic2);
    }
    filter.ic1eq = ic1;
    filter.ic2eq = ic2;
    if constexpr (Switched)
        filter.useStepCoefficients({ a1, a2, a3, k });
}

template <typename Feed>
void StateVariableFilter::processFedBlock(StateVariableFilter& filter, Feed&& feed, float* input, float* output,
                                          int n, float* copy, const StepSwitches* switches) noexcept
{
    const bool switched = switches != nullptr && switches->count > 0;
    const bool unrolled = svfRuns::withUnrolledMode(filter.mode, [&](auto mode) {
        constexpr FilterMode Mode = decltype(mode)::value;
        if (switched)
        {
            if (copy != nullptr)
                runFed<Mode, true, true, Feed>(filter, feed, input, output, copy, n, switches);
            else
                runFed<Mode, false, true, Feed>(filter, feed, input, output, copy, n, switches);
        }
        else if (copy != nullptr)
            runFed<Mode, true, false, Feed>(filter, feed, input, output, copy, n, nullptr);
        else
            runFed<Mode, false, false, Feed>(filter, feed, input, output, copy, n, nullptr);
    });
    if (unrolled)
        return;
    // The other modes step sample by sample: the inputs first, then the
    // runs between the switches.
    for (int j = 0; j < n; j += 4)
        svfRuns::feedGroup(feed, j, n, input);
    int from = 0;
    for (int i = 0; switched && i < switches->count; ++i)
    {
        const int to = switches->at[i];
        processFlushedBlock(filter, input + from, output + from, to - from, copy != nullptr ? copy + from : nullptr);
        filter.useStepCoefficients(switches->coefficients[i]);
        from = to;
    }
    processFlushedBlock(filter, input + from, output + from, n - from, copy != nullptr ? copy + from : nullptr);
}

// runPair on inputs made by feed (see processFedPair). With SSE2 the two
// filters step in two lanes of one vector (StateVariableFilterLanes.h): four
// samples of each input are loaded and interleaved, and four steps' outputs
// are taken apart again into the two outputs.
template <FilterMode Mode, typename Feed>
TEMBRA_SCALAR_RECURRENCE void StateVariableFilter::runPairFed(StateVariableFilter& left, StateVariableFilter& right,
                                                              Feed& feed, float* inputLeft, float* inputRight,
                                                              float* outLeft, float* outRight, int n) noexcept
{
    using svfRuns::stretch;
    const float a1L = left.a1, a2L = left.a2, a3L = left.a3, kL = left.k;
    const float a1R = right.a1, a2R = right.a2, a3R = right.a3, kR = right.k;
    float ic1L = left.ic1eq, ic2L = left.ic2eq, ic1R = right.ic1eq, ic2R = right.ic2eq;
#if defined(TEMBRA_SVF_LANES)
    alignas(16) float s1[2 * stretch], s2[2 * stretch];
    svfRuns::PairLaneSteps<Mode> run({ a1L, a2L, a3L, kL }, { a1R, a2R, a3R, kR }, ic1L, ic2L, ic1R, ic2R, s1, s2);
    svfRuns::feedGroup(feed, 0, n, inputLeft, inputRight);
    for (int start = 0; start < n; start += stretch)
    {
        const int m = run.open(inputLeft, inputRight, outLeft, outRight, start, n);
        int i = 0;
        for (; i + 4 <= m; i += 4)
        {
            // The next group's inputs first: they do not wait on these steps.
            svfRuns::feedGroup(feed, start + i + 4, n, inputLeft, inputRight);
            run.group(i);
        }
        run.close(i);
    }
#else
    float s1L[stretch], s2L[stretch], s1R[stretch], s2R[stretch];
    svfRuns::feedGroup(feed, 0, n, inputLeft, inputRight);
    for (int start = 0; start < n; start += stretch)
    {
        const int m = n - start < stretch ? n - start : stretch;
        const float* xL = inputLeft + start;
        const float* xR = inputRight + start;
        float* yL = outLeft + start;
        float* yR = outRight + start;
        float c1L = ic1L, c2L = ic2L, c1R = ic1R, c2R = ic2R;
        auto step = [&](int i) __attribute__((always_inline)) {
            float bandL, lowL, bandR, lowR;
            svfKernel::step<svfKernel::RawStates>(a1L, a2L, a3L, xL[i], c1L, c2L, bandL, lowL);
            svfKernel::step<svfKernel::RawStates>(a1R, a2R, a3R, xR[i], c1R, c2R, bandR, lowR);
            s1L[i] = c1L;
            s2L[i] = c2L;
            s1R[i] = c1R;
            s2R[i] = c2R;
            yL[i] = svfRuns::modeOutput<Mode>(xL[i], bandL, lowL, kL);
            yR[i] = svfRuns::modeOutput<Mode>(xR[i], bandR, lowR, kR);
        };
        int i = 0;
        for (; i + 4 <= m; i += 4)
        {
            // The next group's inputs first: they do not wait on these steps.
            svfRuns::feedGroup(feed, start + i + 4, n, inputLeft, inputRight);
            step(i);
            step(i + 1);
            step(i + 2);
            step(i + 3);
        }
        for (; i < m; ++i)
            step(i);
        if (svfRuns::allNormal<6>({ s1L, s2L, s1R, s2R, yL, yR }, m)) [[likely]]
        {
            ic1L = c1L;
            ic2L = c2L;
            ic1R = c1R;
            ic2R = c2R;
            continue;
        }
        svfRuns::flushedPairSteps<Mode>({ a1L, a2L, a3L, kL, a1R, a2R, a3R, kR }, xL, xR, yL, yR, m, ic1L, ic2L, ic1R,
                                        ic2R);
    }
#endif
    left.ic1eq = ic1L;
    left.ic2eq = ic2L;
    right.ic1eq = ic1R;
    right.ic2eq = ic2R;
}

template <typename Feed>
void StateVariableFilter::processFedPair(StateVariableFilter& left, StateVariableFilter& right, Feed&& feed,
                                         float* inputLeft, float* inputRight, float* outLeft, float* outRight,
                                         int n) noexcept
{
    if (left.mode == right.mode)
    {
        const bool unrolled = svfRuns::withUnrolledMode(left.mode, [&](auto mode) {
            runPairFed<decltype(mode)::value, Feed>(left, right, feed, inputLeft, inputRight, outLeft, outRight, n);
        });
        if (unrolled)
            return;
    }
    // Other modes (or modes apart) step sample by sample: the inputs first.
    for (int j = 0; j < n; j += 4)
        svfRuns::feedGroup(feed, j, n, inputLeft, inputRight);
    processFlushedPair(left, right, inputLeft, inputRight, outLeft, outRight, n);
}
// Four filters' runFed side by side (see processFedQuad): filter f in lane f.
// Each group of four samples per filter is loaded and transposed so that a
// vector holds one sample of each filter, stepped, and transposed back. A
// stretch with an unusual value reruns each filter's steps flushed from the
// stretch's start, as runFed does.
#if defined(TEMBRA_SVF_LANES)
template <FilterMode Mode, typename Feed>
TEMBRA_SCALAR_RECURRENCE void StateVariableFilter::runQuadFed(StateVariableFilter* const (&filters)[4], Feed& feed,
                                                              float* const (&inputs)[4], float* const (&outputs)[4],
                                                              int n) noexcept
{
    const StateVariableFilter::StepCoefficients c[4] = { filters[0]->stepCoefficients(), filters[1]->stepCoefficients(),
                                                         filters[2]->stepCoefficients(), filters[3]->stepCoefficients() };
    alignas(16) float ic1[4] = { filters[0]->ic1eq, filters[1]->ic1eq, filters[2]->ic1eq, filters[3]->ic1eq };
    alignas(16) float ic2[4] = { filters[0]->ic2eq, filters[1]->ic2eq, filters[2]->ic2eq, filters[3]->ic2eq };
    alignas(16) float s1[4 * svfRuns::stretch], s2[4 * svfRuns::stretch];
    svfRuns::QuadLaneSteps<Mode> run(c, ic1, ic2, s1, s2);
    svfRuns::feedGroup(feed, 0, n, inputs[0], inputs[1], inputs[2], inputs[3]);
    for (int start = 0; start < n; start += svfRuns::stretch)
    {
        const int m = run.open(inputs, outputs, start, n);
        int i = 0;
        for (; i + 4 <= m; i += 4)
        {
            // The next group's inputs first: they do not wait on these steps.
            svfRuns::feedGroup(feed, start + i + 4, n, inputs[0], inputs[1], inputs[2], inputs[3]);
            run.group(i);
        }
        run.close(i);
    }
    for (std::size_t f = 0; f < 4; ++f)
    {
        filters[f]->ic1eq = ic1[f];
        filters[f]->ic2eq = ic2[f];
    }
}
#endif

template <typename Feed>
bool StateVariableFilter::processFedQuad(StateVariableFilter* const (&filters)[4], Feed&& feed,
                                         float* const (&inputs)[4], float* const (&outputs)[4], int n) noexcept
{
#if defined(TEMBRA_SVF_LANES)
    const FilterMode mode = filters[0]->mode;
    if (filters[1]->mode != mode || filters[2]->mode != mode || filters[3]->mode != mode)
        return false;
    return svfRuns::withUnrolledMode(mode, [&](auto m) {
        runQuadFed<decltype(m)::value, Feed>(filters, feed, inputs, outputs, n);
    });
#else
    (void)filters;
    (void)feed;
    (void)inputs;
    (void)outputs;
    (void)n;
    return false;
#endif
}
} // namespace tembra
