// Tembra3OscillatorLabPanel ("tone.sourceLab"): the editor of the four
// oscillators OSC A..D side by side, in two views switched by setMode.
//   engine view  one column per oscillator: engine menu, Zaded type menu,
//                base-wave menu or read-only source field, WAVE, CHARACTER,
//                DRIFT and two detail slots (dial or choice menu) whose
//                meaning follows the engine (OscillatorLabEngineRoles.cpp);
//   FM view      the four-operator FM bank of the edited oscillator, shared
//                ("fm4") or its own ("osc<n>Fm4"): algorithm, index
//                modulation, INDEX, FEEDBACK 4, MOD DEPTH, six dials and one
//                envelope editor per operator, FM on/off per oscillator.
// The lab keeps no sound state: values are host parameters, engine and bank
// changes go through the processor. It remembers only view state (mode,
// edited oscillator, which IDs its controls are bound to).
//
// parameterChanged may arrive on any thread and only triggers the
// asynchronous refresh; everything else is [message]. OscillatorLabDrawings.cpp
// holds the painting and the visual tick.
#pragma once

#include "ui/foundation/ParameterAttachments.h"
#include "ui/foundation/Tembra3Dial.h"
#include "ui/sources/Tembra3FmEnvelopeEditor.h"

#include <array>
#include <functional>
#include <memory>

class Tembra3AudioProcessor;
struct Tembra3Palette;

class Tembra3OscillatorLabPanel : public juce::Component,
                                  public juce::AudioProcessorValueTreeState::Listener,
                                  public juce::AsyncUpdater
{
public:
    static constexpr int oscillatorCount = 4;
    static constexpr int operatorCount = 4;

    enum class SourceDial : size_t
    {
        wave = 0,
        character,
        drift,
    };
    enum class OperatorDial : size_t
    {
        ratio = 0,
        level,
        attack,
        decay,
        sustain,
        release,
    };

    explicit Tembra3OscillatorLabPanel(Tembra3AudioProcessor& processor);
    ~Tembra3OscillatorLabPanel() override;

    // Told the new edited oscillator after the edit menu changed it; may be empty.
    std::function<void(int)> onFocusedOscillatorChanged;

    // false: engine view, true: FM view.
    void setMode(bool fm);
    // Makes an oscillator (clamped to 0..3) the edited one and focuses its engine menu.
    void focusOscillatorEngine(int index);
    // Re-reads the processor and rebinds what changed.
    void refresh();
    // The visual tick: availability that follows modulation and scenes, and
    // the source pictures, repainted only where the wave or drift changed.
    void refreshVisuals();
    // The FM view's algorithm picture, and one oscillator's wave and drift picture.
    void drawAlgorithm(juce::Graphics& g, const Tembra3Palette& palette, juce::Rectangle<int> area);
    void drawSource(juce::Graphics& g, const Tembra3Palette& palette, int oscillator, juce::Rectangle<int> area);
    // The rectangle drawSource fills for an oscillator's column.
    juce::Rectangle<int> sourceArea(int oscillator) const;
    // Source rectangles repainted by refreshVisuals (tests watch for needless repaints).
    int sourceRepaintCount(int oscillator) const { return sourceRepaints[(size_t) juce::jlimit(0, 3, oscillator)]; }
    // Binds the FM controls to the edited oscillator's bank.
    void bindFmEditor();

    // Shape menu or read-only source field of an oscillator.
    void refreshSourceField(int index);
    // Enable states and the hints that say why.
    void refreshSourceControlAvailability(int index);

    bool isFmMode() const noexcept { return fmMode; }
    int getFocusedOscillator() const noexcept { return focusedOscillator; }
    const juce::String& getBoundFmPrefix() const noexcept { return boundFmPrefix; }
    int getReturnEngine(int index) const { return returnEngines[(size_t) juce::jlimit(0, 3, index)]; }
    const juce::StringArray& getListenedParameterIds() const noexcept { return listenedParameterIds; }
    Tembra3FmEnvelopeEditor& envelopeEditor(int op) { return *envelopeEditors[(size_t) juce::jlimit(0, 3, op)]; }
    Tembra3Dial& operatorDial(int op, OperatorDial field)
    {
        return operatorDials[(size_t) juce::jlimit(0, 3, op)][static_cast<size_t>(field)];
    }
    Tembra3Dial& sourceDial(int index, SourceDial role)
    {
        return sourceDials[(size_t) juce::jlimit(0, 3, index)][static_cast<size_t>(role)];
    }
    Tembra3Dial& detailDial(int index, int slot) { return detailDials[(size_t) juce::jlimit(0, 3, index)][slotIndex(slot)]; }
    juce::ComboBox& detailChoice(int index, int slot)
    {
        return detailChoiceBoxes[(size_t) juce::jlimit(0, 3, index)][slotIndex(slot)];
    }

    void visibilityChanged() override;
    void paint(juce::Graphics&) override;
    void resized() override;
    void parameterChanged(const juce::String& parameterId, float newValue) override; // [any]
    void handleAsyncUpdate() override;

private:
    static size_t slotIndex(int slot) { return (size_t) juce::jlimit(0, 1, slot - 1); }

    void choice(juce::ComboBox& combo, const juce::String& parameterId, const juce::StringArray& items, int index);
    void refreshOscillator(int index);
    void bindDetailSlot(int index, int slot, int engine);
    void refreshFmToggle(int index, juce::StringArray& fmLetters);
    void layOutShapeRow(int index, juce::Rectangle<int> row);

    void engineChosen(int index);
    void zadedModeChosen(int index);
    void editOscillatorChosen();
    void ownBankClicked();
    void copySharedClicked();
    void helpClicked();
    void exactValueRequested(int op, int point);
    void fmToggleClicked(int index);

    // A parameter's stored value, 0 when it does not exist.
    float raw(const juce::String& parameterId) const;
    // The value as the editor shows it (modulation and scenes applied).
    double effective(const juce::String& parameterId) const;
    // The engine remembered to return to when FM is turned off.
    int storedReturnEngine(int index) const;

    Tembra3AudioProcessor& processor;
    bool fmMode = false;

    std::array<juce::ComboBox, oscillatorCount> zadedModeBoxes;
    std::array<juce::ComboBox, oscillatorCount> engineBoxes, shapeBoxes;
    std::array<std::array<Tembra3Dial, 3>, oscillatorCount> sourceDials;
    std::array<juce::String, oscillatorCount> boundWaveIds;
    std::array<juce::Label, oscillatorCount> sourceLabels;
    std::array<juce::String, oscillatorCount> boundShapeIds;
    std::array<juce::String, oscillatorCount> boundCharacterIds, boundDriftIds;
    std::array<std::array<Tembra3Dial, 2>, oscillatorCount> detailDials;
    std::array<std::array<juce::String, 2>, oscillatorCount> boundDetailIds;
    std::array<std::array<juce::ComboBox, 2>, oscillatorCount> detailChoiceBoxes;
    std::array<std::array<std::unique_ptr<tembra::ui::IdMappedComboAttachment>, 2>, oscillatorCount> detailChoiceAttachments;
    Tembra3Dial indexDial, feedbackDial, modDepthDial;
    std::array<std::array<Tembra3Dial, 6>, operatorCount> operatorDials;
    juce::ComboBox algorithmBox, modSourceBox, editOscillatorBox;
    juce::TextButton ownBankButton, copySharedButton;
    int focusedOscillator = 0;
    juce::String boundFmPrefix;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> algorithmAttachment, modSourceAttachment;
    std::array<juce::TextButton, oscillatorCount> fmToggleButtons;
    juce::Label fmStatusLabel;
    juce::TextButton helpButton;
    std::array<std::unique_ptr<Tembra3FmEnvelopeEditor>, operatorCount> envelopeEditors;
    std::array<int, oscillatorCount> returnEngines {};
    std::array<std::unique_ptr<tembra::ui::IdMappedComboAttachment>, oscillatorCount> shapeAttachments;
    juce::StringArray listenedParameterIds;

    // Drawing caches per oscillator: filled, never cleared.
    std::array<std::array<float, 256>, oscillatorCount> referenceWaves {};
    std::array<float, oscillatorCount> driftCents {};
    std::array<bool, oscillatorCount> waveCacheValid {};
    std::array<int, oscillatorCount> sourceRepaints {};
    // Reads the wave and drift of an oscillator as the pictures show them.
    void readSourcePicture(int index, std::array<float, 256>& wave, float& drift) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3OscillatorLabPanel)
};
