// Number and unit text of the controls, and the value a control displays.
#include "ui/foundation/ControlValueText.h"

#include <gtest/gtest.h>

using tembra::ui::displayedParameterValue;
using tembra::ui::formatControlNumber;
using tembra::ui::formatControlValue;

namespace
{
struct TextCase
{
    double value;
    double step;
    const char* unit;
    bool unitAware;
    const char* expected;
};
} // namespace

TEST(ControlValueText, TableOfCases)
{
    const TextCase cases[] = {
        { 2.50, 0.01, "", false, "2.5" },            // trailing zero stripped
        { -0.0001, 0.01, "", false, "0" },           // "-0" reads as "0"
        { -0.4, 1.0, "", false, "0" },               // no decimals, "-0" again
        { 3.0, 1.0, "", false, "3" },                // no point left behind
        { 1.23456, 0.0, "", false, "1.235" },        // step 0: three decimals
        { 0.9, 0.3, "", false, "0.9" },              // 0.3 needs one decimal
        { 0.1234567, 1.0e-7, "", false, "0.123457" }, // no step fits: six
        { 12.0, 0.25, "", false, "12" },
        { 1.0e12, 1.0, "", false, "1000000000000" }, // never scientific
        { 999.4, 0.1, "Hz", true, "999.4 Hz" },
        { 1000.0, 0.1, "Hz", true, "1 kHz" },
        { 1500.0, 0.01, "Hz", true, "1.5 kHz" },
        { -1500.0, 0.1, "ms", true, "-1.5 s" },
        { 2500.0, 0.1, "ms", true, "2.5 s" },
        { 0.5, 0.001, "%", true, "0.5 %" },           // step raised to 0.1
        { 50.0, 1.0, "%", true, "50 %" },
        { -6.0, 0.01, "dB", true, "-6 dB" },
        { 12.34, 0.01, "ms", true, "12.3 ms" },
        { 150.004, 0.001, "Hz", true, "150 Hz" },     // 100 Hz and more: 0.1
        { 99.123, 0.001, "Hz", true, "99.123 Hz" },   // below 100 Hz: own step
        { 1.2345, 0.001, "x", true, "1.23 x" },
        { 3.25, 0.01, "st", true, "3.25 st" },
        { 1500.0, 0.01, "Hz", false, "1500 Hz" },     // unit-blind text
        { 0.5, 0.001, "%", false, "0.5 %" },
        { 7.0, 1.0, "", true, "7" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatControlValue(c.value, c.step, c.unit, c.unitAware), juce::String(c.expected))
            << c.value << " step " << c.step << " unit '" << c.unit << "' aware " << c.unitAware;
    EXPECT_EQ(formatControlNumber(2.5, 0.01), "2.5");
}

TEST(ControlValueText, DisplayedValueIsTheEffectiveValueWhenTheFeedbackWroteOne)
{
    juce::Slider slider;
    slider.setRange(0.0, 10.0, 0.1);
    slider.setValue(4.0, juce::dontSendNotification);
    EXPECT_DOUBLE_EQ(displayedParameterValue(slider), 4.0) << "no feedback yet: the slider's own value";
    slider.getProperties().set("tembraEffectiveValue", 6.5);
    EXPECT_DOUBLE_EQ(displayedParameterValue(slider), 6.5);
}
