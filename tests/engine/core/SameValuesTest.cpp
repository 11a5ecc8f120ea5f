// Element-wise float equality without an early exit: the same answer as ==
// on the arrays, wherever the difference lies (the vectorised body or its tail).
#include "engine/core/SameValues.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tembra;

TEST(SameValues, AnswersAsArrayEqualityAtEveryPosition)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Change
    {
        float from, to;
        bool same;
    };
    // A byte comparison would get two of these wrong: 0.0 equals -0.0, and NaN differs even from
    // itself. 1.0e-45 is subnormal and must not be taken for zero.
    const Change changes[] = {
        { 1.0f, 1.0f, true },    { 1.0f, 1.0000001f, false }, { 0.0f, -0.0f, true }, { nan, nan, false },
        { 1.0f, nan, false },    { inf, inf, true },          { inf, -inf, false },  { 1.0e-45f, 0.0f, false },
    };
    // 23 is not a multiple of four or eight, so a vector loop leaves a tail: with eight lanes, 16
    // elements in the body and seven after it.
    for (std::size_t at = 0; at < 23; ++at)
        for (const auto& c : changes)
        {
            std::array<float, 23> a {}, b {};
            for (std::size_t i = 0; i < a.size(); ++i)
                a[i] = b[i] = static_cast<float>(i) * 0.25f - 2.0f;
            a[at] = c.from;
            b[at] = c.to;
            EXPECT_EQ(sameValues(a, b), c.same) << "at " << at << ": " << c.from << " against " << c.to;
            EXPECT_EQ(sameValues(a, b), a == b);
        }
}

TEST(SameValues, TakesNestedArraysFlat)
{
    std::array<std::array<float, 3>, 4> a {}, b {};
    EXPECT_TRUE(sameValues(a, b));
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t t = 0; t < 3; ++t)
        {
            // A fresh copy each time, so exactly one element differs. The -0.0 step shows that
            // nested arrays are compared by value too.
            auto c = b;
            c[i][t] = 0.5f;
            EXPECT_FALSE(sameValues(a, c)) << i << ", " << t;
            c[i][t] = -0.0f;
            EXPECT_TRUE(sameValues(a, c)) << i << ", " << t;
        }
}
