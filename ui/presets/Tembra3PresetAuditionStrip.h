// Tembra3PresetAuditionStrip: the card behind the preset browser's AUDITION
// controls, with three faint waves in its display area and a progress bar
// along the bottom. The audition sets progress, wave phase and whether the
// waves animate; the strip repaints only when one of them changes. [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Tembra3PresetAuditionStrip : public juce::Component
{
public:
    Tembra3PresetAuditionStrip();
    ~Tembra3PresetAuditionStrip() override;

    void paint(juce::Graphics& g) override;

    void update(float newProgress, float newPhase, bool shouldAnimate);

    float getProgress() const noexcept { return progress; }
    float getPhase() const noexcept { return phase; }
    bool isAnimating() const noexcept { return animate; }

    // Where the waves run (strip coordinates), set by the browser's layout.
    juce::Rectangle<int> waveArea;

private:
    float progress = 0.0f;
    float phase = 0.0f;
    bool animate = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3PresetAuditionStrip)
};
