// The drive curves of the character filter over runs of samples, four lanes
// at a time where the compiler offers vector types; each lane's arithmetic
// is the scalar one (see CharacterFilter::shapeDrive and FastTanh.h). Used by
// the drive block and the clean-route block runner.
#pragma once

#include "engine/filters/FastTanh.h"
#include "engine/filters/FilterFlush.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h> // _mm_movemask_ps: the lane signs in one step
#endif

namespace tembra::characterDrive
{
// d = flush(curve(g x) / root) over a stretch, x flushed first; as shapeDrive
// does it, then the flush the state-variable sections give their inputs
// (FlushOut false: shapeDrive's values as they are, for the circuits).
template <bool Divide, typename Curve, bool FlushOut = true>
[[gnu::always_inline]] inline void driveStretch(const float* x, float* d, int m, float g, float root,
                                                Curve curve) noexcept
{
    for (int j = 0; j < m; ++j)
    {
        const float v = curve(g * flushLanes(x[j]));
        const float w = Divide ? v / root : v;
        d[j] = FlushOut ? flushLanes(w) : w;
    }
}

#if defined(__GNUC__)
// Four lanes in the compiler's vector types; the arithmetic of each lane is
// the scalar one.
using Lanes = float __attribute__((vector_size(16)));
using LaneBits = std::uint32_t __attribute__((vector_size(16)));
using LaneInts = std::int32_t __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Lanes loadLanes(const float* p) noexcept
{
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void storeLanes(float* p, Lanes v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

// The sign bits of the four lanes, lane i at bit i.
[[gnu::always_inline]] inline int laneSigns(LaneInts v) noexcept
{
#if defined(__SSE2__)
    return _mm_movemask_ps(std::bit_cast<__m128>(v));
#else
    return static_cast<int>((static_cast<std::uint32_t>(v[0]) >> 31) | ((static_cast<std::uint32_t>(v[1]) >> 31) << 1)
                            | ((static_cast<std::uint32_t>(v[2]) >> 31) << 2)
                            | ((static_cast<std::uint32_t>(v[3]) >> 31) << 3));
#endif
}

// An optimisation barrier: v is to be kept as computed, in a register.
[[gnu::always_inline]] inline void keepInRegister(Lanes& v) noexcept
{
#if defined(__SSE2__)
    asm("" : "+x"(v));
#else
    (void)v;
#endif
}

// flushLanes in each lane.
[[gnu::always_inline]] inline Lanes flushLanes4(Lanes x) noexcept
{
    const LaneBits bits = std::bit_cast<LaneBits>(x);
    const LaneInts keep = std::bit_cast<LaneInts>((bits & 0x7f800000u) + 0x00800000u) > 0x00ffffff;
    return std::bit_cast<Lanes>(bits & std::bit_cast<LaneBits>(keep));
}
#endif

#if defined(__GNUC__)
// Four samples of a tanh curve (see tanhStretch).
template <bool Divide, bool PlainArgument, typename Argument, bool FlushOut = true>
[[gnu::always_inline]] inline void tanhGroup(const float* x, float* d, float g, float root,
                                             const fastTanhDetail::SeriesTerms<Lanes>& terms,
                                             Argument argument) noexcept
{
    namespace t = fastTanhDetail;
    constexpr std::int32_t limit = std::bit_cast<std::int32_t>(t::seriesLimit);
    constexpr std::int32_t magnitudeLimit = std::bit_cast<std::int32_t>(9.1f);
    const Lanes u = argument(g * flushLanes4(loadLanes(x)));
    const LaneBits bits = std::bit_cast<LaneBits>(u);
    const LaneBits sign = bits & 0x80000000u;
    const LaneInts magnitude = std::bit_cast<LaneInts>(bits & 0x7fffffffu);
    const LaneInts reached = magnitude >= limit; // all bits set where the ratio applies
    const int any = laneSigns(reached);
    LaneBits curve;
    if (any == 0)
    {
        curve = std::bit_cast<LaneBits>(t::series(std::bit_cast<Lanes>(magnitude), terms)) | sign;
    }
    else
    {
        // limitedMagnitude: at most 9.1, on the bit patterns.
        const LaneInts over = magnitude - magnitudeLimit;
        const Lanes a = std::bit_cast<Lanes>(magnitudeLimit + (over & (over >> 31)));
        const LaneBits ratio = std::bit_cast<LaneBits>(t::ratio<Lanes, LaneBits>(a));
        if (any == 15)
            curve = ratio | sign;
        else
            curve = ((std::bit_cast<LaneBits>(t::series(a, terms)) & ~std::bit_cast<LaneBits>(reached))
                     | (ratio & std::bit_cast<LaneBits>(reached)))
                    | sign;
    }
    const Lanes v = std::bit_cast<Lanes>(curve);
    if constexpr (FlushOut && (Divide || !PlainArgument))
        storeLanes(d, flushLanes4(Divide ? v / root : v));
    else if constexpr (Divide)
        storeLanes(d, v / root);
    else
        storeLanes(d, v);
}
#endif

// One sample of a tanh curve (see tanhStretch).
template <bool Divide, typename Argument, bool FlushOut = true>
[[gnu::always_inline]] inline void tanhSingle(const float* x, float* d, float g, float root,
                                              Argument argument) noexcept
{
    const float v = fastTanhLanes(argument(g * flushLanes(*x)));
    const float w = Divide ? v / root : v;
    *d = FlushOut ? flushLanes(w) : w;
}

// The tanh curves, with fastTanh's arithmetic: below its series limit the
// series, from it on the ratio of exponentials. Four samples at a time take
// only the form their arguments need (the vectorised fastTanhLanes takes both
// and selects); single samples take fastTanhLanes. The plain curve undivided
// needs no flush after it: its argument is +0 or a normal number (a flushed
// input times a gain of 1 or more), and so is its series below the limit (at
// least 0.95 of it, or exactly it where the cubic term underflows) and its
// ratio (0.33 or more).
template <bool Divide, bool PlainArgument, typename Argument, bool FlushOut = true>
[[gnu::always_inline]] inline void tanhStretch(const float* x, float* d, int m, float g, float root,
                                               Argument argument) noexcept
{
    int j = 0;
#if defined(__GNUC__)
    // The series terms held in registers across the loop (the compiler would
    // otherwise build them anew for each group).
    fastTanhDetail::SeriesTerms<Lanes> terms;
    keepInRegister(terms.c3);
    keepInRegister(terms.c5);
    keepInRegister(terms.c7);
    keepInRegister(terms.c9);
    keepInRegister(terms.c11);
    for (; j + 4 <= m; j += 4)
        tanhGroup<Divide, PlainArgument, Argument, FlushOut>(x + j, d + j, g, root, terms, argument);
#endif
    for (; j < m; ++j)
        tanhSingle<Divide, Argument, FlushOut>(x + j, d + j, g, root, argument);
}

// The plain tanh drive (DriveStyle::tanh) made four samples ahead of the
// state-variable steps that read it (StateVariableFilter::processFedBlock):
// the same values as driveBlock.
template <bool Divide>
struct TanhFeed
{
    const float* x;
    float g, root;
    [[gnu::always_inline]] void operator()(float* d, int j) noexcept
    {
#if defined(__GNUC__)
        tanhGroup<Divide, true>(x + j, d + j, g, root, fastTanhDetail::SeriesTerms<Lanes> {}, [](Lanes u) { return u; });
#else
        tail(d, j, 4);
#endif
    }
    [[gnu::noinline]] void tail(float* d, int j, int count) noexcept
    {
        for (int i = j; i < j + count; ++i)
            tanhSingle<Divide>(x + i, d + i, g, root, [](float u) { return u; });
    }
};

// TanhFeed for a stereo pair (StateVariableFilter::processFedPair); equal
// inputs are driven once.
template <bool Divide>
struct PairTanhFeed
{
    TanhFeed<Divide> left, right;
    bool sameInput;
    [[gnu::always_inline]] void operator()(float* dL, float* dR, int j) noexcept
    {
        left(dL, j);
        if (sameInput)
            std::memcpy(dR + j, dL + j, 4 * sizeof(float));
        else
            right(dR, j);
    }
    [[gnu::noinline]] void tail(float* dL, float* dR, int j, int count) noexcept
    {
        left.tail(dL, j, count);
        right.tail(dR, j, count);
    }
};

// Two feeds side by side for two filters' fed run
// (StateVariableFilter::processFedPair): each its own inputs and drive.
template <typename First, typename Second>
struct TwoFeeds
{
    First first;
    Second second;
    [[gnu::always_inline]] void operator()(float* dFirst, float* dSecond, int j) noexcept
    {
        first(dFirst, j);
        second(dSecond, j);
    }
    [[gnu::noinline]] void tail(float* dFirst, float* dSecond, int j, int count) noexcept
    {
        first.tail(dFirst, j, count);
        second.tail(dSecond, j, count);
    }
};

// Two pairs of feeds for four filters' fed run
// (StateVariableFilter::processFedQuad): the first pair makes inputs 0 and 1,
// the second 2 and 3.
template <typename First, typename Second>
struct FeedPairs
{
    First first;
    Second second;
    [[gnu::always_inline]] void operator()(float* d0, float* d1, float* d2, float* d3, int j) noexcept
    {
        first(d0, d1, j);
        second(d2, d3, j);
    }
    [[gnu::noinline]] void tail(float* d0, float* d1, float* d2, float* d3, int j, int count) noexcept
    {
        first.tail(d0, d1, j, count);
        second.tail(d2, d3, j, count);
    }
};

// Calls run with std::true_type when the drive curve's output is divided by
// root, std::false_type when root is 1 (v / 1 is v).
template <typename Run>
[[gnu::always_inline]] inline void withDivide(float root, Run&& run) noexcept
{
    if (root == 1.0f)
        run(std::false_type {});
    else
        run(std::true_type {});
}
} // namespace tembra::characterDrive
