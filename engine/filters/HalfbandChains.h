// The polyphase half-band pair of the filter kernels that run at twice a
// base rate: two parallel chains of three first-order all-passes
// (out = c in + z, z = in - c out; a state below 1e-25 becomes 0). Branch A
// and branch B of one converter keep six states.
#pragma once

#include <array>
#include <cmath>

namespace tembra
{
struct HalfbandChains
{
    static constexpr std::array<double, 3> coefficientsA { 0.04536216434896102, 0.33714968797907396,
                                                            0.7080641363635387 };
    static constexpr std::array<double, 3> coefficientsB { 0.1680874812345023, 0.5223778543083539,
                                                            0.8974455911727723 };

    std::array<double, 6> z {};

    double runA(double x) noexcept { return run(x, coefficientsA, 0); }
    double runB(double x) noexcept { return run(x, coefficientsB, 3); }

private:
    double run(double x, const std::array<double, 3>& c, std::size_t first) noexcept
    {
        for (std::size_t i = 0; i < 3; ++i)
        {
            double& s = z[first + i];
            const double y = c[i] * x + s;
            s = x - c[i] * y;
            if (!(std::fabs(s) >= 1.0e-25)) // tiny or not finite
                s = 0.0;
            x = y;
        }
        return x;
    }
};
} // namespace tembra
