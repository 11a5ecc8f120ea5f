/*
 * Binds sliders and combo boxes to the parameters of a value tree state, for as long as each
 * attachment object lives. User changes travel from a control's listener call to the parameter,
 * and parameter changes come back through JUCE attachments. Each class also tags its control with
 * the parameter ID and registers a display binding under its own address, which its destructor
 * removes. The control and the state must therefore outlive the attachment. A parameter ID the
 * state does not know leaves that link out, while the control is still tagged.
 */
#include "ui/foundation/ParameterAttachments.h"

#include "ui/foundation/AccentStyles.h"
#include "ui/foundation/SliderTravel.h"

#include <cmath>

namespace tembra::ui
{
namespace
{
void setModulationAccent(juce::Component& control, const juce::String& parameterId)
{
    // A negative role means there is no accent to set, and the property is left as it is.
    if (const int role = style::modulationAccentRole(parameterId); role >= 0)
        control.getProperties().set("accentRole", role);
}

float realValue(const juce::RangedAudioParameter& parameter)
{
    // getValue is normalised to 0..1; this turns it into the parameter's own units.
    return parameter.convertFrom0to1(parameter.getValue());
}
} // namespace

// ---------------------------------------------------------------------------

class ParameterSliderAttachment::GestureOwningAttachment : public juce::SliderParameterAttachment
{
public:
    // Replaces the framework's drag handlers with ones that remember whether a gesture is open, so
    // that begin and end reach the host in pairs even if the binding is replaced during a drag.
    // Value changes still go through the base class.
    GestureOwningAttachment(juce::RangedAudioParameter& parameterToUse, juce::Slider& sliderToUse, juce::UndoManager* undo)
        : juce::SliderParameterAttachment(parameterToUse, sliderToUse, undo), parameter(parameterToUse), undoManager(undo)
    {
    }

    ~GestureOwningAttachment() override
    {
        // Destroyed in the middle of a drag, the attachment will not see the drag end, so it
        // closes the gesture here.
        if (gestureOpen)
            parameter.endChangeGesture();
    }

private:
    void sliderDragStarted(juce::Slider*) override
    {
        // A new transaction before the first value makes the whole drag one undo step.
        if (undoManager != nullptr)
            undoManager->beginNewTransaction();
        parameter.beginChangeGesture();
        gestureOpen = true;
    }

    void sliderDragEnded(juce::Slider*) override
    {
        if (!gestureOpen)
            return; // the drag began on another binding
        // Cleared together with the gesture, so the destructor does not send a second end.
        gestureOpen = false;
        parameter.endChangeGesture();
    }

    juce::RangedAudioParameter& parameter;
    juce::UndoManager* undoManager;
    bool gestureOpen = false;
};

ParameterSliderAttachment::ParameterSliderAttachment(juce::AudioProcessorValueTreeState& state,
                                                     const juce::String& parameterId, juce::Slider& slider,
                                                     const juce::String& unit)
{
    if (auto* parameter = state.getParameter(parameterId))
        attachment = std::make_unique<GestureOwningAttachment>(*parameter, slider, state.undoManager);
    // Follows the framework attachment, whose constructor sets the slider's range and would
    // otherwise overwrite what is configured here.
    configurePrecisionTravel(slider, parameterId, unit);
    auto& properties = slider.getProperties();
    properties.set("tembraParameterId", parameterId);
    // Must also come after the framework attachment, which sets the double-click value to the
    // parameter's default.
    if (parameterId == "vectorAmount")
        slider.setDoubleClickReturnValue(true, 100.0);
    setModulationAccent(slider, parameterId);
    // The control may have shown another parameter before.
    properties.remove("tembraEffectiveValue");
    properties.remove("tembraEffectivePosition");
    addParameterDisplayBinding(this, state, slider);
}

ParameterSliderAttachment::~ParameterSliderAttachment()
{
    // The display binding goes first, then the attachment, whose destructor may still end an open
    // gesture.
    removeParameterDisplayBinding(this);
    attachment.reset();
}

// ---------------------------------------------------------------------------

ParameterComboAttachment::ParameterComboAttachment(juce::AudioProcessorValueTreeState& state,
                                                   const juce::String& parameterId, juce::ComboBox& comboToUse)
    : combo(comboToUse), parameter(state.getParameter(parameterId))
{
    auto& properties = combo.getProperties();
    // Clears what an earlier binding may have left on this combo, so that no choice of another
    // parameter is taken for this one's.
    properties.set("tembraParameterId", parameterId);
    properties.remove("tembraEffectiveChoiceText");
    properties.remove("tembraObservedChoice");
    properties.remove("tembraObservedChoiceText");
    setModulationAccent(combo, parameterId);
    addParameterDisplayBinding(this, state, combo);
    // This framework calls combo listeners newest first: registering before the
    // framework attachment makes this one run after the parameter was written.
    combo.addListener(this);
    if (parameter != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(state, parameterId, combo);
}

ParameterComboAttachment::~ParameterComboAttachment()
{
    combo.removeListener(this);
    removeParameterDisplayBinding(this);
}

void ParameterComboAttachment::comboBoxChanged(juce::ComboBox*)
{
    // The index is -1 when no item is selected.
    const int index = combo.getSelectedItemIndex();
    if (index < 0 || parameter == nullptr)
        return;
    // Maps the normalised value to an item index, with the items spread evenly over 0..1. With
    // five items, 0.5 gives 0.5 * 4 = 2, the third item. Only a choice the parameter really holds
    // is recorded as observed.
    const int held = juce::roundToInt(parameter->getValue() * static_cast<float>(combo.getNumItems() - 1));
    if (index != held)
        return; // the parameter refused or has not taken the change yet
    combo.getProperties().set("tembraObservedChoice", combo.getSelectedId());
    combo.getProperties().set("tembraObservedChoiceText", combo.getItemText(index));
}

// ---------------------------------------------------------------------------

IdMappedComboAttachment::IdMappedComboAttachment(juce::AudioProcessorValueTreeState& stateToUse,
                                                 const juce::String& primary, juce::ComboBox& comboToUse,
                                                 const juce::String& extra, const juce::String& expanded,
                                                 const juce::String& noteEvent, const juce::String& lorenzZ)
    : combo(&comboToUse),
      state(&stateToUse),
      primaryId(primary),
      extraId(extra),
      expandedId(expanded),
      noteEventId(noteEvent),
      lorenzZId(lorenzZ)
{
    // The callback ignores the value it is given, because the item to show depends on up to five
    // parameters and is worked out afresh from the state.
    if (auto* parameter = state->getParameter(primaryId))
        primaryAttachment = std::make_unique<juce::ParameterAttachment>(
            *parameter, [this](float) { synchronize(); }, state->undoManager);
    auto& properties = combo->getProperties();
    properties.set("tembraParameterId", primaryId);
    properties.set("tembraChoiceUsesStableIds", true);
    if (extraId.isNotEmpty())
        properties.set("tembraExtraSourceId", extraId);
    if (expandedId.isNotEmpty())
        properties.set("tembraExpandedSourceId", expandedId);
    addParameterDisplayBinding(this, *state, *combo);
    combo->addListener(this);
    // Empty and unknown IDs are skipped. These attachments serve to listen here: a change in any
    // of the parameters updates the combo.
    for (const auto* id : { &extraId, &expandedId, &noteEventId, &lorenzZId })
        if (id->isNotEmpty())
            if (auto* parameter = state->getParameter(*id))
                extensionAttachments.push_back(std::make_unique<juce::ParameterAttachment>(
                    *parameter, [this](float) { synchronize(); }, state->undoManager));
    // Both branches end in synchronize, the first by way of the attachment's callback. This comes
    // last, when the combo is tagged and the listeners are in place.
    if (primaryAttachment != nullptr)
        primaryAttachment->sendInitialUpdate();
    else
        synchronize();
}

IdMappedComboAttachment::~IdMappedComboAttachment()
{
    combo->removeListener(this);
    removeParameterDisplayBinding(this);
}

int IdMappedComboAttachment::roundedValue(const juce::String& parameterId) const
{
    // An empty or unknown ID reads as 0, which itemIdFromState takes as not in use.
    if (parameterId.isEmpty())
        return 0;
    const auto* parameter = state->getParameter(parameterId);
    return parameter != nullptr ? juce::roundToInt(realValue(*parameter)) : 0;
}

int IdMappedComboAttachment::itemIdFromState() const
{
    // The first parameter above zero wins, in this order, and the primary counts only when the
    // others are all zero. Each has its own block of item IDs: a primary of 5 gives ID 6, an extra
    // of 2 gives 36, an expanded 1 gives 39, a note event 1 gives 45 and a Lorenz Z of 1 gives 48.
    // A parameter that gains values must not run into the next block, and the combo's item IDs
    // have to match.
    if (const int z = roundedValue(lorenzZId); z > 0)
        return 47 + z;
    if (const int n = roundedValue(noteEventId); n > 0)
        return 44 + n;
    if (const int x = roundedValue(expandedId); x > 0)
        return 38 + x;
    if (const int e = roundedValue(extraId); e > 0)
        return 34 + e;
    return roundedValue(primaryId) + 1;
}

void IdMappedComboAttachment::synchronize()
{
    syncChoiceFromState(*combo, itemIdFromState(), {});
}

void IdMappedComboAttachment::comboBoxChanged(juce::ComboBox*)
{
    const int itemId = combo->getSelectedId();
    if (itemId < 1)
        return;
    // Item IDs start at 1 because JUCE uses 0 for no selection, so ID 36 stands for number 35.
    const auto stableNumber = static_cast<float>(itemId - 1);
    // The check can veto the choice before anything is written. A writer, when set, takes over the
    // whole write; otherwise the number goes to the primary parameter as one complete gesture.
    if (selectionCheck && !selectionCheck(stableNumber))
        return;
    if (selectionWriter)
        selectionWriter(stableNumber);
    else if (primaryAttachment != nullptr)
        primaryAttachment->setValueAsCompleteGesture(stableNumber);
}

// ---------------------------------------------------------------------------

GeneratorLevelAttachment::GeneratorLevelAttachment(juce::AudioProcessorValueTreeState& state,
                                                   const juce::String& levelParameterId,
                                                   const juce::String& fallbackParameterId, juce::Slider& sliderToUse)
    : slider(sliderToUse), level(state.getParameter(levelParameterId)), fallback(state.getParameter(fallbackParameterId))
{
    if (level != nullptr)
        levelAttachment = std::make_unique<juce::ParameterAttachment>(
            *level, [this](float) { refresh(); }, state.undoManager);
    // The fallback is only watched, never written, so it gets no undo manager.
    if (fallback != nullptr)
        fallbackAttachment = std::make_unique<juce::ParameterAttachment>(
            *fallback, [this](float) { refresh(); }, nullptr);
    // The range is set before refresh, since a slider limits each value to its range.
    slider.setNormalisableRange(juce::NormalisableRange<double>(-100.0, 100.0, 0.01, 1.0, false));
    slider.getProperties().set("tembraParameterId", levelParameterId);
    addParameterDisplayBinding(this, state, slider);
    refresh();
    // Added last, so that nothing set up above is written back to the parameter.
    slider.addListener(this);
}

GeneratorLevelAttachment::~GeneratorLevelAttachment()
{
    slider.removeListener(this);
    removeParameterDisplayBinding(this);
}

void GeneratorLevelAttachment::refresh()
{
    // Without either parameter the slider keeps what it shows.
    double shown = slider.getValue();
    if (level != nullptr)
        shown = realValue(*level);
    // A level above 100 lies outside the slider's range and means that the fallback is shown:
    // level 101 with a fallback of 40 shows 40. Moving the slider writes a level of at most 100,
    // and from then on the level itself is shown.
    if ((level == nullptr || shown > 100.0) && fallback != nullptr)
        shown = realValue(*fallback);
    // The flag makes sliderValueChanged ignore this update, so a value read from the state is not
    // written back.
    const juce::ScopedValueSetter<bool> guard(updating, true);
    slider.setValue(shown, juce::dontSendNotification);
}

void GeneratorLevelAttachment::sliderDragStarted(juce::Slider*)
{
    dragging = true;
    if (levelAttachment != nullptr)
        levelAttachment->beginGesture();
}

void GeneratorLevelAttachment::sliderDragEnded(juce::Slider*)
{
    if (levelAttachment != nullptr)
        levelAttachment->endGesture();
    dragging = false;
}

void GeneratorLevelAttachment::sliderValueChanged(juce::Slider*)
{
    if (updating || levelAttachment == nullptr)
        return;
    const auto value = static_cast<float>(slider.getValue());
    // Inside a drag the gesture is already open, so only the value is sent. Any other change gets
    // a begin and end of its own.
    if (dragging)
        levelAttachment->setValueAsPartOfGesture(value);
    else
        levelAttachment->setValueAsCompleteGesture(value);
}
} // namespace tembra::ui
