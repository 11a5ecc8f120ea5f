// The number and unit text every control shows, and the value a control
// displays (its own value while the mouse holds it, else the effective value
// the parameter feedback wrote on it). Message thread; strings only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tembra::ui
{
// The value with as many decimals as the step needs (3 for a step of 0 or
// less), trailing zeros and a trailing point stripped, "-0" read as "0".
juce::String formatControlNumber(double value, double step);

// Number plus unit. Unit-aware text turns 1000 Hz and more into "kHz", 1000 ms
// and more into "s" and gives "%", "dB", "ct", "ms", "x" and 100 Hz or more a
// coarser minimum step; without the flag it is the number, a blank and the unit.
juce::String formatControlValue(double value, double step, const juce::String& unit, bool unitAware);

// The slider's own value while a mouse button is down on it, else its
// "tembraEffectiveValue" property (the slider value when absent).
double displayedParameterValue(const juce::Slider& slider);
} // namespace tembra::ui
