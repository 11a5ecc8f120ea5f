// The four ways a control shows and edits a host parameter. Each tags its
// control with "tembraParameterId" (and, where the parameter belongs to a
// modulation generator, "accentRole"), strips feedback properties a previous
// binding left, and registers a display binding that its destructor removes
// before the framework attachment goes. Message thread.
#pragma once

#include "ui/foundation/ParameterDisplayBindings.h"

#include <functional>
#include <memory>

namespace tembra::ui
{
// The framework slider attachment (range, text, default, gestures), then
// precision travel for wide Hz and millisecond ranges. A change gesture
// belongs to the attachment that began it: one destroyed mid-drag ends its
// parameter's gesture, and one created mid-drag ends none at mouse-up.
class ParameterSliderAttachment
{
public:
    ParameterSliderAttachment(juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                              juce::Slider& slider, const juce::String& unit);
    ~ParameterSliderAttachment();

    class GestureOwningAttachment;

private:
    std::unique_ptr<GestureOwningAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParameterSliderAttachment)
};

// A combo box on a choice parameter (item index <-> normalised value, one
// undoable change per selection) that records on the combo the selection the
// parameter really took ("tembraObservedChoice", "tembraObservedChoiceText").
class ParameterComboAttachment : private juce::ComboBox::Listener
{
public:
    ParameterComboAttachment(juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                             juce::ComboBox& combo);
    ~ParameterComboAttachment() override;

private:
    void comboBoxChanged(juce::ComboBox*) override;

    juce::ComboBox& combo;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParameterComboAttachment)
};

// A combo box whose item IDs are stable source numbers + 1, optionally spread
// over extension parameters (first non-zero wins):
//   Lorenz-Z z > 0 -> 47 + z, note-event n > 0 -> 44 + n, expanded x > 0 -> 38 + x,
//   extra e > 0 -> 34 + e, else primary + 1.
// Empty extension IDs read as 0; most pages pass four empty texts.
class IdMappedComboAttachment : private juce::ComboBox::Listener
{
public:
    IdMappedComboAttachment(juce::AudioProcessorValueTreeState& state, const juce::String& primaryId,
                            juce::ComboBox& combo, const juce::String& extraId = {}, const juce::String& expandedId = {},
                            const juce::String& noteEventId = {}, const juce::String& lorenzZId = {});
    ~IdMappedComboAttachment() override;

    // When set, replaces the write to the primary parameter.
    std::function<void(float stableNumber)> selectionWriter;
    // When set and false, the selection is dropped.
    std::function<bool(float stableNumber)> selectionCheck;

    // The item ID the parameters currently describe.
    int itemIdFromState() const;

private:
    void comboBoxChanged(juce::ComboBox*) override;
    void synchronize();
    int roundedValue(const juce::String& parameterId) const;

    juce::ComboBox* combo;
    juce::AudioProcessorValueTreeState* state;
    juce::String primaryId, extraId, expandedId, noteEventId, lorenzZId;
    std::unique_ptr<juce::ParameterAttachment> primaryAttachment;
    std::vector<std::unique_ptr<juce::ParameterAttachment>> extensionAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(IdMappedComboAttachment)
};

// A slider on a modulation generator's signed level (-100..100). A level above
// 100 means "not set": the slider then shows the fallback parameter, which is
// never written; the first edit puts the level into range.
class GeneratorLevelAttachment : private juce::Slider::Listener
{
public:
    GeneratorLevelAttachment(juce::AudioProcessorValueTreeState& state, const juce::String& levelParameterId,
                             const juce::String& fallbackParameterId, juce::Slider& slider);
    ~GeneratorLevelAttachment() override;

private:
    void sliderValueChanged(juce::Slider*) override;
    void sliderDragStarted(juce::Slider*) override;
    void sliderDragEnded(juce::Slider*) override;
    void refresh();

    juce::Slider& slider;
    juce::RangedAudioParameter* level = nullptr;
    juce::RangedAudioParameter* fallback = nullptr;
    std::unique_ptr<juce::ParameterAttachment> levelAttachment;
    std::unique_ptr<juce::ParameterAttachment> fallbackAttachment;
    bool updating = false;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GeneratorLevelAttachment)
};
} // namespace tembra::ui
