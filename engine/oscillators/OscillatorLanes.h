// Internal to the oscillator's source files: the lane kernels of the block
// renderers (two phases as doubles or four samples as floats, the same
// operations lane by lane as sample by sample) and the sinks blocks go to.
#pragma once

#include "engine/oscillators/OscillatorSteps.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tembra::oscillatorSteps
{
// One advance of a phase in [0, 1) by an increment in [0, 1): a wrap takes
// off exactly 1 (the floor there). A branch, not a select, so that the next
// sum does not wait for the comparison.
TEMBRA_OSC_INLINE void advanceNarrow(double& phase, double inc, bool& wrapped) noexcept
{
    phase += inc;
    wrapped = false;
    if (phase >= 1.0) [[unlikely]]
    {
        phase -= 1.0;
        wrapped = true;
    }
}

// Lanes of the steady clean loop: two phases (double) or four samples.
using PhaseLanes = double __attribute__((vector_size(16)));
using IndexLanes = std::int32_t __attribute__((vector_size(8)));
using PairLanes = float __attribute__((vector_size(8)));
using SampleLanes = float __attribute__((vector_size(16)));

// t[i], t[i + 1], t[j], t[j + 1]: two neighbour pairs, one 8-byte load each.
TEMBRA_OSC_INLINE SampleLanes neighbourPairs(const float* t, std::uint64_t i, std::uint64_t j) noexcept
{
    double a, b;
    std::memcpy(&a, t + i, sizeof a);
    std::memcpy(&b, t + j, sizeof b);
    return std::bit_cast<SampleLanes>(PhaseLanes {a, b});
}

// Two pairs of doubles as four floats, each rounded once.
TEMBRA_OSC_INLINE SampleLanes toSampleLanes(PhaseLanes lo, PhaseLanes hi) noexcept
{
#if defined(__SSE2__)
    // The portable form below converts the same, with extra moves.
    return std::bit_cast<SampleLanes>(
        _mm_movelh_ps(_mm_cvtpd_ps(std::bit_cast<__m128d>(lo)), _mm_cvtpd_ps(std::bit_cast<__m128d>(hi))));
#else
    return __builtin_shufflevector(__builtin_convertvector(lo, PairLanes), __builtin_convertvector(hi, PairLanes), 0,
                                   1, 2, 3);
#endif
}

// readSteady at four phases given times the table size (exact), lane by
// lane the same operations (Clamp: the read phase may be exactly 1). The reads are scalar loads, the arithmetic
// runs on all four lanes.
template <bool Pair, bool Clamp>
TEMBRA_OSC_INLINE SampleLanes readFour(const float* ta, const float* tb, float fraction, PhaseLanes x01,
                                       PhaseLanes x23) noexcept
{
    IndexLanes i01 = __builtin_convertvector(x01, IndexLanes);
    IndexLanes i23 = __builtin_convertvector(x23, IndexLanes);
    PhaseLanes f01 = __builtin_convertvector(i01, PhaseLanes);
    PhaseLanes f23 = __builtin_convertvector(i23, PhaseLanes);
    if constexpr (Clamp)
    {
        // Whole numbers: clamped as doubles, converted back exactly.
        constexpr PhaseLanes top = {WavetableBank::tableSize - 1, WavetableBank::tableSize - 1};
        f01 = f01 < top ? f01 : top;
        f23 = f23 < top ? f23 : top;
        i01 = __builtin_convertvector(f01, IndexLanes);
        i23 = __builtin_convertvector(f23, IndexLanes);
    }
    const SampleLanes t = toSampleLanes(x01 - f01, x23 - f23);
    // The load indices (not negative) straight from the lanes' bits.
    const auto q01 = std::bit_cast<std::uint64_t>(i01);
    const auto q23 = std::bit_cast<std::uint64_t>(i23);
    const std::uint64_t j0 = q01 & 0xFFFFFFFFu, j1 = q01 >> 32, j2 = q23 & 0xFFFFFFFFu, j3 = q23 >> 32;
    const SampleLanes a01 = neighbourPairs(ta, j0, j1);
    const SampleLanes a23 = neighbourPairs(ta, j2, j3);
    const SampleLanes a = __builtin_shufflevector(a01, a23, 0, 2, 4, 6);
    const SampleLanes an = __builtin_shufflevector(a01, a23, 1, 3, 5, 7);
    const SampleLanes va = a + (an - a) * t;
    if constexpr (!Pair)
        return va;
    const SampleLanes b01 = neighbourPairs(tb, j0, j1);
    const SampleLanes b23 = neighbourPairs(tb, j2, j3);
    const SampleLanes b = __builtin_shufflevector(b01, b23, 0, 2, 4, 6);
    const SampleLanes bn = __builtin_shufflevector(b01, b23, 1, 3, 5, 7);
    const SampleLanes vb = b + (bn - b) * t;
    return va + (vb - va) * fraction;
}

// The next four phases of a phase in [0, 1) advanced by an increment in
// [0, 1) (advanceNarrow four times, the same sums one by one), and the phase
// after them. While four increments stay clearly below 1 no sum can reach 1
// (each rounds by at most 2^-54), so the wrap tests are skipped.
TEMBRA_OSC_INLINE void nextFourPhases(double& phase, double inc, double inc4, bool& wrapped, PhaseLanes& p01,
                                      PhaseLanes& p23) noexcept
{
    const double p0 = phase;
    if (p0 + inc4 < 0.9999) [[likely]]
    {
        const double p1 = p0 + inc;
        const double p2 = p1 + inc;
        const double p3 = p2 + inc;
        phase = p3 + inc;
        wrapped = false;
        p01 = PhaseLanes {p0, p1};
        p23 = PhaseLanes {p2, p3};
        return;
    }
    const auto step = [inc, &wrapped](double p) {
        p += inc;
        wrapped = p >= 1.0;
        return wrapped ? p - 1.0 : p;
    };
    const double p1 = step(p0);
    const double p2 = step(p1);
    const double p3 = step(p2);
    phase = step(p3);
    p01 = PhaseLanes {p0, p1};
    p23 = PhaseLanes {p2, p3};
}

// Inside one binade [2^e, 2^(e+1)) of [0, 1) every sum phase + inc that
// stays below the binade's top rounds to the grid of its ulp u by the same
// step (unless inc falls half way between grid points: then the tie rounds
// to the even neighbour, so from an even phase every sum is even and the
// step is again one), so phase + j * step are the sums one by one, exactly.
// True with the step and the top when at least eight more sums stay inside
// and the step does not depend on the parity (both parities tried) or the
// phase is even.
struct BinadeRun
{
    double step;
    double top;
};

TEMBRA_OSC_INLINE bool binadeRun(double phase, double inc, double inc8, BinadeRun& run) noexcept
{
    if (!(phase >= 0x1p-900)) // also 0: no binade; u stays a normal number
        return false;
    const std::uint64_t exponent = std::bit_cast<std::uint64_t>(phase) >> 52;
    const double top = std::bit_cast<double>((exponent + 1) << 52);
    if (!(phase + inc8 < top))
        return false;
    const double u = std::bit_cast<double>((exponent - 52) << 52);
    const double other = phase + u; // the other parity
    const double step = (phase + inc) - phase; // exact: both in the binade
    const bool even = (std::bit_cast<std::uint64_t>(phase) & 1u) == 0u;
    if (!even && (!(other + inc < top) || (other + inc) - other != step))
        return false;
    run = {step, top};
    return true;
}

// 1 in the lanes at or above 1, else +0 (x - +0 is x, also for -0).
TEMBRA_OSC_INLINE PhaseLanes wrapStep(PhaseLanes x) noexcept
{
    using MaskLanes = std::int64_t __attribute__((vector_size(16)));
    constexpr MaskLanes one = {std::bit_cast<std::int64_t>(1.0), std::bit_cast<std::int64_t>(1.0)};
    return std::bit_cast<PhaseLanes>((x >= 1.0) & one);
}

// wrapPhase of sums in (-1, 2) lane by lane: r minus its floor there, -1,
// +0 or 1, picked by masks (r - -1 is r + 1; -0 - +0 stays -0 as there).
TEMBRA_OSC_INLINE PhaseLanes wrapNearUnit(PhaseLanes r) noexcept
{
    using MaskLanes = std::int64_t __attribute__((vector_size(16)));
    constexpr MaskLanes minusOne = {std::bit_cast<std::int64_t>(-1.0), std::bit_cast<std::int64_t>(-1.0)};
    constexpr MaskLanes one = {std::bit_cast<std::int64_t>(1.0), std::bit_cast<std::int64_t>(1.0)};
    const MaskLanes floorBits = ((r < 0.0) & minusOne) | ((r >= 1.0) & one);
    return r - std::bit_cast<PhaseLanes>(floorBits);
}

// Where block samples go: stored into one array, or added with a gain to two
// buses that are the same array or do not overlap (lane by lane the same sums
// as sample by sample).
struct StoreSink
{
    float* out;
    TEMBRA_OSC_INLINE void operator()(int i, float y) const noexcept { out[i] = y; }
    TEMBRA_OSC_INLINE void four(int i, SampleLanes y) const noexcept { std::memcpy(out + i, &y, sizeof y); }
    StoreSink from(int i) const noexcept { return {out + i}; }
};

struct AddSink
{
    float* left;
    float* right;
    float leftGain;
    float rightGain;
    TEMBRA_OSC_INLINE void operator()(int i, float y) const noexcept
    {
        left[i] += y * leftGain;
        right[i] += y * rightGain;
    }
    TEMBRA_OSC_INLINE void four(int i, SampleLanes y) const noexcept
    {
        SampleLanes l, r;
        std::memcpy(&l, left + i, sizeof l);
        l += y * leftGain;
        std::memcpy(left + i, &l, sizeof l);
        std::memcpy(&r, right + i, sizeof r); // after the store: the buses may be one
        r += y * rightGain;
        std::memcpy(right + i, &r, sizeof r);
    }
    AddSink from(int i) const noexcept { return {left + i, right + i, leftGain, rightGain}; }
};

// Samples taken through a copy's buses into router sums (Oscillator::RoutedBuses):
// lane by lane the operations the bus sums and the voice's scaled adds do.
// Targets sums per channel, halved when there are two; the fields are
// copied in (the sums' stores could otherwise reach them).
template <int Targets, bool Panned>
struct RoutedSink
{
    float leftGain, rightGain, scale, leftPan, rightPan;
    float* left0;
    float* right0;
    float* left1;
    float* right1;

    template <typename F>
    TEMBRA_OSC_INLINE F channel(F y, float gain, float pan) const noexcept
    {
        F v = (0.0f + y * gain) * scale;
        if constexpr (Panned)
            v *= pan;
        if constexpr (Targets == 2)
            v = 0.5f * v;
        return v;
    }

    TEMBRA_OSC_INLINE void operator()(int i, float y) const noexcept
    {
        const float l = channel(y, leftGain, leftPan);
        const float r = channel(y, rightGain, rightPan);
        if constexpr (Targets >= 1)
        {
            left0[i] += l;
            right0[i] += r;
        }
        if constexpr (Targets == 2)
        {
            left1[i] += l;
            right1[i] += r;
        }
    }

    TEMBRA_OSC_INLINE static void addTo(float* sum, SampleLanes v) noexcept
    {
        SampleLanes x;
        std::memcpy(&x, sum, sizeof x);
        x += v;
        std::memcpy(sum, &x, sizeof x);
    }

    TEMBRA_OSC_INLINE void four(int i, SampleLanes y) const noexcept
    {
        const SampleLanes l = channel(y, leftGain, leftPan);
        const SampleLanes r = channel(y, rightGain, rightPan);
        if constexpr (Targets >= 1)
        {
            addTo(left0 + i, l);
            addTo(right0 + i, r);
        }
        if constexpr (Targets == 2)
        {
            addTo(left1 + i, l);
            addTo(right1 + i, r);
        }
    }

    RoutedSink from(int i) const noexcept
    {
        RoutedSink s = *this;
        s.left0 += Targets >= 1 ? i : 0;
        s.right0 += Targets >= 1 ? i : 0;
        s.left1 += Targets == 2 ? i : 0;
        s.right1 += Targets == 2 ? i : 0;
        return s;
    }
};

// m samples of `count` copies (copy c's at y + c * stride) added to the
// buses as AddSink adds them one copy after the other: each bus sample
// takes the copies' terms in copy order (left and right may be one bus, in
// which case each copy's left term comes before its right one), loaded and
// stored once per four samples.
TEMBRA_OSC_INLINE void addCopyTerms(float* left, float* right, const float* y, std::size_t stride,
                                    const float* leftGains, const float* rightGains, int count, int m) noexcept
{
    int k = 0;
    if (left == right)
    {
        for (; k + 4 <= m; k += 4)
        {
            SampleLanes sum, x;
            std::memcpy(&sum, left + k, sizeof sum);
            for (int c = 0; c < count; ++c)
            {
                std::memcpy(&x, y + static_cast<std::size_t>(c) * stride + k, sizeof x);
                sum += x * leftGains[c];
                sum += x * rightGains[c];
            }
            std::memcpy(left + k, &sum, sizeof sum);
        }
        for (; k < m; ++k)
            for (int c = 0; c < count; ++c)
            {
                const float x = y[static_cast<std::size_t>(c) * stride + static_cast<std::size_t>(k)];
                left[k] += x * leftGains[c];
                left[k] += x * rightGains[c];
            }
        return;
    }
    for (; k + 4 <= m; k += 4)
    {
        SampleLanes sumLeft, sumRight, x;
        std::memcpy(&sumLeft, left + k, sizeof sumLeft);
        std::memcpy(&sumRight, right + k, sizeof sumRight);
        for (int c = 0; c < count; ++c)
        {
            std::memcpy(&x, y + static_cast<std::size_t>(c) * stride + k, sizeof x);
            sumLeft += x * leftGains[c];
            sumRight += x * rightGains[c];
        }
        std::memcpy(left + k, &sumLeft, sizeof sumLeft);
        std::memcpy(right + k, &sumRight, sizeof sumRight);
    }
    for (; k < m; ++k)
        for (int c = 0; c < count; ++c)
        {
            const float x = y[static_cast<std::size_t>(c) * stride + static_cast<std::size_t>(k)];
            left[k] += x * leftGains[c];
            right[k] += x * rightGains[c];
        }
}
} // namespace tembra::oscillatorSteps
