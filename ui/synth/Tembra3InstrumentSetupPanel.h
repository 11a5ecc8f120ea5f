// The patch-wide voice set-up outside the four oscillators, in three views:
// unison (the shared unison bank and each oscillator's Shared / Own unison,
// +1 OCT, own dials and VECTOR STACK), layers (cross modulation, hard sync,
// SUB, NOISE and the EXCITERS pop-over) and voice (voice mode, retrigger,
// polyphony, glide, repeated keys, fixed velocity and the Vector voice
// fields). Controls write through their attachments; the panel adds the enable
// rules, the texts that explain an inactive control, the two mask editors and
// the opening of the excitation panel. Message thread.
#pragma once

#include "ui/foundation/Tembra3Dial.h"
#include "ui/synth/Tembra3FixedVelocityControl.h"
#include "ui/synth/Tembra3NoiseSelector.h"
#include "ui/synth/Tembra3UnisonBankState.h"

#include <array>
#include <memory>

class Tembra3AudioProcessor;
struct Tembra3Palette;

class Tembra3InstrumentSetupPanel : public juce::Component, private juce::Timer
{
public:
    enum class View
    {
        unison = 0,
        layers = 1,
        voice = 2
    };

    Tembra3InstrumentSetupPanel(Tembra3AudioProcessor& processor, View view);
    ~Tembra3InstrumentSetupPanel() override;

    void setView(View v);
    View getView() const noexcept { return view; }
    // Enable rules and explanatory texts; cheap when nothing changed.
    void refresh();

    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Card surface, rule under the title and the title itself; `reserve`
    // keeps the title clear of controls at the card's right.
    static void paintCard(juce::Graphics& g, juce::Rectangle<int> area, const Tembra3Palette& palette,
                          juce::Colour colour, const juce::String& title, int reserve);

    static constexpr int dialCount = 13;
    static constexpr int choiceCount = 8;
    static constexpr int oscillatorCount = 4;
    static constexpr int ownDialCount = 5; // VOICES, DETUNE, SPREAD, PHASE, BLEND

private:
    void timerCallback() override;
    void addChoice(int index, const char* parameterId, const char* caption, juce::StringArray items);
    void buildOctaveButtons();
    void buildUnisonControls();
    void refreshUnisonBanks(int m);
    void bindOwnDials(int k, int signature);
    void octaveClicked(int k);
    void unisonModeClicked(int k, bool own);
    void layoutLayers(int w);
    void layoutVoice(int w);
    void layoutUnison(int w);
    void paintUnison(juce::Graphics& g, const Tembra3Palette& palette, int w);
    float raw(const char* parameterId, float fallback = 0.0f) const;
    bool vectorStackOn(int k) const;

    Tembra3AudioProcessor& processor;
    View view;
    std::array<Tembra3Dial, dialCount> dials;
    std::array<juce::ComboBox, choiceCount> choices;
    std::array<juce::Label, choiceCount> choiceLabels;
    std::array<std::unique_ptr<tembra::ui::ParameterComboAttachment>, choiceCount> choiceAttachments;
    Tembra3NoiseSelector noiseSelector;
    juce::TextButton excitersButton;
    juce::Label noiseLabel;
    juce::String noiseTooltip;
    juce::TextButton subButton, noiseButton;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>, 2> sourceAttachments;
    std::array<juce::TextButton, oscillatorCount> octaveButtons;
    std::unique_ptr<juce::ParameterAttachment> octaveAttachment;
    Tembra3FixedVelocityControl fixedVelocity;
    Tembra3Dial patchTune, wheelStart, voiceAmp;
    juce::TextButton vectorAmpButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> vectorAmpAttachment;
    juce::Label hint;
    std::array<std::array<juce::TextButton, 2>, oscillatorCount> unisonModeButtons; // Shared, Own
    std::array<std::array<Tembra3Dial, ownDialCount>, oscillatorCount> ownUnisonDials;
    std::array<juce::TextButton, oscillatorCount> vectorStackButtons;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>, oscillatorCount>
        vectorStackAttachments;
    std::array<juce::Label, oscillatorCount> unisonStatus;
    std::array<int, oscillatorCount> ownBindingSignature { -1, -1, -1, -1 };
    int lastMask = -1;
    Tembra3UnisonBankState unisonState;
    bool unisonControlsBuilt = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3InstrumentSetupPanel)
};
