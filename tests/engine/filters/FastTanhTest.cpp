// Fast tanh against the library tanh: accuracy in ulps over the whole float
// range (a strided sweep of every bit pattern plus dense windows around the
// switch between its two ranges and where the result saturates), exact
// sub-normals and signed zeros, infinities, NaN, odd symmetry, and the branch
// and mask forms agreeing bit for bit.
#include "engine/filters/FastTanh.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
using tembra::fastTanh;
using tembra::fastTanhLanes;

// Distance in representable floats (both finite).
std::int64_t ulpDistance(float a, float b)
{
    auto ordered = [](float f) {
        const auto i = static_cast<std::int64_t>(std::bit_cast<std::int32_t>(f));
        return i < 0 ? static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min()) - i : i;
    };
    const std::int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

struct Errors
{
    std::int64_t toRounded = 0; // against tanh in double, rounded once
    std::int64_t toLibrary = 0; // against the single-precision library tanh
    float worst = 0.0f;
};

void check(float x, Errors& e)
{
    const float y = fastTanh(x);
    const std::int64_t rounded = ulpDistance(y, static_cast<float>(std::tanh(static_cast<double>(x))));
    const std::int64_t library = ulpDistance(y, std::tanh(x));
    if (rounded > e.toRounded)
        e.worst = x;
    e.toRounded = std::max(e.toRounded, rounded);
    e.toLibrary = std::max(e.toLibrary, library);
}
} // namespace

TEST(FastTanh, WithinOneUlpOfTheRoundedTanhOverTheWholeRange)
{
    Errors e;
    // Every 4099th bit pattern below infinity, both signs.
    for (std::uint32_t bits = 0; bits < 0x7f800000u; bits += 4099u)
    {
        check(std::bit_cast<float>(bits), e);
        check(-std::bit_cast<float>(bits), e);
    }
    // Dense windows: small arguments, the first table entries, mid range, saturation.
    const float starts[] = { 1.0e-4f, 0.0105f, 0.345f, 1.0f, 4.4f, 8.95f, 9.09f };
    for (float start : starts)
    {
        float x = start;
        for (int i = 0; i < 60000; ++i, x = std::nextafter(x, 100.0f))
            check(x, e);
    }
    EXPECT_LE(e.toRounded, 1) << "worst at " << e.worst;
    EXPECT_LE(e.toLibrary, 3);
}

TEST(FastTanh, SpecialValuesAndSubnormals)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fastTanh(0.0f)), std::bit_cast<std::uint32_t>(0.0f));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fastTanh(-0.0f)), std::bit_cast<std::uint32_t>(-0.0f));
    EXPECT_EQ(fastTanh(inf), 1.0f);
    EXPECT_EQ(fastTanh(-inf), -1.0f);
    EXPECT_EQ(fastTanh(nan), 0.0f);
    EXPECT_EQ(fastTanh(-nan), 0.0f);
    EXPECT_EQ(fastTanh(std::numeric_limits<float>::max()), 1.0f);
    EXPECT_EQ(fastTanh(9.1f), 1.0f);
    EXPECT_EQ(fastTanh(-12.0f), -1.0f);
    // tanh(x) rounds to x for sub-normals and the smallest normals.
    for (std::uint32_t bits = 1; bits < 0x00900000u; bits += 977u)
    {
        const float x = std::bit_cast<float>(bits);
        ASSERT_EQ(fastTanh(x), x) << x;
        ASSERT_EQ(fastTanh(-x), -x) << x;
    }
}

TEST(FastTanh, OddAndTheSameInBothForms)
{
    // Every 4099th bit pattern, NaNs and infinities included.
    int formsDiffer = 0, notOdd = 0;
    float firstDifference = 0.0f;
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 4099u)
    {
        const float x = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        const auto y = std::bit_cast<std::uint32_t>(fastTanh(x));
        if (std::bit_cast<std::uint32_t>(fastTanhLanes(x)) != y && formsDiffer++ == 0)
            firstDifference = x;
        if (x == x && std::bit_cast<std::uint32_t>(fastTanh(-x)) != (y ^ 0x80000000u))
            ++notOdd;
    }
    EXPECT_EQ(formsDiffer, 0) << "first at " << firstDifference;
    EXPECT_EQ(notOdd, 0);
}

// A drive curve that turns back on itself folds the waveform. The ratio form
// wobbles by rounding (up to two ulps); it never falls by more than that, over
// the range up to saturation and over every float across the switch between
// the two forms and into saturation.
TEST(FastTanh, NeverFallsBeyondRounding)
{
    std::int64_t worstFall = 0;
    float worstAt = 0.0f;
    auto step = [&](float x, float& previous) {
        const float y = fastTanh(x);
        if (y < previous && ulpDistance(y, previous) > worstFall)
        {
            worstFall = ulpDistance(y, previous);
            worstAt = x;
        }
        previous = y;
    };
    float previous = -1.0f;
    for (float x = -10.0f; x <= 10.0f; x += 1.0e-4f)
        step(x, previous);
    for (const float start : { 0.3f, 8.9f })
    {
        previous = fastTanh(start);
        for (float x = start; x <= start + 0.3f; x = std::nextafter(x, 10.0f))
            step(x, previous);
    }
    EXPECT_LE(worstFall, 2) << "ulps, at " << worstAt;
}
