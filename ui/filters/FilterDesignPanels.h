// The vowel and comb design pop-overs of one filter: a circuit choice
// (standard or the design circuit) and four design dials. Editing a design
// dial, or choosing a comb delay response, switches the filter to the design
// circuit; the comb's damping and dispersion dials also move a plain
// feedback / feedforward comb to "Low 6", the first of the coloured modes.
// Built by the filter page for each click on its design button and owned by
// the inspector pop-over from then on.
#pragma once

#include "ui/foundation/ParameterAttachments.h"
#include "ui/foundation/Tembra3Dial.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class Tembra3AudioProcessor;

class Tembra3SpectrumVowelPanel : public juce::Component
{
public:
    static constexpr int panelWidth = 580, panelHeight = 202;

    Tembra3SpectrumVowelPanel(Tembra3AudioProcessor& processor, int filterIndex);
    ~Tembra3SpectrumVowelPanel() override;

    void paint(juce::Graphics& g) override;

private:
    int filterIndex;
    juce::TextButton closeButton;
    juce::ComboBox circuit;
    std::array<Tembra3Dial, 4> dials;
    std::unique_ptr<tembra::ui::IdMappedComboAttachment> circuitAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3SpectrumVowelPanel)
};

class Tembra3SpectrumCombPanel : public juce::Component
{
public:
    static constexpr int panelWidth = 620, panelHeight = 264;

    Tembra3SpectrumCombPanel(Tembra3AudioProcessor& processor, int filterIndex);
    ~Tembra3SpectrumCombPanel() override;

    void paint(juce::Graphics& g) override;

private:
    int filterIndex;
    juce::TextButton closeButton;
    juce::ComboBox circuit;
    juce::ComboBox mode;
    std::array<Tembra3Dial, 4> dials;
    std::unique_ptr<tembra::ui::IdMappedComboAttachment> circuitAttachment;
    std::unique_ptr<tembra::ui::IdMappedComboAttachment> modeAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3SpectrumCombPanel)
};
