/*
 * Builds control text in two stages: the step sets the number of decimals, then the unit may
 * change the scale, the suffix and the smallest step used. The unit tests run in order and the
 * first match returns, so the kHz and s cases must stand before the plain Hz and ms ones.
 */
#include "ui/foundation/ControlValueText.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace tembra::ui
{
namespace
{
// The fewest decimals (0..5) at which the step becomes a whole number, 6 when
// none does, 3 for a step of 0 or less.
int decimalsForStep(double step)
{
    if (step <= 0.0)
        return 3;
    double scaled = step;
    for (int decimals = 0; decimals <= 5; ++decimals)
    {
        const double whole = std::round(scaled);
        // A step of 0.25 passes as 25, giving 2 decimals. The zero test stops a tiny step such as
        // 0.000001, which rounds to 0 within the tolerance, from passing with no decimals.
        if (whole != 0.0 && std::abs(scaled - whole) <= 1.0e-5)
            return decimals;
        scaled *= 10.0;
    }
    return 6;
}

double atLeast(double step, double minimum)
{
    return step >= minimum ? step : minimum;
}
} // namespace

juce::String formatControlNumber(double value, double step)
{
    // Wide enough for the largest double in fixed notation with 6 decimals.
    std::array<char, 400> buffer {};
    std::snprintf(buffer.data(), buffer.size(), "%.*f", decimalsForStep(step), value);
    juce::String text(buffer.data());
    // Without a point the zeros are significant: 100 must not become 1.
    if (text.containsChar('.'))
        text = text.trimCharactersAtEnd("0").trimCharactersAtEnd(".");
    return text == "-0" ? juce::String("0") : text;
}

juce::String formatControlValue(double value, double step, const juce::String& unit, bool unitAware)
{
    if (unitAware)
    {
        const double magnitude = std::abs(value);
        // 1234 Hz becomes 1.234 and, at step 0.01, "1.23 kHz".
        if (magnitude >= 1000.0 && unit == "Hz")
            return formatControlNumber(value / 1000.0, 0.01) + " kHz";
        if (magnitude >= 1000.0 && unit == "ms")
            return formatControlNumber(value / 1000.0, 0.01) + " s";
        if (unit == "%" || unit == "dB" || unit == "ct")
            return formatControlNumber(value, atLeast(step, 0.1)) + " " + unit;
        // 250.37 Hz with step 0.01 reads "250.4 Hz"; below 100 Hz the control's own step applies.
        if (magnitude >= 100.0 && unit == "Hz")
            return formatControlNumber(value, atLeast(step, 0.1)) + " Hz";
        if (unit == "ms")
            return formatControlNumber(value, atLeast(step, 0.1)) + " ms";
        if (unit == "x")
            return formatControlNumber(value, atLeast(step, 0.01)) + " x";
    }
    const auto number = formatControlNumber(value, step);
    return unit.isEmpty() ? number : number + " " + unit;
}

double displayedParameterValue(const juce::Slider& slider)
{
    if (slider.isMouseButtonDown())
        return slider.getValue();
    const auto* effective = slider.getProperties().getVarPointer("tembraEffectiveValue");
    return effective != nullptr ? static_cast<double>(*effective) : slider.getValue();
}
} // namespace tembra::ui
