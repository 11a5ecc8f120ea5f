// DORAZI CLOUD: the HOME panel that stands in for the DEZUV EDU controls and
// edits the granular wavetable cloud (amount, grain size, spread, travel),
// bound to the host parameters. [message]
#pragma once

#include "ui/foundation/Tembra3Dial.h"

#include <array>
#include <functional>

class Tembra3DoraziPanel : public juce::Component
{
public:
    explicit Tembra3DoraziPanel(juce::AudioProcessorValueTreeState& state);
    ~Tembra3DoraziPanel() override;

    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    std::function<void()> onClose;
    std::function<void()> onOpenSubNoise;

    std::array<Tembra3Dial, 4> dials; // amount, size, spread, travel
    juce::TextButton dnaButton { "DNA" }, subNoiseButton { "SUB / NOISE" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3DoraziPanel)
};
