// Coefficient side of the oversampling low-pass (see OversamplingLowpass.h)
// and its stereo runs.
//
// Stereo runs. Lanes of a four-float vector: section 1 left, right; section 2
// left, right. Step t feeds sample t to section 1 and section 1's output of
// sample t-1 to section 2, so the two sections run one sample apart side by
// side; the first step runs section 1 only, the last section 2 only (the
// other lanes keep their state). Each lane performs the scalar operations in
// the scalar order, so the bits are those of process().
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
// that the states are finite; prepare() confirms the coefficient bounds (and
// that b2 equals b0, so that b0 x serves both). As no y is -0, the outputs
// need only the magnitude test: the run keeps the least of bits(|y|) - 1 read
// as a float, which is a NaN for y = 0 and so never the least.
#include "engine/filters/OversamplingLowpass.h"
#include "engine/core/SampleRateLimits.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <numbers>

namespace tembra
{
namespace
{
void setSection(OversamplingLowpass::Biquad& s, double omega, double alpha) noexcept
{
    const double cosw = std::cos(omega);
    const double a0 = 1.0 + alpha;
    s.b0 = static_cast<float>((1.0 - cosw) / 2.0 / a0);
    s.b1 = static_cast<float>((1.0 - cosw) / a0);
    s.b2 = s.b0;
    s.a1 = static_cast<float>(-2.0 * cosw / a0);
    s.a2 = static_cast<float>((1.0 - alpha) / a0);
}

#if defined(__GNUC__) || defined(__clang__)
#define TEMBRA_STEREO_LANES 1
#define TEMBRA_ALWAYS_INLINE [[gnu::always_inline]] inline
using Floats = float __attribute__((vector_size(16)));
using Bits = std::int32_t __attribute__((vector_size(16)));
using Biquad = OversamplingLowpass::Biquad;

constexpr float small = 0x1p-90f;
constexpr float belowSmall = std::bit_cast<float>(std::bit_cast<std::int32_t>(small) - 1);
constexpr float largest = 3.40282347e38f;

TEMBRA_ALWAYS_INLINE Floats load(const float* p) noexcept
{
    Floats v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <int A, int B, int C, int D>
TEMBRA_ALWAYS_INLINE Floats shuffle(Floats x, Floats y) noexcept
{
#if defined(__clang__) || __GNUC__ >= 12
    return __builtin_shufflevector(x, y, A, B, C, D);
#else
    return __builtin_shuffle(x, y, Bits { A, B, C, D });
#endif
}

// flush() of every lane.
TEMBRA_ALWAYS_INLINE Floats flushLanes(Floats x) noexcept
{
    const Bits bits = std::bit_cast<Bits>(x);
    const Bits exponent = bits & 0x7f800000;
    return std::bit_cast<Floats>(bits & ((exponent != 0) & (exponent != 0x7f800000)));
}

// Non-zero where v is -0, sub-normal or below small in magnitude; NaN and +0 pass.
TEMBRA_ALWAYS_INLINE Bits tiny(Floats v) noexcept
{
    const Bits bits = std::bit_cast<Bits>(v);
    return (std::bit_cast<Floats>(bits & 0x7fffffff) < small) & bits;
}

// The least of bits(|y|) - 1 read as floats (zero outputs give NaN).
TEMBRA_ALWAYS_INLINE Floats least(Floats y, Floats leastSoFar) noexcept
{
    const Floats key = std::bit_cast<Floats>((std::bit_cast<Bits>(y) & 0x7fffffff) - 1);
    return key < leastSoFar ? key : leastSoFar;
}

// Outputs of steps t with t % step == 0 go to out[t / step - 1]; Step is
// step when it is 1, 2 or 4 (0 otherwise).
template <int Step>
TEMBRA_ALWAYS_INLINE void keep(Floats y, int t, int step, float* outLeft, float* outRight) noexcept
{
    const int divisor = Step == 0 ? step : Step;
    if (t % divisor == 0)
    {
        outLeft[t / divisor - 1] = y[2];
        outRight[t / divisor - 1] = y[3];
    }
}

// Four floats of a biquad from the field at offset on (b0 b1 b2 a1 a2 z1 z2 lie in a row).
static_assert(sizeof(Biquad) == 7 * sizeof(float) && offsetof(Biquad, a1) == 3 * sizeof(float) &&
              offsetof(Biquad, z1) == 5 * sizeof(float) && offsetof(Biquad, z2) == 6 * sizeof(float));

TEMBRA_ALWAYS_INLINE Floats loadFields(const Biquad& b, std::size_t offset) noexcept
{
    Floats v;
    std::memcpy(&v, reinterpret_cast<const char*>(&b) + offset, sizeof v);
    return v;
}

struct Lanes
{
    Floats b0, b1, b2, a1, a2, z1, z2;

    TEMBRA_ALWAYS_INLINE Lanes(const Biquad& l1, const Biquad& r1, const Biquad& l2, const Biquad& r2) noexcept
    {
        // Two loads per biquad (b0 b1 b2 a1, a1 a2 z1 z2) and a transpose.
        constexpr std::size_t from = offsetof(Biquad, b0), fromA1 = offsetof(Biquad, a1);
        const Floats p0 = loadFields(l1, from), p1 = loadFields(r1, from);
        const Floats p2 = loadFields(l2, from), p3 = loadFields(r2, from);
        const Floats q0 = loadFields(l1, fromA1), q1 = loadFields(r1, fromA1);
        const Floats q2 = loadFields(l2, fromA1), q3 = loadFields(r2, fromA1);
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

    TEMBRA_ALWAYS_INLINE void store(Biquad& l1, Biquad& r1, Biquad& l2, Biquad& r2) const noexcept
    {
        // z1 and z2 sit side by side in each biquad.
        const Floats low = shuffle<0, 4, 1, 5>(z1, z2), high = shuffle<2, 6, 3, 7>(z1, z2);
        constexpr std::size_t to = offsetof(Biquad, z1), pair = 2 * sizeof(float);
        std::memcpy(reinterpret_cast<char*>(&l1) + to, &low, pair);
        std::memcpy(reinterpret_cast<char*>(&r1) + to, reinterpret_cast<const char*>(&low) + pair, pair);
        std::memcpy(reinterpret_cast<char*>(&l2) + to, &high, pair);
        std::memcpy(reinterpret_cast<char*>(&r2) + to, reinterpret_cast<const char*>(&high) + pair, pair);
    }

    // b0 stands in for b2 (prepare() makes the unflushed run wait for them
    // to be equal), so b0 x is formed once.
    TEMBRA_ALWAYS_INLINE Floats stepUnflushed(Floats x) noexcept
    {
        return Biquad::step(x, b0, b1, b0, a1, a2, z1, z2, [](Floats v) { return v; });
    }

    TEMBRA_ALWAYS_INLINE Floats stepFlushed(Floats input) noexcept
    {
        return Biquad::step(flushLanes(input), b0, b1, b2, a1, a2, z1, z2, [](Floats v) { return flushLanes(v); });
    }
};

// The unflushed run on a copy of the lanes (a local copy stays in registers:
// the output stores cannot alias it).
template <int Step>
struct UnflushedRun
{
    Lanes s;
    const float* inLeft;
    const float* inRight;
    int count, step;
    float* outLeft;
    float* outRight;
    Floats y {};
    Bits seen {};
    Floats smallest { small, small, small, small };

    // Step 0: section 1 only.
    TEMBRA_ALWAYS_INLINE void first() noexcept
    {
        const Floats keepZ1 = s.z1, keepZ2 = s.z2;
        seen = tiny(s.z1) | tiny(s.z2);
        const Floats head { inLeft[0], inRight[0], 0.0f, 0.0f };
        seen |= tiny(head);
        y = s.stepUnflushed(head);
        smallest = least(y, smallest);
        s.z1 = shuffle<0, 1, 6, 7>(s.z1, keepZ1);
        s.z2 = shuffle<0, 1, 6, 7>(s.z2, keepZ2);
    }

    // Step t (0 < t < count).
    TEMBRA_ALWAYS_INLINE void single(int t) noexcept
    {
        const Floats x { inLeft[t], inRight[t], y[0], y[1] };
        seen |= tiny(x);
        y = s.stepUnflushed(x);
        smallest = least(y, smallest);
        keep<Step>(y, t, step, outLeft, outRight);
    }

    // Step count: section 2 only (+0 in the section 1 lanes, whose state it restores).
    TEMBRA_ALWAYS_INLINE void last() noexcept
    {
        const Floats keepZ1 = s.z1, keepZ2 = s.z2;
        y = s.stepUnflushed(shuffle<4, 5, 0, 1>(y, Floats {}));
        smallest = least(y, smallest);
        s.z1 = shuffle<0, 1, 6, 7>(keepZ1, s.z1);
        s.z2 = shuffle<0, 1, 6, 7>(keepZ2, s.z2);
        keep<Step>(y, count, step, outLeft, outRight);
    }

    TEMBRA_ALWAYS_INLINE Floats run(Floats x) noexcept
    {
        y = s.stepUnflushed(x);
        smallest = least(y, smallest);
        return y;
    }

    // Steps t .. t + 3 from four samples per channel; the final group holds step count.
    template <bool final>
    TEMBRA_ALWAYS_INLINE void four(int t, Floats l, Floats r) noexcept
    {
        seen |= tiny(l) | tiny(r);
        const Floats pairs01 = shuffle<0, 4, 1, 5>(l, r), pairs23 = shuffle<2, 6, 3, 7>(l, r);
        const Floats y0 = run(shuffle<0, 1, 4, 5>(pairs01, y));
        const Floats y1 = run(shuffle<2, 3, 4, 5>(pairs01, y));
        const Floats y2 = run(shuffle<0, 1, 4, 5>(pairs23, y));
        const Floats keepZ1 = s.z1, keepZ2 = s.z2;
        const Floats y3 = run(shuffle<2, 3, 4, 5>(pairs23, y));
        if constexpr (final)
        {
            s.z1 = shuffle<0, 1, 6, 7>(keepZ1, s.z1);
            s.z2 = shuffle<0, 1, 6, 7>(keepZ2, s.z2);
        }
        if constexpr (Step == 2)
        {
            // Steps t + 1 and t + 3 (t is odd): a left pair and a right pair.
            const Floats kept = shuffle<2, 6, 3, 7>(y1, y3);
            std::memcpy(outLeft + (t + 1) / 2 - 1, &kept, 2 * sizeof(float));
            std::memcpy(outRight + (t + 1) / 2 - 1, reinterpret_cast<const char*>(&kept) + 2 * sizeof(float),
                        2 * sizeof(float));
        }
        else if constexpr (Step == 4)
        {
            // Step t + 3 (t = 1 mod 4).
            outLeft[(t + 3) / 4 - 1] = y3[2];
            outRight[(t + 3) / 4 - 1] = y3[3];
        }
        else
        {
            keep<Step>(y0, t, step, outLeft, outRight);
            keep<Step>(y1, t + 1, step, outLeft, outRight);
            keep<Step>(y2, t + 2, step, outLeft, outRight);
            keep<Step>(y3, t + 3, step, outLeft, outRight);
        }
    }

    // Steps 1 .. count % 4 one by one, so that the groups of four end at count.
    TEMBRA_ALWAYS_INLINE int singles() noexcept
    {
        int t = 1;
        for (; t <= count % 4; ++t)
            single(t);
        return t;
    }

    // The final group (it holds step count), from the last four samples per channel.
    TEMBRA_ALWAYS_INLINE void finalFour(int t) noexcept
    {
        four<true>(t, shuffle<1, 2, 3, 4>(load(inLeft + count - 4), Floats {}),
                   shuffle<1, 2, 3, 4>(load(inRight + count - 4), Floats {}));
    }

    // After the steps: false when the result might differ from the flushed one.
    TEMBRA_ALWAYS_INLINE bool exact() const noexcept
    {
        const Floats limit { largest, largest, largest, largest };
        const Bits finite = (std::bit_cast<Floats>(std::bit_cast<Bits>(s.z1) & 0x7fffffff) <= limit) &
                            (std::bit_cast<Floats>(std::bit_cast<Bits>(s.z2) & 0x7fffffff) <= limit);
        const Bits bad = seen | ~finite | (smallest < belowSmall);
        std::uint64_t halves[2];
        std::memcpy(halves, &bad, sizeof halves);
        return (halves[0] | halves[1]) == 0;
    }

    // Steps 0 .. count; false when the result might differ from the flushed one.
    // With Step 2 or 4, count is a multiple of Step.
    TEMBRA_ALWAYS_INLINE bool all() noexcept
    {
        first();
        if (count < 4)
        {
            for (int t = 1; t < count; ++t)
                single(t);
            last();
        }
        else
        {
            int t = singles();
            for (; t + 4 <= count; t += 4)
                four<false>(t, load(inLeft + t), load(inRight + t));
            finalFour(t);
        }
        return exact();
    }
};

// Two runs of one length side by side, step for step: each recursion waits
// on its own latency beside the other's. Each run's values are those all()
// gives it alone.
template <int Step>
TEMBRA_ALWAYS_INLINE void allBoth(UnflushedRun<Step>& a, UnflushedRun<Step>& b, bool& exactA, bool& exactB) noexcept
{
    a.first();
    b.first();
    const int count = a.count;
    if (count < 4)
    {
        for (int t = 1; t < count; ++t)
        {
            a.single(t);
            b.single(t);
        }
        a.last();
        b.last();
    }
    else
    {
        int t = a.singles();
        (void) b.singles();
        for (; t + 4 <= count; t += 4)
        {
            a.template four<false>(t, load(a.inLeft + t), load(a.inRight + t));
            b.template four<false>(t, load(b.inLeft + t), load(b.inRight + t));
        }
        a.finalFour(t);
        b.finalFour(t);
    }
    exactA = a.exact();
    exactB = b.exact();
}

// Two step-2 runs of one length (count a multiple of 4, at least 4) with the
// same coefficients, step for step as allBoth runs them, the coefficients
// held once and the checks kept for both together: two UnflushedRuns hold
// more vectors than there are registers. Each run's values are those all()
// gives it alone; exact() fails for both when either might differ.
struct TwinRun
{
    struct Track
    {
        Floats z1, z2, y;
        const float* inLeft;
        const float* inRight;
        float* outLeft;
        float* outRight;
    };

    Floats b0, b1, a1, a2;
    Track a, b;
    int count;
    Bits seen {};
    Floats smallest { small, small, small, small };

    TEMBRA_ALWAYS_INLINE Floats run(Track& k, Floats x) noexcept
    {
        k.y = Biquad::step(x, b0, b1, b0, a1, a2, k.z1, k.z2, [](Floats v) { return v; });
        smallest = least(k.y, smallest);
        return k.y;
    }

    TEMBRA_ALWAYS_INLINE void first(Track& k) noexcept
    {
        const Floats keepZ1 = k.z1, keepZ2 = k.z2;
        const Floats head { k.inLeft[0], k.inRight[0], 0.0f, 0.0f };
        seen |= tiny(k.z1) | tiny(k.z2) | tiny(head);
        (void) run(k, head);
        k.z1 = shuffle<0, 1, 6, 7>(k.z1, keepZ1);
        k.z2 = shuffle<0, 1, 6, 7>(k.z2, keepZ2);
    }

    TEMBRA_ALWAYS_INLINE void single(Track& k, int t) noexcept
    {
        const Floats x { k.inLeft[t], k.inRight[t], k.y[0], k.y[1] };
        seen |= tiny(x);
        (void) run(k, x);
        keep<2>(k.y, t, 2, k.outLeft, k.outRight);
    }

    template <bool final>
    TEMBRA_ALWAYS_INLINE void four(Track& k, int t, Floats l, Floats r) noexcept
    {
        seen |= tiny(l) | tiny(r);
        const Floats pairs01 = shuffle<0, 4, 1, 5>(l, r), pairs23 = shuffle<2, 6, 3, 7>(l, r);
        (void) run(k, shuffle<0, 1, 4, 5>(pairs01, k.y));
        const Floats y1 = run(k, shuffle<2, 3, 4, 5>(pairs01, k.y));
        (void) run(k, shuffle<0, 1, 4, 5>(pairs23, k.y));
        const Floats keepZ1 = k.z1, keepZ2 = k.z2;
        const Floats y3 = run(k, shuffle<2, 3, 4, 5>(pairs23, k.y));
        if constexpr (final)
        {
            k.z1 = shuffle<0, 1, 6, 7>(keepZ1, k.z1);
            k.z2 = shuffle<0, 1, 6, 7>(keepZ2, k.z2);
        }
        // Steps t + 1 and t + 3 (t is odd): a left pair and a right pair.
        const Floats kept = shuffle<2, 6, 3, 7>(y1, y3);
        std::memcpy(k.outLeft + (t + 1) / 2 - 1, &kept, 2 * sizeof(float));
        std::memcpy(k.outRight + (t + 1) / 2 - 1, reinterpret_cast<const char*>(&kept) + 2 * sizeof(float),
                    2 * sizeof(float));
    }

    TEMBRA_ALWAYS_INLINE void finalFour(Track& k, int t) noexcept
    {
        four<true>(k, t, shuffle<1, 2, 3, 4>(load(k.inLeft + count - 4), Floats {}),
                   shuffle<1, 2, 3, 4>(load(k.inRight + count - 4), Floats {}));
    }

    TEMBRA_ALWAYS_INLINE bool all() noexcept
    {
        first(a);
        first(b);
        // Steps 1 .. count % 4 one by one, so that the groups of four end at count.
        int t = 1;
        for (; t <= count % 4; ++t)
        {
            single(a, t);
            single(b, t);
        }
        for (; t + 4 <= count; t += 4)
        {
            four<false>(a, t, load(a.inLeft + t), load(a.inRight + t));
            four<false>(b, t, load(b.inLeft + t), load(b.inRight + t));
        }
        finalFour(a, t);
        finalFour(b, t);
        const Floats limit { largest, largest, largest, largest };
        auto finite = [&](Floats v) {
            return std::bit_cast<Floats>(std::bit_cast<Bits>(v) & 0x7fffffff) <= limit;
        };
        const Bits bad = seen | ~(finite(a.z1) & finite(a.z2) & finite(b.z1) & finite(b.z2)) | (smallest < belowSmall);
        std::uint64_t halves[2];
        std::memcpy(halves, &bad, sizeof halves);
        return (halves[0] | halves[1]) == 0;
    }
};

// False (lanes untouched, outputs to be rewritten) when the unflushed result
// might differ from the flushed one.
template <int Step>
TEMBRA_ALWAYS_INLINE bool runUnflushed(Lanes& lanes, const float* inLeft, const float* inRight, int count, int step,
                                       float* outLeft, float* outRight) noexcept
{
    UnflushedRun<Step> run { lanes, inLeft, inRight, count, step, outLeft, outRight };
    if (!run.all())
        return false;
    lanes.z1 = run.s.z1;
    lanes.z2 = run.s.z2;
    return true;
}

// The flushed run, straight from and back to the biquads.
[[gnu::noinline]] void runFlushed(Biquad& l1, Biquad& r1, Biquad& l2, Biquad& r2, const float* inLeft,
                                  const float* inRight, int count, int step, float* outLeft, float* outRight) noexcept
{
    Lanes s(l1, r1, l2, r2);
    Floats keepZ1 = s.z1, keepZ2 = s.z2;
    Floats y = s.stepFlushed(Floats { inLeft[0], inRight[0], 0.0f, 0.0f });
    s.z1 = shuffle<0, 1, 6, 7>(s.z1, keepZ1);
    s.z2 = shuffle<0, 1, 6, 7>(s.z2, keepZ2);
    for (int t = 1; t < count; ++t)
    {
        y = s.stepFlushed(Floats { inLeft[t], inRight[t], y[0], y[1] });
        keep<0>(y, t, step, outLeft, outRight);
    }
    keepZ1 = s.z1;
    keepZ2 = s.z2;
    y = s.stepFlushed(shuffle<4, 5, 0, 1>(y, Floats {}));
    s.z1 = shuffle<0, 1, 6, 7>(keepZ1, s.z1);
    s.z2 = shuffle<0, 1, 6, 7>(keepZ2, s.z2);
    keep<0>(y, count, step, outLeft, outRight);
    s.store(l1, r1, l2, r2);
}
#endif
} // namespace

void OversamplingLowpass::Biquad::setLowPass(double sampleRate, double cutoffHz, double q) noexcept
{
    const double rate = clampSampleRate(sampleRate);
    double f = std::fmin(0.45 * rate, cutoffHz); // a NaN cutoff gives the limit
    if (cutoffHz < 10.0)
        f = 10.0;
    const double omega = 2.0 * std::numbers::pi * f / rate;
    const double qq = q >= 0.05 ? q : 0.05;
    setSection(*this, omega, std::sin(omega) / (2.0 * qq));
}

void OversamplingLowpass::prepare(double baseRate, int newFactor) noexcept
{
    factor = newFactor <= 1 ? 1 : (newFactor < 4 ? 2 : 4);
    if (factor != 1)
    {
        const double base = clampSampleRate(baseRate);
        const double oversampledRate = base * factor;
        const double cutoff = base * 0.45 > 10.0 ? base * 0.45 : 10.0;
        const double limit = 0.45 * oversampledRate;
        const double omega = 2.0 * std::numbers::pi * (limit < cutoff ? limit : cutoff) / oversampledRate;
        const double s = std::sin(omega);
        setSection(section1, omega, s / 1.082392200292394);
        setSection(section2, omega, s / 2.613125929752754);
    }
    auto within = [](float c) noexcept { return c >= smallestUnflushedCoefficient && c <= 3.40282347e38f; };
    bool exact = true;
    for (const Biquad* b : { &section1, &section2 })
        exact = exact && b->b2 == b->b0 && within(b->b0) && within(b->b1) && within(b->b2) &&
                within(std::fabs(b->a1)) && within(std::fabs(b->a2));
    unflushedRunExact = exact ? 1 : 0;
    reset();
}

void OversamplingLowpass::processStereo(OversamplingLowpass& left, OversamplingLowpass& right, const float* inLeft,
                                        const float* inRight, int count, float& lastLeft, float& lastRight) noexcept
{
    decimateStereo(left, right, inLeft, inRight, count, count, &lastLeft, &lastRight);
}

void OversamplingLowpass::decimateStereo(OversamplingLowpass& left, OversamplingLowpass& right, const float* inLeft,
                                         const float* inRight, int count, int step, float* outLeft,
                                         float* outRight) noexcept
{
    if (count < 1 || step < 1)
        return;
#ifdef TEMBRA_STEREO_LANES
    static_assert(small * smallestUnflushedCoefficient == 0x1p-103f);
    if (left.factor != 1 && left.factor == right.factor)
    {
        if (left.unflushedRunExact != 0 && right.unflushedRunExact != 0)
        {
            Lanes lanes(left.section1, right.section1, left.section2, right.section2);
            bool done = false;
            if (step == 2 && count % 2 == 0)
                done = runUnflushed<2>(lanes, inLeft, inRight, count, step, outLeft, outRight);
            else if (step == 4 && count % 4 == 0)
                done = runUnflushed<4>(lanes, inLeft, inRight, count, step, outLeft, outRight);
            else if (step == 1)
                done = runUnflushed<1>(lanes, inLeft, inRight, count, step, outLeft, outRight);
            else
                done = runUnflushed<0>(lanes, inLeft, inRight, count, step, outLeft, outRight);
            if (done)
            {
                lanes.store(left.section1, right.section1, left.section2, right.section2);
                return;
            }
        }
        runFlushed(left.section1, right.section1, left.section2, right.section2, inLeft, inRight, count, step,
                   outLeft, outRight);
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

void OversamplingLowpass::decimateStereoPair(const StereoRun& a, const StereoRun& b, int count, int step) noexcept
{
    if (count < 1 || step < 1)
        return;
#ifdef TEMBRA_STEREO_LANES
    auto pairable = [](const StereoRun& r) {
        return r.left.factor == 2 && r.right.factor == 2 && r.left.unflushedRunExact != 0 && r.right.unflushedRunExact != 0;
    };
    // (prepare() gives every low-pass of one factor the same coefficients; the
    // two runs then share them.)
    auto sameCoefficients = [](const Biquad& x, const Biquad& y) {
        return std::memcmp(&x, &y, offsetof(Biquad, z1)) == 0;
    };
    if (step == 2 && count % 2 == 0 && pairable(a) && pairable(b)
        && sameCoefficients(a.left.section1, b.left.section1) && sameCoefficients(a.right.section1, b.right.section1)
        && sameCoefficients(a.left.section2, b.left.section2) && sameCoefficients(a.right.section2, b.right.section2))
    {
        if (count >= 4)
        {
            const Lanes lanesA(a.left.section1, a.right.section1, a.left.section2, a.right.section2);
            const Lanes lanesB(b.left.section1, b.right.section1, b.left.section2, b.right.section2);
            TwinRun twin { lanesA.b0, lanesA.b1, lanesA.a1, lanesA.a2,
                           { lanesA.z1, lanesA.z2, {}, a.inLeft, a.inRight, a.outLeft, a.outRight },
                           { lanesB.z1, lanesB.z2, {}, b.inLeft, b.inRight, b.outLeft, b.outRight }, count };
            if (twin.all())
            {
                Lanes done = lanesA;
                done.z1 = twin.a.z1;
                done.z2 = twin.a.z2;
                done.store(a.left.section1, a.right.section1, a.left.section2, a.right.section2);
                done.z1 = twin.b.z1;
                done.z2 = twin.b.z2;
                done.store(b.left.section1, b.right.section1, b.left.section2, b.right.section2);
            }
            else
            {
                // Both again, flushed, from the states they started with (the biquads still hold them).
                runFlushed(a.left.section1, a.right.section1, a.left.section2, a.right.section2, a.inLeft, a.inRight,
                           count, step, a.outLeft, a.outRight);
                runFlushed(b.left.section1, b.right.section1, b.left.section2, b.right.section2, b.inLeft, b.inRight,
                           count, step, b.outLeft, b.outRight);
            }
            return;
        }
        UnflushedRun<2> runA { Lanes(a.left.section1, a.right.section1, a.left.section2, a.right.section2),
                               a.inLeft, a.inRight, count, step, a.outLeft, a.outRight };
        UnflushedRun<2> runB { runA.s, b.inLeft, b.inRight, count, step, b.outLeft, b.outRight };
        const Lanes statesB(b.left.section1, b.right.section1, b.left.section2, b.right.section2);
        runB.s.z1 = statesB.z1;
        runB.s.z2 = statesB.z2;
        bool exactA = false, exactB = false;
        allBoth(runA, runB, exactA, exactB);
        // A run that might differ from the flushed one runs again, flushed,
        // from the states it started with (its biquads still hold them).
        auto finish = [&](const StereoRun& r, const UnflushedRun<2>& run, bool exact) {
            if (exact)
                run.s.store(r.left.section1, r.right.section1, r.left.section2, r.right.section2);
            else
                runFlushed(r.left.section1, r.right.section1, r.left.section2, r.right.section2, r.inLeft,
                           r.inRight, count, step, r.outLeft, r.outRight);
        };
        finish(a, runA, exactA);
        finish(b, runB, exactB);
        return;
    }
#endif
    decimateStereo(a.left, a.right, a.inLeft, a.inRight, count, step, a.outLeft, a.outRight);
    decimateStereo(b.left, b.right, b.inLeft, b.inRight, count, step, b.outLeft, b.outRight);
}
} // namespace tembra
