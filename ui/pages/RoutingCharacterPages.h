// ROUTING and CHARACTER page controls and their layouts. ROUTING: the vector
// core with its motion and recorded path tools, shown as VECTOR / MOTION; its
// source route, topology and quality boxes are shown by the direct workspaces
// and its filter 2, stereo and cross modulation controls stay hidden. CHARACTER: the filter character models
// of filters 1 and 2, oscillator warp, unison character and three full-page
// sub-panels (which of them shows is decided elsewhere).
#pragma once

#include "ui/foundation/ParameterAttachments.h"
#include "ui/pages/PageKit.h"

#include <array>
#include <memory>

namespace tembra::ui::pages
{
struct RoutingPage
{
    // Box numbers of the controls the workspaces move or the vector sync reads.
    enum Box
    {
        response = 0,
        filterRouting = 1,
        oscRouteFirst = 2, // OSC A..D: 2..5
        hardSync = 6,
        quality = 7,
        motion = 8,
        shape = 9,
        rateMode = 10,
        syncRate = 11,
        retrigger = 12,
        direction = 13,
        splitOverride = 14,
        serialInputs = 15,
        subRoute = 16,
        noiseRoute = 17
    };

    std::array<KnobCell, 22> knobs;
    std::array<ChoiceCell, 18> combos;
    std::unique_ptr<juce::Component> vectorPad; // a Tembra3VectorPad once the page set-up ran
    ChoiceCell edges, interpolation, steps;
    juce::Label pathTools;
    juce::TextButton flipX { "FLIP X" }, flipY { "FLIP Y" };
    std::array<juce::TextButton, 3> pathModes;
    std::array<juce::TextButton, 4> pathFiles;
    // The wave strip under the motion controls (owned by the shell).
    juce::Component* motionWave = nullptr;

    // Bindings made by the page set-up; knobs 0..3 and box 0 belong to the
    // filter summaries, the quality, shape and source route boxes have handlers.
    std::array<std::unique_ptr<ParameterSliderAttachment>, 22> knobAttachments;
    std::array<std::unique_ptr<ParameterComboAttachment>, 18> comboAttachments;
    std::unique_ptr<ParameterComboAttachment> edgesAttachment, interpolationAttachment, stepsAttachment;
    // The base-position signature knobs 6..8 were last bound for.
    juce::String vectorBinding;

    ChoiceCell& box(int b) { return combos[static_cast<size_t>(b)]; }
    KnobCell& knob(int k) { return knobs[static_cast<size_t>(k)]; }

    void attach(Tembra3AudioProcessorEditor& editor, juce::Component& page);
    // The VECTOR / MOTION form of the page.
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
