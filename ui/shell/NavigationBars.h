// The header's detail navigation bar (previous / next arrows and the nine
// target buttons) and the four workspace view bars that switch between the
// pages sharing one target. The editor wires their clicks.
#pragma once

#include "ui/shell/NavigationModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace tembra::ui
{
class DetailNavigationBar : public juce::Component
{
public:
    DetailNavigationBar();
    void resized() override;

    juce::TextButton previous { "<" }, next { ">" };
    std::array<juce::TextButton, navigation::targetCount> targets;
};

// A bar of view buttons; each button sits at fixed bar coordinates.
class ViewBar : public juce::Component
{
public:
    struct Button
    {
        const char* componentId;
        const char* text;
        juce::Rectangle<int> bounds;
        bool hidden = false;
    };
    ViewBar(const char* componentId, std::initializer_list<Button> buttons);
    void resized() override;

    juce::TextButton& button(std::size_t index) { return *buttons[static_cast<int>(index)]; }
    std::size_t size() const noexcept { return static_cast<std::size_t>(buttons.size()); }

private:
    juce::OwnedArray<juce::TextButton> buttons;
    std::vector<juce::Rectangle<int>> places;
};

// Source view positions, in bar order.
enum class SourceView
{
    engine = 0,
    table,
    fm,
    unison,
    layers,
    overview,
    instruments
};

ViewBar makeSourceViewBar();
ViewBar makePerformViewBar();
ViewBar makeVectorViewBar();
ViewBar makeModulationViewBar();
} // namespace tembra::ui
