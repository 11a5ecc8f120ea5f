// Tembra3EnvelopeActivity: the six-cell stage strip of one envelope (DELAY,
// ATTACK, HOLD, DECAY, SUSTAIN, RELEASE). The cell of the live stage lights
// up and fills with the progress through that stage. The owner writes the
// four fields and repaints; the strip ignores the mouse. [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Tembra3EnvelopeActivity : public juce::Component
{
public:
    Tembra3EnvelopeActivity();
    ~Tembra3EnvelopeActivity() override;

    void paint(juce::Graphics& g) override;

    float level = 0.0f;    // 0..1
    float progress = 0.0f; // 0..1 through the current stage
    int stage = 0;         // 1 attack, 2 hold, 3 decay, 4 sustain, 5 release, 6 delay
    bool live = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3EnvelopeActivity)
};
