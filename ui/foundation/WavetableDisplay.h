// The picture of an oscillator's wavetable: ghost frames around the table
// position, the current frame as a bright trace and a position bar; the
// reference wave of the oscillator's output when it runs another engine.
#pragma once

#include "engine/oscillators/WavetableBank.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace tembra::ui
{
// Level-8 table of the bank at a 0..1 position and a phase (wrapped into
// 0..1), blended between the two frames around the position; 0 for an empty
// bank.
float wavetableFrameSample(const WavetableBank& bank, double position, double phase);
} // namespace tembra::ui

class WavetableDisplay : public juce::Component, private juce::Timer
{
public:
    using BankProvider = std::function<std::shared_ptr<const tembra::WavetableBank>()>;

    WavetableDisplay(juce::Slider& positionSlider, BankProvider bankProvider);
    ~WavetableDisplay() override;

    // Source engine name when it is not a wavetable engine, else empty.
    std::function<juce::String()> sourceLabel;
    // Two cycles (256 samples) of the oscillator's real output.
    std::function<std::array<float, 256>()> referenceWave;

    void paint(juce::Graphics& g) override;
    void visibilityChanged() override;

    // One timer tick without the showing check: true when something shown changed.
    bool pollForChange();

private:
    void timerCallback() override;

    juce::Slider& slider;
    BankProvider bankProvider;
    double lastPosition = -1.0;
    std::shared_ptr<const tembra::WavetableBank> lastBank;
    juce::String lastLabel;
    std::array<float, 256> referenceCache {};
    bool referenceShown = false;
};
