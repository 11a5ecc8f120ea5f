// "Fix Level" toggle with a level bar: while on, every new note plays at the
// fixed level (0..127, shown as a percentage) instead of its own velocity.
// Bound with the framework's own attachments to "fixedVelocityEnabled" and
// "fixedVelocityLevel". Message thread.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class Tembra3FixedVelocityControl : public juce::Component
{
public:
    Tembra3FixedVelocityControl() = default;
    ~Tembra3FixedVelocityControl() override;

    // Configures, attaches and shows both children; a second call replaces the attachments.
    void bind(juce::AudioProcessorValueTreeState& state, const juce::String& idPrefix);
    void resized() override;

    // Level text: 127 -> "100.0%", 64 -> "50.4%".
    static juce::String levelText(double level);
    // Typed text to a level: "50%" -> 63.5 (the slider's interval rounds it), negatives -> 0.
    static double levelFromText(const juce::String& text);

    juce::TextButton enabledButton;
    juce::Slider levelSlider;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> enabledAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> levelAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3FixedVelocityControl)
};
