// Three replacements for a bound slider's value mapping. Each reads the range
// the parameter attachment installed and replaces it, so callers attach first
// and configure afterwards. Message thread.
//
// - Precision travel (wide linear Hz and millisecond ranges, and three vector
//   controls): value = r + t * sinh(a + p * span), nearly linear within a few
//   t of the pivot r and logarithmic far from it, so low frequencies and short
//   times get most of the knob.
// - Generator interaction: a skew that puts 250 ms (envelope times, LFO
//   delays), 10 ms (LFO slew) or 1 Hz (LFO rate) at the middle of the travel.
// - Level interaction: a 40 dB-per-decade law for the source gain controls.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tembra::ui
{
// Sets "tembraPrecisionTravel" when it converts the slider; leaves non-rotary
// sliders, non-linear or too narrow ranges and unlisted IDs as they are.
void configurePrecisionTravel(juce::Slider& slider, const juce::String& parameterId, const juce::String& unit);

// Accent role of a modulation generator, and its centred skew (with the
// release-time tooltip for release times).
void configureGeneratorInteraction(juce::Slider& slider, juce::StringRef parameterId);

// The level law of "oscillatorGain", "osc2Gain" .. "osc4Gain", "subGain" and "noiseGain".
void configureLevelInteraction(juce::Slider& slider, juce::StringRef parameterId);
} // namespace tembra::ui
