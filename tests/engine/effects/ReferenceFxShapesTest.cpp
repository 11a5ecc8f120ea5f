// Drive shaper curve table: the measured rows, zero at input 0, the stated
// character of the shapes, smoothness and the bilinear read.
#include "engine/effects/ReferenceFxShapes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace tembra;

// Samples of the telling inputs -3, -1.5, -0.375, 0, 0.375, 1.5, 3.
constexpr int tellingSamples[7] = {0, 256, 448, 512, 576, 768, 1024};

// One measured curve. The shape counts from 1 and the curve from 0, and values[j] belongs to
// tellingSamples[j], so the two arrays must keep the same order.
struct Row
{
    int shape, curve;
    float values[7];
};

// Needs no state of its own; it only carries a Row into each run of the test.
class TellingRows : public ::testing::TestWithParam<Row>
{
};

TEST_P(TellingRows, MatchTheMeasuredValues)
{
    const auto row = GetParam();
    // The table index counts shapes from 0, hence shape - 1. The tolerance matches the four
    // decimals to which the rows are written.
    for (int j = 0; j < 7; ++j)
        EXPECT_NEAR(referenceFxShapePoint(row.shape - 1, row.curve, tellingSamples[j]), row.values[j], 1e-4f)
            << "shape " << row.shape << " curve " << row.curve << " point " << j;
}

// The three rows of shape 13 are equal on purpose: at these points its curve does not change with
// drive. Shape 10 is negative on both sides because it is even.
INSTANTIATE_TEST_SUITE_P(
    Table, TellingRows,
    ::testing::Values(Row {1, 0, {-0.8251f, -0.7499f, -0.1875f, 0.0f, 0.1875f, 0.7499f, 0.8251f}},
                      Row {1, 8, {-0.8148f, -0.8139f, -0.7851f, 0.0f, 0.8056f, 0.8344f, 0.8353f}},
                      Row {6, 0, {-1.4763f, -0.7499f, -0.1875f, 0.0f, 0.1875f, 0.7499f, 1.4997f}},
                      Row {7, 0, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
                      Row {10, 0, {-0.8241f, -0.7489f, -0.1865f, 0.0f, -0.1865f, -0.7489f, -0.8241f}},
                      Row {13, 0, {-1.2163f, -0.8345f, -0.1826f, 0.0f, 0.1676f, 0.5923f, 0.4301f}},
                      Row {13, 5, {-1.2163f, -0.8345f, -0.1826f, 0.0f, 0.1676f, 0.5923f, 0.4301f}},
                      Row {13, 8, {-1.2163f, -0.8345f, -0.1826f, 0.0f, 0.1676f, 0.5923f, 0.4301f}}));

TEST(ReferenceFxShapes, EveryCurvePassesZeroIsFiniteAndSmooth)
{
    for (int s = 0; s < referenceFxShapeCount; ++s)
        for (int c = 0; c < referenceFxCurveCount; ++c)
        {
            // Sample 512 is input 0, since -3 + 6 * 512 / 1024 = 0. The match is exact, with no
            // tolerance.
            EXPECT_EQ(referenceFxShapePoint(s, c, 512), 0.0f) << s << "/" << c;
            // A failed ASSERT ends the whole test, so later shapes then go unchecked. The step
            // limit of 0.05 below allows a slope of about 8.5.
            for (int i = 0; i < referenceFxCurvePoints; ++i)
                ASSERT_TRUE(std::isfinite(referenceFxShapePoint(s, c, i)));
            // No jumps: neighbouring points stay close (step of the input is 6/1024).
            for (int i = 1; i < referenceFxCurvePoints; ++i)
                ASSERT_LT(std::fabs(referenceFxShapePoint(s, c, i) - referenceFxShapePoint(s, c, i - 1)), 0.05f)
                    << "shape " << s + 1 << " curve " << c << " point " << i;
        }
}

TEST(ReferenceFxShapes, ShapeCharacters)
{
    // Shape 10 is even, shapes 4, 8, 9 and 12 are strongly asymmetric.
    for (int i = 0; i <= 512; i += 16)
        EXPECT_FLOAT_EQ(referenceFxShapePoint(9, 3, 512 + i), referenceFxShapePoint(9, 3, 512 - i));
    for (int shape : {4, 8, 9, 12})
    {
        // Samples 1024 and 0 are inputs 3 and -3. An odd shape would give up = -down and a sum of
        // 0, as shape 1 does at curve 0: 0.8251 - 0.8251.
        const float up = referenceFxShapePoint(shape - 1, 4, 1024), down = referenceFxShapePoint(shape - 1, 4, 0);
        EXPECT_GT(std::fabs(up + down), 0.25f) << shape;
    }
    // Most shapes have slope 0.5 around zero at drive 0.
    for (int shape : {1, 2, 3, 4, 5, 6, 8, 9, 11, 12, 14, 15, 16})
    {
        // Central difference over two steps of 6/1024, hence 12/1024. Even shape 10 would give 0
        // here, and shape 7 is flat, so neither is listed.
        const float slope = (referenceFxShapePoint(shape - 1, 0, 513) - referenceFxShapePoint(shape - 1, 0, 511)) / (12.0f / 1024.0f);
        EXPECT_NEAR(slope, 0.5f, 0.02f) << shape;
    }
}

TEST(ReferenceFxShapes, BilinearReadBetweenCurvesAndPoints)
{
    // Exactly on a point and a curve.
    EXPECT_FLOAT_EQ(referenceFxShapeValue(0, 1.5, 0.0), referenceFxShapePoint(0, 0, 768));
    // Drive 0 to 1 spans curves 0 to 8, so 1.0 lands on the last curve.
    EXPECT_NEAR(referenceFxShapeValue(0, 1.5, 1.0), referenceFxShapePoint(0, 8, 768), 1e-6f);
    // Halfway between curves 2 and 3 and between two points.
    const double x = -3.0 + 6.0 * 700.5 / 1024.0;
    // Both fractions are 0.5, so each of the four corners weighs 0.5 * 0.5 = 0.25.
    const float expected = 0.25f * (referenceFxShapePoint(4, 2, 700) + referenceFxShapePoint(4, 2, 701)
                                    + referenceFxShapePoint(4, 3, 700) + referenceFxShapePoint(4, 3, 701));
    EXPECT_NEAR(referenceFxShapeValue(4, x, 2.5 / 8.0), expected, 1e-4f);
    // A NaN input must still give a finite value, as NaN has no valid table position.
    EXPECT_TRUE(std::isfinite(referenceFxShapeValue(2, std::nan(""), 0.5)));
}
} // namespace
