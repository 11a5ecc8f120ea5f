// Small pieces of the editor chrome: the decorative wave strip (no input, a
// cheap static band in palette colours, two drawing styles) and the tooltip
// window that asks the editor whether tooltips are on.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tembra::ui
{
class WaveStrip : public juce::Component
{
public:
    WaveStrip();
    void paint(juce::Graphics& g) override;
    void setSecondStyle(bool second);
    bool usesSecondStyle() const noexcept { return secondStyle; }

private:
    bool secondStyle = false;
};
} // namespace tembra::ui

// Tips need the mouse to rest 1.2 s on a component, vanish while dragging
// (or while a slider shows its value pop-up) and are off with the preference.
class Tembra3TooltipWindow : public juce::TooltipWindow
{
public:
    Tembra3TooltipWindow(juce::Component* parent, int delayMs, std::function<bool()> enabled);
    juce::String getTipFor(juce::Component& component) override;

    static constexpr juce::uint32 restMs = 1200;

    // Where the main mouse is, whether it drags, and the millisecond counter;
    // the desktop's by default, tests replace it.
    struct Pointer
    {
        juce::Point<float> position;
        bool dragging = false;
        juce::uint32 nowMs = 0;
    };
    std::function<Pointer()> pointerSource;

protected:
    // The framework's tip for a component (empty while the process is in the background).
    virtual juce::String frameworkTipFor(juce::Component& component) { return juce::TooltipWindow::getTipFor(component); }

private:
    std::function<bool()> tooltipsEnabled;
    juce::WeakReference<juce::Component> lastComponent;
    juce::Point<float> lastPosition;
    juce::uint32 lastChangeMs = 0;
    juce::String cachedTip;
};
