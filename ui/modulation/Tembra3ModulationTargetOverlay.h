// A modulation target laid over a control: it names the synth modulation
// destination and the FX modulation destination a route dropped on the
// control would use (0 = none), draws a frame whose colour tells whether the
// selected source may go there and whether it already does, explains that in
// its tooltip, and turns drops and clicks into calls of the editor's target
// action. Hidden and transparent to the mouse until drag-to-assign is armed
// or a modulation drag runs; the editor's registry places and shows it.
// A control that dies makes its overlay inert. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class Tembra3ModulationTargetOverlay : public juce::Component,
                                       public juce::DragAndDropTarget,
                                       public juce::SettableTooltipClient
{
public:
    // (source, synth destination, FX destination, toggle)
    using TargetAction = std::function<void(int, int, int, bool)>;
    using SourceGetter = std::function<int()>;
    using Completion = std::function<void(bool keepArmed)>;

    Tembra3ModulationTargetOverlay(juce::Slider& control, int destination, const juce::String& caption,
                                   TargetAction targetAction, SourceGetter sourceGetter, Completion completion,
                                   int fxDestination);
    ~Tembra3ModulationTargetOverlay() override;

    // Synth destination (0..2026) and the name the tooltip gives it.
    void setTarget(int destination, const juce::String& name);
    // FX destination (0..496); the tooltip names it by its FX name.
    void setFxTarget(int destination);
    // Whether the selected source already reaches this target, and unassign mode.
    void setAssignmentState(bool assigned, bool removeMode);
    // Stores availability and scope, rewrites the tooltip ("source > target...").
    void setAssignmentSource(const juce::String& sourceText, bool scopeCompatible);
    // Quick assignment armed: clicks act and the cursor is a pointing hand.
    void setClickArmed(bool armed);

    // The source a drag description names ("tembra-mod-source:" + 1..48), else -1.
    static int sourceFrom(const juce::DragAndDropTarget::SourceDetails& details);
    static int sourceFromDescription(const juce::String& description);

    int getTarget() const noexcept { return destination; }
    int getFxTarget() const noexcept { return fxDestination; }
    const juce::String& getTargetName() const noexcept { return targetName; }
    // The covered control; null once it died.
    juce::Slider* getTargetControl() const noexcept { return control.getComponent(); }
    bool isClickArmed() const noexcept { return clickArmed; }
    bool isDragHover() const noexcept { return dragHover; }
    bool isAssigned() const noexcept { return assigned; }
    bool isScopeCompatible() const noexcept { return scopeCompatible; }
    bool isAvailable() const noexcept { return available; }

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDragEnter(const SourceDetails& details) override;
    void itemDragExit(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;

private:
    bool callbacksReady() const { return targetAction != nullptr && sourceGetter != nullptr && completion != nullptr; }
    juce::Colour lookUpColour(int colourId) const;

    juce::Component::SafePointer<juce::Slider> control;
    int destination = 0, fxDestination = 0;
    juce::String targetName;
    TargetAction targetAction;
    SourceGetter sourceGetter;
    Completion completion;
    bool dragHover = false, clickArmed = false, scopeCompatible = true, available = false, assigned = false,
         removeMode = false, handledAtPress = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3ModulationTargetOverlay)
};
