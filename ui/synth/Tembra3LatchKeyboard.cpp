/*
 * Answers the JUCE keyboard's two mouse callbacks: true lets the base class play the key, false
 * withholds it, and the latch is asked afresh at each event.
 */
#include "ui/synth/Tembra3LatchKeyboard.h"

#include "plugin/midi/Tembra3KeyboardLatch.h"

Tembra3LatchKeyboard::Tembra3LatchKeyboard(juce::MidiKeyboardState& keyboardState, Tembra3KeyboardLatch* latchToUse)
    : juce::MidiKeyboardComponent(keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard), latch(latchToUse)
{
}

Tembra3LatchKeyboard::~Tembra3LatchKeyboard() = default;

bool Tembra3LatchKeyboard::latched() const noexcept
{
    return latch != nullptr && latch->isLatchOn();
}

bool Tembra3LatchKeyboard::mouseDownOnKey(int midiNoteNumber, const juce::MouseEvent& e)
{
    if (!latched())
        return true;
    if (e.mods.isLeftButtonDown())
    {
        // Only the velocity comes from the hit position; the note stays the one the base class
        // passed in.
        const auto hit = getNoteAndVelocityAtPosition(e.position, false);
        latch->toggleNote(getMidiChannel(), midiNoteNumber, hit.velocity);
    }
    return false;
}

bool Tembra3LatchKeyboard::mouseDraggedToKey(int, const juce::MouseEvent&)
{
    return !latched();
}
