// SYNTH / VOICE page controls and their layout: two oscillators at a time,
// unison, sub and noise, one filter, one envelope, voice settings and the
// on-screen keyboard. The same rectangles serve both oscillator pairs and both
// filters; only section titles follow the pair, filter and envelope shown.
#pragma once

#include "ui/filters/Tembra3SceneCutoffButton.h"
#include "ui/pages/PageKit.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <memory>

namespace tembra::ui::pages
{
struct SynthPage
{
    static constexpr int knobCount = 35;
    static constexpr int comboCount = 6;

    // View state: 0 = OSC A / B, otherwise C / D; 0 = filter 1, otherwise 2; envelope index (0-based).
    int oscillatorPair = 0;
    int filterShown = 0;
    int envelopeIndex = 0;

    juce::ComboBox oscillatorPairChoice;
    juce::Component* sourceEnginesButton = nullptr; // the shell's ENGINES / FM button
    juce::Component leftPreview, rightPreview;
    std::array<KnobCell, knobCount> knobs;
    std::array<ChoiceCell, comboCount> combos;
    juce::Label noiseTextureCaption;
    juce::ComboBox noiseSelector;
    juce::Label filterSummary;
    Tembra3SceneCutoffButton sceneCutoff;
    juce::TextButton filterCharacter { "CHARACTER" };
    juce::ComboBox filterChoice, envelopeMode, envelopeChoice;
    juce::TextButton envelopeLoop { "LOOP" };
    KnobCell delay, baseLevel, loopSpeed;
    std::unique_ptr<juce::Component> envelopeProgress; // when present
    juce::Slider fixedVelocity;
    std::unique_ptr<juce::MidiKeyboardComponent> keyboard;
    juce::TextButton keyboardLatch { "LATCH" }, keyboardRelease { "RELEASE" };
    juce::Label keyboardStatus;

    void attach(Tembra3AudioProcessorEditor& editor, juce::Component& page, juce::MidiKeyboardState& keyboardState);
    void layout(Tembra3PageBackground& background);
};
} // namespace tembra::ui::pages
