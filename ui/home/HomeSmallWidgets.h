// The oscillator card's power toggle: a drawn power symbol in the card's
// accent, glowing while on, at 35 % while disabled. [message]
#pragma once

#include "ui/foundation/Tembra3Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Tembra3OscillatorPowerButton : public juce::TextButton
{
public:
    Tembra3OscillatorPowerButton();
    ~Tembra3OscillatorPowerButton() override;

    void paintButton(juce::Graphics& g, bool over, bool down) override;

    // The symbol's colour for oscillator 0..3: A and B share the first accent.
    static juce::Colour accentFor(const Tembra3Palette& palette, int oscillatorIndex);

    int oscillatorIndex = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3OscillatorPowerButton)
};
