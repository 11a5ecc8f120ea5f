// MIDI learn mode: MIDI LEARN and MIDI CLEAR switch the mode (off, learn,
// clear). While it is on every showing slider bound to a host parameter
// carries an overlay; clicking one makes its parameter the learn target or,
// in clear mode, removes every CC mapped to it. The mapping table is shared
// with the audio thread and written only through its atomic operations.
#include "ui/PluginEditor.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/shell/Tembra3MidiLearnOverlay.h"

#include <algorithm>

namespace
{
// Keeps the learn and clear flags, the two buttons and the slider overlays in agreement. Clicks go
// through setMidiLearnMode(), overlay clicks through midiLearnTargetSelected(), and both end in
// refreshMidiLearnOverlays(). That refresh first drops overlays without a slider, then searches
// the visible component tree for new sliders, and last places and updates what it holds. A
// slider's parameter ID comes from its property or, if that is empty, from its name.
juce::String sliderParameterId(const juce::Slider& slider)
{
    const auto id = slider.getProperties()["tembraParameterId"].toString();
    return id.isNotEmpty() ? id : slider.getName();
}
} // namespace

// From clear, LEARN gives !(true && false) = true and so switches to learn; from learn it gives
// false and ends the mode. CLEAR pressed in learn passes true for both flags.
void Tembra3AudioProcessorEditor::knobMidiLearnClicked(bool clearVariant)
{
    if (clearVariant)
        setMidiLearnMode(!knobMidiClearMode, !knobMidiClearMode);
    else
        setMidiLearnMode(!(knobMidiLearnMode && !knobMidiClearMode), false);
}

void Tembra3AudioProcessorEditor::setMidiLearnMode(bool learn, bool clear)
{
    knobMidiLearnMode = learn;
    // Clear never stands without learn, so a call with (false, true) turns both off.
    knobMidiClearMode = learn && clear;
    processor.getParameterMidiMappings().cancelLearning();
    if (learn)
    {
        setQuickModAssignmentArmed(false);
        processor.cancelMacroMidiLearn();
        processor.cancelModCcMidiLearn();
        processor.getMidiXYController().cancelLearn();
    }
    midiLearnButton.setToggleState(knobMidiLearnMode && !knobMidiClearMode, juce::dontSendNotification);
    midiClearButton.setToggleState(knobMidiClearMode, juce::dontSendNotification);
    refreshMidiLearnOverlays();
}

void Tembra3AudioProcessorEditor::setMidiLearnFlagsOff()
{
    knobMidiLearnMode = false;
    knobMidiClearMode = false;
    processor.getParameterMidiMappings().cancelLearning();
    midiLearnButton.setToggleState(false, juce::dontSendNotification);
    midiClearButton.setToggleState(false, juce::dontSendNotification);
    refreshMidiLearnOverlays();
}

void Tembra3AudioProcessorEditor::midiLearnTargetSelected(const juce::String& parameterId)
{
    auto& table = processor.getParameterMidiMappings();
    if (!knobMidiClearMode)
        table.beginLearning(parameterId); // an unknown ID learns nothing
    else if (table.indexOf(parameterId) >= 0)
        table.clearMappingsOf(parameterId);
    refreshMidiLearnOverlays();
}

void Tembra3AudioProcessorEditor::addMidiLearnOverlays(juce::Component& component)
{
    // The children are copied first because adding an overlay below changes the component's own
    // child list during the walk.
    juce::Array<juce::Component*> children;
    for (auto* child : component.getChildren())
        children.add(child);
    auto& state = processor.getParameterState();
    for (auto* child : children)
    {
        // A hidden child is skipped with everything under it; its sliders get overlays on a later
        // refresh made while it is visible.
        if (!child->isVisible())
            continue;
        auto* slider = dynamic_cast<juce::Slider*>(child);
        if (slider == nullptr)
        {
            addMidiLearnOverlays(*child);
            continue;
        }
        const auto id = sliderParameterId(*slider);
        // Each refresh walks the tree again, so this check keeps a slider from getting a second
        // overlay.
        const bool tied = std::any_of(midiLearnOverlays.begin(), midiLearnOverlays.end(),
                                      [slider](const auto& overlay) { return overlay->getSlider() == slider; });
        // The ID may be just the slider's name, so it must also match a real parameter.
        if (tied || id.isEmpty() || state.getParameter(id) == nullptr)
            continue;
        auto overlay = std::make_unique<Tembra3MidiLearnOverlay>(
            *slider, processor.getParameterMidiMappings(),
            [this](const juce::String& parameterId) { midiLearnTargetSelected(parameterId); });
        overlay->setComponentID("midi.target." + juce::String(midiLearnOverlayCounter++));
        component.addAndMakeVisible(*overlay);
        midiLearnOverlays.push_back(std::move(overlay));
    }
}

void Tembra3AudioProcessorEditor::refreshMidiLearnOverlays()
{
    // This has to come first: the loop below uses each overlay's slider without a null check.
    midiLearnOverlays.erase(std::remove_if(midiLearnOverlays.begin(), midiLearnOverlays.end(),
                                           [](const auto& overlay) { return overlay->getSlider() == nullptr; }),
                            midiLearnOverlays.end());
    if (knobMidiLearnMode)
        addMidiLearnOverlays(inspectorHost);

    // The loop also runs with the mode off, so that refresh() receives the cleared flags.
    for (const auto& overlay : midiLearnOverlays)
    {
        auto* slider = overlay->getSlider();
        auto* parent = slider->getParentComponent();
        if (parent == nullptr)
        {
            overlay->setVisible(false);
            continue;
        }
        if (overlay->getParentComponent() != parent)
            parent->addChildComponent(overlay.get());
        overlay->setBounds(slider->getBounds());
        overlay->setHeadlessRoot(headlessShowing ? this : nullptr);
        overlay->refresh(knobMidiLearnMode, knobMidiClearMode, sliderParameterId(*slider));
        if (overlay->isVisible())
            overlay->toFront(false);
    }
}
