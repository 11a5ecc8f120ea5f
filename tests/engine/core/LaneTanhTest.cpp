// laneTanh and laneTanh8 give the C library's tanhf bits: a seeded sample of all floats,
// and every float near each of its branch and reduction boundaries (zeros,
// sub-normals, 2^-55, 1, 22, the reduction's ranges and each k's edges),
// huge values, infinities and NaNs; in the default mode and with
// flush-to-zero and denormals-are-zero set. (All 2^32 floats:
// tools/lane-tanh-check.)
#include "engine/core/LaneTanh.h"
#include "engine/core/LaneTanh8.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace laneTanhTest
{
float (*volatile libraryTanh)(float) = ::tanhf;

std::vector<std::uint32_t> inputs()
{
    std::vector<std::uint32_t> v;
    std::mt19937 random(0x7a17u);
    for (int i = 0; i < (1 << 21); ++i)
        v.push_back(static_cast<std::uint32_t>(random()));
    auto around = [&v](std::uint32_t b) {
        for (std::uint32_t d = 0; d < 96; ++d)
            for (std::uint32_t sign : { 0u, 0x80000000u })
            {
                v.push_back(sign | ((b + d) & 0x7fffffffu));
                v.push_back(sign | ((b - d) & 0x7fffffffu));
            }
    };
    // tanhf's branches; its expm1f's ranges at u = 2|x| (half the bounds).
    for (std::uint32_t b : { 0x00000000u, 0x00000060u, 0x00400000u, 0x00800000u, 0x24000000u, 0x3f800000u,
                             0x41b00000u, 0x7f7fffa0u, 0x7f800000u, 0x7fc00000u, 0x7fffffa0u, 0x32800000u,
                             0x3e317218u, 0x3f051592u, 0x4115b844u })
        around(b);
    // Each k's edges: 2|x| = (k - 1/2) ln 2.
    for (int k = -3; k <= 64; ++k)
        around(std::bit_cast<std::uint32_t>(std::fabs(static_cast<float>((k - 0.5) * std::log(2.0) / 2.0))));
    while (v.size() % 8 != 0)
        v.push_back(0u);
    return v;
}

void fourLanes(const float* in, float* out)
{
    _mm_store_ps(out, tembra::laneTanh(_mm_load_ps(in)));
    _mm_store_ps(out + 4, tembra::laneTanh(_mm_load_ps(in + 4)));
}

[[gnu::target("avx2")]] void eightLanes(const float* in, float* out)
{
    _mm256_store_ps(out, tembra::laneTanh8(_mm256_load_ps(in)));
}

std::size_t mismatches(const std::vector<std::uint32_t>& v, void (*lanes)(const float*, float*))
{
    std::size_t wrong = 0;
    alignas(32) float in[8], out[8];
    for (std::size_t i = 0; i < v.size(); i += 8)
    {
        for (std::size_t j = 0; j < 8; ++j)
            in[j] = std::bit_cast<float>(v[i + j]);
        lanes(in, out);
        for (std::size_t j = 0; j < 8; ++j)
            if (std::bit_cast<std::uint32_t>(out[j]) != std::bit_cast<std::uint32_t>(libraryTanh(in[j])))
            {
                if (wrong++ < 5)
                    ADD_FAILURE() << std::hex << "input 0x" << v[i + j];
            }
    }
    return wrong;
}

TEST(LaneTanh, LibraryBitsOverSampleAndBoundaries)
{
    const auto v = inputs();
    const bool eight = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
    for (auto lanes : { fourLanes, eightLanes })
    {
        if (lanes == eightLanes && !eight)
            continue;
        SCOPED_TRACE(lanes == eightLanes ? "eight lanes" : "four lanes");
        EXPECT_EQ(mismatches(v, lanes), 0u);
        const unsigned mode = _mm_getcsr();
        _mm_setcsr(mode | 0x8040u); // flush-to-zero, denormals-are-zero
        const std::size_t flushed = mismatches(v, lanes);
        _mm_setcsr(mode);
        EXPECT_EQ(flushed, 0u);
    }
}
} // namespace laneTanhTest
