// DRAG MOD: a button that starts a modulation drag carrying the selected
// source ("tembra-mod-source:" + source number) once the mouse has moved a
// few pixels, and otherwise clicks as usual. The drag runs in the nearest
// drag-and-drop container above it (the editor). Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class Tembra3ModulationDragButton : public juce::TextButton
{
public:
    using SourceGetter = std::function<int()>;

    explicit Tembra3ModulationDragButton(SourceGetter sourceGetter);
    ~Tembra3ModulationDragButton() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;

    // The description a drag of `source` carries.
    static juce::String dragDescription(int source);
    bool hasDragStarted() const noexcept { return dragStarted; }

    // Distance the mouse travels before a press becomes a drag.
    static constexpr int dragThreshold = 4;

private:
    SourceGetter sourceGetter;
    bool dragStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3ModulationDragButton)
};
