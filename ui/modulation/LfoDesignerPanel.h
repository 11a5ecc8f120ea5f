// The LFO designer: a pop-over for one LFO with its shape circuit, the
// continuous morph and symmetry, the rate contour (mode, position, Zaded
// sync grid), the shift register and, for LFO 1 to 4, the Zaded wave, and a
// picture of one cycle of the designed shape. A 15 Hz timer keeps the mode
// combo and the enabled controls in step with the parameters. Each user
// action is one undo step of its own. Created by the SHAPE button of an LFO
// card (and the HOME dashboard), owned by the inspector pop-over. Message
// thread.
#pragma once

#include "ui/foundation/ParameterAttachments.h"
#include "ui/foundation/Tembra3Dial.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class Tembra3AudioProcessor;

class Tembra3SpectrumLfoPanel : public juce::Component, public juce::Timer
{
public:
    static constexpr int panelWidth = 540, tallHeight = 704, shortHeight = 594;

    Tembra3SpectrumLfoPanel(Tembra3AudioProcessor& processor, int lfoIndex);
    ~Tembra3SpectrumLfoPanel() override;

    void paint(juce::Graphics& g) override;
    void timerCallback() override;

    // Raw value of "lfo" + N + field, 0 when it does not exist.
    float read(const juce::String& field) const;
    // One change gesture when the parameter exists and its value changes.
    void write(const juce::String& field, float value);
    // The rate mode combo's handler (1 Normal, 2 Vector contour, 3 Zaded contour).
    void rateModeChanged(int selectedId);

    // The curve the wave box draws (257 values, or none when it shows a text).
    std::vector<float> waveCurve() const;
    juce::String waveBoxText() const;

private:
    bool hasZadedWave() const noexcept { return lfoIndex < 4; }
    juce::String symmetryField() const { return lfoIndex < 4 ? "Skew" : "SkewV7"; }

    Tembra3AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& state;
    int lfoIndex;
    juce::String prefix;
    int accentRole = 1;
    juce::TextButton closeButton;
    juce::ComboBox circuit, rateMode, rateGrid;
    juce::Slider ratePosition;
    enum Dial
    {
        morph,
        symmetry,
        registerLength,
        flipProbability,
        registerSeed,
        zadedWave,
        smoothing,
        sampleSeed,
        dialCount
    };
    std::array<Tembra3Dial, dialCount> dials;
    std::unique_ptr<tembra::ui::IdMappedComboAttachment> circuitAttachment, gridAttachment;
    bool positionDragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3SpectrumLfoPanel)
};
