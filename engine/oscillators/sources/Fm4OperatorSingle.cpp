// One FM operator bank's run (AVX2): Fm4OperatorBank::run's steps for a
// single bank, reordered. What does not read the operators' outputs (the
// smoothing, the guards, the phases, the colour's levels and norm) is found
// for the whole run first; then each sample's chain of operators reads
// those values, its sines wrapped by a floor without a branch on where the
// modulated phases fall. Every value comes from the same operations in the
// same order as in run, so the output and the bank's state keep their bits.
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

namespace tembra
{
namespace
{
using Doubles = double __attribute__((vector_size(32)));
using Floats = float __attribute__((vector_size(16)));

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
    double base[block][ops];     // the phase input plus the operator's phase
    double moveBy[block][ops];   // a carrier's position term (0.3 position guard)
    float guard[block][ops], level[block][ops], fade[block][ops];
    float second[block][ops], third[block][ops], norm[block][ops]; // a coloured carrier's
    double depth[block];
    float feedback[block];
    bool positioned[block], coloured[block];
    // The colour's levels, kept while the character keeps its bits.
    float dark = 0.0f, bright = 0.0f;
    std::uint32_t characterBits = 0;
    bool colourKnown = false;
    // The phases and levels stay in registers over the run.
    Doubles phases;
    Floats levels, levelTargets;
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
        feedback[s] = b.feedbackNow_;
        // The four operators' steps side by side (each lane as run's own).
        Floats ratios, ratioTargets;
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
        const Doubles phased = lane.phaseModulation + phases;
        std::memcpy(base[s], &phased, sizeof phased);
        std::memcpy(guard[s], b.indexGuard_.data(), sizeof guard[s]);
        std::memcpy(level[s], &levels, sizeof level[s]);
        std::memcpy(fade[s], b.nyquistFade_.data(), sizeof fade[s]);
        for (int op = 3; op >= 0; --op)
        {
            const auto i = static_cast<std::size_t>(op);
            if (!isCarrier(Algorithm, op))
                continue;
            moveBy[s][i] = 0.3 * static_cast<double>(position) * static_cast<double>(b.indexGuard_[i]);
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
                second[s][i] = p;
                third[s][i] = h3;
                norm[s][i] = b.colourNorm_[i];
            }
        }
        Doubles increments;
        std::memcpy(&increments, b.increments_.data(), sizeof increments);
        const Doubles next = phases + increments;
        phases = next >= 1.0 ? next - 1.0 : next;
        b.lastFrequency_ = frequency;
        b.initialised_ = true;
    }
    std::memcpy(b.phases_.data(), &phases, sizeof phases);
    std::memcpy(b.levelNow_.data(), &levels, sizeof levels);

    // The operators' chains, skewed: step t takes operator 4 at sample t,
    // 3 at t - 1, 2 at t - 2 and 1 at t - 3, so that a step's four
    // operators read only outputs of earlier steps and their chains overlap
    // (the serial chain left is operator 4's feedback). Row s + 1 holds
    // sample s's outputs, row 0 the last run's.
    float rows[block + 1][ops];
    for (std::size_t i = 0; i < ops; ++i)
        rows[0][i] = b.previousOutputs_[i];
    double dcState = b.dcState_;
    const double dcCoefficient = b.dcCoefficient_;
    const auto step = [&]<int op>(std::size_t s) {
        constexpr auto i = static_cast<std::size_t>(op);
        constexpr bool carrier = isCarrier(Algorithm, op);
        float* o = rows[s + 1];
        const float fb = rows[s][3] * feedback[s];
        const float u = modulatorInput<Algorithm>(op, o, fb);
        double x = base[s][i] + depth[s] * static_cast<double>(u) * static_cast<double>(guard[s][i]);
        if (carrier && positioned[s])
            x += moveBy[s][i] * wrappedSine(x);
        float y = wrappedSine(x);
        if (carrier && coloured[s])
            y = (y + second[s][i] * wrappedSine(2.0 * x) + third[s][i] * wrappedSine(3.0 * x)) / norm[s][i];
        o[i] = y * level[s][i] * envelopes[i][s] * fade[s][i];
    };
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
            const auto s = static_cast<std::size_t>(t - 3);
            step.template operator()<0>(s);
            const float h = carrierMix<Algorithm>(rows[s + 1]);
            dcState += dcCoefficient * (static_cast<double>(h) - dcState);
            if (std::abs(dcState) < 1.0e-20)
                dcState = 0.0;
            lane.out[s] = static_cast<float>(static_cast<double>(h) - dcState);
        }
    }
    for (std::size_t i = 0; i < ops; ++i)
        b.previousOutputs_[i] = rows[n][i];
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
