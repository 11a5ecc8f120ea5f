/*
 * Turns dial positions into display text and typed text back into positions, as functions that
 * keep no state. Text is read through one lenient number parser, and the stack and level pairs are
 * inverse curves, so typed text returns to its dial position up to display rounding. install hands
 * a chosen pair to a slider.
 */
#include "ui/fx/FxValueConverters.h"

#include "engine/effects/CoreFxControls.h"

#include <cmath>

namespace tembra::ui::fxvalues
{
namespace
{
constexpr double stackCurve = 2.15;

double clamp01(double p)
{
    // NaN and both infinities become 0, so positive infinity gives 0 and not 1.
    return std::isfinite(p) ? juce::jlimit(0.0, 1.0, p) : 0.0;
}

double number(const juce::String& text)
{
    // Reads the leading number and ignores a unit after it, so "3.5 dB" gives 3.5; text without a
    // number gives 0.
    return text.trim().getDoubleValue();
}

// Rounding half away from zero, as std::round does.
int roundedHalfAway(double v)
{
    return static_cast<int>(std::round(v));
}
} // namespace

juce::String coreText(const FxControlSpec& control, double position)
{
    const float value = coreFxMapNormalized(control, static_cast<float>(clamp01(position)));
    const juce::String unit(control.unit);
    auto text = juce::String(value, 2);
    return unit.isEmpty() ? text : text + " " + unit.trim();
}

double corePosition(const FxControlSpec& control, const juce::String& text)
{
    // An empty, reversed or NaN range has no position to find, so it answers 0 before normalising.
    if (!(control.maximum > control.minimum))
        return 0.0;
    return coreFxNormalizeValue(control, static_cast<float>(number(text)));
}

juce::String vocoderBandsText(const FxControlSpec& control, double position)
{
    const double value = coreFxMapNormalized(control, static_cast<float>(clamp01(position)));
    // Snaps to the nearest step of four: 18 gives 4.5, rounds to 5 and shows 20.
    const int n = juce::jlimit(1, 10, roundedHalfAway(value / 4.0));
    return juce::String(4 * n);
}

juce::String vocoderSourceText(double position)
{
    static const char* const names[] = { "FX Input", "Voice Aux 1", "Voice Aux 2" };
    const double p = std::isfinite(position) ? position : 0.0;
    return names[juce::jlimit(0, 2, roundedHalfAway(2.0 * p))];
}

double vocoderSourcePosition(const juce::String& text)
{
    // "2" is tested first; text with neither digit selects the FX input.
    return text.contains("2") ? 1.0 : (text.contains("1") ? 0.5 : 0.0);
}

juce::String offOnText(double position)
{
    return position >= 0.5 ? "On" : "Off";
}

double offOnPosition(const juce::String& text)
{
    return text.trim().equalsIgnoreCase("On") || text.trim().getIntValue() > 0 ? 1.0 : 0.0;
}

juce::String stackRateText(double position)
{
    const double p = clamp01(position);
    // Dividing by the curve's end value keeps 0 and 1 fixed, while position 0.5 reads about
    // 0.2545.
    return juce::String(std::expm1(stackCurve * p) / std::expm1(stackCurve), 4);
}

double stackRatePosition(const juce::String& text)
{
    const double v = clamp01(number(text));
    return std::log1p(std::expm1(stackCurve) * v) / stackCurve;
}

juce::String levelText(double value)
{
    if (!(value > 0.0))
        return "Mute";
    const double db = 82.0 * std::expm1(-0.02 * value) / std::expm1(-2.0) - 70.0;
    return juce::String(db, 2) + " dB";
}

double levelValue(const juce::String& text)
{
    if (text.containsIgnoreCase("mute"))
        return 0.0;
    // Typed "0 dB" gives t = 70/82 and a dial value near 67; "-70" lands on 0, which then reads
    // "Mute".
    const double t = juce::jlimit(0.0, 1.0, (number(text) + 70.0) / 82.0);
    return -50.0 * std::log1p(std::expm1(-2.0) * t);
}

void install(juce::Slider& slider, TextFromValue toText, ValueFromText fromText)
{
    slider.textFromValueFunction = std::move(toText);
    slider.valueFromTextFunction = std::move(fromText);
    slider.setTextValueSuffix({}); // the texts carry their units
    // The value itself has not changed, so the text box must be told to use the new functions.
    slider.updateText();
}
} // namespace tembra::ui::fxvalues
