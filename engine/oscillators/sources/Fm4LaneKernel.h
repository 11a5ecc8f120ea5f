// The FM operator banks' lane kernel: W banks of one algorithm (four or
// eight) with their states side by side in arrays (one lane per bank), the
// kernel's steps run on all lanes at once, and the states copied back. The
// arrays live in a store kept across blocks (Fm4LaneStore): while each bank
// still carries the stamp the store wrote, they are not gathered again.
// Lane l takes exactly the steps bank l takes in Fm4OperatorBank::run, in
// the same order and precision, so the output is the same bit for bit;
// per-lane choices (guards to recompute, position, colour) become masks,
// and what stays scalar (a guard recomputed, a table phase far out of
// range) runs lane by lane.
//
// Included only by Fm4OperatorLanes.cpp (four lanes, AVX2) and
// Fm4OperatorLanesWide.cpp (eight lanes, AVX-512), each after choosing the
// instruction set its functions are compiled for; everything here is
// internal to that file (Isa: a type of its own).
#pragma once

#include "engine/oscillators/sources/Fm4OperatorBank.h"
#include "engine/oscillators/sources/LaneVectors.h"

#include "engine/oscillators/OscillatorTables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// The 32- and 64-byte lanes below pass only between inlined functions.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tembra
{
namespace
{
constexpr int lanes = 4;

// The four-lane halves of eight lanes.
template <typename V>
struct HalfOf;
template <>
struct HalfOf<D8>
{
    using type = D4;
};
template <>
struct HalfOf<F8>
{
    using type = F4;
};
template <>
struct HalfOf<N8>
{
    using type = N4;
};

template <typename H>
[[gnu::always_inline]] inline auto concat(H lo, H hi) noexcept
{
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}

template <typename V>
[[gnu::always_inline]] inline typename HalfOf<V>::type lowHalf(V v) noexcept
{
    return __builtin_shufflevector(v, v, 0, 1, 2, 3);
}

template <typename V>
[[gnu::always_inline]] inline typename HalfOf<V>::type highHalf(V v) noexcept
{
    return __builtin_shufflevector(v, v, 4, 5, 6, 7);
}
static_assert(sizeof(SourceSineStep) == 8, "a step is read as one 8-byte lane");

[[gnu::always_inline]] inline F4 toFloat(D4 x) noexcept
{
    return __builtin_convertvector(x, F4);
}

// (The generic conversions below split into halves; the intrinsics are one instruction each.)
[[gnu::always_inline]] inline D4 toDouble(F4 x) noexcept
{
#if TEMBRA_FM_LANES_AVX2
    return std::bit_cast<D4>(_mm256_cvtps_pd(std::bit_cast<__m128>(x)));
#else
    return __builtin_convertvector(x, D4);
#endif
}

[[gnu::always_inline]] inline D4 wholeToDouble(N4 x) noexcept
{
#if TEMBRA_FM_LANES_AVX2
    return std::bit_cast<D4>(_mm256_cvtepi32_pd(std::bit_cast<__m128i>(x)));
#else
    return __builtin_convertvector(x, D4);
#endif
}

[[gnu::always_inline]] inline N4 narrow(M4 m) noexcept
{
    return __builtin_convertvector(m, N4);
}

[[gnu::always_inline]] inline N8 narrow(M8 m) noexcept
{
    return __builtin_convertvector(m, N8);
}

[[gnu::always_inline]] inline F8 toFloat(D8 x) noexcept
{
    return __builtin_convertvector(x, F8);
}

// std::clamp(v, 0.0, 1.0) lane by lane.
template <typename D>
[[gnu::always_inline]] inline D unit(D v) noexcept
{
    v = v < 0.0 ? D {} : v;
    return 1.0 < v ? D {} + 1.0 : v;
}

// std::sqrt lane by lane (correctly rounded either way).
[[gnu::always_inline]] inline F4 root(F4 x) noexcept
{
#if defined(__SSE__)
    return std::bit_cast<F4>(_mm_sqrt_ps(std::bit_cast<__m128>(x)));
#else
    for (int l = 0; l < lanes; ++l)
        x[l] = std::sqrt(x[l]);
    return x;
#endif
}

[[gnu::always_inline]] inline bool any(N4 m) noexcept
{
#if TEMBRA_FM_LANES_AVX2
    return _mm_movemask_ps(std::bit_cast<__m128>(m)) != 0;
#else
    return (m[0] | m[1] | m[2] | m[3]) != 0;
#endif
}

[[gnu::always_inline]] inline bool all(M4 m) noexcept
{
#if TEMBRA_FM_LANES_AVX2
    return _mm256_movemask_pd(__builtin_bit_cast(__m256d, m)) == 0xF;
#else
    return (m[0] & m[1] & m[2] & m[3]) != 0;
#endif
}

[[gnu::always_inline]] inline bool all(N4 m) noexcept
{
#if TEMBRA_FM_LANES_AVX2
    return _mm_movemask_ps(std::bit_cast<__m128>(m)) == 0xF;
#else
    return (m[0] & m[1] & m[2] & m[3]) != 0;
#endif
}

template <typename N, typename F>
[[gnu::always_inline]] inline F select(N m, F a, F b) noexcept
{
    return m ? a : b;
}

// sourceSine lane by lane, bit for bit, read from sourceSineSteps: the same
// wrap and index, and the step's value plus its slope times the fraction.
// The wrap runs on every lane (x - floor(x) is x in [0, 1); a -0 becomes
// +0 and reads the same +0 entry), so that no branch hangs on where the
// modulated phases fall. A wrapped phase of exactly 1 reads step 2048 at 0
// (sourceSine's entry 2047 at its end: +0), so no clamp; a lane that is not
// finite (its wrap NaN) reads phase 0, as sourceSine does, through the
// comparison with 0 that NaN fails.
[[gnu::always_inline]] inline F4 sines(D4 x) noexcept
{
#if TEMBRA_FM_LANES_AVX2
    const D4 w = x - std::bit_cast<D4>(_mm256_floor_pd(std::bit_cast<__m256d>(x)));
    D4 s = w * 2048.0;
#else
    const M4 inside = (x >= 0.0) & (x < 1.0);
    const M4 near = (x < 0x1p31) & (x > -0x1p31);
    if (!all(near)) [[unlikely]]
        return F4 {sourceSine(x[0]), sourceSine(x[1]), sourceSine(x[2]), sourceSine(x[3])};
    // floor for |x| < 2^31: truncation, one less where that rounded up.
    const D4 whole = __builtin_convertvector(__builtin_convertvector(x, N4), D4);
    const D4 f = (whole > x) ? whole - 1.0 : whole;
    D4 s = (inside ? x : x - f) * 2048.0;
#endif
#if TEMBRA_FM_LANES_AVX2
    // (max returns its second operand, 0, where the first is NaN.)
    s = std::bit_cast<D4>(_mm256_max_pd(std::bit_cast<__m256d>(s), _mm256_setzero_pd()));
#else
    s = s > 0.0 ? s : D4 {};
#endif
    const N4 i = __builtin_convertvector(s, N4);
    const F4 t = toFloat(s - wholeToDouble(i));
    F4 value, slope;
#if TEMBRA_FM_LANES_AVX2
    // Each lane's step as one 8-byte load (plain loads: a gather of four is
    // slower on the processors measured), then split.
    double steps[4];
    for (int l = 0; l < lanes; ++l)
        std::memcpy(&steps[l], &sourceSineSteps[static_cast<std::size_t>(i[l])], sizeof steps[l]);
    const __m256 pairs = _mm256_castpd_ps(_mm256_loadu_pd(steps));
    const __m256 split = _mm256_permutevar8x32_ps(pairs, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    value = std::bit_cast<F4>(_mm256_castps256_ps128(split));
    slope = std::bit_cast<F4>(_mm256_extractf128_ps(split, 1));
#else
    for (int l = 0; l < lanes; ++l)
    {
        const SourceSineStep& step = sourceSineSteps[static_cast<std::size_t>(i[l])];
        value[l] = step.value;
        slope[l] = step.slope;
    }
#endif
    return value + slope * t;
}

#if TEMBRA_FM_LANES_EIGHT
// Eight lanes (AVX-512): the same steps as the four-lane forms above.
[[gnu::always_inline]] inline D8 toDouble(F8 x) noexcept
{
    return std::bit_cast<D8>(_mm512_cvtps_pd(std::bit_cast<__m256>(x)));
}

[[gnu::always_inline]] inline D8 wholeToDouble(N8 x) noexcept
{
    return std::bit_cast<D8>(_mm512_cvtepi32_pd(std::bit_cast<__m256i>(x)));
}

[[gnu::always_inline]] inline bool any(N8 m) noexcept
{
    return _mm256_movemask_ps(std::bit_cast<__m256>(m)) != 0;
}

[[gnu::always_inline]] inline bool all(N8 m) noexcept
{
    return _mm256_movemask_ps(std::bit_cast<__m256>(m)) == 0xFF;
}

[[gnu::always_inline]] inline bool all(M8 m) noexcept
{
    return all(narrow(m));
}

[[gnu::always_inline]] inline F8 root(F8 x) noexcept
{
    return std::bit_cast<F8>(_mm256_sqrt_ps(std::bit_cast<__m256>(x)));
}

// sines of eight lanes: the wrap, index and step read of the four-lane form.
[[gnu::always_inline]] inline F8 sines(D8 x) noexcept
{
    const __m512d floor = _mm512_roundscale_pd(std::bit_cast<__m512d>(x), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    D8 s = (x - std::bit_cast<D8>(floor)) * 2048.0;
    s = std::bit_cast<D8>(_mm512_max_pd(std::bit_cast<__m512d>(s), _mm512_setzero_pd()));
    const N8 i = __builtin_convertvector(s, N8);
    const F8 t = toFloat(s - wholeToDouble(i));
    double steps[8];
    for (int l = 0; l < 8; ++l)
        std::memcpy(&steps[l], &sourceSineSteps[static_cast<std::size_t>(i[l])], sizeof steps[l]);
    const __m512 pairs = _mm512_castpd_ps(_mm512_loadu_pd(steps));
    const __m512 split =
        _mm512_permutexvar_ps(_mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15), pairs);
    const F8 value = std::bit_cast<F8>(_mm512_castps512_ps256(split));
    const F8 slope = std::bit_cast<F8>(_mm512_extractf64x4_pd(_mm512_castps_pd(split), 1));
    return value + slope * t;
}
#endif

// A 4 x 4 transpose: rows r[l] (a bank's four operators) into columns
// v[i] (an operator's four lanes), and back the same way.
template <typename V>
[[gnu::always_inline]] inline void transpose(const V* r, V* v) noexcept
{
    const V t0 = __builtin_shufflevector(r[0], r[1], 0, 4, 1, 5);
    const V t1 = __builtin_shufflevector(r[0], r[1], 2, 6, 3, 7);
    const V t2 = __builtin_shufflevector(r[2], r[3], 0, 4, 1, 5);
    const V t3 = __builtin_shufflevector(r[2], r[3], 2, 6, 3, 7);
    v[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    v[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    v[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    v[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// An operator array of the four banks as lanes, operator i in v[i].
template <typename V, typename T>
[[gnu::always_inline]] inline void gather(V* v, Fm4OperatorBank* const* banks,
                                          std::array<T, 4> Fm4OperatorBank::*field) noexcept
{
    if constexpr (sizeof(V) == 2 * sizeof(std::array<T, 4>))
    {
        // Eight lanes: two groups of four banks side by side.
        using H = typename HalfOf<V>::type;
        H lo[4], hi[4];
        gather(lo, banks, field);
        gather(hi, banks + 4, field);
        for (int i = 0; i < 4; ++i)
            v[i] = concat(lo[i], hi[i]);
    }
    else
    {
        static_assert(sizeof(V) == sizeof(std::array<T, 4>));
        V r[lanes];
        for (int l = 0; l < lanes; ++l)
            std::memcpy(&r[l], (banks[l]->*field).data(), sizeof(V));
        transpose(r, v);
    }
}

template <typename V, typename T>
[[gnu::always_inline]] inline void scatter(const V* v, Fm4OperatorBank* const* banks,
                                           std::array<T, 4> Fm4OperatorBank::*field) noexcept
{
    if constexpr (sizeof(V) == 2 * sizeof(std::array<T, 4>))
    {
        using H = typename HalfOf<V>::type;
        H lo[4], hi[4];
        for (int i = 0; i < 4; ++i)
        {
            lo[i] = lowHalf(v[i]);
            hi[i] = highHalf(v[i]);
        }
        scatter(lo, banks, field);
        scatter(hi, banks + 4, field);
    }
    else
    {
        static_assert(sizeof(V) == sizeof(std::array<T, 4>));
        V r[lanes];
        transpose(v, r);
        for (int l = 0; l < lanes; ++l)
            std::memcpy((banks[l]->*field).data(), &r[l], sizeof(V));
    }
}

// Four samples of W banks: rows (a bank's four samples) into lanes (a
// sample's W banks), and back.
[[gnu::always_inline]] inline void rowsToLanes(const F4* rows, F4* v) noexcept
{
    transpose(rows, v);
}

[[gnu::always_inline]] inline void rowsToLanes(const F4* rows, F8* v) noexcept
{
    F4 lo[4], hi[4];
    transpose(rows, lo);
    transpose(rows + 4, hi);
    for (int s = 0; s < 4; ++s)
        v[s] = concat(lo[s], hi[s]);
}

[[gnu::always_inline]] inline void lanesToRows(const F4* v, F4* rows) noexcept
{
    transpose(v, rows);
}

[[gnu::always_inline]] inline void lanesToRows(const F8* v, F4* rows) noexcept
{
    F4 lo[4], hi[4];
    for (int s = 0; s < 4; ++s)
    {
        lo[s] = lowHalf(v[s]);
        hi[s] = highHalf(v[s]);
    }
    transpose(lo, rows);
    transpose(hi, rows + 4);
}
} // namespace

// One block's values of W lanes: the envelopes, each sample's lanes, and
// the outputs (written out at the end: stores to the callers' buffers would
// make the lanes' state reload from memory every sample).
template <int W>
struct Fm4LaneBlock
{
    typename LaneTypes<W>::F envelopeLanes[Fm4OperatorBank::operatorCount][Fm4OperatorBank::maxBlock];
    typename LaneTypes<W>::F out[Fm4OperatorBank::maxBlock];
};

// W banks' states as lanes (Isa: the instruction set this file is compiled
// for, so that each one's instances stay its own).
template <int W, typename Isa>
struct Fm4LaneState
{
    using D = typename LaneTypes<W>::D;
    using F = typename LaneTypes<W>::F;
    using M = typename LaneTypes<W>::M;
    using N = typename LaneTypes<W>::N;
    static constexpr auto width = static_cast<std::size_t>(W);
    using Bank = Fm4OperatorBank;
    static constexpr std::size_t ops = Bank::operatorCount;
    Bank* banks[width];
    // The stamps store() wrote into the banks with these values.
    std::uint64_t stamps[width];
    F smoothing, indexNow, indexTarget, feedbackNow, feedbackTarget;
    D phaseModulation, lastFrequency, dcState, dcCoefficient, sampleRate;
    N initialised;
    F ratioNow[ops], ratioTarget[ops], levelNow[ops], levelTarget[ops];
    F cachedRatio[ops], nyquistFade[ops], indexGuard[ops], secondFade[ops], thirdFade[ops], colourNorm[ops];
    N normSecondBits[ops], normThirdBits[ops];
    D phases[ops], increments[ops];
    // Every sample of the block took the held steps (settled on entry).
    bool heldThroughout = false;
    // Operator i's envelopes all held their sustain at sustainLevels[i]
    // since load(): while the banks are untouched they still do.
    bool sustained[ops];
    F sustainLevels[ops];

    // Whether these lanes hold the banks' values as they stand: the same
    // banks, each untouched since store() (no stamp is 0).
    [[gnu::always_inline]] bool current(const Bank::Lane* lane) const noexcept
    {
        bool same = true;
        for (int l = 0; l < W; ++l)
            same = same & (banks[l] == lane[l].bank) & (stamps[l] == lane[l].bank->laneStamp_) & (stamps[l] != 0);
        return same;
    }

    // The banks' values into the lanes.
    [[gnu::always_inline]] void load(const Bank::Lane* lane) noexcept
    {
        for (int l = 0; l < W; ++l)
        {
            Bank& b = *lane[l].bank;
            banks[l] = &b;
            stamps[l] = 0;
            smoothing[l] = b.smoothing_;
            indexNow[l] = b.indexNow_;
            indexTarget[l] = b.indexTarget_;
            feedbackNow[l] = b.feedbackNow_;
            feedbackTarget[l] = b.feedbackTarget_;
            lastFrequency[l] = b.lastFrequency_;
            dcState[l] = b.dcState_;
            dcCoefficient[l] = b.dcCoefficient_;
            sampleRate[l] = b.sampleRate_;
            initialised[l] = b.initialised_ ? -1 : 0;
        }
        gather(o, banks, &Bank::previousOutputs_);
        gather(ratioNow, banks, &Bank::ratioNow_);
        gather(ratioTarget, banks, &Bank::ratioTarget_);
        gather(levelNow, banks, &Bank::levelNow_);
        gather(levelTarget, banks, &Bank::levelTarget_);
        gather(cachedRatio, banks, &Bank::cachedRatio_);
        gather(nyquistFade, banks, &Bank::nyquistFade_);
        gather(indexGuard, banks, &Bank::indexGuard_);
        gather(secondFade, banks, &Bank::secondFade_);
        gather(thirdFade, banks, &Bank::thirdFade_);
        gather(colourNorm, banks, &Bank::colourNorm_);
        gather(phases, banks, &Bank::phases_);
        gather(increments, banks, &Bank::increments_);
        gather(normSecondBits, banks, &Bank::normSecondBits_);
        gather(normThirdBits, banks, &Bank::normThirdBits_);
        std::fill_n(sustained, ops, false);
    }

    // The lanes' values back into the banks, each stamped as this state's.
    [[gnu::always_inline]] void store() noexcept
    {
        const std::uint64_t first = Bank::freshLaneStamps(W);
        for (int l = 0; l < W; ++l)
        {
            Bank& b = *banks[l];
            stamps[l] = first + static_cast<std::uint64_t>(l);
            b.laneStamp_ = stamps[l];
            b.dcState_ = dcState[l];
        }
        scatter(o, banks, &Bank::previousOutputs_);
        scatter(phases, banks, &Bank::phases_);
        if (heldThroughout)
            return; // the held steps move nothing else (the frequency and flags were already these)
        for (int l = 0; l < W; ++l)
        {
            Bank& b = *banks[l];
            b.indexNow_ = indexNow[l];
            b.feedbackNow_ = feedbackNow[l];
            b.lastFrequency_ = lastFrequency[l];
            b.initialised_ = initialised[l] != 0;
        }
        scatter(ratioNow, banks, &Bank::ratioNow_);
        scatter(levelNow, banks, &Bank::levelNow_);
        scatter(cachedRatio, banks, &Bank::cachedRatio_);
        scatter(nyquistFade, banks, &Bank::nyquistFade_);
        scatter(indexGuard, banks, &Bank::indexGuard_);
        scatter(secondFade, banks, &Bank::secondFade_);
        scatter(thirdFade, banks, &Bank::thirdFade_);
        scatter(colourNorm, banks, &Bank::colourNorm_);
        scatter(increments, banks, &Bank::increments_);
        scatter(normSecondBits, banks, &Bank::normSecondBits_);
        scatter(normThirdBits, banks, &Bank::normThirdBits_);
    }

    // computeGuard of operator i in the lanes of `due` at this sample's
    // frequency: guardAt's steps in lanes (the same operations in the same
    // order, so the same bits), kept where a lane is not due.
    [[gnu::always_inline]] void guard(std::size_t i, N due) noexcept
    {
        const D fs = sampleRate;
        const D m = frequency * toDouble(ratioNow[i]);
        const D fadeWidth = 0.06 * fs;
        const D floorFrequency = 16.0 * frequency;
        const D guardWidth = floorFrequency < 1.0 ? D {} + 1.0 : floorFrequency;
        const D step = m / fs;
        const M wide = __builtin_convertvector(due, M);
        cachedRatio[i] = select(due, ratioNow[i], cachedRatio[i]);
        nyquistFade[i] = select(due, toFloat(unit((0.48 * fs - m) / fadeWidth)), nyquistFade[i]);
        indexGuard[i] = select(due, toFloat(unit((0.42 * fs - m) / guardWidth)), indexGuard[i]);
        increments[i] = wide ? (0.49 < step ? D {} + 0.49 : step) : increments[i];
        secondFade[i] = select(due, toFloat(unit((0.46 * fs - 2.0 * m) / fadeWidth)), secondFade[i]);
        thirdFade[i] = select(due, toFloat(unit((0.46 * fs - 3.0 * m) / fadeWidth)), thirdFade[i]);
    }

    // The per-sample values.
    D frequency, depth;
    F position, character, k, dark, bright, fb;
    // The operators' outputs: the last sample's until an operator's step
    // writes this sample's (operator 4's feeds back, read first; the others
    // read only outputs of operators above them, already written).
    F o[ops];
    N allDue, coloured, positioned;
    bool anyColoured = false, anyPositioned = false;

    // The block's envelopes ahead (each lane's, then each sample's lanes),
    // and the lanes' phase inputs.
    [[gnu::always_inline]] void startBlock(const Bank::Lane* lane, Fm4LaneBlock<W>& block, int n) noexcept
    {
        auto& envelopeLanes = block.envelopeLanes;
        float envelopes[width][Bank::maxBlock];
        for (int l = 0; l < W; ++l)
            phaseModulation[l] = lane[l].phaseModulation;
        for (std::size_t i = 0; i < ops; ++i)
        {
            // Envelopes in their settled sustain give one level all block.
            if (sustained[i])
            {
                std::fill_n(envelopeLanes[i], n, sustainLevels[i]);
                continue;
            }
            F held {};
            bool holds[width], allHeld = true;
            for (int l = 0; l < W; ++l)
            {
                float level = 0.0f;
                holds[l] = banks[l]->envelopes_[i].holdSustain(level);
                held[l] = level;
                allHeld = allHeld && holds[l];
            }
            if (allHeld)
            {
                sustained[i] = true;
                sustainLevels[i] = held;
                std::fill_n(envelopeLanes[i], n, held);
                continue;
            }
            for (int l = 0; l < W; ++l)
            {
                if (holds[l])
                    std::fill_n(envelopes[l], n, held[l]);
                else
                    banks[l]->envelopes_[i].processBlock(envelopes[l], n);
            }
            // Four samples at a time (past n the values are never read).
            for (int j = 0; j < n; j += 4)
            {
                F4 r[width];
                for (int l = 0; l < W; ++l)
                    std::memcpy(&r[l], &envelopes[l][j], sizeof(F4));
                rowsToLanes(r, &envelopeLanes[i][j]);
            }
        }
    }

    // Sample j's smoothed index and feedback and the values every operator
    // reads. Held: the lanes' inputs and smoothed values stand still (see
    // settled), so only the feedback is new (the operators read the
    // envelopes where startBlock left them).
    template <bool Held>
    [[gnu::always_inline]] void startSample(const Bank::Lane* lane, int j, float modulationAmount) noexcept
    {
        if constexpr (Held)
        {
            fb = o[3] * feedbackNow;
            return;
        }
        k = smoothing;
        indexNow += k * (indexTarget - indexNow);
        feedbackNow += k * (feedbackTarget - feedbackNow);
        derive(lane, j, modulationAmount);
        fb = o[3] * feedbackNow;
    }

    // The lanes' inputs at sample j and what the operators derive from them
    // and the smoothed index.
    [[gnu::always_inline]] void derive(const Bank::Lane* lane, int j, float modulationAmount) noexcept
    {
        for (int l = 0; l < W; ++l)
        {
            const int at = lane[l].held ? 0 : j;
            frequency[l] = lane[l].frequency[at];
            position[l] = lane[l].position[at];
            character[l] = lane[l].character[at];
        }
        F index = indexNow + modulationAmount;
        index = index < 0.0f ? F {} : index;
        index = 1.0f < index ? F {} + 1.0f : index;
        depth = toDouble(index) * 0.75;
        allDue = ~initialised | narrow(frequency != lastFrequency);
        dark = (0.35f - character) / 0.35f;
        dark = (dark < 0.0f ? F {} : dark) * 0.28f;
        bright = (character - 0.35f) / 0.65f;
        bright = (bright < 0.0f ? F {} : bright) * 0.38f;
        coloured = character != 0.35f;
        anyColoured = any(coloured);
        positioned = position != 0.0f;
        anyPositioned = any(positioned);
    }

    // Before a block (derive done for sample 0): whether every sample may
    // take the held steps, the lanes having settled in an earlier block.
    // So when they are settled (below) and initialised at this frequency,
    // and each coloured carrier's kept norm belongs to its harmonic levels.
    template <int Algorithm>
    [[gnu::always_inline]] bool settledOnEntry(const Bank::Lane* lane) const noexcept
    {
        if (!settled(lane))
            return false;
        N ok = initialised;
        for (int op = 0; op < static_cast<int>(ops); ++op)
        {
            if (!Bank::isCarrier(Algorithm, op))
                continue;
            const auto i = static_cast<std::size_t>(op);
            const N kept = (std::bit_cast<N>(dark * secondFade[i]) == normSecondBits[i])
                & (std::bit_cast<N>(bright * thirdFade[i]) == normThirdBits[i]) & (colourNorm[i] != 0.0f);
            ok &= ~coloured | kept;
        }
        return all(ok);
    }

    // After a sample of the full steps: whether the later samples of the run
    // may take the held steps. So when every lane's frequency, position and
    // character hold over the run (Lane::held) and a smoothing step would
    // leave the index, feedback, ratios and levels as they are (then it
    // does so for ever, the targets fixed): the frequency and ratios then
    // call for no guard, and the values startSample derives, the colour's
    // norm included, are the ones the last sample left.
    [[gnu::always_inline]] bool settled(const Bank::Lane* lane) const noexcept
    {
        for (int l = 0; l < W; ++l)
            if (!lane[l].held)
                return false;
        const auto still = [this](F now, F target) {
            return std::bit_cast<N>(now + smoothing * (target - now)) == std::bit_cast<N>(now);
        };
        N same = still(indexNow, indexTarget) & still(feedbackNow, feedbackTarget) & narrow(frequency == lastFrequency);
        for (std::size_t i = 0; i < ops; ++i)
            same &= still(ratioNow[i], ratioTarget[i]) & still(levelNow[i], levelTarget[i])
                & (ratioNow[i] == cachedRatio[i]);
        return all(same);
    }

    // Operator op's step of the sample.
    template <int Algorithm, int op, bool Held>
    [[gnu::always_inline]] void operatorStep(const Fm4LaneBlock<W>& block, int j) noexcept
    {
        constexpr auto i = static_cast<std::size_t>(op);
        constexpr bool carrier = Bank::isCarrier(Algorithm, op);
        if constexpr (!Held)
        {
            ratioNow[i] += k * (ratioTarget[i] - ratioNow[i]);
            levelNow[i] += k * (levelTarget[i] - levelNow[i]);
            const N due = allDue | (ratioNow[i] != cachedRatio[i]);
            if (any(due)) [[unlikely]]
                guard(i, due);
        }

        const F u = Bank::modulatorInput<Algorithm>(op, o, fb);
        const D guardLanes = toDouble(indexGuard[i]);
        D x = phaseModulation + phases[i] + depth * toDouble(u) * guardLanes;
        if (carrier && anyPositioned)
        {
            const D moved = x + 0.3 * toDouble(position) * guardLanes * toDouble(sines(x));
            x = __builtin_convertvector(positioned, M) ? moved : x;
        }

        F s = sines(x);
        if (carrier && anyColoured && Held)
        {
            // The norm the full steps left in the coloured lanes.
            const F p = dark * secondFade[i];
            const F h3 = bright * thirdFade[i];
            const F mixed = (s + p * sines(2.0 * x) + h3 * sines(3.0 * x)) / colourNorm[i];
            s = select(coloured, mixed, s);
        }
        else if (carrier && anyColoured)
        {
            const F p = dark * secondFade[i];
            const F h3 = bright * thirdFade[i];
            F norm = 1.0f + h3 * h3 + p * p;
            norm = root(norm);
            // The bank's cached norm: the same root of the same bits.
            const N pBits = std::bit_cast<N>(p), hBits = std::bit_cast<N>(h3);
            normSecondBits[i] = coloured ? pBits : normSecondBits[i];
            normThirdBits[i] = coloured ? hBits : normThirdBits[i];
            colourNorm[i] = select(coloured, norm, colourNorm[i]);
            const F mixed = (s + p * sines(2.0 * x) + h3 * sines(3.0 * x)) / norm;
            s = select(coloured, mixed, s);
        }
        o[i] = s * levelNow[i] * block.envelopeLanes[i][j] * nyquistFade[i];
        const D next = phases[i] + increments[i];
        phases[i] = next >= 1.0 ? next - 1.0 : next;
    }

    // The carriers' mix, the DC block and sample j's output. Held: the
    // frequency and the initialised flags are set once after the run
    // (heldRunDone), as nothing reads them in between.
    template <int Algorithm, bool Held>
    [[gnu::always_inline]] void endSample(Fm4LaneBlock<W>& block, int j) noexcept
    {
        if constexpr (!Held)
            heldRunDone();

        const D hd = toDouble(Bank::carrierMix<Algorithm>(o));
        dcState += dcCoefficient * (hd - dcState);
        const D magnitude = dcState < 0.0 ? -dcState : dcState;
        dcState = magnitude < 1.0e-20 ? D {} : dcState;
        block.out[j] = toFloat(hd - dcState);
    }

    [[gnu::always_inline]] void heldRunDone() noexcept
    {
        lastFrequency = frequency;
        initialised = N {} - 1;
    }

    [[gnu::always_inline]] void endBlock(const Bank::Lane* lane, const Fm4LaneBlock<W>& block, int n) const noexcept
    {
        const auto& out = block.out;
        int j = 0;
        for (; j + 4 <= n; j += 4)
        {
            F4 r[width];
            lanesToRows(&out[j], r);
            for (int l = 0; l < W; ++l)
                std::memcpy(lane[l].out + j, &r[l], sizeof(F4));
        }
        for (; j < n; ++j)
            for (int l = 0; l < W; ++l)
                lane[l].out[j] = out[j][l];
    }
};

namespace
{
// Sample j of every group, the full or the held steps.
template <int W, typename Isa, int Algorithm, int Groups, bool Held>
[[gnu::always_inline]] inline void sampleGroups(Fm4LaneState<W, Isa>* const* state, Fm4LaneBlock<W>* block,
                                                const Fm4OperatorBank::Lane* lane, int j,
                                                float modulationAmount) noexcept
{
    for (int g = 0; g < Groups; ++g)
        state[g]->template startSample<Held>(lane + W * g, j, modulationAmount);
    for (int g = 0; g < Groups; ++g)
        state[g]->template operatorStep<Algorithm, 3, Held>(block[g], j);
    for (int g = 0; g < Groups; ++g)
        state[g]->template operatorStep<Algorithm, 2, Held>(block[g], j);
    for (int g = 0; g < Groups; ++g)
        state[g]->template operatorStep<Algorithm, 1, Held>(block[g], j);
    for (int g = 0; g < Groups; ++g)
        state[g]->template operatorStep<Algorithm, 0, Held>(block[g], j);
    for (int g = 0; g < Groups; ++g)
        state[g]->template endSample<Algorithm, Held>(block[g], j);
}

// Groups of four lanes, their steps interleaved operator by operator so
// that the groups' serial operator chains overlap. Lanes settled in an
// earlier block take the held steps throughout; otherwise the first sample
// takes the full steps, and where every lane has settled by then, the rest
// take the held ones.
template <int W, typename Isa, int Algorithm, int Groups>
[[gnu::always_inline]] inline void runGroups(Fm4LaneState<W, Isa>* const* state, Fm4LaneBlock<W>* block,
                                             const Fm4OperatorBank::Lane* lane, float modulationAmount, int n) noexcept
{
    for (int g = 0; g < Groups; ++g)
        state[g]->startBlock(lane + W * g, block[g], n);
    bool entered = true;
    for (int g = 0; g < Groups; ++g)
    {
        state[g]->derive(lane + W * g, 0, modulationAmount);
        entered = entered && state[g]->template settledOnEntry<Algorithm>(lane + W * g);
    }
    for (int g = 0; g < Groups; ++g)
        state[g]->heldThroughout = entered;
    int j = 0;
    bool held = entered;
    // One loop of full steps (the steps are inlined once, not twice): the
    // held ones take over after the first sample where every lane settled.
    if (!entered)
        do
        {
            sampleGroups<W, Isa, Algorithm, Groups, false>(state, block, lane, j, modulationAmount);
            if (++j == 1)
            {
                held = true;
                for (int g = 0; g < Groups; ++g)
                    held = held && state[g]->settled(lane + W * g);
                if (held)
                    break;
            }
        } while (j < n);
    if (held)
    {
        const bool ran = j < n;
        for (; j < n; ++j)
            sampleGroups<W, Isa, Algorithm, Groups, true>(state, block, lane, j, modulationAmount);
        for (int g = 0; g < Groups && ran; ++g)
            state[g]->heldRunDone();
    }
    for (int g = 0; g < Groups; ++g)
        state[g]->endBlock(lane + W * g, block[g], n);
}

// The groups' states kept in the store from quarter `quarter` on (a group
// of eight takes two quarters): placed there when the quarters held another
// width, gathered from the banks when these are not the banks' values as
// they stand, and stamped into the banks again at the end.
template <int W, typename Isa, int Groups>
[[gnu::always_inline]] inline void runLanes(const Fm4OperatorBank::Lane* lane, int algorithm, float modulationAmount,
                                            int n, Fm4LaneStore& store, int quarter) noexcept
{
    static_assert(Groups == 1 || Groups == 2 || Groups == 4);
    using State = Fm4LaneState<W, Isa>;
    constexpr auto span = static_cast<std::size_t>(W / 4);
    static_assert(sizeof(State) <= span * Fm4LaneStore::quarterBytes && alignof(State) <= 64);
    constexpr auto groups = static_cast<std::size_t>(Groups);
    State* state[groups];
    Fm4LaneBlock<W> block[groups];
    for (int g = 0; g < Groups; ++g)
    {
        const auto q = static_cast<std::size_t>(quarter) + span * static_cast<std::size_t>(g);
        std::byte* at = store.states + q * Fm4LaneStore::quarterBytes;
        bool placed = true;
        for (std::size_t k = q; k < q + span; ++k)
            placed = placed && store.widths[k] == W;
        if (placed)
            state[g] = std::launder(reinterpret_cast<State*>(at));
        else
        {
            state[g] = ::new (at) State;
            for (std::size_t k = q; k < q + span; ++k)
                store.widths[k] = static_cast<std::uint8_t>(W);
        }
        if (!placed || !state[g]->current(lane + W * g))
            state[g]->load(lane + W * g);
    }
    switch (algorithm)
    {
        case 1: runGroups<W, Isa, 1, Groups>(state, block, lane, modulationAmount, n); break;
        case 2: runGroups<W, Isa, 2, Groups>(state, block, lane, modulationAmount, n); break;
        case 3: runGroups<W, Isa, 3, Groups>(state, block, lane, modulationAmount, n); break;
        case 4: runGroups<W, Isa, 4, Groups>(state, block, lane, modulationAmount, n); break;
        case 5: runGroups<W, Isa, 5, Groups>(state, block, lane, modulationAmount, n); break;
        default: runGroups<W, Isa, 0, Groups>(state, block, lane, modulationAmount, n); break;
    }
    for (int g = 0; g < Groups; ++g)
        state[g]->store();
}
} // namespace

} // namespace tembra
