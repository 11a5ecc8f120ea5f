// Anti-alias low-pass of the oversampled paths: a fourth-order Butterworth
// low-pass at 0.45 x the base rate, run at the oversampled rate as two
// transposed direct form II biquads (Q 0.5412 and 1.3066). With factor 1 it is
// a plain wire (the input returns bit for bit).
#pragma once

#include "engine/core/DspFlush.h"

#include <bit>
#include <cstdint>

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
    // Settings
    std::int32_t factor = 1;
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
} // namespace lanes
#endif

inline void OversamplingLowpass::processStereo(OversamplingLowpass& left, OversamplingLowpass& right,
                                               const float* inLeft, const float* inRight, int count, float& lastLeft,
                                               float& lastRight) noexcept
{
    if (count < 1)
        return;
    if (left.factor == 1 || right.factor == 1 || left.factor != right.factor)
    {
        for (int i = 0; i < count; ++i)
        {
            lastLeft = left.process(inLeft[i]);
            lastRight = right.process(inRight[i]);
        }
        return;
    }
#if defined(__GNUC__) || defined(__clang__)
    // Two lanes of a four-lane vector; each lane performs the scalar
    // operations in the scalar order, so the bits are the same.
    using Floats = lanes::Floats;
    struct Lanes
    {
        Floats b0, b1, b2, a1, a2, z1, z2;
    };
    auto lanes = [](const Biquad& l, const Biquad& r) noexcept {
        return Lanes { Floats { l.b0, r.b0, 0.0f, 0.0f }, Floats { l.b1, r.b1, 0.0f, 0.0f },
                       Floats { l.b2, r.b2, 0.0f, 0.0f }, Floats { l.a1, r.a1, 0.0f, 0.0f },
                       Floats { l.a2, r.a2, 0.0f, 0.0f }, Floats { l.z1, r.z1, 0.0f, 0.0f },
                       Floats { l.z2, r.z2, 0.0f, 0.0f } };
    };
    Lanes s1 = lanes(left.section1, right.section1);
    Lanes s2 = lanes(left.section2, right.section2);
    auto run = [](Lanes& s, Floats input) noexcept {
        const Floats x = lanes::flush(input);
        const Floats y = lanes::flush(s.b0 * x + s.z1);
        s.z1 = lanes::flush(s.z2 + s.b1 * x - s.a1 * y);
        s.z2 = lanes::flush(s.b2 * x - s.a2 * y);
        return y;
    };
    Floats y {};
    for (int i = 0; i < count; ++i)
        y = run(s2, run(s1, Floats { inLeft[i], inRight[i], 0.0f, 0.0f }));
    left.section1.z1 = s1.z1[0];
    left.section1.z2 = s1.z2[0];
    right.section1.z1 = s1.z1[1];
    right.section1.z2 = s1.z2[1];
    left.section2.z1 = s2.z1[0];
    left.section2.z2 = s2.z2[0];
    right.section2.z1 = s2.z1[1];
    right.section2.z2 = s2.z2[1];
    lastLeft = y[0];
    lastRight = y[1];
#else
    for (int i = 0; i < count; ++i)
    {
        lastLeft = left.process(inLeft[i]);
        lastRight = right.process(inRight[i]);
    }
#endif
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
        // Lanes: section 1 left, right; section 2 left, right. Step t feeds
        // sample t to section 1 and section 1's output of sample t-1 to section 2.
        using Floats = lanes::Floats;
        using Bits = lanes::Bits;
        const Biquad& l1 = left.section1;
        const Biquad& r1 = right.section1;
        const Biquad& l2 = left.section2;
        const Biquad& r2 = right.section2;
        const Floats b0 { l1.b0, r1.b0, l2.b0, r2.b0 }, b1 { l1.b1, r1.b1, l2.b1, r2.b1 };
        const Floats b2 { l1.b2, r1.b2, l2.b2, r2.b2 }, a1 { l1.a1, r1.a1, l2.a1, r2.a1 };
        const Floats a2 { l1.a2, r1.a2, l2.a2, r2.a2 };
        Floats z1 { l1.z1, r1.z1, l2.z1, r2.z1 }, z2 { l1.z2, r1.z2, l2.z2, r2.z2 };
        Floats y {};
        auto run = [&](Floats input) noexcept {
            const Floats x = lanes::flush(input);
            y = lanes::flush(b0 * x + z1);
            z1 = lanes::flush(z2 + b1 * x - a1 * y);
            z2 = lanes::flush(b2 * x - a2 * y);
        };
        // The first step runs section 1 only, the last section 2 only: the
        // other lanes keep their state.
        auto runPart = [&](Floats input, Bits update) noexcept {
            const Floats keep1 = z1, keep2 = z2;
            run(input);
            z1 = std::bit_cast<Floats>((std::bit_cast<Bits>(z1) & update) | (std::bit_cast<Bits>(keep1) & ~update));
            z2 = std::bit_cast<Floats>((std::bit_cast<Bits>(z2) & update) | (std::bit_cast<Bits>(keep2) & ~update));
        };
        auto keepOutput = [&](int t) noexcept {
            if (t % step == 0)
            {
                outLeft[t / step - 1] = y[2];
                outRight[t / step - 1] = y[3];
            }
        };
        runPart(Floats { inLeft[0], inRight[0], 0.0f, 0.0f }, Bits { -1, -1, 0, 0 });
        // The steady steps first run without flushing, which shortens the
        // recursion; flushing leaves normal numbers and +0 unchanged, so when
        // every value met is one of those the results are the same. Otherwise
        // the steps run again, flushed.
        {
            auto unusual = [](Floats v) noexcept {
                const Bits bits = std::bit_cast<Bits>(v);
                const Bits exponent = bits & 0x7f800000;
                return ~(((exponent != 0) & (exponent != 0x7f800000)) | (bits == 0));
            };
            const Floats startZ1 = z1, startZ2 = z2, startY = y;
            Bits seen {};
            for (int t = 1; t < count; ++t)
            {
                const Floats x { inLeft[t], inRight[t], y[0], y[1] };
                y = b0 * x + z1;
                z1 = z2 + b1 * x - a1 * y;
                z2 = b2 * x - a2 * y;
                seen |= unusual(x) | unusual(y) | unusual(z1) | unusual(z2);
                keepOutput(t);
            }
            if ((seen[0] | seen[1] | seen[2] | seen[3]) != 0)
            {
                z1 = startZ1;
                z2 = startZ2;
                y = startY;
                for (int t = 1; t < count; ++t)
                {
                    run(Floats { inLeft[t], inRight[t], y[0], y[1] });
                    keepOutput(t);
                }
            }
        }
        runPart(Floats { 0.0f, 0.0f, y[0], y[1] }, Bits { 0, 0, -1, -1 });
        keepOutput(count);
        left.section1.z1 = z1[0];
        right.section1.z1 = z1[1];
        left.section2.z1 = z1[2];
        right.section2.z1 = z1[3];
        left.section1.z2 = z2[0];
        right.section1.z2 = z2[1];
        left.section2.z2 = z2[2];
        right.section2.z2 = z2[3];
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
