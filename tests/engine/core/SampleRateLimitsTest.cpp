// Sample rate range: every rate a host or a caller may pass ends up usable.
#include "engine/core/SampleRateLimits.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tembra;

TEST(SampleRateLimits, BringsEveryRateIntoRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double rate, lowest, expected;
    };
    // NaN fails each ordered comparison, so a plain range test could let it through; here it must
    // become the lowest rate. That bound comes from the caller: 4000 rises to 8000 only because
    // 8000 was passed.
    const Case cases[] = {
        { 48000.0, 1.0, 48000.0 },   { 0.0, 1.0, 1.0 },       { -44100.0, 1.0, 1.0 },
        { nan, 1.0, 1.0 },           { inf, 1.0, maxSampleRate }, { -inf, 1.0, 1.0 },
        { 1.0e9, 1.0, maxSampleRate }, { 4000.0, 8000.0, 8000.0 }, { nan, 8000.0, 8000.0 },
        { 96000.0, 8000.0, 96000.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(clampSampleRate(c.rate, c.lowest), c.expected) << c.rate << " lowest " << c.lowest;
}
