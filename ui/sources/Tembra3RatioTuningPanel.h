// The ratio tuning pop-over of one oscillator: tuning mode (own tuning or
// ratio and offset), the frequency reference, the ratio position and Hz
// offset, and the pitch-modulation quantiser with its 12-note scale. Editing
// the reference or either dial switches the mode to "Ratio and offset".
// Opened by the sample transport and source design inspectors, owned by
// its pop-over. Message thread.
#pragma once

#include "ui/foundation/ParameterAttachments.h"
#include "ui/foundation/Tembra3Dial.h"

#include <array>
#include <memory>

class Tembra3AudioProcessor;

class Tembra3RatioTuningPanel : public juce::Component
{
public:
    static constexpr int panelWidth = 610, panelHeight = 425;

    Tembra3RatioTuningPanel(Tembra3AudioProcessor& processor, int oscillatorIndex);
    ~Tembra3RatioTuningPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void switchToRatio();
    void toggleNote(int note);
    void showScale(float value);

    juce::AudioProcessorValueTreeState& state;
    int oscillatorIndex;
    juce::String prefix;
    juce::ComboBox tuningModeBox, referenceBox;
    juce::TextButton closeButton;
    Tembra3Dial ratioDial, offsetDial;
    std::unique_ptr<tembra::ui::IdMappedComboAttachment> tuningModeAttachment, referenceAttachment;
    juce::TextButton quantizeButton;
    std::array<juce::TextButton, 12> noteButtons;
    juce::RangedAudioParameter* scaleParameter = nullptr;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> quantizeAttachment;
    std::unique_ptr<juce::ParameterAttachment> scaleAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3RatioTuningPanel)
};
