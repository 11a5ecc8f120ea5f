// The spectral mask pop-over of one oscillator's sample playback: sixteen
// mask points over a log-frequency axis on two pages of eight, SHIFT and
// AMOUNT, and the mask drawn as a line above them (repainted 20 times a
// second from the stored values). A hand edit of any dial, or choosing
// "Mask on", makes the mask audible: vector sample transport, spectral
// playback, mask on. Opened by the sample transport inspector, owned by its
// pop-over. Message thread.
#pragma once

#include "ui/foundation/ParameterAttachments.h"
#include "ui/foundation/Tembra3Dial.h"

#include <array>
#include <memory>

class Tembra3AudioProcessor;

class Tembra3SpectralMaskPanel : public juce::Component, public juce::Timer
{
public:
    static constexpr int panelWidth = 900, panelHeight = 460, pointCount = 16;
    // The graph's rectangle; the timer repaints only this.
    static constexpr int graphX = 20, graphY = 112, graphWidth = 750, graphHeight = 155;

    Tembra3SpectralMaskPanel(Tembra3AudioProcessor& processor, int oscillator);
    ~Tembra3SpectralMaskPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // The mask line through the sixteen stored point values.
    juce::Path maskCurve() const;

private:
    void activateMask();
    void showPage(bool upper);

    Tembra3AudioProcessor& processor;
    int oscillator;
    juce::String prefix;
    bool upperPage = false;
    juce::ComboBox maskBox;
    juce::TextButton closeButton, lowerPointsButton, upperPointsButton;
    Tembra3Dial shiftDial, amountDial;
    std::array<Tembra3Dial, pointCount> pointDials;
    std::unique_ptr<tembra::ui::IdMappedComboAttachment> maskAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3SpectralMaskPanel)
};
