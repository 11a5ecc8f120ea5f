// Knob MIDI learn: the MIDI LEARN and MIDI CLEAR buttons switch the mode
// (off, learn, clear), and while it is on every slider bound to a host
// parameter carries an overlay; clicking one makes its parameter the learn
// target or, in clear mode, removes its CCs.
#include "ui/PluginEditor.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/modulation/ModulationTargetRegistry.h"
#include "ui/shell/Tembra3MidiLearnOverlay.h"

#include <algorithm>

// Holds a three-state mode in two flags and keeps one overlay per bound slider in step with it. A
// button click works out the new flags, drops the pending learn target, sets both buttons and ends
// in refreshMidiLearnOverlays(), which prunes, creates, places and refreshes the overlays. An
// overlay's callback changes the mapping table and then calls the same refresh, so both paths
// finish with overlays that match the current flags.
void Tembra3AudioProcessorEditor::knobMidiLearnClicked(bool clearVariant)
{
    // LEARN switches clear over to learn and learn off; CLEAR the reverse.
    const bool on = knobMidiLearnMode, clear = knobMidiClearMode;
    // From learn, CLEAR gives !false = true, so the mode stays on and turns to clear; a second
    // CLEAR gives !true = false and ends it.
    const bool next = on ? (clearVariant ? !clear : clear) : true;
    knobMidiLearnMode = next;
    knobMidiClearMode = clearVariant && next;

    auto& mappings = processor.getParameterMidiMappings();
    mappings.cancelLearning();
    // The other learn gestures and the armed quick assignment are ended only on entering a mode;
    // leaving one doesn't touch them.
    if (next)
    {
        setQuickModAssignmentArmed(false);
        processor.cancelMacroMidiLearn();
        processor.cancelModCcMidiLearn();
        processor.getMidiXYController().cancelLearn();
    }
    midiLearnButton.setToggleState(knobMidiLearnMode && !knobMidiClearMode, juce::dontSendNotification);
    midiClearButton.setToggleState(knobMidiLearnMode && knobMidiClearMode, juce::dontSendNotification);
    refreshMidiLearnOverlays();
}

void Tembra3AudioProcessorEditor::setQuickModAssignmentArmed(bool armed)
{
    if (modulationTargets->mode.armed == armed)
        return;
    modulationTargets->mode.armed = armed;
    updateModulationTargetVisibility();
}

bool Tembra3AudioProcessorEditor::isQuickModAssignmentArmed() const noexcept
{
    return modulationTargets->mode.armed;
}

void Tembra3AudioProcessorEditor::refreshMidiLearnOverlays()
{
    // Overlays are hidden, not destroyed, so they can be reused when the mode comes on again.
    if (!knobMidiLearnMode)
    {
        for (auto& overlay : midiLearnOverlays)
            overlay->setVisible(false);
        return;
    }

    // Overlays whose slider is gone (or no longer bound) are dropped.
    auto& state = processor.getParameterState();
    // A binding counts only if its control is a live slider, it belongs to this processor's state
    // and it sits somewhere inside this editor, at any depth.
    std::vector<std::pair<juce::Slider*, juce::String>> bound;
    for (const auto& binding : tembra::ui::parameterDisplayBindings())
        if (auto* slider = dynamic_cast<juce::Slider*>(binding.control.get());
            slider != nullptr && binding.state == &state && isParentOf(slider))
            bound.emplace_back(slider, slider->getProperties()["tembraParameterId"].toString());

    const auto isBound = [&bound](const Tembra3MidiLearnOverlay& overlay) {
        return std::any_of(bound.begin(), bound.end(), [&](const auto& b) { return b.first == overlay.getSlider(); });
    };
    midiLearnOverlays.erase(std::remove_if(midiLearnOverlays.begin(), midiLearnOverlays.end(),
                                           [&](const auto& overlay) { return !isBound(*overlay); }),
                            midiLearnOverlays.end());

    auto& mappings = processor.getParameterMidiMappings();
    for (const auto& [slider, parameterId] : bound)
    {
        auto found = std::find_if(midiLearnOverlays.begin(), midiLearnOverlays.end(),
                                  [slider = slider](const auto& overlay) { return overlay->getSlider() == slider; });
        Tembra3MidiLearnOverlay* overlay = found != midiLearnOverlays.end() ? found->get() : nullptr;
        if (overlay == nullptr)
        {
            midiLearnOverlays.push_back(std::make_unique<Tembra3MidiLearnOverlay>(
                *slider, mappings, [this](const juce::String& id) {
                    // The mode is read at click time, so an overlay made in learn mode also works
                    // in clear mode.
                    auto& table = processor.getParameterMidiMappings();
                    if (knobMidiClearMode)
                        table.clearMappingsOf(id); // also ends any learn
                    else
                        table.beginLearning(id);
                    refreshMidiLearnOverlays();
                }));
            overlay = midiLearnOverlays.back().get();
        }
        // A slider's bounds are relative to its parent, so the overlay has to share that parent,
        // also after the slider has moved.
        if (auto* parent = slider->getParentComponent(); overlay->getParentComponent() != parent)
            parent->addChildComponent(overlay);
        overlay->setBounds(slider->getBounds());
        overlay->toFront(false);
        overlay->setHeadlessRoot(headlessShowing ? this : nullptr);
        // The ID is handed over on each refresh, so an overlay that is reused follows a slider
        // rebound to another parameter.
        overlay->refresh(true, knobMidiClearMode, parameterId);
    }
}
