// SUB / NOISE: the HOME panel that stands in for the DEZUV EDU controls and
// edits the sub oscillator and the noise source (power, level, sub waveform
// and octave, noise texture, filter route of each). Every control is bound
// to a host parameter; the panel holds no sound state. [message]
#pragma once

#include "ui/foundation/ParameterAttachments.h"
#include "ui/foundation/Tembra3Dial.h"
#include "ui/synth/Tembra3NoiseSelector.h"

#include <functional>
#include <memory>

class Tembra3SubNoisePanel : public juce::Component
{
public:
    explicit Tembra3SubNoisePanel(juce::AudioProcessorValueTreeState& state);
    ~Tembra3SubNoisePanel() override;

    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    // Relabels power toggle 0 (sub) or 1 (noise) from its state.
    void refreshPower(int index);

    std::function<void()> onClose;
    std::function<void()> onOpenDorazi;

    Tembra3Dial subLevel, noiseLevel;
    juce::TextButton subPower, noisePower;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> subPowerAttachment, noisePowerAttachment;
    juce::TextButton dnaButton { "DNA" }, doraziButton { "DORAZI" };
    juce::ComboBox subWaveformBox, subOctaveBox;
    juce::Label subWaveformLabel, subOctaveLabel;
    std::unique_ptr<tembra::ui::ParameterComboAttachment> subWaveformAttachment, subOctaveAttachment;
    juce::ComboBox subRoute, noiseRoute;
    juce::Label subRouteLabel, noiseRouteLabel;
    std::unique_ptr<tembra::ui::ParameterComboAttachment> subRouteAttachment, noiseRouteAttachment;
    Tembra3NoiseSelector noiseTexture;
    juce::Label noiseTextureLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3SubNoisePanel)
};
