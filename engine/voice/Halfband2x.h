// Half-band decimator section: turns two samples at the oversampled rate into
// one. A polyphase pair of three first-order all-pass stages per branch; the
// earlier sample of each pair runs through branch A, the later through branch
// B, and the output is the mean of A and the previous pair's B (the delay that
// aligns the two polyphase branches). Double precision throughout; states
// below 1e-25 are flushed so silence never decays into denormals.
//
// Two sections in cascade decimate by four (the voice's HIGH quality).
//
// StereoHalfband2x runs a left and a right section side by side, lane by lane
// in the same order, so its outputs and states are those of two Halfband2x.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace tembra
{
class Halfband2x
{
public:
    static constexpr std::array<double, 3> coefficientsA { 0.04536216434896102, 0.33714968797907396,
                                                            0.7080641363635387 };
    static constexpr std::array<double, 3> coefficientsB { 0.1680874812345023, 0.5223778543083539,
                                                            0.8974455911727723 };

    void reset() noexcept
    {
        stateA = {};
        stateB = {};
        delayedB = 0.0;
    }

    // [audio] earlier and later are consecutive samples at the higher rate.
    double process(double earlier, double later) noexcept
    {
        const double a = runBranch(earlier, coefficientsA, stateA);
        const double b = runBranch(later, coefficientsB, stateB);
        const double out = 0.5 * (a + delayedB);
        delayedB = b;
        return out;
    }

    // Audio state: six all-pass states and the delayed branch-B output.
    std::array<double, 3> stateA {};
    std::array<double, 3> stateB {};
    double delayedB = 0.0;

private:
    static double runBranch(double x, const std::array<double, 3>& coefficients, std::array<double, 3>& states) noexcept
    {
        for (std::size_t i = 0; i < 3; ++i)
        {
            const double y = coefficients[i] * x + states[i];
            double s = x - coefficients[i] * y;
            if (!(std::fabs(s) >= 1.0e-25))
                s = 0.0;
            states[i] = s;
            x = y;
        }
        return x;
    }
};

class StereoHalfband2x
{
public:
    void reset() noexcept
    {
#if defined(__GNUC__) || defined(__clang__)
        stateA = {};
        stateB = {};
        delayedB = Pair {};
#else
        left.reset();
        right.reset();
#endif
    }

    // [audio] Earlier and later samples of each channel at the higher rate.
    void process(double earlierLeft, double laterLeft, double earlierRight, double laterRight, double& outLeft,
                 double& outRight) noexcept
    {
#if defined(__GNUC__) || defined(__clang__)
        const Pair a = runBranch(Pair { earlierLeft, earlierRight }, Halfband2x::coefficientsA, stateA);
        const Pair b = runBranch(Pair { laterLeft, laterRight }, Halfband2x::coefficientsB, stateB);
        const Pair out = 0.5 * (a + delayedB);
        delayedB = b;
        outLeft = out[0];
        outRight = out[1];
#else
        outLeft = left.process(earlierLeft, laterLeft);
        outRight = right.process(earlierRight, laterRight);
#endif
    }

    // [audio] One host sample from factor (2 or 4) samples per channel
    // through one section (factor 2) or two in cascade (factor 4), as the
    // voice decimates: the same bits as a Halfband2x cascade per channel.
    static void decimate(std::array<StereoHalfband2x, 2>& sections, int factor, const float* left,
                         const float* right, float& outLeft, float& outRight) noexcept
    {
        double l = 0.0, r = 0.0;
        if (factor == 2)
            sections[0].process(left[0], left[1], right[0], right[1], l, r);
        else
        {
            double l0 = 0.0, r0 = 0.0, l1 = 0.0, r1 = 0.0;
            sections[0].process(left[0], left[1], right[0], right[1], l0, r0);
            sections[0].process(left[2], left[3], right[2], right[3], l1, r1);
            sections[1].process(l0, l1, r0, r1, l, r);
        }
        outLeft = static_cast<float>(l);
        outRight = static_cast<float>(r);
    }

private:
#if defined(__GNUC__) || defined(__clang__)
    using Pair = double __attribute__((vector_size(16)));
    using PairBits = std::int64_t __attribute__((vector_size(16)));

    static Pair runBranch(Pair x, const std::array<double, 3>& coefficients, std::array<Pair, 3>& states) noexcept
    {
        for (std::size_t i = 0; i < 3; ++i)
        {
            const Pair y = coefficients[i] * x + states[i];
            const Pair s = x - coefficients[i] * y;
            const PairBits magnitude = std::bit_cast<PairBits>(s) & 0x7fffffffffffffffLL;
            const PairBits keep = std::bit_cast<Pair>(magnitude) >= 1.0e-25;
            states[i] = std::bit_cast<Pair>(std::bit_cast<PairBits>(s) & keep);
            x = y;
        }
        return x;
    }

    // Audio state: per all-pass stage and for the delayed branch-B output, left and right.
    std::array<Pair, 3> stateA {};
    std::array<Pair, 3> stateB {};
    Pair delayedB {};
#else
    // Without vector extensions: one section per channel.
    Halfband2x left, right;
#endif
};
} // namespace tembra
