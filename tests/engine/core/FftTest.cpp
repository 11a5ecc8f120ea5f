// Radix-2 FFT: against a direct DFT, round trip, and no allocation per call.
#include "engine/core/Fft.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace
{
// A fixed seed gives the same signal on each run. The braced list draws the real part before the
// imaginary part.
std::vector<std::complex<double>> randomSignal(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<std::complex<double>> x(static_cast<std::size_t>(n));
    for (auto& v : x)
        v = {dist(rng), dist(rng)};
    return x;
}
} // namespace

TEST(Fft, MatchesDirectDftForEverySmallSize)
{
    for (int n : {2, 4, 8, 64, 256})
    {
        const auto x = randomSignal(n, 7u + static_cast<unsigned>(n));
        for (bool inverse : {false, true})
        {
            std::vector<std::complex<double>> y = x;
            tembra::Fft fft(n);
            fft.transform(y, inverse);
            // Fixes the convention: the forward transform uses the negative exponent and no
            // scaling, the inverse the positive exponent and a division by n.
            const double sign = inverse ? 1.0 : -1.0;
            for (int k = 0; k < n; ++k)
            {
                std::complex<double> sum;
                // Reducing j * k modulo n keeps the angle within one turn, so the reference sum
                // loses no precision to large arguments. For n = 256 and j = k = 255, 65025
                // becomes 1.
                for (int j = 0; j < n; ++j)
                    sum += x[static_cast<std::size_t>(j)]
                        * std::polar(1.0, sign * 2.0 * std::numbers::pi * ((j * k) % n) / n);
                if (inverse)
                    sum /= static_cast<double>(n);
                EXPECT_NEAR(std::abs(sum - y[static_cast<std::size_t>(k)]), 0.0, 1e-12) << n << " " << k;
            }
        }
    }
}

TEST(Fft, RoundTripOf2048PointsIsExactToRounding)
{
    const auto x = randomSignal(2048, 3u);
    auto y = x;
    tembra::Fft fft(2048);
    fft.transform(y, false);
    // The inverse already divides by n, so the pair returns the input without further scaling.
    fft.transform(y, true);
    double worst = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
        worst = std::max(worst, std::abs(x[i] - y[i]));
    EXPECT_LT(worst, 1e-14);
}

TEST(Fft, PureToneLandsInOneBin)
{
    const int n = 2048;
    std::vector<std::complex<double>> x(n);
    // 37 whole cycles fit the block, so nothing leaks into neighbouring bins. A real cosine splits
    // evenly between bins 37 and 2011, each with magnitude 1024.
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = std::cos(2.0 * std::numbers::pi * 37.0 * i / n);
    tembra::Fft(n).transform(x, false);
    for (int k = 0; k < n; ++k)
    {
        const double expected = (k == 37 || k == n - 37) ? n / 2.0 : 0.0;
        EXPECT_NEAR(std::abs(x[static_cast<std::size_t>(k)]), expected, 1e-9) << k;
    }
}

TEST(Fft, RejectsOtherLengthsAndLeavesDataAlone)
{
    tembra::Fft fft;
    // 1 is a power of two but is still refused; 3 and 1000 are positive but not powers of two.
    for (int bad : {-4, 0, 1, 3, 1000})
    {
        EXPECT_FALSE(fft.prepare(bad)) << bad;
        EXPECT_EQ(fft.size(), 0);
    }
    // A working two-point transform would give (4, 6) and (-2, -2), so unchanged values show that
    // an unprepared object does nothing.
    std::vector<std::complex<double>> x {{1.0, 2.0}, {3.0, 4.0}};
    fft.transform(x, false);
    EXPECT_EQ(x[0], std::complex<double>(1.0, 2.0));
    EXPECT_EQ(x[1], std::complex<double>(3.0, 4.0));
}

TEST(Fft, TransformDoesNotAllocate)
{
    tembra::Fft fft(4096);
    auto x = randomSignal(4096, 11u);
    // The guard starts after the tables and the signal exist, so only the two transform calls are
    // counted.
    tembra::test::AllocationGuard guard;
    fft.transform(x, false);
    fft.transform(x, true);
    EXPECT_EQ(guard.allocations(), 0u);
}
