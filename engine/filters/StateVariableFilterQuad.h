// Four state-variable filters of one response mode stepped together, one
// filter per lane of a four-float vector (SSE2 where the target has it, plain
// lanes elsewhere). Each lane performs processFedBlock's arithmetic for its
// own filter in the same order, so its outputs and state are bit for bit
// those of a run of that filter alone: the optimistic steps over stretches
// of 64 samples, and a lane that met a value flush would change takes
// processSample's flushed steps over that stretch, as the single run does.
//
// A single filter's run waits on the latency of each step; four filters in
// one vector take the time of one.
#pragma once

#include "engine/filters/StateVariableFilter.h"
#include "engine/filters/StateVariableFilterRuns.h"

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace tembra::svfQuad
{
// The filters' coefficients and integrator states, lane by lane.
struct Filters
{
    std::array<StateVariableFilter::StepCoefficients, 4> coefficients;
    std::array<float, 4> ic1, ic2;
};

// Four floats in plain lanes: the fallback, and the reference the tests run
// beside the vector form.
struct PlainLanes
{
    struct V
    {
        float v[4];
    };
    struct Mask
    {
        std::uint32_t v[4];
    };
    [[gnu::always_inline]] static V load(const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    [[gnu::always_inline]] static void store(float* p, V a) noexcept
    {
        for (int l = 0; l < 4; ++l)
            p[l] = a.v[l];
    }
    [[gnu::always_inline]] static V splat(float x) noexcept { return { { x, x, x, x } }; }
    template <typename Op>
    [[gnu::always_inline]] static V each(V a, V b, Op op) noexcept
    {
        V r;
        for (int l = 0; l < 4; ++l)
            r.v[l] = op(a.v[l], b.v[l]);
        return r;
    }
    [[gnu::always_inline]] static V add(V a, V b) noexcept
    {
        return each(a, b, [](float x, float y) { return x + y; });
    }
    [[gnu::always_inline]] static V sub(V a, V b) noexcept
    {
        return each(a, b, [](float x, float y) { return x - y; });
    }
    [[gnu::always_inline]] static V mul(V a, V b) noexcept
    {
        return each(a, b, [](float x, float y) { return x * y; });
    }
    [[gnu::always_inline]] static void transpose(V& a, V& b, V& c, V& d) noexcept
    {
        V* rows[4] = { &a, &b, &c, &d };
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
            {
                const float t = rows[i]->v[j];
                rows[i]->v[j] = rows[j]->v[i];
                rows[j]->v[i] = t;
            }
    }
    [[gnu::always_inline]] static Mask allLanes() noexcept { return { { ~0u, ~0u, ~0u, ~0u } }; }
    // Keeps the lanes where v is a finite normal number (allNormal's test).
    [[gnu::always_inline]] static void keepNormal(Mask& m, V v) noexcept
    {
        for (int l = 0; l < 4; ++l)
        {
            const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(v.v[l]) & 0x7fffffffu;
            const auto shifted = static_cast<std::int32_t>(magnitude + 0x00800000u);
            m.v[l] &= 0u - static_cast<std::uint32_t>(shifted > 0x00ffffff);
        }
    }
    [[gnu::always_inline]] static unsigned normalLanes(Mask m) noexcept
    {
        unsigned bits = 0;
        for (int l = 0; l < 4; ++l)
            bits |= (m.v[l] != 0u ? 1u : 0u) << l;
        return bits;
    }
};

#if defined(__SSE2__)
struct SseLanes
{
    using V = __m128;
    using Mask = __m128i;
    [[gnu::always_inline]] static V load(const float* p) noexcept { return _mm_loadu_ps(p); }
    [[gnu::always_inline]] static void store(float* p, V a) noexcept { _mm_storeu_ps(p, a); }
    [[gnu::always_inline]] static V splat(float x) noexcept { return _mm_set1_ps(x); }
    [[gnu::always_inline]] static V add(V a, V b) noexcept { return _mm_add_ps(a, b); }
    [[gnu::always_inline]] static V sub(V a, V b) noexcept { return _mm_sub_ps(a, b); }
    [[gnu::always_inline]] static V mul(V a, V b) noexcept { return _mm_mul_ps(a, b); }
    [[gnu::always_inline]] static void transpose(V& a, V& b, V& c, V& d) noexcept { _MM_TRANSPOSE4_PS(a, b, c, d); }
    [[gnu::always_inline]] static Mask allLanes() noexcept { return _mm_set1_epi32(-1); }
    [[gnu::always_inline]] static void keepNormal(Mask& m, V v) noexcept
    {
        const __m128i magnitude = _mm_and_si128(_mm_castps_si128(v), _mm_set1_epi32(0x7fffffff));
        const __m128i shifted = _mm_add_epi32(magnitude, _mm_set1_epi32(0x00800000));
        m = _mm_and_si128(m, _mm_cmpgt_epi32(shifted, _mm_set1_epi32(0x00ffffff)));
    }
    [[gnu::always_inline]] static unsigned normalLanes(Mask m) noexcept
    {
        return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(m)));
    }
};
using DefaultLanes = SseLanes;
#else
using DefaultLanes = PlainLanes;
#endif

// modeOutput's expression of each mode, lane by lane, in its order.
template <FilterMode Mode, typename L>
[[gnu::always_inline]] inline typename L::V modeOutput(typename L::V x, typename L::V band, typename L::V low,
                                                       typename L::V k, typename L::V peakGain) noexcept
{
    if constexpr (Mode == FilterMode::lowPass)
        return low;
    else if constexpr (Mode == FilterMode::highPass)
        return L::sub(L::sub(x, L::mul(k, band)), low);
    else if constexpr (Mode == FilterMode::bandPass)
        return band;
    else if constexpr (Mode == FilterMode::notch)
        return L::sub(x, L::mul(k, band));
    else
        return L::add(x, L::mul(peakGain, band));
}

// processFedBlock of four filters in one response mode with an unrolled run
// (low-pass to peak), over n samples each: feed(input, j) writes the
// flushed inputs j..j + 3 of every lane into input[lane] and
// feed.tail(input, j, count) the last count (1..3) of them, ahead of the
// steps that read them. Outputs must not overlap inputs.
template <FilterMode Mode, typename L = DefaultLanes, typename Feed>
TEMBRA_SCALAR_RECURRENCE void runFed(Filters& f, Feed& feed, float* const (&input)[4], float* const (&output)[4],
                                     int n) noexcept
{
    using V = typename L::V;
    using svfRuns::stretch;
    V a1, a2, a3, k;
    {
        float c[4][4];
        for (int l = 0; l < 4; ++l)
        {
            c[0][l] = f.coefficients[static_cast<std::size_t>(l)].a1;
            c[1][l] = f.coefficients[static_cast<std::size_t>(l)].a2;
            c[2][l] = f.coefficients[static_cast<std::size_t>(l)].a3;
            c[3][l] = f.coefficients[static_cast<std::size_t>(l)].k;
        }
        a1 = L::load(c[0]);
        a2 = L::load(c[1]);
        a3 = L::load(c[2]);
        k = L::load(c[3]);
    }
    const V two = L::splat(2.0f);
    const V peakGain = L::sub(L::splat(1.0f), L::mul(L::splat(0.5f), k));
    V ic1 = L::load(f.ic1.data()), ic2 = L::load(f.ic2.data());
    auto feedGroup = [&](int j) __attribute__((always_inline)) {
        if (j + 4 <= n) [[likely]]
            feed(input, j);
        else if (j < n)
            feed.tail(input, j, n - j);
    };
    feedGroup(0);
    for (int start = 0; start < n; start += stretch)
    {
        const int m = n - start < stretch ? n - start : stretch;
        V c1 = ic1, c2 = ic2;
        typename L::Mask normal = L::allLanes();
        auto step = [&](V x) __attribute__((always_inline)) {
            const V e = L::sub(x, c2);
            const V band = L::add(L::mul(a1, c1), L::mul(a2, e));
            const V low = L::add(L::add(c2, L::mul(a2, c1)), L::mul(a3, e));
            c1 = L::sub(L::mul(two, band), c1);
            c2 = L::sub(L::mul(two, low), c2);
            const V y = modeOutput<Mode, L>(x, band, low, k, peakGain);
            L::keepNormal(normal, c1);
            L::keepNormal(normal, c2);
            L::keepNormal(normal, y);
            return y;
        };
        int i = 0;
        for (; i + 4 <= m; i += 4)
        {
            // The next group's inputs first: they do not wait on these steps.
            feedGroup(start + i + 4);
            const int at = start + i;
            V x0 = L::load(input[0] + at), x1 = L::load(input[1] + at), x2 = L::load(input[2] + at),
              x3 = L::load(input[3] + at);
            L::transpose(x0, x1, x2, x3);
            V y0 = step(x0);
            V y1 = step(x1);
            V y2 = step(x2);
            V y3 = step(x3);
            L::transpose(y0, y1, y2, y3);
            L::store(output[0] + at, y0);
            L::store(output[1] + at, y1);
            L::store(output[2] + at, y2);
            L::store(output[3] + at, y3);
        }
        for (; i < m; ++i)
        {
            const int at = start + i;
            float x[4] = { input[0][at], input[1][at], input[2][at], input[3][at] };
            float y[4];
            L::store(y, step(L::load(x)));
            for (int l = 0; l < 4; ++l)
                output[l][at] = y[l];
        }
        const unsigned kept = L::normalLanes(normal);
        if (kept == 0xfu) [[likely]]
        {
            ic1 = c1;
            ic2 = c2;
            continue;
        }
        // Lanes that met an unusual value: processSample's steps over the
        // stretch from where it started, the others' states as stepped.
        float s1[4], s2[4], n1[4], n2[4];
        L::store(s1, ic1);
        L::store(s2, ic2);
        L::store(n1, c1);
        L::store(n2, c2);
        for (int l = 0; l < 4; ++l)
        {
            if (((kept >> l) & 1u) != 0u)
            {
                s1[l] = n1[l];
                s2[l] = n2[l];
                continue;
            }
            const StateVariableFilter::StepCoefficients& c = f.coefficients[static_cast<std::size_t>(l)];
            svfRuns::flushedSteps<Mode, false>(c.a1, c.a2, c.a3, c.k, input[l] + start, output[l] + start, nullptr, m,
                                               s1[l], s2[l]);
        }
        ic1 = L::load(s1);
        ic2 = L::load(s2);
    }
    L::store(f.ic1.data(), ic1);
    L::store(f.ic2.data(), ic2);
}

// runFed with the response mode taken at run time; false (nothing run) for
// the modes without an unrolled run (bypass, vowel, combs).
template <typename L = DefaultLanes, typename Feed>
inline bool processFed(FilterMode mode, Filters& f, Feed&& feed, float* const (&input)[4], float* const (&output)[4],
                       int n) noexcept
{
    return svfRuns::withUnrolledMode(
        mode, [&](auto m) { runFed<decltype(m)::value, L>(f, feed, input, output, n); });
}
} // namespace tembra::svfQuad
