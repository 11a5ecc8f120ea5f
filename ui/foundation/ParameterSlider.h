// The slider every knob and slider that edits a host parameter uses. Beyond
// the framework slider it gives rotary drags and the wheel a tenfold finer
// Shift mode, makes every arrow-key step one complete change gesture (so hosts
// record it as automation), and flushes the parameter values into the undo
// history at both edges of a gesture, so the history holds the values from
// just before and just after it. The slider names its parameter by its
// component name (whoever binds it sets it). Message thread.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace tembra::ui
{
class ParameterSlider : public juce::Slider
{
public:
    ParameterSlider() = default;
    // Built in its final style: a slider built plain makes a text box first.
    ParameterSlider(SliderStyle style, TextEntryBoxPosition textBox) : juce::Slider(style, textBox) {}
    ~ParameterSlider() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void startedDragging() override;
    void stoppedDragging() override;
    void valueChanged() override;
    void lookAndFeelChanged() override;

    // While held, look-and-feel changes (style, text box, new parent) only
    // mark the slider; the release rebuilds its text box once if any came.
    class ScopedSetUp
    {
    public:
        explicit ScopedSetUp(ParameterSlider& slider) : owner(slider) { owner.deferLookAndFeel = true; }
        ~ScopedSetUp();
        ScopedSetUp(const ScopedSetUp&) = delete;
        ScopedSetUp& operator=(const ScopedSetUp&) = delete;

    private:
        ParameterSlider& owner;
    };

    // Writes every pending parameter value into the state's value tree through
    // its undo manager (a state copy does that); nothing without a state.
    void flushHistoryState();
    // Writes this slider's parameter value into its state tree entry through
    // the undo manager when the two differ.
    void flushOwnValue();

    // Runs during a drag when the slider value differs from the parameter's
    // current value; empty unless a page sets it.
    std::function<void()> onValueCallback;
    // When set (and onValueCallback is empty) the end of a gesture writes only
    // this slider's parameter into the state tree, not a copy of every value:
    // for panels with many sliders on rarely edited parameters.
    bool singleValueFlush = false;
    // The host parameter state this slider edits; not owned, null until bound.
    juce::AudioProcessorValueTreeState* state = nullptr;

    bool isBeingDragged() const noexcept { return dragging; }

private:
    bool dragging = false;
    bool fineDragArmed = false;
    bool deferLookAndFeel = false;
    bool lookAndFeelPending = false;
    juce::Point<float> lastMousePosition;
    juce::Point<float> virtualDragPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParameterSlider)
};
} // namespace tembra::ui
