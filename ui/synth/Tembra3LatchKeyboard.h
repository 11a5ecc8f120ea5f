// The on-screen audition keyboard. It plays like any keyboard component
// while the global latch is off; while it is on, a left press toggles the
// key in the processor's keyboard latch instead (the note keeps sounding
// after mouse-up until pressed again), other buttons and drags do nothing.
// Message thread.
#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

class Tembra3KeyboardLatch;

class Tembra3LatchKeyboard : public juce::MidiKeyboardComponent
{
public:
    Tembra3LatchKeyboard(juce::MidiKeyboardState& keyboardState, Tembra3KeyboardLatch* latch);
    ~Tembra3LatchKeyboard() override;

    bool mouseDownOnKey(int midiNoteNumber, const juce::MouseEvent& e) override;
    bool mouseDraggedToKey(int midiNoteNumber, const juce::MouseEvent& e) override;

    void setLatch(Tembra3KeyboardLatch* latchToUse) noexcept { latch = latchToUse; }

private:
    bool latched() const noexcept;

    Tembra3KeyboardLatch* latch = nullptr; // not owned

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3LatchKeyboard)
};
