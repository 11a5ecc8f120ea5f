// The SHARED UNISON strip at the top of HOME: voice count and detune of the
// shared unison bank, the oscillators that use it, and a disabled state
// with its reason when none does. [message]
#pragma once

#include "ui/foundation/Tembra3Dial.h"
#include "ui/synth/Tembra3UnisonBankState.h"

class Tembra3SharedUnisonPanel : public juce::Component
{
public:
    Tembra3SharedUnisonPanel();
    ~Tembra3SharedUnisonPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Binds both dials and follows the own-unison mask; once after construction.
    void bind(juce::AudioProcessorValueTreeState& state);

    Tembra3Dial voicesDial, detuneDial;
    juce::String sharedCaption { "OSC A-D" };
    Tembra3UnisonBankState unisonBank;

private:
    void maskChanged(int mask);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3SharedUnisonPanel)
};
