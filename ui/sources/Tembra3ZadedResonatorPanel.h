// The pop-over of the pitch-following resonator a Zaded Sample source
// applies to its sample: the resonator circuit and MIX, TUNE, RESONANCE and
// INHARMONICITY. Plain parameter bindings, fixed layout, framed in the
// oscillator's own accent role. Owned by its pop-over. Message thread.
#pragma once

#include "ui/foundation/ParameterAttachments.h"
#include "ui/foundation/Tembra3Dial.h"

#include <memory>

class Tembra3AudioProcessor;

class Tembra3ZadedResonatorPanel : public juce::Component
{
public:
    static constexpr int panelWidth = 540, panelHeight = 238;

    Tembra3ZadedResonatorPanel(Tembra3AudioProcessor& processor, int oscillatorIndex);
    ~Tembra3ZadedResonatorPanel() override;

    void paint(juce::Graphics& g) override;

private:
    int oscillatorIndex;
    Tembra3Dial mixDial, tuneDial, resonanceDial, inharmonicityDial;
    juce::TextButton closeButton;
    juce::ComboBox modelBox;
    std::unique_ptr<tembra::ui::IdMappedComboAttachment> modelAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3ZadedResonatorPanel)
};
