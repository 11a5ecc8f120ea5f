// How the FX type editor's dials read as text and how typed text becomes a
// dial value. Core, stack-unison and Vocoder dials carry the parameter's
// normalised position 0..1; the level dial runs 0..100. Pure functions;
// `install` puts a pair on a slider (after its attachment, which sets its own)
// and drops the slider's text suffix.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tembra
{
struct FxControlSpec;
}

namespace tembra::ui::fxvalues
{
// A core control by its range and curve; the text carries " " + unit.
juce::String coreText(const FxControlSpec& control, double position);
double corePosition(const FxControlSpec& control, const juce::String& text);
// The Vocoder's band count: a multiple of four from 4 to 40.
juce::String vocoderBandsText(const FxControlSpec& control, double position);
// The Vocoder's modulator source: "FX Input", "Voice Aux 1", "Voice Aux 2".
juce::String vocoderSourceText(double position);
double vocoderSourcePosition(const juce::String& text);
juce::String offOnText(double position);
double offOnPosition(const juce::String& text);
// Stack unison rate: an exponential 0..1 law.
juce::String stackRateText(double position);
double stackRatePosition(const juce::String& text);
// The Stereo level circuit: "Mute" at 0, -70 to +12 dB along an exponential law.
juce::String levelText(double value);
double levelValue(const juce::String& text);

using TextFromValue = std::function<juce::String(double)>;
using ValueFromText = std::function<double(const juce::String&)>;
void install(juce::Slider& slider, TextFromValue toText, ValueFromText fromText);
} // namespace tembra::ui::fxvalues
