// SYNTH / VOICE page controls and their layout: two oscillators at a time,
// unison, sub and noise, one filter, one envelope, voice settings and the
// on-screen keyboard. The same rectangles serve both oscillator pairs and both
// filters; only section titles follow the pair, filter and envelope shown.
#pragma once

#include "ui/filters/Tembra3SceneCutoffButton.h"
#include "ui/foundation/ParameterAttachments.h"
#include "ui/foundation/WavetableDisplay.h"
#include "ui/pages/PageKit.h"
#include "ui/synth/Tembra3FixedVelocityControl.h"
#include "ui/synth/Tembra3LatchKeyboard.h"
#include "ui/synth/Tembra3NoiseSelector.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <memory>

namespace tembra::ui::pages
{
struct SynthPage
{
    static constexpr int knobCount = 35;
    static constexpr int comboCount = 6;

    // Each knob's caption, unit suffix and first parameter.
    struct KnobRow
    {
        const char* caption;
        const char* suffix;
        const char* parameterId;
    };
    static const std::array<KnobRow, knobCount> knobTable;

    // View state: 0 = OSC A / B, otherwise C / D; 0 = filter 1, otherwise 2; envelope index (0-based).
    int oscillatorPair = 0;
    int filterShown = 0;
    int envelopeIndex = 0;
    // The shown envelope's mode and LOOP values, looked up once for `envelopeValuesFor`.
    const std::atomic<float>* envelopeModeValue = nullptr;
    const std::atomic<float>* envelopeLoopValue = nullptr;
    int envelopeValuesFor = -1;

    juce::ComboBox oscillatorPairChoice;
    juce::Component* sourceEnginesButton = nullptr; // the shell's ENGINES / FM button
    // Reference previews of the shown pair (made by the page set-up).
    std::unique_ptr<WavetableDisplay> leftPreview, rightPreview;
    std::array<KnobCell, knobCount> knobs;
    std::array<ChoiceCell, comboCount> combos;
    juce::Label noiseTextureCaption;
    Tembra3NoiseSelector noiseSelector;
    juce::Label filterSummary;
    Tembra3SceneCutoffButton sceneCutoff;
    juce::TextButton filterCharacter { "CHARACTER" };
    juce::ComboBox filterChoice, envelopeMode, envelopeChoice;
    juce::TextButton envelopeLoop { "LOOP" };
    KnobCell delay, baseLevel, loopSpeed;
    std::unique_ptr<juce::Component> envelopeProgress; // when present
    Tembra3FixedVelocityControl fixedVelocity;
    std::unique_ptr<Tembra3LatchKeyboard> keyboard;
    juce::TextButton keyboardLatch { "LATCH" }, keyboardRelease { "RELEASE" };
    juce::Label keyboardStatus;

    // What each control is bound to now: one slot per knob and box, the
    // envelope's own knobs, mode box and LOOP toggle; replaced only by a
    // re-binding. `architecture` is the oscillator signature the knobs were
    // last bound for (empty: bind on the next slow pass).
    struct Bindings
    {
        std::array<std::unique_ptr<ParameterSliderAttachment>, knobCount> knobs;
        std::array<std::unique_ptr<ParameterComboAttachment>, comboCount> combos;
        std::unique_ptr<ParameterSliderAttachment> delay, baseLevel, loopSpeed;
        std::unique_ptr<ParameterComboAttachment> envelopeMode;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> envelopeLoop;
        juce::String architecture;
    } bindings;

    void attach(Tembra3AudioProcessorEditor& editor, juce::Component& page, juce::MidiKeyboardState& keyboardState);
    void layout(Tembra3PageBackground& background);
};
} // namespace tembra::ui::pages
