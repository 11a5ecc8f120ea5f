// Anti-alias low-pass of the oversampled paths: a fourth-order Butterworth
// low-pass at 0.45 x the base rate, run at the oversampled rate as two
// transposed direct form II biquads (Q 0.5412 and 1.3066). With factor 1 it is
// a plain wire (the input returns bit for bit).
#pragma once

#include "engine/core/DspFlush.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace tembra
{
class OversamplingLowpass
{
public:
    // One low-pass biquad section; also usable on its own.
    struct Biquad
    {
        // [any] Cutoff limited to 0.45 x sampleRate and raised to 10 Hz; Q at least 0.05.
        void setLowPass(double sampleRate, double cutoffHz, double q) noexcept;

        void reset() noexcept
        {
            z1 = 0.0f;
            z2 = 0.0f;
        }

        float process(float input) noexcept
        {
            const float x = flush(input);
            const float y = flush(b0 * x + z1);
            z1 = flush(z2 + b1 * x - a1 * y);
            z2 = flush(b2 * x - a2 * y);
            return y;
        }

        // Coefficients (already divided by a0); pass-through until set.
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        // Audio state
        float z1 = 0.0f, z2 = 0.0f;
    };

    // [any] baseRate is the rate before oversampling; factor becomes 1, 2 (2 or 3)
    // or 4 (4 or more). Clears the state.
    void prepare(double baseRate, int newFactor) noexcept;

    void reset() noexcept
    {
        section1.reset();
        section2.reset();
    }

    float process(float input) noexcept
    {
        if (factor == 1)
            return input;
        return section2.process(section1.process(input));
    }

    int oversamplingFactor() const noexcept { return factor; }

    // [audio] A left and a right low-pass over count samples, run side by
    // side; exactly what count process() calls on each give. Leaves the last
    // outputs in lastLeft / lastRight (unchanged when count < 1).
    static void processStereo(OversamplingLowpass& left, OversamplingLowpass& right, const float* inLeft,
                              const float* inRight, int count, float& lastLeft, float& lastRight) noexcept;

    // [audio] A left and a right low-pass over count samples, keeping every
    // step-th output (outputs step-1, 2 step-1, ...) in outLeft / outRight:
    // exactly what count process() calls on each give. The two sections run
    // one sample apart side by side, so a sample costs one section's delay.
    static void decimateStereo(OversamplingLowpass& left, OversamplingLowpass& right, const float* inLeft,
                               const float* inRight, int count, int step, float* outLeft, float* outRight) noexcept;

private:
#if defined(__GNUC__) || defined(__clang__)
    struct StereoLanes;
#endif

    // Settings
    std::int32_t factor = 1;
    // The coefficients allow decimateStereo's unflushed run (see StereoLanes):
    // b0, b1, b2 and |a1|, |a2| finite and at least this. 0 or 1; a whole
    // word keeps the object free of padding.
    static constexpr float smallestUnflushedCoefficient = 0x1p-13f;
    std::int32_t unflushedRunExact = 0;
    // Coefficients and state
    Biquad section1;
    Biquad section2;
};

#if defined(__GNUC__) || defined(__clang__)
namespace lanes
{
using Floats = float __attribute__((vector_size(16)));
using Bits = std::int32_t __attribute__((vector_size(16)));

// flush() of every lane.
inline Floats flush(Floats x) noexcept
{
    const Bits bits = std::bit_cast<Bits>(x);
    const Bits exponent = bits & 0x7f800000;
    return std::bit_cast<Floats>(bits & ((exponent != 0) & (exponent != 0x7f800000)));
}

inline Floats load(const float* p) noexcept
{
    Floats v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <int A, int B, int C, int D>
inline Floats shuffle(Floats x, Floats y) noexcept
{
    return __builtin_shufflevector(x, y, A, B, C, D);
}
} // namespace lanes

// The stereo runs. Lanes: section 1 left, right; section 2 left, right. Step
// t feeds sample t to section 1 and section 1's output of sample t-1 to
// section 2, so the two sections run one sample apart side by side; the first
// step runs section 1 only, the last section 2 only (the other lanes keep
// their state).
//
// The steps first run without flushing, which shortens the recursion and
// saves the flushes; flushing leaves normal numbers and +0 unchanged, so when
// every input x, output y and state z1, z2 is one of those, the results are
// the same bits. Otherwise the steps run again, flushed. Checking every such
// value costs more than the filter itself, so the unflushed run checks less
// and relies on this argument:
//  - Let M hold the floats that are whole multiples of 2^-126: 0, every float
//    of magnitude at least 2^-103, and nothing sub-normal. A sum or difference
//    of two members of M is exact or has magnitude at least 2^-102, so its
//    rounded result is again in M: never sub-normal, never a tiny normal.
//  - A product c v of a coefficient with |c| >= 2^-13 and a value with
//    |v| >= small = 2^-90 has magnitude at least 2^-103, so it is in M; with
//    v = 0 it is +0 or -0. Only x and y are multiplied, z1 and z2 only added.
//  - Hence if the starting z1, z2 are +0 or at least small in magnitude, and
//    every x and y met is +0 or at least small, every y, z1, z2 is in M.
//  - Signs of zero: a rounded sum is -0 only when both terms are -0 (a
//    difference a - b only when a is -0 and b is +0). With b0, b1, b2 > 0 and
//    no x equal to -0, b x is never -0, so neither are y = b0 x + z1,
//    z1' = (z2 + b1 x) - a1 y and z2' = b2 x - a2 y.
//  - Infinity and NaN: with finite nonzero coefficients, a non-finite x, y, z1
//    or z2 (from the input or an overflow) makes every later y, z1, z2 of its
//    lane non-finite, so the final states show it.
// So the run checks each x and y against small (+0 passes) and, at the end,
// that the states are finite; prepare() confirms the coefficient bounds.
struct OversamplingLowpass::StereoLanes
{
    using Floats = lanes::Floats;
    using Bits = lanes::Bits;

    static constexpr float small = 0x1p-90f;
    static_assert(small * smallestUnflushedCoefficient == 0x1p-103f);

    Floats b0, b1, b2, a1, a2, z1, z2;

    StereoLanes(const Biquad& l1, const Biquad& r1, const Biquad& l2, const Biquad& r2) noexcept
    {
        using lanes::load;
        using lanes::shuffle;
        // Each biquad holds b0 b1 b2 a1 a2 z1 z2 in a row: two loads and a transpose.
        const Floats p0 = load(&l1.b0), p1 = load(&r1.b0), p2 = load(&l2.b0), p3 = load(&r2.b0);
        const Floats q0 = load(&l1.a1), q1 = load(&r1.a1), q2 = load(&l2.a1), q3 = load(&r2.a1);
        const Floats pLow01 = shuffle<0, 4, 1, 5>(p0, p1), pLow23 = shuffle<0, 4, 1, 5>(p2, p3);
        const Floats pHigh01 = shuffle<2, 6, 3, 7>(p0, p1), pHigh23 = shuffle<2, 6, 3, 7>(p2, p3);
        const Floats qLow01 = shuffle<0, 4, 1, 5>(q0, q1), qLow23 = shuffle<0, 4, 1, 5>(q2, q3);
        const Floats qHigh01 = shuffle<2, 6, 3, 7>(q0, q1), qHigh23 = shuffle<2, 6, 3, 7>(q2, q3);
        b0 = shuffle<0, 1, 4, 5>(pLow01, pLow23);
        b1 = shuffle<2, 3, 6, 7>(pLow01, pLow23);
        b2 = shuffle<0, 1, 4, 5>(pHigh01, pHigh23);
        a1 = shuffle<2, 3, 6, 7>(pHigh01, pHigh23);
        a2 = shuffle<2, 3, 6, 7>(qLow01, qLow23);
        z1 = shuffle<0, 1, 4, 5>(qHigh01, qHigh23);
        z2 = shuffle<2, 3, 6, 7>(qHigh01, qHigh23);
    }

    void store(Biquad& l1, Biquad& r1, Biquad& l2, Biquad& r2) const noexcept
    {
        // z1 and z2 sit side by side in each biquad.
        const Floats low = lanes::shuffle<0, 4, 1, 5>(z1, z2), high = lanes::shuffle<2, 6, 3, 7>(z1, z2);
        std::memcpy(&l1.z1, &low, 2 * sizeof(float));
        std::memcpy(&r1.z1, reinterpret_cast<const char*>(&low) + 2 * sizeof(float), 2 * sizeof(float));
        std::memcpy(&l2.z1, &high, 2 * sizeof(float));
        std::memcpy(&r2.z1, reinterpret_cast<const char*>(&high) + 2 * sizeof(float), 2 * sizeof(float));
    }

    // Non-zero where v is -0, sub-normal or below small in magnitude; NaN and +0 pass.
    static Bits tiny(Floats v) noexcept
    {
        const Bits bits = std::bit_cast<Bits>(v);
        return (std::bit_cast<Floats>(bits & 0x7fffffff) < small) & bits;
    }

    Floats stepUnflushed(Floats x) noexcept
    {
        const Floats y = b0 * x + z1;
        z1 = z2 + b1 * x - a1 * y;
        z2 = b2 * x - a2 * y;
        return y;
    }

    Floats stepFlushed(Floats input) noexcept
    {
        const Floats x = lanes::flush(input);
        const Floats y = lanes::flush(b0 * x + z1);
        z1 = lanes::flush(z2 + b1 * x - a1 * y);
        z2 = lanes::flush(b2 * x - a2 * y);
        return y;
    }

    // Outputs of steps t with t % step == 0 go to out[t / step - 1]; Step is
    // step when it is 1, 2 or 4 (0 otherwise).
    template <int Step>
    static void keep(Floats y, int t, int step, float* outLeft, float* outRight) noexcept
    {
        const int divisor = Step == 0 ? step : Step;
        if (t % divisor == 0)
        {
            outLeft[t / divisor - 1] = y[2];
            outRight[t / divisor - 1] = y[3];
        }
    }

    // The unflushed run; false (states untouched, outputs to be rewritten)
    // when its result might differ from the flushed one.
    template <int Step>
    bool runUnflushed(const float* inLeft, const float* inRight, int count, int step, float* outLeft,
                      float* outRight) noexcept
    {
        using lanes::shuffle;
        const Floats startZ1 = z1, startZ2 = z2;
        Bits seen = tiny(z1) | tiny(z2);
        const Floats head { inLeft[0], inRight[0], 0.0f, 0.0f };
        seen |= tiny(head);
        Floats y = stepUnflushed(head);
        seen |= tiny(y);
        z1 = shuffle<0, 1, 6, 7>(z1, startZ1);
        z2 = shuffle<0, 1, 6, 7>(z2, startZ2);
        int t = 1;
        // Four steps at a time (t = 1 mod 4, so step t + k keeps its output when k + 1 is a multiple of Step).
        for (; t + 4 <= count; t += 4)
        {
            const Floats l = lanes::load(inLeft + t), r = lanes::load(inRight + t);
            seen |= tiny(l) | tiny(r);
            const Floats pairs01 = shuffle<0, 4, 1, 5>(l, r), pairs23 = shuffle<2, 6, 3, 7>(l, r);
            auto run = [&](Floats x, int k) noexcept {
                y = stepUnflushed(x);
                seen |= tiny(y);
                if constexpr (Step == 0)
                    keep<0>(y, t + k, step, outLeft, outRight);
                else if ((k + 1) % Step == 0)
                {
                    outLeft[(t + k) / Step - 1] = y[2];
                    outRight[(t + k) / Step - 1] = y[3];
                }
            };
            run(shuffle<0, 1, 4, 5>(pairs01, y), 0);
            run(shuffle<2, 3, 4, 5>(pairs01, y), 1);
            run(shuffle<0, 1, 4, 5>(pairs23, y), 2);
            run(shuffle<2, 3, 4, 5>(pairs23, y), 3);
        }
        for (; t < count; ++t)
        {
            const Floats x { inLeft[t], inRight[t], y[0], y[1] };
            seen |= tiny(x);
            y = stepUnflushed(x);
            seen |= tiny(y);
            keep<Step>(y, t, step, outLeft, outRight);
        }
        const Floats endZ1 = z1, endZ2 = z2;
        y = stepUnflushed(shuffle<4, 5, 0, 1>(y, Floats {}));
        seen |= tiny(y);
        z1 = shuffle<0, 1, 6, 7>(endZ1, z1);
        z2 = shuffle<0, 1, 6, 7>(endZ2, z2);
        keep<Step>(y, count, step, outLeft, outRight);

        const Floats largest { 3.40282347e38f, 3.40282347e38f, 3.40282347e38f, 3.40282347e38f };
        const Bits finite = (std::bit_cast<Floats>(std::bit_cast<Bits>(z1) & 0x7fffffff) <= largest) &
                            (std::bit_cast<Floats>(std::bit_cast<Bits>(z2) & 0x7fffffff) <= largest);
        const Bits bad = seen | ~finite;
        std::uint64_t halves[2];
        std::memcpy(halves, &bad, sizeof halves);
        if ((halves[0] | halves[1]) == 0)
            return true;
        z1 = startZ1;
        z2 = startZ2;
        return false;
    }

    void runFlushed(const float* inLeft, const float* inRight, int count, int step, float* outLeft,
                    float* outRight) noexcept
    {
        using lanes::shuffle;
        Floats keepZ1 = z1, keepZ2 = z2;
        Floats y = stepFlushed(Floats { inLeft[0], inRight[0], 0.0f, 0.0f });
        z1 = shuffle<0, 1, 6, 7>(z1, keepZ1);
        z2 = shuffle<0, 1, 6, 7>(z2, keepZ2);
        for (int t = 1; t < count; ++t)
        {
            y = stepFlushed(Floats { inLeft[t], inRight[t], y[0], y[1] });
            keep<0>(y, t, step, outLeft, outRight);
        }
        keepZ1 = z1;
        keepZ2 = z2;
        y = stepFlushed(shuffle<4, 5, 0, 1>(y, Floats {}));
        z1 = shuffle<0, 1, 6, 7>(keepZ1, z1);
        z2 = shuffle<0, 1, 6, 7>(keepZ2, z2);
        keep<0>(y, count, step, outLeft, outRight);
    }
};
#endif

inline void OversamplingLowpass::processStereo(OversamplingLowpass& left, OversamplingLowpass& right,
                                               const float* inLeft, const float* inRight, int count, float& lastLeft,
                                               float& lastRight) noexcept
{
    decimateStereo(left, right, inLeft, inRight, count, count, &lastLeft, &lastRight);
}

inline void OversamplingLowpass::decimateStereo(OversamplingLowpass& left, OversamplingLowpass& right,
                                                const float* inLeft, const float* inRight, int count, int step,
                                                float* outLeft, float* outRight) noexcept
{
    if (count < 1 || step < 1)
        return;
#if defined(__GNUC__) || defined(__clang__)
    if (left.factor != 1 && left.factor == right.factor)
    {
        StereoLanes lanes(left.section1, right.section1, left.section2, right.section2);
        bool done = false;
        if (left.unflushedRunExact != 0 && right.unflushedRunExact != 0)
        {
            if (step == 2)
                done = lanes.runUnflushed<2>(inLeft, inRight, count, step, outLeft, outRight);
            else if (step == 4)
                done = lanes.runUnflushed<4>(inLeft, inRight, count, step, outLeft, outRight);
            else if (step == 1)
                done = lanes.runUnflushed<1>(inLeft, inRight, count, step, outLeft, outRight);
            else
                done = lanes.runUnflushed<0>(inLeft, inRight, count, step, outLeft, outRight);
        }
        if (!done)
            lanes.runFlushed(inLeft, inRight, count, step, outLeft, outRight);
        lanes.store(left.section1, right.section1, left.section2, right.section2);
        return;
    }
#endif
    for (int i = 0; i < count; ++i)
    {
        const float l = left.process(inLeft[i]);
        const float r = right.process(inRight[i]);
        if ((i + 1) % step == 0)
        {
            outLeft[(i + 1) / step - 1] = l;
            outRight[(i + 1) / step - 1] = r;
        }
    }
}
} // namespace tembra
