// The three value mappings a bound slider can get: precision travel, the
// generator centre skew and the level law.
#include "ui/foundation/SliderTravel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tembra::ui;

namespace
{
// Each test builds a slider, records or sets its starting state, passes it to one of the three
// configure functions with a parameter ID, and then reads the mapping back through
// proportionOfLengthToValue and valueToProportionOfLength. The functions change the slider in
// place, so a slider that does not qualify is recognised by a mapping that stays as it was. The
// tests share no sliders. The expected curves are worked out from their formulas here rather than
// copied from results, so a change of pivot, scale or centre shows up as a wrong midpoint.
std::unique_ptr<juce::Slider> rotary(double start, double end, double interval, double skew = 1.0)
{
    auto slider = std::make_unique<juce::Slider>(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider->setRange(start, end, interval);
    slider->setSkewFactor(skew);
    return slider;
}

// An absent property reads as false, so a slider that was never flagged and one whose flag was
// removed look the same to the tests.
bool hasPrecisionTravel(const juce::Slider& slider)
{
    return static_cast<bool>(slider.getProperties().getWithDefault("tembraPrecisionTravel", false));
}
} // namespace

TEST(PrecisionTravel, ConvertsAWideLinearMillisecondRangeWithExactEnds)
{
    auto slider = rotary(0.0, 10000.0, 0.1);
    configurePrecisionTravel(*slider, "lfo1DelayMs", "ms");
    ASSERT_TRUE(hasPrecisionTravel(*slider));
    // The ends are compared with EXPECT_EQ because rounding from sinh and asinh must not leave the
    // knob just short of its minimum or maximum.
    EXPECT_EQ(slider->proportionOfLengthToValue(0.0), 0.0);
    EXPECT_EQ(slider->proportionOfLengthToValue(1.0), 10000.0);
    // 10 * sinh(asinh(1000) / 2): the middle of the knob is about 224 ms.
    const double middle = 10.0 * std::sinh(std::asinh(1000.0) / 2.0);
    EXPECT_NEAR(slider->proportionOfLengthToValue(0.5), middle, 1.0e-9);
    // Going from value to proportion and back must return the value. The tolerance scales with the
    // range: 1e-9 of 10000 is 0.00001 ms.
    for (const double v : { 0.5, 10.0, 224.0, 3000.0 })
        EXPECT_NEAR(slider->proportionOfLengthToValue(slider->valueToProportionOfLength(v)), v, 1.0e-9 * 10000.0);
    // Values outside the range clamp to the ends of the travel instead of extrapolating the curve.
    EXPECT_EQ(slider->valueToProportionOfLength(-5.0), 0.0);
    EXPECT_EQ(slider->valueToProportionOfLength(20000.0), 1.0);
    EXPECT_DOUBLE_EQ(slider->getInterval(), 0.1);
    slider->setValue(123.456, juce::dontSendNotification);
    EXPECT_NEAR(slider->getValue(), 123.5, 1.0e-9) << "snapping keeps the old interval";
}

TEST(PrecisionTravel, LeavesRangesThatDoNotQualifyAlone)
{
    struct Case
    {
        const char* name;
        double start, end, skew;
        const char* id;
        const char* unit;
    };
    // The rows fail for different reasons. In the fourth, 16 x 40 is 640 and the end is 600, so
    // the range is too narrow although it passes 500.
    const Case cases[] = {
        { "end below 500", 0.0, 100.0, 1.0, "lfo1DelayMs", "ms" },
        { "skewed", 0.0, 10000.0, 0.3, "lfo1DelayMs", "ms" },
        { "Hz from -5", -5.0, 20000.0, 1.0, "someCutoffHz", "Hz" },
        { "end below 16 x start", 40.0, 600.0, 1.0, "someCutoffHz", "Hz" },
        { "neither Hz nor ms", 0.0, 10000.0, 1.0, "someAmount", "%" },
    };
    for (const auto& c : cases)
    {
        auto slider = rotary(c.start, c.end, 0.01, c.skew);
        // The flag is set beforehand so that the test can tell removing it from never adding it.
        slider->getProperties().set("tembraPrecisionTravel", true);
        // The midpoint is read before the call because it differs by row: the skewed row does not
        // have its middle at 5000.
        const double before = slider->proportionOfLengthToValue(0.5);
        configurePrecisionTravel(*slider, c.id, c.unit);
        EXPECT_FALSE(hasPrecisionTravel(*slider)) << c.name << ": a stale flag is removed";
        EXPECT_DOUBLE_EQ(slider->proportionOfLengthToValue(0.5), before) << c.name;
    }

    juce::Slider linear(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    linear.setRange(0.0, 10000.0, 0.1);
    configurePrecisionTravel(linear, "lfo1DelayMs", "ms");
    EXPECT_FALSE(hasPrecisionTravel(linear)) << "only rotary sliders";
}

TEST(PrecisionTravel, FindsTheUnitInTheIdAndUsesTheVectorPivots)
{
    auto hz = rotary(20.0, 20000.0, 0.01);
    // The unit argument is empty, so the unit has to come from the ID.
    configurePrecisionTravel(*hz, "filter2CutoffHzV54", "");
    EXPECT_TRUE(hasPrecisionTravel(*hz)) << "version suffix stripped, the base ends with Hz";

    auto ms = rotary(0.0, 2000.0, 0.1);
    configurePrecisionTravel(*ms, "fxSlot1ZadedSmooth", "");
    EXPECT_TRUE(hasPrecisionTravel(*ms));

    // The pitch-ratio pivot sits at 1: the middle of a 0.25..4 range is near it.
    auto ratio = rotary(0.25, 4.0, 0.0001);
    configurePrecisionTravel(*ratio, "osc1VectorPitchRatioV91", "");
    ASSERT_TRUE(hasPrecisionTravel(*ratio)) << "listed IDs skip the width rules";
    // This ID uses a pivot of 1 and a scale of 0.0125. The ends give asinh(-60) = -4.79 and
    // asinh(240) = 6.17, a span of 10.96. At 0.4 the argument is about -0.40, which maps to
    // roughly 0.995, just under the pivot.
    const double a = std::asinh((0.25 - 1.0) / 0.0125);
    const double span = std::asinh((4.0 - 1.0) / 0.0125) - a;
    EXPECT_NEAR(ratio->proportionOfLengthToValue(0.4), 1.0 + 0.0125 * std::sinh(a + 0.4 * span), 1.0e-9);
}

TEST(GeneratorInteraction, CentresTheTypicalValueOrSkipsIt)
{
    struct Case
    {
        const char* id;
        double start, end, centre;
        int role;
    };
    const Case cases[] = {
        { "attackMs", 0.0, 5000.0, 250.0, 0 },
        { "env3AttackMs", 0.0, 20000.0, 250.0, 5 },
        { "lfo2DelayMsV7", 0.0, 10000.0, 250.0, 3 },
        { "lfo1SlewMs", 0.0, 1000.0, 10.0, 1 },
        { "lfo1RateHz", 0.01, 20.0, 1.0, 1 },
    };
    for (const auto& c : cases)
    {
        auto slider = rotary(c.start, c.end, 0.001);
        slider->getProperties().set("tembraPrecisionTravel", true);
        configureGeneratorInteraction(*slider, c.id);
        // The tolerance follows the end of the range, from 0.00002 for the 20 Hz row to 0.02 for
        // the 20000 ms row.
        EXPECT_NEAR(slider->proportionOfLengthToValue(0.5), c.centre, 1.0e-6 * c.end) << c.id;
        // The centre skew and precision travel exclude each other, so the flag set above must be
        // gone.
        EXPECT_FALSE(hasPrecisionTravel(*slider)) << c.id;
        EXPECT_EQ(static_cast<int>(slider->getProperties()["accentRole"]), c.role) << c.id;
        EXPECT_EQ(slider->getMinimum(), c.start);
        EXPECT_EQ(slider->getMaximum(), c.end);
    }

    // A centre equal to the start would ask for a skew that cannot exist, so the range stays
    // linear and its middle is (1 + 20) / 2 = 10.5.
    auto rate = rotary(1.0, 20.0, 0.001);
    configureGeneratorInteraction(*rate, "lfo3RateHz");
    EXPECT_DOUBLE_EQ(rate->proportionOfLengthToValue(0.5), 10.5) << "centre 1 is not strictly inside 1..20";

    auto release = rotary(0.0, 10000.0, 0.1);
    configureGeneratorInteraction(*release, "env2ReleaseMs");
    EXPECT_TRUE(release->getTooltip().startsWith("Release runs from the current envelope level to zero"));

    // An ID that names no generator is left alone: the middle stays linear and no accent role is
    // written.
    auto other = rotary(0.0, 10000.0, 0.1);
    configureGeneratorInteraction(*other, "filterCutoffHz");
    EXPECT_DOUBLE_EQ(other->proportionOfLengthToValue(0.5), 5000.0);
    EXPECT_FALSE(other->getProperties().contains("accentRole"));
}

TEST(LevelInteraction, MapsTheEndsExactlyAndOnlyForSourceGains)
{
    auto gain = rotary(-100.0, 0.0, 0.01);
    configureLevelInteraction(*gain, "osc3Gain");
    EXPECT_EQ(gain->proportionOfLengthToValue(0.0), -100.0);
    EXPECT_EQ(gain->proportionOfLengthToValue(1.0), 0.0);
    EXPECT_EQ(gain->valueToProportionOfLength(-100.0), 0.0);
    EXPECT_EQ(gain->valueToProportionOfLength(0.0), 1.0);
    // The law is 40 * log10(c + p * (1 - c)). With c = 10^(-100/40), p = 0 gives -100 dB and p = 1
    // gives 0 dB. Half travel lands near -12 dB, where a linear slider would give -50.
    const double c = std::pow(10.0, -2.5);
    EXPECT_NEAR(gain->proportionOfLengthToValue(0.5), 40.0 * std::log10(c + 0.5 * (1.0 - c)), 1.0e-9);
    EXPECT_NEAR(gain->valueToProportionOfLength(gain->proportionOfLengthToValue(0.3)), 0.3, 1.0e-9);

    auto other = rotary(-100.0, 0.0, 0.01);
    // An ID with the same form but another oscillator number keeps the linear middle.
    configureLevelInteraction(*other, "osc5Gain");
    EXPECT_DOUBLE_EQ(other->proportionOfLengthToValue(0.5), -50.0);
}
