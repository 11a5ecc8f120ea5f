// The effects' sines in lanes against std::sin rounded to float, bit for bit:
// arguments where the effects take them, values lying right at a float
// rounding boundary, quadrant edges, and arguments the lanes hand back to
// std::sin (out of range, not finite, signed zeros, tiny and huge ones).
#include "engine/effects/FxLaneSines.h"
#include "engine/effects/FxSampleRules.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

namespace
{
using namespace tembra;

// Runs the arguments through the lanes in runs of every length 1..7 and
// reports the first one whose bits differ from the scalar sine's.
void expectScalarBits(const std::vector<double>& x)
{
    std::vector<float> out(x.size());
    std::size_t at = 0;
    for (int run = 1; at < x.size(); run = run % 7 + 1)
    {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(run), x.size() - at));
        fxLaneSines(x.data() + at, out.data() + at, n);
        at += static_cast<std::size_t>(n);
    }
    int wrong = 0;
    for (std::size_t k = 0; k < x.size(); ++k)
    {
        const auto want = std::bit_cast<std::uint32_t>(static_cast<float>(std::sin(x[k])));
        const auto got = std::bit_cast<std::uint32_t>(out[k]);
        if (want != got && ++wrong <= 5)
            ADD_FAILURE() << "sin(" << std::hexfloat << x[k] << "): got " << out[k] << ", std::sin gives "
                          << static_cast<float>(std::sin(x[k]));
    }
    EXPECT_EQ(wrong, 0) << "of " << x.size();
}

TEST(FxLaneSines, ArgumentsOfTheEffectsGiveTheScalarBits)
{
    std::mt19937_64 rng(158);
    std::uniform_real_distribution<double> wide(-70.0, 70.0), voices(0.0, 18.0);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<double> x;
    for (int k = 0; k < 400000; ++k)
    {
        x.push_back(wide(rng));
        x.push_back(voices(rng));
        x.push_back(6.283185307179586 * unit(rng)); // an LFO's float phase
    }
    expectScalarBits(x);
}

TEST(FxLaneSines, ValuesAtFloatRoundingBoundariesGiveTheScalarBits)
{
    // Arguments whose sine lies within a few double ulps of the midpoint of
    // two floats, in every quadrant: the lanes' error alone could round either way.
    std::mt19937 rng(43);
    std::uniform_real_distribution<float> magnitude(1.0e-3f, 1.0f);
    std::vector<double> x;
    for (int k = 0; k < 20000; ++k)
    {
        const float f = magnitude(rng);
        const double mid = 0.5 * (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 2.0f)));
        const double a = std::asin(mid);
        const double pi = 3.141592653589793;
        for (const double base : {a, pi - a, a + 2.0 * pi, -a, a - 4.0 * pi, pi - a + 6.0 * pi})
        {
            double v = base;
            for (int step = 0; step < 3; ++step)
                v = std::nextafter(v, -1.0e9);
            for (int step = 0; step < 7; ++step, v = std::nextafter(v, 1.0e9))
                x.push_back(v);
        }
    }
    expectScalarBits(x);
}

TEST(FxLaneSines, EdgesAndHandedBackArgumentsGiveTheScalarBits)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> x {0.0, -0.0, 1.0e-300, -1.0e-300, 4.9e-324, 1.0e-9, -1.0e-9, 1.0e-5, 63.99, 64.0, -64.0,
                           64.0000001, 1.0e6, -1.0e6, 1.0e300, inf, -inf, std::numeric_limits<double>::quiet_NaN()};
    // Quadrant edges: the nearest doubles to k pi / 4 and their neighbours.
    for (int k = -90; k <= 90; ++k)
    {
        double v = k * 0.7853981633974483;
        for (int step = 0; step < 4; ++step)
            v = std::nextafter(v, -inf);
        for (int step = 0; step < 9; ++step, v = std::nextafter(v, inf))
            x.push_back(v);
    }
    expectScalarBits(x);
}

// The phase wraps skip the floor inside (0, 2); every phase must still give
// the bits of phase - floor(phase): zeros, the ends of the cycle, tiny
// negative phases (which round up to 1), whole cycles, non-finite phases.
TEST(FxLaneSines, PhaseWrapsGiveTheBitsOfSubtractingTheFloor)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> x {0.0, -0.0, 4.9e-324, -4.9e-324, 1.0e-17, -1.0e-17, 0.5, 1.0, -1.0, 2.0, 3.75, -0.25,
                           1.0e300, -1.0e300, inf, -inf, std::numeric_limits<double>::quiet_NaN()};
    for (const double edge : {0.0, 1.0, 2.0, -1.0})
    {
        double v = edge;
        for (int step = 0; step < 3; ++step)
            v = std::nextafter(v, -inf);
        for (int step = 0; step < 7; ++step, v = std::nextafter(v, inf))
            x.push_back(v);
    }
    std::mt19937_64 rng(23);
    std::uniform_real_distribution<double> phases(-3.0, 3.0);
    for (int k = 0; k < 10000; ++k)
        x.push_back(phases(rng));
    const auto bits = [](auto v) { return std::bit_cast<std::conditional_t<sizeof(v) == 8, std::uint64_t, std::uint32_t>>(v); };
    for (const double p : x)
    {
        EXPECT_EQ(bits(wrapFxPhase(p)), bits(p - std::floor(p))) << std::hexfloat << p;
        EXPECT_EQ(bits(fxLfoSineArgument(p)),
                  bits(6.283185307179586 * static_cast<double>(static_cast<float>(p - std::floor(p)))))
            << std::hexfloat << p;
    }
}
} // namespace
