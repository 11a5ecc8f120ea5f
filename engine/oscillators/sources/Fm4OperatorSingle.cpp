// One FM operator bank's run (AVX2): Fm4OperatorBank::run's steps for a
// single bank, reordered. What does not read the operators' outputs (the
// smoothing, the guards, the phases, the colour's levels and norm) is found
// for the whole run first; then the operators' chains read those values,
// four samples in lanes where no feedback ties a sample to the one before,
// else skewed a sample apart, their sines wrapped by a floor without a
// branch on where the modulated phases fall. Every value comes from the
// same operations in the same order as in run, so the output and the bank's
// state keep their bits.
#include "engine/oscillators/sources/Fm4OperatorBank.h"

#include "engine/oscillators/OscillatorTables.h"
#include "engine/oscillators/sources/Fm4Guards.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Everything below runs only inside processOne, which is taken only where
// AVX2 is present (laneWidth): the floor is one instruction there. (Every
// header is included above, so that none of their inline functions is
// compiled for it.)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#define TEMBRA_FM_SINGLE_CLANG_TARGET 1
#else
#pragma GCC target("avx2")
#endif
#endif

// The 32-byte lanes below pass only between inlined functions.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tembra
{
namespace
{
using Lanes4D = double __attribute__((vector_size(32)));
using Lanes4F = float __attribute__((vector_size(16)));
using Lanes4N = std::int32_t __attribute__((vector_size(16)));
using Lanes4M = std::int64_t __attribute__((vector_size(32)));

struct SingleBankIsa
{
};

// steppedSourceSine bit for bit: x - floor(x) is x in [0, 1), and a phase
// that is not finite wraps to NaN, which the comparison takes to 0 (the
// entry sourceSine gives it).
[[gnu::always_inline]] inline float wrappedSine(double x) noexcept
{
    double s = (x - std::floor(x)) * 2048.0;
    s = s > 0.0 ? s : 0.0;
    const int i = static_cast<int>(s);
    const float t = static_cast<float>(s - static_cast<double>(i));
    const SourceSineStep& step = sourceSineSteps[static_cast<std::size_t>(i)];
    return step.value + step.slope * t;
}

[[gnu::always_inline]] inline Lanes4D load4(const double* from) noexcept
{
    Lanes4D v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

[[gnu::always_inline]] inline Lanes4F load4(const float* from) noexcept
{
    Lanes4F v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

[[gnu::always_inline]] inline Lanes4D widen(Lanes4F v) noexcept
{
    return __builtin_convertvector(v, Lanes4D);
}

[[gnu::always_inline]] inline bool anyLane(Lanes4N m) noexcept
{
    return (m[0] | m[1] | m[2] | m[3]) != 0;
}

// wrappedSine lane by lane: the same floor, clamp (max takes NaN and -0
// to its second operand, 0), index and step.
[[gnu::always_inline]] inline Lanes4F sines4(Lanes4D x) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    const __m256d v = std::bit_cast<__m256d>(x);
    const __m256d s = _mm256_max_pd(_mm256_mul_pd(_mm256_sub_pd(v, _mm256_floor_pd(v)), _mm256_set1_pd(2048.0)),
                                    _mm256_setzero_pd());
    const __m128i i = _mm256_cvttpd_epi32(s);
    const __m128 t = _mm256_cvtpd_ps(_mm256_sub_pd(s, _mm256_cvtepi32_pd(i)));
    // Each lane's step as one 8-byte load, then split into values and slopes.
    alignas(16) std::int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), i);
    double steps[4];
    for (std::size_t l = 0; l < 4; ++l)
        std::memcpy(&steps[l], &sourceSineSteps[static_cast<std::size_t>(at[l])], sizeof steps[l]);
    const __m256 pairs = _mm256_castpd_ps(_mm256_loadu_pd(steps));
    const __m256 split = _mm256_permutevar8x32_ps(pairs, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    return std::bit_cast<Lanes4F>(
        _mm_add_ps(_mm256_castps256_ps128(split), _mm_mul_ps(_mm256_extractf128_ps(split, 1), t)));
#else
    return Lanes4F {wrappedSine(x[0]), wrappedSine(x[1]), wrappedSine(x[2]), wrappedSine(x[3])};
#endif
}

} // namespace

template <int Algorithm>
void Fm4OperatorBank::runOne(const Lane& lane, float modulationAmount, int n) noexcept
{
    constexpr std::size_t ops = operatorCount;
    constexpr auto block = static_cast<std::size_t>(maxBlock);
    Fm4OperatorBank& b = *lane.bank;
    b.laneStamp_ = 0;
    float envelopes[ops][block];
    for (std::size_t i = 0; i < ops; ++i)
        b.envelopes_[i].processBlock(envelopes[i], n);

    // Each sample's values that the operators' outputs do not move.
    // (Operator by operator, so that four samples' values lie side by side.)
    alignas(32) double base[ops][block];   // the phase input plus the operator's phase
    alignas(32) double moveBy[ops][block]; // a carrier's position term (0.3 position guard)
    alignas(16) float guard[ops][block], level[ops][block], fade[ops][block];
    // A carrier's colour levels and norm (0, 0 and 1 where it is not coloured).
    alignas(16) float second[ops][block], third[ops][block], norm[ops][block];
    alignas(32) double depth[block];
    alignas(16) float feedback[block], positions[block], characters[block];
    bool positioned[block], coloured[block];
    // The colour's levels, kept while the character keeps its bits.
    float dark = 0.0f, bright = 0.0f;
    std::uint32_t characterBits = 0;
    bool colourKnown = false;
    bool unfed = true; // no feedback into operator 4 all run (and a finite depth and guard)
    // The phases and levels stay in registers over the run.
    Lanes4D phases;
    Lanes4F levels, levelTargets;
    std::memcpy(&phases, b.phases_.data(), sizeof phases);
    std::memcpy(&levels, b.levelNow_.data(), sizeof levels);
    std::memcpy(&levelTargets, b.levelTarget_.data(), sizeof levelTargets);
    for (int j = 0; j < n; ++j)
    {
        const auto at = static_cast<std::size_t>(lane.held ? 0 : j);
        const auto s = static_cast<std::size_t>(j);
        const float k = b.smoothing_;
        const double frequency = lane.frequency[at];
        const float position = lane.position[at];
        const float character = lane.character[at];
        b.indexNow_ += k * (b.indexTarget_ - b.indexNow_);
        b.feedbackNow_ += k * (b.feedbackTarget_ - b.feedbackNow_);
        depth[s] = static_cast<double>(std::clamp(b.indexNow_ + modulationAmount, 0.0f, 1.0f)) * 0.75;
        const bool allDue = !b.initialised_ || frequency != b.lastFrequency_;
        const auto bits = std::bit_cast<std::uint32_t>(character);
        if (!colourKnown || bits != characterBits)
        {
            dark = std::max((0.35f - character) / 0.35f, 0.0f) * 0.28f;
            bright = std::max((character - 0.35f) / 0.65f, 0.0f) * 0.38f;
            characterBits = bits;
            colourKnown = true;
        }
        coloured[s] = !(character == 0.35f);
        positioned[s] = position != 0.0f;
        positions[s] = position;
        characters[s] = character;
        feedback[s] = b.feedbackNow_;
        // The four operators' steps side by side (each lane as run's own).
        Lanes4F ratios, ratioTargets;
        std::memcpy(&ratios, b.ratioNow_.data(), sizeof ratios);
        std::memcpy(&ratioTargets, b.ratioTarget_.data(), sizeof ratioTargets);
        ratios += k * (ratioTargets - ratios);
        std::memcpy(b.ratioNow_.data(), &ratios, sizeof ratios);
        if (allDue)
            b.findAllGuards<SingleBankIsa>(frequency);
        levels += k * (levelTargets - levels);
        if (!allDue)
            for (int op = 3; op >= 0; --op)
                if (b.ratioNow_[static_cast<std::size_t>(op)] != b.cachedRatio_[static_cast<std::size_t>(op)])
                    b.computeGuard(op, frequency);
        const Lanes4D phased = lane.phaseModulation + phases;
        for (std::size_t i = 0; i < ops; ++i)
        {
            base[i][s] = phased[i];
            guard[i][s] = b.indexGuard_[i];
            level[i][s] = levels[i];
            fade[i][s] = b.nyquistFade_[i];
        }
        unfed = unfed && feedback[s] == 0.0f && std::isfinite(depth[s]) && std::isfinite(guard[3][s]);
        for (int op = 3; op >= 0; --op)
        {
            const auto i = static_cast<std::size_t>(op);
            if (!isCarrier(Algorithm, op))
                continue;
            moveBy[i][s] = 0.3 * static_cast<double>(position) * static_cast<double>(b.indexGuard_[i]);
            second[i][s] = 0.0f;
            third[i][s] = 0.0f;
            norm[i][s] = 1.0f;
            if (coloured[s])
            {
                const float p = dark * b.secondFade_[i];
                const float h3 = bright * b.thirdFade_[i];
                const auto pBits = std::bit_cast<std::uint32_t>(p), oBits = std::bit_cast<std::uint32_t>(h3);
                if (pBits != b.normSecondBits_[i] || oBits != b.normThirdBits_[i] || b.colourNorm_[i] == 0.0f)
                {
                    b.normSecondBits_[i] = pBits;
                    b.normThirdBits_[i] = oBits;
                    b.colourNorm_[i] = std::sqrt(1.0f + h3 * h3 + p * p);
                }
                second[i][s] = p;
                third[i][s] = h3;
                norm[i][s] = b.colourNorm_[i];
            }
        }
        Lanes4D increments;
        std::memcpy(&increments, b.increments_.data(), sizeof increments);
        const Lanes4D next = phases + increments;
        phases = next >= 1.0 ? next - 1.0 : next;
        b.lastFrequency_ = frequency;
        b.initialised_ = true;
    }
    std::memcpy(b.phases_.data(), &phases, sizeof phases);
    std::memcpy(b.levelNow_.data(), &levels, sizeof levels);

    // Each sample's outputs at s + 1, the last run's at 0.
    alignas(16) float outs[ops][block + 4] {};
    for (std::size_t i = 0; i < ops; ++i)
        outs[i][0] = b.previousOutputs_[i];
    double dcState = b.dcState_;
    const double dcCoefficient = b.dcCoefficient_;
    const auto finish = [&](std::size_t s, float h) {
        dcState += dcCoefficient * (static_cast<double>(h) - dcState);
        if (std::abs(dcState) < 1.0e-20)
            dcState = 0.0;
        lane.out[s] = static_cast<float>(static_cast<double>(h) - dcState);
    };
    // Operator op at sample s. Unfed: operator 4 without its modulation
    // term (see below).
    const auto step = [&]<int op, bool unfed = false>(std::size_t s) {
        constexpr auto i = static_cast<std::size_t>(op);
        constexpr bool carrier = isCarrier(Algorithm, op);
        double x = base[i][s];
        if constexpr (!unfed)
        {
            const float o[ops] = {outs[0][s + 1], outs[1][s + 1], outs[2][s + 1], outs[3][s + 1]};
            const float fb = outs[3][s] * feedback[s];
            const float u = modulatorInput<Algorithm>(op, o, fb);
            x = x + depth[s] * static_cast<double>(u) * static_cast<double>(guard[i][s]);
        }
        if (carrier && positioned[s])
            x += moveBy[i][s] * wrappedSine(x);
        float y = wrappedSine(x);
        if (carrier && coloured[s])
            y = (y + second[i][s] * wrappedSine(2.0 * x) + third[i][s] * wrappedSine(3.0 * x)) / norm[i][s];
        outs[i][s + 1] = y * level[i][s] * envelopes[i][s] * fade[i][s];
    };
    const auto mixAt = [&](std::size_t s) {
        const float o[ops] = {outs[0][s + 1], outs[1][s + 1], outs[2][s + 1], outs[3][s + 1]};
        finish(s, carrierMix<Algorithm>(o));
    };
    const auto groups = static_cast<std::size_t>(n / 4) * 4;
    // Operator op at samples s to s + 3 in lanes, each lane step's as step's.
    const auto stepFour = [&]<int op>(std::size_t s, Lanes4F* o) {
        constexpr auto i = static_cast<std::size_t>(op);
        constexpr bool carrier = isCarrier(Algorithm, op);
        Lanes4D x = load4(base[i] + s);
        if constexpr (op != 3)
        {
            const Lanes4F u = modulatorInput<Algorithm>(op, o, Lanes4F {});
            x = x + load4(depth + s) * widen(u) * widen(load4(guard[i] + s));
        }
        const Lanes4N positionedLanes = load4(positions + s) != 0.0f;
        if (carrier && anyLane(positionedLanes))
        {
            const Lanes4D moved = x + load4(moveBy[i] + s) * widen(sines4(x));
            x = __builtin_convertvector(positionedLanes, Lanes4M) ? moved : x;
        }
        Lanes4F y = sines4(x);
        const Lanes4N colouredLanes = !(load4(characters + s) == 0.35f);
        if (carrier && anyLane(colouredLanes))
        {
            const Lanes4F mixed = (y + load4(second[i] + s) * sines4(2.0 * x) + load4(third[i] + s) * sines4(3.0 * x))
                / load4(norm[i] + s);
            y = colouredLanes ? mixed : y;
        }
        o[i] = y * load4(level[i] + s) * load4(envelopes[i] + s) * load4(fade[i] + s);
        std::memcpy(outs[i] + s + 1, &o[i], sizeof o[i]);
    };
    // With no feedback all run the term operator 4's phase input takes is
    // a zero: the input as it is, or a zero of the other sign (read the
    // same), while the outputs it multiplies are finite. Then no sample
    // waits for the one before: every operator runs four samples in lanes,
    // operator 4 first over the run (were any of its outputs not finite,
    // the chains below run instead).
    bool inLanes = unfed && std::isfinite(outs[3][0]);
    if (inLanes)
    {
        for (std::size_t s = 0; s < groups; s += 4)
        {
            Lanes4F o[ops] {};
            stepFour.template operator()<3>(s, o);
        }
        for (auto s = groups; s < static_cast<std::size_t>(n); ++s)
            step.template operator()<3, true>(s);
        for (int j = 1; j < n; ++j)
            inLanes = inLanes && std::isfinite(outs[3][j]);
    }
    if (inLanes)
    {
        for (std::size_t s = 0; s < groups; s += 4)
        {
            Lanes4F o[ops] {};
            o[3] = load4(outs[3] + s + 1);
            stepFour.template operator()<2>(s, o);
            stepFour.template operator()<1>(s, o);
            stepFour.template operator()<0>(s, o);
            const Lanes4F h = carrierMix<Algorithm>(o);
            for (std::size_t l = 0; l < 4; ++l)
                finish(s + l, h[l]);
        }
        for (auto s = groups; s < static_cast<std::size_t>(n); ++s)
        {
            step.template operator()<2>(s);
            step.template operator()<1>(s);
            step.template operator()<0>(s);
            mixAt(s);
        }
    }
    else
    {
        // The chains skewed: step t takes operator 4 at sample t, 3 at
        // t - 1, 2 at t - 2 and 1 at t - 3, so that a step's four operators
        // read only outputs of earlier steps and their chains overlap (the
        // serial chain left is operator 4's feedback).
        for (int t = 0; t < n + 3; ++t)
        {
            if (t < n)
                step.template operator()<3>(static_cast<std::size_t>(t));
            if (t >= 1 && t <= n)
                step.template operator()<2>(static_cast<std::size_t>(t - 1));
            if (t >= 2 && t <= n + 1)
                step.template operator()<1>(static_cast<std::size_t>(t - 2));
            if (t >= 3)
            {
                step.template operator()<0>(static_cast<std::size_t>(t - 3));
                mixAt(static_cast<std::size_t>(t - 3));
            }
        }
    }
    for (std::size_t i = 0; i < ops; ++i)
        b.previousOutputs_[i] = outs[i][n];
    b.dcState_ = dcState;
}

void Fm4OperatorBank::processOne(const Lane& lane, float modulationAmount, int n) noexcept
{
    switch (lane.bank->algorithm_)
    {
        case 1: runOne<1>(lane, modulationAmount, n); break;
        case 2: runOne<2>(lane, modulationAmount, n); break;
        case 3: runOne<3>(lane, modulationAmount, n); break;
        case 4: runOne<4>(lane, modulationAmount, n); break;
        case 5: runOne<5>(lane, modulationAmount, n); break;
        default: runOne<0>(lane, modulationAmount, n); break;
    }
}
} // namespace tembra

#if TEMBRA_FM_SINGLE_CLANG_TARGET
#pragma clang attribute pop
#endif
