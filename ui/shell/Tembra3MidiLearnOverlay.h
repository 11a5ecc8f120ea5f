// A transparent frame over one knob while knob MIDI learn is on: it shows
// whether the knob's parameter has a CC (green), waits for one (pink) or has
// none (blue), and turns a left click, Return or Space into the owner's
// select request for that parameter. It only reads the mapping table that
// the audio thread writes. [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class Tembra3ParameterMidiMappings;

class Tembra3MidiLearnOverlay : public juce::Component, public juce::SettableTooltipClient
{
public:
    using SelectCallback = std::function<void(const juce::String& parameterId)>;

    Tembra3MidiLearnOverlay(juce::Slider& slider, Tembra3ParameterMidiMappings& mappings, SelectCallback onSelect);
    ~Tembra3MidiLearnOverlay() override;

    // Re-reads the mapping and the learn target; shown only in learn mode over
    // a showing, enabled slider with a parameter.
    void refresh(bool learnModeOn, bool clearMode, const juce::String& parameterId);

    void mouseDown(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void paint(juce::Graphics& g) override;

    // Without a window the slider counts as showing while it is visible up to this root.
    void setHeadlessRoot(const juce::Component* root) noexcept { headlessRoot = root; }
    juce::Slider* getSlider() const noexcept { return slider.getComponent(); }
    const juce::String& getParameterId() const noexcept { return parameterId; }
    // The lowest CC mapped to the parameter, -1 for none (-2 before the first refresh).
    int getAssignedController() const noexcept { return assignedController; }
    bool isWaiting() const noexcept { return waiting; }

private:
    juce::Component::SafePointer<juce::Slider> slider;
    Tembra3ParameterMidiMappings& mappings;
    SelectCallback onSelect;
    juce::String parameterId;
    int assignedController = -2;
    bool waiting = false;
    const juce::Component* headlessRoot = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3MidiLearnOverlay)
};
