// The partial loop's two kernels (portable, and 256-bit where the processor
// has AVX2) give the same sums and phases bit for bit, at every count, for
// windowed and plain ratios, with partials above the guard and phases far
// out of range or not finite.
#include "engine/oscillators/sources/ChromaPartialCore.h"
#include "engine/oscillators/sources/PartialSumWide.h"
#include "engine/oscillators/sources/UnitRemainder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using namespace tembra;
using namespace tembra::partialLaw;

TEST(PartialKernels, WideAndPortableKernelsGiveTheSameBits)
{
    if (!wideKernelAvailable())
        GTEST_SKIP() << "this processor has no AVX2: only the portable kernel runs";
    std::mt19937 random(34);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::array<float, 38> c {};
    for (std::size_t k = 0; k < c.size(); ++k)
        c[k] = partialStructureControls[k].defaultValue;
    c[ratioFm] = 0.4f;
    c[windowPosition] = 20.0f;
    c[windowSize] = 30.0f;
    for (const float windowFmAmount : {0.0f, 0.6f})
        for (const int count : {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 100, 511, 512})
        {
            c[windowFm] = windowFmAmount;
            c[Control::ratio] = 0.5f + static_cast<float>(unit(random));
            RatioTable table;
            table.update(c.data(), false);
            table.begin({c.data(), 0.37, 4000.0 / 220.0, false});
            std::vector<double> phases(maxPartials);
            std::vector<float> amplitudes(maxPartials), mids(maxPartials), sides(maxPartials);
            for (int j = 0; j < maxPartials; ++j)
            {
                const auto k = static_cast<std::size_t>(j);
                phases[k] = unit(random);
                amplitudes[k] = static_cast<float>(unit(random));
                mids[k] = static_cast<float>(unit(random));
                sides[k] = static_cast<float>(unit(random) - 0.5);
            }
            // Far out, not finite, negative and just past the lanes' range.
            const double odd[] = {1.0e12, std::numeric_limits<double>::quiet_NaN(), -3.7, 0x1p31 + 0.25,
                                  std::numeric_limits<double>::infinity(), -0.0};
            for (std::size_t k = 0; k < std::size(odd); ++k)
                if (count > 0)
                    phases[(k * 37 + 5) % static_cast<std::size_t>(count)] = odd[k];
            std::vector<double> portable = phases, wide = phases;
            for (int sample = 0; sample < 6; ++sample)
            {
                // Steps up to ~2.5 cycles: many partials above the guard.
                const double b = 0.0003 + 0.004 * unit(random);
                const double delta = unit(random) - 0.5;
                const PartialSum p = sumPartials(table, b, delta, amplitudes.data(), mids.data(), sides.data(),
                                                 portable.data(), count, PartialKernel::portable);
                const PartialSum w = sumPartials(table, b, delta, amplitudes.data(), mids.data(), sides.data(),
                                                 wide.data(), count, PartialKernel::wide);
                ASSERT_EQ(std::bit_cast<std::uint32_t>(p.mid), std::bit_cast<std::uint32_t>(w.mid))
                    << "count " << count << " sample " << sample;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(p.side), std::bit_cast<std::uint32_t>(w.side))
                    << "count " << count << " sample " << sample;
                for (int j = 0; j < maxPartials; ++j)
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(portable[static_cast<std::size_t>(j)]),
                              std::bit_cast<std::uint64_t>(wide[static_cast<std::size_t>(j)]))
                        << "count " << count << " partial " << j;
            }
        }
}

TEST(PartialKernels, EveryCountsLastPartialsGiveThePortableBits)
{
    // Every count from 1 to 41 with all phases in range (so the wide kernel
    // takes the last one to seven partials itself): sums and phases the
    // portable kernel's, bit for bit; the partials past the count untouched
    // (phases in range and amplitudes set, so a step that took them in
    // would move their phases or the sums).
    if (!wideKernelAvailable())
        GTEST_SKIP() << "this processor has no AVX2: only the portable kernel runs";
    std::mt19937 random(58);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::array<float, 38> c {};
    for (std::size_t k = 0; k < c.size(); ++k)
        c[k] = partialStructureControls[k].defaultValue;
    c[windowPosition] = 20.0f;
    c[windowSize] = 30.0f;
    for (const float modulation : {0.0f, 0.6f})
        for (int count = 1; count <= 41; ++count)
        {
            c[ratioFm] = modulation;
            c[windowFm] = modulation;
            c[Control::ratio] = 0.5f + static_cast<float>(unit(random));
            RatioTable table;
            table.update(c.data(), false);
            table.begin({c.data(), -0.61, 4000.0 / 330.0, false});
            std::vector<double> phases(maxPartials, 0.4375);
            std::vector<float> amplitudes(maxPartials), mids(maxPartials), sides(maxPartials);
            for (int j = 0; j < maxPartials; ++j)
            {
                const auto k = static_cast<std::size_t>(j);
                if (j < count)
                    phases[k] = j % 5 == 0 ? -0.0 : unit(random);
                amplitudes[k] = static_cast<float>(unit(random));
                mids[k] = static_cast<float>(unit(random));
                sides[k] = static_cast<float>(unit(random) - 0.5);
            }
            std::vector<double> portable = phases, wide = phases;
            for (int sample = 0; sample < 4; ++sample)
            {
                // Steps up to ~0.1 cycles: the highest partials above the guard.
                const double b = 0.0003 + 0.006 * unit(random);
                const double delta = unit(random) - 0.5;
                const PartialSum p = sumPartials(table, b, delta, amplitudes.data(), mids.data(), sides.data(),
                                                 portable.data(), count, PartialKernel::portable);
                const PartialSum w = sumPartials(table, b, delta, amplitudes.data(), mids.data(), sides.data(),
                                                 wide.data(), count, PartialKernel::wide);
                ASSERT_EQ(std::bit_cast<std::uint32_t>(p.mid), std::bit_cast<std::uint32_t>(w.mid))
                    << "count " << count << " modulation " << modulation << " sample " << sample;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(p.side), std::bit_cast<std::uint32_t>(w.side))
                    << "count " << count << " modulation " << modulation << " sample " << sample;
                for (int j = 0; j < maxPartials; ++j)
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(portable[static_cast<std::size_t>(j)]),
                              std::bit_cast<std::uint64_t>(wide[static_cast<std::size_t>(j)]))
                        << "count " << count << " partial " << j;
            }
        }
}

TEST(PartialKernels, ReadOffsetIsTheLibraryRemainderBitForBit)
{
    // unitRemainder against std::remainder(x, 1): the ties at +-0.5 and
    // +-1.5, the signed zeros at 0 and +-1, the values next to each edge,
    // far, infinite and NaN inputs, and differences of two phases.
    std::vector<double> xs = {0.0, -0.0, 1.0, -1.0, 2.0, -2.0, 1.0e300, -1.0e300,
                              std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min(),
                              -std::numeric_limits<double>::denorm_min()};
    for (const double edge : {0.5, 1.0, 1.5, 2.5})
        for (const double sign : {1.0, -1.0})
        {
            const double e = sign * edge;
            xs.insert(xs.end(), {e, std::nextafter(e, 10.0), std::nextafter(e, -10.0)});
        }
    std::mt19937 random(7);
    std::uniform_real_distribution<double> phase(0.0, 1.0);
    for (int k = 0; k < 20000; ++k)
        xs.push_back(phase(random) - phase(random));
    for (const double x : xs)
    {
        const double want = std::remainder(x, 1.0);
        const double got = unitRemainder(x);
        if (std::isnan(want))
            EXPECT_TRUE(std::isnan(got)) << x;
        else
            ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want)) << x;
    }
}
