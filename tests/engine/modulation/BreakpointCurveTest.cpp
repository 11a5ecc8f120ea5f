// Breakpoint curves: both evaluation forms at the worked points and edges.
#include "engine/modulation/BreakpointCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tembra::BreakpointCurve;

namespace
{
// A straight or bent line from (0, 0) to (1, 1). The shape sits on the first point because a
// segment takes its bend from the point where it starts.
BreakpointCurve line(float shape)
{
    BreakpointCurve c {};
    c.pointCount = 2;
    c.pointX[0] = 0.0f; c.pointY[0] = 0.0f; c.pointShape[0] = shape;
    c.pointX[1] = 1.0f; c.pointY[1] = 1.0f;
    return c;
}
} // namespace

// Without points the two forms differ: evaluate gives 0, evaluateTransfer passes its input
// through, clamped to 0..1 and with NaN as 0.
TEST(BreakpointCurve, EmptyCurveIsZeroOrIdentity)
{
    BreakpointCurve c {};
    for (float x : {-0.5f, 0.0f, 0.3f, 1.0f, 2.0f})
        EXPECT_EQ(c.evaluate(x), 0.0f);
    EXPECT_FLOAT_EQ(c.evaluateTransfer(0.3f), 0.3f); // unquantised input
    EXPECT_EQ(c.evaluateTransfer(-1.0f), 0.0f);
    EXPECT_EQ(c.evaluateTransfer(5.0f), 1.0f);
    EXPECT_EQ(c.evaluateTransfer(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    // A negative count is treated as an empty curve.
    c.pointCount = -3;
    EXPECT_EQ(c.evaluate(0.5f), 0.0f);
}

TEST(BreakpointCurve, LinearDiagonalGivesInput)
{
    const auto c = line(0.0f);
    for (float x : {0.0f, 0.1f, 0.25f, 0.5f, 0.77f, 1.0f})
    {
        EXPECT_FLOAT_EQ(c.evaluate(x), x);
        // The transfer form first rounds its input down to a multiple of 1/65535: 0.5 becomes
        // 32767/65535, about 0.499992.
        const double q = std::floor(static_cast<double>(x) * 65535.0) / 65535.0;
        EXPECT_FLOAT_EQ(c.evaluateTransfer(x), static_cast<float>(q));
    }
}

TEST(BreakpointCurve, BendAtWorkedPoint)
{
    // Shape 5 at x = 0.5: expm1(2.5) / expm1(5) ~ 0.0758 in both forms.
    const auto c = line(5.0f);
    const float expected = static_cast<float>(std::expm1(2.5) / std::expm1(5.0));
    EXPECT_NEAR(expected, 0.0758f, 1e-4f);
    EXPECT_NEAR(c.evaluate(0.5f), expected, 1e-6f);
    EXPECT_NEAR(c.evaluateTransfer(0.5f), expected, 1e-4f);
    // The waveform form clamps the bend to 20; the transfer form allows 1000.
    EXPECT_FLOAT_EQ(line(500.0f).evaluate(0.5f), line(20.0f).evaluate(0.5f));
    // At x = 0.9 a bend of 500 gives about exp(-50). Clamped to 20 it would give about exp(-2) =
    // 0.135 and fail, so this line tells the two limits apart.
    EXPECT_LT(line(500.0f).evaluateTransfer(0.9f), 1e-10f);
    EXPECT_GT(line(-500.0f).evaluateTransfer(0.1f), 0.99f);
}

// Shapes 999 and -999 are steps, not strong bends: the bend formula would give about 0.98 at
// 0.99999, where exactly 0 is expected. 999 jumps at the end of the segment, -999 on the first
// quantised step after its start.
TEST(BreakpointCurve, TransferSteps)
{
    const auto end = line(999.0f);
    EXPECT_EQ(end.evaluateTransfer(0.0f), 0.0f);
    EXPECT_EQ(end.evaluateTransfer(0.5f), 0.0f);
    EXPECT_EQ(end.evaluateTransfer(0.99999f), 0.0f);
    EXPECT_EQ(end.evaluateTransfer(1.0f), 1.0f);

    const auto start = line(-999.0f);
    EXPECT_EQ(start.evaluateTransfer(0.0f), 0.0f);
    EXPECT_EQ(start.evaluateTransfer(0.5f / 65535.0f), 0.0f); // quantises to 0
    EXPECT_EQ(start.evaluateTransfer(1.5f / 65535.0f), 1.0f);
    EXPECT_EQ(start.evaluateTransfer(0.5f), 1.0f);
}

TEST(BreakpointCurve, EqualXIsAVerticalJumpAndEndsHold)
{
    BreakpointCurve c {};
    c.pointCount = 4;
    const float xs[] = {0.0f, 0.5f, 0.5f, 1.0f};
    const float ys[] = {0.0f, 0.2f, 0.8f, 1.0f};
    for (int i = 0; i < 4; ++i)
    {
        c.pointX[static_cast<size_t>(i)] = xs[i];
        c.pointY[static_cast<size_t>(i)] = ys[i];
    }
    EXPECT_NEAR(c.evaluate(0.25f), 0.1f, 1e-6f);
    // At the shared x the later point wins, so the value is 0.8 and not 0.2.
    EXPECT_NEAR(c.evaluate(0.5f), 0.8f, 1e-6f); // skipped zero-width segment
    EXPECT_NEAR(c.evaluate(0.75f), 0.9f, 1e-6f);
    EXPECT_EQ(c.evaluate(2.0f), 1.0f);
    EXPECT_EQ(c.evaluateTransfer(2.0f), 1.0f);
    // Before the first point: first y, not clamped in the transfer form.
    BreakpointCurve d = line(0.0f);
    d.pointX[0] = 0.5f;
    d.pointY[0] = -0.4f;
    EXPECT_EQ(d.evaluate(0.1f), -0.4f);
    EXPECT_EQ(d.evaluateTransfer(0.1f), -0.4f);
    // Output of a segment is clamped to 0..1 in the transfer form only.
    BreakpointCurve e = line(0.0f);
    e.pointY[1] = 3.0f;
    // The last y of 3 passes through evaluate, while the transfer form cuts 0.9 x 3 = 2.7 to 1.
    EXPECT_FLOAT_EQ(e.evaluate(1.0f), 3.0f);
    EXPECT_EQ(e.evaluateTransfer(0.9f), 1.0f);
}

// The 32 points lie on the diagonal with the last at x = 1, so a count of 1000 has to give the
// same values as a count of 32. 0.5 falls midway between points 15 and 16.
TEST(BreakpointCurve, CountsAboveMaximumReadOnly32Points)
{
    BreakpointCurve c {};
    c.pointCount = 1000;
    for (int i = 0; i < 32; ++i)
    {
        c.pointX[static_cast<size_t>(i)] = static_cast<float>(i) / 31.0f;
        c.pointY[static_cast<size_t>(i)] = static_cast<float>(i) / 31.0f;
    }
    EXPECT_FLOAT_EQ(c.evaluate(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(c.evaluate(5.0f), 1.0f);
    // Single point: its y everywhere.
    c.pointCount = 1;
    EXPECT_EQ(c.evaluate(0.7f), 0.0f);
    EXPECT_EQ(c.evaluateTransfer(0.7f), 0.0f);
}

TEST(BreakpointCurve, NonFiniteShapeStaysFinite)
{
    // A NaN shape behaves as a straight line in evaluate; the transfer form is held only to a
    // finite result.
    const auto c = line(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(c.evaluate(0.5f), 0.5f);
    EXPECT_TRUE(std::isfinite(c.evaluateTransfer(0.5f)));
}
