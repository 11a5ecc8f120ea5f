/*
 * Mirrors one knob's MIDI learn state and passes presses on to the owner. refresh() is where the
 * mapping table is read; it stores the CC and the waiting flag, and paint() draws from those
 * copies. The owner therefore has to call refresh() again after a mapping or mode change. Neither
 * mouse nor keyboard edits a mapping here: both hand the stored parameter id to the callback.
 */
#include "ui/shell/Tembra3MidiLearnOverlay.h"

#include "plugin/midi/Tembra3ParameterMidiMappings.h"
#include "ui/foundation/HeadlessShowing.h"
#include "ui/foundation/Tembra3LookAndFeel.h"

Tembra3MidiLearnOverlay::Tembra3MidiLearnOverlay(juce::Slider& s, Tembra3ParameterMidiMappings& m, SelectCallback select)
    : slider(&s), mappings(m), onSelect(std::move(select))
{
    // Without this the overlay could not take focus, and keyPressed() would get no Return or
    // Space.
    setWantsKeyboardFocus(true);
    setTitle("MIDI controller assignment");
}

Tembra3MidiLearnOverlay::~Tembra3MidiLearnOverlay() = default;

void Tembra3MidiLearnOverlay::refresh(bool learnModeOn, bool clearMode, const juce::String& id)
{
    parameterId = id;
    const int controller = mappings.controllerFor(parameterId); // the lowest CC
    const int target = mappings.getLearnTarget();
    // A negative target means that nothing is being learned, so it is ruled out before it is used
    // as an index.
    const bool isTarget = target >= 0 && mappings.parameterIdAt(target) == parameterId;
    // Repaints just on a change. The starting value of -2 matches neither a CC nor -1, so the
    // first refresh gets through.
    if (controller != assignedController || isTarget != waiting)
    {
        assignedController = controller;
        waiting = isTarget;
        repaint();
    }

    // The safe pointer turns null when the slider is deleted, and the overlay then hides.
    auto* covered = slider.getComponent();
    setVisible(learnModeOn && covered != nullptr && tembra::ui::isShowingOrUnderHeadlessRoot(*covered, headlessRoot)
               && covered->isEnabled() && parameterId.isNotEmpty());

    // Clear mode comes first, so its text wins even while this knob waits for a controller.
    if (clearMode)
        setTooltip("Click to clear this control's MIDI CC mapping.");
    else if (waiting)
        setTooltip("Move a MIDI controller to assign this knob.");
    else if (assignedController < 0)
        setTooltip("Click, then move a MIDI controller.");
    else
        setTooltip("MIDI CC " + juce::String(assignedController) + " assigned. Click to learn a different controller.");

    getProperties().set("midiAssigned", assignedController >= 0);
    getProperties().set("midiWaiting", waiting);
}

void Tembra3MidiLearnOverlay::mouseDown(const juce::MouseEvent& event)
{
    if (event.mods.isLeftButtonDown() && onSelect)
        onSelect(parameterId);
}

bool Tembra3MidiLearnOverlay::keyPressed(const juce::KeyPress& key)
{
    // Other keys are left unhandled, so they can travel on to the parent components.
    if (key != juce::KeyPress::returnKey && key != juce::KeyPress::spaceKey)
        return false;
    if (onSelect)
        onSelect(parameterId);
    return true;
}

void Tembra3MidiLearnOverlay::paint(juce::Graphics& g)
{
    auto* skin = dynamic_cast<Tembra3LookAndFeel*>(&getLookAndFeel());
    // The colours come from this look's palette, so under another look-and-feel nothing is drawn.
    if (skin == nullptr)
        return;
    // Pink while waiting, green with a CC, blue without.
    const auto& palette = skin->getPalette();
    const auto colour = waiting ? palette.roleAccent3 : assignedController >= 0 ? palette.roleAccent5 : palette.roleAccent4;
    const auto box = getLocalBounds().toFloat().reduced(1.0f); // never below zero size
    g.setColour(colour.withAlpha(0.1f));
    g.fillRoundedRectangle(box, 5.0f);
    g.setColour(colour.withAlpha(0.85f));
    g.drawRoundedRectangle(box, 5.0f, 1.5f);
}
