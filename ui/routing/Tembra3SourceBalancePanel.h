// SOURCE FILTER BALANCE: the pop-over with the balance law and, for each of
// the six sources, its split between filter 1 and filter 2 in the source
// graph. Opened from FX BUS ROUTING, deleted when its pop-over closes; every
// control is attached to a host parameter. [message]
#pragma once

#include "ui/foundation/ParameterAttachments.h"
#include "ui/foundation/Tembra3Dial.h"

#include <array>
#include <memory>

class Tembra3AudioProcessor;

class Tembra3SourceBalancePanel : public juce::Component
{
public:
    explicit Tembra3SourceBalancePanel(Tembra3AudioProcessor& processor);
    ~Tembra3SourceBalancePanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    std::array<Tembra3Dial, 6> dials;
    juce::ComboBox lawBox;
    std::unique_ptr<tembra::ui::ParameterComboAttachment> lawAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3SourceBalancePanel)
};
