// Half-band decimator section: turns two samples at the oversampled rate into
// one. A polyphase pair of three first-order all-pass stages per branch; the
// earlier sample of each pair runs through branch A, the later through branch
// B, and the output is the mean of A and the previous pair's B (the delay that
// aligns the two polyphase branches). Double precision throughout; states
// below 1e-25 are flushed so silence never decays into denormals.
//
// Two sections in cascade decimate by four (the voice's HIGH quality).
#pragma once

#include <array>
#include <cmath>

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
} // namespace tembra
