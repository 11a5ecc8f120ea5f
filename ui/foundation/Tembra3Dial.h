// The knob pages place for one host parameter: a rotary parameter slider with
// a caption, a painted value readout that becomes a numeric field on click or
// Enter, a tooltip showing the effective (modulated or scene-driven) value
// next to the stored one, and three arrangements (standard, compact readout
// under the knob, side layout). Message thread.
#pragma once

#include "ui/foundation/ParameterAttachments.h"
#include "ui/foundation/ParameterSlider.h"

#include <memory>

class Tembra3Dial : public juce::Component
{
public:
    // The readout: a label that paints nothing itself (the dial paints it) and
    // edits the value as text.
    class ValueEditor : public juce::Label
    {
    public:
        void paint(juce::Graphics&) override {}
    };

    Tembra3Dial();
    ~Tembra3Dial() override;

    // Drops any earlier attachment and its display binding first. An unknown
    // ID leaves the dial disabled, showing its caption.
    void bind(juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& caption,
              const juce::String& unit, int accentRole);
    // A modulation generator's signed level, showing the fallback parameter
    // while the level is unset.
    void bindGeneratorLevel(juce::AudioProcessorValueTreeState& state, const juce::String& levelParameterId,
                            const juce::String& fallbackParameterId, const juce::String& caption, int accentRole);
    // A disabled display of a value the user cannot edit here, which stays a
    // modulation target (tempo-synced LFO rates).
    void setReadOnly(bool shouldBeReadOnly);
    void setCaption(const juce::String& text);
    // Text appended to the tooltip (replaced by the next bind); the tooltip
    // is rebuilt only when it changes.
    void setHelpText(const juce::String& text);
    const juce::String& getHelpText() const noexcept { return help; }

    // Rebuilds tooltip and readout text.
    void updateTooltip();
    juce::String formattedValue() const;
    // Applies the readout's typed text: a decimal or scientific number
    // ("," as decimal point, one leading "+"), clamped and snapped; anything
    // else is dropped.
    void commitNumericEntry();

    void resized() override;
    void paint(juce::Graphics& g) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void enablementChanged() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;

    bool isBound() const noexcept { return knob.state != nullptr; }
    bool isReadOnly() const noexcept { return readOnly; }
    const juce::String& getCaption() const noexcept { return caption; }
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }

    tembra::ui::ParameterSlider knob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    ValueEditor readout;

    // Set by pages, followed by resized() and repaint().
    int badgeNumber = 0;     // >= 1: a small number above the knob
    int maximumKnobSize = 74;
    bool compactReadout = false;
    bool sideLayout = false;
    juce::String zeroText;     // shown instead of a displayed value of exactly 0
    juce::String negativeText; // shown while the displayed value is below 0
    // Typed text starting with this word (any case) enters typedWordValue.
    juce::String typedWord;
    double typedWordValue = 0.0;

private:
    void dropAttachments();
    void prepareNumericField();
    juce::String readoutTitle() const;
    bool isActive() const;

    juce::String caption;
    juce::String unit;
    juce::String help;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<tembra::ui::ParameterSliderAttachment> sliderAttachment;
    std::unique_ptr<tembra::ui::GeneratorLevelAttachment> generatorAttachment;
    bool keyboardFocusVisible = false;
    bool readOnly = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3Dial)
};
