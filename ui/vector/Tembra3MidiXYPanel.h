// The MIDI XY dialog: which MIDI message drives each axis of an external XY
// controller (controller, 14-bit controller pair, pitch bend or channel
// pressure), on which channel, over which part of the range and whether
// inverted, with LEARN per axis; the overall switch, AUTO DEPTH, a
// calibration pass (Calibrate / Apply / CANCEL), a range reset and the
// CC 16 / 17 shortcut. The processor's MIDI XY controller owns the state;
// the panel reads its atomics, changes it through the processor and follows
// the audio thread's learn and calibration with an 8 Hz refresh while shown.
// It takes no lock. Built hidden by the editor. [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class Tembra3AudioProcessor;

class Tembra3MidiXYPanel : public juce::Component, private juce::Timer
{
public:
    explicit Tembra3MidiXYPanel(Tembra3AudioProcessor& processor);
    ~Tembra3MidiXYPanel() override;

    // Writes the controls from the controller state.
    void refresh();
    // Sends the controls' settings to the processor (ignored while refresh writes them).
    void commit();

    // The status line as painted (untranslated).
    juce::String statusText() const;
    bool lastSaveSucceeded() const noexcept { return saved; }

    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    struct Row
    {
        Row();
        ~Row();

        juce::ComboBox source, controller, channel;
        juce::Slider minimum, maximum;
        juce::ToggleButton invert { "Invert" };
        juce::TextButton learn { "LEARN" };

        JUCE_DECLARE_NON_COPYABLE(Row)
    };

private:
    void timerCallback() override;
    void endSetUpModes();
    void learnClicked(int axis);
    void calibrateClicked();

    Tembra3AudioProcessor& processor;
    std::array<Row, 2> rows;
    juce::ToggleButton enabledToggle { "MIDI XY" }, autoDepthToggle { "AUTO DEPTH" };
    juce::TextButton closeButton { "X" };
    juce::TextButton calibrateButton { "Calibrate" }, applyButton { "Apply" }, cancelButton { "CANCEL" },
        resetRangeButton { "Reset range" }, commonButton { "CC 16 / 17" };
    bool updating = false;
    bool saved = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3MidiXYPanel)
};
