// ROUTING and CHARACTER page controls and their layouts. ROUTING: filter 2
// and stereo, source routes, cross modulation and engine, the vector core with
// its motion and recorded path tools. CHARACTER: the filter character models
// of filters 1 and 2, oscillator warp, unison character and three full-page
// sub-panels (which of them shows is decided elsewhere).
#pragma once

#include "ui/pages/PageKit.h"

#include <array>
#include <memory>

namespace tembra::ui::pages
{
struct RoutingPage
{
    std::array<KnobCell, 22> knobs;
    std::array<ChoiceCell, 18> combos;
    std::unique_ptr<juce::Component> vectorPad; // when it exists
    ChoiceCell edges;
    juce::Label pathTools;
    juce::TextButton flipX { "FLIP X" }, flipY { "FLIP Y" };
    std::array<juce::TextButton, 3> pathModes;
    std::array<juce::TextButton, 4> pathFiles;

    void attach(Tembra3AudioProcessorEditor& editor, juce::Component& page);
    void layout(Tembra3PageBackground& background);
};

struct CharacterPage
{
    std::array<ChoiceCell, 16> combos;
    std::array<KnobCell, 11> knobs;
    juce::Label unisonHint;
    std::array<juce::Component*, 5> viewButtons {}; // the shell's five sub-view buttons
    std::array<std::unique_ptr<juce::Component>, 3> subPanels; // oscillator lab, source architecture, filter circuit

    void attach(Tembra3AudioProcessorEditor& editor, juce::Component& page);
    void layout(Tembra3PageBackground& background);

    // One filter's six combos and two knobs inside its section (x, y, w).
    static void layoutFilterCharacter(Rect section, std::array<ChoiceCell*, 6> choices, std::array<KnobCell*, 2> knobs);
};
} // namespace tembra::ui::pages
