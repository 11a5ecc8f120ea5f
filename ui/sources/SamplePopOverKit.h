// What the sampled-source inspectors (sample transport, spectral mask, ratio
// tuning, sample contour, resonator) share: the oscillator's parameter
// prefix and frame colour, raw reads, single-gesture writes that skip
// missing parameters and unchanged values, and the common painting of frame
// and small texts. Message thread.
#pragma once

#include "ui/foundation/Tembra3Palette.h"

#include <juce_audio_processors/juce_audio_processors.h>

class Tembra3Dial;

namespace tembra::ui::sampleinspector
{
// "osc" + (oscillator + 1), the first oscillator included.
juce::String prefixOf(int oscillator);
// The accent role these inspectors frame oscillators A to D in: 0, 4, 1, 2.
int frameRole(int oscillator) noexcept;
// The look-and-feel's palette, or the default skin's.
Tembra3Palette paletteOf(const juce::Component& component);

// The stored plain value, `fallback` for a missing parameter.
float rawValue(juce::AudioProcessorValueTreeState& state, const juce::String& id, float fallback = 0.0f);
// One begin / set / end change gesture, only when the parameter exists and
// its normalised value changes.
void writePlain(juce::AudioProcessorValueTreeState& state, const juce::String& id, float value);

// The panel's palette and frame colour.
struct Chrome
{
    Tembra3Palette palette;
    juce::Colour accent;
};
// Frame over the bounds inset by 1 on the left and top (width - 2, height
// - 5) in the accent role's colour, and the heading.
Chrome paintChrome(juce::Graphics& g, const juce::Component& panel, int accentRole, juce::Rectangle<int> headingArea,
    const juce::String& title, const juce::String& subtitle);
// A secondary-text line at 11 px bold, left-aligned, one line, fitted.
void paintNote(juce::Graphics& g, const Tembra3Palette& palette, const juce::String& text, juce::Rectangle<int> area);
// The heading subtitle's "OSC A".."OSC D".
juce::String oscillatorName(int oscillator);

// Boxed-value layout with a knob size limit.
void styleDial(Tembra3Dial& dial, int knobSize);
// Items 1..n in order, translated.
void fillCombo(juce::ComboBox& box, const juce::StringArray& items);
} // namespace tembra::ui::sampleinspector
