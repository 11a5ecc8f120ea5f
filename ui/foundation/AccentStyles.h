// Colour and style helpers several pages share: the animated accent
// gradient, the logo's accent colour, the vector-core colour scale, the accent
// role of a modulation parameter and the circuit mode of an FX slot.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tembra::ui
{
// Blue-to-violet (vivid: a travelling vector-core rainbow) linear gradient
// across the area; horizontal, or bottom to top when vertical.
juce::ColourGradient accentGradient(juce::Rectangle<float> area, double timeSeconds, bool vertical, bool vivid, float alpha);

// Eight colours in a 42-second cycle with smooth steps between them.
juce::Colour logoAccent(double timeSeconds);

// The skin-0 accent of a slider or of a control without an accent role: the
// middle of the blue-to-violet blend, breathing over 48 seconds.
juce::Colour breathingAccent(double timeSeconds);

// Piecewise-linear scale over 0..1 (below 0 the first colour; above 1 and NaN the last).
juce::Colour vectorCoreColour(float position);
} // namespace tembra::ui

namespace tembra::ui::style
{
// Accent role of a modulation generator's parameter, or -1.
int modulationAccentRole(const juce::String& parameterId);

// The circuit mode an FX slot (0-based) of this type runs: stacked unison
// (type 23) gives 6 while switched on, else -1; types 34..56 their "Mode"
// parameter truncated (0 when it does not exist); other types -1.
int fxSlotMode(const juce::AudioProcessorValueTreeState& state, int slotIndex, int fxType);
} // namespace tembra::ui::style

namespace tembra::ui::style
{
// Accent role of an envelope by its index mod 4 (ENV 1 and 5 role 0, ENV 2
// and 6 role 4, ENV 3 and 7 role 5, ENV 4 and 8 role 8).
inline constexpr int envelopeAccentRoles[4] = { 0, 4, 5, 8 };
} // namespace tembra::ui::style
