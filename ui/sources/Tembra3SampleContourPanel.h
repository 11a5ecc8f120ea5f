// The sample contour pop-over of one oscillator playing an instrument: the
// instrument's own envelope or a custom one (attack, decay, sustain,
// release) applied before the main amplifier envelope, with the contour
// drawn from the stored values ten times a second. Editing a dial switches
// to the custom envelope. Owned by its pop-over. Message thread.
#pragma once

#include "ui/foundation/ParameterAttachments.h"
#include "ui/foundation/Tembra3Dial.h"

#include <array>
#include <atomic>
#include <memory>

class Tembra3AudioProcessor;

class Tembra3SampleContourPanel : public juce::Component, public juce::Timer
{
public:
    static constexpr int panelWidth = 620, panelHeight = 340;
    static constexpr int curvePoints = 400;

    Tembra3SampleContourPanel(Tembra3AudioProcessor& processor, int oscillatorIndex);
    ~Tembra3SampleContourPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // The drawn contour: seconds and fractions in, 0..1 levels at the
    // curve's sample times out. Times in ms, sustain in percent.
    struct Contour
    {
        double holdSeconds = 0.0; // when the drawing releases the note
        double totalSeconds = 0.0; // the drawn span
        std::array<float, curvePoints> levels {};
    };
    static Contour contourFor(double attackMs, double decayMs, double sustainPercent, double releaseMs);
    bool customEnvelopeActive() const;

private:
    float raw(const std::atomic<float>* value, float fallback) const;

    juce::AudioProcessorValueTreeState& state;
    int oscillatorIndex;
    juce::String prefix;
    juce::ComboBox modeBox;
    juce::TextButton closeButton;
    std::array<Tembra3Dial, 4> contourDials;
    std::array<const std::atomic<float>*, 4> contourValues {};
    const std::atomic<float>* modeValue = nullptr;
    std::unique_ptr<tembra::ui::IdMappedComboAttachment> modeAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3SampleContourPanel)
};
