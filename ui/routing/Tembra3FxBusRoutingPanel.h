// FX BUS ROUTING: the pop-over that edits the voice's source graph (on or
// off, the main path, where the two aux buses sit and what an empty one
// returns, the sends into aux 1, oscillator D's own route and the bus
// cascade). SOURCE BALANCE opens the per-source filter balance pop-over.
// Built fresh on every open and handed to the inspector host, which deletes
// it when the pop-over closes; every control is attached to a host
// parameter. [message]
#pragma once

#include "ui/foundation/ParameterAttachments.h"
#include "ui/foundation/Tembra3Dial.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class Tembra3AudioProcessor;

class Tembra3FxBusRoutingPanel : public juce::Component
{
public:
    explicit Tembra3FxBusRoutingPanel(Tembra3AudioProcessor& processor);
    ~Tembra3FxBusRoutingPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Opens a new source balance panel next to SOURCE BALANCE; a panel no
    // inspector host takes is deleted again.
    void inspectorOpenBalance(Tembra3AudioProcessor& processor);

private:
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboAttachment = tembra::ui::ParameterComboAttachment;

    Tembra3AudioProcessor& processor;
    juce::ToggleButton enabledToggle { "ENABLE SOURCE GRAPH" };
    juce::TextButton sourceBalanceButton { "SOURCE BALANCE" };
    std::unique_ptr<ButtonAttachment> enabledAttachment;
    std::array<juce::Label, 5> choiceCaptions;
    std::array<juce::ComboBox, 5> choiceBoxes;
    std::array<std::unique_ptr<ComboAttachment>, 5> choiceAttachments;
    Tembra3Dial voiceSend, postSend;
    juce::ComboBox postSendLawBox;
    std::unique_ptr<ComboAttachment> postSendLawAttachment;
    juce::ToggleButton dEnabledToggle { "OSC D IN SOURCE GRAPH" }, dSendOnlyToggle { "SENDS ONLY" };
    juce::ComboBox dDestinationBox;
    std::unique_ptr<ComboAttachment> dDestinationAttachment;
    std::unique_ptr<ButtonAttachment> dEnabledAttachment, dSendOnlyAttachment;
    std::array<Tembra3Dial, 3> dControls;
    juce::ComboBox cascadeBox;
    std::unique_ptr<ComboAttachment> cascadeAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3FxBusRoutingPanel)
};
