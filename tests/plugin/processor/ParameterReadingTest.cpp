// The reading rules of the parameter snapshot.
#include "plugin/processor/ParameterReading.h"

#include <gtest/gtest.h>

#include <limits>

namespace sn = tembra::snapshot;

TEST(ParameterReading, SwitchesTurnOnAtHalf)
{
    EXPECT_TRUE(sn::flag(0.5f));
    EXPECT_FALSE(sn::flag(0.4999f));
    // A comparison with NaN is false, so a NaN reads as off.
    EXPECT_FALSE(sn::flag(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(sn::flag(1.5f));
}

TEST(ParameterReading, ChoicesAndCountsClampToTheirEntries)
{
    struct Case { float value; int lo, hi, trunc, nearest; };
    // The last two columns differ in rounding: 2.7 is cut to 2 but rounds to 3, and halves round
    // away from zero, so -0.5 gives -1. 1.0e12 does not fit an int, so it has to be limited before
    // the conversion.
    const Case cases[] = {
        { 2.7f, 0, 4, 2, 3 },   { 9.0f, 0, 4, 4, 4 },     { -3.2f, 0, 4, 0, 0 },
        { -0.5f, -2, 2, 0, -1 }, { 2.5f, 0, 9, 2, 3 },    { 1.0e12f, 0, 33, 33, 33 },
        { std::numeric_limits<float>::quiet_NaN(), 0, 4, 0, 0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(sn::truncClamp(c.value, c.lo, c.hi), c.trunc) << c.value;
        EXPECT_EQ(sn::nearestClamp(c.value, c.lo, c.hi), c.nearest) << c.value;
    }
}

TEST(ParameterReading, MaskBitsUnpackPerOscillatorFlags)
{
    // 5 is binary 101, so bits 0 and 2 are set. Four flags allow at most 15; unclamped, 99 (binary
    // 1100011) would have bit 3 clear.
    EXPECT_TRUE(sn::maskBit(5.0f, 4, 0));
    EXPECT_FALSE(sn::maskBit(5.0f, 4, 1));
    EXPECT_TRUE(sn::maskBit(5.0f, 4, 2));
    EXPECT_TRUE(sn::maskBit(99.0f, 4, 3)) << "clamped to 15";
    EXPECT_FALSE(sn::maskBit(-1.0f, 4, 0));
}

TEST(ParameterReading, GainsHaveTheirFloors)
{
    // -30 dB is held at -24 dB, and the next line shows the same limit upwards: 30 dB gives 15.85,
    // the gain of 24 dB, and not 31.6.
    EXPECT_FLOAT_EQ(sn::dbToGainFloor24(-30.0f), 0.06309573f);
    EXPECT_NEAR(sn::dbToGainFloor24(30.0f), 15.848932f, 1.0e-4f);
    EXPECT_FLOAT_EQ(sn::dbToGainSilentAt(-100.0f, -100.0f), 0.0f);
    EXPECT_NEAR(sn::dbToGainSilentAt(-99.0f, -100.0f), 1.122e-5f, 1.0e-8f);
    EXPECT_NEAR(sn::dbToGain(-6.0f), 0.5011872f, 1.0e-6f);
    EXPECT_FLOAT_EQ(sn::dbToGain(0.0f), 1.0f);
}

TEST(ParameterReading, FiniteTestReplacesOnlyNonFiniteValues)
{
    EXPECT_EQ(sn::finiteOr(std::numeric_limits<float>::infinity(), 2.0f), 2.0f);
    EXPECT_EQ(sn::finiteOr(-7.0f, 2.0f), -7.0f);
    EXPECT_EQ(sn::clampFloat(5.0f, 0.0f, 1.0f), 1.0f);
}
