// The MIDI XY dialog: what the hardware XY controller drives now (on or off,
// the two axes' controllers, learn and calibration state), refreshed from the
// processor before it is shown, with a CLOSE button. Built hidden by the
// editor. [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Tembra3AudioProcessor;

class Tembra3MidiXYPanel : public juce::Component
{
public:
    explicit Tembra3MidiXYPanel(Tembra3AudioProcessor& processor);

    void refresh();
    juce::String getStatusText() const { return status.getText(); }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    Tembra3AudioProcessor& processor;
    juce::Label title, status;
    juce::TextButton close { "CLOSE" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3MidiXYPanel)
};
