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

class Tembra3TooltipWindow : public juce::TooltipWindow
{
public:
    Tembra3TooltipWindow(juce::Component* parent, int delayMs, std::function<bool()> enabled);
    juce::String getTipFor(juce::Component& component) override;

private:
    std::function<bool()> tooltipsEnabled;
};
